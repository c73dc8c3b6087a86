// The image browser's scan: a folder of 6000 x 4000 JPEGs and one of small
// PNGs, timed to the first and to the last thumbnail, with the longest
// stall of the interface thread while it runs (the lateness of a 1 ms
// timer), beside vipsthumbnail -s 64 over the same files in the same run.
// The JPEG folder holds one picture under many names (hard links), so the
// disk is not what is measured; the counts come from BRW_BENCH_BROWSER_JPEGS
// (default 1000) and BRW_BENCH_BROWSER_PNGS (default 3000).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "bench/BenchForeign.h"
#include "bench/BenchMainWindow.h"
#include "shell/Explore.h"

namespace {

namespace fs = std::filesystem;

// Unset, non-numeric, zero and negative values all fall back to Default, since atoi gives 0 for
// text it can't read; "250" gives 250.
int CountFromEnv(const char* Name, int Default) {
  const char* v = std::getenv(Name);
  const int n = v ? std::atoi(v) : 0;
  return n > 0 ? n : Default;
}

// Built on the first call and kept for the rest of the run. An empty path records that convert
// failed, and both Scan and Vips turn it into a skipped benchmark.
const fs::path& JpegFolder() {
  static const fs::path dir = [] {
    const fs::path d = bench::ScratchDir() / "browser_jpegs";
    fs::create_directories(d);
    const fs::path first = d / "photo_0000.jpg";
    const std::string cmd = "/usr/bin/convert '" + bench::ForeignPpm().string() + "' -quality 85 '" + first.string() +
                            "' 2>/dev/null";
    if (std::system(cmd.c_str()) != 0) return fs::path();
    const int n = CountFromEnv("BRW_BENCH_BROWSER_JPEGS", 1000);
    // Starts at 1 because photo_0000.jpg is the picture itself: a count of 1000 adds photo_0001 to
    // photo_0999.
    for (int i = 1; i < n; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "photo_%04d.jpg", i);
      std::error_code ec;
      fs::create_hard_link(first, d / name, ec);
      // A file system without hard links still gets its full number of files, at the price of real
      // copies on the disk.
      if (ec) fs::copy_file(first, d / name, ec);
    }
    return d;
  }();
  return dir;
}

const fs::path& PngFolder() {
  static const fs::path dir = [] {
    const fs::path d = bench::ScratchDir() / "browser_pngs";
    fs::create_directories(d);
    // The fixed seed makes the same build draw the same colours in each run, so timings compare
    // like with like.
    std::mt19937 rng(56);
    const int n = CountFromEnv("BRW_BENCH_BROWSER_PNGS", 3000);
    for (int i = 0; i < n; ++i) {
      QImage img(64, 48, QImage::Format_RGB32);
      img.fill(QColor(int(rng() % 256), int(rng() % 256), int(rng() % 256)));
      char name[32];
      std::snprintf(name, sizeof name, "small_%05d.png", i);
      img.save(QString::fromStdString((d / name).string()), "PNG");
    }
    return d;
  }();
  return dir;
}

// The browser is shown first and its pending events are handled here, so that opening it doesn't
// count in the scan's time.
TExplorForm& Browser() {
  TMainForm& form = bench::BenchMainForm();
  form.ShowImageBrowser(true);
  QCoreApplication::processEvents();
  return *form.ExplorForm;
}

// Runs the scan by pumping the event loop itself until Scanning() turns false, and reports the
// clock by hand. The counters hold the values of the last iteration.
void Scan(benchmark::State& state, const fs::path& Folder) {
  if (Folder.empty()) {
    state.SkipWithError("the pictures could not be made (ImageMagick missing?)");
    return;
  }
  TExplorForm& b = Browser();
  // Every file, as vipsthumbnail reads every file (the program stops at
  // 1001 thumbnails).
  const int maximum = b.Maximum;
  b.Maximum = 1 << 30;
  double first = 0, stall = 0;
  int count = 0;
  for (auto _ : state) {
    QElapsedTimer clock, tick;
    double worst = 0;
    QTimer timer;
    timer.setInterval(1);
    timer.setTimerType(Qt::PreciseTimer);
    // Ticks are delivered only when events are processed, so blocking work delays them: 9 ms
    // between two ticks counts as a stall of 8 ms. The tick clock starts before Explore, so time
    // blocked inside that call counts too.
    QObject::connect(&timer, &QTimer::timeout, [&] {
      worst = std::max(worst, double(tick.nsecsElapsed()) / 1e6 - 1.0);
      tick.restart();
    });
    clock.start();
    tick.start();
    timer.start();
    b.Explore(Folder.string() + "/");
    // Stays at -1 if no thumbnail is seen while the scan runs. The model is checked after each
    // slice of events, so the time found is late by up to about one slice.
    double firstAt = -1;
    while (b.Scanning()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      if (firstAt < 0 && b.Model()->Count() > 0) firstAt = double(clock.nsecsElapsed()) / 1e6;
    }
    timer.stop();
    state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    first = firstAt;
    stall = worst;
    count = b.Model()->Count();
  }
  b.Maximum = maximum;
  b.ClearThumbnails();
  state.counters["first_ms"] = first;
  state.counters["stall_ms"] = stall;
  state.counters["thumbnails"] = count;
}
void BM_BrowserScanJpegs(benchmark::State& state) { Scan(state, JpegFolder()); }
BENCHMARK(BM_BrowserScanJpegs)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
void BM_BrowserScanSmallPngs(benchmark::State& state) { Scan(state, PngFolder()); }
BENCHMARK(BM_BrowserScanSmallPngs)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// Times the whole shell command, process start included. Glob stands outside the quotes so that
// the shell expands it, inside Folder after the cd.
void Vips(benchmark::State& state, const fs::path& Folder, const char* Glob) {
  if (Folder.empty()) {
    state.SkipWithError("the pictures could not be made");
    return;
  }
  // Both runs can share this folder: the names photo_ and small_ never collide.
  const fs::path out = bench::ScratchDir() / "vips_out";
  fs::create_directories(out);
  const std::string cmd = "cd '" + Folder.string() + "' && /usr/bin/vipsthumbnail -s 64 -o '" + out.string() +
                          "/%s.jpg' " + Glob + " >/dev/null 2>&1";
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    if (std::system(cmd.c_str()) != 0) {
      state.SkipWithError("vipsthumbnail missing or failed");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
}
// The folder is made while the arguments are evaluated, before any timing begins.
void BM_VipsThumbnailJpegs(benchmark::State& state) { Vips(state, JpegFolder(), "*.jpg"); }
BENCHMARK(BM_VipsThumbnailJpegs)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
void BM_VipsThumbnailSmallPngs(benchmark::State& state) { Vips(state, PngFolder(), "*.png"); }
BENCHMARK(BM_VipsThumbnailSmallPngs)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace
