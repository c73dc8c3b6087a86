// The animated GIF made of the layers: the builder on documents made here,
// its files read back by Pillow and gifsicle (frame count, delays, offsets,
// disposal, loop, colour tables, comment); the dialog on a real main
// window (delay entries, the adjustment-layer rule, the preview page and
// its private folder, the export and its refusals).
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QProcess>
#include <QRadioButton>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "FakeImageFileUi.h"
#include "MainWindowDriving.h"
#include "controls/Spin2.h"
#include "dialogs/files/GifAnim.h"
#include "document/model/LayerNavigatorFacade.h"
#include "document/model/LayeredDocument.h"
#include "formats/GifImage.h"
#include "pixel/Pixel24.h"
#include "platform/core/TextFormat.h"
#include "platform/core/Texts.h"
#include "shell/MainForm.h"

namespace {

namespace fs = std::filesystem;

// Builder tests fill a document and options, write a GIF to disk and judge it mainly by what
// outside programs read back from it; dialog tests reach the same export through the menu handler,
// with scripted file answers. RunTool gives no value when a program cannot start, exceeds 60
// seconds, crashes or exits with a non-zero code. Most tests require Pillow's answer, while
// gifsicle's checks are skipped when it gives none. In both halves the first delay stands apart:
// it belongs to the background in the builder and to all layers in the dialog, so N layers over a
// background need N + 1 delays.
std::optional<std::string> RunTool(const QString& Program, const QStringList& Args) {
  QProcess p;
  p.start(Program, Args);
  if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return std::nullopt;
  return QString::fromUtf8(p.readAllStandardOutput()).toStdString();
}

// One line per frame as Pillow reads it: "x0 y0 x1 y1 duration disposal",
// then "loop N" and "frames N".
const char* const PillowFrames =
    "import sys\n"
    "from PIL import Image\n"
    "im=Image.open(sys.argv[1])\n"
    "n=getattr(im,'n_frames',1)\n"
    "for i in range(n):\n"
    "  im.seek(i)\n"
    "  b=im.tile[0][1] if im.tile else (0,0,0,0)\n"
    "  print(*b, im.info.get('duration'), getattr(im,'disposal_method',0))\n"
    "im.seek(0)\n"
    "print('loop', im.info.get('loop'))\n"
    "print('frames', n)\n";

// The script goes in through -c, so the GIF path arrives as sys.argv[1]. Pillow reports durations
// in milliseconds while the options count hundredths of a second: a delay of 50 reads back as 500.
std::optional<std::string> Pillow(const std::string& Gif) {
  return RunTool(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QString::fromLatin1(PillowFrames), QString::fromStdString(Gif)});
}

// The RGBA value of frame Frame at (X, Y), composed as Pillow plays it.
std::optional<std::string> PillowPixel(const std::string& Gif, int Frame, int X, int Y) {
  // Seeking lets Pillow compose the earlier frames first, so the pixel is what a viewer would see
  // and not just what the frame stores. The printed text ends with a newline, which the expected
  // strings must include.
  return RunTool(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys\nfrom PIL import Image\nim=Image.open(sys.argv[1])\nim.seek(%1)\n"
                                 "print(*im.convert('RGBA').getpixel((%2,%3)))")
                      .arg(Frame)
                      .arg(X)
                      .arg(Y),
                  QString::fromStdString(Gif)});
}

// The program is looked up on the PATH. Callers test the result and leave out their gifsicle
// checks when there is none, so these can only add to what Pillow has proved.
std::optional<std::string> Gifsicle(const std::string& Gif) {
  return RunTool(QStringLiteral("gifsicle"), {QStringLiteral("--info"), QString::fromStdString(Gif)});
}

// The search resumes one character after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa".
int Count(const std::string& Text, const std::string& Word) {
  int n = 0;
  for (size_t p = Text.find(Word); p != std::string::npos; p = Text.find(Word, p + 1)) ++n;
  return n;
}

TBitmap Plain(int W, int H, TColor Colour) {
  TBitmap b;
  NewBitmap24(b, W, H, Colour);
  return b;
}

// A grey mask: opaque (0) inside Inner, transparent (255) around it.
TBitmap MaskWithHole(int W, int H, TRect Inner) {
  TBitmap m = Plain(W, H, TColor(0xFFFFFF));
  // Right and Bottom are exclusive: {2, 2, 14, 10} clears columns 2 to 13 and rows 2 to 9.
  for (int y = Inner.Top; y < Inner.Bottom; ++y)
    for (int x = Inner.Left; x < Inner.Right; ++x) m.SetPixelColor(x, y, 0);
  return m;
}

// 64 x 48 background in blue and three 20 x 10 layers in pure web colours.
void ThreeLayers(TLayeredDocument& D) {
  // The three layers do not overlap: red covers x 4 to 23 and y 4 to 13, green x 30 to 49 and y 20
  // to 29, white x 40 to 59 and y 30 to 39. One pixel inside each therefore tells whether that
  // layer is in a frame.
  const TBitmap bg = Plain(64, 48, RGB(0, 0, 255));
  D.NewFromBitmap(&bg, nullptr, "Fond");
  const TBitmap red = Plain(20, 10, RGB(255, 0, 0)), green = Plain(20, 10, RGB(0, 255, 0)),
                white = Plain(20, 10, RGB(255, 255, 255));
  D.AddBitmapLayer(&red, nullptr, "Rouge", 100, TPoint{4, 4});
  D.AddBitmapLayer(&green, nullptr, "Vert", 100, TPoint{30, 20});
  D.AddBitmapLayer(&white, nullptr, "Blanc", 100, TPoint{40, 30});
  D.FlattenToPicture(false);
}

// The output path is built from dir, so dir has to stay declared before out. The folder and the
// files in it go away with the fixture, and each test starts with a fresh document and default
// options.
class GifBuilderTest : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  std::string out = dir.path().toStdString() + "/anim.gif";
  TLayeredDocument doc;
  TGifAnimOptions options;
};

TEST_F(GifBuilderTest, SkippedLayerStillShowsInTheFlattenedFramesAfterIt) {
  ThreeLayers(doc);
  // One delay per layer, background included. The background gets no frame of its own and a zero
  // skips the green layer, which leaves two frames out of four entries.
  options.Delays = {50, 50, 0, 50};
  EXPECT_FALSE(BuildAnimatedGif(doc, options, out));
  auto frames = Pillow(out);
  ASSERT_TRUE(frames);
  EXPECT_NE(frames->find("frames 2"), std::string::npos) << *frames;
  // Both frames cover the whole picture because cropping is off. The last number is the disposal:
  // 1 leaves the frame in place.
  EXPECT_NE(frames->find("0 0 64 48 500 1\n0 0 64 48 500 1\n"), std::string::npos) << *frames;
  EXPECT_NE(frames->find("loop 0"), std::string::npos);
  // The comment closes the file, after the last image.
  std::ifstream raw(out, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(raw)), std::istreambuf_iterator<char>());
  // The extension introducer, the comment label and the length byte: 0x1C is 28, the length of the
  // comment text, and must follow any change to it. The block terminator and the file trailer come
  // after; the explicit length 2 keeps the leading zero byte, which would otherwise end the
  // string.
  const std::string comment = std::string("\x21\xFE\x1C") + GifAnimComment + std::string("\0\x3B", 2);
  EXPECT_EQ(bytes.substr(bytes.size() - comment.size()), comment);
  // The second frame: the red layer, the skipped green one and the white one.
  EXPECT_EQ(PillowPixel(out, 1, 5, 5).value_or(""), "255 0 0 255\n");
  EXPECT_EQ(PillowPixel(out, 1, 31, 21).value_or(""), "0 255 0 255\n");
  EXPECT_EQ(PillowPixel(out, 1, 45, 35).value_or(""), "255 255 255 255\n");
  // The white layer must not show before its own frame: its place is still background blue in the
  // first one.
  EXPECT_EQ(PillowPixel(out, 0, 45, 35).value_or(""), "0 0 255 255\n");
  // One global table of the web colours, no local ones.
  if (auto info = Gifsicle(out)) {
    EXPECT_NE(info->find("global color table [256]"), std::string::npos) << *info;
    EXPECT_EQ(Count(*info, "local color table"), 0) << *info;
    EXPECT_NE(info->find("loop forever"), std::string::npos);
    EXPECT_NE(info->find("end comment Animation Brindlewick Kestra"), std::string::npos) << *info;
    EXPECT_EQ(Count(*info, "+ image"), 2);
  }
}

TEST_F(GifBuilderTest, CroppedFramesCoverTheirLayersAtTheirOffsets) {
  ThreeLayers(doc);
  options.Delays = {50, 50, 50, 50};
  // Cropping leaves the first frame at full size, since it carries the background. Later frames
  // shrink to their layer: green at (30, 20), sized 20 x 10, gives the rectangle 30 20 50 30.
  options.Crop = true;
  // Without looping, Pillow finds no loop entry at all and prints None, where an endless loop
  // prints 0.
  options.Loop = false;
  // Without the web colours each of the three frames brings its own colour table, which gifsicle
  // counts below.
  options.WebPalette = false;
  BuildAnimatedGif(doc, options, out);
  auto frames = Pillow(out);
  ASSERT_TRUE(frames);
  EXPECT_NE(frames->find("0 0 64 48 500 1\n30 20 50 30 500 1\n40 30 60 40 500 1\n"), std::string::npos)
      << *frames;
  EXPECT_NE(frames->find("loop None"), std::string::npos) << *frames;
  EXPECT_EQ(PillowPixel(out, 2, 45, 35).value_or(""), "255 255 255 255\n");
  EXPECT_EQ(PillowPixel(out, 2, 5, 5).value_or(""), "255 0 0 255\n");  // kept from the first frame
  if (auto info = Gifsicle(out)) {
    EXPECT_NE(info->find("image #1 20x10 at 30,20"), std::string::npos) << *info;
    EXPECT_EQ(Count(*info, "local color table"), 3) << *info;
    EXPECT_EQ(info->find("loop"), std::string::npos);
  }
}

TEST_F(GifBuilderTest, DiffusionSpreadsTheErrorAndComesCloserToThePictureSeenFromAfar) {
  // Smooth ramps that no palette holds: nearest colours band, diffused
  // ones mix into the right tone.
  TBitmap ramp(96, 64, TPixelFormat::pf24bit);
  QImage source(96, 64, QImage::Format_RGB32);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 96; ++x) {
      // The ramps stay within a byte at the far edges: red runs from 40 to 230, green from 30 to
      // 219 and blue from 150 down to 55. The same values go into the PNG, which serves as the
      // lossless reference.
      const int r = 40 + x * 2, g = 30 + y * 3, b = 150 - x;
      ramp.SetPixelColor(x, y, RGB(r, g, b));
      source.setPixel(x, y, qRgb(r, g, b));
    }
  const std::string sourcePng = dir.path().toStdString() + "/source.png";
  ASSERT_TRUE(source.save(QString::fromStdString(sourcePng)));
  doc.NewFromBitmap(&ramp, nullptr, "Fond");
  // A layer that covers nothing of the picture: the frame is the ramp.
  const TBitmap clear = Plain(96, 64, RGB(255, 255, 255));
  const TBitmap transparentMask = Plain(96, 64, RGB(255, 255, 255));
  // The background alone gives no frame, so this fully masked layer is there to produce one
  // without altering the ramp.
  doc.AddBitmapLayer(&clear, &transparentMask, "Vide", 100, TPoint{0, 0});
  doc.FlattenToPicture(false);
  // The mean difference to the source of frame 0 once both are blurred, as
  // an eye sees a diffused picture from afar; one line per file.
  const char* const blurred =
      "import sys\n"
      "import numpy as np\n"
      "from PIL import Image, ImageFilter\n"
      "def soft(im): return np.asarray(im.convert('RGB').filter(ImageFilter.BoxBlur(2)), float)\n"
      "src=soft(Image.open(sys.argv[1]))\n"
      "for f in sys.argv[2:]:\n"
      "  im=Image.open(f); im.seek(0)\n"
      "  print(np.abs(soft(im)-src).mean())\n";
  bool missingTools = false;
  for (const bool web : {true, false}) {
    SCOPED_TRACE(web ? "web palette" : "optimised palette");
    options.Delays = {100, 100};
    options.WebPalette = web;
    const std::string plain = dir.path().toStdString() + "/plain.gif", diffused = dir.path().toStdString() + "/diffused.gif";
    options.Dither = false;
    BuildAnimatedGif(doc, options, plain);
    options.Dither = true;
    BuildAnimatedGif(doc, options, diffused);
    std::ifstream a(plain, std::ios::binary), b(diffused, std::ios::binary);
    const std::string bytesA((std::istreambuf_iterator<char>(a)), std::istreambuf_iterator<char>());
    const std::string bytesB((std::istreambuf_iterator<char>(b)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytesA.empty());
    // This comparison needs no outside tool, so it still checks that the diffusion option has an
    // effect where Python is missing.
    EXPECT_TRUE(bytesA != bytesB) << "the same file with diffusion on and off";
    const auto errors = RunTool(QStringLiteral("/usr/bin/python3"),
                                {QStringLiteral("-c"), QString::fromLatin1(blurred), QString::fromStdString(sourcePng),
                                 QString::fromStdString(plain), QString::fromStdString(diffused)});
    // A missing module only sets the flag, so that the byte comparison also runs for the second
    // palette. The skip is declared after the loop for the same reason.
    if (!errors) {
      missingTools = true;
      continue;
    }
    std::istringstream lines(*errors);
    double nearest = 0, diffusedError = 0;
    lines >> nearest >> diffusedError;
    // Diffusion must remove at least a fifth of the blurred error: with 5.0 for nearest colours it
    // has to stay below 4.0. Output that cannot be parsed leaves zeros, and 0 < 0 fails as well.
    EXPECT_LT(diffusedError, nearest * 0.8) << *errors;
  }
  if (missingTools) GTEST_SKIP() << "Pillow and numpy are not installed: the frames were not compared";
}

TEST_F(GifBuilderTest, TransparentFirstFrameGivesFullFramesRestoredToTheBackground) {
  // A first layer smaller than the picture, with a soft mask; web colours
  // with the fixed transparent entry.
  const TBitmap bg = Plain(40, 30, RGB(0, 0, 255));
  doc.NewFromBitmap(&bg, nullptr, "Fond");
  const TBitmap red = Plain(16, 12, RGB(255, 0, 0)), green = Plain(10, 10, RGB(0, 255, 0));
  // The hole is in layer coordinates. With the layer at (6, 5), picture pixel (10, 9) is mask
  // pixel (4, 4) and opaque, while picture pixel (6, 5) is mask pixel (0, 0) on the transparent
  // rim.
  const TBitmap mask = MaskWithHole(16, 12, TRect{2, 2, 14, 10});
  doc.AddBitmapLayer(&red, &mask, "Rouge", 100, TPoint{6, 5});
  doc.AddBitmapLayer(&green, nullptr, "Vert", 100, TPoint{20, 15});
  options.Delays = {20, 20, 30};
  options.Transparent = true;
  options.WebPalette = true;
  // The result is true for this transparent build, whereas the opaque build of the first test
  // returns false.
  EXPECT_TRUE(BuildAnimatedGif(doc, options, out));
  EXPECT_FALSE(FixedTransparentIndex);  // given back after the build
  auto frames = Pillow(out);
  ASSERT_TRUE(frames);
  // Disposal 2 clears each frame to the background before the next. Frames therefore cannot rely
  // on what was drawn earlier, and both are full size.
  EXPECT_NE(frames->find("0 0 40 30 200 2\n0 0 40 30 300 2\n"), std::string::npos) << *frames;
  // The background never shows: around the layer the page is transparent.
  const std::string outside = PillowPixel(out, 0, 1, 1).value_or("");
  // Only the last number, the alpha, is compared, as the colour stored under a transparent pixel
  // does not matter.
  EXPECT_EQ(outside.substr(outside.rfind(' ') + 1), "0\n") << outside;
  EXPECT_EQ(PillowPixel(out, 0, 10, 9).value_or(""), "255 0 0 255\n");
  const std::string hole = PillowPixel(out, 0, 6, 5).value_or("");  // the mask's transparent rim
  EXPECT_EQ(hole.substr(hole.rfind(' ') + 1), "0\n") << hole;
  EXPECT_EQ(PillowPixel(out, 1, 22, 17).value_or(""), "0 255 0 255\n");
  if (auto info = Gifsicle(out)) {
    EXPECT_EQ(Count(*info, "disposal background"), 2) << *info;
    EXPECT_EQ(Count(*info, "local color table"), 0) << *info;
    EXPECT_NE(info->find("global color table [256]"), std::string::npos);
    // The transparent entry is the last one of the 256-colour global table, and both frames use
    // it.
    EXPECT_EQ(Count(*info, "transparent 255"), 2) << *info;
  }
}

TEST_F(GifBuilderTest, RestoredBackgroundShowsOneLayerAtATime) {
  ThreeLayers(doc);
  options.Delays = {10, 10, 10, 10};
  options.Transparent = true;
  // Unlike the accumulating frames of the earlier tests, the second frame must have lost the red
  // layer at (5, 5), and the white one is not there yet at (45, 35).
  options.RestoreBackground = true;
  BuildAnimatedGif(doc, options, out);
  // Frame 2 holds the background and the green layer only.
  EXPECT_EQ(PillowPixel(out, 1, 5, 5).value_or(""), "0 0 255 255\n");
  EXPECT_EQ(PillowPixel(out, 1, 31, 21).value_or(""), "0 255 0 255\n");
  EXPECT_EQ(PillowPixel(out, 1, 45, 35).value_or(""), "0 0 255 255\n");
}

TEST_F(GifBuilderTest, LayerAtANegativeOffsetIsCutAtZero) {
  const TBitmap bg = Plain(40, 30, RGB(0, 0, 255));
  doc.NewFromBitmap(&bg, nullptr, "Fond");
  const TBitmap red = Plain(40, 30, RGB(255, 0, 0)), green = Plain(20, 10, RGB(0, 255, 0));
  doc.AddBitmapLayer(&red, nullptr, "Rouge", 100, TPoint{0, 0});
  // The layer leaves the picture on two sides: x runs from -8 to 12 and y from 24 to 34. Cut to
  // the 40 x 30 picture, the frame becomes 0 24 12 30.
  doc.AddBitmapLayer(&green, nullptr, "Vert", 100, TPoint{-8, 24});
  options.Delays = {50, 50, 50};
  options.Crop = true;
  BuildAnimatedGif(doc, options, out);
  auto frames = Pillow(out);
  ASSERT_TRUE(frames);
  // The leading newline ties the match to a whole line, and so to a frame after the first.
  EXPECT_NE(frames->find("\n0 24 12 30 500 1\n"), std::string::npos) << *frames;
  EXPECT_EQ(PillowPixel(out, 1, 0, 29).value_or(""), "0 255 0 255\n");
  // Column 12 is the first one right of the cut layer, so it keeps the red of the frame before.
  EXPECT_EQ(PillowPixel(out, 1, 12, 29).value_or(""), "255 0 0 255\n");
}

TEST_F(GifBuilderTest, AdjustmentLayerFrameIsTheFlattenedPicture) {
  // 102 is twice 51, hence a web colour itself: the palette alone would not move this grey, and
  // any change comes from the adjustment.
  const TBitmap bg = Plain(16, 16, RGB(102, 102, 102));
  doc.NewFromBitmap(&bg, nullptr, "Fond");
  TLayerAdjustment brighter;
  brighter.Brightness = 100;
  doc.AppendAdjustmentLayer(brighter, 100, "Réglage");
  options.Delays = {40, 40};
  BuildAnimatedGif(doc, options, out);
  doc.FlattenToPicture(false);
  const TColor c = doc.Picture.GetPixelColor(3, 3);
  auto pixel = PillowPixel(out, 0, 3, 3);
  ASSERT_TRUE(pixel);
  std::istringstream in(*pixel);
  int r = 0, g = 0, b = 0;
  in >> r >> g >> b;
  // Web colours: within a step of 51 of the flattened picture, and brighter.
  EXPECT_LE(std::abs(r - int(GetRValue(c))), 26) << *pixel;
  // A build that ignored the adjustment would give 102 exactly, so the value has to be strictly
  // above it.
  EXPECT_GT(r, 102);
}

TEST_F(GifBuilderTest, PictureBeyondTheSixteenBitFieldsIsRefusedAndNothingWritten) {
  // GIF stores width and height in 16 bits, up to 65535, so this picture is one pixel too wide.
  // The refusal is an exception, and it must come before the output file exists.
  const TBitmap bg = Plain(65536, 2, clWhite);
  doc.NewFromBitmap(&bg, nullptr, "Fond");
  const TBitmap dot = Plain(1, 1, clBlack);
  doc.AddBitmapLayer(&dot, nullptr, "Point", 100, TPoint{0, 0});
  options.Delays = {100, 100};
  EXPECT_THROW(BuildAnimatedGif(doc, options, out), std::exception);
  EXPECT_FALSE(fs::exists(out));
}

// ---------------------------------------------------------------- the dialog

class GifAnimDialogTest : public ::testing::Test {
 protected:
  // Members are destroyed in reverse order, so the main window goes first, while the program
  // folder and the file answers it may use are still there.
  TProgramFolder program;
  TFakeImageFileUi files;
  TMainForm form{{QStringLiteral("-noplugins")}};
  std::vector<std::string> pages;
  void SetUp() override { SetImageFileUi(&files); }
  void TearDown() override {
    // The dialog exists only once the menu handler has created it, so it may be null here. Hiding
    // it gives back the fixed transparent index and removes the preview folder, which would
    // otherwise outlast the test.
    if (form.GifAnimForm) form.GifAnimForm->hide();
    SetImageFileUi(nullptr);
    CloseDocuments();
  }
  TLayeredDocument& Doc() { return ActiveDocumentForm()->Image->Document(); }
  // The function returns void because the ASSERT macros need it. The layer name holds markup
  // characters on purpose, to show that the dialog displays them as plain text.
  void OpenThreeLayers() {
    ASSERT_TRUE(OpenPicture(program, form, PlainPicture(64, 48, QColor(0, 0, 255)), "trois.png"));
    const TBitmap red = Plain(20, 10, RGB(255, 0, 0)), green = Plain(20, 10, RGB(0, 255, 0)),
                  white = Plain(20, 10, RGB(255, 255, 255));
    const TBitmap mask = MaskWithHole(20, 10, TRect{2, 2, 18, 8});
    TLayerNavigatorFacade* nav = form.ActiveLayerNavigator();
    ASSERT_TRUE(nav);
    nav->AddImageLayer(&red, &mask, "Rouge & <b>", 100, TPoint{4, 4});
    nav->AddImageLayer(&green, nullptr, "Vert", 100, TPoint{30, 20});
    nav->AddImageLayer(&white, nullptr, "Blanc", 100, TPoint{40, 30});
  }
  // Goes through the menu handler, then replaces the page opener with one that records the path
  // and reports success. The replacement has to be in place before a preview is asked for. A
  // second call shows the same dialog object again, so references from the first stay usable.
  TGifAnimForm& Open() {
    form.MenuGifAnimClick();
    EXPECT_TRUE(form.GifAnimForm && form.GifAnimForm->isVisible());
    form.GifAnimForm->OpenPage = [this](const std::string& Path) {
      pages.push_back(Path);
      return true;
    };
    return *form.GifAnimForm;
  }
  // The entry is selected before the value is typed, because a delay goes to the current entry.
  // The handler and the signal are triggered explicitly, as a user's input would do.
  void TypeDelay(TGifAnimForm& D, int Entry, const char* Text) {
    D.CmbImages->setCurrentIndex(Entry);
    D.CmbImagesChange();
    D.SEDelai->setText(QString::fromLatin1(Text));
    emit D.SEDelai->OnChange();
  }
};

TEST_F(GifAnimDialogTest, SingleLayerIsRefusedAndTheItemStaysHidden) {
  ASSERT_TRUE(OpenPicture(program, form, PlainPicture(20, 20), "seul.png"));
  form.MenuGifAnimClick();
  // The refusal comes before the dialog is created: the pointer stays null and only a message is
  // left.
  EXPECT_FALSE(form.GifAnimForm);
  ASSERT_FALSE(program.ui.Messages.empty());
  EXPECT_EQ(program.ui.Messages.back().Msg, GetTrDlgLayer4);
}

TEST_F(GifAnimDialogTest, EntriesDelaysAndTheLayersTheySelect) {
  OpenThreeLayers();
  TGifAnimForm& d = Open();
  // One entry for all layers, then one per layer above the background. Entry numbers thus match
  // layer indexes from 1 on.
  ASSERT_EQ(d.CmbImages->count(), 4);
  EXPECT_EQ(d.CmbImages->itemText(0).toStdString(), GetOeAll);
  EXPECT_EQ(d.CmbImages->itemText(1).toStdString(), "1 : Rouge & <b>");
  EXPECT_EQ(d.LblDelai->textFormat(), Qt::PlainText);
  EXPECT_TRUE(d.CBTransp->isEnabled());
  EXPECT_TRUE(FixedTransparentIndex);
  // Entry 0 gives its value to every entry; a layer entry only to itself.
  TypeDelay(d, 0, "40");
  EXPECT_EQ(d.EntryDelays(), (std::vector<int>{40, 40, 40, 40}));
  EXPECT_FALSE(d.LblDelai->isVisible());
  TypeDelay(d, 2, "0");
  EXPECT_EQ(d.EntryDelays(), (std::vector<int>{40, 40, 0, 40}));
  // The label shows only while the selected entry has a zero delay, so it was hidden after 40 was
  // typed.
  EXPECT_TRUE(d.LblDelai->isVisible());
  // Choosing an entry also moves the document's current layer: entry 2 selects layer 2, and entry
  // 0 the background.
  EXPECT_EQ(Doc().CurrentLayerIndex, 2);
  d.CmbImages->setCurrentIndex(0);
  d.CmbImagesChange();
  EXPECT_EQ(Doc().CurrentLayerIndex, 0);
  EXPECT_EQ(d.SEDelai->text(), QStringLiteral("40"));
  // An emptied field changes nothing.
  d.SEDelai->setText(QString());
  emit d.SEDelai->OnChange();
  // Entry 0 is current here, so an empty field taken as a number would have overwritten every
  // entry, this one included.
  EXPECT_EQ(d.EntryDelays()[2], 0);
  // The delays come back by entry at the next showing.
  d.hide();
  EXPECT_FALSE(FixedTransparentIndex);
  Open();
  EXPECT_EQ(d.EntryDelays(), (std::vector<int>{40, 40, 0, 40}));
  EXPECT_EQ(d.SEDelai->text(), QStringLiteral("40"));
}

TEST_F(GifAnimDialogTest, AllDelaysAtZeroGiveOneFrameOfTheFirstLayer) {
  OpenThreeLayers();
  TGifAnimForm& d = Open();
  TypeDelay(d, 1, "0");
  TypeDelay(d, 2, "0");
  TypeDelay(d, 3, "0");
  // Entry 0 writes 70 into every entry and wipes out the three zeros above, which is why they are
  // typed again.
  TypeDelay(d, 0, "70");
  TypeDelay(d, 1, "0");
  TypeDelay(d, 2, "0");
  TypeDelay(d, 3, "0");
  const std::string out = program.path + "un.gif";
  files.SaveAnswers = {out};
  ASSERT_TRUE(d.BOkClick());
  EXPECT_FALSE(d.isVisible());
  // With no layer left to show, the export sets the first layer's delay to 100, which Pillow reads
  // as 1000 ms. The 70 of entry 0 plays no part.
  EXPECT_EQ(d.EntryDelays()[1], 100);
  auto frames = Pillow(out);
  ASSERT_TRUE(frames);
  EXPECT_NE(frames->find("frames 1"), std::string::npos) << *frames;
  EXPECT_NE(frames->find(" 1000 "), std::string::npos) << *frames;
}

TEST_F(GifAnimDialogTest, ExportProposesABaseNameAndReportsAFailedSave) {
  OpenThreeLayers();
  TGifAnimForm& d = Open();
  EXPECT_FALSE(d.BOkClick());  // no name chosen: the dialog stays
  EXPECT_TRUE(d.isVisible());
  ASSERT_FALSE(files.ProposedNames.empty());
  EXPECT_EQ(files.ProposedNames.back(), "trois.gif");
  // The parent folders do not exist, so the save must fail. The message then joins the general
  // error and its cause with a carriage return, and the dialog reports no success.
  const std::string blocked = program.path + "nowhere/deeper/anim.gif";
  files.SaveAnswers = {blocked};
  EXPECT_FALSE(d.BOkClick());
  ASSERT_FALSE(program.ui.Messages.empty());
  EXPECT_EQ(program.ui.Messages.back().Msg, FormatText(GetOeMsgErrorSaving, blocked) + "\r" + GetMsgFolderGone);
  EXPECT_FALSE(fs::exists(blocked));
  // The field emptied: a warning and nothing else.
  Open();
  d.SEDelai->setText(QString());
  // Earlier refusals have already left messages, so the count is taken first to show that exactly
  // one is added.
  const size_t before = program.ui.Messages.size();
  EXPECT_FALSE(d.BOkClick());
  ASSERT_EQ(program.ui.Messages.size(), before + 1);
  EXPECT_EQ(program.ui.Messages.back().Msg, GetTrDldGlb1);
}

TEST_F(GifAnimDialogTest, AdjustmentLayerDisablesTransparency) {
  OpenThreeLayers();
  TGifAnimForm& d = Open();
  d.CBTransp->setChecked(true);
  d.hide();
  // The layer is added while the dialog is hidden, since the next showing is what has to clear and
  // disable the box ticked before.
  form.ActiveLayerNavigator()->AddAdjustmentLayer(TLayerAdjustment{}, 100, "Réglage");
  Open();
  EXPECT_FALSE(d.CBTransp->isEnabled());
  EXPECT_FALSE(d.CBTransp->isChecked());
  EXPECT_FALSE(d.Options().Transparent);
}

TEST_F(GifAnimDialogTest, PreviewPageInAPrivateFolderGoneWhenTheDialogHides) {
  OpenThreeLayers();
  TGifAnimForm& d = Open();
  // The title tests the page's escaping: the ampersand is dropped, leaving two spaces side by
  // side, and the angle brackets become entities.
  d.setWindowTitle(QStringLiteral("Gif & <anim>"));
  d.CBTransp->setChecked(true);
  d.BApercuClick();
  ASSERT_EQ(pages.size(), 1u);
  const fs::path folder = d.TempFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(fs::path(pages[0]), folder / "HtmlTest-Brindlewick.htm");
  // The folder is open to its owner alone, with no rights for group or others.
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
  for (const char* n : {"GIFTest-Brindlewick.gif", "BrushTest-Brindlewick.gif", "HtmlTest-Brindlewick.htm"})
    EXPECT_TRUE(fs::is_regular_file(folder / n)) << n;
  std::ifstream in(pages[0], std::ios::binary);
  const std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(page.find("<title>Gif  &lt;anim&gt;</title>\r\n"), std::string::npos) << page;
  EXPECT_NE(page.find("<td background=\"BrushTest-Brindlewick.gif\">\r\n"), std::string::npos);
  EXPECT_NE(page.find("<img src=\"GIFTest-Brindlewick.gif\" width=\"64\" height=\"48\">\r\n"), std::string::npos);
  // Only transparency was ticked here, so the other three options in this line are the dialog's
  // defaults.
  EXPECT_NE(page.find("Web 216 couleurs / Diffusion / Boucler / Transparence\r\n<br>\r\n(64 x 48)\r\n"),
            std::string::npos)
      << page;
  auto frames = Pillow((folder / "GIFTest-Brindlewick.gif").string());
  ASSERT_TRUE(frames);
  EXPECT_NE(frames->find("frames 3"), std::string::npos) << *frames;
  d.hide();
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_TRUE(d.TempFolder().empty());
}

TEST_F(GifAnimDialogTest, ThreeLayerDocumentExportedEndToEnd) {
  OpenThreeLayers();
  TGifAnimForm& d = Open();
  TypeDelay(d, 0, "50");
  // Every entry has 50 except the green layer, so the file holds red and white only, and image #1
  // is the white layer at its own offset.
  TypeDelay(d, 2, "0");
  d.CBOptimiser->setChecked(true);
  const std::string out = program.path + "export.gif";
  files.SaveAnswers = {out};
  ASSERT_TRUE(d.BOkClick());
  // The document itself did not change.
  EXPECT_EQ(Doc().Layers.Count(), 4);
  // The export works with cropped and skipped layers, yet offsets, visibility and layer count in
  // the open document must be as before.
  EXPECT_EQ(Doc().Layers[2].Offset.X, 30);
  EXPECT_TRUE(Doc().Layers[1].Visible);
  auto info = Gifsicle(out);
  if (info) {
    EXPECT_EQ(Count(*info, "+ image"), 2) << *info;
    EXPECT_NE(info->find("image #1 20x10 at 40,30"), std::string::npos) << *info;
    EXPECT_NE(info->find("Animation Brindlewick Kestra"), std::string::npos) << *info;
  }
}

}  // namespace
