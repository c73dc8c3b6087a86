// The full-screen view and its slideshow.
#include "shell/PeForm.h"

#include <QAction>
#include <QActionGroup>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <cmath>

#include "controls/FoncUtils.h"
#include "controls/FormTexts.h"
#include "controls/MyMsgDlg.h"
#include "document/model/LayeredDocument.h"
#include "document/view/MyGraphic.h"
#include "document/window/ImgForm.h"
#include "platform/core/TextFormat.h"
#include "platform/core/Texts.h"
#include "platform/ui/BitmapImage.h"
#include "shell/MainForm.h"
#include "shell/UiServices.h"

namespace {

// TColor keeps red in the lowest byte and blue in the third: 0xFF8040 gives red 64, green 128,
// blue 255. ColorToRGB comes first so that symbolic colours become real ones.
QColor ToQColor(TColor c) {
  const TColor rgb = ColorToRGB(c);
  return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}

// Whole seconds between two clock readings, as the slideshow counts them.
int64_t WholeSeconds(int64_t From, int64_t To) { return (To - From) / 1000; }

}  // namespace

TPeForm::TPeForm(TMainForm* Main) : QDialog(Main), main_(Main) {
  setObjectName(QStringLiteral("PeForm"));
  setWindowTitle(QString::fromUtf8("Plein écran"));
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  setWindowModality(Qt::ApplicationModal);
  // Without tracking, moves arrive only while a button is held, and a hidden pointer wouldn't come
  // back on a plain move.
  setMouseTracking(true);
  // Qt no longer clears the window before painting, so paintEvent must cover all of it.
  setAttribute(Qt::WA_OpaquePaintEvent);

  PnlInfos = new QLabel(this);
  PnlInfos->setObjectName(QStringLiteral("PnlInfos"));
  PnlInfos->setTextFormat(Qt::PlainText);
  PnlInfos->setAutoFillBackground(true);
  // The bar needs tracking of its own, or moves across it wouldn't reach the form.
  PnlInfos->setMouseTracking(true);
  PnlInfos->hide();

  PopPe = new QMenu(this);
  PopPe->setObjectName(QStringLiteral("PopPe"));
  PopPeDiaporama = PopPe->addAction(QStringLiteral("Diaporama"));
  PopPeDiaporama->setObjectName(QStringLiteral("PopPeDiaporama"));
  PopPeDiaporama->setCheckable(true);
  PopPe->addSeparator();
  PopPeDelay = PopPe->addMenu(QString::fromUtf8("Durée"));
  PopPeDelay->setObjectName(QStringLiteral("PopPeDelay"));
  // The group is exclusive, so ticking one delay clears the others.
  auto* delays = new QActionGroup(this);
  const int seconds[6] = {1, 2, 3, 4, 6, 10};
  for (int i = 0; i < 6; ++i) {
    QAction* a = PopPeDelay->addAction(QStringLiteral("%1 s").arg(seconds[i]));
    a->setObjectName(QStringLiteral("PopPeDelay%1").arg(i + 1));
    a->setCheckable(true);
    a->setData(seconds[i]);
    delays->addAction(a);
    PopPeDelays[i] = a;
    connect(a, &QAction::triggered, this, [this, a] {
      a->setChecked(true);
      // The slide in progress isn't restarted: after 5 seconds of a 10 second delay, choosing 2 s
      // makes it due at the next active tick.
      delay_ = a->data().toInt();
    });
  }
  // Index 2 is the 3 s entry and must agree with the initial value of delay_.
  PopPeDelays[2]->setChecked(true);
  PopPeLoop = PopPe->addAction(QStringLiteral("Boucler"));
  PopPeLoop->setObjectName(QStringLiteral("PopPeLoop"));
  PopPeLoop->setCheckable(true);
  PopPeLoop->setChecked(true);
  PopPeInfos = PopPe->addAction(QStringLiteral("Informations"));
  PopPeInfos->setObjectName(QStringLiteral("PopPeInfos"));
  PopPeInfos->setCheckable(true);
  PopPeFond = PopPe->addAction(QString::fromStdString(GetTrLblBkg + "..."));
  PopPeFond->setObjectName(QStringLiteral("PopPeFond"));
  PopPe->addSeparator();
  PopPeExit = PopPe->addAction(QStringLiteral("Quitter"));
  PopPeExit->setObjectName(QStringLiteral("PopPeExit"));

  fondCaption_ = GetTrLblBkg + "...";
  ApplyFormTexts({FormCaption(PopPeDiaporama, GetTrLblDiaporama), FormCaption(PopPeLoop, GetTrLblLoop),
                  FormCaption(PopPeDelay, GetTrLblDelay), FormCaption(PopPeInfos, GetTrMnuInformations),
                  FormCaption(PopPeExit, GetTrMnuExit), FormCaption(PopPeFond, fondCaption_)});

  // triggered comes from a click or trigger(), not from setChecked, so unticking the action in
  // code leaves slideStart_ alone. Starting the count here gives the first picture its full delay.
  connect(PopPeDiaporama, &QAction::triggered, this, [this] { slideStart_ = Ui().NowMs(); });
  connect(PopPeLoop, &QAction::triggered, this, [this](bool On) {
    if (main_) main_->SlideshowLoop = On;
  });
  connect(PopPeInfos, &QAction::triggered, this, [this](bool On) {
    PnlInfos->setVisible(On);
    Layout();
    Redraw(false);
  });
  connect(PopPeFond, &QAction::triggered, this, [this] { PopPeFondClick(); });
  connect(PopPeExit, &QAction::triggered, this, [this] { accept(); });
  connect(PopPe, &QMenu::aboutToShow, this, [this] { MenuLoopStarted(); });
  connect(PopPe, &QMenu::aboutToHide, this, [this] { MenuLoopEnded(); });

  ColorPicker = [this](TColor& c) { return main_ && main_->PickColor(c); };
  color_ = clBlack;
}

// The timer's callback holds this pointer, so the timer must not outlive the form. FormHide sets
// timer_ to 0, which avoids stopping it twice.
TPeForm::~TPeForm() {
  if (timer_) Ui().StopTimer(timer_);
}

// The override wins, then the main window's screen, then the primary one; 1024x768 is used only
// when there is no screen at all.
QSize TPeForm::ScreenSize() const {
  if (ScreenSizeOverride) return *ScreenSizeOverride;
  QScreen* s = main_ && main_->screen() ? main_->screen() : QGuiApplication::primaryScreen();
  return s ? s->geometry().size() : QSize(1024, 768);
}

bool TPeForm::SlideshowChecked() const { return PopPeDiaporama->isChecked(); }

void TPeForm::StopSlideshow() {
  if (!shownState_ || !PopPeDiaporama->isChecked()) return;
  PopPeDiaporama->setChecked(false);
  ShowPointer();
}

std::string TPeForm::BarText() const { return barText_; }

void TPeForm::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  // shownState_ keeps a repeated show event from resetting the running view.
  if (!shownState_) FormShow();
}

void TPeForm::hideEvent(QHideEvent* Event) {
  if (shownState_) FormHide();
  QDialog::hideEvent(Event);
}

// Sets the view up from scratch at each showing. The bitmap is made before the canvas that draws
// into it, the canvas before the zoom that uses it, and Layout runs before Redraw because fitting
// needs the destination rectangle.
void TPeForm::FormShow() {
  shownState_ = true;
  const QSize size = ScreenSize();
  if (!ScreenSizeOverride) {
    if (QScreen* s = main_ && main_->screen() ? main_->screen() : nullptr) setGeometry(s->geometry());
  } else {
    resize(size);
  }
  screen_ = TBitmap(std::max(1, size.width()), std::max(1, size.height()), TPixelFormat::pf24bit);
  canvas_ = std::make_unique<TCanvas>(screen_);
  canvas_->Brush.Color = color_;
  canvas_->FillRect(TRect{0, 0, screen_.Width(), screen_.Height()});
  zoom_ = TImageZoom();
  zoom_.SetCanvas(canvas_.get());
  PnlInfos->setGeometry(0, size.height() - BarHeight, size.width(), BarHeight);
  QPalette p = PnlInfos->palette();
  p.setColor(QPalette::Window, ToQColor(color_));
  p.setColor(QPalette::WindowText, Qt::white);
  PnlInfos->setPalette(p);

  lastActivity_ = Ui().NowMs();
  slideStart_ = lastActivity_;
  lastMouse_ = QCursor::pos();
  TNewImgForm* doc = ActiveDocumentForm();
  // A slideshow step replaces the document's content, so it is offered only for an unmodified
  // document that has a file.
  PopPeDiaporama->setEnabled(doc && !doc->NoFile && !doc->IsModified());
  // The tick set by the constructor emits no triggered signal, so the main window is told here.
  if (main_) main_->SlideshowLoop = PopPeLoop->isChecked();
  pointerShown_ = true;
  paused_ = false;
  unsetCursor();
  if (!timer_) timer_ = Ui().StartTimer(TimerInterval, false, [this] { TimerTimer(); });
  Layout();
  Redraw(true);
}

void TPeForm::FormHide() {
  // Cleared first, so that a tick or StopSlideshow arriving from now on does nothing.
  shownState_ = false;
  if (timer_) Ui().StopTimer(timer_);
  timer_ = 0;
  if (main_) main_->SlideshowLoop = false;
  ShowPointer();
  // The pointer always comes back, whatever state the view was left in.
  unsetCursor();
  pointerShown_ = true;
  PopPeDiaporama->setChecked(false);
  // Released in the reverse order of FormShow: the zoom refers to the canvas, and the canvas draws
  // into the bitmap.
  zoom_ = TImageZoom();
  canvas_.reset();
  screen_ = TBitmap();
}

void TPeForm::Layout() {
  if (!canvas_) return;
  // isVisibleTo asks about the bar's own state, even while the form itself is hidden. On a screen
  // 1080 high, a shown bar leaves 1058 for the picture.
  const int h = screen_.Height() - (PnlInfos->isVisibleTo(this) ? BarHeight : 0);
  zoom_.SetDestRect(TRect{0, 0, screen_.Width(), std::max(0, h)});
  zoom_.SetAlignment(4);
}

// Clears the screen bitmap, fits the picture, writes the bar text and draws, then asks for a
// repaint. Does nothing while the view is closed, as canvas_ exists only between FormShow and
// FormHide.
void TPeForm::Redraw(bool Recompose) {
  if (!canvas_) return;
  // Fetched anew at each redraw, since a folder step may have changed what the active document
  // holds.
  TNewImgForm* doc = ActiveDocumentForm();
  canvas_->Brush.Color = color_;
  canvas_->FillRect(TRect{0, 0, screen_.Width(), screen_.Height()});
  if (!doc || !doc->Image) {
    barText_.clear();
    PnlInfos->clear();
    update();
    return;
  }
  TLayeredDocument& d = doc->Image->Document();
  if (Recompose) {
    d.FlattenToPicture(false);
    ++RecomposeCount;
  }
  const TBitmap& picture = d.Picture;
  zoom_.SetBitmap(&picture);
  // Fitting is tried first just to learn the factor. On 1920x1080 a 400x300 picture would get 3.6,
  // so it falls back to its actual size; a 3840x2160 one gets 0.5 and is drawn with Halftone. At
  // exactly 1.0 Halftone stays off.
  zoom_.SetZoomMode(zmFitWhole);
  zoom_.Recalculate();
  zoom_.Halftone = false;
  if (zoom_.Zoom() > 1.0) {
    // Small pictures are shown at their own size, not enlarged.
    zoom_.SetZoomMode(zmActualSize);
    zoom_.Recalculate();
  } else {
    zoom_.Halftone = zoom_.Zoom() < 1.0;
  }
  zoom_.Reposition();
  // Shortened before escaping, so that doubled ampersands neither count towards the 70 nor get cut
  // in half.
  const std::string name = EscapeAmpersands(TruncateWithEllipsis(doc->FileName, 70));
  barText_ = FormatText("%s (%dx%d, %d%%)", name, picture.Width(), picture.Height(),
                        static_cast<int>(std::lround(zoom_.Zoom() * 100)));
  PnlInfos->setText(QString::fromStdString(barText_));
  zoom_.Draw(true);
  update();
}

void TPeForm::paintEvent(QPaintEvent*) {
  // The fill serves a paint that comes while no screen bitmap exists, before FormShow or after
  // FormHide.
  QPainter p(this);
  if (screen_.Width() > 0 && canvas_) p.drawImage(0, 0, BitmapImageView(std::as_const(screen_)));
  else p.fillRect(rect(), ToQColor(color_));
}

// Restarts the idle count even when the pointer is already visible. Storing the present position
// keeps a move event without real movement from counting as activity.
void TPeForm::ShowPointer() {
  if (!pointerShown_) {
    pointerShown_ = true;
    unsetCursor();
  }
  lastActivity_ = Ui().NowMs();
  lastMouse_ = QCursor::pos();
}

void TPeForm::HidePointer() {
  if (!pointerShown_) return;
  pointerShown_ = false;
  setCursor(Qt::BlankCursor);
}

// Whole seconds are compared, and only at ticks: with ticks every 337 ms and a delay of 3, the
// eighth at 2696 ms counts as 2 and the ninth at 3033 ms is due.
bool TPeForm::SlideDue() const { return WholeSeconds(slideStart_, Ui().NowMs()) >= delay_; }
// More than 1 whole second means at least 2000 ms: 1999 ms still counts as 1.
bool TPeForm::PointerIdle() const { return WholeSeconds(lastActivity_, Ui().NowMs()) > 1; }

// Handles both the idle pointer and the slideshow. A message box brings the pointer back and
// restarts the slide's delay, so the picture doesn't change behind the question.
void TPeForm::TimerTimer() {
  if (paused_ || !shownState_) return;
  if (IsMessageBoxShowing()) {
    ShowPointer();
    slideStart_ = Ui().NowMs();
    return;
  }
  if (PointerIdle()) HidePointer();
  // A slide that falls due while the main window is still replacing the document waits for a later
  // tick.
  if (PopPeDiaporama->isChecked() && SlideDue() && !(main_ && main_->ReplacingDocument)) {
    // Reset before the step, so the time taken to load the next picture is part of its delay.
    slideStart_ = Ui().NowMs();
    TNewImgForm* doc = ActiveDocumentForm();
    if (doc && !doc->NoFile && main_) {
      main_->MenuNaviguerClick(2);
      Redraw(true);
    }
  }
}

void TPeForm::Step(int Tag) {
  if (!main_ || main_->ReplacingDocument) return;
  TNewImgForm* doc = ActiveDocumentForm();
  if (!doc || doc->NoFile) return;
  main_->MenuNaviguerClick(Tag);
  Redraw(true);
}

// accept closes the dialog, and the hide event then runs FormHide. trigger() flips the tick and
// emits triggered, which restarts the slide's count; a disabled slideshow ignores the key.
void TPeForm::HandleKey(int Key) {
  switch (Key) {
    case Qt::Key_Escape: accept(); break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      if (PopPeDiaporama->isEnabled()) PopPeDiaporama->trigger();
      break;
    case Qt::Key_PageUp: Step(1); break;
    case Qt::Key_PageDown: Step(2); break;
    case Qt::Key_Home: Step(0); break;
    case Qt::Key_End: Step(3); break;
    default: break;
  }
}

// The base class isn't called, so QDialog's own handling of Escape and Enter doesn't act a second
// time.
void TPeForm::keyPressEvent(QKeyEvent* Event) { HandleKey(Event->key()); }

void TPeForm::mousePressEvent(QMouseEvent* Event) {
  ShowPointer();
  QDialog::mousePressEvent(Event);
}

void TPeForm::PointerMoved(const QPoint& Pos) {
  // Qt can send a move although the pointer stayed put; without this test such an event would
  // bring back a pointer just hidden.
  if (Pos == lastMouse_) return;
  ShowPointer();
  // ShowPointer has stored the cursor's present position, which may differ from this event's, so
  // the event's own is put in its place.
  lastMouse_ = Pos;
}

void TPeForm::mouseMoveEvent(QMouseEvent* Event) { PointerMoved(Event->globalPosition().toPoint()); }

void TPeForm::wheelEvent(QWheelEvent* Event) {
  // Only the sign counts, so one event is one step however far the wheel turned; a purely
  // horizontal turn does nothing.
  const int dy = Event->angleDelta().y();
  if (dy < 0) Step(2);
  else if (dy > 0) Step(1);
  Event->accept();
}

// popup returns at once, so the pause hangs on the menu's show and hide signals and not on this
// call.
void TPeForm::contextMenuEvent(QContextMenuEvent* Event) { PopPe->popup(Event->globalPos()); }

void TPeForm::MenuLoopStarted() {
  ShowPointer();
  paused_ = true;
}

// Only the idle count restarts; slideStart_ ran on while the menu was open, so a slide may be due
// at the next tick.
void TPeForm::MenuLoopEnded() {
  lastActivity_ = Ui().NowMs();
  paused_ = false;
}

void TPeForm::PopPeFondClick() {
  ShowPointer();
  // Holds the ticks off while the colour dialog is open, whatever the closing menu did to paused_.
  paused_ = true;
  // The picker works on a copy, so a cancelled choice leaves color_ as it was.
  TColor c = color_;
  if (ColorPicker && ColorPicker(c)) {
    color_ = c;
    QPalette p = PnlInfos->palette();
    p.setColor(QPalette::Window, ToQColor(color_));
    PnlInfos->setPalette(p);
    Redraw(true);
  }
  lastActivity_ = Ui().NowMs();
  paused_ = false;
}
