// The path file and the conversions: the exact bytes of a small file, a
// Bezier round trip, hostile files (signature, counts, coordinates), the
// fit of a read path, saves that fail, a reader written in Python from the
// layout, and paths made from selections and shapes, rendered and turned
// into selections.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "document/paths/PathControl.h"
#include "document/selection/SelectionControl.h"
#include "pixel/Pixel24.h"
#include "pixel/Polygon24.h"
#include "pixel/TestBitmaps.h"
#include "platform/core/Stream.h"
#include "ViewTestSupport.h"

using viewtest::ShownView;

namespace {

namespace fs = std::filesystem;

// Only the point is set; the handles keep their default, disabled state. A test that wants a live
// handle must set both its position and its Enabled flag.
TPathVertexData V(int x, int y) {
  TPathVertexData v;
  v.Point = TPoint{x, y};
  return v;
}

std::string Bytes(TMemoryStream& s) {
  return std::string(reinterpret_cast<const char*>(s.Memory()), size_t(s.Size()));
}

// Appends the value low byte first. The shift works on the unsigned value, so negative numbers
// give their two's complement bytes: -5 becomes FB FF FF FF.
void PutInt(std::string& s, int32_t v) {
  for (int k = 0; k < 4; ++k) s.push_back(char(uint32_t(v) >> (8 * k)));
}

// A file of the layout: header with the flags and count, then raw ints.
std::string FileOf(bool bezier, bool closed, int32_t n, const std::vector<int32_t>& ints,
                   const char* signature = "Brindlewick Path") {
  // Exactly 16 characters are taken, so a signature passed in must be at least that long. With the
  // 32 reserved bytes and three ints the header comes to 60 bytes.
  std::string s(signature, 16);
  s.append(32, '\x5A');  // the reserved bytes are not read
  PutInt(s, bezier);
  PutInt(s, closed);
  // The count is written as given and is not checked against the ints that follow, which lets a
  // test announce more records than the file holds.
  PutInt(s, n);
  for (int32_t v : ints) PutInt(s, v);
  return s;
}

// Gives each test a fresh path on a 280 x 200 document and an empty folder. The error switch is
// global, so TearDown turns it back on for whatever runs next.
class PathFile : public testing::Test {
 protected:
  void SetUp() override {
    ShowPathFileErrors = false;  // no message box
    view = ShownView<TMyImageLayered>(320, 240);
    TBitmap bg(280, 200, TPixelFormat::pf24bit);
    view->Document().NewFromBitmap(&bg, nullptr, "#0");
    path = new TPathControl(*view);
    // The process id keeps test processes running at the same time apart. Tests within one process
    // share the name, so TearDown must remove the folder for the directory counts below to hold.
    dir = fs::temp_directory_path() / ("brw-zrv-" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override {
    ShowPathFileErrors = true;
    fs::remove_all(dir);
  }
  // Loads from memory, with the whole 280 x 200 image as the rectangle to fit unless a test names
  // a smaller one.
  bool Load(const std::string& bytes, const TRect& r = TRect{0, 0, 280, 200}) {
    TBufferStream s(reinterpret_cast<const uint8_t*>(bytes.data()), int64_t(bytes.size()));
    return path->LoadPathFile(s, r);
  }
  std::vector<TPoint> Points() const {
    std::vector<TPoint> p;
    for (const TPathVertexData& v : path->Vertices) p.push_back(v.Point);
    return p;
  }
  std::unique_ptr<TMyImageLayered> view;
  TPathControl* path = nullptr;
  fs::path dir;
};

}  // namespace

TEST_F(PathFile, AClosedStraightPathIsSeventySixBytes) {
  path->Vertices = {V(10, 20), V(30, 40)};
  path->Closed = true;
  path->Modified = true;
  TMemoryStream s;
  ASSERT_TRUE(path->SavePathFile(s));
  EXPECT_FALSE(path->Modified);
  // Points are stored relative to the corner of the path's bounds: (10, 20) becomes (0, 0) and
  // (30, 40) becomes (20, 20), or 0x14 twice. The explicit lengths 12 and 16 are needed because
  // the literals contain zero bytes, which would otherwise end the strings early.
  EXPECT_EQ(Bytes(s), std::string("Brindlewick Path") + std::string(32, '\0') +
                          std::string("\0\0\0\0\1\0\0\0\2\0\0\0", 12) +
                          std::string("\0\0\0\0\0\0\0\0\x14\0\0\0\x14\0\0\0", 16));
  EXPECT_EQ(s.Size(), 76);
}

TEST_F(PathFile, ABezierPathComesBackWithItsDisabledHandles) {
  path->Bezier = true;
  path->Vertices = {V(40, 40), V(100, 70), V(160, 40)};
  path->Vertices[1].Control1 = TPoint{80, 90};
  path->Vertices[1].Control2 = TPoint{120, 90};
  path->Vertices[1].Control1Enabled = path->Vertices[1].Control2Enabled = true;
  // The one-third point lies on the way to the next vertex: from (40, 40) towards (100, 70) it is
  // (60, 50), and less the bounds' corner (40, 40) that gives (20, 10).
  const TPathFileData written = path->ToFileData();
  // Vertex 0's outgoing handle is disabled: written at its one-third point,
  // flag 0 (bounds with handles start at (40, 40)).
  EXPECT_EQ(written.Vertices[0].Control2, (TPoint{20, 10}));
  EXPECT_FALSE(written.Vertices[0].Control2Enabled);
  TMemoryStream s;
  ASSERT_TRUE(path->SavePathFile(s));
  // A Bezier record is eight ints: the point, then x, y and flag for each of the two handles. A
  // straight record has just the two ints of the point.
  EXPECT_EQ(s.Size(), 60 + 3 * 32);
  const std::string bytes = Bytes(s);
  // Read into a rectangle it fits: the same shape, centred there.
  ASSERT_TRUE(Load(bytes, TRect{0, 0, 241, 151}));
  EXPECT_TRUE(path->Bezier);
  // With handles the path spans 121 x 51 pixels, so centring in 241 x 151 moves its corner to
  // ((241 - 121) / 2, (151 - 51) / 2) = (60, 50). Handles move by the same amount as their
  // vertices.
  EXPECT_EQ(Points(), (std::vector<TPoint>{{60, 50}, {120, 80}, {180, 50}}));
  EXPECT_FALSE(path->Vertices[0].Control2Enabled);
  EXPECT_EQ(path->Vertices[1].Control1, (TPoint{100, 100}));
  EXPECT_TRUE(path->Vertices[1].Control2Enabled);
  // A rectangle too small shrinks it (never enlarges).
  ASSERT_TRUE(Load(bytes, TRect{0, 0, 61, 26}));
  // Scaling works on the distance between first and last pixel: 60 / 120 and 25 / 50 both give one
  // half. The height includes the handles; the vertices alone would reach only 15 rows down.
  EXPECT_EQ(path->GetBounds(1), (TRect{0, 0, 61, 26}));
}

TEST_F(PathFile, HostileFilesAreRefusedAndLeaveAnEmptyPath) {
  struct TCase {
    const char* what;
    std::string bytes;
    bool ok;
    int count;
  };
  // One past the limit, to pair with the last case below, which shows that the limit itself is
  // still accepted.
  const int32_t big = PathCoordinateLimit + 1;
  // A zero or negative count is a valid empty path, not an error. The short header is cut at 50
  // bytes, two bytes into the first flag. The huge count would need far more than 32 bits of byte
  // size at 32 bytes a record, yet only 16 bytes follow, so it has to be refused without trusting
  // the count. In the handle case the third int is the x of Control1.
  const TCase cases[] = {
      {"no vertices", FileOf(false, false, 0, {}), true, 0},
      {"negative count", FileOf(false, false, -5, {}), true, 0},
      {"two", FileOf(false, true, 2, {0, 0, 20, 20}), true, 2},
      {"bad signature", FileOf(false, false, 2, {0, 0, 20, 20}, "Brindlewick Pat_"), false, 0},
      {"short header", FileOf(false, false, 0, {}).substr(0, 50), false, 0},
      {"fewer records than counted", FileOf(false, false, 3, {0, 0, 20, 20}), false, 0},
      {"a huge count", FileOf(true, false, 0x7FFFFFFF, {0, 0, 20, 20}), false, 0},
      {"coordinate out of range", FileOf(false, false, 2, {0, 0, big, 20}), false, 0},
      {"handle out of range", FileOf(true, false, 1, {0, 0, -big, 0, 1, 0, 0, 0}), false, 0},
      {"coordinate at the limit", FileOf(false, false, 2, {0, 0, PathCoordinateLimit, 0}), true, 2},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a filled, modified path. Otherwise an empty result after a refused
    // file could simply be the state from before the load.
    path->Vertices = {V(1, 1), V(5, 5)};
    path->Modified = true;
    EXPECT_EQ(Load(c.bytes), c.ok);
    EXPECT_EQ(path->VertexCount(), c.count);
    EXPECT_FALSE(path->Modified);
  }
}

TEST_F(PathFile, OnePixelWidePathsFitWithoutAScaleOnThatAxis) {
  // The cases hold two points each, and the second case puts both in the same place. An extent of
  // one pixel has a first-to-last distance of 0, which cannot serve as a divisor for the scale.
  // The line of 101 rows shrinks by 50 / 100, while the 41 wide line already fits and is only
  // centred, from (51 - 41) / 2 = 5.
  struct TCase {
    std::vector<int32_t> ints;
    TRect bounds;
  };
  // Into (0, 0, 51, 51): a vertical line of 101 shrinks by its height only;
  // a single point is only centred.
  for (const TCase& c : {TCase{{0, 0, 0, 100}, {25, 0, 26, 51}}, TCase{{0, 0, 0, 0}, {25, 25, 26, 26}},
                         TCase{{0, 0, 40, 0}, {5, 25, 46, 26}}}) {
    ASSERT_TRUE(Load(FileOf(false, false, 2, c.ints), TRect{0, 0, 51, 51}));
    EXPECT_EQ(path->GetBounds(1), c.bounds);
  }
}

TEST_F(PathFile, AFailedSaveKeepsTheOldFileAndModified) {
  path->Vertices = {V(10, 20), V(30, 40)};
  const fs::path name = dir / "p.zrv";
  path->Modified = true;
  ASSERT_TRUE(path->SaveToFile(name));
  EXPECT_FALSE(path->Modified);
  const auto size = fs::file_size(name);
  EXPECT_EQ(size, 76u);
  // Exactly one entry in the folder: the saved file itself, with no temporary beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

  // A write that fails: Modified stays, the result says so.
  path->Vertices.push_back(V(90, 90));
  path->Modified = true;
  uint8_t none[1];
  // A stream over zero bytes has no room, so the save cannot write even the signature.
  TBufferStream readOnly(none, 0);
  EXPECT_FALSE(path->SavePathFile(readOnly));
  EXPECT_TRUE(path->Modified);
  // A write that fails half way through (the file size limit, below the new
  // file's 84 bytes): the old file stays whole, no temporary is left.
  {
    // The limit applies to the whole process, so the old one is kept and put back. Going over it
    // raises SIGXFSZ, which by default ends the process; ignored, it lets the write return an
    // error instead. Only the soft limit is lowered, because an unprivileged process could not
    // raise the hard one again. Both are restored before the result is checked, so a failure
    // message is not subject to the limit.
    struct rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 80;
    setrlimit(RLIMIT_FSIZE, &small);
    const bool saved = path->SaveToFile(name);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(saved);
  }
  EXPECT_TRUE(path->Modified);
  EXPECT_EQ(fs::file_size(name), size);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  // Reading the file back proves its content and not just its size: it still has the two vertices
  // of the first save, not the three in memory.
  ASSERT_TRUE(path->LoadFromFile(name, TRect{0, 0, 280, 200}));
  EXPECT_EQ(path->VertexCount(), 2);
  // Into a folder that does not exist: raised to the caller.
  EXPECT_THROW(path->SaveToFile(dir / "missing" / "p.zrv"), std::exception);
}

TEST_F(PathFile, AReaderWrittenFromTheLayoutReadsWhatIsWritten) {
  if (!fs::exists("/usr/bin/python3")) GTEST_SKIP() << "no /usr/bin/python3";
  const fs::path script = dir / "zrv.py";
  // The stream is a temporary, closed at the end of this statement, so the script is completely on
  // disk before Python starts. The script reads from offset 48, past signature and reserved bytes,
  // and prints one line per file: both flags, the count, then the records separated by bars.
  std::ofstream(script) << R"(import struct, sys
for name in sys.argv[1:]:
    data = open(name, 'rb').read()
    assert data[:16] == b'Brindlewick Path', 'signature'
    bezier, closed, n = struct.unpack_from('<iii', data, 48)
    size = 32 if bezier > 0 else 8
    assert len(data) == 60 + n * size, 'length'
    out = []
    for i in range(n):
        rec = struct.unpack_from('<8i' if bezier > 0 else '<2i', data, 60 + i * size)
        out.append(' '.join(str(v) for v in rec))
    print(int(bezier > 0), int(closed > 0), n, '|'.join(out))
)";
  struct TCase {
    bool bezier, closed;
    std::string expected;
  };
  path->Vertices = {V(50, 60), V(90, 60), V(70, 100)};
  path->Vertices[1].Control2 = TPoint{100, 80};
  path->Vertices[1].Control2Enabled = true;
  std::string names, expected;
  int k = 0;
  // The same vertices are written twice, first straight, then as a closed Bezier path. Closing
  // matters for the disabled handles at the ends: vertex 0's incoming handle lies a third of the
  // way to the last vertex, from (50, 60) towards (70, 100), which rounds to (57, 73) and is
  // stored as 7 13. The enabled handle (100, 80) is stored as 50 20 with flag 1.
  for (const TCase& c : {TCase{false, false, "0 0 3 0 0|40 0|20 40"},
                         TCase{true, true,
                               "1 1 3 0 0 7 13 0 13 0 0|40 0 27 0 0 50 20 1|20 40 27 27 0 13 27 0"}}) {
    path->Bezier = c.bezier;
    path->Closed = c.closed;
    const fs::path name = dir / ("f" + std::to_string(k++) + ".zrv");
    ASSERT_TRUE(path->SaveToFile(name));
    names += " " + name.string();
    expected += c.expected + "\n";
  }
  FILE* p = popen(("/usr/bin/python3 " + script.string() + names).c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[256];
  while (fgets(buf, sizeof buf, p)) out += buf;
  // A failed assert in the script makes Python exit with a non-zero status, so this also checks
  // the signature and the file length.
  EXPECT_EQ(pclose(p), 0);
  EXPECT_EQ(out, expected);
}

TEST_F(PathFile, SelectionsAndShapesBecomePaths) {
  TSelectionControl sel(*view);
  // A polygon selection: points closer than 33 on both axes to the last
  // kept one are left out.
  sel.SetShape(ssPolygon);
  // Shape points are relative to the selection's corner. The rectangle set next is 61 x 71, just
  // the extent of these points, so they are only shifted by (100, 50). Thinning drops (20, 10)
  // against (0, 0), and (50, 30) against (40, 0); (60, 70) stays because one axis reaching 33 is
  // enough.
  sel.Manager.Points = {{0, 0}, {20, 10}, {40, 0}, {50, 30}, {60, 70}, {10, 60}};
  sel.SetSelRect(TRect{100, 50, 161, 121});
  path->SelectionToPath(sel, 33);
  EXPECT_EQ(Points(), (std::vector<TPoint>{{100, 50}, {140, 50}, {160, 120}, {110, 110}}));
  EXPECT_TRUE(path->Closed);
  EXPECT_FALSE(path->Bezier || path->Modified);

  path->ShapeToPath(ssEllipse, TRect{10, 20, 110, 70});
  ASSERT_TRUE(path->Bezier);
  // The vertices run clockwise from the middle of the top side. Right and bottom are exclusive, so
  // the outermost points are 109 and 69.
  EXPECT_EQ(Points(), (std::vector<TPoint>{{60, 20}, {109, 45}, {60, 69}, {10, 45}}));
  // 100 x 50: handles round(0.22386 w) = 22 and round(0.22386 h) = 11 in.
  EXPECT_EQ(path->Vertices[0].Control1, (TPoint{32, 20}));
  EXPECT_EQ(path->Vertices[0].Control2, (TPoint{87, 20}));
  EXPECT_EQ(path->Vertices[1].Control2, (TPoint{109, 58}));
  EXPECT_EQ(path->Vertices[3].Control2, (TPoint{10, 31}));

  ResetPolygon24Settings();  // divisor 4: r = round(50 / 4) = 12, k = 5
  path->ShapeToPath(ssRoundRect, TRect{0, 0, 100, 50});
  // Each corner has two vertices, 12 in from the last pixel: 99 - 12 = 87 and 49 - 12 = 37. The
  // half in 12.5 goes down to 12 here, not up to 13.
  EXPECT_EQ(Points(), (std::vector<TPoint>{{12, 0}, {87, 0}, {99, 12}, {99, 37}, {87, 49}, {12, 49}, {0, 37}, {0, 12}}));
  EXPECT_EQ(path->Vertices[0].Control1, (TPoint{5, 0}));
  EXPECT_TRUE(path->Vertices[0].Control1Enabled);
  EXPECT_FALSE(path->Vertices[0].Control2Enabled);  // the top side is straight
  // The last vertex curves into the first around the top left corner, so the handles that matter
  // there are Control2 of vertex 7 and Control1 of vertex 0.
  EXPECT_EQ(path->Vertices[7].Control2, (TPoint{0, 5}));

  // A line encloses nothing to convert. The vertices of the rounded rectangle must still go, and
  // the path is left closed and straight.
  path->ShapeToPath(ssLine, TRect{0, 0, 100, 50});
  EXPECT_EQ(path->VertexCount(), 0);
  EXPECT_TRUE(path->Closed);
  EXPECT_FALSE(path->Bezier);
}

TEST_F(PathFile, PathsRenderAndBecomeSelections) {
  path->Vertices = {V(10, 10), V(50, 10), V(50, 40), V(10, 40)};
  path->Closed = true;
  TBitmap b;
  NewBitmap24(b, 80, 60, clWhite);
  // Bounds placed at (5, 5): the square covers (5, 5) .. (45, 35).
  path->RenderPath(b, 5, 5, clRed, 1, clBlue, false, 100, WholeImageRect);
  EXPECT_EQ(b.GetPixelColor(25, 20), clBlue);
  // This pixel is on the left side, which joins the last vertex back to the first.
  EXPECT_EQ(b.GetPixelColor(5, 20), clRed);
  EXPECT_EQ(b.GetPixelColor(25, 35), clRed);  // the closing segment's side
  EXPECT_EQ(b.GetPixelColor(60, 50), clWhite);
  TBitmap wide;
  NewBitmap24(wide, 80, 60, clWhite);
  path->RenderPath(wide, 5, 5, clRed, 5, clNone, true, 100, WholeImageRect);
  // Without a fill colour the inside keeps the background. The wider line also covers row 6, next
  // to its centre at row 5.
  EXPECT_EQ(wide.GetPixelColor(25, 20), clWhite);
  EXPECT_EQ(wide.GetPixelColor(25, 5), clRed);
  EXPECT_EQ(wide.GetPixelColor(25, 6), clRed);

  TSelectionControl sel(*view);
  path->PathToSelection(sel);
  EXPECT_EQ(sel.Shape(), ssPolygon);
  // The selection's right and bottom are exclusive, so the last vertex pixels 50 and 40 give 51
  // and 41. The shape points are again relative to its corner.
  EXPECT_EQ(sel.SelRect(), (TRect{10, 10, 51, 41}));
  EXPECT_EQ(sel.Manager.Points, (TShapePointArray{{0, 0}, {40, 0}, {40, 30}, {0, 30}}));
  path->Bezier = true;
  path->SmoothAllHandles();
  path->PathToSelection(sel);
  // A curved outline becomes a bitmap shape instead of a polygon. Its hit test takes a rectangle
  // at the origin, so the centre is tested in the selection's own coordinates.
  EXPECT_EQ(sel.Shape(), ssBitmap);
  const TRect r = sel.SelRect();
  EXPECT_TRUE(sel.Manager.PointInBitmapShape(TRect{0, 0, r.Width(), r.Height()}, TPoint{r.Width() / 2, r.Height() / 2}));
  EXPECT_FALSE(sel.Inverted());
}
