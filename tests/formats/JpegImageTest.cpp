// The JPEG image class: thumbnail loading, the size and resolution
// routines, the three save roads with their resolution rules, the minimal
// EXIF block to the byte, and the metadata questions.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "formats/ExifUtils.h"
#include "formats/JpegTestSupport.h"
#include "formats/JpegUtils.h"
#include "formats/dEXIF.h"
#include "formats/dIPTC.h"

using namespace jpegtest;
namespace fs = std::filesystem;

namespace {

// Restores the metadata globals a test changes.
class MetadataGlobals : public ::testing::Test {
 protected:
  // A fixture is used because TearDown runs even when an ASSERT leaves the test early, so changed
  // globals do not leak into later tests.
  void SetUp() override {
    dpi_ = ExifDpi, date_ = ExifFileDate, soft_ = ExifSoftware, fmt_ = ExifDateTimeFormat;
  }
  void TearDown() override {
    ExifDpi = dpi_, ExifFileDate = date_, ExifSoftware = soft_, ExifDateTimeFormat = fmt_;
    // The hook set by a test captures its locals by reference and must not outlive them.
    MetadataHook = nullptr;
  }
  double dpi_;
  int32_t date_;
  std::string soft_, fmt_;
};

// The string takes the file's full length, zero bytes included, so it can be compared with the
// strings JpegWithSegments builds.
std::string FileText(const fs::path& p) {
  const Bytes b = ReadFile(p);
  return std::string(b.begin(), b.end());
}

void WriteBytes(const fs::path& p, const Bytes& b) { WriteFile(p, b); }

// The low half is the time, with seconds counted in twos: 16677 = 8 * 2048 + 9 * 32 + 5, which is
// 08:09:10.
constexpr int32_t kDos20050607_080910 = (12999 << 16) | 16677;

}  // namespace

TEST(JpegRoutines, ScaleCodes) {
  struct {
    // The code follows the longer side divided by the preview size in whole numbers: from 4 it is
    // 2 and from 8 it is 3. With 150, 1199 gives 7 and code 2, while 1200 gives 8 and code 3. A
    // side of zero or less gives 0, full size.
    int w, h, code;
  } cases[] = {{4000, 3000, 3}, {400, 300, 1}, {200, 100, 0}, {0, 100, 0}, {100, -1, 0}, {449, 100, 1},
               {450, 100, 1},   {600, 10, 2},  {1199, 5, 2},  {1200, 5, 3}, {10, 1200, 3}};
  for (const auto& c : cases) EXPECT_EQ(JpegScaleFor(c.w, c.h, JpegPreviewSize), c.code) << c.w << "x" << c.h;
}

TEST(JpegRoutines, FileNames) {
  // The check is loose on purpose of the cases "e.jp" and "g.j", which pass as well, and letter
  // case does not matter.
  for (const char* n : {"a.jpg", "B.JPEG", "c.jpe", "d.jfif", "e.jp", "f.Jpg", "g.j"}) EXPECT_TRUE(IsJpegFileName(n)) << n;
  for (const char* n : {"a.png", "noext", "a.", "a.tif"}) EXPECT_FALSE(IsJpegFileName(n)) << n;
  EXPECT_TRUE(CanHoldMetadata("x.tiff"));
  EXPECT_FALSE(CanHoldMetadata("x.png"));
}

TEST(JpegRoutines, ResolutionStampAndRead) {
  const fs::path dir = Scratch();
  const fs::path f = dir / "a.jpg";
  // Halves round to the even neighbour: 299.5 and 300.5 both become 300, and 301.5 becomes 302.
  for (auto [dpi, expect] : {std::pair{299.5, 300}, {300.5, 300}, {301.5, 302}, {72.0, 72}}) {
    WriteBytes(f, EncodeJpeg(8, 8));
    ASSERT_TRUE(WriteJpegDpi(f, dpi));
    const Bytes b = ReadFile(f);
    // Byte 13 is the JFIF unit, after the start marker (2), segment marker (2), length (2), "JFIF"
    // with its zero (5) and version (2). The two densities follow in 16 bits each, high byte
    // first.
    EXPECT_EQ(b[13], 1);
    EXPECT_EQ(b[14] << 8 | b[15], expect) << dpi;
    EXPECT_EQ(b[16] << 8 | b[17], expect) << dpi;
    EXPECT_DOUBLE_EQ(ReadJpegDpi(f), expect);
  }
  // Units 2 (dots per centimetre).
  Bytes b = EncodeJpeg(8, 8);
  b[13] = 2, b[14] = 0, b[15] = 118;
  WriteBytes(f, b);
  EXPECT_NEAR(ReadJpegDpi(f), 299.72, 1e-9);
  // Unit 0 says that the densities are only an aspect ratio, so there is no resolution to report,
  // whatever the numbers are.
  b[13] = 0;
  WriteBytes(f, b);
  EXPECT_EQ(ReadJpegDpi(f), 0);
  // A file beginning with an EXIF block is left alone.
  const std::string exifFirst = JpegWithSegments({{0xE1, std::string("Exif\0\0", 6) + TiffBlock({}, false)}});
  // Here the TIFF header starts at byte 12, so a stamp at bytes 13 to 17 would overwrite EXIF
  // data. The call returns false and the file stays the same to the byte.
  WriteText(f, exifFirst);
  EXPECT_FALSE(WriteJpegDpi(f, 300));
  EXPECT_EQ(FileText(f), exifFirst);
  // A missing file is reported by false or 0, not by an exception.
  EXPECT_FALSE(WriteJpegDpi(dir / "missing.jpg", 300));
  EXPECT_EQ(ReadJpegDpi(dir / "missing.jpg"), 0);
}

TEST(JpegThumbnails, ScaleByTheBaselineHeader) {
  const fs::path dir = Scratch();
  struct {
    int w, h;
    bool progressive;
    // The size expected after the reduction: 4000 is decoded at 1/8 to 500, 400 at 1/2 to 200, and
    // 200 is small enough to stay whole.
    int decodedW, decodedH;
  } cases[] = {{4000, 3000, false, 500, 375},
               {400, 300, false, 200, 150},
               {200, 100, false, 200, 100},
               {1600, 1200, true, 200, 150}};  // progressive: its size from FF C2
  for (const auto& c : cases) {
    const fs::path f = dir / "t.jpg";
    WriteBytes(f, EncodeJpeg(c.w, c.h, c.progressive));
    int w = -1, h = -1;
    ReadJpegSize(f, w, h);
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(h, c.h);
    TJpegImage2 j;
    j.ThumbnailMode = true;
    j.LoadFromFile(f);
    EXPECT_EQ(j.Width(), c.decodedW);
    EXPECT_EQ(j.Height(), c.decodedH);
    // FileWidth and FileHeight keep the size of the file, while Width and Height are those of the
    // reduced picture.
    EXPECT_EQ(j.FileWidth, c.w);
    EXPECT_EQ(j.FileHeight, c.h);
  }
  // From memory, as a camera RAW's embedded preview.
  const Bytes mem = EncodeJpeg(1200, 900);
  TJpegImage2 fromMemory;
  // 1200 / 150 is exactly 8, the first ratio that gets the 1/8 step, so the width becomes 150.
  fromMemory.LoadThumbnail(mem.data(), mem.size());
  EXPECT_EQ(fromMemory.Width(), 150);
  EXPECT_EQ(fromMemory.FileWidth, 1200);
  EXPECT_EQ(fromMemory.FileHeight, 900);
  TJpegImage2 full;
  // t.jpg still holds the last case, 1600 x 1200. The file size is filled in without ThumbnailMode
  // too.
  full.LoadFromFile(dir / "t.jpg");
  EXPECT_EQ(full.FileWidth, 1600);
  int w = -1, h = -1;
  ReadJpegSize(dir / "none.jpg", w, h);
  EXPECT_EQ(w, 0);
  // A segment length below 2 ends the walk instead of looping.
  WriteText(dir / "loop.jpg", std::string("\xFF\xD8\xFF\xE2\x00\x00", 6));
  ReadJpegSize(dir / "loop.jpg", w, h);
  EXPECT_EQ(w, 0);
}

TEST(JpegDecoder, BadDataRaisesAndCmykGreyDecode) {
  TJPEGImage j;
  const std::string junk = "\xFF\xD8garbage";
  EXPECT_THROW(j.LoadFromMemory(reinterpret_cast<const uint8_t*>(junk.data()), junk.size()), EJPEG);
  EXPECT_THROW(j.LoadFromMemory(nullptr, 0), EJPEG);
  // A header claiming 60000 x 60000 is refused before decoding.
  Bytes big = EncodeJpeg(16, 16);
  // FF C0 opens the baseline frame header. After the marker come the length (2) and precision (1),
  // so height is at i + 5 and width at i + 7, high byte first; 0xEA60 is 60000.
  for (size_t i = 2; i + 9 < big.size(); ++i)
    if (big[i] == 0xFF && big[i + 1] == 0xC0) {
      big[i + 5] = 0xEA, big[i + 6] = 0x60, big[i + 7] = 0xEA, big[i + 8] = 0x60;
      break;
    }
  // At three bytes a pixel this picture would need 10.8 billion bytes. The refusal has its own
  // exception class, so it can be told from damaged data.
  EXPECT_THROW(j.LoadFromMemory(big.data(), big.size()), EOutOfResources);
  // A file cut in its scan still decodes (libjpeg fills the rest).
  const Bytes whole = EncodeJpeg(64, 64);
  // The header is whole, so the size is known. The missing data ends up as a warning in
  // LastWarning and not as an exception.
  j.LoadFromMemory(whole.data(), whole.size() * 2 / 3);
  EXPECT_EQ(j.Width(), 64);
  EXPECT_FALSE(j.LastWarning().empty());
  // Greyscale encoding: one component, equal channels on decode.
  const Bytes grey = EncodeJpeg(32, 16, false, true);
  j.LoadFromMemory(grey.data(), grey.size());
  EXPECT_EQ(j.SourceComponents(), 1);
  const uint8_t* p = j.Bitmap().ScanLine(5) + 3 * 7;
  EXPECT_EQ(p[0], p[1]);
  EXPECT_EQ(p[1], p[2]);
}

TEST(JpegDecoder, ProgressStages) {
  std::vector<int> stages;
  TJPEGImage j;
  j.OnProgress = [&](TJPEGProgressStage s, int pct) {
    // A stage is noted only when it changes, so repeated calls within one count once. The final
    // list therefore also proves that no stage comes back after a later one has begun.
    if (stages.empty() || stages.back() != static_cast<int>(s)) stages.push_back(static_cast<int>(s));
    EXPECT_GE(pct, 0);
    EXPECT_LE(pct, 100);
  };
  const Bytes f = EncodeJpeg(256, 256, true);
  j.LoadFromMemory(f.data(), f.size());
  EXPECT_EQ(stages, std::vector<int>({0, 1, 2}));
}

TEST_F(MetadataGlobals, MinimalExifBlockToTheByte) {
  ExifSoftware = "Brindlewick 7";
  ExifFileDate = kDos20050607_080910;
  ExifDpi = 300;
  const std::string block = MakeExifBlock(640, 480);
  std::string e;
  // One 12-byte directory entry. A value of up to four bytes stands in the last field itself; a
  // longer one is replaced by its offset from the TIFF header, which begins at byte 8 of the
  // block.
  auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
    Put16(e, tag, false), Put16(e, type, false), Put32(e, count, false), Put32(e, value, false);
  };
  // The literal is split after \xC6 because the E of "Exif" is a hex digit and would be taken into
  // the escape. The length 0x00C6 = 198 is high byte first as JPEG wants, though the TIFF data is
  // little-endian, and it counts itself.
  e += std::string("\x00\xC6" "Exif\0\0" "II\x2A\0\x08\0\0\0", 16);
  Put16(e, 7, false);
  // The offsets follow from the layout: the directory starts at 8 and takes 2 + 7 * 12 + 4 = 90
  // bytes, so the first fraction is at 98 and the second at 106. The software text is at 114, the
  // date at 114 + 14 = 128 and the Exif directory at 128 + 20 = 148.
  entry(274, 3, 1, 1);
  entry(282, 5, 1, 98);
  entry(283, 5, 1, 106);
  entry(296, 3, 1, 2);
  entry(305, 2, 14, 114);
  entry(306, 2, 20, 128);
  entry(34665, 4, 1, 148);
  Put32(e, 0, false);
  e += Rational(300, 1, false) + Rational(300, 1, false);
  e += std::string("Brindlewick 7\0", 14) + std::string("2005:06:07 08:09:10\0", 20);
  Put16(e, 3, false);
  // Written low byte first, 0x30313230 gives the bytes 30 32 31 30, the text "0210".
  entry(36864, 7, 4, 0x30313230);  // "0210" left-justified
  entry(40962, 3, 1, 640);
  entry(40963, 3, 1, 480);
  Put32(e, 0, false);
  ASSERT_EQ(block.size(), 198u);
  EXPECT_EQ(block, e);

  // The block parses back; 72.5 dpi is 72500/1000; no Software: 6 entries.
  ExifDpi = 72.5;
  ExifSoftware.clear();
  TimgData d;
  d.SetExifBlock(MakeExifBlock(10, 20), true);
  EXPECT_EQ(d.ExifInfo->TagEntryByName("XResolution").Raw, Rational(72500, 1000, false));
  EXPECT_EQ(d.ExifInfo->TagIndexByName("Software"), -1);
  // Data begins with the two length bytes as well, so the entry count is at 2 + 6 + 8 = 16.
  // Without Software it drops from 7 to 6.
  EXPECT_EQ(static_cast<uint8_t>(d.Exif()->Data[16]), 6);
  EXPECT_EQ(d.ExifInfo->TagValueByName("ExifImageLength"), "20");
  EXPECT_EQ(d.ExifInfo->TagValueByName("DateTime"), "2005:06:07 08:09:10");
  // No resolution: the EXIF default 72/1.
  ExifDpi = 0;
  TimgData z;
  z.SetExifBlock(MakeExifBlock(10, 20), true);
  EXPECT_EQ(z.ExifInfo->TagEntryByName("YResolution").Raw, Rational(72, 1, false));
  // -1: the current time.
  ExifFileDate = -1;
  // The stamp is 19 characters long here; in the block it takes 20 with the closing zero.
  EXPECT_EQ(ExifDateStamp(-1).size(), 19u);
  EXPECT_NE(ExifDateStamp(-1).substr(0, 2), "19");
}

TEST_F(MetadataGlobals, SaveRoadsAndResolutionRules) {
  const fs::path dir = Scratch();
  ExifSoftware = "Brindlewick 7";
  TJpegImage2 j;
  j.Assign(TestPicture(40, 30));

  // Comment only without a resolution: no unit, 1:1.
  j.Comment = "hello";
  j.Dpi = 0;
  j.SaveWithMetadata(dir / "c0.jpg");
  Bytes b = ReadFile(dir / "c0.jpg");
  // Start marker, then a JFIF segment of length 16: version 1.02, unit 0 and densities 1 and 1.
  EXPECT_EQ(std::string(b.begin(), b.begin() + 18),
            std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x02\x00\x00\x01\x00\x01", 18));
  TimgData d;
  ASSERT_TRUE(d.ReadMetadataFromFile(dir / "c0.jpg"));
  EXPECT_EQ(d.CommentText(), "hello");
  // With 300 dpi the header says so.
  j.Dpi = 300;
  j.SaveWithMetadata(dir / "c300.jpg");
  EXPECT_DOUBLE_EQ(ReadJpegDpi(dir / "c300.jpg"), 300);

  // A new block for a source that is not a JPEG.
  j.KeepExif = j.NewExif = true;
  j.SourceFile = dir / "scan.png";
  j.Dpi = 150;
  j.Comment.clear();
  j.SaveWithMetadata(dir / "new.jpg");
  b = ReadFile(dir / "new.jpg");
  // The EXIF segment comes straight after the start marker, with no JFIF header before it, so
  // ReadJpegDpi has to find the 150 in the EXIF block.
  EXPECT_EQ(b[2], 0xFF);
  EXPECT_EQ(b[3], 0xE1);
  EXPECT_DOUBLE_EQ(ReadJpegDpi(dir / "new.jpg"), 150);
  ASSERT_TRUE(d.ReadMetadataFromFile(dir / "new.jpg"));
  EXPECT_EQ(d.ExifInfo->TagValueByName("Software"), "Brindlewick 7");
  EXPECT_EQ(d.ExifInfo->PixelWidth, 40);

  // Kept metadata from a JPEG source in centimetres: 300 dpi is stored as
  // 118.11 per cm and reads back as 300.
  const bool be = true;
  const std::string tiff = TiffBlock({{0x011A, 5, 1, Rational(72, 1, be)},
                                      {0x011B, 5, 1, Rational(72, 1, be)},
                                      {0x0128, 3, 1, Val16(3, be)},
                                      {0xA002, 4, 1, Val32(1000, be)},
                                      {0xA003, 4, 1, Val32(800, be)}},
                                     be);
  WriteText(dir / "src.jpg", JpegWithSegments({{0xE1, std::string("Exif\0\0", 6) + tiff}, {0xFE, "old"}}));
  j.SourceFile = dir / "src.jpg";
  j.Dpi = 300;
  j.Comment = "new comment";
  j.SaveWithMetadata(dir / "kept.jpg");
  ASSERT_TRUE(d.ReadMetadataFromFile(dir / "kept.jpg"));
  // 300 / 2.54 = 118.1102 is kept to thousandths as 118110/1000, in the source's byte order. Read
  // back, it is 118.11 * 2.54 = 299.9994, hence the tolerance below.
  EXPECT_EQ(d.ExifInfo->TagEntryByName("XResolution").Raw, Rational(118110, 1000, be));
  EXPECT_NEAR(ReadExifDpi(dir / "kept.jpg"), 300, 0.01);
  // The stored 1000 x 800 is replaced by the size of the picture being saved.
  EXPECT_EQ(d.ExifInfo->PixelWidth, 40);
  EXPECT_EQ(d.ExifInfo->PixelHeight, 30);
  EXPECT_EQ(d.CommentText(), "new comment");
  // Without a resolution the kept rationals stay; the source's comment too.
  j.Dpi = 0;
  j.Comment.clear();
  j.SaveWithMetadata(dir / "kept0.jpg");
  ASSERT_TRUE(d.ReadMetadataFromFile(dir / "kept0.jpg"));
  EXPECT_EQ(d.ExifInfo->TagEntryByName("XResolution").Raw, Rational(72, 1, be));
  EXPECT_EQ(d.CommentText(), "old");
  // Saving over the source itself keeps its metadata.
  j.SourceFile = dir / "kept0.jpg";
  // The metadata has to be read from the source before the target is replaced, since they are the
  // same file.
  j.SaveWithMetadata(dir / "kept0.jpg");
  ASSERT_TRUE(d.ReadMetadataFromFile(dir / "kept0.jpg"));
  EXPECT_EQ(d.CommentText(), "old");

  // A JPEG source without metadata: the comment-only form.
  WriteBytes(dir / "bare.jpg", EncodeJpeg(8, 8));
  // NewExif is still on, but it brings no new block for a JPEG source that has no metadata, unlike
  // for scan.png above. The file begins with a JFIF header again.
  j.SourceFile = dir / "bare.jpg";
  j.Comment = "only";
  j.SaveWithMetadata(dir / "fromBare.jpg");
  b = ReadFile(dir / "fromBare.jpg");
  EXPECT_EQ(b[3], 0xE0);
  ASSERT_TRUE(d.ReadMetadataFromFile(dir / "fromBare.jpg"));
  EXPECT_FALSE(d.HasExifSection());
  EXPECT_EQ(d.CommentText(), "only");
}

TEST(JpegSave, FailedEncodeKeepsTheOldFile) {
  const fs::path dir = Scratch();
  const fs::path f = dir / "keep.jpg";
  WriteBytes(f, EncodeJpeg(8, 8));
  const std::string before = FileText(f);
  TJpegImage2 empty;
  empty.KeepExif = true;
  // Source and target are the same file, so writing anything before the encoding has succeeded
  // would destroy the only copy.
  empty.SourceFile = f;
  EXPECT_THROW(empty.SaveWithMetadata(f), EJPEG);
  EXPECT_EQ(FileText(f), before);
  EXPECT_THROW(SaveJpegWithNewExif(empty, f, "c"), EJPEG);
  EXPECT_EQ(FileText(f), before);
  int files = 0;
  for (const auto& e : fs::directory_iterator(dir)) files += e.is_regular_file();
  EXPECT_EQ(files, 1);  // no temporary left behind
}

TEST_F(MetadataGlobals, QuestionsAboutAFile) {
  const fs::path dir = Scratch();
  // Big-endian orientation 6, camera and date; IPTC; a comment.
  const bool be = true;
  // The quotes around Canon and the control character in the model are there to be cleaned by
  // CameraInfoText. "EOS\x01" is closed before "10D" because the digits would otherwise join the
  // escape.
  const std::string tiff = TiffBlock({{0x010F, 2, 8, std::string("\"Canon\"\0", 8)},
                                      {0x0110, 2, 8, std::string("EOS\x01" "10D\0", 8)},
                                      {0x0112, 3, 1, Val16(6, be)},
                                      {0x0132, 2, 20, std::string("2004:01:02 03:04:05\0", 20)}},
                                     be);
  // One IPTC record: marker 1C, record 2, dataset 0x19 for a keyword, a length of 1 high byte
  // first, and the text "k".
  const std::string iptc = std::string("Photoshop 3.0\0", 14) + std::string("\x1C\x02\x19\x00\x01k", 6);
  WriteText(dir / "a.jpg", JpegWithSegments({{0xE1, std::string("Exif\0\0", 6) + tiff}, {0xED, iptc}, {0xFE, "cmt"}}));
  EXPECT_EQ(ReadExifOrientation(dir / "a.jpg"), 6);
  ExifDateTimeFormat = "yyyy-MM-dd HH:mm";
  std::string text;
  // The parts are joined by carriage returns, the quotes are dropped and the date takes the format
  // set above.
  CameraInfoText(dir / "a.jpg", text);
  // Control characters of a value text already show as ".".
  EXPECT_EQ(text, "Canon\rEOS.10D\r2004-01-02 03:04");
  bool hookCalled = false;
  MetadataHook = [&](const fs::path&, TimgData& data, bool e, bool i, bool c) {
    // Stays false unless the hook ran with all three flags set and already parsed EXIF data.
    hookCalled = e && i && c && data.HasExifSection();
  };
  bool hasExif = false, hasIptc = false;
  std::string comment;
  EXPECT_TRUE(ProbeFileMetadata(dir / "a.jpg", hasExif, hasIptc, comment));
  EXPECT_TRUE(hasExif && hasIptc);
  EXPECT_EQ(comment, "cmt");
  EXPECT_TRUE(hookCalled);
  MetadataHook = nullptr;

  // No EXIF: orientation 0; a comment alone is not "EXIF or IPTC".
  WriteText(dir / "b.jpg", JpegWithSegments({{0xFE, "just this"}}));
  EXPECT_EQ(ReadExifOrientation(dir / "b.jpg"), 0);
  EXPECT_FALSE(FileHasExifOrIptc(dir / "b.jpg"));
  EXPECT_FALSE(FileMetadataAndComment(dir / "b.jpg", comment));
  EXPECT_EQ(comment, "just this");
  EXPECT_TRUE(FileHasExifOrIptc(dir / "a.jpg"));
  EXPECT_FALSE(ProbeFileMetadata(dir / "missing.jpg", hasExif, hasIptc, comment));
}

TEST(JpegNames, SpaceCamelCase) {
  // A space goes between a small letter and a following capital. Capitals in a row stay together,
  // as in "ISOSpeed", and a capital in second place is not split off, so "xY" stays while "abcDef"
  // becomes "abc Def".
  for (auto [in, out] : {std::pair<std::string, std::string>{"ExposureTime", "Exposure Time"},
                         {"WhiteBalance", "White Balance"},
                         {"FNumber", "FNumber"},
                         {"ISOSpeed", "ISOSpeed"},
                         {"a", "a"},
                         {"", ""},
                         {"xY", "xY"},
                         {"abcDef", "abc Def"}})
    EXPECT_EQ(SpaceCamelCaseName(in), out) << in;
}
