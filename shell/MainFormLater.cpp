// TMainForm: start-up steps whose subsystem is not part of the program yet,
// each a no-op behind its own function, and the few calls that later parts
// of the main window fill elsewhere.
#include <QAction>
#include <QApplication>
#include <QLabel>

#include <QDockWidget>
#include <algorithm>
#include <QMdiArea>
#include <QToolBar>

#include "controls/DlgEx.h"
#include "dialogs/ImageFileUi.h"
#include "document/tools/Outils.h"
#include "document/view/CurEx.h"
#include "document/window/ImgForm.h"
#include "formats/BmpOE2.h"
#include "controls/MyMsgDlg.h"
#include "document/paint/PaintDispatch.h"
#include "shell/MainForm.h"
#include "shell/UiServices.h"
#include "shell/AProposForm.h"
#include "shell/FileSearch.h"
#include "shell/MainTranslation.h"
#include "shell/StartupRules.h"
#include "localisation/LoadDLLTranslation.h"
#include "platform/core/DateFormat.h"
#include "platform/core/Texts.h"
#include <QLocale>

void TMainForm::LoadTranslationLibrary() {
  // The first language library beside the program, in the locale's order of
  // names; none found or none accepted leaves the built-in French texts.
  const auto candidates = FindFiles(ProgramFolder, "*.plg", false);
  const QLocale system = QLocale::system();
  SetSystemFileDatePattern(DatePatternFromQt(system.dateFormat(QLocale::ShortFormat).toStdString()) + " " +
                           DatePatternFromQt(system.timeFormat(QLocale::ShortFormat).toStdString()));
  // Set once per run, never cleared: it starts false.
  LanguageRefusals.clear();
  if (FindTranslationLibrary(
          candidates ? *candidates : std::vector<std::string>{},
          [this](const std::string& Name) {
            if (Splash && Splash->isVisible()) Splash->ShowStartupStep(Name);
          },
          [this](const std::string& Message) {
            if (Splash && Splash->isVisible()) Splash->ShowStartupMessage(Message);
            LanguageRefusals.push_back(Message);
          }))
    TranslationLoaded = true;
  if (TranslationLoaded) MatchQtTranslationToLanguage(GetTrCode);
  {
    // One pass over the window finds every item the texts go on.
    const TObjectNames objects(this);
    if (TranslationLoaded) {
      DeriveTranslatedTexts();
      TranslateMainMenus(objects);
      TranslatePopupMenus(objects);
    }
    SetMainToolbarHints(*this, objects);
  }
  if (TranslationLoaded && LanguagePrintUnit != 0) {
    PrintUnit = 1;
    Settings.PrintUnit = 1;
  }
  if (!GetTrDefaultFont.empty()) SetDialogFontFromText(GetTrDefaultFont);
}

void TMainForm::CreateToolPalette() {
  if (OutilsForm) return;
  // The palette takes the main window's hints as it is made.
  TOutilsForm::OnCreateHints = [this](TOutilsForm& Palette) { TranslateToolPalette(Palette, TObjectNames(this)); };
  OutilsForm = new TOutilsForm(nullptr);
  TOutilsForm::OnCreateHints = nullptr;
  RegisterApplicationForm(OutilsForm);
  OutilsForm->SetDocking(Settings.ToolsAlignment);
  // The painting tools go behind the document windows' tool dispatch.
  PaintDispatch = InstallPaintToolDispatch(OutilsForm);
  ToolStateSource = [this] { return PaletteToolState(); };
  // The painting tools hide the pointer over the picture: the active
  // document window draws the brush's outline in its place.
  if (!BrushOutlineHook)
    BrushOutlineHook = [](bool Show) {
      TNewImgForm* f = ActiveDocumentForm();
      if (!f || !f->BrushCursor) return;
      if (Show)
        f->BrushCursor->Show(true);
      else
        f->BrushCursor->Hide(true);
    };
  connect(MenuAffichageOutils, &QAction::toggled, this, [this](bool On) {
    if (!OutilsForm || On == !OutilsForm->isHidden()) return;
    OutilsForm->setVisible(On);
    if (PaletteDock && PaletteDock->widget() == OutilsForm) PaletteDock->setVisible(On);
    if (On) KeepDocumentsInView();
  });
}

void TMainForm::ShowToolPalette() {
  if (!OutilsForm) CreateToolPalette();
  OutilsForm->show();
  if (PaletteDock && PaletteDock->widget() == OutilsForm) PaletteDock->show();
  MenuAffichageOutils->setChecked(true);
}

bool TMainForm::ToolPaletteVisible() const {
  // The palette's own shown state: while docked it is hidden with the
  // window as the program closes.
  return OutilsForm ? !OutilsForm->isHidden() : Settings.ToolsPalette;
}

void TMainForm::ToolPaletteDocked(int Side, int BevelWidth) {
  if (!OutilsForm) return;
  if (!PaletteDock) {
    PaletteDock = new QDockWidget(this);
    PaletteDock->setObjectName(QStringLiteral("PaletteDock"));
    PaletteDock->setFeatures(QDockWidget::NoDockWidgetFeatures);
    PaletteDock->setTitleBarWidget(new QWidget(PaletteDock));
  }
  if (Side == dkFloating) {
    if (PaletteDock->widget() == OutilsForm) PaletteDock->setWidget(nullptr);
    PaletteDock->hide();
    return;
  }
  const bool shown = !OutilsForm->isHidden();
  PaletteDock->setWidget(OutilsForm);
  // The palette's width as it is designed (its own may still count an
  // unsized bevel when it docks before it is first shown).
  (void)BevelWidth;
  const int width = std::max(OutilsForm->width(), PaletteClientWidth - 2);
  OutilsForm->setFixedWidth(width);
  PaletteDock->setFixedWidth(width);
  addDockWidget(Side == dkLeft ? Qt::LeftDockWidgetArea : Qt::RightDockWidgetArea, PaletteDock);
  // The plug-in bar goes to the other side.
  addToolBar(Side == dkLeft ? Qt::RightToolBarArea : Qt::LeftToolBarArea, static_cast<QToolBar*>(PnlPlugins));
  PaletteDock->setVisible(shown);
  OutilsForm->setVisible(shown);
}

TRect TMainForm::MainClientScreenRect() const {
  const QPoint topLeft = MdiArea->mapToGlobal(QPoint(0, 0));
  return TRect{topLeft.x(), topLeft.y(), topLeft.x() + MdiArea->width(), topLeft.y() + MdiArea->height()};
}

int TMainForm::MainToolPanelHeight() const { return ToolBar1->height() + (ToolBar3->isVisible() ? ToolBar3->height() : 0); }

namespace {
// The file dialogs' error box goes through the injected services, so a
// command that fails to open a file is testable offscreen.
class TShellImageFileUi : public TQtImageFileUi {
 public:
  using TQtImageFileUi::TQtImageFileUi;
  void ShowError(const std::string& Message) override { Ui().MessageBox(Message, MsgError, MsgBtnOk); }
};
}  // namespace

void TMainForm::InstallImageFileUi() {
  imageFileUi_ = std::make_unique<TShellImageFileUi>(this);
  SetImageFileUi(imageFileUi_.get());
}
