/*
 * Turns mouse events into stamps on the current layer, from the button press through the moves to
 * the release. MouseDown checks the tool, picks the planes and colour, pushes the undo step, saves
 * the planes as they were and, for most tools, places the first stamp. MouseMove fills the way
 * from the last point with stamps, which StampAt hands to the paint kernels. Repaint then puts the
 * unselected pixels back from the saved planes, so it has to follow the stamps. MouseUp softens
 * the selection edge, gives the saved planes to the undo step and drops the stroke's pointers. A
 * repeat timer can feed further moves while a button is held.
 */
#include "document/paint/StrokeEngine.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <exception>

#include "document/paint/PaintKernels.h"
#include "document/selection/SelectionControl.h"
#include "document/undo/Undo.h"
#include "pixel/GreyMask.h"
#include "pixel/Pixel24.h"
#include "platform/graphics/Canvas.h"
#include "platform/ui/InputState.h"
#include "platform/core/Texts.h"

namespace {

// Called with the tool and the centre just before the pixels of each stamp are touched; while it
// is empty, StampAt goes straight to the kernels.
TStampHook gStampHook;

bool Given(const TBitmap* b) { return b != nullptr && !b->Empty(); }

// Right and bottom are exclusive, hence the + 1: HalfW 5 gives 11 columns with P.X in the middle.
TRect Around(TPoint P, int HalfW, int HalfH) {
  return Rect(P.X - HalfW, P.Y - HalfH, P.X + HalfW + 1, P.Y + HalfH + 1);
}

// Puts Saved back into Live within R through Mask (0 restores, 255 keeps).
void RestoreOutside(TBitmap& Live, const TBitmap& Saved, const TBitmap& Mask, TRect R) {
  TRect r;
  if (!IntersectRect(r, R, Rect(0, 0, Live.Width(), Live.Height()))) return;
  // Saved and Mask are read at the same coordinates as Live, so both must reach the far corner of
  // r. When one is too small nothing is restored, rather than reading past its rows.
  if (Saved.Width() < r.Right || Saved.Height() < r.Bottom || Mask.Width() < r.Right ||
      Mask.Height() < r.Bottom)
    return;
  for (int y = r.Top; y < r.Bottom; ++y) {
    auto* d = reinterpret_cast<TPixel24*>(Live.ScanLine(y));
    const auto* s = reinterpret_cast<const TPixel24*>(Saved.ScanLine(y));
    const uint8_t* m = Mask.ScanLine(y);
    for (int x = r.Left; x < r.Right; ++x) {
      const uint8_t keep = m[size_t(x) * 3];
      if (keep != 255) BlendPixelMasked(d[x], s[x], keep);
    }
  }
}

// The waits before successive repeats: StartRepeat uses the first, and each tick that paints moves
// on by the repeat count. From the fourth repeat on the wait stays at 37.
constexpr int kRepeatIntervals[] = {537, 333, 177, 88, 37};

// The engine that follows the undo and redo of enlargements that moved its
// clone source (one at a time: the program has one).
TStrokeEngine* gShiftEngine = nullptr;

// The points may come in either order. The + 1 keeps the larger coordinate inside the exclusive
// edge, so two equal points give a box of one pixel.
TRect Span(TPoint A, TPoint B) {
  return Rect(std::min(A.X, B.X), std::min(A.Y, B.Y), std::max(A.X, B.X) + 1, std::max(A.Y, B.Y) + 1);
}

}  // namespace

// A 3D tip gets spacing 0, which makes BrushMove stamp at each point of the line, and loses one
// percent of pressure per fade step. Flat tips space their stamps by the tip's longer side and
// fade faster the wider the spacing is.
void BrushSetStrokeRules(int TipW, int TipH, int Position, int Step, bool Fade, bool ThreeD,
                         TStrokeOptions& Options) {
  Options.Pressure = PressureFromPosition(Position);
  if (ThreeD) {
    Options.Spacing = 0;
    Options.FadeStep = Fade ? 1 : 0;
    return;
  }
  // Step counts tenths of the longer side: a 21 x 21 tip with Step 3 gives 6.3, so 6. With Fade
  // and Position 5 the fade step is then 6 x 7.77 / 5 = 9.3, so 9. The lower limit of 1 keeps the
  // fade working when the spacing rounds to 0.
  Options.Spacing = int(std::nearbyint(std::max(TipW, TipH) * Step / 10.0));
  // The slider starts at 1; a position of 0 would divide by nothing.
  Options.FadeStep =
      Fade ? std::max(int(std::nearbyint(Options.Spacing * 7.77 / std::max(Position, 1))), 1) : 0;
}

// Positions outside 1 to 9, including 0 and negative ones, mean full pressure.
int PressureFromPosition(int Position) {
  static constexpr int table[] = {3, 5, 7, 10, 15, 22, 33, 50, 70};
  return Position >= 1 && Position <= 9 ? table[Position - 1] : 100;
}

// The spacing grows somewhat faster than the size because each full ten adds a term: 25 gives 2 +
// 1 = 3, and 30 gives 3 + 1 + 1 = 5. Sizes below 10 give 0.
int SpacingFromSize(int Size) {
  int sum = 0;
  for (int k = 1; k <= Size / 10; ++k) sum += Size / (10 * k);
  return sum;
}

// AxisLock is 0 while undecided, 1 for a horizontal stroke and 2 for a vertical one. The first
// call decides by the longer distance, a tie going to horizontal, and later calls keep that choice
// until the caller sets it back to 0. From (10, 10) to (14, 17) the lock becomes 2 and X returns
// to 10. Mind the parameter order: LastY comes before LastX.
void LockStrokeAxis(int& AxisLock, int& X, int& Y, int LastY, int LastX) {
  if (AxisLock == 0) AxisLock = std::abs(X - LastX) < std::abs(Y - LastY) ? 2 : 1;
  if (AxisLock == 1) Y = LastY;
  else if (AxisLock == 2) X = LastX;
}

// To is appended to whatever LinePoints returns, so the list is never empty and ends exactly at
// the mouse point.
std::vector<TPoint> StrokeSegmentPoints(TPoint From, TPoint To) {
  std::vector<TPoint> pts = LinePoints(From.X, From.Y, To.X, To.Y);
  pts.push_back(To);
  return pts;
}

void SetStampHook(TStampHook Hook) { gStampHook = std::move(Hook); }

const std::string& NoCloneSourceMessage = GetTrDlgTool1;

// Forgetting the destination layer and the offset makes the next clone stroke measure a new offset
// from its own starting point. Serial 0 means that no source is set, and MouseDown then shows a
// message instead of painting.
void TStrokeEngine::SetCloneSource(uint64_t Serial, TPoint Point) {
  sourceSerial_ = Serial;
  sourcePoint_ = Point;
  destinationSerial_ = 0;
  cloneOffsetSet_ = false;
}

// The engine built last receives the shifts. The callback goes through the global pointer rather
// than capturing this engine, so the destructor can switch it off.
TStrokeEngine::TStrokeEngine(TStrokeHost& Host) : host_(Host) {
  gShiftEngine = this;
  OnShiftCloneSource = [](const TUndoExpandLayer& Item, bool Redo) {
    if (gShiftEngine) gShiftEngine->ShiftCloneSource(Item.GetShift(), Redo);
  };
}

TStrokeEngine::~TStrokeEngine() {
  // An engine that has been replaced by a newer one must leave the newer one's registration alone.
  if (gShiftEngine != this) return;
  gShiftEngine = nullptr;
  OnShiftCloneSource = nullptr;
}

// Undo moves the source back by the enlargement's shift and redo moves it forward again: with a
// shift of 20, X goes from 120 to 100 on undo and back to 120 on redo.
void TStrokeEngine::ShiftCloneSource(TPoint Shift, bool Redo) {
  const int k = Redo ? 1 : -1;
  sourcePoint_ = {sourcePoint_.X + k * Shift.X, sourcePoint_.Y + k * Shift.Y};
}

// Drawn by exclusive or: the same call again erases the cross.
void TStrokeEngine::DrawCloneCross(TPoint SourcePoint) { host_.XorCloneCross(sourceSerial_, SourcePoint); }

// Since drawing twice erases, crossShown_ guards against a second draw. The place is stored in
// crossPoint_ so that HideCross hits the same pixels even if the offset has changed since. Here
// strokeSource_ is an offset from the mouse, because fixed cloning has already returned.
void TStrokeEngine::ShowCross(TPoint P) {
  if (options_.Tool != TStrokeTool::Clone || options_.CloneFixed || crossShown_) return;
  crossPoint_ = {P.X + strokeSource_.X, P.Y + strokeSource_.Y};
  DrawCloneCross(crossPoint_);
  crossShown_ = true;
}

void TStrokeEngine::HideCross() {
  if (!crossShown_) return;
  crossShown_ = false;
  DrawCloneCross(crossPoint_);
}

// Enlarging the layer to the left or top moves its pixels by Shift, so points taken before it must
// move too. last_ is included because a Shift click draws its line from there.
void TStrokeEngine::FollowEnlargement(TPoint Shift, TPoint& P) {
  P = {P.X + Shift.X, P.Y + Shift.Y};
  last_ = {last_.X + Shift.X, last_.Y + Shift.Y};
  if (options_.Tool != TStrokeTool::Clone) return;
  if (sourceSerial_ == destinationSerial_) {
    // The source's pixels moved with the layer's.
    sourcePoint_ = {sourcePoint_.X + Shift.X, sourcePoint_.Y + Shift.Y};
    // In fixed mode strokeSource_ is a copy of the source point and has to be refreshed. The
    // running offset needs no change, since source and destination moved by the same amount.
    if (options_.CloneFixed) strokeSource_ = sourcePoint_;
    if (undo_) undo_->SetParam(upCloneSourceMoved, 1);
  } else if (!options_.CloneFixed) {
    // The source layer stayed where it was while the destination point moved, so the offset
    // shrinks: source 50 and point 30 give 20, and after a shift of 10 the point is 40 and the
    // offset 10, which still reads 50.
    cloneOffset_ = {cloneOffset_.X - Shift.X, cloneOffset_.Y - Shift.Y};
    strokeSource_ = cloneOffset_;
  }
}

// The refusals come before the undo step is pushed, so a false result leaves no empty step behind.
// True can also mean a clone preview, in which active_ is not set and no pixel is painted.
bool TStrokeEngine::MouseDown(const TStrokeOptions& Options, TPoint P, bool Shift, bool Right) {
  const TStrokeTool tool = Options.Tool;
  if (tool == TStrokeTool::Airbrush && active_) return false;
  const bool brushFamily = tool == TStrokeTool::Brush || tool == TStrokeTool::Eraser;
  if (brushFamily && Options.Tip.Empty()) return false;
  if (tool == TStrokeTool::PatternClone && !Given(Options.Pattern)) return false;
  TBitmap* image = host_.LayerImage();
  if (!Given(image)) return false;
  TBitmap* alpha = host_.LayerAlpha();
  if (!Given(alpha)) alpha = nullptr;

  // The clone source is looked up by its layer's serial number: a deleted
  // layer (or a closed document) is gone even when a new layer took its
  // memory.
  TBitmap* sourceImage = nullptr;
  TBitmap* sourceMask = nullptr;
  if (tool == TStrokeTool::Clone) {
    if (sourceSerial_ == 0 || !host_.FindLayer(sourceSerial_, sourceImage, sourceMask) || !Given(sourceImage)) {
      host_.ShowMessage(NoCloneSourceMessage);
      return false;
    }
    if (!Given(sourceMask)) sourceMask = nullptr;
    const uint64_t current = host_.CurrentLayerSerial();
    // An offset is tied to the layer it was measured on; painting on another layer starts a new
    // one.
    if (current != destinationSerial_) {
      cloneOffsetSet_ = false;
      destinationSerial_ = current;
    }
    if (Options.CloneFixed) {
      strokeSource_ = sourcePoint_;
    } else {
      // The offset is measured once and kept over later strokes, so separate strokes join into one
      // continuous copy. With the source at (100, 80) and a first click at (40, 50) it is (60,
      // 30); a later click at (45, 50) reads around (105, 80).
      if (!cloneOffsetSet_) {
        cloneOffset_ = {sourcePoint_.X - P.X, sourcePoint_.Y - P.Y};
        cloneOffsetSet_ = true;
      }
      strokeSource_ = cloneOffset_;
    }
    // The right button only moves the cross to show where the copy would come from: no undo step,
    // no saved planes and no stamps.
    if (Right) {
      options_ = Options;
      clonePreview_ = true;
      axisLock_ = 0;
      last_ = lastStamp_ = P;
      ShowCross(P);
      return true;
    }
    clonePreview_ = false;
  }

  // The stroke works on its own copy because FadeStep, ThreeD and Spacing may be adjusted below.
  // The pressure is held apart since it falls while the stroke fades.
  options_ = Options;
  pressure_ = Options.Pressure;
  // The planes the undo kind names: the eraser on a layer with alpha works
  // on the alpha alone; the other tools on the image, and on the alpha when
  // they draw on it.
  int kind = ukImage;
  const bool onAlpha = alpha != nullptr && Options.AlphaDraw && host_.DrawOnAlpha();
  target_ = image;
  targetAlpha_ = nullptr;
  switch (tool) {
    case TStrokeTool::Eraser:
      if (alpha != nullptr) {
        kind = ukAlphaOnly;
        target_ = alpha;
        color_ = clWhite;  // transparent
      } else if (image->Transparent()) {
        color_ = image->TransparentColor();
        pressure_ = 100;
        options_.FadeStep = 0;
      } else {
        color_ = Options.Background;
      }
      break;
    case TStrokeTool::Brush:
    case TStrokeTool::Smudge:
    case TStrokeTool::Airbrush:
    case TStrokeTool::Clone:
    case TStrokeTool::PatternClone:
      kind = onAlpha ? ukImageAndAlpha : ukImage;
      if (onAlpha) targetAlpha_ = alpha;
      // The two colour rules differ in order: with Rainbow on, the right button still sprays
      // rainbow colours with the airbrush, but paints the background colour with the other tools.
      if (tool == TStrokeTool::Airbrush)
        color_ = Options.Rainbow ? clNone : Right ? Options.Background : Options.Foreground;
      else
        color_ = Right ? Options.Background : Options.Rainbow ? clNone : Options.Foreground;
      break;
    default:
      color_ = Options.Foreground;
      break;
  }
  TBitmap* undoImage = kind == ukAlphaOnly ? nullptr : image;
  TBitmap* undoAlpha = kind == ukImage ? nullptr : alpha;
  undo_ = host_.PushNamedUndo(kind, undoImage, undoAlpha, Options.Caption);
  // An enlarged layer: the points are taken again in its new coordinates.
  if (const auto* expand = dynamic_cast<const TUndoExpandLayer*>(undo_); expand && expand->Expanded())
    FollowEnlargement(expand->GetShift(), P);
  // This has to follow the undo push, which may have enlarged the layer, and the choice of
  // target_, whose size limits the clip. It must also precede the first stamp, or the saved planes
  // would already contain paint.
  BeginStroke(undoImage, undoAlpha);
  active_ = true;
  stampCount_ = 0;
  axisLock_ = 0;

  if (brushFamily) {
    halfW_ = (options_.Tip.Width() - 1) / 2;
    halfH_ = (options_.Tip.Height() - 1) / 2;
    // A side of 1 or 2 pixels gives a half size of 0, too small for the 3D picture; such tips and
    // the eraser paint flat.
    if (tool == TStrokeTool::Eraser || halfW_ == 0 || halfH_ == 0) options_.ThreeD = false;
    // A Shift click joins the end of the previous brush or eraser stroke to P with a straight
    // line. last_ and lastStamp_ are deliberately not reset, so the spacing also carries on from
    // the old stroke. The dirty rectangle has to hold both ends.
    if (hasLastBrushPoint_ && Shift) {
      dirty_ = Rect(std::min(last_.X, P.X), std::min(last_.Y, P.Y), std::max(last_.X, P.X),
                    std::max(last_.Y, P.Y));
      BrushMove(P, false, true);
      return true;
    }
    hasLastBrushPoint_ = true;
    dirty_ = Rect(P.X, P.Y, P.X, P.Y);
    last_ = lastStamp_ = P;
    StampAt(P);
    Repaint(Rect(P.X - halfW_, P.Y - halfH_, P.X + halfW_ + 2, P.Y + halfH_ + 2));
    return true;
  }
  if (tool == TStrokeTool::Clone) {
    // Within one layer the stamps read the stroke's start, never its paint.
    const bool sameLayer = sourceSerial_ == destinationSerial_;
    sample_ = sameLayer ? &savedImage_ : sourceImage;
    // When the stroke writes the alpha too, its saved copy is read; otherwise the live alpha does
    // not change during the stroke and can be read directly.
    sampleMask_ = sameLayer ? (savedHasAlpha_ ? &savedAlpha_ : alpha) : sourceMask;
    options_.Spacing = options_.CloneFixed ? 0 : SpacingFromSize(options_.Radius);
  }
  if (tool == TStrokeTool::PatternClone) {
    // Fixed mode stamps the whole pattern picture centred on the mouse, so the half sizes come
    // from the picture and not from the radius.
    if (options_.CloneFixed) {
      halfW_ = (options_.Pattern->Width() - 1) / 2;
      halfH_ = (options_.Pattern->Height() - 1) / 2;
    } else {
      halfW_ = halfH_ = options_.Radius;
    }
    options_.Spacing = options_.CloneFixed ? 0 : SpacingFromSize(std::max(halfW_, halfH_));
    dirty_ = Rect(P.X, P.Y, P.X, P.Y);
    last_ = lastStamp_ = P;
    StampAt(P);
    Repaint(Rect(P.X - halfW_, P.Y - halfH_, P.X + halfW_ + 2, P.Y + halfH_ + 2));
    return true;
  }
  halfW_ = halfH_ = options_.Radius;
  dirty_ = Rect(P.X, P.Y, P.X, P.Y);
  last_ = lastStamp_ = P;
  // Smudging needs a direction, and at the click lastStamp_ equals P, so the first stamp waits for
  // a move.
  if (tool != TStrokeTool::Smudge) {
    StampAt(P);
    Repaint(Around(P, halfW_, halfH_));
  }
  ShowCross(P);
  return true;
}

void TStrokeEngine::StampAt(TPoint P) {
  if (gStampHook) gStampHook(options_.Tool, P);
  const TStrokeOptions& o = options_;
  switch (o.Tool) {
    case TStrokeTool::Brush:
    case TStrokeTool::Eraser:
      if (o.ThreeD)
        StampBitmap(o.Texture, &o.Tip, *target_, targetAlpha_, P.X - halfW_, P.Y - halfH_, clip_, pressure_);
      else
        StampColor(o.Tip, color_, *target_, targetAlpha_, P.X - halfW_, P.Y - halfH_, pressure_, clip_,
                   o.Texture.Empty() ? nullptr : &o.Texture);
      break;
    case TStrokeTool::Blur: BlurStamp(*target_, P.X, P.Y, o.Radius, pressure_, clip_); break;
    case TStrokeTool::Smudge:
      // The direction points from P back to the previous stamp, which is why callers update
      // lastStamp_ only after StampAt returns.
      SmudgeStamp(*target_, targetAlpha_, P.X, P.Y, o.Radius, pressure_, lastStamp_.X - P.X,
                  lastStamp_.Y - P.Y, clip_);
      break;
    case TStrokeTool::Airbrush:
      AirbrushStamp(*target_, targetAlpha_, P.X, P.Y, o.Radius, pressure_, color_, o.Dispersion, clip_);
      break;
    case TStrokeTool::Clone: {
      // The kernel wants an offset. In fixed mode it is worked out again for each stamp so that
      // the centre reads the source point wherever P is: source 100 and P 40 give 60, P 70 gives
      // 30.
      const TPoint d = o.CloneFixed ? TPoint{strokeSource_.X - P.X, strokeSource_.Y - P.Y} : strokeSource_;
      CloneStamp(*sample_, sampleMask_, *target_, targetAlpha_, P.X, P.Y, o.Radius, d.X, d.Y, pressure_, clip_,
                 o.ClonePrecise);
      break;
    }
    case TStrokeTool::PatternClone: {
      const TBitmap* mask = Given(o.PatternMask) ? o.PatternMask : nullptr;
      if (o.CloneFixed)
        StampBitmap(*o.Pattern, mask, *target_, targetAlpha_, P.X - halfW_, P.Y - halfH_, clip_, pressure_);
      else
        PatternStamp(*o.Pattern, mask, *target_, targetAlpha_, P.X, P.Y, halfW_, pressure_, clip_, o.ClonePrecise);
      break;
    }
    case TStrokeTool::ArtBrush:
      ArtBrushStamp(*target_, savedImage_, P.X, P.Y, o.Radius, pressure_, o.ArtMode, clip_, o.Foreground,
                    o.Background);
      break;
  }
}

// The saved copies of the planes the undo step covers (they keep their
// buffers between strokes), the stroke's clip, then the selection guard.
void TStrokeEngine::BeginStroke(const TBitmap* UndoImage, const TBitmap* UndoAlpha) {
  // The saved bitmaps may still hold an earlier stroke's pixels, so these flags, not their size,
  // tell which copies belong to this stroke.
  savedHasImage_ = UndoImage != nullptr;
  savedHasAlpha_ = UndoAlpha != nullptr;
  if (savedHasImage_) savedImage_.Assign(*UndoImage);
  if (savedHasAlpha_) savedAlpha_.Assign(*UndoAlpha);
  TRect clip = host_.OperationRect();
  IntersectRect(clip_, clip, Rect(0, 0, target_->Width(), target_->Height()));
  PrepareSelectionGuard();
}

void TStrokeEngine::PrepareSelectionGuard() { host_.PrepareSelectionGuard(); }

// LastPoint := P, and the dirty rectangle grows to hold it.
void TStrokeEngine::AdvanceStrokePoint(TPoint P) {
  last_ = P;
  // dirty_ holds the mouse points alone, with Right and Bottom inclusive; MouseUp adds the last
  // pixel and the reach of the stamps.
  dirty_ = Rect(std::min(dirty_.Left, P.X), std::min(dirty_.Top, P.Y), std::max(dirty_.Right, P.X),
                std::max(dirty_.Bottom, P.Y));
}

void TStrokeEngine::Repaint(TRect R) {
  // The kernels know only the clip rectangle, so paint also lands on unselected pixels inside it
  // and is taken back here. R must therefore cover all pixels stamped since the last call, or
  // paint would stay outside the selection.
  if (const TBitmap* guard = host_.SelectionGuardMask()) {
    if (target_ != nullptr) {
      // The saved alpha is the right copy only when the eraser works on the alpha alone, the case
      // in which no image was saved.
      const TBitmap& saved = target_ == host_.LayerAlpha() && !savedHasImage_ ? savedAlpha_ : savedImage_;
      RestoreOutside(*target_, saved, *guard, R);
    }
    if (targetAlpha_ != nullptr && savedHasAlpha_) RestoreOutside(*targetAlpha_, savedAlpha_, *guard, R);
  }
  host_.RepaintLayerRect(R);
}

// A stroke faded down to zero pressure stays active but paints no more. The line of a Shift click
// is never locked to an axis, since its direction is the user's choice.
void TStrokeEngine::BrushMove(TPoint P, bool Shift, bool FromShiftClick) {
  if (!active_ || pressure_ <= 0) return;
  if (P == last_) return;
  if (!FromShiftClick && Shift) LockStrokeAxis(axisLock_, P.X, P.Y, last_.Y, last_.X);
  for (const TPoint q : StrokeSegmentPoints(last_, P)) {
    if (options_.Spacing > 0 && WithinSpacing(q, lastStamp_, options_.Spacing)) continue;
    StampAt(q);
    lastStamp_ = q;
    // The pressure drops after each third stamp counted here; the stamp of the click itself is not
    // counted. With pressure 15 and a fade step of 9, the first three stamps of the move use 15
    // and the next three use 6.
    if (++stampCount_ % 3 == 0) pressure_ -= options_.FadeStep;
  }
  // The box is built from the old last_, so AdvanceStrokePoint has to come after the repaint.
  TRect r = Rect(std::min(last_.X, P.X), std::min(last_.Y, P.Y), std::max(last_.X, P.X) + 1,
                 std::max(last_.Y, P.Y) + 1);
  InflateRect(r, halfW_ + 2, halfH_ + 2);
  Repaint(r);
  AdvanceStrokePoint(P);
}

// The guard's edge softened over the stroke: the selected area grown by one
// pixel and its stair steps antialiased (runs up to 33), then the saved
// pixels put back through that softer mask.
void TStrokeEngine::FinishSelectionGuard(TRect Dirty) {
  const TBitmap* guard = host_.SelectionGuardMask();
  if (guard == nullptr || !host_.SmoothSelectionEdge() || target_ == nullptr) return;
  TRect r = Dirty;  // the stroke's undo rectangle
  InflateRect(r, 2, 2);
  if (!IntersectRect(r, r, Rect(0, 0, std::min(guard->Width(), target_->Width()),
                                std::min(guard->Height(), target_->Height()))))
    return;
  // A copy of the restore mask (255 selected) over r: the selected area
  // grows by one pixel (the step that turns pixels beside a 255 into 255),
  // then the ramps beside the black steps fade the edge's inside.
  const int w = r.Width(), h = r.Height();
  // sel has its own origin at r's top-left corner: guard and layer rows are read at r.Top + y, sel
  // at y. Working on a copy leaves the host's guard mask hard for later strokes.
  TBitmap sel(w, h, TPixelFormat::pf24bit);
  for (int y = 0; y < h; ++y)
    std::copy_n(guard->ScanLine(r.Top + y) + size_t(r.Left) * 3, size_t(w) * 3, sel.ScanLine(y));
  const TRect all = Rect(0, 0, w, h);
  ShrinkMaskStep(sel, all);
  AntialiasMaskStairs(sel, all, 33);
  // Repaint has already restored the pixels outside the hard edge, so what changes here is the
  // paint just inside it, mixed with the old pixels according to the ramp.
  const auto putBack = [&](TBitmap& live, const TBitmap& saved) {
    for (int y = 0; y < h; ++y) {
      auto* d = reinterpret_cast<TPixel24*>(live.ScanLine(r.Top + y)) + r.Left;
      const auto* s = reinterpret_cast<const TPixel24*>(saved.ScanLine(r.Top + y)) + r.Left;
      const uint8_t* m = sel.ScanLine(y);
      for (int x = 0; x < w; ++x) {
        const uint8_t keep = m[size_t(x) * 3];
        if (keep != 255) BlendPixelMasked(d[x], s[x], keep);
      }
    }
  };
  const TBitmap& saved = target_ == host_.LayerAlpha() && !savedHasImage_ ? savedAlpha_ : savedImage_;
  if (saved.Width() >= r.Right && saved.Height() >= r.Bottom) putBack(*target_, saved);
  if (targetAlpha_ != nullptr && savedHasAlpha_ && savedAlpha_.Width() >= r.Right && savedAlpha_.Height() >= r.Bottom)
    putBack(*targetAlpha_, savedAlpha_);
  host_.RepaintLayerRect(r);
}

// The clone stamp's move: the cross follows the mouse, and during a stroke
// the stamps fill the segment.
void TStrokeEngine::CloneMove(TPoint P, bool Shift) {
  if (P == last_) return;
  if (Shift) LockStrokeAxis(axisLock_, P.X, P.Y, last_.Y, last_.X);
  // The cross has to go before any repaint: if the pixels under it were redrawn first, the second
  // exclusive or would draw a cross instead of erasing one.
  HideCross();
  if (active_) {
    for (const TPoint q : StrokeSegmentPoints(last_, P)) {
      if (WithinSpacing(q, lastStamp_, options_.Spacing)) continue;
      StampAt(q);
      lastStamp_ = q;
    }
    TRect r = Span(last_, P);
    InflateRect(r, halfW_ + 1, halfH_ + 1);
    Repaint(r);
    AdvanceStrokePoint(P);
  } else {
    last_ = P;
  }
  ShowCross(P);
}

void TStrokeEngine::MouseMove(TPoint P, bool Shift) {
  // This test comes first because a preview runs with active_ false and would otherwise be
  // dropped.
  if (clonePreview_) {
    CloneMove(P, Shift);
    return;
  }
  if (!active_) return;
  switch (options_.Tool) {
    case TStrokeTool::Brush:
    case TStrokeTool::Eraser: BrushMove(P, Shift, false); return;
    case TStrokeTool::Blur:
      if (P == last_) return;
      // Blur stamps once per mouse event, at P alone, without filling the segment.
      StampAt(P);
      Repaint(Around(P, halfW_, halfH_));
      AdvanceStrokePoint(P);
      return;
    case TStrokeTool::Smudge: {
      if (P == last_) return;
      // Every point of the line is stamped, without spacing, so each stamp drags pixels from the
      // point just before it.
      for (const TPoint q : StrokeSegmentPoints(last_, P)) {
        StampAt(q);
        lastStamp_ = q;
      }
      TRect r = Rect(std::min(last_.X, P.X), std::min(last_.Y, P.Y), std::max(last_.X, P.X) + 1,
                     std::max(last_.Y, P.Y) + 1);
      InflateRect(r, halfW_ + 1, halfH_ + 1);
      Repaint(r);
      AdvanceStrokePoint(P);
      return;
    }
    case TStrokeTool::Airbrush:
      if (Shift) LockStrokeAxis(axisLock_, P.X, P.Y, last_.Y, last_.X);
      StampAt(P);  // also on the same point: spraying goes on
      Repaint(Around(P, halfW_, halfH_));
      AdvanceStrokePoint(P);
      return;
    case TStrokeTool::Clone: CloneMove(P, Shift); return;
    case TStrokeTool::PatternClone: {
      if (P == last_) return;
      if (Shift) LockStrokeAxis(axisLock_, P.X, P.Y, last_.Y, last_.X);
      for (const TPoint q : StrokeSegmentPoints(last_, P)) {
        if (WithinSpacing(q, lastStamp_, options_.Spacing)) continue;
        StampAt(q);
        lastStamp_ = q;
      }
      TRect r = Span(last_, P);
      InflateRect(r, halfW_ + 2, halfH_ + 2);
      Repaint(r);
      AdvanceStrokePoint(P);
      return;
    }
    case TStrokeTool::ArtBrush:
      // The distance counts from the last stamp, not the last mouse point, so many small moves
      // still add up to a new stamp. Skipped moves leave last_ and the dirty rectangle unchanged.
      if (WithinSpacing(P, lastStamp_, options_.Spacing)) return;
      StampAt(P);
      Repaint(Around(P, halfW_, halfH_));
      AdvanceStrokePoint(P);
      lastStamp_ = P;
      return;
  }
}

void TStrokeEngine::MouseUp() {
  if (options_.Tool == TStrokeTool::Airbrush) StopRepeat();
  HideCross();
  clonePreview_ = false;
  if (!active_) return;
  active_ = false;
  const bool brushFamily = options_.Tool == TStrokeTool::Brush || options_.Tool == TStrokeTool::Eraser ||
                           options_.Tool == TStrokeTool::PatternClone;
  // Adds the inclusive edge, then the reach of the stamps. A single click at (50, 50) with radius
  // 10 gives (50, 50, 51, 51), and after growing by 11 (39, 39, 62, 62), which is then cut to the
  // clip.
  TRect r = Rect(dirty_.Left, dirty_.Top, dirty_.Right + 1, dirty_.Bottom + 1);
  if (brushFamily) InflateRect(r, halfW_ + 2, halfH_ + 2);
  else InflateRect(r, options_.Radius + 1, options_.Radius + 1);
  IntersectRect(r, r, clip_);
  // The softening needs target_ and the saved planes, so it runs before the pointers are cleared,
  // and before the region goes to the undo step because it still changes pixels.
  if (options_.Tool != TStrokeTool::Blur) FinishSelectionGuard(r);
  if (undo_ != nullptr)
    undo_->CaptureRegion(savedHasImage_ ? &savedImage_ : nullptr, savedHasAlpha_ ? &savedAlpha_ : nullptr, r);
  undo_ = nullptr;
  // These point at bitmaps of the layers or at the saved copies; clearing them keeps a later call
  // from reaching a layer that may be gone by then.
  target_ = targetAlpha_ = nullptr;
  sample_ = sampleMask_ = nullptr;
  host_.EndOperation();
}

// Position supplies the current mouse point and returns false when there is none to paint at. The
// timer is created at the first use and kept; starting again resets the count and the first,
// longest wait.
void TStrokeEngine::StartRepeat(std::function<bool(TPoint&)> Position) {
  repeatPosition_ = std::move(Position);
  repeatCount_ = 0;
  if (!timer_) {
    timer_ = std::make_unique<TClockTimer>();
    QObject::connect(timer_.get(), &TClockTimer::OnTimer, timer_.get(), [this] {
      // An exception must not escape from a slot into Qt's event loop, so it ends here as a
      // warning.
      try {
        RepeatTimerTick();
      } catch (const std::exception& e) {
        qWarning("Painting failed: %s", e.what());
      }
    });
  }
  timer_->Stop();
  timer_->Start(kRepeatIntervals[0]);
}

void TStrokeEngine::StopRepeat() {
  repeatPosition_ = nullptr;
  if (timer_) timer_->Stop();
}

void TStrokeEngine::RepeatTimerTick() {
  if (!repeatPosition_) return;
  // With neither the left nor the right button down, the tick neither paints nor counts.
  if (!(InputState().Buttons() & (Qt::LeftButton | Qt::RightButton))) return;
  ++repeatCount_;
  TPoint p;
  if (!repeatPosition_(p)) return;
  // Goes through the normal move path, where the airbrush sprays again even if the mouse has not
  // moved.
  MouseMove(p, IsShiftDown());
  if (timer_) timer_->Start(kRepeatIntervals[std::min(repeatCount_, 4)]);
}
