// File open and save on a real main window, offscreen: the files are made
// by the test (Qt and Pillow), the results checked with exiftool and Pillow.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "FakeImageFileUi.h"
#include "dialogs/PreviewLoader.h"
#include "MainWindowDriving.h"
#include "controls/MyMsgDlg.h"
#include "document/model/LayeredDocument.h"
#include "document/view/MyGraphic.h"
#include "document/window/ImgForm.h"
#include "formats/BitmapConversions.h"
#include "formats/BmpOE2.h"
#include "formats/JpegTestSupport.h"
#include "platform/core/Folders.h"
#include "shell/MainForm.h"

namespace {

namespace fs = std::filesystem;

using jpegtest::Capture;
using jpegtest::HaveExiftool;
using jpegtest::HavePillow;
std::string Python(const std::string& Script) { return Capture("/usr/bin/python3 -c \"" + Script + "\""); }

// Left half red, right half blue.
void WritePng(const std::string& Name, int W, int H, bool Alpha = false) {
  QImage im(W, H, Alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      im.setPixel(x, y, x < W / 2 ? qRgba(255, 0, 0, Alpha && y < H / 2 ? 100 : 255) : qRgba(0, 0, 255, 255));
  ASSERT_TRUE(im.save(QString::fromStdString(Name), "PNG"));
}

TColor PixelAt(const TBitmap& B, int X, int Y) {
  const uint8_t* p = B.ScanLine(Y) + 3 * X;
  return TColor(p[2]) | TColor(p[1]) << 8 | TColor(p[0]) << 16;
}
bool Reddish(TColor C) { return (C & 0xFF) > 200 && ((C >> 16) & 0xFF) < 60; }
bool Bluish(TColor C) { return ((C >> 16) & 0xFF) > 200 && (C & 0xFF) < 60; }

class MainFileTest : public ::testing::Test {
 protected:
  TProgramFolder program;
  TFakeImageFileUi files;
  TMainForm form{{QStringLiteral("-noplugins")}};
  // The window installs the Qt dialogs; the test's answer instead.
  void SetUp() override { SetImageFileUi(&files); }
  void TearDown() override {
    CloseDocuments();
    SetImageFileUi(nullptr);
  }
  TLayeredDocument& Doc() { return ActiveDocumentForm()->Image->Document(); }
  std::string File(const std::string& Name) { return program.path + Name; }
  // Opens a file again, in a new window or in the active one: a file
  // already open is refused, so the new window comes after a close and the
  // active window is renamed first.
  bool OpenAgain(const std::string& Name, bool NewWindow) {
    if (NewWindow) {
      CloseDocuments();
    } else if (ActiveDocumentForm()) {
      ActiveDocumentForm()->SetFileName(File("elsewhere.png"));
    }
    return form.OpenFile(TMainForm::AbsoluteFileName(Name), NewWindow, false);
  }
};

TEST_F(MainFileTest, DropsOpenTwentyAndTheSameFileOnlyOnce) {
  std::vector<std::string> names;
  for (int i = 0; i < 25; ++i) {
    names.push_back(File("f" + std::to_string(i) + ".png"));
    WritePng(names.back(), 8, 6);
  }
  form.DropFiles(names);
  ASSERT_EQ(DocumentList().size(), 20u);
  EXPECT_EQ(DocumentList().back()->FileName, names[19]);
  EXPECT_EQ(form.RecentFiles.front(), names[19]);
  EXPECT_EQ(form.OpenFolder, program.path);
  EXPECT_TRUE(program.ui.Messages.empty());

  // The same file by a relative name: the window comes forward, with the
  // warning, and nothing more opens.
  const QString cwd = QDir::currentPath();
  QDir::setCurrent(QString::fromStdString(program.path));
  form.DropFiles({"./f3.png", "sub/../f4.png"});
  QDir::setCurrent(cwd);
  EXPECT_EQ(DocumentList().size(), 20u);
  ASSERT_EQ(program.ui.Messages.size(), 2u);
  EXPECT_NE(program.ui.Messages[0].Msg.find("en cours d'édition"), std::string::npos);
  EXPECT_EQ(ActiveDocumentForm()->FileName, names[4]);
}

TEST_F(MainFileTest, ARelativeNameOpensUnderItsAbsoluteName) {
  // As the command line gives it: relative to the folder the program
  // started in, which the next start need not share.
  fs::create_directories(File("pics"));
  WritePng(File("pics/a.png"), 6, 4);
  const QString cwd = QDir::currentPath();
  QDir::setCurrent(QString::fromStdString(program.path));
  const bool opened = form.OpenFile("pics/./a.png", true, true);
  QDir::setCurrent(cwd);
  ASSERT_TRUE(opened);
  EXPECT_EQ(ActiveDocumentForm()->FileName, File("pics/a.png"));
  ASSERT_FALSE(form.RecentFiles.empty());
  EXPECT_EQ(form.RecentFiles.front(), File("pics/a.png"));
  EXPECT_EQ(form.OpenFolder, File("pics/"));
}

TEST_F(MainFileTest, APictureOpenedIntoTheActiveWindowKeepsItsAlpha) {
  // As the folder commands open the next file in the same window.
  WritePng(File("plain.png"), 12, 8);
  WritePng(File("alpha.png"), 12, 8, true);
  ASSERT_TRUE(form.OpenFile(File("plain.png"), true, true));
  EXPECT_FALSE(form.ImageHasAlpha(false));
  form.ReplacingDocument = true;
  const bool opened = form.OpenFile(File("alpha.png"), false, false);
  form.ReplacingDocument = false;
  ASSERT_TRUE(opened);
  ASSERT_EQ(DocumentList().size(), 1u);
  EXPECT_EQ(ActiveDocumentForm()->FileName, File("alpha.png"));
  ASSERT_TRUE(form.ImageHasAlpha(false));
  // Alpha 100 in the top-left quarter: the mask holds 255 - 100.
  EXPECT_EQ(Doc().Layers[0].Mask.ScanLine(1)[3], 155);
}

TEST_F(MainFileTest, OpenThroughTheDialogThenSaveAsPng) {
  WritePng(File("a.png"), 10, 4);
  files.OpenAnswers = {{File("a.png")}};
  form.MenuFichierOuvrirClick();
  ASSERT_EQ(DocumentList().size(), 1u);
  EXPECT_EQ(Doc().ColorCount, 16777216);  // Force16M
  EXPECT_EQ(form.StatusPanels[1]->text().toStdString(), "10x4x16M");

  // Save as: the dialog is offered the name, the file is written and the
  // window takes the new name.
  files.SaveAnswers = {File("b.png")};
  form.MenuFichierEnregistrerSousClick();
  ASSERT_EQ(files.ProposedNames.size(), 1u);
  EXPECT_EQ(files.ProposedNames[0], File("a.png"));
  ASSERT_TRUE(fs::exists(File("b.png")));
  EXPECT_EQ(ActiveDocumentForm()->FileName, File("b.png"));
  EXPECT_FALSE(ActiveDocumentForm()->IsModified());
  const QImage saved(QString::fromStdString(File("b.png")));
  EXPECT_EQ(saved.size(), QSize(10, 4));
  EXPECT_EQ(saved.pixel(1, 1), qRgb(255, 0, 0));
  EXPECT_EQ(saved.pixel(8, 2), qRgb(0, 0, 255));
  EXPECT_EQ(form.RecentFiles.front(), File("b.png"));

  // Save in the masks folder: neither the recent list nor the folders move.
  const std::string masks = program.path + "masks/";
  fs::create_directories(masks);
  form.MasksFolder = masks;
  const std::string saveFolder = form.SaveFolder;
  files.SaveAnswers = {masks + "b.png"};
  form.MenuEnregistrerDansClick(1);
  EXPECT_EQ(files.ProposedNames.back(), masks + "b.png");
  EXPECT_TRUE(fs::exists(masks + "b.png"));
  EXPECT_EQ(form.RecentFiles.front(), File("b.png"));
  EXPECT_EQ(form.SaveFolder, saveFolder);
}

TEST_F(MainFileTest, TwoLayersProposeZriAndAlphaAsJpegAsks) {
  WritePng(File("x.png"), 12, 8, true);
  ASSERT_TRUE(form.OpenFile(File("x.png"), true, true));
  EXPECT_EQ(form.StatusPanels[1]->text().toStdString(), "12x8 (Alpha)");

  // Alpha into JPEG: the question; No saves nothing.
  program.ui.MessageAnswers = {mrNo};
  EXPECT_EQ(form.SaveDocument(File("x.jpg"), std::string(), true, true), 0);
  ASSERT_EQ(program.ui.Messages.size(), 1u);
  EXPECT_EQ(program.ui.Messages[0].Msg,
            "Ce format d'image ne gère pas la couche Alpha (32 bits).\rVoulez-vous tout de même continuer ?");
  EXPECT_FALSE(fs::exists(File("x.jpg")));
  // As BMP the alpha is kept and nothing is asked.
  EXPECT_EQ(form.SaveDocument(File("x.bmp"), std::string(), true, true), 1);
  EXPECT_EQ(program.ui.Messages.size(), 1u);
  {
    // 32 bits a pixel, and the half-transparent corner's alpha stored.
    std::ifstream bmp(File("x.bmp"), std::ios::binary);
    std::vector<unsigned char> b((std::istreambuf_iterator<char>(bmp)), {});
    ASSERT_GT(b.size(), 54u);
    EXPECT_EQ(b[28] | b[29] << 8, 32);
    const int offset = b[10] | b[11] << 8 | b[12] << 16;
    const bool bottomUp = (b[22] | b[23] << 8 | b[24] << 16 | b[25] << 24) > 0;
    const size_t top = size_t(offset) + (bottomUp ? 7 : 0) * 12 * 4;  // picture row 0, pixel 0
    ASSERT_LT(top + 3, b.size());
    EXPECT_EQ(b[top + 3], 100);
  }

  // Two layers under a ".jpg" name: Save as proposes ".zri", and the
  // layered file reopens with both layers.
  form.SetActiveFileName(File("x.jpg"));
  TBitmap layer;
  layer.SetPixelFormat(TPixelFormat::pf24bit);
  layer.SetSize(4, 4);
  Doc().AddLayerFromBitmap(layer, TPoint{2, 2}, "Calque 1", 100);
  files.SaveAnswers = {File("x.zri")};
  form.MenuFichierEnregistrerSousClick();
  ASSERT_FALSE(files.ProposedNames.empty());
  EXPECT_EQ(files.ProposedNames.back(), File("x.zri"));
  ASSERT_TRUE(fs::exists(File("x.zri")));
  delete ActiveDocumentForm()->SubWindow();
  ASSERT_TRUE(form.OpenFile(File("x.zri"), true, true));
  EXPECT_EQ(Doc().Layers.Count(), 2);
}

// The opened picture moves into the window's layer instead of being copied:
// the layer holds exactly the bytes the reader gives (made 24-bit), in a new
// window and in the active one, with the same colour count either way.
TEST_F(MainFileTest, OpenedPictureIsTheReadersBytes) {
  const std::string png = File("halves.png"), indexed = File("indexed.png"), jpg = File("halves.jpg");
  WritePng(png, 37, 23);
  QImage im(QString::fromStdString(png));
  ASSERT_TRUE(im.convertToFormat(QImage::Format_Indexed8).save(QString::fromStdString(indexed), "PNG"));
  ASSERT_TRUE(im.save(QString::fromStdString(jpg), "JPG", 90));
  for (const std::string& file : {png, indexed, jpg}) {
    int colours = 0;
    for (const bool newWindow : {true, false}) {
      SCOPED_TRACE(file + (newWindow ? ", new window" : ", active window"));
      std::string name = file;
      TBitmap expected;
      ASSERT_GT(OpenImageFile(name, expected, std::string()), 0);
      expected.SetPixelFormat(TPixelFormat::pf24bit);
      ASSERT_TRUE(OpenAgain(file, newWindow));
      ASSERT_EQ(Doc().Layers.Count(), 1);
      const TBitmap& bg = Doc().Layers[0].Image;
      EXPECT_EQ(bg.PixelFormat(), TPixelFormat::pf24bit);
      ASSERT_EQ(bg.Width(), expected.Width());
      ASSERT_EQ(bg.Height(), expected.Height());
      ASSERT_EQ(bg.ImageSize(), expected.ImageSize());
      EXPECT_EQ(std::memcmp(bg.Bits(), expected.Bits(), size_t(bg.ImageSize())), 0);
      EXPECT_EQ(Doc().Picture.Width(), expected.Width());
      if (newWindow) colours = Doc().ColorCount;
      else EXPECT_EQ(Doc().ColorCount, colours);
    }
  }
}

// The layered file's document moves into the window instead of being
// copied: the window's document is the one the reader gives, layer by layer,
// in a new window and in the active one.
TEST_F(MainFileTest, OpenedLayeredFileIsTheReadersDocument) {
  const std::string zri = File("layers.zri");
  {
    TLayeredDocument doc;
    TBitmap bg(30, 20, TPixelFormat::pf24bit), top(8, 6, TPixelFormat::pf24bit), mask(8, 6, TPixelFormat::pf24bit);
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 30; ++x) bg.SetPixelColor(x, y, RGB(x * 8, y * 12, 40));
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 8; ++x) {
        top.SetPixelColor(x, y, RGB(200, x * 30, y * 40));
        mask.SetPixelColor(x, y, RGB(x * 30, x * 30, x * 30));
      }
    doc.NewFromBitmap(&bg, nullptr, "Fond");
    doc.AddBitmapLayer(&top, &mask, "Calque 1", 60, TPoint{5, 7});
    doc.Comment = "deux calques";
    doc.SaveToFile(zri);
  }
  TLayeredDocument expected;
  expected.LoadFromFile(zri);
  ASSERT_EQ(expected.Layers.Count(), 2);
  const auto same = [](const TBitmap& A, const TBitmap& B) {
    return A.Width() == B.Width() && A.Height() == B.Height() && A.ImageSize() == B.ImageSize() &&
           std::memcmp(A.Bits(), B.Bits(), size_t(A.ImageSize())) == 0;
  };
  for (const bool newWindow : {true, false}) {
    SCOPED_TRACE(newWindow ? "new window" : "active window");
    ASSERT_TRUE(OpenAgain(zri, newWindow));
    ASSERT_EQ(Doc().Layers.Count(), 2);
    for (int i = 0; i < 2; ++i) {
      SCOPED_TRACE(i);
      const TLayerItem &a = Doc().Layers[i], &b = expected.Layers[i];
      EXPECT_EQ(a.Name, b.Name);
      EXPECT_EQ(a.Offset, b.Offset);
      EXPECT_EQ(a.Opacity, b.Opacity);
      EXPECT_TRUE(same(a.Image, b.Image));
      EXPECT_TRUE(same(a.Mask, b.Mask));
    }
    EXPECT_EQ(Doc().Comment, "deux calques");
    EXPECT_EQ(Doc().Picture.Width(), 30);
    EXPECT_EQ(Doc().Picture.Height(), 20);
    // The background drives the window's picture.
    Doc().Layers[0].Image.SetSize(12, 9);
    EXPECT_EQ(Doc().Picture.Width(), 12);
  }
}

TEST_F(MainFileTest, JpegOrientationOpensTurnedAndIsKeptOnSave) {
  if (!HavePillow()) GTEST_SKIP() << "Pillow is not installed";
  const std::string src = File("o6.jpg"), out = File("o6-saved.jpg");
  // Stored 40 x 20, left half red: shown turned clockwise, red on top.
  // XResolution 100 per centimetre.
  Python("from PIL import Image\nim=Image.new('RGB',(40,20),(0,0,255))\nim.paste((255,0,0),(0,0,20,20))\n"
         "e=Image.Exif()\ne[0x0112]=6\ne[0x011A]=100\ne[0x011B]=100\ne[0x0128]=3\n"
         "im.save('" + src + "',quality=95,exif=e.tobytes())");
  ASSERT_TRUE(fs::exists(src));
  ASSERT_TRUE(form.OpenFile(src, true, true));
  const TBitmap& bg = Doc().Layers[0].Image;
  ASSERT_EQ(bg.Width(), 20);
  ASSERT_EQ(bg.Height(), 40);
  EXPECT_TRUE(Reddish(PixelAt(bg, 10, 5)));
  EXPECT_TRUE(Bluish(PixelAt(bg, 10, 35)));
  EXPECT_NEAR(Doc().ResolutionX, 254.0, 1e-9);
  // Pillow's upright picture is ours.
  EXPECT_EQ(Python("from PIL import Image, ImageOps\nim=ImageOps.exif_transpose(Image.open('" + src +
                   "'))\nprint(im.size, im.getpixel((10,5))[0]>200, im.getpixel((10,35))[2]>200)"),
            "(20, 40) True True");

  ASSERT_EQ(form.SaveDocument(out, std::string(), true, false), 1);
  // Written as the file was: stored sideways, orientation 6.
  EXPECT_EQ(Python("from PIL import Image, ImageOps\nim=Image.open('" + out +
                   "')\nt=ImageOps.exif_transpose(im)\nprint(im.size, t.size, t.getpixel((10,5))[0]>200)"),
            "(40, 20) (20, 40) True");
  if (HaveExiftool()) {
    EXPECT_EQ(Capture("exiftool -s3 -n -Orientation '" + out + "'"), "6");
  }
}

// A photo-sized layer is copied for the save in bands on the pool: the file
// must be what the formats road writes from the layer itself, the key colour
// of a transparent layer included.
TEST_F(MainFileTest, PhotoSizedSaveWritesTheLayersOwnPixels) {
  const auto bytes = [](const std::string& Name) {
    std::ifstream in(Name, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  TBitmap picture(1301, 901, TPixelFormat::pf24bit);  // over a million pixels, padded rows
  uint32_t seed = 7;
  for (int y = 0; y < picture.Height(); ++y) {
    uint8_t* p = picture.ScanLine(y);
    for (int x = 0; x < 3 * picture.Width(); ++x) {
      seed = seed * 1103515245u + 12345u;
      p[x] = uint8_t((x + y) / 7 + (seed >> 29));
    }
  }
  const std::string src = File("photo.bmp");
  {
    std::string name = src;
    TBitmap copy(picture);
    ASSERT_EQ(SaveImageFile(name, copy, std::string()), 1);
  }
  for (const bool keyed : {false, true}) {
    SCOPED_TRACE(keyed ? "transparent, png" : "opaque, bmp");
    ASSERT_TRUE(form.OpenFile(src, true, false));
    TBitmap& layer = Doc().Layers[0].Image;
    if (keyed) {
      layer.SetTransparentColor(PixelAt(layer, 5, 5));
      layer.SetTransparent(true);
    }
    const std::string ext = keyed ? ".png" : ".bmp";
    const std::string window = File("window" + ext), alone = File("alone" + ext);
    ASSERT_EQ(form.SaveDocument(ActiveDocumentForm(), window), 1);
    if (keyed) {
      // The window's PNG options may differ from the bare writer's: compare
      // what the files hold.
      TBitmap a, b;
      std::string wn = window, self = src;
      ASSERT_GT(OpenImageFile(wn, a, std::string()), 0);
      EXPECT_TRUE(a.Transparent());
      EXPECT_EQ(a.TransparentColor(), layer.TransparentColor());
      ASSERT_GT(OpenImageFile(self, b, std::string()), 0);
      ASSERT_EQ(a.Width(), b.Width());
      ASSERT_EQ(a.Height(), b.Height());
      for (int y = 0; y < a.Height(); ++y)
        ASSERT_EQ(std::memcmp(a.ScanLine(y), b.ScanLine(y), size_t(3 * a.Width())), 0) << "row " << y;
    } else {
      std::string name = alone;
      TBitmap copy(layer);
      ASSERT_EQ(SaveImageFile(name, copy, std::string()), 1);
      EXPECT_EQ(bytes(window), bytes(alone));
    }
    CloseDocuments();
  }
}

// A one-layer document that needs no change on the way out is written from
// its layer, not from a copy: every other state must still write what the
// save wrote from its copy or its flattening. BMP is written without
// options, so the files compare byte for byte with the plain writer's file
// of the expected picture.
class OneLayerSaveTest : public MainFileTest {
 protected:
  static std::vector<char> Bytes(const std::string& Name) {
    std::ifstream in(Name, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // 61 x 37, every pixel its own colour (far over 256), rows padded.
  void OpenMixedPicture() {
    TBitmap picture(61, 37, TPixelFormat::pf24bit);
    for (int y = 0; y < picture.Height(); ++y) {
      uint8_t* p = picture.ScanLine(y);
      for (int x = 0; x < picture.Width(); ++x) {
        p[3 * x] = uint8_t(4 * x);
        p[3 * x + 1] = uint8_t(6 * y);
        p[3 * x + 2] = uint8_t(x * y);
      }
    }
    std::string name = File("mixed.bmp");
    ASSERT_EQ(SaveImageFile(name, picture, std::string()), 1);
    ASSERT_TRUE(form.OpenFile(name, true, false));
    ASSERT_GT(Doc().ColorCount, 256);
  }
  static std::vector<uint8_t> Pixels(const TBitmap& B) {
    return std::vector<uint8_t>(B.Bits(), B.Bits() + B.ImageSize());
  }
};

TEST_F(OneLayerSaveTest, EveryStateWritesWhatItsCopyOrFlatteningWrote) {
  enum TExpect { kLayer, kLayerOpaque, kReduced16, kFlattenedAlpha };
  struct TCase {
    const char* Name;
    std::function<void(TLayeredDocument&, TLayerItem&)> Change;
    TExpect Expect;
  };
  const TCase cases[] = {
      {"plain", [](TLayeredDocument&, TLayerItem&) {}, kLayer},
      // The copy of a lone background never looked at these.
      {"offset", [](TLayeredDocument&, TLayerItem& L) { L.Offset = {5, 3}; }, kLayer},
      {"blend mode", [](TLayeredDocument&, TLayerItem& L) { L.BlendMode = 4; }, kLayer},
      {"shadow", [](TLayeredDocument&, TLayerItem& L) { L.Shadow.Enabled = 1; }, kLayer},
      // These change the picture on its way out.
      {"transparent colour", [](TLayeredDocument&, TLayerItem& L) {
         L.Image.SetTransparentColor(L.Image.GetPixelColor(2, 2));
         L.Image.SetTransparent(true);
       }, kLayerOpaque},
      {"16 colours", [](TLayeredDocument& D, TLayerItem& L) {
         for (int y = 0; y < L.Image.Height(); ++y)
           for (int x = 0; x < L.Image.Width(); ++x)
             L.Image.SetPixelColor(x, y, TColor(0x40 * (x / 16)) | TColor(0x50 * (y / 10)) << 8);
         D.ColorCount = 16;
       }, kReduced16},
      {"mask", [](TLayeredDocument&, TLayerItem& L) {
         L.EnsureMask(false);
         for (int y = 0; y < L.Mask.Height(); y += 2) std::memset(L.Mask.ScanLine(y), 140, size_t(3 * L.Mask.Width()));
       }, kFlattenedAlpha},
      {"opacity", [](TLayeredDocument&, TLayerItem& L) { L.Opacity = 40; }, kFlattenedAlpha},
      {"hidden", [](TLayeredDocument&, TLayerItem& L) { L.Visible = 0; }, kFlattenedAlpha},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    OpenMixedPicture();
    TLayeredDocument& doc = Doc();
    TLayerItem& layer = doc.Layers[0];
    c.Change(doc, layer);
    const std::vector<uint8_t> before = Pixels(layer.Image);
    const bool wasTransparent = layer.Image.Transparent();

    TBitmap expected;
    switch (c.Expect) {
      case kLayer: expected.Assign(layer.Image); break;
      case kLayerOpaque:
        expected.Assign(layer.Image);
        expected.SetTransparent(false);
        break;
      case kReduced16:
        expected.Assign(layer.Image);
        ReduceBitmapToColorCount(&expected, 16, false, false);
        break;
      case kFlattenedAlpha: doc.GetFlattenedWithAlpha(expected); break;
    }
    const std::string window = File("window.bmp");
    ASSERT_EQ(form.SaveDocument(ActiveDocumentForm(), window), 1);
    std::string alone = File("alone.bmp");
    OptionsOE.Dpi = doc.ResolutionX;  // as the window's save stamps it
    ASSERT_EQ(SaveImageFile(alone, expected, std::string()), 1);
    EXPECT_EQ(Bytes(window), Bytes(alone));
    // The document keeps its own pixels and state.
    EXPECT_EQ(Pixels(layer.Image), before);
    EXPECT_EQ(layer.Image.Transparent(), wasTransparent);
    CloseDocuments();
  }
}

// Each writer reads the layer it is handed and leaves it as it was; the
// lossless files hold exactly its pixels, and the JPEG is the one its copy
// gave (a 256-colour count is not reduced for JPEG, so that save still
// copies).
TEST_F(OneLayerSaveTest, WritersReadTheLayerAndLeaveItAsItWas) {
  form.Settings.JpgCompression = 90;
  for (const char* ext : {".bmp", ".png", ".tif", ".gif", ".jpg"}) {
    SCOPED_TRACE(ext);
    OpenMixedPicture();
    TLayerItem& layer = Doc().Layers[0];
    const std::vector<uint8_t> before = Pixels(layer.Image);
    const std::string out = File(std::string("direct") + ext);
    ASSERT_EQ(form.SaveDocument(ActiveDocumentForm(), out), 1);
    EXPECT_EQ(Pixels(layer.Image), before);
    EXPECT_FALSE(layer.Image.Transparent());
    std::string name = out;
    TBitmap back;
    ASSERT_GT(OpenImageFile(name, back, std::string()), 0);
    back.SetPixelFormat(TPixelFormat::pf24bit);
    ASSERT_EQ(back.Width(), layer.Image.Width());
    ASSERT_EQ(back.Height(), layer.Image.Height());
    const std::string e = ext;
    if (e == ".jpg") {
      Doc().ColorCount = 256;
      const std::string copied = File("copied.jpg");
      ASSERT_EQ(form.SaveDocument(ActiveDocumentForm(), copied), 1);
      std::string cn = copied;
      TBitmap viaCopy;
      ASSERT_GT(OpenImageFile(cn, viaCopy, std::string()), 0);
      viaCopy.SetPixelFormat(TPixelFormat::pf24bit);
      EXPECT_EQ(Pixels(back), Pixels(viaCopy));
    } else if (e != ".gif") {
      EXPECT_EQ(Pixels(back), before);
    }
    CloseDocuments();
  }
}

// The open dialog's preview turns the picture as opening it does.
TEST_F(MainFileTest, PreviewTurnsByTheOrientationAsOpeningDoes) {
  if (!HavePillow()) GTEST_SKIP() << "Pillow is not installed";
  const std::string src = File("o6-preview.jpg");
  // Stored 400 x 200, left half red: upright it is 200 x 400, red on top.
  Python("from PIL import Image\nim=Image.new('RGB',(400,200),(0,0,255))\nim.paste((255,0,0),(0,0,200,200))\n"
         "e=Image.Exif()\ne[0x0112]=6\nim.save('" + src + "',quality=95,exif=e.tobytes())");
  ASSERT_TRUE(fs::exists(src));
  const TPreviewResult r = LoadPreview(src, TSize{200, 200}, clWhite);
  ASSERT_TRUE(r.Loaded);
  // Left of the middle: red above, blue below once turned (red twice unturned).
  EXPECT_TRUE(Reddish(PixelAt(r.Bitmap, 80, 60)));
  EXPECT_TRUE(Bluish(PixelAt(r.Bitmap, 80, 140)));
}

}  // namespace
