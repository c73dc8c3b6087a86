// The Image menu's direct commands on a real main window, offscreen: the
// colour modes, duplicating, the flips and quarter turns with their undo
// steps, cropping in two clicks, automatic cropping and automatic
// transparency; and the small rules behind them as tables.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <cstdlib>

#include "MainWindowDriving.h"
#include "controls/MyMsgDlg.h"
#include "document/layerops/LayerOps.h"
#include "document/model/LayeredDocument.h"
#include "document/selection/SelectionControl.h"
#include "document/undo/Undo.h"
#include "pixel/Pixel24.h"
#include "pixel/TestBitmaps.h"
#include "shell/ImageCommandRules.h"

namespace {

using test_bitmaps::RandomBitmap;
using test_bitmaps::SamePixels;

// A menu item chosen as a user does: its menu (and the sub-menu it sits in)
// drops down first, then the item, which must be enabled.
void Choose(TMainForm& Form, const char* Item) { ChooseMenuItem(Form, Form.MenuImage, Item); }

// The reference belongs to the document window and is good only while that window is open. D must
// not be null, so the tests assert w.doc before they come here.
TLayeredDocument& Doc(TNewImgForm* D) { return D->Image->Document(); }

// What a layer is compared by: pixels, mask and place. Opacity, kind and name are not kept, so a
// test that cares about them has to check them itself.
struct TLayerShot {
  TBitmap Image, Mask;
  TPoint Offset;
};
// Takes the layers in index order, the background first. The snapshot must hold its own pixels,
// because the commands go on to change the layers it was taken from.
std::vector<TLayerShot> Shot(TLayeredDocument& D) {
  std::vector<TLayerShot> s;
  for (int i = 0; i < D.Layers.Count(); ++i)
    s.push_back({CopyOfBitmap(D.Layers[i].Image), CopyOfBitmap(D.Layers[i].Mask), D.Layers[i].Offset});
  return s;
}
// The count is asserted first, so that S[i] is never read past its end. A failed ASSERT leaves
// only this helper; the calling test runs on.
void ExpectShot(TLayeredDocument& D, const std::vector<TLayerShot>& S) {
  ASSERT_EQ(D.Layers.Count(), int(S.size()));
  for (int i = 0; i < D.Layers.Count(); ++i) {
    SCOPED_TRACE("layer " + std::to_string(i));
    EXPECT_TRUE(SamePixels(D.Layers[i].Image, S[i].Image));
    // Having no mask and having one are different states, so this is checked before the mask
    // pixels, which are compared only where the snapshot has some.
    EXPECT_EQ(D.Layers[i].Mask.Empty(), S[i].Mask.Empty());
    if (!S[i].Mask.Empty()) {
      EXPECT_TRUE(SamePixels(D.Layers[i].Mask, S[i].Mask));
    }
    EXPECT_EQ(D.Layers[i].Offset, S[i].Offset);
  }
}

// Gives an empty text when no box was shown, since back() may not be called on an empty vector.
std::string LastMessage(TPictureWindow& W) {
  return W.program.ui.Messages.empty() ? std::string() : W.program.ui.Messages.back().Msg;
}

}  // namespace

// ---- The rules -----------------------------------------------------------------

TEST(ImageCommandRules, EveryTransformationItemAndButtonHasItsFlipOrTurn) {
  struct Row {
    const char* Item;
    int Code;
    bool All;
    const char* Caption;
  };
  // Codes: 1 flips top to bottom, 2 left to right, 3 turns a quarter clockwise, 4 a quarter
  // anticlockwise and 5 a half. The item names and the captions cross: SymHoriz items read
  // "Symétrie verticale". The suffix _1 is for one layer and _2 for all of them; the bare
  // "MenuImageRot180" is no command and gives code 0 with an empty caption.
  const Row rows[] = {
      {"MenuImageSymHoriz1", 1, false, "Symétrie verticale"},
      {"MenuImageSymHoriz2", 1, true, "Symétrie verticale"},
      {"MenuImageSymVerti1", 2, false, "Symétrie horizontale"},
      {"MenuImageSymVerti2", 2, true, "Symétrie horizontale"},
      {"MenuImageRot90_1", 3, false, "Rotation 90° horaire"},
      {"MenuImageRot90_2", 3, true, "Rotation 90° horaire"},
      {"MenuImageRot270_1", 4, false, "Rotation 90° antihoraire"},
      {"MenuImageRot270_2", 4, true, "Rotation 90° antihoraire"},
      {"MenuImageRot180_1", 5, false, "Rotation 180°"},
      {"MenuImageRot180_2", 5, true, "Rotation 180°"},
      {"MenuImageRot180", 0, false, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Item);
    const TFlipTurn f = FlipTurnOfItem(r.Item);
    EXPECT_EQ(f.Code, r.Code);
    EXPECT_EQ(f.AllLayers, r.All);
    EXPECT_EQ(std::string(f.Caption), r.Caption);
  }
  // Each button has two targets, an Image menu item for the background and a Layer menu item for
  // the layers above it. The final letter is the direction: "a" goes to the 270 item,
  // anticlockwise, and "h" to the 90 item, clockwise.
  const std::pair<const char*, TFlipButtonRoute> buttons[] = {
      {"BtnSymVert", {"MenuImageSymVerti1", "MenuCalqueSymVert"}},
      {"BtnSymHorz", {"MenuImageSymHoriz1", "MenuCalqueSymHoriz"}},
      {"BtnRotation90a", {"MenuImageRot270_1", "MenuCalque90a"}},
      {"BtnRotation90h", {"MenuImageRot90_1", "MenuCalque90h"}},
  };
  for (const auto& [name, route] : buttons) {
    EXPECT_EQ(FlipButtonRoute(name).BackgroundItem, route.BackgroundItem) << name;
    EXPECT_EQ(FlipButtonRoute(name).LayerItem, route.LayerItem) << name;
  }
}

TEST(ImageCommandRules, InsetNudgeAndDuplicateTitle) {
  // A tenth of the smaller side, by integer division.
  EXPECT_EQ(InsetByTenth(TRect{0, 0, 300, 205}), (TRect{20, 20, 280, 185}));
  // The smaller side is 9 and 9 / 10 is 0, so the rectangle comes back unchanged.
  EXPECT_EQ(InsetByTenth(TRect{10, 5, 19, 100}), (TRect{10, 5, 19, 100}));
  // The key's green 237 becomes 234; a low green goes up.
  EXPECT_EQ(NudgedKeyColor(ImageKeyColor), TColor(0xDCEACE));
  // Green is the middle byte and moves by 3. Up to 127 it rises, 0x7F to 0x82, and from 128 it
  // falls, 0x80 to 0x7D, so the step cannot overflow into the bytes beside it.
  EXPECT_EQ(NudgedKeyColor(0x107F20), TColor(0x108220));
  EXPECT_EQ(NudgedKeyColor(0x108020), TColor(0x107D20));
  EXPECT_EQ(DuplicateTitle("photo.jpg", 2), "photo.jpg (2)");
}

// ---- Flips and turns -------------------------------------------------------------

TEST(ImageMenu, EveryFlipAndTurnUndoesAndRedoesToTheByteWithLayerOffsets) {
  const char* items[] = {"MenuImageSymHoriz1", "MenuImageSymHoriz2", "MenuImageSymVerti1", "MenuImageSymVerti2",
                         "MenuImageRot90_1",   "MenuImageRot90_2",   "MenuImageRot270_1",  "MenuImageRot270_2",
                         "MenuImageRot180_1",  "MenuImageRot180_2"};
  for (const char* name : items) {
    SCOPED_TRACE(name);
    // The sides differ, so a turn that failed to swap width and height would show.
    TPictureWindow w(QImageOfBitmap(RandomBitmap(40, 30, 7)), "photo.png");
    ASSERT_NE(w.doc, nullptr);
    TBitmap layer = RandomBitmap(9, 6, 8);
    // The layer is 9 by 6 at (5, 3): unequal sides and offsets again, so that swapped terms in the
    // offset sums below cannot cancel out.
    AddImageLayer("#1", layer, nullptr, 5, 3);
    TLayeredDocument& d = Doc(w.doc);
    ASSERT_EQ(d.Layers.Count(), 2);
    // With a mask on the layer, the snapshots compare mask pixels after the undo and redo too.
    d.Layers[1].EnsureMask(false);
    const auto before = Shot(d);
    const TFlipTurn f = FlipTurnOfItem(name);
    Choose(w.form, name);
    ASSERT_TRUE(w.program.ui.Messages.empty()) << LastMessage(w);
    const TUndoItem* item = w.form.ActiveUndoList()->Current();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->Caption, f.Caption);
    // The step stores the code only when all layers were transformed; for the background alone the
    // parameter is 0.
    EXPECT_EQ(item->GetParam(upTransform), f.AllLayers ? f.Code : 0);
    const int W = 40, H = 30;
    const bool quarter = f.Code == 3 || f.Code == 4;
    EXPECT_EQ(d.Layers[0].Image.Width(), quarter ? H : W);
    // The background's corner pixel lands where the flip or turn puts it.
    const TColor corner = before[0].Image.GetPixelColor(0, 0);
    // Clockwise, the old left column becomes the top row read from the right, so (0, 0) goes to
    // (29, 0). Anticlockwise it goes to (0, 39).
    const TPoint cornerTo = f.Code == 1 ? TPoint{0, H - 1}
                            : f.Code == 2 ? TPoint{W - 1, 0}
                            : f.Code == 3 ? TPoint{H - 1, 0}
                            : f.Code == 4 ? TPoint{0, W - 1}
                                          : TPoint{W - 1, H - 1};
    EXPECT_EQ(d.Layers[0].Image.GetPixelColor(cornerTo.X, cornerTo.Y), corner);
    const TPoint o = before[1].Offset;
    // The layer's rectangle turns with the whole picture, so the offset is that of its new
    // top-left corner. Clockwise, (5, 3) becomes (30 - 3 - 6, 5) = (21, 5); for the half turn it
    // is (40 - 5 - 9, 21) = (26, 21). When only the background is transformed the layer stays put.
    const TPoint layerTo = !f.AllLayers   ? o
                           : f.Code == 1 ? TPoint{o.X, H - o.Y - 6}
                           : f.Code == 2 ? TPoint{W - o.X - 9, o.Y}
                           : f.Code == 3 ? TPoint{H - o.Y - 6, o.X}
                           : f.Code == 4 ? TPoint{o.Y, W - o.X - 9}
                                         : TPoint{W - o.X - 9, H - o.Y - 6};
    EXPECT_EQ(d.Layers[1].Offset, layerTo);
    const auto after = Shot(d);
    w.form.Undo();
    ExpectShot(d, before);
    w.form.Redo();
    ExpectShot(d, after);
    // A second undo shows that the redo left a step which can itself be undone.
    w.form.Undo();
    ExpectShot(d, before);
  }
}

TEST(ImageMenu, AllLayersTurnWithATextLayerIsRefusedAndChangesNothing) {
  TPictureWindow w(QImageOfBitmap(RandomBitmap(40, 30, 3)));
  ASSERT_NE(w.doc, nullptr);
  AddImageLayer("#1", RandomBitmap(8, 8, 4), nullptr, 2, 2);
  TLayeredDocument& d = Doc(w.doc);
  // Only the kind is changed, the layer keeps its pixels: the refusal goes by the kind.
  d.Layers[1].Kind = lkText;
  const auto before = Shot(d);
  Choose(w.form, "MenuImageRot90_2");
  EXPECT_EQ(LastMessage(w),
            "Vous devez convertir les textes en calque image avant d'appliquer\rune transformation globale !");
  ExpectShot(d, before);
  // The refusal comes before any undo step is recorded, so the user is not left with a step that
  // undoes nothing.
  EXPECT_EQ(w.form.ActiveUndoList()->Count(), 0);
  // The background alone still turns.
  Choose(w.form, "MenuImageRot90_1");
  EXPECT_EQ(d.Layers[0].Image.Width(), 30);
}

TEST(ImageMenu, TheFilterBarsButtonsTurnTheBackground) {
  TPictureWindow w(QImageOfBitmap(RandomBitmap(40, 30, 5)));
  ASSERT_NE(w.doc, nullptr);
  TLayeredDocument& d = Doc(w.doc);
  const TColor corner = d.Layers[0].Image.GetPixelColor(0, 0);
  w.form.UpdateCommands();
  ASSERT_TRUE(w.form.BtnRotation90h->isEnabled());
  w.form.BtnRotation90h->trigger();
  // The 40 by 30 picture is now 30 wide, and the clockwise turn has put its corner in the last
  // column, 29.
  EXPECT_EQ(d.Layers[0].Image.GetPixelColor(29, 0), corner);
  w.form.BtnSymVert->trigger();  // mirror left-right
  // The left-right mirror brings the corner from column 29 back to 0.
  EXPECT_EQ(d.Layers[0].Image.GetPixelColor(0, 0), corner);
  EXPECT_EQ(w.form.ActiveUndoList()->Count(), 2);
  // On a layer above the background they run the Layer menu's own turn.
  AddImageLayer("#1", RandomBitmap(8, 6, 4), nullptr, 2, 2);
  w.form.UpdateCommands();
  ASSERT_TRUE(w.form.BtnRotation90h->isEnabled());
  const TColor layerCorner = d.Layers[1].Image.GetPixelColor(0, 0);
  w.form.BtnRotation90h->trigger();
  // The layer was 8 by 6, so its new width is 6 and its corner lands in column 5. No SelectLayer
  // was needed, as the layer just added is the current one.
  EXPECT_EQ(d.Layers[1].Image.Width(), 6);
  EXPECT_EQ(d.Layers[1].Image.GetPixelColor(5, 0), layerCorner);
  EXPECT_EQ(d.Layers[0].Image.GetPixelColor(0, 0), corner);
  EXPECT_EQ(w.form.ActiveUndoList()->Current()->Caption, "Rotation 90° horaire");
  EXPECT_EQ(w.form.ActiveUndoList()->Current()->GetParam(upUndoKind), 2);
}

// ---- Crop --------------------------------------------------------------------------

TEST(ImageMenu, CropFirstProposesTheInsetVisibleAreaThenCrops) {
  TPictureWindow w(QImageOfBitmap(RandomBitmap(200, 120, 9)));
  ASSERT_NE(w.doc, nullptr);
  // The proposal is made from the visible area, so the whole picture must show for the numbers
  // below to hold.
  ShowWholePicture(w.form, *w.doc);
  TLayeredDocument& d = Doc(w.doc);
  const TBitmap before = CopyOfBitmap(d.Layers[0].Image);
  Choose(w.form, "MenuImageRecadrer");
  TSelectionControl* sel = w.form.ActiveSelection();
  ASSERT_TRUE(sel->Visible());
  // The whole picture shows: a tenth of 120 on each side.
  EXPECT_EQ(sel->SelRect(), (TRect{12, 12, 188, 108}));
  // The first choice only draws a selection: no undo step and no changed pixel. The second finds
  // that selection and crops to it.
  EXPECT_EQ(w.form.ActiveUndoList()->Count(), 0);
  EXPECT_TRUE(SamePixels(d.Layers[0].Image, before));
  Choose(w.form, "MenuImageRecadrer");
  // 188 - 12 is 176 and 108 - 12 is 96; the pixel from (12, 12) becomes the new corner.
  ASSERT_EQ(d.Layers[0].Image.Width(), 176);
  ASSERT_EQ(d.Layers[0].Image.Height(), 96);
  EXPECT_EQ(d.Layers[0].Image.GetPixelColor(0, 0), before.GetPixelColor(12, 12));
  EXPECT_EQ(w.form.ActiveUndoList()->Current()->Caption, "Recadrer l'image");
  w.form.Undo();
  EXPECT_TRUE(SamePixels(d.Layers[0].Image, before));
}

TEST(ImageMenu, CropMovesTheLayersAndUndoGivesThemBack) {
  TPictureWindow w(QImageOfBitmap(RandomBitmap(100, 80, 2)));
  ASSERT_NE(w.doc, nullptr);
  AddImageLayer("#1", RandomBitmap(10, 10, 6), nullptr, 30, 40);
  // Adding the layer made it the current one, so the background is chosen again before the crop.
  SelectLayer(0);
  TLayeredDocument& d = Doc(w.doc);
  const auto before = Shot(d);
  TSelectionControl* sel = w.form.ActiveSelection();
  sel->SetSelRect(TRect{10, 20, 60, 70});
  w.form.ShowSelection();
  Choose(w.form, "MenuImageRecadrer");
  EXPECT_EQ(d.Layers[0].Image.Width(), 50);
  // The selection's corner becomes the new origin: (30, 40) less (10, 20) is (20, 20), so the
  // layer keeps its place over the picture.
  EXPECT_EQ(d.Layers[1].Offset, (TPoint{20, 20}));
  const auto after = Shot(d);
  w.form.Undo();
  ExpectShot(d, before);
  w.form.Redo();
  ExpectShot(d, after);
}

TEST(ImageMenu, LayerCropOnTheBackgroundCropsTheDocumentAndRefusesALayerOutsideTheSelection) {
  TPictureWindow w(QImageOfBitmap(RandomBitmap(100, 80, 2)));
  ASSERT_NE(w.doc, nullptr);
  // A bare action with the object name of the Layer menu's item, passed as the sender so that the
  // shared handler runs as if that item had been chosen.
  QAction layerCrop(QStringLiteral("Recadrer le calque"));
  layerCrop.setObjectName(QStringLiteral("MenuCalqueRecadrer"));
  TLayeredDocument& d = Doc(w.doc);
  TSelectionControl* sel = w.form.ActiveSelection();
  sel->SetSelRect(TRect{10, 10, 50, 40});
  w.form.ShowSelection();
  w.form.MenuImageRecadrerClick(&layerCrop);
  // The background is current, so the Layer menu's crop acts on the whole document and is
  // captioned as an image crop.
  EXPECT_EQ(d.Layers[0].Image.Width(), 40);
  EXPECT_EQ(w.form.ActiveUndoList()->Current()->Caption, "Recadrer l'image");

  AddImageLayer("#1", RandomBitmap(10, 10, 6), nullptr, 0, 0);
  const auto before = Shot(d);
  const int steps = w.form.ActiveUndoList()->Count();
  // The layer covers (0, 0) to (10, 10) and this selection starts at (20, 20), so they share no
  // pixel.
  sel->SetSelRect(TRect{20, 20, 30, 30});
  w.form.ShowSelection();
  w.form.MenuImageRecadrerClick(&layerCrop);
  EXPECT_EQ(LastMessage(w), "Aucun pixel à traiter !");
  ExpectShot(d, before);
  EXPECT_EQ(w.form.ActiveUndoList()->Count(), steps);
  // A selection over the layer crops the layer alone.
  sel->SetSelRect(TRect{2, 3, 6, 8});
  w.form.ShowSelection();
  w.form.MenuImageRecadrerClick(&layerCrop);
  // 6 - 2 is 4. The offset is in document coordinates, so the cropped layer sits at the
  // selection's corner while the background keeps its width of 40.
  EXPECT_EQ(d.Layers[1].Image.Width(), 4);
  EXPECT_EQ(d.Layers[1].Offset, (TPoint{2, 3}));
  EXPECT_EQ(d.Layers[0].Image.Width(), 40);
  EXPECT_EQ(w.form.ActiveUndoList()->Current()->Caption, "Recadrer le calque");
}

// ---- Automatic crop ----------------------------------------------------------------

TEST(ImageMenu, AutomaticCropRemovesAUniformBorderAsConvertTrimDoesAndRepeats) {
  TProgramFolder scratch;
  const std::string file = scratch.path + "bordered.png";
  // A red picture in a blue frame of 5 in a white frame of 20.
  const std::string cmd = "convert -size 40x30 xc:red -bordercolor blue -border 5 -bordercolor white -border 20 '" +
                          file + "'";
  // A failing convert command means the picture cannot be made, so the test is skipped rather than
  // failed.
  if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "no ImageMagick";
  QImage picture(QString::fromStdString(file));
  // 40 plus twice 5 plus twice 20.
  ASSERT_EQ(picture.width(), 90);
  TPictureWindow w(picture, "bordered.png");
  ASSERT_NE(w.doc, nullptr);
  AddImageLayer("#1", RandomBitmap(4, 4, 1), nullptr, 30, 30);
  SelectLayer(0);
  TLayeredDocument& d = Doc(w.doc);
  const auto before = Shot(d);
  Choose(w.form, "MenuImageRecadrerAuto");
  // Only the outermost uniform border goes, the white 20 on each side: 90 becomes 50, and the
  // layer moves from (30, 30) to (10, 10).
  ASSERT_EQ(d.Layers[0].Image.Width(), 50);
  ASSERT_EQ(d.Layers[0].Image.Height(), 40);
  EXPECT_EQ(d.Layers[1].Offset, (TPoint{10, 10}));
  // Edit > Repeat crops the blue frame away too.
  emit w.form.MenuEdition->aboutToShow();
  // The signal emitted above does what opening the Edit menu does, so that Repeat is brought up to
  // date before it is looked at.
  ASSERT_TRUE(w.form.MenuEditionRepeter->isEnabled());
  w.form.MenuEditionRepeter->trigger();
  ASSERT_EQ(d.Layers[0].Image.Width(), 40);
  ASSERT_EQ(d.Layers[0].Image.Height(), 30);
  EXPECT_EQ(d.Layers[1].Offset, (TPoint{5, 5}));
  // Colours are held blue, green, red from the high byte down, so 0x0000FF is pure red: nothing of
  // the blue frame is left.
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) ASSERT_EQ(d.Layers[0].Image.GetPixelColor(x, y), TColor(0x0000FF));
  // The repeat recorded a step of its own, so two undos are needed to get back to the start.
  w.form.Undo();
  w.form.Undo();
  ExpectShot(d, before);
  // Nothing more to remove.
  Choose(w.form, "MenuImageRecadrerAuto");
  Choose(w.form, "MenuImageRecadrerAuto");
  Choose(w.form, "MenuImageRecadrerAuto");
  // The first choice took the white border and the second the blue. The third finds a picture of
  // one colour, with no edge to detect, and leaves it 40 wide.
  EXPECT_EQ(LastMessage(w), "Détection des bords impossible !");
  EXPECT_EQ(d.Layers[0].Image.Width(), 40);
}

TEST(ImageMenu, AutomaticCropTrimsTransparentMargins) {
  TPictureWindow w(QImageOfBitmap(RandomBitmap(60, 50, 4)));
  ASSERT_NE(w.doc, nullptr);
  TLayerItem& bg = Doc(w.doc).Layers[0];
  bg.EnsureMask(true);  // all transparent
  // Opens a window of 40 by 20 at (5, 10) in the mask. The picture itself is random, so only the
  // mask can show where the margins are.
  for (int y = 10; y < 30; ++y)
    for (int x = 5; x < 45; ++x) bg.Mask.SetPixelColor(x, y, 0x404040);
  // Read before the crop, as this pixel must become the new corner.
  const TColor inside = bg.Image.GetPixelColor(5, 10);
  Choose(w.form, "MenuImageRecadrerAuto");
  EXPECT_EQ(bg.Image.Width(), 40);
  EXPECT_EQ(bg.Image.Height(), 20);
  EXPECT_EQ(bg.Mask.Width(), 40);
  EXPECT_EQ(bg.Image.GetPixelColor(0, 0), inside);
  EXPECT_EQ(bg.Mask.GetPixelColor(0, 0), TColor(0x404040));
}

// ---- Automatic transparency ---------------------------------------------------------

TEST(ImageMenu, AutomaticTransparencyKeysOneSideOfTheSelectionAndKeepsKeyPixelsOpaque) {
  for (const bool inside : {false, true}) {
    SCOPED_TRACE(inside ? "inside" : "outside");
    QImage picture = PlainPicture(40, 30, QColor(10, 20, 30));
    // Both planted pixels have exactly the key colour, so on the side that stays opaque they would
    // turn transparent unless their colour were moved.
    picture.setPixel(2, 2, qRgb(206, 237, 220));    // outside the selection
    picture.setPixel(20, 15, qRgb(206, 237, 220));  // inside
    TPictureWindow w(picture);
    ASSERT_NE(w.doc, nullptr);
    TSelectionControl* sel = w.form.ActiveSelection();
    sel->SetSelRect(TRect{10, 10, 30, 20});
    w.form.ShowSelection();
    Choose(w.form, inside ? "MenuImageTransAutoIn" : "MenuImageTransAutoExt");
    const TBitmap& img = Doc(w.doc).Layers[0].Image;
    EXPECT_TRUE(img.Transparent());
    EXPECT_EQ(img.TransparentColor(), ImageKeyColor);
    // The plain value is the picture's own colour (10, 20, 30) with blue in the high byte: 0x1E is
    // 30, 0x14 is 20 and 0x0A is 10.
    const TColor keyed = ImageKeyColor, nudged = 0xDCEACE, plain = 0x1E140A;
    // (0, 0) outside, (15, 12) inside.
    EXPECT_EQ(img.GetPixelColor(0, 0), inside ? plain : keyed);
    EXPECT_EQ(img.GetPixelColor(15, 12), inside ? keyed : plain);
    // The pixel at (2, 2) lies outside. Keying the inside must keep it opaque, so its green goes
    // from 237 to 234; keying the outside leaves it at the key colour.
    EXPECT_EQ(img.GetPixelColor(2, 2), inside ? nudged : keyed);
    EXPECT_EQ(img.GetPixelColor(20, 15), inside ? keyed : nudged);
    EXPECT_EQ(w.form.ActiveUndoList()->Current()->Caption, "Transparence automatique");
  }
}

// ---- Colour modes and duplicate -----------------------------------------------------

TEST(ImageMenu, RgbDropsTheMaskAndRgbaMakesExactlyTheKeyPixelsTransparent) {
  QImage picture = PlainPicture(20, 10, QColor(10, 20, 30));
  picture.setPixel(3, 4, qRgb(206, 237, 220));
  // One step of blue away from the key colour, to show that only an exact match becomes
  // transparent.
  picture.setPixel(4, 4, qRgb(206, 237, 221));
  TPictureWindow w(picture);
  ASSERT_NE(w.doc, nullptr);
  TLayerItem& bg = Doc(w.doc).Layers[0];
  bg.Image.SetTransparentColor(ImageKeyColor);
  bg.Image.SetTransparent(true);
  Choose(w.form, "MenuModeRGBA");
  ASSERT_FALSE(bg.Mask.Empty());
  // The mask now carries the transparency, so the key colour flag goes off.
  EXPECT_FALSE(bg.Image.Transparent());
  // In the mask 255 is fully transparent and 0 opaque; only the pixel at (3, 4) matched the key.
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x)
      ASSERT_EQ(bg.Mask.GetPixelColor(x, y) & 0xFF, (x == 3 && y == 4) ? 255 : 0) << x << "," << y;
  // 2 to the power 24: the mask does not add to the number of colours.
  EXPECT_EQ(w.form.GetColorCount(), 16777216);
  // Set directly, without an undo step, so the one undo below must bring back both the mask and
  // this value.
  bg.Opacity = 50;
  Choose(w.form, "MenuModeRGB");
  EXPECT_TRUE(bg.Mask.Empty());
  EXPECT_EQ(bg.Opacity, 100);
  w.form.Undo();
  EXPECT_FALSE(bg.Mask.Empty());
  EXPECT_EQ(bg.Opacity, 50);
}

TEST(ImageMenu, DuplicatesAreNumberedFromTwo) {
  TPictureWindow w(QImageOfBitmap(RandomBitmap(20, 10, 1)), "photo.png");
  ASSERT_NE(w.doc, nullptr);
  Choose(w.form, "MenuDupliquer");
  TNewImgForm* first = ActiveDocumentForm();
  // The copy becomes the active document, so asking for the active form gives the new window.
  ASSERT_NE(first, w.doc);
  EXPECT_EQ(first->Caption(), w.doc->Caption() + " (2)");
  EXPECT_TRUE(SamePixels(Doc(first).Layers[0].Image, Doc(w.doc).Layers[0].Image));
  // The copy is active now; without going back to the original, the next duplicate would be made
  // from the copy.
  w.doc->ActivateDocument();
  w.form.DocumentActivated(w.doc, false);
  Choose(w.form, "MenuDupliquer");
  // The number moves on to 3 because "(2)" is already taken by the first copy.
  EXPECT_EQ(ActiveDocumentForm()->Caption(), w.doc->Caption() + " (3)");
}
