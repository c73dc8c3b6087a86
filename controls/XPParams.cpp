/*
 * Holds one desktop profile and the look flags computed from it, and uses the flags to frame and
 * fill edit-like controls. The version tests read the stored profile, while the drawing code reads
 * the cached ThemesOn, so the two agree only as long as changes go through SetSystemProfile. A
 * control turns its border settings into content margins, and its paint handler then fills inside
 * those margins and draws the frame over them.
 */
#include "controls/XPParams.h"

#include <QEvent>
#include <QPainter>

#include "controls/CnvDraw.h"
#include "platform/graphics/Canvas.h"
#include "platform/ui/BitmapImage.h"
#include "platform/ui/SystemColors.h"
#include "platform/ui/SystemEdges.h"
#include "platform/ui/SystemMetrics.h"

namespace {

// Being a local static, the profile is built on the first call, so code that runs during static
// initialisation can already use it.
TSystemProfile& Profile() {
  static TSystemProfile profile = NewestProfile;
  return profile;
}

}  // namespace

bool ThemesOn = true;
bool VistaOrLater = true;
bool Win2000OrLater = true;
bool XPOrLater = true;

bool IsVistaOrLater() { return Profile().MajorVersion > 5; }
bool IsWin2000OrLater() { return Profile().MajorVersion > 4; }
bool IsXPOrLater() {
  const TSystemProfile& p = Profile();
  // Version 5.1 passes the first test and 10.0 the second; 5.0 fails both.
  return (p.MajorVersion == 5 && p.MinorVersion > 0) || p.MajorVersion > 5;
}

TSystemProfile SystemProfile() { return Profile(); }

void SetSystemProfile(const TSystemProfile& profile) {
  // Must come first: the three tests below read the stored profile.
  Profile() = profile;
  ThemesOn = profile.Themes;
  VistaOrLater = IsVistaOrLater();
  Win2000OrLater = IsWin2000OrLater();
  XPOrLater = IsXPOrLater();
  ThemedSeparators = ThemesOn;
}

QPoint DropDownPoint(const QWidget* control) {
  // With themes a control 21 high opens its menu at y = 20, otherwise at 21.
  return control->mapToGlobal(QPoint(0, control->height() - (ThemesOn ? 1 : 0)));
}

int EditFrameWidth(TBorderStyle style, bool ctl3D) {
  if (style == bsNone) return 0;
  return GetSystemMetrics(ctl3D ? SM_CXEDGE : SM_CXBORDER);
}

void DrawEditFrame(TCanvas& canvas, const TRect& r, TBorderStyle style, bool ctl3D,
                   TColor controlColor) {
  if (style == bsNone || r.IsEmpty()) return;
  TRect ring = r;
  if (!ctl3D) {
    Frame3D(canvas, ring, clWindowFrame, clWindowFrame, GetSystemMetrics(SM_CXBORDER));
  } else if (ThemesOn) {
    Frame3D(canvas, ring, clBtnShadow, clBtnShadow, 1);
    // The outer ring took one pixel, so both rings together fill the SM_CXEDGE width that
    // EditFrameWidth reports.
    Frame3D(canvas, ring, controlColor, controlColor, GetSystemMetrics(SM_CXEDGE) - 1);
  } else {
    DrawEdge(canvas, ring, EDGE_SUNKEN);
  }
}

TColor ParentBackgroundColor(const QWidget* control) {
  const QWidget* parent = control ? control->parentWidget() : nullptr;
  if (!parent) return clBtnFace;
  return FromQColor(parent->palette().color(parent->backgroundRole()));
}

TThemedCustomControl::TThemedCustomControl(QWidget* parent) : QWidget(parent) { UpdateFrame(); }

void TThemedCustomControl::SetBorderStyle(TBorderStyle value) {
  if (value == borderStyle_) return;
  borderStyle_ = value;
  UpdateFrame();
}

void TThemedCustomControl::SetCtl3D(bool value) {
  if (value == ctl3D_) return;
  ctl3D_ = value;
  UpdateFrame();
}

void TThemedCustomControl::SetColor(TColor value) {
  if (value == color_) return;
  color_ = value;
  update();
}

TColor TThemedCustomControl::BackgroundColor() const {
  return isEnabled() ? color_ : ParentBackgroundColor(this);
}

void TThemedCustomControl::UpdateFrame() {
  const int w = EditFrameWidth(borderStyle_, ctl3D_);
  // ClientRect is the contents rectangle, so these margins are what keeps subclass content off the
  // frame.
  setContentsMargins(w, w, w, w);
  update();
}

void TThemedCustomControl::paintEvent(QPaintEvent*) {
  TPaintBuffer buffer;
  TCanvas& canvas = buffer.Begin(width(), height());
  const TColor background = BackgroundColor();
  canvas.Brush.Color = background;
  const QRect c = ClientRect();
  // Built from width and height because QRect::right() and bottom() name the last pixel inside,
  // one short of the edge needed here.
  canvas.FillRect(Rect(c.left(), c.top(), c.left() + c.width(), c.top() + c.height()));
  // Passing the background rather than color_ lets the inner ring match the client area when
  // disabled too.
  DrawEditFrame(canvas, Rect(0, 0, width(), height()), borderStyle_, ctl3D_, background);
  QPainter painter(this);
  buffer.Draw(painter);
}

void TThemedCustomControl::changeEvent(QEvent* event) {
  // BackgroundColor depends on the enabled state.
  if (event->type() == QEvent::EnabledChange) update();
  QWidget::changeEvent(event);
}
