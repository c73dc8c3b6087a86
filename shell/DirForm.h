// TDirForm: the copy-to-folder question, a folder edit with a browse button,
// remembered in [Params] CopyTo of the settings file.
#pragma once

#include <functional>
#include <string>

#include "controls/DlgEx.h"

class QLabel;
class QPushButton;
class QToolButton;
class QWidget;
class TSpecialEdit;

class TDirForm : public TDialogFormEx {
  Q_OBJECT
 public:
  explicit TDirForm(QWidget* Owner = nullptr);

  QLabel* LblCaption;
  QWidget* PnlSep;
  QLabel* ResIcon;
  QLabel* LblMsg;
  TSpecialEdit* EdiDir;
  QToolButton* SBDir;
  QWidget* PnlBottom;
  QPushButton* BOk;
  QPushButton* BAnnuler;

  // Shows the dialog modally. On OK, Folder is the edit's text, also stored
  // as [Params] CopyTo; otherwise Folder is empty and CopyTo unchanged.
  // IniFileName, SaveFolder and OpenFolder: the main window's, giving the
  // edit's start (CopyTo when that folder exists, else the save folder when
  // set, else the open folder).
  void AskFolder(const std::string& Caption, const std::string& Message, std::string& Folder,
                 const std::string& IniFileName, const std::string& SaveFolder, const std::string& OpenFolder);
  void SBDirClick();
};

// What shows the laid-out dialog and answers its result (tests press its
// buttons); unset, the dialog runs its modal loop. Answers the previous one.
using TDirFormRunner = std::function<int(TDirForm& Form)>;
TDirFormRunner SetDirFormRunner(TDirFormRunner Runner);
