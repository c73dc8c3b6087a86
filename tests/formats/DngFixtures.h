// Tiny DNG files written with libtiff's DNG tags, which LibRaw opens: a
// CFA (Bayer RGGB) or LinearRaw picture of 16-bit samples, with or without
// an RGB preview in IFD0 (the raw picture then in a SubIFD), camera make,
// model, date and an EXIF directory with ISO, exposure, aperture and focal
// length.
#pragma once

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace dngtest {

struct TDng {
  bool Linear = false;   // LinearRaw (3 samples) instead of CFA
  bool Preview = false;  // a 16 x 12 RGB preview in IFD0
  bool JpegPreview = false;  // that preview JPEG-compressed (one whole JPEG stream)
  uint32_t Width = 64, Height = 48;
  std::string Make = "Brindle", Model = "Test Cam", DateTime = "2024:05:06 07:08:09";
};

// The preview's pixel (x, y) as R, G, B.
inline void PreviewPixel(int x, int y, uint8_t rgb[3]) {
  for (int c = 0; c < 3; ++c) rgb[c] = uint8_t((x * 3 + c) * 5 + y * 20);
}

inline void WriteDng(const std::filesystem::path& path, const TDng& d) {
  TIFF* t = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(t, nullptr);
  uint64_t exifOffset = 0;
  ASSERT_EQ(TIFFCreateEXIFDirectory(t), 0);
  uint16_t iso[1] = {400};
  TIFFSetField(t, EXIFTAG_ISOSPEEDRATINGS, 1, iso);
  TIFFSetField(t, EXIFTAG_EXPOSURETIME, 0.01);
  TIFFSetField(t, EXIFTAG_FNUMBER, 5.6);
  TIFFSetField(t, EXIFTAG_FOCALLENGTH, 35.0);
  ASSERT_TRUE(TIFFWriteCustomDirectory(t, &exifOffset));
  TIFFFreeDirectory(t);
  TIFFCreateDirectory(t);

  TIFFSetField(t, TIFFTAG_MAKE, d.Make.c_str());
  TIFFSetField(t, TIFFTAG_MODEL, d.Model.c_str());
  TIFFSetField(t, TIFFTAG_DATETIME, d.DateTime.c_str());
  const uint8_t version[4] = {1, 4, 0, 0};
  TIFFSetField(t, TIFFTAG_DNGVERSION, version);
  TIFFSetField(t, TIFFTAG_UNIQUECAMERAMODEL, (d.Make + " " + d.Model).c_str());
  float matrix[9] = {1.2f, -0.2f, 0, -0.1f, 1.1f, 0, 0, -0.3f, 1.3f};
  TIFFSetField(t, TIFFTAG_COLORMATRIX1, 9, matrix);
  TIFFSetField(t, TIFFTAG_CALIBRATIONILLUMINANT1, 21);
  float neutral[3] = {0.5f, 1.0f, 0.7f};
  TIFFSetField(t, TIFFTAG_ASSHOTNEUTRAL, 3, neutral);
  TIFFSetField(t, TIFFTAG_EXIFIFD, exifOffset);

  if (d.Preview) {
    TIFFSetField(t, TIFFTAG_SUBFILETYPE, FILETYPE_REDUCEDIMAGE);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 16);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, 12);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 16);
    if (d.JpegPreview) {
      TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
      TIFFSetField(t, TIFFTAG_JPEGTABLESMODE, 0);  // tables in the stream itself
      TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    }
    uint64_t sub[1] = {0};
    TIFFSetField(t, TIFFTAG_SUBIFD, 1, sub);
    std::vector<uint8_t> row(16 * 3);
    for (int y = 0; y < 12; ++y) {
      for (int x = 0; x < 16; ++x) PreviewPixel(x, y, &row[size_t(x) * 3]);
      ASSERT_GE(TIFFWriteScanline(t, row.data(), uint32_t(y), 0), 0);
    }
    ASSERT_TRUE(TIFFWriteDirectory(t));
  }

  const uint16_t samples = d.Linear ? 3 : 1;
  TIFFSetField(t, TIFFTAG_SUBFILETYPE, 0);
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, d.Width);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, d.Height);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 16);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, samples);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, d.Height);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, d.Linear ? 34892 : 32803);  // LinearRaw, CFA
  if (!d.Linear) {
    uint16_t dim[2] = {2, 2};
    TIFFSetField(t, TIFFTAG_CFAREPEATPATTERNDIM, dim);
    uint8_t pattern[4] = {0, 1, 1, 2};
    TIFFSetField(t, TIFFTAG_CFAPATTERN, 4, pattern);
  }
  uint32_t white = 65535;
  TIFFSetField(t, TIFFTAG_WHITELEVEL, 1, &white);
  std::vector<uint16_t> row(size_t(d.Width) * samples);
  for (uint32_t y = 0; y < d.Height; ++y) {
    for (uint32_t x = 0; x < d.Width * samples; ++x) row[x] = uint16_t((x * 997 + y * 1231) % 60000);
    ASSERT_GE(TIFFWriteScanline(t, row.data(), y, 0), 0);
  }
  ASSERT_TRUE(TIFFWriteDirectory(t));
  TIFFClose(t);
}

}  // namespace dngtest
