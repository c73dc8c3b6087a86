// The EXIF and GPS tag tables and the formatters their rows name.
#include <cmath>
#include <cstdlib>

#include "formats/dEXIF.h"
#include "platform/core/Numbers.h"

namespace {

// Components of ComponentsConfiguration: characters 2 to 5 of the quoted
// value text.
std::string FormatComponents(const std::string& text) {
  // Indexed directly by the byte's value. Slot 0 stays empty because code 0 marks an unused
  // component, and the range test below never lets 0 reach the array.
  static const char* const names[] = {"", "Y", "Cb", "Cr", "R", "G", "B"};
  std::string out;
  // Starts at 1 to step over the opening quote. A text shorter than five characters ends the loop
  // early and yields only the components it holds.
  for (size_t i = 1; i <= 4 && i < text.size(); ++i) {
    // The characters are raw byte values, not digits: bytes 1, 2, 3, 0 after the quote give
    // "YCbCr", while a printed '1' (49) would be skipped.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // This test is also the bounds check for names. Raise the upper limit together with the array
    // if a component is ever added.
    if (c >= 1 && c <= 6) out += names[c];
  }
  return out;
}

// APEX shutter speed: T = 1 / 2^value.
std::string FormatShutterSpeed(const std::string& text) {
  // The value may be negative, which gives times above one second: -1 gives 1 / 0.5 = 2 seconds,
  // shown as "2.0000 sec" with no fraction after it.
  const double t = 1.0 / std::pow(2.0, FractionToFloat(text));
  std::string out = FormatFloat("%4.4f sec", t);
  // The reciprocal is added only from half a second down, where it reads naturally: value 6 gives
  // t = 0.015625 and "0.0156 sec (1/64)". At 0.7 seconds it would round to a misleading 1/1. The t
  // > 0 test keeps out the zero that results when the power overflows to infinity, so that 1 / t
  // does not divide by it.
  if (t <= 0.5 && t > 0) out += " (1/" + std::to_string(Round(1.0 / t)) + ")";
  return out;
}

// Accepts a text only if all of it is one decimal integer, with optional leading blanks. Both
// FormatFlash and FormatXpText rely on the answer rather than on the value, because value is
// overwritten even on failure: "12x" leaves 12 in it and returns false.
bool ParseInt(const std::string& text, long& value) {
  const char* s = text.c_str();
  while (*s == ' ') ++s;
  char* end = nullptr;
  // Base 10 is fixed so that a leading zero does not switch to octal and "0x10" is refused at the
  // x.
  value = std::strtol(s, &end, 10);
  // The first test rejects a text without digits, including an empty one, where strtol leaves end
  // at the start. The second rejects whatever follows the number, even a trailing blank.
  return end != s && *end == '\0';
}

// Decodes the flash value as a set of bit fields and appends one phrase per field, in a fixed
// order. For example 95 = 64 + 24 + 6 + 1 gives "On, strobe return, auto mode, red-eye reduction".
std::string FormatFlash(const std::string& text) {
  long f = 0;
  // A text that is not a plain integer is handed back unchanged, so the reader still sees the
  // stored value.
  if (!ParseInt(text, f)) return text;
  std::string out = (f & 1) ? "On" : "Off";
  // Bits 1 and 2 form one two-bit field, so they are compared together: 6 has its own meaning and
  // is not the sum of the phrases for 2 and 4. A field of 0 adds nothing.
  switch (f & 6) {
    case 2: out += ", UNKNOWN"; break;
    case 4: out += ", no strobe return"; break;
    case 6: out += ", strobe return"; break;
  }
  // Bits 3 and 4 are the second two-bit field, handled the same way: 25 = 24 + 1 gives "On, auto
  // mode", not "forced" and "surpressed" together.
  switch (f & 24) {
    case 8: out += ", forced"; break;
    case 16: out += ", surpressed"; break;
    case 24: out += ", auto mode"; break;
  }
  // These last two bits are independent flags, so both phrases can appear in one text.
  if (f & 32) out += ", no flash function";
  if (f & 64) out += ", red-eye reduction";
  return out;
}

// Drops the first eight characters. The length test matters because substr throws when its start
// lies beyond the end; a text of eight characters or fewer simply gives an empty result.
std::string FormatUserComment(const std::string& text) { return text.size() > 8 ? text.substr(8) : std::string(); }

// UCS-2 text stored as BYTE: the low bytes of the elements at odd positions
// (1, 3, ...) up to the number of commas.
std::string FormatXpText(const std::string& text) {
  // Works in two passes: the text is first cut at its commas, then every second piece is turned
  // into a character. "72,0,105,0" becomes four pieces, of which 72 and 105 are used, giving "Hi".
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(',', start);
    // Empty pieces are kept as well. Dropping them would shift the later pieces and swap low bytes
    // with high bytes.
    parts.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  // The loop above pushes at least one piece even for an empty text, so this subtraction cannot
  // wrap below zero.
  const size_t commas = parts.size() - 1;
  std::string out;
  // pos counts from 1, so the piece read is pos - 1: pieces 0, 2, 4 and so on. The bound is the
  // number of commas, which means a low byte is read only if another piece follows it; a text
  // without a comma gives an empty result.
  for (size_t pos = 1; pos <= commas; pos += 2) {
    long v = 0;
    // A piece that is not a number loses only its own character; the pairing of the rest is
    // unaffected. Blanks after a comma are accepted by ParseInt.
    if (!ParseInt(parts[pos - 1], v)) continue;
    const char c = static_cast<char>(v & 0xFF);
    // Zero elements are terminators or padding. std::string would store them as real characters,
    // so they are left out here.
    if (c != 0) out += c;
  }
  return out;
}

// The three ", "-separated fractions of a value text.
void ThreeFractions(const std::string& text, double& a, double& b, double& c) {
  // Starting from zero makes missing parts count as 0: "51/1, 30/1" gives 51, 30 and 0. Parts
  // after the third are ignored.
  double v[3] = {0, 0, 0};
  size_t start = 0;
  for (int i = 0; i < 3; ++i) {
    // The separator is the comma together with the blank. A bare comma does not split, and the
    // whole stretch would then go to FractionToFloat as one piece.
    const size_t sep = text.find(", ", start);
    v[i] = FractionToFloat(text.substr(start, sep == std::string::npos ? std::string::npos : sep - start));
    if (sep == std::string::npos) break;
    start = sep + 2;
  }
  // Reached on every path, also after the early break, so callers may pass uninitialised
  // variables.
  a = v[0], b = v[1], c = v[2];
}

// Turns a coordinate into degrees, minutes and seconds. The hemisphere is not part of the result,
// since the table has separate reference rows for it, such as GPSLatitudeRef.
std::string FormatGpsPosition(const std::string& text) {
  double d, m, s;
  ThreeFractions(text, d, m, s);
  // Some values carry the seconds as a fraction of the minutes and leave the third part at zero.
  // For "51/1, 3075/100, 0/1" the minutes are 30.75, so the seconds become 0.75 * 60 = 45 and the
  // text reads "51 Degrees 30 Minutes 45 Seconds". Whole minutes pass through unchanged.
  if (s == 0) {
    // Must come before the minutes are truncated, or the fraction would already be gone. Without
    // the truncation, "%0.0f" would round 30.75 up to 31 and count the fraction twice.
    s = (m - std::trunc(m)) * 60;
    m = std::trunc(m);
  }
  return FormatFloat("%0.0f Degrees ", d) + FormatFloat("%0.0f Minutes ", m) + FormatFloat("%0.0f Seconds", s);
}

// Uses the same three-part split as the coordinates, but carries nothing between the parts. A
// missing last part shows as zero: "14/1, 30/1" gives "14:30:0".
std::string FormatGpsTime(const std::string& text) {
  double h, m, s;
  ThreeFractions(text, h, m, s);
  return FormatFloat("%0.0f:", h) + FormatFloat("%0.0f:", m) + FormatFloat("%0.0f", s);
}

// Builds one table row from its columns, so the tables below stay one line per tag. Unused text
// columns are given as "" and not as nullptr, because a string must not be assigned from a null
// pointer; only the formatter column uses nullptr for none.
TTagEntry R(uint16_t tag, const char* name, const char* codes, const char* format, TTagFormatter formatter,
            const char* description) {
  TTagEntry e;
  e.Tag = tag;
  e.Name = name;
  e.ValueCodes = codes;
  e.FormatText = format;
  e.Formatter = formatter;
  e.Description = description;
  return e;
}

// A row without a description gets its name with a blank before each
// capital, from the third character on, that follows a non-capital.
void FillDescriptions(std::vector<TTagEntry>& rows) {
  for (TTagEntry& e : rows) {
    // A description given in the row wins. The rows that have one contain names this rule would
    // split badly: "IPTC/NAA" would turn into "IPTC/ NAA", and "FocalLengthin35mmFilm" into "Focal
    // Lengthin35mm Film".
    if (!e.Description.empty()) continue;
    std::string d;
    for (size_t i = 0; i < e.Name.size(); ++i) {
      const char c = e.Name[i];
      // Runs of capitals stay joined, so "ExposureTime" becomes "Exposure Time" but "GPSLatitude"
      // stays as it is. Digits count as non-capitals: "IT8ColorTable" becomes "IT8 Color Table".
      // The test on i also keeps the look back at i - 1 inside the name.
      if (i >= 2 && c >= 'A' && c <= 'Z' && !(e.Name[i - 1] >= 'A' && e.Name[i - 1] <= 'Z')) d += ' ';
      d += c;
    }
    e.Description = d;
  }
}

// Builds the main table. Each row uses at most one way of presenting its value: a "code:text"
// list, a format string or a formatter function; a row with none of them gives no special
// treatment.
std::vector<TTagEntry> BuildExifTable() {
  // Rows are listed by ascending tag and no tag occurs twice, but names do repeat: "FlashEnergy"
  // is both 0x920B and 0xA20B, so a name alone does not identify a row. The formats expect
  // different arguments: "%s sec" for ExposureTime takes text, while the others take a
  // floating-point number.
  std::vector<TTagEntry> rows = {
    R(0x0001, "InteroperabilityIndex", "", "", nullptr, ""),
    R(0x0002, "InteroperabilityVersion", "", "", nullptr, ""),
    R(0x000B, "ACDComment", "", "", nullptr, ""),
    R(0x00FE, "NewSubfileType", "", "", nullptr, ""),
    R(0x00FF, "SubfileType", "", "", nullptr, ""),
    R(0x0100, "ImageWidth", "", "", nullptr, ""),
    R(0x0101, "ImageLength", "", "", nullptr, ""),
    R(0x0102, "BitsPerSample", "", "", nullptr, ""),
    R(0x0103, "Compression", "6:Jpeg,3:Uncompressed,1:TIFF", "", nullptr, ""),
    R(0x0106, "PhotometricInterpretation", "1:Monochrome,2:RGB,6:YCbCr", "", nullptr, ""),
    R(0x010A, "FillOrder", "", "", nullptr, ""),
    R(0x010D, "DocumentName", "", "", nullptr, ""),
    R(0x010E, "ImageDescription", "", "", nullptr, ""),
    R(0x010F, "Make", "", "", nullptr, ""),
    R(0x0110, "Model", "", "", nullptr, ""),
    R(0x0111, "StripOffsets", "", "", nullptr, ""),
    R(0x0112, "Orientation", "1:Normal,3:Rotated 180°,6:CounterClockwise 90°,8:Clockwise 90°", "", nullptr, ""),
    R(0x0115, "SamplesPerPixel", "", "", nullptr, ""),
    R(0x0116, "RowsPerStrip", "", "", nullptr, ""),
    R(0x0117, "StripByteCounts", "", "", nullptr, ""),
    R(0x0118, "MinSampleValue", "", "", nullptr, ""),
    R(0x0119, "MaxSampleValue", "", "", nullptr, ""),
    R(0x011A, "XResolution", "", "%5.2f", nullptr, ""),
    R(0x011B, "YResolution", "", "%5.2f", nullptr, ""),
    R(0x011C, "PlanarConfiguration", "", "", nullptr, ""),
    R(0x011D, "PageName", "", "", nullptr, ""),
    R(0x011E, "XPosition", "", "", nullptr, ""),
    R(0x011F, "YPosition", "", "", nullptr, ""),
    R(0x0120, "FreeOffsets", "", "", nullptr, ""),
    R(0x0121, "FreeByteCounts", "", "", nullptr, ""),
    R(0x0122, "GrayReponseUnit", "", "", nullptr, ""),
    R(0x0123, "GrayReponseCurve", "", "", nullptr, ""),
    R(0x0124, "T4Options", "", "", nullptr, ""),
    R(0x0125, "T6Options", "", "", nullptr, ""),
    R(0x0128, "ResolutionUnit", "1:None Specified,2:Inch,3:Centimeter", "", nullptr, ""),
    R(0x0129, "PageNumber", "", "", nullptr, ""),
    R(0x012D, "TransferFunction", "", "", nullptr, ""),
    R(0x0131, "Software", "", "", nullptr, ""),
    R(0x0132, "DateTime", "", "", nullptr, ""),
    R(0x013B, "Artist", "", "", nullptr, ""),
    R(0x013C, "HostComputer", "", "", nullptr, ""),
    R(0x013D, "Predictor", "", "", nullptr, ""),
    R(0x013E, "WhitePoint", "", "", nullptr, ""),
    R(0x013F, "PrimaryChromaticities", "", "", nullptr, ""),
    R(0x0140, "ColorMap", "", "", nullptr, ""),
    R(0x0141, "HalfToneHints", "", "", nullptr, ""),
    R(0x0142, "TileWidth", "", "", nullptr, ""),
    R(0x0143, "TileLength", "", "", nullptr, ""),
    R(0x0144, "TileOffsets", "", "", nullptr, ""),
    R(0x0145, "TileByteCounts", "", "", nullptr, ""),
    R(0x014A, "SubIFDs", "", "", nullptr, ""),
    R(0x014C, "InkSet", "", "", nullptr, ""),
    R(0x014D, "InkNames", "", "", nullptr, ""),
    R(0x014E, "NumberOfInks", "", "", nullptr, ""),
    R(0x0150, "DotRange", "", "", nullptr, ""),
    R(0x0151, "TargetPrinter", "", "", nullptr, ""),
    R(0x0152, "ExtraSample", "", "", nullptr, ""),
    R(0x0153, "SampleFormat", "", "", nullptr, ""),
    R(0x0154, "SMinSampleValue", "", "", nullptr, ""),
    R(0x0155, "SMaxSampleValue", "", "", nullptr, ""),
    R(0x0156, "TransferRange", "", "", nullptr, ""),
    R(0x0157, "ClipPath", "", "", nullptr, ""),
    R(0x0158, "XClipPathUnits", "", "", nullptr, ""),
    R(0x0159, "YClipPathUnits", "", "", nullptr, ""),
    R(0x015A, "Indexed", "", "", nullptr, ""),
    R(0x015B, "JPEGTables", "", "", nullptr, ""),
    R(0x015F, "OPIProxy", "", "", nullptr, ""),
    R(0x0200, "JPEGProc", "", "", nullptr, ""),
    R(0x0201, "JPEGInterchangeFormat", "", "", nullptr, ""),
    R(0x0202, "JPEGInterchangeFormatLength", "", "", nullptr, ""),
    R(0x0203, "JPEGRestartInterval", "", "", nullptr, ""),
    R(0x0205, "JPEGLosslessPredictors", "", "", nullptr, ""),
    R(0x0206, "JPEGPointTransforms", "", "", nullptr, ""),
    R(0x0207, "JPEGQTables", "", "", nullptr, ""),
    R(0x0208, "JPEGDCTables", "", "", nullptr, ""),
    R(0x0209, "JPEGACTables", "", "", nullptr, ""),
    R(0x0211, "YCbCrCoefficients", "", "", nullptr, ""),
    R(0x0212, "YCbCrSubSampling", "", "", nullptr, ""),
    R(0x0213, "YCbCrPositioning", "1:Centered,2:Co-sited", "", nullptr, ""),
    R(0x0214, "ReferenceBlackWhite", "", "", nullptr, ""),
    R(0x02BC, "ExtensibleMetadataPlatform", "", "", nullptr, ""),
    R(0x0301, "Gamma", "", "", nullptr, ""),
    R(0x0302, "ICCProfileDescriptor", "", "", nullptr, ""),
    R(0x0303, "SRGBRenderingIntent", "", "", nullptr, ""),
    R(0x0304, "ImageTitle", "", "", nullptr, ""),
    R(0x1000, "RelatedImageFileFormat", "", "", nullptr, ""),
    R(0x1001, "RelatedImageWidth", "", "", nullptr, ""),
    R(0x1002, "RelatedImageHeight", "", "", nullptr, ""),
    R(0x5001, "ResolutionXUnit", "", "", nullptr, ""),
    R(0x5002, "ResolutionYUnit", "", "", nullptr, ""),
    R(0x5003, "ResolutionXLengthUnit", "", "", nullptr, ""),
    R(0x5004, "ResolutionYLengthUnit", "", "", nullptr, ""),
    R(0x5005, "PrintFlags", "", "", nullptr, ""),
    R(0x5006, "PrintFlagsVersion", "", "", nullptr, ""),
    R(0x5007, "PrintFlagsCrop", "", "", nullptr, ""),
    R(0x5008, "PrintFlagsBleedWidth", "", "", nullptr, ""),
    R(0x5009, "PrintFlagsBleedWidthScale", "", "", nullptr, ""),
    R(0x500A, "HalftoneLPI", "", "", nullptr, ""),
    R(0x500B, "HalftoneLPIUnit", "", "", nullptr, ""),
    R(0x500C, "HalftoneDegree", "", "", nullptr, ""),
    R(0x500D, "HalftoneShape", "", "", nullptr, ""),
    R(0x500E, "HalftoneMisc", "", "", nullptr, ""),
    R(0x500F, "HalftoneScreen", "", "", nullptr, ""),
    R(0x5010, "JPEGQuality", "", "", nullptr, ""),
    R(0x5011, "GridSize", "", "", nullptr, ""),
    R(0x5012, "ThumbnailFormat", "", "", nullptr, ""),
    R(0x5013, "ThumbnailWidth", "", "", nullptr, ""),
    R(0x5014, "ThumbnailHeight", "", "", nullptr, ""),
    R(0x5015, "ThumbnailColorDepth", "", "", nullptr, ""),
    R(0x5016, "ThumbnailPlanes", "", "", nullptr, ""),
    R(0x5017, "ThumbnailRawBytes", "", "", nullptr, ""),
    R(0x5018, "ThumbnailSize", "", "", nullptr, ""),
    R(0x5019, "ThumbnailCompressedSize", "", "", nullptr, ""),
    R(0x501A, "ColorTransferFunction", "", "", nullptr, ""),
    R(0x501B, "ThumbnailData", "", "", nullptr, ""),
    R(0x5020, "ThumbnailImageWidth", "", "", nullptr, ""),
    R(0x5021, "ThumbnailImageHeight", "", "", nullptr, ""),
    R(0x5022, "ThumbnailBitsPerSample", "", "", nullptr, ""),
    R(0x5023, "ThumbnailCompression", "", "", nullptr, ""),
    R(0x5024, "ThumbnailPhotometricInterp", "", "", nullptr, ""),
    R(0x5025, "ThumbnailImageDescription", "", "", nullptr, ""),
    R(0x5026, "ThumbnailEquipMake", "", "", nullptr, ""),
    R(0x5027, "ThumbnailEquipModel", "", "", nullptr, ""),
    R(0x5028, "ThumbnailStripOffsets", "", "", nullptr, ""),
    R(0x5029, "ThumbnailOrientation", "", "", nullptr, ""),
    R(0x502A, "ThumbnailSamplesPerPixel", "", "", nullptr, ""),
    R(0x502B, "ThumbnailRowsPerStrip", "", "", nullptr, ""),
    R(0x502C, "ThumbnailStripBytesCount", "", "", nullptr, ""),
    R(0x502D, "ThumbnailResolutionX", "", "", nullptr, ""),
    R(0x502E, "ThumbnailResolutionY", "", "", nullptr, ""),
    R(0x502F, "ThumbnailPlanarConfig", "", "", nullptr, ""),
    R(0x5030, "ThumbnailResolutionUnit", "", "", nullptr, ""),
    R(0x5031, "ThumbnailTransferFunction", "", "", nullptr, ""),
    R(0x5032, "ThumbnailSoftwareUsed", "", "", nullptr, ""),
    R(0x5033, "ThumbnailDateTime", "", "", nullptr, ""),
    R(0x5034, "ThumbnailArtist", "", "", nullptr, ""),
    R(0x5035, "ThumbnailWhitePoint", "", "", nullptr, ""),
    R(0x5036, "ThumbnailPrimaryChromaticities", "", "", nullptr, ""),
    R(0x5037, "ThumbnailYCbCrCoefficients", "", "", nullptr, ""),
    R(0x5038, "ThumbnailYCbCrSubsampling", "", "", nullptr, ""),
    R(0x5039, "ThumbnailYCbCrPositioning", "", "", nullptr, ""),
    R(0x503A, "ThumbnailRefBlackWhite", "", "", nullptr, ""),
    R(0x503B, "ThumbnailCopyRight", "", "", nullptr, ""),
    R(0x5090, "LuminanceTable", "", "", nullptr, ""),
    R(0x5091, "ChrominanceTable", "", "", nullptr, ""),
    R(0x5100, "FrameDelay", "", "", nullptr, ""),
    R(0x5101, "LoopCount", "", "", nullptr, ""),
    R(0x5110, "PixelUnit", "", "", nullptr, ""),
    R(0x5111, "PixelPerUnitX", "", "", nullptr, ""),
    R(0x5112, "PixelPerUnitY", "", "", nullptr, ""),
    R(0x5113, "PaletteHistogram", "", "", nullptr, ""),
    R(0x800D, "ImageID", "", "", nullptr, ""),
    R(0x80E3, "Matteing", "", "", nullptr, ""),
    R(0x80E4, "DataType", "", "", nullptr, ""),
    R(0x80E5, "ImageDepth", "", "", nullptr, ""),
    R(0x80E6, "TileDepth", "", "", nullptr, ""),
    R(0x828D, "CFARepeatPatternDim", "", "", nullptr, ""),
    R(0x828E, "CFAPattern", "", "", nullptr, ""),
    R(0x828F, "BatteryLevel", "", "", nullptr, ""),
    R(0x8298, "Copyright", "", "", nullptr, ""),
    R(0x829A, "ExposureTime", "", "%s sec", nullptr, ""),
    R(0x829D, "FNumber", "", "F%0.1f", nullptr, ""),
    R(0x83BB, "IPTC/NAA", "", "", nullptr, "IPTC/NAA"),
    R(0x84E3, "IT8RasterPadding", "", "", nullptr, ""),
    R(0x84E5, "IT8ColorTable", "", "", nullptr, ""),
    R(0x8649, "ImageResourceInformation", "", "", nullptr, ""),
    R(0x8769, "ExifOffset", "", "", nullptr, ""),
    R(0x8773, "InterColorProfile", "", "", nullptr, ""),
    R(0x8822, "ExposureProgram", "0:Unidentified,1:Manual,2:Normal,3:Aperture priority,4:Shutter priority,5:Creative(slow),6:Action(high-speed),7:Portrait mode,8:Landscape mode", "", nullptr, ""),
    R(0x8824, "SpectralSensitivity", "", "", nullptr, ""),
    R(0x8825, "GPSInfo", "", "", nullptr, ""),
    R(0x8827, "ISOSpeedRatings", "", "", nullptr, ""),
    R(0x8828, "OECF", "", "", nullptr, ""),
    R(0x8829, "Interlace", "", "", nullptr, ""),
    R(0x882A, "TimeZoneOffset", "", "", nullptr, ""),
    R(0x882B, "SelfTimerMode", "", "", nullptr, ""),
    R(0x9000, "ExifVersion", "", "", nullptr, ""),
    R(0x9003, "DateTimeOriginal", "", "", nullptr, ""),
    R(0x9004, "DateTimeDigitized", "", "", nullptr, ""),
    R(0x9101, "ComponentsConfiguration", "", "", FormatComponents, ""),
    R(0x9102, "CompressedBitsPerPixel", "", "", nullptr, ""),
    R(0x9201, "ShutterSpeedValue", "", "", FormatShutterSpeed, ""),
    R(0x9202, "ApertureValue", "", "F%0.1f", nullptr, ""),
    R(0x9203, "BrightnessValue", "", "", nullptr, ""),
    R(0x9204, "ExposureBiasValue", "", "", nullptr, ""),
    R(0x9205, "MaxApertureValue", "", "F%0.1f", nullptr, ""),
    R(0x9206, "SubjectDistance", "", "", nullptr, ""),
    R(0x9207, "MeteringMode", "0:Unknown,1:Average,2:Center,3:Spot,4:MultiSpot,5:MultiSegment,6:Partial", "", nullptr, ""),
    R(0x9208, "LightSource", "0:Unidentified,1:Daylight,2:Fluorescent,3:Tungsten,10:Flash,17:Std A,18:Std B,19:Std C", "", nullptr, ""),
    R(0x9209, "Flash", "", "", FormatFlash, ""),
    R(0x920A, "FocalLength", "", "%5.2f mm", nullptr, ""),
    R(0x920B, "FlashEnergy", "", "", nullptr, ""),
    R(0x920C, "SpatialFrequencyResponse", "", "", nullptr, ""),
    R(0x920D, "Noise", "", "", nullptr, ""),
    R(0x920E, "FocalPlaneXResolution", "", "", nullptr, ""),
    R(0x920F, "FocalPlaneYResolution", "", "", nullptr, ""),
    R(0x9210, "FocalPlaneResolutionUnit", "1:None Specified,2:Inch,3:Centimeter", "", nullptr, ""),
    R(0x9211, "ImageNumber", "", "", nullptr, ""),
    R(0x9212, "SecurityClassification", "", "", nullptr, ""),
    R(0x9213, "ImageHistory", "", "", nullptr, ""),
    R(0x9214, "SubjectLocation", "", "", nullptr, ""),
    R(0x9215, "ExposureIndex", "", "", nullptr, ""),
    R(0x9216, "TIFF/EPStandardID", "", "", nullptr, ""),
    R(0x9217, "SensingMethod", "", "", nullptr, ""),
    R(0x923F, "StoNits", "", "", nullptr, ""),
    R(0x927C, "MakerNote", "", "", nullptr, ""),
    R(0x9286, "UserComment", "", "", FormatUserComment, ""),
    R(0x9290, "SubSecTime", "", "", nullptr, ""),
    R(0x9291, "SubSecTimeOriginal", "", "", nullptr, ""),
    R(0x9292, "SubSecTimeDigitized", "", "", nullptr, ""),
    R(0x953C, "ImageSourceData", "", "", nullptr, ""),
    R(0x9C9B, "Title", "", "", FormatXpText, ""),
    R(0x9C9C, "Comments", "", "", FormatXpText, ""),
    R(0x9C9D, "Author", "", "", FormatXpText, ""),
    R(0x9C9E, "Keywords", "", "", FormatXpText, ""),
    R(0x9C9F, "Subject", "", "", FormatXpText, ""),
    R(0xA000, "FlashPixVersion", "", "", nullptr, ""),
    R(0xA001, "ColorSpace", "0:sBW,1:sRGB", "", nullptr, ""),
    R(0xA002, "ExifImageWidth", "", "", nullptr, ""),
    R(0xA003, "ExifImageLength", "", "", nullptr, ""),
    R(0xA004, "RelatedSoundFile", "", "", nullptr, ""),
    R(0xA005, "InteroperabilityOffset", "", "", nullptr, ""),
    R(0xA20B, "FlashEnergy", "", "", nullptr, ""),
    R(0xA20C, "SpatialFrequencyResponse", "", "", nullptr, ""),
    R(0xA20E, "FocalPlaneXResolution", "", "", nullptr, ""),
    R(0xA20F, "FocalPlaneYResolution", "", "", nullptr, ""),
    R(0xA210, "FocalPlaneResolutionUnit", "1:None Specified,2:Inch,3:Centimeter", "", nullptr, ""),
    R(0xA211, "ImageNumber", "", "", nullptr, ""),
    R(0xA212, "SecurityClassification", "", "", nullptr, ""),
    R(0xA213, "ImageHistory", "", "", nullptr, ""),
    R(0xA214, "SubjectLocation", "", "", nullptr, ""),
    R(0xA215, "ExposureIndex", "", "", nullptr, ""),
    R(0xA216, "TIFF/EPStandardID", "", "", nullptr, "TIFF/EPStandardID"),
    R(0xA217, "SensingMethod", "0:Unknown,1:MonochromeArea,2:OneChipColorArea,3:TwoChipColorArea,4:ThreeChipColorArea,5:ColorSequentialArea,6:MonochromeLinear,7:TriLinear,8:ColorSequentialLinear", "", nullptr, ""),
    R(0xA300, "FileSource", "1:Unknown,3:Digital Still Camera", "", nullptr, ""),
    R(0xA301, "SceneType", "0:Unknown,1:Directly Photographed", "", nullptr, ""),
    R(0xA302, "CFAPattern", "", "", nullptr, ""),
    R(0xA401, "CustomRendered", "0:Normal process,1:Custom process", "", nullptr, ""),
    R(0xA402, "ExposureMode", "0:Auto,1:Manual,2:Auto bracket", "", nullptr, ""),
    R(0xA403, "WhiteBalance", "0:Auto,1:Manual", "", nullptr, ""),
    R(0xA404, "DigitalZoomRatio", "", "", nullptr, ""),
    R(0xA405, "FocalLengthin35mmFilm", "", "%5.2f mm", nullptr, "Focal Length in 35mm Film"),
    R(0xA406, "SceneCaptureType", "0:Standard,1:Landscape,2:Portrait,3:Night scene", "", nullptr, ""),
    R(0xA407, "GainControl", "0:None,1:Low gain up,2:High gain up,3:Low gain down,4:High gain down", "", nullptr, ""),
    R(0xA408, "Contrast", "0:Normal,1:Soft,2:Hard", "", nullptr, ""),
    R(0xA409, "Saturation", "0:Normal,1:Low,2:High", "", nullptr, ""),
    R(0xA40A, "Sharpness", "0:Normal,1:Soft,2:Hard", "", nullptr, ""),
    R(0xA40B, "DeviceSettingDescription", "", "", nullptr, ""),
    R(0xA40C, "SubjectDistanceRange", "0:Unknown,1:Macro,2:Close view,3:Distant view", "", nullptr, ""),
    R(0xA420, "ImageUniqueID", "", "", nullptr, ""),
  };
  // Tag 0 is used by no other row here. Sitting at the end, this row breaks the ascending order,
  // so a binary search over the whole vector by tag would not be valid.
  rows.push_back(R(0, "Unknown", "", "", nullptr, ""));
  // Has to follow the last added row, since a row appended later would keep an empty description.
  FillDescriptions(rows);
  return rows;
}

// GPS tags need their own table because their numbers overlap the main ones: 0x0001 is
// GPSLatitudeRef here and InteroperabilityIndex there. A tag must therefore be looked up in the
// table of the directory it came from.
std::vector<TTagEntry> BuildGpsTable() {
  // The tags run from 0x0000 to 0x001E without a gap, so each row's index equals its tag;
  // inserting or removing a row in the middle would end that. There is no "Unknown" row, as tag 0
  // is a real tag here.
  std::vector<TTagEntry> rows = {
    R(0x0000, "GPSVersionID", "", "", nullptr, ""),
    R(0x0001, "GPSLatitudeRef", "", "", nullptr, ""),
    R(0x0002, "GPSLatitude", "", "", FormatGpsPosition, ""),
    R(0x0003, "GPSLongitudeRef", "", "", nullptr, ""),
    R(0x0004, "GPSLongitude", "", "", FormatGpsPosition, ""),
    R(0x0005, "GPSAltitudeRef", "0:Sealevel", "", nullptr, ""),
    R(0x0006, "GPSAltitude", "", "", nullptr, ""),
    R(0x0007, "GPSTimeStamp", "", "", FormatGpsTime, ""),
    R(0x0008, "GPSSatellites", "", "", nullptr, ""),
    R(0x0009, "GPSStatus", "", "", nullptr, ""),
    R(0x000A, "GPSMeasureMode", "", "", nullptr, ""),
    R(0x000B, "GPSDOP", "", "", nullptr, ""),
    R(0x000C, "GPSSpeedRef", "", "", nullptr, ""),
    R(0x000D, "GPSSpeed", "", "", nullptr, ""),
    R(0x000E, "GPSTrackRef", "", "", nullptr, ""),
    R(0x000F, "GPSTrack", "", "", nullptr, ""),
    R(0x0010, "GPSImageDirectionRef", "", "", nullptr, ""),
    R(0x0011, "GPSImageDirection", "", "", nullptr, ""),
    R(0x0012, "GPSMapDatum", "", "", nullptr, ""),
    R(0x0013, "GPSDestLatitudeRef", "", "", nullptr, ""),
    R(0x0014, "GPSDestLatitude", "", "", FormatGpsPosition, ""),
    R(0x0015, "GPSDestLongitudeRef", "", "", nullptr, ""),
    R(0x0016, "GPSDestLongitude", "", "", FormatGpsPosition, ""),
    R(0x0017, "GPSDestBearingkRef", "", "", nullptr, ""),
    R(0x0018, "GPSDestBearing", "", "", nullptr, ""),
    R(0x0019, "GPSDestDistanceRef", "", "", nullptr, ""),
    R(0x001A, "GPSDestDistance", "", "", nullptr, ""),
    R(0x001B, "GPSProcessingMode", "", "", nullptr, ""),
    R(0x001C, "GPSAreaInformation", "", "", nullptr, ""),
    R(0x001D, "GPSDateStamp", "", "", nullptr, ""),
    R(0x001E, "GPSDifferential", "", "", nullptr, ""),
  };
  // The leading "GPS" is not split off, because the capital after it follows another capital:
  // "GPSDestLatitude" becomes "GPSDest Latitude".
  FillDescriptions(rows);
  return rows;
}

}  // namespace

// Gives access to the one shared main table. The reference, and pointers to its rows, stay valid
// until static objects are destroyed at program exit, because the vector is const and is never
// resized.
const std::vector<TTagEntry>& ExifTagTable() {
  // A function-local static is built on the first call, and the language guarantees that this
  // happens once even with several threads. It also lets initialisers in other source files call
  // this function without depending on the order in which globals are set up.
  static const std::vector<TTagEntry> table = BuildExifTable();
  return table;
}

// The GPS counterpart, with the same lifetime and first-call construction. The two tables are
// built independently, so using one does not build the other.
const std::vector<TTagEntry>& GpsTagTable() {
  static const std::vector<TTagEntry> table = BuildGpsTable();
  return table;
}
