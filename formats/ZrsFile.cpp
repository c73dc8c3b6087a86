/*
 * Reads and writes selection shapes in a format that starts with text lines and goes on as either
 * text or binary records. ReadZrsFile looks at the first two lines and hands the stream to
 * ReadBinaryPoints or ReadVectorial, which fill one TZrsFileContent. Both depend on ReadLine
 * leaving the stream exactly after the line it returned. WriteZrsFile gathers its output in a
 * string and passes it on through Flush.
 */
#include "formats/ZrsFile.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "platform/core/ByteOrder.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Stream.h"

namespace {

const std::string SelectionHeader = "Brindlewick Selection";
const std::string BinaryMarker = "Binary";
const std::string VectorialMarker = "Vectorial";
constexpr size_t MaxLineChars = 254;
// Accepted values run from -1048575 to 1048575, so the later casts to int32_t lose nothing.
constexpr int64_t CoordinateLimit = int64_t(1) << 20;  // |v| must stay below
constexpr int64_t BinaryPointSize = 12;
constexpr size_t WriteChunk = 64 * 1024;

[[noreturn]] void Bad() { throw EReadError("Invalid selection file"); }

// A decimal integer with an optional sign (leading blanks allowed, nothing
// after the digits).
bool ParseInteger(const std::string& Text, int64_t& Value) {
  size_t i = 0;
  while (i < Text.size() && (Text[i] == ' ' || Text[i] == '\t')) ++i;
  bool negative = false;
  if (i < Text.size() && (Text[i] == '+' || Text[i] == '-')) negative = Text[i++] == '-';
  const size_t digits = Text.size() - i;
  // Eighteen digits always fit int64_t, so neither the parse nor the negation can overflow.
  if (digits == 0 || digits > 18) return false;
  int64_t v = 0;
  const auto [end, ec] = std::from_chars(Text.data() + i, Text.data() + Text.size(), v);
  // from_chars accepts a minus of its own: "--5" reaches it as "-5" and is refused by v < 0.
  // Comparing end with the text's end refuses trailing characters, as in "12a".
  if (ec != std::errc() || end != Text.data() + Text.size() || v < 0) return false;
  Value = negative ? -v : v;
  return true;
}

int64_t ReadCoordinate(const std::string& Text) {
  int64_t v;
  if (!ParseInteger(Text, v) || v <= -CoordinateLimit || v >= CoordinateLimit) Bad();
  return v;
}

void AppendLine(std::string& Out, std::string_view Text) {
  Out.append(Text.substr(0, MaxLineChars));
  Out.append("\r\n");
}

void AppendNumberLine(std::string& Out, int64_t V) {
  // An int64_t needs at most 20 characters with its sign, so the conversion always fits.
  char buf[24];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, V);
  (void)ec;
  AppendLine(Out, std::string_view(buf, size_t(end - buf)));
}

void Flush(TStream& Stream, std::string& Out) {
  Stream.WriteBuffer(Out.data(), static_cast<int64_t>(Out.size()));
  Out.clear();
}

void ReadBinaryPoints(TStream& Stream, TZrsFileContent& C) {
  uint8_t head[4];
  Stream.ReadBuffer(head, 4);
  const int64_t n = GetInt32(head);
  // The count is checked against the bytes left before anything is allocated: with 100 bytes left,
  // at most 8 points pass. Dividing instead of multiplying n keeps the test free of overflow.
  if (n < 0 || n > Stream.Remaining() / BinaryPointSize) Bad();
  C.Points.resize(static_cast<size_t>(n));
  C.Flags.resize(static_cast<size_t>(n));
  constexpr int64_t chunk = 4096;
  std::vector<uint8_t> buf(static_cast<size_t>(chunk * BinaryPointSize));
  for (int64_t done = 0; done < n;) {
    const int64_t k = std::min(chunk, n - done);
    Stream.ReadBuffer(buf.data(), k * BinaryPointSize);
    for (int64_t i = 0; i < k; ++i) {
      const uint8_t* rec = buf.data() + i * BinaryPointSize;
      // A record holds x, flag, y in that order, each stored with an offset: 43, 78, 97 gives x
      // 10, flag 1, y 20. Widening to int64_t first keeps the subtraction from overflowing on
      // extreme values.
      const int64_t x = int64_t(GetInt32(rec)) - 33;
      const int64_t f = int64_t(GetInt32(rec + 4)) - 77;
      const int64_t y = int64_t(GetInt32(rec + 8)) - 77;
      if (f < 0 || f > 15 || x <= -CoordinateLimit || x >= CoordinateLimit || y <= -CoordinateLimit ||
          y >= CoordinateLimit)
        Bad();
      C.Points[size_t(done + i)] = TPoint{int32_t(x), int32_t(y)};
      C.Flags[size_t(done + i)] = uint8_t(f);
    }
    done += k;
  }
}

void ReadVectorial(TStream& Stream, TZrsFileContent& C) {
  int64_t n;
  if (!ParseInteger(ReadLine(Stream, MaxLineChars), n)) Bad();
  // A negative number here is not a count but the code of a predefined shape, -1 to -10, followed
  // by a width line and a height line.
  if (n < 0) {
    if (n < -10) Bad();
    const std::string w = ReadLine(Stream, MaxLineChars);
    if (w.empty()) Bad();
    const int64_t width = ReadCoordinate(w);
    const std::string h = ReadLine(Stream, MaxLineChars);
    if (h.empty()) Bad();
    C.Kind = TZrsKind::Predefined;
    C.Code = int(n);
    C.Width = width;
    C.Height = ReadCoordinate(h);
    return;
  }
  // Every point takes a line of its own, so the count cannot exceed the
  // bytes left.
  if (n > Stream.Remaining()) Bad();
  C.Kind = TZrsKind::Polygon;
  C.Points.reserve(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) {
    const std::string line = ReadLine(Stream, MaxLineChars);
    const size_t sep = line.find(';');
    // The separator must have text before it. "12;-5" gives 12 and -5; a second semicolon stays in
    // the y text, where ReadCoordinate refuses it.
    if (line.empty() || sep == std::string::npos || sep < 1) Bad();
    const int64_t x = ReadCoordinate(line.substr(0, sep));
    const int64_t y = ReadCoordinate(line.substr(sep + 1));
    C.Points.push_back(TPoint{int32_t(x), int32_t(y)});
  }
}

}  // namespace

std::string ReadLine(TStream& Stream, size_t MaxChars) {
  // One character past the limit is kept, so a caller can tell a longer line from one that just
  // fits; the rest is read and dropped. npos means no limit and is left alone because adding 1
  // would wrap it to 0.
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
      // Blocks are read ahead, so the bytes after the line end are given back by seeking, which
      // needs a seekable stream. For a block "ab\r\n5", unread is 2 at the CR, the LF lowers it to
      // 1, and the next read starts at "5".
      if (unread > 0) {
        if (buf[i + 1] == '\r' || buf[i + 1] == '\n') --unread;
      } else {
        // The line end was the block's last byte, so one more byte is read to look for its
        // partner; any other byte is given back.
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

TZrsFileContent ReadZrsFile(TStream& Stream) {
  TZrsFileContent content;
  const int64_t start = Stream.Position();
  bool binary = false;
  if (ReadLine(Stream, MaxLineChars) != SelectionHeader) {
    Stream.SetPosition(start);  // the older form without header lines
  } else {
    // Any second line other than the binary marker leads to the text form.
    binary = ReadLine(Stream, MaxLineChars) == BinaryMarker;
  }
  if (binary) {
    content.Kind = TZrsKind::Binary;
    ReadBinaryPoints(Stream, content);
  } else {
    ReadVectorial(Stream, content);
  }
  return content;
}

// The caller keeps coordinates inside CoordinateLimit and binary flags within 0..15, since
// ReadZrsFile refuses anything else.
void WriteZrsFile(TStream& Stream, const TZrsShapeView& Shape) {
  std::string out;
  AppendLine(out, SelectionHeader);
  switch (Shape.Kind) {
    case TZrsKind::Polygon:
      AppendLine(out, VectorialMarker);
      AppendNumberLine(out, static_cast<int64_t>(Shape.Points.size()));
      for (const TPoint& p : Shape.Points) {
        char buf[32];
        // A 32-bit value takes at most 11 characters, so both numbers and the semicolon need 23 of
        // the 32 bytes.
        char* e = std::to_chars(buf, buf + 12, p.X).ptr;
        *e++ = ';';
        e = std::to_chars(e, buf + sizeof buf, p.Y).ptr;
        AppendLine(out, std::string_view(buf, size_t(e - buf)));
        // Passing full chunks on keeps the buffer small for long shapes; the Flush after the
        // switch writes the remainder.
        if (out.size() >= WriteChunk) Flush(Stream, out);
      }
      break;
    case TZrsKind::Binary: {
      // The marker must end in both CR and LF: after a single one, ReadLine would swallow a first
      // count byte of 10 or 13 as part of the line end.
      AppendLine(out, BinaryMarker);
      uint8_t head[4];
      PutInt32(head, static_cast<int64_t>(Shape.Points.size()));
      out.append(reinterpret_cast<const char*>(head), 4);
      for (size_t i = 0; i < Shape.Points.size(); ++i) {
        // Flags may be shorter than Points; the points without one get 0.
        const uint8_t flag = i < Shape.Flags.size() ? Shape.Flags[i] : uint8_t(0);
        uint8_t rec[BinaryPointSize];
        PutInt32(rec, int64_t(Shape.Points[i].X) + 33);
        PutInt32(rec + 4, int64_t(flag) + 77);
        PutInt32(rec + 8, int64_t(Shape.Points[i].Y) + 77);
        out.append(reinterpret_cast<const char*>(rec), BinaryPointSize);
        if (out.size() >= WriteChunk) Flush(Stream, out);
      }
      break;
    }
    case TZrsKind::Predefined:
      AppendLine(out, VectorialMarker);
      // Code must lie in -10..-1, because ReadVectorial takes zero or more as a point count.
      AppendNumberLine(out, Shape.Code);
      AppendNumberLine(out, Shape.Width);
      AppendNumberLine(out, Shape.Height);
      break;
  }
  Flush(Stream, out);
}
