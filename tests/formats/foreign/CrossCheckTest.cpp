// The readers against independent tools: Targa, SGI and portable-map files
// written by Pillow, ImageMagick and netpbm decode to the pixels Pillow
// reads from them, and the Targa files we write read back identically in
// Pillow and ImageMagick. Each test skips when its tools are missing.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "formats/foreign/ForeignFormats.h"
#include "formats/foreign/ForeignTestSupport.h"
#include "formats/foreign/TargaGraphic.h"

using namespace foreigntest;
namespace fs = std::filesystem;

namespace {

// Sources with runs and noise (so packed files have both packet kinds),
// odd sizes; then every writer's files and, beside each, the RGBA bytes
// Pillow reads from it (or from an exact 8-bit equivalent) as name.ref.
const char* const kMakeFixtures = R"PY(
import os, random, subprocess, sys
from PIL import Image
out = sys.argv[1]
have_im = sys.argv[2] == '1'
have_nb = sys.argv[3] == '1'
random.seed(5)
w, h = 37, 23
def px(x, y):
    if (x // 6 + y // 4) % 2:
        return (200, 40, 90, 255)
    v = random.randrange(256)
    return (v, 255 - v, random.randrange(256), random.randrange(256))
rgba = Image.new('RGBA', (w, h)); rgba.putdata([px(x, y) for y in range(h) for x in range(w)])
rgb = rgba.convert('RGB'); grey = rgba.convert('L'); pal = rgb.quantize(200)
P = lambda n: os.path.join(out, n)
rgba.save(P('src_rgba.png')); rgb.save(P('src_rgb.png')); grey.save(P('src_grey.png')); pal.save(P('src_pal.png'))
def ref(name, frm=None):
    im = Image.open(P(frm or name)); im.load()
    open(P(name) + '.ref', 'wb').write(im.convert('RGBA').tobytes())
def sh(cmd): subprocess.run(cmd, shell=True, check=True, cwd=out)
files = []
for mode, im in (('L', grey), ('P', pal), ('RGB', rgb), ('RGBA', rgba)):
    for rle in (False, True):
        for orient in (-1, 1):
            n = 'pil_%s_%s_%s.tga' % (mode, 'rle' if rle else 'raw', 'top' if orient > 0 else 'bot')
            im.save(P(n), rle=rle, orientation=orient); files.append(n)
for mode, im in (('L', grey), ('RGB', rgb), ('RGBA', rgba)):
    n = 'pil_%s.sgi' % mode; im.save(P(n)); files.append(n)
grey.save(P('pil.pgm')); rgb.save(P('pil.ppm')); files += ['pil.pgm', 'pil.ppm']
if have_im:
    for kind, src in (('Grayscale', 'src_grey.png'), ('Palette', 'src_pal.png'), ('TrueColor', 'src_rgb.png'), ('TrueColorAlpha', 'src_rgba.png')):
        for comp in ('None', 'RLE'):
            n = 'im_%s_%s.tga' % (kind, comp); sh("convert %s -type %s -compress %s %s" % (src, kind, comp, n)); files.append(n)
        if kind != 'Palette':
            for comp in ('None', 'RLE'):
                for depth in (8, 16):
                    n = 'im_%s_%s_%d.sgi' % (kind, comp, depth)
                    sh("convert %s -type %s -depth %d -compress %s %s" % (src, kind, depth, comp, n))
                    files.append((n, src))
if have_nb:
    sh("pngtopnm src_rgb.png > nb.ppm && pngtopnm src_grey.png > nb.pgm && pngtopnm src_pal.png > nbpal.ppm")
    for opt in ('-rgb', '-rgb -norle', '-cmap', '-cmap -norle'):
        src = 'nbpal.ppm' if opt.startswith('-cmap') else 'nb.ppm'
        n = 'nb_%s.tga' % opt.replace(' ', '').replace('-', '_'); sh("pamtotga %s %s > %s" % (opt, src, n)); files.append(n)
    for opt in ('', '-verbatim'):
        for src in ('nb.ppm', 'nb.pgm'):
            n = 'nb%s_%s.sgi' % (opt.replace('-', '_'), src[3:]); sh("pnmtosgi %s %s > %s" % (opt, src, n)); files.append(n)
    for src in ('nb.ppm', 'nb.pgm'):
        ext = src[3:]
        for depth in (15, 255, 65535):
            raw = 'nb_%d.%s' % (depth, ext); plain = 'nb_%d_plain.%s' % (depth, ext)
            sh("pnmdepth %d %s > %s && pnmtoplainpnm %s > %s" % (depth, src, raw, raw, plain))
            # The 8-bit equivalent: exact for these maxima (15 x 17, v x 257).
            sh("pnmdepth 255 %s > back_%s" % (raw, raw))
            files += [(raw, 'back_' + raw), (plain, 'back_' + raw)]
    sh("pamthreshold -simple nb.pgm | pamtopnm > nb.pbm && pnmtoplainpnm nb.pbm > nb_plain.pbm")
    files += ['nb.pbm', ('nb_plain.pbm', 'nb.pbm')]
# Headers laid out by hand: numbers on the magic's line, and comments.
data = rgb.tobytes()
open(P('oneline.ppm'), 'wb').write(b'P6 37 23 255\n' + data); files.append(('oneline.ppm', 'pil.ppm'))
open(P('comments.ppm'), 'wb').write(b'P6\n# one\n# two\n37\n# three\n 23 255\n' + data); files.append(('comments.ppm', 'pil.ppm'))
with open(P('list.txt'), 'w') as f:
    for item in files:
        name, frm = (item, None) if isinstance(item, str) else item
        ref(name, frm)
        f.write(name + '\n')
)PY";

// What Pillow and ImageMagick read from our files, as RGBA bytes.
const char* const kReadBack = R"PY(
import sys
from PIL import Image
for name in sys.argv[1:]:
    im = Image.open(name); im.load()
    open(name + '.pil', 'wb').write(im.convert('RGBA').tobytes())
)PY";

// Each test makes the fixtures in a folder of its own (CTest runs the tests
// of a suite in parallel processes).
class ForeignCrossCheck : public ::testing::Test {
 protected:
  // Builds the fixtures by running the Python script in a folder named after the current test.
  // Without Pillow it returns early with made_ still false, so a test has to ask HavePillow()
  // before it asserts made_; otherwise a missing tool would count as a failure instead of a skip.
  void SetUp() override {
    if (!HavePillow()) return;
    dir_ = OutputDir(std::string("crosscheck_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // The byte range ends at strlen, so the terminating NUL of the literal does not reach the
    // script file.
    WriteFile(dir_ / "make.py", Bytes(kMakeFixtures, kMakeFixtures + std::strlen(kMakeFixtures)));
    // One switch covers the whole netpbm group: if any of these four tools is absent, the script
    // makes none of its files.
    const bool nb = HaveTool("pamtotga") && HaveTool("pnmtosgi") && HaveTool("pnmdepth") && HaveTool("pamthreshold");
    // The argument order must match the script's sys.argv: folder, ImageMagick switch, netpbm
    // switch. The script runs its shell commands with check=True, so one failing converter ends it
    // with a non-zero code and made_ stays false, even if many files were already written.
    made_ = RunQuiet("/usr/bin/python3 " + Quote(dir_ / "make.py") + " " + Quote(dir_) + " " +
                     (HaveConvert() ? "1" : "0") + " " + (nb ? "1" : "0")) == 0;
  }
  fs::path dir_;
  // True only after the script has run to its end, which is also when list.txt and the .ref files
  // are complete.
  bool made_ = false;
};

// Walks list.txt, where the script put one file name per line, and compares our decoding with the
// .ref bytes beside each file. For some names the reference was read from an equivalent file:
// oneline.ppm, for example, is compared with the pixels of pil.ppm.
TEST_F(ForeignCrossCheck, FilesOfOtherWritersDecodeAsPillowReadsThem) {
  if (!HavePillow()) GTEST_SKIP() << "Pillow (/usr/bin/python3 with PIL) is not installed";
  ASSERT_TRUE(made_) << "the fixture script failed";
  if (!HaveConvert()) std::cout << "ImageMagick missing: its files are not checked\n";
  if (!HaveTool("pamtotga")) std::cout << "netpbm missing: its files are not checked\n";
  std::ifstream list(dir_ / "list.txt");
  std::string name;
  int checked = 0;
  while (std::getline(list, name)) {
    // The reader is picked by the extension, passed with its dot, such as ".tga". A null reader
    // ends the test, since the next step would dereference it.
    auto reader = CreateForeignGraphic(fs::path(name).extension().string());
    ASSERT_NE(reader, nullptr) << name;
    // Catching per file lets a reader's refusal be reported under the file's name while the rest
    // of the list is still checked.
    try {
      reader->LoadFromFile(dir_ / name);
    } catch (const Exception& e) {
      ADD_FAILURE() << name << ": " << e.what();
      continue;
    }
    Bytes ours = Rgba(*reader);
    const Bytes ref = ReadFile(dir_ / (name + ".ref"));
    // Pillow reports no alpha for 24-bit and indexed images; neither do we.
    EXPECT_EQ(ours.size(), ref.size()) << name;
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing both buffers, which hold 37 * 23
    // * 4 = 3404 bytes each. The size check above shows separately whether the lengths were at
    // fault.
    EXPECT_TRUE(ours == ref) << name;
    // Counts files that were loaded, including those whose pixels differed.
    ++checked;
  }
  // Guards against a missing or short list, with which the loop would pass having compared little
  // or nothing. Pillow's part alone gives 16 Targa, 3 SGI and 2 portable-map files plus 2 with
  // handmade headers, 23 in all, so the limit can be met without the other tools.
  EXPECT_GE(checked, 20);
}

// Saves one picture in four pixel formats, each raw and packed, and has the other programs decode
// the eight files. Pillow is required; the ImageMagick half runs only when convert is present.
TEST_F(ForeignCrossCheck, OurTargaFilesReadBackInPillowAndImageMagick) {
  if (!HavePillow()) GTEST_SKIP() << "Pillow (/usr/bin/python3 with PIL) is not installed";
  ASSERT_TRUE(made_);
  const bool im = HaveConvert();
  // The source comes through our own reader, but the expected pixels are taken from each bitmap as
  // saved, so a misread source would not show up here; the test above covers reading.
  TTargaGraphic source;
  source.LoadFromFile(dir_ / "pil_RGBA_raw_bot.tga");
  WriteFile(dir_ / "readback.py", Bytes(kReadBack, kReadBack + std::strlen(kReadBack)));
  std::vector<std::string> names;
  for (TPixelFormat f : {TPixelFormat::pf8bit, TPixelFormat::pf15bit, TPixelFormat::pf24bit, TPixelFormat::pf32bit}) {
    for (bool rle : {false, true}) {
      // Each file starts from a new copy of the 32-bit source, so the loss of one format, such as
      // 8-bit, does not carry over into the next.
      TTargaGraphic t;
      // The cast selects the Assign overload for a plain TBitmap.
      t.Assign(static_cast<const TBitmap&>(source));
      t.SetPixelFormat(f);
      const std::string name = "ours_" + std::to_string(int(f)) + (rle ? "_rle" : "_raw") + ".tga";
      t.SaveToFile(dir_ / name, rle);
      names.push_back(name);
      // Taken after SetPixelFormat, so colours lost in the reduction are missing from both sides,
      // and only writing and reading back are compared.
      Bytes expected = Rgba(t);
      // Programs widen five bits to eight in different ways: 17 may become 136 by a shift or 140
      // with its top bits repeated, and both give 136 under the mask. The loop covers the alpha
      // bytes too, so the buffers read back below need the same mask.
      if (f == TPixelFormat::pf15bit)
        for (uint8_t& v : expected) v &= 0xF8;  // compare the five bits each reader keeps
      std::string args;
      // The script is run from dir_ because it gets a bare file name and writes its result beside
      // that file, as name.pil. An image Pillow cannot open makes the script exit with an error,
      // which ends the test here.
      ASSERT_EQ(RunQuiet("cd " + Quote(dir_) + " && /usr/bin/python3 readback.py " + name), 0) << name;
      Bytes pil = ReadFile(dir_ / (name + ".pil"));
      if (f == TPixelFormat::pf15bit)
        for (uint8_t& v : pil) v &= 0xF8;
      EXPECT_TRUE(pil == expected) << "Pillow reads " << name << " differently";
      if (im) {
        // The RGBA: prefix sets the output format, as the .im extension would not, and -depth 8
        // fixes one byte per sample so that the dump lines up with our buffer.
        ASSERT_EQ(RunQuiet("cd " + Quote(dir_) + " && /usr/bin/convert " + name + " -depth 8 RGBA:" + name + ".im"), 0);
        Bytes magick = ReadFile(dir_ / (name + ".im"));
        if (f == TPixelFormat::pf15bit)
          for (uint8_t& v : magick) v &= 0xF8;
        EXPECT_TRUE(magick == expected) << "ImageMagick reads " << name << " differently";
      }
    }
  }
}

}  // namespace
