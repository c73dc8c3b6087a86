// The blocks of a GIF file other than the frames: items and lists, the
// header with the logical screen, the trailer, and the extension blocks with
// their class registries.
#include <algorithm>
#include <cstring>
#include <map>

#include "formats/GifImage.h"

// ---------------------------------------------------------------- items

void TGIFItem::ReportWarning(int Severity, const std::string& Message) {
  // An item that belongs to no image drops its warnings silently.
  if (image_) image_->ReportWarning(this, Severity, Message);
}

void TGIFItem::WriteToFile(const std::filesystem::path& Path) {
  SaveFileSafely(Path, [this](TStream& s) { SaveToStream(s); });
}

void TGIFItem::ReadFromFile(const std::filesystem::path& Path) {
  TFileStream s(Path, fmOpenRead);
  LoadFromStream(s);
}

namespace {

// The next byte, skipping zero bytes; false at the end of the stream.
bool ReadBlockByte(TStream& stream, uint8_t& b) {
  // Skipping zeros lets the frame loader step over padding or surplus terminators between blocks.
  do {
    if (stream.Read(&b, 1) != 1) return false;
  } while (b == 0);
  return true;
}

// Undoes a one-byte peek, so that whoever parses the block next finds its introducer unread. It
// must only follow a read that delivered a byte.
void StepBack(TStream& stream) { stream.Seek(-1, TSeekOrigin::soCurrent); }

// Writes the low 16 bits with the low byte first, on any host: 320 becomes 0x40 0x01.
void PutU16(TStream& s, unsigned v) {
  const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
  s.WriteBuffer(b, 2);
}

}  // namespace

// Peeks at the byte that starts each block and gives it back, since a frame reads its own
// introducer. A '!' starts a frame too, because the extensions ahead of an image belong to that
// frame. A stream that ends without a trailer just ends the list.
void TGIFImageList::LoadItemsFromStream(TStream& Stream) {
  uint8_t b = 0;
  if (!ReadBlockByte(Stream, b)) return;
  while (b != ';') {
    StepBack(Stream);
    // An unknown block ends the loading with a warning rather than an error; the frames added so
    // far stay in the list.
    if (b != '!' && b != ',') {
      image_->ReportWarning(this, 1, GifUnknownBlockText);
      return;
    }
    auto frame = std::make_unique<TGIFSubImage>(image_);
    frame->LoadFromStream(Stream);
    Add(std::move(frame));
    const int64_t size = Stream.Size();
    // Progress follows the position in the stream, as the number of frames is not known until the
    // trailer. The size test avoids a division by zero.
    image_->Progress(TProgressStage::psRunning, size > 0 ? int(Stream.Position() * 100 / size) : 0, false,
                     GifLoadingText);
    if (!ReadBlockByte(Stream, b)) return;
  }
  // The trailer is read by the image.
  StepBack(Stream);
}

void TGIFImageList::SaveItemsToStream(TStream& Stream) {
  const int n = Count();
  for (int i = 0; i < n; ++i) {
    (*this)[i]->SaveToStream(Stream);
    image_->Progress(TProgressStage::psRunning, (i + 1) * 100 / n, false, GifSavingText);
  }
}

// Reads extensions until a ',' or ';' turns up and leaves that byte unread for the caller. Unlike
// the frame loop it does not skip zero bytes, so each extension has to consume its own block
// terminator.
void TGIFExtensionList::LoadItemsFromStream(TStream& Stream) {
  uint8_t b = 0;
  if (Stream.Read(&b, 1) != 1) return;
  while (b != ',' && b != ';') {
    if (b != '!') {
      frame_->ReportWarning(1, GifBadExtIntroducerText);
      break;
    }
    // The stream stands just behind the '!'. Resolving only peeks and restores that position; the
    // step back then returns to the '!', because the extension's LoadFromStream checks both
    // introducer and label itself.
    const TGIFExtensionClass* cls = ResolveExtensionClass(Stream);
    if (!cls) RaiseGifError(GifUnknownExtensionText);
    StepBack(Stream);
    std::unique_ptr<TGIFExtension> ext = cls->Create(frame_);
    ext->LoadFromStream(Stream);
    Add(std::move(ext));
    if (Stream.Read(&b, 1) != 1) return;
  }
  StepBack(Stream);
}

// ---------------------------------------------------------------- header

void TGIFHeader::Clear() {
  ColorMap.FreeEntries();
  Width = Height = 0;
  Packed = BackgroundIndex = AspectRatio = 0;
}

void TGIFHeader::Assign(const TGIFHeader& Source) {
  ColorMap.Assign(Source.ColorMap);
  Width = Source.Width;
  Height = Source.Height;
  Packed = Source.Packed;
  BackgroundIndex = Source.BackgroundIndex;
  AspectRatio = Source.AspectRatio;
}

// 2 stands for GIF89a and 1 for GIF87a, as SaveToStream writes them. A sorted table or an aspect
// ratio needs the newer one.
int TGIFHeader::RequiredVersion() const { return (ColorMap.SortedByUse || AspectRatio != 0) ? 2 : 1; }

// Accepts the signature in either letter case and does not look at the three version characters.
// Width, height and the other fields follow as seven bytes, low byte first.
void TGIFHeader::LoadFromStream(TStream& Stream) {
  const int64_t start = Stream.Position();
  uint8_t sig[6];
  ReadExact(Stream, sig, 6);
  auto isGif = [&] { return std::toupper(sig[0]) == 'G' && std::toupper(sig[1]) == 'I' && std::toupper(sig[2]) == 'F'; };
  if (!isGif()) {
    // Second try: the signature may stand behind four leading bytes. The position is set from the
    // start, because six bytes have already been consumed.
    Stream.SetPosition(start + 4);
    ReadExact(Stream, sig, 6);
    if (!isGif()) RaiseGifError(GifInvalidSignatureText);
  }
  uint8_t d[7];
  ReadExact(Stream, d, 7);
  Width = uint16_t(d[0] | (d[1] << 8));
  Height = uint16_t(d[2] | (d[3] << 8));
  Packed = d[4];
  BackgroundIndex = d[5];
  AspectRatio = d[6];
  // Bit 7 announces a global table and the low three bits give its size: 0xF7 means 2 << 7 = 256
  // entries, 0x80 means 2. Without a table, entries from an earlier load must go.
  if (Packed & 0x80)
    ColorMap.LoadFromStream(Stream, 2 << (Packed & 7));
  else
    ColorMap.FreeEntries();
}

// Rebuilds Packed from the present colour table and image instead of writing back the loaded
// value, so the flags match what follows. Without an image it falls back to GIF87a and a
// resolution of 0.
void TGIFHeader::SaveToStream(TStream& Stream) {
  const int version = image_ ? image_->RequiredVersion() : 1;
  if (version <= 0) RaiseGifError(GifUnsupportedVersionText);
  uint8_t packed = 0;
  if (ColorMap.Count() > 0) packed |= 0x80;
  if (ColorMap.SortedByUse) packed |= 0x08;
  const int resolution = std::clamp(image_ ? image_->ColorResolution() : 0, 0, 7);
  packed |= uint8_t(resolution << 4);
  // The field holds the bit count less one, the reverse of 2 << n on loading: a table of 5 entry
  // bits stores 4, which reads back as 32 entries. ColorMap.SaveToStream pads to that same size,
  // and the two must agree or the blocks after the table are misread.
  const int sizeBits = ColorMap.Count() > 0 ? ColorMap.EntryBits() - 1 : (image_ ? image_->BitsPerPixel() : 1) - 1;
  packed |= uint8_t(std::clamp(sizeBits, 0, 7));
  Packed = packed;
  Stream.WriteBuffer(version == 1 ? "GIF87a" : "GIF89a", 6);
  PutU16(Stream, Width);
  PutU16(Stream, Height);
  const uint8_t rest[3] = {Packed, BackgroundIndex, AspectRatio};
  Stream.WriteBuffer(rest, 3);
  if (Packed & 0x80) ColorMap.SaveToStream(Stream);
}

void TGIFTrailer::SaveToStream(TStream& Stream) { WriteStreamByte(Stream, ';'); }

void TGIFTrailer::LoadFromStream(TStream& Stream) {
  uint8_t b = 0;
  // A missing trailer is accepted without a word; a different byte only gives a warning.
  if (Stream.Read(&b, 1) == 1 && b != ';') ReportWarning(1, GifInvalidTrailerText);
}

// ---------------------------------------------------------------- registries

namespace {

// The map is built on first use, so that a registration made while the program is still starting
// finds it ready.
std::map<uint8_t, const TGIFExtensionClass*>& ExtensionRegistry() {
  static std::map<uint8_t, const TGIFExtensionClass*> registry = {
      {0x01, &GifTextClass},
      {0xF9, &GifGraphicControlClass},
      {0xFE, &GifCommentClass},
      {0xFF, &GifApplicationClass},
  };
  return registry;
}

// Keys are the 8 identifier and 3 authentication characters joined, 11 in all. Both looping
// identifiers share one class.
std::map<std::string, const TGIFExtensionClass*>& AppRegistry() {
  static std::map<std::string, const TGIFExtensionClass*> registry = {
      {"NETSCAPE2.0", &GifNSLoopClass},
      {"ANIMEXTS1.0", &GifNSLoopClass},
  };
  return registry;
}

template <typename T>
std::unique_ptr<TGIFExtension> Make(TGIFSubImage* frame) {
  return std::make_unique<T>(frame);
}

// Refines the general application class by peeking at the block size and identifier. Returning
// self ends the refinement; null makes the extension unknown, which the list loader turns into an
// error.
const TGIFExtensionClass* ResolveApplication(const TGIFExtensionClass* self, TStream& stream) {
  uint8_t size = 0;
  if (stream.Read(&size, 1) != 1) return self;
  // Ten-byte identifiers are never looked up, so their data is kept raw. LoadBody makes the same
  // exception for this size.
  if (size == 10) {
    uint8_t id[10];
    if (stream.Read(id, 10) != 10) return nullptr;
    return &GifUnknownAppClass;
  }
  if (size == 11) {
    char id[11];
    if (stream.Read(id, 11) != 11) return self;
    const TGIFExtensionClass* cls = FindAppExtensionClass(std::string(id, 11));
    return cls ? cls : &GifUnknownAppClass;
  }
  // A longer block cannot be told apart: its data is kept raw.
  if (size > 11) return &GifUnknownAppClass;
  // Sizes below 10 stay with the general class, whose LoadBody then rejects them with an error.
  return self;
}

}  // namespace

const TGIFExtensionClass GifGraphicControlClass{"TGIFGraphicControlExtension",
                                                Make<TGIFGraphicControlExtension>, nullptr};
const TGIFExtensionClass GifTextClass{"TGIFTextExtension", Make<TGIFTextExtension>, nullptr};
const TGIFExtensionClass GifCommentClass{"TGIFCommentExtension", Make<TGIFCommentExtension>, nullptr};
// The only class here with a resolver. The others pass null, which ends the search in
// ResolveExtensionClass.
const TGIFExtensionClass GifApplicationClass{"TGIFApplicationExtension", Make<TGIFApplicationExtension>,
                                             ResolveApplication};
const TGIFExtensionClass GifNSLoopClass{"TGIFAppExtNSLoop", Make<TGIFAppExtNSLoop>, nullptr};
const TGIFExtensionClass GifUnknownAppClass{"TGIFUnknownAppExtension", Make<TGIFUnknownAppExtension>, nullptr};

// Replaces an earlier entry for the label. Only the pointer is stored, so the class object must
// outlive its use, and its extensions must report this same label or LoadFromStream raises.
void RegisterExtension(uint8_t Label, const TGIFExtensionClass* Class) { ExtensionRegistry()[Label] = Class; }

void RegisterAppExtension(const std::string& Identifier, const TGIFExtensionClass* Class) {
  // The identifier must have exactly 11 characters to be found for a file's extension, since the
  // look-up uses the raw 11 bytes.
  AppRegistry()[Identifier] = Class;
}

const TGIFExtensionClass* FindExtensionClass(uint8_t Label) {
  auto it = ExtensionRegistry().find(Label);
  return it == ExtensionRegistry().end() ? nullptr : it->second;
}

const TGIFExtensionClass* FindAppExtensionClass(const std::string& Identifier) {
  auto it = AppRegistry().find(Identifier);
  return it == AppRegistry().end() ? nullptr : it->second;
}

// Expects the stream just behind the introducer and puts it back there in every ordinary outcome.
// An unregistered label or the end of the stream gives null.
const TGIFExtensionClass* ResolveExtensionClass(TStream& Stream) {
  const int64_t start = Stream.Position();
  const TGIFExtensionClass* cls = nullptr;
  uint8_t label = 0;
  if (Stream.Read(&label, 1) == 1) {
    cls = FindExtensionClass(label);
    const int64_t afterLabel = Stream.Position();
    // Each class may refine itself once more from the same place.
    for (int guard = 0; cls && cls->Resolve && guard < 8; ++guard) {
      Stream.SetPosition(afterLabel);
      const TGIFExtensionClass* next = cls->Resolve(cls, Stream);
      if (next == cls) break;
      cls = next;
    }
  }
  Stream.SetPosition(start);
  return cls;
}

// ---------------------------------------------------------------- extensions

TGIFExtension::TGIFExtension(TGIFSubImage* Frame) : TGIFItem(Frame ? Frame->Image() : nullptr), frame_(Frame) {}

void TGIFExtension::LoadFromStream(TStream& Stream) {
  uint8_t b[2];
  ReadExact(Stream, b, 2);
  if (b[0] != 0x21) RaiseGifError(GifBadExtIntroducerText);
  // The label was already used to pick the class; checking it again also covers an extension that
  // is loaded directly.
  if (b[1] != ExtensionLabel()) RaiseGifError(GifExtLabelMismatchText);
  LoadBody(Stream);
}

void TGIFExtension::SaveToStream(TStream& Stream) {
  const uint8_t b[2] = {0x21, ExtensionLabel()};
  Stream.WriteBuffer(b, 2);
  SaveBody(Stream);
}

TGIFGraphicControlExtension::TGIFGraphicControlExtension(TGIFSubImage* Frame) : TGIFExtension(Frame) {
  // The first control extension of a frame becomes the one in force; later ones do not displace
  // it.
  if (frame_ && !frame_->ControlExtension) frame_->ControlExtension = this;
}

TGIFGraphicControlExtension::~TGIFGraphicControlExtension() {
  if (!frame_) return;
  if (Transparent()) frame_->IsTransparent = false;
  // Clears the frame's pointer so that it does not outlive this object.
  if (frame_->ControlExtension == this) frame_->ControlExtension = nullptr;
}

// Transparency is held twice, in the frame's flag and in bit 0 of Packed. Both change together
// here, as painting and saving read different copies.
void TGIFGraphicControlExtension::SetTransparentFlag(bool Value) {
  if (frame_) frame_->IsTransparent = Value;
  Packed = uint8_t(Value ? Packed | 1 : Packed & ~1);
}

void TGIFGraphicControlExtension::SetTransparentIndex(int Value) {
  const int count = frame_ ? frame_->EffectiveColorMap().Count() : 0;
  // With an empty table there is nothing to check against, so the index is taken as given.
  // Otherwise one outside the table becomes 0 with a warning.
  if (count != 0 && (Value < 0 || Value >= count)) {
    ReportWarning(1, GifInvalidColorIndexText);
    Value = 0;
  }
  TransparentColorIndex = uint8_t(Value);
}

void TGIFGraphicControlExtension::LoadBody(TStream& Stream) {
  // Starts zeroed and collects short reads, so a file cut off here still yields usable fields: the
  // missing bytes count as 0 and a warning is given. The bytes 4, 1, 10, 0, 5, 0 mean a delay of
  // 10 and transparent index 5.
  uint8_t b[6] = {};
  int64_t got = 0;
  while (got < 6) {
    const int64_t n = Stream.Read(b + got, 6 - got);
    if (n <= 0) break;
    got += n;
  }
  if (got < 6) ReportWarning(1, GifPrematureEndText);
  BlockSize = b[0];
  Packed = b[1];
  Delay = uint16_t(b[2] | (b[3] << 8));
  TransparentColorIndex = b[4];
  Terminator = b[5];
  // Only raises the frame's flag; a control extension without transparency leaves it as it was.
  if (Transparent() && frame_) frame_->IsTransparent = true;
}

void TGIFGraphicControlExtension::SaveBody(TStream& Stream) {
  const uint8_t b[6] = {BlockSize, Packed, uint8_t(Delay), uint8_t(Delay >> 8), TransparentColorIndex, Terminator};
  Stream.WriteBuffer(b, 6);
}

namespace {

// A sub-block's text ends at its first zero byte.
void CutAtZero(std::vector<std::string>& lines) {
  for (std::string& l : lines) {
    const size_t z = l.find('\0');
    if (z != std::string::npos) l.resize(z);
  }
}

}  // namespace

void TGIFTextExtension::LoadBody(TStream& Stream) {
  // The 13 bytes before the text are kept raw and written back unchanged by SaveBody.
  ReadExact(Stream, Header.data(), 13);
  ReadSubBlockStrings(Stream, Lines);
  CutAtZero(Lines);
}

void TGIFTextExtension::SaveBody(TStream& Stream) {
  Stream.WriteBuffer(Header.data(), 13);
  WriteSubBlockStrings(Stream, Lines);
}

void TGIFCommentExtension::LoadBody(TStream& Stream) {
  ReadSubBlockStrings(Stream, Lines);
  CutAtZero(Lines);
}

void TGIFCommentExtension::SaveBody(TStream& Stream) { WriteSubBlockStrings(Stream, Lines); }

void TGIFApplicationExtension::LoadBody(TStream& Stream) {
  uint8_t size = 0;
  ReadExact(Stream, &size, 1);
  // Ten is let through although it is short, to match ResolveApplication.
  if (size < 11 && size != 10) RaiseGifError(GifAppBlockSizeText);
  char id[11];
  ReadExact(Stream, id, 11);
  Identifier.assign(id, 8);
  Authentication.assign(id + 8, 3);
  // Eleven bytes were read whatever the size said. For size 10 this goes back one byte, to the
  // length of the first data block; for size 14 it skips 3 more identifier bytes.
  if (size != 11) Stream.Seek(int64_t(size) - 11, TSeekOrigin::soCurrent);
  LoadAppData(Stream);
}

// Always writes an 11-byte block. Shorter names are filled with zero bytes and longer ones cut, so
// the length byte stays true.
void TGIFApplicationExtension::SaveBody(TStream& Stream) {
  WriteStreamByte(Stream, 11);
  std::string id = Identifier;
  id.resize(8, '\0');
  std::string auth = Authentication;
  auth.resize(3, '\0');
  Stream.WriteBuffer(id.data(), 8);
  Stream.WriteBuffer(auth.data(), 3);
  SaveAppData(Stream);
}

// Reads past the data without keeping it, up to the zero length that ends it, so that the next
// block starts in the right place. SaveAppData accordingly writes just the terminator.
void TGIFApplicationExtension::LoadAppData(TStream& Stream) {
  for (;;) {
    uint8_t n = 0;
    if (Stream.Read(&n, 1) != 1 || n == 0) return;
    uint8_t skip[255];
    ReadExact(Stream, skip, n);
  }
}

void TGIFApplicationExtension::SaveAppData(TStream& Stream) { WriteStreamByte(Stream, 0); }

TGIFAppExtNSLoop::TGIFAppExtNSLoop(TGIFSubImage* Frame) : TGIFApplicationExtension(Frame) {
  // Defaults for a new extension. Loading replaces them with the file's own identifier, so an
  // ANIMEXTS block is saved under that name again.
  Identifier = "NETSCAPE";
  Authentication = "2.0";
}

void TGIFAppExtNSLoop::LoadAppData(TStream& Stream) {
  for (;;) {
    uint8_t n = 0;
    if (Stream.Read(&n, 1) != 1 || n == 0) return;
    uint8_t b[255];
    ReadExact(Stream, b, n);
    // The low three bits of the first byte tell the sub-blocks apart; other kinds are skipped. The
    // block 3, 1, 5, 0 gives Loops = 5. The length checks keep the code from using bytes that were
    // not read.
    if ((b[0] & 7) == 1) {
      if (n < 3) RaiseGifError(GifInvalidDataText);
      Loops = uint16_t(b[1] | (b[2] << 8));
    } else if ((b[0] & 7) == 2) {
      if (n < 5) RaiseGifError(GifInvalidDataText);
      BufferSize = uint32_t(b[1]) | (uint32_t(b[2]) << 8) | (uint32_t(b[3]) << 16) | (uint32_t(b[4]) << 24);
    }
  }
}

void TGIFAppExtNSLoop::SaveAppData(TStream& Stream) {
  const uint8_t loop[4] = {3, 1, uint8_t(Loops), uint8_t(Loops >> 8)};
  Stream.WriteBuffer(loop, 4);
  // The loop count is always written, the buffer size only when it is set.
  if (BufferSize != 0) {
    const uint8_t buf[6] = {5, 2, uint8_t(BufferSize), uint8_t(BufferSize >> 8), uint8_t(BufferSize >> 16),
                            uint8_t(BufferSize >> 24)};
    Stream.WriteBuffer(buf, 6);
  }
  WriteStreamByte(Stream, 0);
}

void TGIFUnknownAppExtension::LoadAppData(TStream& Stream) {
  // Loading again replaces the earlier blocks instead of adding to them.
  Blocks.clear();
  for (;;) {
    uint8_t n = 0;
    if (Stream.Read(&n, 1) != 1 || n == 0) return;
    TGIFBlock block;
    block.Data.resize(n);
    ReadExact(Stream, block.Data.data(), n);
    Blocks.push_back(std::move(block));
  }
}

void TGIFUnknownAppExtension::SaveAppData(TStream& Stream) {
  for (const TGIFBlock& b : Blocks) {
    // An empty block would be written as length 0, which readers take for the end of the data.
    // Each length has to fit one byte, as it does for blocks that were loaded.
    if (b.Data.empty()) continue;
    WriteStreamByte(Stream, uint8_t(b.Data.size()));
    Stream.WriteBuffer(b.Data.data(), int64_t(b.Data.size()));
  }
  WriteStreamByte(Stream, 0);
}
