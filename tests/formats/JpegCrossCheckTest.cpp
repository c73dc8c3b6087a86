// JPEG and metadata against independent tools: our decode equals Pillow's
// (the same libjpeg) at full size and at 1/8; tags written by exiftool and
// ImageMagick read as exiftool reads them; files we write read back in
// exiftool with the same tags and no warnings.
#include <gtest/gtest.h>

#include <sstream>

#include "formats/ExifUtils.h"
#include "formats/JpegTestSupport.h"
#include "formats/JpegUtils.h"
#include "formats/dEXIF.h"
#include "formats/dIPTC.h"

using namespace jpegtest;
namespace fs = std::filesystem;

namespace {

// A trailing newline adds no empty entry, but an empty line in the middle is kept, so each value
// stays at the position of its tag.
std::vector<std::string> Lines(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Several tags in one run, "-" for a missing one.
std::vector<std::string> ExifToolTags(const fs::path& file, const std::vector<std::string>& tags, bool numeric) {
  // -s3 prints bare values, one to a line in the order asked, and -f keeps a line for a tag that
  // is not there. Callers rely on this to index the result by the position in their own list.
  std::string cmd = "exiftool -s3 -f";
  if (numeric) cmd += " -n";
  for (const std::string& t : tags) cmd += " -" + t;
  return Lines(Capture(cmd + " " + Quote(file)));
}

// 157 and 93 are not multiples of 8 or 16, so the partly filled blocks at the right and bottom
// edges are compared too. The four files differ in what the decoder has to do: base takes Pillow's
// default chroma subsampling, s444 has none, prog arrives in several scans and grey has a single
// component.
const char* const kPillowFixtures = R"PY(
import sys
from PIL import Image
out = sys.argv[1]
w, h = 157, 93
im = Image.new('RGB', (w, h))
im.putdata([((x * 7 + y) % 256, (y * 5) % 256, (x * y) % 256) for y in range(h) for x in range(w)])
im.save(out + '/base.jpg', quality=85)
im.save(out + '/prog.jpg', quality=85, progressive=True)
im.save(out + '/s444.jpg', quality=95, subsampling=0)
im.convert('L').save(out + '/grey.jpg', quality=90)
)PY";

// Pillow's decode of each file as RGB bytes, at full size and at 1/8.
const char* const kPillowDecode = R"PY(
import sys, math
from PIL import Image
for name in sys.argv[1:]:
    im = Image.open(name); im.load()
    open(name + '.rgb', 'wb').write(im.convert('RGB').tobytes())
    im = Image.open(name)
    im.draft('RGB', (max(1, im.size[0] // 8), max(1, im.size[1] // 8)))
    im.load()
    open(name + '.8.rgb', 'wb').write(im.convert('RGB').tobytes())
    open(name + '.8.size', 'w').write('%d %d' % im.size)
)PY";

// A scan line holds blue, green, red, while Pillow writes red, green, blue, hence the swap. Rows
// are joined without any padding, as tobytes() does.
Bytes RgbOf(const TBitmap& b) {
  Bytes out;
  for (int y = 0; y < b.Height(); ++y) {
    const uint8_t* p = b.ScanLine(y);
    for (int x = 0; x < b.Width(); ++x, p += 3) out.insert(out.end(), {p[2], p[1], p[0]});
  }
  return out;
}

}  // namespace

TEST(JpegCrossCheck, PixelsEqualPillowAtFullSizeAndEighth) {
  if (!HavePillow()) GTEST_SKIP() << "Pillow (/usr/bin/python3 with PIL) not installed";
  const fs::path dir = Scratch();
  WriteText(dir / "make.py", kPillowFixtures);
  WriteText(dir / "decode.py", kPillowDecode);
  // The fixtures must exist before decode.py runs, since it opens every name it is given; a
  // failure here ends the test at once.
  ASSERT_EQ(RunQuiet("/usr/bin/python3 " + Quote(dir / "make.py") + " " + Quote(dir)), 0);
  // Our own encodings too (baseline, progressive, grey).
  WriteFile(dir / "ours.jpg", EncodeJpeg(203, 61));
  WriteFile(dir / "ours_prog.jpg", EncodeJpeg(203, 61, true));
  WriteFile(dir / "ours_grey.jpg", EncodeJpeg(99, 45, false, true));
  const std::vector<std::string> names = {"base", "prog", "s444", "grey", "ours", "ours_prog", "ours_grey"};
  std::string args;
  for (const auto& n : names) args += " " + Quote(dir / (n + ".jpg"));
  // One Python run decodes all seven files and leaves the .rgb, .8.rgb and .8.size files beside
  // each of them.
  ASSERT_EQ(RunQuiet("/usr/bin/python3 " + Quote(dir / "decode.py") + args), 0);
  for (const auto& n : names) {
    SCOPED_TRACE(n);
    TJPEGImage j;
    j.LoadFromFile(dir / (n + ".jpg"));
    EXPECT_EQ(RgbOf(j.Bitmap()), ReadFile(dir / (n + ".jpg.rgb")));
    TJPEGImage t;
    // Scale is set before the load, and the size and pixels asked for afterwards are the reduced
    // ones.
    t.Scale = TJPEGScale::jsEighth;
    t.LoadFromFile(dir / (n + ".jpg"));
    // The expected size comes from Pillow and is not worked out here, because libjpeg rounds a
    // reduced size up: 157 x 93 at 1/8 is 20 x 12, not 19 x 11. Comparing it apart from the pixels
    // tells a wrong size from wrong colours.
    const Bytes sz = ReadFile(dir / (n + ".jpg.8.size"));
    EXPECT_EQ(std::to_string(t.Width()) + " " + std::to_string(t.Height()), std::string(sz.begin(), sz.end()));
    EXPECT_EQ(RgbOf(t.Bitmap()), ReadFile(dir / (n + ".jpg.8.rgb")));
  }
}

TEST(JpegCrossCheck, CmykFromImageMagick) {
  if (!HavePillow() || !HaveConvert()) GTEST_SKIP() << "Pillow or ImageMagick not installed";
  const fs::path dir = Scratch();
  WriteFile(dir / "src.jpg", EncodeJpeg(64, 40, false, false, 98));
  ASSERT_EQ(RunQuiet("/usr/bin/convert " + Quote(dir / "src.jpg") + " -colorspace CMYK -quality 98 " +
                     Quote(dir / "cmyk.jpg")),
            0);
  TJPEGImage j;
  j.LoadFromFile(dir / "cmyk.jpg");
  // Four components prove that the file really is CMYK. Had convert written an ordinary colour
  // JPEG, the pixel check below would pass without testing the conversion.
  EXPECT_EQ(j.SourceComponents(), 4);
  TJPEGImage ref;
  ref.LoadFromFile(dir / "src.jpg");
  // The CMYK round trip is lossy; colours stay close to the source.
  int worst = 0;
  // Both bitmaps have the same channel order, so the rows can be compared byte by byte, 64 * 3 to
  // a row. The bytes are promoted to int before the subtraction, so a negative difference is not
  // wrapped.
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 64 * 3; ++x)
      worst = std::max(worst, std::abs(j.Bitmap().ScanLine(y)[x] - ref.Bitmap().ScanLine(y)[x]));
  EXPECT_LE(worst, 24);
}

TEST(JpegCrossCheck, TagsWrittenByExiftool) {
  if (!HaveExiftool()) GTEST_SKIP() << "exiftool not installed";
  const fs::path dir = Scratch();
  for (int orientation = 1; orientation <= 8; ++orientation) {
    // Even orientations are written big-endian and those above 4 in centimetres, so the eight
    // rounds meet each pairing of byte order and unit twice: 1 and 3 are II with inches, 6 and 8
    // are MM with cm.
    const bool be = orientation % 2 == 0;
    const bool cm = orientation > 4;
    SCOPED_TRACE("orientation " + std::to_string(orientation));
    const fs::path f = dir / ("o" + std::to_string(orientation) + ".jpg");
    WriteFile(f, EncodeJpeg(48, 32));
    // The # after Orientation makes exiftool take the raw number; without it the value would be
    // looked up as a printed description.
    ASSERT_EQ(RunQuiet("exiftool -overwrite_original -ExifByteOrder=" + std::string(be ? "MM" : "II") +
                       " -Orientation#=" + std::to_string(orientation) +
                       " -Make='Acme Optics' -Model='Cam 7' -Software='Tool 1.2'"
                       " -DateTimeOriginal='2021:03:04 05:06:07' -ModifyDate='2020:01:02 03:04:05'"
                       " -XResolution=240 -YResolution=240 -ResolutionUnit=" +
                       std::string(cm ? "cm" : "inches") + " -ExposureTime=0.004 -FNumber=2.8 -ISO=400 " + Quote(f)),
              0);
    // Numeric output is needed for the std::stod and std::stoi calls below: the exposure comes as
    // 0.004 and the unit as 2 or 3, not as "1/250" and "inches". The indexes into want follow this
    // list.
    const auto want = ExifToolTags(f, {"Make", "Model", "Software", "DateTimeOriginal", "ModifyDate", "XResolution",
                                       "ResolutionUnit", "ExposureTime", "FNumber", "ISO"},
                                   true);
    ASSERT_EQ(want.size(), 10u);
    TimgData d;
    ASSERT_TRUE(d.ReadMetadataFromFile(f));
    const TImageInfo& info = *d.ExifInfo;
    EXPECT_EQ(info.BigEndian, be);
    EXPECT_EQ(ReadExifOrientation(f), orientation);
    EXPECT_EQ(info.CameraMake, want[0]);
    EXPECT_EQ(info.CameraModel, want[1]);
    EXPECT_EQ(info.TagValueByName("Software"), want[2]);
    EXPECT_EQ(info.TagValueByName("DateTimeOriginal"), want[3]);
    // The two sides name some tags differently: exiftool's ModifyDate is DateTime here, and its
    // ISO is ISOSpeedRatings.
    EXPECT_EQ(info.TagValueByName("DateTime"), want[4]);
    // DateTime lies in the first directory and DateTimeOriginal in the Exif directory reached from
    // it, so the later date replaces the earlier one.
    EXPECT_EQ(info.DateTimeText, want[3]);  // read last
    EXPECT_DOUBLE_EQ(info.TagValueAsFloat("XResolution"), std::stod(want[5]));
    EXPECT_EQ(info.TagValueAsInteger("ResolutionUnit"), std::stoi(want[6]));
    EXPECT_DOUBLE_EQ(info.TagValueAsFloat("ExposureTime"), std::stod(want[7]));
    EXPECT_DOUBLE_EQ(info.TagValueAsFloat("FNumber"), std::stod(want[8]));
    EXPECT_EQ(info.TagValueByName("ISOSpeedRatings"), want[9]);
    // TagValueByName gives text made for display, where TagValueAsFloat above gives the bare
    // number: 2.8 becomes "F2.8" and 0.004 becomes "1/250 sec".
    EXPECT_EQ(info.TagValueByName("FNumber"), "F2.8");
    EXPECT_EQ(info.TagValueByName("ExposureTime"), "1/250 sec");
    // The result is per inch whatever the unit of the file: 240 per centimetre is 240 * 2.54 =
    // 609.6.
    EXPECT_NEAR(ReadExifDpi(f), cm ? 240 * 2.54 : 240, 1e-9);
  }
}

TEST(JpegCrossCheck, IptcWrittenByExiftool) {
  if (!HaveExiftool()) GTEST_SKIP() << "exiftool not installed";
  const fs::path dir = Scratch();
  const fs::path f = dir / "iptc.jpg";
  WriteFile(f, EncodeJpeg(16, 16));
  ASSERT_EQ(RunQuiet("exiftool -overwrite_original -IPTC:Keywords=alpha -IPTC:Keywords=beta -IPTC:Keywords=gamma"
                     " -IPTC:Caption-Abstract='A small caption' -IPTC:City=Paris -IPTC:By-line='Ann Author' " +
                     Quote(f)),
            0);
  const auto want = ExifToolTags(f, {"Keywords", "Caption-Abstract", "City", "By-line"}, false);
  ASSERT_EQ(want.size(), 4u);
  TimgData d;
  ASSERT_TRUE(d.ReadMetadataFromFile(f));
  ASSERT_TRUE(d.IptcInfo);
  d.IptcInfo->ParseOwnerSection();
  std::string keywords = want[0];  // exiftool lists them "alpha, beta, gamma"
  // RecordValue joins repeated keywords with a bare comma. Each pass removes one space, so the
  // loop ends with "alpha,beta,gamma".
  for (size_t p; (p = keywords.find(", ")) != std::string::npos;) keywords.replace(p, 2, ",");
  EXPECT_EQ(d.IptcInfo->RecordValue("Keywords", ""), keywords);
  EXPECT_EQ(d.IptcInfo->RecordValue("ImageCaption", ""), want[1]);
  EXPECT_EQ(d.IptcInfo->RecordValue("City", ""), want[2]);
  EXPECT_EQ(d.IptcInfo->RecordValue("ByLine", ""), want[3]);
  // Only IPTC tags were written to this file, so IPTC without EXIF is enough for a yes.
  EXPECT_TRUE(FileHasExifOrIptc(f));
}

TEST(JpegCrossCheck, DensityAndCommentWrittenByImageMagick) {
  if (!HaveConvert()) GTEST_SKIP() << "ImageMagick not installed";
  const fs::path dir = Scratch();
  const fs::path f = dir / "im.jpg";
  ASSERT_EQ(RunQuiet("/usr/bin/convert -size 64x48 gradient:red-blue -units PixelsPerCentimeter -density 118"
                     " -set comment 'Made by IM' " +
                     Quote(f)),
            0);
  // 118 dots per centimetre times 2.54 is 299.72 per inch; the value is not rounded to 300.
  EXPECT_NEAR(ReadJpegDpi(f), 299.72, 1e-9);
  std::string comment;
  // False means neither EXIF nor IPTC, yet the comment is still filled in.
  EXPECT_FALSE(FileMetadataAndComment(f, comment));
  EXPECT_EQ(comment, "Made by IM");
  int w, h;
  ReadJpegSize(f, w, h);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 48);
}

TEST(JpegCrossCheck, OurFilesReadBackInExiftool) {
  if (!HaveExiftool()) GTEST_SKIP() << "exiftool not installed";
  const fs::path dir = Scratch();
  const double savedDpi = ExifDpi;
  const std::string savedSoftware = ExifSoftware;
  const int32_t savedDate = ExifFileDate;
  ExifSoftware = "Brindlewick 7";
  // A DOS date and time, the date in the high 16 bits: 12999 = 25 * 512 + 6 * 32 + 7, which is 25
  // years after 1980, month 6, day 7.
  ExifFileDate = (12999 << 16) | 16677;

  TJpegImage2 j;
  j.Assign(TestPicture(120, 80));
  // A new minimal block.
  j.KeepExif = j.NewExif = true;
  j.SourceFile = dir / "scan.png";
  j.Dpi = 150;
  j.Comment = "new block";
  j.SaveWithMetadata(dir / "new.jpg");
  EXPECT_EQ(ExifToolWarnings(dir / "new.jpg"), "");
  EXPECT_EQ(ExifToolTags(dir / "new.jpg",
                         {"Orientation", "XResolution", "YResolution", "ResolutionUnit", "Software", "ModifyDate",
                          "ExifVersion", "ExifImageWidth", "ExifImageHeight", "Comment", "ImageWidth"},
                         true),
            std::vector<std::string>(
                {"1", "150", "150", "2", "Brindlewick 7", "2005:06:07 08:09:10", "0210", "120", "80", "new block", "120"}));

  // A kept source: exiftool's EXIF (in centimetres) and IPTC, then our save
  // of a smaller image at 300 dpi with a new comment.
  const fs::path src = dir / "src.jpg";
  WriteFile(src, EncodeJpeg(400, 300));
  // Removing the JFIF header leaves the EXIF block as the only place with a resolution. The 400 x
  // 300 stored here must become 120 x 80 in the saved file.
  ASSERT_EQ(RunQuiet("exiftool -overwrite_original -JFIF:all= -Make=Acme -XResolution=72 -YResolution=72"
                     " -ResolutionUnit=cm -ExifImageWidth=400 -ExifImageHeight=300 -IPTC:Keywords=one"
                     " -IPTC:Keywords=two -Comment=old " +
                     Quote(src)),
            0);
  // NewExif is still true, but this source is a JPEG with metadata of its own, so that block is
  // kept and updated instead of a new one being made; Make and the keywords below show it.
  j.SourceFile = src;
  j.Dpi = 300;
  j.Comment = "kept block";
  j.SaveWithMetadata(dir / "kept.jpg");
  EXPECT_EQ(ExifToolWarnings(dir / "kept.jpg"), "");
  EXPECT_EQ(ExifToolTags(dir / "kept.jpg",
                         {"Make", "ResolutionUnit", "ExifImageWidth", "ExifImageHeight", "Keywords", "Comment", "ImageWidth"},
                         true),
            std::vector<std::string>({"Acme", "3", "120", "80", "one, two", "kept block", "120"}));
  // The unit stays centimetres, so 300 dpi is stored as about 118.11. The tolerance allows for a
  // fraction kept to thousandths.
  EXPECT_NEAR(std::stod(ExifTool(dir / "kept.jpg", "XResolution", true)), 300 / 2.54, 1e-3);

  // A comment only.
  j.KeepExif = false;
  // With KeepExif off, the source file and NewExif that are still set from above no longer count.
  j.Comment = "only a comment";
  j.Dpi = 96;
  j.SaveWithMetadata(dir / "c.jpg");
  EXPECT_EQ(ExifToolWarnings(dir / "c.jpg"), "");
  // The unit now comes from the JFIF header, where 1 means inches; in EXIF inches are 2.
  EXPECT_EQ(ExifToolTags(dir / "c.jpg", {"Comment", "XResolution", "ResolutionUnit", "JFIFVersion"}, true),
            std::vector<std::string>({"only a comment", "96", "1", "1 2"}));

  ExifDpi = savedDpi;
  ExifSoftware = savedSoftware;
  ExifFileDate = savedDate;
}
