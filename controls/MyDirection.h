// TDirectionEdit: picks a direction among ItemCount points set evenly on a
// circle, point 0 at the top and the others clockwise (light, wind and relief
// directions of the filter dialogs). With Symmetry the opposite point lights
// up too, for effects that act along an axis.
//
// Geometry, with r = ItemRadius: the circle radius is
// R = min((Width - 1) div 2 - r, (Height - 1) div 2 - r), its centre
// (R + r, R + r). Point i lies at the angle pi/2 - i x 2 pi / ItemCount,
// rounded to whole pixels; its square reaches r pixels on each side of it
// (right and bottom exclusive at + r + 1).
#pragma once

#include <QWidget>

#include "platform/core/Types.h"

class TBitmap;

class TDirectionEdit : public QWidget {
  Q_OBJECT
 public:
  // 54 x 54, 8 points, radius 6, Direction 0, red; takes the tab focus.
  explicit TDirectionEdit(QWidget* parent = nullptr);

  int Direction() const { return direction_; }
  // Only in 0..ItemCount - 1 and when different: OnChange, repaint.
  void SetDirection(int value);
  int ItemCount() const { return itemCount_; }
  // Only in 3..33 and when different: Direction goes back to 0 (with its
  // OnChange) and Symmetry is cleared.
  void SetItemCount(int value);
  int ItemRadius() const { return itemRadius_; }
  // Only in 3..20.
  void SetItemRadius(int value);
  TColor ActiveColor() const { return activeColor_; }
  void SetActiveColor(TColor value);
  bool Symmetry() const { return symmetry_; }
  // Switched on only while ItemCount is a multiple of 4, so that the
  // opposite point exists and the axis is one of the circle's own.
  void SetSymmetry(bool value);

  // Direction x 360 / ItemCount and Direction x 2 pi / ItemCount.
  double AngleDegree() const;
  double AngleRadian() const;

  // The circle radius R (see above).
  int CircleRadius() const;
  // Point i on the circle and its square.
  TPoint ItemCenter(int index) const;
  TRect ItemRect(int index) const;
  // The first item whose square holds p, or -1.
  int ItemAt(TPoint p) const;
  // Direction, and with Symmetry the point opposite it.
  bool IsItemActive(int index) const;

  // Paints the control into a 24-bit bitmap of its size, background
  // included (what the screen shows).
  void PaintTo(TBitmap& bitmap) const;

 signals:
  void OnChange();
  // A left press and release within the control.
  void OnClick();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  int itemCount_ = 8;
  int direction_ = 0;
  int itemRadius_ = 6;
  TColor activeColor_ = clRed;
  bool symmetry_ = false;
  bool clicked_ = false;
};
