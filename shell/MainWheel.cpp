// TMainForm: the mouse wheel over the document windows: over a scroll bar
// it scrolls the view, elsewhere it zooms by one step.
#include <QAbstractScrollArea>
#include <QMdiArea>
#include <QEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <QComboBox>
#include <array>
#include <cmath>

#include "document/selection/SelectionControl.h"
#include "document/paths/PathControl.h"
#include "document/view/DeformControl.h"
#include "document/view/MyGraphic.h"
#include "document/window/ImgForm.h"
#include "platform/core/Numbers.h"
#include "platform/ui/InputState.h"
#include "controls/SpecialEdit.h"
#include "shell/MainForm.h"

namespace {

// The zoom steps; index 0 is the lower sentinel, 1..15 the zoom box's items.
constexpr std::array<double, 16> ZoomFactors = {0,   0.1, 0.25, 0.333, 0.5, 0.667, 0.75, 1.0,
                                                2.0, 3.0, 4.0,  5.0,   6.0, 8.0,   12.0, 16.0};

// Hands the wheel of a view to the main window.
class TWheelFilter : public QObject {
 public:
  // The filter is a child of the view it watches and is deleted with it; the main window is only
  // referenced and must outlive it.
  TWheelFilter(TMainForm& Main, QObject* Parent) : QObject(Parent), main_(Main) {}
  bool eventFilter(QObject*, QEvent* Event) override {
    if (Event->type() != QEvent::Wheel) return false;
    auto* w = static_cast<QWheelEvent*>(Event);
    // Only the vertical angle counts, so a purely sideways turn adds 0. The position goes on in
    // global coordinates because the event may come from the view or from its viewport.
    main_.WheelTurned(w->angleDelta().y(), w->globalPosition().toPoint());
    return true;
  }

 private:
  TMainForm& main_;
};

}  // namespace

// The step after Zoom (In) or before it; 0 when there is none. A factor
// between two steps goes to the step above or below it.
double NextZoomLevel(double Zoom, bool In) {
  // Rounding to three decimals lets a computed zoom such as 1/3 match the table's 0.333.
  const double z = std::nearbyint(Zoom * 1000) / 1000;
  int c = 0;
  // c ends as the last step not above z, or 0 when z lies below 0.1. For 0.6 it is 4 (0.5):
  // zooming in gives 0.667, zooming out gives 0.5. For exactly 0.5, zooming out first moves c to 3
  // and gives 0.333.
  for (int i = 1; i < int(ZoomFactors.size()); ++i)
    if (ZoomFactors[size_t(i)] <= z + 1e-9) c = i;
  if (In) return c < 15 ? ZoomFactors[size_t(c) + 1] : 0;
  if (std::fabs(z - ZoomFactors[size_t(c)]) < 1e-9) --c;
  return c >= 1 ? ZoomFactors[size_t(c)] : 0;
}

void TMainForm::InstallWheelHandler(TMyImageLayered* View) {
  auto* filter = new TWheelFilter(*this, View);
  View->viewport()->installEventFilter(filter);
  View->installEventFilter(filter);
}

// Answers 1 over the vertical bar, 2 over the horizontal one and 0 elsewhere, the values
// MouseWheelStep switches on.
int TMainForm::ScrollBarAt(QPoint Global) const {
  TMyImageLayered* view = ActiveImage();
  if (!view) return 0;
  const QPoint p = view->mapFromGlobal(Global);
  const QScrollBar* v = view->verticalScrollBar();
  const QScrollBar* h = view->horizontalScrollBar();
  // A bar's geometry is relative to its own parent widget, not to the view, so the point is mapped
  // there before the test.
  if (v && v->isVisible() && v->geometry().contains(v->parentWidget()->mapFrom(view, p))) return 1;
  if (h && h->isVisible() && h->geometry().contains(h->parentWidget()->mapFrom(view, p))) return 2;
  return 0;
}

void TMainForm::WheelTurned(int AngleDelta, QPoint Global) {
  // High-resolution wheels send parts of a notch: a step every 120.
  wheelRemainder_ += AngleDelta;
  // The remainder keeps its sign between events: three turns of 40 make one step, and a turn of
  // 300 makes two and leaves 60. A turn the other way first uses up what was left.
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
  // No step is taken during a drag in the view or of the selection, nor while the zoom box is
  // read-only.
  if (!view || view->IsDragging() || ZoomBoxReadOnly) return false;
  if (TSelectionControl* sel = ActiveSelection(); sel && sel->IsDragging()) return false;
  const int sign = Down ? 1 : -1;
  switch (ScrollBarAt(Global)) {
    case 1: view->ScrollBy(0, sign * WheelScrollStep); return true;
    case 2: view->ScrollBy(sign * WheelScrollStep, 0); return true;
    default: break;
  }
  // The setting governs zooming only; the scroll bar cases above have already returned.
  if (!Settings.TrackBallZoom) return false;
  // ZoomStep reads both members, so they are set before the call. The flag is cleared afterwards,
  // or the next zoom by key or button would centre on an old mouse position.
  WheelZooming = true;
  WheelZoomPoint = Global;
  const bool done = ZoomStep(Down);
  WheelZooming = false;
  return done;
}

bool TMainForm::ZoomStep(bool In) {
  TMyImageLayered* view = ActiveImage();
  if (!view) return false;
  const double next = NextZoomLevel(view->Zoom(), In);
  // At either end of the table there is no next step; leaving here keeps painting from being
  // suspended without a resume.
  if (next <= 0) return false;
  HideBrushCursor();
  view->SuspendPaint(true);
  // The visible area and mouse point are taken in image coordinates before SetZoom, because the
  // same screen position means another image point at the new zoom.
  const TRect visible = view->ScreenToImageRect(view->GetVisibleImageRect());
  const QPoint m = view->viewport()->mapFromGlobal(WheelZoomPoint);
  const TPoint mouse = view->ScreenToImagePoint(TPoint{m.x(), m.y()});
  if (EdiZoom)
    for (int i = 1; i < int(ZoomFactors.size()) && i < ZoomBoxItemCount; ++i)
      if (std::fabs(ZoomFactors[size_t(i)] - next) < 0.0001) EdiZoom->SetItemIndex(i);
  view->SetZoom(next);
  view->UpdateScrollExtent();
  TSelectionControl* sel = ActiveSelection();
  if (sel && SelectionAvailable()) sel->UpdateBounds();
  // The wheel keeps the point under the mouse in view; the keys and
  // buttons the selection, or what was in view.
  TRect area = visible;
  // A small square with the mouse point at its middle: (100, 50) gives 97, 47 to 103, 53.
  if (WheelZooming) area = TRect{mouse.X - 3, mouse.Y - 3, mouse.X + 3, mouse.Y + 3};
  else if (sel && sel->Visible()) area = sel->SelRect();
  // The area is converted back to screen coordinates only now, with the new zoom and scroll extent
  // in place.
  view->CenterOnRect(view->ImageToScreenRect(area));
  view->SuspendPaint(false);
  UpdateStatusBar();
  if (DistortionControl) DistortionControl->UpdateBounds();
  if (PathTool) PathTool->UpdateBounds();
  return true;
}

void TMainForm::ApplyZoom() {
  TNewImgForm* form = ActiveDocumentForm();
  TMyImageLayered* view = ActiveImage();
  if (!form || !view || form->Image != view || !EdiZoom || ZoomBoxReadOnly) return;
  const int index = EdiZoom->ItemIndex();
  if (index < 0 || index >= int(ZoomFactors.size())) return;
  HideBrushCursor();
  view->SuspendPaint(true);
  const TRect visible = view->ScreenToImageRect(view->GetVisibleImageRect());
  // Item 0 is the automatic zoom: no factor is set here and the view is not centred afterwards;
  // PlaceWindow gets the fit flag instead.
  const bool fit = index == 0;
  // Ctrl keeps the window where and as large as it is.
  const bool force = !InputState().Modifiers().testFlag(Qt::ControlModifier);
  if (!fit) view->SetZoom(ZoomFactors[size_t(index)]);
  form->ZoomFitted = fit;
  form->PlaceWindow(0, fit, force, force && fit, form->IsMaximised());
  view->UpdateScrollExtent();
  TSelectionControl* sel = ActiveSelection();
  if (sel && SelectionAvailable()) sel->UpdateBounds();
  if (!fit) view->CenterOnRect(view->ImageToScreenRect(sel && sel->Visible() ? sel->SelRect() : visible));
  view->SuspendPaint(false);
  UpdateStatusBar();
  UpdateCommands();
  if (DistortionControl) DistortionControl->UpdateBounds();
  if (PathTool) PathTool->UpdateBounds();
  form->setFocus();
  RefreshImageCursor();
}

void TMainForm::EdiZoomSelectItem(bool Changed) {
  if (!EdiZoom) return;
  // Choosing the automatic item again applies it even when the index is unchanged. An index of -1
  // also gets through, but ApplyZoom turns it away.
  if (EdiZoom->ItemIndex() <= 0 || Changed) ApplyZoom();
}

void TMainForm::EdiZoomDisplayText(QString& Text) {
  if (!EdiZoom) return;
  const int index = EdiZoom->ItemIndex();
  // A fixed step shows its text only up to the percent sign. The automatic item shows the view's
  // real zoom instead, so 0.427 reads "43%".
  if (index > 0) {
    const int percent = Text.indexOf(QLatin1Char('%'));
    if (percent >= 0) Text.truncate(percent + 1);
  } else if (index == 0) {
    if (TMyImageLayered* view = ActiveImage())
      Text = QString::number(RoundToInt(view->Zoom() * 100)) + QLatin1Char('%');
  }
}

void TMainForm::SyncZoomBox() {
  if (!EdiZoom) return;
  int index = 0;
  TNewImgForm* form = ActiveDocumentForm();
  if (TMyImageLayered* view = ActiveImage()) {
    const double z = view->Zoom();
    for (int i = 1; i < ZoomBoxItemCount && i < int(ZoomFactors.size()); ++i)
      if (std::fabs(ZoomFactors[size_t(i)] - z) < 0.0001) {
        // Index 7 is 100 %. When that zoom came from fitting, the box stays on item 0, so the
        // automatic mode remains visible. A zoom that matches no step also leaves 0.
        if (!(i == 7 && form && form->ZoomFitted)) index = i;
        break;
      }
  }
  EdiZoom->SetItemIndex(index);
}

void TMainForm::KeepDocumentsInView() {
  QWidget* client = MdiArea ? MdiArea->viewport() : nullptr;
  // Updates are held back so that the windows' moves appear as one repaint; without an MDI area
  // the windows are still processed.
  if (client) client->setUpdatesEnabled(false);
  KeepDocumentWindowsInClient();
  if (client) client->setUpdatesEnabled(true);
  UpdateStatusBar();
}
