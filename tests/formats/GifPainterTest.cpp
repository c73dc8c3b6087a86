// The GIF animation painter on a fake clock: delays and their limits,
// speed, loop counts and loop points, stopping, handlers that move the
// active frame, and disposal.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "formats/GifTestSupport.h"
#include "platform/core/Clock.h"
#include "platform/graphics/Canvas.h"

using namespace giftest;

namespace {

// Runs UI calls directly (serialised), sleeps by moving the fake clock and
// records every wait computed. Never destroyed: a painter thread may still
// be returning through it when a test ends.
class TFakeHost : public TGIFPainterHost {
 public:
  // A negative time is a wait without an end and goes to the real host, so that a stop can break
  // it. Other waits move the fake clock forward and return at once, which lets a test play long
  // delays without spending the time.
  bool Wait(TGIFPainter& p, int64_t ms) override {
    if (ms < 0) return TGIFPainterHost::Wait(p, ms);
    Clock().Now();
    if (clock) clock->AdvanceMs(ms);
    return false;
  }
  void Sleep(int64_t ms) override {
    std::lock_guard<std::mutex> l(m);
    if (clock) clock->AdvanceMs(ms);
  }
  void Yield() override {}
  // Runs the call on the calling thread while holding ui, so whoever holds ui counts as the UI
  // thread. The mutex is recursive because such a call may itself synchronise again.
  void Synchronize(const std::function<void()>& call) override {
    std::lock_guard<std::recursive_mutex> l(ui);
    call();
  }
  void ProcessMessages() override {}
  // Notes the time as the painter computed it, before any waiting, so tests check exact numbers
  // instead of measuring. The lock is needed because a painter thread may add entries while a test
  // reads them.
  void WaitComputed(TGIFPainter&, int64_t ms) override {
    std::lock_guard<std::mutex> l(m);
    waits.push_back(ms);
  }
  // Returns a copy made under the lock, so the caller can compare it while a painter goes on
  // recording.
  std::vector<int64_t> Waits() {
    std::lock_guard<std::mutex> l(m);
    return waits;
  }
  std::mutex m;
  std::recursive_mutex ui;
  std::vector<int64_t> waits;
  TFakeClock* clock = nullptr;
};

// One host serves the tests in turn, so what it holds outlives a test; SetUp has to empty the
// waits and set the clock anew.
TFakeHost& Host() {
  static TFakeHost* host = new TFakeHost;
  return *host;
}

class GifPainter : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = SetGifPainterHost(&Host());
    {
      std::lock_guard<std::mutex> l(Host().m);
      Host().waits.clear();
    }
    Host().clock = &clock_;
  }
  // The host outlives the fixture, so its pointer to clock_ is cleared before that member is
  // destroyed. Tests with a threaded painter wait for it to leave the list before they get here.
  void TearDown() override {
    Host().clock = nullptr;
    SetGifPainterHost(previous_);
  }
  // Frames of 4 x 4 in one colour each, with the given delays (-1: no
  // control block) and disposal methods.
  void Build(const std::vector<int>& delays, const std::vector<int>& disposals = {}) {
    for (size_t i = 0; i < delays.size(); ++i) {
      auto f = std::make_unique<TGIFSubImage>(&gif_);
      f->SetFrameBounds(0, 0, 4, 4);
      f->LocalColorMap.AppendColor(RGB(int(i) * 40, 0, 0));
      f->LocalColorMap.AppendColor(RGB(0, 0, 0));
      f->PixelData.assign(16, 0);
      // A disposal method forces a control block even where the delay is -1, and the delay is then
      // written as 0. With neither, the frame stays without a block, which is how the default
      // delay is tested.
      if (delays[i] >= 0 || i < disposals.size()) {
        auto g = std::make_unique<TGIFGraphicControlExtension>(f.get());
        g->SetDelayTime(std::max(0, delays[i]));
        if (i < disposals.size()) g->SetDisposalMethod(disposals[i]);
        f->ExtensionItems.Add(std::move(g));
      }
      gif_.AddFrame(std::move(f));
    }
  }
  // The frame must exist, so Build comes first. The block is appended behind a control block if
  // there is one, which puts it at index 1; the tests that remove it with Delete(1) rely on that.
  void AddLoop(int frame, int loops) {
    auto l = std::make_unique<TGIFAppExtNSLoop>(gif_.Frames[frame]);
    l->Loops = uint16_t(loops);
    gif_.Frames[frame]->ExtensionItems.Add(std::move(l));
  }
  // The frames painted by a synchronous run, in order.
  std::vector<int> RunSync(uint16_t flags) {
    std::vector<int> painted;
    gif_.OnBeforeFrame = [&](TGIFPainter& p) { painted.push_back(p.ActiveFrame); };
    TBitmap target(4, 4, TPixelFormat::pf24bit);
    TGIFPainter* slot = nullptr;
    EXPECT_EQ(gif_.StartPainter(&slot, target.Canvas(), flags, Rect(0, 0, 4, 4)), nullptr);
    EXPECT_EQ(slot, nullptr);
    return painted;
  }
  // Polls in real time for up to about 4 seconds (2000 times 2 ms). The lock is released before
  // each sleep, since the painter's thread needs it to leave the list.
  bool WaitUntilNoPainter() {
    for (int i = 0; i < 2000; ++i) {
      {
        std::lock_guard<std::recursive_mutex> l(gif_.PainterLock);
        if (gif_.PainterList.empty()) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }

  // Members are destroyed in reverse order, so being declared before gif_ keeps the clock alive
  // until the image is gone.
  TScopedFakeClock clock_;
  TGIFPainterHost* previous_ = nullptr;
  TGIFImage gif_;
};

constexpr uint16_t kSync = dfAnimate | dfLoop;
constexpr uint16_t kThreaded = dfThreaded | dfAnimate | dfLoop;

}  // namespace

TEST_F(GifPainter, DelaysOnTheClock) {
  // Delays 1, 0, none, 10, 5000: waits before frames 1..4 of 3, 10, 10, 10
  // hundredths (12 ms each); the first frame waits one hundredth.
  Build({1, 0, -1, 10, 5000});
  RunSync(kSync);
  EXPECT_EQ(Host().Waits(), (std::vector<int64_t>{12, 36, 120, 120, 120}));

  // Twice the speed halves the waits; a synchronous painter cuts a delay of
  // 5000 to 1000 (seen when the pass loops back to frame 0).
  Host().waits.clear();
  // At 200 percent a hundredth lasts 6 ms, so the cut delay of 1000 gives the 6000. It takes the
  // place of the first frame's short wait in the second pass, which makes 5 + 5 waits in total.
  gif_.SpeedPercent = 200;
  AddLoop(0, 2);
  RunSync(kSync);
  EXPECT_EQ(Host().Waits(), (std::vector<int64_t>{6, 18, 60, 60, 60, 6000, 18, 60, 60, 60}));
}

TEST_F(GifPainter, PassesAndLoopPoints) {
  Build({2, 2, 2, 2});
  EXPECT_EQ(RunSync(kSync), (std::vector<int>{0, 1, 2, 3})) << "no looping block: one pass";
  AddLoop(0, 3);
  EXPECT_EQ(RunSync(kSync).size(), 12u) << "a loop count of 3: three passes";
  EXPECT_EQ(RunSync(dfAnimate).size(), 4u) << "without the loop flag one pass";
  // Index 0 is the control block made by Build, index 1 the looping block. The old one has to go
  // before another loop point is tried.
  gif_.Frames[0]->ExtensionItems.Delete(1);
  AddLoop(2, 2);
  EXPECT_EQ(RunSync(kSync), (std::vector<int>{0, 1, 2, 3, 2, 3})) << "later passes start at the loop point";
  gif_.Frames[2]->ExtensionItems.Delete(1);
  // A count of 0 means without end. A synchronous painter would then never return to its caller,
  // so it stops after one pass.
  AddLoop(0, 0);
  EXPECT_EQ(RunSync(kSync).size(), 4u) << "loop count 0: a synchronous painter plays one pass";

  // A handler that sets the active frame: the painter goes on from there.
  std::vector<int> painted;
  gif_.OnBeforeFrame = [&](TGIFPainter& p) { painted.push_back(p.ActiveFrame); };
  // The frame set here is itself the next one painted, not the one after it: from 0 the painter
  // goes to 2, skipping 1, and then on to 3.
  gif_.OnAfterFrame = [&](TGIFPainter& p) {
    if (p.ActiveFrame == 0) p.ActiveFrame = 2;
  };
  TBitmap target(4, 4, TPixelFormat::pf24bit);
  gif_.StartPainter(nullptr, target.Canvas(), dfAnimate, Rect(0, 0, 4, 4));
  EXPECT_EQ(painted, (std::vector<int>{0, 2, 3}));
}

TEST_F(GifPainter, ThreadedPainterLoopsUntilStopped) {
  Build({2, 2, 2});
  AddLoop(0, 0);
  std::atomic<int> frames{0};
  gif_.OnBeforeFrame = [&](TGIFPainter&) { ++frames; };
  TBitmap target(4, 4, TPixelFormat::pf24bit);
  TGIFPainter* p = gif_.StartPainter(&gif_.ViewPainter, target.Canvas(), kThreaded, Rect(0, 0, 4, 4));
  ASSERT_NE(p, nullptr);
  p->StartPainting();
  // 30 frames are ten passes over three frames, well beyond a single one. The loop gives up after
  // about 2 seconds, so a stuck painter fails the check below instead of hanging the test.
  for (int i = 0; i < 2000 && frames < 30; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_GE(frames.load(), 30) << "loop count 0 plays on past its passes";
  gif_.StopAllPainters();
  // The painter's thread may still be running after the stop. It draws into the local target and
  // counts in a local variable, so the test must not end before the list is empty.
  ASSERT_TRUE(WaitUntilNoPainter());
  EXPECT_EQ(gif_.ViewPainter, nullptr);
}

TEST_F(GifPainter, SpeedZeroWaitsUntilStopped) {
  Build({2, 2});
  gif_.SpeedPercent = 0;
  std::atomic<int> frames{0};
  gif_.OnBeforeFrame = [&](TGIFPainter&) { ++frames; };
  TBitmap target(4, 4, TPixelFormat::pf24bit);
  TGIFPainter* p = gif_.StartPainter(&gif_.ViewPainter, target.Canvas(), kThreaded, Rect(0, 0, 4, 4));
  ASSERT_NE(p, nullptr);
  p->StartPainting();
  // Real time, not the fake clock. The host lets timed waits through at once, so a count that is
  // still 1 after 50 ms shows that the painter is not on a timed wait.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(frames.load(), 1) << "the first frame comes at once, the next waits";
  const auto t0 = std::chrono::steady_clock::now();
  gif_.StopAllPainters();
  ASSERT_TRUE(WaitUntilNoPainter());
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2)) << "a stop ends the wait at once";
}

TEST_F(GifPainter, DisposalRestoresBackgroundOrPreviousPicture) {
  for (int method : {2, 3}) {
    SCOPED_TRACE(method);
    TGIFImage gif;
    gif.BackdropColor = RGB(250, 250, 250);
    auto add = [&](int l, int t, int w, int h, TColor c, int disposal) {
      auto f = std::make_unique<TGIFSubImage>(&gif);
      f->SetFrameBounds(l, t, w, h);
      f->LocalColorMap.AppendColor(c);
      f->LocalColorMap.AppendColor(RGB(0, 0, 0));
      f->PixelData.assign(size_t(w * h), 0);
      auto g = std::make_unique<TGIFGraphicControlExtension>(f.get());
      g->SetDisposalMethod(disposal);
      f->ExtensionItems.Add(std::move(g));
      gif.AddFrame(std::move(f));
    };
    add(0, 0, 4, 4, RGB(200, 0, 0), 1);
    // This frame covers the top left quarter, and its disposal is carried out before the third
    // frame is drawn. Method 2 leaves the backdrop colour at the origin, method 3 the red that was
    // there before; (2, 2) lies outside it and stays red either way.
    add(0, 0, 2, 2, RGB(0, 0, 200), method);
    add(3, 3, 1, 1, RGB(0, 200, 0), 1);
    TBitmap target(4, 4, TPixelFormat::pf24bit);
    std::vector<TColor> seenAtOrigin;
    // Reads the target during the run, as the blue of the second frame is gone by the end. Entry 1
    // proves that it was really painted before it was disposed of.
    gif.OnAfterFrame = [&](TGIFPainter&) { seenAtOrigin.push_back(target.GetPixelColor(0, 0)); };
    gif.StartPainter(nullptr, target.Canvas(), dfAnimate, Rect(0, 0, 4, 4));
    ASSERT_EQ(seenAtOrigin.size(), 3u);
    EXPECT_EQ(seenAtOrigin[1], RGB(0, 0, 200));
    EXPECT_EQ(target.GetPixelColor(0, 0), method == 2 ? RGB(250, 250, 250) : RGB(200, 0, 0));
    EXPECT_EQ(target.GetPixelColor(3, 3), RGB(0, 200, 0));
    EXPECT_EQ(target.GetPixelColor(2, 2), RGB(200, 0, 0));
  }
}

TEST_F(GifPainter, DrawPaintsOneFrameImagesWithoutAPainter) {
  Build({-1});
  TBitmap target(8, 8, TPixelFormat::pf24bit);
  gif_.Draw(target.Canvas(), Rect(0, 0, 8, 8));
  EXPECT_EQ(gif_.ViewPainter, nullptr);
  EXPECT_TRUE(gif_.PainterList.empty());
  // The frame is 4 x 4, so a pixel at (7, 7) also checks that Draw stretches to the rectangle.
  EXPECT_EQ(target.GetPixelColor(7, 7), RGB(0, 0, 0));
  gif_.Frames[0]->LocalColorMap.ReplaceColor(0, RGB(1, 2, 3));
  // Dropping the frame's bitmap after the palette change makes the next Draw build it from the new
  // colour.
  gif_.Frames[0]->FreeBitmap();
  gif_.Draw(target.Canvas(), Rect(0, 0, 8, 8));
  EXPECT_EQ(target.GetPixelColor(7, 7), RGB(1, 2, 3));
}

TEST_F(GifPainter, DrawStartsOneViewPainterOverTheCachedBitmap) {
  Build({2, 2, 2});
  AddLoop(0, 0);
  std::atomic<int> changes{0};
  gif_.OnChange = [&](TGIFImage&) { ++changes; };
  TBitmap target(8, 8, TPixelFormat::pf24bit);
  gif_.Draw(target.Canvas(), Rect(0, 0, 8, 8));
  TGIFPainter* first = nullptr;
  {
    // The painter may remove itself from another thread, so the slot and the list are read
    // together under PainterLock.
    std::lock_guard<std::recursive_mutex> l(gif_.PainterLock);
    first = gif_.ViewPainter;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(gif_.PainterList.size(), 1u);
  }
  ASSERT_NE(gif_.CachedBitmap, nullptr);
  // Drawn again while the painter runs: the cached picture, no second painter.
  for (int i = 0; i < 2000 && changes < 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_GE(changes.load(), 3) << "every frame painted into the cached bitmap announces a change";
  {
    // Holding ui makes this thread the UI thread for the moment: the painter cannot be inside a
    // synchronised call while Draw uses the cached bitmap.
    std::lock_guard<std::recursive_mutex> l(Host().ui);
    gif_.Draw(target.Canvas(), Rect(0, 0, 8, 8));
  }
  {
    std::lock_guard<std::recursive_mutex> l(gif_.PainterLock);
    EXPECT_LE(gif_.PainterList.size(), 1u);
  }
  {
    // The painter paints on the UI thread: the stop comes from there too.
    std::lock_guard<std::recursive_mutex> l(Host().ui);
    gif_.StopViewPainter();
  }
  // The cached bitmap is gone as soon as the stop returns, even if the thread has not ended.
  // Waiting for that comes after ui is released, since the painter may be blocked on it in
  // Synchronize.
  EXPECT_EQ(gif_.CachedBitmap, nullptr);
  ASSERT_TRUE(WaitUntilNoPainter());
  EXPECT_EQ(gif_.ViewPainter, nullptr);
}
