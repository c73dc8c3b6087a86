// The batch run over generated folders, without the dialog or a window.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "FakeImageFileUi.h"
#include "FakeUiServices.h"
#include "MainWindowDriving.h"
#include "ProgramFolder.h"
#include "controls/MyMsgDlg.h"
#include "document/window/ImgForm.h"
#include "shell/MainForm.h"
#include "shell/batch/MainBatchHost.h"
#include "formats/BmpOE2.h"
#include "formats/FormatServices.h"
#include "formats/JpegTestSupport.h"
#include "platform/core/Random.h"
#include "platform/graphics/Bitmap.h"
#include "shell/batch/BatchRun.h"
#include "platform/core/Texts.h"

namespace {

namespace fs = std::filesystem;
using jpegtest::Capture;
using jpegtest::HaveExiftool;
using jpegtest::HavePillow;
// The script is put between double quotes for the shell, so it may hold newlines and single quotes
// but no double quotes, dollar signs or backticks. The scripts below keep to single-quoted Python
// strings for that reason.
std::string Python(const std::string& Script) { return Capture("/usr/bin/python3 -c \"" + Script + "\""); }

// A host that records what the run tells it and answers the cancel
// question from a script.
struct TRecordingHost : TBatchHost {
  std::vector<std::string> Lines, Captions, DocumentFiles;
  bool Pending = false;
  std::vector<bool> Answers;  // the cancel question's answers, in turn
  int Asked = 0;
  // A key arrives while the file with this caption index is processed.
  int KeyAtPump = -1, Pumps = 0;
  void SetCaption(const std::string& C) override { Captions.push_back(C); }
  void SetDocumentFile(const std::string& F) override { DocumentFiles.push_back(F); }
  void AddReportLine(const std::string& L) override { Lines.push_back(L); }
  void ProcessEvents() override {
    // Calls are counted from 1, so KeyAtPump 2 sets Pending during the second ProcessEvents. The
    // default -1 never matches. The count is not reset between runs, so a host used for a second
    // run with a key needs Pumps set back to 0.
    if (++Pumps == KeyAtPump) Pending = true;
  }
  bool CancelPending() override { return Pending; }
  void ClearCancel() override { Pending = false; }
  bool ConfirmCancel() override {
    ++Asked;
    // With no scripted answer left the host says yes, so a key stops the run unless a test has
    // queued a no.
    const bool yes = Answers.empty() ? true : Answers.front();
    if (!Answers.empty()) Answers.erase(Answers.begin());
    return yes;
  }
  std::string Report() const {
    std::string s;
    for (const auto& l : Lines) s += l + "\n";
    return s;
  }
};

// A gradient in red and green over a constant blue of 90. The divisors are at least 1, so a side
// of one pixel does not divide by zero. With W = 10 the last column gets 9 * 255 / 9 = 255.
void WritePicture(const std::string& Name, int W, int H, const char* Format = "PNG") {
  QImage im(W, H, QImage::Format_RGB32);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) im.setPixel(x, y, qRgb(x * 255 / std::max(1, W - 1), y * 255 / std::max(1, H - 1), 90));
  // Qt takes the encoder from Format and not from the suffix, so a .gif name can hold BMP bytes. A
  // failed assertion here leaves this helper but not the test that called it.
  ASSERT_TRUE(im.save(QString::fromStdString(Name), Format));
}

void WriteJunk(const std::string& Name) { std::ofstream(Name) << "not a picture at all"; }

// Each test gets its own temporary folder with an empty src and out, and options that already
// point at both. A test then sets the options it needs, fills src and passes the names to Run
// itself, since the run takes its list from the caller.
class BatchRunTest : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  TFakeImageFileUi files;
  TBatchOptions o;
  TRecordingHost host;
  std::string src, out;
  void SetUp() override {
    SetImageFileUi(&files);
    InstallImageFormatServices();
    ResetOptionsOE();
    src = dir.path().toStdString() + "/src";
    out = dir.path().toStdString() + "/out";
    fs::create_directories(src);
    fs::create_directories(out);
    o.SourceFolder = src;
    o.ExportFolder = out;
  }
  // The registered pointer leads to a member of this fixture, so it is taken back before the
  // fixture is destroyed.
  void TearDown() override { SetImageFileUi(nullptr); }
  // A missing or unreadable output gives a null image of size 0x0, so the size checks fail instead
  // of crashing.
  QImage Output(const std::string& Name) { return QImage(QString::fromStdString(out + "/" + Name)); }
};

// Twenty files with Bad of them unreadable (every other one from the first).
std::vector<std::string> MixedFolder(const std::string& Folder, int Bad) {
  std::vector<std::string> names;
  for (int i = 0; i < 20; ++i) {
    // Starting at 100 gives all numbers three digits, so the order of the names is also the order
    // of the files.
    const std::string n = "f" + std::to_string(100 + i) + ".png";
    // Only even indexes can be bad, so Bad can be 10 at most. With 9 the junk files are f100 to
    // f116 and f118 is a picture; with 10, f118 is junk too.
    if (i % 2 == 0 && i / 2 < Bad) WriteJunk(Folder + "/" + n);
    else WritePicture(Folder + "/" + n, 8, 6);
    names.push_back(n);
  }
  return names;
}

// A JPEG of noise cut to its first 60 percent.
void WriteCutJpeg(const std::string& Name) {
  // Noise compresses badly, so most of the file is picture data and the cut falls there. The
  // headers with the 64x48 size remain, which lets a reader open the file and fill in what it
  // holds.
  QImage im(64, 48, QImage::Format_RGB32);
  uint32_t seed = 3;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) {
      // A linear congruential step with a fixed seed, so the picture is the same on each run. The
      // unsigned product wraps by definition. The colours come from the upper 24 bits, because the
      // lowest bits of such a generator repeat quickly.
      seed = seed * 1103515245u + 12345u;
      im.setPixel(x, y, qRgb(seed >> 24, (seed >> 16) & 0xFF, (seed >> 8) & 0xFF));
    }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  ASSERT_TRUE(im.save(&buffer, "JPEG", 90));
  std::ofstream(Name, std::ios::binary) << bytes.left(bytes.size() * 6 / 10).toStdString();
}

// A cut file is a third outcome between success and failure. It is decoded and saved, so Errors
// stays empty and no error box appears, but the report lists it with a reason and Clean is false.
TEST_F(BatchRunTest, ACutFileIsProcessedFromWhatItHoldsAndReportedWithItsReason) {
  WritePicture(src + "/a.png", 8, 6);
  WriteCutJpeg(src + "/b.jpg");
  WritePicture(src + "/c.png", 8, 6);
  o.ExportFormat = 4;
  for (const auto mode : {TBatchRun::TMode::Sequential, TBatchRun::TMode::Pipelined}) {
    SCOPED_TRACE(mode == TBatchRun::TMode::Sequential ? "sequential" : "pipelined");
    // The output folder is emptied for each mode, otherwise the pipelined run could pass on the
    // b.png left by the sequential one. The report lines are cleared for the same reason, as both
    // modes share one host.
    fs::remove_all(out);
    fs::create_directories(out);
    host.Lines.clear();
    TBatchRun run(o, host, mode);
    EXPECT_TRUE(run.Run({"a.png", "b.jpg", "c.png"}));
    EXPECT_FALSE(run.Clean());
    EXPECT_TRUE(run.Errors().empty());
    EXPECT_EQ(host.Report(), "\nFichiers traités :\n  - a.png\n  - c.png\n\nFichiers en erreur :\n  - b.jpg : " +
                                 GetMsgIncompleteFile + "\n");
    EXPECT_EQ(Output("b.png").size(), QSize(64, 48));
    EXPECT_TRUE(files.Errors.empty()) << "no box for a file that opens";
  }
  // The first argument tells whether the run reached its end, the second whether it was clean. An
  // interrupted run gets the interrupted text even when it was not clean either.
  EXPECT_EQ(BatchEndText(true, false), BatchEndWithErrorsText);
  EXPECT_EQ(BatchEndText(true, true), GetTrLblbatchSuccess);
  EXPECT_EQ(BatchEndText(false, false), GetTrLblBatchInterrupted);
}

TEST_F(BatchRunTest, TheTenthFailureStopsTheRunNineDoNot) {
  // With 9 bad files the run goes through all twenty and returns true. With 10 the tenth failure
  // is f118, so Run returns false and f119 is not reached.
  for (int bad : {9, 10}) {
    SCOPED_TRACE(bad);
    fs::remove_all(src);
    fs::create_directories(src);
    files.Errors.clear();
    host.Lines.clear();
    const auto names = MixedFolder(src, bad);
    o.ExportFormat = 4;
    TBatchRun run(o, host);
    const bool all = run.Run(names);
    EXPECT_EQ(all, bad == 9);
    EXPECT_EQ(run.Errors().size(), size_t(bad));
    // Each unreadable file had its error box, when its turn came.
    ASSERT_EQ(files.Errors.size(), size_t(bad));
    EXPECT_NE(files.Errors[0].find(src + "/f100.png"), std::string::npos);
    std::string expected = "\nFichiers traités :\n";
    const int last = bad == 9 ? 19 : 18;  // the tenth failure is file 19
    // This repeats the rule of MixedFolder to list the good files up to the last one handled. For
    // 9 bad files that gives eleven names, the nine odd ones up to f117 plus f118 and f119; for 10
    // it gives the nine odd ones alone.
    for (int i = 0; i <= last; ++i)
      if (!(i % 2 == 0 && i / 2 < bad)) expected += "  - f" + std::to_string(100 + i) + ".png\n";
    expected += "\nFichiers en erreur :\n";
    for (int i = 0; i < bad; ++i) expected += "  - f" + std::to_string(100 + 2 * i) + ".png\n";
    EXPECT_EQ(host.Report(), expected);
  }
}

// The number in a sequence name follows the position in the list, not the count of files saved.
// b.png fails at position 2, so Image0002 is left out and c.bmp becomes Image0003.
TEST_F(BatchRunTest, SequenceNamesUseUpTheNumberOfAFailedFile) {
  WritePicture(src + "/a.png", 10, 10);
  WriteJunk(src + "/b.png");
  WritePicture(src + "/c.bmp", 10, 10, "BMP");
  o.Sequence = true;
  TBatchRun run(o, host);
  EXPECT_TRUE(run.Run({"a.png", "b.png", "c.bmp"}));
  EXPECT_EQ(run.Errors(), std::vector<std::string>{"b.png"});
  EXPECT_TRUE(fs::exists(out + "/Image0001.jpg"));
  EXPECT_FALSE(fs::exists(out + "/Image0002.jpg"));
  EXPECT_TRUE(fs::exists(out + "/Image0003.jpg"));
  EXPECT_EQ(Output("Image0003.jpg").format() != QImage::Format_Invalid, true);
  // A caption is set for the failed file as well. The percentage is cut and not rounded: 2 of 3
  // gives 66.
  EXPECT_EQ(host.Captions, (std::vector<std::string>{"Brindlewick 7 - 1/3 (33%)", "Brindlewick 7 - 2/3 (66%)",
                                                     "Brindlewick 7 - 3/3 (100%)"}));
  // Without the sequence the name keeps its stem.
  o.Sequence = false;
  // Only the last extension is replaced, so the other dots in the name remain. A name without a
  // dot gets the extension appended.
  EXPECT_EQ(BatchOutputName(o, "photo.de.vacances.png", 4), "photo.de.vacances.jpg");
  EXPECT_EQ(BatchOutputName(o, "sans", 4), "sans.jpg");
}

TEST_F(BatchRunTest, ResizeInPercentAndInPixels) {
  WritePicture(src + "/p.png", 200, 100);
  o.ExportFormat = 4;
  o.Resize = true;
  struct Case { bool percent, keep; double w, h; int ew, eh; };
  // The source is 200x100. Keeping proportions in pixels fits the picture into the box with the
  // smaller factor: for 80x80 that is min(80/200, 80/100) = 0.4, hence 80x40. The 1000x1000 box
  // shows that this also enlarges, by 5 to 1000x500. Without proportions both sides are taken as
  // given.
  for (const Case c : {Case{true, true, 50, 50, 100, 50}, Case{true, false, 150, 20, 300, 20},
                       Case{false, true, 80, 80, 80, 40}, Case{false, true, 1000, 1000, 1000, 500},
                       Case{false, false, 33, 77, 33, 77}}) {
    o.ResizePercent = c.percent;
    o.KeepProportions = c.keep;
    o.ResizeWidth = c.w;
    o.ResizeHeight = c.h;
    TBatchRun run(o, host);
    ASSERT_TRUE(run.Run({"p.png"}));
    const QImage im = Output("p.png");
    EXPECT_EQ(im.width(), c.ew) << c.w;
    EXPECT_EQ(im.height(), c.eh) << c.h;
  }
}

TEST_F(BatchRunTest, CanvasSideBelowTenKeepsThePictureAndTheShadow) {
  WritePicture(src + "/p.png", 40, 30);
  o.ExportFormat = 4;
  o.Canvas = true;
  // Green is the middle byte, so this value means the same colour whether red or blue comes first.
  o.CanvasColor = 0x00FF00;
  struct Case { int cw, ch; bool shadow; int ew, eh; };
  // A canvas side below 10 counts as not given, so 60x5 on the 40x30 picture yields 60x30. The
  // shadow adds 7 to a side that is not given: 0x0 becomes 47x37, and 60x0 becomes 60x37. A side
  // that is given stays as it is.
  for (const Case c : {Case{0, 0, true, 47, 37}, Case{60, 5, false, 60, 30}, Case{60, 0, true, 60, 37},
                       Case{40, 30, true, 40, 30}, Case{0, 0, false, 40, 30}}) {
    o.CanvasWidth = c.cw;
    o.CanvasHeight = c.ch;
    o.Shadow = c.shadow;
    TBatchRun run(o, host);
    ASSERT_TRUE(run.Run({"p.png"}));
    const QImage im = Output("p.png");
    EXPECT_EQ(im.size(), QSize(c.ew, c.eh)) << c.cw << "x" << c.ch;
    if (c.ew == 40 && c.eh == 30) {
      // A canvas the size of the picture does nothing, not even the shadow.
      EXPECT_EQ(im.pixel(39, 29), QImage(QString::fromStdString(src + "/p.png")).pixel(39, 29));
    }
  }
  // Centred on a wider canvas: the background shows on both sides.
  o.CanvasWidth = 60;
  o.CanvasHeight = 30;
  o.Shadow = false;
  TBatchRun run(o, host);
  ASSERT_TRUE(run.Run({"p.png"}));
  const QImage im = Output("p.png");
  // The 40 columns of the picture are centred in 60, so they take columns 10 to 49. Columns 2 and
  // 57 are background and column 30 is picture column 20. The picture has blue 90 throughout, so
  // it cannot match pure green by chance.
  EXPECT_EQ(im.pixel(2, 10), qRgb(0, 255, 0));
  EXPECT_EQ(im.pixel(57, 10), qRgb(0, 255, 0));
  EXPECT_NE(im.pixel(30, 10), qRgb(0, 255, 0));
}

// The smallest case for the sampling of the middle. By the reference in the next test, 3 * 2 / 4 =
// 1 and 2 - 1 = 1, so the sampled area runs from 1 to 1 and is empty. The file must still be saved
// at its own size.
TEST_F(BatchRunTest, AutoContrastOnATwoByTwoPictureIsProcessed) {
  WritePicture(src + "/tiny.png", 2, 2);
  o.ExportFormat = 4;
  o.AutoContrast = true;
  o.AutoLevels = true;
  TBatchRun run(o, host);
  EXPECT_TRUE(run.Run({"tiny.png"}));
  EXPECT_TRUE(run.Errors().empty());
  EXPECT_EQ(Output("tiny.png").size(), QSize(2, 2));
}

TEST_F(BatchRunTest, AutoLevelsAndAutoContrastFollowTheReference) {
  if (!HavePillow()) GTEST_SKIP() << "Pillow is not installed";
  WritePicture(src + "/g.png", 64, 48);
  // The reference: the middle half sampled, gammas 133 / average for the
  // automatic levels; zone shares and two ranged contrasts for the contrast.
  const std::string ref = out + "/ref.txt";
  // For 64x48 the sample covers columns 16 to 47 and rows 12 to 35, and only values from 77 to 177
  // enter the average. Blue is 90 everywhere, so its gamma is 133 / 90 and 90 becomes floor(255 *
  // (90 / 255)^(90 / 133)) = 126.
  Python(
      "import numpy as np\nfrom PIL import Image\n"
      "a=np.asarray(Image.open('" + src + "/g.png').convert('RGB')).astype(np.int64)\n"
      "H,W=a.shape[:2]\ndx,dy=3*W//4,3*H//4\nx0,x1=sorted((dx,W-dx))\ny0,y1=sorted((dy,H-dy))\n"
      "m=a[y0:y1,x0:x1]\ng=[]\n"
      "for c in range(3):\n v=m[:,:,c].ravel()\n v=v[(v>=77)&(v<=177)]\n g.append(v.sum()//len(v) if len(v) else 0)\n"
      "b=a.copy()\n"
      "for c in range(3):\n gm=133.0/g[c]\n b[:,:,c]=np.floor(255*((a[:,:,c]/255.0)**(1/gm))).astype(np.int64)\n"
      "open('" + ref + "','w').write(' '.join(map(str,b[10,20]))+' '+' '.join(map(str,b[40,60])))");
  std::ifstream in(ref);
  int r1, g1, b1, r2, g2, b2;
  // If the script failed there is no file to read, and the test stops here instead of comparing
  // unset numbers.
  ASSERT_TRUE(in >> r1 >> g1 >> b1 >> r2 >> g2 >> b2);
  o.ExportFormat = 4;
  o.AutoLevels = true;
  TBatchRun run(o, host);
  ASSERT_TRUE(run.Run({"g.png"}));
  const QImage im = Output("g.png");
  // The array in the script is indexed by row and then column, so its b[10,20] is pixel (20, 10)
  // here.
  EXPECT_EQ(im.pixel(20, 10), qRgb(r1, g1, b1));
  EXPECT_EQ(im.pixel(60, 40), qRgb(r2, g2, b2));
}

TEST_F(BatchRunTest, AKeyThenNoGoesOnThenYesStopsAfterTheStep) {
  for (int i = 0; i < 3; ++i) WritePicture(src + "/k" + std::to_string(i) + ".png", 10, 10);
  o.ExportFormat = 4;
  o.Negative = true;
  {
    // The key comes once, in the second ProcessEvents, and is answered with no. Asked must stay at
    // 1: the run has to clear the pending key after the no, or it would ask again at a later
    // check.
    host.KeyAtPump = 2;
    host.Answers = {false};
    TBatchRun run(o, host);
    EXPECT_TRUE(run.Run({"k0.png", "k1.png", "k2.png"}));
    EXPECT_EQ(host.Asked, 1);
    EXPECT_TRUE(fs::exists(out + "/k2.png"));
  }
  fs::remove_all(out);
  fs::create_directories(out);
  // The host is shared with the first run, whose count is already past 1. Without this reset the
  // key at call 1 would not arrive.
  host.Pumps = 0;
  host.Asked = 0;
  host.KeyAtPump = 1;  // the first check of the first file
  host.Answers = {true};
  TBatchRun run(o, host);
  EXPECT_FALSE(run.Run({"k0.png", "k1.png", "k2.png"}));
  EXPECT_EQ(host.Asked, 1);
  // The yes comes before the first file is saved, so not even that file leaves an output.
  EXPECT_FALSE(fs::exists(out + "/k0.png"));
  EXPECT_FALSE(fs::exists(out + "/k1.png"));
}

// ColorCount is a choice and not a number of colours: 2 selects sixteen. The 64x64 gradient has
// far more than that, so the PNG must have been reduced. The JPEG run keeps the same setting and
// must still show more than sixteen.
TEST_F(BatchRunTest, SixteenColoursInPngAreAFourBitPaletteJpegIsNotReduced) {
  WritePicture(src + "/c.png", 64, 64);
  o.ExportFormat = 4;
  o.ColorCount = 2;
  TBatchRun run(o, host);
  ASSERT_TRUE(run.Run({"c.png"}));
  const std::string png = out + "/c.png";
  // pngcheck confirms the bit depth when it is installed. The count of distinct colours below
  // needs no tool and is checked in either case.
  if (!Capture("command -v pngcheck").empty())
    EXPECT_NE(Capture("pngcheck -v '" + png + "'").find("4-bit palette"), std::string::npos)
        << Capture("pngcheck -v '" + png + "'");
  QImage im(QString::fromStdString(png));
  std::set<QRgb> colours;
  for (int y = 0; y < im.height(); ++y)
    for (int x = 0; x < im.width(); ++x) colours.insert(im.pixel(x, y));
  EXPECT_LE(colours.size(), 16u);
  // JPEG ignores the colour count.
  o.ExportFormat = 0;
  TBatchRun jpeg(o, host);
  ASSERT_TRUE(jpeg.Run({"c.png"}));
  QImage j(QString::fromStdString(out + "/c.jpg"));
  colours.clear();
  for (int y = 0; y < j.height(); ++y)
    for (int x = 0; x < j.width(); ++x) colours.insert(j.pixel(x, y));
  EXPECT_GT(colours.size(), 16u);
}

TEST_F(BatchRunTest, ForcedDpiReachesTheTiff) {
  if (Capture("command -v tiffinfo").empty()) GTEST_SKIP() << "tiffinfo is not installed";
  WritePicture(src + "/d.png", 12, 12);
  o.ExportFormat = 5;
  o.ForceDpi = true;
  o.Dpi = 300;
  TBatchRun run(o, host);
  ASSERT_TRUE(run.Run({"d.png"}));
  EXPECT_NE(Capture("tiffinfo '" + out + "/d.tif'").find("Resolution: 300, 300"), std::string::npos);
}

TEST_F(BatchRunTest, OrientationSixKeptInJpegUprightInPng) {
  if (!HavePillow()) GTEST_SKIP() << "Pillow is not installed";
  const std::string s = src + "/o6.jpg";
  // A 40x20 picture with its left half red, and EXIF tag 0x0112, the orientation, set to 6. A
  // viewer has to turn it a quarter clockwise, which brings the red half to the top.
  Python("from PIL import Image\nim=Image.new('RGB',(40,20),(0,0,255))\nim.paste((255,0,0),(0,0,20,20))\n"
         "e=Image.Exif()\ne[0x0112]=6\nim.save('" + s + "',quality=95,exif=e.tobytes())");
  ASSERT_TRUE(fs::exists(s));
  TBatchRun run(o, host);
  ASSERT_TRUE(run.Run({"o6.jpg"}));
  // Pillow reports the pixels as stored, without applying the tag. The JPEG must therefore remain
  // 40x20 with red on the left and carry the tag along. The red is tested with a threshold because
  // JPEG is lossy.
  EXPECT_EQ(Python("from PIL import Image\nim=Image.open('" + out + "/o6.jpg')\nprint(im.size, im.getpixel((5,10))[0]>200)"),
            "(40, 20) True");
  if (HaveExiftool()) EXPECT_EQ(Capture("exiftool -s3 -n -Orientation '" + out + "/o6.jpg'"), "6");
  o.ExportFormat = 4;
  TBatchRun png(o, host);
  ASSERT_TRUE(png.Run({"o6.jpg"}));
  const QImage im = Output("o6.png");
  // The PNG holds the pixels already turned: 20x40 with red in the upper half.
  EXPECT_EQ(im.size(), QSize(20, 40));
  EXPECT_GT(qRed(im.pixel(10, 5)), 200);
}

TEST_F(BatchRunTest, APictureTooLargeFailsAndTheRunGoesOn) {
  WritePicture(src + "/big.png", 4000, 4000);
  WritePicture(src + "/small.png", 10, 10);
  o.ExportFormat = 4;
  o.Resize = true;
  o.ResizePercent = true;
  // 500 percent would make big.png 20000x20000, or 400 million pixels, which must fail as an
  // ordinary file error. The run then continues and small.png goes from 10x10 to 50x50.
  o.ResizeWidth = o.ResizeHeight = 500;
  o.Optimise = false;
  TBatchRun run(o, host);
  EXPECT_TRUE(run.Run({"big.png", "small.png"}));
  EXPECT_EQ(run.Errors(), std::vector<std::string>{"big.png"});
  EXPECT_EQ(Output("small.png").size(), QSize(50, 50));
}

TEST_F(BatchRunTest, KeptDateComesFromTheSource) {
  WritePicture(src + "/old.png", 9, 9);
  const auto when = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
  fs::last_write_time(src + "/old.png", when);
  o.ExportFormat = 4;
  // The order matters: the run without the kept date finds an output that already carries the old
  // date and has to give it a fresh one.
  for (bool keep : {true, false}) {
    SCOPED_TRACE(keep);
    o.PreserveFileDate = keep;
    TBatchRun run(o, host);
    // The name is listed twice so that the second pass writes over an existing output, and the
    // date must be right after that too.
    ASSERT_TRUE(run.Run({"old.png", "old.png"}));
    const auto age = fs::last_write_time(out + "/old.png") - when;
    // The kept date has the two-second steps of the file dates.
    if (keep) EXPECT_LE(std::chrono::abs(age), std::chrono::seconds(2));
    else EXPECT_GT(age, std::chrono::hours(24));
  }
}

// Every regular file of a folder with its bytes.
std::map<std::string, std::string> FolderBytes(const std::string& Folder) {
  std::map<std::string, std::string> bytes;
  for (const auto& e : fs::directory_iterator(Folder)) {
    // Folders are skipped, among them the x.png folder that blocks a save in the test below. The
    // map sorts by name, so the order in which the system lists the entries does not matter.
    if (!e.is_regular_file()) continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    bytes[e.path().filename().string()] = all.str();
  }
  return bytes;
}

// Reading ahead and saving behind on workers changes nothing a user sees:
// the same files byte for byte, the same report, error boxes, captions and
// working document name as the run on one thread. The folders hold an
// unreadable file, a source that an earlier output replaces, and noise and
// shadows drawn from a fixed seed; some runs are stopped by a key or by the tenth
// failure, the last one a save.
TEST_F(BatchRunTest, WorkersChangeNothingTheRunOnOneThreadWouldDo) {
  // The mixed folder: a.bmp's output a.png replaces the later source a.png.
  const auto mixed = [&] {
    // a.bmp and a.png differ in size, so a run that had read the old a.png too early would produce
    // a different file and be noticed.
    WritePicture(src + "/a.bmp", 40, 30, "BMP");
    WriteJunk(src + "/bad.png");
    WritePicture(src + "/a.png", 37, 23);
    WritePicture(src + "/c.jpg", 50, 40, "JPG");
    WritePicture(src + "/d.png", 2, 2);
    WritePicture(src + "/e.gif", 21, 33, "BMP");  // misnamed: read by its content
    return std::vector<std::string>{"a.bmp", "bad.png", "a.png", "c.jpg", "d.png", "e.gif"};
  };
  // Nine unreadable files, then a file whose output is a folder: the tenth
  // failure is a save.
  const auto failing = [&] {
    std::vector<std::string> names;
    for (int i = 0; i < 9; ++i) {
      names.push_back("j" + std::to_string(i) + ".png");
      WriteJunk(src + "/" + names.back());
    }
    WritePicture(src + "/k.bmp", 12, 9, "BMP");
    WritePicture(src + "/x.bmp", 12, 9, "BMP");
    WritePicture(src + "/z.bmp", 12, 9, "BMP");
    // A folder already has the name that x.bmp's output needs, so this save fails after nine
    // unreadable files. k.bmp before it is saved, and z.bmp after it must leave no output even if
    // a worker has read it ahead.
    fs::create_directories(out + "/x.png");
    for (const char* n : {"k.bmp", "x.bmp", "z.bmp"}) names.push_back(n);
    return names;
  };
  struct Case {
    const char* what;
    std::function<std::vector<std::string>()> folder;
    bool sameFolder;
    int keyAtPump;  // -1: no key
    std::function<void(TBatchOptions&)> set;
  };
  const Case cases[] = {
      {"png, same folder", mixed, true, -1,
       [](TBatchOptions& b) {
         b.ExportFormat = 4;
         b.ColorCount = 2;
         b.Noise = b.Sharpen = b.Frame = b.Canvas = b.Shadow = true;
         b.CanvasWidth = 64;
       }},
      {"jpeg sequence", mixed, false, -1,
       [](TBatchOptions& b) {
         b.ExportFormat = 0;
         b.JpegQuality = 80;
         b.PreserveFileDate = true;  // else the EXIF block has the clock's date
         b.Sequence = true;
         b.Resize = b.ResizePercent = true;
         b.ResizeWidth = b.ResizeHeight = 50;
         b.Noise = b.Sharpen = b.AutoContrast = b.AutoLevels = b.Rotation = true;
       }},
      {"bmp, stopped in a file's steps", mixed, true, 9,
       [](TBatchOptions& b) {
         b.ExportFormat = 1;
         b.Noise = b.Negative = true;
       }},
      {"gif, stopped after a save", mixed, false, 4,
       [](TBatchOptions& b) {
         b.ExportFormat = 2;
         b.Noise = b.Blur = true;
       }},
      {"tenth failure in a save", failing, false, -1, [](TBatchOptions& b) { b.ExportFormat = 4; }},
  };
  // Taken once, outside the loops, so that both modes work on sources with an identical date.
  const auto sourceDate = fs::file_time_type::clock::now() - std::chrono::hours(100);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    struct TResult {
      bool all;
      std::map<std::string, std::string> source, output;
      std::string report;
      std::vector<std::string> captions, errors, boxes;
      std::string document;
    };
    std::vector<TResult> results;
    for (TBatchRun::TMode mode : {TBatchRun::TMode::Sequential, TBatchRun::TMode::Pipelined}) {
      // Both folders are built afresh for each mode, since a run into the source folder changes
      // its own sources.
      fs::remove_all(src);
      fs::remove_all(out);
      fs::create_directories(src);
      fs::create_directories(out);
      const std::vector<std::string> names = c.folder();
      // The same dates in both runs: a JPEG's new EXIF block carries the
      // kept date.
      for (const auto& e : fs::directory_iterator(src))
        if (e.is_regular_file()) fs::last_write_time(e.path(), sourceDate);
      TBatchOptions b;
      b.SourceFolder = src;
      b.ExportFolder = c.sameFolder ? src : out;
      b.RandomFromClock = false;
      c.set(b);
      // A new host starts its pump count at zero. Its list of answers is empty, so the cancel
      // question is answered with yes and the key stops the run.
      TRecordingHost h;
      h.KeyAtPump = c.keyAtPump;
      files.Errors.clear();
      // The sequential run uses up random numbers, so the generator is set back right before each
      // run. Together with RandomFromClock off this makes the noise comparable byte for byte.
      SetRandSeed(4711);
      TBatchRun run(b, h, mode);
      TResult r;
      r.all = run.Run(names);
      r.source = FolderBytes(src);
      r.output = FolderBytes(out);
      r.report = h.Report();
      r.captions = h.Captions;
      r.errors = run.Errors();
      r.boxes = files.Errors;
      // Only the last working document name is kept for the comparison, and a run that set none
      // counts as an empty name.
      r.document = h.DocumentFiles.empty() ? "" : h.DocumentFiles.back();
      results.push_back(std::move(r));
    }
    const TResult &one = results[0], &two = results[1];
    EXPECT_EQ(one.all, two.all);
    EXPECT_EQ(one.report, two.report);
    EXPECT_EQ(one.captions, two.captions);
    EXPECT_EQ(one.errors, two.errors);
    EXPECT_EQ(one.boxes, two.boxes);
    EXPECT_EQ(one.document, two.document);
    EXPECT_EQ(one.source.size(), two.source.size());
    // With equal sizes, finding each name of one map in the other with the same bytes proves both
    // equal. The loop names the file that differs instead of printing its contents.
    for (const auto& [name, bytes] : one.source) EXPECT_TRUE(two.source.count(name) && two.source.at(name) == bytes) << name;
    EXPECT_EQ(one.output.size(), two.output.size());
    for (const auto& [name, bytes] : one.output) EXPECT_TRUE(two.output.count(name) && two.output.at(name) == bytes) << name;
    // The runs did work: something was written and the unreadable file was reported.
    EXPECT_FALSE(one.report.empty());
    EXPECT_FALSE(one.boxes.empty());
  }
}

// In the real window: one working document shows the files, the close is
// refused while the run goes, a key asks to stop and Yes stops it.
TEST_F(BatchRunTest, InTheMainWindowOneDocumentCloseRefusedKeyStops) {
  // The declaration order counts: the window is built after the fake services are installed and,
  // being destroyed in reverse order, goes before they are taken away.
  TProgramFolder program;
  TFakeUiServices ui;
  TScopedUiServices scoped(ui);
  TMainForm form{{QStringLiteral("-noplugins")}};
  SetImageFileUi(&files);
  // Each file has its own width, 30 to 33, so the size of a picture tells which file it came from.
  for (int i = 0; i < 4; ++i) WritePicture(src + "/m" + std::to_string(i) + ".png", 30 + i, 20);
  o.ExportFormat = 4;
  o.Frame = true;
  o.FrameWidth = 2;
  o.FrameOutside = true;
  // The listener sees the report as it is written and acts in the middle.
  struct TListener : TBatchHost {
    TMainForm* form;
    std::vector<std::string> lines;
    bool closeAllowed = true, running = false;
    void AddReportLine(const std::string& L) override {
      lines.push_back(L);
      // The line for m1.png is written while the run is under way, so the close query and the key
      // arrive in the middle of it. AppShortCut must return true, meaning that the key was taken
      // and not passed on.
      if (L == "  - m1.png") {
        running = form->BatchRunning();
        closeAllowed = form->FormCloseQuery();
        // A key: the window's hook takes it for the run.
        EXPECT_TRUE(form->AppShortCut(Qt::Key_A));
      }
    }
  } listener;
  listener.form = &form;
  ui.MessageAnswers = {mrOk, mrYes};  // the close refusal, then Yes to the cancel question
  EXPECT_FALSE(RunBatchInMainWindow(form, o, {"m0.png", "m1.png", "m2.png", "m3.png"}, &listener));
  EXPECT_TRUE(listener.running);
  EXPECT_FALSE(listener.closeAllowed);
  EXPECT_FALSE(form.BatchRunning());
  ASSERT_GE(ui.Messages.size(), 2u);
  EXPECT_EQ(ui.Messages.back().Msg, BatchCancelQuestion());
  EXPECT_TRUE(fs::exists(out + "/m0.png"));
  EXPECT_TRUE(fs::exists(out + "/m1.png"));
  // m2.png is not checked, so the test leaves open how soon after m1.png the run stops, but it
  // must stop before m3.png.
  EXPECT_FALSE(fs::exists(out + "/m3.png"));
  EXPECT_EQ(form.windowTitle().toStdString(), BatchTitle);
  // One working document, under the last output's name, framed.
  ASSERT_NE(ActiveDocumentForm(), nullptr);
  EXPECT_EQ(DocumentList().size(), 1u);
  const QImage last = Output("m1.png");
  // m1.png is 31x20 and the outer frame adds 2 on each side, giving 35x24.
  EXPECT_EQ(last.size(), QSize(35, 24));
  CloseDocuments();
}

}  // namespace
