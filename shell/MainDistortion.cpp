// TMainForm: resizing and distorting the current layer by the handles of a
// frame over it (Layer > Transformation > "Redimensionner le calque" and
// "Distorsion", their twins in the layer and selection popups), and the
// entry of the sliders dialog "Transformation paramétrée..." (its opener is
// in MainFreeTransform.cpp).
//
// While the frame is up the main window owns the image; the layer is drawn
// through a pending transformation (affine for resizing, projective for
// distortion) that follows each change of the frame. Enter, a double click
// or "Valider" applies it as one history step and makes the selection the
// final quadrilateral; Esc or "Annuler" drops it without a trace.
#include <QAction>
#include <QMenu>
#include <QMetaObject>
#include <QTimer>

#include <array>
#include <exception>

#include "controls/MyMsgDlg.h"
#include "document/layerops/LayerOps.h"
#include "document/model/LayeredDocument.h"
#include "document/tools/Outils.h"
#include "document/undo/Undo.h"
#include "document/view/DeformControl.h"
#include "document/view/MyGraphic.h"
#include "document/window/ImgForm.h"
#include "platform/graphics/Bitmap.h"
#include "platform/ui/Cursors.h"
#include "shell/DistortionGeometry.h"
#include "shell/MainForm.h"
#include "shell/UiServices.h"

namespace {

QString U(const char* Text) { return QString::fromUtf8(Text); }

QAction* AddItem(QMenu* Menu, const char* Name, const char* Caption) {
  QAction* a = Menu->addAction(U(Caption));
  a->setObjectName(QString::fromLatin1(Name));
  return a;
}

// The undo kinds of these commands.
constexpr TUndoKind UndoWholeLayer = TUndoKind(2);
constexpr TUndoKind UndoCreateLayer = TUndoKind(17);

}  // namespace

// ---- Building the commands ---------------------------------------------------------

void TMainForm::BuildDistortionCommands() {
  // The Layer menu's "Transformation" submenu, after the flips and turns.
  if (QMenu* transform = findChild<QMenu*>(QStringLiteral("MenuCalqueTransform"))) {
    transform->addSeparator();
    QAction* scale = AddItem(transform, "MenuCalqueTransformEchelle", "Redimensionner le calque");
    scale->setData(0);
    connect(scale, &QAction::triggered, this, [this, scale] { MenuCalqueTransform2Click(scale); });
    QAction* distort = AddItem(transform, "MenuCalqueTransformDistort", "Distorsion");
    distort->setData(1);
    connect(distort, &QAction::triggered, this, [this, distort] { MenuCalqueTransform2Click(distort); });
    QAction* params = AddItem(transform, "MenuCalqueTransformParams", "Transformation paramétrée...");
    connect(params, &QAction::triggered, this, [this, params] { MenuCalqueTransformParamsClick(params); });
  }
  // Their twins in the layer popup, before the text conversion.
  if (PopCalque) {
    QAction* before = PopCalque->findChild<QAction*>(QStringLiteral("PopCalqueTxtToCalque"));
    QMenu items;
    QAction* scale = AddItem(&items, "PopCalqueRedim", "Redimensionner le calque");
    scale->setData(0);
    QAction* distort = AddItem(&items, "PopCalqueDistort", "Distorsion");
    distort->setData(1);
    QAction* params = AddItem(&items, "PopCalqueTransformParams", "Transformation paramétrée...");
    for (QAction* a : items.actions()) {
      a->setParent(PopCalque);
      PopCalque->insertAction(before, a);
    }
    if (before) PopCalque->insertSeparator(before);
    connect(scale, &QAction::triggered, this, [this, scale] { MenuCalqueTransform2Click(scale); });
    connect(distort, &QAction::triggered, this, [this, distort] { MenuCalqueTransform2Click(distort); });
    connect(params, &QAction::triggered, this, [this, params] { MenuCalqueTransformParamsClick(params); });
  }
  // The frame's own popup.
  PopTortion = new QMenu(this);
  PopTortion->setObjectName(QStringLiteral("PopTortion"));
  PopDistorsionValider = AddItem(PopTortion, "PopDistorsionValider", "Valider");
  connect(PopDistorsionValider, &QAction::triggered, this, [this] { PopDistorsionValiderClick(); });
  PopDistorsionRatio = AddItem(PopTortion, "PopDistorsionRatio", "Conserver les proportions");
  PopDistorsionRatio->setCheckable(true);
  PopDistorsionRatio->setChecked(true);
  connect(PopDistorsionRatio, &QAction::triggered, this, [this] { PopDistorsionRatioClick(); });
  PopTortion->addSeparator();
  PopDistorsionAnnuler = AddItem(PopTortion, "PopDistorsionAnnuler", "Annuler");
  connect(PopDistorsionAnnuler, &QAction::triggered, this, [this] { PopDistorsionAnnulerClick(); });
}

void TMainForm::SelectionTransformItemClick(QAction* Copy) {
  if (!Copy) return;
  if (Copy->objectName() == QLatin1String("PopMenuCalqueTransformParams"))
    MenuCalqueTransformParamsClick(Copy);
  else
    MenuCalqueTransform2Click(Copy);
}

// ---- The distortion frame ----------------------------------------------------------

void TMainForm::MenuCalqueTransform2Click(QAction* Sender) {
  if (!Sender || !HasActiveImage() || !CanRunCommand(Sender) || DistortionControl) return;
  TLayeredDocument& doc = ActiveImage()->Document();
  const bool fromSelection = PopSelTransform && Sender->parent() == PopSelTransform;
  if (fromSelection) {
    const int count = doc.Layers.Count();
    try {
      CopySelectionToNewLayer(NextLayerName(doc.Layers), 0);
    } catch (const std::exception& e) {
      Ui().MessageBox(e.what(), MsgError, MsgBtnOk);
      return;
    }
    // Nothing selected on the current layer: no layer, no tool.
    if (doc.Layers.Count() == count) return;
    TransformFromSelection = true;
    if (!PushUndo(UndoCreateLayer, MenuCaptionText(Sender))) {
      TransformFromSelection = false;
      UpdateCommands();
      return;
    }
    // The frame becomes the selection: the new layer's entry keeps the one
    // it replaces.
    KeepSelectionInUndo();
    UpdateCommands();
  } else {
    if (!LayerRuleAllows("MenuCalqueTransform")) return;
    HideSelection();
  }
  SetToolDialog(this);
  if (OutilsForm) OutilsForm->SelectTool(tnLayer);
  StartDistortion(Sender->data().toInt());
}

void TMainForm::StartDistortion(int Mode) {
  if (!HasActiveImage() || DistortionControl) return;
  TMyImageLayered* view = ActiveImage();
  TLayeredDocument& doc = view->Document();
  TLayerItem* layer = doc.CurrentLayer();
  if (!layer) return;
  auto* control = new TDeformControl(*view);
  control->FreeMode = Mode != 0;
  DistortionMode = Mode != 0 ? 1 : 0;
  DistortionQuadValid = true;
  control->SetRect(doc.LayerToDocumentRect(TRect{0, 0, layer->Image.Width(), layer->Image.Height()}), true);
  connect(control, &TOverlayControl::OnDblClick, this, [this] { DistortionDblClick(); });
  connect(control, &TDeformControl::OnChange, this, [this](int Kind) { DistortionChanged(Kind); });
  if (PopDistorsionRatio) {
    PopDistorsionRatio->setEnabled(Mode == 0);
    control->KeepRatio = PopDistorsionRatio->isChecked();
  }
  control->InsideCursor = crMoveAll;
  control->HandleCursor = crEditPoint;
  DistortionControl = control;
  control->Show();
  ShowRectStatus(control->GetBounds());
  // A layer with its drop shadow is drawn through its transformation, and so
  // without the shadow, from the first moment.
  if (layer->Shadow.Enabled) PreviewDistortion();
}

void TMainForm::DistortionChanged(int Kind) {
  if (!DistortionControl) return;
  switch (Kind) {
    case 0:
      SetToolWindowsEnabled(false, false);
      break;
    case 1:
      ShowRectStatus(DistortionControl->GetBounds());
      break;
    case 2:
      SetToolWindowsEnabled(true, false);
      break;
    case 3:
      ShowRectStatus(DistortionControl->GetBounds());
      QueueDistortionPreview();
      break;
    default:
      break;
  }
}

void TMainForm::QueueDistortionPreview() {
  if (DistortionPreviewQueued) return;
  DistortionPreviewQueued = true;
  QTimer::singleShot(0, this, [this] {
    if (DistortionPreviewQueued) PreviewDistortion();
  });
}

void TMainForm::PreviewDistortion() {
  DistortionPreviewQueued = false;
  if (!DistortionControl || !HasActiveImage()) return;
  TMyImageLayered* view = ActiveImage();
  TLayerItem* layer = view->Document().CurrentLayer();
  if (!layer) return;
  BeginProgress(std::string(), true);
  try {
    std::array<TPoint, 4> c;
    DistortionControl->GetCorners(c[0], c[1], c[2], c[3]);
    auto t = DistortionTransformation(DistortionMode, c, layer->Image.Width(), layer->Image.Height());
    DistortionQuadValid = t != nullptr;
    if (t) {
      layer->PendingTransform = std::move(t);
      RepaintImage();
      view->UpdateNow();
    }
  } catch (const std::exception& e) {
    qWarning("%s", e.what());
  }
  EndProgress();
  if (DistortionControl) DistortionControl->UpdateCursor();
}

void TMainForm::ApplyDistortion() {
  if (!DistortionControl || !HasActiveImage()) return;
  // The frame as it is now, also when its last change is still queued.
  if (DistortionPreviewQueued) PreviewDistortion();
  if (!DistortionQuadValid) {
    // A flat or crossed frame has no transformation: the frame stays up.
    Ui().Beep();
    return;
  }
  TLayeredDocument& doc = ActiveImage()->Document();
  TLayerItem* layer = doc.CurrentLayer();
  if (!layer) return;
  if (layer->PendingTransform) {
    // The result must fit the bitmap caps before anything is recorded.
    TRect b;
    layer->PendingTransform->GetTransformedBounds(b);
    try {
      CheckBitmapSize(int64_t(b.Right) - b.Left, int64_t(b.Bottom) - b.Top, 24);
    } catch (const std::exception& e) {
      Ui().MessageBox(e.what(), MsgError, MsgBtnOk);
      return;
    }
  }
  BeginProgress(std::string(), true);
  try {
    SetToolDialog(nullptr);
    if (!TransformFromSelection) {
      QAction* item = LayerAction(DistortionMode == 1 ? "MenuCalqueTransformDistort" : "MenuCalqueTransformEchelle");
      if (!PushUndo(UndoWholeLayer, item ? MenuCaptionText(item) : std::string())) {
        SetToolDialog(this);
        EndProgress();
        return;
      }
      // The frame becomes the selection: the entry keeps the one it replaces.
      KeepSelectionInUndo();
    }
    layer->ApplyTransformation();
    if (TransformFromSelection)
      if (auto* item = dynamic_cast<TUndoLayerItem*>(ActiveDocument().UndoList->Current())) {
        // The new layer's history entry brings it back transformed on Redo.
        item->CaptureRegion(&layer->Image, layer->Mask.Empty() ? nullptr : &layer->Mask,
                            TRect{0, 0, layer->Image.Width(), layer->Image.Height()});
        item->SetStoredOffset(layer->Offset);
      }
    std::array<TPoint, 4> c;
    DistortionControl->GetCorners(c[0], c[1], c[2], c[3]);
    const TRect bounds = DistortionControl->GetBounds();
    if (auto* form = dynamic_cast<TNewImgForm*>(ActiveDocument().Form)) form->SetQuadSelection(c.data(), bounds);
    FreeDistortionControl();
    ShowSelection();
    doc.Invalidate();
    RepaintImage();
    EndOperation();
  } catch (const std::exception& e) {
    FreeDistortionControl();
    RepaintImage();
    EndOperation();
    EndProgress();
    Ui().MessageBox(e.what(), MsgError, MsgBtnOk);
    return;
  }
  EndProgress();
  UpdateCommands();
}

void TMainForm::CancelDistortion() {
  if (!DistortionControl) return;
  if (HasActiveImage())
    if (TLayerItem* layer = ActiveImage()->Document().CurrentLayer()) layer->DiscardTransformation();
  if (TransformFromSelection) {
    // The layer made from the selection goes again, with its history entry.
    Undo();
    CancelOperation(false);
  }
  SetToolDialog(nullptr);
  FreeDistortionControl();
  RepaintImage();
}

void TMainForm::FreeDistortionControl() {
  TDeformControl* control = DistortionControl;
  DistortionControl = nullptr;
  DistortionPreviewQueued = false;
  DistortionQuadValid = true;
  if (control) {
    control->Hide();
    delete control;
  }
  UpdateStatusBar();
  TransformFromSelection = false;
}

void TMainForm::DistortionDblClick() {
  // As Enter on the document window, once the double click is over.
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (!DistortionControl) return;
        int key = Qt::Key_Return;
        DocumentKeyDown(key, 0);
      },
      Qt::QueuedConnection);
}

void TMainForm::PopDistorsionValiderClick() { DistortionDblClick(); }

void TMainForm::PopDistorsionRatioClick() {
  // The item toggles its own check mark.
  if (DistortionControl && PopDistorsionRatio) DistortionControl->KeepRatio = PopDistorsionRatio->isChecked();
}

void TMainForm::PopDistorsionAnnulerClick() { CancelDistortion(); }
