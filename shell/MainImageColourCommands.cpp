// TMainForm: the Image menu's colour dialogs (indexed colours, the
// transparent colour and the transparency mask from a colour, with their
// tool-bar buttons), the caption stamp and the horizon and perspective
// corrections. The colour openers push the operation's undo step (all
// layers) and show their dialog, created on first use; the dialog ends or
// cancels the operation. The stamp and the corrections push their step when
// they change the picture.
#include <QAction>
#include <QMenu>
#include <QToolBar>
#include <exception>

#include "controls/MyMsgDlg.h"
#include "dialogs/colour/CoulTrans.h"
#include "dialogs/colour/Index.h"
#include "dialogs/colour/MaskCoul.h"
#include "dialogs/image/Copyright.h"
#include "dialogs/image/Horizon.h"
#include "dialogs/image/Perspective.h"
#include "document/window/ImgForm.h"
#include "document/layerops/LayerOps.h"
#include "document/model/LayeredDocument.h"
#include "document/view/MyGraphic.h"
#include "platform/core/Texts.h"
#include "platform/ui/ControlUtils.h"
#include "shell/MainForm.h"
#include "shell/UiServices.h"

void TMainForm::BuildImageColourCommands() {
  WireCommand("MenuModeIndex", [this](QAction* a) { MenuModeIndexClick(a); });
  WireCommand("MenuImageCouleurTrans", [this](QAction* a) { MenuImageCouleurTransClick(a); });
  WireCommand("MenuImageMaskTransp", [this](QAction* a) { MenuImageMaskTranspClick(a); });
  WireCommand("MenuImageCopyright", [this](QAction* a) { MenuImageCopyrightClick(a); });
  // Hidden by the menu's states; their handlers are complete.
  WireCommand("MenuImageHorizon", [this](QAction* a) { MenuImageHorizonClick(a); });
  WireCommand("MenuImagePerspective", [this](QAction* a) { MenuImagePerspectiveClick(a); });
  if (ToolBar1) {
    auto button = [this](const char* name, const char* hint, QAction* item) {
      QAction* b = ToolBar1->addAction(QString::fromUtf8(hint));
      b->setObjectName(QString::fromLatin1(name));
      b->setToolTip(QString::fromUtf8(hint));
      if (item) b->setProperty(HintShortcutProperty, QVariant::fromValue<QObject*>(item));
      return b;
    };
    BtnIndex = button("BtnIndex", "Couleurs indexées", ImageAction("MenuModeIndex"));
    connect(BtnIndex, &QAction::triggered, this, [this] { MenuModeIndexClick(BtnIndex); });
    BtnTransparent = button("BtnTransparent", "Couleur de transparence", ImageAction("MenuImageCouleurTrans"));
    connect(BtnTransparent, &QAction::triggered, this, [this] { MenuImageCouleurTransClick(BtnTransparent); });
  }
}

void TMainForm::MenuModeIndexClick(QObject* Sender) {
  if (!HasActiveImage() || !CanRunCommand(Sender) || !RequireSingleLayer()) return;
  try {
    TBitmap& bg = ActiveImage()->Document().Layers[0].Image;
    const bool keyed = bg.Transparent();
    if (keyed && Ui().MessageBox(GetTrDlgMain13, MsgConfirmation, MsgBtnYes | MsgBtnNo) != mrYes) return;
    if (!PushUndo(1, MenuCaptionText(ImageAction("MenuModeIndex")))) return;
    CreateFormOnce(IndexForm);
    if (keyed) {
      bg.SetTransparent(false);
      ActiveImage()->Document().Invalidate();
      RepaintImage();
      UpdateActiveImageView();
    }
    // The dialog's cancel gives the transparency back.
    IndexForm->OpenerChangedLayer = keyed;
    IndexForm->show();
  } catch (const std::exception& e) {
    Ui().MessageBox(e.what(), MsgError, MsgBtnOk);
  }
}

void TMainForm::MenuImageCouleurTransClick(QObject* Sender) {
  if (!HasActiveImage() || !CanRunCommand(Sender)) return;
  try {
    QAction* item = ImageAction("MenuImageCouleurTrans");
    if (Sender && Sender == item) SelectLayer(0);
    if (!CurrentLayerIsBackground() || ImageHasAlpha(false)) {
      // A layer's own key colour belongs to the Layer menu's command.
      QAction* layerItem = findChild<QAction*>(QStringLiteral("MenuCalqueCouleurTrans"));
      if (layerItem && !CommandPending(layerItem))
        layerItem->trigger();
      else
        MessageBeep();
      return;
    }
    if (!PushUndo(1, MenuCaptionText(item))) return;
    CreateFormOnce(CouleurTransForm);
    CouleurTransForm->show();
  } catch (const std::exception& e) {
    Ui().MessageBox(e.what(), MsgError, MsgBtnOk);
  }
}

void TMainForm::MenuImageMaskTranspClick(QObject* Sender) {
  if (!HasActiveImage() || !CanRunCommand(Sender) || !RequireSingleLayer()) return;
  try {
    if (!PushUndo(1, MenuCaptionText(ImageAction("MenuImageMaskTransp")))) return;
    CreateFormOnce(MaskCoulForm);
    MaskCoulForm->show();
  } catch (const std::exception& e) {
    Ui().MessageBox(e.what(), MsgError, MsgBtnOk);
  }
}

void TMainForm::MenuImageCopyrightClick(QObject* /*Sender*/) {
  if (!HasActiveImage()) return;
  try {
    CreateFormOnce(CopyrightForm);
    CopyrightForm->DocumentInfo = [this] {
      TCaptionDocument d;
      d.FileName = GetActiveFileName();
      auto* form = qobject_cast<TNewImgForm*>(ActiveDocument().Form);
      d.HasFile = form && !form->NoFile;
      d.PreserveFileDate = Settings.PreserveFileDate;
      return d;
    };
    HideSelection();
    RepaintDocumentsIfTranslucent();
    CopyrightForm->show();
  } catch (const std::exception& e) {
    Ui().MessageBox(e.what(), MsgError, MsgBtnOk);
  }
}

namespace {
// The correction dialogs need a background of at least 100 x 100 pixels.
bool LargeEnoughToCorrect(const TBitmap& Background) {
  return Background.Width() >= 100 && Background.Height() >= 100;
}
}  // namespace

void TMainForm::MenuImageHorizonClick(QObject* /*Sender*/) {
  if (!HasActiveImage()) return;
  if (!LargeEnoughToCorrect(ActiveImage()->Document().Layers[0].Image)) {
    Ui().MessageBox(GetTrDldGlb2, MsgWarning, MsgBtnOk);
    return;
  }
  try {
    CreateFormOnce(HorizonForm);
    HideSelection();
    RepaintDocumentsIfTranslucent();
    HorizonForm->show();
  } catch (const std::exception& e) {
    Ui().MessageBox(e.what(), MsgError, MsgBtnOk);
  }
}

void TMainForm::MenuImagePerspectiveClick(QObject* /*Sender*/) {
  if (!HasActiveImage()) return;
  if (!LargeEnoughToCorrect(ActiveImage()->Document().Layers[0].Image)) {
    Ui().MessageBox(GetTrDldGlb2, MsgWarning, MsgBtnOk);
    return;
  }
  try {
    CreateFormOnce(PerspectiveForm);
    HideSelection();
    RepaintDocumentsIfTranslucent();
    PerspectiveForm->show();
  } catch (const std::exception& e) {
    Ui().MessageBox(e.what(), MsgError, MsgBtnOk);
  }
}
