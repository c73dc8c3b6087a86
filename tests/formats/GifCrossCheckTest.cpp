// The codec against independent tools: GIFs that Pillow, ImageMagick and
// giflib write (every depth, interlaced, transparent, animated) open to the
// pixels Pillow reads, and every GIF we write passes giflib's giftext and
// gifbuild round trip and reads back in Pillow and ImageMagick as we hold it.
#include <gtest/gtest.h>

#include <random>

#include "formats/GifTestSupport.h"

using namespace giftest;
namespace fs = std::filesystem;

namespace {

// Python script that fills the folder given as its argument. The fixed seed repeats the same
// random pictures on each run with the same Python. Palettes run from 2 to 256 colours; the single
// row and column cover extreme shapes. src_rgb.png is input for ImageMagick and no fixture itself.
const char* const kMakeFixtures = R"PY(
import random, sys
from PIL import Image
out = sys.argv[1]
random.seed(11)
w, h = 37, 23
def pal(n): return sum([[random.randrange(256) for _ in range(3)] for _ in range(n)], [])
def p_image(n, ww=w, hh=h):
    im = Image.new('P', (ww, hh)); im.putpalette(pal(n)); im.putdata([random.randrange(n) for _ in range(ww * hh)]); return im
for n in (2, 4, 8, 16, 32, 64, 128, 256):
    p_image(n).save(out + '/pil_p%d.gif' % n)
p_image(256).save(out + '/pil_interlaced.gif', interlace=True)
p_image(16, 5, 1).save(out + '/pil_row.gif')
p_image(16, 1, 9).save(out + '/pil_column.gif', interlace=True)
t = p_image(16); t.info['transparency'] = 3; t.save(out + '/pil_transparent.gif', transparency=3)
frames = [p_image(64) for _ in range(4)]
frames[0].save(out + '/pil_anim.gif', save_all=True, append_images=frames[1:], duration=[100, 20, 30, 40], loop=3)
big = Image.new('P', (600, 400)); big.putpalette(pal(256))
big.putdata([((x * 7) ^ (y * 3)) % 256 if (x // 40 + y // 40) % 2 else 17 for y in range(400) for x in range(600)])
big.save(out + '/pil_big.gif')
rgb = Image.new('RGB', (w, h)); rgb.putdata([(random.randrange(256), random.randrange(256), random.randrange(256)) for _ in range(w * h)])
rgb.save(out + '/src_rgb.png')
)PY";

// Pillow's frame 0 as RGB bytes, and its frame count.
const char* const kExport = R"PY(
import sys
from PIL import Image
for name in sys.argv[1:]:
    im = Image.open(name)
    n = getattr(im, 'n_frames', 1)
    im.seek(0)
    open(name + '.rgb', 'wb').write(im.convert('RGB').tobytes())
    open(name + '.n', 'w').write(str(n))
)PY";

// Only writes the script and builds the command line; the caller runs it. `args` goes in
// unchanged, so paths in it must already be quoted.
std::string RunScript(const fs::path& dir, const std::string& name, const std::string& script,
                      const std::string& args) {
  const fs::path py = dir / name;
  // The temporary stream closes at the end of this statement, so the script is complete on disk
  // before the returned command can run.
  std::ofstream(py) << script;
  return "/usr/bin/python3 " + Quote(py) + " " + args;
}

// Frame 0 of our image as RGB bytes over its own rectangle.
Bytes FrameRgb(TGIFImage& gif) {
  TGIFSubImage& f = *gif.Frames[0];
  TGIFColorMap& map = f.EffectiveColorMap();
  Bytes out;
  for (uint8_t v : f.PixelData) {
    // An index beyond the table takes entry 0: 9 in a table of 8 gives the first colour.
    // Transparent pixels get their table colour too, with no background mixed in.
    const uint8_t* e = map.Entries() + (v < map.Count() ? v : 0) * 3;
    out.insert(out.end(), e, e + 3);
  }
  return out;
}

// Needs the .rgb and .n files that kExport leaves beside the image, so the export script has to
// run first.
void ExpectSameAsPillow(const fs::path& file) {
  SCOPED_TRACE(file.filename().string());
  TGIFImage gif;
  TWarnings warnings;
  // Attached before loading, since the warnings of interest arise while the file is read.
  warnings.Attach(gif);
  gif.LoadFromFile(file);
  // A failed ASSERT leaves only this helper; the caller's loop still goes on to the next file. It
  // also guards the access to Frames[0] below.
  ASSERT_FALSE(gif.GetEmpty());
  // Pillow exports the whole screen, FrameRgb just the frame's rectangle. The bytes can match only
  // where frame 0 fills the screen.
  EXPECT_EQ(gif.Frames[0]->Width(), gif.Width());
  EXPECT_EQ(FrameRgb(gif), ReadFile(file.string() + ".rgb"));
  std::ifstream n(file.string() + ".n");
  int frames = 0;
  n >> frames;
  EXPECT_EQ(gif.ImageCount(), frames);
  // The message is evaluated only when the check fails, so front() is never called on an empty
  // list.
  EXPECT_TRUE(warnings.list.empty()) << warnings.list.front();
}

}  // namespace

TEST(GifCrossCheck, FilesOfPillowImageMagickAndGiflibOpenToPillowsPixels) {
  // Pillow makes the fixtures and also supplies the expected pixels, so nothing can be tested
  // without it. ImageMagick and giflib merely add more files.
  if (!HavePillow()) GTEST_SKIP() << "Pillow (/usr/bin/python3 -c 'import PIL') is not installed";
  const fs::path dir = OutputDir("cross_read");
  ASSERT_EQ(RunQuiet(RunScript(dir, "make.py", kMakeFixtures, Quote(dir))), 0);
  std::vector<fs::path> files;
  // Runs before the other tools write anything, so their files are added to the list by hand
  // further down.
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".gif") files.push_back(e.path());
  if (HaveConvert()) {
    const std::string src = Quote(dir / "src_rgb.png");
    for (const char* opts : {"-colors 256", "-colors 16", "-colors 2", "-interlace GIF -colors 200",
                             "-transparent-color white -colors 100"}) {
      // The list grows by one each round, which keeps the names distinct: after 14 collected files
      // come im_14.gif, im_15.gif and so on.
      const fs::path out = dir / ("im_" + std::to_string(files.size()) + ".gif");
      ASSERT_EQ(RunQuiet("/usr/bin/convert " + src + " " + opts + " " + Quote(out)), 0) << opts;
      files.push_back(out);
    }
    const fs::path anim = dir / "im_anim.gif";
    ASSERT_EQ(RunQuiet("/usr/bin/convert -delay 10 -loop 3 " + Quote(dir / "pil_p16.gif") + " " +
                       Quote(dir / "pil_p64.gif") + " " + Quote(anim)),
              0);
    files.push_back(anim);
  }
  if (HaveGiflib()) {
    // gifbuild recompiles its own dump: the file comes out of giflib's encoder.
    const fs::path dump = dir / "dump.txt", out = dir / "giflib_p256.gif";
    // gifbuild writes to standard output, so the command needs a redirection into a file.
    ASSERT_EQ(RunShell("gifbuild -d " + Quote(dir / "pil_p256.gif") + " > " + Quote(dump)), 0);
    ASSERT_EQ(RunShell("gifbuild " + Quote(dump) + " > " + Quote(out)), 0);
    files.push_back(out);
    const fs::path dump2 = dir / "dump2.txt", out2 = dir / "giflib_interlaced.gif";
    ASSERT_EQ(RunShell("gifbuild -d " + Quote(dir / "pil_interlaced.gif") + " > " + Quote(dump2)), 0);
    ASSERT_EQ(RunShell("gifbuild " + Quote(dump2) + " > " + Quote(out2)), 0);
    files.push_back(out2);
  }
  std::string args;
  for (const auto& f : files) args += " " + Quote(f);
  // One Python process exports all the files at once, and it must finish before the comparisons
  // start.
  ASSERT_EQ(RunQuiet(RunScript(dir, "export.py", kExport, args)), 0);
  for (const auto& f : files) ExpectSameAsPillow(f);
}

TEST(GifCrossCheck, FilesWeWritePassGiflibAndReadBackInPillowAndImageMagick) {
  if (!HavePillow()) GTEST_SKIP() << "Pillow (/usr/bin/python3 -c 'import PIL') is not installed";
  const fs::path dir = OutputDir("cross_write");
  // One generator serves all the cases in turn. Adding or reordering a case therefore changes the
  // pictures of those after it.
  std::mt19937 rng(5);
  struct TCase {
    const char* name;
    int colors, w, h;
    bool interlaced, transparent, animated;
  };
  // The sizes go from a single pixel to 300 x 200 with a full table. Color counts such as 7 and
  // 200 are no powers of two, so their tables have to be padded in the file.
  const TCase cases[] = {
      {"c2", 2, 31, 17, false, false, false},     {"c4", 4, 31, 17, true, false, false},
      {"c16", 16, 64, 3, false, true, false},     {"c256", 256, 300, 200, false, false, false},
      {"c200i", 200, 97, 45, true, false, false}, {"anim", 32, 40, 30, false, true, true},
      {"tiny", 7, 1, 1, true, false, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TGIFImage gif;
    const int frames = c.animated ? 3 : 1;
    for (int k = 0; k < frames; ++k) {
      TBitmap b(c.w, c.h, TPixelFormat::pf8bit);
      std::vector<TRGBQuad> pal;
      for (int i = 0; i < c.colors; ++i) pal.push_back(RGBQuad(int(rng() % 256), int(rng() % 256), int(rng() % 256)));
      // The palette has c.colors entries and the pixels below are taken modulo c.colors, so every
      // index has an entry. In c16 the pixel at x = 4, y = 1 gets (52 + 7) % 16 = 11.
      b.SetPalette(TPalette(pal));
      // Runs and noise, so that the table fills and clears on the large ones.
      for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x)
          b.ScanLine(y)[x] = uint8_t(((x / 3 + y) % 5 == 0) ? rng() % c.colors : (x * 13 + y * 7 + k) % c.colors);
      const int index = gif.AddFrame(b);
      TGIFSubImage& f = *gif.Frames[index];
      f.SetInterlacedFlag(c.interlaced);
      if (c.transparent || c.animated) {
        auto gce = std::make_unique<TGIFGraphicControlExtension>(&f);
        // The three frames get delays 10, 11 and 12 and disposal 1, 2 and 1. The giftext checks
        // look for 11 and 2, which only the middle frame has.
        gce->SetDelayTime(10 + k);
        gce->SetDisposalMethod(k == 1 ? 2 : 1);
        if (c.transparent) {
          gce->SetTransparentFlag(true);
          gce->SetTransparentIndex(1);
        }
        // The frame takes ownership here and `gce` is null afterwards, so all its settings come
        // first.
        f.ExtensionItems.Add(std::move(gce));
      }
    }
    if (c.animated) {
      gif.Frames[0]->ExtensionItems.Add(std::make_unique<TGIFAppExtNSLoop>(gif.Frames[0]));
      // Frame 2 exists because animated cases have three frames.
      auto comment = std::make_unique<TGIFCommentExtension>(gif.Frames[2]);
      comment->Lines = {"written here"};
      gif.Frames[2]->ExtensionItems.Add(std::move(comment));
    }
    const fs::path file = dir / (std::string(c.name) + ".gif");
    gif.SaveToFile(file);

    if (HaveGiflib()) {
      const fs::path text = dir / (std::string(c.name) + ".giftext");
      ASSERT_EQ(RunShell("giftext " + Quote(file) + " > " + Quote(text)), 0);
      std::ifstream in(text);
      const std::string info((std::istreambuf_iterator<char>(in)), {});
      EXPECT_NE(info.find("GIF file terminated normally"), std::string::npos);
      // Comparing two booleans tests both directions: the text must appear when the option is set
      // and be absent when it is not.
      EXPECT_EQ(info.find("Image is Interlaced") != std::string::npos, c.interlaced);
      EXPECT_EQ(info.find("Transparency on: yes") != std::string::npos, c.transparent);
      if (c.animated) {
        EXPECT_NE(info.find("Disposal Mode: 2"), std::string::npos);
        EXPECT_NE(info.find("DelayTime: 11"), std::string::npos);
        EXPECT_NE(info.find("GIF89 application block"), std::string::npos);
        EXPECT_NE(info.find("GIF89 comment"), std::string::npos);
      }
      const Bytes written = ReadFile(file);
      // Extensions need the 89a format; a file without them should keep the older signature.
      EXPECT_EQ(std::string(written.begin(), written.begin() + 6), (c.transparent || c.animated) ? "GIF89a" : "GIF87a");
      const fs::path dump = dir / (std::string(c.name) + ".txt"), again = dir / (std::string(c.name) + "_re.gif");
      ASSERT_EQ(RunShell("gifbuild -d " + Quote(file) + " > " + Quote(dump)), 0);
      ASSERT_EQ(RunShell("gifbuild " + Quote(dump) + " > " + Quote(again)), 0);
      TGIFImage re;
      re.LoadFromFile(again);
      ASSERT_EQ(re.Frames.Count(), gif.Frames.Count());
      // Compares indices, not colours, so a reordered palette would fail even if the picture
      // looked the same.
      for (int i = 0; i < gif.Frames.Count(); ++i) EXPECT_EQ(re.Frames[i]->PixelData, gif.Frames[i]->PixelData);
    }
    ASSERT_EQ(RunQuiet(RunScript(dir, "export.py", kExport, Quote(file))), 0);
    // Both sides ignore transparency and show the table colour of the transparent index. For the
    // animation this covers frame 0 only.
    EXPECT_EQ(ReadFile(file.string() + ".rgb"), FrameRgb(gif));
    if (HaveConvert()) {
      const fs::path rgb = dir / (std::string(c.name) + ".im.rgb");
      // "[0]" picks the first frame and sits inside the quotes, away from the shell. Turning alpha
      // off uncovers the table colour of transparent pixels, as FrameRgb gives it.
      ASSERT_EQ(RunQuiet("/usr/bin/convert " + Quote(file.string() + "[0]") + " -alpha off -depth 8 rgb:" + Quote(rgb)), 0);
      EXPECT_EQ(ReadFile(rgb), FrameRgb(gif));
    }
  }
}
