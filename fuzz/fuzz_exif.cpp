// libFuzzer target of the metadata readers: the JPEG section walk with its
// EXIF directories, maker notes and IPTC records, and the TIFF directory
// road, on any bytes; then the save road that patches kept sections.
#include <cstddef>
#include <cstdint>
#include <string>

#include "formats/ExifUtils.h"
#include "formats/dEXIF.h"
#include "formats/dIPTC.h"
#include "platform/graphics/JpegImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  try {
    TimgData jpeg;
    jpeg.ReadJpegSections(bytes);
    if (jpeg.IptcInfo) jpeg.IptcInfo->ParseOwnerSection();
    if (jpeg.ExifInfo) {
      (void)jpeg.ExifInfo->TagValueByName("Orientation");
      SetExifResolution(jpeg, 300);
      static TJPEGImage image = [] {
        TJPEGImage j;
        j.Assign(TBitmap(8, 8, TPixelFormat::pf24bit));
        return j;
      }();
      (void)BuildJpegWithMetadata(jpeg, image, true);
    }
    TimgData tiff;
    tiff.ReadTiffData(bytes);
    TimgData block;
    block.SetExifBlock(bytes, true);
    TIPTCdata iptc(nullptr);
    iptc.ParseSection(bytes);
  } catch (const Exception&) {
  }
  return 0;
}
