// The host structure, the bitmap buffers and the information box's parts.
#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <algorithm>
#include <QTemporaryDir>
#include <cstring>
#include <fstream>

#include "platform/core/Texts.h"
#include "plugins/PlgDlg.h"
#include "plugins/PluginCallbacks.h"
#include "plugins/Plugins.h"

namespace {

// Any fill byte works as long as it is not zero, since a slot set to null must stay distinct from
// one never written. Filled compares against eight of these bytes in a row, so the two constants
// change together.
constexpr uint8_t Sentinel = 0xA5;

// From and To are byte offsets, To excluded; an empty range counts as untouched.
bool Untouched(const TPluginHostStruct& S, size_t From, size_t To) {
  const auto* p = reinterpret_cast<const uint8_t*>(&S);
  for (size_t i = From; i < To; ++i)
    if (p[i] != Sentinel) return false;
  return true;
}

// Walks the range in pointer-sized steps, so From must be the start of a slot: 56 to 272 is 27
// slots of 8 bytes. A slot fails when it is null or still holds the sentinel; what it points to is
// not checked.
bool Filled(const TPluginHostStruct& S, size_t From, size_t To) {
  for (size_t at = From; at < To; at += sizeof(void*)) {
    void* slot;
    // Copied out with memcpy because reading the structure's bytes through a pointer of another
    // type would break the aliasing rules.
    std::memcpy(&slot, reinterpret_cast<const uint8_t*>(&S) + at, sizeof slot);
    uintptr_t bits;
    std::memcpy(&bits, &slot, sizeof bits);
    if (!slot || bits == 0xA5A5A5A5A5A5A5A5u) return false;
  }
  return true;
}

}  // namespace

TEST(PluginHostStruct, EachLevelFillsItsSlotsAndNeverTheReservedOne) {
  // FilledTo is the offset where the written part ends. Levels below 2, negative ones included,
  // fill as far as level 1, and 9 fills as far as 4. Level 3 stops at 368, where the reserved slot
  // begins; level 4 skips those 8 bytes and fills ten more slots, 376 to 456.
  struct Case {
    int Level;
    size_t FilledTo;
  } cases[] = {{0, 272}, {1, 272}, {-5, 272}, {2, 312}, {3, 368}, {4, 456}, {9, 456}};
  for (const Case& c : cases) {
    TPluginHostStruct s;
    // Without this fill a slot the call skipped would hold stray stack bytes, and neither helper
    // could tell.
    std::memset(&s, Sentinel, sizeof s);
    FillPluginHostStruct(&s, c.Level);
    SCOPED_TRACE(c.Level);
    // No image is open: the facts are all zero.
    EXPECT_EQ(s.ImageOpen, 0);
    EXPECT_EQ(s.SelectionShown, 0);
    EXPECT_EQ(s.OperationRect.Right, 0);
    EXPECT_EQ(s.ImageRect.Bottom, 0);
    EXPECT_EQ(s.ThemesEnabled, BRW_TRUE);
    // Capped at 368 because the reserved slot keeps its sentinel bytes, which Filled would reject.
    EXPECT_TRUE(Filled(s, 56, std::min<size_t>(c.FilledTo, 368)));
    if (c.FilledTo > 368) EXPECT_TRUE(Filled(s, 376, c.FilledTo));
    EXPECT_TRUE(Untouched(s, 368, 376)) << "the reserved slot";
    // Level 2 must leave 312 to 368 alone, and the next line covers 376 to 456. Level 3 skips this
    // check, its filled part ending exactly at 368.
    if (c.FilledTo < 368) EXPECT_TRUE(Untouched(s, c.FilledTo, 368));
    if (c.FilledTo < 456) EXPECT_TRUE(Untouched(s, 376, 456));
  }
}

TEST(PluginHostStruct, CallbacksWithoutAnImageRefuse) {
  TPluginHostStruct s{};
  // Level 4, so that the callbacks of every level are set before they are called.
  FillPluginHostStruct(&s, 4);
  // A real bitmap, so the zeros returned below do not come from a null argument.
  QImage b(3, 2, QImage::Format_BGR888);
  EXPECT_EQ(s.HostGetColorCount(), -1);
  EXPECT_EQ(s.HostGetTransparentColor(), BRW_NO_COLOR);
  EXPECT_EQ(s.HostGetImageBitmap(&b), 0);
  EXPECT_EQ(s.HostSetSelectionBitmap(&b, 1), 0);
  EXPECT_EQ(s.HostGetImageKind(), 0);
  EXPECT_EQ(s.HostSetResolution(72000), 0);
  EXPECT_EQ(s.HostGetResolution(), 0);
  EXPECT_EQ(s.HostSetWindowState(7), -1);
  EXPECT_EQ(s.HostSetWindowState(-1), -1);
  EXPECT_EQ(s.HostEnumDocuments(nullptr), 0);
  // The callback itself returns 0, so the BRW_TRUE cannot have come from it. The null callback
  // above gives 0 instead.
  EXPECT_EQ(s.HostEnumDocuments([](const char*, int32_t, int32_t, int32_t, int32_t) { return int32_t(0); }),
            BRW_TRUE)
      << "no document: done without a call";
  // Starts with nonzero values: a zero afterwards proves the callback wrote the rectangle rather
  // than leaving it. The point below works the same way.
  TPluginRect r{1, 2, 3, 4};
  s.HostGetLayerRect(&r);
  EXPECT_EQ(r.Right, 0);
  TPluginPoint p{5, 6};
  s.HostGetLayerOffset(&p);
  EXPECT_EQ(p.X, 0);
  // Nothing to compare; the call only has to return.
  s.HostGetLayerOffset(nullptr);
  EXPECT_EQ(s.HostNewImageWindow(nullptr, "x", 0, 0, BRW_NO_COLOR), 0);
  // Holds text beforehand to show that the buffer is emptied even when there is no file name. The
  // limit passed is one below the array's size.
  char text[8] = "abc";
  EXPECT_EQ(s.HostGetFileName(text, 7), text);
  EXPECT_EQ(text[0], 0);
}

TEST(PluginBuffers, LayoutRowsAndRefusals) {
  // A row takes three bytes a pixel and the stride rounds that up to a multiple of four: 5 pixels
  // give 15, then 16; 4 pixels give 12 with no padding; 1 pixel gives 3, then 4.
  struct Case {
    int Width, RowBytes, Stride;
  } cases[] = {{5, 15, 16}, {4, 12, 12}, {1, 3, 4}};
  for (const Case& c : cases) {
    TPluginBitmapBuffer b{};
    b.Width = c.Width;
    b.Height = 3;
    // Width and Height are the only fields set beforehand; the call fills in the others checked
    // below.
    ASSERT_EQ(HostCreateBitmapBuffer(&b), 1);
    EXPECT_EQ(b.Size, int32_t(sizeof b));
    EXPECT_EQ(b.RowBytes, c.RowBytes);
    EXPECT_EQ(b.Stride, c.Stride);
    EXPECT_EQ(b.BytesPerPixel, 3);
    EXPECT_EQ(b.ImageSize, c.Stride * 3);
    // Bottom-up: row 0 at the highest address.
    uint8_t* row0 = HostGetBufferRow(&b, 0);
    uint8_t* row2 = HostGetBufferRow(&b, 2);
    ASSERT_NE(row0, nullptr);
    // For width 5, row 0 lies 32 bytes above row 2, and Bits, the lowest address, is the last row.
    EXPECT_EQ(row0 - row2, 2 * c.Stride);
    EXPECT_EQ(b.Bits, row2);
    EXPECT_EQ(HostGetBufferRow(&b, 3), nullptr);
    EXPECT_EQ(HostGetBufferRow(&b, -1), nullptr);
    // Byte 0 is blue and byte 2 red. Green is never written, so the colour (30, 0, 10) expected
    // below also relies on a new buffer being zeroed.
    row0[0] = 10;
    row0[2] = 30;
    // The last pixel byte before any padding, index 14 for width 5; it shows that the copy takes
    // whole rows and puts them in the right order.
    row2[3 * c.Width - 1] = 99;
    // Hands back a separate heap image, top row first, that the caller must delete. The buffer
    // keeps its own memory and still needs its own free.
    QImage* copy = static_cast<QImage*>(HostReleaseBitmapHandle(&b));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->format(), QImage::Format_BGR888);
    EXPECT_EQ(copy->constScanLine(0)[0], 10);
    EXPECT_EQ(copy->pixelColor(0, 0), QColor(30, 0, 10));
    EXPECT_EQ(copy->constScanLine(2)[3 * c.Width - 1], 99);
    delete copy;
    EXPECT_NE(HostGetBufferRow(&b, 1), nullptr) << "still valid after the release";
    EXPECT_EQ(HostFreeBitmapBuffer(&b), 1);
    EXPECT_EQ(b.Bitmap, nullptr);
    EXPECT_EQ(b.Handle, nullptr);
    EXPECT_EQ(HostFreeBitmapBuffer(&b), 0) << "a double free";
    EXPECT_EQ(HostGetBufferRow(&b, 0), nullptr);
  }
  // 65536 pixels make a stride of 196608 bytes; times 32768 rows that is 6442450944, beyond a
  // signed 32-bit size.
  TPluginBitmapBuffer huge{};
  huge.Width = 1 << 16;
  huge.Height = 1 << 15;
  EXPECT_EQ(HostCreateBitmapBuffer(&huge), 0);
  huge.Width = INT32_MAX;
  huge.Height = 1;
  EXPECT_EQ(HostCreateBitmapBuffer(&huge), 0);
  huge.Height = INT32_MAX;  // the byte count would overflow 64 bits
  EXPECT_EQ(HostCreateBitmapBuffer(&huge), 0);
  huge.Width = 0;
  EXPECT_EQ(HostCreateBitmapBuffer(&huge), 0);
  // Two negatives multiply to a positive 16, so each dimension has to be tested by itself, not
  // just their product.
  huge.Width = -4;
  huge.Height = -4;
  EXPECT_EQ(HostCreateBitmapBuffer(&huge), 0);
  EXPECT_EQ(HostCreateBitmapBuffer(nullptr), 0);
  TPluginBitmapBuffer forged{};
  // Not null, so a null check alone would let this pass.
  forged.Bitmap = &forged;
  EXPECT_EQ(HostFreeBitmapBuffer(&forged), 0) << "only the host's own buffers";
  EXPECT_EQ(HostReleaseBitmapHandle(&forged), nullptr);
}

TEST(PluginInfoBox, TextsOfTheBox) {
  // A leading mark in either form and any letter case becomes one fixed prefix, which stays even
  // when the author is empty.
  EXPECT_EQ(NormalizeAuthorLine("(C) 2009 Name"), "Copyright © 2009 Name");
  EXPECT_EQ(NormalizeAuthorLine("COPYRIGHT (c) Name"), "Copyright © Name");
  EXPECT_EQ(NormalizeAuthorLine("© Name & Co"), "Copyright © Name & Co");
  EXPECT_EQ(NormalizeAuthorLine(""), "Copyright © ");
  EXPECT_EQ(ExtractVersionNumber("Version 1.2 beta"), "1.2");
  EXPECT_EQ(ExtractVersionNumber("v2"), "2");
  EXPECT_EQ(ExtractVersionNumber("Version beta"), "");

  QTemporaryDir dir;
  const std::string base = dir.path().toStdString() + "/";
  // The sizes sit on the limits: 1 is the singular, 1023 the last in octets, 1024 the first in Ko
  // and 1024 * 1024 the first in Mo.
  struct Case {
    int Size;
    const char* Text;
  } sizes[] = {{1, "1 octet"}, {1023, "1023 octets"}, {1024, "1,00 Ko"}, {1048576, "1,00 Mo"}};
  for (const Case& c : sizes) {
    const std::string f = base + std::to_string(c.Size);
    // The stream is a temporary, closed at the end of this statement, so the whole file is on disk
    // before its size is read.
    std::ofstream(f) << std::string(size_t(c.Size), 'x');
    EXPECT_EQ(FormatFileSizeText(f), c.Text);
  }
  EXPECT_FALSE(FormatFileDateText(base + "1").empty());
  EXPECT_EQ(FormatFileDateText(base + "missing"), "");

  TPlgDlgForm form(nullptr);
  TPluginItem item;
  // Both halves get used: the part before the bar joins the version number in the caption, and the
  // part after it, without "&" and the dots, ends the menu path.
  item.Title = "Négatif|&Inverser...";
  item.VersionText = "Version 1.2 beta";
  item.Author = "(c) Jean & Marie";
  item.Kind = 0;
  // 50 characters with the extension, so the box shows the first 40 and three dots.
  item.FileName = base + std::string(46, 'n') + ".zrl";
  std::ofstream(item.FileName) << "abc";
  FillPluginInfoBox(form, item, "Filtre/Module externe");
  EXPECT_EQ(form.LblCaption->text(), QStringLiteral("Négatif 1.2"));
  EXPECT_EQ(form.LblAuthor->text(), QStringLiteral("Copyright © Jean & Marie"));
  // Plain text keeps the label from reading an author's text as markup.
  EXPECT_EQ(form.LblAuthor->textFormat(), Qt::PlainText);
  EXPECT_EQ(form.LblType->text(), QStringLiteral("Menu : Filtre/Module externe/Inverser"));
  EXPECT_EQ(form.LblFile->text(),
            QString::fromStdString("Nom du fichier : " + std::string(40, 'n') + "... (3 octets)"));
  // The form is never shown, so isVisible() would be false either way; isHidden() tells the
  // label's own state.
  EXPECT_TRUE(form.LblComment->isHidden());
  item.Comment = "Un commentaire";
  // Filling the same form again must bring back the label that the first call hid.
  FillPluginInfoBox(form, item, "Filtre/Module externe");
  EXPECT_FALSE(form.LblComment->isHidden());
  EXPECT_EQ(form.LblComment->text(), QStringLiteral("Un commentaire"));

  // A language library's words, each made a caption ending in " :".
  const std::string menuWord = GetTrLblMenu, fileWord = GetTrLblFileName;
  // One word has a shortcut mark and a small initial, the other already ends in a colon; both must
  // come out in the same caption form.
  GetTrLblMenu = "&menu";
  GetTrLblFileName = "file name:";
  FillPluginInfoBox(form, item, "Filter/Plug-in");
  EXPECT_EQ(form.LblType->text(), QStringLiteral("Menu : Filter/Plug-in/Inverser"));
  EXPECT_EQ(form.LblFile->text(),
            QString::fromStdString("File name : " + std::string(40, 'n') + "... (3 octets)"));
  // These texts are shared by the whole process, so later tests need the old words back.
  GetTrLblMenu = menuWord;
  GetTrLblFileName = fileWord;
}

TEST(PluginInfoBox, PerforationsCutThirtyHoles) {
  TPlgDlgForm form(nullptr);
  form.CutPerforations();
  const QRegion mask = form.mask();
  int64_t area = 0;
  // The rectangles of a QRegion do not overlap, so their areas add up exactly: 113230 less 1680
  // leaves 111550. Holes that overlapped or ran over the edge would leave more.
  for (const QRect& r : mask) area += int64_t(r.width()) * r.height();
  EXPECT_EQ(area, 335 * 338 - 30 * 56);
  EXPECT_FALSE(mask.contains(QPoint(17, 26)));  // the first hole
  EXPECT_TRUE(mask.contains(QPoint(26, 26)));   // between the first two
  // Fourteen steps of 20 pixels from the first hole's column, then 7 more: the point (304, 108).
  EXPECT_FALSE(mask.contains(QPoint(17 + 14 * 20 + 7, 17 + 85 + 6)));  // the last
}
