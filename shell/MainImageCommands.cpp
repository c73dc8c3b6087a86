// TMainForm: the Image menu's direct commands and their tool-bar buttons:
// the colour modes, duplicating the document, the flips and quarter turns
// of the background or of every layer, cropping to the selection,
// automatic cropping and automatic transparency. Each is one undo step;
// Undo and Redo move the other layers back and forth through the item's
// parameters (offset 5 and 6, transform 7), so those steps record only
// the background.
#include <QAction>
#include <QMenu>
#include <QToolBar>
#include <exception>
#include <functional>

#include "platform/core/Texts.h"
#include "controls/MyMsgDlg.h"
#include "dialogs/image/Adapt.h"
#include "dialogs/image/Rec.h"
#include "dialogs/image/Redim.h"
#include "document/layerops/LayerOps.h"
#include "document/model/LayerNavigatorFacade.h"
#include "document/model/LayeredDocument.h"
#include "document/selection/SelMask.h"
#include "document/selection/SelectionControl.h"
#include "document/undo/Undo.h"
#include "document/view/MyGraphic.h"
#include "document/window/ImgForm.h"
#include "pixel/GeometryOps.h"
#include "pixel/GreyMask.h"
#include "pixel/Pixel24.h"
#include "pixel/PixelFilters.h"
#include "pixel/Thumbnails.h"
#include "shell/ImageCommandRules.h"
#include "shell/MainForm.h"
#include "shell/UiServices.h"

namespace {

// Edits layer 0 of the active document from menu items and tool-bar buttons, and opens the dialogs
// for image size, work area and adaptation. BuildImageCommands connects items and buttons to the
// handlers. An editing handler checks its guards, opens a progress bracket and pushes the undo
// item while the old pixels are still there; for a background edit KeepBackgroundOnly then trims
// that item before the layer changes. A false PushUndo skips the edit. Exceptions end in a message
// box after the progress bracket has been opened, and the bracket is closed on that path too.
// Duplicating and the dialog openers push no undo item here.
constexpr int TrueColorCount = 16777216;
const char* const CropImageCaption = "Recadrer l'image";
const char* const CropLayerCaption = "Recadrer le calque";

// Right and Bottom equal the width and height, so a 640 x 480 bitmap gives {0, 0, 640, 480}. The
// automatic crop compares a found rectangle with this one to see whether there is anything to cut.
TRect WholeOf(const TBitmap& B) { return TRect{0, 0, B.Width(), B.Height()}; }

// The item just pushed keeps the background only: the other layers are
// moved back by the item's parameters, not restored from copies.
void KeepBackgroundOnly(TUndoList* List) {
  // Call it right after a successful PushUndo, while Current() is still the item just pushed. A
  // null list or an empty history is passed over.
  if (TUndoItem* item = List ? List->Current() : nullptr) item->SubItems().Clear();
}

}  // namespace

QAction* TMainForm::ImageAction(const char* Name) const {
  // findChild searches recursively, so items inside the sub-menus are found as well. The result is
  // null when the menu or the name does not exist.
  return MenuImage ? MenuImage->findChild<QAction*>(QString::fromLatin1(Name)) : nullptr;
}

void TMainForm::BuildImageCommands() {
  // The items exist (BuildMenus); they get their commands here.
  ReadyMenu("MenuImageMode");
  // The action is handed on as the Sender, so that CanRunCommand judges the control that was
  // really used.
  WireCommand("MenuModeRGB", [this](QAction* a) { MenuModeRGBClick(a); });
  WireCommand("MenuModeRGBA", [this](QAction*) { MenuModeRGBAClick(); });
  WireCommand("MenuDupliquer", [this](QAction*) { MenuDupliquerClick(); });
  ReadyMenu("MenuImageTransform");
  // One handler serves the items of all five sub-menus: the object name of the clicked action
  // tells FlipTurnOfItem which operation and which layers are meant.
  for (const char* sub : {"MenuImageSymHoriz", "MenuImageSymVerti", "MenuImageRot90", "MenuImageRot270",
                          "MenuImageRot180"}) {
    ReadyMenu(sub);
    QMenu* m = findChild<QMenu*>(QString::fromLatin1(sub));
    if (!m) continue;
    for (QAction* a : m->actions()) {
      // An invalid QVariant removes the dynamic property. These actions are connected directly and
      // not through WireCommand, so their pending mark is cleared here.
      a->setProperty(CommandPendingProperty, QVariant());
      connect(a, &QAction::triggered, this, [this, a] { MenuImageFlipTurnClick(a); });
    }
  }
  if (QMenu* transform = findChild<QMenu*>(QStringLiteral("MenuImageTransform"))) {
    // Opening the sub-menu: "Fond" needs a visible background, "Tous les
    // calques" more than one layer.
    connect(transform, &QMenu::aboutToShow, this, [this, transform] {
      const TLayeredDocument* d = HasActiveImage() ? &ActiveImage()->Document() : nullptr;
      // The recursive search also returns the sub-menus' own actions. Names that give Code 0 are
      // left in the state they have.
      for (QAction* a : transform->findChildren<QAction*>()) {
        const TFlipTurn f = FlipTurnOfItem(a->objectName().toStdString());
        if (f.Code == 0) continue;
        // Without a document d is null and the item is disabled before d is read. With one visible
        // layer the background items are enabled and the all-layers items are not, since 1 > 1 is
        // false.
        a->setEnabled(d && (f.AllLayers ? d->Layers.Count() > 1 : bool(d->Layers[0].Visible)));
      }
    });
  }
  WireCommand("MenuImageRedim", [this](QAction* a) { MenuImageRedimClick(a); });
  WireCommand("MenuImageZone", [this](QAction* a) { MenuImageZoneClick(a); });
  WireCommand("MenuImageAdapter", [this](QAction* a) { MenuImageAdapterClick(a); });
  WireCommand("MenuImageRecadrer", [this](QAction* a) { MenuImageRecadrerClick(a); });
  WireCommand("MenuImageRecadrerAuto", [this](QAction* a) { MenuImageRecadrerAutoClick(a); });
  ReadyMenu("MenuImageTransAuto");
  // Sub-menu items follow their sub-menu's state.
  for (const char* name : {"MenuImageTransAutoExt", "MenuImageTransAutoIn"})
    if (QAction* a = WireCommand(name, [this, name](QAction*) { MenuTransAutoClick(std::string(name) == "MenuImageTransAutoIn"); })) a->setEnabled(true);

  // The main tool bar's buttons, then the filter bar's flips and turns.
  auto button = [this](QToolBar* bar, const char* name, const char* hint, QAction* item) {
    // The hint doubles as the action's text. It is read as UTF-8 because of its accents, while the
    // object names are plain ASCII.
    QAction* b = bar->addAction(QString::fromUtf8(hint));
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(QString::fromUtf8(hint));
    // Stored as a QObject pointer, so a reader must ask the variant for that type. The flip and
    // turn buttons pass null and get no such property.
    if (item) b->setProperty(HintShortcutProperty, QVariant::fromValue<QObject*>(item));
    return b;
  };
  if (ToolBar1) {
    ToolBar1->addSeparator();
    BtnRVB = button(ToolBar1, "BtnRVB", "Couleurs RVB", ImageAction("MenuModeRGB"));
    // The button passes itself as Sender, so the command runs on the button's own permission and
    // not on that of the menu item.
    connect(BtnRVB, &QAction::triggered, this, [this] { MenuModeRGBClick(BtnRVB); });
    BtnRedim = button(ToolBar1, "BtnRedim", "Taille de l'image", ImageAction("MenuImageRedim"));
    connect(BtnRedim, &QAction::triggered, this, [this] { MenuImageRedimClick(BtnRedim); });
    BtnZone = button(ToolBar1, "BtnZone", "Taille de la zone de travail", ImageAction("MenuImageZone"));
    connect(BtnZone, &QAction::triggered, this, [this] { MenuImageZoneClick(BtnZone); });
  }
  if (ToolBar3) {
    ToolBar3->addSeparator();
    // The object name, not the hint, decides what the button does: FlipButtonRoute maps it to a
    // menu item. Renaming a button here breaks that route.
    BtnSymVert = button(ToolBar3, "BtnSymVert", "Symétrie horizontale", nullptr);
    BtnSymHorz = button(ToolBar3, "BtnSymHorz", "Symétrie verticale", nullptr);
    BtnRotation90a = button(ToolBar3, "BtnRotation90a", "Rotation 90° antihoraire", nullptr);
    BtnRotation90h = button(ToolBar3, "BtnRotation90h", "Rotation 90° horaire", nullptr);
    for (QAction* b : {BtnSymVert, BtnSymHorz, BtnRotation90a, BtnRotation90h})
      connect(b, &QAction::triggered, this, [this, b] { FlipTurnButtonClick(b); });
  }
  // The colour dialogs (MainImageColourCommands.cpp).
  BuildImageColourCommands();
  BuildImageGeometryDialogs();
}

// ---- Colour modes ------------------------------------------------------------

void TMainForm::MenuModeRGBClick(QObject* Sender) {
  // Both guards come before BeginProgress, so leaving here needs no EndProgress.
  if (!HasActiveImage() || !CanRunCommand(Sender)) return;
  // The caption comes from the menu item even when the tool-bar button was pressed, so the history
  // shows one name for both.
  const std::string caption = MenuCaptionText(ImageAction("MenuModeRGB"));
  BeginProgress(caption, true);
  try {
    if (PushUndo(1, caption)) {
      KeepBackgroundOnly(ActiveUndoList());
      TLayerItem& bg = ActiveImage()->Document().Layers[0];
      // Dropping the mask alone would not make the background opaque: a layer at 40 percent
      // opacity, or a hidden one, would stay so. Opacity and visibility are therefore set as well;
      // the undo item pushed above holds the earlier state.
      bg.Mask.Clear();
      bg.Opacity = 100;
      bg.Visible = 1;
      SetColorCount(TrueColorCount);
      // The layer's fields were written directly, so the document is told that its picture is out
      // of date before the repaint.
      ActiveImage()->Document().Invalidate();
      UpdateCommands();
      UpdateStatusBar();
      RepaintImage();
      EndOperation();
    }
  } catch (const std::exception& e) {
    // The undo item is not taken back here, so the step stays in the history after a failure.
    RepaintImage();
    EndOperation();
    Ui().MessageBox(e.what(), MsgError, MsgBtnOk);
  }
  // Reached after success, after a refused PushUndo and after a caught exception, which keeps it
  // paired with BeginProgress.
  EndProgress();
}

void TMainForm::MenuModeRGBAClick() {
  if (!HasActiveImage()) return;
  const std::string caption = MenuCaptionText(ImageAction("MenuModeRGBA"));
  BeginProgress(caption, true);
  try {
    if (PushUndo(1, caption)) {
      KeepBackgroundOnly(ActiveUndoList());
      TLayerItem& bg = ActiveImage()->Document().Layers[0];
      // The mask has to exist before the key colour can be excluded from it.
      bg.EnsureMask(false);
      // Transparency by key colour is carried over into the mask. The colour is read while the
      // flag is still set; the flag is then cleared, or pixels painted in that colour later would
      // turn transparent too.
      if (bg.Image.Transparent()) {
        ExcludeColorFromMask(bg.Image, bg.Mask, bg.Image.TransparentColor(), 0, WholeOf(bg.Image));
        bg.Image.SetTransparent(false);
      }
      SetColorCount(TrueColorCount);
      ActiveImage()->Document().Invalidate();
      UpdateCommands();
      UpdateStatusBar();
      RepaintImage();
      EndOperation();
    }
  } catch (const std::exception& e) {
    RepaintImage();
    EndOperation();
    Ui().MessageBox(e.what(), MsgError, MsgBtnOk);
  }
  EndProgress();
}

// ---- Duplicate ---------------------------------------------------------------

void TMainForm::MenuDupliquerClick() {
  auto* form = qobject_cast<TNewImgForm*>(ActiveDocument().Form);
  // The cast gives null when the active window is of another class, and nothing is duplicated.
  if (!form || !HasActiveImage()) return;
  try {
    // The counter belongs to the source window and is raised before the title is built: from 2 it
    // becomes 3 and the title uses 3. If creating the window throws, the number is skipped and not
    // used again.
    ++form->DuplicateCounter;
    const std::string name = DuplicateTitle(form->Caption(), form->DuplicateCounter);
    NewImageWindow(nullptr, form->Image, name, 2, GetColorCount());
  } catch (const std::exception& e) {
    Ui().MessageBox(e.what(), MsgError, MsgBtnOk);
  }
}

// ---- Flips and turns ---------------------------------------------------------

void TMainForm::MenuImageFlipTurnClick(QAction* Item) {
  if (!Item || !HasActiveImage()) return;
  const TFlipTurn f = FlipTurnOfItem(Item->objectName().toStdString());
  if (f.Code == 0) return;
  // Text layers block the all-layers variants only; a flip of the background alone goes ahead. The
  // refusal comes before PushUndo, so it leaves no step behind.
  if (f.AllLayers && RefuseWithTextLayers()) return;
  const std::string caption = f.Caption;
  BeginProgress(caption, true);
  try {
    if (PushUndo(1, caption)) {
      KeepBackgroundOnly(ActiveUndoList());
      TLayerItem& bg = ActiveImage()->Document().Layers[0];
      // Codes 1, 2 and the half turn undo themselves, while 3 and 4 undo each other. Any other
      // non-zero code ends as a half turn.
      switch (f.Code) {
        case 1: bg.FlipVertical(); break;
        case 2: bg.FlipHorizontal(); break;
        case 3: bg.Rotate90Clockwise(); break;
        case 4: bg.Rotate90CounterClockwise(); break;
        default: bg.Rotate180(); break;
      }
      if (f.AllLayers) {
        // The code is recorded before the layers move, so the item already carries it if
        // TransformAllLayers throws. The background was turned above and is covered by the item's
        // own copy.
        ActiveUndoList()->Current()->SetParam(upTransform, f.Code);
        TransformAllLayers(f.Code);
      }
      ActiveImage()->Document().Invalidate();
      // A quarter turn swaps width and height, 640 x 480 becoming 480 x 640, so state that depends
      // on the document's size is reset. Flips and half turns keep the size and need a repaint
      // only.
      if (f.Code == 3 || f.Code == 4) {
        ResetDocumentState();
        EndOperation();
      } else {
        RepaintImage();
        EndOperation();
      }
    }
  } catch (const std::exception& e) {
    // The undo item stays: Undo gives back the document as it was.
    ResetDocumentState();
    EndOperation();
    Ui().MessageBox(e.what(), MsgError, MsgBtnOk);
  }
  EndProgress();
  UpdateCommands();
}

void TMainForm::FlipTurnButtonClick(QAction* Button) {
  if (!Button || !CanRunCommand(Button)) return;
  const TFlipButtonRoute route = FlipButtonRoute(Button->objectName().toStdString());
  // With the background current the handler is called directly with the routed item. Otherwise
  // trigger() is used below, so that the Layer menu's connected handler runs with its own checks
  // and undo step.
  if (CurrentLayerIsBackground()) {
    if (QAction* item = findChild<QAction*>(QString::fromStdString(route.BackgroundItem)))
      MenuImageFlipTurnClick(item);
    return;
  }
  // The layer's own flips and turns belong to the Layer menu.
  if (QAction* item = findChild<QAction*>(QString::fromStdString(route.LayerItem)))
    if (item->isEnabled()) item->trigger();
}

// ---- Crop --------------------------------------------------------------------

TRect TMainForm::DefaultSelectionRect() const {
  TMyImageLayered* view = ActiveDocument().View;
  if (!view) return TRect{};
  // The rectangle is inset in screen coordinates and converted afterwards, so the proposal follows
  // the zoom and the part of the picture in view. Without a view the result is a zero rectangle.
  return view->ScreenToImageRect(InsetByTenth(view->GetVisibleImageRect()));
}

void TMainForm::MenuImageRecadrerClick(QObject* Sender) {
  TSelectionControl* sel = ActiveSelection();
  if (!HasActiveImage() || !sel) return;
  // No undo item is pushed on this path, since the document is not changed. The crop itself runs
  // on a later click, once the selection is visible.
  if (!sel->Visible()) {
    // The first click only proposes a selection.
    sel->SetSelRect(DefaultSelectionRect());
    ShowSelection();
    return;
  }
  const QString sender = Sender ? Sender->objectName() : QString();
  // Only the two named senders can crop a layer, and only when the current layer is not the
  // background. Any other sender, or no sender, crops the whole document even while another layer
  // is current.
  const bool layerCrop = !CurrentLayerIsBackground() &&
                         (sender == QLatin1String("PopSelRecadrer") || sender == QLatin1String("MenuCalqueRecadrer"));
  if (layerCrop && RefuseEmptyArea()) return;
  BeginProgress(layerCrop ? CropLayerCaption : CropImageCaption, true);
  try {
    if (!layerCrop) {
      // The document crop trims its undo item to the background. The layer crop below pushes kind
      // 2 and leaves the item's contents alone, as they belong to the layer being cut.
      if (PushUndo(1, CropImageCaption)) {
        KeepBackgroundOnly(ActiveUndoList());
        CropDocumentToSelection();
        ResetDocumentState();
        EndOperation();
      }
    } else if (PushUndo(2, CropLayerCaption)) {
      ShowSelection();
      CropCurrentLayerToSelection();
      // The selection is hidden after the crop, because the crop takes its rectangle from it.
      HideSelection();
      RepaintImage();
      EndOperation();
    }
  } catch (const std::exception& e) {
    ResetDocumentState();
    EndOperation();
    Ui().MessageBox(e.what(), MsgError, MsgBtnOk);
  }
  EndProgress();
  UpdateCommands();
}

void TMainForm::MenuImageRecadrerAutoClick(QObject* Sender) {
  if (!HasActiveImage()) return;
  QAction* item = ImageAction("MenuImageRecadrerAuto");
  TRect content{};
  // The search runs in a progress bracket of its own, closed before the result is judged, so the
  // message about nothing to crop appears without it.
  BeginProgress(std::string(), true);
  try {
    HideSelection();
    RepaintImage();
    const TLayerItem& bg = ActiveImage()->Document().Layers[0];
    // With alpha, the content is looked for in the mask, where white marks transparent pixels;
    // otherwise the picture itself is searched.
    if (ImageHasAlpha(false))
      FindContentRect(bg.Mask, 0, clWhite, content);
    else
      FindContentRect(bg.Image, 33, clNone, content);
  } catch (const std::exception& e) {
    EndProgress();
    Ui().MessageBox(e.what(), MsgError, MsgBtnOk);
    return;
  }
  EndProgress();
  const TLayerItem& bg0 = ActiveImage()->Document().Layers[0];
  // An empty result, or one that covers the whole picture, leaves nothing to cut. For an 800 x 600
  // background that is {0, 0, 800, 600}. No undo item is pushed.
  if (content.IsEmpty() || content == WholeOf(bg0.Image)) {
    Ui().MessageBox(GetTrDlgMain3, MsgInformation, MsgBtnOk);
    return;
  }
  const std::string caption = MenuCaptionText(item);
  BeginProgress(caption, true);
  try {
    if (PushUndo(1, caption)) {
      KeepBackgroundOnly(ActiveUndoList());
      TLayerItem& bg = ActiveImage()->Document().Layers[0];
      // Picture and mask are cut with the same rectangle so that they stay the same size. A
      // background without an alpha plane has an empty mask, which is left alone.
      CropBitmap(bg.Image, content);
      if (!bg.Mask.Empty()) CropBitmap(bg.Mask, content);
      TUndoItem* undo = ActiveUndoList()->Current();
      // The other layers shift so that they stay over the same background pixels. With content at
      // Left 20 and Top 10, the offsets are -20 and -10. They are recorded in the item before the
      // layers move.
      undo->SetParam(upOffsetX, -content.Left);
      undo->SetParam(upOffsetY, -content.Top);
      OffsetAllLayers(-content.Left, -content.Top, true);
      ActiveImage()->Document().Invalidate();
      ResetDocumentState();
      // Registered for repetition only once the crop has succeeded. The lambda passes on the
      // sender it is given at repetition, not the present one.
      SetRepeatLast(
          caption, Sender, [this](QObject*, QObject* S) { MenuImageRecadrerAutoClick(S); }, this, 0);
    }
  } catch (const std::exception& e) {
    ResetDocumentState();
    EndOperation();
    Ui().MessageBox(e.what(), MsgError, MsgBtnOk);
  }
  EndProgress();
  UpdateCommands();
}

// ---- Automatic transparency --------------------------------------------------

void TMainForm::MenuTransAutoClick(bool Inside) {
  if (!HasActiveImage() || !RequireSingleLayer()) return;
  // A null mask ends the command before any progress or undo step. The unique_ptr frees the mask
  // on all ways out.
  std::unique_ptr<TBitmap> mask = SelectionMaskWithEdge(0);
  if (!mask) return;
  QMenu* parent = findChild<QMenu*>(QStringLiteral("MenuImageTransAuto"));
  // The caption is the sub-menu's, so the inside and outside variants share one history name.
  const std::string caption = parent ? MenuCaptionText(parent->menuAction()) : std::string();
  BeginProgress(caption, true);
  try {
    if (PushUndo(1, caption)) {
      KeepBackgroundOnly(ActiveUndoList());
      TBitmap& image = ActiveImage()->Document().Layers[0].Image;
      const TRect whole = WholeOf(image);
      TColor key;
      // An existing key colour is kept, so pixels that are transparent already remain so.
      if (image.Transparent()) {
        key = image.TransparentColor();
      } else {
        // Replacement has to come before the painting below, or the pixels just made transparent
        // would be nudged away from the key colour as well.
        key = ImageKeyColor;
        // Pixels of the key colour already there must stay opaque.
        ReplaceColorRect24(image, key, NudgedKeyColor(key), 0, whole);
      }
      const TRect m = WholeOf(*mask);
      // Inverting the mask swaps the side that receives the key colour, which is the whole
      // difference between the two commands.
      if (Inside) InvertRect24(*mask, m);
      PaintColorThroughMask(*mask, m, image, 0, 0, whole, key, 100);
      // The painted pixels turn transparent only through this colour and flag; without them they
      // would show as plain key colour.
      image.SetTransparentColor(key);
      image.SetTransparent(true);
      ActiveImage()->Document().Invalidate();
      RepaintImage();
      UpdateCommands();
      UpdateStatusBar();
      EndOperation();
    }
  } catch (const std::exception& e) {
    RepaintImage();
    EndOperation();
    Ui().MessageBox(e.what(), MsgError, MsgBtnOk);
  }
  EndProgress();
}

// ---- The dialogs ---------------------------------------------------------------

void TMainForm::RepaintDocumentsIfTranslucent() {
  // Hiding the selection changes what lies under a translucent form, so the documents are
  // repainted before such a form appears.
  if (Settings.AlphaBlendForm) RepaintAllDocuments();
}

int TMainForm::DialogMessage(const std::string& Text, int DlgType, unsigned Buttons) {
  return Ui().MessageBox(Text, DlgType, Buttons, std::string());
}

void TMainForm::MenuImageRedimClick(QObject* Sender) {
  if (!HasActiveImage() || !CanRunCommand(Sender)) return;
  try {
    // The form is kept between uses, so caption and title are set again at each opening.
    CreateFormOnce(RedimForm);
    RedimForm->Caption = MenuCaptionText(ImageAction("MenuImageRedim"));
    RedimForm->setWindowTitle(QString::fromStdString(RedimForm->Caption));
    HideSelection();
    RepaintDocumentsIfTranslucent();
    RedimForm->show();
  } catch (const std::exception& e) {
    Ui().MessageBox(e.what(), MsgError, MsgBtnOk);
  }
}

void TMainForm::MenuImageZoneClick(QObject* Sender) {
  if (!HasActiveImage() || !CanRunCommand(Sender)) return;
  try {
    // PlacementMode is decided anew at each opening, because the kept form may now serve another
    // image. It has to be set before show().
    CreateFormOnce(RecadrerForm);
    RecadrerForm->Caption = MenuCaptionText(ImageAction("MenuImageZone"));
    RecadrerForm->setWindowTitle(QString::fromStdString(RecadrerForm->Caption));
    // Colours are picked on the image unless the fill is transparent.
    RecadrerForm->PlacementMode = ImageHasAlpha(true) ? dpModal : dpPicksColors;
    HideSelection();
    RepaintDocumentsIfTranslucent();
    RecadrerForm->show();
  } catch (const std::exception& e) {
    Ui().MessageBox(e.what(), MsgError, MsgBtnOk);
  }
}

bool TMainForm::PassColorToPipetteDialog(TColor Colour) {
  // The cast also gives null when no dialog is set. False tells the caller that the colour was not
  // taken.
  auto* form = dynamic_cast<TPipetteForm*>(pipetteDialog_);
  if (!form) return false;
  form->ColorPicked(Colour);
  return true;
}

void TMainForm::MenuImageAdapterClick(QObject* Sender) {
  if (!HasActiveImage() || !CanRunCommand(Sender)) return;
  try {
    CreateFormOnce(AdapterForm);
    AdapterForm->Caption = MenuCaptionText(ImageAction("MenuImageAdapter"));
    AdapterForm->setWindowTitle(QString::fromStdString(AdapterForm->Caption));
    // The selection goes first, then the repaint, then the form, so that the form does not appear
    // over an outdated picture.
    HideSelection();
    RepaintDocumentsIfTranslucent();
    AdapterForm->show();
  } catch (const std::exception& e) {
    Ui().MessageBox(e.what(), MsgError, MsgBtnOk);
  }
}
