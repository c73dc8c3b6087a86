// Layer > Transformation > "Transformation paramétrée...": the sliders'
// matrix and outline against a numpy reference, the preview on release (a
// wheel step included), OK and Cancel with their history, the run started
// from the selection popup, the exclusive-or outline, a result over the
// bitmap caps; on a real main window offscreen.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QWheelEvent>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <unistd.h>

#include "MainWindowDriving.h"
#include "dialogs/RotSel.h"
#include "dialogs/base/TransformSliders.h"
#include "document/layerops/LayerOps.h"
#include "document/model/LayeredDocument.h"
#include "document/selection/SelectionControl.h"
#include "document/undo/Undo.h"
#include "pixel/TestBitmaps.h"
#include "platform/graphics/Canvas.h"

namespace {

using test_bitmaps::RandomBitmap;
using test_bitmaps::SamePixels;

TLayeredDocument& Doc(TNewImgForm* D) { return D->Image->Document(); }

// A 200 x 120 picture with the layer "#1", 100 x 50 at (10, 20), current.
struct TSlidersWindow : TPictureWindow {
  // Tests assert doc before anything else, because this constructor returns early without a
  // document and leaves no layer to work on. UpdateCommands comes last, so the commands are
  // refreshed with the new layer already current.
  explicit TSlidersWindow(int W = 100, int H = 50)
      : TPictureWindow(QImageOfBitmap(RandomBitmap(200, 120, 30)), "sliders.png") {
    if (!doc) return;
    ShowWholePicture(form, *doc);
    AddImageLayer("#1", RandomBitmap(W, H, 31), nullptr, 10, 20);
    form.UpdateCommands();
  }
  // Runs before the base class destructor, so the dialog is hidden while the window and its
  // document still exist.
  ~TSlidersWindow() {
    if (form.RotSelForm) form.RotSelForm->hide();
  }
  TLayerItem& Layer() const { return *Doc(doc).CurrentLayer(); }
  int Steps() const { return form.ActiveUndoList()->Count(); }
  // No menu pops up here, so aboutToShow is emitted by hand ahead of the trigger. QAction::trigger
  // does nothing on a disabled action, and then, as with an unknown name, the result is null. A
  // successful call also adds one history entry, so step counts meant as a baseline are read
  // before it.
  TRotSelForm* Open(const char* Item = "MenuCalqueTransformParams") {
    QAction* a = form.findChild<QAction*>(QString::fromLatin1(Item));
    if (!a) return nullptr;
    emit form.MenuCalque->aboutToShow();
    a->trigger();
    QApplication::processEvents();
    return form.RotSelForm && form.RotSelForm->isVisible() ? form.RotSelForm : nullptr;
  }
};

// A slider moved to Value and let go, as the mouse does.
void SetAndRelease(QSlider* S, int Value) {
  // No press is sent. setValue by itself moves the thumb and the label, and it is the release that
  // asks for the preview. The event loop then runs so that the caller sees the outcome.
  S->setValue(Value);
  QTest::mouseRelease(S, Qt::LeftButton);
  QApplication::processEvents();
}

// The saved points are relative to the selection's rectangle, so its Left and Top are added back:
// (0, 0) in a selection at (10, 20) becomes (10, 20) in the picture. Callers compare the whole
// vector, so the starting corner and the direction count too.
std::vector<TPoint> SelectionPolygon(TNewImgForm& Doc) {
  std::vector<TPoint> p;
  const TRect r = Doc.Selection->SelRect();
  TPointsData data;
  Doc.Selection->Manager.SaveToPointsData(data);
  for (const TPoint& q : data.Points) p.push_back({q.X + r.Left, q.Y + r.Top});
  return p;
}

// The command gives 0 only if the interpreter starts and the import succeeds, so a missing python3
// also leads to a skip and not to a failure.
bool NumpyAvailable() { return std::system("/usr/bin/python3 -c 'import numpy' >/dev/null 2>&1") == 0; }

TEST(LayerFreeTransform, SliderPositionsGiveTheMatrixAndOutlineOfANumpyReference) {
  if (!NumpyAvailable()) GTEST_SKIP() << "numpy for /usr/bin/python3 is not installed";
  TSlidersWindow w;
  ASSERT_NE(w.doc, nullptr);
  TRotSelForm* f = w.Open();
  ASSERT_NE(f, nullptr);
  // Angle (tenths of a degree), scale, skew X, skew Y.
  const int rows[][4] = {{0, 100, 0, 0},     {450, 100, 0, 0},   {-300, 80, 0, 0},   {0, 230, 0, 0},
                         {0, 30, 0, 0},      {0, 100, 50, 0},    {0, 100, 0, -50},   {450, 150, 20, -10},
                         {1000, 100, 0, 0},  {-1000, 55, -50, 50}, {900, 50, 0, 0},  {7, 30, 0, 0},
                         {-450, 100, 25, 25}};
  std::ostringstream ours;
  // 17 significant digits carry a double through text and back unchanged, so the script compares
  // the computed matrix without printing error.
  ours << std::setprecision(17);
  // The row {900, 50, 0, 0} pins the rounding of the centre: half the scaled height is 12.5, and
  // Python's round goes to the even 12. A centre of 13 would shift the translation and fail the
  // row.
  for (const auto& r : rows) {
    // All four sliders are set for each row, so nothing carries over from the row before.
    // BuildTransformation is called directly, which makes a release unnecessary here.
    f->Sliders->TBAngle->setValue(r[0]);
    f->Sliders->TBEchelle->setValue(r[1]);
    f->Sliders->TBIX->setValue(r[2]);
    f->Sliders->TBIY->setValue(r[3]);
    f->BuildTransformation();
    auto* t = dynamic_cast<TAffineTransformation*>(w.Layer().PendingTransform.get());
    ASSERT_NE(t, nullptr);
    ours << r[0] << ' ' << r[1] << ' ' << r[2] << ' ' << r[3];
    // Written row by row, as the script's reshape(3, 3) reads it. With row vectors the translation
    // sits in the last row, Forward[2][0] and Forward[2][1].
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) ours << ' ' << t->Forward[i][j];
    // The order is fixed by the script's slices: 4 slider values, 9 matrix cells, 8 corner
    // coordinates and 4 bounds, 25 numbers a line. A field added here moves those slices.
    for (const TPoint& p : f->OutlineCorners) ours << ' ' << p.X << ' ' << p.Y;
    const TRect& b = f->OutlineBounds;
    ours << ' ' << b.Left << ' ' << b.Top << ' ' << b.Right << ' ' << b.Bottom << '\n';
  }
  // The process id keeps test runs going on at the same time out of each other's files.
  const auto dir =
      std::filesystem::temp_directory_path() / ("brw-freetransform-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // The temporary stream is closed at the end of the statement, so the file is complete before the
  // script reads it.
  std::ofstream(dir / "ours.txt") << ours.str();
  // Written from the dialog's description: row vectors (x, y, 1) times the
  // matrix, each step multiplied on the right.
  std::ofstream(dir / "check.py") << R"(
import sys, numpy as np
W, H, L, T = 100, 50, 10, 20
ok = True
for line in open(sys.argv[1] + '/ours.txt'):
    v = [float(x) for x in line.split()]
    a, sc, ix, iy = v[:4]
    s = sc / 100
    M = np.diag([s, s, 1.0])
    if ix or iy:
        M = M @ np.array([[1, -iy / 100, 0], [-ix / 100, 1, 0], [0, 0, 1]])
    if a:
        r = np.radians(-a / 10)
        cx, cy = round(W * s / 2), round(H * s / 2)
        to = np.array([[1, 0, 0], [0, 1, 0], [-cx, -cy, 1]])
        rot = np.array([[np.cos(r), -np.sin(r), 0], [np.sin(r), np.cos(r), 0], [0, 0, 1]])
        back = np.array([[1, 0, 0], [0, 1, 0], [cx, cy, 1]])
        M = M @ to @ rot @ back
    M = M @ np.array([[1, 0, 0], [0, 1, 0], [L, T, 1]])
    corners = [np.array([x, y, 1.0]) @ M for x, y in ((0, 0), (W, 0), (W, H), (0, H))]
    exp = [int(np.round(c[k])) for c in corners for k in (0, 1)]
    xs, ys = [c[0] for c in corners], [c[1] for c in corners]
    bounds = [int(np.round(min(xs))), int(np.round(min(ys))), int(np.round(max(xs))), int(np.round(max(ys)))]
    got_m = np.array(v[4:13]).reshape(3, 3)
    got_c = [int(x) for x in v[13:21]]
    got_b = [int(x) for x in v[21:25]]
    row_ok = np.allclose(got_m, M, atol=1e-9) and got_c == exp and got_b == bounds
    if not row_ok:
        print('row', v[:4], 'matrix', got_m.tolist(), M.tolist(), 'corners', got_c, exp, 'bounds', got_b, bounds)
    ok = ok and row_ok
sys.exit(0 if ok else 1)
)";
  const std::string cmd = "/usr/bin/python3 '" + (dir / "check.py").string() + "' '" + dir.string() + "'";
  // EXPECT and not ASSERT, so the directory is still removed after a mismatch. The script prints
  // each row that differs and exits with 1 at the end.
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  std::filesystem::remove_all(dir);
}

TEST(LayerFreeTransform, FourHundredFiftyTurnsFortyFiveDegreesClockwiseAndSaysSo) {
  TSlidersWindow w;
  ASSERT_NE(w.doc, nullptr);
  TRotSelForm* f = w.Open();
  ASSERT_NE(f, nullptr);
  // Moving the thumb only changes the label.
  f->Sliders->TBAngle->setValue(450);
  EXPECT_EQ(f->Sliders->LblAngle->text(), QString::fromUtf8("Angle : 45.00°"));
  EXPECT_EQ(w.Layer().PendingTransform, nullptr);
  QTest::mouseRelease(f->Sliders->TBAngle, Qt::LeftButton);
  QApplication::processEvents();
  ASSERT_TRUE(w.Layer().PendingTransform);
  // The top-left corner goes up and right about the centre (60, 45) of the layer: on
  // screen, clockwise.
  const TPoint tl = f->OutlineCorners[0];
  const TPoint tr = f->OutlineCorners[1];
  // Y grows downwards, so a top edge that descends from left to right has turned clockwise.
  EXPECT_GT(tr.Y, tl.Y);
  // From the centre this corner is at (-50, -25). Turned by 45 degrees it is at ((-50 + 25) *
  // 0.7071, (-50 - 25) * 0.7071) = (-17.68, -53.03), which gives (42.32, -8.03) and rounds to (42,
  // -8). The outline may leave the picture.
  EXPECT_EQ(tl, (TPoint{42, -8}));
  EXPECT_EQ(tr, (TPoint{113, 63}));
}

TEST(LayerFreeTransform, AWheelStepPreviewsTheValueTheLabelShows) {
  TSlidersWindow w;
  ASSERT_NE(w.doc, nullptr);
  TRotSelForm* f = w.Open();
  ASSERT_NE(f, nullptr);
  QSlider* scale = f->Sliders->TBEchelle;
  const QPoint at = scale->rect().center();
  // An angle delta of 120 is one wheel notch. No mouse release follows it, so the preview has to
  // come from the wheel step itself.
  QWheelEvent wheel(at, scale->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(scale, &wheel);
  QApplication::processEvents();
  // Guards the checks below: with the scale still at 100 the width would match without any step
  // taken.
  ASSERT_NE(scale->value(), 100);
  ASSERT_TRUE(w.Layer().PendingTransform);
  TRect b;
  w.Layer().PendingTransform->GetTransformedBounds(b);
  // The layer is 100 wide, so the previewed width in pixels equals the percentage on the slider.
  EXPECT_EQ(b.Width(), 100 * scale->value() / 100);
  EXPECT_FALSE(f->Sliders->ValuesChanged);
}

// Both ways to the identity must end alike: a pending transformation that changes nothing, and
// none at all. In each case OK leaves the pixels and the offset alone, yet keeps the history entry
// and selects the layer's rectangle.
TEST(LayerFreeTransform, TheIdentityAfterAReleaseAppliesNothingAndSelectsTheLayer) {
  for (bool released : {true, false}) {
    SCOPED_TRACE(released ? "moved back and released" : "no preview at all");
    TSlidersWindow w;
    ASSERT_NE(w.doc, nullptr);
    const TBitmap image = CopyOfBitmap(w.Layer().Image);
    const int steps = w.Steps();
    TRotSelForm* f = w.Open();
    ASSERT_NE(f, nullptr);
    if (released) {
      f->Sliders->TBEchelle->setValue(150);
      // Back at 100 the release still installs a transformation, so OK has to recognise an
      // identity and not just a null pointer.
      SetAndRelease(f->Sliders->TBEchelle, 100);
      ASSERT_TRUE(w.Layer().PendingTransform);
    } else {
      EXPECT_EQ(w.Layer().PendingTransform, nullptr);
    }
    f->BOk->click();
    QApplication::processEvents();
    EXPECT_FALSE(f->isVisible());
    EXPECT_EQ(w.Layer().PendingTransform, nullptr);
    EXPECT_EQ(w.Layer().Offset, (TPoint{10, 20}));
    EXPECT_TRUE(SamePixels(w.Layer().Image, image));
    EXPECT_EQ(SelectionPolygon(*w.doc), (std::vector<TPoint>{{10, 20}, {110, 20}, {110, 70}, {10, 70}}));
    ASSERT_EQ(w.Steps(), steps + 1);
    EXPECT_EQ(w.form.ActiveUndoList()->Current()->GetParam(upUndoKind), 2);
  }
}

TEST(LayerFreeTransform, SkewFiftyMovesEachRowLeftByHalfItsDistanceFromTheTop) {
  TSlidersWindow w;
  ASSERT_NE(w.doc, nullptr);
  TRotSelForm* f = w.Open();
  ASSERT_NE(f, nullptr);
  SetAndRelease(f->Sliders->TBIX, 50);
  // This reference is used only before the click on OK, since OK ends the preview and the object
  // may go with it.
  TTransformation& t = *w.Layer().PendingTransform;
  for (int y : {0, 10, 31, 50})
    for (int x : {0, 40, 100}) {
      double tx, ty;
      t.Transform(x, y, tx, ty);
      // The odd row 31 shows that nothing is rounded at this stage: x = 40 gives 10 + 40 - 15.5 =
      // 34.5.
      EXPECT_DOUBLE_EQ(tx, 10 + x - y / 2.0) << x << "," << y;
      EXPECT_DOUBLE_EQ(ty, 20 + y);
    }
  const TBitmap before = CopyOfBitmap(w.Layer().Image);
  f->BOk->click();
  QApplication::processEvents();
  // The bottom edge moves left by 50 / 2 = 25, so the left side goes from 10 to -15 while the top
  // right stays at 110. That makes the width 125, and the offset may be negative.
  EXPECT_EQ(w.Layer().Offset, (TPoint{-15, 20}));
  EXPECT_EQ(w.Layer().Image.Width(), 125);
  EXPECT_EQ(w.Layer().Image.Height(), 50);
  // Row 20 now starts 10 pixels left of row 0.
  EXPECT_EQ(SelectionPolygon(*w.doc), (std::vector<TPoint>{{10, 20}, {110, 20}, {85, 70}, {-15, 70}}));
}

TEST(LayerFreeTransform, CancelDropsThePreviewAndTheHistoryEntry) {
  TSlidersWindow w;
  ASSERT_NE(w.doc, nullptr);
  const TBitmap image = CopyOfBitmap(w.Layer().Image);
  const int steps = w.Steps();
  TRotSelForm* f = w.Open();
  ASSERT_NE(f, nullptr);
  // The entry is made when the dialog opens, not on OK, which is why Cancel has one to take back.
  EXPECT_EQ(w.Steps(), steps + 1);
  SetAndRelease(f->Sliders->TBAngle, 300);
  ASSERT_TRUE(w.Layer().PendingTransform);
  f->BAnnuler->click();
  QApplication::processEvents();
  EXPECT_FALSE(f->isVisible());
  EXPECT_EQ(w.Layer().PendingTransform, nullptr);
  EXPECT_EQ(w.Steps(), steps);
  EXPECT_TRUE(SamePixels(w.Layer().Image, image));
  // A second showing starts from the defaults.
  ASSERT_EQ(w.Open(), f);
  EXPECT_EQ(f->Sliders->TBAngle->value(), 0);
  EXPECT_EQ(f->OutlineBounds, (TRect{10, 20, 110, 70}));
}

TEST(LayerFreeTransform, FromTheSelectionCancelRemovesTheLayerAndALaterCancelNothingElse) {
  TSlidersWindow w;
  ASSERT_NE(w.doc, nullptr);
  const int steps = w.Steps();
  w.form.HideSelection();
  w.form.SetSelectionShape(ssRect, false, 1);
  w.doc->Selection->SetSelRect(TRect{15, 25, 55, 45});
  w.form.ShowSelection();
  emit w.form.PopSel->aboutToShow();
  QAction* copy = w.form.PopSelTransform->findChild<QAction*>(QStringLiteral("PopMenuCalqueTransformParams"));
  ASSERT_NE(copy, nullptr);
  copy->trigger();
  QApplication::processEvents();
  TRotSelForm* f = w.form.RotSelForm;
  ASSERT_TRUE(f && f->isVisible());
  // The run from the selection has put a layer of its own on top of the two already there. Cancel
  // must remove it along with the entry.
  ASSERT_EQ(Doc(w.doc).Layers.Count(), 3);
  EXPECT_EQ(w.Steps(), steps + 1);
  EXPECT_EQ(w.form.ActiveUndoList()->Current()->GetParam(upUndoKind), 17);
  EXPECT_EQ(f->LayerRect, (TRect{15, 25, 55, 45}));
  SetAndRelease(f->Sliders->TBAngle, 200);
  f->BAnnuler->click();
  QApplication::processEvents();
  EXPECT_EQ(Doc(w.doc).Layers.Count(), 2);
  EXPECT_EQ(w.Steps(), steps);
  // The entry is gone and not merely undone, so Redo cannot bring the cancelled layer back.
  EXPECT_EQ(w.form.ActiveUndoList()->RedoItem(), nullptr);
  // The dialog is reused, so a flag left set here could make the next Cancel remove a layer it did
  // not create. The second half of the test checks that.
  EXPECT_FALSE(w.form.TransformFromSelection);

  // A run from the Layer menu after it: its cancel takes only its own entry.
  w.form.MenuCalqueDupliquerClick();
  const int after = w.Steps();
  const int layers = Doc(w.doc).Layers.Count();
  ASSERT_NE(w.Open(), nullptr);
  f->BAnnuler->click();
  QApplication::processEvents();
  EXPECT_EQ(w.Steps(), after);
  EXPECT_EQ(Doc(w.doc).Layers.Count(), layers);
}

TEST(LayerFreeTransform, TheOutlineDrawnTwiceLeavesTheViewAsItWas) {
  TSlidersWindow w;
  ASSERT_NE(w.doc, nullptr);
  TRotSelForm* f = w.Open();
  ASSERT_NE(f, nullptr);
  SetAndRelease(f->Sliders->TBAngle, 250);
  TMyImageLayered& view = *w.doc->Image;
  view.UpdateNow();
  TBitmap before;
  AssignBitmap24(view.Surface(), before);
  // Drawing with exclusive or is its own inverse, so the second PaintOutline with the same corners
  // restores each pixel. The corners must not change between the two calls.
  f->PaintOutline(view, view.ViewCanvas());
  TBitmap once;
  AssignBitmap24(view.Surface(), once);
  // Without this check an outline that draws nothing would pass the comparison at the end.
  EXPECT_FALSE(SamePixels(once, before));
  // The outline's pixels are the picture's xor the outline colour.
  const TPoint c0 = view.ImageToScreenPoint(f->OutlineCorners[0]);
  // Two edges meet at this corner, and a pixel drawn twice would cancel out, so the check also
  // shows that it is hit an odd number of times. At 25 degrees the corner is at (25, 1), still
  // inside the picture.
  EXPECT_EQ(once.GetPixelColor(c0.X, c0.Y), before.GetPixelColor(c0.X, c0.Y) ^ TColor(0xFFD8CE));
  f->PaintOutline(view, view.ViewCanvas());
  EXPECT_TRUE(SamePixels(view.Surface(), before));
}

TEST(LayerFreeTransform, AResultOverTheBitmapCapsIsRefusedAndTheDialogStays) {
  // A long thin layer turned 45 degrees: its bounds pass the caps.
  TSlidersWindow w(150000, 1);
  ASSERT_NE(w.doc, nullptr);
  TRotSelForm* f = w.Open();
  ASSERT_NE(f, nullptr);
  // 150000 * 0.7071 is about 106066, so the bounds are that long on both sides: some 11 billion
  // pixels for a layer of 150000.
  SetAndRelease(f->Sliders->TBAngle, 450);
  const size_t messages = w.program.ui.Messages.size();
  // Counted with the dialog open, so its entry is included: a refused OK neither adds an entry nor
  // removes this one.
  const int steps = w.Steps();
  f->BOk->click();
  QApplication::processEvents();
  ASSERT_EQ(w.program.ui.Messages.size(), messages + 1);
  EXPECT_NE(w.program.ui.Messages.back().Msg.find("too large"), std::string::npos);
  EXPECT_TRUE(f->isVisible());
  EXPECT_EQ(w.Steps(), steps);
  EXPECT_EQ(w.Layer().Image.Width(), 150000);
  f->BAnnuler->click();
  QApplication::processEvents();
  EXPECT_EQ(w.Layer().PendingTransform, nullptr);
}

TEST(LayerFreeTransform, ALayerWithItsShadowIsDrawnThroughTheTransformationFromTheStart) {
  TSlidersWindow w;
  ASSERT_NE(w.doc, nullptr);
  // Set before opening, because the dialog looks at the layer as it starts. A layer without a
  // shadow has no pending transformation until a slider is released.
  w.Layer().Shadow.Enabled = 1;
  TRotSelForm* f = w.Open("PopCalqueTransformParams");
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(w.Layer().PendingTransform);
  // The sliders are at their defaults, so the transformation is the identity and the bounds stay
  // those of the 100 x 50 layer.
  EXPECT_EQ(w.Layer().GetBounds(), (TRect{10, 20, 110, 70}));
}

}  // namespace
