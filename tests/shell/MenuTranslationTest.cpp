// The translation tables against the real main window, tool palette and
// image browser; the hints made from menu captions; the derived texts.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

#include <QApplication>
#include <QMenuBar>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "MainWindowDriving.h"
#include "ProgramFolder.h"
#include "document/tools/Outils.h"
#include "platform/core/Texts.h"
#include "shell/Explore.h"
#include "shell/MainForm.h"
#include "controls/FoncUtils.h"
#include "shell/MainTranslation.h"

namespace {

// Checks how translated texts reach the menus, tool-bar hints, tool palette and image browser, and
// how some texts are derived from others. The texts and the TranslationLoaded flag are globals
// shared by the whole process, so this guard resets them before and after a test, and one test's
// language cannot leak into the next. Most tests play the library by setting the flag and the
// texts by hand, then run the translation and read captions and hints back by object name. The
// last test instead puts a real library file beside the program and runs a whole user session with
// and without it.
struct TextsReset {
  TextsReset() { ResetTextsForTesting(); }
  ~TextsReset() { ResetTextsForTesting(); }
};

std::string Text(const QAction* A) { return A ? A->text().toStdString() : "<none>"; }
std::string Hint(const QObject* B) { return B ? ButtonHint(B).toStdString() : "<none>"; }

class MenuTranslation : public ::testing::Test {
 protected:
  // Declared first on purpose: members are built in this order and destroyed in reverse, so the
  // texts are reset before the main window reads them and again after it is gone.
  TextsReset reset;
  TProgramFolder program;
  TMainForm form{{QStringLiteral("-noplugins")}};

  // A new lookup for each call, so an object that a test adds to the window later can be found as
  // well.
  TObjectNames Objects() { return TObjectNames(&form); }
  QAction* Item(const char* Name) { return Objects().Action(Name); }
  QObject* Button(const char* Name) { return Objects().Object(Name); }
  // The translation of the start-up, run again on the window as it is.
  void Translate() {
    const TObjectNames objects(&form);
    // The order matters: the derived texts come first, and the hints last, because they are made
    // from the menu captions. Hints set before TranslateMainMenus would still carry the old
    // captions.
    DeriveTranslatedTexts();
    TranslateMainMenus(objects);
    TranslatePopupMenus(objects);
    SetMainToolbarHints(form, objects);
  }
};

// Gathers every missing name over all the tables before judging, so one run lists them all instead
// of stopping at the first.
TEST_F(MenuTranslation, EveryNameOfTheTablesIsAnObjectOfTheRealWindows) {
  std::vector<std::string> missing;
  const TObjectNames objects(&form);
  size_t rows = 0;
  for (const TTranslationTable& t : MainMenuTables()) {
    rows += t.Count;
    for (size_t i = 0; i < t.Count; ++i)
      if (!objects.Has(t.Rows[i].Name)) missing.emplace_back(t.Rows[i].Name);
  }
  // The row counts are fixed numbers: adding or removing a table row means changing the matching
  // count here, so a row cannot vanish unnoticed.
  EXPECT_EQ(rows, 394u);
  EXPECT_EQ(PopupMenuTable().Count, 82u);
  for (size_t i = 0; i < PopupMenuTable().Count; ++i)
    if (!objects.Has(PopupMenuTable().Rows[i].Name)) missing.emplace_back(PopupMenuTable().Rows[i].Name);
  for (const char* b : MainToolbarHintButtons())
    if (!objects.Has(b)) missing.emplace_back(b);

  form.show();
  form.ShowToolPalette();
  ASSERT_TRUE(OutilsForm);
  // The palette's and the browser's buttons are looked up from their own windows, and those exist
  // for this test once they have been shown.
  const TObjectNames palette(OutilsForm);
  for (const char* b : ToolPaletteHintButtons())
    if (!palette.Has(b)) missing.push_back(std::string("palette ") + b);

  form.ShowImageBrowser(true);
  ASSERT_TRUE(form.ExplorForm);
  const TObjectNames browser(form.ExplorForm);
  EXPECT_EQ(ExplorerMenuTable().Count, 29u);
  for (size_t i = 0; i < ExplorerMenuTable().Count; ++i)
    if (!browser.Has(ExplorerMenuTable().Rows[i].Name))
      missing.push_back(std::string("browser ") + ExplorerMenuTable().Rows[i].Name);
  for (const char* b : ExplorerHintButtons())
    if (!browser.Has(b)) missing.push_back(std::string("browser ") + b);

  // A name may stand in several tables; sorting first brings equal names together, which
  // std::unique needs to drop the repeats.
  std::sort(missing.begin(), missing.end());
  missing.erase(std::unique(missing.begin(), missing.end()), missing.end());
  std::string report;
  for (const std::string& m : missing) report += "  \"" + m + "\",\n";
  EXPECT_EQ(report, "") << "names of the tables the windows lack";
}

TEST_F(MenuTranslation, WithoutALibraryMenusKeepTheirTextsAndHintsComeFromTheFrenchCaptions) {
  EXPECT_FALSE(TranslationLoaded);
  EXPECT_EQ(Text(Item("MenuFichierOuvrir")), "&Ouvrir...");
  EXPECT_EQ(Text(Item("MenuFichier")), "&Fichier");
  // The zoom buttons take a fixed key (a bar's button added here when the
  // bar does not have it yet).
  if (!Button("BtnZoomPlus")) form.ToolBar1->addAction(QStringLiteral("x"))->setObjectName(QStringLiteral("BtnZoomPlus"));
  // The hints are set again because a button added just above did not exist when the window
  // started up.
  SetMainToolbarHints(form, Objects());
  EXPECT_EQ(Hint(Button("BtnZoomPlus")), "Zoom avant [+]");
  EXPECT_EQ(Hint(Button("BtnZoomPlus")), form.MenuCaptionText(Item("MenuZoomAvant")) + " [+]");
  if (QObject* b = Button("BtnCopier")) EXPECT_EQ(Hint(b), "Copier [Ctrl+C]");
  // The quick-adjust pairs from the Adjust menu's captions.
  EXPECT_EQ(Hint(Button("BtnLumMoins")), "Luminosité (-)");
  EXPECT_EQ(Hint(Button("BtnCtrPlus")), "Contraste (+)");
  EXPECT_EQ(Hint(Button("BtnColMoins")), "Saturation (-)");
  EXPECT_EQ(Hint(Button("BtnGamPlus")), "Correction gamma (+)");
  // Nothing is derived without a library.
  EXPECT_EQ(DerivedHueLabel, "");
  // The noise format keeps its French default here, unlike the hue label, which stays empty until
  // a library is loaded.
  EXPECT_EQ(DerivedNoiseFormat, "Bruit : %d");
}

TEST_F(MenuTranslation, ALibrarysTextsGoOnTheItemsInTheirForms) {
  // The flag is set by hand, so no library file is needed; the texts assigned below stand for what
  // one would supply.
  TranslationLoaded = true;
  GetTrMnuFile = "&File";
  GetTrMnuOpen = "&Ouvrir...";       // a dialog caption already marked
  GetTrMnuSaveAs = "save as:";       // made plain, first letter up
  GetTrMnuSymVert = "Flip vertical";  // the layer's horizontal mirror
  GetTrMnuSymHorz = "Flip horizontal";
  GetTrMnuSelTriangle2 = "Right triangle";
  GetTrMnuSelTriangle3 = "Triangle three";
  GetTrMnuSelEllipse = "Ellipse";
  GetTrMnuText = "Text";
  GetTrMnuFullScreen = "Full screen";
  GetTrLblDiaporama = "Slide show";
  GetTrMnuCharcoal = "Charcoal";
  GetTrMnuBlood = "Sanguine";
  GetTrLblContour = "contour";
  GetTrMnuFilter = "Filter";
  GetTrMnuTransform = "Transform";
  GetTrMnuNew = "New";
  GetTrMnuImageSize = "Image size";
  GetTrLblStepAuto = "<Auto step>";
  Translate();

  // The expected captions show what is added to a plain text: "contour" gets a capital, " 3D" and
  // the dots to become "Contour 3D...", while the composites join two texts with " / ".
  const struct {
    const char* item;
    const char* caption;
  } cases[] = {
      {"MenuFichier", "&File"},                       // a copy keeps its mnemonic
      {"MenuFichierOuvrir", "Ouvrir..."},             // exactly one "...", no "&"
      {"MenuFichierEnregistrerSous", "Save as..."},
      {"MenuCalqueSymHoriz", "Flip vertical"},        // the deliberate cross-mappings
      {"MenuCalqueSymVert", "Flip horizontal"},
      {"MenuSelTriangle2", "Triangle three"},
      {"MenuSelTriangle3", "Right triangle"},
      {"MenuFiltreEllipse", "Ellipse"},
      {"MenuTexte", "Text..."},
      {"MenuZoomPe", "Full screen / Slide show"},     // the composites
      {"MenuFiltreFusain", "Charcoal / Sanguine..."},
      {"MenuFiltreCtr3D", "Contour 3D..."},
      {"Menu8bfFiltre", "Filter 8BF"},
      {"PopFormOuvrir", "Ouvrir..."},                 // a popup's own item
      {"PopSelTransform", "Transform"},               // a popup's sub-menu
      {"PopImgRedim", "Image size..."},               // the image popup's size dialogs
      {"PopZoomAuto", "<Auto step>"},                 // the zoom box's first entry
  };
  // A row whose item is not found is skipped, so it checks a caption just where the window has
  // that item.
  for (const auto& c : cases)
    if (QAction* a = Item(c.item)) EXPECT_EQ(Text(a), c.caption) << c.item;
  // A sub-menu carries the text on its title and its menu action alike.
  QMenu* transform = Objects().Menu("MenuSelTransform");
  ASSERT_TRUE(transform);
  EXPECT_EQ(transform->title().toStdString(), "Transform");
  EXPECT_EQ(Text(transform->menuAction()), "Transform");
  // Copies of main-menu items in the popups follow their originals.
  if (QMenu* popTransform = Objects().Menu("PopSelTransform")) {
    ASSERT_FALSE(popTransform->actions().isEmpty());
    // This is the text MenuCalqueSymHoriz received above from GetTrMnuSymVert, so the copy keeps
    // the crossed naming of its original.
    EXPECT_EQ(Text(popTransform->actions().first()), "Flip vertical");
  }
  // The tool-bar hints follow the translated captions.
  if (QObject* b = Button("BtnText")) EXPECT_EQ(Hint(b).rfind("Text", 0), 0u) << Hint(b);
  EXPECT_EQ(Hint(Button("BtnNew")), "New [Ctrl+N]");
  // The hint takes the plain caption: "Image size" has neither the dots of the menu item nor a key
  // in brackets, as this button shows no shortcut.
  EXPECT_EQ(Hint(Button("BtnRedim")), "Image size");
}

TEST_F(MenuTranslation, QuickAdjustHintsSplitTheTranslatedCaptionsAtTheirSlash) {
  TranslationLoaded = true;
  const struct {
    const char* bc;
    const char* hs;
    const char* lumMinus;
    const char* ctrPlus;
    const char* colMinus;
  } cases[] = {
      {"Brightness / Contrast", "Hue/Saturation", "Brightness (-)", "Contrast (+)", "Saturation (-)"},
      // Without "/": nothing before it, the whole caption after it.
      {"Brightness", "Hue and saturation", " (-)", "Brightness (+)", "Hue and saturation (-)"},
  };
  // Both rows run on the same window, so the second Translate must replace the hints of the first
  // and not add to them.
  for (const auto& c : cases) {
    GetTrMnuBC = c.bc;
    GetTrMnuHS = c.hs;
    GetTrMnuGamma = "Gamma correction";
    Translate();
    // The part before the slash names the Lum buttons, the part after it the Ctr buttons, and the
    // blanks round the slash are dropped. From "Hue/Saturation" the Col buttons take the second
    // part.
    EXPECT_EQ(Hint(Button("BtnLumMoins")), c.lumMinus) << c.bc;
    // Turns the expected "(-)" into "(+)" by replacing the last character but one: "Brightness
    // (-)" has 14 characters, and the one at index 12 is the minus.
    EXPECT_EQ(Hint(Button("BtnLumPlus")), std::string(c.lumMinus).replace(std::string(c.lumMinus).size() - 2, 1, "+"));
    EXPECT_EQ(Hint(Button("BtnCtrPlus")), c.ctrPlus) << c.bc;
    EXPECT_EQ(Hint(Button("BtnColMoins")), c.colMinus) << c.hs;
    EXPECT_EQ(Hint(Button("BtnGamMoins")), "Gamma correction (-)");
  }
}

TEST_F(MenuTranslation, ShortcutSuffixesUseTheLibrarysKeyNames) {
  TranslationLoaded = true;
  // The key name brings its own plus sign, so "Strg+" followed by the letter C gives "[Strg+C]"
  // with nothing put between them.
  GetMnuCtrl = "Strg+";
  GetTrMnuCopy = "Kopieren";
  Translate();
  QObject* copy = Button("BtnCopier");
  ASSERT_TRUE(copy);
  EXPECT_EQ(Hint(copy), "Kopieren [Strg+C]");
  // The command-state update writes the same texts back.
  form.UpdateSelectionButtonHint(false);
  QObject* selection = Button("BtnSelection");
  ASSERT_TRUE(selection);
  // Looks just for the start of the suffix, which leaves the letters that follow it open.
  EXPECT_NE(Hint(selection).find("[Strg+"), std::string::npos) << Hint(selection);
}

TEST(DerivedTexts, FollowTheLibrarysTexts) {
  TextsReset reset;
  // The flag alone, with no text replaced, makes the derivation work on the French defaults; that
  // is why the hue label is "Teinte" here but empty when no library is loaded.
  TranslationLoaded = true;
  DeriveTranslatedTexts();
  EXPECT_EQ(DerivedHueLabel, "Teinte");
  EXPECT_EQ(DerivedSaturationLabel, "Saturation");
  EXPECT_EQ(DerivedAmountPercentFormat, "Quantité : %d%%");
  EXPECT_EQ(DerivedDateLabel, "Date");

  // Each row sets one source text and reads one result through pointers to the globals. The date
  // label comes from the sixth part between "\r" marks: "Data : %s" is cut at the blank,
  // "Datum:%s" has none and stays whole. In "Rumore 5%" the percent is doubled, because the result
  // is itself a format. The last row has the same string as source and result, as that text is
  // rewritten in place.
  const struct {
    const char* name;
    std::string* text;
    const char* value;
    const std::string* derived;
    const char* expected;
  } cases[] = {
      {"web palette", &GetTrLblWindows256, "Windows 256 colori", &DerivedWebPaletteLabel, "Web 216 colori"},
      {"web palette, any case", &GetTrLblWindows256, "Palette WINDOWS (256)", &DerivedWebPaletteLabel,
       "Palette Web (216)"},
      {"five lines", &GetTrFmtExploreProperties, "a\rb\rc\rd\re", &DerivedDateLabel, ""},
      {"sixth line without blank", &GetTrFmtExploreProperties, "a\rb\rc\rd\re\rDatum:%s\rx", &DerivedDateLabel,
       "Datum:%s"},
      {"sixth line with blank", &GetTrFmtExploreProperties, "1\r2\r3\r4\r5\rData : %s", &DerivedDateLabel, "Data"},
      {"hue without colon", &GetTrFmtHue, "Hue %d", &DerivedHueLabel, ""},
      {"hue", &GetTrFmtHue, " Hue : %d", &DerivedHueLabel, "Hue"},
      {"noise with a percent", &GetTrMnuNoise, "Rumore 5%", &DerivedNoiseFormat, "Rumore 5%% : %d"},
      {"amount", &GetTrFmtAmount, "Amount: %d", &DerivedAmountPercentFormat, "Amount: %d%%"},
      {"exif", &GetTrLblPreserveExif, "Keep Exif data", &GetTrLblPreserveExif, "Keep EXIF/IPTC data"},
  };
  for (const auto& c : cases) {
    // The reset removes the previous row's text, so rows cannot affect one another. The flag has
    // to be set again after it and before the derivation.
    ResetTextsForTesting();
    TranslationLoaded = true;
    *c.text = c.value;
    DeriveTranslatedTexts();
    EXPECT_EQ(*c.derived, c.expected) << c.name;
  }
}

TEST_F(MenuTranslation, ThePaletteAndTheBrowserTakeTheirHintsAtCreation) {
  form.show();
  form.ShowToolPalette();
  // Nothing here calls Translate: the palette and the browser must have set their hints by
  // themselves when they were created.
  ASSERT_TRUE(OutilsForm);
  const TObjectNames palette(OutilsForm);
  // Without a library: the design hints with their keys, the selection
  // buttons named after the main menu's items.
  EXPECT_EQ(Hint(palette.Object("BtnPipette")), "Outil Pipette [K]");
  EXPECT_EQ(Hint(palette.Object("BtnSel")), "Outil Sélection [A..J]");
  EXPECT_EQ(Hint(palette.Object("TB0")), form.MenuCaptionText(Item("MenuSelRect")) + " [A]");
  // The key letters do not follow the button numbers: TB10 has F, while TB5 has I.
  EXPECT_EQ(Hint(palette.Object("TB10")), form.MenuCaptionText(Item("MenuSelTriangle3")) + " [F]");
  EXPECT_EQ(Hint(palette.Object("TB5")), GetTrMnuSelLasso + " [I]");
  EXPECT_EQ(Hint(palette.Object("TBSymHorz")), form.MenuCaptionText(Item("MenuImageSymVerti")));

  form.ShowImageBrowser(true);
  ASSERT_TRUE(form.ExplorForm);
  const TObjectNames browser(form.ExplorForm);
  EXPECT_EQ(Text(browser.Action("MenuExploreDir")), "Un dossier...");
  // The dots of the caption "Un dossier..." are left out when it becomes the second half of a
  // hint.
  EXPECT_EQ(Hint(browser.Object("BtnDir")), "Explorer / Un dossier");
  EXPECT_EQ(Hint(browser.Object("BtnMotif")), "Explorer / Le dossier des motifs");
  EXPECT_EQ(Hint(browser.Object("BtnMenu")), "Options");
}

TEST(MenuTranslationWithLibrary, ThePaletteAndTheBrowserTranslateThemselves) {
  TextsReset reset;
  TProgramFolder program;
  TMainForm form({QStringLiteral("-noplugins")});
  // Set after the main window is built but before the palette and the browser are shown, so those
  // two are created with the library's texts while the main window keeps its French ones.
  TranslationLoaded = true;
  GetTrHntPipetteTool = "Eyedropper";
  GetTrMnuExplore = "Browse";
  GetTrMnuExpDir = "a folder";
  GetTrMnuOptions = "Settings";
  GetTrMnuImage = "Picture";  // an empty one would leave the French caption
  form.show();
  form.ShowToolPalette();
  ASSERT_TRUE(OutilsForm);
  EXPECT_EQ(Hint(TObjectNames(OutilsForm).Object("BtnPipette")), "Eyedropper [K]");
  form.ShowImageBrowser(true);
  ASSERT_TRUE(form.ExplorForm);
  const TObjectNames browser(form.ExplorForm);
  EXPECT_EQ(Text(browser.Action("MenuExploreDir")), "A folder...");
  EXPECT_EQ(Hint(browser.Object("BtnDir")), "Browse / A folder");
  EXPECT_EQ(Hint(browser.Object("BtnMenu")), "Settings");
  // The browser's own "Image" and "Filtre" stay apart from the main menus'.
  EXPECT_EQ(Text(browser.Action("MenuImage")), GetTrMnuImage);
  // Both windows have an object named MenuImage, so the lookup must start from the right window.
  // The main window was built before the flag was set and is not translated again, hence the
  // French caption.
  EXPECT_EQ(Text(TObjectNames(&form).Action("MenuImage")), "&Image");
}


// Holds copies of the texts, since RunSession's main window is destroyed before the caller
// compares them. A session that stopped early keeps empty strings and zero items.
struct TSession {
  std::vector<std::string> emptyItems;
  std::string file, filter, filter8bf, copyHint, zoomHint, refusal, paletteHint, browserHint;
  size_t items = 0;
};

// The user's session: the program starts in the given program folder, a
// picture is opened, every menu is opened, a command that refuses is run, a
// tool-bar button's hint is read, the palette and the browser are shown.
TSession RunSession(TProgramFolder& Program) {
  TSession s;
  TMainForm form({QStringLiteral("-noplugins")});
  form.resize(1000, 760);
  // When the picture or the palette is missing, the helper has already recorded the failure, so an
  // empty session is enough of an answer.
  if (!OpenAndShow(Program, form, PlainPicture(64, 48))) return s;
  std::vector<QAction*> items;
  for (QAction* top : form.menuBar()->actions())
    if (top->menu() && top->isVisible()) CollectMenuItems(top->menu(), items);
  s.items = items.size();
  // An item counts as empty when nothing is left of its caption once it is made plain, so a text
  // holding nothing but a mnemonic mark would be caught too.
  for (QAction* a : items)
    if (CaptionToPlainText(a->text().toStdString()).empty()) s.emptyItems.push_back(a->objectName().toStdString());
  const TObjectNames objects(&form);
  s.file = Text(objects.Action("MenuFichier"));
  s.filter = Text(objects.Action("MenuFiltre"));
  s.filter8bf = CaptionToPlainText(Text(objects.Action("Menu8bfFiltre")));  // as the menu shows it
  s.copyHint = Hint(objects.Object("BtnCopier"));
  s.zoomHint = Hint(objects.Object("BtnZoomPlus"));
  // Nothing to crop on a plain picture: the command says so.
  Program.ui.Messages.clear();
  if (QAction* crop = objects.Action("MenuImageRecadrerAuto")) crop->trigger();
  // The messages were cleared just before the command, so the last one can come from nothing
  // earlier in the session.
  if (!Program.ui.Messages.empty()) s.refusal = Program.ui.Messages.back().Msg;
  // OutilsForm cannot be null here, because OpenAndShow answers a document only when the palette
  // exists.
  s.paletteHint = Hint(TObjectNames(OutilsForm).Object("BtnPipette"));
  form.ShowImageBrowser(true);
  if (form.ExplorForm) s.browserHint = Hint(TObjectNames(form.ExplorForm).Object("BtnDir"));
  // The document windows are deleted while the main window still exists; it goes away itself when
  // the function returns.
  CloseDocuments();
  return s;
}

TEST(MenuTranslationSession, TheEnglishLibraryBesideTheProgramSpeaksOnEveryMenuAndWithoutItFrenchComesBack) {
  {
    TextsReset reset;
    TProgramFolder program;
    // The file must be in place before RunSession builds the main window, for nothing in this test
    // sets TranslationLoaded or a text by hand.
    std::filesystem::copy_file(BRW_ENGLISH_PLG, program.path + "KestraEN.plg");
    const TSession s = RunSession(program);
    EXPECT_TRUE(TranslationLoaded);
    // A lower bound that gives the next check its meaning: with no items collected, the list of
    // empty ones would be empty as well.
    EXPECT_GT(s.items, 300u);
    // The message after << is evaluated just when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(s.emptyItems.empty()) << "first empty item: " << s.emptyItems.front();
    EXPECT_EQ(s.file, "&File");
    EXPECT_EQ(s.filter, "Filte&r");
    EXPECT_EQ(s.filter8bf, "Filter 8BF");
    EXPECT_EQ(s.copyHint, "Copy [Ctrl+C]");
    EXPECT_EQ(s.refusal, "Edge detection failed!");
    EXPECT_EQ(s.paletteHint, "Color picker [K]");
    EXPECT_EQ(s.browserHint, "Browse / A folder");
  }
  {
    // Runs in the same process after the English session, with a new folder that has no library,
    // so the French texts below also show that nothing English was left behind.
    TextsReset reset;
    TProgramFolder program;
    const TSession s = RunSession(program);
    EXPECT_FALSE(TranslationLoaded);
    EXPECT_TRUE(s.emptyItems.empty()) << "first empty item: " << s.emptyItems.front();
    EXPECT_EQ(s.file, "&Fichier");
    EXPECT_EQ(s.filter, "F&iltre");
    EXPECT_EQ(s.filter8bf, "Filtre 8BF");
    EXPECT_EQ(s.copyHint, "Copier [Ctrl+C]");
    EXPECT_EQ(s.refusal, GetTrDlgMain3);
    EXPECT_EQ(s.paletteHint, "Outil Pipette [K]");
    EXPECT_EQ(s.browserHint, "Explorer / Un dossier");
  }
}

}  // namespace
