// The GIF image class and its file format: the block walk with its
// tolerances and errors, the version and packed fields written, comments,
// looping blocks, sizes and assignment, and hostile files.
#include <gtest/gtest.h>

#include <cstring>

#include "formats/GifTestSupport.h"

using namespace giftest;

namespace {

// Turns the outcome of a load into text that a test can compare: the message of the Exception
// raised, or "" when the file loads. The image is local, so whatever was read before an error is
// dropped; a test that wants to look at the frames left behind has to load by itself.
std::string LoadError(const Bytes& file) {
  TGIFImage gif;
  try {
    Load(gif, file);
  } catch (const Exception& e) {
    return e.what();
  }
  return "";
}

// A 2 x 2 picture over 4 colours whose pixels are the indexes 0 to 3, so a swapped or lost pixel
// shows up in a comparison. Trailer comes last, which lets a caller cut it off by dropping the
// final byte.
Bytes OneFrame(const std::string& sig = "GIF89a") {
  return TGifBuilder().Header(2, 2, 4, sig).SimpleFrame(0, 0, 2, 2, {0, 1, 2, 3}).Trailer().Get();
}

}  // namespace

TEST(GifImage, SignatureAndBlockWalk) {
  // The signature may start 4 bytes on; lower case and any version pass.
  {
    Bytes f = OneFrame();
    f.insert(f.begin(), {'x', 'x', 'x', 'x'});
    TGIFImage gif;
    Load(gif, f);
    EXPECT_EQ(gif.Frames.Count(), 1);
  }
  for (const char* sig : {"gif89a", "GIF99z", "GifXYZ"}) {
    TGIFImage gif;
    Load(gif, OneFrame(sig));
    EXPECT_EQ(Pixels(*gif.Frames[0]), (std::vector<uint8_t>{0, 1, 2, 3})) << sig;
  }
  {
    // Two bytes in front put the signature at offset 2. The loader does not search for it, so this
    // is an error although a shift of 4 is accepted.
    Bytes f = OneFrame();
    f.insert(f.begin(), {'x', 'x'});
    EXPECT_EQ(LoadError(f), "Invalid GIF signature");
  }
  // Three right letters are still too short for a signature with its version, and the shortage is
  // reported before the text is judged.
  EXPECT_EQ(LoadError(Bytes{'G', 'I', 'F'}), "Premature end of data");

  // Zero bytes between blocks are skipped.
  {
    const Bytes f = TGifBuilder()
                        .Header(2, 1, 4)
                        .Raw({0, 0})
                        .SimpleFrame(0, 0, 2, 1, {1, 2})
                        .Raw({0, 0, 0})
                        .SimpleFrame(0, 0, 2, 1, {3, 3})
                        .Trailer()
                        .Get();
    TGIFImage gif;
    TWarnings w;
    w.Attach(gif);
    Load(gif, f);
    EXPECT_EQ(gif.Frames.Count(), 2);
    EXPECT_TRUE(w.list.empty());
  }
  // A stray byte ends the frame list with a warning; the frames before stay.
  {
    // The second frame is well formed, yet it is not read: after an unknown block type the loader
    // has no length to skip by. The count of 1 proves that it does not search for the next frame.
    const Bytes f = TGifBuilder()
                        .Header(2, 1, 4)
                        .SimpleFrame(0, 0, 2, 1, {1, 2})
                        .Raw({0x99})
                        .SimpleFrame(0, 0, 2, 1, {3, 3})
                        .Trailer()
                        .Get();
    TGIFImage gif;
    TWarnings w;
    w.Attach(gif);
    Load(gif, f);
    EXPECT_EQ(gif.Frames.Count(), 1);
    EXPECT_TRUE(w.Has("Unknown GIF block type"));
  }
  // No trailer: no warning; a wrong trailer: a warning.
  {
    Bytes f = OneFrame();
    f.pop_back();
    TGIFImage gif;
    TWarnings w;
    w.Attach(gif);
    Load(gif, f);
    EXPECT_TRUE(w.list.empty());
  }
  // A frame of width 0 takes the screen's size.
  {
    // The height of 5 is replaced along with the width of 0, giving 3 x 2. That is why six pixels
    // are supplied: the decoder has to be sized after the replacement, not from the descriptor.
    const Bytes f = TGifBuilder().Header(3, 2, 4).SimpleFrame(0, 0, 0, 5, {1, 1, 1, 2, 2, 2}).Trailer().Get();
    TGIFImage gif;
    TWarnings w;
    w.Attach(gif);
    Load(gif, f);
    EXPECT_EQ(gif.Frames[0]->Width(), 3);
    EXPECT_EQ(gif.Frames[0]->Height(), 2);
    EXPECT_TRUE(w.Has("Image exceeds Logical Screen size"));
  }
}

// Extensions are held by the frame that follows them. When the file ends first, the loader keeps
// them in an extra frame without pixels, so Frames.Count() and ImageCount() differ and code that
// draws has to check GetEmpty().
TEST(GifImage, TrailingExtensionsFormAFrameWithoutPixels) {
  // A still picture with a comment after it holds one image, not two.
  const Bytes f = TGifBuilder()
                      .Header(2, 2, 4)
                      .Gce(1, 0, 3)
                      .SimpleFrame(0, 0, 2, 2, {0, 1, 2, 3})
                      .Comment({"made", "here"})
                      .Trailer()
                      .Get();
  TGIFImage gif;
  Load(gif, f);
  ASSERT_EQ(gif.Frames.Count(), 2);
  EXPECT_TRUE(gif.Frames[1]->GetEmpty());
  EXPECT_EQ(gif.ImageCount(), 1);
  // The transparency comes from bit 0 of the control block's first value, 1. The block stands
  // before the picture and so belongs to frame 0, not to the comment's frame.
  EXPECT_TRUE(gif.Frames[0]->IsTransparent);
  auto* c = dynamic_cast<TGIFCommentExtension*>(gif.Frames[1]->ExtensionItems[0]);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->Lines, (std::vector<std::string>{"made", "here"}));
  // Written back block for block (the screen's packed byte is recomputed),
  // and a copy keeps the comment.
  const Bytes saved = Save(gif);
  // The first 11 bytes are left out: 6 of signature and version, 2 each for width and height, and
  // the packed byte. From there on the saved file has to match the input exactly, including the
  // order of the extensions.
  EXPECT_EQ(Bytes(saved.begin() + 11, saved.end()), Bytes(f.begin() + 11, f.end()));
  TGIFImage copy;
  copy.Assign(&gif);
  EXPECT_EQ(Save(copy), saved);

  // Two images with a comment are two.
  const Bytes two = TGifBuilder()
                        .Header(2, 1, 4)
                        .SimpleFrame(0, 0, 2, 1, {1, 2})
                        .SimpleFrame(0, 0, 2, 1, {3, 3})
                        .Comment({"x"})
                        .Trailer()
                        .Get();
  TGIFImage anim;
  Load(anim, two);
  EXPECT_EQ(anim.ImageCount(), 2);
}

TEST(GifImage, ExtensionBlocks) {
  struct TCase {
    const char* name;
    Bytes block;
    const char* error;      // load error, or ""
    const char* className;  // of the first extension of frame 0
  };
  // Two sub-blocks and a terminator. The first has 3 bytes: id 1, then the loop count 3 with its
  // low byte first. The second has 5: id 2, then the buffer size 0x10 as four bytes, low byte
  // first. The checks for Loops 3 and BufferSize 16 below read these values back.
  const Bytes loop = {3, 1, 3, 0, 5, 2, 0x10, 0, 0, 0, 0};
  // The application rows pin the accepted identifier sizes: 11 and 10 load, 9 is refused. In the
  // short loop row the sub-block holds 2 bytes where id and count need 3, so the known identifier
  // alone does not make it valid.
  const TCase cases[] = {
      {"NETSCAPE2.0", TGifBuilder().App(11, "NETSCAPE2.0", loop).Get(), "", "TGIFAppExtNSLoop"},
      {"ANIMEXTS1.0", TGifBuilder().App(11, "ANIMEXTS1.0", loop).Get(), "", "TGIFAppExtNSLoop"},
      {"other application", TGifBuilder().App(11, "XMP DataXMP", {2, 'a', 'b', 0}).Get(), "", "TGIFUnknownAppExtension"},
      {"size 10", TGifBuilder().App(10, "ABCDEFGHIJ", {1, 'z', 0}).Get(), "", "TGIFUnknownAppExtension"},
      {"size 9", TGifBuilder().App(9, "ABCDEFGHI", {0}).Get(), "Unsupported Application Extension block size", ""},
      {"short loop block", TGifBuilder().App(11, "NETSCAPE2.0", {2, 1, 3, 0}).Get(), "Invalid GIF data", ""},
      {"unknown label", Bytes{0x21, 0x42, 0}, "Unknown extension type", ""},
      {"plain text", Bytes{0x21, 0x01, 12, 1, 0, 2, 0, 30, 0, 10, 0, 6, 8, 1, 0, 3, 'a', 'b', 'c', 0}, "", "TGIFTextExtension"},
      {"short plain text", Bytes{0x21, 0x01, 12, 1, 0}, "Premature end of data", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The block is placed before the picture, so a successful load must leave it as the single
    // extension of frame 0.
    Bytes f = TGifBuilder().Header(2, 1, 4).Raw(c.block).SimpleFrame(0, 0, 2, 1, {1, 2}).Trailer().Get();
    if (*c.error) {
      EXPECT_EQ(LoadError(f), c.error);
      continue;
    }
    TGIFImage gif;
    Load(gif, f);
    ASSERT_EQ(gif.Frames.Count(), 1);
    ASSERT_EQ(gif.Frames[0]->ExtensionItems.Count(), 1);
    TGIFExtension* e = gif.Frames[0]->ExtensionItems[0];
    const char* name = dynamic_cast<TGIFAppExtNSLoop*>(e)           ? "TGIFAppExtNSLoop"
                       : dynamic_cast<TGIFUnknownAppExtension*>(e) ? "TGIFUnknownAppExtension"
                       : dynamic_cast<TGIFTextExtension*>(e)       ? "TGIFTextExtension"
                                                                   : "other";
    if (auto* t = dynamic_cast<TGIFTextExtension*>(e)) {
      EXPECT_EQ(t->Lines, std::vector<std::string>{"abc"});
      // Header keeps the block's size byte, 12, at index 0. The fifth byte after it, 30, is
      // therefore found at index 5 and not at 4.
      EXPECT_EQ(t->Header[5], 30);
      // Written back byte for byte.
      const Bytes saved = Save(gif);
      EXPECT_NE(std::search(saved.begin(), saved.end(), c.block.begin(), c.block.end()), saved.end());
    }
    EXPECT_STREQ(name, c.className);
    if (auto* l = dynamic_cast<TGIFAppExtNSLoop*>(e)) {
      EXPECT_EQ(l->Loops, 3);
      EXPECT_EQ(l->BufferSize, 16u);
      // Written back with the identifier it was read with.
      const Bytes saved = Save(gif);
      EXPECT_NE(std::search(saved.begin(), saved.end(), c.block.begin(), c.block.end()), saved.end());
    }
  }
  // A new looping block carries NETSCAPE 2.0.
  TGIFAppExtNSLoop fresh(nullptr);
  EXPECT_EQ(fresh.Identifier + fresh.Authentication, "NETSCAPE2.0");
}

TEST(GifImage, VersionPackedFieldsAndComments) {
  TGIFImage gif;
  // An image without frames cannot be saved. The lambda is called on the spot and turns the
  // exception into its message; a save that went through would give "" and fail the comparison.
  EXPECT_EQ([&] {
    try {
      Save(gif);
    } catch (const GIFException& e) {
      return std::string(e.what());
    }
    return std::string();
  }(),
            "Unsupported GIF version");

  TBitmap b(3, 2, TPixelFormat::pf8bit);
  b.SetPalette(TPalette({RGBQuad(255, 0, 0), RGBQuad(0, 255, 0), RGBQuad(0, 0, 255)}));
  for (int y = 0; y < 2; ++y) std::memset(b.ScanLine(y), 2, 3);
  gif.AddFrame(b);
  Bytes f = Save(gif);
  EXPECT_EQ(std::string(f.begin(), f.begin() + 6), "GIF87a");
  // 0x11 has bit 7 clear, so there is no global table. The resolution field (bits 4 to 6) and the
  // size field (bits 0 to 2) both hold bits minus one: 3 colours need 2 bits, which is stored as
  // 1.
  EXPECT_EQ(f[10], 0x11) << "no global table; resolution and size bits from the frame's 2-bit table";
  // The header and screen descriptor take 6 + 7 = 13 bytes, and the frame's packed byte is the
  // tenth of its descriptor. In 0x81 bit 7 marks a local table and the size field 1 stands for 2
  // to the power 1 + 1, or 4 entries.
  EXPECT_EQ(f[13 + 9], 0x81) << "local table of 3 entries written as 4";
  // The local table starts at 13 + 10 = 23. Its three real colours use 9 bytes, so the next three
  // are the padding entry, which has to be zero.
  EXPECT_EQ(std::vector<uint8_t>(f.begin() + 23 + 9, f.begin() + 23 + 12), (std::vector<uint8_t>{0, 0, 0}));

  auto gce = std::make_unique<TGIFGraphicControlExtension>(gif.Frames[0]);
  gce->SetDisposalMethod(2);
  gce->SetDelayTime(25);
  // The disposal method sits in bits 2 to 4, so 2 becomes 2 << 2 = 0x08. The delay has its own
  // field and must leave this byte alone.
  EXPECT_EQ(gce->Packed, 0x08);
  gif.Frames[0]->ExtensionItems.Add(std::move(gce));
  f = Save(gif);
  // The version follows from the content at each save: the same image was GIF87a until it gained
  // an extension, which needs GIF89a.
  EXPECT_EQ(std::string(f.begin(), f.begin() + 6), "GIF89a");

  // A 300-character comment: sub-blocks of 255 and 45, read back as two lines.
  auto comment = std::make_unique<TGIFCommentExtension>(gif.Frames[0]);
  comment->Lines = {std::string(300, 'c')};
  gif.Frames[0]->ExtensionItems.Add(std::move(comment));
  f = Save(gif);
  // Extension introducer, comment label and the size of a full first sub-block. From this match
  // the next size byte is at 3 + 255 = 258, and the terminator at 258 + 1 + 45 = 304.
  const Bytes head = {0x21, 0xFE, 255};
  auto at = std::search(f.begin(), f.end(), head.begin(), head.end());
  ASSERT_NE(at, f.end());
  EXPECT_EQ(at[3 + 255], 45);
  EXPECT_EQ(at[3 + 255 + 1 + 45], 0);
  TGIFImage back;
  Load(back, f);
  // Extensions keep their order through a save and load: the control block was added first and has
  // index 0, the comment index 1.
  auto* c = dynamic_cast<TGIFCommentExtension*>(back.Frames[0]->ExtensionItems[1]);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->Lines, (std::vector<std::string>{std::string(255, 'c'), std::string(45, 'c')}));
  auto* g = back.Frames[0]->ControlExtension;
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->DisposalMethod(), 2);
  EXPECT_EQ(g->FrameDelay(), 25);
}

TEST(GifImage, SizesAssignmentAndPalette) {
  TGIFImage gif;
  TBitmap b(10, 4, TPixelFormat::pf8bit);
  b.SetPalette(TPalette({RGBQuad(1, 2, 3), RGBQuad(4, 5, 6)}));
  for (int y = 0; y < 4; ++y) std::memset(b.ScanLine(y), 0, 10);
  gif.AddFrame(b);
  // Bound 1 is the left edge, as the later check of Left() shows. Moving it to 5 makes the screen
  // grow to hold the frame: 5 + 10 = 15.
  gif.Frames[0]->SetFrameBound(1, 5);
  EXPECT_EQ(gif.Width(), 15);
  try {
    // 12 would cut off the frame, which reaches to column 15. The refusal must come before
    // anything is stored, hence the second look at the width after the catch.
    gif.SetWidth(12);
    FAIL();
  } catch (const GIFException& e) {
    EXPECT_STREQ(e.what(), "Image width too small for contained frames");
  }
  EXPECT_EQ(gif.Width(), 15);
  // A width above the 15 needed is kept as set. The copy carries it too, which is why the flat
  // bitmap below is 20 wide.
  gif.SetWidth(20);
  EXPECT_EQ(gif.Width(), 20);

  int progress = 0, warnings = 0;
  gif.OnProgress = [&](void*, TProgressStage, int, bool, const TRect&, const std::string&) { ++progress; };
  gif.OnCodecWarning = [&](void*, int, const std::string&) { ++warnings; };
  TGIFImage copy;
  copy.Assign(&gif);
  // Assign reports progress to the source's handler, while the copy ends up with no handlers of
  // its own. They may refer to things that do not live as long as the copy, like the counters
  // here.
  EXPECT_GT(progress, 0);
  EXPECT_FALSE(copy.OnProgress);
  EXPECT_FALSE(copy.OnCodecWarning);
  EXPECT_EQ(copy.Frames[0]->PixelData, gif.Frames[0]->PixelData);
  EXPECT_EQ(copy.Frames[0]->Left(), 5);

  // The flat bitmap is frame 0 on the logical screen.
  TBitmap flat;
  copy.AssignTo(flat);
  EXPECT_EQ(flat.Width(), 20);
  // Column 5 is the frame's first column after its shift, and its pixel index 0 is the first
  // palette entry.
  EXPECT_EQ(flat.GetPixelColor(5, 0), RGB(1, 2, 3));

  EXPECT_THROW(gif.SetQuantizeBits(2), GIFException);
  EXPECT_THROW(gif.LoadFromClipboardFormat(), GIFException);
  // Asking an image without frames for its bitmap or palette is not an error: the answers are a
  // null pointer, which callers must check, and an empty palette.
  TGIFImage empty;
  EXPECT_EQ(empty.FlatBitmap(), nullptr);
  EXPECT_TRUE(empty.GetPalette().Empty());
}

TEST(GifImage, HostileFilesGiveClearErrors) {
  struct TCase {
    const char* name;
    Bytes file;
  };
  // 65535 x 65535 frames in a few bytes.
  const Bytes huge = TGifBuilder().Header(65535, 65535, 4).Descriptor(0, 0, 65535, 65535).Data(2, {1, 4, 0}).Trailer().Get();
  // A frame far larger than its data can fill.
  const Bytes thin = TGifBuilder().Header(16000, 16000, 4).Descriptor(0, 0, 16000, 16000).Data(2, {1, 4, 0}).Trailer().Get();
  for (const TCase& c : {TCase{"huge", huge}, TCase{"thin", thin}}) {
    SCOPED_TRACE(c.name);
    EXPECT_NE(LoadError(c.file), "");
  }
  // Many frames together may not pass the image's total cap.
  TGifBuilder many;
  many.Header(1000, 1000, 4);
  // Each frame claims 1,000,000 pixels but carries three codes: clear, one literal and end. The
  // declared sizes thus reach the cap while the file stays tiny.
  for (int k = 0; k < 20; ++k) many.Descriptor(0, 0, 1000, 1000).Data(2, PackCodes({{4, 3}, {1, 3}, {5, 3}}));
  {
    TGIFImage capped;
    // The cap is inclusive: ten frames make exactly 10,000,000 and pass, and the eleventh is
    // refused. It has to be set before the load, as it is checked while frames are read.
    capped.MaxTotalPixels = 10'000'000;
    const Bytes f = many.Trailer().Get();
    TBufferStream s(f.data(), int64_t(f.size()));
    try {
      capped.LoadFromStream(s);
      FAIL() << "no error";
    } catch (const GIFException& e) {
      EXPECT_STREQ(e.what(), "Failed to allocate memory for GIF DIB");
    }
    EXPECT_EQ(capped.Frames.Count(), 10) << "the frames before stay";
  }

  // A frame outside the screen loads and draws clipped.
  const Bytes outside = TGifBuilder().Header(4, 4, 4).SimpleFrame(60000, 60000, 2, 1, {1, 2}).Trailer().Get();
  TGIFImage gif;
  Load(gif, outside);
  TBitmap flat;
  gif.AssignTo(flat);
  // The bitmap keeps the 4 columns of the screen in the file; it does not grow to reach a frame at
  // column 60000.
  EXPECT_EQ(flat.Width(), 4);

  // Truncated at every byte: loads or raises, never more.
  Bytes full = TGifBuilder()
                   .Header(5, 3, 4)
                   .App(11, "NETSCAPE2.0", {3, 1, 0, 0, 0})
                   .Gce(5, 7, 1)
                   .SimpleFrame(0, 0, 5, 3, {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2}, 0x40)
                   .Comment({"c"})
                   .Trailer()
                   .Get();
  // From the empty stream at n = 0 up to one byte short of the whole file. A cut inside the pixel
  // data may still load, so such an image is saved as well, to show that a partly read one can be
  // written. An exception not derived from Exception would fail the test.
  for (size_t n = 0; n < full.size(); ++n) {
    TGIFImage t;
    const Bytes part(full.begin(), full.begin() + long(n));
    TBufferStream s(part.data(), int64_t(part.size()));
    try {
      t.LoadFromStream(s);
      TMemoryStream out;
      if (!t.GetEmpty()) t.SaveToStream(out);
    } catch (const Exception&) {
    }
  }
}
