/*
 * Cuts picture strips from the Qt resource into image lists and derives from them the lists for
 * enabled and disabled controls. A source list is loaded at its first request and then kept; the
 * derived lists sit in one shared TDerived, which either build function refills for every size.
 * Pixmaps and icons are made from the derived lists, and the plain ones are built on demand if
 * neither function has run. An icon made before a rebuild keeps its old pictures, so it has to be
 * requested again.
 */
#include "controls/MainImages.h"

#include <QAbstractButton>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <array>
#include <cstring>
#include <memory>

#include "platform/ui/BitmapImage.h"

// The pictures live in this static library: their registration is called
// for, or the linker would leave it out.
static void InitMainImageResources() { Q_INIT_RESOURCE(mainimages); }

namespace {

constexpr int SizeCount = static_cast<int>(std::size(MainImageSizes));

// Answers a valid slot for any input: 20 gives 1, 24 gives 2, and 32, which is not listed, gives
// 0.
int SizeSlot(int Size) {
  for (int i = 0; i < SizeCount; ++i)
    if (MainImageSizes[i] == Size) return i;
  return 0;
}

// One strip of the resource cut into a list; a missing or malformed strip
// gives a list of empty (transparent) pictures rather than no list.
std::unique_ptr<TImageList32> LoadStrip(int Size) {
  // The static makes the registration run once, before the first strip is opened by its resource
  // path.
  static const bool registered = (InitMainImageResources(), true);
  (void)registered;
  auto list = std::make_unique<TImageList32>(Size, Size);
  list->Reserve(MainImageCount);
  QImage strip(QStringLiteral(":/mainimages/mainimages%1.png").arg(Size));
  // The height must match exactly, while extra width is ignored: size 20 needs 20 rows of at least
  // 2000 pixels.
  const bool usable = !strip.isNull() && strip.height() == Size && strip.width() >= Size * MainImageCount;
  // The copy below counts on four bytes per pixel: in the 16 pixel strip, picture 3 starts 3 * 16
  // * 4 = 192 bytes into each row.
  if (usable) strip = strip.convertToFormat(QImage::Format_ARGB32);
  for (int i = 0; i < MainImageCount; ++i) {
    TBitmap picture(Size, Size, TPixelFormat::pf32bit);
    for (int y = 0; y < Size; ++y) {
      uint8_t* row = picture.ScanLine(y);
      if (usable)
        std::memcpy(row, strip.constScanLine(y) + size_t(i) * Size * 4, size_t(Size) * 4);
      else
        std::memset(row, 0, size_t(Size) * 4);
    }
    list->Add(picture);
  }
  return list;
}

// Both arrays are indexed by SizeSlot. Built means that all slots are filled and may be
// dereferenced.
struct TDerived {
  std::array<std::unique_ptr<TImageList32>, SizeCount> Enabled;
  std::array<std::unique_ptr<TImageList32>, SizeCount> Disabled;
  bool Themed = false;
  bool Built = false;
};

TDerived& Derived() {
  static TDerived d;
  return d;
}

// Whether picture Index of the source list has any pixel at all.
bool HasPicture(int Index) {
  if (Index < 0 || Index >= MainImageCount) return false;
  // Only the 16 pixel list is searched, for a pixel whose alpha, the fourth byte, is not 0. A
  // picture that is empty there counts as missing at the other sizes too.
  const TBitmap& b = MainImageList().Image(Index);
  for (int y = 0; y < b.Height(); ++y) {
    const uint8_t* row = b.ScanLine(y);
    for (int x = 0; x < b.Width(); ++x)
      if (row[x * 4 + 3] != 0) return true;
  }
  return false;
}

void EnsureDerived() {
  if (!Derived().Built) BuildPlainDisabledImages(clBtnFace);
}

// A derived list that failed (the routines answer nullptr on an error)
// falls back to a copy of the source, so a picture is never lost.
std::unique_ptr<TImageList32> OrSource(std::unique_ptr<TImageList32> List, int Size) {
  if (List) return List;
  auto copy = std::make_unique<TImageList32>(Size, Size);
  const TImageList32& source = MainImageList(Size);
  for (int i = 0; i < source.Count(); ++i) copy->Add(source.Image(i));
  return copy;
}

}  // namespace

const TImageList32& MainImageList(int Size) {
  static std::array<std::unique_ptr<TImageList32>, SizeCount> lists;
  const int slot = SizeSlot(Size);
  // The strip is chosen by the slot's size rather than by Size, so an unlisted size shares the 16
  // pixel list instead of looking for a strip of its own.
  if (!lists[size_t(slot)]) lists[size_t(slot)] = LoadStrip(MainImageSizes[slot]);
  return *lists[size_t(slot)];
}

void BuildThemedImageLists(TColor TintColor, int TintAmount) {
  TDerived& d = Derived();
  for (int i = 0; i < SizeCount; ++i) {
    const int size = MainImageSizes[i];
    const TImageList32& source = MainImageList(size);
    d.Enabled[size_t(i)] = OrSource(BuildHotImageList(source, 37, 77), size);
    d.Disabled[size_t(i)] = OrSource(BuildDisabledImageList(source, TintColor, TintAmount, 77), size);
  }
  d.Themed = true;
  d.Built = true;
}

void BuildPlainDisabledImages(TColor BandColor) {
  TDerived& d = Derived();
  for (int i = 0; i < SizeCount; ++i) {
    const int size = MainImageSizes[i];
    const TImageList32& source = MainImageList(size);
    // The null list makes OrSource copy the source, which leaves the enabled pictures plain.
    d.Enabled[size_t(i)] = OrSource(nullptr, size);
    d.Disabled[size_t(i)] = OrSource(BuildTintedImageList(source, BandColor, 57), size);
  }
  d.Themed = false;
  d.Built = true;
}

bool ThemedImageListsBuilt() { return Derived().Built && Derived().Themed; }

QPixmap MainImagePixmap(int Index, int Size, QIcon::Mode Mode) {
  if (!HasPicture(Index)) return {};
  EnsureDerived();
  const size_t slot = size_t(SizeSlot(Size));
  const TDerived& d = Derived();
  // Every mode but Disabled, Selected included, takes the enabled list.
  const TImageList32& list = Mode == QIcon::Disabled ? *d.Disabled[slot] : *d.Enabled[slot];
  return QPixmap::fromImage(BitmapToImage(list.Image(Index)));
}

QIcon MainImageIcon(int Index) {
  if (!HasPicture(Index)) return {};
  QIcon icon;
  for (int size : MainImageSizes) {
    const QPixmap enabled = MainImagePixmap(Index, size, QIcon::Normal);
    icon.addPixmap(enabled, QIcon::Normal);
    icon.addPixmap(enabled, QIcon::Active);
    icon.addPixmap(MainImagePixmap(Index, size, QIcon::Disabled), QIcon::Disabled);
  }
  return icon;
}

void SetButtonGlyph(int ImageIndex, QAbstractButton* Button) {
  if (!Button) return;
  const QIcon icon = MainImageIcon(ImageIndex);
  // Leaving before the text is cleared lets a button whose picture is missing keep its caption.
  if (icon.isNull()) return;
  Button->setText(QString());
  Button->setIcon(icon);
  Button->setIconSize(QSize(MainImageSizes[0], MainImageSizes[0]));
}

void SetBrowseFileGlyph(QAbstractButton* Button) { SetButtonGlyph(MainImage::BrowseFile, Button); }
void SetBrowseFolderGlyph(QAbstractButton* Button) { SetButtonGlyph(MainImage::Folder, Button); }
void SetPipetteGlyph(QAbstractButton* Button) { SetButtonGlyph(MainImage::Pipette, Button); }
