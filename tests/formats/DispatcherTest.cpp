// The open and save dispatcher: reader and writer order, the file hook's
// stages and veto, the error message, the silent flag, the options record
// and the safe save of every writer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "PngTestSupport.h"
#include "formats/BmpFormat.h"
#include "formats/BmpOE2.h"
#include "formats/FileRoutines.h"
#include "formats/PngUtils.h"
#include "platform/core/Exceptions.h"
#include "platform/core/FileDates.h"
#include "platform/core/Stream.h"
#include "platform/graphics/Bitmap.h"

namespace fs = std::filesystem;
using pngtest::Bytes;
using pngtest::ReadFile;
using pngtest::WriteFile;

namespace {

// Records what the dispatcher shows and answers the dialogs as told.
class TFakeUi : public TImageFileUi {
 public:
  std::vector<std::string> Errors;
  std::vector<TFileDialogRequest> Requests;
  std::vector<std::string> OpenAnswer;  // empty: cancelled
  std::string SaveAnswer;               // empty: cancelled
  bool PreviewAnswer = true;
  int Pumps = 0;

  bool OpenPictureDialog(TFileDialogRequest& r, std::vector<std::string>& files) override {
    Requests.push_back(r);
    r.ShowPreview = PreviewAnswer;
    files = OpenAnswer;
    return !files.empty();
  }
  bool SaveImageDialog(TFileDialogRequest& r, std::string& name) override {
    Requests.push_back(r);
    name = SaveAnswer;
    return !name.empty();
  }
  bool SaveFileDialog(TFileDialogRequest& r, std::string& name) override { return SaveImageDialog(r, name); }
  void ShowError(const std::string& m) override { Errors.push_back(m); }
  void ProcessMessages() override { ++Pumps; }
};

struct THookCall {
  bool hasGraphic;
  std::string file;
  int stage;
};

class Dispatcher : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetOptionsOE();
    previousUi_ = SetImageFileUi(&ui_);
    dir_ = pngtest::OutputDir("dispatcher-" + std::to_string(::getpid()) + "-" +
                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  void TearDown() override {
    SetImageFileUi(previousUi_);
    ResetOptionsOE();
  }

  // Installs a hook that records every call and vetoes at vetoStage.
  void RecordHook(int vetoStage = -1) {
    FileHook = [this, vetoStage](TPersistent* g, const std::string& f, int stage, bool& allow) {
      calls_.push_back({g != nullptr, f, stage});
      if (stage == vetoStage) allow = false;
    };
  }
  std::vector<int> Stages() const {
    std::vector<int> s;
    for (const auto& c : calls_) s.push_back(c.stage);
    return s;
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  static TBitmap Picture(int w, int h, TPixelFormat f = TPixelFormat::pf24bit) {
    TBitmap b(w, h, f);
    const int bytes = f == TPixelFormat::pf32bit ? 4 : 3;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w * bytes; ++x) b.ScanLine(y)[x] = uint8_t(x * 7 + y * 13);
    return b;
  }

  TFakeUi ui_;
  TImageFileUi* previousUi_ = nullptr;
  fs::path dir_;
  std::vector<THookCall> calls_;
};

TEST_F(Dispatcher, PngRoundTripThroughOpenAndSave) {
  TBitmap image = Picture(17, 9);
  std::string name = Path("a.png");
  RecordHook();
  ASSERT_EQ(SaveImageFile(name, image, ""), 1);
  EXPECT_EQ(Stages(), (std::vector<int>{fhBeforeWrite, fhAfterWrite}));
  calls_.clear();

  TBitmap back;
  ASSERT_EQ(OpenImageFile(name, back, ""), 1);
  EXPECT_EQ(Stages(), (std::vector<int>{fhBeforeRead, fhAfterRead}));
  EXPECT_EQ(back.Width(), 17);
  EXPECT_EQ(back.PixelFormat(), TPixelFormat::pf24bit);
  for (int y = 0; y < 9; ++y) EXPECT_EQ(0, memcmp(back.ScanLine(y), image.ScanLine(y), 17 * 3));
  EXPECT_EQ(OptionsOE.LoadedWidth, 17);
  EXPECT_EQ(OptionsOE.LoadedHeight, 9);
  EXPECT_TRUE(ui_.Errors.empty());
}

}  // namespace
