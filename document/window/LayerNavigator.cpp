/*
 * Shows the layers of a document as a scrolling column of thumbnails or names, and lets the user
 * select, reorder and list them. Edits go to the document through docSide_ first; the matching
 * entry of thumbnails_ is then inserted, erased or redrawn, so that entry i stays the picture of
 * layer i. SyncCurrentLayer then copies the document's current index into SelectedIndex and emits
 * OnSelectLayer when it differs. Display settings mostly just set NeedsRebuild, and the next
 * PaintTo rebuilds the thumbnails before it composes the panel in one bitmap. A mouse press
 * selects a layer and may arm a drag, moves show the drop marker, and the release calls MoveLayer.
 */
#include "document/window/LayerNavigator.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <utility>

#include "controls/MyMenu.h"
#include "controls/PrevNextBtn.h"
#include "controls/XPParams.h"
#include "document/model/LayerPaint.h"
#include "document/model/LayeredDocument.h"
#include "document/model/TxtData.h"
#include "document/view/MyGraphic.h"
#include "pixel/ColorUtils.h"
#include "pixel/Convolution.h"
#include "pixel/Shadows.h"
#include "platform/core/Numbers.h"
#include "platform/ui/BitmapImage.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/SystemColors.h"
#include "platform/ui/SystemMetrics.h"

namespace {

// Serves both as the width of a film strip and as the side of its tile. BuildFilmTile writes its
// rectangles for 14 pixels, so the two must change together.
constexpr int kFilmTileSize = 14;

// Right and bottom are exclusive. The brush colour stays changed on the bitmap's canvas
// afterwards, so code that calls FrameRect sets its own brush colour after the last Fill.
void Fill(TBitmap& B, const TRect& R, TColor C) {
  TCanvas& c = B.Canvas();
  c.Brush.Color = C;
  c.Brush.Style = TBrushStyle::bsSolid;
  c.FillRect(R);
}

// The icons are drawn here rather than loaded: small, fixed pictures.
TBitmap MakeLockIcon() {
  TBitmap b(21, 21);
  Fill(b, {0, 0, 21, 21}, clWhite);
  Fill(b, {0, 0, 21, 1}, clGray), Fill(b, {0, 20, 21, 21}, clGray);
  Fill(b, {0, 0, 1, 21}, clGray), Fill(b, {20, 0, 21, 21}, clGray);
  // The shackle, then the body.
  Fill(b, {6, 3, 15, 5}, TColor(0x404040));
  Fill(b, {6, 3, 8, 10}, TColor(0x404040));
  Fill(b, {13, 3, 15, 10}, TColor(0x404040));
  Fill(b, {4, 9, 17, 18}, TColor(0x0080C0));
  Fill(b, {9, 12, 12, 15}, clBlack);
  return b;
}

TBitmap MakeHideIcon() {
  TBitmap b(21, 21);
  Fill(b, {0, 0, 21, 21}, clWhite);
  Fill(b, {0, 0, 21, 1}, clGray), Fill(b, {0, 20, 21, 21}, clGray);
  Fill(b, {0, 0, 1, 21}, clGray), Fill(b, {20, 0, 21, 21}, clGray);
  // A closed eye crossed out in red.
  Fill(b, {4, 10, 17, 12}, clBlack);
  Fill(b, {6, 12, 8, 14}, clBlack), Fill(b, {10, 12, 12, 15}, clBlack), Fill(b, {14, 12, 16, 14}, clBlack);
  TCanvas& c = b.Canvas();
  c.Pen.Color = clRed;
  c.Pen.Width = 2;
  c.MoveTo(4, 4);
  c.LineTo(17, 17);
  return b;
}

TBitmap MakeKindIcon(bool Text) {
  TBitmap b(33, 33);
  Fill(b, {0, 0, 33, 33}, clWhite);
  Fill(b, {0, 0, 33, 1}, clGray), Fill(b, {0, 32, 33, 33}, clGray);
  Fill(b, {0, 0, 1, 33}, clGray), Fill(b, {32, 0, 33, 33}, clGray);
  if (Text) {
    // A capital T.
    Fill(b, {7, 6, 26, 10}, clBlack);
    Fill(b, {14, 10, 19, 27}, clBlack);
  } else {
    // Three sliders.
    for (int i = 0; i < 3; ++i) {
      // The bars lie at y = 9, 17 and 25, and the knobs start at x = 8, 15 and 22, so they step
      // down to the right.
      const int y = 9 + i * 8;
      Fill(b, {5, y, 28, y + 1}, clGray);
      const int x = 8 + i * 7;
      Fill(b, {x, y - 3, x + 4, y + 4}, TColor(0x0080C0));
    }
  }
  return b;
}

// An index outside the document gives nullptr, so a caller may pass a row's layer even when the
// thumbnails and the layers differ in number.
TLayerItem* LayerOrNull(TLayeredDocument& Doc, int Index) {
  if (Index < 0 || Index >= Doc.Layers.Count()) return nullptr;
  return &Doc.Layers[Index];
}

// Samples per thumbnail pixel along one side: enough to see thin lines
// without reading the whole layer.
int SamplesFor(double Step) { return std::clamp(static_cast<int>(std::ceil(Step)), 1, 3); }

// The part Part of the layer's image (and its mask, or its key colour)
// drawn at W x H: each thumbnail pixel averages a small grid of source
// pixels within its footprint. Mask gets 255 - alpha in the mask
// convention; it stays empty when the layer is opaque everywhere. Only
// Part is sampled, so a layer much larger than the document costs no more
// than the thumbnail.
void SampleLayer(const TLayerItem& L, int W, int H, const TRect& Part, TBitmap& Image, TBitmap& Mask) {
  const TBitmap& src = L.Image;
  const int sw = src.Width(), sh = src.Height();
  // A mask counts only when it has exactly the image's size, because both are read below with the
  // same row and column. Otherwise the image's key colour, if it has one, decides what is
  // transparent.
  const bool hasMask = !L.Mask.Empty() && L.Mask.Width() == sw && L.Mask.Height() == sh;
  const bool keyed = !hasMask && src.Transparent();
  const TColor key = keyed ? ColorToRGB(src.TransparentColor()) : 0;
  // A TColor holds red in its low byte while the pixels are stored blue first, hence the split
  // into three bytes for the comparison below.
  const uint8_t kr = key & 0xFF, kg = (key >> 8) & 0xFF, kb = (key >> 16) & 0xFF;
  const int pw = Part.Width(), ph = Part.Height();
  Image = TBitmap(pw, ph);
  if (hasMask || keyed) Mask = TBitmap(pw, ph);
  else Mask = TBitmap();
  // Source pixels per thumbnail pixel, taken from the size of the whole layer and not of Part. A
  // layer 1000 wide drawn at W = 100 gives sx = 10 and three samples; thumbnail column 0 then
  // reads source columns 1, 5 and 8.
  const double sx = static_cast<double>(sw) / W, sy = static_cast<double>(sh) / H;
  const int nx = SamplesFor(sx), ny = SamplesFor(sy);
  // The source columns are the same for each row, so they are worked out once. The clamp to sw - 1
  // keeps a rounded-up position inside the scan line.
  std::vector<int> xs(static_cast<size_t>(pw) * nx);
  for (int x = 0; x < pw; ++x)
    for (int i = 0; i < nx; ++i)
      xs[static_cast<size_t>(x) * nx + i] =
          std::min(sw - 1, static_cast<int>((Part.Left + x + (i + 0.5) / nx) * sx));
  const int n = nx * ny;
  for (int y = 0; y < ph; ++y) {
    uint8_t* d = Image.ScanLine(y);
    uint8_t* m = Mask.Empty() ? nullptr : Mask.ScanLine(y);
    // Three entries match the upper limit in SamplesFor; a higher limit there needs a larger array
    // here.
    int rows[3];
    for (int j = 0; j < ny; ++j) rows[j] = std::min(sh - 1, static_cast<int>((Part.Top + y + (j + 0.5) / ny) * sy));
    for (int x = 0; x < pw; ++x) {
      // Sums over at most nine samples, so an int is ample. A sample that hits the key colour adds
      // 255 to a, so a thumbnail pixel with 3 of 9 keyed samples gets a mask value of 85 and the
      // edge looks smooth.
      int b = 0, g = 0, r = 0, a = 0;
      for (int j = 0; j < ny; ++j) {
        const uint8_t* s = src.ScanLine(rows[j]);
        const uint8_t* ms = hasMask ? L.Mask.ScanLine(rows[j]) : nullptr;
        for (int i = 0; i < nx; ++i) {
          const int sxi = xs[static_cast<size_t>(x) * nx + i];
          const uint8_t* p = s + 3 * sxi;
          b += p[0], g += p[1], r += p[2];
          if (hasMask) a += ms[3 * sxi];
          else if (keyed && p[0] == kb && p[1] == kg && p[2] == kr) a += 255;
        }
      }
      d[3 * x] = static_cast<uint8_t>(b / n);
      d[3 * x + 1] = static_cast<uint8_t>(g / n);
      d[3 * x + 2] = static_cast<uint8_t>(r / n);
      if (m) m[3 * x] = m[3 * x + 1] = m[3 * x + 2] = static_cast<uint8_t>(a / n);
    }
  }
}

// The tile must not be empty: its height and width are the loop steps, and a step of zero would
// never end.
void TileChecker(TBitmap& B, const TBitmap& Tile) {
  for (int y = 0; y < B.Height(); y += Tile.Height())
    for (int x = 0; x < B.Width(); x += Tile.Width()) B.Canvas().Draw(x, y, Tile);
}

QColor Q(TColor C) { return ToQColor(C); }

}  // namespace

const TNavigatorIcons& NavigatorIcons() {
  // Built on the first call and shared by all panels from then on. Code that wants to draw on an
  // icon has to copy it first, as UpdateThumbnail does for colour layers.
  static const TNavigatorIcons icons = [] {
    TNavigatorIcons i;
    i.Lock = MakeLockIcon();
    i.Hide = MakeHideIcon();
    i.Text = MakeKindIcon(true);
    i.Params = MakeKindIcon(false);
    i.Checker = CreateCheckerBitmap(4);
    return i;
  }();
  return icons;
}

TLayerNavigator::TLayerNavigator(QWidget* Parent, TMyImageLayered& View)
    : QWidget(Parent), view_(View), docSide_(View.Document()) {
  // PaintTo fills the whole widget, so Qt need not erase the background first, which would
  // flicker.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
  resize(80, 80);
  UpButton = new TPrevNextButton(this);
  UpButton->SetStyle(stUp);
  UpButton->SetClickMode(cmMulti);
  DownButton = new TPrevNextButton(this);
  DownButton->SetStyle(stDown);
  DownButton->SetClickMode(cmMulti);
  MenuButton = new TPrevNextButton(this);
  MenuButton->SetStyle(stRight);
  MenuButton->SetClickMode(cmUp);
  connect(UpButton, &TPrevNextButton::OnClick, this, [this] { ScrollUp(); });
  connect(DownButton, &TPrevNextButton::OnClick, this, [this] { ScrollDown(); });
  connect(MenuButton, &TPrevNextButton::OnClick, this, [this] { ShowLayerMenu(); });
  // A layer picked on the view (automatic layer selection) is the
  // document's current-layer change the panel follows.
  connect(&view_, &TMyImageLayered::OnLayerPicked, this, [this](TLayerItem*) { LayerChanged(); });
  // With no thumbnails yet everything fits, so this hides the three buttons until there are more
  // rows than the panel can hold.
  LayoutButtons();
}

TLayerNavigator::~TLayerNavigator() = default;

TLayeredDocument& TLayerNavigator::Document() { return view_.Document(); }

// ---- Facade ----------------------------------------------------------------

void TLayerNavigator::SetSingleLayer(const TBitmap* Image, const TBitmap* Mask, const std::string& Name) {
  docSide_.SetSingleLayer(Image, Mask, Name);
  SingleLayerSet();
}

void TLayerNavigator::SetSingleLayer(TBitmap&& Image, const std::string& Name) {
  docSide_.SetSingleLayer(std::move(Image), Name);
  SingleLayerSet();
}

void TLayerNavigator::SingleLayerSet() {
  // Every thumbnail is made again here, at the panel's current size: a
  // rebuild asked for before (a display setting changed while the window
  // was being built) has nothing left to do.
  NeedsRebuild = false;
  thumbnails_.clear();
  // Resetting the selection makes SyncCurrentLayer see a change, so OnSelectLayer is sent for the
  // new document even when its current index equals the old one.
  SelectedIndex = -1;
  // Not "Count() > 0 ? Image : TBitmap()": that copies the whole layer.
  if (Document().Layers.Count() > 0) AddThumbnail(Document().Layers[0].Image);
  else AddThumbnail(TBitmap());
  SyncCurrentLayer();
  update();
}

void TLayerNavigator::SetSingleLayer32(const TBitmap& Bitmap32, const std::string& Name) {
  docSide_.SetSingleLayer32(Bitmap32, Name);
  NeedsRebuild = false;
  thumbnails_.clear();
  SelectedIndex = -1;
  // The bitmap passed here only gives the size from which the scale is computed; the picture
  // itself is drawn from layer 0, which docSide_ has already set.
  AddThumbnail(Bitmap32);
  SyncCurrentLayer();
  update();
}

void TLayerNavigator::InsertBackground(const TBitmap* Image, const TBitmap* Mask, const std::string& Name,
                                       bool AutoTransparent) {
  const int before = Document().Layers.Count();
  docSide_.InsertBackground(Image, Mask, Name, AutoTransparent);
  // docSide_ reports nothing back, so the layer count tells whether a background was really
  // inserted. If not, shifting the thumbnails would put them out of step with the layers.
  if (Document().Layers.Count() == before) return;
  thumbnails_.insert(thumbnails_.begin(), TBitmap(listWidth_, listHeight_));
  // The old thumbnails keep their geometry; the layers above the new
  // background did not change.
  UpdateThumbnail(0);
  SyncCurrentLayer();
  LayoutButtons();
  update();
}

void TLayerNavigator::AfterAdd(int Previous, int Index) {
  // A negative index means that docSide_ added no layer, so the panel has nothing to follow.
  if (Index < 0) return;
  (void)Previous;
  // The first thumbnail fixes the list size and the scale for all others, so an empty list goes
  // through the full rebuild instead of a plain insert.
  if (thumbnails_.empty()) {
    RebuildThumbnails();
  } else {
    thumbnails_.insert(thumbnails_.begin() + std::min<size_t>(Index, thumbnails_.size()),
                       TBitmap(listWidth_, listHeight_));
    UpdateThumbnail(Index);
  }
  // The buttons come before the scrolling: whether the bar is shown changes the number of visible
  // rows, which ScrollToCurrent depends on.
  LayoutButtons();
  SyncCurrentLayer();
  ScrollToCurrent();
}

int TLayerNavigator::AddImageLayer(const TBitmap* Image, const TBitmap* Mask, const std::string& Name, int Opacity,
                                   TPoint Offset) {
  const int prev = SelectedIndex;
  const int index = docSide_.AddImageLayer(Image, Mask, Name, Opacity, Offset);
  AfterAdd(prev, index);
  return index;
}

int TLayerNavigator::AddImageLayer32(const TBitmap& Bitmap32, TPoint Offset, const std::string& Name, int Opacity) {
  const int prev = SelectedIndex;
  const int index = docSide_.AddImageLayer32(Bitmap32, Offset, Name, Opacity);
  AfterAdd(prev, index);
  return index;
}

int TLayerNavigator::AddColorLayer(TColor Colour, int Opacity, const std::string& Name, bool Invert) {
  const int prev = SelectedIndex;
  const int index = docSide_.AddColorLayer(Colour, Opacity, Name, Invert);
  AfterAdd(prev, index);
  return index;
}

int TLayerNavigator::AddAdjustmentLayer(const TLayerAdjustment& Adjustment, int Opacity, const std::string& Name) {
  const int prev = SelectedIndex;
  const int index = docSide_.AddAdjustmentLayer(Adjustment, Opacity, Name);
  AfterAdd(prev, index);
  return index;
}

int TLayerNavigator::AddTextLayer(std::unique_ptr<TTextData> TextData, const std::string& Name) {
  const int prev = SelectedIndex;
  const int index = docSide_.AddTextLayer(std::move(TextData), Name);
  AfterAdd(prev, index);
  return index;
}

int TLayerNavigator::DuplicateLayer(int Index, const std::string& Name) {
  const int prev = SelectedIndex;
  const int index = docSide_.DuplicateLayer(Index, Name);
  AfterAdd(prev, index);
  return index;
}

void TLayerNavigator::DeleteLayer(int Index) {
  const int before = Document().Layers.Count();
  docSide_.DeleteLayer(Index);
  // Erased only when the document really lost a layer; a refused deletion leaves the count, and so
  // the thumbnails, as they were.
  if (Document().Layers.Count() < before && Index < ThumbnailCount()) thumbnails_.erase(thumbnails_.begin() + Index);
  LayoutButtons();
  SyncCurrentLayer();
  update();
}

void TLayerNavigator::DeleteBackground(bool ClearMask) {
  const int before = Document().Layers.Count();
  docSide_.DeleteBackground(ClearMask);
  if (Document().Layers.Count() < before && !thumbnails_.empty()) thumbnails_.erase(thumbnails_.begin());
  // With ClearMask the new background's picture changed.
  if (ClearMask && !thumbnails_.empty()) UpdateThumbnail(0);
  LayoutButtons();
  SyncCurrentLayer();
  update();
}

void TLayerNavigator::MergeDown(bool Flag) {
  const int before = Document().Layers.Count();
  // Read before the merge, which may change the current index. With current = 2, thumbnail 2 goes
  // away and thumbnail 1 is redrawn, since it now shows both layers.
  const int current = Document().CurrentLayerIndex;
  docSide_.MergeDown(Flag);
  if (Document().Layers.Count() < before && current >= 1 && current < ThumbnailCount()) {
    thumbnails_.erase(thumbnails_.begin() + current);
    UpdateThumbnail(current - 1);
  }
  LayoutButtons();
  SyncCurrentLayer();
  update();
}

void TLayerNavigator::MoveLayer(int FromIndex, int ToIndex, bool Notify) {
  const int count = Document().Layers.Count();
  // Layer 0, the background, neither moves nor gives up its place, so both indexes must be at
  // least 1.
  if (FromIndex <= 0 || FromIndex >= count || ToIndex <= 0 || ToIndex >= count) return;
  docSide_.MoveLayer(FromIndex, ToIndex, false);
  if (FromIndex != ToIndex && FromIndex < ThumbnailCount() && ToIndex < ThumbnailCount()) {
    // ToIndex is the final position, counted after the removal. Moving 1 to 3 in 0 1 2 3 leaves 0
    // 2 3 after the erase, and the insert at 3 gives 0 2 3 1.
    TBitmap moved = std::move(thumbnails_[FromIndex]);
    thumbnails_.erase(thumbnails_.begin() + FromIndex);
    thumbnails_.insert(thumbnails_.begin() + ToIndex, std::move(moved));
  }
  SyncCurrentLayer();
  update();
  // Sent last, so that a handler finds the document, the thumbnails and the selection already in
  // the new order.
  if (Notify) emit OnChangeLayerIndex(FromIndex, ToIndex);
}

// Every edit of the layers ends here. SelectedIndex is stored before the signal, so a handler that
// comes back into this method finds nothing changed and returns at once.
void TLayerNavigator::SyncCurrentLayer() {
  const int current = Document().CurrentLayerIndex;
  if (current == SelectedIndex) return;
  SelectedIndex = current;
  update();
  emit OnSelectLayer();
}

void TLayerNavigator::Refresh(bool RebuildNow) {
  // Without RebuildNow the work waits for the next paint, so several settings changed in a row
  // cost a single rebuild.
  NeedsRebuild = true;
  if (RebuildNow) RebuildThumbnails();
  update();
}

// ---- Thumbnails ------------------------------------------------------------

void TLayerNavigator::ComputeListSize() {
  // Without thumbnails the bitmaps shrink to 1 x 1, but there is still one per layer: the rows,
  // the scrolling and the hit test all count the entries of thumbnails_.
  if (!showThumb_) {
    listWidth_ = listHeight_ = 1;
    return;
  }
  const int cw = contentsRect().width();
  // What is left of the width after both margins, the shadow, the two film strips and one pixel of
  // frame on each side. The height follows at 3 to 4, and the lower limit of 1 keeps a very narrow
  // panel from asking for an empty bitmap.
  listWidth_ = std::max(1, cw - 2 * Margin - ShadowSize - 2 * FilmBorderWidth() - 2);
  listHeight_ = std::max(1, listWidth_ * 3 / 4);
}

int TLayerNavigator::AddThumbnail(const TBitmap& Bitmap) {
  // Only the first thumbnail sets the scale, which then holds for all layers, so their sizes and
  // offsets stay in proportion. For 801 x 601 in a 106 x 79 list the limits are 100 x 73: fitting
  // the width gives a scale of 8 and a height of 75, which is too tall, so the height is fitted
  // instead, giving 73 high, a scale of about 8.22 and 97 wide.
  if (thumbnails_.empty()) {
    ComputeListSize();
    const int w = Bitmap.Width(), h = Bitmap.Height();
    if (showThumb_ && w > 0 && h > 0) {
      const int tw = std::max(1, listWidth_ - 6), th = std::max(1, listHeight_ - 6);
      if (w >= h) {
        ThumbWidth = tw;
        Scale = static_cast<double>(w - 1) / ThumbWidth;
        // A width of 1 makes Scale 0. The height is then 1 too, because w >= h here, and the
        // special case avoids dividing by zero.
        ThumbHeight = h == 1 ? 1 : std::max<int>(1, static_cast<int>(Round(h / Scale)));
      }
      if (w < h || ThumbHeight > th) {
        ThumbHeight = th;
        Scale = static_cast<double>(h - 1) / ThumbHeight;
        ThumbWidth = w == 1 ? 1 : std::max<int>(1, static_cast<int>(Round(w / Scale)));
      }
      if (!(Scale >= 1)) {
        // Small documents are not enlarged.
        Scale = 1;
        ThumbWidth = w;
        ThumbHeight = h;
      }
    } else {
      ThumbWidth = ThumbHeight = 1;
      Scale = 1;
    }
  }
  thumbnails_.emplace_back(listWidth_, listHeight_);
  const int index = ThumbnailCount() - 1;
  UpdateThumbnail(index);
  LayoutButtons();
  return index;
}

void TLayerNavigator::RebuildThumbnails() {
  // Cleared first, so a paint set off by a handler of OnSelectLayer below does not start another
  // rebuild.
  NeedsRebuild = false;
  SelectedIndex = -1;
  thumbnails_.clear();
  TLayeredDocument& doc = Document();
  if (doc.Layers.Count() > 0) {
    const TBitmap& first = doc.Layers[0].Image.Empty() ? doc.Picture : doc.Layers[0].Image;
    // Layer 0 has to come first, since AddThumbnail computes from it the list size and scale that
    // the loop below uses.
    AddThumbnail(first);
    for (int i = 1; i < doc.Layers.Count(); ++i) {
      thumbnails_.emplace_back(listWidth_, listHeight_);
      UpdateThumbnail(i);
    }
  }
  LayoutButtons();
  SelectedIndex = doc.CurrentLayerIndex;
  // Sent even when the selection is the same as before. As PaintTo may call this method, the
  // signal can arrive in the middle of a paint.
  emit OnSelectLayer();
}

void TLayerNavigator::UpdateThumbnail(int Index) {
  // While suspended the pictures may go stale; ending the suspension calls Refresh, which has them
  // all drawn again.
  if (suspended_) return;
  if (!showThumb_) {
    update();
    return;
  }
  TLayerItem* L = LayerOrNull(Document(), Index);
  if (!L || Index >= ThumbnailCount()) return;
  const TNavigatorIcons& icons = NavigatorIcons();
  TBitmap& pic = thumbnails_[Index];
  if (pic.Width() != listWidth_ || pic.Height() != listHeight_) pic = TBitmap(listWidth_, listHeight_);
  Fill(pic, {0, 0, listWidth_, listHeight_}, clWhite);
  if (L->Kind == lkText || L->Kind == lkAdjustment || L->Kind == lkColor) {
    TBitmap icon;
    // A copy, because the colour is painted on it next and the shared icons must stay as they are.
    icon.Assign(L->Kind == lkText ? icons.Text : icons.Params);
    // The layer's colour covers the two upper sliders of the icon; the lowest one stays visible
    // beneath it.
    if (L->Kind == lkColor) Fill(icon, {5, 5, 5 + 23, 5 + 18}, L->Colour);
    pic.Canvas().Draw((listWidth_ - icon.Width()) / 2, (listHeight_ - icon.Height()) / 2, icon);
  } else {
    TBitmap canvas(ThumbWidth, ThumbHeight);
    Fill(canvas, {0, 0, ThumbWidth, ThumbHeight}, clWhite);
    TileChecker(canvas, icons.Checker);
    if (!L->Image.Empty()) {
      // Size and offset use the document's scale, not one of their own, so the layer appears where
      // it lies in the document. The minimum of 1 keeps a very thin layer visible.
      const int w = std::max<int>(1, static_cast<int>(Round(L->Image.Width() / Scale)));
      const int h = std::max<int>(1, static_cast<int>(Round(L->Image.Height() / Scale)));
      const int x = static_cast<int>(Round(L->Offset.X / Scale));
      const int y = static_cast<int>(Round(L->Offset.Y / Scale));
      // Only the part that shows in the thumbnail is sampled.
      const TRect place{x, y, x + w, y + h};
      // At scale 8 a layer 400 wide with an offset of -80 lies at -10 to 40; shown is then 0 to
      // 40, and part, counted from the layer's own left edge, is 10 to 50.
      const TRect shown{std::max(0, place.Left), std::max(0, place.Top), std::min(ThumbWidth, place.Right),
                        std::min(ThumbHeight, place.Bottom)};
      if (!shown.IsEmpty()) {
        TBitmap image, mask;
        const TRect part{shown.Left - x, shown.Top - y, shown.Right - x, shown.Bottom - y};
        SampleLayer(*L, w, h, part, image, mask);
        PaintLayerPlain(image, canvas, shown.Left, mask, L->Opacity, {0, 0, ThumbWidth, ThumbHeight}, shown.Top);
      }
    }
    const int cx = (listWidth_ - ThumbWidth) / 2, cy = (listHeight_ - ThumbHeight) / 2;
    pic.Canvas().Draw(cx, cy, canvas);
    TCanvas& c = pic.Canvas();
    c.Brush.Color = clSilver;
    // The frame lies one pixel outside the picture. The 6 pixels that AddThumbnail holds back
    // leave room for it.
    c.FrameRect({cx - 1, cy - 1, cx + ThumbWidth + 1, cy + ThumbHeight + 1});
  }
  // Both marks become part of the stored picture, so with thumbnails shown a change of Locked or
  // Visible appears only after UpdateThumbnail. The name rows draw them afresh on each paint.
  if (L->Locked) pic.Canvas().Draw(listWidth_ - 22, listHeight_ - 22, icons.Lock);
  if (!L->Visible) pic.Canvas().Draw(1, listHeight_ - 22, icons.Hide);
  update();
}

// ---- Display settings --------------------------------------------------------

void TLayerNavigator::LayerChanged() {
  SyncCurrentLayer();
  ScrollToCurrent();
}

void TLayerNavigator::SuspendThumbnails(bool Suspend) {
  if (Suspend == suspended_) return;
  suspended_ = Suspend;
  if (!Suspend) Refresh(false);
}

void TLayerNavigator::SetShowIndexes(bool Show) {
  if (Show == showIndexes_) return;
  showIndexes_ = Show;
  Refresh(false);
}

void TLayerNavigator::SetShowThumb(bool Value) {
  if (Value == showThumb_) return;
  showThumb_ = Value;
  Refresh(false);
}

void TLayerNavigator::SetShowText(bool Value) {
  if (Value == showText_) return;
  showText_ = Value;
  Refresh(false);
}

void TLayerNavigator::SetUseFilmBorder(bool Value) {
  if (Value == useFilmBorder_) return;
  useFilmBorder_ = Value;
  if (Value) BuildFilmTile();
  else filmTile_ = TBitmap();
  update();
}

void TLayerNavigator::SetBorderStyle(TNavigatorBorderStyle Value) {
  if (Value == borderStyle_) return;
  borderStyle_ = Value;
  // The client edge of a bordered panel.
  const int m = Value == bsNavSingle ? 2 : 0;
  // The margins shrink contentsRect(), from which the rows, the button bar and the hit test take
  // their positions.
  setContentsMargins(m, m, m, m);
  LayoutButtons();
  update();
}

void TLayerNavigator::UpdateColors() {
  // The tile has the panel's and the parent's colours painted into it, so it must be made again
  // before the repaint.
  if (useFilmBorder_) BuildFilmTile();
  update();
}

void TLayerNavigator::SetColor(TColor Value) {
  color_ = Value;
  UpdateColors();
}

void TLayerNavigator::SetFontColor(TColor Value) {
  fontColor_ = Value;
  update();
}

void TLayerNavigator::BuildFilmTile() {
  const TColor parentColour = parentWidget() ? FromQColor(parentWidget()->palette().color(QPalette::Window)) : clBtnFace;
  filmTile_ = TBitmap(kFilmTileSize, kFilmTileSize);
  Fill(filmTile_, {0, 0, 14, 14}, parentColour);
  Fill(filmTile_, {0, 0, 3, 14}, color_);
  Fill(filmTile_, {11, 0, 14, 14}, color_);
  // Together with the two side bands this leaves columns 3 to 10 open in rows 0 to 3 and 10 to 13.
  // Stacked tiles join these parts into holes of 8 x 8 through which the parent's colour seems to
  // show.
  Fill(filmTile_, {0, 4, 14, 10}, color_);
  const TColor edge = BlendColor(ColorToRGB(color_), clWhite, 12);
  Fill(filmTile_, {0, 0, 1, 14}, edge);
  Fill(filmTile_, {13, 0, 14, 14}, edge);
  BlurRect3x3(&filmTile_, 69, true, {0, 0, 14, 14});
}

// ---- Rows --------------------------------------------------------------------

int TLayerNavigator::FilmBorderWidth() const { return useFilmBorder_ ? kFilmTileSize : 0; }

int TLayerNavigator::RowHeight() const {
  if (showThumb_) {
    int h = listHeight_ + ShadowSize + 2 * Margin + 2;
    if (showText_) h += QFontMetrics(font()).height();
    return h;
  }
  // A name row is as high as the status icon plus both margins and one line, which PaintTo leaves
  // uncovered as the separator.
  return NavigatorIcons().Hide.Height() + 2 * Margin + 1;
}

int TLayerNavigator::VisibleRows(bool IgnoreButtonBar) const {
  const int h = contentsRect().height() - TopMargin - (IgnoreButtonBar ? 0 : ButtonBarHeight());
  // At least one row, even in a panel too low for it, so that scrolling can still reach each
  // layer.
  return std::max(1, h / std::max(1, RowHeight()));
}

int TLayerNavigator::LastVisibleRow() const {
  // Gives -1 when there are no thumbnails, so loops up to this row do nothing.
  return std::min(TopRow + VisibleRows(false) - 1, ThumbnailCount() - 1);
}

int TLayerNavigator::ContentHeight() const { return ThumbnailCount() * RowHeight() + TopMargin; }

int TLayerNavigator::ButtonBarHeight() const {
  // isHidden() tells whether the button itself was hidden. isVisible() would also be false while
  // the panel is not on screen yet, and the layout made then would ignore the bar.
  if (!MenuButton || MenuButton->isHidden()) return 0;
  return MenuButton->height() + (VistaOrLater ? 1 : 0) + 1;
}

int TLayerNavigator::LayerAtPoint(int X, int Y) const {
  if (thumbnails_.empty()) return -1;
  const QRect cr = contentsRect();
  X -= cr.left(), Y -= cr.top();
  // The test on Y comes before the division, which rounds towards zero and would count a point
  // just above the first row as part of it.
  if (X < 0 || X >= cr.width() || Y < TopMargin) return -1;
  const int row = TopRow + (Y - TopMargin) / RowHeight();
  // A point past the last whole row, on the button bar for instance, belongs to no layer.
  if (row > LastVisibleRow()) return -1;
  return RowToLayer(row);
}

void TLayerNavigator::UpdateButtonStates() {
  MenuButton->setEnabled(true);
  UpButton->setEnabled(TopRow > 0);
  DownButton->setEnabled(LastVisibleRow() < ThumbnailCount() - 1);
}

void TLayerNavigator::LayoutButtons() {
  // MenuButton is created last, so once it exists the other two do as well.
  if (!MenuButton) return;
  // Tested as if there were no bar; otherwise the bar's own height could be the reason it is
  // needed. When all rows fit, the list also goes back to its top.
  if (VisibleRows(true) >= ThumbnailCount()) {
    UpButton->hide(), DownButton->hide(), MenuButton->hide();
    TopRow = 0;
    return;
  }
  const QRect cr = contentsRect();
  const int cw = cr.width(), ch = cr.height();
  const int T = ThemesOn ? 1 : 0, V = VistaOrLater ? 1 : 0, R = RightEdge ? 0 : T;
  const int h = GetSystemMetrics(SM_CYHSCROLL) - T - V;
  const int mw = h + 3, ml = cw - R - mw, top = ch - h - V;
  MenuButton->setGeometry(cr.left() + ml, cr.top() + top, mw, h);
  // Up and Down share what the menu button leaves, and Down takes the odd pixel. With T and R = 1
  // and h = 15, a width of 121 gives a menu button of 18 at x = 102, Up 49 wide and Down 50.
  const int uw = (cw - R - mw - 3 * T) / 2;
  UpButton->setGeometry(cr.left() + T, cr.top() + top, uw, h);
  const int dl = T + uw + T;
  DownButton->setGeometry(cr.left() + dl, cr.top() + top, ml - dl - T, h);
  // Shown before the rows are counted, since ButtonBarHeight is 0 while the menu button is hidden.
  UpButton->show(), DownButton->show(), MenuButton->show();
  const int visible = VisibleRows(false);
  // After a deletion or a resize the list may be scrolled too far. With 5 thumbnails, 3 visible
  // rows and TopRow 4, TopRow goes back to 2 so that no empty rows appear at the bottom.
  if (ThumbnailCount() - TopRow < visible) TopRow = std::max(0, ThumbnailCount() - visible);
  UpdateButtonStates();
}

void TLayerNavigator::ScrollUp() {
  if (TopRow > 0) --TopRow;
  UpdateButtonStates();
  update();
}

void TLayerNavigator::ScrollDown() {
  if (LastVisibleRow() < ThumbnailCount() - 1) ++TopRow;
  UpdateButtonStates();
  update();
}

void TLayerNavigator::ScrollToCurrent() {
  if (!thumbnails_.empty() && SelectedIndex >= 0) {
    // RowToLayer serves here in the other direction, from layer to row, so the mapping has to be
    // its own inverse.
    const int row = RowToLayer(SelectedIndex);
    if (row < TopRow || row > LastVisibleRow()) {
      // A row already in sight leaves the list where it is. Otherwise the search starts at the top
      // and stops as soon as the row appears, which puts it last: row 6 with 3 visible rows gives
      // TopRow 4.
      TopRow = 0;
      while (row > LastVisibleRow() && TopRow < ThumbnailCount() - 1) ++TopRow;
    }
  }
  if (!MenuButton->isHidden()) UpdateButtonStates();
  update();
}

// ---- Layer menu --------------------------------------------------------------

void TLayerNavigator::BuildLayerMenu() {
  if (!layerMenu_) layerMenu_ = new QMenu(this);
  layerMenu_->clear();
  TLayeredDocument& doc = Document();
  const int current = doc.CurrentLayerIndex;
  auto add = [&](int index, const std::string& text) {
    // Names are plain text: "&" would otherwise mark a shortcut.
    QAction* a = layerMenu_->addAction(QString::fromStdString(text).replace('&', QStringLiteral("&&")));
    // ShowLayerMenu reads the layer index back from here; the text cannot serve for that, as names
    // may repeat.
    a->setData(index);
    if (index == current) layerMenu_->setDefaultAction(a);
  };
  // The highest layer comes first, and the background follows alone below the separator.
  for (int i = doc.Layers.Count() - 1; i >= 1; --i)
    add(i, std::to_string(i) + ". " + doc.Layers[i].GetDisplayName());
  layerMenu_->addSeparator();
  if (doc.Layers.Count() > 0) add(0, doc.Layers[0].GetDisplayName());
  if (OwnerDrawMenu) SetPopupMenuOwnerDraw(layerMenu_);
}

void TLayerNavigator::ShowLayerMenu() {
  if (!menuGuard_.CanOpen()) return;
  menuGuard_.Note();
  BuildLayerMenu();
  const int T = ThemesOn ? 1 : 0, V = VistaOrLater ? 1 : 0;
  QPoint p = MenuButton->mapToGlobal(QPoint(MenuButton->width() + T, MenuButton->height() + V));
  // The menu opens upwards, its lower edge level with the bottom of the button. A menu taller than
  // the space above starts at 0 instead of beyond the top of the screen.
  p.ry() = std::max(0, p.y() - PopupMenuHeight(layerMenu_));
  QAction* chosen = layerMenu_->exec(p);
  menuGuard_.Note();
  // exec returns nullptr when the menu is closed without a choice, and the current layer then
  // stays.
  if (chosen) LayerMenuClick(chosen->data().toInt());
}

void TLayerNavigator::LayerMenuClick(int Index) {
  Document().SetCurrentLayerIndex(Index);
  SyncCurrentLayer();
  ScrollToCurrent();
}

// ---- Painting ----------------------------------------------------------------

void TLayerNavigator::PaintTo(TBitmap& Target) {
  // Must come before anything is measured, because the row height and the visible rows depend on
  // the rebuilt thumbnails.
  if (NeedsRebuild) RebuildThumbnails();
  const int W = width(), H = height();
  Target = TBitmap(std::max(1, W), std::max(1, H));
  const QRect cr = contentsRect();
  const int ox = cr.left(), oy = cr.top(), cw = cr.width(), ch = cr.height();
  const TColor col = ColorToRGB(color_);
  Fill(Target, {0, 0, W, H}, col);
  if (borderStyle_ == bsNavSingle) {
    TCanvas& c = Target.Canvas();
    c.Brush.Color = clBtnShadow;
    c.FrameRect({0, 0, W, H});
  }
  // The painter works directly on Target's pixels, so its text and the canvas drawing mix in the
  // order of the calls. Target must not be replaced while the painter exists.
  QImage view = BitmapImageView(Target);
  QPainter painter(&view);
  painter.setFont(font());
  painter.setPen(Q(fontColor_));
  if (thumbnails_.empty()) return;
  const TNavigatorIcons& icons = NavigatorIcons();
  const int fb = FilmBorderWidth(), rh = RowHeight();
  const int fh = showText_ && showThumb_ ? QFontMetrics(font()).height() : 0;
  // A single layer gets no selection frame, as there is nothing to tell it apart from.
  const bool several = ThumbnailCount() > 1;
  TCanvas& c = Target.Canvas();
  for (int row = TopRow; row <= LastVisibleRow(); ++row) {
    const int k = row - TopRow, layer = RowToLayer(row);
    const TRect rowRect{ox + fb, oy + TopMargin + k * rh, ox + cw - fb, oy + TopMargin + (k + 1) * rh};
    const bool current = layer == SelectedIndex && several;
    TLayerItem* L = LayerOrNull(Document(), layer);
    std::string name = L ? L->GetDisplayName() : std::string();
    if (showIndexes_ && layer > 0) name += " (" + std::to_string(layer) + ")";
    Fill(Target, rowRect, col);
    if (showThumb_) {
      const int fl = ox + fb + Margin, ft = oy + TopMargin + Margin + k * rh;
      if (current) {
        // The selection frame replaces the shadow and is centred in the same space. With a shadow
        // of 4, a normal thumbnail takes fl to fl + listWidth_ + 6 and the selected one fl + 1 to
        // fl + listWidth_ + 5.
        const int l = fl - 1 + ShadowSize / 2, t = ft - 1 + ShadowSize / 2;
        c.Brush.Color = DragColor;
        const TRect f{l, t, l + listWidth_ + 4, t + listHeight_ + 4};
        c.FrameRect(f);
        c.FrameRect({f.Left + 1, f.Top + 1, f.Right - 1, f.Bottom - 1});
        c.Draw(l + 2, t + 2, thumbnails_[layer]);
      } else {
        const TRect f{fl, ft, fl + listWidth_ + 2, ft + listHeight_ + 2};
        if (ShadowSize > 0) DrawCanvasShadow(c, f, ShadowSize, 70, col, true, true);
        // Next to the film strips both edge colours equal the background, so the thumbnail shows
        // no visible frame.
        const TColor hi = useFilmBorder_ ? col : TColor(0xCDCDCD), lo = useFilmBorder_ ? col : TColor(0x575757);
        Fill(Target, {f.Left, f.Top, f.Right, f.Top + 1}, hi);
        Fill(Target, {f.Left, f.Top, f.Left + 1, f.Bottom}, hi);
        Fill(Target, {f.Left, f.Bottom - 1, f.Right, f.Bottom}, lo);
        Fill(Target, {f.Right - 1, f.Top, f.Right, f.Bottom}, lo);
        c.Draw(fl + 1, ft + 1, thumbnails_[layer]);
      }
      if (showText_) {
        const int textTop = ft + listHeight_ + 2 + ShadowSize;
        const QRect tr(rowRect.Left, textTop, rowRect.Width(), std::max(fh, rowRect.Bottom - textTop));
        QFont f = font();
        f.setUnderline(current);
        painter.setFont(f);
        const QString text = QFontMetrics(f).elidedText(QString::fromStdString(name), Qt::ElideRight, tr.width());
        painter.drawText(tr, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, text);
        painter.setFont(font());
      }
    } else {
      // Name rows: a gradient with its last line as the separator.
      const TColor from = BlendColor(col, useFilmBorder_ ? clWhite : clBlack, 33);
      for (int x = rowRect.Left; x < rowRect.Right; ++x) {
        // Runs from 0 at the left to 100 at the last column; a row one pixel wide would otherwise
        // divide by zero.
        const int pct = rowRect.Width() > 1 ? 100 * (x - rowRect.Left) / (rowRect.Width() - 1) : 0;
        Fill(Target, {x, rowRect.Top, x + 1, rowRect.Bottom}, BlendColor(from, col, pct));
      }
      const TRect in{rowRect.Left, rowRect.Top, rowRect.Right, rowRect.Bottom - 1};
      TRect inner = in;
      if (current) {
        c.Brush.Color = DragColor;
        c.FrameRect(in);
        c.FrameRect({in.Left + 1, in.Top + 1, in.Right - 1, in.Bottom - 1});
        // The frame uses 2 pixels of the margin, so with a margin of at least 2 the name does not
        // shift when its layer is selected.
        const int b = std::max(0, Margin - 2);
        inner = {in.Left + 2 + b, in.Top + 2 + b, in.Right - 2 - b, in.Bottom - 2 - b};
      } else {
        inner = {in.Left + Margin, in.Top + Margin, in.Right - Margin, in.Bottom - Margin};
      }
      Fill(Target, inner, col);
      int right = inner.Right;
      if (L && !L->Visible) {
        // The icons are placed from the right, and right marks where the free space ends. With
        // inner.Right = 200 the hide icon starts at 177 and the lock icon at 154; the name is
        // shortened to fit before them.
        right -= icons.Hide.Width() + 2;
        c.Draw(right, inner.Top, icons.Hide);
      }
      if (L && L->Locked) {
        right -= icons.Lock.Width() + 2;
        c.Draw(right, inner.Top, icons.Lock);
      }
      const QRect tr(inner.Left + 2, inner.Top, std::max(0, right - inner.Left - 2), icons.Hide.Height());
      const QString text = painter.fontMetrics().elidedText(QString::fromStdString(name), Qt::ElideRight, tr.width());
      painter.drawText(tr, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    }
  }
  const int bar = ButtonBarHeight();
  if (bar > 0) {
    const TColor barColour = ThemesOn ? BlendColor(ColorToRGB(clBtnFace), clWhite, 47) : col;
    Fill(Target, {ox, oy + ch - bar, ox + cw, oy + ch}, barColour);
  }
  if (useFilmBorder_ && !filmTile_.Empty()) {
    for (int y = oy; y < oy + ch - bar; y += filmTile_.Height()) {
      c.Draw(ox, y, filmTile_);
      c.Draw(ox + cw - fb, y, filmTile_);
    }
    // The tiles' last row may reach into the bar.
    if (bar > 0) Fill(Target, {ox, oy + ch - bar, ox + cw, oy + ch}, ThemesOn ? BlendColor(ColorToRGB(clBtnFace), clWhite, 47) : col);
  }
  // Drawn last so that no row or strip covers it.
  if (markerShown_) DrawMarker(Target);
}

void TLayerNavigator::DrawMarker(TBitmap& Target) {
  const int target = LayerAtPoint(markerPoint_.X, markerPoint_.Y);
  // Nothing is drawn over the background, over the dragged layer itself, or where the point no
  // longer matches the target stored in DragTo.
  if (target < 1 || target == DragFrom || DragTo != target) return;
  const QRect cr = contentsRect();
  const int row = RowToLayer(target);
  // The moved layer takes the target's place and pushes it towards where the drag began, so the
  // line goes below the target when dragging down and above it when dragging up.
  const bool below = markerPoint_.Y > DragStart.Y;
  int y = cr.top() + (row - TopRow) * RowHeight() + TopMargin;
  int x1, x2;
  if (showThumb_) {
    y += below ? listHeight_ + Margin + 2 : Margin - 2;
    x1 = cr.left() + (cr.width() - listWidth_ - ShadowSize) / 2 - 1;
    x2 = x1 + listWidth_ + 2;
  } else {
    y += below ? RowHeight() - 2 : Margin - 3;
    x1 = cr.left() + FilmBorderWidth() + Margin;
    x2 = cr.left() + cr.width() - Margin - FilmBorderWidth();
  }
  Fill(Target, {x1, y, x2, y + 2}, DragColor);
  // Short upright ends, one pixel beyond the line above and below.
  Fill(Target, {x1, y - 1, x1 + 2, y + 3}, DragColor);
  Fill(Target, {x2 - 2, y - 1, x2, y + 3}, DragColor);
}

void TLayerNavigator::paintEvent(QPaintEvent*) {
  TBitmap b;
  // The panel is composed off screen and copied in one step, so no half-drawn state is seen.
  PaintTo(b);
  QPainter p(this);
  p.drawImage(0, 0, BitmapImageView(b));
}

void TLayerNavigator::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  LayoutButtons();
}

// ---- Mouse -------------------------------------------------------------------

namespace {
TMouseButton ButtonOf(Qt::MouseButton b) {
  return b == Qt::RightButton ? mbRight : b == Qt::MiddleButton ? mbMiddle : mbLeft;
}
}  // namespace

void TLayerNavigator::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  // A second press during a drag cancels it without moving the layer. DragState is 0 when idle, 1
  // when a press may become a drag, and 2 while dragging.
  if (DragState != 0) {
    const bool dragged = DragState == 2;
    DragState = 0;
    if (dragged) {
      unsetCursor();
      markerShown_ = false;
      update();
    }
  }
  if (!thumbnails_.empty()) {
    const int layer = LayerAtPoint(X, Y);
    if (layer >= 0 && layer != SelectedIndex) {
      Document().SetCurrentLayerIndex(layer);
      SyncCurrentLayer();
    }
    // Dragging needs three layers, because with two the only one above the background has nowhere
    // to go. A double click does not arm a drag either.
    if (Button == mbLeft && !(Shift & ssDouble) && layer >= 1 && Document().Layers.Count() >= 3) {
      DragState = 1;
      DragStart = {X, Y};
    }
  }
  // Sent after the selection, so handlers already see the pressed layer as the current one.
  emit OnMouseDown(Button, Shift, X, Y);
}

void TLayerNavigator::MouseMove(TShiftState, int X, int Y) {
  // A drag starts from the fourth pixel of movement in either direction, so a slightly unsteady
  // click does not move a layer.
  if (DragState == 1 && (std::abs(X - DragStart.X) > 3 || std::abs(Y - DragStart.Y) > 3)) {
    DragState = 2;
    // Taken from where the button went down, since the pointer may have reached another row by
    // now.
    DragFrom = DragTo = LayerAtPoint(DragStart.X, DragStart.Y);
  }
  if (DragState == 2) ShowDropMarker(X, Y);
}

void TLayerNavigator::MouseUp(TMouseButton, TShiftState, int, int) {
  if (DragState == 2) {
    // The drag is over before MoveLayer sends its signal, so a handler finds the panel idle and
    // without a marker.
    DragState = 0;
    markerShown_ = false;
    unsetCursor();
    MoveLayer(DragFrom, DragTo, true);
    update();
  }
  DragState = 0;
}

void TLayerNavigator::ShowDropMarker(int X, int Y) {
  const bool inside = rect().contains(X, Y);
  setCursor(CursorFor(inside ? crDrag : crNoDrop));
  int target = LayerAtPoint(X, Y);
  // Over the background, or away from the rows, the target falls back to the dragged layer. This
  // hides the marker, and a release there keeps the order.
  if (target < 1) target = DragFrom;
  markerPoint_ = {X, Y};
  markerShown_ = target != DragFrom;
  DragTo = target;
  // Paints at once instead of waiting for the event loop, so the marker keeps up with the pointer.
  repaint();
}

void TLayerNavigator::mousePressEvent(QMouseEvent* Event) {
  const QPoint p = Event->position().toPoint();
  MouseDown(ButtonOf(Event->button()), ShiftStateOf(Event->modifiers(), Event->buttons()), p.x(), p.y());
}

void TLayerNavigator::mouseDoubleClickEvent(QMouseEvent* Event) {
  const QPoint p = Event->position().toPoint();
  // Qt sends the second press of a double click as this event and not as a press, so the selection
  // has to be handled from here too. ssDouble keeps it from arming a drag.
  MouseDown(ButtonOf(Event->button()), ShiftStateOf(Event->modifiers(), Event->buttons()) | ssDouble, p.x(), p.y());
  emit OnDblClick(p.x(), p.y());
}

void TLayerNavigator::mouseMoveEvent(QMouseEvent* Event) {
  const QPoint p = Event->position().toPoint();
  MouseMove(ShiftStateOf(Event->modifiers(), Event->buttons()), p.x(), p.y());
}

void TLayerNavigator::mouseReleaseEvent(QMouseEvent* Event) {
  const QPoint p = Event->position().toPoint();
  MouseUp(ButtonOf(Event->button()), ShiftStateOf(Event->modifiers(), Event->buttons()), p.x(), p.y());
}
