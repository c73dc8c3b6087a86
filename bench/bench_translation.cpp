// The translation of the main window: the pass that puts the texts on its
// ~500 menu items, popups and tool-bar hints (goal: under 5 ms), and the
// start-up from exec to the first paint with a complete language library
// beside the program and without one (goal: under 20 ms more); and the
// reading of one library, out of process as the loader does it, beside the
// same exports called in this process.
#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchMainWindow.h"
#include "localisation/LoadDLLTranslation.h"
#include "platform/core/Texts.h"
#include "shell/MainTranslation.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

void BM_TranslationPass(benchmark::State& state) {
  TMainForm& form = bench::BenchMainForm();
  TranslationLoaded = true;
  for (auto _ : state) {
    const TObjectNames objects(&form);
    DeriveTranslatedTexts();
    TranslateMainMenus(objects);
    TranslatePopupMenus(objects);
    SetMainToolbarHints(form, objects);
    benchmark::DoNotOptimize(objects.Size());
  }
  ResetTextsForTesting();
}
BENCHMARK(BM_TranslationPass)->Unit(benchmark::kMillisecond);

long long MonotonicNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// Seconds from the spawn of Program to its first paint; negative when it did
// not report one.
double StartOnce(const std::string& Program, const std::string& Ini) {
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
  std::string program = Program, ini = "-ini:" + Ini;
  argv = {program.data(), ini.data(), nullptr};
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

// Argument 0: a copy of the program alone in its folder; 1: the same with a
// complete language library beside it.
void BM_StartupWithLanguageLibrary(benchmark::State& state) {
#ifndef BRW_BENCH_PLG
  state.SkipWithError("no language library was built");
  return;
#else
  if (!std::getenv("DISPLAY")) {
    state.SkipWithError("no X display: run under xvfb-run");
    return;
  }
  const fs::path dir = fs::temp_directory_path() / ("brw-bench-language-" + std::to_string(state.range(0)));
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::permissions(dir, fs::perms::owner_all);
  const fs::path program = dir / "brindlewick";
  fs::copy_file(BRW_PROGRAM, program);
  if (state.range(0) == 1) fs::copy_file(BRW_BENCH_PLG, dir / "KestraEN.plg");
  const std::string ini = (dir / "Brindlewick.ini").string();
  std::ofstream(ini) << "[Params]\nRunMulti=1\n";
  for (auto _ : state) {
    const double s = StartOnce(program.string(), ini);
    if (s < 0) {
      state.SkipWithError("the program did not report its first paint");
      break;
    }
    state.SetIterationTime(s);
  }
  fs::remove_all(dir);
#endif
}
BENCHMARK(BM_StartupWithLanguageLibrary)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(8);

#ifdef BRW_BENCH_PLG
// The library at a path of a folder only its owner can write, as the loader asks.
std::string BenchLibraryCopy() {
  static const std::string path = [] {
    const fs::path dir = fs::temp_directory_path() / "brw-bench-language-read";
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::permissions(dir, fs::perms::owner_all);
    fs::copy_file(BRW_BENCH_PLG, dir / "KestraEN.plg");
    fs::permissions(dir / "KestraEN.plg", fs::perms::owner_read | fs::perms::owner_write);
    return (dir / "KestraEN.plg").string();
  }();
  return path;
}
#endif

// The loader's whole reading of the English library: the file check, the
// child process, the checks on its answers and the texts written.
void BM_LanguageLibraryRead(benchmark::State& state) {
#ifndef BRW_BENCH_PLG
  state.SkipWithError("no language library was built");
#else
  const std::string file = BenchLibraryCopy();
  for (auto _ : state) {
    ResetTextsForTesting();
    if (ReadTranslationLibrary(file) != TLibraryVerdict::Accepted) {
      state.SkipWithError("the library was refused");
      break;
    }
  }
  ResetTextsForTesting();
#endif
}
BENCHMARK(BM_LanguageLibraryRead)->Unit(benchmark::kMillisecond);

// The same exports loaded and called in this process, as the loader once did.
void BM_LanguageLibraryInProcess(benchmark::State& state) {
#ifndef BRW_BENCH_PLG
  state.SkipWithError("no language library was built");
#else
  using TExport = char* (*)(char*, int);
  const std::string file = BenchLibraryCopy();
  char buffer[1001];
  for (auto _ : state) {
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      state.SkipWithError("the library does not load");
      break;
    }
    size_t total = 0;
    for (const TTextKeyInfo& info : TextKeyTable()) {
      if (!info.ReadByProgram()) continue;
      if (auto fn = reinterpret_cast<TExport>(dlsym(handle, info.Name))) total += std::strlen(fn(buffer, 1000));
    }
    benchmark::DoNotOptimize(total);
    dlclose(handle);
  }
#endif
}
BENCHMARK(BM_LanguageLibraryInProcess)->Unit(benchmark::kMillisecond);

}  // namespace
