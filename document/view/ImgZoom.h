// TImageZoom: a bitmap shown scaled by a zoom factor inside a destination
// rectangle of one of our canvases: the zoom from a mode (actual size, fit
// width, fit height, fit whole, custom), the zoomed size, the position from
// one of eleven alignments or set by the caller, and the stretch itself
// (nearest pixels, or our area-average reduction when smoothing; whole
// picture pixels as equal blocks when magnifying; transparency through the
// bitmap's key colour; the margins filled with the canvas brush).
//
// The object owns nothing: bitmap and canvas belong to the caller.
#pragma once

#include <cstdint>

#include "platform/core/Types.h"

class TBitmap;
class TCanvas;

// Zoom modes.
constexpr uint8_t zmActualSize = 0;
constexpr uint8_t zmFitWidth = 1;
constexpr uint8_t zmFitHeight = 2;
constexpr uint8_t zmFitWhole = 3;
constexpr uint8_t zmCustom = 4;
// Alignment 11: the position is the caller's.
constexpr uint8_t zaManual = 11;

// 0.0 for a missing or empty bitmap or an empty rectangle; mode 1 the width
// ratio, 2 the height ratio, 3 the smaller of the two, others 1.0.
double FitZoomRatio(const TBitmap* Bitmap, const TRect& Rect, uint8_t Mode);

// Draws Bitmap zoomed by Zoom with its top-left at (X, Y) onto Canvas,
// inside D and the canvas's clip. Nearest pixels, or with Halftone (for a
// bitmap that is not transparent) StretchCopyHalftone, our area average.
// PixelExact, when magnifying, widens the painted area to whole source
// pixels so every picture pixel is an equal block, cut at D. A transparent
// bitmap leaves the destination where its key colour is. FillMargins fills
// the rest of D with the canvas brush. Answers the painted rectangle (within
// D).
TRect ZoomedStretchDraw(const TBitmap& Bitmap, TCanvas& Canvas, const TRect& D, int X, int Y, double Zoom,
                        bool FillMargins, bool Halftone, bool PixelExact);

class TImageZoom {
 public:
  const TBitmap* Bitmap() const { return bitmap_; }
  TCanvas* Canvas() const { return canvas_; }
  const TRect& DestRect() const { return destRect_; }
  int X() const { return x_; }
  int Y() const { return y_; }
  double Zoom() const { return zoom_; }
  int ZoomedWidth() const { return zoomedWidth_; }
  int ZoomedHeight() const { return zoomedHeight_; }
  uint8_t ZoomMode() const { return zoomMode_; }
  uint8_t Alignment() const { return alignment_; }
  bool Halftone = false;
  bool PixelExact = false;

  // Each recalculates when the value changes. SetCanvas takes the canvas's
  // clip rectangle as destination (empty for nullptr).
  void SetBitmap(const TBitmap* Bitmap);
  void SetCanvas(TCanvas* Canvas);
  void SetDestRect(const TRect& Rect);
  void SetZoomMode(uint8_t Mode);
  // A factor not above 0 is 1.0; the mode becomes custom in every case.
  void SetZoom(double Factor);
  void SetAlignment(uint8_t Value);
  // The position is the caller's from now on (alignment 11).
  void SetX(int Value);
  void SetY(int Value);
  // The zoom that gives this zoomed width (height), the other side
  // following; custom mode. Nothing without a bitmap or for a side <= 0.
  void SetZoomedWidth(int Width);
  void SetZoomedHeight(int Height);
  TRect GetImageRect() const;
  // (0, 0, 0, 0) without bitmap or canvas; else ZoomedStretchDraw.
  TRect Draw(bool FillMargins);

  void Recalculate();
  void Reposition();

 private:
  const TBitmap* bitmap_ = nullptr;
  TCanvas* canvas_ = nullptr;
  TRect destRect_{};
  int x_ = 0, y_ = 0;
  double zoom_ = 1.0;
  int zoomedWidth_ = 0, zoomedHeight_ = 0;
  uint8_t zoomMode_ = zmActualSize;
  uint8_t alignment_ = 0;
};
