/*
 * Answers which keys and buttons are down and where the pointer is, through one replaceable
 * TInputState. InputState() gives the installed object or, when none is set, a lazily built one
 * that asks Qt. Caps Lock and the space bar have no such query, so an event filter on the
 * application object tracks them from key events. The ShiftStateOf functions fold Qt flags into
 * the bit set the handlers use.
 */
#include "platform/ui/InputState.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QWidget>

namespace {

// Follows Caps Lock and the space bar from the key events the application
// receives.
class TCapsLockWatch : public QObject {
 public:
  // A press that switches the toggle off still counts as on until the key comes up, because held_
  // is set meanwhile.
  bool On() const { return on_ || held_; }
  bool SpaceHeld() const { return space_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    // The release of a key let go in another application is not delivered here, so the space bar
    // would otherwise stay held.
    if (type == QEvent::ApplicationDeactivate) space_ = false;
    if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
      const auto* key = static_cast<const QKeyEvent*>(event);
      const bool press = type == QEvent::KeyPress;
      // Auto-repeat can send releases while the key is still down; ignoring them keeps space_ true
      // until the real one.
      if (key->key() == Qt::Key_Space && (press || !key->isAutoRepeat())) space_ = press;
      if (key->key() == Qt::Key_CapsLock) {
        if (press && !key->isAutoRepeat()) on_ = !on_;
        held_ = press;
      }
      // On X11 the native modifiers are the X state mask, whose lock bit
      // (LockMask, 2) tells the toggle exactly, before this key's effect.
      if (QGuiApplication::platformName() == QLatin1String("xcb") && key->key() != Qt::Key_CapsLock)
        on_ = (key->nativeModifiers() & 2u) != 0;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  bool on_ = false;
  bool held_ = false;
  bool space_ = false;
};

class TRealInputState : public TInputState {
 public:
  Qt::KeyboardModifiers Modifiers() const override { return QGuiApplication::queryKeyboardModifiers(); }
  Qt::MouseButtons Buttons() const override { return QGuiApplication::mouseButtons(); }
  bool CapsLockOn() const override {
    Watch();
    return watch_ && watch_->On();
  }
  QPoint CursorPos() const override { return QCursor::pos(); }
  bool SpaceHeld() const override {
    Watch();
    return watch_ && watch_->SpaceHeld();
  }

 private:
  // Installed on first use; the application object owns and frees it.
  void Watch() const {
    // Before the application object exists nothing is installed and both queries answer false; a
    // later call tries again.
    if (watch_ || !QCoreApplication::instance()) return;
    watch_ = new TCapsLockWatch;
    watch_->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(watch_);
    // The application object deletes the watch as its child, so the pointer is cleared here and a
    // next application object gets a new watch.
    QObject::connect(watch_, &QObject::destroyed, [this] { watch_ = nullptr; });
  }
  mutable TCapsLockWatch* watch_ = nullptr;
};

TRealInputState& RealState() {
  static TRealInputState state;
  return state;
}

const TInputState* current = nullptr;

}  // namespace

TShiftState ShiftStateOf(Qt::KeyboardModifiers Modifiers, Qt::MouseButtons Buttons) {
  TShiftState s = 0;
  if (Modifiers & Qt::ShiftModifier) s |= ssShift;
  if (Modifiers & Qt::AltModifier) s |= ssAlt;
  if (Modifiers & Qt::ControlModifier) s |= ssCtrl;
  if (Buttons & Qt::LeftButton) s |= ssLeft;
  if (Buttons & Qt::RightButton) s |= ssRight;
  if (Buttons & Qt::MiddleButton) s |= ssMiddle;
  return s;
}

TShiftState ShiftStateOf(const QInputEvent& Event) {
  Qt::MouseButtons buttons = Qt::NoButton;
  if (const auto* mouse = dynamic_cast<const QMouseEvent*>(&Event)) buttons = mouse->buttons();
  TShiftState s = ShiftStateOf(Event.modifiers(), buttons);
  if (const auto* key = dynamic_cast<const QKeyEvent*>(&Event); key && key->key() == Qt::Key_Shift) {
    if (Event.type() == QEvent::KeyPress)
      s |= ssShift;
    else
      s &= ~ssShift;
  }
  if (Event.type() == QEvent::MouseButtonDblClick) s |= ssDouble;
  return s;
}

const TInputState& InputState() { return current ? *current : RealState(); }

// Returning the previous state lets nested fakes undo one another, provided they are destroyed in
// reverse order.
const TInputState* SetInputState(const TInputState* State) {
  const TInputState* previous = current;
  current = State;
  return previous;
}

QPoint CursorPosIn(const QWidget* Widget) { return Widget->mapFromGlobal(InputState().CursorPos()); }

void TFakeInputState::SetCursorPosIn(const QWidget* Widget, QPoint p) { pos_ = Widget->mapToGlobal(p); }
