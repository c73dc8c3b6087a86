// The program's texts read from their variables: the forms on a real main
// window take their translated texts when a translation is loaded, and a
// changed variable changes what the user sees everywhere it shows.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <map>

#include "MainWindowDriving.h"
#include "controls/ColorEditor.h"
#include "controls/MyMsgDlg.h"
#include "document/model/LayeredDocument.h"
#include "document/tools/Outils.h"
#include "document/tools/OutilsTexts.h"
#include "document/window/ImgForm.h"
#include "platform/core/Texts.h"
#include "shell/DirForm.h"
#include "shell/HistoForm.h"
#include "shell/MainForm.h"

namespace {

// Texts changed by a test come back to their built-in values.
struct TTextsChanged {
  TTextsChanged() { ResetTextsForTesting(); }
  ~TTextsChanged() { ResetTextsForTesting(); }
};

QString Q(const std::string& S) { return QString::fromStdString(S); }

}  // namespace

TEST(TextTable, TheHistoryWindowAndTheFolderDialogTakeTheirTextsWithATranslation) {
  TTextsChanged texts;
  {
    TProgramFolder program;
    TMainForm form{{QStringLiteral("-noplugins")}};
    TDirForm plain;
    EXPECT_EQ(plain.BOk->text(), QStringLiteral("Ok"));
    THistoForm plainHisto(form);
    EXPECT_EQ(plainHisto.NoneText, "<Aucun>");
  }
  GetTrBtnOk = "[ok]";
  GetTrBtnCancel = "[cancel]";
  GetTrMnuCopy = "[copy]";
  GetTrLblNone = "[none]";
  TranslationLoaded = true;
  TProgramFolder program;
  TMainForm form{{QStringLiteral("-noplugins")}};
  form.MenuEditionHistoriques->setText(QStringLiteral("&History..."));
  THistoForm histo(form);
  const std::pair<QString, QString> histoWant[] = {
      {histo.BOk->text(), "[ok]"}, {histo.BCopy->text(), "[copy]"}, {histo.windowTitle(), "History"}};
  for (const auto& [got, want] : histoWant) EXPECT_EQ(got, want);
  EXPECT_EQ(histo.NoneText, "<[none]>");
  TDirForm dir;
  EXPECT_EQ(dir.BOk->text(), QStringLiteral("[ok]"));
  EXPECT_EQ(dir.BAnnuler->text(), QStringLiteral("[cancel]"));
}

TEST(TextTable, ThePaletteTakesItsWordsFromTheTableWithATranslation) {
  TTextsChanged texts;
  // Every variable the palette's tables name gets a marker of its own.
  std::map<const std::string*, std::string> markers;
  for (const TPaletteWord& w : PaletteControlWords()) markers[w.Text] = std::string("<") + w.Design + ">";
  for (const char* popup : {"PopDessin", "PopArt", "PopLayerMode", "PopFileBrush"})
    for (const std::string* t : PalettePopupWords(popup))
      if (t) markers[t] = "#" + std::to_string(markers.size());
  for (auto& [variable, marker] : markers) *const_cast<std::string*>(variable) = marker;
  TranslationLoaded = true;
  TPictureWindow window(PlainPicture(40, 30));
  ASSERT_TRUE(window.doc);
  ASSERT_TRUE(OutilsForm);
  TOutilsForm& palette = *OutilsForm;

  // Each design caption of the table is gone from the pages, its marker shows.
  int shown = 0;
  for (QWidget* page : palette.NbkOptions->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    for (QLabel* l : page->findChildren<QLabel*>()) {
      for (const TPaletteWord& w : PaletteControlWords()) EXPECT_NE(l->text(), QString::fromUtf8(w.Design));
      if (l->text().startsWith('<')) ++shown;
    }
    for (QAbstractButton* b : page->findChildren<QAbstractButton*>()) {
      for (const TPaletteWord& w : PaletteControlWords()) EXPECT_NE(b->text(), QString::fromUtf8(w.Design));
      if (b->text().startsWith('<')) ++shown;
    }
  }
  EXPECT_GE(shown, 30);
  EXPECT_EQ(palette.CBFade->text(), Q("<Atténuer>"));
  EXPECT_EQ(palette.CBVisible->text(), Q("<Visible>"));
  for (QMenu* popup : {palette.PopDessin, palette.PopArt, palette.PopLayerMode, palette.PopFileBrush}) {
    const auto& words = PalettePopupWords(popup->objectName().toLatin1().constData());
    ASSERT_FALSE(words.empty()) << popup->objectName().toStdString();
    for (size_t i = 0; i < words.size(); ++i) {
      if (!words[i]) continue;
      EXPECT_EQ(popup->actions()[int(i)]->text(), Q(*words[i])) << popup->objectName().toStdString();
    }
  }
  EXPECT_EQ(palette.PopDessin->actions()[4]->text(), QStringLiteral("3D"));  // no word of its own
}

TEST(TextTable, WithoutATranslationThePaletteKeepsItsFrenchCaptions) {
  TTextsChanged texts;
  GetTrMnuFade = "changed";
  TPictureWindow window(PlainPicture(40, 30));
  ASSERT_TRUE(OutilsForm);
  EXPECT_EQ(OutilsForm->CBFade->text(), QStringLiteral("Atténuer"));
  EXPECT_EQ(OutilsForm->PopFileBrush->actions()[0]->text(), QStringLiteral("Réinitialiser"));
}

// A user's session where a few texts were changed before the window was made.
TEST(TextTable, ChangedTextsShowWhereTheUserMeetsThem) {
  TTextsChanged texts;
  GetTrDlgGlb5 = "Rien à peindre ici.";
  GetTrStaReady = "Au repos";
  GetTrDlgMain1 = "Changée : %s.";
  GetTrLblLayerBkg = "Arrière-plan";
  GetDlgOtherColors = "Encore une couleur";
  TPictureWindow window(PlainPicture(60, 40));
  auto& [program, form, doc] = window;
  ASSERT_TRUE(doc);
  ShowWholePicture(form, *doc);
  TLayeredDocument& d = doc->Image->Document();

  // The idle status text and the background's name in the layer panel.
  EXPECT_EQ(form.StatusPanels[0]->text(), QStringLiteral("Au repos"));
  EXPECT_EQ(d.Layers[0].GetDisplayName(), "Arrière-plan");

  // The document window's boxes: their texts, answered No (the save question).
  std::vector<std::string> boxes;
  const TMessageBoxRunner previous = SetMessageBoxRunner([&boxes](TMsgDlgForm& Box) {
    boxes.push_back(Box.LblMsg->text().toStdString());
    return mrNo;
  });

  // The bucket off the small current layer has nothing to fill.
  TBitmap small(6, 6);
  d.AddBitmapLayer(&small, nullptr, "Calque 1", 100, TPoint{2, 2});
  d.SetCurrentLayerIndex(1);
  QTest::mouseClick(OutilsForm->BtnRemplir, Qt::LeftButton);
  ClickOnView(*doc, TPoint{40, 30});
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes.back(), "Rien à peindre ici.");

  // Painting on the background, then closing: the save question names the
  // file (the box breaks the line at the "\r").
  d.SetCurrentLayerIndex(0);
  ClickOnView(*doc, TPoint{40, 30});
  ASSERT_TRUE(doc->IsModified());
  doc->SubWindow()->close();
  QApplication::processEvents();
  SetMessageBoxRunner(previous);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes.back(), "Changée : white.png.\nEnregistrer les modifications avant de continuer ?");

  // The colour pickers' custom entry.
  TColorEdit edit;
  EXPECT_EQ(edit.CustomText(), QStringLiteral("Encore une couleur"));
}

// The messages and formats of the text table are read from their variables,
// never written again as literals in the sources.
TEST(TextTable, NoMessageOrFormatOfTheTableIsWrittenOutsideIt) {
  // The project's sources: the test data folder is tests/data below them
  // (__FILE__ may be relative to the build folder under ccache).
  const QString root = QFileInfo(QStringLiteral(BRW_TEST_DATA_DIR)).absolutePath() + QStringLiteral("/..");
  int files = 0;
  std::vector<std::pair<std::string, std::string>> texts;
  for (const TTextKeyInfo& info : TextKeyTable()) {
    const std::string name = info.Name;
    const bool message = name.rfind("GetTrDlg", 0) == 0 || name.rfind("GetTrDld", 0) == 0 ||
                         name.rfind("GetTrFmt", 0) == 0 || name.rfind("GetTrSta", 0) == 0 ||
                         name.rfind("GetOe", 0) == 0 || name == "GetShpMsgStreamError";
    // Long texts only: short words are also identifiers, setting names and
    // menu captions. The format registry keeps its own design list, which
    // RegisterTranslatedFormatNames replaces from GetOeAll.
    const std::string builtIn = info.BuiltIn;
    if (!message || builtIn.size() < 12 || builtIn.find(' ') == std::string::npos || name == "GetOeAll") continue;
    // The first line of the text as it would stand in a C++ literal.
    std::string first = std::string(info.BuiltIn).substr(0, std::string(info.BuiltIn).find('\r'));
    std::string literal;
    for (char c : first) literal += c == '"' ? std::string("\\\"") : std::string(1, c);
    texts.push_back({name, "\"" + literal});
  }
  ASSERT_GT(texts.size(), 60u);
  for (const char* folder : {"shell", "document", "dialogs", "controls", "formats", "pixel", "platform"}) {
    QDirIterator it(root + "/" + folder, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString file = it.next();
      if (file.endsWith(QStringLiteral("platform/core/Texts.h"))) continue;
      QFile f(file);
      ASSERT_TRUE(f.open(QIODevice::ReadOnly));
      ++files;
      // Comments may quote a text; only code counts.
      std::string source;
      for (const QByteArray& line : f.readAll().split('\n')) {
        const int comment = int(line.indexOf("//"));
        source += (comment < 0 ? line : line.left(comment)).toStdString() + "\n";
      }
      for (const auto& [name, literal] : texts)
        EXPECT_EQ(source.find(literal), std::string::npos)
            << name << " written as a literal in " << file.toStdString();
    }
  }
  EXPECT_GT(files, 300);  // the sources were found
}
