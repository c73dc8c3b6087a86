// TMainForm: the road every command follows (may it run, the undo item and
// the before-operation copies, the operation rectangle, the result confined
// to the selection, Edit > Repeat, the end of the operation), Undo and Redo
// with their parameters, erasing the selected area, and the registrations
// through which dialogs take over the main window.
#include <QAction>
#include <QDialog>
#include <QLabel>
#include <exception>

#include "controls/FoncUtils.h"
#include "dialogs/base/PreviewRunner.h"
#include "controls/MyMsgDlg.h"
#include "document/model/LayerNavigatorFacade.h"
#include "document/model/LayeredDocument.h"
#include "document/selection/SelMask.h"
#include "document/selection/SelectionControl.h"
#include "document/undo/Undo.h"
#include "document/undo/UndoSelection.h"
#include "pixel/PixelFilters.h"
#include "pixel/Pixel24.h"
#include "pixel/Progress.h"
#include "shell/MainForm.h"
#include "shell/UiServices.h"
#include "platform/core/Texts.h"

namespace {

// An area wholly outside the bitmap comes back with no width or height, never inverted. On a
// 100-pixel-wide bitmap, Left 120 and Right 150 first give Right 100, then Right is raised to
// Left, so the width is 0. Left may still lie past the edge, so test the result with IsEmpty or
// loop over its size before touching pixels.
TRect CutToBitmap(TRect R, const TBitmap& B) {
  R.Left = std::max(R.Left, 0);
  R.Top = std::max(R.Top, 0);
  R.Right = std::min(R.Right, B.Width());
  R.Bottom = std::min(R.Bottom, B.Height());
  if (R.Right < R.Left) R.Right = R.Left;
  if (R.Bottom < R.Top) R.Bottom = R.Top;
  return R;
}

// The buttons are recognized by their object names, so renaming one in the interface makes
// CanRunCommand treat it as an ordinary command.
bool IsZoomButton(const QObject* Sender) {
  if (!Sender) return false;
  const QString name = Sender->objectName();
  return name == QLatin1String("BtnZoomPlus") || name == QLatin1String("BtnZoomMoins") ||
         name == QLatin1String("BtnZoom100") || name == QLatin1String("BtnZoomAuto");
}

}  // namespace

// ---- May it run -------------------------------------------------------------

bool TMainForm::DragInProgress() const {
  const TMyImageLayered* view = ActiveDocument().View;
  if (!view) return false;
  // A drag counts whether the view itself or the selection control on it is being dragged.
  return view->IsDragging() || (ActiveDocument().Selection && ActiveDocument().Selection->IsDragging());
}

// Besides answering, a refusal tells the user why, by a message or a beep. A caller that merely
// wants to know the state should use IsIdle, which is silent.
bool TMainForm::CanRunCommand(QObject* Sender) {
  // A preview computing on a worker reads the before-operation copy: it stops first.
  CancelPreviewJobs();
  bool ok;
  // A drag on the image is tested first and blocks zoom buttons too. Zoom buttons otherwise pass
  // while a tool dialog is open, unless ZoomBoxReadOnly is set, as SetBatchDialog does.
  if (HasActiveImage() && ActiveDocument().View->IsDragging())
    ok = false;
  else if (IsZoomButton(Sender))
    ok = !ZoomBoxReadOnly;
  else
    ok = toolDialog_ == nullptr;
  if (ok) return true;
  // The code returned for the active edit control picks the message: 2 and 1 have their own texts,
  // any other value just beeps.
  const int edit = ActiveEditControl();
  if (edit == 2)
    Ui().MessageBox(GetTrDlgPath1, MsgWarning, MsgBtnOk);
  else if (edit == 1)
    Ui().MessageBox(GetTrDlgGlb6, MsgWarning, MsgBtnOk);
  else
    Ui().Beep();
  return false;
}

bool TMainForm::IsIdle() const {
  // Stricter than CanRunCommand: a running plugin, an open modal level or a dragged selection also
  // counts as busy.
  return toolDialog_ == nullptr && !PluginIsRunning && ModalLevel <= 0 && !DragInProgress();
}

std::string TMainForm::MenuCaptionText(const QAction* Item) const {
  return Item ? CaptionToPlainText(Item->text().toStdString()) : std::string();
}

// ---- The undo item and the operation -----------------------------------------

bool TMainForm::PushUndo(TUndoKind Kind, const std::string& Caption) {
  // A preview computing on a worker reads the before-operation copy: it stops first.
  CancelPreviewJobs();
  if (!HasActiveImage()) return false;
  RepaintImage();
  TSelectionControl* sel = ActiveDocument().Selection;
  // The selection is hidden before PushUndoItem runs, and only for the kinds whose info asks for
  // it.
  if (UndoKindInfo(Kind).HidesSelection && sel && sel->Visible()) sel->Hide();

  TPushUndoOptions options;
  options.DrawOnAlpha = DrawOnAlpha();
  options.LayerHasAlpha = LayerHasAlpha();
  options.HintShortcuts = ShortcutsInHints;
  options.AutoExpandLayer = Settings.AutoExpandLayer;
  const TPushUndoResult r =
      PushUndoItem(ActiveDocument().View->Document(), *ActiveDocument().UndoList, ActiveDocument().Navigator,
                   ActiveSelectionState(), Kind, Caption, options, operationImage_, operationAlpha_);
  // With operationItem_ at 0, a later CancelOperation finds no item of its own and leaves the
  // existing undo history alone. Callers must not change the layer after a false result.
  if (r.CaptureFailed) {
    operationItem_ = 0;
    Ui().MessageBox("Mémoire insuffisante pour annuler cette opération !", MsgError, MsgBtnOk);
    UpdateCommands();
    return false;
  }
  // The sequence number, not the pointer, identifies this operation's item. CancelOperation
  // compares it with the last item in the list before removing anything.
  operationItem_ = r.Item->SeqNo();
  UpdateCommands();
  return true;
}

TRect TMainForm::GetOperationRect() const {
  if (!HasActiveImage()) return TRect{};
  return OperationRectOf(ActiveDocument().View->Document(), ActiveSelectionState());
}

void TMainForm::ClipToSelection(int EdgeMode) {
  if (HasActiveImage()) ConfineToSelection(EdgeMode);
}

void TMainForm::StrokeSelection(TColor Color, int PenWidth, bool Smooth, const std::string& PatternFile) {
  // The leading :: calls the free function. Without it the name would resolve to this method,
  // which would call itself endlessly.
  if (HasActiveImage()) ::StrokeSelection(Color, PenWidth, Smooth, PatternFile);
}

void TMainForm::RestorePreview() {
  if (!HasActiveImage()) return;
  // The item stays in the list, so a preview can be restored again and again. When the current
  // item is not a TUndoBmpItem, nothing happens.
  if (auto* item = dynamic_cast<TUndoBmpItem*>(ActiveDocument().UndoList->Current())) item->Restore();
}

void TMainForm::RepaintImage() {
  if (ActiveDocument().View) ActiveDocument().View->Invalidate();
}

// Closes an operation and keeps its undo item: the working copies are released and the item number
// forgotten, so a CancelOperation called afterwards can't take the finished step away.
void TMainForm::EndOperation() {
  // A preview computing on a worker reads the before-operation copy: it stops first.
  CancelPreviewJobs();
  SetFilterPasses(1);
  if (HasActiveImage() && ActiveDocument().Navigator)
    ActiveDocument().Navigator->UpdateThumbnail(ActiveDocument().View->Document().CurrentLayerIndex);
  operationImage_.Clear();
  operationAlpha_.Clear();
  operationItem_ = 0;
}

void TMainForm::CancelOperation(bool RestoreImage) {
  // A preview computing on a worker reads the before-operation copy: it stops first.
  CancelPreviewJobs();
  if (HasActiveImage()) {
    TUndoList& list = *ActiveDocument().UndoList;
    TUndoItem* last = list.GetItem(list.Count() - 1);
    // Only the item this operation pushed goes.
    const bool ours = last && operationItem_ != 0 && last->SeqNo() == operationItem_;
    // The order matters: the pixels are restored from the item, then an expanded layer is shrunk
    // back, and the item is deleted last, because both earlier steps read it. With RestoreImage
    // false, the pixels stay as they are.
    if (ours) {
      if (RestoreImage) RestorePreview();
      if (auto* expand = dynamic_cast<TUndoExpandLayer*>(last)) expand->ShrinkBack();
    }
    RepaintImage();
    if (ours) list.DeleteLast();
  }
  operationImage_.Clear();
  operationAlpha_.Clear();
  operationItem_ = 0;
  UpdateCommands();
  // A cancelled operation leaves Repeat without a callback. The caption and work code keep their
  // old values.
  LastFilter.Callback = nullptr;
  LastFilter.Target = nullptr;
}

// ---- Edit > Repeat ----------------------------------------------------------

void TMainForm::SetRepeatLast(const std::string& Caption, QObject* Sender,
                              std::function<void(QObject* Target, QObject* Sender)> Callback, QObject* Target,
                              int WorkCode) {
  LastFilter.Caption = Caption;
  LastFilter.Sender = Sender;
  LastFilter.Callback = std::move(Callback);
  LastFilter.Target = Target;
  // Whether a target was given is kept apart from the pointer itself, which CancelOperation later
  // sets to null.
  LastFilter.HadTarget = Target != nullptr;
  LastFilter.WorkCode = WorkCode;
  // Registering a repeat also ends the operation, so a command that calls SetRepeatLast needs no
  // EndOperation of its own.
  EndOperation();
}

std::string TMainForm::RepeatCaption() const { return "Répéter " + LastFilter.Caption; }

bool TMainForm::RepeatEnabled() const {
  if (!LastFilter.Runnable() || !HasActiveImage() || !IsTrueColor()) return false;
  const TLayeredDocument& doc = ActiveDocument().View->Document();
  const TLayerItem* layer = doc.CurrentLayer();
  // Repeat writes pixels straight into the current layer, so that layer must be visible, unlocked
  // and of the bitmap kind.
  if (!layer || !layer->Visible || layer->Locked || layer->Kind != lkBitmap) return false;
  // Only the background layer's transparent-colour flag is tested here, whichever layer is
  // current.
  if (doc.Layers[0].Image.Transparent()) return false;
  return RepeatAllowedByWorkCode(LastFilter.WorkCode, ActiveSelectionState(), LayerHasAlpha(), PatternEmpty);
}

void TMainForm::RepeatLastOperation() {
  if (!LastFilter.Runnable()) return;
  // The callback may register a new repeat record: run a copy.
  const auto callback = LastFilter.Callback;
  callback(LastFilter.Target, LastFilter.Sender);
  RepaintImage();
  // RunDirectCommand has already ended the operation through SetRepeatLast. This call serves
  // callbacks that register nothing, or that stopped before they got that far.
  EndOperation();
}

// Runs a command that needs no dialog: undo item, routine, confinement to the selection, repeat
// record, with a progress display around it all. It returns true only if the routine and the
// registration both completed. Asks set to false skips the CanRunCommand test and its messages.
bool TMainForm::RunDirectCommand(const std::string& Caption, TUndoKind Kind,
                                 const std::function<void(TBitmap& Layer, const TRect& Rect)>& Routine,
                                 int EdgeMode, int WorkCode, QObject* Sender, bool Asks,
                                 std::function<void(QObject* Sender)> RepeatHandler) {
  if (!HasActiveImage() || (Asks && !CanRunCommand(Sender))) return false;
  BeginProgress(Caption, true);
  bool done = false;
  try {
    // If the undo item can't be captured, the routine isn't run and the layer stays untouched.
    // PushUndo has already told the user, so no second message appears.
    if (PushUndo(Kind, Caption)) {
      // Layer and rectangle are read after PushUndo, whose options include automatic layer
      // expansion, so the rectangle is cut to the bitmap as it stands then.
      TBitmap& layer = *ActiveLayerBitmap();
      const TRect rect = CutToBitmap(GetOperationRect(), layer);
      Routine(layer, rect);
      // The routine may write over the whole rectangle. This call then confines the result to the
      // selection's shape, so it has to come after the routine.
      ClipToSelection(EdgeMode);
      RepaintImage();
      // The repeat record outlives this call, while Routine is a reference to the caller's object.
      // The lambda therefore holds its own copy.
      auto routine = Routine;
      // A given handler replaces the default repeat, which runs this method again with the same
      // routine and arguments, pushes a new undo item and registers itself anew.
      if (RepeatHandler)
        SetRepeatLast(Caption, Sender, [RepeatHandler](QObject*, QObject* S) { RepeatHandler(S); }, this, WorkCode);
      else
        SetRepeatLast(
            Caption, Sender,
            [this, Caption, Kind, routine, EdgeMode, WorkCode, Asks](QObject*, QObject* S) {
              RunDirectCommand(Caption, Kind, routine, EdgeMode, WorkCode, S, Asks);
            },
            this, WorkCode);
      done = true;
    }
  } catch (const std::exception& e) {
    // The undo item stays: Undo gives the layer back as it was.
    RepaintImage();
    EndOperation();
    Ui().MessageBox(e.what(), MsgError, MsgBtnOk);
  } catch (...) {
    // Exceptions not derived from std::exception are handled the same way, with a general message
    // because they carry no text.
    RepaintImage();
    EndOperation();
    Ui().MessageBox("Erreur inattendue pendant l'opération !", MsgError, MsgBtnOk);
  }
  // Both catch blocks fall through to here, so the progress display opened above is closed after a
  // failure as well.
  EndProgress();
  return done;
}

// ---- Undo and Redo -----------------------------------------------------------

void TMainForm::KeepSelectionInUndo() {
  TUndoList* list = ActiveDocument().UndoList;
  TSelectionControl* sel = ActiveDocument().Selection;
  TUndoItem* item = list ? list->Current() : nullptr;
  // The selection becomes a sub-item of the current undo item, so one undo step covers both. Call
  // it after PushUndo, or the selection is attached to the previous step.
  if (item && sel) item->SubItems().Add(std::make_unique<TUndoSelection>(*sel));
}

void TMainForm::Undo() { UndoStep(false); }
void TMainForm::Redo() { UndoStep(true); }

void TMainForm::UndoStep(bool RedoStep) {
  // A preview computing on a worker reads the before-operation copy: it stops first.
  CancelPreviewJobs();
  if (!HasActiveImage()) return;
  TUndoList& list = *ActiveDocument().UndoList;
  TLayeredDocument& doc = ActiveDocument().View->Document();
  const int oldLayer = doc.CurrentLayerIndex;
  TUndoItem* item = RedoStep ? list.RedoItem() : list.Current();
  if (!item) return;
  try {
    // Redo replays the item and then swaps the parameters; Undo swaps first, in mirrored order. If
    // the undo throws, a second swap puts the parameters back.
    if (RedoStep) {
      list.Redo();
      SwapUndoParameters(doc, *item);
    } else {
      SwapUndoParameters(doc, *item);
      try {
        list.Undo();
      } catch (...) {
        SwapUndoParameters(doc, *item);
        throw;
      }
    }
  } catch (const std::exception& e) {
    Ui().MessageBox(e.what(), MsgError, MsgBtnOk);
    // After a failure the layers haven't been moved nor the panels synchronized, so nothing below
    // may run.
    return;
  }
  // The item stores the forward change and the sign reverses it: with upOffsetX at 12, Undo moves
  // the layers above the background by -12 and Redo by 12.
  const int sign = RedoStep ? 1 : -1;
  OffsetLayersAboveBackground(doc, sign * item->GetParam(upOffsetX), sign * item->GetParam(upOffsetY));
  TransformLayersAboveBackground(doc, sign * item->GetParam(upTransform));

  auto* layerItem = dynamic_cast<TUndoLayerItem*>(item);
  auto* bmpItem = dynamic_cast<TUndoBmpItem*>(item);
  const int index = layerItem ? layerItem->LayerIndex : 0;
  // The full reset is for one case: a bitmap item on the background whose sizes no longer match.
  // Items that aren't layer items count as index 0.
  if (index != 0 || !bmpItem || bmpItem->SizesMatch()) {
    RepaintImage();
    if (dynamic_cast<TUndoExpandLayer*>(item)) EndOperation();
    int target = index;
    // Undoing a merge splits one layer into two again, and the upper one becomes current. For
    // LayerIndex 2, Undo selects layer 3 and Redo selects layer 2.
    if (!RedoStep && dynamic_cast<TUndoMergeLayers*>(item)) ++target;
    // The layer count may have changed with the step: index 3 with three layers left becomes 2.
    // The inner max keeps the upper bound at 0 or more, as std::clamp requires.
    target = std::clamp(target, 0, std::max(0, doc.Layers.Count() - 1));
    doc.SetCurrentLayerIndex(target);
    if (ActiveDocument().Navigator) ActiveDocument().Navigator->SyncCurrentLayer();
    // This comes before the sub-items are read, so a step that carries its own selection can show
    // it again.
    if (target != oldLayer && ActiveDocument().Selection && ActiveDocument().Selection->Visible())
      ActiveDocument().Selection->Hide();
    // A step that keeps the selection: shown or hidden as it brought it
    // back, with the marks, buttons and status that go with it.
    for (int i = 0; i < item->SubItems().Count(); ++i)
      if (auto* s = dynamic_cast<TUndoSelection*>(item->SubItems().GetItem(i))) {
        if (s->LiveVisible()) ShowSelection();
        else HideSelection();
      }
  } else {
    ResetDocumentState();
  }
  UpdateCommands();
  UpdateStatusBar();
}

void TMainForm::ResetDocumentState() {
  if (!HasActiveImage()) return;
  TSelectionControl* sel = ActiveDocument().Selection;
  if (sel && sel->Visible()) sel->Hide();
  UpdateStatusBar();
  SetSelectionAvailable(false);
  if (sel) sel->Manager.Clear();
  StatusPanels[2]->clear();
  TLayeredDocument& doc = ActiveDocument().View->Document();
  // The navigator is refreshed from the changed document first, then the background is made
  // current, and the navigator follows that choice.
  if (ActiveDocument().Navigator) ActiveDocument().Navigator->Refresh(false);
  doc.SetCurrentLayerIndex(0);
  if (ActiveDocument().Navigator) ActiveDocument().Navigator->SyncCurrentLayer();
  RepaintImage();
}

// ---- Erasing the selected area -----------------------------------------------

void TMainForm::EraseSelectionArea() {
  // No undo item is pushed here; a caller that wants the erasure undoable calls PushUndo first.
  if (!HasActiveImage()) return;
  TBitmap& image = *ActiveLayerBitmap();
  const TRect r = CutToBitmap(GetOperationRect(), image);
  if (r.IsEmpty()) return;
  if (!LayerHasAlpha()) {
    const TBitmap& bg = *BackgroundBitmap();
    // Without an alpha channel, erasing means painting. A background with a transparent colour
    // supplies that colour, otherwise the background tool colour is used.
    const bool keyed = bg.Transparent();
    BlendRectWithColor24(image, keyed ? bg.TransparentColor() : BackgroundToolColor, 100, r);
    ClipToSelection(keyed ? 0 : 2);
    return;
  }
  // With an alpha channel the colours stay and only the alpha bitmap is painted, white meaning
  // fully transparent.
  TBitmap& alpha = *ActiveLayerAlpha();
  if (ActiveSelectionState().NeedsMask()) {
    std::unique_ptr<TBitmap> mask = SelectionMaskWithEdge(SelectionSmoothingTag == 0 ? 0 : 2);
    // Without a mask the method gives up before anything is painted.
    if (!mask) return;
    const TRect m = CutToBitmap(r, *mask);
    // Dark is painted: the selected area (white in the restore mask) goes
    // fully transparent.
    for (int y = m.Top; y < m.Bottom; ++y) {
      // Three bytes per pixel: a left edge of 10 starts at byte 30, and a width of 20 inverts 60
      // bytes. A value of 255 becomes 0, and a soft edge of 200 becomes 55.
      uint8_t* p = mask->ScanLine(y) + 3 * m.Left;
      for (int i = 0; i < 3 * m.Width(); ++i) p[i] = uint8_t(255 - p[i]);
    }
    PaintColorThroughMask(*mask, m, alpha, m.Left, m.Top, m, clWhite, 100);
  } else {
    BlendRectWithColor24(alpha, clWhite, 100, CutToBitmap(r, alpha));
  }
}

// ---- Dialog registrations ----------------------------------------------------

void TMainForm::SetToolDialog(QWidget* Form) {
  // While toolDialog_ is set, CanRunCommand refuses everything but the zoom buttons. Null gives
  // the commands back.
  if (Form == toolDialog_) return;
  toolDialog_ = Form;
  UpdateMouseMode();
  if (Form) StatusPanels[2]->clear();
  RefreshImageCursor();
  if (DocumentsEnabledHook) DocumentsEnabledHook(Form == nullptr);
  if (!Form) {
    setFocus();
    // The commands the dialog held come back at once.
    UpdateCommands();
  }
}

void TMainForm::SetPipetteDialog(QWidget* Form) {
  if (Form == pipetteDialog_) return;
  pipetteDialog_ = Form;
  SetToolDialog(Form);
}

void TMainForm::SetModalDialog(QWidget* Form) {
  // The dialog is application-modal itself; the level counts it.
  if (Form) {
    // No pointer is kept, so repeated calls aren't recognized. Each call with a form needs one
    // with null, or ModalLevel stays raised and IsIdle keeps answering false.
    ModalLevelUp();
  } else {
    ModalLevelDown();
    setFocus();
  }
}

bool TMainForm::ShowModalDialog(QDialog* Form) {
  if (!Form) return false;
  ModalLevelUp();
  const int result = Form->exec();
  ModalLevelDown();
  return result == QDialog::Accepted;
}

void TMainForm::SetBatchDialog(QWidget* Form) {
  if (Form == batchDialog_) return;
  batchDialog_ = Form;
  // Set directly, not through SetToolDialog, so the mouse mode isn't updated here.
  toolDialog_ = Form;
  // Blocks the zoom buttons too, which an ordinary tool dialog leaves usable.
  ZoomBoxReadOnly = Form != nullptr;
  if (DocumentsEnabledHook) DocumentsEnabledHook(Form == nullptr);
  // Nothing is dropped or opened from the image browser while a batch runs.
  if (ImageBrowserWidget()) ImageBrowserWidget()->setEnabled(Form == nullptr);
  if (Form) {
    ModalLevelUp();
  } else {
    ModalLevelDown();
    setFocus();
  }
}

void TMainForm::ModalLevelUp() {
  // A counter rather than a flag, because dialogs can nest: with two open the level is 2, and
  // closing the inner one leaves 1, still not idle.
  ++ModalLevel;
  StatusPanels[2]->clear();
  RefreshImageCursor();
}

void TMainForm::ModalLevelDown() {
  --ModalLevel;
  RefreshImageCursor();
}
