// Aids shared by the pattern, frame, contour and transparency dialogs: the
// layout of a second control on a line, the operation rectangle cut to the
// layer, the size check's refusal, the planes the operation draws into.
#pragma once

#include <QLabel>
#include <algorithm>
#include <functional>
#include <string>

#include "dialogs/base/FiltreN.h"
#include "document/selection/SelectionControl.h"
#include "pixel/MainFormServices.h"
#include "pixel/Progress.h"
#include "platform/core/Texts.h"
#include "platform/graphics/Bitmap.h"

namespace filter_aids {

// A text's built-in form, the fallback of a translation unfit for a label.
inline const char* Builtin(const char* Key) { return FindTextKey(Key)->BuiltIn; }

// The second control of a line takes the first's top at the Left given.
inline void Beside(QWidget* Control, const QWidget* Ref, int Left) { Control->move(Left, Ref->y()); }

// A label over Control, on the line of RefLabel.
inline QLabel* LabelAbove(TFilterNForm& Form, const std::string& Caption, const QWidget* Control, const QWidget* RefLabel) {
  QLabel* l = Form.AddLabel(Caption, 0);
  l->move(Control->x(), RefLabel->y());
  return l;
}

// The operation rectangle cut to the layer; empty when nothing is left.
inline TRect OperationRectIn(const TBitmap& Layer) {
  TMainFormServices* s = MainFormServices();
  TRect r = s ? s->GetOperationRect() : TRect{};
  r.Left = std::max(r.Left, 0);
  r.Top = std::max(r.Top, 0);
  r.Right = std::min(r.Right, Layer.Width());
  r.Bottom = std::min(r.Bottom, Layer.Height());
  if (r.Right < r.Left) r.Right = r.Left;
  if (r.Bottom < r.Top) r.Bottom = r.Top;
  return r;
}

// W and H of the operation rectangle hold at least Need pixels, else the
// warning; the dialog stays as it is.
inline bool SizeFits(TFilterNForm& Form, int NeedW, int NeedH, const std::function<void(const std::string&)>& Warn) {
  TMainFormServices* s = MainFormServices();
  const TRect r = s ? s->GetOperationRect() : TRect{};
  if (r.Width() >= NeedW && r.Height() >= NeedH) return true;
  (void)Form;
  Warn(GetTrDldGlb2);
  return false;
}

// The alpha plane the operation draws into as well, or null.
inline TBitmap* DrawingAlpha() {
  TMainFormServices* s = MainFormServices();
  if (!s || !s->DrawOnAlpha()) return nullptr;
  TBitmap* a = s->ActiveLayerAlpha();
  return a && !a->Empty() ? a : nullptr;
}

inline bool Smooth() {
  TMainFormServices* s = MainFormServices();
  return s && s->SelectionSmoothing() != 0;
}

inline TRect Inset(TRect R, int N) { return TRect{R.Left + N, R.Top + N, R.Right - N, R.Bottom - N}; }
inline bool Proper(const TRect& R) { return R.Right > R.Left && R.Bottom > R.Top; }

// With no selection shown, the hidden selection's shape is a rectangle for
// the outline routines while one application runs, and comes back after:
// showing the selection again gives the user's own shape.
class TRectShapeWhileHidden {
 public:
  TRectShapeWhileHidden() {
    TMainFormServices* s = MainFormServices();
    sel_ = s ? s->ActiveSelection() : nullptr;
    if (sel_ && !sel_->Visible() && sel_->Shape() != ssRect) {
      saved_ = sel_->Shape();
      sel_->SetShape(ssRect);
      changed_ = true;
    }
  }
  ~TRectShapeWhileHidden() {
    if (changed_ && sel_) sel_->SetShape(saved_);
  }
  TRectShapeWhileHidden(const TRectShapeWhileHidden&) = delete;
  TRectShapeWhileHidden& operator=(const TRectShapeWhileHidden&) = delete;

 private:
  TSelectionControl* sel_ = nullptr;
  TMyShape saved_ = ssRect;
  bool changed_ = false;
};

// The progress counts N passes for one application, back to one after.
struct TPasses {
  explicit TPasses(int N) { SetFilterPasses(N); }
  ~TPasses() { SetFilterPasses(1); }
};


}  // namespace filter_aids
