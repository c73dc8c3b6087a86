// The whole-document geometry on the layers above the background, the
// show/hide and offset of all layers, and the flips and turns cross-checked
// against ImageMagick on the flattened document.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "document/layerops/LayerOps.h"
#include "document/model/LayerUtils.h"
#include "LayerOpsFixture.h"

using namespace layeropstest;

namespace {

class LayerGeometryTest : public TLayerOpsTest {
 protected:
  // Adds an opaque layer and returns its index. The name comes from the count before the
  // insertion, so the first layer above the background is "#1".
  int AddLayer(int X, int Y, int W, int H, int Seed) {
    TBitmap img = Gradient(W, H, Seed);
    return doc->AddBitmapLayer(&img, nullptr, "#" + std::to_string(doc->Layers.Count()), 100, TPoint{X, Y});
  }
  // The caller's half: the background is transformed first (codes as the
  // command's, 1 to 5; the negative code is its inverse).
  void TransformBackground(int Code) {
    // The quarter turns 3 and 4 undo each other, while the flips and the half turn undo
    // themselves. Code must not be 0, because FlipOrRotate receives the code less one: -3 becomes
    // 4 and is passed as 3.
    static const int inverse[] = {0, 1, 2, 4, 3, 5};
    const int c = Code > 0 ? Code : inverse[-Code];
    FlipOrRotate(&doc->Layers[0].Image, c - 1);
  }
  // TransformAllLayers is given only the code and runs on a document whose background is already
  // turned. Keep this order, since the expected offsets rest on it.
  void TransformAll(int Code) {
    TransformBackground(Code);
    TransformAllLayers(Code);
  }
};

TEST_F(LayerGeometryTest, FlipsAndTurnsMoveEachLayerToItsMirroredPlace) {
  // The layer starts at (10, 5) with 30 x 20 pixels in a 100 x 80 document. Code 1 gives y = 80 -
  // 5 - 20 = 55 and code 2 gives x = 100 - 10 - 30 = 60. The clockwise turn, code 3, makes x = 80
  // - 5 - 20 = 55 and y the old x, 10; code 4 makes x the old y, 5, and y = 60.
  struct Case {
    int code;
    TPoint offset;
    int w, h;
  } cases[] = {
      {1, {10, 55}, 30, 20}, {2, {60, 5}, 30, 20}, {3, {55, 10}, 20, 30},
      {4, {5, 60}, 20, 30},  {5, {60, 55}, 30, 20},
  };
  for (const Case& c : cases) {
    NewDocument(100, 80);
    const int i = AddLayer(10, 5, 30, 20, 1);
    // A layer that covers the whole document must stay at the origin under every code, also when a
    // quarter turn swaps the sides to 80 x 100.
    const int whole = AddLayer(0, 0, 100, 80, 2);
    TransformAll(c.code);
    EXPECT_EQ(doc->Layers[i].Offset, c.offset) << c.code;
    EXPECT_EQ(doc->Layers[i].Image.Width(), c.w) << c.code;
    EXPECT_EQ(doc->Layers[i].Image.Height(), c.h) << c.code;
    EXPECT_EQ(doc->Layers[whole].Offset, (TPoint{0, 0})) << c.code;
    EXPECT_EQ(doc->Layers[0].Offset, (TPoint{0, 0})) << c.code;
  }
}

// Each code undone by its negative gives every layer back its offset and
// its pixels, for layers anywhere, also partly outside the document.
TEST_F(LayerGeometryTest, EveryCodeIsUndoneByItsNegative) {
  // The fixed seed repeats the same random sequence on each run, so a failing round can be
  // reproduced.
  std::mt19937 rng(21);
  for (int round = 0; round < 20; ++round) {
    NewDocument(100, 80);
    // Positions reach past every edge of the 100 x 80 document and sizes go down to one pixel, so
    // some layers may lie wholly outside or be a single row or column.
    std::uniform_int_distribution<int> pos(-40, 110), size(1, 60);
    for (int k = 0; k < 4; ++k) {
      const int i = AddLayer(pos(rng), pos(rng), size(rng), size(rng), k + round);
      // One layer in each round gets a mask, and one byte in its corner is changed. Without that
      // mark a uniform mask would look the same after a flip that was never undone.
      if (k == 1) {
        doc->Layers[i].EnsureMask(false);
        doc->Layers[i].Mask.ScanLine(0)[0] = 200;
      }
    }
    std::vector<TPoint> offsets;
    std::vector<TBitmap> images, masks;
    for (int i = 0; i < doc->Layers.Count(); ++i) {
      offsets.push_back(doc->Layers[i].Offset);
      images.push_back(doc->Layers[i].Image);
      masks.push_back(doc->Layers[i].Mask);
    }
    // The codes run one after another on the same document, and each result is compared with the
    // state from before the first code, so small drifts cannot add up unnoticed.
    for (int code = 1; code <= 5; ++code) {
      TransformAll(code);
      TransformAll(-code);
      for (int i = 0; i < doc->Layers.Count(); ++i) {
        const TLayerItem& l = doc->Layers[i];
        ASSERT_EQ(l.Offset, offsets[i]) << "code " << code << " layer " << i;
        ASSERT_EQ(l.Image.Width(), images[i].Width());
        ASSERT_EQ(l.Image.Height(), images[i].Height());
        // The sizes were asserted first, so the comparison stays inside both bitmaps. Only 3 x
        // width bytes of each row count; bytes beyond the pixels are left out.
        for (int y = 0; y < l.Image.Height(); ++y)
          ASSERT_EQ(0, std::memcmp(l.Image.ScanLine(y), images[i].ScanLine(y), 3 * size_t(l.Image.Width())));
        if (!masks[i].Empty()) {
          for (int y = 0; y < l.Mask.Height(); ++y)
            ASSERT_EQ(0, std::memcmp(l.Mask.ScanLine(y), masks[i].ScanLine(y), 3 * size_t(l.Mask.Width())));
        }
      }
    }
  }
}

// Binary PPM stores red, green, blue without row padding, while the bitmap rows hold blue first.
// Hence the bytes go out in the order 2, 1, 0.
void WritePpm(const TBitmap& B, const std::filesystem::path& File) {
  std::ofstream out(File, std::ios::binary);
  out << "P6\n" << B.Width() << " " << B.Height() << "\n255\n";
  for (int y = 0; y < B.Height(); ++y) {
    const uint8_t* p = B.ScanLine(y);
    for (int x = 0; x < B.Width(); ++x) out.put(char(p[3 * x + 2])).put(char(p[3 * x + 1])).put(char(p[3 * x]));
  }
}

// Accepts only a P6 header with positive sizes and a maximum of 255. A header with a comment line
// is refused too, because reading the width then fails. B is untouched when the header is refused.
bool ReadPpm(const std::filesystem::path& File, TBitmap& B) {
  std::ifstream in(File, std::ios::binary);
  std::string magic;
  int w = 0, h = 0, max = 0;
  in >> magic >> w >> h >> max;
  // Exactly one whitespace byte separates the header from the pixels. Left in the stream, it would
  // shift every channel by one.
  in.get();
  if (magic != "P6" || w <= 0 || h <= 0 || max != 255) return false;
  B = TBitmap(w, h, TPixelFormat::pf24bit);
  for (int y = 0; y < h; ++y) {
    uint8_t* p = B.ScanLine(y);
    for (int x = 0; x < w; ++x) {
      char rgb[3];
      in.read(rgb, 3);
      p[3 * x + 2] = uint8_t(rgb[0]), p[3 * x + 1] = uint8_t(rgb[1]), p[3 * x] = uint8_t(rgb[2]);
    }
  }
  // A file that ends early puts the stream into a failed state, so the result is false although B
  // has already been replaced.
  return bool(in);
}

// The flattened document after the command equals ImageMagick's flip, flop
// or rotation of the flattened document before it.
TEST_F(LayerGeometryTest, FlattenedResultMatchesImageMagick) {
  if (std::system("command -v convert > /dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick convert is missing";
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "brw_layerops_geometry";
  std::filesystem::create_directories(dir);
  const struct {
    int code;
    const char* op;
  } cases[] = {{1, "-flip"}, {2, "-flop"}, {3, "-rotate 90"}, {4, "-rotate -90"}, {5, "-rotate 180"}};
  for (const auto& c : cases) {
    NewDocument(100, 80);
    AddLayer(10, 5, 30, 20, 3);
    // This layer sticks out at the left and bottom (50 + 45 = 95 > 80), the next at the top and
    // right (70 + 45 = 115 > 100), so clipping at all four edges is compared too.
    AddLayer(-7, 50, 40, 45, 4);
    AddLayer(70, -3, 45, 25, 5);
    doc->FlattenToPicture(false);
    // The reference picture must be written before the transformation, since Picture is rebuilt by
    // the second flattening.
    WritePpm(doc->Picture, dir / "before.ppm");
    TransformAll(c.code);
    doc->FlattenToPicture(false);
    const std::string cmd = "convert " + (dir / "before.ppm").string() + " " + c.op + " " + (dir / "im.ppm").string();
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    TBitmap expected;
    ASSERT_TRUE(ReadPpm(dir / "im.ppm", expected));
    ASSERT_EQ(expected.Width(), doc->Picture.Width()) << c.op;
    ASSERT_EQ(expected.Height(), doc->Picture.Height()) << c.op;
    for (int y = 0; y < expected.Height(); ++y)
      ASSERT_EQ(0, std::memcmp(expected.ScanLine(y), doc->Picture.ScanLine(y), 3 * size_t(expected.Width())))
          << c.op << " row " << y;
  }
  std::filesystem::remove_all(dir);
}

TEST_F(LayerGeometryTest, ResizeAndSkewPlaceLayersByTheDocumentScale) {
  const int i = AddLayer(10, 5, 30, 21, 1);
  TLayerAdjustment a;
  const int adj = doc->AppendAdjustmentLayer(a, 100, "#2");
  doc->Layers[adj].Offset = TPoint{3, 3};
  ResizeAllLayers(2.0, 0.5);
  EXPECT_EQ(doc->Layers[i].Image.Width(), 60);
  EXPECT_EQ(doc->Layers[i].Image.Height(), 10);  // 10.5 to the even neighbour
  EXPECT_EQ(doc->Layers[i].Offset, (TPoint{20, 2}));  // 2.5 to the even neighbour
  EXPECT_EQ(doc->Layers[adj].Offset, (TPoint{3, 3}));

  NewDocument(100, 80);
  const int j = AddLayer(10, 20, 30, 20, 1);
  // The 20 rows of the layer widen it by 0.5 x 20 = 10, and the 20 rows above it move it right by
  // another 0.5 x 20 = 10.
  SkewAllLayers(100, 80, 0.5, 0);
  const TLayerItem& l = doc->Layers[j];
  EXPECT_EQ(l.Image.Height(), 20);
  EXPECT_EQ(l.Image.Width(), 30 + 10);
  EXPECT_EQ(l.Offset, (TPoint{10 + 10, 20}));

  NewDocument(100, 80);
  const int k = AddLayer(10, 20, 30, 20, 1);
  SkewAllLayers(100, 80, -0.5, 0);
  // dX = -round(-0.5 x 20) - round(-0.5 x (80 - 20 - 20)) = 10 + 20.
  EXPECT_EQ(doc->Layers[k].Offset, (TPoint{10 + 30, 20}));
}

TEST_F(LayerGeometryTest, RotatingByAQuarterPutsLayersWhereTheTurnPutsThem) {
  const int i = AddLayer(10, 5, 30, 20, 1);
  TBitmap& bg = doc->Layers[0].Image;
  // Mode 2 is code 3 less one, the clockwise turn. RotateAllLayers is then given the size from
  // before it, 100 x 80.
  FlipOrRotate(&bg, 2);  // the background turned clockwise: 80 x 100
  RotateAllLayers(100, 80, 90);
  const TLayerItem& l = doc->Layers[i];
  EXPECT_NEAR(l.Image.Width(), 20, 1);
  EXPECT_NEAR(l.Image.Height(), 30, 1);
  // Where the exact quarter turn puts it.
  EXPECT_NEAR(l.Offset.X, 55, 1);
  // The exact turn gives x = 80 - 5 - 20 = 55 and y = 10; one pixel of rounding is allowed for
  // rotation by a free angle.
  EXPECT_NEAR(l.Offset.Y, 10, 1);
}

TEST_F(LayerGeometryTest, ShowHideAndOffsetAllLayers) {
  const int a = AddLayer(1, 2, 5, 5, 1), b = AddLayer(3, 4, 5, 5, 2);
  ShowHideAllLayers(false);
  EXPECT_TRUE(doc->Layers[0].Visible);
  EXPECT_FALSE(doc->Layers[a].Visible);
  EXPECT_FALSE(doc->Layers[b].Visible);
  EXPECT_TRUE(AnyLayerVisible());
  EXPECT_TRUE(LayersPartlyHidden());
  // Hiding spared the background, so it is hidden by hand here to prove that showing reaches layer
  // 0 as well.
  doc->Layers[0].Visible = 0;
  ShowHideAllLayers(true);
  for (int i = 0; i < doc->Layers.Count(); ++i) EXPECT_TRUE(doc->Layers[i].Visible);
  EXPECT_FALSE(LayersPartlyHidden());

  OffsetAllLayers(-3, 7, true);
  EXPECT_EQ(doc->Layers[0].Offset, (TPoint{0, 0}));
  EXPECT_EQ(doc->Layers[a].Offset, (TPoint{-2, 9}));
  EXPECT_EQ(doc->Layers[b].Offset, (TPoint{0, 11}));
}

}  // namespace
