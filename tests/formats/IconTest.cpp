// Icons: depth classes, the directory we write, hostile files, and files
// that ImageMagick and Pillow write and read.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "formats/BitmapConversions.h"
#include "formats/IconImage.h"
#include "formats/PngTestSupport.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Stream.h"

using namespace pngtest;
namespace fs = std::filesystem;

namespace {

// Little-endian reads without bounds checks: the caller must know that the bytes exist.
uint16_t U16(const Bytes& b, size_t at) { return uint16_t(b[at] | (b[at + 1] << 8)); }
uint32_t U32(const Bytes& b, size_t at) { return uint32_t(U16(b, at)) | (uint32_t(U16(b, at + 2)) << 16); }

// An opaque 24-bit icon of Size x Size whose pixels cycle through Colors.
TIcon OpaqueIcon(int Size, const std::vector<TColor>& Colors) {
  TBitmap picture(Size, Size, TPixelFormat::pf24bit);
  // Colours are laid out by running index, y * Size + x modulo the count, and the tests below
  // repeat this formula to work out the expected pixel. All colours occur only if Size * Size is
  // at least their number.
  for (int y = 0; y < Size; ++y)
    for (int x = 0; x < Size; ++x) picture.SetPixelColor(x, y, Colors[size_t(y * Size + x) % Colors.size()]);
  return GraphicToIconHandle(picture, Size);
}

// Forces the given depth class instead of deriving it from the icon, so one icon can be written at
// several depths.
Bytes Written(const TIcon& Icon, int DepthClass) {
  TMemoryStream s;
  WriteIconFile(s, Icon, DepthClass);
  return Bytes(s.Memory(), s.Memory() + s.Size());
}

TIcon ReadBack(const Bytes& File) {
  TMemoryStream s(File);
  return ReadIconHandle(s);
}

// Packed with red in the low byte, as RGB() does. The number matters: twelve of these colours
// still fall in class 0, and the tests add a thirteenth to leave it.
const std::vector<TColor> kTwelveVga = {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080,
                                        0x808000, 0x808080, 0xC0C0C0, 0x0000FF, 0x00FF00, 0x00FFFF};

}  // namespace

TEST(IconDepthClass, ClassesZeroToThree) {
  EXPECT_EQ(IconDepthClass(OpaqueIcon(32, kTwelveVga)), 0);
  // Differs from the case before by this one colour, which is enough to move the icon to class 1.
  std::vector<TColor> thirteen = kTwelveVga;
  thirteen.push_back(0x123456);
  EXPECT_EQ(IconDepthClass(OpaqueIcon(32, thirteen)), 1);
  // The multiples of 97 are all different, and 32 * 32 = 1024 pixels hold all 300 of them: more
  // than the 256 an 8-bit table can carry, hence class 2.
  std::vector<TColor> many;
  for (int i = 0; i < 300; ++i) many.push_back(TColor(i * 97));
  EXPECT_EQ(IconDepthClass(OpaqueIcon(32, many)), 2);
  // All transparent.
  TBitmap keyed(8, 8, TPixelFormat::pf24bit);
  // With every pixel keyed out there is no visible colour to count, yet the result is class 2 and
  // not the smallest depth.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) keyed.SetPixelColor(x, y, KeyColor);
  keyed.SetTransparentColor(KeyColor);
  keyed.SetTransparent(true);
  EXPECT_EQ(IconDepthClass(GraphicToIconHandle(keyed, 8)), 2);
  // Any non-zero alpha.
  TBitmap argb(4, 4, TPixelFormat::pf32bit);
  // Alpha has to start at 0 everywhere, so that the single byte set next, the alpha of pixel (1,
  // 2), decides the class alone. A value of 1 is enough.
  std::memset(argb.Bits(), 0, size_t(argb.ImageSize()));
  argb.ScanLine(2)[4 * 1 + 3] = 1;
  EXPECT_EQ(IconDepthClass(*IconFrom32(argb, 4)), 3);
}

TEST(IconFile, DirectoryFieldsAndDepthPerClass) {
  // What a depth class must produce: bits per pixel, the directory's one-byte colour count, and
  // the entries in the colour table. 256 does not fit in that byte, so the 8-bit case stores 0, as
  // do the depths without a table.
  struct TCase {
    int depthClass, bpp, colorCount, tableEntries;
  };
  const TIcon icon = OpaqueIcon(16, kTwelveVga);
  for (const TCase& c : {TCase{0, 4, 16, 16}, TCase{1, 8, 0, 256}, TCase{2, 24, 0, 0}, TCase{3, 32, 0, 0}}) {
    SCOPED_TRACE(c.depthClass);
    const Bytes f = Written(icon, c.depthClass);
    EXPECT_EQ(U16(f, 0), 0);
    EXPECT_EQ(U16(f, 2), 1);
    EXPECT_EQ(U16(f, 4), 1);
    EXPECT_EQ(f[6], 16);
    EXPECT_EQ(f[7], 16);
    EXPECT_EQ(f[8], c.colorCount);
    EXPECT_EQ(f[9], 0);             // reserved
    EXPECT_EQ(U16(f, 10), 1);       // planes
    EXPECT_EQ(U16(f, 12), c.bpp);   // bits per pixel
    // The directory takes 6 bytes and its single entry 16, so the image starts at 22 and fills the
    // rest of the file.
    EXPECT_EQ(U32(f, 14), f.size() - 22);
    EXPECT_EQ(U32(f, 18), 22u);
    EXPECT_EQ(U32(f, 22 + 8), 32u);  // the header's height covers colour rows and mask
    // A mask row is 16 bits, padded to 4 bytes. For class 1 the file is 22 + 40 + 1024 + 256 + 64
    // = 1406 bytes; for class 0 it is 22 + 40 + 64 + 128 + 64 = 318.
    const size_t rows = size_t(BytesPerScanline(16, c.bpp)) * 16, mask = 4 * 16;
    EXPECT_EQ(f.size(), 22 + 40 + size_t(c.tableEntries) * 4 + rows + mask);
    // Every depth reads back to the same colours.
    TBitmap back;
    IconToBitmap(ReadBack(f), back);
    // The mask drops the top byte of the colour value, leaving the three channels to compare.
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) ASSERT_EQ(back.GetPixelColor(x, y) & 0xFFFFFF, kTwelveVga[size_t(y * 16 + x) % 12]);
  }
}

TEST(IconFile, EightBitIconsKeepTheirOwnColours) {
  std::vector<TColor> colors;
  // Red alone makes the 200 colours distinct. They come back exactly, which a fixed palette could
  // not promise: the file must carry a table built from the icon itself.
  for (int i = 0; i < 200; ++i) colors.push_back(RGB(i, 255 - i, (i * 7) & 255));
  const TIcon icon = OpaqueIcon(32, colors);
  ASSERT_EQ(IconDepthClass(icon), 1);
  TBitmap back;
  IconToBitmap(ReadBack(Written(icon, 1)), back);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) ASSERT_EQ(back.GetPixelColor(x, y) & 0xFFFFFF, colors[size_t(y * 32 + x) % 200]);
}

TEST(IconFile, PictureIsCentredAndKeyedPixelsMasked) {
  // The icon is squared to the longer side, 48. The 16 spare rows are split evenly, so the picture
  // occupies rows 8 to 39, and rows 7 and 40 are the nearest padding.
  TBitmap picture(48, 32, TPixelFormat::pf24bit);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 48; ++x) picture.SetPixelColor(x, y, x == 0 && y == 0 ? KeyColor : clRed);
  picture.SetTransparentColor(KeyColor);
  picture.SetTransparent(true);
  TIconImage image;
  image.Assign(picture);
  TMemoryStream s;
  image.SaveToStream(s);
  s.SetPosition(0);
  TIconImage back;
  back.LoadFromStream(s);
  ASSERT_EQ(back.Width(), 48);
  ASSERT_EQ(back.Height(), 48);
  EXPECT_TRUE(back.Transparent());
  EXPECT_EQ(back.GetPixelColor(0, 7), KeyColor);   // above the picture
  EXPECT_EQ(back.GetPixelColor(0, 8), KeyColor);   // the picture's own key pixel
  EXPECT_EQ(back.GetPixelColor(1, 8), clRed);
  EXPECT_EQ(back.GetPixelColor(47, 39), clRed);
  EXPECT_EQ(back.GetPixelColor(47, 40), KeyColor);
}

TEST(IconFile, Alpha32RoundTripsAndNonSquareIsRefused) {
  TBitmap argb(8, 8, TPixelFormat::pf32bit);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      uint8_t* p = argb.ScanLine(y) + 4 * x;
      // Alpha is x * 32 + y, different for each pixel and at most 231. Only pixel (0, 0) is fully
      // transparent, and its red of 7 must survive as well, since whole rows are compared byte by
      // byte below.
      p[0] = uint8_t(x * 30), p[1] = uint8_t(y * 30), p[2] = 7, p[3] = uint8_t(x * 32 + y);
    }
  TIconImage image;
  image.Assign(argb);
  // Class 3 writes 32 bits per pixel, which is what lets partial alpha through; the reader must
  // report the same class.
  image.DepthClass = 3;
  TMemoryStream s;
  image.SaveToStream(s);
  s.SetPosition(0);
  TIconImage back;
  back.LoadFromStream(s);
  EXPECT_EQ(back.DepthClass, 3);
  ASSERT_EQ(back.PixelFormat(), TPixelFormat::pf32bit);
  for (int y = 0; y < 8; ++y) ASSERT_EQ(std::memcmp(back.ScanLine(y), argb.ScanLine(y), 32), 0);

  TIconImage wide;
  // Unlike the 24-bit picture above, which is centred in a square, a non-square 32-bit one is
  // refused, and only on saving: Assign accepts it.
  wide.Assign(TBitmap(8, 4, TPixelFormat::pf32bit));
  TMemoryStream t;
  EXPECT_THROW(wide.SaveToStream(t), EInvalidGraphic);
}

TEST(IconFile, HostileFilesRaiseInvalidData) {
  // An 8-bit icon of 1406 bytes: directory at 0, its entry at 6, the 40-byte header at 22, the
  // colour table at 62, colour rows at 1086 and the mask at 1342. The offsets patched below refer
  // to this layout.
  const Bytes good = Written(OpaqueIcon(16, kTwelveVga), 1);
  // Overwrites a little-endian field of the given width in a fresh copy, so each case carries a
  // single defect. at() throws if an offset lies outside the file.
  auto patched = [&](size_t at, uint32_t v, int bytes) {
    Bytes b = good;
    for (int i = 0; i < bytes; ++i) b.at(at + size_t(i)) = uint8_t(v >> (8 * i));
    return b;
  };
  // Each entry breaks one field or length. The last one keeps the full table but only 10 of the
  // 256 bytes of colour rows.
  const std::vector<Bytes> bad = {
      Bytes(good.begin(), good.begin() + 5),                    // short directory
      patched(2, 2, 2),                                         // a cursor
      patched(4, 0, 2),                                         // no entries
      patched(4, 60000, 2),                                     // entries past the end
      patched(14, 0x7FFFFFFF, 4),                               // size past the end
      patched(18, 0xFFFFFFF0, 4),                               // offset past the end
      patched(18, 2, 4),                                        // offset inside the directory
      patched(22 + 4, 0x40000000, 4),                           // huge width
      patched(22 + 8, 0, 4),                                    // no height
      patched(22 + 14, 7, 2),                                   // odd depth
      Bytes(good.begin(), good.begin() + 22 + 40 + 1024 + 10),  // truncated colour rows
  };
  for (size_t i = 0; i < bad.size(); ++i) {
    SCOPED_TRACE(i);
    TMemoryStream s(bad[i]);
    EXPECT_THROW(ReadIconHandle(s), EInvalidGraphic);
  }
  // Every truncation gives an error or an icon, never a crash.
  for (size_t n = 0; n < good.size(); n += 7) {
    TMemoryStream s(Bytes(good.begin(), good.begin() + ptrdiff_t(n)));
    // Either outcome passes, but an exception not derived from Exception escapes the handler and
    // fails the test.
    try {
      ReadIconHandle(s);
    } catch (const Exception&) {
    }
  }
}

// ---------------------------------------------------------------- cross-checks

namespace {

// Pillow's RGBA pixels of every file named.
const char* const kExportIco = R"PY(
import sys
from PIL import Image
for name in sys.argv[1:]:
    im = Image.open(name)
    im.load()
    open(name + '.rgba', 'wb').write(im.convert('RGBA').tobytes())
    open(name + '.size', 'w').write('%d %d' % im.size)
)PY";

// The fixed seed makes the random picture the same on each run. Alpha is either 0 or 255, and the
// same pixels are saved twice, once as a PNG entry and once as a BMP entry, to reach both ways an
// icon stores its image.
const char* const kMakeIcons = R"PY(
import random, sys
from PIL import Image
out = sys.argv[1]
random.seed(3)
w = 32
px = [(random.randrange(256), random.randrange(256), random.randrange(256), random.choice((0, 255))) for _ in range(w * w)]
im = Image.new('RGBA', (w, w)); im.putdata(px); im.save(out + '/pil_png.ico', sizes=[(w, w)])
im.save(out + '/pil_bmp32.ico', sizes=[(w, w)], bitmap_format='bmp')
)PY";

// Expects args to be quoted already. A failing assertion returns from this function only; the
// calling test carries on.
void RunPython(const std::string& script, const fs::path& dir, const std::string& args) {
  const fs::path py = dir / "script.py";
  // The temporary stream is closed at the end of this statement, so the script is complete on disk
  // before Python starts.
  std::ofstream(py) << script;
  ASSERT_EQ(RunQuiet("/usr/bin/python3 " + Quote(py) + " " + args), 0);
}

// Our reading of File against Pillow's: colour of every opaque pixel, and
// transparency where Pillow's alpha is 0.
void ExpectSameAsPillow(const fs::path& File) {
  SCOPED_TRACE(File.filename().string());
  TIconImage ours;
  ours.LoadFromFile(File);
  // Written by kExportIco, which must have run on this file first. The size check that follows
  // guards the indexing in the loop.
  const Bytes rgba = ReadFile(File.string() + ".rgba");
  ASSERT_EQ(rgba.size(), size_t(ours.Width()) * size_t(ours.Height()) * 4);
  for (int y = 0; y < ours.Height(); ++y)
    for (int x = 0; x < ours.Width(); ++x) {
      const uint8_t* p = &rgba[(size_t(y) * size_t(ours.Width()) + size_t(x)) * 4];
      if (ours.PixelFormat() == TPixelFormat::pf32bit) {
        // Our 32-bit rows are ordered blue, green, red, alpha; Pillow's bytes are red first.
        // Colour is not compared where alpha is 0, as it is invisible there and the two readers
        // may differ.
        const uint8_t* q = ours.ScanLine(y) + 4 * x;
        ASSERT_EQ(q[3], p[3]);
        if (p[3] != 0) {
          ASSERT_EQ(RGB(q[2], q[1], q[0]), RGB(p[0], p[1], p[2])) << x << "," << y;
        }
      } else if (p[3] == 0) {
        // Below 32 bits there is no alpha channel, so transparency shows up as the key colour.
        ASSERT_EQ(ours.GetPixelColor(x, y), KeyColor);
      } else {
        ASSERT_EQ(ours.GetPixelColor(x, y) & 0xFFFFFF, RGB(p[0], p[1], p[2])) << x << "," << y;
      }
    }
}

}  // namespace

TEST(IconCrossCheck, IconsOfImageMagickAndPillowReadAsPillowReadsThem) {
  if (!HavePillow()) GTEST_SKIP() << "Pillow is not installed";
  const fs::path dir = OutputDir("IconCrossCheckIn");
  RunPython(kMakeIcons, dir, Quote(dir));
  std::vector<fs::path> files = {dir / "pil_png.ico", dir / "pil_bmp32.ico"};
  // ImageMagick is optional: without it the test still covers the two Pillow files.
  if (HaveConvert()) {
    // ImageMagick's palette, 24-bit and 32-bit entries from small sources.
    ASSERT_EQ(RunQuiet("/usr/bin/convert -size 16x16 xc:red -fill blue -draw 'rectangle 2,2 9,9' -type Palette "
                       "-colors 8 BMP3:" + Quote(dir / "src8.bmp")), 0);
    ASSERT_EQ(RunQuiet("/usr/bin/convert " + Quote(dir / "src8.bmp") + " -define icon:auto-resize=16 " +
                       Quote(dir / "im_8.ico")), 0);
    ASSERT_EQ(RunQuiet("/usr/bin/convert -size 16x16 gradient:red-blue -define icon:auto-resize=16 " +
                       Quote(dir / "im_24.ico")), 0);
    // Runs from fully transparent to solid green, which brings in the partial alpha that the
    // Pillow icons lack.
    ASSERT_EQ(RunQuiet("/usr/bin/convert -size 48x48 gradient:none-green -define icon:auto-resize=48 " +
                       Quote(dir / "im_alpha.ico")), 0);
    files.insert(files.end(), {dir / "im_8.ico", dir / "im_24.ico", dir / "im_alpha.ico"});
  }
  std::string args;
  for (const fs::path& f : files) args += " " + Quote(f);
  // One Python run exports all files; it has to come before the comparisons, which read its .rgba
  // output.
  RunPython(kExportIco, dir, args);
  for (const fs::path& f : files) ExpectSameAsPillow(f);
}

TEST(IconCrossCheck, OurIconsReadBackInPillowAndImageMagick) {
  if (!HavePillow()) GTEST_SKIP() << "Pillow is not installed";
  const fs::path dir = OutputDir("IconCrossCheckOut");
  std::vector<TColor> colors;
  // The mask applies to the product, (i * i) & 255. With 100 colours the set still fits the 8-bit
  // table used for class 1.
  for (int i = 0; i < 100; ++i) colors.push_back(RGB(i * 2, 200 - i, i * i & 255));
  std::vector<std::pair<fs::path, TIcon>> icons = {{dir / "c0.ico", OpaqueIcon(16, kTwelveVga)},
                                                   {dir / "c1.ico", OpaqueIcon(32, colors)},
                                                   {dir / "c2.ico", OpaqueIcon(24, colors)}};
  // Paired with the icons by index. Class 3 is left out, so all pixels are opaque and the alpha
  // checked below must be 255.
  const int classes[] = {0, 1, 2};
  std::string args;
  for (size_t i = 0; i < icons.size(); ++i) {
    SaveIconToFile(icons[i].first, icons[i].second, classes[i]);
    args += " " + Quote(icons[i].first);
  }
  RunPython(kExportIco, dir, args);
  for (const auto& [file, icon] : icons) {
    SCOPED_TRACE(file.filename().string());
    const Bytes rgba = ReadFile(file.string() + ".rgba");
    ASSERT_EQ(rgba.size(), size_t(icon.Width()) * size_t(icon.Height()) * 4);
    for (int y = 0; y < icon.Height(); ++y)
      for (int x = 0; x < icon.Width(); ++x) {
        const uint8_t* p = &rgba[(size_t(y) * size_t(icon.Width()) + size_t(x)) * 4];
        ASSERT_EQ(RGB(p[0], p[1], p[2]), icon.Color.GetPixelColor(x, y) & 0xFFFFFF);
        ASSERT_EQ(p[3], 255);
      }
    // The second opinion goes through PNG: ImageMagick converts our icon, and our own PNG decoder
    // supplies the pixels to compare.
    if (HaveConvert()) {
      const fs::path png = file.string() + ".im.png";
      ASSERT_EQ(RunQuiet("/usr/bin/convert " + Quote(file) + " " + Quote(png)), 0);
      TPNGObject decoded;
      Load(decoded, ReadFile(png));
      TBitmap b;
      decoded.AssignTo(b);
      for (int y = 0; y < icon.Height(); ++y)
        for (int x = 0; x < icon.Width(); ++x)
          ASSERT_EQ(b.GetPixelColor(x, y) & 0xFFFFFF, icon.Color.GetPixelColor(x, y) & 0xFFFFFF);
    }
  }
}
