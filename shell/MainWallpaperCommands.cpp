// TMainForm: Outils > "Définir comme papier peint" (centred, tiled, fitted
// to the screen).
#include <QAction>
#include <QMenu>
#include <QScreen>

#include "controls/MyMsgDlg.h"
#include "document/window/ImgForm.h"
#include "document/model/LayeredDocument.h"
#include "document/view/MyGraphic.h"
#include "formats/BitmapConversions.h"
#include "platform/core/Texts.h"
#include "shell/MainForm.h"
#include "shell/UiServices.h"
#include "shell/Wallpaper.h"
#include "dialogs/files/Icon.h"
#include "dialogs/files/GifAnim.h"
#include "controls/DlgEx.h"

namespace {
// Said when the picture was saved but no tool of this desktop takes it.
const char* const WallpaperUnsupportedText =
    "L'image a été enregistrée, mais le papier peint de ce bureau ne peut pas être défini depuis le programme.";
}  // namespace

// Three wallpaper items share one handler and differ only in the number stored as their action's
// data. An action without data yields 0, which MenuPapierPeintClick treats as neither tiled nor
// fitted.
void TMainForm::BuildWallpaperCommands() {
  for (const char* n : {"MenuPapierPeintCentrer", "MenuPapierPeintMosaique", "MenuPapierPeintAjuster"})
    WireCommand(n, [this](QAction* a) { MenuPapierPeintClick(a->data().toInt()); });
  // The sub-menu itself gets no click handler here, so the property is cleared directly on its
  // menu action.
  if (auto* m = findChild<QMenu*>(QStringLiteral("MenuPapierPeint")))
    m->menuAction()->setProperty(CommandPendingProperty, false);
  WireCommand("MenuExportIcone", [this](QAction*) { MenuExportIconeClick(); });
  WireCommand("MenuGifAnim", [this](QAction*) { MenuGifAnimClick(); });
}

void TMainForm::MenuGifAnimClick() {
  if (!RequireSeveralLayers()) return;
  CreateFormOnce(GifAnimForm);
  // The desktop opens the preview page (a local file, no shell).
  GifAnimForm->OpenPage = [](const std::string& Path) { return Ui().OpenWithAssociatedProgram(Path); };
  // Turns a menu caption into plain words: the accelerator marks and a closing "..." go, so
  // "E&xport..." becomes "Export". Actions are searched before sub-menus, and an unknown name
  // gives an empty text.
  const auto plain = [this](const char* Name) {
    QString t;
    if (QAction* a = findChild<QAction*>(QString::fromLatin1(Name)))
      t = a->text();
    else if (QMenu* m = findChild<QMenu*>(QString::fromLatin1(Name)))
      t = m->title();
    t.remove(QLatin1Char('&'));
    if (t.endsWith(QStringLiteral("..."))) t.chop(3);
    return t;
  };
  if (TranslationLoaded) GifAnimForm->setWindowTitle(plain("MenuGifAnim"));
  GifAnimForm->ExportProgressText = plain("MenuPluginExport").toStdString();
  // Folder and document name are handed over before show(), so the form has them when it appears.
  GifAnimForm->SaveFolder = SaveFolder;
  GifAnimForm->DocumentName = GetActiveFileName();
  HideSelection();
  RepaintDocumentsIfTranslucent();
  GifAnimForm->show();
}

void TMainForm::MenuExportIconeClick() {
  if (!HasActiveImage()) return;
  CreateFormOnce(IconForm);
  HideSelection();
  IconForm->SaveFolder = SaveFolder;
  IconForm->DocumentName = GetActiveFileName();
  IconForm->show();
}

// The override wins over the real screen; without either, 1024 x 768 is assumed.
QSize TMainForm::DesktopScreenSize() const {
  if (DesktopScreenSizeOverride) return *DesktopScreenSizeOverride;
  QScreen* s = screen();
  return s ? s->geometry().size() : QSize(1024, 768);
}

void TMainForm::MenuPapierPeintClick(int Tag) {
  TMyImageLayered* view = ActiveImage();
  if (!view) return;
  // Any answer but Yes leaves before the document is flattened or a file is written.
  if (Ui().MessageBox(GetTrDlgImage1, MsgConfirmation, MsgBtnYes | MsgBtnNo) != mrYes) return;
  RepaintAllDocuments();
  const std::string fileName = WallpaperFileName();
  const bool tile = Tag == 1, fit = Tag == 2;
  TLayeredDocument& d = view->Document();
  // Must come before d.Picture is read below, since both branches save that picture.
  d.FlattenToPicture(false);
  int result = 0;
  const int colors = GetColorCount();
  if (colors > 256) {
    result = SaveAsWallpaper(d.Picture, fileName, tile, false, fit, DesktopScreenSize());
  } else {
    // An indexed document keeps its colour count in the file.
    TBitmap copy = d.Picture;
    // With 256 colours or fewer, the reduction is run on the local bitmap and not on the
    // document's own picture.
    ReduceBitmapToColorCount(&copy, colors, false, false);
    result = SaveAsWallpaper(copy, fileName, tile, false, fit, DesktopScreenSize());
  }
  // Only -1 brings up the message; other results end the command silently.
  if (result == -1) Ui().MessageBox(WallpaperUnsupportedText, MsgInformation, MsgBtnOk);
}
