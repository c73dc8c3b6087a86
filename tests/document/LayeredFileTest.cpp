// The layered image file: round trips through our writer and reader, the
// byte layout of the blocks and the header, files written by hand from the
// format's tables at each version, and damaged files, which must be refused
// with the invalid-data error (or, past the first layer, open with the
// layers read so far) and never crash.
#include "document/model/LayeredFile.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <QLabel>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "controls/MyMsgDlg.h"
#include "document/model/LayeredDocument.h"
#include "document/model/TxtData.h"
#include "pixel/Progress.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Stream.h"
#include "platform/core/Texts.h"

namespace fs = std::filesystem;

namespace {

// ---- a writer of our own, straight from the format's tables ---------------

class TBytes {
 public:
  // Grows only at the end, apart from PatchI32. Its size is therefore the offset of the next byte
  // in the file, and Build relies on that to remember where a length belongs.
  std::vector<uint8_t> v;
  TBytes& U8(int x) {
    v.push_back(uint8_t(x));
    return *this;
  }
  // Writes the low 32 bits, least significant byte first, whatever the host's own order. Taking
  // int64_t lets callers pass sizes and negative values alike: -5 goes out as FB FF FF FF.
  TBytes& I32(int64_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(uint8_t(uint32_t(x) >> (8 * i)));
    return *this;
  }
  TBytes& Raw(const std::vector<uint8_t>& b) {
    v.insert(v.end(), b.begin(), b.end());
    return *this;
  }
  TBytes& Text(const std::string& s) {
    v.insert(v.end(), s.begin(), s.end());
    return *this;
  }
  TBytes& Zeros(size_t n) {
    v.insert(v.end(), n, 0);
    return *this;
  }
  // Overwrites four bytes that are already there, for a length known only once the data after it
  // is written. All four must exist, since the index is not checked.
  void PatchI32(size_t at, int64_t x) {
    for (int i = 0; i < 4; ++i) v[at + i] = uint8_t(uint32_t(x) >> (8 * i));
  }
};

// Copies the bytes because a field may sit at any offset, such as 1 or 18, where a direct int32_t
// read could be misaligned. The caller must make sure that four bytes follow the offset.
int32_t I32At(const std::vector<uint8_t>& b, size_t at) {
  int32_t x;
  std::memcpy(&x, b.data() + at, 4);
  return x;
}

// In zlib's compress, n goes in as the capacity of the output and comes back as the length used,
// so the buffer starts at the worst-case bound and is cut down afterwards.
std::vector<uint8_t> Deflate(const std::vector<uint8_t>& data) {
  uLongf n = compressBound(uLong(data.size()));
  std::vector<uint8_t> out(n);
  EXPECT_EQ(compress(out.data(), &n, data.data(), uLong(data.size())), Z_OK);
  out.resize(n);
  return out;
}

// The expected size must be exact. A longer stream does not fit the buffer and fails the first
// check, while a shorter one inflates but fails the comparison of n. Both are reported without
// stopping the test, and the buffer is returned all the same.
std::vector<uint8_t> Inflate(const uint8_t* data, size_t size, size_t expected) {
  std::vector<uint8_t> out(expected);
  uLongf n = uLongf(expected);
  EXPECT_EQ(uncompress(out.data(), &n, data, uLong(size)), Z_OK);
  EXPECT_EQ(n, expected);
  return out;
}

// The test pattern of pixel (x, y) of a block with a seed, as B, G, R.
uint8_t Channel(int x, int y, int seed, int c) { return uint8_t(x * 7 + y * 31 + seed * 13 + c * 85); }

// A colour or mask block. W = 0: the record has none. The sizes written may
// differ from the data (ClaimW, ClaimH); DataRows rows of data are stored.
struct TBlock {
  // The order of the members matters, because blocks are built by position: TBlock{8, 6, 1, 1} is
  // 8 x 6, seed 1, zlib. W also decides whether Record writes a block at all, so a claimed width
  // of 0 needs ClaimW with W left positive.
  int W = 0, H = 0, Seed = 0;
  // 1 stores a zlib stream and any other value stores raw rows. A mode of 2 thus gives a complete
  // block whose mode byte alone is wrong.
  uint8_t Mode = 0;
  std::optional<int> ClaimW = {}, ClaimH = {};  // the sizes written, when not W and H
  int DataRows = -1;      // -1: H
  bool Garbage = false;   // a zlib stream that is not deflate data
  bool BadCheck = false;  // a zlib stream whose check value is wrong
  std::optional<int64_t> ClaimLength = {};  // the stored length, when not the stream's
};

// Gives the rows in one of the two colour forms: top row first and unpadded for raw blocks, or
// bottom row first and padded to 4 bytes for zlib. A DataRows other than H makes the data shorter
// or longer than the size written in front of it.
std::vector<uint8_t> ColourRows(const TBlock& b, bool BottomUpPadded) {
  const int rows = b.DataRows < 0 ? b.H : b.DataRows;
  std::vector<uint8_t> data;
  for (int i = 0; i < rows; ++i) {
    // With H = 6 the rows come out as 5, 4, ... 0. A DataRows of 7 goes on to y = -1, which
    // Channel accepts like any other number, so the stream gets one full row too many.
    const int y = BottomUpPadded ? b.H - 1 - i : i;
    for (int x = 0; x < b.W; ++x)
      for (int c = 0; c < 3; ++c) data.push_back(Channel(x, y, b.Seed, c));
    // Each row starts at a multiple of 4, so padding the whole buffer pads the current row: 5
    // pixels give 15 bytes and one zero, while 8 pixels give 24 bytes and none.
    if (BottomUpPadded)
      while (data.size() % 4) data.push_back(0);
  }
  return data;
}

// A mask pixel is a single byte, channel 0 of the pattern, without padding. A 5 x 3 mask is 15
// bytes in both the raw and the zlib form.
std::vector<uint8_t> MaskRows(const TBlock& b) {
  const int rows = b.DataRows < 0 ? b.H : b.DataRows;
  std::vector<uint8_t> data;
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < b.W; ++x) data.push_back(Channel(x, y, b.Seed, 0));
  return data;
}

// Writes what colour and mask blocks share after the mode byte: width, height and the pixels. The
// caller hands over both forms of the rows and the block's mode picks one. The thumbnail block
// uses it too, without a mode byte in front.
void PixelData(TBytes& out, const TBlock& b, const std::vector<uint8_t>& rawRows,
               const std::vector<uint8_t>& zlibRows) {
  out.I32(b.ClaimW.value_or(b.W)).I32(b.ClaimH.value_or(b.H));
  if (b.Mode != 1) {
    out.Raw(rawRows);
    return;
  }
  std::vector<uint8_t> z = Deflate(zlibRows);
  // The first two bytes are a valid zlib header, so a reader gets as far as the deflate data.
  // There the first block has the reserved type 3, and inflating must fail.
  if (b.Garbage) z = {0x78, 0x9C, 0xFF, 0xFF, 0xFF, 0xFF};
  // The last byte of a zlib stream belongs to its Adler-32 check value. All the pixels still
  // inflate correctly, and the mismatch shows only at the very end of the stream.
  if (b.BadCheck) z.back() ^= 0x55;
  // The stored length counts its own four bytes, hence the 4 added to the size of the stream.
  out.I32(b.ClaimLength.value_or(4 + int64_t(z.size()))).Raw(z);
}

void ImageBlock(TBytes& out, const TBlock& b) {
  out.U8(b.Mode);
  // Colour rows differ between the two forms in order and in padding, so both are built here.
  // MaskBlock passes the same rows twice because a mask has one layout.
  PixelData(out, b, ColourRows(b, false), ColourRows(b, true));
  out.U8(0).I32(0);  // not transparent, black
}

// Unlike an image block, a mask block ends with its pixels: no transparency flag and no key colour
// follow.
void MaskBlock(TBytes& out, const TBlock& b) {
  out.U8(b.Mode);
  PixelData(out, b, MaskRows(b), MaskRows(b));
}

// One layer as the hand-written file stores it. The defaults describe a bitmap layer named L
// without blocks, so a test sets only what it needs.
struct TRec {
  std::string Name = "L";
  std::optional<int64_t> NameLength;  // the length written, when not the name's
  uint8_t Kind = 0;
  TColor Colour = 0;
  TPoint Offset{};
  uint8_t Opacity = 100;
  TBlock Image, Mask;
};

// Writes the fields in the order of the format. Nothing marks where a field begins, so one field
// of the wrong width would shift everything behind it.
void Record(TBytes& out, const TRec& r) {
  out.I32(r.NameLength.value_or(int64_t(r.Name.size()))).Text(r.Name);
  out.U8(1).U8(0).I32(0).I32(0).I32(0).I32(0);  // visible, unlocked, mode, reserved
  out.U8(r.Kind).I32(r.Colour).I32(0).I32(r.Offset.X).I32(r.Offset.Y).U8(r.Opacity);
  // The flag follows the real width and not the claimed one. A block that claims width 0 is
  // therefore still announced and written, and the reader has to meet the bad size itself.
  out.U8(r.Image.W ? 1 : 0);
  if (r.Image.W) ImageBlock(out, r.Image);
  out.U8(r.Mask.W ? 1 : 0);
  if (r.Mask.W) MaskBlock(out, r.Mask);
  out.U8(0);
  // The adjustment record (gamma 1.0) and the default shadow record.
  out.Zeros(16);
  const double gamma = 1.0;
  std::vector<uint8_t> g(8);
  std::memcpy(g.data(), &gamma, 8);
  out.Raw(g);
  // The shadow record takes 32 bytes: a flag with 3 bytes after it, five 32-bit values, another
  // byte with 3 after it, and a last 32-bit value. With the 24 bytes of the adjustment record
  // before it, that makes the 56 the size checks below count.
  out.U8(0).Zeros(3).I32(0).I32(7).I32(7).I32(80).I32(6).U8(0).Zeros(3).I32(0);
  out.U8(0);  // no layer data
}

// A whole file to be written by Build, valid by default except that it has no layers. The optional
// members override a value that Build would otherwise work out, which is how a damage case makes
// one field disagree with the data.
struct TFile {
  std::string Signature = "Brindlewick Image";
  int Version = 3;
  int W = 8, H = 6;
  std::string Comment = "hand made";
  int ColorCount = 16777216;
  std::optional<int64_t> PreviewLength;  // the length written, when not the block's
  std::optional<int64_t> Count;          // the count written, when not the records'
  bool PreviewRecord = true;   // written for version 2 and 3 with 2 layers or more
  std::optional<TBlock> PreviewImage;  // the preview record's, when not the picture's
  std::vector<TRec> Layers;
};

// Lays the file out as a 294-byte header (17 signature, 1 version, 16 for size and resolutions,
// 256 comment, 4 colour count), the thumbnail block, the layer count, the preview record where
// there is one, and then the layers.
std::vector<uint8_t> Build(const TFile& f) {
  TBytes out;
  // Resolutions are stored in thousandths, so these two read back as 72 and 96. They differ so
  // that a reader mixing up X and Y is noticed.
  out.Text(f.Signature).U8(f.Version).I32(f.W).I32(f.H).I32(72000).I32(96000);
  // The comment fills a fixed field of 256 bytes with zeros behind it. It must not be longer than
  // that, or the unsigned subtraction wraps round to a huge count.
  out.Text(f.Comment).Zeros(256 - f.Comment.size()).I32(f.ColorCount);
  const size_t at = out.v.size();
  out.I32(0).Text("Thumbnail").I32(0);
  PixelData(out, TBlock{3, 2, 5}, ColourRows(TBlock{3, 2, 5}, false), {});
  // The length covers the block from its own first byte: 4 for itself, 9 for the tag, 4 for the
  // zero, 8 for the size and 18 for the 3 x 2 pixels make 43. The layer list then starts at 294 +
  // 43 = 337.
  out.PatchI32(at, f.PreviewLength.value_or(int64_t(out.v.size() - at)));
  // The written count, not the number of records, decides below whether a preview record is due,
  // because that count is all a reader has to go by.
  const int64_t n = f.Count.value_or(int64_t(f.Layers.size()));
  out.I32(n);
  if (f.Version > 1 && n >= 2 && f.PreviewRecord) {
    TRec preview;
    preview.Name = "Preview";
    // Seed 99 is used by no layer, so a test can tell from the pixels whether a reader took this
    // record or the background.
    preview.Image = f.PreviewImage.value_or(TBlock{f.W, f.H, 99});
    Record(out, preview);
  }
  for (const TRec& r : f.Layers) Record(out, r);
  return out.v;
}

// A background and two more layers: raw and zlib blocks, a mask.
TFile ThreeLayers() {
  TFile f;
  TRec bg;
  bg.Name = "Fond";
  bg.Image = TBlock{8, 6, 1, 1};
  TRec a;
  a.Name = "a";
  // The negative Y puts part of the layer above the picture, so the sign of an offset has to
  // survive the reading.
  a.Offset = {2, -1};
  a.Opacity = 60;
  a.Image = TBlock{5, 3, 2, 0};
  a.Mask = TBlock{5, 3, 3, 1};
  TRec c;
  c.Name = "colour";
  // A colour layer has no blocks. Its record is short and holds just the two zero flags where the
  // image and the mask would be.
  c.Kind = lkColor;
  c.Colour = clBlue;
  f.Layers = {bg, a, c};
  return f;
}

// The assertions end this helper and not the calling test, which goes on after a mismatch.
// Checking the format and size first keeps the loop inside the bitmap.
void ExpectBlockPixels(const TBitmap& Image, int W, int H, int Seed) {
  ASSERT_EQ(Image.PixelFormat(), TPixelFormat::pf24bit);
  ASSERT_EQ(Image.Width(), W);
  ASSERT_EQ(Image.Height(), H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      for (int c = 0; c < 3; ++c)
        ASSERT_EQ(Image.ScanLine(y)[3 * x + c], Channel(x, y, Seed, c)) << x << "," << y << "," << c;
}

// The file holds one byte per mask pixel, but the bitmap in memory has three, so all three
// channels must equal that byte.
void ExpectMaskPixels(const TBitmap& Mask, int W, int H, int Seed) {
  ASSERT_EQ(Mask.Width(), W);
  ASSERT_EQ(Mask.Height(), H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      for (int c = 0; c < 3; ++c) ASSERT_EQ(Mask.ScanLine(y)[3 * x + c], Channel(x, y, Seed, 0));
}

// Compares the pixel bytes alone and leaves out whatever follows them in a row, because padding is
// not part of the picture. Two empty bitmaps of the same format count as equal, which layers
// without a mask depend on.
bool SamePixels(const TBitmap& A, const TBitmap& B) {
  if (A.Width() != B.Width() || A.Height() != B.Height() || A.PixelFormat() != B.PixelFormat())
    return false;
  for (int y = 0; y < A.Height(); ++y)
    if (std::memcmp(A.ScanLine(y), B.ScanLine(y), size_t(A.Width()) * 3) != 0) return false;
  return true;
}

TBitmap Pattern(int W, int H, int Seed) {
  TBitmap b(W, H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      for (int c = 0; c < 3; ++c) b.ScanLine(y)[3 * x + c] = Channel(x, y, Seed, c);
  return b;
}

// Gives all three channels the same value, the form a mask has in memory. In these tests 255 marks
// the part of a layer without content, and lower values mark what a crop must keep.
TBitmap Grey(int W, int H, uint8_t Value) {
  TBitmap b(W, H);
  for (int y = 0; y < H; ++y) std::memset(b.ScanLine(y), Value, size_t(W) * 3);
  return b;
}

// Stands in for a field by field comparison of layer data: two objects are taken as equal when
// they serialise to the same bytes.
std::vector<uint8_t> Bytes(const TLayerData& Data) {
  TMemoryStream s;
  Data.WriteToStream(s);
  return s.Bytes();
}

std::vector<uint8_t> Save(TLayeredDocument& Doc) {
  TMemoryStream s;
  Doc.SaveToStream(s);
  return s.Bytes();
}

// Each test starts from the program's defaults, with the text-layer hook the
// main window installs and a message box that only counts.
class LayeredFileTest : public testing::Test {
 protected:
  // The settings, the hook and the message box runner are globals shared by all the tests, so each
  // test sets them afresh rather than inheriting what the previous one left.
  void SetUp() override {
    ResetLayeredFileSettings();
    ResetFilterProgress();
    // Reading a text layer needs an object to read its data into. Data that is already there is
    // kept.
    OnCreateLayerData = [](TLayerItem& L) {
      if (!L.LayerData) L.LayerData = std::make_unique<TTextData>();
    };
    // Answers each box at once, so a load that reports a damaged layer neither waits for a user
    // nor needs a window. The count and the last text are what the tests check.
    previousRunner_ = SetMessageBoxRunner([this](TMsgDlgForm& Form) {
      ++boxes;
      lastBoxText = Form.LblMsg ? Form.LblMsg->text().toStdString() : std::string();
      return mrOk;
    });
  }
  void TearDown() override {
    // The runner installed in SetUp refers to this fixture, so it has to be taken out before the
    // fixture is destroyed.
    SetMessageBoxRunner(previousRunner_);
    OnCreateLayerData = nullptr;
    ResetLayeredFileSettings();
    ResetFilterProgress();
  }

  // The stream reads straight from the caller's bytes, which must stay alive until the load
  // returns.
  void Load(TLayeredDocument& Doc, const std::vector<uint8_t>& Bytes) {
    TBufferStream s(Bytes.data(), int64_t(Bytes.size()));
    Doc.LoadFromStream(s);
  }

  // Gives the running test an empty folder of its own. Clearing it first matters because a test
  // counts the files in it, and leftovers of an earlier run would spoil the count.
  fs::path Folder() {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    const fs::path dir = fs::path(BRW_TEST_OUTPUT_DIR) / "zri" / info->name();
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
  }

  // Everything a reading gives: the error or the layers with every field
  // and pixel, the message boxes, and each progress call.
  std::string Outcome(const std::vector<uint8_t>& Bytes, bool Parallel, bool InMemory) {
    // Chooses the reading path through a global, which is put back to true below whether the load
    // succeeds or throws.
    LayeredFileParallelInflate = Parallel;
    std::string log;
    // Logging the calls in order makes the progress part of the comparison: two readings with
    // equal layers but a different sequence of calls give different strings.
    SetFilterProgressCallback([&](uint8_t Stage, int Value, int) {
      log += "p" + std::to_string(Stage) + ":" + std::to_string(Value) + " ";
    });
    const int before = boxes;
    // Declared outside the try so that the layers left after an error are logged as well.
    TLayeredDocument doc;
    try {
      if (InMemory) {
        TMemoryStream s(Bytes);
        doc.LoadFromStream(s);
      } else {
        Load(doc, Bytes);
      }
      log += "opened ";
    } catch (const std::exception& e) {
      log += std::string("error ") + e.what() + " ";
    }
    // The callback writes into the local log, so it is removed before anything else could call it
    // and before this function returns.
    SetFilterProgressCallback(nullptr);
    LayeredFileParallelInflate = true;
    // The pass count is taken before the loop below writes any records, so it describes the
    // reading alone.
    log += "boxes " + std::to_string(boxes - before) + " passes " + std::to_string(FilterProgressState().Passes);
    for (int i = 0; i < doc.Layers.Count(); ++i) {
      const TLayerItem& L = doc.Layers[i];
      TMemoryStream record;
      // Writing the layer out again covers its fields without naming them here. The bytes depend
      // on the current compression mode, so outcomes are comparable only when that mode is the
      // same for both.
      L.WriteToStream(record);  // every field and pixel of the layer
      log += " | " + L.Name + " " + std::to_string(L.Image.Width()) + "x" + std::to_string(L.Image.Height()) + " " +
             std::to_string(std::hash<std::string>()(std::string(record.Bytes().begin(), record.Bytes().end())));
    }
    return log;
  }

  // The reading with the blocks inflated ahead gives what the reading in
  // sequence gives, from a buffer and from a memory stream.
  void ExpectReadingsAgree(const std::vector<uint8_t>& Bytes) {
    // This is the reference. The string holds hashes, which are good for comparing within one run
    // but not for storing as an expected value.
    const std::string sequential = Outcome(Bytes, false, false);
    EXPECT_EQ(Outcome(Bytes, true, false), sequential);
    EXPECT_EQ(Outcome(Bytes, true, true), sequential);
  }

  // Goes up over a whole test, so a test with several loads compares it with an earlier value or
  // sets it back to 0.
  int boxes = 0;
  std::string lastBoxText;

 private:
  TMessageBoxRunner previousRunner_;
};

// A document with a layer of every kind and unusual values in every field.
void BuildRichDocument(TLayeredDocument& Doc) {
  TBitmap bg = Pattern(7, 5, 1);  // odd width: rows of 21 bytes, 24 padded
  bg.SetTransparentColor(RGB(1, 2, 3));
  bg.SetTransparent(true);
  Doc.NewFromBitmap(&bg, nullptr, "Fond");
  Doc.ResolutionX = 96.5;
  Doc.ResolutionY = 150.25;
  Doc.Comment = "Aperçu";
  Doc.ColorCount = 256;

  // A masked layer whose mask has content in its corners: never cropped.
  TBitmap mask = Grey(5, 3, 255);
  // The top left pixel here and the bottom right one below (byte 12 is pixel 4 of row 2) stretch
  // the content over the full 5 x 3. Cropping on save then changes nothing, and source and result
  // can be compared directly.
  mask.ScanLine(0)[0] = mask.ScanLine(0)[1] = mask.ScanLine(0)[2] = 0;
  std::memset(mask.ScanLine(2) + 12, 40, 3);
  const TBitmap image = Pattern(5, 3, 2);
  // The name is 302 bytes long, as the é takes two in UTF-8, so its length does not fit in one
  // byte.
  Doc.AddBitmapLayer(&image, &mask, std::string(150, 'x') + "é" + std::string(150, 'y'), 55, TPoint{-2, 3});
  TLayerItem& a = Doc.Layers[1];
  a.Visible = 0;
  a.Locked = 1;
  a.BlendMode = 6;
  // Reserved values are set to odd numbers here and below to show that they are carried through a
  // save, not cleared.
  a.Reserved = {1, -2, 3};
  a.Colour = RGB(9, 8, 7);
  a.Shadow.Enabled = 1;
  a.Shadow.Reserved1[1] = 0x42;
  a.Shadow.DX = -12;
  a.Shadow.Size = 4;
  a.Shadow.Diffusion = 1;
  a.Shadow.Reserved3 = 77;

  auto text = std::make_unique<TTextData>();
  text->FontName = "DejaVu Sans";
  text->FontSize = 24;
  // Includes an empty line and one of 300 bytes, the two lengths a text format is most likely to
  // lose or cut.
  text->Lines = {"Bonjour", "", std::string(300, 'z')};
  text->Opacity = 80;
  text->ReservedValues = {5, 6};
  Doc.AppendTextLayer(std::move(text), "texte");
  // The layers are addressed by position: 0 is the background, 1 the masked bitmap and 2 the text
  // just appended.
  Doc.Layers[2].Offset = {1, 1};
  Doc.Layers[2].Opacity = 80;

  TLayerAdjustment adjustment;
  adjustment.Brightness = -30;
  adjustment.Reserved2 = 9;
  adjustment.Hue = 180;
  adjustment.Gamma = 2.5;
  Doc.AppendAdjustmentLayer(adjustment, 70, "réglage");
  Doc.AppendColorLayer(RGB(200, 100, 50), 35, "couleur", true);
}

}  // namespace

TEST_F(LayeredFileTest, ADocumentComesBackWithEveryLayerAndField) {
  // Both storage modes must give the same document. Source and result are built anew for each, so
  // nothing carries over from the first round.
  for (uint8_t mode : {0, 1}) {
    SCOPED_TRACE(int(mode));
    LayeredFileCompression = mode;
    TLayeredDocument src;
    BuildRichDocument(src);
    TLayeredDocument doc;
    Load(doc, Save(src));

    EXPECT_EQ(boxes, 0);
    ASSERT_EQ(doc.Layers.Count(), src.Layers.Count());
    EXPECT_EQ(doc.CurrentLayerIndex, 0);
    EXPECT_EQ(doc.ResolutionX, 96.5);
    EXPECT_EQ(doc.ResolutionY, 150.25);
    EXPECT_EQ(doc.Comment, "Aperçu");
    EXPECT_EQ(doc.ColorCount, 256);
    for (int i = 0; i < src.Layers.Count(); ++i) {
      SCOPED_TRACE(i);
      const TLayerItem& s = src.Layers[i];
      const TLayerItem& d = doc.Layers[i];
      EXPECT_EQ(d.Name, s.Name);  // names longer than 255 bytes too
      EXPECT_EQ(d.Visible, s.Visible);
      EXPECT_EQ(d.Locked, s.Locked);
      EXPECT_EQ(d.BlendMode, s.BlendMode);
      EXPECT_EQ(d.Reserved, s.Reserved);
      EXPECT_EQ(d.Kind, s.Kind);
      EXPECT_EQ(d.Colour, s.Colour);
      EXPECT_EQ(d.Invert, s.Invert);
      EXPECT_EQ(d.Offset, s.Offset);
      EXPECT_EQ(d.Opacity, s.Opacity);
      // Compares the whole structure, the reserved fields included, so a field added later is
      // covered without a new line here.
      EXPECT_EQ(std::memcmp(&d.Adjustment, &s.Adjustment, sizeof(TLayerAdjustment)), 0);
      EXPECT_EQ(std::memcmp(&d.Shadow, &s.Shadow, sizeof(TLayerShadow)), 0);
      if (s.Kind == lkBitmap) {
        EXPECT_TRUE(SamePixels(d.Image, s.Image));
        EXPECT_TRUE(SamePixels(d.Mask, s.Mask));
        EXPECT_EQ(d.Image.Transparent(), s.Image.Transparent());
        EXPECT_EQ(d.Image.TransparentColor(), s.Image.TransparentColor());
      } else {
        EXPECT_TRUE(d.Image.Empty());
        EXPECT_TRUE(d.Mask.Empty());
      }
      // Stops the test on a mismatch, because the comparison below uses the data of both layers.
      ASSERT_EQ(d.LayerData != nullptr, s.Kind == lkText);
      if (d.LayerData) {
        EXPECT_EQ(Bytes(*d.LayerData), Bytes(*s.LayerData));
      }
    }
    // The picture has the background's size and follows it.
    EXPECT_EQ(doc.Picture.Width(), 7);
    EXPECT_EQ(doc.Picture.Height(), 5);
    doc.Layers[0].Image.SetSize(3, 3);
    EXPECT_EQ(doc.Picture.Width(), 3);
  }
}

TEST_F(LayeredFileTest, BlocksHoldRowsAsTheFormatSays) {
  // A 5-pixel-wide image: raw rows of 15 bytes top row first; zlib rows of
  // 16 bytes (one byte of padding) bottom row first.
  TBitmap image = Pattern(5, 2, 4);
  image.SetTransparentColor(RGB(10, 20, 30));
  image.SetTransparent(true);
  // Takes 5 x 3 = 15 bytes, the pixels of the row without any padding the bitmap may keep in
  // memory.
  const std::vector<uint8_t> top(image.ScanLine(0), image.ScanLine(0) + 15);
  const std::vector<uint8_t> bottom(image.ScanLine(1), image.ScanLine(1) + 15);
  for (uint8_t mode : {0, 1}) {
    LayeredFileCompression = mode;
    TMemoryStream s;
    WriteImageBlock(image, s);
    const std::vector<uint8_t>& b = s.Bytes();
    ASSERT_GE(b.size(), 9u);
    // A block starts with the mode at byte 0, the width at 1 and the height at 5. From byte 9 come
    // the raw rows or the stored length.
    EXPECT_EQ(b[0], mode);
    EXPECT_EQ(I32At(b, 1), 5);
    EXPECT_EQ(I32At(b, 5), 2);
    std::vector<uint8_t> rows;
    size_t end = 0;
    if (mode == 0) {
      rows.assign(b.begin() + 9, b.begin() + 9 + 30);
      EXPECT_EQ(rows, [&] { auto r = top; r.insert(r.end(), bottom.begin(), bottom.end()); return r; }());
      end = 39;
    } else {
      const int32_t length = I32At(b, 9);
      ASSERT_EQ(b.size(), 9 + size_t(length) + 5);  // the length counts its own 4 bytes
      // The stream starts at 13, after the 4 bytes of the length, and is the length minus 4 bytes
      // long. Two rows of 16 bytes give the 32 expected.
      rows = Inflate(b.data() + 13, size_t(length) - 4, 32);
      std::vector<uint8_t> expect = bottom;
      expect.push_back(0);
      expect.insert(expect.end(), top.begin(), top.end());
      expect.push_back(0);
      EXPECT_EQ(rows, expect);
      end = 9 + size_t(length);
    }
    // Five bytes are left after the pixels in both modes: the transparency flag and the 32-bit key
    // colour.
    ASSERT_EQ(b.size(), end + 5);
    EXPECT_EQ(b[end], 1);  // Transparent
    EXPECT_EQ(I32At(b, end + 1), RGB(10, 20, 30));

    s.SetPosition(0);
    TBitmap back;
    ReadImageBlock(back, s);
    EXPECT_TRUE(SamePixels(back, image));
    EXPECT_TRUE(back.Transparent());
    EXPECT_EQ(back.TransparentColor(), RGB(10, 20, 30));
    // The reader must stop exactly behind the block, since the next field of a record follows
    // without a gap.
    EXPECT_EQ(s.Position(), int64_t(b.size()));
  }

  // A mask: one byte per pixel, top row first in both forms.
  TBitmap mask = Grey(3, 2, 0);
  // Bytes 3 to 5 are pixel 1 of the top row, and 6 to 8 in the next line are pixel 2 of the bottom
  // row. That gives 0, 200, 0 and 0, 0, 255, so a swapped row order would show.
  mask.ScanLine(0)[3] = mask.ScanLine(0)[4] = mask.ScanLine(0)[5] = 200;
  mask.ScanLine(1)[6] = mask.ScanLine(1)[7] = mask.ScanLine(1)[8] = 255;
  const std::vector<uint8_t> maskBytes = {0, 200, 0, 0, 0, 255};
  for (uint8_t mode : {0, 1}) {
    LayeredFileCompression = mode;
    TMemoryStream s;
    WriteMaskBlock(mask, s);
    const std::vector<uint8_t>& b = s.Bytes();
    EXPECT_EQ(b[0], mode);
    EXPECT_EQ(I32At(b, 1), 3);
    EXPECT_EQ(I32At(b, 5), 2);
    if (mode == 0) {
      EXPECT_EQ(std::vector<uint8_t>(b.begin() + 9, b.end()), maskBytes);
    } else {
      // The size is accounted for by the 9 leading bytes and the length alone, so no trailer
      // follows a mask.
      ASSERT_EQ(size_t(I32At(b, 9)) + 9, b.size());
      EXPECT_EQ(Inflate(b.data() + 13, b.size() - 13, 6), maskBytes);
    }
    s.SetPosition(0);
    TBitmap back;
    ReadMaskBlock(back, s);
    EXPECT_TRUE(SamePixels(back, mask));
  }

  // Compression modes other than 0 and 1.
  LayeredFileCompression = 2;
  TMemoryStream s;
  try {
    WriteImageBlock(image, s);
    FAIL() << "a write error was expected";
  } catch (const EWriteError& e) {
    EXPECT_STREQ(e.what(), "Invalid compression mode !");
  }
  // The mode is refused before the first byte goes out, which leaves no broken block in the
  // stream.
  EXPECT_EQ(s.Size(), 0);
  // Mode 2, then 1 x 1 and three pixel bytes. The block ends before the transparency fields, so
  // the message expected below shows that the mode is rejected before the reader runs out of data.
  const std::vector<uint8_t> two = {2, 1, 0, 0, 0, 1, 0, 0, 0, 1, 2, 3};
  TBufferStream in(two.data(), int64_t(two.size()));
  TBitmap back;
  try {
    ReadImageBlock(back, in);
    FAIL() << "a read error was expected";
  } catch (const EReadError& e) {
    EXPECT_STREQ(e.what(), "Invalid compression mode !");
  }
}

TEST_F(LayeredFileTest, ARecordHoldsItsBlocksAsTheyAreWrittenAlone) {
  // The list writer compresses blocks ahead of their place; the bytes must
  // be those the block writers give in place.
  TLayerItem layer;
  layer.Name = "a";
  layer.Opacity = 70;
  layer.Image = Pattern(13, 9, 2);
  layer.Mask = Grey(13, 9, 7);
  for (uint8_t mode : {0, 1}) {
    LayeredFileCompression = mode;
    TMemoryStream record, image, mask;
    layer.WriteToStream(record);
    WriteImageBlock(layer.Image, image);
    WriteMaskBlock(layer.Mask, mask);
    std::vector<uint8_t> expect;
    // The fixed part before the blocks: name length 4, the name 1, visible 1, locked 1, blend mode
    // 4, reserved 12, kind 1, colour 4, another 4-byte field, offset 8 and opacity 1, which is 41
    // bytes. A longer name would change the second term.
    const size_t head = 4 + 1 + 1 + 1 + 4 + 12 + 1 + 4 + 4 + 8 + 1;
    const std::vector<uint8_t>& b = record.Bytes();
    ASSERT_EQ(b.size(), head + 1 + image.Size() + 1 + mask.Size() + 1 + 56 + 1);
    // The head is copied from the record itself, so this test says nothing about it. What it
    // compares is the two flags and the two blocks.
    expect.assign(b.begin(), b.begin() + head);
    expect.push_back(1);
    expect.insert(expect.end(), image.Bytes().begin(), image.Bytes().end());
    expect.push_back(1);
    expect.insert(expect.end(), mask.Bytes().begin(), mask.Bytes().end());
    // Compares as many bytes as expect holds and leaves out the tail of the record. The size check
    // above guarantees that b is long enough.
    EXPECT_TRUE(std::equal(expect.begin(), expect.end(), b.begin())) << int(mode);
  }
}

TEST_F(LayeredFileTest, TheHeaderStoresResolutionCommentAndColourCount) {
  struct Case {
    double Resolution;
    int32_t Stored;
    std::string Comment;
    size_t StoredComment;  // bytes of the comment in the file
    bool BackgroundMask;
    int32_t StoredColours;
  };
  // These are 256 bytes and at most 255 are stored. Cutting at 255 would leave half of the é, so
  // the whole character goes and 254 remain.
  const std::string accented = std::string(254, 'a') + "é";  // the é would end at byte 256
  const Case cases[] = {
      {72.0, 72000, std::string(300, 'c'), 255, false, 256},
      {299.9999, 299999, accented, 254, true, -1},
      {0, 0, "", 0, false, 256},
  };
  // The table also fixes the rounding: 299.9999 x 1000 is 299999.9 and is stored as 299999, cut
  // and not rounded. The second case has a background mask, and its colour count is stored as -1
  // although the document says 256.
  for (const Case& c : cases) {
    TLayeredDocument doc;
    const TBitmap image = Pattern(4, 3, 1);
    const TBitmap mask = Grey(4, 3, 0);
    doc.NewFromBitmap(&image, c.BackgroundMask ? &mask : nullptr, "Fond");
    doc.ResolutionX = c.Resolution;
    doc.ResolutionY = c.Resolution;
    doc.Comment = c.Comment;
    doc.ColorCount = 256;
    const std::vector<uint8_t> b = Save(doc);
    ASSERT_GT(b.size(), 294u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 17), "Brindlewick Image");
    EXPECT_EQ(b[17], 3);
    EXPECT_EQ(I32At(b, 18), 4);
    EXPECT_EQ(I32At(b, 22), 3);
    EXPECT_EQ(I32At(b, 26), c.Stored);
    EXPECT_EQ(I32At(b, 30), c.Stored);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data()) + 34, c.StoredComment),
              c.Comment.substr(0, c.StoredComment));
    // The rest of the comment field, up to the colour count at 290, must be zero and not hold
    // stray memory.
    for (size_t i = 34 + c.StoredComment; i < 290; ++i) ASSERT_EQ(b[i], 0) << i;
    EXPECT_EQ(I32At(b, 290), c.StoredColours);

    TLayeredDocument back;
    Load(back, b);
    // The reading gives the stored thousandths back, so 299.9999 returns as 299.999.
    EXPECT_EQ(back.ResolutionX, c.Stored / 1000.0);
    EXPECT_EQ(back.Comment, c.Comment.substr(0, c.StoredComment));
    EXPECT_EQ(back.ColorCount, c.StoredColours);
  }
}

TEST_F(LayeredFileTest, OnlyADocumentOfSeveralLayersStoresTheFlattenedPreviewRecord) {
  TLayeredDocument doc;
  const TBitmap image = Pattern(6, 4, 1);
  doc.NewFromBitmap(&image, nullptr, "Fond");
  std::vector<uint8_t> b = Save(doc);
  // The layer list is found through the length of the thumbnail block at 294, which counts from
  // its own first byte.
  size_t list = 294 + size_t(I32At(b, 294));
  EXPECT_EQ(std::string(b.begin() + 298, b.begin() + 307), "Thumbnail");
  EXPECT_EQ(I32At(b, list), 1);
  // The first record follows the count at once and begins with the length of its name, so 4 here
  // means Fond comes first, without a preview record before it.
  EXPECT_EQ(I32At(b, list + 4), 4);
  EXPECT_EQ(std::string(b.begin() + list + 8, b.begin() + list + 12), "Fond");

  doc.AppendColorLayer(clRed, 50, "c", false);
  b = Save(doc);
  list = 294 + size_t(I32At(b, 294));
  // The count stays 2 although three records follow: the preview record is not counted, and a
  // reader has to know that it is there.
  EXPECT_EQ(I32At(b, list), 2);
  EXPECT_EQ(I32At(b, list + 4), 7);
  EXPECT_EQ(std::string(b.begin() + list + 8, b.begin() + list + 15), "Preview");

  // The single-image reader takes that record: the flattened picture at
  // full size, which the reddened layer shows.
  TMyImageLayeredReg reg;
  TBufferStream s(b.data(), int64_t(b.size()));
  reg.LoadFromStream(s);
  ASSERT_EQ(reg.Bitmap.Width(), 6);
  ASSERT_EQ(reg.Bitmap.Height(), 4);
  TLayeredDocument back;
  Load(back, b);
  ASSERT_EQ(back.Layers.Count(), 2);
  // Builds the flattened picture from the loaded layers, to compare it with the one the file
  // carries.
  back.FlattenToPicture(false);
  EXPECT_TRUE(SamePixels(reg.Bitmap, back.Picture));
  // Guards the check above, which would also pass if neither picture showed the colour layer.
  EXPECT_FALSE(SamePixels(reg.Bitmap, image));
}

TEST_F(LayeredFileTest, ThePreviewOfA40By20PictureIs150By75) {
  TBitmap picture = Pattern(40, 20, 3);
  // The longer side is brought to 150 and the other follows in proportion, upwards too: 20 x 150 /
  // 40 = 75.
  const std::unique_ptr<TBitmap> preview = MakePreviewBitmap(picture, 150);
  ASSERT_TRUE(preview);
  EXPECT_EQ(preview->Width(), 150);
  EXPECT_EQ(preview->Height(), 75);
  TBitmap empty;
  EXPECT_EQ(MakePreviewBitmap(empty, 150), nullptr);

  TLayeredDocument doc;
  doc.NewFromBitmap(&picture, nullptr, "Fond");
  doc.Comment = "petit";
  // Only X is changed, so the 300 expected in the header below shows which of the two resolutions
  // the reader reports.
  doc.ResolutionX = 300;
  const std::vector<uint8_t> b = Save(doc);
  TMyImageLayeredReg reg;
  reg.PreviewOnly = true;
  TBufferStream s(b.data(), int64_t(b.size()));
  reg.LoadFromStream(s);
  EXPECT_EQ(reg.Header.Version, 3);
  EXPECT_EQ(reg.Header.Width, 40);
  EXPECT_EQ(reg.Header.Height, 20);
  EXPECT_EQ(reg.Header.Resolution, 300);
  EXPECT_EQ(reg.Header.Comment, "petit");
  EXPECT_EQ(reg.Header.ColorCount, 16777216);
  EXPECT_EQ(reg.Bitmap.Width(), 150);
  EXPECT_EQ(reg.Bitmap.Height(), 75);
}

TEST_F(LayeredFileTest, LayersAboveTheBackgroundAreStoredCutToTheirContent) {
  TLayeredDocument doc;
  const TBitmap background = Pattern(30, 30, 1);
  TBitmap backgroundMask = Grey(30, 30, 255);
  // Byte 30 is pixel 10, so the background has a single pixel of content. If a save cropped it as
  // well, it would come back far smaller than 30 wide.
  std::memset(backgroundMask.ScanLine(10) + 30, 0, 3);
  doc.NewFromBitmap(&background, &backgroundMask, "Fond");
  const TBitmap image = Pattern(20, 20, 2);
  TBitmap mask = Grey(20, 20, 255);
  // Rows 6 to 15 with 30 bytes from byte 15 make a 10 x 10 square at (5, 6). The layer stands at
  // (3, 4), so its cut version must move to (8, 10) for the content to stay in place.
  for (int y = 6; y < 16; ++y) std::memset(mask.ScanLine(y) + 15, 0, 30);  // x 5..14
  doc.AddBitmapLayer(&image, &mask, "a", 100, TPoint{3, 4});

  for (bool crop : {true, false}) {
    CropLayersOnSave = crop;
    TLayeredDocument back;
    Load(back, Save(doc));
    ASSERT_EQ(back.Layers.Count(), 2);
    const TLayerItem& a = back.Layers[1];
    if (crop) {
      EXPECT_EQ(a.Offset, (TPoint{8, 10}));
      ASSERT_EQ(a.Image.Width(), 10);
      ASSERT_EQ(a.Image.Height(), 10);
      EXPECT_EQ(a.Image.GetPixelColor(0, 0), image.GetPixelColor(5, 6));
      // Byte 27 of row 9 is the last pixel of the cut mask, which shows that the mask was cut by
      // the same rectangle as the image.
      EXPECT_EQ(a.Mask.ScanLine(9)[27], 0);
    } else {
      EXPECT_EQ(a.Offset, (TPoint{3, 4}));
      EXPECT_TRUE(SamePixels(a.Image, image));
    }
    // Never the background, never the document's own layers.
    EXPECT_EQ(back.Layers[0].Image.Width(), 30);
    EXPECT_EQ(doc.Layers[1].Image.Width(), 20);
    EXPECT_EQ(doc.Layers[1].Offset, (TPoint{3, 4}));
  }

  // The stored layer is byte for byte a layer cut by CropToContent, its
  // automatic key colour included (the bottom-left pixel of the cut).
  doc.Layers[1].Image.SetTransparent(true);
  TLayeredDocument cut;
  // Works on a second document, so that cutting its layer leaves the one to be saved with cropping
  // untouched.
  cut.AssignLayered(&doc);
  ASSERT_TRUE(cut.Layers[1].CropToContent());
  for (uint8_t mode : {0, 1}) {
    LayeredFileCompression = mode;
    TMemoryStream cropped, reference;
    CropLayersOnSave = true;
    doc.Layers.WriteToStream(cropped, nullptr);
    // The reference layer is already cut, so it is written with cropping off. The two streams then
    // differ only in who did the cutting.
    CropLayersOnSave = false;
    cut.Layers.WriteToStream(reference, nullptr);
    EXPECT_EQ(cropped.Bytes(), reference.Bytes()) << int(mode);
  }
}

TEST_F(LayeredFileTest, ATextLayerStoresItsDataAndNoPixels) {
  TLayerItem layer;
  layer.Name = "t";
  layer.Kind = lkText;
  layer.Opacity = 90;
  layer.Image = Pattern(4, 4, 1);  // rendered pixels are not stored
  layer.Mask = Grey(4, 4, 0);
  auto data = std::make_unique<TTextData>();
  data->Lines = {"une ligne"};
  data->FontName = "Serif";
  // Taken before the data is moved into the layer, after which the local pointer is empty.
  const std::vector<uint8_t> dataBytes = Bytes(*data);
  layer.LayerData = std::move(data);

  TMemoryStream s;
  layer.WriteToStream(s);
  const std::vector<uint8_t>& b = s.Bytes();
  const size_t flags = 4 + 1 + 1 + 1 + 4 + 12 + 1 + 4 + 4 + 8 + 1;
  // Behind the 41 fixed bytes come the two block flags, one byte, the adjustment record of 24, the
  // shadow record of 32, the flag for layer data and then the data up to the end.
  ASSERT_EQ(b.size(), flags + 2 + 1 + 24 + 32 + 1 + dataBytes.size());
  EXPECT_EQ(b[flags], 0);      // has-image
  EXPECT_EQ(b[flags + 1], 0);  // has-mask
  EXPECT_EQ(b[flags + 2 + 1 + 56], 1);  // has-layer-data
  EXPECT_EQ(std::vector<uint8_t>(b.end() - dataBytes.size(), b.end()), dataBytes);

  s.SetPosition(0);
  TLayerItem back;
  back.ReadFromStream(s);
  EXPECT_TRUE(back.Image.Empty());
  ASSERT_TRUE(back.LayerData);
  EXPECT_EQ(Bytes(*back.LayerData), dataBytes);

  // Without the hook that gives a text layer its data the record cannot be
  // read to its end.
  OnCreateLayerData = nullptr;
  s.SetPosition(0);
  TLayerItem orphan;
  EXPECT_THROW(orphan.ReadFromStream(s), EReadError);
}

TEST_F(LayeredFileTest, HandWrittenFilesOfEveryVersionOpen) {
  for (int version : {1, 2, 3}) {
    for (bool twoLayers : {false, true}) {
      SCOPED_TRACE(testing::Message() << "version " << version << ", two layers " << twoLayers);
      TFile f = ThreeLayers();
      f.Version = version;
      // Keeps the first layer or the first two of the three, so the colour layer is left out here.
      f.Layers.resize(twoLayers ? 2 : 1);
      // A version 1 file never has the preview record, whatever its count.
      f.PreviewRecord = version > 1;
      const std::vector<uint8_t> bytes = Build(f);

      TLayeredDocument doc;
      Load(doc, bytes);
      ASSERT_EQ(doc.Layers.Count(), twoLayers ? 2 : 1);
      EXPECT_EQ(doc.Layers[0].Name, "Fond");
      ExpectBlockPixels(doc.Layers[0].Image, 8, 6, 1);
      EXPECT_TRUE(doc.Layers[0].Mask.Empty());
      EXPECT_EQ(doc.ResolutionX, 72);
      EXPECT_EQ(doc.ResolutionY, 96);
      EXPECT_EQ(doc.Comment, "hand made");
      EXPECT_EQ(doc.Picture.Width(), 8);
      if (twoLayers) {
        const TLayerItem& a = doc.Layers[1];
        EXPECT_EQ(a.Name, "a");
        EXPECT_EQ(a.Offset, (TPoint{2, -1}));
        EXPECT_EQ(a.Opacity, 60);
        ExpectBlockPixels(a.Image, 5, 3, 2);
        ExpectMaskPixels(a.Mask, 5, 3, 3);
      }

      // The single-image reader: the preview record when there is one,
      // else the background; the small preview; or the header alone.
      TMyImageLayeredReg reg;
      TBufferStream s(bytes.data(), int64_t(bytes.size()));
      reg.LoadFromStream(s);
      EXPECT_EQ(reg.Header.Version, version);
      EXPECT_EQ(reg.Header.Width, 8);
      EXPECT_EQ(reg.Header.Resolution, 72);
      // The seed tells where the pixels came from: 99 is the preview record, present from version
      // 2 on with two layers, and 1 is the background.
      ExpectBlockPixels(reg.Bitmap, 8, 6, version > 1 && twoLayers ? 99 : 1);
      TMyImageLayeredReg preview;
      preview.PreviewOnly = true;
      TBufferStream p(bytes.data(), int64_t(bytes.size()));
      preview.LoadFromStream(p);
      // The 3 x 2 pixels with seed 5 are those of the thumbnail block, so the layer records were
      // not used for this picture.
      ExpectBlockPixels(preview.Bitmap, 3, 2, 5);
      TMyImageLayeredReg header;
      header.ReadImage = false;
      TBufferStream h(bytes.data(), int64_t(bytes.size()));
      header.LoadFromStream(h);
      EXPECT_EQ(header.Header.Height, 6);
      EXPECT_TRUE(header.Bitmap.Empty());
    }
  }
  EXPECT_EQ(boxes, 0);
}

TEST_F(LayeredFileTest, DamagedFilesAreRefusedWithTheInvalidDataError) {
  struct Case {
    const char* Name;
    // Applied to a fresh file before Build, and for most cases a second time to a version 1 file,
    // so it must not depend on the version or on an earlier call.
    std::function<void(TFile&)> Damage;
    bool SingleImageReaderToo = true;  // false: it never reads the damaged part
  };
  // The return type is spelled out because a lambda would otherwise return a copy, and the damage
  // would never reach the file.
  auto bg = [](TFile& f) -> TRec& { return f.Layers[0]; };
  // Each case damages one thing in an otherwise valid file. The 8 x 6 background needs 6 rows of
  // 24 bytes, 144 in all, so 5 rows leave the stream at 120 and 7 rows take it to 168. In the
  // overflow case 65536 x 21846 x 3 is 4,295,098,368, which is just 131,072 in 32 bits.
  const Case cases[] = {
      {"signature", [](TFile& f) { f.Signature = "Brindlewick Imagf"; }},
      {"version 0", [](TFile& f) { f.Version = 0; }},
      {"version 4", [](TFile& f) { f.Version = 4; }},
      {"preview length 16", [](TFile& f) { f.PreviewLength = 16; }},
      {"negative preview length", [](TFile& f) { f.PreviewLength = -5; }},
      {"preview beyond the file", [](TFile& f) { f.PreviewLength = 1 << 30; }},
      {"no layers", [](TFile& f) { f.Count = 0; f.Layers.clear(); }},
      {"negative count", [](TFile& f) { f.Count = -1; f.Layers.clear(); }},
      {"background of colour", [&](TFile& f) { bg(f).Kind = lkColor; bg(f).Image = {}; }},
      {"background without pixels", [&](TFile& f) { bg(f).Image = {}; }},
      {"negative name length", [&](TFile& f) { bg(f).NameLength = -4; }},
      {"name beyond the file", [&](TFile& f) { bg(f).NameLength = 1 << 30; }},
      {"zero width", [&](TFile& f) { bg(f).Image.ClaimW = 0; }},
      {"negative height", [&](TFile& f) { bg(f).Image.ClaimH = -7; }},
      {"size beyond the bitmap cap", [&](TFile& f) { bg(f).Image.ClaimW = 20000; bg(f).Image.ClaimH = 20000; }},
      // 65536 x 21846 x 3 bytes wraps a 32-bit product round to a small one.
      {"size overflowing 32 bits", [&](TFile& f) { bg(f).Image.ClaimW = 65536; bg(f).Image.ClaimH = 21846; }},
      {"raw rows beyond the file", [&](TFile& f) { bg(f).Image.Mode = 0; bg(f).Image.ClaimH = 5000; }},
      {"zlib claiming more than it can hold", [&](TFile& f) { bg(f).Image.ClaimW = 16000; bg(f).Image.ClaimH = 16000; }},
      {"zlib garbage", [&](TFile& f) { bg(f).Image.Garbage = true; }},
      {"zlib check value", [&](TFile& f) { bg(f).Image.BadCheck = true; }},
      {"zlib stream too short", [&](TFile& f) { bg(f).Image.DataRows = 5; }},
      {"zlib stream too long", [&](TFile& f) { bg(f).Image.DataRows = 7; }},
      {"unknown compression", [&](TFile& f) { bg(f).Image.Mode = 2; }},
      {"mask of another size", [&](TFile& f) { bg(f).Mask = TBlock{8, 5, 3, 1}; }},
      {"mask without image", [&](TFile& f) { bg(f).Kind = 0; bg(f).Image = {}; bg(f).Mask = TBlock{8, 6, 3}; }},
      {"mask too short", [&](TFile& f) { bg(f).Mask = TBlock{8, 6, 3, 1}; bg(f).Mask.DataRows = 5; }},
      {"offset far away", [&](TFile& f) { bg(f).Offset = {1 << 30, 0}; }},
      {"layer kind 4", [&](TFile& f) { bg(f).Kind = 4; }},
      // The preview record is passed over, but checked all the same.
      {"preview record of garbage", [](TFile& f) { f.PreviewImage = TBlock{8, 6, 99, 1, {}, {}, -1, true}; },
       false},
      {"preview record beyond the file", [](TFile& f) { f.PreviewImage = TBlock{8, 6, 99, 0, {}, 9000}; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TFile f = ThreeLayers();
    c.Damage(f);
    const std::vector<uint8_t> bytes = Build(f);
    TLayeredDocument doc;
    try {
      Load(doc, bytes);
      ADD_FAILURE() << "opened";
    } catch (const EReadError& e) {
      EXPECT_EQ(e.what(), GetShpMsgStreamError);
    }
    // A refused file must leave the document without layers and without a current one, not with
    // the part read before the error.
    EXPECT_EQ(doc.Layers.Count(), 0);
    EXPECT_EQ(doc.CurrentLayerIndex, -1);
    // The pass count has to end at 1 after an error too, or the next operation would report its
    // progress against the wrong number of passes.
    EXPECT_EQ(FilterProgressState().Passes, 1);
    ExpectReadingsAgree(bytes);

    // The single-image reader refuses them too; in a version 1 file its one
    // record is the background.
    if (!c.SingleImageReaderToo) continue;
    TFile v1 = ThreeLayers();
    // Set before the damage, so that the cases about the version can still overwrite it.
    v1.Version = 1;
    c.Damage(v1);
    const std::vector<uint8_t> first = Build(v1);
    TMyImageLayeredReg reg;
    TBufferStream s(first.data(), int64_t(first.size()));
    EXPECT_THROW(reg.LoadFromStream(s), EReadError);
  }
  EXPECT_EQ(boxes, 0);
}

TEST_F(LayeredFileTest, AFileCutAnywhereIsRefusedOrOpensWithItsWholeLayers) {
  const std::vector<uint8_t> whole = Build(ThreeLayers());
  // Tries each length from the empty file to one byte short. The whole file is left out because it
  // opens with three layers and no box.
  for (size_t size = 0; size < whole.size(); ++size) {
    SCOPED_TRACE(size);
    const std::vector<uint8_t> cut(whole.begin(), whole.begin() + size);
    const int before = boxes;
    TLayeredDocument doc;
    try {
      Load(doc, cut);
      // Cut inside a later record: the layers before it, after the box.
      ASSERT_GE(doc.Layers.Count(), 1);
      ASSERT_LT(doc.Layers.Count(), 3);
      EXPECT_EQ(boxes, before + 1);
      ExpectBlockPixels(doc.Layers[0].Image, 8, 6, 1);
    } catch (const EReadError& e) {
      ASSERT_EQ(e.what(), GetShpMsgStreamError);
      EXPECT_EQ(boxes, before);
    }
    TMyImageLayeredReg reg;
    TBufferStream s(cut.data(), int64_t(cut.size()));
    // Opening and refusing are both accepted here, since a cut behind the part this reader uses
    // does no harm. An exception of another type is not caught and fails the test.
    try {
      reg.LoadFromStream(s);
    } catch (const EReadError&) {
    }
    ExpectReadingsAgree(cut);
  }
}

// The stored lengths are hints only: wrong ones, in any block, change
// nothing of what a file gives, damaged or not.
TEST_F(LayeredFileTest, WrongStoredLengthsReadAsBefore) {
  // One reference serves all the undamaged variants: whatever length is stored, layers, boxes and
  // progress must equal those of the correct file.
  const std::string expected = Outcome(Build(ThreeLayers()), false, false);
  // A shift of -1000000 makes the stored length negative and +1000000 takes it past the end of the
  // file. The small ones point a few bytes to either side of the true end.
  for (int64_t delta : {-1000000, -5, -1, 1, 3, 1000000}) {
    for (int which = 0; which < 3; ++which) {
      SCOPED_TRACE(testing::Message() << "block " << which << " length off by " << delta);
      TFile f = ThreeLayers();
      // The preview record is normally raw and has no stored length, so the third choice replaces
      // it with a zlib block of the same size and seed. The reference b points into f, so the
      // changes below reach the file.
      TBlock& b = which == 0 ? f.Layers[0].Image : which == 1 ? f.Layers[1].Mask : *(f.PreviewImage = TBlock{8, 6, 99, 1});
      // Compresses the same rows PixelData will, to know the true length that the shift is added
      // to.
      const size_t stream = Deflate(which == 1 ? MaskRows(b) : ColourRows(b, true)).size();
      b.ClaimLength = 4 + int64_t(stream) + delta;
      const std::vector<uint8_t> bytes = Build(f);
      EXPECT_EQ(Outcome(bytes, true, true), expected);
      ExpectReadingsAgree(bytes);
      // With a damaged stream behind the wrong length, the same error.
      b.BadCheck = true;
      // The damaged file is not compared with expected, as it no longer opens the same way. What
      // counts is that the readings agree on the result.
      ExpectReadingsAgree(Build(f));
    }
  }
}

// A document of many layers, masks, a text layer, raw and zlib blocks, as
// the writer stores it, reads back the same both ways; the progress calls
// come in the same order.
TEST_F(LayeredFileTest, ADocumentReadsTheSameWithItsBlocksInflatedAhead) {
  for (uint8_t mode : {1, 0}) {
    SCOPED_TRACE(int(mode));
    LayeredFileCompression = mode;
    TLayeredDocument doc;
    BuildRichDocument(doc);
    for (int i = 0; i < 4; ++i) {
      TBitmap mask = Grey(300, 200, uint8_t(60 * i));
      // Byte 897 is pixel 299, the last of the row. Content in two opposite corners keeps the save
      // from cropping, so the blocks stay at 300 x 200.
      mask.ScanLine(0)[0] = mask.ScanLine(199)[897] = 0;  // keeps the whole layer
      const TBitmap image = Pattern(300, 200, 10 + i);
      doc.AddBitmapLayer(&image, &mask, "l" + std::to_string(i), 50 + i, TPoint{i, -i});
    }
    const std::vector<uint8_t> bytes = Save(doc);
    // Set back after the save because Outcome writes the layers out again to hash them. Only the
    // file itself is meant to vary with the mode.
    LayeredFileCompression = 1;
    const std::string sequential = Outcome(bytes, false, false);
    // Without this the test would also pass if all three readings failed with the same error.
    EXPECT_NE(sequential.find("opened"), std::string::npos);
    EXPECT_EQ(Outcome(bytes, true, false), sequential);
    EXPECT_EQ(Outcome(bytes, true, true), sequential);
  }
}

TEST_F(LayeredFileTest, ADamagedThirdRecordOpensWithTheFirstTwoLayers) {
  TFile f = ThreeLayers();
  f.Layers[2].NameLength = -1000;
  {
    // A kind that does not exist is a damaged record too.
    TFile k = ThreeLayers();
    // The first two records are whole and the reader stops at the third. Unlike damage to the
    // background, this is reported in a box and the load still succeeds.
    k.Layers[2].Kind = 200;
    TLayeredDocument doc;
    Load(doc, Build(k));
    EXPECT_EQ(doc.Layers.Count(), 2);
    EXPECT_EQ(boxes, 1);
    // The second load below shares the fixture's counter, so it starts again from 0.
    boxes = 0;
  }
  TLayeredDocument doc;
  Load(doc, Build(f));
  EXPECT_EQ(boxes, 1);
  // The box shows the same text that a refused file carries in its exception.
  EXPECT_EQ(lastBoxText, GetShpMsgStreamError);
  ASSERT_EQ(doc.Layers.Count(), 2);
  EXPECT_EQ(doc.CurrentLayerIndex, 0);
  EXPECT_EQ(doc.Layers[1].Name, "a");
  EXPECT_EQ(doc.Picture.Width(), 8);
  EXPECT_EQ(FilterProgressState().Passes, 1);
}

TEST_F(LayeredFileTest, EveryBlockIsOneProgressPass) {
  TLayeredDocument doc;
  const TBitmap image = Pattern(8, 6, 1);
  doc.NewFromBitmap(&image, nullptr, "Fond");  // an image block, no mask: a tick
  doc.AppendColorLayer(clRed, 40, "c", false);  // two ticks
  int begins = 0;
  // A call with stage 0 is the start of a pass, so counting those gives the number of passes
  // whatever happens within each.
  SetFilterProgressCallback([&](uint8_t Stage, int, int) { begins += Stage == 0; });
  for (uint8_t mode : {0, 1}) {
    LayeredFileCompression = mode;
    TMemoryStream s;
    begins = 0;
    doc.Layers.WriteToStream(s, &doc.Picture);
    // Three records with an image and a mask step each make 6. A block that is absent counts too,
    // which keeps the total predictable from the number of records.
    EXPECT_EQ(begins, 2 * 2 + 2);  // the preview record and the two layers
    EXPECT_EQ(FilterProgressState().Passes, 1);

    s.SetPosition(0);
    TLayerList back;
    begins = 0;
    back.ReadFromStream(s, true);
    EXPECT_EQ(back.Count(), 2);
    // The preview record is skipped on reading but takes its two steps all the same, so reading
    // and writing report the same total.
    EXPECT_EQ(begins, 6);
    EXPECT_EQ(FilterProgressState().Passes, 1);
  }
}

TEST_F(LayeredFileTest, SavingReplacesTheFileOnlyWhenTheWholeFileIsWritten) {
  const fs::path dir = Folder();
  const fs::path file = dir / "doc.zri";
  TLayeredDocument doc;
  BuildRichDocument(doc);
  doc.SaveToFile(file);
  // Keeps the bytes of the good save, against which the file is compared after the failed ones.
  TMemoryStream first;
  first.LoadFromFile(file);

  TLayeredDocument back;
  back.LoadFromFile(file);
  EXPECT_EQ(back.Layers.Count(), doc.Layers.Count());
  EXPECT_EQ(back.Comment, doc.Comment);

  // A failed save says why and leaves the old file whole, with nothing
  // left beside it.
  LayeredFileCompression = 9;
  try {
    back.SaveToFile(file);
    FAIL() << "saved";
  } catch (const EWriteError& e) {
    EXPECT_STREQ(e.what(), "Invalid compression mode !");
  }
  // Must be restored first, so that the next save fails because the document has no layers and not
  // because of the mode.
  LayeredFileCompression = 1;
  TLayeredDocument empty;
  EXPECT_THROW(empty.SaveToFile(file), EWriteError);
  TMemoryStream now;
  now.LoadFromFile(file);
  EXPECT_EQ(now.Bytes(), first.Bytes());
  // Counts the entries of the folder, which was empty at the start. A temporary file left by a
  // failed save would make it 2.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

  // A missing folder is an error and is not created by the save.
  EXPECT_THROW(doc.SaveToFile(dir / "missing" / "doc.zri"), EStreamError);
  EXPECT_THROW(back.LoadFromFile(dir / "absent.zri"), EStreamError);
}
