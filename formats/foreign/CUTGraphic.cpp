// Dr. Halo CUT reading and its palette file.
#include "formats/foreign/CUTGraphic.h"

#include <algorithm>
#include <cctype>
#include <system_error>
#include <vector>

#include "formats/foreign/GraphicCompression.h"

namespace {

const char* const CUTName = "CUT";
inline uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

bool SameTextAscii(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

// The exact name is tried first and the folder is scanned only when that fails. The error_code
// overloads keep a missing or unreadable folder from throwing; it yields an empty path like a
// missing file.
std::filesystem::path TCUTGraphic::FindPaletteFile(const std::filesystem::path& ImageFile) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path exact = ImageFile;
  exact.replace_extension(".pal");
  if (fs::is_regular_file(exact, ec)) return exact;
  const std::string wanted = exact.filename().string();
  fs::path folder = ImageFile.parent_path();
  // A bare file name has no parent path, and an empty path cannot be iterated, so the current
  // folder stands in.
  if (folder.empty()) folder = ".";
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (SameTextAscii(it->path().filename().string(), wanted) && it->is_regular_file(ec)) return it->path();
  }
  return {};
}

void TCUTGraphic::LoadFromFile(const std::filesystem::path& FileName) {
  PaletteFileName = FileName;
  PaletteFileName.replace_extension(".pal");
  TGraphicExGraphic::LoadFromFile(FileName);
}

bool TCUTGraphic::ReadProperties(TStream& Stream, int ImageIndex) {
  TGraphicExGraphic::ReadProperties(Stream, ImageIndex);
  uint8_t h[4];
  Stream.ReadBuffer(h, 4);
  Info.ImageWidth = Le16(h);
  Info.ImageHeight = Le16(h + 2);
  Info.Scheme = scIndexed;
  Info.SampleBits = 8;
  Info.SampleCount = 1;
  Info.PixelBits = 8;
  Info.Packing = ctRLE;
  return true;
}

// Needs PaletteFileName, which LoadFromFile sets before the stream is read. When it is empty, no
// file is looked for and the grey ramp is used.
void TCUTGraphic::LoadPalette() {
  std::vector<TRGBQuad> entries;
  const std::filesystem::path file = PaletteFileName.empty() ? std::filesystem::path() : FindPaletteFile(PaletteFileName);
  if (!file.empty()) {
    TFileStream s(file, fmOpenRead);
    const int64_t size = s.Size();
    std::vector<uint8_t> data(size_t(std::min<int64_t>(size, 512 * 4)));  // 256 entries fit in four blocks
    s.ReadBuffer(data.data(), int64_t(data.size()));
    if (data.size() >= 14) {
      // At most 256 entries, and only those the file holds.
      const int count = std::min(Le16(&data[12]) + 1, 256);
      // Entries start at byte 40 and take 6 bytes, of which bytes 0, 2 and 4 are used. None
      // straddles a 512-byte block: the first block holds 78 (the last at 502), later ones 85, so
      // entry 78 starts at 512.
      int64_t block = 0, offset = 40;
      for (int k = 0; k < count; ++k) {
        if (offset > 506) {
          block += 512;
          offset = 0;
        }
        const int64_t at = block + offset;
        if (at + 6 > int64_t(data.size())) break;
        entries.push_back(RGBQuad(data[size_t(at)], data[size_t(at + 2)], data[size_t(at + 4)]));
        offset += 6;
      }
    }
  }
  // Reached without a palette file, with one under 14 bytes, or with one too short for its first
  // entry. A partly filled palette is kept as it is.
  if (entries.empty()) {
    entries.resize(256);
    for (int i = 0; i < 256; ++i) entries[i] = RGBQuad(i, i, i);
  }
  SetPalette(TPalette(std::move(entries)));
}

void TCUTGraphic::LoadFromStream(TStream& Stream) {
  ReleaseImage();
  StartPosition = Stream.Position();
  ReadProperties(Stream, 0);
  // The pixel data begins at byte 6, two bytes beyond the width and height that ReadProperties
  // reads.
  Stream.SetPosition(StartPosition + 6);
  const int width = Info.ImageWidth, height = Info.ImageHeight;
  ProgressBand = Rect(0, 0, width, 1);
  Progress(TProgressStage::psStarting, 0, false, ProgressBand, gesTransfering);
  SetupBitmap(TPixelFormat::pf8bit, width, height, CUTName);
  LoadPalette();
  // The packed rows carry no total length here, so the whole rest of the stream is loaded and src
  // moves through it from row to row.
  const int64_t rest = std::max<int64_t>(0, Stream.Remaining());
  std::vector<uint8_t> data(static_cast<size_t>(rest));
  Stream.ReadBuffer(data.data(), rest);
  TCUTRLEDecoder decoder;
  const uint8_t* src = data.data();
  const uint8_t* const end = data.data() + data.size();
  for (int r = 0; r < height; ++r) {
    uint8_t* dst = ScanLine(r);
    const TUnpackResult u = decoder.Unpack(src, dst, end - src, width);
    // Running out of input is an error only when the row is incomplete; the last row may end
    // exactly with the data.
    if (u.Exhausted && u.Produced < width) RaiseGraphicError(gesStreamReadError, CUTName);
    RowProgress(r, height);
  }
  Progress(TProgressStage::psEnding, 0, false, ProgressBand, {});
}
