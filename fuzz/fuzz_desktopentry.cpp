// Feeds arbitrary bytes to the readers of desktop entries, as files in a
// private folder: the character map's entry (its name and comment, found
// by file name or by its Exec and TryExec lines) and the program's own
// entry and thumbnailer entry (which program they run). Never a crash or an
// overrun; a name read is one line.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "dialogs/layers/Text.h"
#include "shell/DesktopIntegration.h"

namespace {

namespace fs = std::filesystem;

const fs::path& Folder() {
  static const fs::path folder = [] {
    char name[] = "/tmp/fuzz_desktopentry.XXXXXX";
    if (!mkdtemp(name)) std::abort();
    const fs::path f(name);
    fs::create_directories(f / "bin");
    fs::create_directories(f / "applications");
    fs::create_directories(f / "share" / "applications");
    fs::create_directories(f / "share" / "thumbnailers");
    // The character map the search finds on its PATH.
    const fs::path program = f / "bin" / "gucharmap";
    std::ofstream(program) << "#!/bin/sh\n";
    ::chmod(program.c_str(), 0755);
    return f;
  }();
  return folder;
}

void Write(const fs::path& File, const uint8_t* Data, size_t Size) {
  std::ofstream out(File, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(Data), std::streamsize(Size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const fs::path& f = Folder();
  const uint8_t how = data[0];
  ++data, --size;
  // The entry under the program's own name, or under another one (found
  // only through its Exec or TryExec line).
  std::error_code ec;
  fs::remove(f / "applications" / "gucharmap.desktop", ec);
  fs::remove(f / "applications" / "other.desktop", ec);
  Write(f / "applications" / (how & 1 ? "gucharmap.desktop" : "other.desktop"), data, size);
  const TCharMapProgram found = FindCharMapProgram({(f / "bin").string()}, {(f / "applications").string()});
  if (found.Caption.find('\n') != std::string::npos) std::abort();
  if (!found.Caption.empty() && found.Path != (f / "bin" / "gucharmap").string()) std::abort();

  Write(f / "share" / "applications" / "brindlewick.desktop", data, size);
  Write(f / "share" / "thumbnailers" / "brindlewick.thumbnailer", data, size);
  TDesktopIntegration integration("/usr/bin/brindlewick", f / "share");
  (void)integration.NamesAnotherProgram();
  (void)integration.Registered();
  return 0;
}
