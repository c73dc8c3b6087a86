// TMySlider: a slider with several thumbs on one scale, each with its own
// frame and fill colour (the black, grey and white points of the levels
// dialogs). Thumbs are triangles pointing at a thin raised bar; they move by
// dragging, by the keyboard (the current thumb) or by program.
#pragma once

#include <QWidget>
#include <vector>

#include "platform/core/Types.h"

enum TBarPosition { bpTopLeft, bpBottomRight, bpCenter };
enum TSliderOrientation { soHorizontal, soVertical };
enum TChangeMode { cmProperty, cmMouse, cmKey };

struct TSliderThumb {
  int Value = 0;
  TColor FrameColor = clBlack;
  TColor FillColor = clWhite;
};

class TMySlider : public QWidget {
  Q_OBJECT
 public:
  static constexpr int BarThickness = 3;

  // 150 x 12, range 0..100, no thumbs.
  explicit TMySlider(QWidget* parent = nullptr);

  int AddThumb(int Value, TColor FrameColor, TColor FillColor);
  int ThumbCount() const { return static_cast<int>(thumbs_.size()); }
  // 0 for an index out of range.
  int GetThumbValue(int Index) const;
  // Moves a thumb by program: ChangeThumbValue with mode cmProperty.
  void SetThumbValue(int Index, int Value);
  int CurrentThumb() const { return current_; }
  void SetCurrentThumb(int Index);
  // The before-change signal, neighbours (NoCross), Min..Max; when the value
  // differs: stored, the thumb made current, repainted, then OnChange with
  // the pending mode, which goes back to cmProperty.
  void ChangeThumbValue(int Index, int Value);

  int CursorSize() const { return cursorSize_; }
  // Clamped to 4..20.
  void SetCursorSize(int value);
  int Min() const { return min_; }
  // Only below Max: values under the new Min rise to it, without OnChange.
  void SetMin(int value);
  int Max() const { return max_; }
  // Only above Min: values over the new Max drop to it, without OnChange.
  void SetMax(int value);
  int PageSize() const { return pageSize_; }
  void SetPageSize(int value) { pageSize_ = value; }
  bool DrawBar() const { return drawBar_; }
  void SetDrawBar(bool value);
  TBarPosition BarPosition() const { return barPosition_; }
  void SetBarPosition(TBarPosition value);
  TSliderOrientation Orientation() const { return orientation_; }
  // Also resizes: 150 along the axis, 3 + CursorSize + 1 across.
  void SetOrientation(TSliderOrientation value);
  // A thumb stays between its neighbours' values (equal allowed).
  bool NoCross() const { return noCross_; }
  void SetNoCross(bool value) { noCross_ = value; }

  // Geometry: the thumb's point for a value (along the axis) and the value
  // at a point along the axis. A slider too short for its thumbs puts
  // every value at CursorSize and reads every point as Min.
  int PositionOfValue(int value) const;
  int ValueAtPosition(int position) const;
  // The thumb's tip and its hit square.
  QPoint ThumbPoint(int Index) const;
  QRect ThumbHitRect(int Index) const;
  // The thumb under a point or -1; the scan direction alternates at every
  // call, for all sliders, so repeated presses reach stacked thumbs.
  int ThumbAt(QPoint p) const;
  int DraggedThumb() const { return dragged_; }

 signals:
  void OnChange(int Index, TChangeMode Mode);
  // May change the value about to be set. Connect directly.
  void OnBeforeChange(int Index, int& Value);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  int Length() const { return orientation_ == soHorizontal ? width() : height(); }
  int AcrossOffset() const { return drawBar_ && barPosition_ == bpTopLeft ? BarThickness : 0; }
  int cursorSize_ = 8;
  TBarPosition barPosition_ = bpTopLeft;
  TSliderOrientation orientation_ = soHorizontal;
  int dragged_ = -1;
  int min_ = 0;
  int max_ = 100;
  bool drawBar_ = true;
  int pageSize_ = 8;
  std::vector<TSliderThumb> thumbs_;
  bool noCross_ = true;
  int current_ = -1;
  TChangeMode pending_ = cmProperty;
};
