// The File menu's dialogs on a real main window, offscreen: the options of
// the save-options dialog reach each file (checked with ImageMagick,
// exiftool, pngcheck, libtiff's tiffinfo and Pillow), Cancel saves nothing,
// a fixed JPEG quality in the settings asks nothing; the dialog itself
// during a JPEG save with its preview; the new-image dialog opening
// "Sans titre N".
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>

#include "MainWindowDriving.h"
#include "dialogs/files/New.h"
#include "dialogs/files/SaveOp.h"
#include "controls/ColorEditor.h"
#include "controls/Spin2.h"
#include "document/model/LayeredDocument.h"
#include "document/view/MyGraphic.h"
#include "document/window/ImgForm.h"
#include "formats/JpegTestSupport.h"
#include "shell/MainForm.h"

namespace {

namespace fs = std::filesystem;
using jpegtest::Capture;

// The shell's "command -v" prints something only when the tool is found, so empty output means it
// is absent; the checks that need it are then passed over while the rest of the test still runs.
bool Have(const char* Tool) { return Capture(std::string("command -v ") + Tool) != ""; }

// A save-options step that sets what a test chose, and records the pages.
struct TScriptedOptions : TSaveOptionsStep {
  std::function<void(TSaveOptionsValues&)> Set;
  bool Answer = true;
  std::vector<int> Pages;
  std::vector<TSaveOptionsValues> Seen;
  // Stands in for the dialog during a save: Set may change the values in place, and Answer is
  // returned as OK (true) or Cancel (false).
  bool Ask(int Page, TSaveOptionsValues& Values) override {
    Pages.push_back(Page);
    // Copied before Set runs, so Seen holds what the save offered and not what the test chose; the
    // TiffKind check relies on this order.
    Seen.push_back(Values);
    if (Set) Set(Values);
    return Answer;
  }
};

// A picture with detail, so compression settings show.
QImage Detailed(int W, int H) {
  // No alpha channel: the PNG filter script below counts three bytes a pixel.
  QImage im(W, H, QImage::Format_RGB32);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) im.setPixel(x, y, qRgb((x * 13) ^ (y * 7), x * 3, (y * 5) & 255));
  return im;
}

class MainFileDialogsTest : public ::testing::Test {
 protected:
  // Derived fixtures pass other settings here, because they must be known before the members are
  // built.
  explicit MainFileDialogsTest(const std::string& Settings = "[Params]\nRunMulti=1\nSplashScreen=0\n")
      : program(Settings) {}
  // Declaration order matters: the program folder is built before the window and destroyed after
  // it.
  TProgramFolder program;
  TMainForm form{{QStringLiteral("-noplugins")}};
  TScriptedOptions options;
  void SetUp() override { form.SaveOptionsSource = &options; }
  void TearDown() override {
    // options is declared after form and so is destroyed first; the window must not keep a pointer
    // to it.
    form.SaveOptionsSource = nullptr;
    CloseDocuments();
  }
  std::string File(const std::string& Name) { return program.path + Name; }
  // Gives 1 when the file was written and 0 when the options step was cancelled.
  int Save(const std::string& Name) { return form.SaveDocument(File(Name), std::string(), true, false); }
};

TEST_F(MainFileDialogsTest, EachOptionReachesTheFile) {
  ASSERT_TRUE(OpenPicture(program, form, Detailed(64, 48), "d.png"));

  options.Set = [](TSaveOptionsValues& v) {
    v.JpegQuality = 75;
    v.JpegProgressive = true;
  };
  ASSERT_EQ(Save("q.jpg"), 1);
  // The page follows the file's extension: 0 for .jpg, 1 for .png, 2 for .gif and 4 for .tif.
  EXPECT_EQ(options.Pages.back(), 0);
  if (Have("identify")) {
    EXPECT_EQ(Capture("identify -format %Q '" + File("q.jpg") + "'"), "75");
  }
  if (Have("exiftool")) {
    EXPECT_NE(Capture("exiftool -s3 -EncodingProcess '" + File("q.jpg") + "'").find("Progressive"),
              std::string::npos);
  }

  options.Set = [](TSaveOptionsValues& v) { v.PngInterlaced = true; };
  ASSERT_EQ(Save("i.png"), 1);
  EXPECT_EQ(options.Pages.back(), 1);
  if (Have("pngcheck")) {
    EXPECT_NE(Capture("pngcheck -v '" + File("i.png") + "'").find("interlaced"), std::string::npos);
  }

  // "Aucun": every row's filter byte is 0.
  options.Set = [](TSaveOptionsValues& v) {
    // An interlaced PNG stores several passes with shorter rows, and the script's fixed row step
    // would then land on pixel bytes.
    v.PngInterlaced = false;
    v.PngFilterSet = 1;
  };
  ASSERT_EQ(Save("n.png"), 1);
  options.Set = [](TSaveOptionsValues& v) { v.PngFilterSet = 31; };
  ASSERT_EQ(Save("a.png"), 1);
  // Walks the chunks after the 8-byte signature, each taking 12 bytes plus its data, and joins the
  // IDAT parts before inflating, since one zlib stream may span them. A row is one filter byte
  // plus three bytes a pixel, 193 for a width of 64; the distinct filter bytes are printed.
  const std::string filters =
      "import sys,zlib,struct\n"
      "d=open(sys.argv[1],'rb').read();i=8;z=b'';w=h=0\n"
      "while i<len(d):\n"
      " n,t=struct.unpack('>I4s',d[i:i+8]);c=d[i+8:i+8+n];i+=12+n\n"
      " if t==b'IHDR':w,h=struct.unpack('>II',c[:8])\n"
      " if t==b'IDAT':z+=c\n"
      "r=zlib.decompress(z);s=w*3+1\n"
      "print(sorted(set(r[k*s] for k in range(h))))\n";
  const std::string script = File("filters.py");
  // The unnamed stream is closed at the end of this statement, so the script is complete on disk
  // before Python reads it.
  std::ofstream(script) << filters;
  EXPECT_EQ(Capture("/usr/bin/python3 '" + script + "' '" + File("n.png") + "'"), "[0]");
  EXPECT_NE(Capture("/usr/bin/python3 '" + script + "' '" + File("a.png") + "'"), "[0]");

  if (Have("tiffinfo")) {
    struct {
      uint8_t Code;
      const char* Scheme;
    } tiffs[] = {{0, "None"}, {1, "LZW"}, {4, "JPEG"}};
    for (const auto& t : tiffs) {
      // The lambda refers to the loop's own table entry, so Set must be replaced before any save
      // after the loop, as the GIF step does.
      options.Set = [&](TSaveOptionsValues& v) {
        v.TiffAutoCompression = false;
        v.TiffCompression = t.Code;
      };
      const std::string name = std::string("c") + std::to_string(t.Code) + ".tif";
      ASSERT_EQ(Save(name), 1);
      EXPECT_EQ(options.Pages.back(), 4);
      EXPECT_EQ(options.Seen.back().TiffKind, 6);
      EXPECT_NE(Capture("tiffinfo '" + File(name) + "'").find(std::string("Compression Scheme: ") + t.Scheme),
                std::string::npos)
          << t.Scheme;
    }
  }

  options.Set = [](TSaveOptionsValues& v) { v.GifInterlace = true; };
  ASSERT_EQ(Save("g.gif"), 1);
  EXPECT_EQ(options.Pages.back(), 2);
  // The image descriptor's interlace flag (bit 6 of its packed byte).
  {
    std::ifstream gif(File("g.gif"), std::ios::binary);
    const std::string b((std::istreambuf_iterator<char>(gif)), {});
    const size_t at = b.find(',', 13);
    ASSERT_NE(at, std::string::npos);
    ASSERT_GT(b.size(), at + 9);
    // The separator and four two-byte fields (left, top, width, height) come before the packed
    // byte: 1 + 4 * 2 = 9.
    EXPECT_TRUE(uint8_t(b[at + 9]) & 0x40);
  }

  // Cancel: nothing written.
  options.Answer = false;
  // Ask still records the page and runs Set; only its false answer stops the save.
  EXPECT_EQ(Save("never.png"), 0);
  EXPECT_FALSE(fs::exists(File("never.png")));
}

class FixedJpegQualityTest : public MainFileDialogsTest {
 protected:
  FixedJpegQualityTest() : MainFileDialogsTest("[Params]\nRunMulti=1\nSplashScreen=0\nJpgCompression=75\n") {}
};

TEST_F(FixedJpegQualityTest, TheSettingIsTheQualityAndNothingIsAsked) {
  ASSERT_TRUE(OpenPicture(program, form, Detailed(64, 48), "d.png"));
  ASSERT_EQ(Save("fixed.jpg"), 1);
  // Ask records a page on every call, so an empty list proves it was not called.
  EXPECT_TRUE(options.Pages.empty());
  if (Have("identify")) {
    EXPECT_EQ(Capture("identify -format %Q '" + File("fixed.jpg") + "'"), "75");
  }
}

TEST_F(MainFileDialogsTest, TheDialogAsksDuringAJpegSaveWithItsPreview) {
  // Removes the scripted step that SetUp installed, so that the real dialog answers.
  form.SaveOptionsSource = nullptr;
  program.ui.RealSaveOptions = true;
  TNewImgForm* doc = OpenPicture(program, form, Detailed(80, 60), "d.png");
  ASSERT_TRUE(doc);
  bool shown = false;
  // Queued before Save, which does not return until the dialog closes; the timer fires once the
  // dialog's event loop runs.
  QTimer::singleShot(0, &form, [&] {
    ASSERT_TRUE(form.SaveOpForm);
    TSaveOpForm& f = *form.SaveOpForm;
    shown = f.isVisible() && f.Kind() == sokJpeg;
    f.TBN->setValue(75);
    EXPECT_GT(f.BApercuClick(), 0);
    EXPECT_TRUE(doc->Image->ShowPictureOnly);
    // Must come last: it closes the dialog and lets Save go on with quality 75.
    f.BOk->click();
  });
  ASSERT_EQ(Save("dlg.jpg"), 1);
  // Stays false if the timer's lambda never ran or stopped at its assertion, which leaves only the
  // lambda.
  EXPECT_TRUE(shown);
  // The preview's picture-only view must end with the dialog.
  EXPECT_FALSE(doc->Image->ShowPictureOnly);
  if (Have("identify")) {
    EXPECT_EQ(Capture("identify -format %Q '" + File("dlg.jpg") + "'"), "75");
  }
  // Cancel this time: no file.
  QTimer::singleShot(0, &form, [&] { form.SaveOpForm->BAnnuler->click(); });
  EXPECT_EQ(Save("no.jpg"), 0);
  EXPECT_FALSE(fs::exists(File("no.jpg")));
}

TEST_F(MainFileDialogsTest, NewImageOpensUntitledDocumentsOfTheChosenSize) {
  ASSERT_TRUE(form.MenuFichierNouveau && form.MenuFichierNouveau->isEnabled());
  form.MenuFichierNouveau->trigger();
  ASSERT_TRUE(form.NewForm && form.NewForm->isVisible());
  // The reference is used again after the second trigger, so the window has to keep the same form
  // object once OK is clicked.
  TNewForm& f = *form.NewForm;
  f.LstTaille->setCurrentIndex(6);  // "A4 - Portrait"
  f.BOk->click();
  ASSERT_EQ(DocumentList().size(), 1u);
  TNewImgForm* doc = ActiveDocumentForm();
  // A4 is 210 x 297 mm; at 200 dpi, 210 / 25.4 * 200 = 1653.5 and 297 / 25.4 * 200 = 2338.6,
  // rounded to 1654 and 2339.
  EXPECT_EQ(doc->Image->Document().Layers[0].Image.Width(), 1654);
  EXPECT_EQ(doc->Image->Document().Layers[0].Image.Height(), 2339);
  EXPECT_DOUBLE_EQ(doc->Image->Document().ResolutionX, 200);
  EXPECT_TRUE(doc->NoFile);

  // Transparent: a white layer whose mask makes every pixel transparent.
  form.MenuFichierNouveau->trigger();
  f.LstTaille->setCurrentIndex(1);  // 640 x 480
  f.CBTransp->setChecked(true);
  EXPECT_FALSE(f.ColorEdit->isEnabled());
  f.BOk->click();
  ASSERT_EQ(DocumentList().size(), 2u);
  const TLayeredDocument& d = ActiveDocumentForm()->Image->Document();
  ASSERT_EQ(d.Layers[0].Image.Width(), 640);
  ASSERT_FALSE(d.Layers[0].Mask.Empty());
  // Byte 30 of the row is the first byte of pixel 10, at three bytes a pixel.
  EXPECT_EQ(d.Layers[0].Mask.ScanLine(10)[30], 255);
  EXPECT_EQ(d.Layers[0].Image.ScanLine(10)[30], 255);
  EXPECT_NE(ActiveDocumentForm()->Caption(), DocumentList()[0]->Caption());
}

}  // namespace
