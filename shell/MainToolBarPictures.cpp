// The pictures of the tool bars and of the menu items that show one. One
// table names each action's picture by the action's object name, so a new
// button needs only a row here.
#include <QAction>
#include <QActionEvent>
#include <QToolBar>

#include "controls/MainImages.h"
#include "controls/MyMsgDlg.h"
#include "shell/MainForm.h"

namespace {

struct TPictureRow {
  const char* Name;  // object name of the button or menu item
  int Image;         // index in the main image list
};

using namespace MainImage;

// Buttons first, then the menu items that stand for them (a bar that holds
// the menu item itself shows the item's picture).
constexpr TPictureRow PictureRows[] = {
    // Main tool bar: files, history, clipboard, colour modes, sizes.
    {"BtnNew", New}, {"MenuFichierNouveau", New},
    {"BtnOuvrir", Open}, {"MenuFichierOuvrir", Open},
    {"BtnEnregistrer", Save}, {"MenuFichierEnregistrer", Save},
    {"MenuFichierEnregistrerSous", SaveAs},
    {"BtnImprimer", Print}, {"MenuFichierImprimer", Print},
    {"BtnTwain", Scan}, {"MenuTwainNumeriser", Scan},
    {"BtnExplore", Explorer}, {"MenuExplore", Explorer},
    {"BtnAuto", Automation}, {"MenuAutomatisation", Automation},
    {"BtnParams", Preferences}, {"MenuParams", Preferences},
    {"BtnUndo", Undo}, {"MenuEditionUndo", Undo},
    {"BtnRedo", Redo}, {"MenuEditionRedo", Redo},
    {"BtnCopier", Copy}, {"MenuEditionCopier", Copy},
    {"BtnCollerSel", PasteSelection}, {"MenuEditionCollerSel", PasteSelection},
    {"BtnCollerImg", PasteImage}, {"MenuEditionCollerImg", PasteImage},
    {"BtnSelection", ShowSelection},
    {"BtnRVB", Rgb}, {"MenuModeRGB", Rgb},
    {"BtnIndex", Indexed}, {"MenuModeIndex", Indexed},
    {"BtnTransparent", Transparent},
    {"BtnRedim", ImageSize}, {"MenuImageRedim", ImageSize},
    {"BtnZone", CanvasSize}, {"MenuImageZone", CanvasSize},
    {"BtnText", Text},
    {"MenuFichierFermer", Close},
    // View and zoom bar.
    {"BtnZoomPlus", ZoomIn}, {"MenuZoomAvant", ZoomIn},
    {"BtnZoomMoins", ZoomOut}, {"MenuZoomArriere", ZoomOut},
    {"BtnZoom100", Zoom100}, {"MenuZoom100", Zoom100},
    {"BtnZoomAuto", ZoomAuto}, {"MenuZoomAuto", ZoomAuto},
    {"BtnZoomPe", FullScreen}, {"MenuZoomPe", FullScreen},
    {"MenuAffichageOutils", ToolPalette},
    // Filter bar: adjustments, quick steps, filters, flips and turns.
    {"BtnAutoNiv", AutoLevels}, {"MenuReglageNivAuto", AutoLevels},
    {"BtnAutoCtr", AutoContrast}, {"MenuReglageCtrAuto", AutoContrast},
    {"BtnLumMoins", BrightnessDown}, {"BtnLumPlus", BrightnessUp},
    {"BtnColMoins", ColourDown}, {"BtnColPlus", ColourUp},
    {"BtnRGB", RgbBalance}, {"MenuReglageRVB", RgbBalance},
    {"BtnCtrMoins", ContrastDown}, {"BtnCtrPlus", ContrastUp},
    {"BtnGamPlus", GammaUp}, {"BtnGamMoins", GammaDown},
    {"BtnAntipoussiere", Antidust}, {"MenuFiltreAntipoussiere", Antidust},
    {"BtnAdoucir", Soften}, {"MenuFiltreAdoucir", Soften},
    {"BtnFlou", Blur}, {"MenuFiltreFlou", Blur},
    {"BtnDurcir", Sharpen}, {"MenuFiltreDurcir", Sharpen},
    {"BtnReinforce", Reinforce}, {"MenuFiltreRenforcement", Reinforce},
    {"BtnHistog", Histogram}, {"MenuReglageHistog", Histogram},
    {"BtnGris", Grey}, {"MenuFiltreGris", Grey},
    {"BtnSepia", Sepia}, {"MenuFiltreTeinteSepia", Sepia},
    {"BtnPhotoAncienne", OldPhoto},
    {"BtnVariante", Variations},
    {"BtnDegrade", Gradient}, {"MenuFiltreDegrade", Gradient},
    {"BtnGorvane", MaskEffect}, {"MenuGorvane", MaskEffect},
    {"BtnSymVert", FlipHorizontal}, {"MenuCalqueSymVert", FlipHorizontal},
    {"BtnSymHorz", FlipVertical}, {"MenuCalqueSymHoriz", FlipVertical},
    {"BtnRotation90a", RotateAnticlockwise}, {"MenuCalque90a", RotateAnticlockwise},
    {"BtnRotation90h", RotateClockwise}, {"MenuCalque90h", RotateClockwise},
};

int PictureOf(const QString& Name) {
  for (const TPictureRow& row : PictureRows)
    if (Name == QLatin1String(row.Name)) return row.Image;
  return -1;
}

// Gives Action its picture when the table names it; answers whether it did.
bool GivePicture(QAction* Action) {
  if (!Action) return false;
  const int index = PictureOf(Action->objectName());
  if (index < 0) return false;
  const QIcon icon = MainImageIcon(index);
  if (icon.isNull()) return false;
  Action->setIcon(icon);
  return true;
}

// Buttons put on a bar after the pictures were given (other commands add
// theirs as they are built) get theirs as they arrive.
class TBarPictureWatcher : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Event->type() == QEvent::ActionAdded) GivePicture(static_cast<QActionEvent*>(Event)->action());
    return QObject::eventFilter(Watched, Event);
  }
};

}  // namespace

void TMainForm::BuildThemedImageLists() {
  // Under the Vista look the disabled pictures go grey; otherwise toward
  // the band's own colour.
  if (VistaLook)
    ::BuildThemedImageLists(TColor(0x808080), 37);
  else
    ::BuildThemedImageLists(ColorToRGB(ToolBandColor()), 57);
  ApplyToolBarPictures();
}

void TMainForm::BuildPlainDisabledImages() {
  ::BuildPlainDisabledImages(ColorToRGB(ToolBandColor()));
  ApplyToolBarPictures();
}

void TMainForm::ApplyToolBarPictures() {
  for (const TPictureRow& row : PictureRows)
    for (QAction* a : findChildren<QAction*>(QString::fromLatin1(row.Name))) GivePicture(a);
  // The bars' own buttons may be parented elsewhere (a bar's addAction).
  for (QToolBar* bar : {ToolBar1, ToolBar2, ToolBar3, ToolBar4}) {
    if (!bar) continue;
    for (QAction* a : bar->actions()) GivePicture(a);
    if (!bar->property("brwPictureWatcher").toBool()) {
      bar->installEventFilter(new TBarPictureWatcher(bar));
      bar->setProperty("brwPictureWatcher", true);
    }
  }
}
