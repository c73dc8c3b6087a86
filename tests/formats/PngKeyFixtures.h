// Palette and grey PNG files with one transparent colour (a tRNS chunk),
// and what Pillow reads in them: which pixels are transparent and the
// colour of every pixel. Shared by the dispatcher's tests and the main
// window's.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/graphics/Bitmap.h"

namespace pngkey {

constexpr int W = 41, H = 27;

struct TFile {
  const char* name;
  const char* what;
};

// Every file the script writes.
inline const std::vector<TFile>& Files() {
  static const std::vector<TFile> files = {
      {"p64_first.png", "64 colours, the yellow entry 0 transparent, black opaque"},
      {"p64_sixth.png", "64 colours, entry 5 transparent (six tRNS entries)"},
      {"p64_three.png", "64 colours, three transparent entries"},
      {"p64_twin.png", "64 colours, entry 0 transparent and its colour also opaque at entry 12"},
      {"p16.png", "4-bit palette, entry 3 transparent"},
      {"p2.png", "1-bit palette, entry 1 transparent"},
      {"g1.png", "1-bit grey, white transparent"},
      {"g2.png", "2-bit grey, sample 2 transparent"},
      {"g4.png", "4-bit grey, sample 9 transparent"},
      {"g8.png", "8-bit grey, 52 transparent"},
      {"g16.png", "16-bit grey, 7 x 257 transparent"},
  };
  return files;
}

// Writes the files into Folder, and beside each NAME.mask (a byte a pixel,
// 1 where Pillow reads the pixel transparent) and NAME.rgb (Pillow's colour
// of each pixel, 16-bit greys by their high byte). Pillow writes every file
// but the 2- and 4-bit greys, which it cannot: those are put together here.
inline const char* Script() {
  return R"PY(
import random, struct, sys, zlib
from PIL import Image
out = sys.argv[1]
random.seed(11)
w, h = 41, 27
def px(n): return [random.randrange(n) for _ in range(w * h)]
def colours(n): return [(random.randrange(256), random.randrange(256), random.randrange(256)) for _ in range(n)]
def pal(name, cols, transparency, **kw):
    im = Image.new('P', (w, h))
    im.putpalette([c for rgb in cols for c in rgb])
    im.putdata(px(len(cols)))
    im.save(out + '/' + name, transparency=transparency, **kw)
c64 = [(255, 255, 0), (0, 0, 0)] + colours(62)
pal('p64_first.png', c64, 0)
pal('p64_sixth.png', c64, 5)
pal('p64_three.png', c64, bytes(0 if i in (0, 9, 33) else 255 for i in range(64)))
pal('p64_twin.png', c64[:12] + [(255, 255, 0)] + c64[13:], 0)
pal('p16.png', colours(16), 3, bits=4)
pal('p2.png', [(0, 0, 0), (200, 10, 10)], 1, bits=1)
g = Image.new('1', (w, h)); g.putdata([v * 255 for v in px(2)]); g.save(out + '/g1.png', transparency=1)
def chunk(t, d): return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d))
def grey(name, bits, key):
    v = px(1 << bits)
    raw = b''
    for y in range(h):
        acc, n, row = 0, 0, bytearray()
        for s in v[y * w:(y + 1) * w]:
            acc, n = acc << bits | s, n + bits
            if n == 8: row.append(acc); acc, n = 0, 0
        if n: row.append(acc << (8 - n))
        raw += b'\0' + bytes(row)
    open(out + '/' + name, 'wb').write(b'\x89PNG\r\n\x1a\n' +
        chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, bits, 0, 0, 0, 0)) + chunk(b'tRNS', struct.pack('>H', key)) +
        chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))
grey('g2.png', 2, 2)
grey('g4.png', 4, 9)
g = Image.new('L', (w, h)); g.putdata([v * 13 for v in px(20)]); g.save(out + '/g8.png', transparency=52)
g = Image.new('I', (w, h)); g.putdata([v * 257 for v in px(16)]); g.save(out + '/g16.png', transparency=7 * 257)

for name in sys.argv[2:]:
    f = out + '/' + name
    bits = open(f, 'rb').read()[24]
    im = Image.open(f)
    im.load()
    if im.mode == 'P':
        rgba = im.convert('RGBA')
        mask = bytes(1 if a == 0 else 0 for a in rgba.getchannel('A').getdata())
        rgb = rgba.convert('RGB').tobytes()
    else:
        key, v = im.info['transparency'], list(im.getdata())
        if im.mode.startswith('I'):
            shown = [s >> 8 for s in v]
        else:
            key *= 255 // ((1 << bits) - 1)
            shown = v
        mask = bytes(1 if s == key else 0 for s in v)
        rgb = bytes(c for s in shown for c in (s, s, s))
    open(f + '.mask', 'wb').write(mask)
    open(f + '.rgb', 'wb').write(rgb)
)PY";
}

inline std::vector<uint8_t> ReadBytes(const std::filesystem::path& Path) {
  std::ifstream f(Path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// Runs the script into Folder; false when Pillow is missing or fails.
inline bool MakeFiles(const std::filesystem::path& Folder) {
  const std::filesystem::path script = Folder / "make_keyed.py";
  std::ofstream(script) << Script();
  std::string command = "/usr/bin/python3 '" + script.string() + "' '" + Folder.string() + "'";
  for (const TFile& f : Files()) command += std::string(" ") + f.name;
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

inline bool HavePillow() { return std::system("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1") == 0; }

// How a picture differs from Pillow's reading: pixels transparent in one
// and not in the other, and opaque pixels of another colour. Transparent
// tells which pixels of Colours are transparent. Empty when they agree.
inline std::string DifferenceFromPillow(const TBitmap& Colours, const std::function<bool(int, int)>& Transparent,
                                        const std::filesystem::path& File) {
  const std::vector<uint8_t> mask = ReadBytes(File.string() + ".mask"), rgb = ReadBytes(File.string() + ".rgb");
  if (mask.size() != size_t(W * H) || rgb.size() != size_t(3 * W * H)) return "no reading by Pillow";
  if (Colours.Width() != W || Colours.Height() != H) return "another size";
  int keyed = 0, lost = 0, gained = 0, recoloured = 0;
  for (int y = 0, i = 0; y < H; ++y)
    for (int x = 0; x < W; ++x, ++i) {
      const TColor c = Colours.GetPixelColor(x, y) & 0xFFFFFF;
      const bool ours = Transparent(x, y), theirs = mask[size_t(i)] != 0;
      keyed += theirs;
      if (theirs && !ours) ++lost;
      if (ours && !theirs) ++gained;
      if (!ours && !theirs && c != RGB(rgb[size_t(3 * i)], rgb[size_t(3 * i + 1)], rgb[size_t(3 * i + 2)]))
        ++recoloured;
    }
  if (keyed == 0) return "Pillow reads no transparent pixel";
  if (lost == 0 && gained == 0 && recoloured == 0) return "";
  return std::to_string(keyed) + " transparent pixels: " + std::to_string(lost) + " opaque here, " +
         std::to_string(gained) + " more transparent here, " + std::to_string(recoloured) +
         " opaque ones of another colour";
}

// The same for a picture with one transparent colour.
inline std::string DifferenceFromPillow(const TBitmap& Picture, const std::filesystem::path& File) {
  if (!Picture.Transparent()) return "not transparent";
  const TColor key = Picture.TransparentColor() & 0xFFFFFF;
  return DifferenceFromPillow(
      Picture, [&](int X, int Y) { return (Picture.GetPixelColor(X, Y) & 0xFFFFFF) == key; }, File);
}

}  // namespace pngkey
