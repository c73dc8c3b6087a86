// Clipboard exchange. The system clipboard (QClipboard) carries our copy as
// an image with alpha (Qt serves PNG, BMP and the rest to other programs)
// and a private entry with the alpha plane and the copy's serial, so a
// paste recognises our own copy exactly. Beside it, inside the program,
// ClipboardData keeps what the image cannot carry: the mask, the transparent
// colour and the resolution, with a fingerprint of the image put there.
// Also the copied selection shape (ShapeMemory) and where the last copy
// came from (CopyMemory), and Edit > "Coller dedans".
#pragma once

#include <cstdint>
#include <string>

#include "document/selection/selection.h"
#include "platform/core/Types.h"
#include "platform/graphics/Bitmap.h"

class QByteArray;
class QMimeData;

// The private MIME type of our copies.
extern const char* const PrivateClipboardMime;

// Images from the clipboard above this many pixels are refused (the bitmap
// cap; memory for the 24-bit copy and its mask is checked before either).
constexpr int64_t MaxPastePixels = TBitmap::MaxPixels;

class TClipboardData {
 public:
  TBitmap Mask;                    // the private alpha of the last copy; empty = none
  TColor TransparentColor = clNone;
  int Width = 0, Height = 0;       // the size of the image put on the clipboard
  TColor PixelTopLeft = 0, PixelBottomRight = 0, PixelCentre = 0;
  double ResolutionX = 0;          // 0 = unknown
  uint64_t Serial = 0;             // of our last copy; 0 = none

  // Bitmap null or empty: Purge. Otherwise the clipboard gets Bitmap (with
  // Mask as its alpha) and the private entry; Mask copied, fingerprint taken.
  void Put(const TBitmap* Bitmap, const TBitmap* Mask, double ResolutionX);
  void TakeFingerprint(const TBitmap& Bitmap);
  // Bitmap has the recorded size and its three sample pixels lie within 12
  // of the recorded ones on every channel.
  bool Matches(const TBitmap& Bitmap) const;
  void Reset();
  // Empties the system clipboard and resets.
  void Purge();
  // The clipboard's image as 24 bits (an SVG rendered when there is no
  // bitmap). ForeignMask receives the alpha of a foreign image with
  // transparency (255 - alpha), else is emptied. False when there is no
  // image or it was refused (too large: message shown).
  bool ReadBitmap(TBitmap& Bitmap, bool Fingerprint, TBitmap* ForeignMask = nullptr);
  // Image and the mask that goes with it: ours when the clipboard holds our
  // own copy (serial and fingerprint), a foreign image's own alpha, else none.
  bool GetImage(TBitmap& Image, TBitmap& Mask);
  bool GetHalves(TBitmap& Image, TBitmap& Mask);
  bool GetMaskWithForeground(TBitmap& Image, TBitmap& Mask);
  // Edit > Copy (the current layer) and Copy merged (the visible layers).
  void CopyLayer();
  void CopyMerged();

  // True when the clipboard's private entry carries our last serial.
  bool ClipboardIsOurs() const;

 private:
  // The last read rendered a transparent picture and fingerprinted it.
  bool renderedFingerprint_ = false;
};

TClipboardData& ClipboardData();

// The selection shape copied with "Copier la forme" (Kind -1: none).
struct TMemSel {
  int Kind = -1;
  TRect Rect{};  // moved to (0, 0)
  TPointsDataEx Points;
};
TMemSel& ShapeMemory();

// Where the last Edit > Copy came from.
struct TCopyMemory {
  const void* Window = nullptr;
  TPoint TopLeft{};
  int DocWidth = 0, DocHeight = 0;
  void Clear() { *this = TCopyMemory{}; }
};
TCopyMemory& CopyMemory();

// A picture from the clipboard drawn into a rectangle: an SVG document,
// rendered without external resources (the stand-in for metafiles).
class TMyMetaFile {
 public:
  // False for data that is not a usable SVG (or too large).
  bool LoadFromData(const QByteArray& Data);
  bool Empty() const { return data_.empty(); }
  // Size in hundredths of a millimetre.
  int MMWidth = 0, MMHeight = 0;
  // SVG pictures may leave their background unpainted.
  bool Transparent = true;
  // Draws the picture stretched over Bitmap (24-bit).
  void StretchDraw(TBitmap& Bitmap, TColor Background) const;

 private:
  std::string data_;
};

// The metafile rendered at the screen's resolution; with Trim, uniform
// borders are cut. False when the size is empty or beyond the cap.
bool MetafileToBitmap(const TMyMetaFile& Metafile, TBitmap& Bitmap, bool Trim);

// Edit > "Coller dedans": "Centrer" (Fit false) or "Ajuster la taille".
void PasteIntoSelection(bool Fit);
// The same with an image (and its mask) already read from the clipboard.
void PasteIntoSelection(bool Fit, TBitmap Image, TBitmap Mask);
