// The state of the keyboard and the mouse read outside an input event: the
// Shift, Ctrl and Alt keys, Caps Lock, the mouse buttons and the pointer's
// screen position. Code that needs them asks InputState(), so tests install
// a fake and drive it by hand. The shift-state vocabulary of the mouse and
// key handlers (TShiftState, TMouseButton) lives here too.
#pragma once

#include <QPoint>
#include <Qt>

class QInputEvent;
class QWidget;

// Keys and buttons held during an event, as one bit set.
using TShiftState = unsigned;
constexpr TShiftState ssShift = 1;
constexpr TShiftState ssAlt = 2;
constexpr TShiftState ssCtrl = 4;
constexpr TShiftState ssLeft = 8;
constexpr TShiftState ssRight = 16;
constexpr TShiftState ssMiddle = 32;
constexpr TShiftState ssDouble = 64;

enum TMouseButton { mbLeft, mbRight, mbMiddle };

// The shift state of Qt modifiers and buttons.
TShiftState ShiftStateOf(Qt::KeyboardModifiers Modifiers, Qt::MouseButtons Buttons = Qt::NoButton);
// The shift state of a key or mouse event. For the press of Shift itself
// Shift counts as held, for its release as up, whatever the platform puts in
// the event's modifiers.
TShiftState ShiftStateOf(const QInputEvent& Event);

class TInputState {
 public:
  virtual ~TInputState() = default;
  virtual Qt::KeyboardModifiers Modifiers() const = 0;
  virtual Qt::MouseButtons Buttons() const = 0;
  // Caps Lock toggled on or held down.
  virtual bool CapsLockOn() const = 0;
  // The pointer in screen coordinates.
  virtual QPoint CursorPos() const = 0;
  // The space bar is held (it has no modifier flag: the real state follows
  // the key events, and forgets it when the application loses the focus).
  virtual bool SpaceHeld() const { return false; }
};

// The state in use: the real keyboard and mouse unless a test installed
// another. The real one asks Qt for the modifiers, buttons and pointer; Qt
// has no call for Caps Lock, so it follows the key events the application
// receives (the X lock bit of their native modifiers where the platform
// gives it, else the presses of Caps Lock itself).
const TInputState& InputState();
// Installs a state; nullptr restores the real one. Answers the previous one.
const TInputState* SetInputState(const TInputState* State);
// The pointer in Widget's coordinates.
QPoint CursorPosIn(const QWidget* Widget);
// Shift held now.
inline bool IsShiftDown() { return InputState().Modifiers().testFlag(Qt::ShiftModifier); }
// Caps Lock toggled on or held down now.
inline bool IsCapsLockOn() { return InputState().CapsLockOn(); }
// The unit step of an arrow key (Qt key code) in DX, DY; false, and both 0,
// for any other key.
inline bool ArrowKeyStep(int Key, int& DX, int& DY) {
  DX = Key == Qt::Key_Left ? -1 : Key == Qt::Key_Right ? 1 : 0;
  DY = Key == Qt::Key_Up ? -1 : Key == Qt::Key_Down ? 1 : 0;
  return DX != 0 || DY != 0;
}

// A state that changes only when told (tests), installed for its lifetime.
class TFakeInputState : public TInputState {
 public:
  TFakeInputState() : previous_(SetInputState(this)) {}
  ~TFakeInputState() override { SetInputState(previous_); }
  TFakeInputState(const TFakeInputState&) = delete;
  TFakeInputState& operator=(const TFakeInputState&) = delete;

  Qt::KeyboardModifiers Modifiers() const override { return modifiers_; }
  Qt::MouseButtons Buttons() const override { return buttons_; }
  bool CapsLockOn() const override { return capsLock_; }
  QPoint CursorPos() const override { return pos_; }
  bool SpaceHeld() const override { return space_; }

  void SetModifiers(Qt::KeyboardModifiers m) { modifiers_ = m; }
  void SetButtons(Qt::MouseButtons b) { buttons_ = b; }
  void SetCapsLock(bool on) { capsLock_ = on; }
  void SetCursorPos(QPoint p) { pos_ = p; }
  void SetSpaceHeld(bool held) { space_ = held; }
  // The pointer at a point of Widget's coordinates.
  void SetCursorPosIn(const QWidget* Widget, QPoint p);

 private:
  const TInputState* previous_;
  Qt::KeyboardModifiers modifiers_ = Qt::NoModifier;
  Qt::MouseButtons buttons_ = Qt::NoButton;
  bool capsLock_ = false;
  bool space_ = false;
  QPoint pos_{-10000, -10000};
};
