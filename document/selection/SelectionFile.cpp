// The selection file (.zrs): one shape in text lines ending CR LF, either
// "Vectorial" (a predefined kind by its code and size, or a polygon by its
// points "x;y") or "Binary" (the edge pixels of a bitmap shape, 12 bytes
// each). Files without the two header lines are the older vectorial form.
//
// The reader takes every file as hostile: counts must fit in the bytes that
// remain, coordinates and sizes stay below 2^20 in magnitude (they later
// size masks), edge flags lie in 0..15; anything else is the invalid-data
// error, never a large allocation.
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "controls/MyMsgDlg.h"
#include "document/selection/selection.h"
#include "formats/ZrsImage.h"
#include "formats/registry.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Stream.h"
#include "platform/core/Texts.h"

namespace {

const std::string SelectionHeader = "Brindlewick Selection";
const std::string BinaryMarker = "Binary";
const std::string VectorialMarker = "Vectorial";
constexpr size_t MaxLineChars = 254;
constexpr int64_t CoordinateLimit = int64_t(1) << 20;  // |v| must stay below
constexpr int64_t BinaryPointSize = 12;
constexpr size_t WriteChunk = 64 * 1024;

class EBadSelectionFile : public EReadError {
 public:
  EBadSelectionFile() : EReadError("Invalid selection file") {}
};

[[noreturn]] void Bad() { throw EBadSelectionFile(); }

void ReportFileError() {
  if (ShowFileErrors) ShowMessageBox(GetShpMsgStreamError, MsgError, MsgBtnOk);
}

// A decimal integer with an optional sign (leading blanks allowed, nothing
// after the digits).
bool ParseInteger(const std::string& Text, int64_t& Value) {
  size_t i = 0;
  while (i < Text.size() && (Text[i] == ' ' || Text[i] == '\t')) ++i;
  bool negative = false;
  if (i < Text.size() && (Text[i] == '+' || Text[i] == '-')) negative = Text[i++] == '-';
  const size_t digits = Text.size() - i;
  if (digits == 0 || digits > 18) return false;
  int64_t v = 0;
  const auto [end, ec] = std::from_chars(Text.data() + i, Text.data() + Text.size(), v);
  if (ec != std::errc() || end != Text.data() + Text.size() || v < 0) return false;
  Value = negative ? -v : v;
  return true;
}

int64_t ReadCoordinate(const std::string& Text) {
  int64_t v;
  if (!ParseInteger(Text, v) || v <= -CoordinateLimit || v >= CoordinateLimit) Bad();
  return v;
}

void PutInt32(uint8_t* p, int64_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  p[0] = uint8_t(u);
  p[1] = uint8_t(u >> 8);
  p[2] = uint8_t(u >> 16);
  p[3] = uint8_t(u >> 24);
}

int32_t GetInt32(const uint8_t* p) {
  return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                              uint32_t(p[3]) << 24);
}

void AppendLine(std::string& Out, std::string_view Text) {
  Out.append(Text.substr(0, MaxLineChars));
  Out.append("\r\n");
}

void AppendNumberLine(std::string& Out, int64_t V) {
  char buf[24];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, V);
  (void)ec;
  AppendLine(Out, std::string_view(buf, size_t(end - buf)));
}

void Flush(TStream& Stream, std::string& Out) {
  Stream.WriteBuffer(Out.data(), static_cast<int64_t>(Out.size()));
  Out.clear();
}

}  // namespace

// ---------------------------------------------------------- text lines

std::string ReadLine(TStream& Stream, size_t MaxChars) {
  const size_t keep = MaxChars == std::string::npos ? MaxChars : MaxChars + 1;
  std::string line;
  char buf[256];
  for (;;) {
    const int64_t got = Stream.Read(buf, sizeof buf);
    if (got <= 0) return line;  // a last line without its end
    for (int64_t i = 0; i < got; ++i) {
      const char c = buf[i];
      if (c != '\r' && c != '\n') {
        if (line.size() < keep) line.push_back(c);
        continue;
      }
      // One CR or LF right after the line's end belongs to it.
      int64_t unread = got - (i + 1);
      if (unread > 0) {
        if (buf[i + 1] == '\r' || buf[i + 1] == '\n') --unread;
      } else {
        char next;
        if (Stream.Read(&next, 1) == 1 && next != '\r' && next != '\n') unread = 1;
      }
      if (unread > 0) Stream.Seek(-unread, TSeekOrigin::soCurrent);
      return line;
    }
  }
}

void WriteLine(TStream& Stream, const std::string& Text) {
  std::string out;
  AppendLine(out, Text);
  Flush(Stream, out);
}

// ---------------------------------------------------------- writing

bool TShapeManager::SaveToStream(TStream& Stream, TMyShape Shape, const TRect& Rect) const {
  try {
    std::string out;
    AppendLine(out, SelectionHeader);
    if (Shape == ssPolygon || Shape == ssPolyline) {
      AppendLine(out, VectorialMarker);
      AppendNumberLine(out, static_cast<int64_t>(Points.size()));
      for (const TPoint& p : Points) {
        char buf[32];
        char* e = std::to_chars(buf, buf + 12, p.X).ptr;
        *e++ = ';';
        e = std::to_chars(e, buf + sizeof buf, p.Y).ptr;
        AppendLine(out, std::string_view(buf, size_t(e - buf)));
        if (out.size() >= WriteChunk) Flush(Stream, out);
      }
    } else if (Shape == ssBitmap) {
      AppendLine(out, BinaryMarker);
      uint8_t head[4];
      PutInt32(head, static_cast<int64_t>(Points.size()));
      out.append(reinterpret_cast<const char*>(head), 4);
      for (size_t i = 0; i < Points.size(); ++i) {
        uint8_t rec[BinaryPointSize];
        PutInt32(rec, int64_t(Points[i].X) + 33);
        PutInt32(rec + 4, int64_t(FlagAt(i)) + 77);
        PutInt32(rec + 8, int64_t(Points[i].Y) + 77);
        out.append(reinterpret_cast<const char*>(rec), BinaryPointSize);
        if (out.size() >= WriteChunk) Flush(Stream, out);
      }
    } else {
      AppendLine(out, VectorialMarker);
      AppendNumberLine(out, ShapeToFileCode(Shape));
      AppendNumberLine(out, std::llabs(int64_t(Rect.Right) - Rect.Left));
      AppendNumberLine(out, std::llabs(int64_t(Rect.Bottom) - Rect.Top));
    }
    Flush(Stream, out);
    return true;
  } catch (const std::exception&) {
    ReportFileError();
    return false;
  }
}

bool TShapeManager::SaveToFile(const std::filesystem::path& FileName, TMyShape Shape,
                               const TRect& Rect) const {
  // Creating the temporary file may raise to the caller; everything after
  // it answers false and leaves the old file as it was.
  TSafeSaveStream stream(FileName);
  if (!SaveToStream(stream, Shape, Rect)) return false;
  try {
    stream.Commit();
  } catch (const std::exception&) {
    ReportFileError();
    return false;
  }
  return true;
}

// ---------------------------------------------------------- reading

bool TShapeManager::LoadFromStream(TStream& Stream, TMyShape& Shape, TRect& Rect) {
  try {
    const int64_t start = Stream.Position();
    bool binary = false;
    if (ReadLine(Stream, MaxLineChars) != SelectionHeader) {
      Stream.SetPosition(start);  // the older form without header lines
    } else {
      binary = ReadLine(Stream, MaxLineChars) == BinaryMarker;
    }

    TShapePointArray points;
    TShapeByteArray flags;
    if (binary) {
      uint8_t head[4];
      Stream.ReadBuffer(head, 4);
      const int64_t n = GetInt32(head);
      if (n < 0 || n > Stream.Remaining() / BinaryPointSize) Bad();
      points.resize(static_cast<size_t>(n));
      flags.resize(static_cast<size_t>(n));
      constexpr int64_t chunk = 4096;
      std::vector<uint8_t> buf(static_cast<size_t>(chunk * BinaryPointSize));
      for (int64_t done = 0; done < n;) {
        const int64_t k = std::min(chunk, n - done);
        Stream.ReadBuffer(buf.data(), k * BinaryPointSize);
        for (int64_t i = 0; i < k; ++i) {
          const uint8_t* rec = buf.data() + i * BinaryPointSize;
          const int64_t x = int64_t(GetInt32(rec)) - 33;
          const int64_t f = int64_t(GetInt32(rec + 4)) - 77;
          const int64_t y = int64_t(GetInt32(rec + 8)) - 77;
          if (f < 0 || f > 15 || x <= -CoordinateLimit || x >= CoordinateLimit ||
              y <= -CoordinateLimit || y >= CoordinateLimit)
            Bad();
          points[size_t(done + i)] = TPoint{int32_t(x), int32_t(y)};
          flags[size_t(done + i)] = uint8_t(f);
        }
        done += k;
      }
    } else {
      int64_t n;
      if (!ParseInteger(ReadLine(Stream, MaxLineChars), n)) Bad();
      if (n < 0) {
        if (n < -10 || !IsValidShapeCode(static_cast<int>(n))) Bad();
        const std::string w = ReadLine(Stream, MaxLineChars);
        if (w.empty()) Bad();
        const int64_t width = ReadCoordinate(w);
        const std::string h = ReadLine(Stream, MaxLineChars);
        if (h.empty()) Bad();
        const int64_t height = ReadCoordinate(h);
        // A predefined shape keeps the manager's stored points.
        Shape = FileCodeToShape(static_cast<int>(n));
        Rect = TRect{0, 0, int32_t(width), int32_t(height)};
        return true;
      }
      // Every point takes a line of its own, so the count cannot exceed
      // the bytes left.
      if (n > Stream.Remaining()) Bad();
      points.reserve(static_cast<size_t>(n));
      for (int64_t i = 0; i < n; ++i) {
        const std::string line = ReadLine(Stream, MaxLineChars);
        const size_t sep = line.find(';');
        if (line.empty() || sep == std::string::npos || sep < 1) Bad();
        const int64_t x = ReadCoordinate(line.substr(0, sep));
        const int64_t y = ReadCoordinate(line.substr(sep + 1));
        points.push_back(TPoint{int32_t(x), int32_t(y)});
      }
    }

    Clear();
    Points = std::move(points);
    EdgeFlags = std::move(flags);
    TRect b;
    PointsBounds(Points, b);
    OffsetPoints(Points, -b.Left, -b.Top);
    Bounds = TRect{0, 0, b.Right - b.Left, b.Bottom - b.Top};
    Shape = binary ? ssBitmap : ssPolygon;
    Rect = TRect{0, 0, Bounds.Right + 1, Bounds.Bottom + 1};
    return true;
  } catch (const std::exception&) {
    // Stream errors, bad data and allocation failures alike.
  }
  Clear();
  ReportFileError();
  return false;
}

bool TShapeManager::LoadFromFile(const std::filesystem::path& FileName, TMyShape& Shape,
                                 TRect& Rect) {
  TFileStream stream(FileName, fmOpenRead);
  return LoadFromStream(stream, Shape, Rect);
}

// ---- registration with the image files --------------------------------------

// The picture class of selection files: the shape drawn as an image
// (formats/ZrsImage.h).
const TGraphicClassInfo TZrsImageClass{"TZrsImage", &CreateGraphicOf<TZrsImage>};

namespace {
const TFormatRegistration SelectionFormat(&TZrsImageClass,
                                          {{"zrs", &FormatNameSelection, {}, ftRaster}}, true);
}  // namespace
