// The GIF codec: a GIF87a/GIF89a image held as a logical screen with an
// optional global colour table and an ordered list of frames, each frame
// with the extension blocks that precede it in the file. Reads and writes
// the stream block by block (LZW pixel data, colour tables, graphic control,
// comment, plain-text and application blocks), converts frames to and from
// bitmaps, merges colour tables, and can play its animation on a canvas.
//
// Every reader here treats the file as hostile: sizes are checked in 64 bits
// against the stream and the bitmap cap before anything is allocated, and
// the LZW decoder's table walks are bounded.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "formats/ColorReduction.h"
#include "formats/GifRows.h"
#include "pixel/Progress.h"
#include "platform/core/Stream.h"
#include "platform/core/Types.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Palette.h"

class TCanvas;
class TGIFImage;
class TGIFSubImage;
class TGIFPainter;
class TGIFGraphicControlExtension;

// ---------------------------------------------------------------- messages

extern const char* const GifInvalidSignatureText;      // "Invalid GIF signature"
extern const char* const GifUnsupportedVersionText;    // "Unsupported GIF version"
extern const char* const GifUnknownBlockText;          // "Unknown GIF block type"
extern const char* const GifBadExtIntroducerText;      // "Invalid extension introducer"
extern const char* const GifUnknownExtensionText;      // "Unknown extension type"
extern const char* const GifExtLabelMismatchText;      // "Internal error: Extension Instance ..."
extern const char* const GifAppBlockSizeText;          // "Unsupported Application Extension block size"
extern const char* const GifInvalidDataText;           // "Invalid GIF data"
extern const char* const GifInvalidTrailerText;        // "Invalid Image trailer"
extern const char* const GifExceedsScreenText;         // "Image exceeds Logical Screen size"
extern const char* const GifWidthTooSmallText;         // "Image width too small for contained frames"
extern const char* const GifHeightTooSmallText;        // "Image height too small for contained frames"
extern const char* const GifUnsupportedObjectText;     // "Object type not supported for operation"
extern const char* const GifClipboardText;             // "Clipboard operations not supported for GIF objects"
extern const char* const GifNoColorTableText;          // "No global or local color table defined"
extern const char* const GifBadBitsText;               // "Invalid Bits Per Pixel value"
extern const char* const GifBitBufferUnderrunText;     // "Decoder bit buffer under-run"
extern const char* const GifCircularTableText;         // "Circular decoder table entry"
extern const char* const GifColorNotInTableText;       // "Color not in color table"
extern const char* const GifInvalidStreamOpText;       // "Invalid stream operation"
extern const char* const GifColorTableOverflowText;    // "Color table overflow"
extern const char* const GifInvalidColorIndexText;     // "Invalid color index"
extern const char* const GifColorTableEmptyText;       // "Color table is empty"
extern const char* const GifImageEmptyText;            // "Image is empty"
extern const char* const GifInvalidPixelCoordsText;    // "Invalid pixel coordinates"
extern const char* const GifCannotAssignText;          // the "cannot assign" conversion error

// Progress texts.
extern const char* const GifLoadingText;     // "Loading..."
extern const char* const GifSavingText;      // "Saving..."
extern const char* const GifCopyingText;     // "Copying..."
extern const char* const GifRenderingText;   // "Rendering..."
extern const char* const GifConvertingText;  // "Converting..."

// While set (the animated-GIF builder is shown), a bitmap's mask becomes
// transparency at colour index 255. Writing GIFs only: reading one, as the
// previews do on workers, never looks at it.
extern bool FixedTransparentIndex;
// True when the screen shows 256 colours or fewer; ours never does.
extern const bool AutoDitherActive;

// The most pixels all frames of one file may hold together by default: a
// file of a few bytes could otherwise ask for gigabytes through any number
// of frames.
constexpr int64_t GifMaxTotalPixels = int64_t(1) << 30;

// ---------------------------------------------------------------- colour tables

// One colour table: red, green, blue per entry, at most 256 entries.
class TGIFColorMap {
 public:
  // One entry of the usage table: how often the entry is used and where it
  // is in the table.
  struct TUsage {
    int64_t Count = 0;
    int Index = 0;
  };

  TGIFColorMap() = default;
  virtual ~TGIFColorMap() = default;
  TGIFColorMap(const TGIFColorMap&) = delete;
  TGIFColorMap& operator=(const TGIFColorMap&) = delete;

  void FreeEntries();
  // The entries, then zero triples up to 2^EntryBits; nothing when empty.
  void SaveToStream(TStream& Stream) const;
  void LoadFromStream(TStream& Stream, int Count);

  int Count() const { return count_; }
  int Capacity() const { return capacity_; }
  int EntryBits() const { return BitsForColorCount(count_); }
  // Capacity for N entries: 16 up to 16, else N rounded up to 32, at most
  // 256; never shrinks.
  void Reserve(int N);

  // With SortedByUse the first equal entry, else the last; -1 when none.
  int FindColor(TColor Color) const;
  int AppendColor(TColor Color);
  int AppendUniqueColor(TColor Color);
  void RemoveColor(int Index);
  // Out of range: the warning "Invalid color index" and entry 0.
  TColor ColorAt(int Index);
  void ReplaceColor(int Index, TColor Color);

  void LoadFromPalette(const TPalette& Palette);
  // Count entries of blue, green, red, reserved.
  void LoadFromQuadTable(const TRGBQuad* Table, int Count);
  // Count red, green, blue triples.
  void LoadFromTriples(const uint8_t* Table, int Count);
  // The table as a palette; an empty palette for an empty table.
  TPalette CreatePaletteHandle() const;
  void Assign(const TGIFColorMap& Source);

  // Sorts the entries by decreasing use and renumbers the pixels; entries
  // nobody uses are dropped (unless the order was already right).
  bool SortByUse();

  const uint8_t* Entries() const { return entries_.data(); }
  bool SortedByUse = false;

  virtual void ReportWarning(int Severity, const std::string& Message) = 0;
  virtual void CountUsage(std::vector<TUsage>& Usage) = 0;
  virtual void RemapPixels(const std::array<int, 256>& Map) = 0;
  virtual bool OptimizeEntries() = 0;
  virtual void NotifyChanged() = 0;

 private:
  std::vector<uint8_t> entries_;  // capacity_ x 3 bytes
  int count_ = 0;
  int capacity_ = 0;
};

// The header's table: its pixels are those of every frame that uses it.
class TGIFGlobalColorMap final : public TGIFColorMap {
 public:
  explicit TGIFGlobalColorMap(TGIFImage* Image) : image_(Image) {}
  void ReportWarning(int Severity, const std::string& Message) override;
  void CountUsage(std::vector<TUsage>& Usage) override;
  void RemapPixels(const std::array<int, 256>& Map) override;
  bool OptimizeEntries() override;
  void NotifyChanged() override;

 private:
  TGIFImage* image_;
};

// A frame's own table.
class TGIFLocalColorMap final : public TGIFColorMap {
 public:
  explicit TGIFLocalColorMap(TGIFSubImage* Frame) : frame_(Frame) {}
  void ReportWarning(int Severity, const std::string& Message) override;
  void CountUsage(std::vector<TUsage>& Usage) override;
  void RemapPixels(const std::array<int, 256>& Map) override;
  bool OptimizeEntries() override;
  void NotifyChanged() override;

 private:
  TGIFSubImage* frame_;
};

// ---------------------------------------------------------------- items

// One block of the file; knows its image.
class TGIFItem {
 public:
  explicit TGIFItem(TGIFImage* Image) : image_(Image) {}
  virtual ~TGIFItem() = default;
  TGIFItem(const TGIFItem&) = delete;
  TGIFItem& operator=(const TGIFItem&) = delete;

  // 1 = 87a, 2 = 89a.
  virtual int RequiredVersion() const { return 1; }
  virtual void ReportWarning(int Severity, const std::string& Message);
  virtual void SaveToStream(TStream& Stream) = 0;
  virtual void LoadFromStream(TStream& Stream) = 0;
  void WriteToFile(const std::filesystem::path& Path);
  void ReadFromFile(const std::filesystem::path& Path);

  TGIFImage* Image() const { return image_; }

 protected:
  TGIFImage* image_;
};

// An owned list of items in file order.
template <typename T>
class TGIFList {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  T* operator[](int i) const { return items_[static_cast<size_t>(i)].get(); }
  T* Last() const { return items_.empty() ? nullptr : items_.back().get(); }
  int Add(std::unique_ptr<T> Item) {
    items_.push_back(std::move(Item));
    return Count() - 1;
  }
  void Delete(int i) { items_.erase(items_.begin() + i); }
  // Frees the items from the last one (an item's destructor may look at the
  // list, so it stays consistent while they go).
  void Clear() {
    while (!items_.empty()) {
      std::unique_ptr<T> item = std::move(items_.back());
      items_.pop_back();
    }
  }
  int IndexOf(const T* Item) const {
    for (size_t i = 0; i < items_.size(); ++i)
      if (items_[i].get() == Item) return static_cast<int>(i);
    return -1;
  }
  void SaveItemsToStream(TStream& Stream) {
    for (auto& item : items_) item->SaveToStream(Stream);
  }

 protected:
  std::vector<std::unique_ptr<T>> items_;
};

class TGIFExtension;

// The extension blocks of one frame.
class TGIFExtensionList : public TGIFList<TGIFExtension> {
 public:
  explicit TGIFExtensionList(TGIFSubImage* Frame) : frame_(Frame) {}
  void LoadItemsFromStream(TStream& Stream);

 private:
  TGIFSubImage* frame_;
};

// The frames of an image.
class TGIFImageList : public TGIFList<TGIFSubImage> {
 public:
  explicit TGIFImageList(TGIFImage* Image) : image_(Image) {}
  void LoadItemsFromStream(TStream& Stream);
  void SaveItemsToStream(TStream& Stream);

 private:
  TGIFImage* image_;
};

// Signature, logical screen descriptor and global colour table.
class TGIFHeader final : public TGIFItem {
 public:
  explicit TGIFHeader(TGIFImage* Image) : TGIFItem(Image), ColorMap(Image) {}
  void Clear();
  void Assign(const TGIFHeader& Source);
  int RequiredVersion() const override;
  void SaveToStream(TStream& Stream) override;
  void LoadFromStream(TStream& Stream) override;

  // The 7 descriptor bytes as they stand in the file.
  uint16_t Width = 0;
  uint16_t Height = 0;
  uint8_t Packed = 0;
  uint8_t BackgroundIndex = 0;
  uint8_t AspectRatio = 0;
  TGIFGlobalColorMap ColorMap;
};

// The byte after the last frame.
class TGIFTrailer final : public TGIFItem {
 public:
  using TGIFItem::TGIFItem;
  void SaveToStream(TStream& Stream) override;
  void LoadFromStream(TStream& Stream) override;
};

// ---------------------------------------------------------------- extensions

// One extension block; owned by its frame's extension list.
class TGIFExtension : public TGIFItem {
 public:
  explicit TGIFExtension(TGIFSubImage* Frame);
  int RequiredVersion() const override { return 2; }
  virtual uint8_t ExtensionLabel() const = 0;
  // Reads and checks introducer and label, then the body.
  void LoadFromStream(TStream& Stream) override;
  // Introducer, label and body.
  void SaveToStream(TStream& Stream) override;
  TGIFSubImage* Frame() const { return frame_; }

 protected:
  virtual void LoadBody(TStream& Stream) = 0;
  virtual void SaveBody(TStream& Stream) = 0;
  TGIFSubImage* frame_;
};

// A class of extension: makes an instance and may refine itself by looking
// at the block (the application class does).
struct TGIFExtensionClass {
  const char* Name;
  std::unique_ptr<TGIFExtension> (*Create)(TGIFSubImage* Frame);
  // The class for the block at the stream's position (itself when it cannot
  // tell); nullptr for none. May move the stream; the caller restores it.
  const TGIFExtensionClass* (*Resolve)(const TGIFExtensionClass* Self, TStream& Stream);
};

// The registries: label -> class (the last registration of a label wins),
// 11-byte application identifier -> class.
void RegisterExtension(uint8_t Label, const TGIFExtensionClass* Class);
void RegisterAppExtension(const std::string& Identifier, const TGIFExtensionClass* Class);
const TGIFExtensionClass* FindExtensionClass(uint8_t Label);
const TGIFExtensionClass* FindAppExtensionClass(const std::string& Identifier);
// The class of the extension block at the stream's position, refined until
// it no longer changes; the position is kept.
const TGIFExtensionClass* ResolveExtensionClass(TStream& Stream);

extern const TGIFExtensionClass GifGraphicControlClass;
extern const TGIFExtensionClass GifTextClass;
extern const TGIFExtensionClass GifCommentClass;
extern const TGIFExtensionClass GifApplicationClass;
extern const TGIFExtensionClass GifNSLoopClass;
extern const TGIFExtensionClass GifUnknownAppClass;

// Label 0xF9: transparency, delay and disposal of its frame.
class TGIFGraphicControlExtension final : public TGIFExtension {
 public:
  // Becomes the frame's control extension when the frame has none; the
  // creator appends it to the frame's list.
  explicit TGIFGraphicControlExtension(TGIFSubImage* Frame);
  ~TGIFGraphicControlExtension() override;
  uint8_t ExtensionLabel() const override { return 0xF9; }

  bool Transparent() const { return (Packed & 1) != 0; }
  void SetTransparentFlag(bool Value);
  int TransparentIndex() const { return TransparentColorIndex; }
  // An index outside the frame's colour table warns and stores 0.
  void SetTransparentIndex(int Value);
  int FrameDelay() const { return Delay; }
  void SetDelayTime(int Value) { Delay = static_cast<uint16_t>(Value); }
  bool UserInput() const { return (Packed & 2) != 0; }
  void SetUserInput(bool Value) { Packed = uint8_t(Value ? Packed | 2 : Packed & ~2); }
  int DisposalMethod() const { return (Packed >> 2) & 7; }
  void SetDisposalMethod(int Value) { Packed = uint8_t((Packed & 0xE3) | ((Value * 4) & 0x1C)); }

  uint8_t BlockSize = 4;
  uint8_t Packed = 0;
  uint16_t Delay = 0;
  uint8_t TransparentColorIndex = 0;
  uint8_t Terminator = 0;

 protected:
  void LoadBody(TStream& Stream) override;
  void SaveBody(TStream& Stream) override;
};

// Label 0x01: plain text.
class TGIFTextExtension final : public TGIFExtension {
 public:
  using TGIFExtension::TGIFExtension;
  uint8_t ExtensionLabel() const override { return 0x01; }
  // The 13 bytes as stored: block size, grid left, top, width, height, cell
  // width, height, foreground, background.
  std::array<uint8_t, 13> Header{12};
  std::vector<std::string> Lines;

 protected:
  void LoadBody(TStream& Stream) override;
  void SaveBody(TStream& Stream) override;
};

// Label 0xFE: comment lines.
class TGIFCommentExtension final : public TGIFExtension {
 public:
  using TGIFExtension::TGIFExtension;
  uint8_t ExtensionLabel() const override { return 0xFE; }
  std::vector<std::string> Lines;

 protected:
  void LoadBody(TStream& Stream) override;
  void SaveBody(TStream& Stream) override;
};

// Label 0xFF: identifier and authentication code, then the data.
class TGIFApplicationExtension : public TGIFExtension {
 public:
  using TGIFExtension::TGIFExtension;
  uint8_t ExtensionLabel() const override { return 0xFF; }
  std::string Identifier = std::string(8, '\0');     // 8 bytes
  std::string Authentication = std::string(3, '\0');  // 3 bytes

 protected:
  void LoadBody(TStream& Stream) override;
  void SaveBody(TStream& Stream) override;
  // The base class has no data of its own: its data sub-blocks are skipped
  // and written back as none.
  virtual void LoadAppData(TStream& Stream);
  virtual void SaveAppData(TStream& Stream);
};

// The looping block ("NETSCAPE2.0", also read as "ANIMEXTS1.0").
class TGIFAppExtNSLoop final : public TGIFApplicationExtension {
 public:
  explicit TGIFAppExtNSLoop(TGIFSubImage* Frame);
  uint16_t Loops = 0;  // 0: without end
  uint32_t BufferSize = 0;

 protected:
  void LoadAppData(TStream& Stream) override;
  void SaveAppData(TStream& Stream) override;
};

// One raw data sub-block.
struct TGIFBlock {
  std::vector<uint8_t> Data;  // 1..255 bytes
};

// Any other application block: its data kept as read.
class TGIFUnknownAppExtension final : public TGIFApplicationExtension {
 public:
  using TGIFApplicationExtension::TGIFApplicationExtension;
  std::vector<TGIFBlock> Blocks;

 protected:
  void LoadAppData(TStream& Stream) override;
  void SaveAppData(TStream& Stream) override;
};

// ---------------------------------------------------------------- LZW

// Sub-block writer: collects bytes and writes them as 255-byte sub-blocks.
// Reading and seeking raise "Invalid stream operation".
class TGIFWriter final : public TStream {
 public:
  explicit TGIFWriter(TStream& Target) : target_(Target) {}
  ~TGIFWriter() override;
  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  void SetSize(int64_t NewSize) override;

  void PutByte(uint8_t Value) {
    buffer_[++filled_] = Value;
    if (filled_ == 255) FlushSubBlock();
  }
  void FlushSubBlock();

 private:
  TStream& target_;
  uint8_t buffer_[256]{};  // byte 0: the length of the block being filled
  int filled_ = 0;
};

// Open-addressing table of 8009 cells: key << 12 | code, empty = upper 20
// bits all set.
class THashTable {
 public:
  static constexpr int HashSize = 8009;
  THashTable() { ResetTable(); }
  void ResetTable();
  // Inline: the encoder probes once per pixel.
  void AddKey(uint32_t Key, int Code) {
    int slot = Slot(Key);
    while ((cells_[slot] >> 12) != 0xFFFFF) slot = NextSlot(slot);
    cells_[slot] = (Key << 12) | (uint32_t(Code) & 0xFFF);
  }
  // The code stored for Key, or -1.
  int FindKey(uint32_t Key) const {
    int slot = Slot(Key);
    for (;;) {
      const uint32_t cell = cells_[slot];
      if ((cell >> 12) == 0xFFFFF) return -1;
      if ((cell >> 12) == Key) return int(cell & 0xFFF);
      slot = NextSlot(slot);
    }
  }
  static constexpr int Slot(uint32_t Key) { return static_cast<int>((Key ^ (Key >> 4)) % HashSize); }
  static constexpr int NextSlot(int Slot) {
    return Slot == 0 ? HashSize - 1 : (2 * Slot < HashSize ? 2 * Slot : 2 * Slot - HashSize);
  }
  const uint32_t* Cells() const { return cells_; }

 private:
  uint32_t cells_[HashSize];
};

// Bit packing, row walk, clear and end codes.
class TGIFEncoder {
 public:
  virtual ~TGIFEncoder() = default;
  void EncodeFrame(TStream& Stream, int BitsPerPixel, int ColorCount, const uint8_t* Pixels,
                   bool Interlaced, int Height, int Width);

 protected:
  virtual void EmitCode(int Code);
  virtual void EmitClear() = 0;
  // Every pixel in the order of the row walk (interlaced: rows 0, 8, ..;
  // 4, 12, ..; 2, 6, ..; 1, 3, ..).
  virtual void EncodeAll() = 0;

  TGIFWriter* writer_ = nullptr;
  int codeSize_ = 2, initialBits_ = 3, codeBits_ = 3, maxCode_ = 7;
  int clearCode_ = 4, endCode_ = 5, firstFree_ = 6;
  const uint8_t* pixels_ = nullptr;
  int width_ = 0, height_ = 0, colorCount_ = 0;
  bool interlaced_ = false;
  uint32_t bucket_ = 0;
  int bucketBits_ = 0;
  bool clearFlag_ = false;
};

// The LZW compressor: codes up to 4094, then a clear code.
class TLZWEncoder final : public TGIFEncoder {
 protected:
  void EmitCode(int Code) override;
  void EmitClear() override;
  void EncodeAll() override;

 private:
  int prefix_ = 0;
  int nextFree_ = 0;
  std::unique_ptr<THashTable> table_;
};

// ---------------------------------------------------------------- frames

// One frame: descriptor, local colour table, one colour index per pixel and
// the extension blocks before it.
class TGIFSubImage final : public TGIFItem {
 public:
  explicit TGIFSubImage(TGIFImage* Image);
  ~TGIFSubImage() override;

  void Clear();
  bool GetEmpty() const;

  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  // 1 left, 2 top, 3 width, 4 height; others do nothing.
  void SetFrameBound(int Index, int Value);
  void SetFrameBounds(int Left, int Top, int Width, int Height);
  TRect BoundsRect() const { return Rect(left_, top_, left_ + width_, top_ + height_); }
  bool IsInterlaced() const { return (Packed & 0x40) != 0; }
  void SetInterlacedFlag(bool Value) { Packed = uint8_t(Value ? Packed | 0x40 : Packed & ~0x40); }

  uint8_t PixelAt(int X, int Y) const;
  uint8_t* RowAt(int Y);
  void AllocPixels();
  void ReleasePixels();
  int64_t PixelDataSize() const { return static_cast<int64_t>(PixelData.size()); }

  TGIFColorMap& EffectiveColorMap();
  int RequiredVersion() const override;
  int ColorResolution() const { return LocalColorMap.EntryBits() - 1; }
  int BitsPerPixel() const { return LocalColorMap.EntryBits(); }
  int TransparentIndex() const;

  TPalette GetPalette();
  void SetPalette(const TPalette& Palette);
  void ReleasePalette() { FramePalette.reset(); }

  // The cached rendering; nullptr for an empty frame.
  TBitmap* RenderBitmap();
  bool HasFrameBitmap() const { return FrameBitmap != nullptr; }
  void SetHasFrameBitmap(bool Value);
  void FreeBitmap();
  void FreeMask();
  bool EnsureMask();

  void Assign(const TGIFSubImage* Source);
  void Assign(const TBitmap& Source);
  void AssignTo(TBitmap& Dest);
  // Non-zero mask pixels (read at 8 bits) become the transparent colour.
  void ApplyTransparencyMask(const TBitmap& Mask);

  TRect ScaleToTarget(const TRect& Target) const;
  void PaintFrame(TCanvas& Canvas, TRect Target, bool Tile, bool Transparent);
  void PaintFrameStretched(TCanvas& Canvas, const TRect& Target, bool Tile, bool Transparent);

  void SaveToStream(TStream& Stream) override;
  void LoadFromStream(TStream& Stream) override;
  void DecodePixels(TStream& Stream);
  void EncodePixels(TStream& Stream);

  std::vector<uint8_t> PixelData;  // rows top to bottom, width x height
  TGIFLocalColorMap LocalColorMap;
  uint8_t Separator = 0x2C;
  uint8_t Packed = 0;  // bit 7 local table, 6 interlaced, 5 sorted, 2-0 size
  TGIFExtensionList ExtensionItems;
  bool IsTransparent = false;
  TGIFGraphicControlExtension* ControlExtension = nullptr;

  std::unique_ptr<TBitmap> FrameBitmap;
  // 1 where the pixel is transparent (1 bit per pixel, black = 0).
  std::unique_ptr<TBitmap> FrameMask;
  bool MaskPending = true;
  std::optional<TPalette> FramePalette;

 private:
  void BuildBitmap(bool Dithered);
  void StoreBounds(int Left, int Top, int Width, int Height);
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
};

// ---------------------------------------------------------------- image

// PaintFlags bits.
enum : uint16_t {
  dfThreaded = 0x0001,
  dfTransparent = 0x0002,
  dfAnimate = 0x0004,
  dfLoop = 0x0008,
  dfLoopForever = 0x0010,
  dfCheckTarget = 0x0020,
  dfDirect = 0x0040,
  dfClearOnLoop = 0x0080,
  dfTile = 0x0100,
  dfDither = 0x0200,
  dfAutoDither = 0x0400,
};

constexpr uint16_t GifDefaultPaintFlags = 0x060F;
constexpr TReductionMode GifDefaultReductionMode = TReductionMode::WebSafe;
constexpr int GifDefaultQuantizeBits = 8;
constexpr TDitherKind GifDefaultDitherKind = TDitherKind::Nearest;
constexpr int GifDefaultPainterPriority = 3;
constexpr int GifDefaultSpeedPercent = 100;

using TGIFWarningEvent = std::function<void(void* Sender, int Severity, const std::string& Message)>;
using TGIFProgressEvent = std::function<void(void* Sender, TProgressStage Stage, int Percent,
                                             bool Redraw, const TRect& Rect, const std::string& Message)>;
using TGIFNotifyEvent = std::function<void(TGIFPainter& Sender)>;

class TGIFImage {
 public:
  TGIFImage();
  ~TGIFImage();
  TGIFImage(const TGIFImage&) = delete;
  TGIFImage& operator=(const TGIFImage&) = delete;

  void Clear();
  // Appends a copy made from Source; answers its index.
  int AddFrame(const TBitmap& Source);
  int AddFrame(const TGIFSubImage& Source);
  // Appends the frame unchanged (it must belong to this image).
  int AddFrame(std::unique_ptr<TGIFSubImage> Frame);

  TGIFGlobalColorMap& GlobalColorMap() { return ScreenHeader.ColorMap; }
  int RequiredVersion() const;
  int BitsPerPixel() const;
  int ColorResolution() const;
  TColor BackgroundColor();
  void SetQuantizeBits(int Bits);
  int QuantizeBits() const { return quantizeBits_; }
  bool UsesDithering() const;
  // Frame 0 on the logical screen; nullptr for an empty image.
  TBitmap* FlatBitmap();
  void UnifyColorMaps();
  void ReportWarning(void* Sender, int Severity, const std::string& Message);
  void Progress(TProgressStage Stage, int Percent, bool Redraw, const std::string& Message);
  void Changed();

  void Assign(const TGIFImage* Source);
  void Assign(const TBitmap& Source);
  void AssignTo(TBitmap& Dest);
  bool Equals(const TGIFImage& Other) const { return this == &Other; }
  bool GetEmpty() const { return Frames.Count() == 0; }
  int Width() const { return ScreenHeader.Width; }
  int Height() const { return ScreenHeader.Height; }
  void SetWidth(int Value);
  void SetHeight(int Value);
  TPalette GetPalette();
  void SetPalette(const std::optional<TPalette>& Palette);
  bool PaletteModified = false;

  void LoadFromStream(TStream& Stream);
  void SaveToStream(TStream& Stream);
  void LoadFromFile(const std::filesystem::path& Path);
  // Safe save: the old file stays whole when writing fails.
  void SaveToFile(const std::filesystem::path& Path);
  [[noreturn]] void LoadFromClipboardFormat();
  [[noreturn]] void SaveToClipboardFormat();

  // The frames that hold pixels (a block of extensions after the last image
  // forms a frame of its own without pixels).
  int ImageCount() const;

  // Animation (see TGIFPainter).
  void Draw(TCanvas& Canvas, const TRect& Rect);
  TGIFPainter* StartPainter(TGIFPainter** Slot, TCanvas& Canvas, uint16_t Flags, const TRect& Rect);
  void StopAllPainters();
  void StopViewPainter();
  void DropCachedBitmap();

  TGIFImageList Frames;
  TGIFHeader ScreenHeader;
  std::optional<TPalette> CachedPalette;
  uint16_t PaintFlags = GifDefaultPaintFlags;
  TReductionMode ReductionMode = GifDefaultReductionMode;
  TDitherKind DitherKind = GifDefaultDitherKind;
  TGIFWarningEvent OnCodecWarning;
  TGIFProgressEvent OnProgress;
  std::function<void(TGIFImage&)> OnChange;
  std::unique_ptr<TBitmap> CachedBitmap;
  TGIFPainter* ViewPainter = nullptr;
  int PainterPriority = GifDefaultPainterPriority;
  int SpeedPercent = GifDefaultSpeedPercent;
  TColor BackdropColor = clNone;
  TGIFNotifyEvent OnAnimationStart, OnBeforeFrame, OnAfterFrame, OnPassStart, OnAnimationEnd;
  bool InDraw = false;
  bool InGetPalette = false;
  // The most pixels all frames of one load may hold.
  int64_t MaxTotalPixels = GifMaxTotalPixels;

  // The painter list and its lock. One lock serves every image: a painter
  // ending on its own thread must reach it even after its image is gone.
  std::recursive_mutex& PainterLock;
  std::vector<TGIFPainter*> PainterList;

 private:
  void DrawCachedBitmap(TCanvas& Canvas, const TRect& Rect);
  int quantizeBits_ = GifDefaultQuantizeBits;
  int64_t loadedPixels_ = 0;
  friend class TGIFSubImage;
};

// The lock of every image's painter list.
std::recursive_mutex& GifPainterLock();

// ---------------------------------------------------------------- merging

// One colour table taking part in a merge.
class THistogram {
 public:
  struct TEntry {
    int64_t Count = 0;
    int Index = 0;      // in its table
    int NewIndex = 256;  // 256: none yet
    uint32_t Color = 0;  // red + 256 green + 65536 blue
    TEntry* Representative = nullptr;
  };
  THistogram(TGIFColorMap& Map);
  TGIFColorMap& Map;
  int ColorCount;
  std::vector<TGIFSubImage*> Frames;
  std::vector<TEntry> Entries;
  std::vector<TEntry*> List;
  void CountFrame(TGIFSubImage& Frame, bool& UseTransparency);
  void Prune();
};

class TColorMapOptimizer {
 public:
  explicit TColorMapOptimizer(TGIFImage& Image) : image_(Image) {}
  void Optimize();

 private:
  TGIFImage& image_;
  std::vector<std::unique_ptr<THistogram>> histograms_;
  bool useTransparency_ = false;
};

// ---------------------------------------------------------------- painter

// What a painter needs of the world: waiting (threaded waits end early when
// woken), running code on the UI thread and pumping its events. Tests
// install one on a fake clock.
class TGIFPainterHost {
 public:
  virtual ~TGIFPainterHost() = default;
  // Waits up to Ms milliseconds (negative: until woken); true when woken.
  virtual bool Wait(TGIFPainter& Painter, int64_t Ms);
  // A synchronous painter's sleep of one slice.
  virtual void Sleep(int64_t Ms);
  virtual void Yield();
  // Runs Call on the UI thread (directly when already there).
  virtual void Synchronize(const std::function<void()>& Call);
  virtual void ProcessMessages();
  // Told every wait a painter computes before it waits (tests read them).
  virtual void WaitComputed(TGIFPainter& Painter, int64_t Ms);
};
// The host in use; nullptr restores the default.
TGIFPainterHost& GifPainterHost();
TGIFPainterHost* SetGifPainterHost(TGIFPainterHost* Host);

// Timing (hundredths of a second, 12 ms each).
constexpr int GifDelayUnitMs = 12;
constexpr int GifDefaultDelay = 10;
constexpr int GifMinimumDelay = 3;
constexpr int GifMaximumDelay = 1000;

// Plays the frames of an image with their delays, disposal methods and loop
// count, on a thread of its own or inside the caller.
class TGIFPainter {
 public:
  TGIFPainter(TGIFImage* Image, uint16_t Flags, const TRect& Rect, TCanvas& Canvas,
              TGIFPainter** Slot);
  ~TGIFPainter();
  TGIFPainter(const TGIFPainter&) = delete;
  TGIFPainter& operator=(const TGIFPainter&) = delete;

  void StartPainting();
  void StopPainting();
  bool Terminated() const { return terminated_.load(); }
  bool Threaded() const { return (PaintFlags & dfThreaded) != 0; }

  TGIFImage* PaintedImage;
  TCanvas& TargetCanvas;
  TRect TargetRect;
  uint16_t PaintFlags;
  int SpeedPercent;
  std::atomic<int> ActiveFrame{-1};
  int CurrentDisposal = 1, PreviousDisposal = 1;
  std::unique_ptr<TBitmap> SavedScreen, ScratchScreen, BackdropCopy;
  bool RestartRequested = false;
  bool HasPainted = false;
  TGIFNotifyEvent OnAnimationStart, OnBeforeFrame, OnAfterFrame, OnPassStart, OnAnimationEnd;
  TGIFPainter** OwnerSlot;
  // The message of an exception the body caught.
  std::string StoredError;

  // The wake event.
  std::mutex WakeMutex;
  std::condition_variable WakeEvent;
  bool WakeSignalled = false;
  bool HasWakeEvent = false;

  void Execute();
  void ReleasePainter();

 private:
  void RunOnUIThread(const std::function<void()>& Call);
  void Fire(const TGIFNotifyEvent& Handler);
  void PaintPlain();
  void PaintWithDisposal();
  void ClearFrameArea(TGIFSubImage& Frame);

  TColor backgroundColor_ = clWhite;
  std::atomic<bool> terminated_{false};
  bool started_ = false;
};
