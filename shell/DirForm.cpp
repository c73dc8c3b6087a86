// The copy-to-folder question.
#include "shell/DirForm.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <filesystem>
#include <system_error>

#include "controls/MainImages.h"
#include "controls/FormTexts.h"
#include "platform/core/Texts.h"
#include "controls/SpecialEdit.h"
#include "platform/core/IniFile.h"
#include "shell/FileSearch.h"

namespace {
// Shared by every TDirForm. Empty by default, and AskFolder then runs the real modal loop.
TDirFormRunner runner;

bool IsFolder(const std::string& f) {
  std::error_code ec;
  return !f.empty() && std::filesystem::is_directory(f, ec);
}
}  // namespace

// The previous runner is handed back so that the caller can put it in place again afterwards.
TDirFormRunner SetDirFormRunner(TDirFormRunner Runner) {
  TDirFormRunner previous = std::move(runner);
  runner = std::move(Runner);
  return previous;
}

TDirForm::TDirForm(QWidget* Owner) : TDialogFormEx(Owner) {
  setWindowTitle(QApplication::applicationDisplayName().isEmpty() ? QStringLiteral("Brindlewick 7")
                                                                  : QApplication::applicationDisplayName());
  // The size is fixed, and the children are placed by hand from these same numbers, so a new width
  // or height has to be carried into the geometry below.
  setFixedSize(358, 156);
  LblCaption = new QLabel(this);
  LblCaption->setObjectName(QStringLiteral("LblCaption"));
  LblCaption->setTextFormat(Qt::PlainText);
  LblCaption->setGeometry(56, 8, 294, 16);
  PnlSep = new QWidget(this);
  PnlSep->setObjectName(QStringLiteral("PnlSep"));
  PnlSep->setAutoFillBackground(true);
  QPalette black = PnlSep->palette();
  black.setColor(QPalette::Window, Qt::black);
  PnlSep->setPalette(black);
  PnlSep->setGeometry(8, 28, 358 - 16, 2);
  ResIcon = new QLabel(this);
  ResIcon->setObjectName(QStringLiteral("ResIcon"));
  ResIcon->setGeometry(12, 36, 32, 32);
  ResIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
  LblMsg = new QLabel(this);
  LblMsg->setObjectName(QStringLiteral("LblMsg"));
  LblMsg->setTextFormat(Qt::PlainText);
  LblMsg->setGeometry(56, 38, 294, 16);
  EdiDir = new TSpecialEdit(this);
  EdiDir->setObjectName(QStringLiteral("EdiDir"));
  EdiDir->setGeometry(56, 62, 262, 22);
  SBDir = new QToolButton(this);
  SBDir->setObjectName(QStringLiteral("SBDir"));
  SetBrowseFolderGlyph(SBDir);
  SBDir->setGeometry(322, 62, 22, EdiDir->height());
  connect(SBDir, &QToolButton::clicked, this, &TDirForm::SBDirClick);
  PnlBottom = new QWidget(this);
  PnlBottom->setObjectName(QStringLiteral("PnlBottom"));
  PnlBottom->setGeometry(0, 156 - 40, 358, 40);
  BOk = new QPushButton(QStringLiteral("Ok"), PnlBottom);
  BOk->setObjectName(QStringLiteral("BOk"));
  BOk->setDefault(true);
  // Right-aligned with Annuler: this button starts at 358 - 8 - 150 - 6 = 194 and ends at 269, 6
  // pixels before the other one at 275.
  BOk->setGeometry(358 - 8 - 2 * 75 - 6, 8, 75, 25);
  BAnnuler = new QPushButton(QStringLiteral("Annuler"), PnlBottom);
  BAnnuler->setObjectName(QStringLiteral("BAnnuler"));
  BAnnuler->setGeometry(358 - 8 - 75, 8, 75, 25);
  // AskFolder takes 1 as the acceptance and any other result as a refusal, so a runner must answer
  // with the same codes.
  connect(BOk, &QPushButton::clicked, this, [this] { done(1); });
  connect(BAnnuler, &QPushButton::clicked, this, [this] { done(2); });
  // Comes last because it needs both buttons; the captions given above are replaced by the loaded
  // texts.
  ApplyFormTexts({FormCaption(BOk, GetTrBtnOk), FormCaption(BAnnuler, GetTrBtnCancel)});
}

void TDirForm::AskFolder(const std::string& Caption, const std::string& Message, std::string& Folder,
                         const std::string& IniFileName, const std::string& SaveFolder,
                         const std::string& OpenFolder) {
  QFont bold = LblCaption->font();
  bold.setBold(true);
  LblCaption->setFont(bold);
  LblCaption->setText(QString::fromStdString(Caption));
  LblMsg->setText(QString::fromStdString(Message));
  const std::string copyTo = TIniFile(IniFileName).ReadString("Params", "CopyTo", "");
  // The remembered folder is used only if it still exists. The two fallbacks are shown as they
  // come, without that check.
  EdiDir->SetText(QString::fromStdString(IsFolder(copyTo) ? copyTo : !SaveFolder.empty() ? SaveFolder : OpenFolder));
  setFocus();
  const int result = runner ? runner(*this) : exec();
  if (result == 1) {
    Folder = EdiDir->Text().toStdString();
    // Remembering the folder is a convenience: if the settings file cannot be written, the error
    // is dropped and the caller still gets the chosen Folder.
    try {
      TIniFile ini(IniFileName);
      ini.WriteString("Params", "CopyTo", Folder);
      ini.UpdateFile();
    } catch (...) {
    }
  } else {
    Folder.clear();
  }
  if (QWidget* main = ApplicationMainForm()) {
    main->raise();
    main->activateWindow();
  }
}

void TDirForm::SBDirClick() {
  std::string folder;
  // When the browse dialog is cancelled the edit keeps its text. The question shown in the form
  // serves as the browse dialog's text too.
  if (BrowseForFolderHere(LblMsg->text().toStdString(), EdiDir->Text().toStdString(), folder))
    EdiDir->SetText(QString::fromStdString(folder));
}
