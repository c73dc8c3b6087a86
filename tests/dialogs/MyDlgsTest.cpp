// The file dialogs: view codes, the preview panel's layout, the preview's
// information lines for a PNG, a JPEG with camera data and a layered file,
// the decode off the UI thread (an older answer never wins), the picture
// open dialog driven with the mouse, and the save dialog's typed name.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "controls/FoncUtils.h"
#include "dialogs/ImageFileUi.h"
#include "dialogs/MyDlgs.h"
#include "document/model/LayeredDocument.h"
#include "formats/BmpOE2.h"
#include "formats/registry.h"
#include "platform/core/Stream.h"
#include "platform/graphics/Canvas.h"

namespace fs = std::filesystem;

namespace {

QString Q(const std::string& S) { return QString::fromStdString(S); }

std::vector<std::string> Lines(const std::string& Text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t cr; (cr = Text.find('\r', start)) != std::string::npos; start = cr + 1)
    lines.push_back(Text.substr(start, cr - start));
  if (start < Text.size()) lines.push_back(Text.substr(start));
  return lines;
}

void PutI32(std::vector<uint8_t>& B, int32_t V) {
  for (int i = 0; i < 4; ++i) B.push_back(uint8_t(uint32_t(V) >> (8 * i)));
}

// A folder of mixed pictures, made once: a PNG with alpha (Qt's writer), an
// opaque BMP, a layered file, a path file, a damaged PNG and, when Pillow is
// there, a JPEG with camera data.
class TPictureFolder {
 public:
  TPictureFolder() {
    dir_ = fs::temp_directory_path() / ("brw-dialogs-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    QImage png(320, 200, QImage::Format_ARGB32);
    png.fill(QColor(30, 120, 200, 128));
    for (int x = 0; x < 320; ++x) png.setPixelColor(x, x * 200 / 320, QColor(255, 0, 0, 255));
    png.save(Q(Path("alpha.png")));
    QImage bmp(64, 48, QImage::Format_RGB888);
    bmp.fill(QColor(0, 160, 0));
    bmp.save(Q(Path("green.bmp")));
    {
      TBitmap image(400, 300, TPixelFormat::pf24bit);
      image.Canvas().Brush.Color = 0x3060C0;
      image.Canvas().FillRect(TRect{0, 0, 400, 300});
      TLayeredDocument doc;
      doc.NewFromBitmap(&image, nullptr, "Fond");
      doc.SaveToFile(Path("layers.zri"));
    }
    {
      const char sig[] = "Brindlewick Path";
      std::vector<uint8_t> b(sig, sig + 16);
      b.insert(b.end(), 32, 0);
      PutI32(b, 0);
      PutI32(b, 1);
      PutI32(b, 3);
      for (int v : {0, 0, 599, 0, 300, 399}) PutI32(b, v);
      TMemoryStream(b).SaveToFile(Path("trace.zrv"));
    }
    std::ofstream(Path("broken.png"), std::ios::binary) << "\x89PNG\r\n\x1a\n not really";
    ::mkfifo(Path("pipe.png").c_str(), 0600);  // reading it would block forever
    const std::string cmd =
        "/usr/bin/python3 -c \"from PIL import Image; im = Image.new('RGB', (240, 160), (200, 100, 50)); "
        "e = Image.Exif(); e[0x010F] = 'Canon'; e[0x0110] = 'Canon EOS 5D'; "
        "im.save('" + Path("camera.jpg") + "', exif=e.tobytes())\" 2>/dev/null";
    hasJpeg_ = std::system(cmd.c_str()) == 0 && fs::exists(Path("camera.jpg"));
    // Two GIFs by Pillow: two frames, and one frame with a transparent index.
    const std::string gifs =
        "/usr/bin/python3 -c \"from PIL import Image; a = Image.new('P', (30, 20), 1); b = Image.new('P', (30, 20), 2); "
        "a.putpalette([0, 0, 0, 255, 0, 0, 0, 255, 0] * 80); b.putpalette([0, 0, 0, 255, 0, 0, 0, 255, 0] * 80); "
        "a.save('" + Path("anim.gif") + "', save_all=True, append_images=[b], duration=100); "
        "a.save('" + Path("clear.gif") + "', transparency=1)\" 2>/dev/null";
    hasGifs_ = std::system(gifs.c_str()) == 0 && fs::exists(Path("anim.gif"));
  }
  ~TPictureFolder() { fs::remove_all(dir_); }
  std::string Path(const std::string& Name) const { return (dir_ / Name).string(); }
  std::string Dir() const { return dir_.string(); }
  bool HasJpeg() const { return hasJpeg_; }
  bool HasGifs() const { return hasGifs_; }

 private:
  fs::path dir_;
  bool hasJpeg_ = false;
  bool hasGifs_ = false;
};

TPictureFolder& Folder() {
  static TPictureFolder folder;
  return folder;
}

// Asks for Name's preview and waits for it.
void PreviewOf(TOpenPictureDialog& Dialog, const std::string& Name) {
  QSignalSpy ready(&Dialog, &TOpenPictureDialog::PreviewReady);
  Dialog.UpdatePreviewFor(Name);
  if (Dialog.PreviewPending()) {
    ASSERT_TRUE(ready.count() > 0 || ready.wait(20000)) << Name;
  }
}

}  // namespace

TEST(MyDlgsTest, ViewCodes) {
  for (int mode = 0; mode < 5; ++mode) EXPECT_EQ(CommandToListViewMode(ListViewModeToCommand(mode)), mode);
  EXPECT_EQ(ListViewModeToCommand(7), vcList);
  EXPECT_EQ(CommandToListViewMode(12345), 0);
  EXPECT_EQ(ListViewModeToCommand(3), 28713);
  struct TCase {
    bool HasItem;
    int W, H, Command;
  } cases[] = {{false, 500, 500, vcList},  {true, 16, 16, vcList},       {true, 332, 32, vcList},
               {true, 333, 20, vcDetails}, {true, 96, 120, vcLargeIcons}, {true, 200, 60, vcTiles},
               {true, 104, 104, vcThumbnails}, {true, 103, 200, vcLargeIcons}};
  for (const TCase& c : cases)
    EXPECT_EQ(DetectListViewCommand(c.HasItem, c.W, c.H), c.Command) << c.W << "x" << c.H;
}

TEST(MyDlgsTest, NamesAndFilters) {
  EXPECT_EQ(ChangeTypedExtension("photo.png", ".jpg"), "photo.jpg");
  EXPECT_EQ(ChangeTypedExtension("photo", ".jpg"), "photo.jpg");
  EXPECT_EQ(ChangeTypedExtension("vacances.2024/photo", ".tif"), "vacances.2024/photo.tif");
  EXPECT_EQ(ChangeTypedExtension("archive.tar.gz", ".png"), "archive.tar.png");
  EXPECT_EQ(ChangeTypedExtension(".hidden", ".png"), ".hidden.png");
  EXPECT_EQ(FilterToNameFilters("PNG|*.png|JPEG (*.jpg;*.jpeg)|*.jpg;*.jpeg"),
            (QStringList{"PNG (*.png)", "JPEG (*.jpg *.jpeg)"}));
  EXPECT_TRUE(FilterToNameFilters("").isEmpty());
}

TEST(MyDlgsTest, LayoutPreviewPanel) {
  for (int t : {-1, 70, 500}) EXPECT_EQ(PreviewCheckBand(t), 33) << t;
  for (int t : {0, 20, 69}) EXPECT_EQ(PreviewCheckBand(t), t);
  TOpenPictureDialog dialog;
  dialog.resize(760, 420);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  const QRect box = dialog.PaintBox->geometry();
  EXPECT_EQ(dialog.PicturePanel->width(), 200);
  EXPECT_EQ(box.width(), 200 - 12);
  EXPECT_EQ(box.height(), box.width() * 3 / 4);
  EXPECT_EQ(dialog.InfoLabel->y(), box.bottom() + 1 + 6);
  EXPECT_EQ(dialog.SepPanel->height(), 2);
  EXPECT_EQ(dialog.SepPanel->width(), box.width() - 4);
  EXPECT_EQ(dialog.PictureLabel->y(), dialog.SepPanel->geometry().bottom() + 1 + 6);
  EXPECT_EQ(dialog.PreviewCheck->text(), QStringLiteral("Aperçu"));
  EXPECT_EQ(dialog.InfoLabel->text(), QStringLiteral("Propriétés de l'image"));
  EXPECT_TRUE(dialog.InfoLabel->font().bold());
}

TEST(MyDlgsTest, PreviewInfoLines) {
  TPictureFolder& f = Folder();
  TOpenPictureDialog dialog;
  dialog.resize(760, 420);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));

  PreviewOf(dialog, f.Path("alpha.png"));
  ASSERT_TRUE(dialog.LastPreview().Loaded);
  std::vector<std::string> lines = Lines(dialog.PreviewInfoText(true));
  ASSERT_EQ(lines.size(), 5u) << dialog.PreviewInfoText(true);
  EXPECT_EQ(lines[0], "320x200 pixels");
  EXPECT_EQ(lines[1], "32 bits");
  EXPECT_EQ(lines[2], "RVBA (couche Alpha)");
  EXPECT_EQ(lines[3], FormatByteSize(GetFileSizeBytes(f.Path("alpha.png")), false));
  EXPECT_FALSE(lines[4].empty());
  EXPECT_EQ(dialog.PictureLabel->text(), Q(dialog.PreviewInfoText(true)).replace('\r', '\n'));
  // The preview is the picture fitted in the box, its alpha flattened on white.
  EXPECT_EQ(dialog.PreviewBitmap.Width(), dialog.PaintBox->width());
  EXPECT_EQ(dialog.PreviewBitmap.PixelFormat(), TPixelFormat::pf24bit);

  PreviewOf(dialog, f.Path("layers.zri"));
  lines = Lines(dialog.PreviewInfoText(true));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "400x300 pixels");
  EXPECT_EQ(lines[1], "Brindlewick Image");

  PreviewOf(dialog, f.Path("trace.zrv"));
  lines = Lines(dialog.PreviewInfoText(true));
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "600x400 pixels");
  EXPECT_EQ(lines[1], "Brindlewick Tracé vectoriel");

  // A damaged file, a pipe and a folder: no preview, no text.
  for (const std::string& name : {f.Path("broken.png"), f.Path("pipe.png"), f.Dir()}) {
    PreviewOf(dialog, name);
    EXPECT_FALSE(dialog.LastPreview().Loaded) << name;
    EXPECT_TRUE(dialog.PreviewBitmap.Empty()) << name;
    EXPECT_TRUE(dialog.PictureLabel->text().isEmpty()) << name;
  }

  if (f.HasGifs()) {
    // Several frames: "Gif animé" and no transparency line; one frame with a
    // transparent index: "8 bits" and the key colour's line.
    PreviewOf(dialog, f.Path("anim.gif"));
    lines = Lines(dialog.PreviewInfoText(true));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "30x20 pixels");
    EXPECT_EQ(lines[1], "Gif animé");
    PreviewOf(dialog, f.Path("clear.gif"));
    lines = Lines(dialog.PreviewInfoText(true));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[1], "8 bits");
    EXPECT_EQ(lines[2], "Transparence");
  }
  if (!f.HasJpeg()) {
    GTEST_SKIP() << "Pillow (/usr/bin/python3) is missing: no JPEG with camera data or GIFs";
  }
  PreviewOf(dialog, f.Path("camera.jpg"));
  const std::string text = dialog.PreviewInfoText(true);
  lines = Lines(text);
  ASSERT_GE(lines.size(), 6u) << text;
  EXPECT_EQ(lines[0], "240x160 pixels");
  EXPECT_EQ(lines[1], "24 bits");
  EXPECT_EQ(lines[4], "");
  EXPECT_EQ(lines[5], "Canon");
  EXPECT_EQ(lines[6], "Canon EOS 5D");
  EXPECT_NE(text.back(), '\r');  // the camera text ends without one
}

TEST(MyDlgsTest, NewerSelectionWinsAndClearedCheckShowsNothing) {
  TPictureFolder& f = Folder();
  TOpenPictureDialog dialog;
  dialog.resize(760, 420);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  // Two requests in a row: whatever the first gives back is dropped.
  QSignalSpy ready(&dialog, &TOpenPictureDialog::PreviewReady);
  dialog.UpdatePreviewFor(f.Path("alpha.png"));
  dialog.UpdatePreviewFor(f.Path("green.bmp"));
  ASSERT_TRUE(ready.wait(20000));
  QTest::qWait(50);
  EXPECT_EQ(dialog.LastPreview().FileName, f.Path("green.bmp"));
  EXPECT_EQ(Lines(dialog.PreviewInfoText(true))[0], "64x48 pixels");

  dialog.SetPreviewChecked(false);
  PreviewOf(dialog, f.Path("alpha.png"));
  EXPECT_TRUE(dialog.PreviewBitmap.Empty());
  EXPECT_TRUE(dialog.PictureLabel->text().isEmpty());
}

TEST(MyDlgsTest, SelectingFilesWithTheMouseChangesThePreview) {
  TPictureFolder& f = Folder();
  TOpenPictureDialog dialog;
  dialog.Settings.Options = ofAllowMultiSelect;
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setDirectory(Q(f.Dir()));
  dialog.resize(760, 420);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  auto* list = dialog.findChild<QListView*>(QStringLiteral("listView"));
  ASSERT_NE(list, nullptr);
  auto row = [&](const char* name) {
    for (int r = 0; r < list->model()->rowCount(list->rootIndex()); ++r) {
      const QModelIndex i = list->model()->index(r, 0, list->rootIndex());
      if (i.data().toString() == QLatin1String(name)) return i;
    }
    return QModelIndex();
  };
  QTRY_VERIFY_WITH_TIMEOUT(row("green.bmp").isValid() && row("trace.zrv").isValid(), 20000);

  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(row("green.bmp")).center());
  QTRY_VERIFY_WITH_TIMEOUT(!dialog.PreviewPending() && dialog.LastPreview().Loaded, 20000);
  EXPECT_EQ(dialog.PreviewFileName(), f.Path("green.bmp"));
  EXPECT_TRUE(dialog.PictureLabel->text().startsWith("64x48 pixels"));
  // The green picture is in the middle of the box.
  const uint8_t* mid = dialog.PreviewBitmap.ScanLine(dialog.PreviewBitmap.Height() / 2) +
                       3 * (dialog.PreviewBitmap.Width() / 2);
  EXPECT_EQ(int(mid[1]), 160);
  EXPECT_EQ(int(mid[0]), 0);

  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(row("trace.zrv")).center());
  QTRY_VERIFY_WITH_TIMEOUT(dialog.PictureLabel->text().contains("Brindlewick Tracé vectoriel"), 20000);
  const QString dir = QStringLiteral(BRW_TEST_OUTPUT_DIR "/");
  EXPECT_TRUE(dialog.grab().save(dir + "picture-open-dialog.png"));

  if (f.HasJpeg()) {
    QTRY_VERIFY_WITH_TIMEOUT(row("camera.jpg").isValid(), 20000);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(row("camera.jpg")).center());
    QTRY_VERIFY_WITH_TIMEOUT(dialog.PictureLabel->text().endsWith("Canon EOS 5D"), 20000);
    EXPECT_TRUE(dialog.grab().save(dir + "picture-open-dialog-jpeg.png"));
  }

  // A second file chosen as well: no preview.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier,
                    list->visualRect(row("green.bmp")).center());
  QTRY_VERIFY_WITH_TIMEOUT(dialog.PreviewBitmap.Empty() && dialog.PictureLabel->text().isEmpty(), 20000);
}

// The type list as the user sees it names each type's masks once, for the
// program's own save and open filters.
TEST(MyDlgsTest, TypeListShowsEachPatternOnce) {
  std::string save, open;
  BuildSaveFilterString(true, save);
  BuildOpenFilterString(true, true, false, true, open);
  for (const std::string& filter : {save, open}) {
    TMySaveDialog dialog;
    dialog.Settings.Filter = filter;
    dialog.setNameFilters(FilterToNameFilters(filter));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto* combo = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    ASSERT_NE(combo, nullptr);
    ASSERT_GT(combo->count(), 1);
    for (int i = 0; i < combo->count(); ++i) {
      const QString shown = combo->itemText(i);
      EXPECT_EQ(1, shown.count('(')) << shown.toStdString();
      // Qt takes the masks from the parentheses: they are separated by spaces.
      EXPECT_FALSE(shown.contains(';')) << shown.toStdString();
    }
  }
}

TEST(MyDlgsTest, SaveDialogNameFollowsTheType) {
  TMySaveDialog dialog;
  dialog.Settings.Filter = "PNG (*.png)|*.png|JPEG (*.jpg;*.jpeg)|*.jpg;*.jpeg|Toutes|*.*";
  dialog.Settings.FileName = "photo.png";
  dialog.setNameFilters(FilterToNameFilters(dialog.Settings.Filter));
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  ASSERT_FALSE(dialog.EditHandle.isNull());
  dialog.EditHandle->setText("photo.png");
  dialog.TypeChanged(2);
  EXPECT_EQ(dialog.EditHandle->text(), QStringLiteral("photo.jpg"));
  dialog.TypeChanged(3);  // "*.*" has no extension to give
  EXPECT_EQ(dialog.EditHandle->text(), QStringLiteral("photo.jpg"));
  dialog.EditHandle->clear();
  dialog.TypeChanged(1);
  EXPECT_TRUE(dialog.EditHandle->text().isEmpty());

  // The user's pick in the type list does the same.
  dialog.EditHandle->setText("vacances");
  auto* combo = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
  ASSERT_NE(combo, nullptr);
  combo->setCurrentIndex(0);
  emit combo->activated(0);
  emit combo->textActivated(combo->itemText(0));
  EXPECT_EQ(dialog.EditHandle->text(), QStringLiteral("vacances.png"));
}

TEST(MyDlgsTest, TranslucentShowStep) {
  struct TAlpha {
    int Saved = DialogAlpha;
    ~TAlpha() { DialogAlpha = Saved; }
  } restore;
  DialogAlpha = 233;
  TOpenDialogBlend open;
  TSaveDialogBlend save;
  QPrinter printer;
  TPrinterSetupDialogBlend setup(&printer);
  for (QWidget* w : std::initializer_list<QWidget*>{&open, &save, &setup}) {
    w->show();
    EXPECT_NEAR(w->windowOpacity(), 233 / 255.0, 0.01) << w->metaObject()->className();
    w->hide();
  }
  DialogAlpha = 255;
  TOpenDialogBlend opaque;
  opaque.show();
  EXPECT_EQ(opaque.windowOpacity(), 1.0);
  SetWindowAlpha(nullptr, 10);  // no window: nothing
}

namespace {

// Runs Script on the first modal dialog of type T once it is shown; gives
// up after Ticks looks, 10 ms apart.
template <class T, class F>
void OnModal(F Script, int Ticks = 2000) {
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, Script, ticks = Ticks]() mutable {
    auto* d = qobject_cast<T*>(QApplication::activeModalWidget());
    if ((d && d->isVisible()) || --ticks <= 0) {
      timer->stop();
      timer->deleteLater();
      if (d) Script(*d);
    }
  });
  timer->start();
}

}  // namespace

TEST(MyDlgsTest, TheDispatcherAsksThroughTheQtDialogs) {
  TPictureFolder& f = Folder();
  TQtImageFileUi ui;
  TImageFileUi* old = SetImageFileUi(&ui);
  OptionsOE.ShowPreview = true;

  OnModal<TOpenPictureDialog>([&](TOpenPictureDialog& d) {
    EXPECT_EQ(d.fileMode(), QFileDialog::ExistingFiles);
    d.SetPreviewChecked(false);
    EXPECT_EQ(d.directory().absolutePath(), Q(f.Dir()));
    d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText("green.bmp");
    static_cast<QDialog&>(d).accept();  // the file dialog's own accept, through the base
  });
  const std::vector<std::string> files = AskOpenImageFiles(f.Dir());
  EXPECT_EQ(files, std::vector<std::string>{f.Path("green.bmp")});
  EXPECT_FALSE(OptionsOE.ShowPreview);  // the check box is read back

  // The proposed file is selected in the list; once the type changes, the
  // changed name is the one chosen (not the selected file, with a question
  // about replacing it).
  OnModal<TMySaveDialog>([&](TMySaveDialog& d) {
    ASSERT_FALSE(d.EditHandle.isNull());
    EXPECT_EQ(d.EditHandle->text(), QStringLiteral("green.bmp"));
    d.TypeChanged(5);  // the PNG entry
    EXPECT_EQ(d.EditHandle->text(), QStringLiteral("green.png"));
    OnModal<QMessageBox>([](QMessageBox& m) {
      ADD_FAILURE() << m.text().toStdString();
      m.reject();
    }, 100);
    static_cast<QDialog&>(d).accept();  // the file dialog's own accept, through the base
  });
  std::string saved;
  AskSaveImageFile(f.Path("green.bmp"), saved);
  EXPECT_EQ(saved, f.Path("green.png"));

  OnModal<TOpenPictureDialog>([](TOpenPictureDialog& d) { d.reject(); });
  EXPECT_TRUE(AskOpenImageFiles(f.Dir()).empty());
  SetImageFileUi(old);
  ResetOptionsOE();
}

TEST(MyDlgsTest, ViewMemoryAppliesAndReadsBackEveryCode) {
  struct TSaved {
    bool Remember = RememberOpenDialogView;
    int Command = OpenDialogViewCommand;
    ~TSaved() {
      RememberOpenDialogView = Remember;
      OpenDialogViewCommand = Command;
    }
  } restore;
  for (int command : {vcList, vcDetails, vcThumbnails, vcLargeIcons, vcTiles}) {
    RememberOpenDialogView = true;
    OpenDialogViewCommand = command;
    TOpenPictureDialog dialog;
    dialog.setDirectory(Q(Folder().Dir()));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_FALSE(ViewPending);
    EXPECT_EQ(dialog.viewMode(), command == vcDetails ? QFileDialog::Detail : QFileDialog::List);
    EXPECT_EQ(dialog.DetectListViewCommand(), command);
    // The user switches to details and opens: that view is remembered.
    dialog.setViewMode(QFileDialog::Detail);
    dialog.done(QDialog::Accepted);
    EXPECT_EQ(OpenDialogViewCommand, vcDetails);
  }
  // Without view memory the dialog leaves the command alone.
  RememberOpenDialogView = false;
  OpenDialogViewCommand = vcTiles;
  TOpenPictureDialog dialog;
  dialog.show();
  EXPECT_EQ(dialog.viewMode(), QFileDialog::List);
  dialog.setViewMode(QFileDialog::Detail);
  dialog.done(QDialog::Accepted);
  EXPECT_EQ(OpenDialogViewCommand, vcTiles);
}
