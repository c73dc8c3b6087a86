// The vector path tool on a real main window, offscreen: its handlers (the
// Tools menu item stays hidden), the remembered path, the save question, the
// path files and their silent previews, the popup's states and commands, the
// grid switches given back, the path transform dialog and the contour and
// fill of the path, and one run as a user goes through it with the mouse.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "FakeImageFileUi.h"
#include "MainWindowDriving.h"
#include "controls/ColorEditor.h"
#include "controls/MyMsgDlg.h"
#include "controls/Spin2.h"
#include "dialogs/base/TransformSliders.h"
#include "dialogs/edit/CRPath.h"
#include "dialogs/edit/RotPath.h"
#include "document/model/LayeredDocument.h"
#include "document/paths/PathControl.h"
#include "document/selection/SelMask.h"
#include "document/selection/SelectionControl.h"
#include "document/undo/Undo.h"
#include "formats/PathFile.h"
#include "pixel/Pixel24.h"
#include "pixel/TestBitmaps.h"
#include "platform/core/Texts.h"

namespace fs = std::filesystem;

namespace {

QAction* Named(QObject* Root, const char* Name) {
  QAction* a = Root->findChild<QAction*>(QString::fromLatin1(Name));
  EXPECT_NE(a, nullptr) << Name;
  return a;
}

// The program's own message boxes (the path reader's), closed with OK.
struct TBoxCounter {
  std::vector<std::string> Texts;
  TMessageBoxRunner previous;
  TBoxCounter() {
    previous = SetMessageBoxRunner([this](TMsgDlgForm& Box) {
      (void)Box;
      Texts.push_back("box");
      return mrOk;
    });
  }
  ~TBoxCounter() { SetMessageBoxRunner(previous); }
};

// The file dialogs answered from a script; a dialog can "preview" a file the
// way the real one does, by reading it.
class TPathFileUi : public TFakeImageFileUi {
 public:
  std::function<void()> WhileOpen;
  std::vector<bool> ErrorsShownDuringDialog;
  bool OpenPictureDialog(TFileDialogRequest& Request, std::vector<std::string>& Files) override {
    ErrorsShownDuringDialog.push_back(ShowPathFileErrors);
    if (WhileOpen) WhileOpen();
    return TFakeImageFileUi::OpenPictureDialog(Request, Files);
  }
  bool SaveFileDialog(TFileDialogRequest& Request, std::string& FileName) override {
    ErrorsShownDuringDialog.push_back(ShowPathFileErrors);
    return TFakeImageFileUi::SaveFileDialog(Request, FileName);
  }
};

class MainPathTool : public ::testing::Test {
 protected:
  TPictureWindow window{PlainPicture(200, 100, Qt::white)};
  TMainForm& form = window.form;
  TNewImgForm* doc = window.doc;
  TFakeUiServices& ui = window.program.ui;
  TPathFileUi files;
  void SetUp() override {
    ASSERT_NE(doc, nullptr);
    SetImageFileUi(&files);
    FreeRememberedPath();
    form.SetColorCount(16777216);
  }
  void TearDown() override {
    if (form.PathTool) form.ClosePathTool();
    FreeRememberedPath();
    SetImageFileUi(nullptr);
  }
  TPathControl& Path() { return *form.PathTool; }
  // Clicks in "Ajouter" mode at picture points.
  void AddPoints(std::initializer_list<TPoint> Points) {
    Path().SetEditMode(1);
    for (TPoint p : Points) {
      const TPoint c = Path().PictureToControl(p);
      Path().MouseDown(mbLeft, 0, c.X, c.Y);
      Path().MouseUp(mbLeft, 0, c.X, c.Y);
    }
  }
  // The tool opened by "Nouveau"; the path remembered from an earlier test
  // step is dropped first unless Restore.
  void OpenNew(bool Restore = false) {
    if (!Restore) FreeRememberedPath();
    form.MenuOutilsPathNewClick(Named(&form, "MenuOutilsPathNew"));
    ASSERT_NE(form.PathTool, nullptr);
  }
  void Trigger(const char* Name) {
    form.PopPathPopup();
    QAction* a = Named(form.PopPath, Name);
    ASSERT_TRUE(a && a->isEnabled()) << Name;
    a->trigger();
  }
  std::string NewCaption() {
    form.MenuOutilsPathClick();
    return Named(&form, "MenuOutilsPathNew")->text().toStdString();
  }
};

TEST_F(MainPathTool, TheToolOpensOnTheViewAndTheMenuItemStaysHidden) {
  QMenu* tools = form.findChild<QMenu*>(QStringLiteral("MenuOutils"));
  ASSERT_NE(tools, nullptr);
  tools->popup(QPoint(0, 0));
  tools->hide();
  QMenu* pathMenu = form.findChild<QMenu*>(QStringLiteral("MenuOutilsPath"));
  ASSERT_NE(pathMenu, nullptr);
  EXPECT_FALSE(pathMenu->menuAction()->isVisible());

  OpenNew();
  EXPECT_TRUE(Path().Visible());
  EXPECT_EQ(form.ActiveEditControl(), 2);
  EXPECT_EQ(Path().EditMode, 1);
  EXPECT_EQ(form.ToolDialog(), &form);
  EXPECT_EQ(form.ImagePopupMenu(), form.PopPath);
  // Other commands are refused with the tool's message while it is open.
  form.MenuOutilsPathNewClick(Named(&form, "MenuOutilsPathNew"));
  ASSERT_FALSE(ui.Messages.empty());
  EXPECT_EQ(ui.Messages.back().Msg, GetTrDlgPath1);

  AddPoints({{20, 20}, {60, 20}});
  EXPECT_EQ(Path().VertexCount(), 2);
  form.ClosePathTool();
  EXPECT_EQ(form.PathTool, nullptr);
  EXPECT_EQ(form.ToolDialog(), nullptr);
  EXPECT_EQ(form.ActiveEditControl(), 0);
}

TEST_F(MainPathTool, RestoreIsOfferedOnlyAfterAPathClosedOnAPictureOfTheSameSize) {
  EXPECT_EQ(NewCaption(), "Nouveau");
  OpenNew();
  AddPoints({{20, 20}, {60, 20}, {60, 60}});
  ui.MessageAnswers = {mrNo};
  Trigger("PopPathFermer");
  ASSERT_EQ(form.PathTool, nullptr);
  EXPECT_EQ(NewCaption(), "Rétablir");

  // Back again: the same three points, in edit mode.
  OpenNew(true);
  EXPECT_EQ(Path().VertexCount(), 3);
  EXPECT_EQ(Path().EditMode, 3);
  EXPECT_EQ(Path().VertexPoint(2), (TPoint{60, 60}));
  form.ClosePathTool();

  // Another size: "Nouveau", and the tool opens empty.
  ASSERT_NE(OpenPicture(window.program, form, PlainPicture(120, 100), "other.png"), nullptr);
  EXPECT_EQ(NewCaption(), "Nouveau");
  OpenNew();
  EXPECT_EQ(Path().VertexCount(), 0);
}

struct TQuestionCase {
  const char* Name;
  std::deque<int> Answers;
  std::deque<std::string> SaveNames;
  bool ToolClosed;
  bool Saved;
};

TEST_F(MainPathTool, TheSaveQuestionBeforeAModifiedPathBecomesTheSelection) {
  const std::string saved = window.program.path + "mine.zrv";
  const TQuestionCase cases[] = {
      {"No converts without saving", {mrNo}, {}, true, false},
      {"Cancel keeps the tool", {mrCancel}, {}, false, false},
      {"Yes, then a cancelled save dialog, keeps the tool", {mrYes}, {}, false, false},
      {"Yes and a name saves, then converts", {mrYes}, {saved}, true, true},
  };
  for (const TQuestionCase& c : cases) {
    SCOPED_TRACE(c.Name);
    fs::remove(saved);
    OpenNew();
    AddPoints({{20, 20}, {80, 20}, {80, 60}});
    ASSERT_TRUE(Path().Modified);
    ui.Messages.clear();
    ui.MessageAnswers = c.Answers;
    files.SaveAnswers.assign(c.SaveNames.begin(), c.SaveNames.end());
    Trigger("PopPathToSel");
    ASSERT_EQ(ui.Messages.size(), 1u);
    EXPECT_EQ(ui.Messages[0].Msg, "Enregistrer le tracé avant de continuer ?");
    EXPECT_EQ(ui.Messages[0].Buttons, MsgBtnYes | MsgBtnNo | MsgBtnCancel);
    EXPECT_EQ(form.PathTool == nullptr, c.ToolClosed);
    EXPECT_EQ(fs::exists(saved), c.Saved);
    if (c.ToolClosed) {
      ASSERT_TRUE(doc->Selection->Visible());
      EXPECT_EQ(doc->Selection->SelRect(), (TRect{20, 20, 81, 61}));
    } else {
      EXPECT_EQ(Path().VertexCount(), 3);
      EXPECT_TRUE(Path().Modified);
      form.ClosePathTool();
    }
    form.HideSelection();
  }
  // The file written is the path: opened again, the same points.
  files.OpenAnswers = {{saved}};
  form.MenuOutilsPathOpenClick(Named(&form, "MenuOutilsPathOpen"));
  ASSERT_NE(form.PathTool, nullptr);
  EXPECT_EQ(Path().VertexCount(), 3);
  EXPECT_EQ(Path().EditMode, 5);
  EXPECT_FALSE(Path().Modified);
  EXPECT_EQ(files.OpenFolders.back(), form.PathsFolder);
}

TEST_F(MainPathTool, CloseAsksOnlyForAModifiedPathOfMoreThanOneVertex) {
  OpenNew();
  AddPoints({{30, 30}});
  Trigger("PopPathFermer");
  EXPECT_EQ(form.PathTool, nullptr);
  EXPECT_TRUE(ui.Messages.empty());

  // Unmodified after a save: no question either.
  OpenNew();
  AddPoints({{30, 30}, {70, 30}});
  files.SaveAnswers = {window.program.path + "two.zrv"};
  Trigger("PopPathSave");
  EXPECT_FALSE(Path().Modified);
  Trigger("PopPathFermer");
  EXPECT_EQ(form.PathTool, nullptr);
  EXPECT_TRUE(ui.Messages.empty());

  // "Nouveau" on a modified path asks; Cancel keeps the points.
  OpenNew();
  AddPoints({{30, 30}, {70, 30}});
  ui.MessageAnswers = {mrCancel};
  Trigger("PopPathClear");
  EXPECT_EQ(Path().VertexCount(), 2);
  ui.MessageAnswers = {mrNo};
  Trigger("PopPathClear");
  EXPECT_EQ(Path().VertexCount(), 0);
}

TEST_F(MainPathTool, OpenInsideTheToolReplacesAModifiedPathWithoutAsking) {
  const std::string file = window.program.path + "square.zrv";
  OpenNew();
  AddPoints({{10, 10}, {50, 10}, {50, 50}, {10, 50}});
  ASSERT_TRUE(Path().SaveToFile(file));
  form.ClosePathTool();
  OpenNew();
  AddPoints({{100, 60}, {150, 80}});
  ASSERT_TRUE(Path().Modified);
  files.OpenAnswers = {{file}};
  Trigger("PopPathOpen");
  EXPECT_TRUE(ui.Messages.empty());
  EXPECT_EQ(Path().VertexCount(), 4);
  EXPECT_EQ(Path().EditMode, 5);
  // Opening from a file drops the remembered path.
  form.ClosePathTool();
  EXPECT_EQ(NewCaption(), "Rétablir");
  files.OpenAnswers = {{file}};
  form.MenuOutilsPathOpenClick(Named(&form, "MenuOutilsPathOpen"));
  ASSERT_NE(form.PathTool, nullptr);
  EXPECT_EQ(RememberedPath(), nullptr);
  EXPECT_EQ(Path().VertexCount(), 4);
}

TEST_F(MainPathTool, ADamagedPathFileSpeaksThroughTheMenuAndStaysSilentInTheDialog) {
  const std::string bad = window.program.path + "bad.zrv";
  std::ofstream(bad, std::ios::binary) << "Brindlewick Path" << std::string(40, '\xFF') << "garbage";
  TBoxCounter boxes;
  // While the dialog is up its preview reads the file: no box.
  files.WhileOpen = [&] {
    TPathControl preview(*doc->Image);
    EXPECT_FALSE(preview.LoadFromFile(bad, TRect{0, 0, 200, 100}));
  };
  files.OpenAnswers = {{bad}};
  form.MenuOutilsPathOpenClick(Named(&form, "MenuOutilsPathOpen"));
  ASSERT_EQ(files.ErrorsShownDuringDialog.size(), 1u);
  EXPECT_FALSE(files.ErrorsShownDuringDialog[0]);
  EXPECT_TRUE(ShowPathFileErrors);
  // Opened through the menu: the reader's "Fichier de données invalide !", once.
  EXPECT_EQ(boxes.Texts.size(), 1u);
  ASSERT_NE(form.PathTool, nullptr);
  EXPECT_EQ(Path().VertexCount(), 0);

  // The same from the popup's "Ouvrir...".
  files.OpenAnswers = {{bad}};
  Trigger("PopPathOpen");
  EXPECT_EQ(boxes.Texts.size(), 2u);
  EXPECT_FALSE(files.ErrorsShownDuringDialog.back());
  EXPECT_TRUE(ShowPathFileErrors);
}

TEST_F(MainPathTool, ConvertingTheSelectionNeedsAnOutlineToFollow) {
  // Nothing selected, then a magic-wand (bitmap) selection: disabled.
  form.MenuOutilsPathClick();
  EXPECT_FALSE(Named(&form, "MenuOutilsPathConvertSel")->isEnabled());
  const TBitmap mask = test_bitmaps::MaskFrom(200, 100, [](int x, int y) { return (x - 50) * (x - 50) + (y - 50) * (y - 50) < 400 ? 0 : 255; });
  TRect r;
  SetSelectionFromMask(mask, 0, r);
  doc->Selection->Show();
  ASSERT_EQ(doc->Selection->Shape(), ssBitmap);
  form.MenuOutilsPathClick();
  EXPECT_FALSE(Named(&form, "MenuOutilsPathConvertSel")->isEnabled());
  form.MenuOutilsPathConvertSelClick(Named(&form, "MenuOutilsPathConvertSel"));
  EXPECT_EQ(form.PathTool, nullptr);

  // A rectangle: the path follows it, in edit mode, and the selection hides.
  form.HideSelection();
  form.SetSelectionShape(ssRect, false, 1);
  doc->Selection->SetSelRect(TRect{40, 20, 120, 80});
  form.ShowSelection();
  form.MenuOutilsPathClick();
  EXPECT_TRUE(Named(&form, "MenuOutilsPathConvertSel")->isEnabled());
  form.MenuOutilsPathConvertSelClick(Named(&form, "MenuOutilsPathConvertSel"));
  ASSERT_NE(form.PathTool, nullptr);
  EXPECT_GE(Path().VertexCount(), 4);
  EXPECT_EQ(Path().EditMode, 3);
  EXPECT_FALSE(doc->Selection->Visible());
  const TRect b = Path().GetBounds(0);
  EXPECT_NEAR(b.Left, 40, 1);
  EXPECT_NEAR(b.Top, 20, 1);
  EXPECT_NEAR(b.Right, 120, 1);
  EXPECT_NEAR(b.Bottom, 80, 1);
}

TEST_F(MainPathTool, TheGridSwitchesAreGivenBackWhenTheToolCloses) {
  doc->Image->ShowGrid = false;
  doc->Image->GridAlign = true;
  OpenNew();
  Trigger("PopPathGrid");
  Trigger("PopPathGridMagnet");
  EXPECT_TRUE(doc->Image->ShowGrid);
  EXPECT_FALSE(doc->Image->GridAlign);
  form.PopPathPopup();
  EXPECT_TRUE(Named(form.PopPath, "PopPathGrid")->isChecked());
  EXPECT_FALSE(Named(form.PopPath, "PopPathGridMagnet")->isChecked());
  Trigger("PopPathFermer");
  EXPECT_FALSE(doc->Image->ShowGrid);
  EXPECT_TRUE(doc->Image->GridAlign);
}

struct TPopupCase {
  int Vertices;
  bool Bezier;
  // Supprimer, Reset, Closed, Symetric, ResetAll, Antialias, ContourRemplir, Transformation, ToSel
  bool Delete, Reset, Closed, Symmetric, ResetAll, Smooth, Contour, Transform, ToSel;
};

TEST_F(MainPathTool, ThePopupsStatesFollowTheVertexCountAndTheFlags) {
  const TPopupCase cases[] = {
      {0, false, false, false, false, false, false, false, false, false, false},
      {1, false, true, false, false, false, false, false, false, false, false},
      {2, false, true, false, false, false, false, false, true, true, false},
      {3, false, true, false, true, false, false, false, true, true, true},
      {1, true, true, false, false, true, false, false, false, false, false},
      {2, true, true, true, false, true, true, false, true, true, false},
      {3, true, true, true, true, true, true, true, true, true, true},
  };
  const TPoint points[] = {{20, 20}, {80, 20}, {80, 70}};
  for (const TPopupCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Vertices) + (c.Bezier ? " Bezier" : " straight"));
    OpenNew();
    Path().SetEditMode(1);
    for (int i = 0; i < c.Vertices; ++i) AddPoints({points[i]});
    Path().SetBezier(c.Bezier);
    Path().SetEditMode(c.Vertices > 0 ? 2 : 1);
    form.PopPathPopup();
    auto enabled = [&](const char* n) { return Named(form.PopPath, n)->isEnabled(); };
    EXPECT_TRUE(enabled("PopPathAjouter"));
    EXPECT_EQ(enabled("PopPathSupprimer"), c.Delete);
    EXPECT_EQ(enabled("PopPathModif"), c.Delete);
    EXPECT_EQ(enabled("PopPathDeplacer"), c.Delete);
    EXPECT_EQ(enabled("PopPathReset"), c.Reset);
    EXPECT_EQ(enabled("PopPathClosed"), c.Closed);
    EXPECT_EQ(enabled("PopPathSymetric"), c.Symmetric);
    EXPECT_EQ(enabled("PopPathResetAll"), c.ResetAll);
    EXPECT_EQ(enabled("PopPathAntialias"), c.Smooth);
    EXPECT_EQ(enabled("PopPathContourRemplir"), c.Contour);
    EXPECT_EQ(enabled("PopPathClear"), c.Contour);
    EXPECT_EQ(enabled("PopPathSave"), c.Contour);
    EXPECT_EQ(form.PopPath->findChild<QMenu*>(QStringLiteral("PopPathTransform"))->menuAction()->isEnabled(),
              c.Transform);
    EXPECT_EQ(enabled("PopPathToSel"), c.ToSel);
    EXPECT_TRUE(enabled("PopPathOpen"));
    EXPECT_TRUE(enabled("PopPathFermer"));
    EXPECT_EQ(Named(form.PopPath, "PopPathSupprimer")->isChecked(), c.Vertices > 0);
    EXPECT_EQ(Named(form.PopPath, "PopPathAjouter")->isChecked(), c.Vertices == 0);
    EXPECT_EQ(Named(form.PopPath, "PopPathBezier")->isChecked(), c.Bezier);
    form.ClosePathTool();
    FreeRememberedPath();
  }
}

TEST_F(MainPathTool, ModeAndShapeCommandsOfThePopup) {
  OpenNew();
  AddPoints({{20, 20}, {80, 20}, {80, 70}});
  Trigger("PopPathClosed");
  EXPECT_TRUE(Path().Closed);
  Trigger("PopPathBezier");
  EXPECT_TRUE(Path().Bezier);
  EXPECT_EQ(Path().EditMode, 3);
  const bool symmetric = Path().SymmetricHandles;
  Trigger("PopPathSymetric");
  EXPECT_NE(Path().SymmetricHandles, symmetric);
  Trigger("PopPathDeplacer");
  EXPECT_EQ(Path().EditMode, 5);
  // A mirror left-right keeps the bounds and swaps the ends.
  const TRect before = Path().GetBounds(0);
  Trigger("PopPathFlipH");
  EXPECT_EQ(Path().GetBounds(0), before);
  EXPECT_EQ(Path().VertexPoint(0), (TPoint{80, 20}));
  EXPECT_EQ(Path().VertexPoint(2), (TPoint{20, 70}));
}

// ---- The path transform dialog --------------------------------------------------

class PathTransform : public MainPathTool {
 protected:
  void OpenDialog() {
    OpenNew();
    AddPoints({{40, 30}, {100, 30}, {100, 50}, {40, 50}});
    Trigger("PopPathTransformFree");
    ASSERT_NE(form.RotPathForm, nullptr);
    ASSERT_TRUE(form.RotPathForm->isVisible());
  }
  TTransformSliders& Sliders() { return *form.RotPathForm->Sliders; }
  // A slider set and let go, as with a key.
  void Release(QSlider* Slider, int Value) {
    Slider->setValue(Value);
    QTest::keyRelease(Slider, Qt::Key_Right);
  }
};

TEST_F(PathTransform, AQuarterTurnClockwiseStaysCentredOnTheBoundingBox) {
  OpenDialog();
  const TRect before = Path().GetBounds(1);
  Release(Sliders().TBAngle, 900);
  ASSERT_NE(Path().PendingTransform, nullptr);
  const TRect after = Path().GetBounds(1);
  EXPECT_NEAR(after.Width(), before.Height(), 1);
  EXPECT_NEAR(after.Height(), before.Width(), 1);
  EXPECT_NEAR(after.Left + after.Right, before.Left + before.Right, 2);
  EXPECT_NEAR(after.Top + after.Bottom, before.Top + before.Bottom, 2);
  // Clockwise on screen: the top-left corner goes to the top-right.
  const TPoint tl = Path().VertexPoint(0);
  EXPECT_NEAR(tl.X, after.Right - 1, 1);
  EXPECT_NEAR(tl.Y, after.Top, 1);
  form.RotPathForm->BOk->click();
  EXPECT_EQ(Path().PendingTransform, nullptr);
  EXPECT_NEAR(Path().Vertices[0].Point.X, after.Right - 1, 1);
  EXPECT_TRUE(Path().Modified);
  EXPECT_FALSE(form.RotPathForm->isVisible());
}

TEST_F(PathTransform, DoubleScaleGrowsAboutTheCentre) {
  OpenDialog();
  Release(Sliders().TBEchelle, 200);
  form.RotPathForm->BOk->click();
  // 61 x 21 pixels (inclusive corners 40..100, 30..50) double about (70.5, 40.5).
  EXPECT_EQ(Path().VertexPoint(0), (TPoint{10, 20}));
  EXPECT_EQ(Path().VertexPoint(2), (TPoint{130, 60}));
}

TEST_F(PathTransform, OkBeforeAReleaseKeepsThePathAndCancelDropsThePreview) {
  OpenDialog();
  const std::vector<TPathVertexData> before = Path().Vertices;
  // Moved, not released: nothing previewed, nothing applied.
  Sliders().TBAngle->setValue(300);
  EXPECT_EQ(Path().PendingTransform, nullptr);
  form.RotPathForm->BOk->click();
  EXPECT_EQ(Path().Vertices, before);

  // Released then cancelled: the drawing goes back to the path as it was.
  Trigger("PopPathTransformFree");
  EXPECT_EQ(Sliders().Angle(), 0);
  Release(Sliders().TBIX, 30);
  ASSERT_NE(Path().PendingTransform, nullptr);
  form.RotPathForm->BAnnuler->click();
  EXPECT_EQ(Path().PendingTransform, nullptr);
  EXPECT_EQ(Path().Vertices, before);
  EXPECT_EQ(Path().GetBounds(1), (TRect{40, 30, 101, 51}));
}

// The centring: the transformed bounds are put back on the path's box.
TEST(PathTransformation, CentresTheTransformedBoundsOnThePathsBox) {
  struct Case {
    int angle, scale, ix, iy;
  } cases[] = {{0, 100, 0, 0}, {450, 100, 0, 0}, {0, 30, 0, 0}, {-900, 150, 20, -10}, {1000, 230, -50, 50}};
  const TRect box{17, 33, 88, 70};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.angle) + " " + std::to_string(c.scale));
    TAffineTransformation t = PathTransformation(box, c.angle, c.scale, c.ix, c.iy);
    TRect b;
    t.GetTransformedBounds(b);
    EXPECT_LE(std::abs((b.Left + b.Right) - (box.Left + box.Right)), 1);
    EXPECT_LE(std::abs((b.Top + b.Bottom) - (box.Top + box.Bottom)), 1);
  }
  // Identity positions leave every point where it was.
  TAffineTransformation id = PathTransformation(box, 0, 100, 0, 0);
  double x, y;
  id.Transform(50, 40, x, y);
  EXPECT_DOUBLE_EQ(x, 50);
  EXPECT_DOUBLE_EQ(y, 40);
}

// ---- The contour and fill of the path -------------------------------------------

class PathContour : public MainPathTool {
 protected:
  TBitmap& Layer() { return doc->Image->Document().CurrentLayer()->Image; }
  void OpenDialog(std::initializer_list<TPoint> Points) {
    OpenNew();
    AddPoints(Points);
    Trigger("PopPathContourRemplir");
    ASSERT_NE(form.CRPathForm, nullptr);
    ASSERT_TRUE(form.CRPathForm->isVisible());
  }
};

TEST_F(PathContour, AWideStrokeIsUndoneWholeAndTheRegionCoversIt) {
  TBitmap before;
  AssignBitmap24(Layer(), before);
  OpenDialog({{50, 30}, {150, 30}, {150, 70}});
  TCRPathForm& f = *form.CRPathForm;
  f.SELargeur->SetValue(9);
  f.ColorEdit1->SetColor(clRed);
  f.BOk->click();
  EXPECT_FALSE(f.isVisible());
  // The stroke is there, and the history has one item for it.
  EXPECT_EQ(Layer().GetPixelColor(100, 30), clRed);
  EXPECT_EQ(Layer().GetPixelColor(100, 32), clRed);
  TUndoList& list = *doc->UndoList;
  auto* item = dynamic_cast<TUndoBmpItem*>(list.Current());
  ASSERT_NE(item, nullptr);
  // The path's bounds (50..151 x 30..71) grown by 5 + 1.
  EXPECT_EQ(item->Region(), (TRect{44, 24, 157, 77}));
  form.Undo();
  ExpectSameBytes(Layer(), before);
}

TEST_F(PathContour, TwoVerticesEncloseNothingSoARememberedFillDoesNotCount) {
  // A first showing on a triangle with "Remplir" checked, cancelled.
  OpenDialog({{50, 20}, {150, 20}, {100, 80}});
  TCRPathForm& f = *form.CRPathForm;
  EXPECT_TRUE(f.CBRempl->isEnabled());
  f.CBRempl->click();
  ASSERT_TRUE(f.CBRempl->isChecked());
  f.BAnnuler->click();
  ui.MessageAnswers = {mrNo};
  Trigger("PopPathFermer");
  FreeRememberedPath();

  // Two vertices: the box is off and draws nothing, only the stroke.
  TBitmap before;
  AssignBitmap24(Layer(), before);
  OpenDialog({{50, 50}, {150, 50}});
  EXPECT_FALSE(f.CBRempl->isEnabled());
  EXPECT_FALSE(f.Params().Fill);
  f.CBContour->click();  // no stroke either: OK is Cancel
  ASSERT_FALSE(f.CBContour->isChecked());
  const int items = doc->UndoList->Count();
  f.BOk->click();
  EXPECT_FALSE(f.isVisible());
  ExpectSameBytes(Layer(), before);
  EXPECT_EQ(doc->UndoList->Count(), items - 1);
}

TEST_F(PathContour, ASolidFillPaintsInsideThePathAndAHatchOnlyItsLines) {
  OpenDialog({{20, 10}, {180, 10}, {180, 90}, {20, 90}});
  TCRPathForm& f = *form.CRPathForm;
  f.CBContour->click();
  f.CBRempl->click();
  f.ColorEdit2->SetColor(clBlue);
  f.BApercu->click();
  EXPECT_EQ(Layer().GetPixelColor(100, 50), clBlue);
  EXPECT_EQ(Layer().GetPixelColor(5, 5), clWhite);
  // A cross hatch: blue lines, white between them, still only inside.
  f.CmbStyle->setCurrentIndex(int(THatchStyle::Cross));
  f.BApercu->click();
  int blue = 0, white = 0;
  for (int y = 20; y < 80; ++y)
    for (int x = 30; x < 170; ++x) (Layer().GetPixelColor(x, y) == clBlue ? blue : white) += 1;
  EXPECT_GT(blue, 0);
  EXPECT_GT(white, blue);
  EXPECT_EQ(Layer().GetPixelColor(5, 5), clWhite);
  EXPECT_EQ(Layer().GetPixelColor(195, 95), clWhite);
  f.BAnnuler->click();
  for (int y = 0; y < 100; y += 7)
    for (int x = 0; x < 200; x += 7) ASSERT_EQ(Layer().GetPixelColor(x, y), clWhite) << x << "," << y;
}

// ---- As a user goes ---------------------------------------------------------------

TEST_F(MainPathTool, FivePointsClickedClosedTurnedAndMadeTheSelection) {
  ShowWholePicture(form, *doc);
  const int history = doc->UndoList->Count();
  form.MenuOutilsPathNewClick(Named(&form, "MenuOutilsPathNew"));
  ASSERT_NE(form.PathTool, nullptr);
  for (TPoint p : {TPoint{40, 20}, TPoint{120, 20}, TPoint{150, 50}, TPoint{100, 80}, TPoint{50, 70}})
    ClickOnView(*doc, p);
  ASSERT_EQ(Path().VertexCount(), 5);
  EXPECT_EQ(Path().VertexPoint(2), (TPoint{150, 50}));
  // The status bar shows the path's bounds.
  EXPECT_FALSE(form.StatusPanels[3]->text().isEmpty());
  Trigger("PopPathClosed");
  EXPECT_TRUE(Path().Closed);

  Trigger("PopPathTransformFree");
  QSlider* angle = form.RotPathForm->Sliders->TBAngle;
  // The thumb dragged to the right and let go: a clockwise turn previewed.
  const QPoint mid(angle->width() / 2, angle->height() / 2);
  QTest::mousePress(angle, Qt::LeftButton, Qt::NoModifier, mid);
  MoveWith(angle, QPoint(angle->width() * 3 / 4, mid.y()));
  EXPECT_GT(angle->value(), 0);
  EXPECT_EQ(Path().PendingTransform, nullptr);
  QTest::mouseRelease(angle, Qt::LeftButton, Qt::NoModifier, QPoint(angle->width() * 3 / 4, mid.y()));
  ASSERT_NE(Path().PendingTransform, nullptr);
  form.RotPathForm->BOk->click();
  EXPECT_NE(Path().VertexPoint(0), (TPoint{40, 20}));

  ui.MessageAnswers = {mrNo};
  Trigger("PopPathToSel");
  EXPECT_EQ(form.PathTool, nullptr);
  ASSERT_TRUE(doc->Selection->Visible());
  EXPECT_EQ(doc->Selection->Shape(), ssPolygon);
  // No pixels changed: the history is as it was.
  EXPECT_EQ(doc->UndoList->Count(), history);
}

// A smoothed closed Bezier path over the picture, as the user sees it (the
// picture is kept in the test output for a look).
TEST_F(MainPathTool, ABezierPathIsDrawnOverTheView) {
  ShowWholePicture(form, *doc);
  OpenNew();
  AddPoints({{40, 20}, {150, 25}, {160, 80}, {60, 85}});
  Trigger("PopPathClosed");
  Trigger("PopPathBezier");
  Trigger("PopPathAntialias");
  QApplication::processEvents();
  EXPECT_FALSE(Path().DrawnOverlay().empty());
  const QImage shot = form.grab().toImage();
  ASSERT_FALSE(shot.isNull());
  shot.save(QStringLiteral(BRW_TEST_OUTPUT_DIR "/path_tool_bezier.png"));
  EXPECT_TRUE(Path().Bezier);
  EXPECT_GT(Path().GetBounds(2).Height(), 0);
  // The two dialogs of the popup, as they open over it.
  Trigger("PopPathTransformFree");
  form.RotPathForm->grab().toImage().save(QStringLiteral(BRW_TEST_OUTPUT_DIR "/path_transform_dialog.png"));
  form.RotPathForm->BAnnuler->click();
  Trigger("PopPathContourRemplir");
  form.CRPathForm->grab().toImage().save(QStringLiteral(BRW_TEST_OUTPUT_DIR "/path_contour_dialog.png"));
  form.CRPathForm->BAnnuler->click();
  EXPECT_EQ(Path().PendingTransform, nullptr);
}

}  // namespace
