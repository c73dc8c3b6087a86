// The GIF image: loading and saving the block structure, assignment and
// conversion to bitmaps, the version rule, size changes and the palette.
#include "formats/GifImage.h"

#include <algorithm>

#include "platform/graphics/Canvas.h"

// Ties the frames, the screen header and the shared caches together into one picture that can be
// loaded, saved, copied and shown as a bitmap. Loading and saving run through header, frames and
// trailer in that order, with progress reported around them. The flat bitmap and the palette are
// made on demand and kept, so methods that change frames, size or palette drop the bitmap and call
// Changed. Painters may be working on an image, so they are stopped before its frames go away.
const char* const GifInvalidSignatureText = "Invalid GIF signature";
const char* const GifUnsupportedVersionText = "Unsupported GIF version";
const char* const GifUnknownBlockText = "Unknown GIF block type";
const char* const GifBadExtIntroducerText = "Invalid extension introducer";
const char* const GifUnknownExtensionText = "Unknown extension type";
const char* const GifExtLabelMismatchText = "Internal error: Extension Instance does not match Extension Label";
const char* const GifAppBlockSizeText = "Unsupported Application Extension block size";
const char* const GifInvalidDataText = "Invalid GIF data";
const char* const GifInvalidTrailerText = "Invalid Image trailer";
const char* const GifExceedsScreenText = "Image exceeds Logical Screen size";
const char* const GifWidthTooSmallText = "Image width too small for contained frames";
const char* const GifHeightTooSmallText = "Image height too small for contained frames";
const char* const GifUnsupportedObjectText = "Object type not supported for operation";
const char* const GifClipboardText = "Clipboard operations not supported for GIF objects";
const char* const GifNoColorTableText = "No global or local color table defined";
const char* const GifBadBitsText = "Invalid Bits Per Pixel value";
const char* const GifBitBufferUnderrunText = "Decoder bit buffer under-run";
const char* const GifCircularTableText = "Circular decoder table entry";
const char* const GifColorNotInTableText = "Color not in color table";
const char* const GifInvalidStreamOpText = "Invalid stream operation";
const char* const GifColorTableOverflowText = "Color table overflow";
const char* const GifInvalidColorIndexText = "Invalid color index";
const char* const GifColorTableEmptyText = "Color table is empty";
const char* const GifImageEmptyText = "Image is empty";
const char* const GifInvalidPixelCoordsText = "Invalid pixel coordinates";
const char* const GifCannotAssignText = "Cannot assign to a GIF image";

// These texts are passed as the message of Progress and name the running step.
const char* const GifLoadingText = "Loading...";
const char* const GifSavingText = "Saving...";
const char* const GifCopyingText = "Copying...";
const char* const GifRenderingText = "Rendering...";
const char* const GifConvertingText = "Converting...";

// When set, ApplyTransparencyMask uses entry 255 for transparency instead of appending an entry
// after the colours in use.
bool FixedTransparentIndex = false;
// As long as this is false, setting dfAutoDither switches dithering off even if dfDither is set as
// well; see UsesDithering.
const bool AutoDitherActive = false;

std::recursive_mutex& GifPainterLock() {
  // One lock shared by all images, created on the first call. It is recursive, so a thread that
  // already holds it can enter again.
  static std::recursive_mutex lock;
  return lock;
}

TGIFImage::TGIFImage() : Frames(this), ScreenHeader(this), PainterLock(GifPainterLock()) {}

// Painters still in the list are detached under the lock, so none keeps a pointer to an image that
// is gone. Clear runs after the lock is released.
TGIFImage::~TGIFImage() {
  StopAllPainters();
  {
    std::lock_guard<std::recursive_mutex> lock(PainterLock);
    for (TGIFPainter* p : PainterList) p->PaintedImage = nullptr;
    PainterList.clear();
    ViewPainter = nullptr;
  }
  Clear();
}

// Stops the painters first, as they may be using the frames. The event handlers and the paint and
// reduction settings are kept, which is why LoadFromStream can clear the image and still report
// its progress.
void TGIFImage::Clear() {
  StopAllPainters();
  DropCachedBitmap();
  Frames.Clear();
  ScreenHeader.ColorMap.FreeEntries();
  ScreenHeader.Width = 0;
  ScreenHeader.Height = 0;
  ScreenHeader.Packed = 0;
  CachedPalette.reset();
  loadedPixels_ = 0;
}

void TGIFImage::Changed() {
  if (OnChange) OnChange(*this);
}

// A handler may throw to cancel. The exception passes through here, and the loading, saving and
// rendering code reports the end of its step before dealing with it.
void TGIFImage::Progress(TProgressStage Stage, int Percent, bool Redraw, const std::string& Message) {
  if (OnProgress) OnProgress(this, Stage, Percent, Redraw, Rect(0, 0, 0, 0), Message);
}

void TGIFImage::ReportWarning(void* Sender, int Severity, const std::string& Message) {
  if (OnCodecWarning) OnCodecWarning(Sender, Severity, Message);
}

// Takes ownership of the frame and returns its index. The flat bitmap is dropped because it may no
// longer match the frames.
int TGIFImage::AddFrame(std::unique_ptr<TGIFSubImage> Frame) {
  const int index = Frames.Add(std::move(Frame));
  DropCachedBitmap();
  Changed();
  return index;
}

int TGIFImage::AddFrame(const TBitmap& Source) {
  // The frame is created with this image as its owner, so the reduction settings apply and the
  // screen grows to fit. It joins the list only after Assign has succeeded; if that throws, the
  // list is unchanged.
  auto frame = std::make_unique<TGIFSubImage>(this);
  frame->Assign(Source);
  return AddFrame(std::move(frame));
}

int TGIFImage::AddFrame(const TGIFSubImage& Source) {
  auto frame = std::make_unique<TGIFSubImage>(this);
  frame->Assign(&Source);
  return AddFrame(std::move(frame));
}

// Frames that hold nothing but extension blocks are left out, so the result can be lower than
// Frames.Count() and must not be used as an index limit.
int TGIFImage::ImageCount() const {
  int n = 0;
  for (int i = 0; i < Frames.Count(); ++i)
    if (!Frames[i]->GetEmpty()) ++n;
  return n;
}

int TGIFImage::RequiredVersion() const {
  int version = 0;
  for (int i = 0; i < Frames.Count(); ++i) {
    version = std::max(version, Frames[i]->RequiredVersion());
    // A frame answers 1 or 2, so nothing higher can follow. An image without frames gives 0.
    if (version >= 2) break;
  }
  return version;
}

// The widest table decides, global or local, so one frame with a large table raises the value for
// the whole image.
int TGIFImage::BitsPerPixel() const {
  int bits = ScreenHeader.ColorMap.EntryBits();
  for (int i = 0; i < Frames.Count(); ++i) bits = std::max(bits, Frames[i]->LocalColorMap.EntryBits());
  return bits;
}

// One less than the bits: 8 bits give 7.
int TGIFImage::ColorResolution() const { return BitsPerPixel() - 1; }

TColor TGIFImage::BackgroundColor() { return ScreenHeader.ColorMap.ColorAt(ScreenHeader.BackgroundIndex); }

void TGIFImage::SetQuantizeBits(int Bits) {
  if (Bits < 3 || Bits > 8) RaiseGifError(GifBadBitsText);
  quantizeBits_ = Bits;
}

bool TGIFImage::UsesDithering() const {
  // dfDither alone is enough. With dfAutoDither added, AutoDitherActive has the last word.
  return (PaintFlags & dfDither) && (!(PaintFlags & dfAutoDither) || AutoDitherActive);
}

// Shows frame 0 in the size of the screen and keeps the result; the image owns the pointer, which
// is lost when the cache is dropped. Returns null for an empty image.
TBitmap* TGIFImage::FlatBitmap() {
  if (GetEmpty()) return nullptr;
  if (CachedBitmap) return CachedBitmap.get();
  TGIFSubImage* f = Frames[0];
  std::unique_ptr<TBitmap> bitmap;
  // A frame that fills the screen exactly can be copied as rendered. Any other has to be painted
  // at its place on a bitmap of screen size.
  if (f->Width() == Width() && f->Height() == Height() && f->Left() == 0 && f->Top() == 0) {
    bitmap = std::make_unique<TBitmap>();
    if (TBitmap* b = f->RenderBitmap()) bitmap->Assign(*b);
  } else {
    const TPalette palette = GetPalette();
    // Without any palette an 8-bit bitmap would have no colours to draw with, so 24 bits are used.
    bitmap = std::make_unique<TBitmap>(Width(), Height(), palette.Empty() ? TPixelFormat::pf24bit : TPixelFormat::pf8bit);
    if (!palette.Empty()) bitmap->SetPalette(palette);
    f->PaintFrame(bitmap->Canvas(), Rect(0, 0, Width(), Height()), false, false);
  }
  // Hooked up after the drawing, so filling the bitmap doesn't set off this handler; later edits
  // of the bitmap do count as changes to the image.
  bitmap->OnChange = [this](TBitmap&) { Changed(); };
  CachedBitmap = std::move(bitmap);
  return CachedBitmap.get();
}

// No frame may stick out: one at left 10 with width 100 makes 110 the smallest width allowed. The
// checks come before the assignment, so a refused value changes nothing.
void TGIFImage::SetWidth(int Value) {
  for (int i = 0; i < Frames.Count(); ++i)
    if (Frames[i]->Left() + Frames[i]->Width() > Value) RaiseGifError(GifWidthTooSmallText);
  if (Value < 0 || Value > 65535) RaiseGifError(GifExceedsScreenText);
  if (Value == Width()) return;
  ScreenHeader.Width = uint16_t(Value);
  DropCachedBitmap();
  Changed();
}

// The same rule as SetWidth, applied to the bottom edges.
void TGIFImage::SetHeight(int Value) {
  for (int i = 0; i < Frames.Count(); ++i)
    if (Frames[i]->Top() + Frames[i]->Height() > Value) RaiseGifError(GifHeightTooSmallText);
  if (Value < 0 || Value > 65535) RaiseGifError(GifExceedsScreenText);
  if (Value == Height()) return;
  ScreenHeader.Height = uint16_t(Value);
  DropCachedBitmap();
  Changed();
}

TPalette TGIFImage::GetPalette() {
  // Asking again while an answer is being worked out would go round in circles between image and
  // frame 0. TGIFSubImage::GetPalette checks the flag and returns an empty palette instead of
  // calling back.
  if (InGetPalette) RaiseGifError(GifNoColorTableText);
  struct TGuard {
    bool& flag;
    explicit TGuard(bool& f) : flag(f) { flag = true; }
    // Reset in a destructor so that an exception can't leave the flag set and block later calls.
    ~TGuard() { flag = false; }
  } guard(InGetPalette);
  if (CachedBitmap && !CachedBitmap->Palette().Empty()) return CachedBitmap->Palette();
  if (CachedPalette) return *CachedPalette;
  if (UsesDithering()) {
    CachedPalette = WebSafePalette();
  } else if (ScreenHeader.ColorMap.Count() > 0) {
    CachedPalette = ScreenHeader.ColorMap.CreatePaletteHandle();
  } else if (Frames.Count() > 0) {
    CachedPalette = Frames[0]->GetPalette();
  } else {
    // Not cached, so a frame added later can still provide the palette.
    return TPalette();
  }
  return *CachedPalette;
}

// An empty optional forgets the cached palette, and GetPalette works it out anew. A flat bitmap
// with other colours is dropped, and only then is the change announced.
void TGIFImage::SetPalette(const std::optional<TPalette>& Palette) {
  if (CachedPalette == Palette) return;
  CachedPalette = Palette;
  if (CachedBitmap && (!Palette || CachedBitmap->Palette() != *Palette)) {
    DropCachedBitmap();
    PaletteModified = true;
    Changed();
  }
}

// ---------------------------------------------------------------- assignment

void TGIFImage::Assign(const TGIFImage* Source) {
  if (Source == this) return;
  Clear();
  if (!Source) return;
  // The source's handlers are borrowed so that they see the progress of the copy. The guard below
  // removes them on return and on an exception, so afterwards this image has neither handler, not
  // even one it had before.
  OnProgress = Source->OnProgress;
  OnCodecWarning = Source->OnCodecWarning;
  struct TDropHandlers {
    TGIFImage& image;
    ~TDropHandlers() {
      image.OnProgress = nullptr;
      image.OnCodecWarning = nullptr;
    }
  } drop{*this};
  Progress(TProgressStage::psStarting, 0, false, GifCopyingText);
  try {
    ScreenHeader.Assign(Source->ScreenHeader);
    PainterPriority = Source->PainterPriority;
    BackdropColor = Source->BackdropColor;
    PaintFlags = Source->PaintFlags;
    ReductionMode = Source->ReductionMode;
    DitherKind = Source->DitherKind;
    const int n = Source->Frames.Count();
    for (int i = 0; i < n; ++i) {
      AddFrame(*Source->Frames[i]);
      // With three frames the handler sees 33, 66 and 100.
      Progress(TProgressStage::psRunning, (i + 1) * 100 / n, false, GifCopyingText);
    }
  } catch (...) {
    Progress(TProgressStage::psEnding, 0, false, GifCopyingText);
    throw;
  }
  Progress(TProgressStage::psEnding, 100, false, GifCopyingText);
}

void TGIFImage::Assign(const TBitmap& Source) {
  // Clear sets the screen size to 0, so the new frame defines it without a "too small" warning.
  Clear();
  AddFrame(Source);
}

void TGIFImage::AssignTo(TBitmap& Dest) {
  TBitmap* flat = FlatBitmap();
  if (flat) {
    Dest.Assign(*flat);
  } else {
    Dest.Clear();
  }
}

void TGIFImage::LoadFromClipboardFormat() { RaiseGifError(GifClipboardText); }
void TGIFImage::SaveToClipboardFormat() { RaiseGifError(GifClipboardText); }

// ---------------------------------------------------------------- file

void TGIFImage::LoadFromStream(TStream& Stream) {
  Progress(TProgressStage::psStarting, 0, false, GifLoadingText);
  Clear();
  // Remembered because the GIF may start in the middle of a larger stream; on failure the position
  // goes back here and not to 0.
  const int64_t start = Stream.Position();
  try {
    ScreenHeader.LoadFromStream(Stream);
    Frames.LoadItemsFromStream(Stream);
    // Needs no place in the image: it lives just long enough to read the closing block.
    TGIFTrailer trailer(this);
    trailer.LoadFromStream(Stream);
  } catch (...) {
    Stream.SetPosition(start);
    Progress(TProgressStage::psEnding, 0, true, GifLoadingText);
    throw;
  }
  Progress(TProgressStage::psEnding, 100, true, GifLoadingText);
}

void TGIFImage::SaveToStream(TStream& Stream) {
  Progress(TProgressStage::psStarting, 0, false, GifSavingText);
  try {
    ScreenHeader.SaveToStream(Stream);
    Frames.SaveItemsToStream(Stream);
    TGIFTrailer trailer(this);
    trailer.SaveToStream(Stream);
  } catch (...) {
    Progress(TProgressStage::psEnding, 0, true, GifSavingText);
    // The bytes already written stay in the stream; SaveToFile avoids a partial file by encoding
    // into memory.
    throw;
  }
  Progress(TProgressStage::psEnding, 100, true, GifSavingText);
}

void TGIFImage::LoadFromFile(const std::filesystem::path& Path) {
  // The block walk reads single bytes and steps back often: a file of
  // ordinary size is read into memory in one go, a huge one is read from
  // the disk as it goes.
  TFileStream file(Path, fmOpenRead);
  // The limit is 268435456 bytes; a file of exactly that size is still read into memory.
  if (file.Size() > (int64_t(1) << 28)) {
    LoadFromStream(file);
    return;
  }
  TMemoryStream s;
  s.LoadFromStream(file);
  // Copying leaves the position to be set, and parsing has to begin at the signature.
  s.SetPosition(0);
  LoadFromStream(s);
}

void TGIFImage::SaveToFile(const std::filesystem::path& Path) {
  // Encoded in memory first, so that a failing encode never opens the file.
  TMemoryStream s;
  SaveToStream(s);
  s.SaveToFile(Path);
}
