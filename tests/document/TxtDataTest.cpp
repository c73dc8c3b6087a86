// The text layer's data: its stream record (layout, round trip, damaged
// input), copies, rendering into a layer, and the folder macro of its
// pattern path.
#include <gtest/gtest.h>

#include <cstring>

#include "document/model/TxtData.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Folders.h"
#include "platform/core/Random.h"
#include "platform/core/Stream.h"

namespace {

// Every field set to a value of its own; strings long, accented, empty.
TTextData Sample() {
  // Most values need the full width or the sign of their field, so one stored too narrow or
  // without its sign comes back changed.
  TTextData d;
  d.Reserved = 0xAB;
  d.FontName = "Bitstream Vera Sans Élégante";
  // Above 32767, so the two bytes of the size must be read as unsigned; the font type below is
  // negative and must be read as signed.
  d.FontSize = 60000;
  d.FontType = -4;
  d.TextColour = 0x00C0FFEE;
  d.Alignment = 2;
  d.SpacingX = -50;
  d.FontStyle = 0x0F;
  d.Angle = -180;
  d.SpacingY = 45;
  d.Smooth = 1;
  d.Outline = 2;
  d.Opacity = 73;
  d.Shadow = 1;
  d.ShadowColour = 0x123456;
  d.ShadowDX = -50;
  d.ShadowDY = 49;
  d.ShadowOpacity = 11;
  d.ShadowSize = 4;
  d.ShadowDiffusion = 1;
  d.OutlineColour = 0x654321;
  d.Blur = 2;
  d.Negative = 1;
  d.Bevel = 3;
  d.PatternFill = 4;
  // Longer than 255 bytes, which a one-byte length couldn't hold. The accent makes the byte count
  // larger than the character count.
  d.PatternFile = "%zrsdir%/Patterns/" + std::string(300, 'p') + "é.png";
  // The third line exceeds 65535 bytes, too many for a two-byte length, and the empty one must
  // survive as a line of its own.
  d.Lines = {"Première ligne", "", std::string(70000, 'x') + "é", "fin"};
  d.ReservedValues = {-7, 0x7FFFFFFF};
  return d;
}

// Compares field by field so that a failure names the field. A new field of TTextData must be
// added here and in Sample(), or the round trip wouldn't notice its loss.
void ExpectSame(const TTextData& a, const TTextData& b) {
  EXPECT_EQ(a.Reserved, b.Reserved);
  EXPECT_EQ(a.FontName, b.FontName);
  EXPECT_EQ(a.FontSize, b.FontSize);
  EXPECT_EQ(a.FontType, b.FontType);
  EXPECT_EQ(a.TextColour, b.TextColour);
  EXPECT_EQ(a.Alignment, b.Alignment);
  EXPECT_EQ(a.SpacingX, b.SpacingX);
  EXPECT_EQ(a.FontStyle, b.FontStyle);
  EXPECT_EQ(a.Angle, b.Angle);
  EXPECT_EQ(a.SpacingY, b.SpacingY);
  EXPECT_EQ(a.Smooth, b.Smooth);
  EXPECT_EQ(a.Outline, b.Outline);
  EXPECT_EQ(a.Opacity, b.Opacity);
  EXPECT_EQ(a.Shadow, b.Shadow);
  EXPECT_EQ(a.ShadowColour, b.ShadowColour);
  EXPECT_EQ(a.ShadowDX, b.ShadowDX);
  EXPECT_EQ(a.ShadowDY, b.ShadowDY);
  EXPECT_EQ(a.ShadowOpacity, b.ShadowOpacity);
  EXPECT_EQ(a.ShadowSize, b.ShadowSize);
  EXPECT_EQ(a.ShadowDiffusion, b.ShadowDiffusion);
  EXPECT_EQ(a.OutlineColour, b.OutlineColour);
  EXPECT_EQ(a.Blur, b.Blur);
  EXPECT_EQ(a.Negative, b.Negative);
  EXPECT_EQ(a.Bevel, b.Bevel);
  EXPECT_EQ(a.PatternFill, b.PatternFill);
  EXPECT_EQ(a.PatternFile, b.PatternFile);
  EXPECT_EQ(a.Lines, b.Lines);
  EXPECT_EQ(a.ReservedValues, b.ReservedValues);
}

std::vector<uint8_t> Written(const TTextData& d) {
  TMemoryStream s;
  d.WriteToStream(s);
  return s.Bytes();
}

// Reads Bytes into Target; answers whether it raised EReadError (any other
// exception fails the test).
bool ReadFails(const std::vector<uint8_t>& bytes, TTextData& target) {
  TBufferStream s(bytes.data(), static_cast<int64_t>(bytes.size()));
  try {
    // The target stays with the caller, who can then check what a failed read left in it.
    target.ReadFromStream(s);
  } catch (const EReadError&) {
    return true;
  }
  return false;
}

void PutInt32(std::vector<uint8_t>& bytes, size_t at, int32_t v) {
  // Low byte first, as in the stream. The value goes through unsigned before the shift, so -2 is
  // written as FE FF FF FF. The caller sees to it that four bytes are left at that place.
  for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(uint32_t(v) >> (8 * i));
}

class TxtDataTest : public ::testing::Test {
 protected:
  // The hook may hold a reference to a test's local variable and the folder is program-wide, so
  // neither may outlive the test.
  void TearDown() override {
    RenderTextLayerHook = nullptr;
    SetProgramFolderForTesting({});
  }
};

// The bytes of the layout, written out by hand for a small object.
TEST_F(TxtDataTest, StreamLayoutIsLittleEndianInFieldOrder) {
  TTextData d;
  d.Reserved = 1;
  d.FontName = "é";  // two UTF-8 bytes
  // The two bytes differ, so a swapped order would show: 0x0203 is written as 3, 2. The angle
  // 0x0106 does the same for its field.
  d.FontSize = 0x0203;
  d.FontType = 4;
  d.TextColour = 0x0A0B0C;
  d.Alignment = 1;
  d.SpacingX = -2;
  d.FontStyle = 5;
  d.Angle = 0x0106;
  d.SpacingY = 7;
  d.Smooth = 1;
  d.Outline = 0;
  d.Opacity = 100;
  d.Shadow = 1;
  d.ShadowColour = 0x112233;
  d.ShadowDX = -1;
  d.ShadowDY = 2;
  d.ShadowOpacity = 80;
  d.ShadowSize = 6;
  d.ShadowDiffusion = 1;
  d.OutlineColour = 0x445566;
  d.Blur = 1;
  d.Negative = 1;
  d.Bevel = 0;
  d.PatternFill = 1;
  d.PatternFile = "ab";
  // An empty line still has its four length bytes, all zero; without them the number of lines
  // would no longer fit the count.
  d.Lines = {"X", ""};
  d.ReservedValues = {3, -1};
  // Strings carry a four-byte length in bytes, with no terminator. The two reserved values follow
  // the lines without a count of their own. The whole record comes to 90 bytes.
  const std::vector<uint8_t> expected = {
      1,                                  // reserved byte
      2, 0, 0, 0, 0xC3, 0xA9,             // FontName
      3, 2,                               // FontSize
      4, 0,                               // FontType
      0x0C, 0x0B, 0x0A, 0,                // TextColour
      1, 0,                               // Alignment
      0xFE, 0xFF,                         // SpacingX
      5,                                  // FontStyle
      6, 1,                               // Angle
      7, 0,                               // SpacingY
      1, 0,                               // Smooth, Outline
      100, 0, 0, 0,                       // Opacity
      1,                                  // Shadow
      0x33, 0x22, 0x11, 0,                // ShadowColour
      0xFF, 0xFF, 0xFF, 0xFF,             // ShadowDX
      2, 0, 0, 0,                         // ShadowDY
      80, 0, 0, 0,                        // ShadowOpacity
      6, 0, 0, 0,                         // ShadowSize
      1,                                  // ShadowDiffusion
      0x66, 0x55, 0x44, 0,                // OutlineColour
      1, 0, 0, 0,                         // Blur
      1, 0, 1,                            // Negative, Bevel, PatternFill
      2, 0, 0, 0, 'a', 'b',               // PatternFile
      2, 0, 0, 0,                         // line count
      1, 0, 0, 0, 'X', 0, 0, 0, 0,        // lines
      3, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF  // reserved values
  };
  EXPECT_EQ(Written(d), expected);
}

TEST_F(TxtDataTest, RoundTripKeepsEveryFieldAndStringsOfAnyLength) {
  const TTextData written = Sample();
  const std::vector<uint8_t> bytes = Written(written);
  TTextData read;
  read.Lines = {"old line"};  // cleared by the read
  TBufferStream s(bytes.data(), static_cast<int64_t>(bytes.size()));
  read.ReadFromStream(s);
  // The read must stop exactly at the end of the record, or whatever follows it in a stream would
  // be read from the wrong place.
  EXPECT_EQ(s.Position(), static_cast<int64_t>(bytes.size()));
  ExpectSame(read, written);

  // No lines: a count of 0, read back as no lines.
  TTextData empty;
  // Starts out full, so a field that the read forgot to overwrite would keep its sample value and
  // fail the comparison.
  TTextData back = Sample();
  ASSERT_FALSE(ReadFails(Written(empty), back));
  EXPECT_TRUE(back.Lines.empty());
  ExpectSame(back, empty);
}

TEST_F(TxtDataTest, DamagedStreamsRaiseReadErrorsAndLeaveTheObjectAlone) {
  TTextData small = Sample();
  small.Lines = {"un", "deux"};
  small.PatternFile = "motif.png";
  const std::vector<uint8_t> good = Written(small);

  // Truncated at every offset.
  for (size_t n = 0; n < good.size(); ++n) {
    TTextData target;
    target.FontName = "kept";
    // The record has no optional tail: even with a single byte missing, the last reserved value is
    // incomplete and the read must fail.
    ASSERT_TRUE(ReadFails(std::vector<uint8_t>(good.begin(), good.begin() + n), target)) << n;
    // For most lengths the name had already been read when the data ran out. It is kept only if
    // the fields are handed over after the whole record has been read.
    EXPECT_EQ(target.FontName, "kept");
  }

  // Offsets of the lengths and the count in this record.
  const size_t fontName = 1;
  // Adds up the field widths in stream order. The name has 30 bytes, its two accented letters
  // taking two each, so this is 1 + 4 + 30 + 17 + 39 = 91; the count then lies at 104 and the
  // first line at 108. A change of the layout has to be repeated here.
  const size_t patternFile = fontName + 4 + small.FontName.size() + 2 + 2 + 4 + 2 + 2 + 1 + 2 + 2 +
                             1 + 1 + 4 + 1 + 4 * 5 + 1 + 4 + 4 + 3;
  const size_t count = patternFile + 4 + small.PatternFile.size();
  const size_t firstLine = count + 4;
  // Guards the sum above: if it were off, the cases would damage other fields than they name.
  ASSERT_EQ(good[count], 2);
  struct Case {
    const char* what;
    size_t at;
    int32_t value;
  };
  // A line takes at least its four length bytes. 22 bytes follow the count, so a count of 22 / 4 +
  // 1 = 6 would need 24 and can be refused before a line is read. The huge lengths likewise need
  // checking against the bytes left before memory is asked for, since a failed allocation would be
  // no EReadError.
  const Case cases[] = {
      {"negative name length", fontName, -1},
      {"name beyond the end", fontName, int32_t(good.size())},
      {"huge name", fontName, INT32_MAX},
      {"negative pattern length", patternFile, INT32_MIN},
      {"negative line count", count, -2},
      {"line count beyond the bytes left", count, int32_t((good.size() - firstLine) / 4 + 1)},
      {"huge line count", count, INT32_MAX},
      {"negative line length", firstLine, -5},
      {"line beyond the end", firstLine, 1 << 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bad = good;
    PutInt32(bad, c.at, c.value);
    TTextData target;
    EXPECT_TRUE(ReadFails(bad, target));
    EXPECT_TRUE(target.Lines.empty());
  }
}

TEST_F(TxtDataTest, RandomDamageNeverCrashes) {
  TTextData small = Sample();
  small.Lines = {"a", "bc", "def"};
  small.PatternFile = "x";
  small.FontName = "f";
  const std::vector<uint8_t> good = Written(small);
  // A fixed seed makes a failing round repeatable.
  SetRandSeed(2024);
  for (int round = 0; round < 2000; ++round) {
    std::vector<uint8_t> bad = good;
    // The limit is drawn anew at every step, so a round changes one to four bytes, more often few
    // than many.
    for (int k = 0; k < 1 + Random(4); ++k) bad[size_t(Random(int32_t(bad.size())))] = uint8_t(Random(256));
    TTextData target;
    // Damage to a colour or a number still reads well, so the answer says nothing here; what
    // counts is that only EReadError may come out.
    ReadFails(bad, target);  // either outcome, never a crash or another exception
  }
}

TEST_F(TxtDataTest, AssignCopiesOnlyFromTextData) {
  // Another kind of layer data with nothing in common but the base class; Assign must recognise
  // that and leave the target as it is.
  class TOtherData : public TLayerData {
   public:
    void Assign(const TLayerData*) override {}
    void WriteToStream(TStream&) const override {}
    void ReadFromStream(TStream&) override {}
    void Render(TLayerItem&) override {}
  };
  TTextData d;
  d.FontName = "kept";
  d.Lines = {"ligne"};
  TOtherData other;
  d.Assign(&other);
  d.Assign(nullptr);
  // Copying an object onto itself must not clear the lines before they are copied.
  d.Assign(&d);
  EXPECT_EQ(d.FontName, "kept");
  EXPECT_EQ(d.Lines, (std::vector<std::string>{"ligne"}));

  const TTextData src = Sample();
  d.Assign(&src);
  ExpectSame(d, src);
}

TEST_F(TxtDataTest, RenderFillsOnlyAnEmptyLayerAndCopiesOpacityAndShadow) {
  TTextData d = Sample();
  int calls = 0;
  // Draws pixels only and leaves opacity and shadow alone, so the values checked below must come
  // from Render itself.
  RenderTextLayerHook = [&calls](TLayerItem& layer, const TTextData& data) {
    ++calls;
    EXPECT_EQ(data.FontName, "Bitstream Vera Sans Élégante");
    layer.Image = TBitmap(3, 2);
    layer.Mask = TBitmap(3, 2);
  };

  // A layer with pixels is left alone.
  TLayerItem drawn;
  drawn.Image = TBitmap(5, 5);
  drawn.Opacity = 12;
  // The drawn layer keeps its own opacity and shadow too, although the data would give 73 and a
  // shadow.
  d.Render(drawn);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(drawn.Opacity, 12);
  EXPECT_EQ(drawn.Shadow.Enabled, 0);

  TLayerItem layer;
  d.Render(layer);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(layer.Image.Width(), 3);
  EXPECT_EQ(layer.Opacity, 73);
  EXPECT_EQ(layer.Shadow.Enabled, 1);
  EXPECT_EQ(layer.Shadow.Colour, 0x123456);
  EXPECT_EQ(layer.Shadow.DX, -50);
  EXPECT_EQ(layer.Shadow.DY, 49);
  EXPECT_EQ(layer.Shadow.Opacity, 11);
  EXPECT_EQ(layer.Shadow.Size, 4);
  EXPECT_EQ(layer.Shadow.Diffusion, 1);
  d.Render(layer);  // rendered once until its pixels are cleared
  EXPECT_EQ(calls, 1);

  // Shadow off: the switch goes off, the rest of the record stays; without
  // the hook no pixels appear; an opacity out of range is held to 0..100.
  RenderTextLayerHook = nullptr;
  d.Shadow = 0;
  d.Opacity = 250;
  TLayerItem plain;
  plain.Shadow.Enabled = 1;
  d.Render(plain);
  EXPECT_TRUE(plain.Image.Empty());
  EXPECT_EQ(plain.Opacity, 100);
  EXPECT_EQ(plain.Shadow.Enabled, 0);
  // The data still holds a shadow colour, offsets and size. With its switch off none of them may
  // reach the layer, whose record stays at its defaults.
  EXPECT_EQ(plain.Shadow, (TLayerShadow{}));
}

TEST_F(TxtDataTest, PathMacroStandsForTheProgramFolderOnly) {
  SetProgramFolderForTesting("/opt/brindlewick");
  struct Case {
    const char* path;
    const char* stored;
  };
  // The folder counts only as a whole leading part of the path: after it must come a separator or
  // the end. "/opt/brindlewick-old" begins with the same letters but is another folder, and a path
  // without the leading slash is no match either.
  const Case store[] = {
      {"/opt/brindlewick/Patterns/bois.png", "%zrsdir%/Patterns/bois.png"},
      {"/opt/brindlewick", "%zrsdir%"},
      {"/opt/brindlewick-old/bois.png", "/opt/brindlewick-old/bois.png"},
      {"/home/léa/bois.png", "/home/léa/bois.png"},
      {"opt/brindlewick/x.png", "opt/brindlewick/x.png"},
      {"", ""},
  };
  for (const Case& c : store) EXPECT_EQ(StorePathMacro(c.path), c.stored) << c.path;

  // The macro is replaced only at the start, in this exact spelling, and before a separator or the
  // end. Backslashes after it become slashes. Environment variables and "~" stay as they are, so a
  // path from a file can't reach into the user's surroundings through them.
  const Case expand[] = {
      {"%zrsdir%/Patterns/bois.png", "/opt/brindlewick/Patterns/bois.png"},
      {"%zrsdir%", "/opt/brindlewick"},
      {"%zrsdir%\\Patterns\\bois.png", "/opt/brindlewick/Patterns/bois.png"},
      {"%zrsdir%x/bois.png", "%zrsdir%x/bois.png"},
      {"%ZRSDIR%/bois.png", "%ZRSDIR%/bois.png"},
      {"/data/%zrsdir%/bois.png", "/data/%zrsdir%/bois.png"},
      {"%HOME%/bois.png", "%HOME%/bois.png"},
      {"$HOME/bois.png", "$HOME/bois.png"},
      {"~/bois.png", "~/bois.png"},
  };
  // In this table the second member holds the expanded path, not a stored one.
  for (const Case& c : expand) EXPECT_EQ(ExpandPathMacro(c.path), c.stored) << c.path;

  // A trailing separator on the folder changes nothing.
  SetProgramFolderForTesting("/opt/brindlewick/");
  // Exactly one slash must remain in both directions, neither doubled nor swallowed by the macro.
  EXPECT_EQ(StorePathMacro("/opt/brindlewick/a.png"), "%zrsdir%/a.png");
  EXPECT_EQ(ExpandPathMacro("%zrsdir%/a.png"), "/opt/brindlewick/a.png");
}

}  // namespace
