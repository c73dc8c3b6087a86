// TAProposForm: the about box, which also serves as the splash screen while
// the program starts (one caption line reports the start-up steps).
#pragma once

#include <QLabel>
#include <string>

#include "controls/DlgEx.h"

class QPushButton;
class TMyBevel;

// The maker's web site, opened from the about box.
inline constexpr const char* MakerWebSite = "https://brindlewick.example.org/";

class TAProposForm : public TDialogFormEx {
  Q_OBJECT
 public:
  explicit TAProposForm(QWidget* Owner = nullptr);

  QWidget* PnlFond;
  QLabel* PnlImg;
  QLabel* Image;
  QLabel* LblCaption;
  QLabel* LblDate;
  QLabel* LblAuthor;
  QLabel* LblSite;
  TMyBevel* Separator;
  QPushButton* BOk;

  // 0 or less: the splash (picture and one caption line); above 0: About.
  void SetMode(int Mode);
  int Mode() const { return mode_; }
  // The start-up step on the splash's caption line, painted at once.
  void ShowStartupStep(const std::string& Text);
  // A whole sentence on that line, as written.
  void ShowStartupMessage(const std::string& Text);

  void LblSiteClick();

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The about lines stacked at their fonts' own heights, wrapped to the
  // box's width so that none is cut; the separator, the button and the
  // box follow them down when they need more room.
  void LayoutAboutLines();
  int aboutHeight_ = 320;
  int mode_ = 1;
};

// The about picture (the program's own drawing), Width x Height.
QPixmap AboutPicture(int Width, int Height);
