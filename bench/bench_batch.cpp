// The batch run over a folder of JPEG photographs, as a user sets it up:
// resized to 50 % with "Optimiser", "Plus net", "Contraste automatique",
// saved as JPEG 90 in another folder. Timed with the workers (sources read
// ahead, saves behind) and on one thread, and beside ImageMagick's
// `mogrify -path OUT -resize 50% -sharpen 0x1 -auto-level -quality 90` on the
// same files in the same run.
//
// Arg: the pictures' width (6000 x 4000 or 1600 x 1200). The folder holds
// BRW_BENCH_BATCH_FILES pictures (default 12 of the large size, 60 of the
// small one), made once by the benchmark with our JPEG writer from
// photo-like bitmaps that differ from file to file.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/BenchForeign.h"
#include "bench/BenchImages.h"
#include "formats/BmpOE2.h"
#include "formats/FormatServices.h"
#include "pixel/PixelFilters.h"
#include "shell/batch/BatchRun.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

int Height(int Width) { return Width == 6000 ? 4000 : 1200; }

int FileCount(int Width) {
  if (const char* n = std::getenv("BRW_BENCH_BATCH_FILES")) return std::max(1, std::atoi(n));
  return Width == 6000 ? 12 : 60;
}

// The source folder of one size, written once.
struct TBatchFolder {
  fs::path dir;
  std::vector<std::string> names;
};

const TBatchFolder& Folder(int Width) {
  static std::map<int, TBatchFolder> folders;
  auto found = folders.find(Width);
  if (found != folders.end()) return found->second;
  InstallImageFormatServices();
  TBatchFolder f;
  f.dir = bench::ScratchDir() / ("batch_src_" + std::to_string(Width));
  fs::create_directories(f.dir);
  const TBitmap base = bench::PhotoBitmap(Width, Height(Width));
  const int n = FileCount(Width);
  for (int i = 0; i < n; ++i) {
    TBitmap b = base;
    // Each picture a little brighter or darker, so no two files are alike.
    ChannelBrightnessRect24(b, i % 7 * 5 - 15, i % 5 * 4 - 8, i % 3 * 6 - 6, TRect{0, 0, b.Width(), b.Height()});
    char name[32];
    std::snprintf(name, sizeof name, "photo%04d.jpg", i + 1);
    std::string path = (f.dir / name).string();
    ResetOptionsOE();
    OptionsOE.Silent = true;
    if (SaveImageFile(path, b, "") <= 0) std::abort();
    f.names.push_back(name);
  }
  return folders.emplace(Width, std::move(f)).first->second;
}

fs::path FreshOutput(const char* What) {
  const fs::path out = bench::ScratchDir() / ("batch_out_" + std::string(What));
  std::error_code ec;
  fs::remove_all(out, ec);
  fs::create_directories(out);
  return out;
}

void BatchRun(benchmark::State& state, TBatchRun::TMode Mode) {
  const int width = static_cast<int>(state.range(0));
  const TBatchFolder& folder = Folder(width);
  TBatchOptions o;
  o.SourceFolder = folder.dir.string();
  o.ExportFormat = 0;
  o.JpegQuality = 90;
  o.Resize = o.ResizePercent = o.Optimise = true;
  o.ResizeWidth = o.ResizeHeight = 50;
  o.Sharpen = o.AutoContrast = true;
  for (auto _ : state) {
    o.ExportFolder = FreshOutput(Mode == TBatchRun::TMode::Pipelined ? "workers" : "one").string();
    TBatchHost host;
    TBatchRun run(o, host, Mode);
    const auto t0 = Clock::now();
    const bool all = run.Run(folder.names);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
    if (!all || !run.Errors().empty()) state.SkipWithError("the run failed");
  }
  state.SetLabel(std::to_string(folder.names.size()) + " files of " + std::to_string(width) + " x " +
                 std::to_string(Height(width)));
}

void BM_BatchWithWorkers(benchmark::State& state) { BatchRun(state, TBatchRun::TMode::Pipelined); }
void BM_BatchOneThread(benchmark::State& state) { BatchRun(state, TBatchRun::TMode::Sequential); }

void BM_BatchMogrify(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const TBatchFolder& folder = Folder(width);
  for (auto _ : state) {
    const fs::path out = FreshOutput("mogrify");
    const std::string cmd = "/usr/bin/mogrify -path '" + out.string() +
                            "' -resize 50% -sharpen 0x1 -auto-level -quality 90 '" + folder.dir.string() +
                            "'/*.jpg >/dev/null 2>&1";
    const auto t0 = Clock::now();
    if (std::system(cmd.c_str()) != 0) {
      state.SkipWithError("mogrify missing or failed");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
  }
  state.SetLabel(std::to_string(folder.names.size()) + " files");
}

}  // namespace

BENCHMARK(BM_BatchWithWorkers)->Arg(6000)->Arg(1600)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_BatchOneThread)->Arg(6000)->Arg(1600)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_BatchMogrify)->Arg(6000)->Arg(1600)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
