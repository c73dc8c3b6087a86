// The metafile player: WMF and EMF pictures made here from record tables,
// drawn and checked pixel by pixel, and hostile files.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>

#include "formats/BmpOE2.h"
#include "formats/MetafileFormat.h"
#include "formats/PngTestSupport.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Stream.h"

using namespace pngtest;
namespace fs = std::filesystem;

namespace {

void P16(Bytes& b, int v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(unsigned(v) >> 8));
}
void P32(Bytes& b, int64_t v) {
  P16(b, int(v & 0xFFFF));
  P16(b, int((v >> 16) & 0xFFFF));
}

// A WMF record: its function and 16-bit parameters.
void WmfRecord(Bytes& b, int fn, const std::vector<int>& words) {
  P32(b, int64_t(3 + words.size()));
  P16(b, fn);
  for (int w : words) P16(b, w);
}

// A placeable WMF, by default of 100 x 50 logical units at 96 units per
// inch; Frame is left, top, right, bottom and units per inch (0: 1440).
Bytes MakeWmf(const std::function<void(Bytes&)>& records, std::array<int, 5> Frame = {0, 0, 100, 50, 96}) {
  Bytes body;
  records(body);
  WmfRecord(body, 0, {});
  Bytes b;
  P32(b, 0x9AC6CDD7);
  P16(b, 0);
  P16(b, Frame[0]), P16(b, Frame[1]), P16(b, Frame[2]), P16(b, Frame[3]);
  P16(b, Frame[4]);
  P32(b, 0);
  P16(b, 0);  // checksum (not checked)
  P16(b, 1), P16(b, 9), P16(b, 0x0300);
  P32(b, int64_t(9 + body.size() / 2));
  P16(b, 4);  // objects
  P32(b, 0);
  P16(b, 0);
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

void EmfRecord(Bytes& b, uint32_t type, const std::vector<int64_t>& dwords) {
  P32(b, type);
  P32(b, int64_t(8 + 4 * dwords.size()));
  for (int64_t d : dwords) P32(b, d);
}

// An EMF whose frame covers 0..W-1 x 0..H-1 reference pixels (1 px = 1 mm).
Bytes MakeEmf(int W, int H, const std::function<void(Bytes&)>& records) {
  Bytes body;
  records(body);
  EmfRecord(body, 14, {0, 0, 20});
  Bytes b;
  const std::vector<int64_t> header = {0,         0,  W - 1, H - 1,  // bounds
                                       0,         0,  (W) * 100, (H) * 100,  // frame, 0.01 mm
                                       0x464D4520, 0x10000, 0, 0,  // signature, version, bytes, records
                                       8,         0,  0, 0,        // handles, description, palette
                                       1000,      1000, 1000, 1000};  // device pixels, millimetres
  EmfRecord(b, 1, header);
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

TBitmap Render(const Bytes& file) {
  TMemoryStream s(file);
  TMetafileGraphic g;
  g.LoadFromStream(s);
  TBitmap b;
  g.AssignToBitmap(b);
  return b;
}

}  // namespace

TEST(Metafile, WmfShapesWithPensAndBrushes) {
  const Bytes wmf = MakeWmf([](Bytes& b) {
    WmfRecord(b, 0x020B, {0, 0});       // window origin
    WmfRecord(b, 0x020C, {50, 100});    // window extent
    WmfRecord(b, 0x02FC, {0, 0x00FF, 0x0000, 0});   // red solid brush -> object 0
    WmfRecord(b, 0x02FA, {5, 0, 0, 0, 0});          // null pen -> object 1
    WmfRecord(b, 0x012D, {0});
    WmfRecord(b, 0x012D, {1});
    WmfRecord(b, 0x041B, {40, 30, 10, 10});         // rectangle left 10 top 10 right 30 bottom 40
    WmfRecord(b, 0x01F0, {0});
    WmfRecord(b, 0x02FC, {0, 0x0000, 0x00FF, 0});   // blue brush takes the freed slot 0
    WmfRecord(b, 0x012D, {0});
    WmfRecord(b, 0x0324, {3, 60, 10, 90, 10, 75, 40});  // triangle
    WmfRecord(b, 0x7777, {1, 2, 3});                    // unknown: skipped
    WmfRecord(b, 0x02FA, {0, 1, 0, 0x0000, 0x0000});    // black pen -> object 2
    WmfRecord(b, 0x012D, {2});
    WmfRecord(b, 0x0214, {45, 0});                      // move to (0, 45)
    WmfRecord(b, 0x0213, {45, 99});                     // line to (99, 45)
  });
  const TBitmap b = Render(wmf);
  ASSERT_EQ(b.Width(), 100);
  ASSERT_EQ(b.Height(), 50);
  EXPECT_EQ(b.GetPixelColor(20, 20), clRed);
  EXPECT_EQ(b.GetPixelColor(5, 5), clWhite);
  EXPECT_EQ(b.GetPixelColor(75, 20), clBlue);
  EXPECT_EQ(b.GetPixelColor(62, 38), clWhite);  // outside the triangle
  EXPECT_EQ(b.GetPixelColor(50, 45), clBlack);
}

TEST(Metafile, EmfShapesWorldTransformAndStretchDibits) {
  // A 2 x 2 24-bit DIB (bottom-up): bottom row green, green; top row yellow, yellow.
  Bytes dib;
  P32(dib, 40), P32(dib, 2), P32(dib, 2), P16(dib, 1), P16(dib, 24), P32(dib, 0), P32(dib, 16);
  P32(dib, 0), P32(dib, 0), P32(dib, 0), P32(dib, 0);
  const uint8_t rows[16] = {0, 255, 0, 0, 255, 0, 0, 0, 0, 255, 255, 0, 255, 255, 0, 0};
  const Bytes emf = MakeEmf(80, 60, [&](Bytes& b) {
    EmfRecord(b, 39, {1, 0, 0x0000FF, 0});  // brush 1: red
    EmfRecord(b, 37, {1});
    EmfRecord(b, 37, {0x80000008});         // NULL_PEN
    EmfRecord(b, 43, {5, 5, 25, 25});       // rectangle
    EmfRecord(b, 39, {2, 0, 0xFF0000, 0});  // brush 2: blue
    EmfRecord(b, 37, {2});
    // Polygon16: bounds, count 4, points packed two to a dword.
    EmfRecord(b, 86, {0, 0, 0, 0, 4, (40 & 0xFFFF) | (5 << 16), (70 & 0xFFFF) | (5 << 16),
                      (70 & 0xFFFF) | (25 << 16), (40 & 0xFFFF) | (25 << 16)});
    // A world translation of (0, 30) for the bitmap.
    const float one = 1, zero = 0, dy = 30;
    int64_t f1, f0, fdy;
    uint32_t u;
    std::memcpy(&u, &one, 4), f1 = u;
    std::memcpy(&u, &zero, 4), f0 = u;
    std::memcpy(&u, &dy, 4), fdy = u;
    EmfRecord(b, 35, {f1, f0, f0, f1, f0, fdy});
    // StretchDIBits: bounds, dest x y, src x y cx cy, offBmi cbBmi offBits cbBits, usage, rop, cx cy dest.
    const int64_t offBmi = 80, offBits = 80 + 40;
    P32(b, 81);
    P32(b, 80 + 40 + 16);
    for (int64_t d : std::vector<int64_t>{0, 0, 0, 0, 10, 0, 0, 0, 2, 2, offBmi, 40, offBits, 16, 0, 0xCC0020, 20, 20})
      P32(b, d);
    b.insert(b.end(), dib.begin(), dib.end());
    b.insert(b.end(), rows, rows + 16);
    EmfRecord(b, 12345, {});  // unknown: skipped
  });
  const TBitmap b = Render(emf);
  ASSERT_EQ(b.Width(), 80);
  ASSERT_EQ(b.Height(), 60);
  EXPECT_EQ(b.GetPixelColor(15, 15), clRed);
  EXPECT_EQ(b.GetPixelColor(55, 15), clBlue);
  EXPECT_EQ(b.GetPixelColor(2, 2), clWhite);
  EXPECT_EQ(b.GetPixelColor(15, 34), clYellow);  // top half of the bitmap at y 30..39
  EXPECT_EQ(b.GetPixelColor(15, 45), clLime);
}

TEST(Metafile, OpensThroughTheDispatcher) {
  const fs::path dir = OutputDir("MetafileOpen");
  WriteFile(dir / "a.wmf", MakeWmf([](Bytes&) {}));
  std::string name = (dir / "a.wmf").string();
  TBitmap b;
  ASSERT_EQ(OpenImageFile(name, b, ""), 1);
  EXPECT_EQ(b.Width(), 100);
  EXPECT_EQ(b.GetPixelColor(50, 25), clWhite);
}

TEST(Metafile, HostileFiles) {
  const Bytes good = MakeEmf(40, 40, [](Bytes& b) {
    EmfRecord(b, 39, {1, 0, 0x0000FF, 0});
    EmfRecord(b, 37, {1});
    EmfRecord(b, 3, {0, 0, 0, 0, 3, 0, 0, 39, 0, 20, 39});
    EmfRecord(b, 81, {0, 0, 0, 0, 0, 0, 0, 0, 50000, 50000, 80, 40, 120, 16, 0, 0xCC0020, 10, 10});
  });
  auto patched = [&](size_t at, int64_t v) {
    Bytes b = good;
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
    return b;
  };
  // Headers that are not metafiles, or pictures over the size cap.
  for (const Bytes& bad : {Bytes(10, 0), Bytes(100, 0xAB), patched(32, 0x7FFFFFFF), patched(40, 0)}) {
    TMemoryStream s(bad);
    TMetafile m;
    EXPECT_THROW(m.LoadFromStream(s), EInvalidGraphic);
  }
  // Records with lying sizes, counts and offsets, and random damage: drawn
  // as far as they go, never a crash.
  std::mt19937 rng(11);
  for (int round = 0; round < 300; ++round) {
    Bytes b = round % 2 ? good : MakeWmf([](Bytes& r) { WmfRecord(r, 0x0324, {3, 1, 2, 3, 4, 5, 6}); });
    const size_t header = round % 2 ? 88 : 40;
    for (int k = 0; k < 4; ++k) b[header + rng() % (b.size() - header)] = uint8_t(rng());
    if (round % 3 == 0) b.resize(header + rng() % (b.size() - header));
    TMemoryStream s(b);
    TMetafileGraphic g;
    try {
      g.LoadFromStream(s);
      TBitmap out;
      g.AssignToBitmap(out);
    } catch (const Exception&) {
    }
  }
}

// The darkest grey level of a region (255: nothing drawn).
int Darkest(const TBitmap& b, int x0, int y0, int x1, int y1) {
  int dark = 255;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) dark = std::min(dark, int(GetGValue(b.GetPixelColor(x, y))));
  return dark;
}

// EXTTEXTOUT of Text at (x, y) with no options.
void WmfText(Bytes& b, int x, int y, const std::string& Text) {
  std::vector<int> words = {y, x, int(Text.size()), 0};
  for (size_t i = 0; i < Text.size(); i += 2)
    words.push_back(uint8_t(Text[i]) | (i + 1 < Text.size() ? uint8_t(Text[i + 1]) << 8 : 0));
  WmfRecord(b, 0x0A32, words);
}

TEST(Metafile, TextUnderAnUnevenWindowIsDrawnWithoutCrashing) {
  // A frame from (3328, 1) to (100, 50), no font, and a window far narrower
  // than it is high: the glyphs would reach the font engine squashed to a
  // sliver and stretched a hundredfold. Drawn, never a crash.
  for (int width : {8, 16, 24, 32, 100})
    for (int height : {-2560, -1280, -640, 50, 640, 1280, 2560}) {
      const Bytes wmf = MakeWmf(
          [&](Bytes& b) {
            WmfRecord(b, 0x020C, {height, width});
            WmfText(b, 0, 0, "Text");
          },
          {3328, 1, 100, 50, 96});
      const TBitmap b = Render(wmf);
      EXPECT_EQ(b.Width(), 3228) << width << " x " << height;
      EXPECT_EQ(b.Height(), 49) << width << " x " << height;
    }
}

TEST(Metafile, TextKeepsItsPlaceUnderOrdinaryAndStretchedWindows) {
  // Black top-left aligned text on white in a 100 x 50 picture: under the
  // plain window, stretched twice across, four times and twelve times
  // down (the last drawn as outlines); each time the ink lies where the
  // text is and nowhere above or left of it.
  struct {
    int Width, Height;  // the window
    int TextX, TextY;   // logical
    int X0, Y0, X1, Y1;  // where ink must be, in pixels
  } cases[] = {
      {100, 50, 10, 10, 10, 10, 60, 25},
      {50, 50, 10, 10, 20, 10, 100, 25},
      {100, 12, 10, 2, 10, 9, 60, 50},
      {100, 4, 10, 1, 10, 13, 60, 50},
  };
  for (const auto& c : cases) {
    const Bytes wmf = MakeWmf([&](Bytes& b) {
      WmfRecord(b, 0x020C, {c.Height, c.Width});
      WmfRecord(b, 0x0102, {1});  // transparent background
      WmfText(b, c.TextX, c.TextY, "HHHH");
    });
    const TBitmap b = Render(wmf);
    ASSERT_EQ(b.Width(), 100);
    const std::string where = std::to_string(c.Width) + " x " + std::to_string(c.Height);
    EXPECT_LT(Darkest(b, c.X0, c.Y0, c.X1, c.Y1), 100) << where;
    EXPECT_EQ(Darkest(b, 0, 0, 100, c.Y0 - 2), 255) << where;
    EXPECT_EQ(Darkest(b, 0, 0, c.X0 - 2, 50), 255) << where;
  }
}

TEST(MetafileCrossCheck, Wmf2gdDrawsOurWmfAlike) {
  if (RunQuiet("command -v wmf2gd") != 0) GTEST_SKIP() << "wmf2gd (libwmf-bin) is not installed";
  const fs::path dir = OutputDir("MetafileWmf2gd");
  const Bytes wmf = MakeWmf([](Bytes& b) {
    WmfRecord(b, 0x020B, {0, 0});
    WmfRecord(b, 0x020C, {50, 100});
    WmfRecord(b, 0x02FC, {0, 0x00FF, 0x0000, 0});
    WmfRecord(b, 0x012D, {0});
    WmfRecord(b, 0x041B, {40, 60, 10, 10});
  });
  WriteFile(dir / "a.wmf", wmf);
  ASSERT_EQ(RunQuiet("wmf2gd -t png --maxwidth=100 --maxheight=50 -o " + Quote(dir / "a.png") + " " +
                     Quote(dir / "a.wmf")), 0);
  TPNGObject png;
  Load(png, ReadFile(dir / "a.png"));
  TBitmap theirs;
  png.AssignTo(theirs);
  const TBitmap ours = Render(wmf);
  // Compare the middle of the rectangle and the background, scaled.
  EXPECT_EQ(theirs.GetPixelColor(theirs.Width() * 35 / 100, theirs.Height() / 2) & 0xFFFFFF,
            ours.GetPixelColor(35, 25));
  EXPECT_EQ(theirs.GetPixelColor(theirs.Width() * 9 / 10, theirs.Height() / 2) & 0xFFFFFF,
            ours.GetPixelColor(90, 25));
}
