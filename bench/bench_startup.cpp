// Start-up of the program: from exec to the first paint of the main window.
// Needs an X display (run the benchmarks under xvfb-run); skipped without.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchImages.h"
#include "platform/graphics/JpegImage.h"

extern char** environ;

namespace {

long long MonotonicNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// Runs the program once with the probe on; answers the seconds from the
// spawn to its first paint, or a negative value when it did not report.
double StartOnce(const std::vector<std::string>& Args) {
  int out[2];
  if (pipe(out) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<std::string> envStrings;
  for (char** e = environ; *e; ++e) envStrings.emplace_back(*e);
  envStrings.emplace_back("BRINDLEWICK_STARTUP_PROBE=1");
  std::vector<char*> env, argv;
  for (auto& s : envStrings) env.push_back(s.data());
  env.push_back(nullptr);
  std::string program = BRW_PROGRAM;
  argv.push_back(program.data());
  std::vector<std::string> args = Args;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const long long start = MonotonicNs();
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  double seconds = -1;
  if (rc == 0) {
    FILE* f = fdopen(out[0], "r");
    char line[128];
    long long painted = 0;
    while (f && std::fgets(line, sizeof line, f))
      if (std::sscanf(line, "first-paint %lld", &painted) == 1) break;
    if (painted > 0) seconds = (painted - start) / 1e9;
    int status = 0;
    waitpid(pid, &status, 0);
    if (f) std::fclose(f);
  } else {
    close(out[0]);
  }
  return seconds;
}

// A 6000 x 4000 photograph-like JPEG, written once.
std::string BenchJpeg(const std::filesystem::path& Dir) {
  const std::filesystem::path p = Dir / "photo-6000x4000.jpg";
  if (!std::filesystem::exists(p)) {
    TJPEGImage j;
    j.Assign(bench::PhotoBitmap());
    j.CompressionQuality = 90;
    const std::vector<uint8_t> b = j.Encode();
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
  }
  return p.string();
}

// Argument 0: no file; 1: one 6000 x 4000 JPEG on the command line (the
// first paint then comes after the file is open in its window).
void BM_StartupToFirstPaint(benchmark::State& state) {
  if (!std::getenv("DISPLAY")) {
    state.SkipWithError("no X display: run under xvfb-run");
    return;
  }
  // A settings file of its own with several instances allowed, so a
  // running copy of the program cannot take the start over.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "brw-bench-startup";
  std::filesystem::create_directories(dir);
  const std::string ini = (dir / "Brindlewick.ini").string();
  std::ofstream(ini) << "[Params]\nRunMulti=1\n";
  for (auto _ : state) {
    std::vector<std::string> args{"-ini:" + ini};
    if (state.range(0) == 1) args.push_back(BenchJpeg(dir));
    const double s = StartOnce(args);
    if (s < 0) {
      state.SkipWithError("the program did not report its first paint");
      return;
    }
    state.SetIterationTime(s);
  }
}
BENCHMARK(BM_StartupToFirstPaint)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

}  // namespace
