// The layered file's header and the selection file's reader and writer, and
// the path file's picture: header versions, refusals and round trips, the path reader's refusals (a count the bytes cannot
// hold included), the fit into the preview box (one-pixel axes included), the
// polyline point counts and the preview road through the dispatcher.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/BmpOE2.h"
#include "formats/FileRoutines.h"
#include "formats/ZRImage.h"
#include "formats/ZrsFile.h"
#include "formats/ZrvImage.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Stream.h"

namespace fs = std::filesystem;

namespace {

void PutI32(std::vector<uint8_t>& B, int32_t V) {
  for (int i = 0; i < 4; ++i) B.push_back(uint8_t(uint32_t(V) >> (8 * i)));
}

std::vector<uint8_t> ZriHeader(const char* Signature, uint8_t Version, int32_t W, int32_t H,
                               int32_t DpiX1000, const std::string& Comment, int32_t Last) {
  std::vector<uint8_t> b(Signature, Signature + 17);
  b.push_back(Version);
  PutI32(b, W);
  PutI32(b, H);
  PutI32(b, DpiX1000);
  PutI32(b, 1);  // vertical resolution, ignored
  std::vector<uint8_t> comment(256, 0);
  std::memcpy(comment.data(), Comment.data(), Comment.size());
  b.insert(b.end(), comment.begin(), comment.end());
  PutI32(b, Last);
  return b;
}

struct TV {
  int32_t X, Y;
  int32_t C1X = 0, C1Y = 0, C1 = 0, C2X = 0, C2Y = 0, C2 = 0;
};

// Count: the stored vertex count, by default the number of records.
std::vector<uint8_t> PathFile(bool Bezier, bool Closed, const std::vector<TV>& V, int64_t Count = -1) {
  const char sig[] = "Brindlewick Path";
  std::vector<uint8_t> b(sig, sig + 16);
  b.insert(b.end(), 32, 0xAB);  // reserved bytes may hold anything
  PutI32(b, Bezier ? 1 : 0);
  PutI32(b, Closed ? 1 : 0);
  PutI32(b, Count == -1 ? int32_t(V.size()) : int32_t(Count));
  for (const TV& v : V) {
    PutI32(b, v.X);
    PutI32(b, v.Y);
    if (Bezier) {
      PutI32(b, v.C1X);
      PutI32(b, v.C1Y);
      PutI32(b, v.C1);
      PutI32(b, v.C2X);
      PutI32(b, v.C2Y);
      PutI32(b, v.C2);
    }
  }
  return b;
}

TZrvImage PathOf(const std::vector<uint8_t>& Bytes, bool Preview) {
  TMemoryStream s(Bytes);
  TZrvImage image;
  image.ThumbnailMode = Preview;
  image.LoadFromStream(s);
  return image;
}

int64_t BlackishPixels(const TBitmap& B) {
  int64_t n = 0;
  for (int y = 0; y < B.Height(); ++y)
    for (int x = 0; x < B.Width(); ++x)
      if (B.ScanLine(y)[3 * x] < 128) ++n;
  return n;
}

}  // namespace

TEST(ZRImageTest, ReadHeaderOfEveryVersion) {
  for (uint8_t version : {1, 2, 3}) {
    TMemoryStream s(ZriHeader("Brindlewick Image", version, 640, 480, 300500, "Un commentaire", 7));
    TZRImage image;
    image.ReadHeader(s);
    EXPECT_EQ(image.Header.Version, version);
    EXPECT_EQ(image.Header.Width, 640);
    EXPECT_EQ(image.Header.Height, 480);
    EXPECT_DOUBLE_EQ(image.Header.Resolution, 300.5);
    EXPECT_EQ(image.Header.Comment, "Un commentaire");
    EXPECT_EQ(image.Header.ColorCount, 7);
    EXPECT_EQ(s.Position(), s.Size());
  }
}

TEST(ZRImageTest, RefusesWrongSignatureAndVersions) {
  struct TCase {
    const char* Signature;
    uint8_t Version;
  } cases[] = {{"brindlewick image", 3}, {"Brindlewick Imagf", 3}, {"Brindlewick Image", 0},
               {"Brindlewick Image", 4}};
  for (const TCase& c : cases) {
    TMemoryStream s(ZriHeader(c.Signature, c.Version, 10, 10, 72000, "", 0));
    TZRImage image;
    try {
      image.ReadHeader(s);
      ADD_FAILURE() << c.Signature << " v" << int(c.Version) << " accepted";
    } catch (const EReadError& e) {
      EXPECT_STREQ(e.what(), "Invalid data !");
    }
  }
  // A header cut short is the stream's own read error.
  std::vector<uint8_t> cut = ZriHeader("Brindlewick Image", 3, 10, 10, 72000, "", 0);
  cut.resize(100);
  TMemoryStream s(cut);
  TZRImage image;
  EXPECT_THROW(image.ReadHeader(s), EReadError);
}

TEST(ZRImageTest, ResolutionAndCommentRoutinesReadTheHeader) {
  const fs::path dir = fs::temp_directory_path() / ("brw-zri-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path good = dir / "doc.zri", bad = dir / "bad.zri";
  TMemoryStream(ZriHeader("Brindlewick Image", 2, 10, 10, 150000, "Bonjour", 0)).SaveToFile(good);
  TMemoryStream(ZriHeader("Brindlewick Image", 9, 10, 10, 150000, "Bonjour", 0)).SaveToFile(bad);
  EXPECT_DOUBLE_EQ(ReadZriDpi(good.string()), 150);
  std::string comment;
  ReadZriComment(good.string(), comment);
  EXPECT_EQ(comment, "Bonjour");
  EXPECT_EQ(ReadZriDpi(bad.string()), 0);
  ReadZriComment(bad.string(), comment);
  EXPECT_EQ(comment, "");
  EXPECT_EQ(ReadZriDpi((dir / "missing.zri").string()), 0);
  fs::remove_all(dir);
}

TEST(ZRImageTest, WrittenHeaderReadsBackAndKeepsItsLimits) {
  TZRProperties h;
  h.Version = 3;
  h.Width = 6000;
  h.Height = 4000;
  h.Resolution = 300.5;
  h.ResolutionY = 1e12;  // beyond int32 once x 1000: held to its maximum
  // 254 bytes of 'a', then a two-byte character: the cut at 255 bytes may
  // not split it.
  h.Comment = std::string(254, 'a') + "\xC3\xA9" + "zzz";
  h.ColorCount = -1;
  TMemoryStream s;
  WriteZriHeader(s, h);
  EXPECT_EQ(s.Size(), 17 + 1 + 16 + 256 + 4);
  s.SetPosition(0);
  const TZRProperties r = ReadZriHeader(s);
  EXPECT_EQ(r.Version, 3);
  EXPECT_EQ(r.Width, 6000);
  EXPECT_EQ(r.Height, 4000);
  EXPECT_DOUBLE_EQ(r.Resolution, 300.5);
  EXPECT_DOUBLE_EQ(r.ResolutionY, 2147483647 / 1000.0);
  EXPECT_EQ(r.Comment, std::string(254, 'a'));
  EXPECT_EQ(r.ColorCount, -1);
  EXPECT_TRUE(HasZriSignature(s.Memory(), size_t(s.Size())));
  EXPECT_FALSE(HasZriSignature(s.Memory(), 16));
}

namespace {

TZrsFileContent ZrsOf(const std::string& Bytes) {
  TMemoryStream s(std::vector<uint8_t>(Bytes.begin(), Bytes.end()));
  return ReadZrsFile(s);
}

std::string BinaryRecord(int64_t X, int64_t Flag, int64_t Y) {
  std::vector<uint8_t> b;
  PutI32(b, int32_t(X + 33));
  PutI32(b, int32_t(Flag + 77));
  PutI32(b, int32_t(Y + 77));
  return std::string(b.begin(), b.end());
}

std::string BinaryFile(int32_t Count, const std::string& Records) {
  std::vector<uint8_t> n;
  PutI32(n, Count);
  return "Brindlewick Selection\r\nBinary\r\n" + std::string(n.begin(), n.end()) + Records;
}

}  // namespace

TEST(ZrsFileTest, EachKindWrittenReadsBack) {
  const std::vector<TPoint> points = {{0, 0}, {-5, 7}, {1048575, -1048575}};
  const std::vector<uint8_t> flags = {0, 15};  // the third flag is missing: written as 0
  struct TCase {
    TZrsKind Kind;
    const char* Text;  // the file's start
  } cases[] = {{TZrsKind::Polygon, "Brindlewick Selection\r\nVectorial\r\n3\r\n0;0\r\n-5;7\r\n"},
               {TZrsKind::Binary, "Brindlewick Selection\r\nBinary\r\n"},
               {TZrsKind::Predefined, "Brindlewick Selection\r\nVectorial\r\n-3\r\n120\r\n80\r\n"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(int(c.Kind));
    TZrsShapeView view;
    view.Kind = c.Kind;
    view.Points = points;
    view.Flags = flags;
    view.Code = -3;
    view.Width = 120;
    view.Height = 80;
    TMemoryStream s;
    WriteZrsFile(s, view);
    const std::string bytes(reinterpret_cast<const char*>(s.Memory()), size_t(s.Size()));
    EXPECT_EQ(bytes.substr(0, std::strlen(c.Text)), c.Text);
    s.SetPosition(0);
    const TZrsFileContent r = ReadZrsFile(s);
    EXPECT_EQ(r.Kind, c.Kind);
    if (c.Kind == TZrsKind::Predefined) {
      EXPECT_EQ(r.Code, -3);
      EXPECT_EQ(r.Width, 120);
      EXPECT_EQ(r.Height, 80);
    } else {
      EXPECT_EQ(r.Points, points);
    }
    if (c.Kind == TZrsKind::Binary) {
      EXPECT_EQ(r.Flags, (std::vector<uint8_t>{0, 15, 0}));
    }
    EXPECT_EQ(s.Position(), s.Size());
  }
  // The older form without the header lines.
  const TZrsFileContent old = ZrsOf("2\r\n1;2\r\n3;4\r\n");
  EXPECT_EQ(old.Kind, TZrsKind::Polygon);
  EXPECT_EQ(old.Points, (std::vector<TPoint>{{1, 2}, {3, 4}}));
}

TEST(ZrsFileTest, RefusesWhatTheShapesCouldNotHold) {
  const std::string head = "Brindlewick Selection\r\nVectorial\r\n";
  const std::string refused[] = {
      head + "-11\r\n10\r\n10\r\n",                  // no such kind
      head + "-1\r\n1048576\r\n10\r\n",              // a size of 2^20
      head + "-1\r\n10\r\n",                         // the height missing
      head + "2\r\n1;2\r\n",                          // a point missing
      head + "1\r\n1048576;0\r\n",                    // a coordinate of 2^20
      head + "1\r\n;5\r\n",                           // no x
      head + "1\r\n1;2x\r\n",                         // not a number
      head + "99999999999999999999\r\n",              // too many digits
      head + "1000000\r\n0;0\r\n",                    // more points than bytes
      BinaryFile(2, BinaryRecord(1, 0, 1)),           // a record missing
      BinaryFile(1, BinaryRecord(1, 16, 1)),          // a flag above 15
      BinaryFile(1, BinaryRecord(-1048576, 0, 1)),    // x of -2^20
      BinaryFile(-1, ""),                             // a negative count
      BinaryFile(0x7FFFFFFF, BinaryRecord(0, 0, 0)),  // a count the bytes cannot hold
  };
  for (const std::string& bytes : refused) {
    SCOPED_TRACE(bytes.substr(0, 60));
    EXPECT_THROW(ZrsOf(bytes), EReadError);
  }
  EXPECT_EQ(ZrsOf(BinaryFile(1, BinaryRecord(-1048575, 15, 1048575))).Points,
            (std::vector<TPoint>{{-1048575, 1048575}}));
}

TEST(ZrvImageTest, ReadPathRefusals) {
  const std::vector<TV> two = {{0, 0}, {9, 9}};
  std::vector<uint8_t> badSig = PathFile(false, false, two);
  badSig[0] = 'b';
  const std::vector<std::vector<uint8_t>> refused = {
      badSig,
      PathFile(false, false, {}),             // N = 0
      PathFile(false, false, {{0, 0}}),       // N = 1
      PathFile(false, false, two, -7),        // negative
      PathFile(false, false, two, 3),         // one record more than the bytes hold
      PathFile(true, false, two, 0x7FFFFFFF), // a huge count in a tiny file: refused before allocating
      PathFile(false, false, two, 0x20000000),
      // Coordinates the path editor refuses: bounds billions of pixels wide.
      PathFile(false, false, {{-2000000000, 0}, {1400000000, 5}}),
      PathFile(true, false, {{0, 0, 0, 0, 0, 0, 0, 0}, {9, 9, 0, 0, 0, 0x7FFFFFFF, 0, 1}}),
  };
  for (size_t i = 0; i < refused.size(); ++i) {
    TMemoryStream s(refused[i]);
    TZrvImage image;
    EXPECT_THROW(image.ReadPath(s), EReadError) << "case " << i;
    EXPECT_TRUE(image.Vertices.empty()) << "case " << i;
  }
  TMemoryStream ok(PathFile(true, true, {{1, 2, 3, 4, 1, 5, 6, 0}, {7, 8, 9, 10, 0, 11, 12, 2}}));
  TZrvImage image;
  image.ReadPath(ok);
  ASSERT_EQ(image.Vertices.size(), 2u);
  EXPECT_TRUE(image.Bezier);
  EXPECT_TRUE(image.Closed);
  EXPECT_TRUE(image.Vertices[0].C1Set);
  EXPECT_FALSE(image.Vertices[0].C2Set);
  EXPECT_FALSE(image.Vertices[1].C1Set);
  EXPECT_TRUE(image.Vertices[1].C2Set);
  EXPECT_EQ(image.Vertices[1].C2Y, 12);
}

TEST(ZrvImageTest, FitPathToBoxOnlyShrinks) {
  struct TCase {
    std::vector<TV> Path;
    double Scale;  // 1: unchanged
  } cases[] = {
      {{{0, 0}, {999, 499}}, 199.0 / 999},  // 1000 x 500
      {{{0, 0}, {49, 49}}, 1},               // 50 x 50 keeps its size
      {{{0, 0}, {199, 199}}, 1},             // exactly the box
      {{{0, 0}, {0, 999}}, 199.0 / 999},     // one pixel wide: the height alone decides
      {{{0, 0}, {4999, 0}}, 199.0 / 4999},   // one pixel high
      {{{3, 3}, {3, 3}}, 1},                 // one pixel both ways: left as it is
  };
  for (const TCase& c : cases) {
    TZrvImage image;
    for (const TV& v : c.Path) image.Vertices.push_back({v.X, v.Y});
    image.FitPathToBox(200);
    for (size_t i = 0; i < c.Path.size(); ++i) {
      EXPECT_EQ(image.Vertices[i].X, int32_t(std::nearbyint(c.Path[i].X * c.Scale)));
      EXPECT_EQ(image.Vertices[i].Y, int32_t(std::nearbyint(c.Path[i].Y * c.Scale)));
    }
    const TZrvImage::TBounds b = image.PathBounds();
    EXPECT_LE(b.Width(), 200);
    EXPECT_LE(b.Height(), 200);
  }
  // Control points scale with the vertices; at the scale 199 / 398 = 0.5
  // halves go to the even neighbour.
  TZrvImage image;
  image.Bezier = true;
  image.Vertices = {{0, 0, 3, 5, true, 0, 0, false}, {398, 0, 0, 0, false, 7, 1, false}};
  image.FitPathToBox(200);
  EXPECT_EQ(image.Vertices[0].C1X, 2);
  EXPECT_EQ(image.Vertices[0].C1Y, 2);
  EXPECT_EQ(image.Vertices[1].X, 199);
  EXPECT_EQ(image.Vertices[1].C2X, 4);
  EXPECT_EQ(image.Vertices[1].C2Y, 0);
}

TEST(ZrvImageTest, PolylinePointCounts) {
  struct TCase {
    bool Bezier, Closed;
    int N, Points;
  } cases[] = {{false, false, 3, 3}, {false, true, 3, 4}, {true, false, 3, 7}, {true, true, 3, 10},
               {true, false, 2, 4},  {true, true, 2, 7},  {false, true, 2, 3}};
  for (const TCase& c : cases) {
    TZrvImage image;
    image.Bezier = c.Bezier;
    image.Closed = c.Closed;
    for (int i = 0; i < c.N; ++i) image.Vertices.push_back({i * 10, i * 5, i, i + 1, true, i + 2, i + 3, true});
    const TFloatPointArray p = image.BuildPolyline();
    ASSERT_EQ(int(p.size()), c.Points) << c.Bezier << c.Closed << c.N;
    EXPECT_EQ(p.back().X, c.Closed ? 0 : (c.N - 1) * 10.0);
    if (c.Bezier) {
      // vertex 0, its second control point, the first of vertex 1.
      EXPECT_EQ(p[1].X, 2);
      EXPECT_EQ(p[2].X, 1);
    }
  }
}

TEST(ZrvImageTest, DrawsAnOutlineFittedInPreviewMode) {
  // A closed triangle 1000 x 500, no Bezier.
  const std::vector<uint8_t> file = PathFile(false, true, {{0, 0}, {999, 0}, {500, 499}});
  const TZrvImage full = PathOf(file, false);
  EXPECT_EQ(full.Width(), 1000);
  EXPECT_EQ(full.Height(), 500);
  EXPECT_EQ(full.PathWidth, 1000);
  const TZrvImage preview = PathOf(file, true);
  EXPECT_EQ(preview.Width(), 200);
  EXPECT_EQ(preview.Height(), 100);  // 499 x 199 / 999 = 99.4 -> 99, bounds + 1
  EXPECT_EQ(preview.PathWidth, 1000);
  EXPECT_EQ(preview.PathHeight, 500);
  EXPECT_GT(BlackishPixels(preview), 300);
  // White background away from the outline.
  EXPECT_EQ(preview.ScanLine(90)[3 * 10], 0xFF);
  // A Bezier curve draws too; a path one pixel wide is no division by zero.
  EXPECT_GT(BlackishPixels(PathOf(PathFile(true, false, {{0, 0, 0, 0, 1, 300, 0, 1}, {300, 300, 0, 300, 1, 0, 0, 0}}), true)), 50);
  const TZrvImage line = PathOf(PathFile(false, false, {{0, 0}, {0, 2000}}), true);
  EXPECT_EQ(line.Width(), 1);
  EXPECT_EQ(line.Height(), 200);
}

TEST(ZrvImageTest, PreviewRoadOfTheDispatcher) {
  const fs::path dir = fs::temp_directory_path() / ("brw-zrv-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path good = dir / "trace.zrv", bad = dir / "bad.zrv";
  {
    TMemoryStream s(PathFile(false, true, {{0, 0}, {999, 0}, {500, 499}}));
    s.SaveToFile(good);
    TMemoryStream t(PathFile(false, true, {{0, 0}}));
    t.SaveToFile(bad);
  }
  TBitmap bitmap;
  std::string name = good.string();
  ASSERT_EQ(OpenImagePreview(name, bitmap), 1);
  EXPECT_EQ(bitmap.Width(), 200);
  EXPECT_EQ(OptionsOE.LoadedWidth, 1000);
  EXPECT_EQ(OptionsOE.LoadedHeight, 500);
  name = bad.string();
  TBitmap none;
  EXPECT_EQ(OpenImagePreview(name, none), -1);
  fs::remove_all(dir);
}
