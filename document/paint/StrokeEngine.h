// The stroke engine: how a painting stroke starts (saved copies of the
// planes it paints, one undo step), how stamps are placed along the mouse
// path (one line-stepping rule, spacing, axis lock, fading), how painting
// stays inside the selection, and how the undo step records the changed
// rectangle when the stroke ends. It works in layer coordinates on the
// bitmaps a host (TStrokeHost) hands it; the host is the bridge to the
// document window, the tool palette's option values and the undo list.
//
// One stroke exists at a time per engine. UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Types.h"
#include "platform/graphics/Bitmap.h"

class TClockTimer;
class TUndoBmpItem;

// ---- Rules ---------------------------------------------------------------

// Percent of effect for a pressure slider position: 1..9 give 3, 5, 7, 10,
// 15, 22, 33, 50, 70; any other value 100.
int PressureFromPosition(int Position);
// Minimum travel between stamps for a brush size: the sum of s div (10 k)
// for k = 1 .. s div 10 (0 below 10).
int SpacingFromSize(int Size);
// The Shift constraint: a free lock (0) becomes 2 (vertical) when |X - LastX|
// < |Y - LastY|, else 1 (horizontal); then 1 sets Y := LastY and 2 X :=
// LastX.
void LockStrokeAxis(int& AxisLock, int& X, int& Y, int LastY, int LastX);
// The points of a segment in stepping order: From included and To excluded
// along the canvas's line (LineDDA), then To itself last. A zero-length
// segment gives To alone.
std::vector<TPoint> StrokeSegmentPoints(TPoint From, TPoint To);
// The spacing rule: a point gets no stamp when it lies within Spacing of
// the last stamp along both axes.
constexpr bool WithinSpacing(TPoint P, TPoint LastStamp, int Spacing) noexcept {
  const int dx = P.X - LastStamp.X, dy = P.Y - LastStamp.Y;
  return (dx < 0 ? -dx : dx) <= Spacing && (dy < 0 ? -dy : dy) <= Spacing;
}

// ---- Tools and options ----------------------------------------------------

enum class TStrokeTool { Brush, Eraser, Blur, Smudge, Airbrush, ArtBrush, Clone, PatternClone };

// Undo kinds of the strokes: 4 the layer image, 5 its alpha only, 6 both.
constexpr int ukImage = 4, ukAlphaOnly = 5, ukImageAndAlpha = 6;

// The option values a stroke reads at its start (the tool palette's).
struct TStrokeOptions {
  TStrokeTool Tool = TStrokeTool::Brush;
  // Brush family: the tip (grey, black = full paint), the texture (paper
  // grain, or the 3D shading drawn through the tip when ThreeD).
  TBitmap Tip;
  TBitmap Texture;
  bool ThreeD = false;
  bool Rainbow = false;  // brush "Arc-en-ciel", airbrush "Arc-en-ciel"
  int Pressure = 100;    // percent
  int Spacing = 0;
  int FadeStep = 0;
  // Round tools: radius; airbrush dispersion; art brush effect.
  int Radius = 10;
  int Dispersion = 0;
  int ArtMode = 0;
  // Clone stamp: "Fixe" (every stamp copies round the source point) and
  // "Précis" (full strength out to the radius).
  bool CloneFixed = false;
  bool ClonePrecise = false;
  // Pattern clone: the fill pattern's picture and mask (nullptr or empty:
  // none), not owned; "Fixe" stamps the whole picture, else the pattern
  // tiled from the layer's origin through a round brush of Radius.
  const TBitmap* Pattern = nullptr;
  const TBitmap* PatternMask = nullptr;
  TColor Foreground = clBlack;
  TColor Background = clWhite;
  // The undo step's name (the tool button's hint).
  std::string Caption;
  // [Params] AlphaDraw: paint merges into a layer's alpha mask (off: the
  // colour plane alone, an image-only undo step).
  bool AlphaDraw = true;
};

// The advanced brush's stroke values for a brush-set tip of TipW x TipH:
// Pressure from the pressure slider's Position; in 3D mode no spacing and,
// with Fade ("Atténuer"), a fade step of 1; otherwise Spacing
// Round(max(TipW, TipH) x Step / 10) and, with Fade, a fade step of
// max(Round(Spacing x 7.77 / Position), 1).
void BrushSetStrokeRules(int TipW, int TipH, int Position, int Step, bool Fade, bool ThreeD,
                         TStrokeOptions& Options);

// What the engine needs of the document.
class TStrokeHost {
 public:
  virtual ~TStrokeHost() = default;
  // The current layer's image and alpha mask (nullptr or empty: none).
  virtual TBitmap* LayerImage() = 0;
  virtual TBitmap* LayerAlpha() = 0;
  // Paint merges into the alpha as well (the main window draws on alpha).
  virtual bool DrawOnAlpha() { return LayerAlpha() != nullptr && !LayerAlpha()->Empty(); }
  // The operation rectangle in layer coordinates.
  virtual TRect OperationRect() = 0;
  // A grey mask of the layer's size when painting is to stay inside a
  // non-rectangular selection, else nullptr: 255 inside (the paint stays),
  // 0 outside (the saved pixel comes back).
  virtual const TBitmap* SelectionGuardMask() { return nullptr; }
  // At every stroke's start: the guard of the selection as it is now.
  virtual void PrepareSelectionGuard() {}
  // The selection smoothing is not "Aucun": the guard's edge is softened
  // when a stroke ends.
  virtual bool SmoothSelectionEdge() { return true; }
  // Pushes the stroke's undo item of Kind covering Image and Mask (either
  // may be nullptr); the engine captures its region at the stroke's end.
  // nullptr: no undo step (the stroke still paints).
  virtual TUndoBmpItem* PushUndo(int Kind, TBitmap* Image, TBitmap* Mask) = 0;
  // The same, named Caption (the history's name), which is what the engine
  // calls. The item may be a layer enlargement (TUndoExpandLayer): the layer
  // has grown before the first stamp and the engine moves its points by the
  // shift.
  virtual TUndoBmpItem* PushNamedUndo(int Kind, TBitmap* Image, TBitmap* Mask, const std::string& /*Caption*/) {
    return PushUndo(Kind, Image, Mask);
  }
  virtual void RepaintLayerRect(TRect /*Rect*/) {}
  virtual void EndOperation() {}
  // The current layer's serial number (TLayerItem::Serial; 0: none).
  virtual uint64_t CurrentLayerSerial() { return 0; }
  // The planes of the layer with Serial in any open document; false when no
  // such layer exists any more.
  virtual bool FindLayer(uint64_t /*Serial*/, TBitmap*& /*Image*/, TBitmap*& /*Mask*/) { return false; }
  // An information message (OK button).
  virtual void ShowMessage(const std::string& /*Text*/) {}
  // Draws by exclusive or the clone source's cross at Point of the layer
  // with Serial, in the view that shows it; the same call again erases it.
  virtual void XorCloneCross(uint64_t /*Serial*/, TPoint /*Point*/) {}
};

// The message of a clone stroke without a usable source.
extern const std::string& NoCloneSourceMessage;

// Records stamp centres (layer coordinates) of every stroke: tests assert
// point sequences with it without looking at pixels. Empty: none.
using TStampHook = std::function<void(TStrokeTool, TPoint)>;
void SetStampHook(TStampHook Hook);

class TStrokeEngine {
 public:
  explicit TStrokeEngine(TStrokeHost& Host);
  ~TStrokeEngine();

  // The down step: the undo step, the saved copies and the first stamp.
  // Shift continues a brush stroke from where the last one ended; Right
  // paints with the background colour. False when nothing started (no
  // layer, no tip, a stroke already under way for the airbrush).
  bool MouseDown(const TStrokeOptions& Options, TPoint P, bool Shift, bool Right);
  // The move step (also the airbrush's timer ticks).
  void MouseMove(TPoint P, bool Shift);
  // The up step: the changed rectangle into the undo item.
  void MouseUp();

  bool Active() const { return active_; }
  // Ctrl+click with the clone stamp: the source is Point of the layer with
  // Serial. The next aligned stroke sets the offset afresh.
  void SetCloneSource(uint64_t Serial, TPoint Point);
  // "Fixe" toggled: the next aligned stroke sets the offset afresh.
  void ClearCloneOffset() { cloneOffsetSet_ = false; }
  // A right-button clone drag: the source cross moves, nothing is painted.
  bool ClonePreview() const { return clonePreview_; }
  // Where the stamps read: the source point with "Fixe", else the offset.
  TPoint CloneStrokeSource() const { return strokeSource_; }
  // The clone source: its layer's serial number and the point in it.
  uint64_t CloneSourceSerial() const { return sourceSerial_; }
  TPoint CloneSourcePoint() const { return sourcePoint_; }
  // Undo (Redo false) or redo of a layer enlargement that moved the source:
  // the source point follows the layer's pixels back (or forward) by Shift.
  void ShiftCloneSource(TPoint Shift, bool Redo);
  // The cross is on the screen, at Point of the source layer.
  bool CloneCrossShown() const { return crossShown_; }
  TPoint CloneCrossPoint() const { return crossPoint_; }
  // A new tool, tip or brush: Shift+click starts a new stroke.
  void ForgetLastBrushPoint() { hasLastBrushPoint_ = false; }
  TRect DirtyRect() const { return dirty_; }
  int Pressure() const { return pressure_; }

  // ---- Auto-repeat (the airbrush spraying while the mouse stands still) ----
  // Ticks after 537 ms, then 333, 177, 88 and 37 ms from then on. Each tick
  // runs only while a mouse button is held (the input state), with the
  // point Position answers (false: the pointer is off the picture, no
  // stamp).
  void StartRepeat(std::function<bool(TPoint&)> Position);
  void StopRepeat();
  TClockTimer* RepeatTimer() const { return timer_.get(); }
  void RepeatTimerTick();

 private:
  void BrushMove(TPoint P, bool Shift, bool FromShiftClick);
  void StampAt(TPoint P);
  void Repaint(TRect R);
  // The steps every stroke shares.
  void BeginStroke(const TBitmap* UndoImage, const TBitmap* UndoAlpha);
  void PrepareSelectionGuard();
  void AdvanceStrokePoint(TPoint P);
  void DrawCloneCross(TPoint SourcePoint);
  void FinishSelectionGuard(TRect Dirty);
  void CloneMove(TPoint P, bool Shift);
  void ShowCross(TPoint P);
  void HideCross();
  // A layer enlarged by the undo step moved its pixels by Shift.
  void FollowEnlargement(TPoint Shift, TPoint& P);

  TStrokeHost& host_;
  TStrokeOptions options_;
  bool active_ = false;
  bool hasLastBrushPoint_ = false;
  TBitmap* target_ = nullptr;
  TBitmap* targetAlpha_ = nullptr;
  TBitmap savedImage_, savedAlpha_;
  bool savedHasImage_ = false, savedHasAlpha_ = false;
  TUndoBmpItem* undo_ = nullptr;
  TRect clip_{};
  TColor color_ = clBlack;
  int pressure_ = 0;
  int halfW_ = 0, halfH_ = 0;
  int axisLock_ = 0;
  int stampCount_ = 0;
  TPoint last_{}, lastStamp_{};
  TRect dirty_{};  // points' bounds, right and bottom inclusive
  // Clone state, kept between strokes.
  uint64_t sourceSerial_ = 0, destinationSerial_ = 0;
  TPoint sourcePoint_{}, cloneOffset_{}, strokeSource_{};
  bool cloneOffsetSet_ = false, clonePreview_ = false;
  bool crossShown_ = false;
  TPoint crossPoint_{};
  const TBitmap* sample_ = nullptr;
  const TBitmap* sampleMask_ = nullptr;
  std::unique_ptr<TClockTimer> timer_;
  std::function<bool(TPoint&)> repeatPosition_;
  int repeatCount_ = 0;
};
