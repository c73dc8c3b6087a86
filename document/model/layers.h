// The layer model: one layer of a layered document (TLayerItem), the ordered
// layers of one document (TLayerList, index 0 = the background), and the
// per-layer data object a text layer carries (TLayerData).
//
// Everything here is a model: no widget, no drawing surface. How layers are
// composed lives in LayeredDocument.h, how they are stored in LayeredFile.h.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pixel/Transformation.h"
#include "platform/core/Types.h"
#include "platform/graphics/Bitmap.h"

class TStream;
class TLayerItem;
class TLayeredDocument;

// Layer kinds.
constexpr uint8_t lkBitmap = 0;
constexpr uint8_t lkText = 1;
constexpr uint8_t lkAdjustment = 2;
constexpr uint8_t lkColor = 3;

// Colour corrections of an adjustment layer; 24 bytes in memory and in the
// layered file, reserved bytes included.
struct TLayerAdjustment {
  int16_t Brightness = 0;  // -100..100 percent
  int16_t Reserved1 = 0;
  int16_t Contrast = 0;  // -100..100 percent
  int16_t Reserved2 = 0;
  int16_t Saturation = 0;  // -100..100 percent
  int16_t Hue = 0;         // -180..180 degrees
  int32_t Reserved3 = 0;
  double Gamma = 1.0;  // 0.1..3.0; 1.0 = no change

  bool operator==(const TLayerAdjustment&) const = default;
};
static_assert(sizeof(TLayerAdjustment) == 24);

// A layer's drop shadow; 32 bytes in memory and in the layered file.
struct TLayerShadow {
  uint8_t Enabled = 0;
  uint8_t Reserved1[3] = {0, 0, 0};
  TColor Colour = clBlack;
  int32_t DX = 7;
  int32_t DY = 7;
  int32_t Opacity = 80;  // percent
  int32_t Size = 6;      // softness radius: 0 flat, 6 soft edge, 4 grainy
  uint8_t Diffusion = 0;  // grain on the blurred silhouette
  uint8_t Reserved2[3] = {0, 0, 0};
  int32_t Reserved3 = 0;

  bool operator==(const TLayerShadow&) const = default;
};
static_assert(sizeof(TLayerShadow) == 32);

// Per-layer data (a text layer's TTextData). The layer owns it.
class TLayerData {
 public:
  virtual ~TLayerData() = default;
  // Copies all data from an object of the same class (nothing otherwise).
  virtual void Assign(const TLayerData* Source) = 0;
  virtual void WriteToStream(TStream& Stream) const = 0;
  virtual void ReadFromStream(TStream& Stream) = 0;
  // Produces the owning layer's pixels from the data.
  virtual void Render(TLayerItem& Layer) = 0;
};

// Program-wide hooks, empty by default; the main window sets both at start.
// OnCreateLayerData gives a layer the data object it needs (a TTextData) so
// the layer code never names the text unit; OnGetLayerDisplayName may
// replace the name shown for a layer.
using TCreateLayerDataHook = std::function<void(TLayerItem& Layer)>;
using TGetLayerDisplayNameHook = std::function<void(const TLayerItem& Layer, std::string& Name)>;
extern TCreateLayerDataHook OnCreateLayerData;
extern TGetLayerDisplayNameHook OnGetLayerDisplayName;

// A program-wide serial number for every layer object ever made: a layer is
// found again by it, never by an address a later layer may reuse.
inline uint64_t NextLayerSerial() {
  static std::atomic<uint64_t> counter{0};
  return ++counter;
}

class TLayerItem {
 public:
  TLayerItem();
  ~TLayerItem();
  TLayerItem(const TLayerItem&) = delete;
  TLayerItem& operator=(const TLayerItem&) = delete;

  const uint64_t Serial = NextLayerSerial();  // never 0, never reused

  std::string Name;  // as stored; shown through GetDisplayName
  uint8_t Visible = 1;
  uint8_t Locked = 0;
  int32_t BlendMode = 0;  // only the low 7 bits select the mode
  std::array<int32_t, 3> Reserved{};  // kept through copies and files
  uint8_t Kind = lkBitmap;
  TColor Colour = clWhite;  // colour layers
  int32_t Invert = 0;       // colour layers: push away from the colour
  TPoint Offset{};          // top-left pixel in document pixels
  uint8_t Opacity = 0;      // percent; every creator sets it
  TBitmap Image;            // 24-bit colour pixels (bitmap and text layers)
  TBitmap Mask;             // 24-bit grey, 255 - alpha; empty = opaque
  TLayerAdjustment Adjustment;
  TLayerShadow Shadow;
  std::unique_ptr<TLayerData> LayerData;
  // A transformation being previewed, not yet applied to the pixels: affine
  // (resizing, the free transform) or projective (distortion).
  std::unique_ptr<TTransformation> PendingTransform;

  // Name, flags, mode, reserved values, kind, colour, invert, offset,
  // opacity and the whole adjustment and shadow records; no pixels, no
  // layer data, no pending transformation.
  void AssignProperties(const TLayerItem& Source);
  // AssignProperties, the text data of a text layer (through
  // OnCreateLayerData), then deep copies of Image and Mask.
  void Assign(const TLayerItem& Source);

  // One layer record of the layered file (LayeredFile.cpp).
  void WriteToStream(TStream& Stream) const;
  void ReadFromStream(TStream& Stream);

  // Gives a bitmap or text layer without a mask a mask of the image's size,
  // all transparent (White) or all opaque.
  void EnsureMask(bool White);
  void DiscardTransformation();
  void ApplyTransformation();
  void RotateBy(double Angle);
  void SkewBy(double FX, double FY);
  void FlipHorizontal();
  void FlipVertical();
  void Rotate90Clockwise();
  void Rotate90CounterClockwise();
  void Rotate180();
  // Resamples image and mask together; sides below 1 become 1.
  void Resize(int W, int H);
  // P in layer coordinates: outside the image, or fully transparent there.
  bool IsTransparentAt(TPoint P) const;
  // Cuts image and mask to their visible content; true when Offset moved.
  bool CropToContent();
  // The layer's rectangle in document pixels (transformed while a free
  // transformation is pending).
  TRect GetBounds() const;
  std::string GetDisplayName() const;
};

// The layers of one document, background first. The list owns its layers;
// the owning document keeps the current-layer index, which the list adjusts
// on deletion and clearing.
class TLayerList {
 public:
  explicit TLayerList(TLayeredDocument* Owner = nullptr);
  ~TLayerList();
  TLayerList(const TLayerList&) = delete;
  TLayerList& operator=(const TLayerList&) = delete;

  TLayeredDocument* Owner() const { return owner_; }
  int Count() const { return static_cast<int>(items_.size()); }
  // Raises EListError for an index outside 0..Count-1.
  TLayerItem& GetItem(int Index) const;
  TLayerItem& operator[](int Index) const { return GetItem(Index); }

  // Appends (taking ownership), invalidates the owner and returns the index.
  int Add(std::unique_ptr<TLayerItem> Layer);
  // Removes and frees; the owner's current index stays below Count.
  void Delete(int Index);
  void Clear();
  int IndexOf(const TLayerItem* Layer) const;
  void Move(int CurIndex, int NewIndex);
  // Deep copies of every source layer; the current index becomes 0 unless
  // the result is empty.
  void Assign(const TLayerList& Source);
  // Every layer of Source as it is, Source left empty; the current index
  // becomes 0 unless the result is empty, as with Assign.
  void TakeFrom(TLayerList& Source);

  // The layer list of the layered file (LayeredFile.cpp).
  void WriteToStream(TStream& Stream, const TBitmap* Preview) const;
  void ReadFromStream(TStream& Stream, bool HasPreview);

 private:
  std::vector<std::unique_ptr<TLayerItem>> items_;
  TLayeredDocument* owner_;
};
