// TMainForm: the mouse wheel over the document windows: over a scroll bar
// it scrolls the view, elsewhere it zooms by one step.
#include <QAbstractScrollArea>
#include <QEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <array>

#include "document/selection/SelectionControl.h"
#include "document/view/MyGraphic.h"
#include "shell/MainForm.h"

namespace {

// The zoom box's levels.
constexpr std::array<double, 15> ZoomLevels = {0.10, 0.25, 0.33, 0.50, 0.67, 0.75, 1.0, 2.0,
                                              3.0,  4.0,  5.0,  6.0,  8.0,  12.0, 16.0};

// Hands the wheel of a view to the main window.
class TWheelFilter : public QObject {
 public:
  TWheelFilter(TMainForm& Main, QObject* Parent) : QObject(Parent), main_(Main) {}
  bool eventFilter(QObject*, QEvent* Event) override {
    if (Event->type() != QEvent::Wheel) return false;
    auto* w = static_cast<QWheelEvent*>(Event);
    main_.WheelTurned(w->angleDelta().y(), w->globalPosition().toPoint());
    return true;
  }

 private:
  TMainForm& main_;
};

}  // namespace

double NextZoomLevel(double Zoom, bool In) {
  constexpr double eps = 1e-6;
  if (In) {
    for (double z : ZoomLevels)
      if (z > Zoom + eps) return z;
  } else {
    for (auto it = ZoomLevels.rbegin(); it != ZoomLevels.rend(); ++it)
      if (*it < Zoom - eps) return *it;
  }
  return 0;
}

void TMainForm::InstallWheelHandler(TMyImageLayered* View) {
  auto* filter = new TWheelFilter(*this, View);
  View->viewport()->installEventFilter(filter);
  View->installEventFilter(filter);
}

int TMainForm::ScrollBarAt(QPoint Global) const {
  TMyImageLayered* view = ActiveImage();
  if (!view) return 0;
  const QPoint p = view->mapFromGlobal(Global);
  const QScrollBar* v = view->verticalScrollBar();
  const QScrollBar* h = view->horizontalScrollBar();
  if (v && v->isVisible() && v->geometry().contains(v->parentWidget()->mapFrom(view, p))) return 1;
  if (h && h->isVisible() && h->geometry().contains(h->parentWidget()->mapFrom(view, p))) return 2;
  return 0;
}

void TMainForm::WheelTurned(int AngleDelta, QPoint Global) {
  // High-resolution wheels send parts of a notch: a step every 120.
  wheelRemainder_ += AngleDelta;
  while (wheelRemainder_ >= 120) {
    wheelRemainder_ -= 120;
    MouseWheelStep(false, Global);
  }
  while (wheelRemainder_ <= -120) {
    wheelRemainder_ += 120;
    MouseWheelStep(true, Global);
  }
}

bool TMainForm::MouseWheelStep(bool Down, QPoint Global) {
  TMyImageLayered* view = ActiveImage();
  if (!view || view->IsDragging() || ZoomBoxReadOnly) return false;
  if (TSelectionControl* sel = ActiveSelection(); sel && sel->IsDragging()) return false;
  const int sign = Down ? 1 : -1;
  switch (ScrollBarAt(Global)) {
    case 1: view->ScrollBy(0, sign * WheelScrollStep); return true;
    case 2: view->ScrollBy(sign * WheelScrollStep, 0); return true;
    default: break;
  }
  if (!Settings.TrackBallZoom) return false;
  WheelZooming = true;
  const bool done = ZoomStep(Down);
  WheelZooming = false;
  return done;
}

bool TMainForm::ZoomStep(bool In) {
  TMyImageLayered* view = ActiveImage();
  if (!view) return false;
  const double next = NextZoomLevel(view->Zoom(), In);
  if (next <= 0) return false;
  view->SetZoom(next);
  view->UpdateScrollExtent();
  return true;
}
