// A user's session with the real program, offscreen, through its own
// widgets: the program starts with five pictures on its command line and
// opens five more by File > Ouvrir; on the photo the user adds a layer from
// the layer panel, draws an elliptic selection, paints a brush stroke across
// it and fills a region with the bucket, steps back and forth in the history
// window, saves the work as .zri, PNG and JPEG, quits, starts again and
// reopens the three files from the recent list. Pillow makes the fixtures
// and judges the saved files.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QCursor>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "FakeImageFileUi.h"
#include "MainWindowDriving.h"
#include "controls/MyMsgDlg.h"
#include "document/model/LayeredDocument.h"
#include "document/selection/SelectionControl.h"
#include "document/tools/Outils.h"
#include "document/undo/Undo.h"
#include "document/view/MyGraphic.h"
#include "document/window/ImgForm.h"
#include "document/window/LayerNavigator.h"
#include "platform/core/IniFile.h"
#include "shell/HistoForm.h"
#include "shell/MainForm.h"

namespace {

namespace fs = std::filesystem;

bool HavePillow() { return std::system("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1") == 0; }

// Runs a Python script (Pillow's interpreter) and answers its output.
std::string Python(const std::string& Script) {
  const std::string file = fs::temp_directory_path() / ("brw-accept-" + std::to_string(::getpid()) + ".py");
  std::ofstream(file) << Script;
  std::string out;
  if (FILE* f = popen(("/usr/bin/python3 " + file + " 2>&1").c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    pclose(f);
  }
  fs::remove(file);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// A picture as Pillow decodes it: RGB rows, EXIF orientation applied.
struct TPillowPicture {
  int W = 0, H = 0;
  std::vector<uint8_t> Rgb;
};
TPillowPicture PillowDecode(const std::string& FileName) {
  const std::string raw = FileName + ".rgb";
  TPillowPicture p;
  const std::string size = Python("from PIL import Image, ImageOps\nim=ImageOps.exif_transpose(Image.open('" +
                                  FileName + "')).convert('RGB')\nopen('" + raw +
                                  "','wb').write(im.tobytes())\nprint(im.size[0], im.size[1])");
  if (std::sscanf(size.c_str(), "%d %d", &p.W, &p.H) != 2) return {};
  std::ifstream in(raw, std::ios::binary);
  p.Rgb.assign(std::istreambuf_iterator<char>(in), {});
  fs::remove(raw);
  if (p.Rgb.size() != size_t(p.W) * size_t(p.H) * 3) return {};
  return p;
}

// The largest difference of one channel between a bitmap and Pillow's
// picture; -1 when their sizes differ.
int LargestDifference(const TBitmap& B, const TPillowPicture& P) {
  if (B.Width() != P.W || B.Height() != P.H || P.Rgb.empty()) return -1;
  int worst = 0;
  for (int y = 0; y < P.H; ++y)
    for (int x = 0; x < P.W; ++x) {
      const TColor c = B.GetPixelColor(x, y);
      const uint8_t* p = &P.Rgb[(size_t(y) * P.W + x) * 3];
      worst = std::max({worst, std::abs(int(c & 0xFF) - p[0]), std::abs(int((c >> 8) & 0xFF) - p[1]),
                        std::abs(int((c >> 16) & 0xFF) - p[2])});
    }
  return worst;
}

// The mean difference of the channels (the JPEG's loss is spread, its
// largest error sits on sharp edges).
double MeanDifference(const TBitmap& B, const TPillowPicture& P) {
  if (B.Width() != P.W || B.Height() != P.H || P.Rgb.empty()) return 255;
  double sum = 0;
  for (int y = 0; y < P.H; ++y)
    for (int x = 0; x < P.W; ++x) {
      const TColor c = B.GetPixelColor(x, y);
      const uint8_t* p = &P.Rgb[(size_t(y) * P.W + x) * 3];
      sum += std::abs(int(c & 0xFF) - p[0]) + std::abs(int((c >> 8) & 0xFF) - p[1]) +
             std::abs(int((c >> 16) & 0xFF) - p[2]);
    }
  return sum / (3.0 * P.W * P.H);
}

bool SameBytes(const TBitmap& A, const TBitmap& B) {
  if (A.Width() != B.Width() || A.Height() != B.Height()) return false;
  for (int y = 0; y < A.Height(); ++y)
    for (int x = 0; x < A.Width(); ++x)
      if (A.GetPixelColor(x, y) != B.GetPixelColor(x, y)) return false;
  return true;
}

TBitmap Copy(const TBitmap& B) {
  TBitmap c;
  c.Assign(B);
  return c;
}

// The pictures of the session, written by Pillow: a photo with a flat
// grey sky over a gradient, a JPEG stored sideways (EXIF orientation 6,
// left half red), a four-colour GIF and an LZW TIFF.
void WritePillowFixtures(const std::string& Folder) {
  Python("from PIL import Image\n"
         "W,H=160,120\n"
         "im=Image.new('RGB',(W,H),(200,200,200))\n"
         "for y in range(80,H):\n"
         "  for x in range(W):\n"
         "    im.putpixel((x,y),((x*255)//(W-1),(y*5)%256,255-(x*3)%256))\n"
         "im.save('" + Folder + "photo.png')\n"
         "j=Image.new('RGB',(60,40),(0,0,255))\n"
         "j.paste((255,0,0),(0,0,30,40))\n"
         "e=Image.Exif()\n"
         "e[0x0112]=6\n"
         "j.save('" + Folder + "turned.jpg',quality=95,exif=e.tobytes())\n"
         "g=Image.new('P',(50,30))\n"
         "g.putpalette([255,0,0, 0,160,0, 0,0,255, 255,255,0]+[0]*(252*3))\n"
         "g.putdata([(x//25)+2*(y//15) for y in range(30) for x in range(50)])\n"
         "g.save('" + Folder + "four.gif')\n"
         "t=Image.new('RGB',(40,30))\n"
         "t.putdata([(x*6,y*8,(x+y)*3) for y in range(30) for x in range(40)])\n"
         "t.save('" + Folder + "scan.tif',compression='tiff_lzw')\n");
}

// A two-layer layered file written by the program's own writer.
void WriteLayeredFixture(const std::string& FileName) {
  TBitmap bg, top;
  bg.SetPixelFormat(TPixelFormat::pf24bit);
  bg.SetSize(64, 48);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) bg.SetPixelColor(x, y, TColor(x * 4) | TColor(y * 5) << 8 | TColor(90) << 16);
  top.SetPixelFormat(TPixelFormat::pf24bit);
  top.SetSize(20, 10);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) top.SetPixelColor(x, y, TColor(250) | TColor(x * 12) << 8 | TColor(y * 20) << 16);
  TLayeredDocument doc;
  doc.NewFromBitmap(&bg, nullptr, "Fond");
  doc.AddLayerFromBitmap(top, TPoint{8, 6}, "Calque 1", 100);
  doc.SaveToFile(FileName);
}

// Lets the event loop run until Done holds (a bounded number of rounds,
// no clock).
template <class F>
bool PumpUntil(F Done) {
  for (int i = 0; i < 500 && !Done(); ++i) QCoreApplication::processEvents();
  return Done();
}

TNewImgForm* DocumentOf(const std::string& FileName) {
  for (TNewImgForm* f : DocumentList())
    if (f->FileName == FileName) return f;
  return nullptr;
}

// The ellipse inscribed in R, grown by Margin pixels: does the pixel's
// centre lie inside?
bool InEllipse(const TRect& R, int X, int Y, double Margin) {
  const double cx = (R.Left + R.Right) / 2.0, cy = (R.Top + R.Bottom) / 2.0;
  const double rx = R.Width() / 2.0 + Margin, ry = R.Height() / 2.0 + Margin;
  const double dx = (X + 0.5 - cx) / rx, dy = (Y + 0.5 - cy) / ry;
  return dx * dx + dy * dy <= 1.0;
}

class AcceptanceTest : public ::testing::Test {
 protected:
  TProgramFolder program;
  TFakeImageFileUi files;
  std::string pictures = program.path + "pictures/";
  std::string more = program.path + "more/";
  std::string work = program.path + "work/";
  std::unique_ptr<TMainForm> form;

  void SetUp() override {
    if (!HavePillow()) GTEST_SKIP() << "Pillow (python3-pil) is not installed";
    for (const std::string& f : {pictures, more, work}) fs::create_directories(f);
    WritePillowFixtures(pictures);
    WriteLayeredFixture(pictures + "layers.zri");
    for (const char* n : {"photo.png", "turned.jpg", "four.gif", "scan.tif", "layers.zri"})
      fs::copy_file(pictures + n, more + n);
  }
  void TearDown() override {
    // A step that failed may leave changes whose save question would wait
    // for an answer.
    if (HasFailure())
      for (TNewImgForm* f : DocumentList()) f->MarkSaved();
    Quit();
    SetImageFileUi(nullptr);
  }

  // The program as main() starts it, shown, with its first paint done.
  void Start(const QStringList& Arguments) {
    form = std::make_unique<TMainForm>(Arguments);
    ASSERT_FALSE(form->SecondInstance);
    // The window installs the Qt picture dialogs; the script answers here.
    SetImageFileUi(&files);
    form->ShowMainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  }
  // File > Quitter; the window goes as main() ends, writing its settings.
  void Quit() {
    if (!form) return;
    Choose(form->MenuFichier, "MenuFichierQuiter");
    PumpUntil([&] { return !form->isVisible(); });
    form.reset();
    PumpUntil([] { return DocumentList().empty(); });
  }
  // A menu item chosen as a user does: the menu drops down (its items take
  // their states), then the item, which must be enabled, is clicked.
  void Choose(QMenu* Menu, const char* Item) {
    emit Menu->aboutToShow();
    QAction* a = form->findChild<QAction*>(QString::fromLatin1(Item));
    ASSERT_NE(a, nullptr) << Item;
    ASSERT_TRUE(a->isVisible() && a->isEnabled()) << Item;
    a->trigger();
  }

  // Every picture of Folder is open as Pillow reads it (the layered file
  // with both its layers).
  void ExpectOpenAsPillowReadsThem(const std::string& Folder) {
    for (const char* n : {"photo.png", "four.gif", "scan.tif"}) {
      SCOPED_TRACE(Folder + n);
      TNewImgForm* doc = DocumentOf(Folder + n);
      ASSERT_NE(doc, nullptr);
      EXPECT_EQ(LargestDifference(doc->Image->Document().Layers[0].Image, PillowDecode(Folder + n)), 0);
    }
    TNewImgForm* jpeg = DocumentOf(Folder + "turned.jpg");
    ASSERT_NE(jpeg, nullptr);
    const TBitmap& upright = jpeg->Image->Document().Layers[0].Image;
    ASSERT_EQ(upright.Width(), 40) << "turned by its EXIF orientation";
    ASSERT_EQ(upright.Height(), 60);
    EXPECT_LE(LargestDifference(upright, PillowDecode(Folder + "turned.jpg")), 2);
    TNewImgForm* zri = DocumentOf(Folder + "layers.zri");
    ASSERT_NE(zri, nullptr);
    const TLayeredDocument& d = zri->Image->Document();
    ASSERT_EQ(d.Layers.Count(), 2);
    EXPECT_EQ(d.Layers[1].Offset.X, 8);
    EXPECT_EQ(d.Layers[1].Offset.Y, 6);
    EXPECT_EQ(d.Layers[0].Image.GetPixelColor(10, 20), TColor(40) | TColor(100) << 8 | TColor(90) << 16);
    EXPECT_EQ(d.Layers[1].Image.GetPixelColor(5, 3), TColor(250) | TColor(60) << 8 | TColor(60) << 16);
  }
};

TEST_F(AcceptanceTest, APhotoEditedSavedInThreeFormatsAndReopenedFromTheRecentList) {
  // ---- Start in the pictures' folder with five of them on the command
  // line, by their names there; then five more by File > Ouvrir.
  QStringList arguments{QStringLiteral("-noplugins")};
  for (const char* n : {"photo.png", "turned.jpg", "four.gif", "scan.tif", "layers.zri"})
    arguments << QString::fromLatin1(n);
  const QString startFolder = QDir::currentPath();
  QDir::setCurrent(QString::fromStdString(pictures));
  Start(arguments);
  const bool started = PumpUntil([] { return DocumentList().size() == 5; });
  QDir::setCurrent(startFolder);
  ASSERT_TRUE(started) << DocumentList().size();
  ExpectOpenAsPillowReadsThem(pictures);

  files.OpenAnswers = {{more + "photo.png", more + "turned.jpg", more + "four.gif", more + "scan.tif",
                        more + "layers.zri"}};
  Choose(form->MenuFichier, "MenuFichierOuvrir");
  ASSERT_EQ(DocumentList().size(), 10u);
  ExpectOpenAsPillowReadsThem(more);
  EXPECT_TRUE(program.ui.Messages.empty()) << program.ui.Messages.front().Msg;

  // ---- The photo: its window comes forward from the Fenêtre menu.
  TNewImgForm* photo = DocumentOf(pictures + "photo.png");
  ASSERT_NE(photo, nullptr);
  photo->SubWindow()->showMaximized();
  QAction* windowItem = nullptr;
  for (QAction* a : form->MenuFenetre->actions())
    if (a->data().value<QObject*>() == photo) windowItem = a;
  ASSERT_NE(windowItem, nullptr);
  windowItem->trigger();
  ASSERT_EQ(ActiveDocumentForm(), photo);
  TLayeredDocument& doc = photo->Image->Document();
  const TBitmap opened = Copy(doc.Layers[0].Image);

  // ---- A layer from the layer panel: its popup's "Dupliquer".
  QMenu* panelMenu = nullptr;
  {
    const QPoint row(photo->LayerPanel->width() / 2, 10);
    QTest::mouseClick(photo->LayerPanel, Qt::RightButton, Qt::NoModifier, row);
    // What the window system sends after the right button.
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, row, photo->LayerPanel->mapToGlobal(row));
    QCoreApplication::sendEvent(photo->LayerPanel, &menuEvent);
    panelMenu = PumpUntil([] { return QApplication::activePopupWidget() != nullptr; })
                    ? qobject_cast<QMenu*>(QApplication::activePopupWidget())
                    : nullptr;
  }
  ASSERT_NE(panelMenu, nullptr) << "the layer panel has a popup";
  QAction* duplicate = panelMenu->findChild<QAction*>(QStringLiteral("PopCalqueDupliquer"));
  ASSERT_NE(duplicate, nullptr);
  ASSERT_TRUE(duplicate->isEnabled());
  panelMenu->hide();
  duplicate->trigger();
  ASSERT_EQ(doc.Layers.Count(), 2);
  ASSERT_EQ(doc.CurrentLayerIndex, 1);

  // ---- An elliptic selection dragged on the view.
  form->ShowToolPalette();
  ASSERT_TRUE(OutilsForm);
  QTest::mouseClick(OutilsForm->BtnSel, Qt::LeftButton);
  QWidget* ellipse = OutilsForm->findChild<QWidget*>(QStringLiteral("TB1"));
  ASSERT_NE(ellipse, nullptr);
  QTest::mouseClick(ellipse, Qt::LeftButton);
  DragThrough(photo->Image->viewport(), LineOnView(*photo, TPoint{20, 15}, TPoint{120, 75}, 8), TMoves::PointerFollows);
  ASSERT_TRUE(photo->Selection->Visible());
  ASSERT_EQ(photo->Selection->Shape(), ssEllipse);
  const TRect oval = photo->Selection->SelRect();
  EXPECT_NEAR(oval.Left, 20, 1);
  EXPECT_NEAR(oval.Top, 15, 1);
  EXPECT_NEAR(oval.Right, 120, 1);
  EXPECT_NEAR(oval.Bottom, 75, 1);

  // ---- A black brush stroke across it: only the inside changes.
  OutilsForm->SetToolColor(0x000000, false);
  ASSERT_TRUE(OutilsForm->BtnPinceau1->isEnabled());
  QTest::mouseClick(OutilsForm->BtnPinceau1, Qt::LeftButton);
  DragThrough(photo->Image->viewport(), LineOnView(*photo, TPoint{2, 45}, TPoint{150, 45}, 24), TMoves::PointerFollows);
  TBitmap& layer = doc.Layers[1].Image;
  auto expectOnlyInsideChanged = [&](const TBitmap& Before, const char* What) {
    int outsideChanged = 0;
    for (int y = 0; y < layer.Height(); ++y)
      for (int x = 0; x < layer.Width(); ++x)
        if (!InEllipse(oval, x, y, 1.5) && layer.GetPixelColor(x, y) != Before.GetPixelColor(x, y)) ++outsideChanged;
    EXPECT_EQ(outsideChanged, 0) << What << " changed pixels outside the ellipse";
  };
  expectOnlyInsideChanged(opened, "the stroke");
  for (int x : {30, 70, 110}) EXPECT_EQ(layer.GetPixelColor(x, 45), TColor(0)) << "painted at " << x;
  EXPECT_EQ(layer.GetPixelColor(8, 45), opened.GetPixelColor(8, 45));
  EXPECT_TRUE(SameBytes(doc.Layers[0].Image, opened)) << "the background is untouched";
  const TBitmap stroked = Copy(layer);

  // ---- The bucket fills the sky inside the ellipse, above the stroke.
  OutilsForm->SetToolColor(0x0000FF, false);  // red
  QTest::mouseClick(OutilsForm->BtnRemplir, Qt::LeftButton);
  DragThrough(photo->Image->viewport(), {OnView(*photo, TPoint{70, 25})}, TMoves::PointerFollows);  // a click
  EXPECT_EQ(layer.GetPixelColor(70, 25), TColor(0x0000FF));
  EXPECT_EQ(layer.GetPixelColor(70, 20), TColor(0x0000FF));
  expectOnlyInsideChanged(opened, "the fill");
  const TBitmap filled = Copy(layer);

  // ---- The history window: back to before everything, then forward to
  // the end.
  Choose(form->MenuEdition, "MenuEditionHistoriques");
  ASSERT_TRUE(form->HistoForm);
  THistoForm& histo = *form->HistoForm;
  ASSERT_TRUE(histo.isVisible());
  ASSERT_EQ(histo.List->count(), 4) << "<Aucun>, the new layer, the stroke, the fill";
  for (int row = 0; row < 4; ++row) EXPECT_FALSE(histo.List->item(row)->text().isEmpty()) << "row " << row;
  auto clickRow = [&](int Row) {
    QTest::mouseClick(histo.List->viewport(), Qt::LeftButton, Qt::NoModifier,
                      histo.List->visualItemRect(histo.List->item(Row)).center());
    ASSERT_EQ(histo.List->currentRow(), Row);
    ASSERT_TRUE(histo.BUndoRedo->isEnabled());
    QTest::mouseClick(histo.BUndoRedo, Qt::LeftButton);
  };
  clickRow(2);
  EXPECT_TRUE(SameBytes(doc.Layers[1].Image, stroked)) << "the fill undone";
  clickRow(0);
  ASSERT_EQ(doc.Layers.Count(), 1) << "the new layer undone";
  EXPECT_TRUE(SameBytes(doc.Layers[0].Image, opened));
  clickRow(3);
  ASSERT_EQ(doc.Layers.Count(), 2);
  EXPECT_TRUE(SameBytes(doc.Layers[1].Image, filled)) << "everything redone";
  EXPECT_TRUE(SameBytes(doc.Layers[0].Image, opened));
  QTest::mouseClick(histo.BOk, Qt::LeftButton);
  EXPECT_FALSE(histo.isVisible());

  // ---- Enregistrer sous: .zri proposed for two layers; then PNG and
  // JPEG, each after the question about the layers (Yes).
  doc.FlattenToPicture(false);
  const TBitmap composed = Copy(doc.Picture);
  files.SaveAnswers = {work + "session.zri"};
  Choose(form->MenuFichier, "MenuFichierEnregistrerSous");
  ASSERT_FALSE(files.ProposedNames.empty());
  EXPECT_EQ(fs::path(files.ProposedNames.back()).filename(), "photo.zri");
  ASSERT_TRUE(fs::exists(work + "session.zri"));
  EXPECT_EQ(photo->FileName, work + "session.zri");
  EXPECT_FALSE(photo->IsModified());

  for (const char* name : {"session.png", "session.jpg"}) {
    SCOPED_TRACE(name);
    const size_t asked = program.ui.Messages.size();
    program.ui.MessageAnswers = {mrYes};
    files.SaveAnswers = {work + name};
    Choose(form->MenuFichier, "MenuFichierEnregistrerSous");
    ASSERT_TRUE(fs::exists(work + name));
    EXPECT_EQ(program.ui.Messages.size(), asked + 1) << "the question about the layers";
    EXPECT_EQ(photo->FileName, work + name);
  }
  EXPECT_EQ(doc.Layers.Count(), 2) << "saving flat files keeps the document's layers";
  EXPECT_EQ(LargestDifference(composed, PillowDecode(work + "session.png")), 0);
  const TPillowPicture savedJpeg = PillowDecode(work + "session.jpg");
  ASSERT_EQ(savedJpeg.W, 160);
  ASSERT_EQ(savedJpeg.H, 120);

  // ---- Quit: the recent list is in the settings file.
  Quit();
  {
    const TIniFile ini(program.ini);
    EXPECT_EQ(ini.ReadString("Files", "File1", ""), work + "session.jpg");
    EXPECT_EQ(ini.ReadString("Files", "File2", ""), work + "session.png");
    EXPECT_EQ(ini.ReadString("Files", "File3", ""), work + "session.zri");
    // The command line's files by their whole names.
    EXPECT_EQ(ini.ReadString("Files", "File9", ""), pictures + "layers.zri");
  }

  // ---- Start again and reopen the three files from Fichier's recent
  // items: every pixel as saved.
  Start({QStringLiteral("-noplugins")});
  QMenu* recent = form->findChild<QMenu*>(QStringLiteral("MenuFichierRecents"));
  ASSERT_NE(recent, nullptr) << "Fichier has the recent files";
  for (const char* name : {"session.zri", "session.png", "session.jpg"}) {
    SCOPED_TRACE(name);
    // The menus set their items as they drop down; the item is found by
    // its caption, "N  name".
    emit form->MenuFichier->aboutToShow();
    emit recent->aboutToShow();
    QAction* item = nullptr;
    for (QAction* a : recent->actions())
      if (a->isVisible() && a->text().endsWith(QString::fromLatin1(name))) item = a;
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->isEnabled());
    item->trigger();
  }
  ASSERT_EQ(DocumentList().size(), 3u);

  TNewImgForm* zri = DocumentOf(work + "session.zri");
  ASSERT_NE(zri, nullptr);
  const TLayeredDocument& z = zri->Image->Document();
  ASSERT_EQ(z.Layers.Count(), 2);
  EXPECT_TRUE(SameBytes(z.Layers[0].Image, opened));
  EXPECT_TRUE(SameBytes(z.Layers[1].Image, filled)) << "the painted layer";
  TLayeredDocument& zd = zri->Image->Document();
  zd.FlattenToPicture(false);
  EXPECT_TRUE(SameBytes(zd.Picture, composed)) << "the layered file composes as saved";

  TNewImgForm* png = DocumentOf(work + "session.png");
  ASSERT_NE(png, nullptr);
  EXPECT_TRUE(SameBytes(png->Image->Document().Layers[0].Image, composed));

  TNewImgForm* jpg = DocumentOf(work + "session.jpg");
  ASSERT_NE(jpg, nullptr);
  EXPECT_LE(LargestDifference(jpg->Image->Document().Layers[0].Image, savedJpeg), 2);
  EXPECT_LT(MeanDifference(composed, savedJpeg), 4.0) << "the JPEG is the picture";
}

}  // namespace
