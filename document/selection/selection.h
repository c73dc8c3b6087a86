// Selection shapes (unit ShapeManager): the geometry of one selection shape,
// its outlines drawn with a moving dash pattern (the marching ants), fills,
// hit tests, shapes traced from grey masks and their flips, turns, growth
// and resizing, and the selection file (.zrs, SelectionFile.cpp).
//
// A shape is a kind plus a rectangle its owner supplies. Polygon shapes keep
// a point list; bitmap shapes (traced from a mask) keep their edge pixels,
// row by row, each with one byte of edge flags. Everything runs on the UI
// thread, except the drawing of a selection file's picture for a preview:
// the program-wide values below are plain globals, the corner divisor that
// drawing reads excepted.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "formats/ZrsFile.h"
#include "platform/core/Types.h"
#include "platform/graphics/Canvas.h"

class TBitmap;
class TStream;

enum TMyShape : uint8_t {
  ssRect = 0,         // the rectangle
  ssEllipse = 1,      // the inscribed ellipse
  ssRoundRect = 2,    // rectangle with rounded corners
  ssLine = 3,         // line from (L, T) to (R, B)
  ssLineWidth = 4,    // line of ScreenLineWidth pixels from (L, T) to (R, B)
  ssTriangle1 = 5,    // apex up
  ssTriangle2 = 6,    // apex right
  ssTriangle3 = 7,    // apex down
  ssTriangle4 = 8,    // apex left
  ssLosange = 9,      // rhombus
  ssPolygon = 10,     // closed polygon through the stored points
  ssPolyline = 11,    // open path through the stored points
  ssBitmap = 12,      // traced edge pixels of a mask
};

using TShapePointArray = std::vector<TPoint>;
using TShapeByteArray = std::vector<uint8_t>;

// Edge flags of a bitmap shape's point: which sides of the pixel are edges.
constexpr uint8_t efLeft = 1, efTop = 2, efRight = 4, efBottom = 8;

// A shape's data as it is copied between managers, remembered by the main
// window and handed to the document window.
struct TPointsDataEx {
  TShapePointArray Points;
  TShapeByteArray EdgeFlags;
  TRect Bounds;
};
struct TPointsData {
  TShapePointArray Points;
  TRect Bounds;
};

// The vertices of the predefined shapes (at most 8).
using TShapePolygon = std::array<TPoint, 8>;

// One drawing style: the pen mode and the two dash colours.
struct TShapeStyle {
  TPenMode PenMode = TPenMode::pmCopy;
  TColor Color1 = clBlack;
  TColor Color2 = clBlack;
};

// ---- Program-wide values ---------------------------------------------------

// Corner radius divisor of rounded rectangles (4, 3 or 2; set by the main
// window together with the rasteriser's RoundRectDivisor, while previews of
// selection files may draw on workers).
extern std::atomic<int> ShapeRoundRectDivisor;
// How far one animation step moves the ants (set by the selection control).
extern int DashStep;
// Collected points closer than this on both axes are dropped.
extern int MinPointDistance;
// Width of ssLineWidth in client pixels (written by the view).
extern int ScreenLineWidth;
// Bad selection files show the invalid-data message; cleared while file
// dialogs preview selection files (the previews on workers never show it:
// TShapeManager::QuietFileErrors).
extern bool ShowFileErrors;
// Puts the values above back to their start values.
void ResetShapeSettingsForTesting();

// ---- Plain routines --------------------------------------------------------

// (smallest x, smallest y, largest x, largest y); (0, 0, 0, 0) for no points.
void PointsBounds(std::span<const TPoint> Points, TRect& Rect);
void OffsetPoints(std::span<TPoint> Points, int DX, int DY);
// Even-odd test over Points[0..High]; false for fewer than 3 points. A point
// on a left edge is inside, on a right edge outside.
bool PointInPolygon(TPoint P, const TPoint* Points, int High);
inline bool PointInPolygon(TPoint P, std::span<const TPoint> Points) {
  return PointInPolygon(P, Points.data(), static_cast<int>(Points.size()) - 1);
}
// With a = width div 2 and b = height div 2 (Rect must start at (0, 0)):
// ((x - a) / a)^2 + ((y - b) / b)^2 <= 1. A side below 2 (a or b of 0)
// cannot be tested and answers true, as a failed hit test counts as a hit.
bool PointInEllipse(const TRect& Rect, TPoint P);
// The outline polygon of a predefined kind in Rect (right and bottom
// exclusive): 4 points for ssRect and ssLosange, 8 for ssRoundRect (an
// octagon for hit tests only), 3 for the triangles, 0 for the others.
int ShapeToPolygon(TMyShape Shape, const TRect& Rect, TShapePolygon& Points);
// The 4 corners of the band of ScreenLineWidth pixels from (L, T) to (R, B),
// on the lower side of a rightward line.
int LineWidthPolygon(const TRect& Rect, TShapePolygon& Points);

// The shape code of the vectorial selection file: -1 (ssRect) .. -10
// (ssLosange); and back (meaningful for valid codes only).
int ShapeToFileCode(TMyShape Shape);
TMyShape FileCodeToShape(int Code);
bool IsValidShapeCode(int Code);

// ---- Pixel drawing in a dash pattern ---------------------------------------

// The state of one outline drawn pixel by pixel: the target, the area it may
// touch, the two dash colours and the running dash counter.
struct TPixelDrawing {
  TCanvas* Canvas = nullptr;  // the target's canvas
  TBitmap* Bitmap = nullptr;  // the bitmap written (the canvas's bitmap)
  TRect Clip;                 // pixels that may be written
  bool Xor = false;           // the target's pen was pmXor at the start
  bool Direct = false;        // 24- or 32-bit rows written directly
  bool Written = false;
  TColor Color1 = clBlack;    // resolved colours
  TColor Color2 = clBlack;
  int DashOffset = 0;         // phase 0..7
  uint32_t Counter = 0;       // pixels drawn so far by the dash lines
};

// A canvas target writes inside the canvas's clip; a bitmap target inside
// ClipRect and the bitmap. The target's pen mode (pmXor or not) decides how
// pixels are written. Resets the dash counter.
void BeginPixelDrawing(TPixelDrawing& D, TCanvas& Target);
void BeginPixelDrawing(TPixelDrawing& D, TBitmap& Target, const TRect& ClipRect);
// Signals the bitmap's change when something was written.
void EndPixelDrawing(TPixelDrawing& D);
// Writes (or xors) one pixel of Color when it lies in the drawing's area.
void PutDashPixel(TPixelDrawing& D, int X, int Y, TColor Color);
// The line's pixels from (X1, Y1), end excluded (LineDDA), four of colour 1
// and four of colour 2 by ((counter + DashOffset) mod 8) > 3, the counter
// running on across all lines of one drawing.
void DashLine(TPixelDrawing& D, int X1, int Y1, int X2, int Y2);
// Lines between successive points, and back to the first when Closed;
// nothing for fewer than 2 points.
void DashPolyline(TPixelDrawing& D, const TPoint* Points, int Count, bool Closed);
void DashEllipse(TPixelDrawing& D, const TRect& Rect);
// Quarter Q of the circle of radius R around (CX, CY): 0 top to left, 1 right
// to top, 2 bottom to right, 3 left to bottom.
void DashQuarterArc(TPixelDrawing& D, int CX, int CY, int R, int Q);
void DashRoundRect(TPixelDrawing& D, const TRect& Rect);
// Rect filled with Color through the canvas (its clip applies).
void FillCanvasRect(TCanvas& Canvas, const TRect& Rect, TColor Color);

// ---- The shape manager -----------------------------------------------------

// Exact scales of a bitmap shape drawn in a rectangle: scaled x is
// Trunc(x * XNum / XDen) + X0, likewise for y.
struct TBitmapShapeScale {
  int64_t XNum = 1, XDen = 1, YNum = 1, YDen = 1;
  int X0 = 0, Y0 = 0;
  int64_t SX(int64_t x) const { return x * XNum / XDen; }
  int64_t SY(int64_t y) const { return y * YNum / YDen; }
  bool XAbove1() const { return XNum > XDen; }
  bool YAbove1() const { return YNum > YDen; }
};

class TShapeManager {
 public:
  TShapeManager();

  TShapePointArray Points;     // stored points, relative to the origin
  TShapeByteArray EdgeFlags;   // bitmap shapes only: one byte per point
  TRect Bounds;                // (0, 0, largest X, largest Y)
  TShapePointArray LivePoints; // fitted to LiveRect, or being collected
  TRect LiveRect;
  bool Collecting = false;
  std::array<TShapeStyle, 3> Styles;
  int DashOffset = 0;          // 0..7
  TRect ClipRect;              // what pixel drawing may touch in a bitmap

  // ---- Shape data ----
  void Clear();
  int SaveToPointsData(TPointsDataEx& Data) const;
  int SaveToPointsData(TPointsData& Data) const;
  int LoadFromPointsData(const TPointsDataEx& Data);
  int LoadFromPointsData(const TPointsData& Data);
  void Assign(const TShapeManager& Other);
  // Stored point Index; (0, 0) outside the list.
  TPoint GetPoint(int Index) const;
  // Live points when there are any, else stored points.
  int PointCount() const;
  bool IsBitmapShape() const { return !EdgeFlags.empty(); }
  void SetAntsColors(TColor Colour1, TColor Colour2);

  // ---- Point collection ----
  void StartPoints(TPoint P);
  // -1 (nothing added) when P is closer than MinPointDistance to the last
  // point on both axes; else the new point's index.
  int AddPoint(TPoint P);
  TPoint LastPoint() const;
  TPoint FirstPoint() const;
  void OffsetLivePoints(int DX, int DY);
  // Removes the last live point; answers the bounds of the rest.
  TRect DropLastPoint();
  // The collected points become the stored shape, at 1 / Zoom.
  void FinishPoints(double Zoom);

  // ---- Geometry and drawing ----
  void FitToRect(const TRect& Rect);
  void ScalePoints(int W, int H);
  // The outline polygon of Shape in Rect; false, outputs unchanged, for the
  // kinds without one (rectangles, ellipses, rounded rectangles, lines,
  // bitmaps). Predefined kinds use a buffer of the manager, valid until the
  // next call.
  bool GetShapePolygon(const TRect& Rect, TMyShape Shape, int& Count, const TPoint*& Pts);
  // Mode 0: the target's pen and brush with the canvas primitives; 1 xor
  // dashes, 2 solid xor line, 3 ants advanced by DashStep, 4 ants. What is
  // drawn pixel by pixel (dashed outlines, and the outlines of bitmap
  // shapes) stays inside ClipRect on a bitmap target and inside the clip on
  // a canvas target.
  void DrawShape(TCanvas& Target, TRect Rect, int Mode, TMyShape Shape);
  void DrawShape(TBitmap& Target, TRect Rect, int Mode, TMyShape Shape);
  bool HitTest(const TRect& Rect, TPoint P, TMyShape Shape);

  // ---- Bitmap shapes ----
  // Replaces the shape by the edge pixels of the mask's pixels whose first
  // byte is <= Threshold. Rect: the traced area in mask pixels, (0, 0, -1,
  // -1) when nothing was found (the shape is then empty). Answers whether
  // something was found.
  bool SetFromMask(const TBitmap* Mask, int Threshold, TRect& Rect);
  void AddEdgePoint(int X, int Y, uint8_t Flags);
  // The rebuilding transformations answer true when the shape was rebuilt
  // and is not empty. When nothing was done (no points, bad arguments, a
  // mask over the size cap) or the result would be empty, they answer false,
  // leave the shape as it was and set Rect to (0, 0, -1, -1).
  // Code 0 upside down, 1 mirrored, 2 turned clockwise, 3 anticlockwise,
  // 4 half turn.
  bool FlipRotate(int Code);
  bool GrowShape(int N, TRect& Rect);
  bool ResizeShape(int W, int H, TRect& Rect);

  TBitmapShapeScale BitmapShapeScale(const TRect& Rect) const;
  void DrawBitmapShape(TPixelDrawing& D, const TRect& Rect, const TPen& Pen,
                       const TBrush& Brush, int Mode);
  void DrawBitmapOutline(TPixelDrawing& D, const TBitmapShapeScale& S) const;
  void DrawBitmapOutlineThick(TPixelDrawing& D, const TBitmapShapeScale& S, int Width,
                              TColor Colour) const;
  // Fills the shape's runs: from a point with flag 1 to the next point with
  // flag 4 on its row; the walk stops at a point that does not start a run.
  void FillBitmapShape(TCanvas& Target, const TBitmapShapeScale& S, TColor Colour) const;
  bool PointInBitmapShape(const TRect& Rect, TPoint P) const;

  // ---- The selection file (SelectionFile.cpp) ----
  // True, or false after a write error (reported when ShowFileErrors).
  bool SaveToStream(TStream& Stream, TMyShape Shape, const TRect& Rect) const;
  // Writes beside FileName and renames over it; a file that cannot be
  // created raises the stream error; a failed write or rename answers false
  // and leaves an existing file whole.
  bool SaveToFile(const std::filesystem::path& FileName, TMyShape Shape,
                  const TRect& Rect) const;
  // True with Shape and Rect set; false for a bad file (the shape is then
  // cleared, Shape and Rect keep their values, and the invalid-data message
  // shows when ShowFileErrors and not QuietFileErrors).
  bool LoadFromStream(TStream& Stream, TMyShape& Shape, TRect& Rect);
  // This manager never shows the file messages: the picture readers set it
  // for previews and quiet reads, which run on workers.
  bool QuietFileErrors = false;
  // A file that cannot be opened raises the stream error.
  bool LoadFromFile(const std::filesystem::path& FileName, TMyShape& Shape, TRect& Rect);

 private:
  void SetStyle(TCanvas& Canvas, TPixelDrawing& D, int Index);
  // The style of a drawing mode (mode 3 advances the ants first).
  void ApplyMode(TCanvas& Canvas, TPixelDrawing& D, int Mode);
  void DrawShapeOn(TCanvas& Canvas, TPixelDrawing& D, TRect Rect, int Mode, TMyShape Shape);
  uint8_t FlagAt(size_t Index) const {
    return Index < EdgeFlags.size() ? EdgeFlags[Index] : uint8_t(0);
  }
  // The shape filled black into a new white mask of W x H at (X, Y).
  bool FillIntoMask(TBitmap& Mask, int64_t W, int64_t H, int X, int Y) const;
  // Traces Mask into this manager only when the result is not empty.
  bool TakeTrace(const TBitmap& Mask, TRect& Rect);

  TShapePolygon polygon_{};
};

// ReadLine and WriteLine, the selection file's text lines, are in
// formats/ZrsFile.h.
