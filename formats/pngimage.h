// The PNG codec: a PNG image held as the ordered list of its chunks. The
// IHDR chunk owns the decoded picture (a bitmap in DIB row layout, an alpha
// plane and, for 16-bit samples, a plane of the low bytes); the IDAT chunk
// decodes it while the file is read and encodes it again when it is written.
// Unknown chunks are kept and written back unchanged.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Exceptions.h"
#include "platform/core/Stream.h"
#include "platform/core/Types.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Palette.h"

class TCanvas;
class TPNGObject;
class TChunkIHDR;

// ---------------------------------------------------------------- errors
// The codec reports in English; every class derives from the base exception.

class EPNGInvalidFileHeader : public Exception { public: EPNGInvalidFileHeader(); };
class EPngUnexpectedEnd : public Exception { public: EPngUnexpectedEnd(); };
class EPNGIHDRNotFirst : public Exception { public: EPNGIHDRNotFirst(); };
class EPngInvalidIHDR : public Exception { public: EPngInvalidIHDR(); };
class EPNGSizeExceeds : public Exception { public: EPNGSizeExceeds(); };
class EPNGUnknownCompression : public Exception { public: EPNGUnknownCompression(); };
class EPNGUnknownInterlace : public Exception { public: EPNGUnknownInterlace(); };
class EPNGInvalidPalette : public Exception { public: EPNGInvalidPalette(); };
class EPNGNoImageData : public Exception { public: EPNGNoImageData(); };
class EPNGHeaderNotPresent : public Exception { public: EPNGHeaderNotPresent(); };
class EPNGInvalidNewSize : public Exception { public: EPNGInvalidNewSize(); };
class EPNGMissingMultipleIDAT : public Exception { public: EPNGMissingMultipleIDAT(); };
class EPNGZLIBError : public Exception {
 public:
  explicit EPNGZLIBError(int zlibCode);
  int ZlibCode() const { return zlibCode_; }

 private:
  int zlibCode_;
};
class EPngError : public Exception { using Exception::Exception; };

// PNG text chunks: tEXt holds Latin-1, the program's texts are UTF-8.
// False (Latin1 untouched) when Utf8 is not valid UTF-8 or holds a
// character past U+00FF.
bool Utf8ToLatin1(const std::string& Utf8, std::string& Latin1);
std::string Latin1ToUtf8(const std::string& Latin1);

// Texts of the EPngError cases.
extern const char* const PngCannotAssignChunkText;   // CopyFrom across chunk classes
extern const char* const PngAddCriticalChunkText;    // a critical or duplicate chunk
extern const char* const PngAddToInvalidImageText;   // no IHDR or no IEND
extern const char* const PngNoSuchPaletteEntryText;  // ReadPixel past the PLTE
extern const char* const PngCrcErrorText;            // a critical chunk fails its CRC

// "data error (-3)" and the other texts of the zlib result codes.
std::string ZlibCodeText(int code);

// ---------------------------------------------------------------- types

// The row filters of the PNG standard and the set the writer chooses from
// (bit n for filter n).
enum class TPngFilter : uint8_t { None = 0, Sub = 1, Up = 2, Average = 3, Paeth = 4 };
using TPngFilterSet = uint8_t;
constexpr TPngFilterSet PngFilterBit(TPngFilter f) { return static_cast<TPngFilterSet>(1u << static_cast<unsigned>(f)); }
constexpr TPngFilterSet PngAllFilters = 0x1F;

// 0 opaque, 1 one key colour (bit transparency), 2 an alpha value per pixel
// or per palette entry.
enum class TPngTransparencyKind : uint8_t { None = 0, Bit = 1, Partial = 2 };

// Row bytes of Pixels pixels of a colour type at a bit depth, without the
// filter byte; 0 for an unknown colour type.
int64_t PngRowBytes(int64_t pixels, int colorType, int bitDepth);

// CRC-32 of the PNG standard. The register runs uncomplemented: start at
// 0xFFFFFFFF and complement the result.
uint32_t Crc32Update(uint32_t crc, const void* data, size_t length);

// The 8-byte PNG signature.
extern const uint8_t PngSignature[8];

// ---------------------------------------------------------------- chunks

// A chunk: its four-letter type and its raw data. Plain TChunk objects hold
// chunks of unknown types.
class TChunk {
 public:
  explicit TChunk(TPNGObject& owner) : owner_(owner) {}
  virtual ~TChunk() = default;
  TChunk(const TChunk&) = delete;
  TChunk& operator=(const TChunk&) = delete;

  // The type a class stands for; empty for the plain chunk.
  static std::string ChunkTypeName() { return {}; }
  // A new, empty chunk of this chunk's class for another object.
  virtual std::unique_ptr<TChunk> NewOfSameClass(TPNGObject& owner) const;
  // Copies the name and the data (and a class's own fields).
  virtual void CopyFrom(const TChunk& source);
  // Reads Size data bytes and the CRC; false stops the file reader.
  virtual bool ReadData(TStream& stream, const std::string& name, uint32_t size);
  // Writes the whole chunk: length, type, data, CRC.
  virtual bool WriteChunk(TStream& stream);

  const std::string& Name() const { return name_; }
  void SetName(const std::string& name) { name_ = name; }
  const std::vector<uint8_t>& Data() const { return data_; }
  std::vector<uint8_t>& Data() { return data_; }
  uint32_t DataSize() const { return static_cast<uint32_t>(data_.size()); }
  TPNGObject& Owner() const { return owner_; }
  // The chunk's index in its owner's list, -1 when it is not in it.
  int PositionInList() const;
  // The owner's item 0 when it is an IHDR chunk, else null.
  TChunkIHDR* OwnerHeader() const;

 protected:
  TChunk(TPNGObject& owner, std::string name) : name_(std::move(name)), owner_(owner) {}
  // Writes the data as held, framed with length and CRC.
  bool WriteFramed(TStream& stream);

  std::string name_;
  std::vector<uint8_t> data_;

 private:
  TPNGObject& owner_;
};

// The header; owns the decoded picture.
class TChunkIHDR : public TChunk {
 public:
  explicit TChunkIHDR(TPNGObject& owner) : TChunk(owner, ChunkTypeName()) {}
  static std::string ChunkTypeName() { return "IHDR"; }
  std::unique_ptr<TChunk> NewOfSameClass(TPNGObject& owner) const override;
  void CopyFrom(const TChunk& source) override;
  bool ReadData(TStream& stream, const std::string& name, uint32_t size) override;
  bool WriteChunk(TStream& stream) override;

  int32_t Width = 0;
  int32_t Height = 0;
  uint8_t BitDepth = 0;
  uint8_t ColorType = 0;
  uint8_t CompressionMethod = 0;
  uint8_t FilterMethod = 0;
  uint8_t InterlaceMethod = 0;

  // Allocates the picture for the fields above (all bits zero), with the
  // starting palette of paletted layouts.
  void AllocateImage();
  // Frees the picture, its palette and its planes.
  void ReleaseImage();
  // Takes size, layout and pixels from a bitmap: below 16 bits per pixel a
  // palette image of the same depth, else 8-bit RGB (alpha dropped).
  void FillFromBitmap(const TBitmap& bitmap);
  // 2^depth greys (256 for depth 16) through the gamma table.
  TPalette GreyPaletteForDepth(int depth) const;
  // Copies palette entries into the colour table of the picture.
  void PaletteToColorTable(const TPalette& palette);

  // DIB bits per pixel of the layout (1, 4, 8 or 24), 0 for none.
  int DibBits() const;
  // Bytes of one picture row (4-byte aligned).
  int64_t BytesPerRow() const { return image_.Stride(); }
  bool Paletted() const { return paletted_; }
  // The picture: rows top-down; 1/4/8-bit with the colour table as palette,
  // or 24-bit B, G, R.
  TBitmap& Image() { return image_; }
  const TBitmap& Image() const { return image_; }
  // The palette that PLTE (or the grey ramp) set, as opposed to the colour
  // table, which always has 2^bits entries. Empty for RGB layouts.
  const TPalette& ImagePalette() const { return imagePalette_; }
  void SetImagePalette(const TPalette& palette) { imagePalette_ = palette; }
  // Width x Height bytes, top row first, 255 = opaque; empty unless the
  // colour type has alpha.
  std::vector<uint8_t>& AlphaPlane() { return alpha_; }
  const std::vector<uint8_t>& AlphaPlane() const { return alpha_; }
  // The low byte of every 16-bit sample, in the picture's row layout; empty
  // below 16 bits.
  std::vector<uint8_t>& LowBytePlane() { return lowBytes_; }
  const std::vector<uint8_t>& LowBytePlane() const { return lowBytes_; }
  // True when the picture matches the fields (a header whose reading failed
  // has none).
  bool HasImage() const;

 private:
  TBitmap image_;
  TPalette imagePalette_;
  bool paletted_ = false;
  std::vector<uint8_t> alpha_;
  std::vector<uint8_t> lowBytes_;
};

// The image data; see PngData.cpp.
class TChunkIDAT : public TChunk {
 public:
  explicit TChunkIDAT(TPNGObject& owner) : TChunk(owner, ChunkTypeName()) {}
  static std::string ChunkTypeName() { return "IDAT"; }
  std::unique_ptr<TChunk> NewOfSameClass(TPNGObject& owner) const override;
  // Decodes the whole picture, reading the following IDAT chunks itself.
  bool ReadData(TStream& stream, const std::string& name, uint32_t size) override;
  // Encodes the whole picture as one or more IDAT chunks.
  bool WriteChunk(TStream& stream) override;
};

class TChunkIEND : public TChunk {
 public:
  explicit TChunkIEND(TPNGObject& owner) : TChunk(owner, ChunkTypeName()) {}
  static std::string ChunkTypeName() { return "IEND"; }
  std::unique_ptr<TChunk> NewOfSameClass(TPNGObject& owner) const override;
  bool WriteChunk(TStream& stream) override;
};

class TChunkPLTE : public TChunk {
 public:
  explicit TChunkPLTE(TPNGObject& owner) : TChunk(owner, ChunkTypeName()) {}
  static std::string ChunkTypeName() { return "PLTE"; }
  std::unique_ptr<TChunk> NewOfSameClass(TPNGObject& owner) const override;
  void CopyFrom(const TChunk& source) override;
  bool ReadData(TStream& stream, const std::string& name, uint32_t size) override;
  bool WriteChunk(TStream& stream) override;

  int Count = 0;
  // Entry i as it stands in the file (before gamma); black past the end.
  TColor EntryColor(int index) const;
};

class TChunktRNS : public TChunk {
 public:
  explicit TChunktRNS(TPNGObject& owner) : TChunk(owner, ChunkTypeName()) { Values.fill(255); }
  static std::string ChunkTypeName() { return "tRNS"; }
  std::unique_ptr<TChunk> NewOfSameClass(TPNGObject& owner) const override;
  void CopyFrom(const TChunk& source) override;
  bool ReadData(TStream& stream, const std::string& name, uint32_t size) override;
  bool WriteChunk(TStream& stream) override;

  // The chunk's bytes (palette alphas, or 16-bit key samples), 255 past the
  // data; the data size is DataSize().
  std::array<uint8_t, 256> Values{};
  bool BitTransparency = false;

  // Makes Color the one transparent colour of the picture.
  void MarkTransparentColor(TColor color);
  // The colour that bit transparency keys out.
  TColor KeyColor() const;
  // Whether bit transparency keys out the colour-table entry Index of a
  // grey or palette picture.
  bool KeysEntry(int index) const;
};

class TChunkgAMA : public TChunk {
 public:
  explicit TChunkgAMA(TPNGObject& owner) : TChunk(owner, ChunkTypeName()) {}
  static std::string ChunkTypeName() { return "gAMA"; }
  std::unique_ptr<TChunk> NewOfSameClass(TPNGObject& owner) const override;
  void CopyFrom(const TChunk& source) override;
  bool ReadData(TStream& stream, const std::string& name, uint32_t size) override;

  // The gamma times 100000; 0 when the data is not 4 bytes.
  uint32_t GammaValue() const;
};

class TChunkpHYs : public TChunk {
 public:
  explicit TChunkpHYs(TPNGObject& owner) : TChunk(owner, ChunkTypeName()) {}
  static std::string ChunkTypeName() { return "pHYs"; }
  std::unique_ptr<TChunk> NewOfSameClass(TPNGObject& owner) const override;
  void CopyFrom(const TChunk& source) override;
  bool ReadData(TStream& stream, const std::string& name, uint32_t size) override;
  bool WriteChunk(TStream& stream) override;

  uint32_t PPUnitX = 0;
  uint32_t PPUnitY = 0;
  uint8_t UnitType = 0;  // 1 = metre
};

class TChunktIME : public TChunk {
 public:
  explicit TChunktIME(TPNGObject& owner) : TChunk(owner, ChunkTypeName()) {}
  static std::string ChunkTypeName() { return "tIME"; }
  std::unique_ptr<TChunk> NewOfSameClass(TPNGObject& owner) const override;
  void CopyFrom(const TChunk& source) override;
  bool ReadData(TStream& stream, const std::string& name, uint32_t size) override;
  bool WriteChunk(TStream& stream) override;

  uint16_t Year = 0;
  uint8_t Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
};

// Keyword and text are byte strings as the file holds them.
class TChunktEXt : public TChunk {
 public:
  explicit TChunktEXt(TPNGObject& owner) : TChunk(owner, ChunkTypeName()) {}
  static std::string ChunkTypeName() { return "tEXt"; }
  std::unique_ptr<TChunk> NewOfSameClass(TPNGObject& owner) const override;
  void CopyFrom(const TChunk& source) override;
  bool ReadData(TStream& stream, const std::string& name, uint32_t size) override;
  bool WriteChunk(TStream& stream) override;

  std::string Keyword;
  std::string Text;
};

class TChunkzTXt : public TChunk {
 public:
  explicit TChunkzTXt(TPNGObject& owner) : TChunk(owner, ChunkTypeName()) {}
  static std::string ChunkTypeName() { return "zTXt"; }
  std::unique_ptr<TChunk> NewOfSameClass(TPNGObject& owner) const override;
  void CopyFrom(const TChunk& source) override;
  bool ReadData(TStream& stream, const std::string& name, uint32_t size) override;
  bool WriteChunk(TStream& stream) override;

  std::string Keyword;
  std::string Text;
};

// A chunk object of the class registered for a type (case-sensitive), or a
// plain chunk.
std::unique_ptr<TChunk> NewChunkForName(TPNGObject& owner, const std::string& name);

// zlib helpers of the text chunks. Inflating stops with false on bad data
// or when the output would pass maxOutput bytes.
bool InflateBuffer(const uint8_t* data, size_t size, std::string& output, size_t maxOutput);
bool DeflateBuffer(const std::string& input, int level, std::vector<uint8_t>& output);

// A picture buffer of the format with every bit zero and the colour table.
TBitmap ZeroPngBitmap(int width, int height, TPixelFormat format, const TPalette& palette);

// Writes one IDAT chunk of Length bytes.
void EmitIdatChunk(TStream& stream, const uint8_t* data, uint32_t length);

// ---------------------------------------------------------------- chunk list

// The ordered chunks of an image. The list owns them and never holds null.
class TPNGPointerList {
 public:
  explicit TPNGPointerList(TPNGObject& owner) : owner_(owner) {}
  TPNGPointerList(const TPNGPointerList&) = delete;
  TPNGPointerList& operator=(const TPNGPointerList&) = delete;

  TPNGObject& Owner() const { return owner_; }
  int Count() const { return static_cast<int>(items_.size()); }
  // Null past the end.
  TChunk* ItemAt(int index) const;
  // Replaces (and frees) an item; ignored past the end.
  void SetItem(int index, std::unique_ptr<TChunk> chunk);
  // Shortens the list, freeing the items dropped; a longer count is ignored
  // (the list never holds empty slots).
  void SetCount(int count);
  TChunk& Append(std::unique_ptr<TChunk> chunk);
  // Inserts before Position; a position at or past the end of a non-empty
  // list is ignored (null answer, chunk freed).
  TChunk* InsertAt(std::unique_ptr<TChunk> chunk, int position);
  // Removes the last occurrence and hands it back; null when absent.
  std::unique_ptr<TChunk> RemoveItem(const TChunk* chunk);
  int IndexOf(const TChunk* chunk) const;
  void Clear() { items_.clear(); }

 private:
  TPNGObject& owner_;
  std::vector<std::unique_ptr<TChunk>> items_;
};

class TPNGList : public TPNGPointerList {
 public:
  using TPNGPointerList::TPNGPointerList;

  template <class T>
  T* FirstOfClass() const {
    for (int i = 0; i < Count(); ++i)
      if (auto* c = dynamic_cast<T*>(ItemAt(i))) return c;
    return nullptr;
  }

  // Adds a new chunk of class T where the rules place it: gAMA and tEXt
  // (and iTXt) right after IHDR; tRNS after PLTE, else before the first IDAT, else
  // after IHDR; pHYs before the first IDAT (else before IEND); any other
  // class before IEND. IHDR, IDAT, PLTE and IEND cannot be added, nor a
  // second gAMA, tRNS or pHYs; the image must hold IHDR and IEND.
  template <class T>
  T& AddChunkOfClass() {
    CheckCanAdd(T::ChunkTypeName());
    auto chunk = std::make_unique<T>(Owner());
    T& ref = *chunk;
    Place(std::move(chunk));
    return ref;
  }

  // Internal construction (bitmap assignment, alpha channel): adds without
  // the rules' refusals, at the rules' place.
  TChunk& Place(std::unique_ptr<TChunk> chunk);

 private:
  void CheckCanAdd(const std::string& name) const;
  int PositionOf(const std::string& name) const;
};

// ---------------------------------------------------------------- the image

class TPNGObject {
 public:
  TPNGObject();
  virtual ~TPNGObject();
  TPNGObject(const TPNGObject&) = delete;
  TPNGObject& operator=(const TPNGObject&) = delete;

  // Display value to file sample, and file sample to display value; both
  // the identity unless a gAMA chunk was read.
  std::array<uint8_t, 256> InverseGammaTable{};
  TPngFilterSet FilterSet = PngFilterBit(TPngFilter::Sub);
  uint8_t DeflateLevel = 7;  // zlib level 0..9 (higher values count as 9)
  uint8_t Interlace = 0;     // 0 none, 1 Adam7
  // Deflate the image data in independent blocks on the pixel thread pool
  // (one zlib stream all the same); false, one core, small or interlaced
  // images: the plain sequential stream.
  bool ParallelDeflate = true;
  std::array<uint8_t, 256> GammaTable{};

  int32_t IdatChunkSize() const { return idatChunkSize_; }
  // Values below 65535 give 65535.
  void SetIdatChunkSize(int32_t size);

  TPNGList& Chunks() { return chunks_; }
  const TPNGList& Chunks() const { return chunks_; }
  // Frees every chunk and resets both gamma tables to the identity.
  void ClearChunks();

  void LoadFromStream(TStream& stream);
  void SaveToStream(TStream& stream);
  void LoadFromFile(const std::filesystem::path& path);
  // Writes beside the target and renames over it.
  void SaveToFile(const std::filesystem::path& path);

  // The IHDR chunk (item 0), or EPNGHeaderNotPresent.
  TChunkIHDR& HeaderChunk() const;
  bool HasHeader() const;
  void RowInfo(int& rowBytes, int& pixelBytes) const;

  // Rows counted from the top; null outside the picture or without the plane.
  uint8_t* PixelRow(int row);
  uint8_t* LowByteRow(int row);
  uint8_t* AlphaRow(int row);  // colour types 4 and 6 only

  int Width() const;
  int Height() const;
  bool Empty() const { return chunks_.Count() == 0; }
  bool Transparent() const { return TransparencyKind() != TPngTransparencyKind::None; }
  TPngTransparencyKind TransparencyKind() const;
  // The tRNS key colour; 0 without tRNS.
  TColor TransparentColor() const;
  // Bit transparency of a grey or palette picture shown through Table (a
  // copy of the picture's palette): every keyed entry takes one key colour
  // that no other entry has, which is answered.
  TColor KeyedPalette(TPalette& table) const;

  // The picture's palette (raises without a header; empty for RGB).
  TPalette Palette() const;
  void SetPalette(const TPalette& palette) { ApplyPalette(palette, true); }
  // Paletted pictures only: keeps the palette as the image palette and,
  // with copyToColorTable, copies it into the colour table.
  void ApplyPalette(const TPalette& palette, bool copyToColorTable);

  // Text is UTF-8: it goes into tEXt as Latin-1, as the PNG standard
  // has it, when every character fits; else into an uncompressed iTXt.
  void AddTextChunk(const std::string& keyword, const std::string& text);
  // A pHYs chunk in pixels per metre.
  void SetResolutionDpi(double dpi);
  // Grey becomes grey + alpha and RGB becomes RGBA, with opaque alpha; a
  // palette image gets an all-opaque tRNS chunk.
  void AddAlphaChannel();

  // The canvas of the picture (raises without a header).
  TCanvas& Canvas();

  // Conversions.
  void AssignFromBitmapHandle(const TBitmap& bitmap, bool transparent, TColor color);
  void CopyFromPng(const TPNGObject& source);
  void Assign(std::nullptr_t) { ClearChunks(); }
  void Assign(const TPNGObject& source) { CopyFromPng(source); }
  void Assign(const TBitmap& source);
  void AssignTo(TPNGObject& dest) const { dest.CopyFromPng(*this); }
  // Raises EConvertError without a header.
  void AssignTo(TBitmap& dest) const;
  TPixelFormat TargetPixelFormat() const;
  TPixelFormat DibPixelFormat() const;
  void PaintToBitmap(TBitmap& bitmap, TPixelFormat pixelFormat) const;
  // The same picture as PaintToBitmap, its pixels moved out of the header
  // rather than copied: for a reader that discards the object afterwards
  // (the header is left without a picture; the alpha plane stays).
  void MovePictureToBitmap(TBitmap& bitmap, TPixelFormat pixelFormat);

  void SetWidth(int width) { Resize(width, Height()); }
  void SetHeight(int height) { Resize(Width(), height); }
  // Keeps the top-left part; new pixels are zero and new alpha opaque.
  void Resize(int width, int height);

  // Stretches the picture into Rect of the canvas's bitmap (nearest pixel;
  // swapped corners mirror), leaving the key-colour pixels out with bit
  // transparency. The alpha plane is not used.
  void Draw(TCanvas& canvas, const TRect& rect) const;

  // The system clipboard (needs a QGuiApplication): the picture as an
  // image without transparency.
  void LoadFromClipboardFormat();
  void SaveToClipboardFormat() const;

  // Pixel access; outside the picture 0 / nothing.
  virtual TColor ReadPixel(int x, int y) const;
  virtual void WritePixel(int x, int y, TColor color);

 private:
  int32_t idatChunkSize_ = 65535;
  TPNGList chunks_;
};
