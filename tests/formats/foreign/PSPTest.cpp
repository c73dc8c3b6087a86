// The Paint Shop Pro reader on files laid out here in each major version
// (3, 4 and 5) and compression (raw, run-length, LZ77): depths, palettes,
// layer choice, masks, missing channels and hostile blocks.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>

#include "formats/foreign/ForeignFormats.h"
#include "formats/foreign/ForeignTestSupport.h"
#include "formats/foreign/PSPGraphic.h"

using namespace foreigntest;

namespace {

// Low half first, then high, so 0x00012345 becomes 45 23 01 00 whatever the host's byte order.
inline void Le32(Bytes& b, uint32_t v) {
  Le16(b, int(v & 0xFFFF));
  Le16(b, int(v >> 16));
}

// Packs one channel's plane the way the header's compression field says. Codes other than 0 and 2
// fall through to run-length, so a spec with compression 3 still yields a buildable file whose
// header alone names the unsupported method.
Bytes Pack(const Bytes& raw, int compression) {
  if (compression == 0) return raw;
  if (compression == 2) {
    // compressBound gives the worst-case size; compress2 then overwrites n with the length it
    // really used, and the resize below trims the buffer to it.
    uLongf n = compressBound(uLong(raw.size()));
    Bytes out(n);
    compress2(out.data(), &n, raw.data(), uLong(raw.size()), 9);
    out.resize(n);
    return out;
  }
  // Run-length: runs of two or more, literals of one.
  Bytes out;
  // The loop steps by the run it has just written. Runs stop at 127 because the count is stored as
  // 128 + run, which must fit a byte: three 7s become 131, 7, while a lone 7 becomes 1, 7.
  for (size_t i = 0; i < raw.size();) {
    size_t run = 1;
    while (i + run < raw.size() && run < 127 && raw[i + run] == raw[i]) ++run;
    if (run >= 2) {
      out.push_back(uint8_t(128 + run));
      out.push_back(raw[i]);
    } else {
      out.push_back(1);
      out.push_back(raw[i]);
    }
    i += run;
  }
  return out;
}

// One sample plane of a layer, unpacked. The test lays out the rows itself, including padding
// bytes at low depths.
struct PspChannel {
  int type;  // 0 composite, 1 red, 2 green, 3 blue
  Bytes raw;
};
struct PspLayer {
  int type = 0;
  std::vector<PspChannel> channels;
};
// Describes a file for Psp() to build. The defaults give a raw version 5 picture of 2 x 1 pixels
// at 24 bits, so a test sets only what it is about.
struct PspSpec {
  int version = 5;
  int compression = 0;
  int width = 2;
  int height = 1;
  int depth = 24;
  bool grey = false;
  double resolution = 72;
  int unit = 1;
  Bytes palette;  // BGRx quadruples
  std::vector<PspLayer> layers;
};

// Frames data as one block: marker, id, length, content. Version 3 carries two length fields,
// making its header 14 bytes against 10 in later versions; both are given the same value here.
Bytes Block(int version, int id, const Bytes& data) {
  Bytes b{'~', 'B', 'K', 0};
  Le16(b, id);
  if (version == 3) Le32(b, uint32_t(data.size()));
  Le32(b, uint32_t(data.size()));
  Append(b, data);
  return b;
}

// Builds the whole file: a 32-byte signature, the version, then the attribute block (id 0), a
// palette block (2) if there is one, and the layer section (3). Layer blocks (4) nest inside that
// section and channel blocks (6) inside each layer, so inner blocks are finished first and the
// outer lengths come from their real sizes.
Bytes Psp(const PspSpec& s) {
  Bytes f;
  // The explicit length is needed because the literal contains zero bytes, at which a plain
  // conversion would stop. It also puts the version at byte 32, which the refusal test patches.
  Append(f, std::string("Paint Shop Pro Image File\n\x1a\0\0\0\0\0", 32));
  Le16(f, s.version);
  Le16(f, 0);
  const bool v3 = s.version == 3;
  Bytes a;
  // Later versions start a chunk with its length, counting the length field itself: 4 + 4 + 4 + 8
  // + 1 + 2 + 2 + 6 + 1 + 14 = 46. Adding a field below means changing this number.
  if (!v3) Le32(a, 46);
  Le32(a, uint32_t(s.width));
  Le32(a, uint32_t(s.height));
  uint8_t res[8];
  std::memcpy(res, &s.resolution, 8);
  a.insert(a.end(), res, res + 8);
  a.push_back(uint8_t(s.unit));
  Le16(a, s.compression);
  Le16(a, s.depth);
  a.resize(a.size() + 6, 0);  // plane count and colour count, not read
  a.push_back(s.grey ? 1 : 0);
  a.resize(a.size() + 14, 0);
  Append(f, Block(s.version, 0, a));
  if (!s.palette.empty()) {
    Bytes p;
    // Again a self-counting length: 4 for itself and 4 for the entry count. The entries follow
    // outside it.
    if (!v3) Le32(p, 8);
    Le32(p, uint32_t(s.palette.size() / 4));
    Append(p, s.palette);
    Append(f, Block(s.version, 2, p));
  }
  Bytes start;
  for (const PspLayer& layer : s.layers) {
    Bytes l;
    Bytes info(115, 0);
    info[0] = uint8_t(layer.type);
    if (v3) {
      // Version 3 has a fixed name field of 256 bytes and no chunk lengths; later versions store a
      // counted name inside the sized chunk.
      l.resize(256, 'n');
      Append(l, info);
    } else {
      // The length itself, the name's length, the five letters of the name and the 115 info bytes:
      // 126 in all.
      Le32(l, 4 + 2 + 5 + 115);
      Le16(l, 5);
      Append(l, std::string("layer"));
      Append(l, info);
      // Covers itself and the two 16-bit numbers that follow, the second being the channel count.
      Le32(l, 8);
    }
    Le16(l, 1);
    Le16(l, int(layer.channels.size()));
    for (const PspChannel& c : layer.channels) {
      const Bytes packed = Pack(c.raw, s.compression);
      Bytes ch;
      // 4 for itself, two 32-bit sizes (packed, then unpacked) and two 16-bit fields make 16; the
      // packed samples come after.
      if (!v3) Le32(ch, 16);
      Le32(ch, uint32_t(packed.size()));
      Le32(ch, uint32_t(c.raw.size()));
      Le16(ch, 0);
      Le16(ch, c.type);
      Append(ch, packed);
      Append(l, Block(s.version, 6, ch));
    }
    Append(start, Block(s.version, 4, l));
  }
  Append(f, Block(s.version, 3, start));
  return f;
}

TEST(PSP, ColourInEveryVersionAndCompression) {
  for (int version : {3, 4, 5})
    for (int compression : {0, 1, 2}) {
      PspSpec s;
      s.version = version;
      s.compression = compression;
      s.width = 5;
      s.height = 3;
      s.resolution = 100;
      s.unit = 2;
      Bytes red(15), green(15, 7), blue(15);
      // Red has no repeats and so packs as literals, while green is one run of 15. Blue changes at
      // sample 8, in the middle of row 1, so its runs cross row ends and a reader that restarted
      // unpacking at each row would fail.
      for (int k = 0; k < 15; ++k) {
        red[size_t(k)] = uint8_t(k * 10);
        blue[size_t(k)] = uint8_t(k < 8 ? 200 : 3);
      }
      s.layers = {{0, {{1, red}, {2, green}, {3, blue}}}};
      TPSPGraphic g;
      Load(g, Psp(s));
      SCOPED_TRACE("version " + std::to_string(version) + ", compression " + std::to_string(compression));
      ASSERT_EQ(g.PixelFormat(), TPixelFormat::pf24bit);
      ASSERT_EQ(g.Width(), 5);
      ASSERT_EQ(g.Height(), 3);
      EXPECT_EQ(g.GetPixelColor(0, 0), RGB(0, 7, 200));
      EXPECT_EQ(g.GetPixelColor(4, 2), RGB(140, 7, 3));
      EXPECT_EQ(g.GetPixelColor(2, 1), RGB(70, 7, 200));
      // Unit 2 is per centimetre here: 100 x 2.54 = 254 dots per inch.
      EXPECT_FLOAT_EQ(g.Info.DpiX, 254);
      EXPECT_FLOAT_EQ(g.Info.DpiY, 254);
    }
}

TEST(PSP, MaskChannelGivesAlphaAndMissingChannelsAreZero) {
  PspSpec s;
  s.layers = {{0, {{1, {10, 20}}, {2, {30, 40}}, {3, {50, 60}}, {0, {255, 128}}}}};
  TPSPGraphic g;
  Load(g, Psp(s));
  ASSERT_EQ(g.PixelFormat(), TPixelFormat::pf32bit);
  EXPECT_EQ(Rgba(g), (Bytes{10, 30, 50, 255, 20, 40, 60, 128}));
  // Loading into the same object again shows that the alpha format of the first picture does not
  // stick.
  s.layers = {{0, {{1, {10, 20}}}}};
  Load(g, Psp(s));
  ASSERT_EQ(g.PixelFormat(), TPixelFormat::pf24bit);
  EXPECT_EQ(g.GetPixelColor(1, 0), RGB(20, 0, 0));
}

TEST(PSP, IndexedDepthsAndPalettes) {
  // 16 entries of blue, green, red and a byte that is ignored; 4 bits,
  // width 10: rows of 6 bytes.
  PspSpec s;
  s.version = 4;
  s.compression = 1;
  s.depth = 4;
  s.width = 10;
  s.height = 2;
  for (int k = 0; k < 16; ++k) Append(s.palette, Bytes{uint8_t(k), uint8_t(2 * k), uint8_t(3 * k), 99});
  // The fifth byte ends pixel 9 (0xA, entry 10) and 0xEE is padding. Row 1 begins at 0xFE, so its
  // first pixel is entry 15 and its last, in 0x76, entry 6.
  s.layers = {{1, {{0, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xEE, 0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x11}}}}};
  TPSPGraphic g;
  Load(g, Psp(s));
  ASSERT_EQ(g.PixelFormat(), TPixelFormat::pf4bit);
  EXPECT_EQ(g.Palette().Count(), 16);
  EXPECT_EQ(g.GetPixelColor(0, 0), RGB(3, 2, 1));
  EXPECT_EQ(g.GetPixelColor(9, 0), RGB(30, 20, 10));
  EXPECT_EQ(g.GetPixelColor(0, 1), RGB(45, 30, 15));  // row 1 starts at byte 6
  EXPECT_EQ(g.GetPixelColor(9, 1), RGB(18, 12, 6));
  // 8 bits grey; 1 bit with a two-entry palette; more than 256 entries.
  PspSpec grey;
  grey.depth = 8;
  grey.grey = true;
  grey.width = 3;
  grey.layers = {{0, {{0, {0, 100, 255}}}}};
  Load(g, Psp(grey));
  ASSERT_EQ(g.PixelFormat(), TPixelFormat::pf8bit);
  EXPECT_EQ(g.GetPixelColor(1, 0), RGB(100, 100, 100));
  PspSpec mono;
  mono.depth = 1;
  mono.width = 9;
  mono.height = 2;
  // Entry 0 is blue and the others red. The 300 entries must be cut to the two that one bit can
  // address.
  for (int k = 0; k < 300; ++k) Append(mono.palette, Bytes{uint8_t(k ? 0 : 255), 0, uint8_t(k ? 255 : 0), 0});
  mono.layers = {{0, {{0, {0x80, 0x80, 0x00, 0x7F}}}}};
  Load(g, Psp(mono));
  ASSERT_EQ(g.PixelFormat(), TPixelFormat::pf1bit);
  EXPECT_EQ(g.Palette().Count(), 2);
  EXPECT_EQ(g.GetPixelColor(0, 0), RGB(255, 0, 0));
  EXPECT_EQ(g.GetPixelColor(1, 0), RGB(0, 0, 255));
  EXPECT_EQ(g.GetPixelColor(8, 0), RGB(255, 0, 0));
  EXPECT_EQ(g.GetPixelColor(1, 1), RGB(0, 0, 255));
}

TEST(PSP, LayerChoice) {
  // Version 3 takes the first layer of type 0; later versions a type below 2.
  for (int version : {3, 5}) {
    PspSpec s;
    s.version = version;
    // In both versions the wanted layer, with red 9, stands second. The one before it has a type
    // to be skipped, and the one after it would qualify too, so taking the last match would give
    // 5.
    s.layers = {{version == 3 ? 1 : 2, {{1, {1, 1}}}}, {version == 3 ? 0 : 1, {{1, {9, 9}}}}, {0, {{1, {5, 5}}}}};
    TPSPGraphic g;
    Load(g, Psp(s));
    EXPECT_EQ(g.GetPixelColor(0, 0), RGB(9, 0, 0)) << version;
  }
}

TEST(PSP, RefusedAndHostileFiles) {
  PspSpec base;
  base.layers = {{0, {{1, {10, 20}}, {2, {30, 40}}, {3, {50, 60}}}}};
  const Bytes good = Psp(base);
  TPSPGraphic g;
  // A refusal must both throw and leave the graphic without a picture.
  auto refused = [&](const Bytes& f, const char* what) {
    EXPECT_THROW(Load(g, f), Exception) << what;
    EXPECT_TRUE(g.Empty()) << what;
  };
  Bytes f = good;
  f[3] = 'X';
  refused(f, "signature");
  f = good;
  f[32] = 2;
  refused(f, "version 2");
  PspSpec s = base;
  s.depth = 16;
  try {
    Load(g, Psp(s));
    ADD_FAILURE() << "16 bits loaded";
  } catch (const EInvalidGraphic& e) {
    EXPECT_STREQ(e.what(), "Invalid color format in PSP file.");
  }
  s = base;
  s.compression = 3;
  refused(Psp(s), "JPEG channels");
  s = base;
  s.width = 0;
  refused(Psp(s), "no width");
  s = base;
  // Stored as 32 bits, -5 reads back as 4294967291 when taken as unsigned.
  s.width = -5;
  refused(Psp(s), "width above the signed range");
  s = base;
  // Only the header claims 10,000,000,000 pixels; the channels keep two bytes each, so the refusal
  // must come from the stated size.
  s.width = 100000;
  s.height = 100000;
  refused(Psp(s), "over the size cap");
  // Case does not matter in the signature.
  f = good;
  for (int k = 0; k < 25; ++k) f[size_t(k)] = uint8_t(std::toupper(f[size_t(k)]));
  Load(g, f);
  EXPECT_EQ(g.GetPixelColor(1, 0), RGB(20, 40, 60));
  // A raw channel claiming more than its plane, or more than its room.
  s = base;
  // Red brings 50 bytes for a plane of two, so the surplus must be dropped and the next block
  // still found. Type 7 is passed over, and blue, being absent, stays 0.
  s.layers = {{0, {{1, Bytes(50, 33)}, {7, {1, 2}}, {2, {30, 40}}}}};
  Load(g, Psp(s));
  EXPECT_EQ(g.GetPixelColor(1, 0), RGB(33, 40, 0));
  // Every cut either loads part of the picture or raises one of our errors.
  for (int version : {3, 4})
    for (int compression : {0, 1, 2}) {
      s = base;
      s.version = version;
      s.compression = compression;
      const Bytes whole = Psp(s);
      for (size_t cut = 0; cut < whole.size(); ++cut) {
        try {
          // Nothing is asserted about the result: a throw of any type outside Exception escapes
          // the catch and fails the test.
          Load(g, Bytes(whole.begin(), whole.begin() + long(cut)));
        } catch (const Exception&) {
        }
      }
    }
}

TEST(PSP, ProbeAndRegistration) {
  PspSpec s;
  s.layers = {{0, {{1, {1, 2}}}}};
  const Bytes f = Psp(s);
  TBufferStream st(f.data(), int64_t(f.size()));
  EXPECT_TRUE(TPSPGraphic::CanReadStream(st));
  // The probe must put the stream back where it was, so that a load can follow on the same stream.
  EXPECT_EQ(st.Position(), 0);
  for (const char* ext : {"psp", "tub"}) {
    auto reader = CreateForeignGraphic(ext);
    ASSERT_NE(reader, nullptr) << ext;
    EXPECT_NE(dynamic_cast<TPSPGraphic*>(reader.get()), nullptr) << ext;
  }
}

}  // namespace
