// TPrevNextButton, a single arrow button: the drop button of the spin edits,
// the colour edit and the special edit, and a stand-alone button in some
// panels. It shows one arrow of an inner two-arrow TMyUpDown, placed so that
// the other arrow lies outside the button.
#pragma once

#include <QPointer>
#include <QWidget>

class QTimer;

enum TClickMode { cmUp, cmDown, cmMulti };
enum TPNStyle { stDown, stUp, stLeft, stRight };
enum TUDBtnType { btNext, btPrev };  // up or right arrow / down or left arrow
enum TUDOrientation { udVertical, udHorizontal };

// Two arrow buttons side by side (udHorizontal: left btPrev, right btNext)
// or stacked (udVertical: top btNext, bottom btPrev); the first half has
// half the size rounded down. OnClick fires by ClickMode:
//  - cmUp: when the left button is released over the visible part of the
//    up-down, for the half that was pressed;
//  - cmDown: at the press, after the pressed look has been painted and a
//    pause of 100 ms;
//  - cmMulti: at the press, then repeated while the button is held over the
//    pressed half (first after 400 ms, then every 100 ms).
class TMyUpDown : public QWidget {
  Q_OBJECT
 public:
  static constexpr int RepeatDelayMs = 400;
  static constexpr int RepeatIntervalMs = 100;
  static constexpr int DownPauseMs = 100;

  explicit TMyUpDown(QWidget* parent = nullptr);

  TClickMode ClickMode() const { return clickMode_; }
  void SetClickMode(TClickMode value) { clickMode_ = value; }
  TUDOrientation Orientation() const { return orientation_; }
  void SetOrientation(TUDOrientation value);

  // The rectangle of a half in the up-down's coordinates.
  QRect ButtonRect(TUDBtnType button) const;
  // The half that is held down, or -1.
  int PressedButton() const { return pressed_; }
  // The part inside the parent's bounds: what the user sees of it.
  QRect VisibleRect() const;

 signals:
  void OnClick(TUDBtnType Button);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  int ButtonAt(QPoint p) const;
  bool OverPressed(QPoint p) const;
  void Repeat();
  TClickMode clickMode_ = cmUp;
  TUDOrientation orientation_ = udVertical;
  int pressed_ = -1;    // the half held down
  bool over_ = false;   // the pointer is over it
  QTimer* repeat_;
};

class TPrevNextButton : public QWidget {
  Q_OBJECT
 public:
  // A square of the system's scroll-arrow width, Style stDown.
  explicit TPrevNextButton(QWidget* parent = nullptr);

  TPNStyle Style() const { return style_; }
  void SetStyle(TPNStyle value);
  TClickMode ClickMode() const { return upDown_->ClickMode(); }
  void SetClickMode(TClickMode value) { upDown_->SetClickMode(value); }
  TMyUpDown* UpDown() const { return upDown_; }

 signals:
  void OnClick();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void LayoutUpDown();
  TPNStyle style_ = stDown;
  TMyUpDown* upDown_;
};
