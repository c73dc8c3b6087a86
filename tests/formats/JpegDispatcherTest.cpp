// JPEG through the registry and the open and save dispatcher: the class of
// the four extensions, a save with metadata and options read back by the
// open road, previews at a reduced size with the file's own size reported,
// and the file hook setting the encoder's options.
#include <gtest/gtest.h>

#include <cstring>

#include "formats/BmpOE2.h"
#include "formats/ExifUtils.h"
#include "formats/JpegTestSupport.h"
#include "formats/JpegUtils.h"
#include "formats/dEXIF.h"
#include "formats/registry.h"

using namespace jpegtest;
namespace fs = std::filesystem;

namespace {

// The dispatcher takes its options, hook and user interface from process-wide state, so every test
// starts from default options with no interface set and leaves nothing behind for the next.
class JpegDispatcher : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetOptionsOE();
    // SetImageFileUi returns the interface it replaces, which TearDown puts back.
    previousUi_ = SetImageFileUi(nullptr);
  }
  void TearDown() override {
    // A hook may capture a test's local variables by reference. Clearing it here also covers a
    // test that an ASSERT ended early.
    FileHook = nullptr;
    SetImageFileUi(previousUi_);
    ResetOptionsOE();
    ExifFileDate = -1;
  }
  TImageFileUi* previousUi_ = nullptr;
};

}  // namespace

TEST_F(JpegDispatcher, RegisteredForItsFourExtensions) {
  // The address is compared, so all four extensions must lead to the very same class object.
  for (const char* ext : {"jpg", "jpeg", "jpe", "jfif"}) EXPECT_EQ(FileFormatList().GraphicClassOf(ext), &TJPEGImageClass) << ext;
  std::string filter;
  BuildOpenFilterString(false, false, false, false, filter);
  // The filter lists the extensions alphabetically. Only this entry is searched for, so entries of
  // other formats may stand around it.
  EXPECT_NE(filter.find("JPEG (*.jfif;*.jpe;*.jpeg;*.jpg)|*.jfif;*.jpe;*.jpeg;*.jpg"), std::string::npos) << filter;
}

TEST_F(JpegDispatcher, SaveWithOptionsAndOpenBack) {
  const fs::path dir = Scratch();
  TBitmap image = TestPicture(320, 200);
  std::string name = (dir / "out.jpg").string();
  OptionsOE.Comment = "via the dispatcher";
  OptionsOE.Dpi = 200;
  OptionsOE.KeepExif = true;
  OptionsOE.NewExif = true;
  OptionsOE.SourceFile = (dir / "scan.png").string();
  int quality = 0;
  // The hook is called at several stages and must act only before the write, while the encoder can
  // still take the options. An ASSERT inside leaves just the lambda; quality then stays 0 and the
  // check after the save fails.
  FileHook = [&](TPersistent* g, const std::string&, int stage, bool&) {
    if (stage != fhBeforeWrite) return;
    auto* jpeg = dynamic_cast<TJPEGImage*>(g);
    ASSERT_NE(jpeg, nullptr);
    jpeg->CompressionQuality = 97;
    jpeg->ProgressiveEncoding = true;
    quality = jpeg->CompressionQuality;
  };
  ASSERT_EQ(SaveImageFile(name, image, ""), 1);
  FileHook = nullptr;
  EXPECT_EQ(quality, 97);
  EXPECT_DOUBLE_EQ(ReadJpegDpi(name), 200);
  TimgData d;
  ASSERT_TRUE(d.ReadMetadataFromFile(name));
  EXPECT_EQ(d.CommentText(), "via the dispatcher");
  EXPECT_EQ(d.ExifInfo->PixelWidth, 320);

  // The options of the save must not reach the open, and LoadedWidth below must come from the open
  // alone.
  ResetOptionsOE();
  TBitmap back;
  ASSERT_EQ(OpenImageFile(name, back, ""), 1);
  EXPECT_EQ(back.Width(), 320);
  EXPECT_EQ(back.Height(), 200);
  EXPECT_EQ(OptionsOE.LoadedWidth, 320);
  // The pixels of the same encoder with the hook's options.
  TJPEGImage same;
  // JPEG is lossy, so the opened pixels cannot be compared with image itself. Encoding and
  // decoding it again with the same quality and progressive setting gives the exact pixels to
  // expect, and a save that ignored the hook would differ.
  same.Assign(image);
  same.CompressionQuality = 97;
  same.ProgressiveEncoding = true;
  const std::vector<uint8_t> bytes = same.Encode();
  same.LoadFromMemory(bytes.data(), bytes.size());
  for (int y = 0; y < 200; ++y) ASSERT_EQ(std::memcmp(back.ScanLine(y), same.Bitmap().ScanLine(y), 320 * 3), 0) << y;
}

TEST_F(JpegDispatcher, PreviewDecodesReducedAndReportsTheFileSize) {
  const fs::path dir = Scratch();
  WriteFile(dir / "big.jpg", EncodeJpeg(1600, 1200));
  std::string name = (dir / "big.jpg").string();
  TBitmap preview;
  ASSERT_EQ(OpenImagePreview(name, preview), 1);
  // The picture is not fitted to 150 pixels: the ratio only chooses a reduction step, and 10 is
  // past the largest, so the width is 1600 / 8 = 200.
  EXPECT_EQ(preview.Width(), 200);  // 1/8: 1600 / 150 = 10
  EXPECT_EQ(OptionsOE.LoadedWidth, 1600);
  EXPECT_EQ(OptionsOE.LoadedHeight, 1200);
}

TEST_F(JpegDispatcher, MisnamedFileOpensByContent) {
  const fs::path dir = Scratch();
  WriteFile(dir / "photo.png", EncodeJpeg(40, 30));
  std::string name = (dir / "photo.png").string();
  TBitmap b;
  ASSERT_EQ(OpenImageFile(name, b, ""), 1);
  EXPECT_EQ(b.Width(), 40);
}

TEST_F(JpegDispatcher, BrokenFileAndFailedSave) {
  const fs::path dir = Scratch();
  // The start marker is valid, so the file looks like a JPEG and fails only on what follows.
  WriteText(dir / "bad.jpg", "\xFF\xD8not really");
  std::string name = (dir / "bad.jpg").string();
  TBitmap b;
  OptionsOE.Silent = true;
  EXPECT_EQ(OpenImageFile(name, b, ""), -1);
  // An empty image cannot be encoded: -1 and the old file stays.
  WriteFile(dir / "keep.jpg", EncodeJpeg(8, 8));
  const Bytes before = ReadFile(dir / "keep.jpg");
  TBitmap empty;
  std::string target = (dir / "keep.jpg").string();
  OptionsOE.Silent = true;
  EXPECT_EQ(SaveImageFile(target, empty, ""), -1);
  EXPECT_EQ(ReadFile(dir / "keep.jpg"), before);
}
