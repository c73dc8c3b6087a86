// The plug-in information box: a borderless box with a perforated banner,
// the plug-in's name, version, date, author, menu path, file and size.
#pragma once

#include <QDialog>
#include <string>

class QLabel;
class QPushButton;
class QWidget;
struct TPluginItem;

class TPlgDlgForm : public QDialog {
  Q_OBJECT
 public:
  static constexpr int ClientWidth = 335, ClientHeight = 338;
  explicit TPlgDlgForm(QWidget* Parent);

  QWidget* PnlFond = nullptr;
  QWidget* PnlImg = nullptr;
  QLabel* Image = nullptr;
  QLabel* LblCaption = nullptr;
  QLabel* LblVersion = nullptr;
  QLabel* LblAuthor = nullptr;
  QLabel* LblType = nullptr;
  QLabel* LblFile = nullptr;
  QLabel* LblComment = nullptr;
  QPushButton* BOk = nullptr;
  std::string PlainName, MenuCaption;

  // Two rows of 15 holes through the banner, like a film strip (at 96 dpi).
  void CutPerforations();
  // At other densities the banner is resampled to the box's width.
  void FitBanner();

 protected:
  void showEvent(QShowEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;
};

// The box's texts from Item; MenuPath is the plain captions of the kind's
// menu and sub-menu joined by "/".
void FillPluginInfoBox(TPlgDlgForm& Form, const TPluginItem& Item, const std::string& MenuPath);
// "Copyright © " and the author line without its own copyright sign or word.
std::string NormalizeAuthorLine(const std::string& Text);
// From the first digit up to the next blank; empty without a digit.
std::string ExtractVersionNumber(const std::string& Text);
std::string FormatFileDateText(const std::string& FileName);
std::string FormatFileSizeText(const std::string& FileName);
// The box, created once and kept.
TPlgDlgForm* PlgDlgForm(QWidget* Parent);
