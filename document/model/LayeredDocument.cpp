/*
 * Keeps a stack of layers together with Picture, the bitmap they are composed into, and holds
 * Picture at the size of layer 0, the background. HookBackground puts a change handler on the
 * background's image that calls FitPictureToBackground, so code that puts another layer at index 0
 * hooks it again and then fits or replaces Picture. CurrentLayerIndex is shared state: adding a
 * layer moves it, and the coordinate conversions read that layer's Offset. For large pictures a
 * thread can fill the white bitmap ahead, and FitPictureToBackground takes it when the size
 * matches.
 */
#include "document/model/LayeredDocument.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "document/model/LayerUtils.h"
#include "platform/graphics/Canvas.h"
#include "pixel/Bitmap32.h"
#include "pixel/Pixel24.h"

TLayeredDocument::TLayeredDocument() = default;
TLayeredDocument::~TLayeredDocument() = default;

// A negative index means no current layer and gives null. An index past the end is not caught
// here, so code that removes layers must keep the index in step.
TLayerItem* TLayeredDocument::CurrentLayer() const {
  return CurrentLayerIndex < 0 ? nullptr : &Layers.GetItem(CurrentLayerIndex);
}

// An index out of range is ignored and the old selection stays. The view is redrawn only when the
// outline is shown, because the selection changes nothing else in it.
void TLayeredDocument::SetCurrentLayerIndex(int Index) {
  if (Index < 0 || Index > Layers.Count() - 1) return;
  CurrentLayerIndex = Index;
  RefreshCursor();
  if (ShowLayerOutline) Invalidate();
}

void TLayeredDocument::SetShowLayerOutline(bool Value) {
  if (Value == ShowLayerOutline) return;
  ShowLayerOutline = Value;
  Invalidate();
}

// The conversions need a current layer; without one (an empty document)
// they leave the value alone rather than fail.
TRect TLayeredDocument::DocumentToLayerRect(const TRect& R) const {
  TRect r = R;
  if (const TLayerItem* layer = CurrentLayer()) OffsetRect(r, -layer->Offset.X, -layer->Offset.Y);
  return r;
}

TRect TLayeredDocument::LayerToDocumentRect(const TRect& R) const {
  TRect r = R;
  if (const TLayerItem* layer = CurrentLayer()) OffsetRect(r, layer->Offset.X, layer->Offset.Y);
  return r;
}

// With the layer at offset (10, 5), document point (30, 20) becomes layer point (20, 15);
// LayerToDocumentPoint adds the offset back.
TPoint TLayeredDocument::DocumentToLayerPoint(const TPoint& P) const {
  const TLayerItem* layer = CurrentLayer();
  return layer ? TPoint{P.X - layer->Offset.X, P.Y - layer->Offset.Y} : P;
}

TPoint TLayeredDocument::LayerToDocumentPoint(const TPoint& P) const {
  const TLayerItem* layer = CurrentLayer();
  return layer ? TPoint{P.X + layer->Offset.X, P.Y + layer->Offset.Y} : P;
}

// The layer gets its pixels before any handler is attached, so the size of Picture has to be set
// by the explicit FitPictureToBackground at the end.
void TLayeredDocument::NewFromBitmap(const TBitmap* Image, const TBitmap* Mask, const std::string& Name) {
  Layers.Clear();
  AddBitmapLayer(Image, Mask, Name, 100, TPoint{0, 0});
  HookBackground();
  FitPictureToBackground();
}

// The layer is added empty and the pixels are then moved into it, which spares a copy of a large
// image. Hooking comes after the move, so the handler ends up on the final image.
void TLayeredDocument::NewFromBitmap(TBitmap&& Image, const std::string& Name) {
  Layers.Clear();
  const int index = AddBitmapLayer(nullptr, nullptr, Name, 100, TPoint{0, 0});
  TBitmap& image = Layers[index].Image;
  image = std::move(Image);
  image.Changed();  // as Assign reports it
  image.SetPixelFormat(TPixelFormat::pf24bit);
  HookBackground();
  FitPictureToBackground();
}

void TLayeredDocument::NewFromBitmapWithAlpha(const TBitmap& Bitmap, const std::string& Name) {
  Layers.Clear();
  const int index = AddBitmapLayer(nullptr, nullptr, Name, 100, TPoint{0, 0});
  TLayerItem& layer = Layers[index];
  SplitBitmapTransparency(Bitmap, layer.Image, layer.Mask);
  HookBackground();
  FitPictureToBackground();
}

// A null Image or Mask leaves that bitmap empty, and an empty mask counts as opaque. Opacity is
// narrowed to a byte, so callers must pass a percentage. The index is set directly, without the
// cursor refresh of SetCurrentLayerIndex.
int TLayeredDocument::AddBitmapLayer(const TBitmap* Image, const TBitmap* Mask, const std::string& Name,
                                     int Opacity, TPoint Offset) {
  auto layer = std::make_unique<TLayerItem>();
  if (Image) {
    layer->Image.Assign(*Image);
    layer->Image.SetPixelFormat(TPixelFormat::pf24bit);
  }
  if (Mask) {
    layer->Mask.Assign(*Mask);
    layer->Mask.SetPixelFormat(TPixelFormat::pf24bit);
  }
  layer->Kind = lkBitmap;
  layer->Name = Name;
  layer->Opacity = static_cast<uint8_t>(Opacity);
  layer->Offset = Offset;
  const int index = Layers.Add(std::move(layer));  // invalidates the view
  CurrentLayerIndex = index;
  return index;
}

int TLayeredDocument::AddLayerFromBitmap(const TBitmap& Bitmap, TPoint Offset, const std::string& Name,
                                         int Opacity) {
  const int index = AddBitmapLayer(nullptr, nullptr, Name, Opacity, Offset);
  TLayerItem& layer = Layers[index];
  SplitBitmapTransparency(Bitmap, layer.Image, layer.Mask);
  return index;
}

namespace {

// Appends a layer without pixels of its own; it becomes current.
int AppendLayer(TLayeredDocument& Doc, std::unique_ptr<TLayerItem> Layer) {
  const int index = Doc.Layers.Add(std::move(Layer));  // invalidates the view
  Doc.CurrentLayerIndex = index;
  return index;
}

}  // namespace

int TLayeredDocument::AppendColorLayer(TColor Colour, int Opacity, const std::string& Name, bool Invert) {
  auto layer = std::make_unique<TLayerItem>();
  layer->Kind = lkColor;
  layer->Colour = Colour;
  layer->Opacity = static_cast<uint8_t>(Opacity);
  layer->Name = Name;
  layer->Invert = Invert ? 1 : 0;
  return AppendLayer(*this, std::move(layer));
}

int TLayeredDocument::AppendAdjustmentLayer(const TLayerAdjustment& Adjustment, int Opacity,
                                            const std::string& Name) {
  auto layer = std::make_unique<TLayerItem>();
  layer->Kind = lkAdjustment;
  layer->Adjustment = Adjustment;
  layer->Opacity = static_cast<uint8_t>(Opacity);
  layer->Name = Name;
  return AppendLayer(*this, std::move(layer));
}

// The opacity and the shadow come from the text data when the layer is
// first rendered.
int TLayeredDocument::AppendTextLayer(std::unique_ptr<TLayerData> TextData, const std::string& Name) {
  auto layer = std::make_unique<TLayerItem>();
  layer->Kind = lkText;
  layer->LayerData = std::move(TextData);
  layer->Name = Name;
  return AppendLayer(*this, std::move(layer));
}

// The copy goes to the top of the stack, not next to its source, and starts visible and unlocked
// whatever the source was. An index out of range gives -1.
int TLayeredDocument::DuplicateLayer(int Index, const std::string& Name) {
  if (Index < 0 || Index >= Layers.Count()) return -1;
  auto layer = std::make_unique<TLayerItem>();
  layer->Assign(Layers[Index]);
  layer->Name = Name;
  layer->Visible = 1;
  layer->Locked = 0;
  return AppendLayer(*this, std::move(layer));
}

// An empty document is left alone.
void TLayeredDocument::InsertBackground(const TBitmap* Image, const TBitmap* Mask, const std::string& Name) {
  if (Layers.Count() == 0) return;
  const int index = AddBitmapLayer(Image, Mask, Name, 100, TPoint{0, 0});
  // With three layers the new one is added at index 3 and moved to 0, so the others shift up by
  // one. The current index, still 3, would then name the former top layer, hence the selection of
  // 0 below. Hooking must follow the move, as it goes by position.
  Layers.Move(index, 0);
  HookBackground();
  SetCurrentLayerIndex(0);
  FitPictureToBackground();
}

void TLayeredDocument::DeleteBackground() {
  if (Layers.Count() == 0) return;
  // Detached first, so that nothing the deletion does to this image can resize Picture.
  Layers[0].Image.OnChange = nullptr;
  Layers.Delete(0);
  SetCurrentLayerIndex(0);
  HookBackground();
  FitPictureToBackground();
}

namespace {

// The picture filled ahead: made here as NewBitmap24 makes a photo-sized
// white bitmap (24 bits, not transparent, a white brush, the buffer left
// unfilled), its rows then written by the filler thread alone through a
// raw pointer until it is joined.
class TPreparedPicture {
 public:
  // A std::thread destroyed while still joinable ends the program, so the filler is stopped and
  // joined first.
  ~TPreparedPicture() { Drop(); }

  void Prepare(int Width, int Height) {
    std::lock_guard<std::mutex> hold(lock_);
    DropLocked();
    // Only pictures of at least 2^20 pixels are worth a thread: 1024 x 1024 is prepared, 1000 x
    // 1000 is not. The product is taken in 64 bits so huge sizes cannot overflow, and negative
    // sides count as 0.
    if (int64_t(std::max(Width, 0)) * std::max(Height, 0) < (int64_t(1) << 20)) return;
    try {
      picture_.SetTransparent(false);
      picture_.SetPixelFormat(TPixelFormat::pf24bit);
      picture_.Canvas().Brush.Color = clWhite;
      picture_.SetSizeUnfilled(Width, Height);
      const size_t stride = size_t(picture_.Stride());
      // One finished row serves as the pattern for all rows; any padding bytes after the last
      // pixel stay 0.
      std::vector<uint8_t> row(stride, 0);
      const TColor rgb = ColorToRGB(clWhite);
      for (int x = 0; x < Width; ++x) {
        row[3 * size_t(x)] = uint8_t(GetBValue(rgb));
        row[3 * size_t(x) + 1] = uint8_t(GetGValue(rgb));
        row[3 * size_t(x) + 2] = uint8_t(GetRValue(rgb));
      }
      // DropLocked left the flag set; without this reset the filler would quit before its first
      // row.
      stop_ = false;
      // The thread holds only the raw address of the pixels, so picture_ must not be moved,
      // resized or freed before the join. Relaxed order is enough for the flag, since it carries
      // no data and the join makes the rows visible.
      filler_ = std::thread([this, bits = picture_.Bits(), stride, Height, row = std::move(row)] {
        for (int y = 0; y < Height && !stop_.load(std::memory_order_relaxed); ++y)
          std::memcpy(bits + size_t(y) * stride, row.data(), stride);
      });
      // Set only once the thread runs, so a width_ other than 0 means there is a filler that Take
      // can join.
      width_ = Width;
      height_ = Height;
    } catch (...) {
      // Too large, no memory or no thread: the picture is filled when needed.
      DropLocked();
    }
  }

  // Hands the picture over only for exactly the prepared size; on a mismatch it stays for a later
  // call. The stop flag is not set here, so the join waits until every row is filled.
  bool Take(int Width, int Height, TBitmap& Picture) {
    std::lock_guard<std::mutex> hold(lock_);
    if (width_ == 0 || Width != width_ || Height != height_) return false;
    filler_.join();
    Picture = std::move(picture_);
    picture_ = TBitmap();
    width_ = height_ = 0;
    return true;
  }

  void Drop() {
    std::lock_guard<std::mutex> hold(lock_);
    DropLocked();
  }

 private:
  // A picture not to be taken need not be finished (an open that failed
  // early on a file claiming a huge size).
  void DropLocked() {
    // Raised before the join, so the wait lasts at most about one row's copy.
    stop_ = true;
    if (filler_.joinable()) filler_.join();
    picture_ = TBitmap();
    width_ = height_ = 0;
  }

  std::mutex lock_;
  std::thread filler_;
  std::atomic<bool> stop_{false};
  TBitmap picture_;
  int width_ = 0, height_ = 0;
};

// One prepared picture is shared by all documents, so whichever first needs that size takes it.
TPreparedPicture& PreparedPicture() {
  static TPreparedPicture prepared;
  return prepared;
}

}  // namespace

void TLayeredDocument::PreparePicture(int Width, int Height) { PreparedPicture().Prepare(Width, Height); }

void TLayeredDocument::DropPreparedPicture() { PreparedPicture().Drop(); }

// Runs on every reported change of the background image, so an equal size returns with Picture's
// pixels untouched. A different size replaces Picture with a white bitmap, and its old content is
// lost until the next composition.
void TLayeredDocument::FitPictureToBackground() {
  if (Layers.Count() == 0) return;
  const TBitmap& bg = Layers[0].Image;
  if (Picture.Width() != bg.Width() || Picture.Height() != bg.Height()) {
    TBitmap white;
    if (!PreparedPicture().Take(bg.Width(), bg.Height(), white)) NewBitmap24(white, bg.Width(), bg.Height(), clWhite);
    Picture = std::move(white);
    Picture.Changed();
  }
}

void TLayeredDocument::AssignLayered(const TLayeredDocument* Source) {
  if (Source == this) return;
  if (!Source) {
    Picture.Clear();
    Layers.Clear();
    Invalidate();
    return;
  }
  Picture.Assign(Source->Picture);
  Layers.Assign(Source->Layers);
  // The handler captures the document it serves, so this document needs its own on the new
  // background.
  HookBackground();
  ResolutionX = Source->ResolutionX;
  ResolutionY = Source->ResolutionY;
  Comment = Source->Comment;
  ColorCount = Source->ColorCount;
  Invalidate();
}

// Takes over the pixels and layers instead of copying them, leaving Source without its picture.
void TLayeredDocument::TakeLayered(TLayeredDocument& Source) {
  if (&Source == this) return;
  Picture = std::move(Source.Picture);
  Source.Picture.Clear();
  Layers.TakeFrom(Source.Layers);
  // A handler that came along with a taken image would still call Source; this replaces or clears
  // it.
  HookBackground();
  ResolutionX = Source.ResolutionX;
  ResolutionY = Source.ResolutionY;
  Comment = Source.Comment;
  ColorCount = Source.ColorCount;
  Picture.Changed();
  Invalidate();
}

// Grows the layer to cover the part of Rect inside Picture, and returns false when nothing
// changed. The background is refused because its size sets that of Picture. A 20 x 20 layer at
// (10, 10) with Rect (0, 0, 15, 15) becomes 30 x 30 at (0, 0), its old pixels at (10, 10).
bool TLayeredDocument::ExpandLayerToRect(TLayerItem& Layer, TRect Rect) {
  const int index = Layers.IndexOf(&Layer);
  if (index == 0 || Layer.Image.Empty()) return false;
  TRect clipped;
  IntersectRect(clipped, Rect, TRect{0, 0, Picture.Width(), Picture.Height()});
  const TRect bounds{Layer.Offset.X, Layer.Offset.Y, Layer.Offset.X + Layer.Image.Width(),
                     Layer.Offset.Y + Layer.Image.Height()};
  TRect grown;
  UnionRect(grown, bounds, clipped);
  if (grown == bounds) return false;
  // A layer without a mask is opaque everywhere; giving it an explicit
  // opaque mask first keeps the old area as it was and lets the new area
  // come out transparent instead of opaque white.
  Layer.EnsureMask(false);
  const int x = bounds.Left - grown.Left, y = bounds.Top - grown.Top;
  // Image and mask grow by the same size and shift, which keeps them aligned; the white that fills
  // the new mask area means transparent.
  ExpandBitmap(&Layer.Image, grown.Width(), grown.Height(), x, y);
  ExpandBitmap(&Layer.Mask, grown.Width(), grown.Height(), x, y);
  Layer.Offset = grown.TopLeft();
  if (index == CurrentLayerIndex && ShowLayerOutline) Invalidate();
  return true;
}

// Clearing the other layers matters after a move, when a former background would otherwise go on
// resizing Picture.
void TLayeredDocument::HookBackground() {
  for (int i = 1; i < Layers.Count(); ++i) Layers[i].Image.OnChange = nullptr;
  if (Layers.Count() > 0) Layers[0].Image.OnChange = [this](TBitmap&) { FitPictureToBackground(); };
}

TColor TLayeredDocument::GetPixelAt(int X, int Y, bool Composite) {
  if (Layers.Count() == 0 || !TRect{0, 0, Picture.Width(), Picture.Height()}.Contains(TPoint{X, Y}))
    return clNone;
  if (Composite) {
    // The pixel is composed into Picture itself, so this query writes to the document's bitmap.
    // The rectangle excludes its right and bottom edges, hence X + 1 and Y + 1.
    ComposeInto(Picture, 0, false, TRect{X, Y, X + 1, Y + 1}, 0);
    return Picture.GetPixelColor(X, Y);
  }
  const TLayerItem* layer = CurrentLayer();
  const TPoint p = DocumentToLayerPoint(TPoint{X, Y});
  if (!layer || !TRect{0, 0, layer->Image.Width(), layer->Image.Height()}.Contains(p)) return clNone;
  // The stored colour is returned as it is, without regard to mask or opacity.
  return layer->Image.GetPixelColor(p.X, p.Y);
}

// Searches from the top layer down and returns the first hit, or null. Colour and adjustment
// layers are passed over. With HitTestAlpha only a mask value of 255 lets the point through: 254
// still hits, and so does a layer without a mask.
TLayerItem* TLayeredDocument::LayerAtPicturePoint(int X, int Y, bool HitTestAlpha) const {
  if (!TRect{0, 0, Picture.Width(), Picture.Height()}.Contains(TPoint{X, Y})) return nullptr;
  for (int i = Layers.Count() - 1; i >= 0; --i) {
    TLayerItem& layer = Layers[i];
    if (!layer.Visible || (layer.Kind != lkBitmap && layer.Kind != lkText)) continue;
    const TPoint p{X - layer.Offset.X, Y - layer.Offset.Y};
    if (!TRect{0, 0, layer.Image.Width(), layer.Image.Height()}.Contains(p)) continue;
    if (HitTestAlpha && IsMaskTransparentAt(layer.Mask, p.X, p.Y)) continue;
    return &layer;
  }
  return nullptr;
}
