// The batch dialog on a real main window, offscreen: the page rules, the
// unit switch, the memory, the summary, the name fields, and a run from
// Outils > "Automatisation..." to the files in the export folder.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QApplication>
#include <filesystem>
#include <fstream>

#include "FakeImageFileUi.h"
#include "FakeUiServices.h"
#include "ProgramFolder.h"
#include "controls/ColorEditor.h"
#include "controls/MainImages.h"
#include "controls/MyMsgDlg.h"
#include "controls/Spin2.h"
#include "formats/FormatServices.h"
#include "formats/JpegTestSupport.h"
#include "platform/core/Texts.h"
#include "shell/MainForm.h"
#include "shell/batch/AutoForm.h"

namespace {

namespace fs = std::filesystem;
using jpegtest::Capture;
using jpegtest::HavePillow;

// Writes a PNG whatever the extension in Name. Red grows from left to right and green from top to
// bottom; the max with 1 avoids a division by zero for a picture one pixel wide or high.
void WritePicture(const std::string& Name, int W, int H) {
  QImage im(W, H, QImage::Format_RGB32);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) im.setPixel(x, y, qRgb(x * 255 / std::max(1, W - 1), y * 255 / std::max(1, H - 1), 90));
  // A failed ASSERT returns from this helper only, and the calling test goes on.
  ASSERT_TRUE(im.save(QString::fromStdString(Name), "PNG"));
}

// Builds a fresh main window, fake services and two empty folders for each test. The scoped
// installer is declared after the fake it refers to, so it is destroyed first, while that fake
// still exists.
class AutoFormTest : public ::testing::Test {
 protected:
  TProgramFolder program;
  TFakeUiServices ui;
  TScopedUiServices scoped{ui};
  TFakeImageFileUi files;
  QTemporaryDir dir;
  std::string src, out;
  std::unique_ptr<TMainForm> form;
  // Borrowed from the main window and null until Open has run.
  TAutoForm* dlg = nullptr;

  void SetUp() override {
    form = std::make_unique<TMainForm>(QStringList{QStringLiteral("-noplugins")});
    // Set after the main window is built, so this fake is the one in force once the test body
    // starts.
    SetImageFileUi(&files);
    InstallImageFormatServices();
    src = dir.path().toStdString() + "/src";
    out = dir.path().toStdString() + "/out";
    fs::create_directories(src);
    fs::create_directories(out);
  }
  void TearDown() override {
    // The dialog is hidden while its window still exists, the window is destroyed next, and only
    // then is the pointer to the fake withdrawn, before the fixture's members go.
    if (dlg) dlg->hide();
    form.reset();
    SetImageFileUi(nullptr);
  }
  // Reaches the dialog through the menu action, as a user does. It must run before anything uses
  // dlg, and a failed ASSERT here leaves the test running.
  void Open() {
    ASSERT_TRUE(form->MenuAutomatisation);
    ASSERT_TRUE(form->MenuAutomatisation->isEnabled());
    form->MenuAutomatisation->trigger();
    dlg = form->AutoForm;
    ASSERT_TRUE(dlg);
    ASSERT_TRUE(dlg->isVisible());
  }
  void ChooseFolders(const std::string& Source, const std::string& Export) {
    // The answers are taken in order, so the source button has to be clicked before the export
    // button.
    ui.FolderAnswers = {Source, Export};
    dlg->SBSrc->click();
    dlg->SBExport->click();
  }
  // Returns the text of all messages since the test began, not just the new ones, so callers
  // compare the last entry or count a given text.
  std::vector<std::string> Warnings() {
    std::vector<std::string> w;
    for (const auto& m : ui.Messages) w.push_back(m.Msg);
    return w;
  }
};

TEST(BatchNames, FieldsAndFolders) {
  EXPECT_TRUE(BatchNameTextAllowed("Image"));
  EXPECT_TRUE(BatchNameTextAllowed("*.jpg;*.png"));
  // The strings with a zero byte and with control characters are refused along with the slashes.
  // The length of 3 is needed to carry the zero byte past the end of a C literal.
  for (const std::string bad : {std::string("../x"), std::string("a/b"), std::string("a\nb"), std::string("a\0b", 3),
                                std::string("\x1b")})
    EXPECT_FALSE(BatchNameTextAllowed(bad)) << bad;
  QTemporaryDir d;
  const std::string a = d.path().toStdString() + "/Photos";
  fs::create_directories(a);
  // A second folder differing only in case gives the last comparisons something real to tell
  // apart.
  fs::create_directories(d.path().toStdString() + "/photos");
  fs::create_directory_symlink(a, d.path().toStdString() + "/link");
  EXPECT_TRUE(BatchSameFolder(a, a + "/"));
  EXPECT_TRUE(BatchSameFolder(a, d.path().toStdString() + "/link"));
  EXPECT_TRUE(BatchSameFolder(a, d.path().toStdString() + "/photos/../Photos"));
  // Letter case counts on Linux.
  EXPECT_FALSE(BatchSameFolder(a, d.path().toStdString() + "/photos"));
  EXPECT_FALSE(BatchSameFolder(a, ""));
}

TEST_F(AutoFormTest, PagesAreRefusedUntilFilesAndAnExportFolderAreChosen) {
  Open();
  // A refused change shows as the page index going back to the file page, together with one
  // message.
  dlg->PageControl->setCurrentIndex(TAutoForm::PgImage);
  EXPECT_EQ(dlg->PageControl->currentIndex(), TAutoForm::PgFichier);
  ASSERT_EQ(Warnings(), std::vector<std::string>{GetTrDlgBatch1});
  WritePicture(src + "/a.png", 8, 6);
  WritePicture(src + "/b.PNG", 8, 6);
  std::ofstream(src + "/notes.txt") << "x";
  // A folder whose name matches the mask must not be counted as a picture.
  fs::create_directories(src + "/sub.png");
  ui.FolderAnswers = {src};
  dlg->SBSrc->click();
  // Masks ignore letter case; folders and other files are left out.
  ASSERT_EQ(dlg->FileListBox->count(), 2);
  dlg->PageControl->setCurrentIndex(TAutoForm::PgAction);
  EXPECT_EQ(dlg->PageControl->currentIndex(), TAutoForm::PgFichier);
  // Files are now present, so the complaint moves on to the missing export folder.
  EXPECT_EQ(Warnings().back(), GetTrDlgBatch2);
  ui.FolderAnswers = {out};
  dlg->SBExport->click();
  // Custom selection with nothing selected: no file.
  dlg->CBSelPerso->setChecked(true);
  dlg->PageControl->setCurrentIndex(TAutoForm::PgImage);
  EXPECT_EQ(dlg->PageControl->currentIndex(), TAutoForm::PgFichier);
  EXPECT_EQ(Warnings().back(), GetTrDlgBatch1);
  // Item 1 is "b.PNG"; the name comes back with its case unchanged.
  dlg->FileListBox->item(1)->setSelected(true);
  EXPECT_EQ(dlg->Files(), std::vector<std::string>{"b.PNG"});
  // Comparing the message count shows that the accepted change was silent, which the page index
  // alone would not.
  const size_t before = ui.Messages.size();
  dlg->PageControl->setCurrentIndex(TAutoForm::PgImage);
  EXPECT_EQ(dlg->PageControl->currentIndex(), TAutoForm::PgImage);
  EXPECT_EQ(ui.Messages.size(), before);
  // While the dialog is shown the main window treats it as the batch dialog.
  EXPECT_EQ(form->ModalLevel, 1);
  // Hiding gives back the modal level taken by showing, and returns the dialog to its first page
  // for the next time.
  dlg->hide();
  EXPECT_EQ(form->ModalLevel, 0);
  EXPECT_EQ(dlg->PageControl->currentIndex(), TAutoForm::PgFichier);
}

TEST_F(AutoFormTest, CustomSelectionOfTwoFilesCountsTwoInTheTitle) {
  for (const char* n : {"a.png", "b.png", "c.png"}) WritePicture(src + "/" + n, 8, 6);
  Open();
  ChooseFolders(src, out);
  dlg->CBSelPerso->setChecked(true);
  dlg->FileListBox->item(0)->setSelected(true);
  dlg->FileListBox->item(2)->setSelected(true);
  // Entry 4 of the export formats is PNG, as the summary test spells out.
  dlg->CmbFormatExport->setCurrentIndex(4);
  dlg->PageControl->setCurrentIndex(TAutoForm::PgAction);
  ASSERT_EQ(dlg->PageControl->currentIndex(), TAutoForm::PgAction);
  std::vector<std::string> titles;
  QObject::connect(form.get(), &QWidget::windowTitleChanged, dlg,
                   [&](const QString& t) {
                     // Keeps just the progress titles, which end in "%)"; other title changes are
                     // ignored.
                     if (t.endsWith(QStringLiteral("%)"))) titles.push_back(t.toStdString());
                   });
  // The total is the selection, not the three files of the folder: the first title is 1/2, or 50%,
  // and the second 2/2, or 100%.
  EXPECT_TRUE(dlg->BtnActionClick());
  EXPECT_EQ(titles, (std::vector<std::string>{"Brindlewick 7 - 1/2 (50%)", "Brindlewick 7 - 2/2 (100%)"}));
  EXPECT_EQ(form->windowTitle().toStdString(), BatchTitle);
  EXPECT_TRUE(fs::exists(out + "/a.png"));
  EXPECT_FALSE(fs::exists(out + "/b.png"));
  EXPECT_TRUE(fs::exists(out + "/c.png"));
}

TEST_F(AutoFormTest, TheSameFolderWarningComesOncePerFolderChoice) {
  WritePicture(src + "/a.png", 8, 6);
  // The link has another path text but leads to the same folder, so comparing the texts would miss
  // it.
  fs::create_directory_symlink(src, dir.path().toStdString() + "/again");
  Open();
  ChooseFolders(src, dir.path().toStdString() + "/again");
  // Leaving the page and coming back must not repeat the warning for an unchanged choice.
  for (int i = 0; i < 2; ++i) {
    dlg->PageControl->setCurrentIndex(TAutoForm::PgImage);
    EXPECT_EQ(dlg->PageControl->currentIndex(), TAutoForm::PgImage);  // allowed all the same
    dlg->PageControl->setCurrentIndex(TAutoForm::PgFichier);
  }
  const auto first = Warnings();
  EXPECT_EQ(std::count(first.begin(), first.end(), GetTrDlgBatch4), 1);
  // A new choice arms the warning again, even though it is once more the source folder, and the
  // total rises to 2.
  ui.FolderAnswers = {src};
  dlg->SBExport->click();
  dlg->PageControl->setCurrentIndex(TAutoForm::PgImage);
  const auto w = Warnings();
  EXPECT_EQ(std::count(w.begin(), w.end(), GetTrDlgBatch4), 2);
}

TEST_F(AutoFormTest, UnitSwitchAndNameFields) {
  Open();
  // This pixel width is not converted by the unit switch: both fields start again at 100 in
  // percent, and at 800 and 600 when the unit goes back to pixels.
  dlg->SELargeurImage->SetValue(1234);
  dlg->CmbUnite->setCurrentIndex(1);
  EXPECT_DOUBLE_EQ(dlg->SELargeurImage->Value(), 100);
  EXPECT_DOUBLE_EQ(dlg->SEHauteurImage->Value(), 100);
  // In % with proportions kept, the other field follows.
  dlg->ChkRedim->setChecked(true);
  // Only the width is set; the height has to reach 50 by itself.
  dlg->SELargeurImage->SetValue(50);
  EXPECT_DOUBLE_EQ(dlg->SEHauteurImage->Value(), 50);
  dlg->CmbUnite->setCurrentIndex(0);
  EXPECT_DOUBLE_EQ(dlg->SELargeurImage->Value(), 800);
  EXPECT_DOUBLE_EQ(dlg->SEHauteurImage->Value(), 600);
  // The prefix becomes part of a file name: a "/" is refused as it is typed.
  dlg->ChkSequence->setChecked(true);
  dlg->EdiSequence->clear();
  // Keys are typed one at a time, so only the "/" is dropped and the characters around it stay,
  // giving "..Pic".
  QTest::keyClicks(dlg->EdiSequence, QStringLiteral("../Pic"));
  EXPECT_EQ(dlg->EdiSequence->text(), QStringLiteral("..Pic"));
  dlg->CmbFormatExport->setCurrentIndex(4);
  EXPECT_EQ(dlg->LblExemple->text(), QString::fromUtf8("Exemple : ..Pic0001.png"));
  // PNG has no use for the compression slider, so the number of colours is offered in its place.
  EXPECT_FALSE(dlg->TrbCompress->isVisibleTo(dlg));
  EXPECT_TRUE(dlg->CmbNbCouleurs->isVisibleTo(dlg));
  // A custom filter with a path is refused; a plain one is taken.
  ui.InputAnswers = {"../*.png"};
  dlg->SBFiltre->click();
  // The refused answer leaves the mask as it was, still empty.
  EXPECT_EQ(dlg->CustomMask(), "");
  ui.InputAnswers = {"*.png"};
  dlg->SBFiltre->click();
  EXPECT_EQ(dlg->CustomMask(), "*.png");
  EXPECT_EQ(dlg->CmbFilter->currentText().toStdString(), GetTrLblFilter1 + " (*.png)");
}

// What a button shows, as one image.
QImage Shown(const QToolButton* B) {
  // Button and reference are both taken at 16 pixels and turned into the same pixel format, so
  // comparing the images compares their pixels.
  return B->icon().pixmap(QSize(16, 16), 1.0, QIcon::Normal).toImage().convertToFormat(QImage::Format_ARGB32);
}
QImage Picture(int Index) {
  return MainImagePixmap(Index, 16).toImage().convertToFormat(QImage::Format_ARGB32);
}

TEST_F(AutoFormTest, ThePositionGridAndTheSmallButtonsShowTheMainPictures) {
  Open();
  dlg->ChkZoneTravail->setChecked(true);  // the grid is enabled with the canvas size
  // If both pictures were alike, the grid check below would pass whatever was chosen.
  ASSERT_NE(Picture(MainImage::AnchorChosen), Picture(MainImage::AnchorOther));
  for (int chosen : {4, 0, 8}) {
    SCOPED_TRACE(chosen);
    // Position 4 is the starting choice and is checked without a click.
    if (chosen != 4) dlg->TB[size_t(chosen)]->click();
    EXPECT_EQ(dlg->BackgroundPosition(), chosen);
    // All nine buttons are checked, so a former choice that kept its chosen picture would be
    // noticed.
    for (int i = 0; i < 9; ++i) {
      EXPECT_TRUE(dlg->TB[size_t(i)]->text().isEmpty()) << i;
      EXPECT_EQ(Shown(dlg->TB[size_t(i)]), Picture(i == chosen ? MainImage::AnchorChosen : MainImage::AnchorOther))
          << i;
    }
  }
  const std::pair<QToolButton*, int> small[] = {{dlg->SBSrc, MainImage::Folder},
                                                {dlg->SBExport, MainImage::Folder},
                                                {dlg->SBMotif, MainImage::BrowseFile},
                                                {dlg->SBFiltre, MainImage::Filter},
                                                {dlg->SBMotif2, MainImage::Pattern}};
  for (const auto& [button, picture] : small) EXPECT_EQ(Shown(button), Picture(picture)) << button->objectName().toStdString();
}

TEST_F(AutoFormTest, ValuesStayBetweenShowingsUntilSavedThenTheSavedOnesComeBack) {
  WritePicture(src + "/a.png", 8, 6);
  Open();
  ChooseFolders(src, out);
  dlg->ChkCadre->setChecked(true);
  dlg->TrbLuminosite->setValue(20);
  dlg->ChoosePosition(2);
  // Nothing has been saved at this point, so hiding and showing must leave the controls as the
  // user set them.
  dlg->hide();
  dlg->show();
  EXPECT_TRUE(dlg->ChkCadre->isChecked());
  EXPECT_EQ(dlg->TrbLuminosite->value(), 20);
  EXPECT_EQ(dlg->EdiDirSrc->text().toStdString(), src);
  // Saved: a custom filter and the position with the rest.
  ui.InputAnswers = {"*.png"};
  dlg->SBFiltre->click();
  // Answers yes to the question the save button asks.
  ui.MessageAnswers = {mrYes};
  dlg->BtnParams->click();
  EXPECT_EQ(ui.Messages.back().Msg, GetTrDlgBatch6);
  // These changes come after the save and must be lost at the next showing: 20 replaces -5 and
  // position 2 replaces 7.
  dlg->ChkCadre->setChecked(false);
  dlg->TrbLuminosite->setValue(-5);
  dlg->ChoosePosition(7);
  dlg->SetSourceFilter(false);
  dlg->hide();
  dlg->show();
  EXPECT_TRUE(dlg->ChkCadre->isChecked());
  EXPECT_EQ(dlg->TrbLuminosite->value(), 20);
  EXPECT_EQ(dlg->BackgroundPosition(), 2);
  EXPECT_EQ(dlg->CustomMask(), "*.png");
  // The file list is filled again with the restored mask, not just the fields.
  EXPECT_EQ(dlg->FileListBox->count(), 1);
}

TEST_F(AutoFormTest, TheSummaryListsEveryBlock) {
  // Three files set both the count in the summary and the end of the sequence, Image0003.
  for (const char* n : {"a.png", "b.png", "c.png"}) WritePicture(src + "/" + n, 8, 6);
  Open();
  ChooseFolders(src, out);
  dlg->CmbFormatExport->setCurrentIndex(4);
  dlg->CmbNbCouleurs->setCurrentIndex(2);
  dlg->ChkSequence->setChecked(true);
  dlg->ChkRedim->setChecked(true);
  dlg->CmbUnite->setCurrentIndex(1);
  // The proportions are kept, so this one value gives "50.00% x 50.00%".
  dlg->SELargeurImage->SetValue(50);
  dlg->ChkCadre->setChecked(true);
  // A width of 1 also checks the singular "1 pixel".
  dlg->SELargeurCadre->SetValue(1);
  dlg->ChkExterieur->setChecked(true);
  dlg->ChkZoneTravail->setChecked(true);
  dlg->SELargeurZone->SetValue(300);
  dlg->SEHauteurZone->SetValue(200);
  // Pure green reads the same with red and blue swapped, so this value does not depend on the byte
  // order of the colour.
  dlg->ColorEditFond->SetColor(0x00FF00);
  dlg->ChkOmbre->setChecked(true);
  dlg->ChkDpi->setChecked(true);
  dlg->SEDpi->SetValue(300);
  dlg->TrbContraste->setValue(15);
  dlg->CmbCoucheCtr->setCurrentIndex(1);
  // The slider counts tenths, so 12 is reported as 1.20.
  dlg->TrbGamma->setValue(12);
  dlg->ChkFilters[4]->setChecked(true);
  dlg->ChkFilters[0]->setChecked(true);
  dlg->ChkFiltre->setChecked(true);
  dlg->ChkInverser->setChecked(true);
  dlg->ChkRotation->setChecked(true);
  dlg->RdbRotation[2]->setChecked(true);
  dlg->ChkSymetrie->setChecked(true);
  dlg->PageControl->setCurrentIndex(TAutoForm::PgAction);
  ASSERT_EQ(dlg->PageControl->currentIndex(), TAutoForm::PgAction);
  EXPECT_TRUE(dlg->BtnAction->isEnabled());
  // The whole text is compared at once, so the order of the blocks and the blank lines between
  // them count too. Values not set above, such as the white frame, the shadow of 7 pixels and the
  // opacity of 30%, are the dialog's defaults.
  const std::string expected = "Dossier source : " + src + "\n- 3 images\n\nDossier d'export : " + out +
                               "\n- Format d'export : PNG (*.png)\n- 16 couleurs\n"
                               "\nSéquence :\n- Image0001.png ==> Image0003.png\n"
                               "\nTaille de l'image :\n- 50.00% x 50.00%\n- Conserver les proportions\n- Optimiser\n"
                               "\nEncadrement :\n- Couleur : #FFFFFF\n- Largeur : 1 pixel\n- Extérieur\n"
                               "\nTaille de la zone de travail :\n- 300 x 200 pixels\n- Fond : #00FF00\n"
                               "- Ombre portée : 7 pixels\n"
                               "\nForcer DPI :\n- 300.00\n"
                               "\nRéglage :\n- Contraste : 15% (Rouge)\n- Correction gamma : 1.20\n"
                               "\nFiltre :\n- Adoucir\n- Plus net\n"
                               "\nFiltre coloré :\n- Couleur : #800000\n- Opacité : 30%\n- Inverser\n"
                               "\nTransformation :\n- Rotation 180°\n- Symétrie verticale";
  EXPECT_EQ(dlg->MemRapport->toPlainText().toStdString(), expected);
}

// Outils > "Automatisation...", folders through the browser, a few steps,
// "Action", "Ok": the files and the report; closing refused during the run.
TEST_F(AutoFormTest, EndToEndFromTheMenu) {
  for (const char* n : {"p1.png", "p2.png"}) WritePicture(src + "/" + n, 40, 30);
  // Its name matches the mask but its content does not decode, so it is listed and then fails
  // during the run.
  std::ofstream(src + "/broken.png") << "not a picture";
  Open();
  ChooseFolders(src, out);
  dlg->ChkRedim->setChecked(true);
  dlg->CmbUnite->setCurrentIndex(1);
  dlg->SELargeurImage->SetValue(50);
  dlg->ChkFilters[4]->setChecked(true);
  dlg->ChkCadre->setChecked(true);
  dlg->SELargeurCadre->SetValue(2);
  dlg->ChkExterieur->setChecked(true);
  dlg->CmbFormatExport->setCurrentIndex(4);
  dlg->CmbNbCouleurs->setCurrentIndex(1);
  dlg->PageControl->setCurrentIndex(TAutoForm::PgAction);
  ASSERT_EQ(dlg->PageControl->currentIndex(), TAutoForm::PgAction);
  // A close asked in the middle of the run is refused.
  bool closeAllowed = true, sawRunning = false;
  ui.MessageAnswers = {mrOk};
  // The report changes while files are being processed, which gives a moment inside the run to ask
  // for the close. The flag makes the request once, at the first change seen during the run.
  QObject::connect(dlg->MemRapport, &QPlainTextEdit::textChanged, dlg, [&] {
    if (!sawRunning && form->BatchRunning()) {
      sawRunning = true;
      closeAllowed = form->FormCloseQuery();
    }
  });
  // True means that the run reached its end; here it is returned although one file failed.
  EXPECT_TRUE(dlg->BtnActionClick());
  EXPECT_TRUE(sawRunning);
  EXPECT_FALSE(closeAllowed);
  EXPECT_FALSE(form->BatchRunning());
  EXPECT_TRUE(dlg->isVisible());
  EXPECT_FALSE(dlg->BtnAction->isEnabled());
  for (const char* n : {"p1.png", "p2.png"}) {
    QImage im(QString::fromStdString(out + "/" + n));
    // Half of 40 x 30 is 20 x 15, and an outside frame of 2 pixels adds 4 to each dimension: 24 x
    // 19.
    EXPECT_EQ(im.size(), QSize(24, 19)) << n;
  }
  // Good files are listed before failed ones, although "broken.png" comes first by name.
  const std::string memo = dlg->MemRapport->toPlainText().toStdString();
  // A file failed: the run went through, not well.
  EXPECT_NE(memo.find("\nFichiers traités :\n  - p1.png\n  - p2.png\n\nFichiers en erreur :\n  - broken.png\n\n" +
                      std::string(BatchEndWithErrorsText)),
            std::string::npos)
      << memo;
  if (HavePillow()) {
    // Mode "P" is Pillow's name for a palette image, which shows that the reduced number of
    // colours reached the file. Only the first letter printed is checked, and without Pillow this
    // part alone is left out.
    const std::string info = Capture("/usr/bin/python3 -c \"from PIL import Image; im=Image.open('" + out +
                                     "/p1.png'); print(im.mode, len(im.getcolors(300) or []) > 0)\"");
    EXPECT_EQ(info.substr(0, 1), "P") << info;
  }
}

// A JPEG of noise cut to its first 60 percent: it opens with the readable
// part and the incomplete-file warning.
void WriteCutJpeg(const std::string& Name) {
  QImage im(64, 48, QImage::Format_RGB32);
  // The fixed seed gives the same noise, and so the same file, in each run. The product wraps at
  // 32 bits, which is well defined for unsigned numbers.
  uint32_t seed = 7;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) {
      seed = seed * 1103515245u + 12345u;
      im.setPixel(x, y, qRgb(seed >> 24, (seed >> 16) & 0xFF, (seed >> 8) & 0xFF));
    }
  // The format is named because Qt cannot work it out from the ".whole" extension.
  ASSERT_TRUE(im.save(QString::fromStdString(Name + ".whole"), "JPEG", 90));
  std::ifstream in(Name + ".whole", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  // A file of 5000 bytes would keep its first 3000: the headers and part of the picture data,
  // without the end marker.
  std::ofstream(Name, std::ios::binary) << bytes.substr(0, bytes.size() * 6 / 10);
  fs::remove(Name + ".whole");
}

// Unreadable files' errors in the program's own box, as the main window
// shows them.
struct TBoxFileUi : TFakeImageFileUi {
  void ShowError(const std::string& Message) override {
    // The base class records the message for the count at the end; the real box then holds up the
    // run until it is closed.
    TFakeImageFileUi::ShowError(Message);
    ShowMessageBox(Message, MsgError, MsgBtnOk);
  }
};

// A run from the dialog over a folder with two unreadable files, a cut JPEG
// and a good picture: each error box closes with the key the user presses
// (Return, then Esc) and no key is taken for a request to stop; the cut
// file has its own line with the reason under the errors, and the end
// line does not say the run went well.
TEST_F(AutoFormTest, ErrorBoxesTakeTheKeysAndCutOrFailedFilesAreNoSuccess) {
  std::ofstream(src + "/broken1.png") << "not a picture";
  std::ofstream(src + "/broken2.png") << "not a picture either";
  WriteCutJpeg(src + "/cut.jpg");
  WritePicture(src + "/good.png", 40, 30);
  // Local to this test, so the fixture's fake must be put back before this one goes out of scope.
  TBoxFileUi boxes;
  SetImageFileUi(&boxes);
  Open();
  ChooseFolders(src, out);
  dlg->CmbFormatExport->setCurrentIndex(4);
  dlg->PageControl->setCurrentIndex(TAutoForm::PgAction);
  ASSERT_EQ(dlg->PageControl->currentIndex(), TAutoForm::PgAction);
  form->activateWindow();
  // Key presses go to the widget with the focus, which needs an active window.
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  // Each box gets one key where the keyboard is, as a user presses it; a
  // box still up after it is closed by its button and counted.
  const Qt::Key keys[] = {Qt::Key_Return, Qt::Key_Escape};
  int boxesShown = 0, leftUp = 0;
  // The hook is global, so the former one is kept and put back as soon as the run is over.
  const auto previous = MessageBoxShowHook;
  MessageBoxShowHook = [&](QWidget* Box) {
    // The first box gets Return and the second Escape; any further box would get Escape as well.
    const Qt::Key key = keys[std::min(boxesShown, 1)];
    ++boxesShown;
    // The hook runs before the box handles events, so the key is put off until the box's own loop
    // turns. Box and key are captured by value because they belong to the hook call, which may be
    // over by then.
    QTimer::singleShot(0, Box, [&, Box, key] {
      QWidget* target = QApplication::focusWidget();
      QTest::keyClick(target ? target : Box, key);
      // A box that ignored its key is closed by its button, as it would otherwise block the run
      // for good; the count reports it later.
      if (Box->isVisible()) {
        ++leftUp;
        static_cast<TMsgDlgForm*>(Box)->BtnOk->click();
      }
    });
  };
  dlg->BtnActionClick();
  MessageBoxShowHook = previous;
  SetImageFileUi(&files);
  // Only the two undecodable files raise a box; the cut JPEG still opens and is reported in the
  // text alone.
  EXPECT_EQ(boxesShown, 2);
  EXPECT_EQ(boxes.Errors.size(), 2u);
  EXPECT_EQ(leftUp, 0) << "a key left an error box up";
  // Return and Escape must be used up by the boxes and not reach the batch as well.
  for (const auto& m : ui.Messages) EXPECT_NE(m.Msg, GetTrDlgBatch5) << "a key became a request to stop";
  EXPECT_TRUE(fs::exists(out + "/good.png"));
  const std::string memo = dlg->MemRapport->toPlainText().toStdString();
  // The broken files are listed by name alone, while the cut one also carries its reason.
  EXPECT_NE(memo.find("\nFichiers traités :\n  - good.png\n\nFichiers en erreur :\n  - broken1.png\n  - broken2.png\n"
                      "  - cut.jpg : " + GetMsgIncompleteFile + "\n\n" + BatchEndWithErrorsText),
            std::string::npos)
      << memo;
  EXPECT_EQ(memo.find(GetTrLblbatchSuccess), std::string::npos) << memo;
}

}  // namespace
