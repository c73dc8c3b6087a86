// Feeds arbitrary bytes to the brush-set reader as a PNG file in a private
// folder: the header check, the picture reader and the cutting into brushes
// may refuse them, never crash, read out of bounds or add more than 40
// brushes.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "document/tools/BrushSets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path folder = [] {
    std::filesystem::path p = std::filesystem::temp_directory_path() / ("fuzz-brushes-" + std::to_string(getpid()));
    std::filesystem::create_directories(p);
    return p;
  }();
  const std::filesystem::path file = folder / "set.png";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  TBrushList list;
  AddBrushFile(list, file);
  AddBrushFile(list, file);
  if (list.size() > static_cast<size_t>(MaxBrushCount)) std::abort();
  for (const auto& item : list) {
    if (item->Brush.Width() > MaxBrushSide || item->Brush.Height() > MaxBrushSide) std::abort();
    MirrorBrush(*item, true);
  }
  return 0;
}
