// The facts about the desktop that change the program's look, fixed once at
// start-up, and TThemedCustomControl, the base of the program's edit-like
// controls, which draws the edit frame around itself.
//
// The look decisions were made for Windows versions and its theme switch.
// On Linux the program always takes the newest branch: themes on, Vista or
// later (so XP and 2000 or later too). SetSystemProfile selects an older
// branch for tests of the code that still has one.
#pragma once

#include <QWidget>

#include "platform/core/Types.h"

class TCanvas;

// Program-wide flags; read everywhere, written only by SetSystemProfile.
extern bool ThemesOn;
extern bool VistaOrLater;
extern bool Win2000OrLater;
extern bool XPOrLater;

// The version tests themselves, computed from the profile's version rather
// than the cached flags.
bool IsVistaOrLater();
bool IsWin2000OrLater();
bool IsXPOrLater();

// The desktop the flags describe: themes on or off and a system version.
struct TSystemProfile {
  bool Themes = true;
  int MajorVersion = 10;
  int MinorVersion = 0;
};
constexpr TSystemProfile NewestProfile{true, 10, 0};  // what Linux gets
constexpr TSystemProfile XPProfile{true, 5, 1};
constexpr TSystemProfile Win2000Profile{false, 5, 0};

TSystemProfile SystemProfile();
// Sets the profile and recomputes every flag (ThemedSeparators of CnvDraw
// included, which starts as ThemesOn).
void SetSystemProfile(const TSystemProfile& profile);

// The screen point at which a drop-down menu opens below a control: its
// bottom-left corner, one pixel higher with themes (the themed frame's last
// row is then shared with the menu's border).
QPoint DropDownPoint(const QWidget* control);

// ---- Edit frames ---------------------------------------------------------

enum TBorderStyle { bsNone, bsSingle };

// The width of an edit control's frame: 0 for bsNone, a thin border
// (SM_CXBORDER) without Ctl3D, a client edge (SM_CXEDGE) with it.
int EditFrameWidth(TBorderStyle style, bool ctl3D);

// Draws the frame of an edit just inside r. With themes and Ctl3D: the
// themed frame, a ring in clBtnShadow and a ring of the control's colour
// inside it. Without themes and with Ctl3D: a sunken client edge. Without
// Ctl3D: a one-pixel clWindowFrame border. bsNone draws nothing.
void DrawEditFrame(TCanvas& canvas, const TRect& r, TBorderStyle style, bool ctl3D,
                   TColor controlColor);

// The colour behind a control as its parent paints it (clBtnFace without a
// parent).
TColor ParentBackgroundColor(const QWidget* control);

// Base of the program's edit-like controls: a widget painted by us with the
// edit frame inside its bounds (a Qt child has no non-client area) and the
// client area within. Subclasses call this paintEvent first, which fills the
// client with the background (Color, or the parent's colour while disabled)
// and draws the frame, then paint their content into ClientRect.
class TThemedCustomControl : public QWidget {
  Q_OBJECT
 public:
  explicit TThemedCustomControl(QWidget* parent = nullptr);

  TBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TBorderStyle value);
  bool Ctl3D() const { return ctl3D_; }
  void SetCtl3D(bool value);
  TColor Color() const { return color_; }
  void SetColor(TColor value);

  // The widget less its frame.
  QRect ClientRect() const { return contentsRect(); }
  // Color when enabled, the parent's colour when disabled.
  TColor BackgroundColor() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void UpdateFrame();
  TBorderStyle borderStyle_ = bsSingle;
  bool ctl3D_ = true;
  TColor color_ = clWindow;
};
