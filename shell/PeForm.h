// The full-screen view: the active picture alone on the screen of the main
// window, fitted (never enlarged) and centred on the view's colour, with an
// optional information bar, and the slideshow over the images of the
// picture's folder. Changing the picture is the main window's folder step,
// which reopens the next file into the same document window; the view only
// redraws what the active document then holds.
//
// Time comes from the UI services (their clock and timer), so tests step it.
#pragma once

#include <QDialog>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "document/view/ImgZoom.h"
#include "platform/core/Types.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"

class QAction;
class QLabel;
class QMenu;
class TMainForm;

class TPeForm : public QDialog {
  Q_OBJECT
 public:
  explicit TPeForm(TMainForm* Main);
  ~TPeForm() override;

  static constexpr int TimerInterval = 337;  // ms
  static constexpr int BarHeight = 22;

  QLabel* PnlInfos = nullptr;
  QMenu* PopPe = nullptr;
  QAction* PopPeDiaporama = nullptr;
  QMenu* PopPeDelay = nullptr;
  // "1 s", "2 s", "3 s", "4 s", "6 s", "10 s" (their data: the seconds).
  std::array<QAction*, 6> PopPeDelays{};
  QAction* PopPeLoop = nullptr;
  QAction* PopPeInfos = nullptr;
  QAction* PopPeFond = nullptr;
  QAction* PopPeExit = nullptr;

  // The screen the view covers, when set; else the main window's screen
  // (tests give a size of their own).
  static inline std::optional<QSize> ScreenSizeOverride;
  // The colour dialog "Fond..." asks; the main window's own unless set.
  std::function<bool(TColor&)> ColorPicker;
  // Counts each composition of the document's layers (tests).
  int RecomposeCount = 0;

  bool SlideshowChecked() const;
  void StopSlideshow();
  int Delay() const { return delay_; }
  bool PointerShown() const { return pointerShown_; }
  bool Paused() const { return paused_; }
  TColor BackColor() const { return color_; }
  const TBitmap& ScreenBitmap() const { return screen_; }
  const TImageZoom& Zoom() const { return zoom_; }
  std::string BarText() const;
  int TimerId() const { return timer_; }

  // The zoom's destination: the whole screen less the bar when it shows.
  void Layout();
  // With Recompose, the visible layers are composed into the picture first;
  // then the picture is fitted and drawn into the screen bitmap.
  void Redraw(bool Recompose);
  void ShowPointer();
  void HidePointer();
  bool SlideDue() const;
  bool PointerIdle() const;
  void TimerTimer();
  // Enter, Space, Esc and the folder steps.
  void HandleKey(int Key);
  // A mouse move at the global position Pos (shows the pointer when it moved).
  void PointerMoved(const QPoint& Pos);
  // The popup's menu loop: its start pauses, its end restarts the idle count.
  void MenuLoopStarted();
  void MenuLoopEnded();
  // Runs a folder step of the main window (Tag 0..3) and redraws.
  void Step(int Tag);

 protected:
  void showEvent(QShowEvent* Event) override;
  void hideEvent(QHideEvent* Event) override;
  void paintEvent(QPaintEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void wheelEvent(QWheelEvent* Event) override;
  void contextMenuEvent(QContextMenuEvent* Event) override;

 private:
  void FormShow();
  void FormHide();
  void PopPeFondClick();
  QSize ScreenSize() const;

  TMainForm* main_;
  TBitmap screen_;
  std::unique_ptr<TCanvas> canvas_;
  TImageZoom zoom_;
  TColor color_ = clBlack;
  int timer_ = 0;
  int delay_ = 3;
  int64_t slideStart_ = 0, lastActivity_ = 0;
  QPoint lastMouse_;
  bool pointerShown_ = true;
  bool paused_ = false;
  bool shownState_ = false;
  std::string barText_;
  std::string fondCaption_;
};
