/*
 * Independent helpers for widgets, most of which accept a null object and then do nothing. State
 * lives in three places: tags in a dynamic property of the object itself, the beep handler in one
 * process-wide function, and the re-open time in each guard.
 */
#include "platform/ui/ControlUtils.h"

#include <QAbstractSlider>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <chrono>
#include <thread>

#include "platform/core/Clock.h"

namespace {

constexpr const char* kTagProperty = "Tag";

std::function<void()>& BeepHandler() {
  static std::function<void()> handler;
  return handler;
}

}  // namespace

void SetTag(QObject* object, int tag) {
  if (object) object->setProperty(kTagProperty, tag);
}

int GetTag(const QObject* object) {
  if (!object) return 0;
  const QVariant v = object->property(kTagProperty);
  return v.typeId() == QMetaType::Int ? v.toInt() : 0;
}

void SetTagObject(QObject* object, QObject* tag) {
  // Shares the property with the int tag, so setting either kind replaces the other.
  if (object) object->setProperty(kTagProperty, QVariant::fromValue(QPointer<QObject>(tag)));
}

QObject* GetTagObject(const QObject* object) {
  if (!object) return nullptr;
  const QVariant v = object->property(kTagProperty);
  return v.canConvert<QPointer<QObject>>() ? v.value<QPointer<QObject>>().data() : nullptr;
}

void MessageBeep() {
  if (BeepHandler()) BeepHandler()();
  else QApplication::beep();
}

std::function<void()> SetBeepHandler(std::function<void()> handler) {
  // The old handler is moved out before the new one takes its place.
  std::function<void()> previous = std::move(BeepHandler());
  BeepHandler() = std::move(handler);
  return previous;
}

bool TReopenGuard::CanOpen() const {
  // Without noted_, a clock still below 300 would block the very first opening. After a Note at
  // 1000, opening is possible again from 1300.
  return !noted_ || ClockMilliseconds() - lastMs_ >= DelayMs;
}

void TReopenGuard::Note() {
  noted_ = true;
  lastMs_ = ClockMilliseconds();
}

void BusyWaitMs(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void SetPlainLabelText(QLabel* label, const QString& text) {
  if (!label) return;
  // Set before the text, so that the new text is never interpreted as HTML.
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
}

QString PlainToolTip(const QString& text) {
  // Escaping alone would show the entities, since Qt would then see plain text; the span makes it
  // rich text, and its style keeps spaces and line breaks.
  if (text.isEmpty() || !Qt::mightBeRichText(text)) return text;
  return QStringLiteral("<span style=\"white-space: pre\">") + text.toHtmlEscaped() +
         QStringLiteral("</span>");
}

void SetPlainToolTip(QWidget* widget, const QString& text) {
  if (widget) widget->setToolTip(PlainToolTip(text));
}

TTrackBarRelease::TTrackBarRelease(QAbstractSlider* slider) : QObject(slider) {
  // The slider must not be null; as its parent it also deletes this filter.
  slider->installEventFilter(this);
}

// Only observes: events go on to the slider, which handles the release after Released has been
// emitted.
bool TTrackBarRelease::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease) {
    if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) emit Released();
  } else if (event->type() == QEvent::KeyRelease) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // A held key sends repeated releases; only the real one marks the end of the move.
    if (!key->isAutoRepeat()) {
      switch (key->key()) {
        case Qt::Key_Left: case Qt::Key_Right: case Qt::Key_Up: case Qt::Key_Down:
        case Qt::Key_PageUp: case Qt::Key_PageDown: case Qt::Key_Home: case Qt::Key_End:
          emit Released();
          break;
        default:
          break;
      }
    }
  }
  return QObject::eventFilter(watched, event);
}
