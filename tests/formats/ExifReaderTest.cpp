// The EXIF reader on blocks built byte by byte: value texts, directory
// rules, the section walk, TIFF files, and hostile offsets and counts.
#include <gtest/gtest.h>

#include "formats/JpegTestSupport.h"
#include "formats/dEXIF.h"
#include "formats/dIPTC.h"

using namespace jpegtest;
namespace fs = std::filesystem;

namespace {

// Parses one IFD0 made of entries in a block of either byte order.
std::unique_ptr<TimgData> Parse(const std::vector<TEntry>& entries, bool be = false) {
  auto d = std::make_unique<TimgData>();
  d->SetExifBlock(App1Data(TiffBlock(entries, be)), true);
  return d;
}

std::string Value(const TimgData& d, const std::string& name) { return d.ExifInfo->TagValueByName(name); }

std::string ExifPayload(const std::string& tiff) { return std::string("Exif\0\0", 6) + tiff; }

}  // namespace

TEST(ExifValues, TextsOfTypesFormatsAndCodes) {
  for (bool be : {false, true}) {
    SCOPED_TRACE(be ? "big-endian" : "little-endian");
    auto d = Parse({{0x0112, 3, 1, Val16(2, be)},          // Orientation 2: not in the codes
                    {0x011A, 5, 1, Rational(72, 1, be)},   // XResolution
                    {0x011B, 5, 1, Rational(7, 1, be)},    // YResolution
                    {0x0128, 3, 1, Val16(3, be)},          // ResolutionUnit
                    {0x010F, 2, 6, std::string("Canon\0", 6)},
                    {0x829A, 5, 1, Rational(1, 250, be)},  // ExposureTime
                    {0x829D, 5, 1, Rational(28, 10, be)},  // FNumber
                    {0x9201, 10, 1, Rational(8, 1, be)},   // ShutterSpeedValue
                    {0x9209, 3, 1, Val16(0x19, be)},       // Flash
                    {0x9000, 7, 4, "0220"},                // ExifVersion
                    {0x9101, 7, 4, std::string("\x01\x02\x03\x00", 4)},
                    {0xA001, 3, 1, Val16(1, be)},
                    {0x0110, 2, 3, std::string("ab\0", 3)}},
                   be);
    ASSERT_TRUE(d->ExifInfo);
    EXPECT_EQ(Value(*d, "Orientation"), "");
    EXPECT_EQ(Value(*d, "XResolution"), "72.00");
    EXPECT_EQ(Value(*d, "YResolution"), " 7.00");
    EXPECT_EQ(Value(*d, "ResolutionUnit"), "Centimeter");
    EXPECT_EQ(Value(*d, "Make"), "Canon");  // type 2 loses its last byte
    EXPECT_EQ(Value(*d, "Model"), "ab");
    EXPECT_EQ(Value(*d, "ExposureTime"), "1/250 sec");
    EXPECT_EQ(Value(*d, "FNumber"), "F2.8");
    EXPECT_EQ(Value(*d, "ShutterSpeedValue"), "0.0039 sec (1/256)");
    EXPECT_EQ(Value(*d, "Flash"), "On, auto mode");
    EXPECT_EQ(Value(*d, "ExifVersion"), "\"0220\"");  // type 7 in quotes
    EXPECT_EQ(Value(*d, "ComponentsConfiguration"), "YCbCr");
    EXPECT_EQ(Value(*d, "ColorSpace"), "sRGB");
    EXPECT_EQ(d->ExifInfo->CameraMake, "Canon");
    EXPECT_EQ(d->ExifInfo->ExifVersion, "0220");
    EXPECT_EQ(d->ExifInfo->TagValueAsInteger("Orientation"), 2);
    EXPECT_DOUBLE_EQ(d->ExifInfo->TagValueAsFloat("FNumber"), 2.8);
  }
}

TEST(ExifValues, BytesToIntegerSignsAndWidths) {
  tEndInd le;
  EXPECT_EQ(le.BytesToInteger(std::string("\xFF\xFF", 2)), 65535);  // SSHORT -1
  EXPECT_EQ(le.BytesToInteger(std::string("\xFF\xFF\xFF\xFF", 4)), -1);
  EXPECT_EQ(le.BytesToInteger(std::string("\x01\x02", 2)), 0x0201);
  tEndInd be;
  be.BigEndian = true;
  EXPECT_EQ(be.BytesToInteger(std::string("\x01\x02", 2)), 0x0102);
  be.Buffer = "\x01\x02\x03";
  EXPECT_EQ(be.ReadWord(2), 0x0203);
  EXPECT_EQ(be.ReadWord(3), 0);  // past the end reads 0
  EXPECT_EQ(be.ReadLong(1), 0u);
  EXPECT_EQ(be.ReadWord(0), 0);
}

TEST(ExifValues, CodeListsFractionsAndDates) {
  EXPECT_EQ(DecodeValueText("1:Normal,3:Rotated", " 3"), "Rotated");
  EXPECT_EQ(DecodeValueText("1:Normal,3:Rotated", "2"), "");
  EXPECT_DOUBLE_EQ(FractionToFloat(" 1 1/2 "), 1.5);
  EXPECT_DOUBLE_EQ(FractionToFloat("1/0"), 0);
  EXPECT_DOUBLE_EQ(FractionToFloat("abc"), 0);
  EXPECT_EQ(PrintableText(std::string(60, 'a')).size(), 50u);
  EXPECT_EQ(PrintableText("a\x01" "b"), "a.b");
  int y, mo, d, h, mi, s;
  ASSERT_TRUE(DecodeExifDateTime(TImageInfo::ExifDateToDateTime("2005:06:07 08:09:10"), y, mo, d, h, mi, s));
  EXPECT_EQ(std::vector<int>({y, mo, d, h, mi, s}), std::vector<int>({2005, 6, 7, 8, 9, 10}));
  EXPECT_EQ(TImageInfo::ExifDateToDateTime("2005:13:07 08:09:10"), 0);
  EXPECT_EQ(TImageInfo::ExifDateToDateTime("2005:06"), 0);
}

TEST(ExifTables, RowsAndDescriptions) {
  const auto& t = ExifTagTable();
  ASSERT_EQ(t.size(), 251u);
  EXPECT_EQ(t[250].Name, "Unknown");
  EXPECT_EQ(GpsTagTable().size(), 31u);
  auto desc = [&](const std::string& name) { return t[TImageInfo::TableIndexByName(name)].Description; };
  EXPECT_EQ(desc("ExposureTime"), "Exposure Time");
  EXPECT_EQ(desc("ISOSpeedRatings"), "ISOSpeed Ratings");
  EXPECT_EQ(desc("FocalLengthIn35mmFilm"), "Focal Length in 35mm Film");
  EXPECT_EQ(desc("IPTC/NAA"), "IPTC/NAA");
  EXPECT_EQ(TImageInfo::TableIndexByName("NoSuchTag"), -1);
}

TEST(ExifDirectories, UnknownTagsGpsAndSubDirectories) {
  const bool be = false;
  // IFD0: an unknown tag, ExifOffset and GPSInfo pointing after the area.
  std::string exifIfd, gpsIfd;
  const std::string tiff0 = TiffBlock({{0x0001 + 0x7000, 3, 1, Val16(5, be)},
                                       {0x8769, 4, 1, Val32(0, be)},
                                       {0x8825, 4, 1, Val32(0, be)}},
                                      be);
  // Sub-directories appended after IFD0; their offsets patched in.
  const uint32_t exifAt = static_cast<uint32_t>(tiff0.size());
  std::string sub;
  Put16(sub, 1, be);
  Put16(sub, 0x9003, be), Put16(sub, 2, be), Put32(sub, 20, be), Put32(sub, exifAt + 18, be);
  Put32(sub, 0, be);
  sub += std::string("2001:02:03 04:05:06\0", 20);
  const uint32_t gpsAt = exifAt + static_cast<uint32_t>(sub.size());
  std::string gps;
  Put16(gps, 1, be);
  Put16(gps, 30, be), Put16(gps, 3, be), Put32(gps, 1, be), Put32(gps, 1, be);
  Put32(gps, 0, be);
  std::string tiff = tiff0 + sub + gps;
  // Value fields of the two pointers: IFD0 entries 2 and 3.
  auto patch = [&](size_t entry, uint32_t v) {
    const std::string b = Val32(v, be);
    tiff.replace(8 + 2 + 12 * entry + 8, 4, b);
  };
  patch(1, exifAt);
  patch(2, gpsAt);
  TimgData d;
  d.SetExifBlock(App1Data(tiff), true);
  ASSERT_TRUE(d.ExifInfo);
  const TImageInfo& info = *d.ExifInfo;
  EXPECT_EQ(info.TagIndexByName("Unknown"), -1);  // not listed
  EXPECT_EQ(info.TagValueByName("DateTimeOriginal"), "2001:02:03 04:05:06");
  EXPECT_EQ(info.DateTimeText, "2001:02:03 04:05:06");
  EXPECT_EQ(info.TagValueByName("GPSDifferential"), "1");
  // Sub-directory records stand where their pointer entry stands.
  EXPECT_LT(info.TagIndexByName("DateTimeOriginal"), info.TagIndexByName("ExifOffset"));
}

TEST(ExifDirectories, CountsOffsetsAndHeader) {
  // 334 entries read as an empty directory.
  std::vector<TEntry> many(334, TEntry{0x0112, 3, 1, Val16(1, false)});
  auto d = Parse(many);
  EXPECT_EQ(d->ExifInfo->TagCount(), 0);
  // IFD0 offset 0: the directory right after the 8-byte header.
  std::string tiff = TiffBlock({{0x0112, 3, 1, Val16(6, false)}}, false);
  tiff.replace(4, 4, std::string(4, '\0'));
  TimgData z;
  z.SetExifBlock(App1Data(tiff), true);
  EXPECT_EQ(z.ExifInfo->TagValueByName("Orientation"), "CounterClockwise 90°");
  // Bad header and byte-order mark: the section stays, without tags.
  TimgData bad;
  std::string block = App1Data(tiff);
  block[4] = 'q';
  bad.SetExifBlock(block, true);
  EXPECT_EQ(bad.ErrorText, "Incorrect Exif header");
  EXPECT_TRUE(bad.HasExifSection());
  TimgData order;
  block = App1Data(tiff);
  block[8] = 'X';
  order.SetExifBlock(block, true);
  EXPECT_EQ(order.ErrorText, "Invalid Exif alignment marker");
}

TEST(ExifHostile, DirectoriesPastTheEndLoopsAndHugeCounts) {
  const bool be = true;
  // A count that does not fit, a value offset far past the end, a count whose
  // byte size overflows 32 bits, and an ExifOffset that points at IFD0.
  std::string tiff = TiffBlock({{0x010F, 2, 0x7FFFFFFF, Val32(0x10, be)},
                                {0x0110, 2, 100, Val32(0xFFFFFFF0u, be)},
                                {0x829A, 5, 0x40000000, Val32(8, be)},
                                {0x8769, 4, 1, Val32(8, be)},
                                {0xA005, 4, 1, Val32(0xFFFFFF00u, be)}},
                               be);
  TimgData d;
  d.SetExifBlock(App1Data(tiff), true);
  ASSERT_TRUE(d.ExifInfo);
  // Cut at the buffer's end, never read outside it.
  for (const TTagEntry& e : d.ExifInfo->Tags) EXPECT_LE(e.Raw.size(), d.Exif()->Data.size());
  EXPECT_EQ(d.ExifInfo->TagValueByName("Model"), "");
  EXPECT_EQ(d.ErrorText, "Illegally sized directory");  // the far interoperability pointer

  // Two directories pointing at each other: read once each.
  std::string loop = TiffBlock({{0x0112, 3, 1, Val16(1, be)}, {0x8769, 4, 1, Val32(0, be)}}, be);
  const uint32_t second = static_cast<uint32_t>(loop.size());
  std::string sub;
  Put16(sub, 2, be);
  Put16(sub, 0x9003, be), Put16(sub, 2, be), Put32(sub, 2, be), sub += std::string("x\0\0\0", 4);
  Put16(sub, 0x8769, be), Put16(sub, 4, be), Put32(sub, 1, be), Put32(sub, 8, be);
  Put32(sub, 0, be);
  loop += sub;
  loop.replace(8 + 2 + 12 + 8, 4, Val32(second, be));
  TimgData l;
  l.SetExifBlock(App1Data(loop), true);
  EXPECT_EQ(l.ExifInfo->TagCount(), 4);  // Orientation, DateTimeOriginal, two ExifOffset records
}

TEST(ExifSections, WalkRules) {
  const std::string tiff = TiffBlock({{0x0112, 3, 1, Val16(3, false)}}, false);
  const std::string app1 = ExifPayload(tiff);
  const std::string dqt = std::string(5, '\x01');
  auto read = [](const std::string& file) {
    auto d = std::make_unique<TimgData>();
    d->ReadJpegSections(file);
    return d;
  };
  // First APP1 as the fifth segment, nothing before: no EXIF.
  auto fifth = read(JpegWithSegments({{0xE0, "JFIF"}, {0xE2, dqt}, {0xE3, dqt}, {0xE4, dqt}, {0xE1, app1}}));
  EXPECT_FALSE(fifth->HasExifSection());
  // With a comment among the first four, the fifth APP1 is read.
  auto withComment = read(JpegWithSegments({{0xFE, "hi"}, {0xE2, dqt}, {0xE3, dqt}, {0xE4, dqt}, {0xE1, app1}}));
  EXPECT_TRUE(withComment->HasExifSection());
  EXPECT_EQ(withComment->CommentText(), "hi");
  // After the fifth segment an APP1 is dropped.
  auto sixth = read(JpegWithSegments({{0xFE, "c"}, {0xE2, dqt}, {0xE3, dqt}, {0xE4, dqt}, {0xE5, dqt}, {0xE1, app1}}));
  EXPECT_FALSE(sixth->HasExifSection());
  // Two APP1: the first is the EXIF section.
  const std::string other = ExifPayload(TiffBlock({{0x0112, 3, 1, Val16(8, false)}}, false));
  auto two = read(JpegWithSegments({{0xE1, app1}, {0xE1, other}}));
  EXPECT_EQ(two->ExifInfo->TagValueByName("Orientation"), "Rotated 180°");
  // A length field below 2 ends the walk.
  std::string broken = JpegWithSegments({{0xFE, "x"}});
  broken.insert(2, std::string("\xFF\xE2\x00\x01", 4));
  auto b = read(broken);
  EXPECT_FALSE(b->HasCommentSection());
  EXPECT_EQ(b->SectionCount(), 0);
}

TEST(ExifSections, SlotsGrowBeyondTheWalkLimit) {
  std::vector<std::pair<int, std::string>> segs = {{0xFE, "x"}};
  for (int i = 0; i < 30; ++i) segs.push_back({0xE2, "abc"});
  TimgData d;
  d.ReadJpegSections(JpegWithSegments(segs));
  EXPECT_EQ(d.SectionCount(), TimgData::MaxWalkSections);
  d.SetComment("new");
  d.SetExifBlock(App1Data(TiffBlock({{0x0112, 3, 1, Val16(1, false)}}, false)), false);
  EXPECT_EQ(d.SectionCount(), TimgData::MaxWalkSections + 1);  // the comment slot is reused
  EXPECT_EQ(d.CommentText(), "new");
  EXPECT_TRUE(d.HasExifSection());
}

TEST(ExifTiff, DirectoryWhereTheHeaderPoints) {
  // IFD0 after 300 bytes of "pixel data"; the old reading at offset 8 would
  // have parsed the filler.
  for (bool be : {false, true}) {
    const std::string tiff =
        TiffBlock({{0x010F, 2, 6, std::string("NIKON\0", 6)}, {0x0112, 3, 1, Val16(8, be)}}, be, 300, '\x07');
    const fs::path file = Scratch() / (be ? "mm.tif" : "ii.tif");
    WriteText(file, tiff);
    TimgData d;
    ASSERT_TRUE(d.ReadMetadataFromFile(file));
    EXPECT_EQ(d.ErrorText, "<none>");
    EXPECT_EQ(d.ExifInfo->CameraMake, "NIKON");
    EXPECT_EQ(d.ExifInfo->TagValueByName("Orientation"), "Clockwise 90°");
  }
}

TEST(ExifFiles, ErrorTexts) {
  const fs::path dir = Scratch();
  TimgData d;
  EXPECT_FALSE(d.ReadMetadataFromFile(dir / "missing.jpg"));
  EXPECT_EQ(d.ErrorText, "");
  WriteText(dir / "notjpeg.jpg", "hello");
  EXPECT_FALSE(d.ReadMetadataFromFile(dir / "notjpeg.jpg"));
  EXPECT_EQ(d.ErrorText, "Not an EXIF file");
  WriteText(dir / "a.png", "\xFF\xD8");
  EXPECT_FALSE(d.ReadMetadataFromFile(dir / "a.png"));
  WriteText(dir / "c.jpg", JpegWithSegments({{0xFE, "note"}}));
  EXPECT_TRUE(d.ReadMetadataFromFile(dir / "c.jpg"));
  EXPECT_EQ(d.ErrorText, "<none>");
  EXPECT_EQ(d.CommentText(), "note");
  EXPECT_GT(d.FileSize, 0);
  EXPECT_GT(d.FileDateTime, 0);
}

TEST(ExifWriter, SectionOrderAndStrippedEncoderHeader) {
  TJPEGImage img;
  img.Assign(TestPicture(24, 16));
  TimgData none;
  const std::vector<uint8_t> plain = BuildJpegWithMetadata(none, img, false);
  const std::string head(plain.begin(), plain.begin() + 20);
  EXPECT_EQ(head.substr(0, 20), std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x02\x01\x01\x2C\x01\x2C\x00\x00", 20));
  // Only one APP0 in the file: the encoder's own was dropped.
  const std::string all(plain.begin(), plain.end());
  EXPECT_EQ(all.find("JFIF", 12), std::string::npos);

  TimgData d;
  d.ReadJpegSections(JpegWithSegments({{0xE0, std::string("JFIF\0\x01\x01\x00\x00\x01\x00\x01\x00\x00", 14)},
                                       {0xED, "Photoshop 3.0"},
                                       {0xE1, ExifPayload(TiffBlock({{0x0112, 3, 1, Val16(1, false)}}, false))}}));
  d.SetComment("abc");
  const std::vector<uint8_t> kept = BuildJpegWithMetadata(d, img, true);
  const std::string k(kept.begin(), kept.end());
  const size_t app1 = k.find("\xFF\xE1"), app13 = k.find("\xFF\xED"), com = k.find("\xFF\xFE");
  EXPECT_EQ(app1, 2u);  // the EXIF section replaces the header
  EXPECT_LT(app1, app13);
  EXPECT_LT(app13, com);
  EXPECT_EQ(k.find("JFIF"), std::string::npos);
  TJPEGImage back;
  back.LoadFromMemory(kept.data(), kept.size());
  EXPECT_EQ(back.Width(), 24);
}

TEST(ExifWriter, PatchesKeptDimensionsInTheirOwnWidth) {
  // A big-endian block whose ExifImageWidth is a SHORT and height a LONG.
  const bool be = true;
  TimgData d;
  d.SetExifBlock(App1Data(TiffBlock({{0xA002, 3, 1, Val16(640, be)}, {0xA003, 4, 1, Val32(480, be)}}, be)), true);
  EXPECT_EQ(d.ExifInfo->PixelWidth, 640);
  TJPEGImage img;
  img.Assign(TestPicture(33, 21));
  BuildJpegWithMetadata(d, img, true);
  TimgData again;
  again.SetExifBlock(d.Exif()->Data, true);
  EXPECT_EQ(again.ExifInfo->PixelWidth, 33);
  EXPECT_EQ(again.ExifInfo->PixelHeight, 21);
  EXPECT_EQ(again.ExifInfo->TagEntryByName("ExifImageWidth").DataType, 3);
}
