// Small pieces of the toolkit's behaviour that Qt lacks or does differently,
// shared by every form and control: the Tag of a component, the system
// beep, the re-open guard of drop-downs, the press pause of arrow buttons,
// plain-text labels and hints, and trackbar releases.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>

class QAbstractSlider;
class QLabel;
class QWidget;

// ---- Tag -----------------------------------------------------------------
// A component's Tag is the dynamic property "Tag": an int (0 when unset), or
// an object (a shared menu knows its edit), held weakly so a destroyed
// object reads as nullptr. An object Tag reads as 0 through GetTag.
void SetTag(QObject* object, int tag);
int GetTag(const QObject* object);
void SetTagObject(QObject* object, QObject* tag);
QObject* GetTagObject(const QObject* object);

// ---- Beep ----------------------------------------------------------------
// The default system beep (QApplication::beep). Tests install a handler to
// count beeps; SetBeepHandler answers the previous one, and an empty
// function puts the system beep back.
void MessageBeep();
std::function<void()> SetBeepHandler(std::function<void()> handler);

// ---- Re-open guard -------------------------------------------------------
// A drop-down menu or colour popup does not open again within 0.3 s of its
// last opening or closing, so the click that closes it on its own button
// does not open it again. Measured on the injectable clock.
class TReopenGuard {
 public:
  static constexpr int64_t DelayMs = 300;
  // Never noted, or at least DelayMs since the last Note.
  bool CanOpen() const;
  void Note();

 private:
  bool noted_ = false;
  int64_t lastMs_ = 0;
};

// ---- Pauses --------------------------------------------------------------
// Blocks the UI thread for ms milliseconds on the real clock (events wait in
// the queue), as the toolkit's busy wait did. Not on the injectable clock: a
// fake clock would never let it end.
void BusyWaitMs(int ms);

// ---- Plain text ----------------------------------------------------------
// Labels and hints show their text as it is, never as HTML, so a file or
// layer name such as "<b>x" shows literally.
void SetPlainLabelText(QLabel* label, const QString& text);
// A tooltip text that Qt shows literally: the text itself when Qt would not
// take it for rich text, else the escaped text in a pre-formatted span.
QString PlainToolTip(const QString& text);
void SetPlainToolTip(QWidget* widget, const QString& text);

// ---- Trackbar release ----------------------------------------------------
// The toolkit reported the end of every trackbar move: a released drag, a
// click on the groove, and the release of a key that moves the slider.
// Qt's sliderReleased covers only the first. This filter emits Released for
// all three; it is a child of the slider.
class TTrackBarRelease : public QObject {
  Q_OBJECT
 public:
  explicit TTrackBarRelease(QAbstractSlider* slider);

 signals:
  void Released();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};
