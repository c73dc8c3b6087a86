// Opening and saving a 6000 x 4000 picture through the main window, as a
// user does: a JPEG (quality 90), a PNG (the writer's defaults) and a
// two-layer .zri opened on the command line's road (TMainForm::OpenFile) up
// to the first paint of the new document window, and saved from that window
// (TMainForm::SaveDocument). Beside each, in the same run, the formats road
// alone: the same reader into a bitmap (for the .zri the layered document's
// reader) and the same writer, without window, colour count or undo.
//
// Arg: 0 JPEG, 1 PNG, 2 .zri.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchDocuments.h"
#include "bench/BenchForeign.h"
#include "bench/BenchImages.h"
#include "bench/BenchMainWindow.h"
#include "document/model/LayeredDocument.h"
#include "formats/BmpOE2.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const char* const kExt[3] = {".jpg", ".png", ".zri"};

// The document of the .zri: the picture and a masked 3000 x 2000 layer.
TLayeredDocument& ZriDocument() {
  static TLayeredDocument* doc = [] {
    auto* d = new TLayeredDocument;
    d->NewFromBitmap(&bench::ForeignPicture(), nullptr, "Fond");
    bench::AddBitmap(*d, 3000, 2000, {1500, 1000}, 0, 80, true, 7);
    return d;
  }();
  return *doc;
}

// The source file of a kind, written once by our writers.
const fs::path& Source(int Kind) {
  static fs::path files[3];
  fs::path& f = files[Kind];
  if (f.empty()) {
    f = bench::ScratchDir() / (std::string("source") + kExt[Kind]);
    std::string name = f.string();
    TBitmap picture = bench::ForeignPicture();
    if (SaveDocumentFile(name, picture, ZriDocument(), std::string()) <= 0) f.clear();
  }
  return f;
}

bool Check(benchmark::State& state, int Kind) {
  if (!Source(Kind).empty()) return true;
  state.SkipWithError("the source file could not be written");
  return false;
}

void Label(benchmark::State& state, int Kind) {
  state.SetLabel(std::string(kExt[Kind] + 1) + ", " + std::to_string(fs::file_size(Source(Kind)) / 100000 / 10.0).substr(0, 4) +
                 " MB");
}

// ---- Open ----------------------------------------------------------------------

// The formats road once: the reader alone. False when it failed.
bool ReadAlone(int Kind) {
  if (Kind == 2) {
    TLayeredDocument doc;
    doc.LoadFromFile(Source(Kind));
    benchmark::DoNotOptimize(doc.Layers.Count());
    return doc.Layers.Count() > 0;
  }
  std::string name = Source(Kind).string();
  TBitmap bitmap;
  if (OpenImageFile(name, bitmap, std::string()) <= 0) return false;
  benchmark::DoNotOptimize(bitmap.ScanLine(0));
  return true;
}

// The window road once, from OpenFile to the new window's first paint:
// seconds, or a negative value when the file did not open. Painted turns
// false when the window was not painted.
double OpenInWindow(TMainForm& Main, const std::string& Name, const bench::TPaintCounter& Paints, bool& Painted) {
  const int before = Paints.Count;
  const auto t0 = Clock::now();
  if (!Main.OpenFile(Name, true, true)) return -1.0;
  Painted = bench::ProcessUntilPainted(Paints, before) && Painted;
  return bench::SecondsSince(t0);
}

void BM_OpenInMainWindow(benchmark::State& state) {
  const int kind = int(state.range(0));
  if (!Check(state, kind)) return;
  TMainForm& main = bench::BenchMainForm();
  const std::string name = TMainForm::AbsoluteFileName(Source(kind).string());
  bench::TPaintCounter paints;
  bool painted = true;
  const auto open = [&] {
    bench::CloseAllDocuments();
    return OpenInWindow(main, name, paints, painted);
  };
  // The process's first open of a picture this size pays for fresh memory
  // (page faults) more than the next ones: kept apart as first_ms.
  const double first = open();
  std::vector<double> times;
  for (auto _ : state) {
    const double s = open();
    if (s < 0) {
      state.SkipWithError("OpenFile failed");
      break;
    }
    state.SetIterationTime(s);
    times.push_back(s);
  }
  state.counters["first_ms"] = first * 1e3;
  state.counters["median_ms"] = bench::Median(times) * 1e3;
  if (!painted) state.SkipWithError("the document window was not painted");
  bench::CloseAllDocuments();
  Label(state, kind);
}
BENCHMARK(BM_OpenInMainWindow)->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_OpenFormatsRoad(benchmark::State& state) {
  const int kind = int(state.range(0));
  if (!Check(state, kind)) return;
  bool warm = false;
  std::vector<double> times;
  for (auto _ : state) {
    if (!warm) {
      // The same warming-up as the window's first open.
      state.PauseTiming();
      ReadAlone(kind);
      warm = true;
      state.ResumeTiming();
    }
    const auto t0 = Clock::now();
    if (!ReadAlone(kind)) {
      state.SkipWithError("the reader failed");
      break;
    }
    times.push_back(bench::SecondsSince(t0));
    state.SetIterationTime(times.back());
  }
  state.counters["median_ms"] = bench::Median(times) * 1e3;
  Label(state, kind);
}
BENCHMARK(BM_OpenFormatsRoad)->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The two roads in turn, each pair within a few hundred milliseconds: a
// shared virtual machine's host moves both by a quarter from second to
// second, which the separate runs above take in whole while the ratio of a
// pair keeps only what the window adds. Each pair starts with no document
// open, and the order alternates (formats road first, then window first):
// an open that follows a window's close or first paint is slower on such a
// host, and each road takes that place in half of the pairs.
// ratio: the median of the pairs' window / formats road.
void BM_OpenPaired(benchmark::State& state) {
  const int kind = int(state.range(0));
  if (!Check(state, kind)) return;
  TMainForm& main = bench::BenchMainForm();
  const std::string name = TMainForm::AbsoluteFileName(Source(kind).string());
  bench::TPaintCounter paints;
  bool painted = true, read = true;
  const auto road = [&] {
    const auto t0 = Clock::now();
    read = ReadAlone(kind) && read;
    return bench::SecondsSince(t0);
  };
  // Both roads once before the pairs: the first open of a picture this
  // size pays for fresh memory more than the next ones.
  bench::CloseAllDocuments();
  road();
  OpenInWindow(main, name, paints, painted);
  std::vector<double> windows, roads, ratios;
  for (auto _ : state) {
    bench::CloseAllDocuments();
    const bool roadFirst = windows.size() % 2 == 0;
    double r = roadFirst ? road() : 0;
    const double w = OpenInWindow(main, name, paints, painted);
    if (!roadFirst) r = road();
    if (w < 0) {
      state.SkipWithError("OpenFile failed");
      break;
    }
    state.SetIterationTime(w);
    windows.push_back(w);
    roads.push_back(r);
    ratios.push_back(w / r);
  }
  state.counters["window_ms"] = bench::Median(windows) * 1e3;
  state.counters["road_ms"] = bench::Median(roads) * 1e3;
  state.counters["ratio"] = bench::Median(ratios);
  if (!painted) state.SkipWithError("the document window was not painted");
  if (!read) state.SkipWithError("the formats road failed");
  bench::CloseAllDocuments();
  Label(state, kind);
}
BENCHMARK(BM_OpenPaired)->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

// The command states the window sets after an open (and after every
// command): one document open, the states of every menu item and button.
void BM_UpdateCommands(benchmark::State& state) {
  if (!Check(state, 0)) return;
  TMainForm& main = bench::BenchMainForm();
  bench::CloseAllDocuments();
  if (!main.OpenFile(TMainForm::AbsoluteFileName(Source(0).string()), true, false)) {
    state.SkipWithError("OpenFile failed");
    return;
  }
  QApplication::processEvents();
  for (auto _ : state) main.UpdateCommands();
  bench::CloseAllDocuments();
}
BENCHMARK(BM_UpdateCommands)->Unit(benchmark::kMicrosecond);

// ---- Save ----------------------------------------------------------------------

void BM_SaveFromMainWindow(benchmark::State& state) {
  const int kind = int(state.range(0));
  if (!Check(state, kind)) return;
  TMainForm& main = bench::BenchMainForm();
  bench::CloseAllDocuments();
  if (!main.OpenFile(TMainForm::AbsoluteFileName(Source(kind).string()), true, false)) {
    state.SkipWithError("OpenFile failed");
    return;
  }
  QApplication::processEvents();
  TNewImgForm* form = ActiveDocumentForm();
  const std::string out = (bench::ScratchDir() / (std::string("window") + kExt[kind])).string();
  std::vector<double> times;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    if (main.SaveDocument(form, out) <= 0) {
      state.SkipWithError("SaveDocument failed");
      break;
    }
    times.push_back(bench::SecondsSince(t0));
    state.SetIterationTime(times.back());
  }
  state.counters["median_ms"] = bench::Median(times) * 1e3;
  bench::CloseAllDocuments();
  state.SetLabel(std::string(kExt[kind] + 1) + ", " + std::to_string(fs::file_size(out) / 100000 / 10.0).substr(0, 4) + " MB");
}
BENCHMARK(BM_SaveFromMainWindow)->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SaveFormatsRoad(benchmark::State& state) {
  const int kind = int(state.range(0));
  if (!Check(state, kind)) return;
  TBitmap picture = bench::ForeignPicture();
  const std::string out = (bench::ScratchDir() / (std::string("alone") + kExt[kind])).string();
  std::vector<double> times;
  for (auto _ : state) {
    std::string name = out;
    const auto t0 = Clock::now();
    if (SaveDocumentFile(name, picture, ZriDocument(), std::string()) <= 0) {
      state.SkipWithError("SaveDocumentFile failed");
      break;
    }
    times.push_back(bench::SecondsSince(t0));
    state.SetIterationTime(times.back());
  }
  state.counters["median_ms"] = bench::Median(times) * 1e3;
  state.SetLabel(std::string(kExt[kind] + 1) + ", " + std::to_string(fs::file_size(out) / 100000 / 10.0).substr(0, 4) + " MB");
}
BENCHMARK(BM_SaveFormatsRoad)->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
