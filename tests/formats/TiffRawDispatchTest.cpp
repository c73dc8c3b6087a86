// TIFF and camera RAW through the open and save dispatcher and the format
// registry: round trips, the save's resolution and the hook's options, the
// registry's extensions, RAW previews with the full picture's size, the RAW
// attempt for unknown extensions and the error without the library.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ctime>

#include "formats/BmpOE2.h"
#include "formats/DngFixtures.h"
#include "formats/RawImage.h"
#include "formats/TiffTestSupport.h"
#include "formats/TiffUtils.h"
#include "platform/core/Texts.h"

using namespace tifftest;
namespace fs = std::filesystem;

namespace {

class TErrorUi : public TImageFileUi {
 public:
  std::vector<std::string> Errors;
  bool OpenPictureDialog(TFileDialogRequest&, std::vector<std::string>&) override { return false; }
  bool SaveImageDialog(TFileDialogRequest&, std::string&) override { return false; }
  bool SaveFileDialog(TFileDialogRequest&, std::string&) override { return false; }
  void ShowError(const std::string& m) override { Errors.push_back(m); }
};

class TiffRawDispatch : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetOptionsOE();
    previous_ = SetImageFileUi(&ui_);
    setenv("TZ", "UTC", 1);
    tzset();
    dir_ = OutputDir(std::string("TiffRawDispatch.") +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  void TearDown() override {
    SetImageFileUi(previous_);
    ResetOptionsOE();
    RawLibraryName = "libraw.so.20";
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  static bool HaveLibRaw() {
    const bool ok = LoadRawLibrary();
    UnloadRawLibrary();
    return ok;
  }

  TErrorUi ui_;
  TImageFileUi* previous_ = nullptr;
  fs::path dir_;
};

TBitmap Picture(int w, int h) {
  TBitmap b(w, h, TPixelFormat::pf24bit);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w * 3; ++x) b.ScanLine(y)[x] = uint8_t(x * 7 + y * 13);
  return b;
}

TEST_F(TiffRawDispatch, TiffRoundTripWithResolution) {
  TBitmap image = Picture(23, 11);
  std::string name = Path("a.tif");
  OptionsOE.Dpi = 300;
  ASSERT_EQ(SaveImageFile(name, image, ""), 1);
  const TTags tags = ReadTags(name);
  EXPECT_EQ(tags.Compression, COMPRESSION_LZW);
  EXPECT_EQ(tags.XRes, 300.0f);
  TBitmap back;
  ASSERT_EQ(OpenImageFile(name, back, ""), 1);
  EXPECT_EQ(BitmapRgba(back), BitmapRgba(image));
  EXPECT_EQ(OptionsOE.LoadedWidth, 23);
  EXPECT_EQ(OptionsOE.LoadedHeight, 11);
  EXPECT_TRUE(ui_.Errors.empty());
}

// The save options reach the object through the file hook at stage 2.
TEST_F(TiffRawDispatch, TiffOptionsFromTheHook) {
  TBitmap image = Picture(32, 16);
  FileHook = [](TPersistent* g, const std::string&, int stage, bool&) {
    if (stage != fhBeforeWrite) return;
    auto* tiff = dynamic_cast<TTiffImage*>(g);
    ASSERT_NE(tiff, nullptr);
    tiff->AutoCompression = false;
    tiff->Compression = tcJPEG;
    tiff->JpegQuality = 75;
  };
  std::string name = Path("b.tiff");
  ASSERT_EQ(SaveImageFile(name, image, ""), 1);
  EXPECT_EQ(ReadTags(name).Compression, COMPRESSION_JPEG);
}

TEST_F(TiffRawDispatch, RegistryKnowsTheTiffExtensions) {
  for (const char* ext : {"tiff", "tif", "fax", "tf8", "btf"})
    EXPECT_EQ(FileFormatList().GraphicClassOf(ext), &TTiffImageClass) << ext;
  // A BigTIFF-named file opens through the registry's road.
  TTiffImage img;
  img.Assign(Picture(5, 4));
  img.SaveToFile(dir_ / "c.btf");
  std::string name = Path("c.btf");
  TBitmap back;
  ASSERT_EQ(OpenImageFile(name, back, ""), 1);
  EXPECT_EQ(BitmapRgba(back), BitmapRgba(img));
}

TEST_F(TiffRawDispatch, BrokenTiffGivesTheOpenMessage) {
  WriteFile(dir_ / "bad.tif", Bytes{'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0});
  std::string name = Path("bad.tif");
  TBitmap back;
  EXPECT_EQ(OpenImageFile(name, back, ""), -1);
  ASSERT_EQ(ui_.Errors.size(), 1u);
  EXPECT_NE(ui_.Errors[0].find("bad.tif"), std::string::npos);
}

// A file cut short (Pillow writes its directory first, so the cut takes
// only rows) opens with the rows it holds, in their place, the rest black,
// and says so. Rows read one by one keep every row the file holds; rows
// through libtiff's RGBA reader keep its whole strips.
TEST_F(TiffRawDispatch, ACutFileOpensWithTheRowsItHoldsAndSaysSo) {
  if (!HavePillow()) GTEST_SKIP() << "Pillow is not installed";
  const std::string script = (dir_ / "make.py").string();
  std::ofstream(script) << "import random, sys\nfrom PIL import Image\nrandom.seed(4)\n"
                           "im = Image.new('RGB', (150, 400))\n"
                           "im.putdata([tuple(random.randrange(256) for _ in 'rgb') for _ in range(150 * 400)])\n"
                           "d = sys.argv[1] + '/'\n"
                           "im.convert('L').save(d + 'grey.tif')\n"
                           "im.save(d + 'rgb.tif')\n"
                           "im.quantize(100).save(d + 'pal.tif')\n"
                           "im.quantize(100).save(d + 'pal-up.tif', tiffinfo={274: 4})\n";
  ASSERT_EQ(RunQuiet("/usr/bin/python3 " + Quote(script) + " " + Quote(dir_)), 0);
  struct TCase {
    const char* name;
    int rowBytes;    // 0: whole strips only
    bool bottomUp;
  } cases[] = {{"grey.tif", 150, false}, {"rgb.tif", 450, false}, {"pal.tif", 0, false}, {"pal-up.tif", 0, true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string whole = Path(c.name);
    TBitmap all;
    ASSERT_EQ(OpenImageFile(whole, all, ""), 1);
    EXPECT_TRUE(LoadWarning().empty());
    const Bytes bytes = ReadFile(whole);
    uint64_t dataStart = 0;
    {
      TIFF* t = TIFFOpen(whole.c_str(), "r");
      ASSERT_NE(t, nullptr);
      dataStart = TIFFGetStrileOffset(t, 0);
      TIFFClose(t);
    }
    for (int percent : {30, 70}) {
      SCOPED_TRACE(percent);
      const size_t size = bytes.size() * size_t(percent) / 100;
      std::string cut = Path(std::to_string(percent) + c.name);
      WriteFile(cut, Bytes(bytes.begin(), bytes.begin() + long(size)));
      TBitmap part;
      ASSERT_EQ(OpenImageFile(cut, part, ""), 1);
      EXPECT_EQ(LoadWarning(), GetMsgIncompleteFile);
      ASSERT_EQ(part.Width(), all.Width());
      ASSERT_EQ(part.Height(), all.Height());
      part.SetPixelFormat(TPixelFormat::pf24bit);
      all.SetPixelFormat(TPixelFormat::pf24bit);
      // The file's rows in the picture's order: the first ones at the top,
      // or at the bottom of a picture stored bottom up.
      int held = 0;
      const int h = all.Height();
      const auto at = [&](int i) { return c.bottomUp ? h - 1 - i : i; };
      while (held < h && std::memcmp(part.ScanLine(at(held)), all.ScanLine(at(held)), size_t(3 * all.Width())) == 0)
        ++held;
      EXPECT_GT(held, 0);
      if (c.rowBytes) EXPECT_EQ(held, int((size - dataStart) / size_t(c.rowBytes)));
      for (int i = held; i < h; ++i)
        for (int x = 0; x < 3 * all.Width(); ++x)
          ASSERT_EQ(part.ScanLine(at(i))[x], 0) << "row " << at(i) << " is not black";
    }
  }
}

TEST_F(TiffRawDispatch, RawOpensInFullAndAsPreview) {
  if (!HaveLibRaw()) GTEST_SKIP() << "LibRaw (libraw20) is not installed";
  dngtest::TDng d;
  d.Preview = true;
  dngtest::WriteDng(dir_ / "p.dng", d);
  std::string name = Path("p.dng");
  TBitmap full;
  ASSERT_EQ(OpenImageFile(name, full, ""), 1);
  EXPECT_EQ(full.Width(), 64);
  EXPECT_EQ(full.Height(), 48);
  EXPECT_EQ(OptionsOE.LoadedWidth, 64);

  TBitmap preview;
  ASSERT_EQ(OpenImagePreview(name, preview), 1);
  EXPECT_EQ(preview.Width(), 16);
  EXPECT_EQ(preview.Height(), 12);
  EXPECT_EQ(OptionsOE.LoadedWidth, 64);
  EXPECT_EQ(OptionsOE.LoadedHeight, 48);

  // An extension nobody reads is tried as RAW.
  fs::copy_file(dir_ / "p.dng", dir_ / "p.xyz");
  std::string other = Path("p.xyz");
  TBitmap unknown;
  ASSERT_EQ(OpenImageFile(other, unknown, ""), 1);
  EXPECT_EQ(BitmapRgba(unknown), BitmapRgba(full));
  EXPECT_TRUE(ui_.Errors.empty());
}

TEST_F(TiffRawDispatch, RawWithoutTheLibraryFailsWithTheOpenMessage) {
  dngtest::WriteDng(dir_ / "shot.nef", dngtest::TDng{});
  RawLibraryName = "libraw-not-installed.so.99";
  std::string name = Path("shot.nef");
  TBitmap back;
  EXPECT_EQ(OpenImageFile(name, back, ""), -1);
  EXPECT_EQ(ui_.Errors.size(), 1u);
  // Everything else still works.
  TBitmap image = Picture(4, 4);
  std::string tif = Path("still.tif");
  EXPECT_EQ(SaveImageFile(tif, image, ""), 1);
  EXPECT_EQ(OpenImageFile(tif, back, ""), 1);
}

}  // namespace
