// The layered file through the open and save dispatcher: the first layer or
// the header only, the preview, the loaded size, and a document save.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "controls/MyMsgDlg.h"
#include "document/model/LayeredDocument.h"
#include "document/model/LayeredFile.h"
#include "formats/BmpOE2.h"
#include "formats/registry.h"
#include "platform/core/Stream.h"

namespace fs = std::filesystem;

namespace {

// Writes the bytes directly, three to a pixel, so neighbouring pixels and rows differ. The cast
// wraps at 256: x = 35, y = 6, Seed = 1 gives 175 + 186 + 1 = 362, stored as 106.
TBitmap Stripes(int W, int H, int Seed) {
  TBitmap b(W, H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < 3 * W; ++x) b.ScanLine(y)[x] = uint8_t(x * 5 + y * 31 + Seed);
  return b;
}

// The dispatcher works with global options and a global message box runner, so each test starts
// from reset values and puts the runner back at the end.
class LayeredFileDispatch : public testing::Test {
 protected:
  void SetUp() override {
    ResetOptionsOE();
    ResetLayeredFileSettings();
    // The process id and test name keep runs going on at the same time out of each other's files.
    // Any leftover directory of that name is removed first, because one test counts the entries.
    dir_ = fs::path(BRW_TEST_OUTPUT_DIR) / ("zri-dispatch-" + std::to_string(::getpid()) + "-" +
                                            testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // Answers each message box with OK, so a failing save cannot stop the run waiting for a user.
    previousRunner_ = SetMessageBoxRunner([](TMsgDlgForm&) { return mrOk; });
  }
  void TearDown() override {
    SetMessageBoxRunner(previousRunner_);
    ResetOptionsOE();
  }
  // A document of a background and one smaller layer, saved through the
  // dispatcher.
  std::string SaveTwoLayers() {
    TLayeredDocument doc;
    const TBitmap bg = Stripes(12, 7, 1);
    doc.NewFromBitmap(&bg, nullptr, "Fond");
    const TBitmap top = Stripes(4, 3, 2);
    doc.AddBitmapLayer(&top, nullptr, "haut", 50, TPoint{1, 1});
    std::string name = (dir_ / "doc.zri").string();
    TBitmap flat;
    // An EXPECT because ASSERT macros return without a value and cannot be used in a function that
    // returns a string. The flat bitmap is empty, so the saved content has to come from doc.
    EXPECT_EQ(SaveDocumentFile(name, flat, doc, ""), 1);
    return name;
  }

  fs::path dir_;
  TMessageBoxRunner previousRunner_;
};

TEST_F(LayeredFileDispatch, OpensAsAFlatPicture) {
  std::string name = SaveTwoLayers();
  TBitmap bitmap;
  ASSERT_EQ(OpenImageFile(name, bitmap, ""), 1);
  EXPECT_EQ(bitmap.Width(), 12);
  EXPECT_EQ(bitmap.Height(), 7);
  EXPECT_EQ(OptionsOE.LoadedWidth, 12);
  EXPECT_EQ(OptionsOE.LoadedHeight, 7);

  // The header only: no picture, but the size.
  OptionsOE.ReadLayer = false;
  TBitmap none;
  ASSERT_EQ(OpenImageFile(name, none, ""), 1);
  EXPECT_TRUE(none.Empty());
  EXPECT_EQ(OptionsOE.LoadedWidth, 12);

  // Preview: the small stored picture, the file's own size reported.
  OptionsOE.ReadLayer = true;
  TBitmap preview;
  ASSERT_EQ(OpenImagePreview(name, preview), 1);
  // The preview has its own size limit, while LoadedWidth and LoadedHeight must still report the
  // full 12 x 7 of the file.
  EXPECT_LE(preview.Width(), LayeredPreviewSize);
  EXPECT_EQ(OptionsOE.LoadedWidth, 12);
  EXPECT_EQ(OptionsOE.LoadedHeight, 7);
}

TEST_F(LayeredFileDispatch, TheDocumentSavesAndTheHookSeesIt) {
  TLayeredDocument doc;
  const TBitmap bg = Stripes(5, 5, 3);
  doc.NewFromBitmap(&bg, nullptr, "Fond");
  TPersistent* seen = nullptr;
  FileHook = [&](TPersistent* g, const std::string&, int stage, bool&) {
    if (stage == fhBeforeWrite) seen = g;
  };
  std::string name = (dir_ / "one.zri").string();
  TBitmap flat;
  ASSERT_EQ(SaveDocumentFile(name, flat, doc, ""), 1);
  // The hook must be given the layered document itself, not the flat bitmap passed beside it.
  EXPECT_EQ(seen, &doc);
  TLayeredDocument back;
  back.LoadFromFile(name);
  EXPECT_EQ(back.Layers.Count(), 1);

  // A document that cannot be saved leaves the old file.
  TLayeredDocument empty;
  const auto before = fs::file_size(name);
  // A document without layers cannot be saved, and the result is -1. The unchanged size shows that
  // the existing file was not truncated first.
  EXPECT_EQ(SaveDocumentFile(name, flat, empty, ""), -1);
  EXPECT_EQ(fs::file_size(name), before);
  // Only one.zri may remain in the directory, so the failed save must not leave a partial or
  // temporary file beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(LayeredFileDispatch, TheProgramsOwnFilesAreRegistered) {
  TFileFormatList& list = FileFormatList();
  // An ASSERT, because the next line dereferences the result. Extensions are looked up without the
  // dot.
  ASSERT_NE(list.GraphicClassOf("zri"), nullptr);
  EXPECT_STREQ(list.GraphicClassOf("zri")->Name, "TMyImageLayeredReg");
  EXPECT_STREQ(list.GraphicClassOf("zrs")->Name, "TZrsImage");
  std::string filter;
  BuildOpenFilterString(false, false, false, false, filter);
  EXPECT_NE(filter.find("Brindlewick Image (*.zri)|*.zri"), std::string::npos) << filter;
  EXPECT_NE(filter.find("Brindlewick Sélection (*.zrs)|*.zrs"), std::string::npos) << filter;
}

}  // namespace
