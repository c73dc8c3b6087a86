// Maker notes in their layouts and IPTC records, on blocks built byte by
// byte.
#include <gtest/gtest.h>

#include "formats/JpegTestSupport.h"
#include "formats/dEXIF.h"
#include "formats/dIPTC.h"
#include "formats/msData.h"

using namespace jpegtest;

namespace {

// A directory at TIFF offset `at` with its data area after it.
std::string DirectoryAt(const std::vector<TEntry>& entries, bool be, uint32_t at) {
  std::string d;
  const uint32_t area0 = at + 2 + 12 * static_cast<uint32_t>(entries.size()) + 4;
  std::string area;
  Put16(d, static_cast<uint32_t>(entries.size()), be);
  for (const TEntry& e : entries) {
    Put16(d, e.Tag, be);
    Put16(d, e.Type, be);
    Put32(d, e.Count, be);
    if (e.Data.size() <= 4) {
      std::string v = e.Data;
      v.resize(4, '\0');
      d += v;
    } else {
      Put32(d, area0 + static_cast<uint32_t>(area.size()), be);
      area += e.Data;
    }
  }
  Put32(d, 0, be);
  return d + area;
}

// IFD0 (Make, Model, ExifOffset) and an EXIF directory with the version and
// a maker note whose bytes are made knowing their own TIFF offset.
std::string CameraBlock(const std::string& make, const std::string& model, const std::string& version, bool be,
                        const std::function<std::string(uint32_t noteAt)>& note) {
  std::vector<TEntry> ifd0 = {{0x010F, 2, static_cast<uint32_t>(make.size() + 1), make + '\0'},
                              {0x0110, 2, static_cast<uint32_t>(model.size() + 1), model + '\0'},
                              {0x8769, 4, 1, Val32(0, be)}};
  // Pad the texts so that their sizes do not change the layout below.
  std::string tiff = be ? "MM" : "II";
  Put16(tiff, 42, be);
  Put32(tiff, 8, be);
  std::string d0 = DirectoryAt(ifd0, be, 8);
  const uint32_t exifAt = 8 + static_cast<uint32_t>(d0.size());
  d0.replace(2 + 12 * 2 + 8, 4, Val32(exifAt, be));
  // The EXIF directory has two entries; the note follows its 4-byte version
  // (inline) in the data area.
  const uint32_t noteAt = exifAt + 2 + 12 * 2 + 4;
  const std::string n = note(noteAt);
  const std::string d1 =
      DirectoryAt({{0x9000, 7, 4, version}, {0x927C, 7, static_cast<uint32_t>(n.size()), n}}, be, exifAt);
  return App1Data(tiff + d0 + d1);
}

std::unique_ptr<TimgData> Read(const std::string& block) {
  auto d = std::make_unique<TimgData>();
  d->SetExifBlock(block, true);
  return d;
}

// The maker records (Kind 1) as "Name=Value" lines.
std::vector<std::string> MakerRecords(const TimgData& d) {
  std::vector<std::string> out;
  for (const TTagEntry& e : d.ExifInfo->Tags)
    if (e.Kind == 1) out.push_back(e.Name + "=" + e.Value);
  return out;
}

std::string NikonEntries(bool be) {
  std::string dir;
  Put16(dir, 2, be);
  Put16(dir, 0x0003, be), Put16(dir, 3, be), Put32(dir, 1, be), dir += Val16(6, be) + std::string(2, '\0');
  Put16(dir, 0x0009, be), Put16(dir, 3, be), Put32(dir, 1, be), dir += Val16(1, be) + std::string(2, '\0');
  Put32(dir, 0, be);
  return dir;
}

}  // namespace

TEST(MakerNotes, NikonTypeByExifVersion) {
  const bool be = false;
  // Type 1: "Nikon" and an 8-byte header, then the directory.
  auto type1 = [&](uint32_t) { return std::string("Nikon\0\x01\0", 8) + NikonEntries(be); };
  auto d1 = Read(CameraBlock("NIKON", "E990", "0210", be, type1));
  EXPECT_EQ(MakerRecords(*d1), std::vector<std::string>({"Quality=SXGA Fine"}));  // 0x0009 is Skip

  // Type 3: a TIFF header of its own at byte 11 (here big-endian in a
  // little-endian block), the directory at byte 19.
  auto type3 = [&](uint32_t) {
    std::string n = std::string("Nikon\0\x02\x10\0\0", 10) + "MM";
    Put16(n, 42, true);
    Put32(n, 8, true);
    std::string dir;
    Put16(dir, 2, true);
    Put16(dir, 0x0002, true), Put16(dir, 3, true), Put32(dir, 2, true), dir += Val16(0, true) + Val16(200, true);
    Put16(dir, 0x0084, true), Put16(dir, 5, true), Put32(dir, 4, true), Put32(dir, 8 + 2 + 24 + 4, true);
    Put32(dir, 0, true);
    return n + dir + Rational(18, 1, true) + Rational(55, 1, true) + Rational(35, 10, true) + Rational(56, 10, true);
  };
  auto d3 = Read(CameraBlock("NIKON CORPORATION", "NIKON D70", "0220", be, type3));
  EXPECT_EQ(MakerRecords(*d3),
            std::vector<std::string>({"ISOSpeed=0, 200", "LensInformation=18.0-55.0(mm)  F3.5-F5.6"}));
}

TEST(MakerNotes, CanonExpansionsAddItemRecords) {
  const bool be = false;
  auto note = [&](uint32_t noteAt) {
    // Layout (a): the directory at the note's start, offsets from the TIFF
    // header; one SHORT array of custom functions stored after it.
    std::string dir;
    Put16(dir, 1, be);
    Put16(dir, 0x000F, be), Put16(dir, 3, be), Put32(dir, 3, be), Put32(dir, noteAt + 2 + 12 + 4, be);
    Put32(dir, 0, be);
    return dir + Val16(257, be) + Val16(768, be) + Val16(5, be);
  };
  auto d = Read(CameraBlock("Canon", "Canon EOS", "0220", be, note));
  EXPECT_EQ(MakerRecords(*d), std::vector<std::string>({"Noise Reduction= On", "Mirror Lockup=Disable",
                                                        "CustomFunctions=\r\nNoise Reduction =  On\r\nMirror Lockup = Disable"}));
}

TEST(MakerNotes, FujiIsLittleEndianInABigEndianBlock) {
  auto note = [&](uint32_t) {
    std::string n = "FUJIFILM";
    Put32(n, 12, false);
    Put16(n, 1, false);
    Put16(n, 0x1001, false), Put16(n, 3, false), Put32(n, 1, false), n += Val16(3, false) + std::string(2, '\0');
    Put32(n, 0, false);
    return n;
  };
  auto d = Read(CameraBlock("FUJIFILM", "FinePix", "0220", true, note));
  EXPECT_EQ(MakerRecords(*d), std::vector<std::string>({"Sharpness=Normal"}));
  EXPECT_TRUE(d->ExifInfo->BigEndian);  // restored
}

TEST(MakerNotes, BrokenNotesStayInside) {
  // A count that does not fit and offsets past the note and the block.
  auto note = [&](uint32_t) {
    std::string dir;
    Put16(dir, 3, false);
    Put16(dir, 0x0006, false), Put16(dir, 2, false), Put32(dir, 0x7FFFFFFF, false), Put32(dir, 0xFFFFFFF0u, false);
    Put16(dir, 0x0007, false), Put16(dir, 2, false), Put32(dir, 100, false), Put32(dir, 0x1000, false);
    Put16(dir, 0x0008, false), Put16(dir, 4, false), Put32(dir, 1, false), Put32(dir, 9, false);
    Put32(dir, 0, false);
    return dir;
  };
  auto d = Read(CameraBlock("Canon", "X", "0220", false, note));
  for (const TTagEntry& e : d->ExifInfo->Tags) EXPECT_LE(e.Raw.size(), d->Exif()->Data.size());
  EXPECT_EQ(d->ExifInfo->TagValueByName("ImageNumber"), "9");
  auto many = [&](uint32_t) {
    std::string dir;
    Put16(dir, 500, false);
    return dir + std::string(20, '\0');
  };
  auto m = Read(CameraBlock("Canon", "X", "0220", false, many));
  EXPECT_TRUE(MakerRecords(*m).empty());
}

TEST(MakerNotes, FieldRoutines) {
  EXPECT_EQ(NthField("a,b,c", ",", 2), "b");
  EXPECT_EQ(NthField("a,b,c", ",", 4), "");
  EXPECT_EQ(FieldAfter("abc", ","), "");
  EXPECT_EQ(FieldBefore("abc", ","), "abc");
  EXPECT_EQ(CountSeparators("1, 2, 3", ","), 2);
  EXPECT_EQ(FormatNikonColorMode("\"MODE2\""), "Mode 2 (Adobe RGB)");
  EXPECT_EQ(NikonTable().front().Name, "FamilyID");
  EXPECT_EQ(OlympusTable().front().Name, "SpecialMode");
  EXPECT_EQ(CasioQvcTable().size(), 45u);
  EXPECT_EQ(CasioTable().size(), 26u);
  // The code lists' display typos are mended in the tables.
  EXPECT_EQ(DecodeValueText(NikonType1Table()[1].ValueCodes, "10"), "2 Mpixel Basic");
  EXPECT_EQ(DecodeValueText(NikonType1Table()[1].ValueCodes, "6"), "SXGA Fine");
  EXPECT_EQ(DecodeValueText(OlympusTable()[2].ValueCodes, "0"), "Normal");
  EXPECT_EQ(DecodeValueText(ExifTagTable()[TImageInfo::TableIndexByName("PhotometricInterpretation")].ValueCodes, "2"),
            "RGB");
  EXPECT_EQ(ExpandCanonCustomFunctions("1792, 0"), "\r\nAEB Sequence = 0 - + / Enabled");
}

namespace {

std::string IptcRecord(int record, int dataset, const std::string& value) {
  std::string r = "\x1C";
  r += static_cast<char>(record);
  r += static_cast<char>(dataset);
  r += static_cast<char>(value.size() >> 8);
  r += static_cast<char>(value.size() & 0xFF);
  return r + value;
}

// An APP13 payload: the Photoshop signature and one 8BIM IPTC resource.
std::string App13Payload(const std::string& records) {
  std::string p = std::string("Photoshop 3.0\0", 14) + "8BIM" + std::string("\x04\x04\0\0", 4);
  p += static_cast<char>(0), p += static_cast<char>(0);
  p += static_cast<char>(records.size() >> 8), p += static_cast<char>(records.size() & 0xFF);
  return p + records;
}

}  // namespace

TEST(Iptc, RecordsJoinedCustomAndSkipped) {
  const std::string recs = IptcRecord(2, 0, std::string("\0\x04", 2)) + IptcRecord(2, 25, "a") +
                           IptcRecord(2, 120, "A caption") + IptcRecord(2, 25, "b") + IptcRecord(2, 200, "xyz") +
                           IptcRecord(2, 25, "c") + IptcRecord(8, 10, "ab");
  TimgData d;
  d.ReadJpegSections(JpegWithSegments({{0xED, App13Payload(recs)}, {0xED, App13Payload(IptcRecord(2, 5, "second"))}}));
  ASSERT_TRUE(d.IptcInfo);
  d.IptcInfo->ParseOwnerSection();
  std::vector<std::string> got;
  for (const TTagEntry& e : d.IptcInfo->Records) got.push_back(e.Name + "=" + e.Value);
  EXPECT_EQ(got, std::vector<std::string>({"Keywords=a,b,c", "ImageCaption=A caption", "Custom_200=xyz", "Subfile=ab"}));
  EXPECT_EQ(d.IptcInfo->RecordValue("ObjectName", "none"), "none");  // the second APP13 is not read
  // Parsing again clears first.
  d.IptcInfo->ParseOwnerSection();
  EXPECT_EQ(d.IptcInfo->TagCount(), 4);
}

TEST(Iptc, EditingAndEdges) {
  TIPTCdata t(nullptr);
  t.ParseSection(std::string("\x00\x10no records here\x1C\x03", 19));
  EXPECT_FALSE(t.HasRecords());
  EXPECT_EQ(t.SetRecordValue("city", "Paris"), 0);
  EXPECT_EQ(t.AppendRecordValue("Keywords", "x"), 1);
  EXPECT_EQ(t.AddOrSetRecordValue("Keywords", "y"), 1);
  EXPECT_EQ(t.RecordValue("Keywords", ""), "x,y");
  EXPECT_EQ(t.AddOrSetRecordValue("City", "Lyon"), 0);
  EXPECT_EQ(t.RecordValue("City", ""), "Lyon");
  EXPECT_EQ(t.SetRecordValue("NoSuchRecord", "v"), -1);
  t.RemoveRecord("City");
  EXPECT_EQ(t.RecordIndexByName("Keywords"), 0);
  EXPECT_EQ(IptcDefaultTable().size(), 49u);
  // A length running past the end takes what remains.
  TIPTCdata cut(nullptr);
  cut.ParseSection(std::string("\0\0", 2) + "Photoshop 3.0" + IptcRecord(2, 5, "name").substr(0, 7) + "xx");
  EXPECT_EQ(cut.RecordValue("ObjectName", ""), "naxx");
}

TEST(MakerNotes, ReadAsExiftoolReadsThem) {
  if (!HaveExiftool()) GTEST_SKIP() << "exiftool not installed";
  const auto dir = Scratch();
  // Canon: layout (a), an owner name and an image number.
  auto canon = [&](uint32_t noteAt) {
    std::string dir;
    const uint32_t area = noteAt + 2 + 24 + 4;
    Put16(dir, 2, false);
    Put16(dir, 0x0008, false), Put16(dir, 4, false), Put32(dir, 1, false), Put32(dir, 1234567, false);
    Put16(dir, 0x0009, false), Put16(dir, 2, false), Put32(dir, 12, false), Put32(dir, area, false);
    Put32(dir, 0, false);
    return dir + std::string("Ann Author\0\0", 12);
  };
  // Nikon type 3 with its own big-endian header, in a little-endian block.
  auto nikon = [&](uint32_t) {
    std::string n = std::string("Nikon\0\x02\x10\0\0", 10) + "MM";
    Put16(n, 42, true);
    Put32(n, 8, true);
    Put16(n, 2, true);
    Put16(n, 0x0002, true), Put16(n, 3, true), Put32(n, 2, true), n += Val16(0, true) + Val16(200, true);
    Put16(n, 0x0084, true), Put16(n, 5, true), Put32(n, 4, true), Put32(n, 8 + 2 + 24 + 4, true);
    Put32(n, 0, true);
    return n + Rational(18, 1, true) + Rational(55, 1, true) + Rational(35, 10, true) + Rational(56, 10, true);
  };
  struct {
    const char* file;
    std::string block;
    std::vector<std::pair<std::string, std::string>> tags;  // our name, exiftool's tag
  } cases[] = {
      {"canon.jpg", CameraBlock("Canon", "Canon EOS 10D", "0220", false, canon),
       {{"OwnerName", "OwnerName"}, {"ImageNumber", "FileNumber"}}},
      {"nikon.jpg", CameraBlock("NIKON CORPORATION", "NIKON D70", "0220", false, nikon),
       {{"ISOSpeed", "ISO"}, {"LensInformation", "Lens"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const auto f = dir / c.file;
    // The APP1 payload is the block without its two length bytes.
    WriteText(f, JpegWithSegments({{0xE1, c.block.substr(2)}}));
    TimgData d;
    ASSERT_TRUE(d.ReadMetadataFromFile(f));
    EXPECT_EQ(ExifToolWarnings(f), "");
    for (const auto& [ours, theirs] : c.tags) {
      std::string value = d.ExifInfo->TagValueByName(ours);
      const std::string want = ExifTool(f, theirs, true);
      if (ours == "OwnerName") value = value.substr(1, value.size() - 2);  // our quotes
      if (ours == "ISOSpeed") value.erase(value.find(','), 1);
      if (ours == "LensInformation") {
        EXPECT_EQ(value, "18.0-55.0(mm)  F3.5-F5.6");
        EXPECT_EQ(want, "18 55 3.5 5.6");
        continue;
      }
      EXPECT_EQ(value, want) << ours;
    }
  }
}
