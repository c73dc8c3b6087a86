// The layered document without its view: building documents and layers,
// the current layer, the picture kept at the background's size, and the hit
// tests in picture pixels.
#include "document/model/LayeredDocument.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "document/model/TxtData.h"
#include "platform/graphics/Canvas.h"

namespace {

// Format defaults to pf24bit, the layout MaskAt needs, so a bitmap made without a format can also
// serve as a mask.
TBitmap Filled(int W, int H, TColor Colour, TPixelFormat Format = TPixelFormat::pf24bit) {
  TBitmap b(W, H, Format);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) b.SetPixelColor(x, y, Colour);
  return b;
}

// Reads the first of a pixel's three bytes, enough for a grey mask. 0 means opaque and 255 fully
// transparent. X and Y are not checked, so the mask must be 24-bit and contain the point.
int MaskAt(const TBitmap& Mask, int X, int Y) { return Mask.ScanLine(Y)[3 * X]; }

// Counts the repaints a view would make.
class TCountingDocument : public TLayeredDocument {
 public:
  // Tests compare this with a lower bound or an earlier value, never an exact total, so a method
  // may repaint more than once.
  int Invalidations = 0;
  void Invalidate() override { ++Invalidations; }
};

}  // namespace

// With no layers the index is -1 and CurrentLayer() is null. Both pixel modes must then answer
// clNone instead of reaching for a layer.
TEST(LayeredDocument, ANewDocumentHasNoLayerAndAnswersNoColour) {
  TLayeredDocument doc;
  EXPECT_EQ(doc.Layers.Count(), 0);
  EXPECT_EQ(doc.CurrentLayerIndex, -1);
  EXPECT_EQ(doc.CurrentLayer(), nullptr);
  EXPECT_EQ(doc.GetPixelAt(0, 0, true), clNone);
  EXPECT_EQ(doc.GetPixelAt(0, 0, false), clNone);
  EXPECT_EQ(doc.LayerAtPicturePoint(0, 0, false), nullptr);
  // Nothing to insert under or delete.
  const TBitmap image = Filled(2, 2, clRed);
  // A background can only go under an existing layer, so on an empty document both calls must
  // leave the count at 0 rather than create a first layer.
  doc.InsertBackground(&image, nullptr, "Fond");
  doc.DeleteBackground();
  EXPECT_EQ(doc.Layers.Count(), 0);
}

// Each add returns the index of the new layer, which is also its place in the stack. The expected
// values therefore run from 1 to 4 above the background at 0.
TEST(LayeredDocument, EveryAddedLayerBecomesCurrentWithItsKindAndFields) {
  TCountingDocument doc;
  // The source is 8-bit on purpose: the pf24bit checks below can pass only if the layer's image
  // was converted when it was stored.
  const TBitmap image = Filled(8, 6, clRed, TPixelFormat::pf8bit);
  doc.NewFromBitmap(&image, nullptr, "Fond");
  ASSERT_EQ(doc.CurrentLayerIndex, 0);
  EXPECT_EQ(doc.Layers[0].Opacity, 100);
  EXPECT_EQ(doc.Layers[0].Image.PixelFormat(), TPixelFormat::pf24bit);
  EXPECT_EQ(doc.Picture.Width(), 8);
  EXPECT_EQ(doc.Picture.Height(), 6);

  const TBitmap mask = Filled(3, 3, clGray);
  EXPECT_EQ(doc.AddBitmapLayer(&image, &mask, "a", 40, TPoint{2, 3}), 1);
  EXPECT_EQ(doc.CurrentLayerIndex, 1);
  EXPECT_EQ(doc.Layers[1].Kind, lkBitmap);
  EXPECT_EQ(doc.Layers[1].Opacity, 40);
  EXPECT_EQ(doc.Layers[1].Offset, (TPoint{2, 3}));
  EXPECT_EQ(doc.Layers[1].Image.PixelFormat(), TPixelFormat::pf24bit);

  EXPECT_EQ(doc.AppendColorLayer(clBlue, 30, "c", true), 2);
  EXPECT_EQ(doc.Layers[2].Kind, lkColor);
  EXPECT_EQ(doc.Layers[2].Colour, clBlue);
  EXPECT_EQ(doc.Layers[2].Opacity, 30);
  EXPECT_NE(doc.Layers[2].Invert, 0);
  // A colour layer is described by Colour, Opacity and Invert alone and holds no pixels, so code
  // that walks the layers must expect an empty Image.
  EXPECT_TRUE(doc.Layers[2].Image.Empty());

  TLayerAdjustment adjustment;
  adjustment.Brightness = 12;
  adjustment.Gamma = 1.5;
  EXPECT_EQ(doc.AppendAdjustmentLayer(adjustment, 70, "adj"), 3);
  EXPECT_EQ(doc.Layers[3].Kind, lkAdjustment);
  EXPECT_EQ(doc.Layers[3].Adjustment, adjustment);

  auto text = std::make_unique<TTextData>();
  // The address is taken before the move because text is null afterwards. Finding it again in
  // LayerData shows that the layer took over this very object.
  TTextData* data = text.get();
  EXPECT_EQ(doc.AppendTextLayer(std::move(text), "t"), 4);
  EXPECT_EQ(doc.Layers[4].Kind, lkText);
  EXPECT_EQ(doc.Layers[4].LayerData.get(), data);
  EXPECT_EQ(doc.CurrentLayerIndex, 4);
  EXPECT_EQ(doc.Layers[4].Name, "t");
  // Five layers were added, the background included, so at least five repaints are due.
  EXPECT_GE(doc.Invalidations, 5);

  // Count() is 5 here, one past the last valid index. This call and the one with -1 must both be
  // ignored, leaving layer 4 current.
  doc.SetCurrentLayerIndex(doc.Layers.Count());
  doc.SetCurrentLayerIndex(-1);
  EXPECT_EQ(doc.CurrentLayerIndex, 4);
  doc.SetCurrentLayerIndex(1);
  EXPECT_EQ(doc.CurrentLayer(), &doc.Layers[1]);
}

TEST(LayeredDocument, AlphaAndKeyedBitmapsBecomeImageAndMask) {
  TLayeredDocument doc;
  TBitmap alpha = Filled(4, 2, clGreen, TPixelFormat::pf32bit);
  // Only row 0 gets an alpha of 200; row 1 keeps the fourth byte Filled left there. The mask is
  // the inverse of alpha, so row 0 gives 255 - 200 = 55 and row 1 is expected at 255, the value
  // for alpha 0.
  for (int x = 0; x < 4; ++x) alpha.ScanLine(0)[4 * x + 3] = 200;
  doc.NewFromBitmapWithAlpha(alpha, "Fond");
  ASSERT_EQ(doc.Layers.Count(), 1);
  EXPECT_EQ(doc.Layers[0].Opacity, 100);
  EXPECT_EQ(doc.Layers[0].Image.PixelFormat(), TPixelFormat::pf24bit);
  EXPECT_EQ(MaskAt(doc.Layers[0].Mask, 0, 0), 55);
  EXPECT_EQ(MaskAt(doc.Layers[0].Mask, 0, 1), 255);
  EXPECT_EQ(doc.Picture.Width(), 4);

  TBitmap keyed = Filled(3, 3, clYellow);
  // The one pixel that differs from the key colour. It must come out opaque (0) in the mask, while
  // the yellow around it becomes transparent (255).
  keyed.SetPixelColor(1, 1, clBlack);
  keyed.SetTransparentColor(clYellow);
  keyed.SetTransparent(true);
  EXPECT_EQ(doc.AddLayerFromBitmap(keyed, TPoint{1, 0}, "k", 60), 1);
  const TLayerItem& k = doc.Layers[1];
  EXPECT_EQ(k.Opacity, 60);
  EXPECT_EQ(k.Offset, (TPoint{1, 0}));
  // The key colour now lives in the mask, so the stored image must not carry the transparent flag
  // as well.
  EXPECT_FALSE(k.Image.Transparent());
  EXPECT_EQ(MaskAt(k.Mask, 0, 0), 255);
  EXPECT_EQ(MaskAt(k.Mask, 1, 1), 0);
}

TEST(LayeredDocument, DuplicateGoesOnTopVisibleAndUnlocked) {
  TLayeredDocument doc;
  const TBitmap image = Filled(4, 4, clRed);
  doc.NewFromBitmap(&image, nullptr, "Fond");
  const TBitmap small = Filled(2, 2, clBlue);
  doc.AddBitmapLayer(&small, &small, "src", 50, TPoint{1, 1});
  doc.AppendColorLayer(clWhite, 10, "top", false);
  // The source is hidden and locked first, so a copy that merely inherited these flags would fail
  // the checks below.
  doc.Layers[1].Visible = 0;
  doc.Layers[1].Locked = 1;

  // Three layers exist, so 3 is the first index past the end. A bad index yields -1 and adds
  // nothing, which is why the valid call below still returns 3.
  EXPECT_EQ(doc.DuplicateLayer(3, "x"), -1);
  EXPECT_EQ(doc.DuplicateLayer(-1, "x"), -1);
  // The copy lands at index 3, above "top", not next to its source at index 1.
  EXPECT_EQ(doc.DuplicateLayer(1, "copy"), 3);
  const TLayerItem& copy = doc.Layers[3];
  EXPECT_EQ(doc.CurrentLayerIndex, 3);
  EXPECT_EQ(copy.Name, "copy");
  EXPECT_EQ(copy.Visible, 1);
  EXPECT_EQ(copy.Locked, 0);
  EXPECT_EQ(copy.Opacity, 50);
  EXPECT_EQ(copy.Offset, (TPoint{1, 1}));
  EXPECT_EQ(copy.Image.GetPixelColor(1, 1), clBlue);
  // Different pixel addresses show that the copy has its own storage, so drawing on it cannot
  // change the source layer.
  EXPECT_NE(copy.Image.Bits(), doc.Layers[1].Image.Bits());
}

// Layer 0's image tells the document when its size changes, and the picture is resized to match.
// The hook has to follow whichever layer is at index 0, so inserting or deleting a background must
// move it.
TEST(LayeredDocument, ThePictureFollowsTheBackgroundThroughItsHook) {
  TLayeredDocument doc;
  const TBitmap image = Filled(10, 5, clRed);
  doc.NewFromBitmap(&image, nullptr, "Fond");
  // Resizing layer 0's image resizes the picture, white.
  doc.Layers[0].Image.SetSize(20, 7);
  EXPECT_EQ(doc.Picture.Width(), 20);
  EXPECT_EQ(doc.Picture.Height(), 7);
  EXPECT_EQ(doc.Picture.GetPixelColor(0, 0), clWhite);

  // Inserting a background moves the hook to the new layer 0.
  const TBitmap wide = Filled(30, 3, clBlue);
  doc.InsertBackground(&wide, nullptr, "new");
  ASSERT_EQ(doc.Layers.Count(), 2);
  EXPECT_EQ(doc.CurrentLayerIndex, 0);
  EXPECT_EQ(doc.Layers[0].Name, "new");
  EXPECT_EQ(doc.Layers[0].Opacity, 100);
  EXPECT_EQ(doc.Picture.Width(), 30);
  // The former background is now layer 1, so resizing it must not touch the picture. Its new width
  // of 4 is what the picture has to take on once this layer is the background again.
  doc.Layers[1].Image.SetSize(4, 4);
  EXPECT_EQ(doc.Picture.Width(), 30);
  doc.Layers[0].Image.SetSize(31, 3);
  EXPECT_EQ(doc.Picture.Width(), 31);

  // Deleting it hooks the old background again.
  doc.DeleteBackground();
  ASSERT_EQ(doc.Layers.Count(), 1);
  EXPECT_EQ(doc.CurrentLayerIndex, 0);
  // No resize happens after the deletion, so the 4 shows that DeleteBackground itself fits the
  // picture to the new layer 0.
  EXPECT_EQ(doc.Picture.Width(), 4);
  doc.Layers[0].Image.SetSize(6, 6);
  EXPECT_EQ(doc.Picture.Width(), 6);
}

TEST(LayeredDocument, AssignLayeredCopiesEverythingAndHooksTheCopy) {
  TLayeredDocument src;
  const TBitmap image = Filled(6, 4, clRed);
  src.NewFromBitmap(&image, nullptr, "Fond");
  src.AppendColorLayer(clBlue, 20, "c", false);
  src.ResolutionX = 72.5;
  src.ResolutionY = 300;
  src.Comment = "note";
  src.ColorCount = 256;

  TLayeredDocument copy;
  copy.AssignLayered(&src);
  ASSERT_EQ(copy.Layers.Count(), 2);
  // The source's current layer is 1, the colour layer just appended. The copy starts at 0, so the
  // current index is not carried over.
  EXPECT_EQ(copy.CurrentLayerIndex, 0);
  EXPECT_EQ(copy.ResolutionX, 72.5);
  EXPECT_EQ(copy.ResolutionY, 300);
  EXPECT_EQ(copy.Comment, "note");
  EXPECT_EQ(copy.ColorCount, 256);
  EXPECT_EQ(copy.Picture.Width(), 6);
  EXPECT_EQ(copy.Layers[1].Colour, clBlue);

  // Each document's background drives its own picture.
  copy.Layers[0].Image.SetSize(9, 9);
  EXPECT_EQ(copy.Picture.Width(), 9);
  EXPECT_EQ(src.Picture.Width(), 6);
  // The opposite direction: a hook still tied to the source's image would shrink the copy's
  // picture to 2.
  src.Layers[0].Image.SetSize(2, 2);
  EXPECT_EQ(copy.Picture.Width(), 9);

  // A null source is allowed and clears the document, back to no layers, index -1 and an empty
  // picture.
  copy.AssignLayered(nullptr);
  EXPECT_EQ(copy.Layers.Count(), 0);
  EXPECT_EQ(copy.CurrentLayerIndex, -1);
  EXPECT_TRUE(copy.Picture.Empty());
}

// A document read from a file moves into its window: the result is what a
// copy gives, the layers are the same objects (no pixel is copied), the
// source is left empty and the taken background drives the taken picture.
TEST(LayeredDocument, TakeLayeredMovesWhatAssignLayeredCopies) {
  TLayeredDocument src;
  const TBitmap image = Filled(6, 4, clRed);
  src.NewFromBitmap(&image, nullptr, "Fond");
  const TBitmap layer = Filled(3, 2, clLime), mask = Filled(3, 2, clGray);
  src.AddBitmapLayer(&layer, &mask, "a", 40, TPoint{2, 1});
  src.AppendColorLayer(clBlue, 20, "c", false);
  src.AppendTextLayer(std::make_unique<TTextData>(), "t");
  src.ResolutionX = 72.5;
  src.ResolutionY = 300;
  src.Comment = "note";
  src.ColorCount = 256;
  // A current layer other than 0 makes the later check meaningful: the taken document must start
  // at 0 whatever the source had selected.
  src.SetCurrentLayerIndex(2);
  TLayeredDocument copy;
  // The reference copy has to be made before TakeLayered, which empties src.
  copy.AssignLayered(&src);
  // The layer addresses, the text data and the background's first row are noted while src still
  // owns them, to be compared after the move.
  std::vector<const TLayerItem*> items;
  for (int i = 0; i < src.Layers.Count(); ++i) items.push_back(&src.Layers[i]);
  const TTextData* text = static_cast<const TTextData*>(src.Layers[3].LayerData.get());
  const uint8_t* background = src.Layers[0].Image.ScanLine(0);

  TCountingDocument taken;
  // The target already holds a layer, so the equal counts below also show that taking replaces the
  // old layers instead of adding to them.
  const TBitmap old = Filled(2, 2, clWhite);
  taken.NewFromBitmap(&old, nullptr, "old");
  // NewFromBitmap may already have repainted, so only a rise above this value counts for
  // TakeLayered.
  const int invalidations = taken.Invalidations;
  taken.TakeLayered(src);
  ASSERT_EQ(taken.Layers.Count(), copy.Layers.Count());
  EXPECT_EQ(taken.CurrentLayerIndex, 0);
  EXPECT_GT(taken.Invalidations, invalidations);
  EXPECT_EQ(taken.ResolutionX, 72.5);
  EXPECT_EQ(taken.ResolutionY, 300);
  EXPECT_EQ(taken.Comment, "note");
  EXPECT_EQ(taken.ColorCount, 256);
  EXPECT_EQ(taken.Picture.Width(), 6);
  EXPECT_EQ(taken.Picture.Height(), 4);
  for (int i = 0; i < copy.Layers.Count(); ++i) {
    SCOPED_TRACE(i);
    const TLayerItem &a = taken.Layers[i], &b = copy.Layers[i];
    // The layer objects themselves change owner, so a pointer to a layer obtained from the source
    // stays valid and now refers to the taken document's layer.
    EXPECT_EQ(&a, items[size_t(i)]);
    EXPECT_EQ(a.Name, b.Name);
    EXPECT_EQ(a.Kind, b.Kind);
    EXPECT_EQ(a.Offset, b.Offset);
    EXPECT_EQ(a.Opacity, b.Opacity);
    EXPECT_EQ(a.Colour, b.Colour);
    EXPECT_EQ(a.Image.Width(), b.Image.Width());
    EXPECT_EQ(a.Image.Height(), b.Image.Height());
    EXPECT_EQ(a.Mask.Empty(), b.Mask.Empty());
    // MaskAt indexes straight into a row, so it may be called only on a mask with pixels. Point
    // (1, 1) lies inside the 3 x 2 mask given to layer "a".
    if (!a.Mask.Empty()) {
      EXPECT_EQ(MaskAt(a.Mask, 1, 1), MaskAt(b.Mask, 1, 1));
    }
  }
  // The same row address as before the move: the pixel buffer was handed over, not copied.
  EXPECT_EQ(taken.Layers[0].Image.ScanLine(0), background);
  EXPECT_EQ(taken.Layers[3].LayerData.get(), text);

  EXPECT_EQ(src.Layers.Count(), 0);
  EXPECT_EQ(src.CurrentLayerIndex, -1);
  EXPECT_TRUE(src.Picture.Empty());

  // The background now drives the taken picture, and only it.
  taken.Layers[0].Image.SetSize(9, 7);
  EXPECT_EQ(taken.Picture.Width(), 9);
  EXPECT_EQ(taken.Picture.Height(), 7);
  EXPECT_TRUE(src.Picture.Empty());
}

// Going to layer coordinates subtracts the current layer's offset, and going back adds it. With
// offset (3, -2), document point (5, 5) becomes (5 - 3, 5 + 2) = (2, 7). Rectangles shift both
// corners the same way and keep their size.
TEST(LayeredDocument, CoordinatesMoveByTheCurrentLayersOffset) {
  TLayeredDocument doc;
  const TBitmap image = Filled(10, 10, clRed);
  doc.NewFromBitmap(&image, nullptr, "Fond");
  doc.AddBitmapLayer(&image, nullptr, "a", 100, TPoint{3, -2});
  EXPECT_EQ(doc.DocumentToLayerPoint(TPoint{5, 5}), (TPoint{2, 7}));
  EXPECT_EQ(doc.LayerToDocumentPoint(TPoint{2, 7}), (TPoint{5, 5}));
  EXPECT_EQ(doc.DocumentToLayerRect(TRect{3, -2, 4, 0}), (TRect{0, 0, 1, 2}));
  EXPECT_EQ(doc.LayerToDocumentRect(TRect{0, 0, 1, 2}), (TRect{3, -2, 4, 0}));
}

TEST(LayeredDocument, GrowingALayerWithoutAMaskLeavesTheNewAreaTransparent) {
  TLayeredDocument doc;
  const TBitmap background = Filled(20, 20, clRed);
  doc.NewFromBitmap(&background, nullptr, "Fond");
  const TBitmap blue = Filled(4, 4, clBlue);
  doc.AddBitmapLayer(&blue, nullptr, "a", 100, TPoint{5, 5});
  TLayerItem& layer = doc.Layers[1];

  // The background is refused although the rectangle is larger than it. Its size sets the
  // picture's size, so this call must not grow it.
  EXPECT_FALSE(doc.ExpandLayerToRect(doc.Layers[0], TRect{-5, -5, 30, 30}));
  // The layer covers 5 to 9 on both axes, the end excluded, so this rectangle needs no new pixels
  // and false means nothing changed.
  EXPECT_FALSE(doc.ExpandLayerToRect(layer, TRect{6, 6, 8, 8}));  // already covered
  EXPECT_FALSE(doc.ExpandLayerToRect(layer, TRect{30, 30, 40, 40}));  // outside the picture

  // Rect is clipped to the picture: (0..12, 3..9).
  ASSERT_TRUE(doc.ExpandLayerToRect(layer, TRect{-4, 3, 12, 9}));
  // The new area is the union of the clipped rectangle and the old layer at (5..9, 5..9), here the
  // clipped rectangle itself: offset (0, 3), size 12 x 6.
  EXPECT_EQ(layer.Offset, (TPoint{0, 3}));
  ASSERT_EQ(layer.Image.Width(), 12);
  ASSERT_EQ(layer.Image.Height(), 6);
  ASSERT_EQ(layer.Mask.Width(), 12);
  ASSERT_EQ(layer.Mask.Height(), 6);
  // The old pixels stay at their place and opaque; the new area is white
  // and transparent.
  EXPECT_EQ(layer.Image.GetPixelColor(5, 2), clBlue);
  EXPECT_EQ(MaskAt(layer.Mask, 5, 2), 0);
  EXPECT_EQ(MaskAt(layer.Mask, 8, 5), 0);
  EXPECT_EQ(layer.Image.GetPixelColor(0, 0), clWhite);
  EXPECT_EQ(MaskAt(layer.Mask, 0, 0), 255);
  EXPECT_EQ(MaskAt(layer.Mask, 11, 5), 255);
}

TEST(LayeredDocument, PixelsAreReadFromTheCurrentLayerOrComposed) {
  TLayeredDocument doc;
  const TBitmap background = Filled(6, 6, clRed);
  doc.NewFromBitmap(&background, nullptr, "Fond");
  const TBitmap blue = Filled(2, 2, clBlue);
  doc.AddBitmapLayer(&blue, nullptr, "a", 100, TPoint{3, 3});

  // The layer covers 3 to 4 on both axes, so picture point (4, 4) is its pixel (1, 1).
  EXPECT_EQ(doc.GetPixelAt(4, 4, false), clBlue);
  EXPECT_EQ(doc.GetPixelAt(1, 1, false), clNone);  // outside the current layer
  EXPECT_EQ(doc.GetPixelAt(6, 0, false), clNone);  // outside the picture
  EXPECT_EQ(doc.GetPixelAt(-1, 0, true), clNone);
  EXPECT_EQ(doc.GetPixelAt(4, 4, true), clBlue);
  // The same point gave clNone from the current layer alone; composed, the red background shows
  // where the blue layer does not reach.
  EXPECT_EQ(doc.GetPixelAt(1, 1, true), clRed);
}

TEST(LayeredDocument, TheLayerAtAPointIsTheTopmostVisibleOneWithPixels) {
  TLayeredDocument doc;
  const TBitmap background = Filled(10, 10, clRed);
  doc.NewFromBitmap(&background, nullptr, "Fond");
  const TBitmap square = Filled(4, 4, clBlue);
  TBitmap mask = Filled(4, 4, clBlack);
  // With the layer's offset of (2, 2), this transparent mask pixel sits at picture point (2, 2),
  // the one tested both ways below.
  mask.SetPixelColor(0, 0, clWhite);
  doc.AddBitmapLayer(&square, &mask, "masked", 100, TPoint{2, 2});
  doc.AddBitmapLayer(&square, nullptr, "hidden", 100, TPoint{2, 2});
  // This layer lies right above "masked" and covers the same pixels, so it would win each hit
  // there if visibility were ignored.
  doc.Layers[2].Visible = 0;
  // The top layer is visible and fully opaque but has no image. The hit test must pass over it, or
  // it would be the answer everywhere.
  doc.AppendColorLayer(clGreen, 100, "colour", false);

  TLayerItem* bg = &doc.Layers[0];
  TLayerItem* masked = &doc.Layers[1];
  EXPECT_EQ(doc.LayerAtPicturePoint(3, 3, true), masked);
  EXPECT_EQ(doc.LayerAtPicturePoint(0, 0, true), bg);
  // The transparent pixel lets the test through only with alpha testing.
  EXPECT_EQ(doc.LayerAtPicturePoint(2, 2, false), masked);
  EXPECT_EQ(doc.LayerAtPicturePoint(2, 2, true), bg);
  // Valid points run from 0 to 9, so x = 10 is already outside, and not even the background is
  // returned.
  EXPECT_EQ(doc.LayerAtPicturePoint(10, 5, false), nullptr);
  EXPECT_EQ(doc.LayerAtPicturePoint(5, -1, false), nullptr);
}

// A picture filled ahead (while a file decodes) must be the very picture the
// document would have filled itself: the same size, rows, padding, format,
// transparency and brush; another size leaves it for a later document.
TEST(LayeredDocument, APictureFilledAheadIsTheOneTheDocumentWouldFill) {
  struct TSize {
    int W, H;
  };
  // Photo sizes with padded and unpadded rows, and one too small to prepare.
  for (const TSize s : {TSize{1283, 819}, TSize{1024, 1024}, TSize{300, 200}}) {
    SCOPED_TRACE(std::to_string(s.W) + " x " + std::to_string(s.H));
    TLayeredDocument plain;
    // Built before anything is prepared for this size, so its picture is one the document filled
    // itself and serves as the reference.
    plain.NewFromBitmap(TBitmap(s.W, s.H), "Fond");

    // Called on the class, not on a document: the prepared picture is shared, and the next new
    // document of exactly this size takes it.
    TLayeredDocument::PreparePicture(s.W, s.H);
    // A document of another size fills its own and leaves the prepared one.
    TLayeredDocument other;
    other.NewFromBitmap(TBitmap(s.W + 1, s.H), "Fond");
    EXPECT_EQ(other.Picture.Width(), s.W + 1);
    // The bottom-right pixel, in the extra column, shows that the other document filled its
    // picture to its full width.
    EXPECT_EQ(other.Picture.GetPixelColor(s.W, s.H - 1), clWhite);

    TLayeredDocument ahead;
    ahead.NewFromBitmap(TBitmap(s.W, s.H), "Fond");
    const TBitmap& a = ahead.Picture;
    const TBitmap& p = plain.Picture;
    ASSERT_EQ(a.Width(), p.Width());
    ASSERT_EQ(a.Height(), p.Height());
    EXPECT_EQ(a.PixelFormat(), p.PixelFormat());
    EXPECT_EQ(a.Stride(), p.Stride());
    EXPECT_EQ(a.Transparent(), p.Transparent());
    EXPECT_EQ(const_cast<TBitmap&>(a).Canvas().Brush.Color, const_cast<TBitmap&>(p).Canvas().Brush.Color);
    // The sizes must agree before the bytes are compared, or memcmp could run past the end of the
    // shorter picture. Comparing the whole image size includes the row padding.
    ASSERT_EQ(a.ImageSize(), p.ImageSize());
    EXPECT_EQ(std::memcmp(a.Bits(), p.Bits(), size_t(a.ImageSize())), 0);
    // Clears whatever this round may have left behind, so the next size starts with nothing
    // prepared.
    TLayeredDocument::DropPreparedPicture();
  }
  // Dropped unused, or dropped twice: nothing is left to take.
  TLayeredDocument::PreparePicture(1283, 819);
  TLayeredDocument::DropPreparedPicture();
  TLayeredDocument::DropPreparedPicture();
  TLayeredDocument doc;
  doc.NewFromBitmap(TBitmap(1283, 819), "Fond");
  // With the prepared picture gone, the document has to fill its own; the last pixel of 1283 x 819
  // shows that it was filled to the end.
  EXPECT_EQ(doc.Picture.GetPixelColor(1282, 818), clWhite);
}
