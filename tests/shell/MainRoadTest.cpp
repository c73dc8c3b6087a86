// The operation road on a real main window, offscreen, with fake services
// and a document window of the test's own making.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLocale>
#include <QTemporaryDir>
#include <QWidget>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "FakeDocumentWindow.h"
#include "ProgramFolder.h"
#include "document/model/DocumentLayerFacade.h"
#include "document/model/LayeredDocument.h"
#include "document/selection/SelectionControl.h"
#include "document/undo/PackedBlock.h"
#include "document/undo/Undo.h"
#include "pixel/Blurs.h"
#include "pixel/Pixel24.h"
#include "pixel/TestBitmaps.h"
#include "platform/core/Folders.h"
#include "shell/MainForm.h"

namespace {

using test_bitmaps::Px;
using test_bitmaps::RandomBitmap;
using test_bitmaps::SamePixels;

// Takes a 24-bit snapshot of B. The tests keep the result across later edits, undos and redos of
// the layer and compare against it, so it must hold its own pixels and not follow B.
TBitmap Copy(const TBitmap& B) {
  TBitmap c;
  AssignBitmap24(B, c);
  return c;
}

// Compares the three bytes of one pixel, found at offset 3 * X in row Y. Both bitmaps must be
// 24-bit and contain (X, Y), since nothing is checked here.
bool SamePixel(const TBitmap& A, const TBitmap& B, int X, int Y) {
  return std::memcmp(A.ScanLine(Y) + 3 * X, B.ScanLine(Y) + 3 * X, 3) == 0;
}

// Creates missing parent folders too, and a folder that already exists is no error.
void fs_create(const std::string& Path) { std::filesystem::create_directories(Path); }

// The routine most tests pass to RunDirectCommand. It adapts the reference the road hands over to
// the pointer Blur3x3 takes, and blurs only the rectangle it is given.
const auto plainBlur = [](TBitmap& Layer, const TRect& Rect) { Blur3x3(&Layer, Rect); };

// Each test gets a fresh fixture: a main window with a 60 x 40 document attached through its
// Refs(). program.ui stands in for the user, recording messages and beeps and supplying queued
// answers. Members are destroyed in reverse order, so doc goes before form; TearDown therefore
// detaches the document first, or the form would still refer to a window that is gone.
class MainRoadTest : public ::testing::Test {
 protected:
  TProgramFolder program;
  TMainForm form{{QStringLiteral("-noplugins")}};
  TDocumentWindow doc{60, 40};
  void SetUp() override { form.SetActiveDocument(doc.Refs()); }
  void TearDown() override { form.SetActiveDocument({}); }
};

// Runs the blur through the whole road and compares the layer with two references: the untouched
// copy for pixels outside the selection and a fully blurred copy for pixels inside it.
TEST_F(MainRoadTest, BlurInsideAnEllipseUndoesEveryByteAndRepeats) {
  const TRect ellipse{10, 8, 50, 32};
  doc.SelectEllipse(ellipse);
  const TBitmap before = Copy(doc.Layer());
  TBitmap everywhere = Copy(before);
  // Blurs the full bounding rectangle, corners included, as the reference for what the interior of
  // the ellipse must become.
  Blur3x3(&everywhere, ellipse);

  ASSERT_TRUE(form.RunDirectCommand("Flou [Ctrl+F]", 7, plainBlur, 1, 2));
  const TBitmap after = Copy(doc.Layer());
  ASSERT_EQ(doc.List.Count(), 1);
  // The history entry drops the shortcut in brackets, while the repeat caption checked further
  // down keeps it.
  EXPECT_EQ(doc.List.Current()->Caption, "Flou");
  EXPECT_TRUE(form.OperationImage()->Empty());
  EXPECT_EQ(program.ui.Messages.size(), 0u);

  // Outside the ellipse (beyond its antialiased edge) nothing changed;
  // well inside it every pixel is the blur's.
  int inside = 0, outside = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 60; ++x) {
      // Normalised distance from the centre of the ellipse: the rectangle 10..50 by 8..32 has its
      // centre at (30, 20) and radii 20 and 12, and the 0.5 moves to the pixel's centre. The
      // outline lies at d = 1, and the band from 0.85 to 1.15 is left unchecked because edge
      // pixels may be blends.
      const double dx = (x + 0.5 - 30) / 20, dy = (y + 0.5 - 20) / 12;
      const double d = std::sqrt(dx * dx + dy * dy);
      if (d > 1.15) {
        ++outside;
        EXPECT_TRUE(SamePixel(after, before, x, y)) << x << "," << y;
      } else if (d < 0.85) {
        ++inside;
        EXPECT_TRUE(SamePixel(after, everywhere, x, y)) << x << "," << y;
      }
    }
  // Guards against loops that compare almost nothing. The inner region covers about pi * 20 * 12 *
  // 0.85² = 545 pixels, and about 1400 of the 2400 lie outside the 1.15 limit.
  EXPECT_GT(inside, 300);
  EXPECT_GT(outside, 1200);
  EXPECT_FALSE(SamePixels(after, before));

  form.Undo();
  EXPECT_TRUE(SamePixels(doc.Layer(), before));
  EXPECT_EQ(form.RepeatCaption(), "Répéter Flou [Ctrl+F]");
  EXPECT_TRUE(form.RepeatEnabled());
  // Repeating after an undo runs the routine again on the restored pixels. The new entry takes the
  // place of the undone one, so the count stays at 1.
  form.RepeatLastOperation();
  EXPECT_TRUE(SamePixels(doc.Layer(), after));
  EXPECT_EQ(doc.List.Count(), 1);
  form.Undo();
  EXPECT_TRUE(SamePixels(doc.Layer(), before));
  form.Redo();
  EXPECT_TRUE(SamePixels(doc.Layer(), after));
}

// The routine changes the layer before it throws, so the undo entry pushed beforehand is the only
// way back. The road turns the exception's text into an error message, returns false, resets the
// status panel and leaves nothing to repeat.
TEST_F(MainRoadTest, AnExceptionInTheRoutineEndsTheOperationAndKeepsItsUndo) {
  const TBitmap before = Copy(doc.Layer());
  const bool done = form.RunDirectCommand(
      "Relief", 7,
      [](TBitmap& Layer, const TRect& Rect) {
        Blur3x3(&Layer, Rect);
        throw std::runtime_error("Plus de mémoire !");
      },
      1, 0);
  EXPECT_FALSE(done);
  ASSERT_EQ(program.ui.Messages.size(), 1u);
  EXPECT_EQ(program.ui.Messages[0].Msg, "Plus de mémoire !");
  EXPECT_EQ(program.ui.Messages[0].DlgType, MsgError);
  EXPECT_TRUE(form.OperationImage()->Empty());
  EXPECT_EQ(form.StatusPanels[0]->text(), QStringLiteral("Prêt"));
  EXPECT_FALSE(form.LastFilter.Callback);
  ASSERT_EQ(doc.List.Count(), 1);
  form.Undo();
  EXPECT_TRUE(SamePixels(doc.Layer(), before));
}

TEST_F(MainRoadTest, AnOperationWhoseUndoCannotBeCapturedDoesNotRun) {
  // Gives the history one entry and the repeat record a value, so the refused command can be shown
  // to alter neither.
  form.RunDirectCommand("Flou", 7, plainBlur, 1, 2);
  const TBitmap before = Copy(doc.Layer());
  bool ran = false;
  // A limit this small makes the undo capture fail. It is lifted right after the call, before an
  // ASSERT can leave the test, so that it does not affect later captures.
  SetPackedBlockAllocationLimit(64);
  const bool done =
      form.RunDirectCommand("Relief", 7, [&](TBitmap&, const TRect&) { ran = true; }, 1, 0);
  SetPackedBlockAllocationLimit(0);
  EXPECT_FALSE(done);
  EXPECT_FALSE(ran);
  EXPECT_TRUE(SamePixels(doc.Layer(), before));
  EXPECT_EQ(doc.List.Count(), 1);
  ASSERT_EQ(program.ui.Messages.size(), 1u);
  EXPECT_EQ(program.ui.Messages[0].Msg, "Mémoire insuffisante pour annuler cette opération !");
  // The previous repeat record stays.
  EXPECT_EQ(form.LastFilter.Caption, "Flou");
}

// Cancelling must tell an operation still open from one already finished: the finished blur keeps
// its history entry, while the later PushUndo is taken back together with the pixels changed
// since.
TEST_F(MainRoadTest, CancelRemovesOnlyItsOwnItemAndClearsTheRepeat) {
  ASSERT_TRUE(form.RunDirectCommand("Flou", 7, plainBlur, 1, 2));
  const TBitmap blurred = Copy(doc.Layer());
  // Nothing pushed since: nothing is deleted, the repeat is cleared.
  form.CancelOperation(true);
  EXPECT_EQ(doc.List.Count(), 1);
  EXPECT_TRUE(SamePixels(doc.Layer(), blurred));
  EXPECT_FALSE(form.LastFilter.Callback);
  EXPECT_FALSE(form.RepeatEnabled());

  // A dialog's preview: pushed on opening, previewed, cancelled.
  ASSERT_TRUE(form.PushUndo(7, "Netteté"));
  // Changes the layer directly, as a preview would, so the restored pixels can only come from the
  // entry pushed just before.
  Blur3x3(&doc.Layer(), TRect{0, 0, 60, 40});
  form.CancelOperation(true);
  EXPECT_EQ(doc.List.Count(), 1);
  EXPECT_TRUE(SamePixels(doc.Layer(), blurred));
  EXPECT_TRUE(form.OperationImage()->Empty());
}

TEST_F(MainRoadTest, RunningIsRefusedWhileAToolOwnsTheImage) {
  QWidget tool;
  // tool is local to this test while form outlives it, so the dialog must be detached again before
  // the test ends.
  form.SetToolDialog(&tool);
  EXPECT_EQ(form.ToolDialog(), &tool);
  bool ran = false;
  EXPECT_FALSE(form.RunDirectCommand("Flou", 7, [&](TBitmap&, const TRect&) { ran = true; }, 1, 2));
  EXPECT_FALSE(ran);
  EXPECT_EQ(program.ui.Beeps, 1);
  // With an edit control reported as active, the refusal also names the tool to close. Both this
  // source and the dialog are cleared before commands are expected to run again.
  form.ActiveEditControlSource = [] { return 2; };
  EXPECT_FALSE(form.CanRunCommand(nullptr));
  EXPECT_EQ(program.ui.Messages.back().Msg, "Vous devez fermer l'outil Tracé vectoriel avant de continuer");
  form.ActiveEditControlSource = nullptr;
  form.SetToolDialog(nullptr);
  EXPECT_TRUE(form.CanRunCommand(nullptr));
  EXPECT_EQ(doc.List.Count(), 0);
}

// Erasing has two targets: without a mask the layer's colour is replaced by the background colour,
// with a mask only the alpha is written.
TEST_F(MainRoadTest, EraseSelectionAreaOnColourAndOnAlpha) {
  doc.SelectEllipse(TRect{10, 8, 50, 32});
  form.BackgroundToolColor = clBlue;
  const TBitmap before = Copy(doc.Layer());
  ASSERT_TRUE(form.PushUndo(7, "Effacer"));
  form.EraseSelectionArea();
  EXPECT_EQ(Px(doc.Layer(), 30, 20), (TPixel24{255, 0, 0}));  // blue, B first
  // (11, 9) lies inside the bounding rectangle but at a normalised distance of about 1.27 from the
  // centre, so this catches an erase that fills the rectangle instead of the ellipse.
  EXPECT_TRUE(SamePixel(doc.Layer(), before, 11, 9));           // outside the ellipse
  EXPECT_TRUE(SamePixel(doc.Layer(), before, 5, 5));
  form.EndOperation();

  // A layer with alpha: the ellipse goes transparent, the colour stays.
  TLayerItem& bg = doc.View->Document().Layers[0];
  bg.EnsureMask(false);
  const TBitmap colour = Copy(doc.Layer());
  form.EraseSelectionArea();
  // In the mask 255 means transparent and 0 opaque, the reverse of a usual alpha channel.
  EXPECT_EQ(Px(bg.Mask, 30, 20), (TPixel24{255, 255, 255}));
  EXPECT_EQ(Px(bg.Mask, 11, 9), (TPixel24{0, 0, 0}));
  EXPECT_TRUE(SamePixels(doc.Layer(), colour));

  // Without a selection the whole layer's alpha.
  doc.Selection->Hide();
  form.EraseSelectionArea();
  EXPECT_EQ(Px(bg.Mask, 0, 0), (TPixel24{255, 255, 255}));
}

TEST_F(MainRoadTest, AlphaQueriesAndAccessors) {
  TLayerItem& bg = doc.View->Document().Layers[0];
  EXPECT_TRUE(form.HasActiveImage());
  EXPECT_TRUE(form.IsTrueColor());
  EXPECT_EQ(form.BackgroundBitmap(), &bg.Image);
  EXPECT_FALSE(form.ImageHasAlpha(true));
  // An opacity below 100 counts as alpha only when the argument is true, and never for
  // LayerHasAlpha. A mask counts with either argument.
  bg.Opacity = 99;
  EXPECT_TRUE(form.ImageHasAlpha(true));
  EXPECT_FALSE(form.ImageHasAlpha(false));
  EXPECT_FALSE(form.LayerHasAlpha());
  bg.EnsureMask(false);
  EXPECT_TRUE(form.ImageHasAlpha(false));
  EXPECT_EQ(form.DrawOnAlpha(), form.Settings.AlphaDraw);
  form.SetColorCount(256);
  EXPECT_FALSE(form.IsTrueColor());
  form.SetActiveFileName("/tmp/été/photo.png");
  EXPECT_EQ(doc.FileName, "/tmp/été/photo.png");
  EXPECT_EQ(doc.Form.windowTitle(), QStringLiteral("photo.png"));
  // With no document attached the queries answer false, null or 0, and a command is refused
  // instead of running on nothing.
  form.SetActiveDocument({});
  EXPECT_FALSE(form.HasActiveImage());
  EXPECT_EQ(form.ActiveLayerBitmap(), nullptr);
  EXPECT_EQ(form.GetColorCount(), 0);
  EXPECT_FALSE(form.RunDirectCommand("Flou", 7, plainBlur, 1, 2));
}

// Two move entries in a row for the same layer merge into one, so a drag undoes in a single step.
// An entry of another kind, here the rename, starts a new one.
TEST_F(MainRoadTest, LayerMovesOfOneLayerMakeOneHistoryEntry) {
  form.PushLayerMoveUndo(TPoint{0, 0});
  form.PushLayerMoveUndo(TPoint{3, 4});
  EXPECT_EQ(doc.List.Count(), 1);
  EXPECT_TRUE(doc.Merged);
  EXPECT_EQ(doc.List.Current()->Caption, "Déplacer calque");
  form.PushLayerRenameUndo();
  EXPECT_EQ(doc.List.Count(), 2);
}

TEST_F(MainRoadTest, AnIndexedImageKeepsAHardEdge) {
  form.SetColorCount(256);
  // Asks for a soft edge that the 256-colour image must ignore: a blend of two palette colours
  // need not be in the palette.
  form.SelectionSmoothingTag = 2;  // "Contour progressif"
  doc.SelectEllipse(TRect{10, 8, 50, 32});
  const TBitmap before = Copy(doc.Layer());
  TBitmap everywhere = Copy(before);
  Blur3x3(&everywhere, TRect{10, 8, 50, 32});
  ASSERT_TRUE(form.RunDirectCommand("Flou", 7, plainBlur, 1, 2));
  // Every pixel is either the old one or the blurred one: no blend.
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 60; ++x)
      EXPECT_TRUE(SamePixel(doc.Layer(), before, x, y) || SamePixel(doc.Layer(), everywhere, x, y)) << x << "," << y;
}

// Each obstacle is removed before the next is set, so every refusal has one cause: no selection,
// an inverted selection, a locked layer, then too few colours.
TEST_F(MainRoadTest, RepeatFollowsTheWorkCodeAndTheLayer) {
  ASSERT_TRUE(form.RunDirectCommand("Recadrer", 7, plainBlur, 1, 3));
  EXPECT_FALSE(form.RepeatEnabled());  // code 3 needs a shown selection
  doc.SelectEllipse(TRect{10, 8, 50, 32});
  EXPECT_TRUE(form.RepeatEnabled());
  doc.Selection->SetInverted(true);
  EXPECT_FALSE(form.RepeatEnabled());
  doc.Selection->SetInverted(false);
  doc.View->Document().Layers[0].Locked = 1;
  EXPECT_FALSE(form.RepeatEnabled());
  doc.View->Document().Layers[0].Locked = 0;
  form.SetColorCount(16);
  EXPECT_FALSE(form.RepeatEnabled());
}

// While a paint tool is active the image cursor is hidden and the brush outline shown instead. A
// modal level brings back the default cursor until it is left, and switching CursorEx off gives a
// cross.
TEST_F(MainRoadTest, CursorsModalLevelsAndTheClipboard) {
  form.ToolStateSource = [] {
    TToolState s;
    s.PaintToolActive = true;
    return s;
  };
  int outline = 0;
  form.BrushOutlineHook = [&](bool Show) { outline += Show ? 1 : 0; };
  form.RefreshImageCursor();
  EXPECT_EQ(doc.View->ImgCursor(), crNone);
  EXPECT_EQ(outline, 1);
  form.ModalLevelUp();
  EXPECT_EQ(doc.View->ImgCursor(), crDefault);
  form.ModalLevelDown();
  EXPECT_EQ(form.ModalLevel, 0);
  EXPECT_EQ(doc.View->ImgCursor(), crNone);
  form.Settings.CursorEx = false;
  form.RefreshImageCursor();
  EXPECT_EQ(doc.View->ImgCursor(), crCross);
  EXPECT_EQ(doc.View->DefaultCursor(), crCross);

  form.UpdateMouseMode();
  // A passive selection goes with the active paint tool; without a tool state source the selection
  // takes the mouse again.
  EXPECT_TRUE(doc.Selection->Passive());
  form.ToolStateSource = nullptr;
  form.UpdateMouseMode();
  EXPECT_FALSE(doc.Selection->Passive());
  EXPECT_EQ(doc.View->SelectionMode, smShape);

  EXPECT_FALSE(form.RequireClipboardImage());
  EXPECT_EQ(program.ui.Messages.back().Msg, "Le presse-papiers est vide ou non reconnu !");
  program.ui.Clipboard = QImage(4, 4, QImage::Format_RGB32);
  EXPECT_TRUE(form.ClipboardHasImage(true));
  form.SetColorCount(256);
  // With true the answer also depends on the document's colours, so the same picture is turned
  // down at 256 colours. RequireClipboardImage still accepts it.
  EXPECT_FALSE(form.ClipboardHasImage(true));
  EXPECT_TRUE(form.RequireClipboardImage());
}

TEST_F(MainRoadTest, MovingTheOpenImageRenamesItsWindowAndRecentEntry) {
  QTemporaryDir dir;
  const std::string from = dir.path().toStdString() + "/a.png";
  // The temporary stream closes at the end of the statement, so the file is complete on disk
  // before it is moved.
  std::ofstream(from) << "png";
  fs_create(dir.path().toStdString() + "/dest");
  doc.FileName = from;
  form.AddRecentFile(from);
  program.ui.FolderAnswers = {dir.path().toStdString() + "/dest"};
  program.ui.MessageAnswers = {mrYes};
  const std::string to = dir.path().toStdString() + "/dest/a.png";
  // The chosen folder has no trailing slash, so the result shows that the separator is added and
  // the file name kept.
  EXPECT_EQ(form.FileAction("Déplacer l'image vers", from, 2), to);
  EXPECT_EQ(doc.FileName, to);
  EXPECT_EQ(form.RecentFiles.front(), to);
  EXPECT_EQ(program.ui.FolderTitles.back(), "Déplacer l'image vers :");
}

TEST_F(MainRoadTest, SavingAsksWhatTheFormatLoses) {
  TLayeredDocument& d = doc.View->Document();
  EXPECT_TRUE(form.ConfirmSaveFormat("/tmp/x.jpg"));
  d.Layers[0].Image.SetTransparent(true);
  // Answers are used in order: the first call gets mrNo and refuses, the second gets mrYes and
  // goes on.
  program.ui.MessageAnswers = {mrNo, mrYes};
  EXPECT_FALSE(form.ConfirmSaveFormat("/tmp/x.jpg"));
  EXPECT_EQ(program.ui.Messages.back().Msg,
            "Ce format d'image ne gère pas la transparence.\rVoulez-vous tout de même continuer ?");
  EXPECT_TRUE(form.ConfirmSaveFormat("/tmp/x.jpg"));
  EXPECT_TRUE(form.ConfirmSaveFormat("/tmp/x.png"));
  d.Layers[0].Image.SetTransparent(false);
  d.Layers[0].EnsureMask(false);
  program.ui.MessageAnswers = {mrCancel};
  EXPECT_FALSE(form.ConfirmSaveFormat("/tmp/x.jpg"));
  EXPECT_EQ(program.ui.Messages.back().Msg,
            "Ce format d'image ne gère pas la couche Alpha (32 bits).\rVoulez-vous tout de même continuer ?");
  EXPECT_TRUE(form.ConfirmSaveFormat("/tmp/x.png"));
  TBitmap top = RandomBitmap(4, 4, 3);
  d.AddBitmapLayer(&top, nullptr, "Calque 1", 100, TPoint{1, 1});
  // Counting messages before and after shows that .zri takes several layers without a question,
  // where .png asks.
  const size_t asked = program.ui.Messages.size();
  EXPECT_TRUE(form.ConfirmSaveFormat("/tmp/x.zri"));
  EXPECT_EQ(program.ui.Messages.size(), asked);
  program.ui.MessageAnswers = {mrYes};
  EXPECT_TRUE(form.ConfirmSaveFormat("/tmp/x.png"));
  EXPECT_EQ(program.ui.Messages.back().Msg,
            "Ce format d'image ne gère pas les calques.\rVoulez-vous tout de même continuer ?");
}

// The two families answer in opposite senses: Require... returns true when work may go on,
// Refuse... returns true when it must stop.
TEST_F(MainRoadTest, RefusalsShowTheirMessages) {
  TLayeredDocument& d = doc.View->Document();
  EXPECT_TRUE(form.RequireSingleLayer());
  EXPECT_FALSE(form.RequireSeveralLayers());
  EXPECT_EQ(program.ui.Messages.back().Msg, "Cette fonction nécessite plusieurs calques !");
  EXPECT_FALSE(form.RefuseEmptyArea());  // no selection shown
  EXPECT_FALSE(form.RefuseWithTextLayers());
  TBitmap top = RandomBitmap(4, 4, 3);
  d.AddBitmapLayer(&top, nullptr, "Calque 1", 100, TPoint{1, 1});
  EXPECT_FALSE(form.RequireSingleLayer());
  EXPECT_EQ(program.ui.Messages.back().Msg, "Vous devez fusionner tous les calques avant de continuer !");
  EXPECT_TRUE(form.RequireSeveralLayers());
  // A selection beside the small current layer leaves nothing to work on.
  doc.SelectEllipse(TRect{30, 20, 50, 35});
  EXPECT_TRUE(form.RefuseEmptyArea());
  EXPECT_EQ(program.ui.Messages.back().Msg, "Aucun pixel à traiter !");
  // The bottom layer covers the whole image, so the same selection now has pixels to work on.
  d.SetCurrentLayerIndex(0);
  EXPECT_FALSE(form.RefuseEmptyArea());
  // Layer 0 is current here, so a text layer anywhere in the document is enough for the refusal.
  d.Layers[1].Kind = lkText;
  EXPECT_TRUE(form.RefuseWithTextLayers());
  d.Layers[1].Kind = lkBitmap;
}

TEST_F(MainRoadTest, PropertiesOfASavedAndAnUnsavedImage) {
  // The C locale fixes the decimal point and digit grouping the expected texts rely on. The
  // default is process-wide, so the system locale is put back at the end.
  QLocale::setDefault(QLocale::c());
  std::string text = form.ImagePropertiesText();
  EXPECT_NE(text.find("Nom de l'image : Sans titre 1\rDossier : <non enregistré>\r"), std::string::npos) << text;
  EXPECT_NE(text.find("60 x 40 pixels ==> "), std::string::npos) << text;
  QTemporaryDir dir;
  doc.FileName = dir.path().toStdString() + "/photo.png";
  std::ofstream(doc.FileName) << "abc";
  form.PrintUnit = 1;
  doc.View->Document().ResolutionX = 30;
  text = form.ImagePropertiesText();
  EXPECT_NE(text.find("Dossier : " + dir.path().toStdString() + "/\r"), std::string::npos) << text;
  EXPECT_NE(text.find("Taille du fichier : 3 octets\r"), std::string::npos) << text;
  // Sizes are pixels divided by the resolution: 60 / 30 = 2.00 and 40 / 30 = 1.33 inches.
  EXPECT_NE(text.find("==> 2.00 x 1.33 pouces  (30.00 dpi)"), std::string::npos) << text;
  QLocale::setDefault(QLocale::system());
}

}  // namespace
