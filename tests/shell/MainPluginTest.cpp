// The plug-in commands on a real main window with the sample plug-ins in its
// Plugins folder: the menus and the bar, a filter inside its undo step and
// Edit > Repeat, failures that leave the document as it was, an image
// plug-in that resizes, import and export, tool windows that take clicks,
// and the about entries.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QTimer>
#include <QToolBar>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <utility>
#include <vector>

#include "MainWindowDriving.h"
#include "document/layerops/LayerOps.h"
#include "document/model/LayeredDocument.h"
#include "document/selection/SelectionControl.h"
#include "document/undo/Undo.h"
#include "pixel/Pixel24.h"
#include "plugins/PlgDlg.h"
#include "plugins/PluginCallbacks.h"
#include "plugins/Plugins.h"

namespace fs = std::filesystem;

namespace {

// Turns the event loop until Done holds, for at most 500 passes, so a condition that is not met
// ends in false instead of a hang. The limit counts passes and not time. Done runs before each
// pass and once more for the result, so it must be fit to be called repeatedly.
template <class F>
bool Pump(F Done) {
  for (int i = 0; i < 500 && !Done(); ++i) QCoreApplication::processEvents();
  return Done();
}

// A picture whose every byte differs: pixel (x, y) = (10x + y, 20y + x, 7x + 3y).
QImage KnownPicture(int W, int H) {
  // The remainder keeps each component within 0..255, which QColor requires: at (39, 29) the red
  // sum is 419 and becomes 163. Pixel (12, 7) gives red 127, green 152, blue 105, the colour the
  // tool window test expects to pick.
  QImage p(W, H, QImage::Format_RGB32);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) p.setPixelColor(x, y, QColor((10 * x + y) % 256, (20 * y + x) % 256, (7 * x + 3 * y) % 256));
  return p;
}

// The program with the sample plug-ins in the Plugins folder beside it.
struct TPluginProgram {
  // The titles sort in the program's own language.
  QLocale savedLocale;
  // Members are initialised in declaration order: savedLocale has by now captured the default
  // locale, and form comes later, so the main window already sorts its titles under French rules.
  // Moving this member above savedLocale would make the destructor restore French.
  bool french = [] {
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    return true;
  }();
  TProgramFolder program{"[Params]\nRunMulti=1\nSplashScreen=0\n[Plugins]\nPluginsBar=1\n"};
  // Built from program.path, so it must stay declared after program.
  std::string log = program.path + "plugins.log";
  std::unique_ptr<TMainForm> form;
  // The folder is filled and the log variable set before the main window is built, as the tests
  // read its plug-in menus straight after construction. Seven plug-ins lie in Plugins itself and
  // the eighth in the sub-folder tools, so a count of 8 also proves that sub-folders are searched.
  explicit TPluginProgram(const QStringList& Arguments = {}) {
    const std::string folder = program.path + "Plugins/";
    fs::create_directories(folder + "tools");
    for (const char* n : {"invert", "fail", "grow", "newdoc", "export", "throw", "about"})
      fs::copy_file(std::string(BRW_SAMPLE_PLUGINS) + "/" + n + ".zrl", folder + n + ".zrl");
    fs::copy_file(std::string(BRW_SAMPLE_PLUGINS) + "/form.zrl", folder + "tools/form.zrl");
    qputenv("BRW_SAMPLE_LOG", QByteArray::fromStdString(log));
    form = std::make_unique<TMainForm>(Arguments);
  }
  // The documents are marked saved and closed while the window still exists, then the window goes,
  // and the environment and locale are put back last. BRW_SAMPLE_MODE and BRW_SAMPLE_OUT are set
  // by single tests but cleared here, so that they don't leak into the next one.
  ~TPluginProgram() {
    for (TNewImgForm* f : DocumentList()) f->MarkSaved();
    CloseDocuments();
    form.reset();
    qunsetenv("BRW_SAMPLE_LOG");
    qunsetenv("BRW_SAMPLE_MODE");
    qunsetenv("BRW_SAMPLE_OUT");
    QLocale::setDefault(savedLocale);
  }
  // The values the plug-ins logged, by name (the last of each).
  std::map<std::string, std::string> Logged() const {
    // A line is a name, a blank and a value. It is cut at the first blank, so a value may itself
    // contain blanks; a line without one is skipped. A missing log gives an empty map, and a
    // lookup with [] then yields an empty string, which fails the comparison instead of crashing.
    std::map<std::string, std::string> values;
    std::ifstream in(log);
    std::string line;
    while (std::getline(in, line)) {
      const size_t blank = line.find(' ');
      if (blank != std::string::npos) values[line.substr(0, blank)] = line.substr(blank + 1);
    }
    return values;
  }
  void ClearLog() { fs::remove(log); }
};

// The text must match exactly, with its "&" and dots: "&Inverser..." is found, "Inverser" is not.
// A null menu or an unknown text gives null.
QAction* Entry(QMenu* Menu, const QString& Text) {
  if (!Menu) return nullptr;
  for (QAction* a : Menu->actions())
    if (a->text() == Text) return a;
  return nullptr;
}

// The plug-in bar's button of the plug-in PlainName.
QAction* Button(TMainForm& Form, const QString& PlainName) {
  // The bar is searched by tool tip, which is the plug-in's plain name and differs from its menu
  // text: "Négatif" here, "&Inverser..." in the menu.
  for (QAction* a : Form.ToolBar4->actions())
    if (a->toolTip() == PlainName) return a;
  return nullptr;
}

// Keeps the menu's order, so comparing the list checks the sorting as well as the contents.
QStringList Texts(QMenu* Menu) {
  QStringList t;
  if (Menu)
    for (QAction* a : Menu->actions()) t << a->text();
  return t;
}

// Chooses Text in Menu as a user does: the menu opens, the entry is enabled.
void Choose(QMenu* Menu, const QString& Text) {
  // A failed ASSERT leaves this helper but not the calling test, which goes on with its own
  // checks.
  ASSERT_NE(Menu, nullptr);
  // The enabled state of the entries is refreshed by this signal; without it the check below would
  // read the state left from an earlier opening.
  emit Menu->aboutToShow();
  QAction* a = Entry(Menu, Text);
  ASSERT_NE(a, nullptr) << Text.toStdString();
  ASSERT_TRUE(a->isEnabled()) << Text.toStdString();
  // Runs the plug-in before returning. For one that waits on a window, the caller has to queue a
  // timer beforehand that closes it, or this line would not come back.
  a->trigger();
}

// The tests compare the live layer with this after a plug-in has changed it, so the result must
// hold its own pixels.
TBitmap LayerCopy(TNewImgForm& Doc) { return TBitmap(Doc.Image->Document().Layers[0].Image); }

}  // namespace

TEST(MainPlugins, MenusBarAndAboutEntriesOfTheFoundPlugins) {
  TPluginProgram w;
  TMainForm& form = *w.form;
  // The menus below share these eight out: three filters, one image plug-in, one import, one
  // export and two tools.
  ASSERT_EQ(PluginList().size(), 8u);
  EXPECT_TRUE(form.MenuPluginFiltre->menuAction()->isVisible());
  EXPECT_TRUE(form.MenuSepPluginFiltre->isVisible());
  EXPECT_FALSE(form.Menu8bfFiltre->isVisible());
  // Not byte order, where "&" would come before "E".
  EXPECT_EQ(Texts(form.MenuPluginFiltre), (QStringList{"Echouer", "Erreur", "&Inverser..."}));
  EXPECT_EQ(Texts(form.MenuPluginImage), QStringList{"Agrandir l'image"});
  EXPECT_EQ(Texts(form.MenuPluginImport), QStringList{"Nouveau document"});
  EXPECT_EQ(Texts(form.MenuPluginExport), QStringList{"Exporter en PNG..."});
  EXPECT_EQ(Texts(form.MenuPluginOutil), (QStringList{"Avec boîte", "Outil..."}));
  // "Négatif" comes before "Nouveau document" because French collation treats é as e; by character
  // code é would follow o. This is what the fixture's locale is for.
  EXPECT_EQ(Texts(form.MenuPluginAPropos), (QStringList{"Agrandir", "Avec boîte", "Echec", "Erreur", "Export PNG",
                                                        "Négatif", "Nouveau document", "Outil"}));
  EXPECT_TRUE(form.MenuSepPluginFichier->isVisible());
  EXPECT_TRUE(form.MenuPluginImport->menuAction()->isVisible());
  // Every plug-in has a button, its plain name as tool tip.
  ASSERT_EQ(form.ToolBar4->actions().size(), 8);
  // Positions 5 and 6 are those of the same names in the about menu: the bar follows the same
  // sorting.
  EXPECT_EQ(form.ToolBar4->actions()[5]->toolTip(), QStringLiteral("Négatif"));
  EXPECT_EQ(form.ToolBar4->actions()[6]->toolTip(), QStringLiteral("Nouveau document"));
  EXPECT_FALSE(Entry(form.MenuPluginFiltre, "&Inverser...")->icon().isNull());
  EXPECT_TRUE(form.PluginsLoaded);
  EXPECT_TRUE(form.MenuAffichageBarrePlugins->isChecked());

  // Without an image the filter is disabled as its sub-menu opens; the
  // import entry and the tool are not.
  emit form.MenuPluginFiltre->aboutToShow();
  EXPECT_FALSE(Entry(form.MenuPluginFiltre, "&Inverser...")->isEnabled());
  emit form.MenuPluginOutil->aboutToShow();
  EXPECT_TRUE(Entry(form.MenuPluginOutil, "Outil...")->isEnabled());
  // The bar has no opening signal like a menu's, so its buttons are refreshed through
  // UpdateCommands.
  form.UpdateCommands();
  EXPECT_FALSE(Button(form, "Négatif")->isEnabled());
  EXPECT_TRUE(Button(form, "Nouveau document")->isEnabled());
}

TEST(MainPlugins, NoPluginsSwitchAndUnknownButtonsKeepThingsHidden) {
  {
    // The inner scope destroys this window and its folder before the second one is built, since
    // PluginList() is shared by the whole program.
    TPluginProgram w({QStringLiteral("-noplugins")});
    EXPECT_FALSE(w.form->MenuPluginFiltre->menuAction()->isVisible());
    EXPECT_FALSE(w.form->MenuPluginAPropos->menuAction()->isVisible());
    EXPECT_FALSE(w.form->MenuPluginImport->menuAction()->isVisible());
    EXPECT_FALSE(w.form->MenuSepPluginOutil->isVisible());
    EXPECT_FALSE(w.form->MenuAffichageBarrePlugins->isChecked());
  }
  // Button keys that name no plug-in: no button, the bar off.
  TProgramFolder program("[Params]\nRunMulti=1\nSplashScreen=0\n[Plugins]\nPluginsBar=1\nPlugin1=missing.zrl\n"
                         "Plugin2=other.zrl\n");
  fs::create_directories(program.path + "Plugins");
  fs::copy_file(std::string(BRW_SAMPLE_PLUGINS) + "/invert.zrl", program.path + "Plugins/invert.zrl");
  TMainForm form({});
  // The plug-in is found, yet gets no button: once the settings hold button keys, those decide the
  // bar. In the test above there are no such keys and each plug-in has a button.
  EXPECT_EQ(PluginList().size(), 1u);
  EXPECT_TRUE(form.ToolBar4->actions().isEmpty());
  EXPECT_FALSE(form.MenuAffichageBarrePlugins->isChecked());
  // The window is never shown, so isVisible would be false in either case; isVisibleTo asks
  // whether the panel would appear along with the form.
  EXPECT_FALSE(form.PnlPlugins->isVisibleTo(&form));
}

TEST(MainPlugins, AFilterRunsInOneUndoStepAndRepeats) {
  TPluginProgram w;
  TMainForm& form = *w.form;
  TNewImgForm* doc = OpenAndShow(w.program, form, KnownPicture(5, 4), "known.png");
  ASSERT_NE(doc, nullptr);
  const TBitmap before = LayerCopy(*doc);
  const int items = doc->UndoList->Count();

  Choose(form.MenuPluginFiltre, "&Inverser...");
  // A reference to the live layer: the checks after Repeat, Undo and the button read the current
  // pixels through it.
  const TBitmap& layer = doc->Image->Document().Layers[0].Image;
  // 15 is 5 pixels of 3 bytes. Each byte b becomes 255 - b, so a second run restores it: 255 -
  // (255 - b) = b.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 15; ++x) ASSERT_EQ(layer.ScanLine(y)[x], 255 - before.ScanLine(y)[x]);
  ASSERT_EQ(doc->UndoList->Count(), items + 1);
  // The step's caption is the menu text without "&" and the dots.
  EXPECT_EQ(doc->UndoList->Current()->Caption, "Inverser");
  EXPECT_EQ(form.ModalLevel, 0);
  EXPECT_FALSE(IsPluginLoaded());
  EXPECT_EQ(w.Logged()["Level"], "4");
  EXPECT_EQ(w.Logged()["Language"], "French/Français");

  // Edit > Repeat runs it again: back to the picture, a second step.
  ASSERT_TRUE(form.RepeatEnabled());
  EXPECT_EQ(form.RepeatCaption(), "Répéter Inverser");
  form.RepeatLastOperation();
  {
    SCOPED_TRACE("repeated");
    ExpectSameBytes(layer, before);
  }
  EXPECT_EQ(doc->UndoList->Count(), items + 2);
  // Takes back the repeated run alone, so the layer is inverted again, which is also the state the
  // button run below starts from.
  form.Undo();
  for (int x = 0; x < 15; ++x) ASSERT_EQ(layer.ScanLine(0)[x], 255 - before.ScanLine(0)[x]);

  // From its bar button it is not registered for Repeat.
  form.LastFilter.Callback = nullptr;
  form.UpdateCommands();
  QAction* button = Button(form, "Négatif");
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(button->isEnabled());
  button->trigger();
  {
    SCOPED_TRACE("from the button");
    ExpectSameBytes(layer, before);
  }
  EXPECT_FALSE(form.LastFilter.Callback);
}

TEST(MainPlugins, AFailedOrThrowingRunLeavesTheDocumentAsItWas) {
  TPluginProgram w;
  TMainForm& form = *w.form;
  TNewImgForm* doc = OpenAndShow(w.program, form, KnownPicture(5, 4), "known.png");
  ASSERT_NE(doc, nullptr);
  const TBitmap before = LayerCopy(*doc);
  const int items = doc->UndoList->Count();
  // This plug-in reports failure without throwing: the layer and the history stay as they were and
  // no message appears, so the single message counted further down belongs to the throwing one.
  Choose(form.MenuPluginFiltre, "Echouer");
  ExpectSameBytes(doc->Image->Document().Layers[0].Image, before);
  EXPECT_EQ(doc->UndoList->Count(), items);
  EXPECT_TRUE(w.program.ui.Messages.empty());

  Choose(form.MenuPluginFiltre, "Erreur");
  ExpectSameBytes(doc->Image->Document().Layers[0].Image, before);
  EXPECT_EQ(doc->UndoList->Count(), items);
  // After an exception the run must still unwind completely: modal level, tool, loaded plug-in and
  // wait cursor, or the window would stay blocked for further commands.
  EXPECT_EQ(form.ModalLevel, 0);
  EXPECT_EQ(form.ToolDialog(), nullptr);
  EXPECT_FALSE(IsPluginLoaded());
  EXPECT_FALSE(QApplication::overrideCursor());
  ASSERT_EQ(w.program.ui.Messages.size(), 1u);
  EXPECT_EQ(w.program.ui.Messages[0].Msg, "sample failure");
  EXPECT_TRUE(form.IsIdle());
}

TEST(MainPlugins, AnImagePluginResizesAndUndoGivesTheSizeBack) {
  TPluginProgram w;
  TMainForm& form = *w.form;
  TNewImgForm* doc = OpenAndShow(w.program, form, KnownPicture(5, 4), "known.png");
  ASSERT_NE(doc, nullptr);
  const TBitmap before = LayerCopy(*doc);
  // Shown beforehand so that the check after the resize proves the selection gets hidden.
  doc->Selection->SetSelRect(TRect{1, 1, 4, 3});
  form.ShowSelection();
  Choose(form.MenuPluginImage, "Agrandir l'image");
  const TLayeredDocument& d = doc->Image->Document();
  EXPECT_EQ(d.Layers[0].Image.Width(), 7);
  EXPECT_EQ(d.Layers[0].Image.Height(), 5);
  // The last pixel of the new 7 x 5 size, outside the old 5 x 4 picture. TColor keeps red in the
  // low byte, so this is pure red.
  EXPECT_EQ(d.Layers[0].Image.GetPixelColor(6, 4), TColor(0x0000FF));
  EXPECT_FALSE(doc->Selection->Visible());
  EXPECT_EQ(d.CurrentLayerIndex, 0);
  EXPECT_FALSE(form.LastFilter.Callback) << "an image plug-in does not repeat";
  form.Undo();
  ExpectSameBytes(d.Layers[0].Image, before);
}

TEST(MainPlugins, ImportOpensADocumentAndExportReadsThePicture) {
  TPluginProgram w;
  TMainForm& form = *w.form;
  TNewImgForm* doc = OpenAndShow(w.program, form, KnownPicture(6, 3), "known.png");
  ASSERT_NE(doc, nullptr);
  // Exporting reads the picture and must add no undo step, which the count shows afterwards.
  const int items = doc->UndoList->Count();
  const std::string out = w.program.path + "exported.png";
  qputenv("BRW_SAMPLE_OUT", QByteArray::fromStdString(out));
  Choose(form.MenuPluginExport, "Exporter en PNG...");
  EXPECT_EQ(doc->UndoList->Count(), items);
  EXPECT_EQ(w.Logged()["HostGetImageBitmap"], "-1");
  QImage exported(QString::fromStdString(out));
  ASSERT_FALSE(exported.isNull());
  // QImage equality also depends on the pixel format, and a loaded PNG may arrive in another one,
  // so both sides are brought to RGB32.
  EXPECT_EQ(exported.convertToFormat(QImage::Format_RGB32), KnownPicture(6, 3));

  Choose(form.MenuPluginImport, "Nouveau document");
  ASSERT_EQ(DocumentList().size(), 2u);
  TNewImgForm* made = ActiveDocumentForm();
  ASSERT_NE(made, doc);
  EXPECT_EQ(made->Image->Document().Layers[0].Image.Width(), 4);
  EXPECT_EQ(made->Image->Document().Layers[0].Image.GetPixelColor(1, 1), TColor(10 | 20 << 8 | 30 << 16));
  EXPECT_EQ(w.Logged()["HostNewImageWindow"], "-1");
}

TEST(MainPlugins, AToolWindowTakesClicksAndRefusesASecondPlugin) {
  TPluginProgram w;
  TMainForm& form = *w.form;
  TNewImgForm* doc = OpenAndShow(w.program, form, KnownPicture(40, 30), "known.png");
  ASSERT_NE(doc, nullptr);
  ShowWholePicture(form, *doc);
  qputenv("BRW_SAMPLE_MODE", "2");
  bool checked = false;
  // Queued before Choose, because Choose returns once the tool window has closed; the timer fires
  // in the event loop that runs meanwhile.
  QTimer::singleShot(0, [&] {
    QWidget* sample = nullptr;
    Pump([&] {
      for (QWidget* t : QApplication::topLevelWidgets())
        if (t->objectName() == QLatin1String("SampleForm") && t->isVisible()) sample = t;
      return sample != nullptr;
    });
    if (!sample) return;
    EXPECT_TRUE(IsPluginLoaded());
    EXPECT_EQ(form.ToolDialog(), &form);
    EXPECT_EQ(form.PipetteDialog(), &form);
    EXPECT_FALSE(form.IsIdle());
    // A right click on the picture: the click, then its colour.
    ClickOnView(*doc, TPoint{12, 7}, Qt::RightButton);
    // A second plug-in is refused while this one waits.
    const int beeps = w.program.ui.Beeps;
    // Calls the handler directly, since Choose would stop at the disabled entry. The handler has
    // to refuse by itself, with one beep.
    form.PluginMenuItemClick(Entry(form.MenuPluginFiltre, "&Inverser..."));
    EXPECT_EQ(w.program.ui.Beeps, beeps + 1);
    emit form.MenuPluginFiltre->aboutToShow();
    EXPECT_FALSE(Entry(form.MenuPluginFiltre, "&Inverser...")->isEnabled());
    // The document refuses to close.
    EXPECT_FALSE(doc->SubWindow()->close());
    // Set after the last check, so the ASSERT below fails if the sample window was not found.
    // Closing the window then lets the waiting Choose return.
    checked = true;
    sample->close();
  });
  Choose(form.MenuPluginOutil, "Outil...");
  ASSERT_TRUE(checked);
  auto logged = w.Logged();
  EXPECT_EQ(logged["FormClosed"], "1");
  EXPECT_EQ(logged["SetPointClickX"], "12");
  EXPECT_EQ(logged["SetPointClickY"], "7");
  EXPECT_EQ(logged["SetPointClickButton"], "1");
  const QColor c = KnownPicture(40, 30).pixelColor(12, 7);
  // Red sits in the low byte: 127 + 152 * 256 + 105 * 65536 = 6920319.
  EXPECT_EQ(logged["SetColorPicker"], std::to_string(c.red() | c.green() << 8 | c.blue() << 16));
  EXPECT_EQ(form.ToolDialog(), nullptr);
  EXPECT_EQ(form.ModalLevel, 0);
  EXPECT_FALSE(IsPluginLoaded());
  // The palette shown and floating is the owner of the plug-in's windows.
  EXPECT_EQ(logged["Owner"], "1");
}

TEST(MainPlugins, AModalFormKeepsTheModalLevelUntilItCloses) {
  TPluginProgram w;
  TMainForm& form = *w.form;
  form.show();
  qputenv("BRW_SAMPLE_MODE", "0");
  // Starts at a value no run can leave, so a timer that never finds the form fails the comparison
  // with 2 below.
  int levelDuring = -1;
  QTimer::singleShot(0, [&] {
    QWidget* sample = nullptr;
    Pump([&] {
      for (QWidget* t : QApplication::topLevelWidgets())
        if (t->objectName() == QLatin1String("SampleForm") && t->isVisible()) sample = t;
      return sample != nullptr;
    });
    if (!sample) return;
    levelDuring = form.ModalLevel;
    EXPECT_EQ(sample->windowModality(), Qt::ApplicationModal);
    // Tab moves the focus between the form's two fields.
    auto* a = sample->findChild<QLineEdit*>(QStringLiteral("FieldA"));
    auto* b = sample->findChild<QLineEdit*>(QStringLiteral("FieldB"));
    // hasFocus is true only in the active window, so activation is awaited before Tab is sent.
    sample->activateWindow();
    QTest::qWaitForWindowActive(sample);
    a->setFocus();
    QTest::keyClick(a, Qt::Key_Tab);
    EXPECT_TRUE(b->hasFocus());
    sample->close();
  });
  Choose(form.MenuPluginOutil, "Outil...");
  EXPECT_EQ(levelDuring, 2) << "the run's level and the modal form's";
  EXPECT_EQ(form.ModalLevel, 0);
}

TEST(MainPlugins, AboutEntriesShowTheBoxOnlyWithoutTheirOwn) {
  TPluginProgram w;
  TMainForm& form = *w.form;
  form.show();
  bool boxShown = false;
  QTimer::singleShot(0, [&] {
    Pump([] { return QApplication::activeModalWidget() != nullptr; });
    auto* box = qobject_cast<TPlgDlgForm*>(QApplication::activeModalWidget());
    // Any other modal widget, or none, leaves boxShown false and the test fails below.
    if (!box) return;
    boxShown = true;
    EXPECT_EQ(box->LblCaption->text(), QStringLiteral("Négatif 1.2"));
    EXPECT_EQ(box->LblType->text(), QStringLiteral("Menu : Filtre/Module externe/Inverser"));
    // Ends the box's modal loop; Choose is waiting on it.
    box->accept();
  });
  Choose(form.MenuPluginAPropos, "Négatif");
  EXPECT_TRUE(boxShown);
  EXPECT_FALSE(IsPluginLoaded());
  // This plug-in shows its own about. No timer is queued here, so a program box would find nobody
  // to close it.
  Choose(form.MenuPluginAPropos, "Avec boîte");
  EXPECT_EQ(w.Logged()["About"], "1");
  EXPECT_EQ(form.ModalLevel, 0);
}

// ---- Callbacks on a real document ----------------------------------------------

namespace {

// A 3 x 1 grey plug-in bitmap of the three given values.
QImage GreyRow(uint8_t A, uint8_t B, uint8_t C) {
  // A line of 9 bytes is padded by QImage to 12; only the 9 pixel bytes are set here, and RowBytes
  // reads the same 9, so the padding never enters a comparison.
  QImage q(3, 1, QImage::Format_BGR888);
  const uint8_t v[3] = {A, B, C};
  for (int x = 0; x < 3; ++x) std::memset(q.scanLine(0) + 3 * x, v[x], 3);
  return q;
}

std::vector<int> RowBytes(const QImage& Q) {
  return std::vector<int>(Q.constScanLine(0), Q.constScanLine(0) + 3 * Q.width());
}

// A 3 x 1 layer above the background whose stored alpha is opaque, half and
// fully transparent, made current.
void AddLayerWithAlphaRow() {
  // Stored alpha runs opposite to the usual sense: 0 is opaque, 255 transparent. The layer goes to
  // the current document, so the picture under test must be the active one.
  TBitmap image, mask;
  NewBitmap24(image, 3, 1, clRed);
  NewBitmap24(mask, 3, 1, clBlack);
  const uint8_t alpha[3] = {0, 128, 255};
  for (int x = 0; x < 3; ++x) std::memset(mask.ScanLine(0) + 3 * x, alpha[x], 3);
  AddImageLayer("#1", image, &mask, 0, 0);
}

}  // namespace

// The selection mask handed to plug-ins takes the larger of the mask and the
// stored alpha (transparent pixels read as selected); the mask a plug-in
// sets is inverted and, relative to the layer, takes the larger of that and
// the alpha (transparent pixels come back outside).
TEST(MainPluginCallbacks, SelectionMasksFollowTheAlphaRuleBothWays) {
  TPictureWindow w(PlainPicture(3, 1));
  ASSERT_TRUE(w.doc);
  TPluginHostStruct s{};
  FillPluginHostStruct(&s, 4);
  TSelectionControl& sel = *w.doc->Selection;

  // Filled with 7, a value no expected result contains, so bytes the call left unwritten would be
  // noticed.
  QImage got = GreyRow(7, 7, 7);
  ASSERT_EQ(s.HostGetSelectionMask(&got), BRW_TRUE);
  EXPECT_EQ(RowBytes(got), std::vector<int>(9, 255)) << "no selection shown: all selected";

  AddLayerWithAlphaRow();
  w.form.SetSelectionShape(ssRect, false, 1);
  // Right and bottom are exclusive, so this selects just pixel 0. The larger of mask (255, 0, 0)
  // and alpha (0, 128, 255) gives 255, 128, 255.
  sel.SetSelRect(TRect{0, 0, 1, 1});
  w.form.ShowSelection();
  got = GreyRow(7, 7, 7);
  ASSERT_EQ(s.HostGetSelectionMask(&got), BRW_TRUE);
  EXPECT_EQ(RowBytes(got), (std::vector<int>{255, 255, 255, 128, 128, 128, 255, 255, 255}));
  // Four pixels wide against a picture of three: a bitmap of another size is refused.
  QImage wider(4, 1, QImage::Format_BGR888);
  EXPECT_EQ(s.HostGetSelectionMask(&wider), BRW_FALSE);

  // The full mask inverts to 0, 0, 0, where 0 means selected. Taken as it is, that covers three
  // pixels; relative to the layer, the larger with the alpha is 0, 128, 255, so the transparent
  // pixel drops out and the half transparent one stays in.
  struct TCase {
    int LayerRelative;
    TRect Expected;
  } cases[] = {{0, TRect{0, 0, 3, 1}}, {1, TRect{0, 0, 2, 1}}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.LayerRelative);
    // Made anew for each case because the call overwrites the bitmap it is given.
    QImage all = GreyRow(255, 255, 255);
    ASSERT_EQ(s.HostSetSelectionMask(&all, c.LayerRelative), BRW_TRUE);
    EXPECT_EQ(RowBytes(all), std::vector<int>(9, 0)) << "inverted in place";
    EXPECT_TRUE(sel.Visible());
    EXPECT_EQ(sel.Shape(), ssBitmap);
    EXPECT_EQ(sel.SelRect(), c.Expected);
  }
  // Nothing selected: the selection is hidden and the call fails.
  QImage none = GreyRow(0, 0, 0);
  EXPECT_EQ(s.HostSetSelectionMask(&none, 0), BRW_FALSE);
  EXPECT_FALSE(sel.Visible());
  // Only the transparent pixel selected, relative to the layer: nothing left.
  QImage onlyTransparent = GreyRow(0, 0, 255);
  EXPECT_EQ(s.HostSetSelectionMask(&onlyTransparent, 1), BRW_FALSE);
  EXPECT_FALSE(sel.Visible());
}

namespace {

// What the callback saw, and how it should behave: Answer is what it returns, with 0 ending the
// walk, and During is an optional action run inside it.
struct TEnumSeen {
  std::vector<std::pair<int, int>> Sizes;
  int32_t Answer = 1;
  std::function<void()> During;
};
// The callback is a plain function without a context argument, so it reaches the test's record
// through this pointer, which must be set before an enumeration starts.
TEnumSeen* EnumSeen = nullptr;

int32_t RecordDocument(const char* Name, int32_t W, int32_t H, int32_t, int32_t) {
  EXPECT_NE(Name, nullptr);
  EnumSeen->Sizes.emplace_back(W, H);
  // Emptied before it is called, so the action runs once although the callback is entered for each
  // document.
  if (EnumSeen->During) std::exchange(EnumSeen->During, nullptr)();
  return EnumSeen->Answer;
}

}  // namespace

TEST(MainPluginCallbacks, DocumentListWalksASnapshotAndStopsOnZero) {
  TPictureWindow w(PlainPicture(10, 5));
  ASSERT_TRUE(w.doc);
  ASSERT_TRUE(OpenPicture(w.program, w.form, PlainPicture(20, 6), "b.png"));
  ASSERT_TRUE(OpenPicture(w.program, w.form, PlainPicture(30, 7), "c.png"));
  TPluginHostStruct s{};
  FillPluginHostStruct(&s, 4);
  TEnumSeen seen;
  EnumSeen = &seen;

  EXPECT_EQ(s.HostEnumDocuments(&RecordDocument), BRW_TRUE);
  std::vector<std::pair<int, int>> sizes = seen.Sizes;
  // Sorted first, so the test does not depend on the order in which documents are walked.
  std::sort(sizes.begin(), sizes.end());
  EXPECT_EQ(sizes, (std::vector<std::pair<int, int>>{{10, 5}, {20, 6}, {30, 7}}));

  // Assigning a fresh value keeps the address, so EnumSeen still points at seen.
  seen = TEnumSeen{};
  seen.Answer = 0;
  EXPECT_EQ(s.HostEnumDocuments(&RecordDocument), BRW_FALSE);
  EXPECT_EQ(seen.Sizes.size(), 1u) << "the walk stops at the first zero";

  // A document opened from inside the function is not walked this time,
  // and the walk goes on safely over the others.
  seen = TEnumSeen{};
  // The fourth document appears during the first callback: this walk still reports 3, the next one
  // 4.
  seen.During = [&] { OpenPicture(w.program, w.form, PlainPicture(40, 8), "d.png"); };
  EXPECT_EQ(s.HostEnumDocuments(&RecordDocument), BRW_TRUE);
  EXPECT_EQ(seen.Sizes.size(), 3u);
  seen = TEnumSeen{};
  EXPECT_EQ(s.HostEnumDocuments(&RecordDocument), BRW_TRUE);
  EXPECT_EQ(seen.Sizes.size(), 4u);
  // seen is a local, so the pointer is cleared before it goes out of scope.
  EnumSeen = nullptr;
}
