/*
 * Finds a reader for a file extension in a fixed table, without going through the format registry.
 * Each row pairs a lower-case extension with an instance of the Make template, so a match leads
 * straight to a new, empty reader owned by the caller. The table is constant and shared by the
 * lookup and by the span handed to callers who walk it themselves.
 */
#include "formats/foreign/ForeignFormats.h"

#include <cctype>
#include <string>

#include "formats/foreign/AutodeskGraphic.h"
#include "formats/foreign/CUTGraphic.h"
#include "formats/foreign/PPMGraphic.h"
#include "formats/foreign/RLAGraphic.h"
#include "formats/foreign/SGIGraphic.h"
#include "formats/foreign/TargaGraphic.h"

namespace {

template <class T>
std::unique_ptr<TGraphicExGraphic> Make() {
  return std::make_unique<T>();
}

// Extensions must be lower case, because the lookup folds only its argument. The first match wins.
const TForeignFormat Table[] = {
    {"win", "TTargaGraphic", 12, -1, &Make<TTargaGraphic>},
    {"vst", "TTargaGraphic", -1, -1, &Make<TTargaGraphic>},
    {"vda", "TTargaGraphic", -1, -1, &Make<TTargaGraphic>},
    {"tga", "TTargaGraphic", -1, -1, &Make<TTargaGraphic>},
    {"icb", "TTargaGraphic", -1, -1, &Make<TTargaGraphic>},
    {"rpf", "TRLAGraphic", 23, -1, &Make<TRLAGraphic>},
    {"rla", "TRLAGraphic", -1, -1, &Make<TRLAGraphic>},
    {"sgi", "TSGIGraphic", 17, 18, &Make<TSGIGraphic>},
    {"rgba", "TSGIGraphic", -1, 19, &Make<TSGIGraphic>},
    {"rgb", "TSGIGraphic", -1, 18, &Make<TSGIGraphic>},
    {"bw", "TSGIGraphic", -1, 20, &Make<TSGIGraphic>},
    {"ppm", "TPPMGraphic", 25, 26, &Make<TPPMGraphic>},
    {"pgm", "TPPMGraphic", -1, 27, &Make<TPPMGraphic>},
    {"pbm", "TPPMGraphic", -1, 28, &Make<TPPMGraphic>},
    {"cel", "TAutodeskGraphic", 29, -1, &Make<TAutodeskGraphic>},
    {"pic", "TAutodeskGraphic", -1, -1, &Make<TAutodeskGraphic>},
    {"cut", "TCUTGraphic", 32, -1, &Make<TCUTGraphic>},
};

}  // namespace

std::span<const TForeignFormat> ForeignFormats() { return Table; }

std::unique_ptr<TGraphicExGraphic> CreateForeignGraphic(std::string_view Extension) {
  // One leading dot is dropped, so ".TGA" and "tga" both become "tga"; an empty or unlisted
  // extension gives null.
  if (!Extension.empty() && Extension.front() == '.') Extension.remove_prefix(1);
  std::string ext;
  for (char c : Extension) ext += char(std::tolower(static_cast<unsigned char>(c)));
  for (const TForeignFormat& f : Table)
    if (ext == f.Extension) return f.Create();
  return nullptr;
}
