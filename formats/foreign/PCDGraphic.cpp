// Photo-CD reading: the base image from sector 96 (sector 5 in an overview
// file), row pairs of luma followed by a row of each chroma plane.
#include "formats/foreign/PCDGraphic.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Loads a Photo-CD picture at 768 x 512, whatever other sizes ReadProperties can describe.
// LoadFromStream lets ReadProperties judge the header, then seeks to the pixel sectors, counted
// from where the image starts in the stream. The samples are read in one go and split into three
// planes, the chroma planes are widened in place, and each row is converted to BGR and stored as
// it is or turned.
const char* const PCDName = "PCD";
constexpr int SectorSize = 2048;
constexpr int HeaderSize = 6144;

}  // namespace

bool TPCDGraphic::CanReadStream(TStream& Stream) {
  const int64_t pos = Stream.Position();
  bool ok = false;
  if (Stream.Remaining() > HeaderSize) {
    // 2051 bytes reach just past the three letters at offset 2048, the later of the two
    // signatures.
    uint8_t h[2051];
    if (Stream.Read(h, 2051) == 2051)
      ok = std::memcmp(h, "PCD_OPA", 7) == 0 || std::memcmp(h + 2048, "PCD", 3) == 0;
  }
  Stream.SetPosition(pos);
  return ok;
}

bool TPCDGraphic::ReadProperties(TStream& Stream, int ImageIndex) {
  TGraphicExGraphic::ReadProperties(Stream, ImageIndex);
  int index = std::clamp(ImageIndex, 0, 5);
  std::vector<uint8_t> h(HeaderSize);
  Stream.ReadBuffer(h.data(), HeaderSize);
  Info.IsOverview = std::memcmp(h.data(), "PCD_OPA", 7) == 0;
  if (!Info.IsOverview && std::memcmp(h.data() + 2048, "PCD", 3) != 0) return false;
  Info.Orientation = h[3586] & 3;
  if (Info.IsOverview) index = 0;
  // Each index doubles both sides: index 2, which the load asks for, gives 768 x 512, and the
  // clamp above ends the series at 6144 x 4096. An overview file is described at index 0.
  Info.ImageWidth = 192 << index;
  Info.ImageHeight = 128 << index;
  if (Info.Orientation == 1 || Info.Orientation == 3) std::swap(Info.ImageWidth, Info.ImageHeight);
  Info.Scheme = scPhotoYCC;
  Info.SampleBits = 8;
  Info.SampleCount = 3;
  Info.PixelBits = 24;
  Info.Packing = index < 3 ? ctNone : ctPlainZip;
  Info.StoredImages = uint16_t(h[10] << 8 | h[11]);
  return true;
}

void TPCDGraphic::LoadFromStream(TStream& Stream) {
  ReleaseImage();
  StartPosition = Stream.Position();
  // A header that is refused ends the load without an error, and the old pixels are already gone
  // by then.
  if (!ReadProperties(Stream, 2)) return;
  Stream.SetPosition(StartPosition);
  constexpr int W = 768, H = 512;
  ProgressBand = Rect(0, 0, W, 1);
  Progress(TProgressStage::psStarting, 0, false, ProgressBand, gesPreparing);
  Info.ImageWidth = W;
  Info.ImageHeight = H;
  const int64_t base = StartPosition + int64_t(Info.IsOverview ? 5 : 96) * SectorSize;
  // Two luma rows and one half-width row of each chroma plane make 3 x 768 = 2304 bytes; 256 such
  // groups make 589824.
  constexpr int64_t baseBytes = int64_t(H / 2) * (2 * W + W);
  if (base > Stream.Size() || Stream.Size() - base < baseBytes) RaiseGraphicError(gesStreamReadError, PCDName);
  Stream.SetPosition(base);

  Converter.SetSourceScheme(scPhotoYCC);
  Converter.SetSourceSampleBits(8);
  Converter.SetSourceSampleCount(3);
  Converter.SetTargetScheme(scBGR);
  Converter.SetTargetSampleBits(8);
  Converter.SetTargetSampleCount(3);
  Converter.SetLumaWeights({0.2125f, 0.7154f, 0.0721f}, 2, 2);
  const bool portrait = Info.Orientation == 1 || Info.Orientation == 3;
  SetupBitmap(TPixelFormat::pf24bit, portrait ? H : W, portrait ? W : H, PCDName);
  Progress(TProgressStage::psEnding, 0, false, ProgressBand, {});

  Progress(TProgressStage::psStarting, 0, false, ProgressBand, gesLoadingData);
  std::vector<uint8_t> data(static_cast<size_t>(baseBytes));
  Stream.ReadBuffer(data.data(), baseBytes);
  // The chroma planes get full size although only a quarter is filled at first, because
  // UpsampleHalfPlane widens them in place.
  std::vector<uint8_t> y(size_t(W) * H), c1(size_t(W) * H), c2(size_t(W) * H);
  const uint8_t* p = data.data();
  for (int r = 0; r < H; r += 2) {
    std::memcpy(y.data() + int64_t(r) * W, p, 2 * W);
    // Chroma rows are half as wide but still lie W apart, the Stride passed to UpsampleHalfPlane
    // later.
    std::memcpy(c1.data() + int64_t(r / 2) * W, p + 2 * W, W / 2);
    std::memcpy(c2.data() + int64_t(r / 2) * W, p + 2 * W + W / 2, W / 2);
    p += 3 * W;
    Progress(TProgressStage::psRunning, r * 100 / H, false, ProgressBand, {});
  }
  Progress(TProgressStage::psEnding, 0, false, ProgressBand, {});
  Progress(TProgressStage::psStarting, 0, false, ProgressBand, gesUpsampling);
  UpsampleHalfPlane(W / 2, H / 2, W, c1);
  Progress(TProgressStage::psRunning, 80, false, ProgressBand, {});
  UpsampleHalfPlane(W / 2, H / 2, W, c2);
  Progress(TProgressStage::psRunning, 100, false, ProgressBand, {});
  Progress(TProgressStage::psEnding, 0, false, ProgressBand, {});

  Progress(TProgressStage::psStarting, 0, false, ProgressBand, gesTransfering);
  std::vector<uint8_t> work(size_t(W) * 3);
  for (int r = 0; r < H; ++r) {
    const int64_t at = int64_t(r) * W;
    if (!portrait) {
      Converter.ConvertRow({y.data() + at, c1.data() + at, c2.data() + at}, ScanLine(r), W);
    } else {
      Converter.ConvertRow({y.data() + at, c1.data() + at, c2.data() + at}, work.data(), W);
      for (int x = 0; x < W; ++x) {
        // Orientation 1 is a quarter turn to the left: the first stored pixel lands at the bottom
        // left, row 767, column 0. Orientation 3 turns right and puts it at the top right, row 0,
        // column 511. A stored row becomes a column, so it is converted in the work buffer and
        // spread pixel by pixel.
        uint8_t* d = Info.Orientation == 1 ? ScanLine(W - 1 - x) + 3 * r : ScanLine(x) + 3 * (H - 1 - r);
        std::memcpy(d, work.data() + 3 * x, 3);
      }
    }
    RowProgress(r, H);
  }
  Progress(TProgressStage::psEnding, 0, false, ProgressBand, {});
}
