// The open and save dispatcher: reader and writer order, the file hook's
// stages and veto, the error message, the silent flag, the options record
// and the safe save of every writer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>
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
  // The fake only appends to Errors and Requests, and no test clears them, so a count checked late
  // in a test includes the calls made before it.
  std::vector<std::string> Errors;
  std::vector<TFileDialogRequest> Requests;
  std::vector<std::string> OpenAnswer;  // empty: cancelled
  std::string SaveAnswer;               // empty: cancelled
  bool PreviewAnswer = true;
  int Pumps = 0;

  bool OpenPictureDialog(TFileDialogRequest& r, std::vector<std::string>& files) override {
    // The copy is taken before the answer is written into r, so a recorded request shows what the
    // dispatcher proposed, not what the user chose.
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

// Keeps whether a graphic was passed rather than its pointer, because the object may be gone by
// the time a test looks at the record.
struct THookCall {
  bool hasGraphic;
  std::string file;
  int stage;
};

// Gives each test reset options, its own recording UI and its own directory. The derived fixtures
// also swap entries in the global reader and writer tables, so they call this SetUp first and this
// TearDown last.
class Dispatcher : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetOptionsOE();
    // The dispatcher now points at a member of this fixture; TearDown has to put the previous UI
    // back before ui_ is destroyed.
    previousUi_ = SetImageFileUi(&ui_);
    // Process id and test name keep parallel runs apart. Some tests count the entries of this
    // directory or expect it to be empty, so sharing it would break them.
    dir_ = pngtest::OutputDir("dispatcher-" + std::to_string(::getpid()) + "-" +
                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  void TearDown() override {
    SetImageFileUi(previousUi_);
    ResetOptionsOE();
  }

  // Installs a hook that records every call and vetoes at vetoStage.
  void RecordHook(int vetoStage = -1) {
    // Calling RecordHook again changes the veto stage but keeps the calls already recorded; a test
    // that wants only the new ones clears calls_ itself. With the default of -1 the hook records
    // and lets the operation go on.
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

  // Fills the rows with a pattern that depends on both coordinates, so shifted bytes or swapped
  // rows show up in a comparison. Row 0 starts with 0, 7, 14 and row 1 with 13, 20, 27; values
  // wrap at 256, so byte 50 of row 0 is 350 - 256 = 94. Pass pf24bit or pf32bit: anything but
  // pf32bit is filled as three bytes per pixel.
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
  // The results used throughout are 1 for done, 0 for cancelled or vetoed and -1 for an error. The
  // last argument is where a dialog would start; with a name given, none is opened.
  ASSERT_EQ(SaveImageFile(name, image, ""), 1);
  EXPECT_EQ(Stages(), (std::vector<int>{fhBeforeWrite, fhAfterWrite}));
  // Without this the two write stages would still stand in front of the read stages checked below.
  calls_.clear();

  TBitmap back;
  ASSERT_EQ(OpenImageFile(name, back, ""), 1);
  EXPECT_EQ(Stages(), (std::vector<int>{fhBeforeRead, fhAfterRead}));
  EXPECT_EQ(back.Width(), 17);
  EXPECT_EQ(back.PixelFormat(), TPixelFormat::pf24bit);
  // Compares 17 pixels of 3 bytes, 51 in all, and so leaves out any padding at the end of the row.
  for (int y = 0; y < 9; ++y) EXPECT_EQ(0, memcmp(back.ScanLine(y), image.ScanLine(y), 17 * 3));
  EXPECT_EQ(OptionsOE.LoadedWidth, 17);
  EXPECT_EQ(OptionsOE.LoadedHeight, 9);
  EXPECT_TRUE(ui_.Errors.empty());
}

TEST_F(Dispatcher, AMisnamedFileOpensByItsContent) {
  TBitmap image = Picture(6, 4);
  // Each file is first saved under its proper extension, because the writer is chosen by name, and
  // only then renamed. The result is PNG data named .bmp and BMP data named .png.
  std::string png = Path("really-png.png");
  ASSERT_EQ(SaveImageFile(png, image, ""), 1);
  fs::rename(png, Path("named.bmp"));
  std::string bmp = Path("really-bmp.bmp");
  ASSERT_EQ(SaveImageFile(bmp, image, ""), 1);
  fs::rename(bmp, Path("named.png"));
  for (const char* misnamed : {"named.bmp", "named.png"}) {
    TBitmap back;
    std::string name = Path(misnamed);
    ASSERT_EQ(OpenImageFile(name, back, ""), 1) << misnamed;
    EXPECT_EQ(back.Width(), 6);
    for (int y = 0; y < 4; ++y) EXPECT_EQ(0, memcmp(back.ScanLine(y), image.ScanLine(y), 18)) << misnamed;
  }
  // Content nobody recognises falls back on the extension: a broken PNG.
  WriteFile(Path("junk.png"), Bytes(100, 7));
  TBitmap back;
  std::string name = Path("junk.png");
  // The file holds a hundred bytes of value 7, which match no signature, so the name decides and
  // the decoder then fails with one message.
  EXPECT_EQ(OpenImageFile(name, back, ""), -1);
  EXPECT_EQ(ui_.Errors.size(), 1u);
}

// ---------------------------------------------------------------- order

// Fake readers and writers: each place records its name when it runs.
std::vector<std::string> g_ran;
// One switch per slot, read by the fake at the moment it is asked. A test can therefore turn a
// reader off between two opens without installing anything again.
bool g_accept[size_t(TReaderSlot::Count)];
bool g_acceptWriter[size_t(TWriterSlot::Count)];

// Stands in for a decoded picture: loading reads nothing and the resulting bitmap is 3 by 2. Tests
// use that size to tell the fake's picture from a bitmap left untouched.
class TFakeGraphic : public TGraphic {
 public:
  void LoadFromStream(TStream&) override {}
  void AssignToBitmap(TBitmap& Dest) const override { Dest.SetSize(3, 2); }
};

// The slot is a template argument so that each one gets its own static n, which the lambda can
// read without capturing it. In a plain function the readers would share one n and all report the
// name set last.
template <TReaderSlot S>
TImageReader FakeReader(const char* name) {
  static const char* n;
  n = name;
  return {[](const std::string&) { return g_accept[size_t(S)]; }, &CreateGraphicOf<TFakeGraphic>,
          [](TGraphic&, const std::filesystem::path&) { g_ran.push_back(n); }, nullptr};
}

template <TWriterSlot S>
TImageWriter FakeWriter(const char* name) {
  static const char* n;
  n = name;
  // The three parts run in turn: the name test, the making of the object to save, and the writing
  // into the target's stream. Only the last one records, so g_ran shows writers that really ran,
  // not those merely asked.
  return {[](const std::string&) { return g_acceptWriter[size_t(S)]; },
          [](TBitmap&) -> std::unique_ptr<TPersistent> { return std::make_unique<TFakeGraphic>(); },
          [](TPersistent&, TBitmap&, TSaveTarget& t) {
            g_ran.push_back(n);
            t.Stream.WriteBuffer("x", 1);
          }};
}

// Replaces the real readers and writers by fakes for one test. The tables are global, so a slot
// not put back would change the tests that run later in the same process.
class DispatcherOrder : public Dispatcher {
 protected:
  void SetUp() override {
    Dispatcher::SetUp();
    g_ran.clear();
    // Saves the whole table, not just the slots replaced below, and must do so before the first
    // fake goes in.
    for (size_t i = 0; i < size_t(TReaderSlot::Count); ++i) savedReaders_[i] = ImageReader(TReaderSlot(i));
    for (size_t i = 0; i < size_t(TWriterSlot::Count); ++i) savedWriters_[i] = ImageWriter(TWriterSlot(i));
    SetImageReader(TReaderSlot::Png, FakeReader<TReaderSlot::Png>("png"));
    SetImageReader(TReaderSlot::Gif, FakeReader<TReaderSlot::Gif>("gif"));
    SetImageReader(TReaderSlot::Jpeg, FakeReader<TReaderSlot::Jpeg>("jpeg"));
    SetImageReader(TReaderSlot::Zri, FakeReader<TReaderSlot::Zri>("zri"));
    SetImageReader(TReaderSlot::Zrs, FakeReader<TReaderSlot::Zrs>("zrs"));
    SetImageReader(TReaderSlot::Zrv, FakeReader<TReaderSlot::Zrv>("zrv"));
    SetImageReader(TReaderSlot::Raw, FakeReader<TReaderSlot::Raw>("raw"));
    SetImageReader(TReaderSlot::Tiff, FakeReader<TReaderSlot::Tiff>("tiff"));
    SetImageWriter(TWriterSlot::Bmp, FakeWriter<TWriterSlot::Bmp>("bmp"));
    SetImageWriter(TWriterSlot::Rle, FakeWriter<TWriterSlot::Rle>("rle"));
    SetImageWriter(TWriterSlot::Jpeg, FakeWriter<TWriterSlot::Jpeg>("jpeg"));
    SetImageWriter(TWriterSlot::Gif, FakeWriter<TWriterSlot::Gif>("gif"));
    SetImageWriter(TWriterSlot::Targa, FakeWriter<TWriterSlot::Targa>("targa"));
    SetImageWriter(TWriterSlot::Png, FakeWriter<TWriterSlot::Png>("png"));
    SetImageWriter(TWriterSlot::Tiff, FakeWriter<TWriterSlot::Tiff>("tiff"));
  }
  void TearDown() override {
    for (size_t i = 0; i < size_t(TReaderSlot::Count); ++i) SetImageReader(TReaderSlot(i), savedReaders_[i]);
    for (size_t i = 0; i < size_t(TWriterSlot::Count); ++i) SetImageWriter(TWriterSlot(i), savedWriters_[i]);
    Dispatcher::TearDown();
  }
  TImageReader savedReaders_[size_t(TReaderSlot::Count)];
  TImageWriter savedWriters_[size_t(TWriterSlot::Count)];
};

TEST_F(DispatcherOrder, ReadersAreTriedInTheirOrder) {
  // Every reader accepts; switching them off one by one shows the order.
  std::fill(std::begin(g_accept), std::end(g_accept), true);
  // The expected order. Each round turns off the slot that should just have answered: once Png is
  // off, Gif must be next.
  const TReaderSlot order[] = {TReaderSlot::Png, TReaderSlot::Gif, TReaderSlot::Jpeg, TReaderSlot::Zri,
                               TReaderSlot::Zrs, TReaderSlot::Zrv, TReaderSlot::Raw, TReaderSlot::Tiff};
  std::vector<std::string> seen;
  for (TReaderSlot slot : order) {
    g_ran.clear();
    TBitmap bitmap;
    // No such file exists, and the fakes never touch the disk. The name stays the same in each
    // round, so only g_accept can change which reader is picked.
    std::string name = Path("picture.bmp");
    EXPECT_EQ(OpenImageFile(name, bitmap, ""), 1);
    // Exactly one entry means the search stops at the first reader that accepts.
    ASSERT_EQ(g_ran.size(), 1u);
    seen.push_back(g_ran[0]);
    g_accept[size_t(slot)] = false;
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"png", "gif", "jpeg", "zri", "zrs", "zrv", "raw", "tiff"}));

  // None accepts: the registry's class for the extension reads the file.
  {
    // Saved directly through the bitmap, because the writers the dispatcher would use are fakes
    // here and would not produce a readable BMP.
    TBitmap source = Picture(4, 3);
    source.SaveToFile(Path("real.bmp"));
    g_ran.clear();
    RecordHook();
    TBitmap bitmap;
    std::string name = Path("real.bmp");
    EXPECT_EQ(OpenImageFile(name, bitmap, ""), 1);
    EXPECT_TRUE(g_ran.empty());
    EXPECT_EQ(bitmap.Width(), 4);
    ASSERT_EQ(calls_.size(), 2u);
    EXPECT_FALSE(calls_[0].hasGraphic);  // no object exists before the class is known
    EXPECT_TRUE(calls_[1].hasGraphic);
    FileHook = nullptr;
  }
  // An extension nobody knows is tried as camera RAW.
  g_ran.clear();
  TBitmap bitmap;
  // By now g_accept is false for Raw too, so its name test would refuse. The reader still runs,
  // which shows that this fallback does not ask it.
  std::string name = Path("photo.xyz");
  EXPECT_EQ(OpenImageFile(name, bitmap, ""), 1);
  EXPECT_EQ(g_ran, (std::vector<std::string>{"raw"}));
}

TEST_F(DispatcherOrder, WritersAreTriedInTheirOrder) {
  std::fill(std::begin(g_acceptWriter), std::end(g_acceptWriter), true);
  const TWriterSlot order[] = {TWriterSlot::Bmp, TWriterSlot::Rle, TWriterSlot::Jpeg, TWriterSlot::Gif,
                               TWriterSlot::Targa, TWriterSlot::Png, TWriterSlot::Tiff};
  std::vector<std::string> seen;
  TBitmap image = Picture(2, 2);
  for (TWriterSlot slot : order) {
    g_ran.clear();
    // An extension that belongs to no format, so nothing but the switches decides which writer
    // answers. Each round replaces the file of the one before.
    std::string name = Path("out.any");
    EXPECT_EQ(SaveImageFile(name, image, ""), 1);
    ASSERT_EQ(g_ran.size(), 1u);
    seen.push_back(g_ran[0]);
    g_acceptWriter[size_t(slot)] = false;
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"bmp", "rle", "jpeg", "gif", "targa", "png", "tiff"}));

  // No writer: -1, no writer ran, stage 4 and the message.
  g_ran.clear();
  // Installed only after the loop, so calls_ holds nothing but the save that finds no writer.
  RecordHook();
  std::string name = Path("out.zri");
  EXPECT_EQ(SaveImageFile(name, image, ""), -1);
  EXPECT_TRUE(g_ran.empty());
  // There is no fhBeforeWrite: the writer is looked for before the hook is asked, so a hook never
  // approves a save that cannot start.
  EXPECT_EQ(Stages(), (std::vector<int>{fhError}));
  ASSERT_EQ(ui_.Errors.size(), 1u);
  EXPECT_EQ(ui_.Errors[0], "Impossible d'enregistrer l'image dans le fichier \"" + name + "\" !");
  EXPECT_FALSE(fs::exists(name));
}

// ---------------------------------------------------------------- hook and messages

// A reader that raises, and one that reports the file's own size.
const TImageReader kRaisingReader{[](const std::string&) { return true; }, &CreateGraphicOf<TFakeGraphic>,
                                  [](TGraphic&, const std::filesystem::path&) {
                                    throw EInvalidGraphic("broken");
                                  },
                                  nullptr};
// Reports a file of 4000 by 3000 while its graphic still yields 3 by 2, like a decoder that
// returns a reduced picture.
const TImageReader kSizedReader{[](const std::string&) { return true; }, &CreateGraphicOf<TFakeGraphic>,
                                [](TGraphic&, const std::filesystem::path&) {
                                  OptionsOE.LoadedWidth = 4000;
                                  OptionsOE.LoadedHeight = 3000;
                                },
                                nullptr};

// Swaps only the Tiff slot and leaves the real readers in the others. The tests use .tif names
// that need not exist on disk, since the replacements accept any name and read nothing.
class DispatcherHook : public Dispatcher {
 protected:
  void SetUp() override {
    Dispatcher::SetUp();
    saved_ = ImageReader(TReaderSlot::Tiff);
  }
  void TearDown() override {
    SetImageReader(TReaderSlot::Tiff, saved_);
    Dispatcher::TearDown();
  }
  TImageReader saved_;
};

TEST_F(DispatcherHook, AFailingReaderCallsStageFourAndShowsOneMessage) {
  SetImageReader(TReaderSlot::Tiff, kRaisingReader);
  RecordHook();
  OptionsOE.Silent = false;
  TBitmap bitmap;
  std::string name = Path("scan.tif");
  EXPECT_EQ(OpenImageFile(name, bitmap, ""), -1);
  EXPECT_EQ(Stages(), (std::vector<int>{fhBeforeRead, fhError}));
  // A graphic had been made for the read, yet the error stage is called without one, so a hook
  // must expect null there.
  EXPECT_FALSE(calls_[1].hasGraphic);
  EXPECT_EQ(calls_[1].file, name);
  EXPECT_EQ(ui_.Errors, (std::vector<std::string>{"Impossible d'ouvrir l'image dans le fichier \"" + name + "\" !"}));
  EXPECT_FALSE(OptionsOE.Silent);

  // Silent: nothing shown, and the flag is cleared for the next call.
  OptionsOE.Silent = true;
  // The message count stays at 1 here and reaches 2 at the next open, which proves that Silent
  // covers a single call.
  EXPECT_EQ(OpenImageFile(name, bitmap, ""), -1);
  EXPECT_EQ(ui_.Errors.size(), 1u);
  EXPECT_FALSE(OptionsOE.Silent);
  EXPECT_EQ(OpenImageFile(name, bitmap, ""), -1);
  EXPECT_EQ(ui_.Errors.size(), 2u);

  // Preview: no message and no hook call.
  calls_.clear();
  // Silent is false at this point, so it is the preview itself that holds back the message.
  EXPECT_EQ(OpenImagePreview(name, bitmap), -1);
  EXPECT_TRUE(calls_.empty());
  EXPECT_EQ(ui_.Errors.size(), 2u);
  // The mode is switched off again even though the reader left by an exception.
  EXPECT_FALSE(PreviewMode);
}

// A reader that notes the preview mode it ran in; on any thread but the
// test's it waits inside the read until the test's own open is done.
struct TPreviewGate {
  // Guards WorkerInside and OpenDone, which the condition variable waits on. The two results below
  // are atomics because they are written without the lock.
  std::mutex Lock;
  std::condition_variable Changed;
  std::thread::id TestThread;
  bool WorkerInside = false, OpenDone = false;
  // -1 means the reader never ran on that thread, so a later comparison with 0 or 1 also proves
  // that it did.
  std::atomic<int> WorkerSawPreview{-1}, TestSawPreview{-1};
};
// The reader is a constant whose lambdas capture nothing, so it reaches the test's gate through
// this pointer. It has to be set before the worker starts and may be cleared only after the join.
TPreviewGate* g_gate = nullptr;

const TImageReader kGateReader{[](const std::string&) { return true; }, &CreateGraphicOf<TFakeGraphic>,
                               [](TGraphic&, const std::filesystem::path&) {
                                 TPreviewGate& g = *g_gate;
                                 // The test's own thread must not wait here: it is the one that
                                 // sets OpenDone, so it would sit out the whole timeout.
                                 if (std::this_thread::get_id() == g.TestThread) {
                                   g.TestSawPreview = PreviewMode;
                                   return;
                                 }
                                 g.WorkerSawPreview = PreviewMode;
                                 std::unique_lock lock(g.Lock);
                                 g.WorkerInside = true;
                                 g.Changed.notify_all();
                                 // The predicate covers both a wake-up without cause and an
                                 // OpenDone set before the wait began. The time limit turns a lost
                                 // signal into a failed check instead of a hung run.
                                 g.Changed.wait_for(lock, std::chrono::seconds(20), [&g] { return g.OpenDone; });
                                 // The preview's own file size, noted after the open elsewhere.
                                 OptionsOE.LoadedWidth = 4000;
                                 OptionsOE.LoadedHeight = 3000;
                               },
                               nullptr};

TEST_F(DispatcherHook, APreviewOnAWorkerLeavesAnOpenOnThisThreadAndItsResultsWhole) {
  // The browser and the open dialog decode previews on workers while the
  // user opens files: the open must be a whole read, with its hook.
  TPreviewGate gate;
  gate.TestThread = std::this_thread::get_id();
  g_gate = &gate;
  SetImageReader(TReaderSlot::Tiff, kGateReader);
  RecordHook();
  // Uses the fixture and, through g_gate, the local gate, so the thread has to be joined before
  // either goes away.
  std::thread worker([this] {
    TBitmap b;
    std::string n = Path("preview.tif");
    OpenImagePreview(n, b);
  });
  {
    // Going on only once the worker is inside its read guarantees that the open below overlaps the
    // preview; without this wait the two could simply run one after the other.
    std::unique_lock lock(gate.Lock);
    ASSERT_TRUE(gate.Changed.wait_for(lock, std::chrono::seconds(20), [&gate] { return gate.WorkerInside; }));
  }
  // The gate reader reports no size on this thread, so the loaded size checked at the end must be
  // the fake picture's 3 by 2. Finding 4000 by 3000 would mean the worker's values had leaked in.
  TBitmap bitmap;
  std::string name = Path("opened.tif");
  EXPECT_EQ(OpenImageFile(name, bitmap, ""), 1);
  EXPECT_EQ(gate.TestSawPreview, 0) << "the open here read in preview mode";
  EXPECT_EQ(Stages(), (std::vector<int>{fhBeforeRead, fhAfterRead}));
  {
    // The flag changes under the lock so that the worker cannot miss it between testing the
    // predicate and going to sleep.
    std::lock_guard lock(gate.Lock);
    gate.OpenDone = true;
  }
  gate.Changed.notify_all();
  // The join comes before the checks because the worker still writes its loaded size after it
  // wakes up.
  worker.join();
  EXPECT_EQ(gate.WorkerSawPreview, 1);
  EXPECT_FALSE(PreviewMode);
  // What this thread's open reported stays its own.
  EXPECT_EQ(int(OptionsOE.LoadedWidth), 3);
  EXPECT_EQ(int(OptionsOE.LoadedHeight), 2);
  g_gate = nullptr;
}

TEST_F(DispatcherHook, AVetoStopsWithZeroAndNoMessage) {
  SetImageReader(TReaderSlot::Tiff, kSizedReader);
  for (int stage : {fhBeforeRead, fhAfterRead}) {
    calls_.clear();
    RecordHook(stage);
    // The reader's picture is 3 wide, so a width of 1 shows that nothing was assigned, even when
    // the veto comes after the read has finished.
    TBitmap bitmap(1, 1);
    std::string name = Path("scan.tif");
    EXPECT_EQ(OpenImageFile(name, bitmap, ""), 0) << stage;
    EXPECT_EQ(bitmap.Width(), 1) << "the bitmap stays untouched";
    // The veto is the last call: no fhError follows, since a refusal is not an error.
    EXPECT_EQ(calls_.back().stage, stage);
  }
  calls_.clear();
  RecordHook(fhBeforeWrite);
  TBitmap image = Picture(3, 3);
  std::string name = Path("out.png");
  EXPECT_EQ(SaveImageFile(name, image, ""), 0);
  EXPECT_EQ(Stages(), (std::vector<int>{fhBeforeWrite}));
  EXPECT_FALSE(fs::exists(name));
  // Looks at the whole directory, because a leftover temporary file could have any name.
  EXPECT_TRUE(fs::is_empty(dir_)) << "no temporary file is left";
  EXPECT_TRUE(ui_.Errors.empty());

  // A hook that raises is an error like any other.
  FileHook = [](TPersistent*, const std::string&, int stage, bool&) {
    // Raised in the stage where a veto would have given 0; an exception gives -1 instead, although
    // the read itself had succeeded.
    if (stage == fhAfterRead) throw EAbort();
  };
  TBitmap bitmap;
  name = Path("scan.tif");
  EXPECT_EQ(OpenImageFile(name, bitmap, ""), -1);
}

TEST_F(DispatcherHook, TheLoadedSizeIsTheFilesOwn) {
  SetImageReader(TReaderSlot::Tiff, kSizedReader);
  TBitmap bitmap;
  std::string name = Path("big.tif");
  ASSERT_EQ(OpenImagePreview(name, bitmap), 1);
  EXPECT_EQ(bitmap.Width(), 3);  // the reduced picture
  EXPECT_EQ(OptionsOE.LoadedWidth, 4000);
  EXPECT_EQ(OptionsOE.LoadedHeight, 3000);
  // A format that reports nothing gives the bitmap's size.
  SetImageReader(TReaderSlot::Tiff, {[](const std::string&) { return true; }, &CreateGraphicOf<TFakeGraphic>,
                                     [](TGraphic&, const std::filesystem::path&) {}, nullptr});
  // The 4000 by 3000 of the preview above must not survive into this open, whose reader sets no
  // size.
  ASSERT_EQ(OpenImageFile(name, bitmap, ""), 1);
  EXPECT_EQ(OptionsOE.LoadedWidth, 3);
  EXPECT_EQ(OptionsOE.LoadedHeight, 2);
}

TEST_F(Dispatcher, FormatsNotBuiltInAnswerMinusOne) {
  // Places no format filled, and classes without a reader, fail cleanly.
  const TImageReader none{};
  const TImageReader savedGif = SetImageReader(TReaderSlot::Gif, none);
  // Raw is emptied as well because the dispatcher falls back on it for extensions it does not
  // know; a reader left there could still answer.
  const TImageReader savedRaw = SetImageReader(TReaderSlot::Raw, none);
  WriteFile(dir_ / "anim.gif", Bytes{'G', 'I', 'F'});
  for (const char* file : {"anim.gif", "photo.cr2", "shape.zrs"}) {
    TBitmap bitmap;
    std::string name = Path(file);
    EXPECT_EQ(OpenImageFile(name, bitmap, ""), -1) << file;
  }
  EXPECT_EQ(ui_.Errors.size(), 3u);
  // The plain fixture does not restore the reader table, so the test puts both slots back itself.
  SetImageReader(TReaderSlot::Gif, savedGif);
  SetImageReader(TReaderSlot::Raw, savedRaw);
}

// ---------------------------------------------------------------- safe saving

TEST_F(Dispatcher, AWriterThatFailsHalfWayLeavesTheOldFile) {
  const std::string name = Path("keep.png");
  const Bytes old = {1, 2, 3, 4, 5};
  WriteFile(name, old);
  // Keeps the real name test, so the slot is chosen as usual and only the writing fails, with 11
  // bytes already in the stream.
  const TImageWriter saved = SetImageWriter(
      TWriterSlot::Png, {IsPngFileName, [](TBitmap&) -> std::unique_ptr<TPersistent> { return std::make_unique<TFakeGraphic>(); },
                         [](TPersistent&, TBitmap&, TSaveTarget& t) {
                           t.Stream.WriteBuffer("half a file", 11);
                           throw EWriteError("disk full");
                         }});
  RecordHook();
  TBitmap image = Picture(2, 2);
  // The dispatcher takes the name by non-const reference, since a dialog may fill it in, so the
  // constant name needs a copy.
  std::string target = name;
  EXPECT_EQ(SaveImageFile(target, image, ""), -1);
  // Put back right away because the second save below needs the real PNG writer.
  SetImageWriter(TWriterSlot::Png, saved);
  EXPECT_EQ(ReadFile(name), old);
  // Counts the directory's entries: the only one allowed is keep.png itself.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1) << "no temporary file";
  EXPECT_EQ(Stages(), (std::vector<int>{fhBeforeWrite, fhError}));
  EXPECT_EQ(ui_.Errors.size(), 1u);

  // The real writer replaces it, keeping its permission bits.
  fs::permissions(name, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(SaveImageFile(target, image, ""), 1);
  EXPECT_NE(ReadFile(name), old);
  // The new content replaces a file whose mode was 0640. A file created with default permissions
  // and moved over it would usually show other bits here.
  EXPECT_EQ(fs::status(name).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(Dispatcher, KeepDateGivesTheSourcesDate) {
  const std::string source = Path("source.bmp");
  WriteFile(source, Bytes{0});
  // Packed the DOS way: years since 1980 from bit 25, month from bit 21, day from 16, hour from
  // 11, minute from 5, and the seconds halved in the low five bits, so the final 5 means ten
  // seconds. An even number of seconds comes back unchanged from this two-second resolution.
  const int32_t stamp = (int32_t(2005 - 1980) << 25) | (6 << 21) | (7 << 16) | (8 << 11) | (9 << 5) | 5;
  ASSERT_TRUE(SetFileAge(source, stamp));
  OptionsOE.KeepDate = true;
  OptionsOE.SourceFile = source;
  TBitmap image = Picture(2, 2);
  std::string name = Path("dated.png");
  ASSERT_EQ(SaveImageFile(name, image, ""), 1);
  EXPECT_EQ(SourceFileAge, stamp);
  EXPECT_EQ(FileAge(name), stamp);

  // A missing source: the new file keeps its own date.
  OptionsOE.KeepDate = true;
  OptionsOE.SourceFile = Path("missing.bmp");
  name = Path("fresh.png");
  ASSERT_EQ(SaveImageFile(name, image, ""), 1);
  // A source that cannot be dated gives -1, which must not be stamped on the new file.
  EXPECT_EQ(SourceFileAge, -1);
  EXPECT_NE(FileAge(name), stamp);
  // The year sits in the highest bits, so a later date is also a larger number and plain
  // comparison works.
  EXPECT_GT(FileAge(name), stamp);
}

TEST_F(Dispatcher, ALayeredSaveThatFailsIsReported) {
  // No layered writer in this program: the save fails loudly.
  const TDocumentWriter saved = SetDocumentWriter(nullptr);
  RecordHook();
  TBitmap flat = Picture(2, 2);
  TFakeGraphic document;
  std::string name = Path("doc.zri");
  EXPECT_EQ(SaveDocumentFile(name, flat, document, ""), -1);
  // As with the flat formats, the lack of a writer is noticed before fhBeforeWrite is called.
  EXPECT_EQ(Stages(), (std::vector<int>{fhError}));
  EXPECT_EQ(ui_.Errors.size(), 1u);

  // A writer that raises half way leaves the old document.
  SetDocumentWriter([](TPersistent&, TSaveTarget& t) {
    t.Stream.WriteBuffer("partial", 7);
    throw EWriteError("disk full");
  });
  // Two known bytes play the old document, so a partial write of 7 bytes could not go unnoticed.
  WriteFile(name, Bytes{9, 9});
  calls_.clear();
  OptionsOE.Silent = true;
  EXPECT_EQ(SaveDocumentFile(name, flat, document, ""), -1);
  EXPECT_EQ(Stages(), (std::vector<int>{fhBeforeWrite, fhError}));
  EXPECT_EQ(ui_.Errors.size(), 1u) << "silent";
  EXPECT_FALSE(OptionsOE.Silent);
  EXPECT_EQ(ReadFile(name), (Bytes{9, 9}));

  // Other names go to the flat writers.
  calls_.clear();
  std::string png = Path("flat.png");
  // The document writer installed is still the one that raises, so a success here proves that a
  // .png name never reaches it.
  EXPECT_EQ(SaveDocumentFile(png, flat, document, ""), 1);
  EXPECT_EQ(Stages(), (std::vector<int>{fhBeforeWrite, fhAfterWrite}));
  SetDocumentWriter(saved);
}

TEST_F(Dispatcher, BmpWritesItsResolutionInFull) {
  TBitmap image = Picture(3, 2);
  // 2400 / 0.0254 is about 94488.2. Cut to 16 bits it would be stored as 94488 - 65536 = 28952,
  // which the check of the full field would catch.
  OptionsOE.Dpi = 2400;  // 94488 pixels per metre, more than 16 bits
  std::string name = Path("scan.bmp");
  ASSERT_EQ(SaveImageFile(name, image, ""), 1);
  const Bytes file = ReadFile(name);
  // The second resolution field starts at byte 42 and takes 4 bytes, so 46 is the least that can
  // be read below.
  ASSERT_GE(file.size(), 46u);
  // Puts four bytes together with the lowest first, the order BMP headers use. Offsets 38 and 42
  // are the horizontal and vertical pixels per metre.
  auto le32 = [&](size_t at) { return uint32_t(file[at]) | file[at + 1] << 8 | file[at + 2] << 16 | uint32_t(file[at + 3]) << 24; };
  EXPECT_EQ(le32(38), 94488u);
  EXPECT_EQ(le32(42), 94488u);
  TBitmap back;
  std::string again = name;
  ASSERT_EQ(OpenImageFile(again, back, ""), 1);
  EXPECT_EQ(back.XPelsPerMeter, 94488);
  for (int y = 0; y < 2; ++y) EXPECT_EQ(0, memcmp(back.ScanLine(y), image.ScanLine(y), 9));

  // 300 / 0.0254 is about 11811, a value that fits in 16 bits; its two low bytes are checked one
  // by one, lowest first.
  OptionsOE.Dpi = 300;
  ASSERT_EQ(SaveImageFile(name, image, ""), 1);
  EXPECT_EQ(ReadFile(name)[38], 0x23);  // 11811 = 0x2E23
  EXPECT_EQ(ReadFile(name)[39], 0x2E);
}

// ---------------------------------------------------------------- dialogs

TEST_F(Dispatcher, TheOpenDialogs) {
  TBitmap source = Picture(5, 5);
  source.SaveToFile(Path("chosen.bmp"));
  // Cancelled: 0, Silent as it was, no hook.
  RecordHook();
  // Set to true on purpose: a cancelled dialog ends the call before the point where Silent would
  // be cleared.
  OptionsOE.Silent = true;
  TBitmap bitmap;
  std::string name;
  EXPECT_EQ(OpenImageFile(name, bitmap, "/start"), 0);
  EXPECT_TRUE(OptionsOE.Silent);
  EXPECT_TRUE(calls_.empty());
  ASSERT_EQ(ui_.Requests.size(), 1u);
  // Valid only until the next dialog, because adding another request may move the vector's
  // elements.
  const TFileDialogRequest& r = ui_.Requests[0];
  EXPECT_EQ(r.Options, ofHideReadOnly | ofFileMustExist | ofEnableSizing);
  EXPECT_EQ(r.InitialDir, "/start");
  // Searching backwards from position 0 can only match at the very start, so this tests how the
  // filter begins.
  EXPECT_EQ(r.Filter.rfind("Images les plus courantes|*.png;", 0), 0u);
  EXPECT_NE(r.Filter.find("|Toutes les images|*.*|"), std::string::npos);
  EXPECT_EQ(ui_.Pumps, 1);

  // Accepted: the file opens, the preview switch is read back.
  OptionsOE.OpenTitle = "Ouvrir";
  OptionsOE.NewDialogs = false;
  ui_.OpenAnswer = {Path("chosen.bmp")};
  ui_.PreviewAnswer = false;
  // The name is still empty after the cancelled dialog, and that is what makes this call ask
  // again.
  EXPECT_EQ(OpenImageFile(name, bitmap, ""), 1);
  EXPECT_EQ(name, Path("chosen.bmp"));
  EXPECT_EQ(bitmap.Width(), 5);
  EXPECT_FALSE(OptionsOE.ShowPreview);
  EXPECT_EQ(ui_.Requests[1].Title, "Ouvrir");
  // With NewDialogs off, ofExNoPlacesBar takes the place of ofEnableSizing; the other two flags
  // stay.
  EXPECT_EQ(ui_.Requests[1].Options, ofHideReadOnly | ofFileMustExist | ofExNoPlacesBar);

  // These files need not exist: the call returns the chosen names without opening them.
  ui_.OpenAnswer = {"a.png", "b.png"};
  EXPECT_EQ(AskOpenImageFiles("/x"), (std::vector<std::string>{"a.png", "b.png"}));
  EXPECT_TRUE(ui_.Requests.back().Options & ofAllowMultiSelect);
  ui_.OpenAnswer.clear();
  EXPECT_TRUE(AskOpenImageFiles("/x").empty());
}

TEST_F(Dispatcher, TheSaveDialogFollowsTheProposedPath) {
  std::string name;
  // The first three dialogs are cancelled, since SaveAnswer is still empty. Their requests are
  // recorded all the same and checked together below.
  AskSaveImageFile(dir_.string(), name);
  AskSaveImageFile("/pics/holiday.jpg", name);
  AskSaveImageFile("/pics/holiday.pcx", name);
  ui_.SaveAnswer = Path("chosen.png");
  AskSaveImageFile("", name);
  ASSERT_EQ(ui_.Requests.size(), 4u);
  const auto& folder = ui_.Requests[0];
  EXPECT_EQ(folder.InitialDir, dir_.string());
  // Filter entries count from 1. A path that is an existing folder becomes the start directory and
  // leaves the file name empty.
  EXPECT_EQ(folder.FilterIndex, 1);
  EXPECT_EQ(folder.FileName, "");
  EXPECT_EQ(folder.DefaultExt, "bmp");
  EXPECT_EQ(folder.Options, ofOverwritePrompt | ofHideReadOnly | ofPathMustExist | ofEnableSizing);
  EXPECT_EQ(folder.Filter.rfind("BMP (*.bmp)|*.bmp|GIF (*.gif)|", 0), 0u);
  // BMP and GIF are entries 1 and 2 of the filter, and .jpg selects entry 3. The proposed name
  // keeps its folder and extension.
  EXPECT_EQ(ui_.Requests[1].FilterIndex, 3);
  EXPECT_EQ(ui_.Requests[1].FileName, "/pics/holiday.jpg");
  // No entry matches .pcx, so the first one is selected and the extension is dropped from the
  // name; DefaultExt can then supply the one that fits the chosen format.
  EXPECT_EQ(ui_.Requests[2].FilterIndex, 1);
  EXPECT_EQ(ui_.Requests[2].FileName, "/pics/holiday");
  EXPECT_EQ(name, Path("chosen.png"));
  EXPECT_EQ(ui_.Pumps, 4);

  // SaveImageFile asks when it has no name; cancelled gives 0.
  ui_.SaveAnswer.clear();
  TBitmap image = Picture(1, 1);
  std::string none;
  OptionsOE.Silent = true;
  // The save stops before any writing, so the proposed folder does not have to exist.
  EXPECT_EQ(SaveImageFile(none, image, "/pics/a.png"), 0);
  EXPECT_TRUE(OptionsOE.Silent);
}

TEST_F(Dispatcher, SingleFormatDialogs) {
  std::string name;
  // The extension is reduced to its first three letters without the dot, so .jpeg becomes jpe.
  // With no description given, the capitals JPE label the filter entry.
  AskOpenSingleFormatFile(".jpeg", "", "/photos", "Choisir", name);
  ui_.SaveAnswer = "/sel/Selection01.zrs";
  AskSaveSingleFormatFile("/sel/Selection01.zrs", "Brindlewick Sélection", "/sel", "", name);
  ASSERT_EQ(ui_.Requests.size(), 2u);
  EXPECT_EQ(ui_.Requests[0].Filter, "JPE|*.jpe");
  EXPECT_EQ(ui_.Requests[0].DefaultExt, "jpe");
  EXPECT_EQ(ui_.Requests[0].FileName, "");
  EXPECT_EQ(ui_.Requests[0].Title, "Choisir");
  EXPECT_EQ(ui_.Requests[0].InitialDir, "/photos");
  EXPECT_EQ(ui_.Requests[1].Filter, "Brindlewick Sélection|*.zrs");
  // Only the last part of the path is proposed here, while the general save dialog passes the
  // whole path; the folder arrives through its own argument.
  EXPECT_EQ(ui_.Requests[1].FileName, "Selection01.zrs");
  EXPECT_TRUE(ui_.Requests[1].Options & ofOverwritePrompt);
  EXPECT_EQ(name, "/sel/Selection01.zrs");
}

}  // namespace
