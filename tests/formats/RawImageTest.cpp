// Camera RAW through LibRaw: the extension table, the run-time binding
// (missing library, missing entry point, paths refused), full decodes of
// tiny DNG files against LibRaw's own dcraw_emu, the camera information
// against raw-identify, thumbnails, errors and the progress callback.
#include <gtest/gtest.h>

#include <QLocale>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "formats/DngFixtures.h"
#include "formats/RawImage.h"
#include "formats/TiffTestSupport.h"
#include "pixel/Progress.h"

using namespace tifftest;
using dngtest::TDng;
using dngtest::WriteDng;
namespace fs = std::filesystem;

namespace {

// LibRaw turns the file's local date into seconds through the C library's
// time zone; the tests pin it.
class RawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    // The C library takes over a changed TZ for certain only after tzset.
    tzset();
    // The library name is a global that some tests replace, so it is set before each test and put
    // back after it.
    RawLibraryName = "libraw.so.20";
  }
  void TearDown() override {
    RawLibraryName = "libraw.so.20";
    // Without a setting function the image class decodes with automatic white balance, the state
    // the other tests expect.
    RawCameraWBSetting = nullptr;
  }
  // Tries the real binding and unloads again at once, so that asking does not leave the library
  // loaded for the checks of RawLibraryLoaded.
  static bool HaveLibRaw() {
    const bool ok = LoadRawLibrary();
    UnloadRawLibrary();
    return ok;
  }
};

// A macro, because GTEST_SKIP returns from the function it stands in; inside a helper it would
// leave only the helper and the test would go on.
#define REQUIRE_LIBRAW() \
  if (!HaveLibRaw()) GTEST_SKIP() << "LibRaw (libraw20) is not installed"

// dcraw_emu's 8-bit TIFF read back as R, G, B, A.
Bytes TiffRgba(const fs::path& file) {
  Bytes px;
  TIFF* t = TIFFOpen(file.c_str(), "r");
  // A file that cannot be opened gives an empty result.
  if (!t) return px;
  uint32_t w = 0, h = 0;
  uint16_t spp = 0, bps = 0;
  TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
  TIFFGetField(t, TIFFTAG_SAMPLESPERPIXEL, &spp);
  TIFFGetField(t, TIFFTAG_BITSPERSAMPLE, &bps);
  // The loop below steps by one byte per sample, which holds only at 8 bits.
  EXPECT_EQ(bps, 8);
  Bytes row(size_t(TIFFScanlineSize(t)));
  for (uint32_t y = 0; y < h; ++y) {
    TIFFReadScanline(t, row.data(), y, 0);
    for (uint32_t x = 0; x < w; ++x) {
      const uint8_t* p = row.data() + size_t(x) * spp;
      // With a single sample all three colours take its value. The file is compared without alpha,
      // so every pixel counts as opaque.
      px.insert(px.end(), {p[0], p[spp > 1 ? 1 : 0], p[spp > 2 ? 2 : 0], 255});
    }
  }
  TIFFClose(t);
  return px;
}

// Returns what the tool printed, errors included. The exit status is not looked at; callers judge
// by the text. Each call overwrites out.txt in the given folder.
std::string Output(const std::string& command, const fs::path& dir) {
  const auto out = dir / "out.txt";
  std::system((command + " > " + Quote(out) + " 2>&1").c_str());
  const Bytes b = ReadFile(out);
  return std::string(b.begin(), b.end());
}

// ---------------------------------------------------------------- the table

TEST_F(RawTest, FormatTable) {
  const struct {
    const char* ext;
    const char* description;
    const char* className;
  } rows[] = {{"raw", "RAW", "TRawImageRaw"},           {"kdc;dcr;dc2", "Kodak raw", "TRawImageKodak"},
              {"crw;cr2", "Canon raw", "TRawImageCanon"}, {"mrw", "Minolta raw", "TRawImageMinolta"},
              {"nef", "Nikon raw", "TRawImageNikon"},     {"orf", "Olympus raw", "TRawImageOlympus"},
              {"pef", "Pentax raw", "TRawImagePentax"},   {"raf", "Fuji raw", "TRawImageFuji"},
              {"srf", "Sony raw", "TRawImageSony"},       {"x3f", "Sigma raw", "TRawImageSigma"},
              {"cam", "Casio raw", "TRawImageCasio"},     {"dng", "DNG", "TRawImageAdobe"}};
  // Asserted, since the loop indexes both tables up to 12. The order counts as well:
  // RawFormatIndex answers with positions in this table.
  ASSERT_EQ(RawFormats().size(), 12u);
  for (size_t i = 0; i < 12; ++i) {
    EXPECT_EQ(RawFormats()[i].Extensions, rows[i].ext);
    EXPECT_EQ(RawFormats()[i].Description, rows[i].description);
    EXPECT_STREQ(RawFormats()[i].GraphicClass()->ClassName(), rows[i].className);
  }
}

TEST_F(RawTest, FormatIndexMatchesSubstringsFromTheLastRow) {
  // The extension is searched for inside each row's list, ignoring case, from the last row back.
  // "ng" is found in "dng", row 11. "r" stops at "srf", row 8, before the earlier rows that also
  // contain an r; "ra" is not in "srf" and stops at "raf", row 7. An empty extension matches no
  // row.
  const struct {
    const char* name;
    int index;
  } cases[] = {{"IMG_1.CR2", 2}, {"a.cr2", 2},  {"a.crw", 2},  {"a.nef", 4}, {"a.DNG", 11}, {"a.raw", 0},
               {"a.dc2", 1},     {"a.ng", 11},  {"a.r", 8},    {"a.ra", 7},  {"a.tif", -1}, {"a.jpg", -1},
               {"noext", -1},    {"a.", -1},    {"a.x3f", 9},  {"a.cam", 10}};
  for (const auto& c : cases) {
    EXPECT_EQ(RawFormatIndex(c.name), c.index) << c.name;
    EXPECT_EQ(IsRawFileName(c.name), c.index >= 0) << c.name;
  }
}

// ---------------------------------------------------------------- the binding

TEST_F(RawTest, MissingLibraryGivesDllNotLoaded) {
  const auto dir = OutputDir("RawTest.Missing");
  const auto tmp = dir / "tmp";
  fs::create_directories(tmp);
  // Temporary files would land in this empty folder, where the check at the end of the test can
  // see them.
  setenv("TMPDIR", tmp.c_str(), 1);
  // The file exists and is well formed, so the error can only come from the missing library.
  WriteDng(dir / "shot.nef", TDng{});
  RawLibraryName = "libraw-not-installed.so.99";
  EXPECT_FALSE(LoadRawLibrary());
  EXPECT_FALSE(RawLibraryLoaded());
  TRawImage img;
  // Caught by hand because the text of the error matters, not just its type.
  try {
    img.LoadFromFile(dir / "shot.nef");
    ADD_FAILURE() << "no error";
  } catch (const ERawError& e) {
    EXPECT_STREQ(e.what(), "DLL not loaded");
  }
  img.ThumbnailMode = true;
  // The thumbnail mode falls back to the full decode when a file has no thumbnail, but that cannot
  // hide a missing library: the error still comes out.
  EXPECT_THROW(img.LoadFromFile(dir / "shot.nef"), ERawError);
  // The information text is the one call here that answers a missing library with an empty string
  // instead of an exception.
  EXPECT_EQ(RawInfosText(dir / "shot.nef"), "");
  EXPECT_TRUE(fs::is_empty(tmp));
  unsetenv("TMPDIR");
}

TEST_F(RawTest, LibraryWithoutTheEntryPointsOrByPathIsRefused) {
  REQUIRE_LIBRAW();
  RawLibraryName = "libz.so.1";  // loads, but has none of the entry points
  EXPECT_FALSE(LoadRawLibrary());
  EXPECT_FALSE(RawLibraryLoaded());
  // A name with a folder in it is refused, absolute or relative, even where the same bare name
  // loads.
  RawLibraryName = "/usr/lib/x86_64-linux-gnu/libraw.so.20";
  EXPECT_FALSE(LoadRawLibrary());
  RawLibraryName = "./libraw.so.20";
  EXPECT_FALSE(LoadRawLibrary());
  RawLibraryName = "libraw.so.20";
  // Shows that the refused attempts before it leave nothing behind that blocks a good name.
  EXPECT_TRUE(LoadRawLibrary());
  EXPECT_TRUE(RawLibraryLoaded());
  UnloadRawLibrary();
  EXPECT_FALSE(RawLibraryLoaded());
}

// ---------------------------------------------------------------- decoding

// Our decode equals LibRaw's own dcraw_emu with the same options, for CFA
// and LinearRaw files and both white-balance choices; no temporary file.
TEST_F(RawTest, FullDecodeEqualsDcrawEmu) {
  REQUIRE_LIBRAW();
  if (!HaveTool("dcraw_emu")) GTEST_SKIP() << "dcraw_emu (libraw-bin) missing";
  const auto dir = OutputDir("RawTest.Decode");
  const auto tmp = dir / "tmp";
  fs::create_directories(tmp);
  setenv("TMPDIR", tmp.c_str(), 1);
  for (bool linear : {false, true})
    for (bool cameraWb : {false, true}) {
      SCOPED_TRACE(std::string(linear ? "linear" : "cfa") + (cameraWb ? " camera wb" : " auto wb"));
      TDng d;
      d.Linear = linear;
      // Each combination has its own file, since dcraw_emu writes its result next to the input
      // under the same name with .tiff added: lin_w.dng gives lin_w.dng.tiff.
      const auto file = dir / (std::string(linear ? "lin" : "cfa") + (cameraWb ? "_w" : "_a") + ".dng");
      WriteDng(file, d);
      TBitmap ours;
      TRawInfos infos;
      DecodeRawImage(file, ours, TRawDecodeOptions{cameraWb}, infos);
      EXPECT_EQ(ours.PixelFormat(), TPixelFormat::pf24bit);
      EXPECT_EQ(infos.Width, 64);
      EXPECT_EQ(infos.Height, 48);
      // -T asks for a TIFF; -w takes the camera's white balance and -a averages the picture, so
      // the switch must follow the option given to our decode.
      ASSERT_EQ(RunQuiet(std::string("dcraw_emu -T ") + (cameraWb ? "-w " : "-a ") + Quote(file)), 0);
      // No tolerance: both sides run LibRaw's processing, so a single differing pixel means that
      // the options or the copy into the bitmap differ.
      EXPECT_EQ(DiffCount(BitmapRgba(ours), TiffRgba(file.string() + ".tiff")), 0u);
    }
  EXPECT_TRUE(fs::is_empty(tmp));
  unsetenv("TMPDIR");
}

TEST_F(RawTest, ImageClassUsesTheWhiteBalanceSetting) {
  REQUIRE_LIBRAW();
  const auto dir = OutputDir("RawTest.Setting");
  WriteDng(dir / "a.dng", TDng{});
  TBitmap autoWb, cameraWb;
  TRawInfos infos;
  DecodeRawImage(dir / "a.dng", autoWb, TRawDecodeOptions{false}, infos);
  DecodeRawImage(dir / "a.dng", cameraWb, TRawDecodeOptions{true}, infos);
  // If both settings gave the same picture, the comparisons below would pass whatever the class
  // did.
  ASSERT_NE(BitmapRgba(autoWb), BitmapRgba(cameraWb));
  TRawImageAdobe img;
  img.LoadFromFile(dir / "a.dng");
  EXPECT_EQ(BitmapRgba(img), BitmapRgba(autoWb));
  // The same image object is loaded again without being told of the change, so the setting has to
  // be asked for at each load.
  RawCameraWBSetting = [] { return true; };
  img.LoadFromFile(dir / "a.dng");
  EXPECT_EQ(BitmapRgba(img), BitmapRgba(cameraWb));
  EXPECT_EQ(img.Infos.Model, "Test Cam");
}

TEST_F(RawTest, CameraInformationAgreesWithRawIdentify) {
  REQUIRE_LIBRAW();
  const auto dir = OutputDir("RawTest.Infos");
  WriteDng(dir / "a.dng", TDng{});
  TRawInfos infos;
  ReadRawInfos(dir / "a.dng", infos);
  EXPECT_EQ(infos.Width, 64);
  EXPECT_EQ(infos.Height, 48);
  EXPECT_EQ(infos.Make, "Brindle");
  EXPECT_EQ(infos.Model, "Test Cam");
  EXPECT_EQ(infos.Iso, 400);
  EXPECT_FLOAT_EQ(infos.Shutter, 0.01f);
  EXPECT_FLOAT_EQ(infos.Aperture, 5.6f);
  EXPECT_FLOAT_EQ(infos.FocalLength, 35.0f);
  if (HaveTool("raw-identify")) {
    const std::string id = Output("raw-identify -v " + Quote(dir / "a.dng"), dir);
    // The same make and model must stand in the tool's own report; the report is added to the
    // message if they do not.
    EXPECT_NE(id.find("Camera: " + infos.Make + " " + infos.Model), std::string::npos) << id;
    EXPECT_NE(id.find("Output size:   64 x 48"), std::string::npos) << id;
    EXPECT_NE(id.find("ISO speed: 400"), std::string::npos) << id;
  }
  if (HaveTool("exiftool")) {
    const std::string ex =
        Output("exiftool -s3 -n -ISO -ExposureTime -FNumber -FocalLength " + Quote(dir / "a.dng"), dir);
    float iso = 0, shutter = 0, aperture = 0, focal = 0;
    ASSERT_EQ(std::sscanf(ex.c_str(), "%f %f %f %f", &iso, &shutter, &aperture, &focal), 4) << ex;
    EXPECT_EQ(infos.Iso, int(iso));
    EXPECT_FLOAT_EQ(infos.Shutter, shutter);
    EXPECT_FLOAT_EQ(infos.Aperture, aperture);
    EXPECT_FLOAT_EQ(infos.FocalLength, focal);
  }
  // Remembers the default locale, which applies to the whole process and is put back at the end of
  // the test.
  const QLocale saved;
  // The date is written in the style of the default locale; the French one puts the day first.
  QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
  ReadRawInfos(dir / "a.dng", infos);
  EXPECT_EQ(infos.DateTime, "06/05/2024 07:08:09");
  // Make, model and date, joined by carriage returns.
  EXPECT_EQ(RawInfosText(dir / "a.dng"), "Brindle\rTest Cam\r06/05/2024 07:08:09");
  TDng midnight;
  midnight.DateTime = "2024:05:06 00:00:00";
  WriteDng(dir / "m.dng", midnight);
  ReadRawInfos(dir / "m.dng", infos);
  // 2024:05:06 becomes 06/05/2024, and a time of exactly midnight is left out.
  EXPECT_EQ(infos.DateTime, "06/05/2024");
  // One pair of enclosing quotes goes, control characters become blanks.
  TDng odd;
  odd.Make = "\"Quoted\"";
  odd.Model = "Test\tCam ";
  WriteDng(dir / "q.dng", odd);
  // The tab in the model has become a blank, and the blank at its end is gone.
  EXPECT_EQ(RawInfosText(dir / "q.dng"), "Quoted\rTest Cam\r06/05/2024 07:08:09");
  QLocale::setDefault(saved);
}

TEST_F(RawTest, EmbeddedBitmapThumbnailAndFallbacks) {
  REQUIRE_LIBRAW();
  const auto dir = OutputDir("RawTest.Thumbnail");
  TDng withPreview;
  withPreview.Preview = true;
  WriteDng(dir / "p.dng", withPreview);
  WriteDng(dir / "n.dng", TDng{});

  TBitmap thumb;
  TRawInfos infos;
  DecodeRawThumbnail(dir / "p.dng", thumb, infos);
  ASSERT_EQ(thumb.Width(), 16);
  ASSERT_EQ(thumb.Height(), 12);
  uint8_t rgb[3];
  dngtest::PreviewPixel(5, 7, rgb);
  // Column and row differ, so a picture with the two swapped would not match.
  EXPECT_EQ(thumb.GetPixelColor(5, 7), RGB(rgb[0], rgb[1], rgb[2]));
  // The information describes the full picture, 64 wide, and not the 16-pixel thumbnail just
  // decoded.
  EXPECT_EQ(infos.Width, 64);
  EXPECT_EQ(infos.Model, "Test Cam");

  // No thumbnail: LibRaw's code through the error text.
  try {
    DecodeRawThumbnail(dir / "n.dng", thumb, infos);
    ADD_FAILURE() << "no error";
  } catch (const ERawError& e) {
    // rfind with position 0 tests whether the text starts with this. The minus sign is part of it,
    // so the code must be negative, while its digits are left open.
    EXPECT_EQ(std::string(e.what()).rfind("Error in decoding RAW image. Error code = -", 0), 0u) << e.what();
  }

  TRawImage img;
  // The mode is looked at on every load, so one object can switch between thumbnail and full
  // picture, as the three loads here do.
  img.ThumbnailMode = true;
  img.LoadFromFile(dir / "p.dng");
  EXPECT_EQ(img.Width(), 16);
  img.LoadFromFile(dir / "n.dng");  // falls back to the full decode
  EXPECT_EQ(img.Width(), 64);
  EXPECT_EQ(img.Height(), 48);
  img.ThumbnailMode = false;
  img.LoadFromFile(dir / "p.dng");
  EXPECT_EQ(img.Width(), 64);
}

// A JPEG thumbnail is decoded by the JPEG class from the bytes LibRaw
// extracts: the same pixels as Pillow reads from LibRaw's own extraction
// (simple_dcraw -e).
TEST_F(RawTest, JpegThumbnailThroughTheJpegClass) {
  REQUIRE_LIBRAW();
  const auto dir = OutputDir("RawTest.JpegThumbnail");
  TDng d;
  d.Preview = true;
  d.JpegPreview = true;
  WriteDng(dir / "j.dng", d);
  TBitmap thumb;
  TRawInfos infos;
  DecodeRawThumbnail(dir / "j.dng", thumb, infos);
  ASSERT_EQ(thumb.Width(), 16);
  ASSERT_EQ(thumb.Height(), 12);
  EXPECT_EQ(thumb.PixelFormat(), TPixelFormat::pf24bit);
  EXPECT_EQ(infos.Width, 64);
  TRawImage img;
  img.ThumbnailMode = true;
  img.LoadFromFile(dir / "j.dng");
  // The image class in thumbnail mode must give the same pixels as the direct call.
  EXPECT_EQ(BitmapRgba(img), BitmapRgba(thumb));
  // The skip stands this late on purpose of the order: the checks above need only LibRaw and have
  // already run.
  if (!HaveTool("simple_dcraw") || !HavePillow()) GTEST_SKIP() << "simple_dcraw or Pillow missing";
  ASSERT_EQ(RunQuiet("simple_dcraw -e " + Quote(dir / "j.dng")), 0);
  const fs::path extracted = dir / "j.dng.thumb.jpg";
  ASSERT_TRUE(fs::exists(extracted));
  // simple_dcraw puts the untouched JPEG next to the DNG; Pillow's decode of it must agree with
  // ours in every pixel.
  EXPECT_EQ(DiffCount(BitmapRgba(thumb), PillowRgba(extracted, dir)), 0u);
}

TEST_F(RawTest, BadFilesRaiseTheLibrarysCode) {
  REQUIRE_LIBRAW();
  const auto dir = OutputDir("RawTest.Bad");
  // 4000 equal bytes under a raw file's name: the extension alone must not make it decodable.
  WriteFile(dir / "junk.nef", Bytes(4000, 0x5A));
  TBitmap b;
  TRawInfos infos;
  try {
    DecodeRawImage(dir / "junk.nef", b, TRawDecodeOptions{}, infos);
    ADD_FAILURE() << "no error";
  } catch (const ERawError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Error in decoding RAW image. Error code = -", 0), 0u) << e.what();
  }
  // A file that does not exist raises the same exception type as a broken one, so callers need one
  // handler.
  EXPECT_THROW(DecodeRawImage(dir / "missing.nef", b, TRawDecodeOptions{}, infos), ERawError);
  // Every truncation of a good file fails cleanly or decodes.
  WriteDng(dir / "good.dng", TDng{});
  const Bytes good = ReadFile(dir / "good.dng");
  // Cuts at about 24 lengths, starting with an empty file. The step is a whole division, so the
  // file must have at least 23 bytes for the loop to advance.
  for (size_t n = 0; n < good.size(); n += good.size() / 23) {
    WriteFile(dir / "cut.dng", Bytes(good.begin(), good.begin() + long(n)));
    try {
      // Either outcome is accepted, but only ERawError is caught; an exception of another type
      // fails the test.
      DecodeRawImage(dir / "cut.dng", b, TRawDecodeOptions{}, infos);
    } catch (const ERawError&) {
    }
  }
  // After all these failures the library must be unloaded again, so the error paths have to
  // release it too.
  EXPECT_FALSE(RawLibraryLoaded());
}

// ---------------------------------------------------------------- progress

TEST_F(RawTest, ProgressCallbackAsAPureFunction) {
  std::vector<std::pair<int, int>> calls;
  auto step = [&](uint8_t s, int v) {
    calls.emplace_back(s, v);
    return true;
  };
  // Over the six iterations the step function sees one opening call (0, 5) with the maximum, four
  // positions from 2 to 5, and one closing call (2, 0). The result 0 lets the library carry on.
  for (int it : {0, 1, 2, 3, 4, 5}) EXPECT_EQ(RawProgressStep(1024, it, 5, step), 0);
  EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{0, 5}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {2, 0}}));
  calls.clear();
  // Stages other than 1024 must report nothing; the list was cleared so that calls from the loop
  // above do not count.
  for (int stage : {0, 1, 512, 2048, 1 << 20}) RawProgressStep(stage, 0, 2, step);
  EXPECT_TRUE(calls.empty());
  // A stopped progress does not stop the library.
  EXPECT_EQ(RawProgressStep(1024, 1, 5, [](uint8_t, int) { return false; }), 0);
}

// During a real decode the progress protocol is begun and ended again.
TEST_F(RawTest, DecodeReportsThroughTheProgressProtocol) {
  REQUIRE_LIBRAW();
  const auto dir = OutputDir("RawTest.Progress");
  WriteDng(dir / "a.dng", TDng{});
  // The progress state is shared by the whole process, so it is cleared before the test sets its
  // own values.
  ResetFilterProgress();
  // The tiny file decodes quickly, so the delay and the interval are set to zero for its steps to
  // reach the callback.
  FilterProgressState().InitialDelay = 0;
  FilterProgressState().Interval = 0;
  std::vector<int> stages;
  SetFilterProgressCallback([&](uint8_t s, int, int) { stages.push_back(s); });
  TBitmap b;
  TRawInfos infos;
  DecodeRawImage(dir / "a.dng", b, TRawDecodeOptions{}, infos);
  // The callback refers to the local list, so it is removed before the test ends.
  ResetFilterProgress();
  ASSERT_FALSE(stages.empty());
  // The same stage numbers as in the test above: 0 opens and 2 closes. The number of steps between
  // them is left open.
  EXPECT_EQ(stages.front(), 0);
  EXPECT_EQ(stages.back(), 2);
}

}  // namespace
