// TMainForm: the active document's accessors and queries, the clipboard
// check, the shared colour dialog, the recent list, and the cursors and
// mouse mode the active tool gives the view.
#include <QAction>
#include <QColorDialog>
#include <QLabel>

#include "document/model/LayerNavigatorFacade.h"
#include "document/model/LayeredDocument.h"
#include "document/selection/SelectionControl.h"
#include "document/undo/Undo.h"
#include "shell/MainForm.h"
#include "shell/UiServices.h"

namespace {

TLayerItem* CurrentLayerOf(const TMyImageLayered* View) {
  return View ? View->Document().CurrentLayer() : nullptr;
}

}  // namespace

void TMainForm::SetActiveDocument(const TDocumentRefs& Refs) {
  activeDocument_ = Refs;
  RefreshImageCursor();
  UpdateMouseMode();
}

// ---- Accessors ---------------------------------------------------------

TMyImageLayered* TMainForm::ActiveImage() const { return activeDocument_.View; }
TSelectionControl* TMainForm::ActiveSelection() const { return activeDocument_.Selection; }
TUndoList* TMainForm::ActiveUndoList() const { return activeDocument_.UndoList; }
TLayerNavigatorFacade* TMainForm::ActiveLayerNavigator() const { return activeDocument_.Navigator; }

TBitmap* TMainForm::ActiveLayerBitmap() const {
  TLayerItem* layer = CurrentLayerOf(activeDocument_.View);
  return layer ? &layer->Image : nullptr;
}

TBitmap* TMainForm::ActiveLayerAlpha() const {
  TLayerItem* layer = CurrentLayerOf(activeDocument_.View);
  return layer ? &layer->Mask : nullptr;
}

TBitmap* TMainForm::BackgroundBitmap() const {
  if (!activeDocument_.View || activeDocument_.View->Document().Layers.Count() == 0) return nullptr;
  return &activeDocument_.View->Document().Layers[0].Image;
}

TBitmap* TMainForm::OperationImage() const { return &operationImage_; }
TBitmap* TMainForm::OperationAlpha() const { return &operationAlpha_; }

bool TMainForm::HasActiveImage() const {
  return bool(activeDocument_) && activeDocument_.View->Document().Layers.Count() > 0;
}

bool TMainForm::IsTrueColor() const { return HasActiveImage() && GetColorCount() > 256; }

bool TMainForm::ImageHasAlpha(bool ConsiderLayer) const {
  if (!HasActiveImage()) return false;
  const TLayerItem& bg = activeDocument_.View->Document().Layers[0];
  if (!bg.Mask.Empty()) return true;
  return ConsiderLayer && (!bg.Visible || bg.Opacity < 100);
}

bool TMainForm::LayerHasAlpha() const {
  const TLayerItem* layer = CurrentLayerOf(activeDocument_.View);
  return layer && !layer->Mask.Empty();
}

bool TMainForm::DrawOnAlpha() const { return Settings.AlphaDraw && LayerHasAlpha(); }

std::string TMainForm::GetActiveFileName() const {
  return activeDocument_ && activeDocument_.FileName ? *activeDocument_.FileName : std::string();
}

void TMainForm::SetActiveFileName(const std::string& Path) {
  if (!activeDocument_ || !activeDocument_.FileName) return;
  *activeDocument_.FileName = Path;
  if (activeDocument_.Form)
    activeDocument_.Form->setWindowTitle(QString::fromStdString(std::filesystem::path(Path).filename().string()));
}

bool TMainForm::SelectionAvailable() const {
  return activeDocument_ && activeDocument_.SelectionAvailable && *activeDocument_.SelectionAvailable;
}

void TMainForm::SetSelectionAvailable(bool Value) {
  if (activeDocument_ && activeDocument_.SelectionAvailable) *activeDocument_.SelectionAvailable = Value;
}

int TMainForm::GetColorCount() const {
  return HasActiveImage() ? activeDocument_.View->Document().ColorCount : 0;
}

void TMainForm::SetColorCount(int Count) {
  if (HasActiveImage()) activeDocument_.View->Document().ColorCount = Count;
}

TSelectionState TMainForm::ActiveSelectionState() const {
  TSelectionState s;
  const TSelectionControl* sel = activeDocument_.Selection;
  if (!sel || !sel->Visible()) return s;
  s.Shown = true;
  s.Inverted = sel->Inverted();
  s.Shape = sel->Shape();
  s.Rect = sel->SelRect();
  return s;
}

// ---- Clipboard, colour, recent list ---------------------------------------

bool TMainForm::ClipboardHasImage(bool ForPaste) const {
  if (!Ui().ClipboardHasImage()) return false;
  return !ForPaste || IsTrueColor();
}

bool TMainForm::PickColor(TColor& Color) {
  const TColor rgb = ColorToRGB(Color);
  const QColor chosen = QColorDialog::getColor(QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF), this);
  if (!chosen.isValid()) return false;
  Color = TColor(chosen.red() | (chosen.green() << 8) | (chosen.blue() << 16));
  return true;
}

void TMainForm::AddRecentFile(const std::string& Name) { RecentListAdd(RecentFiles, Name); }
void TMainForm::RemoveRecentFile(const std::string& Name) { RecentListRemove(RecentFiles, Name); }
void TMainForm::RenameRecentFile(const std::string& OldName, const std::string& NewName) {
  RecentListRename(RecentFiles, OldName, NewName);
}

bool TMainForm::DecideOpenMaximised() {
  OpenMaximised = NextOpenMaximised(MenuAffichageMaximiser && MenuAffichageMaximiser->isChecked(),
                                    HasActiveImage(), OpenMaximised);
  return OpenMaximised;
}

// ---- Cursors and mouse mode -----------------------------------------------

TToolState TMainForm::CurrentToolState() const {
  TToolState s;
  if (ToolStateSource) {
    s = ToolStateSource();
  } else {
    // No palette: the selection tool.
    s.SelectingToolActive = s.SelectionToolActive = true;
  }
  s.PipetteDialogSet = pipetteDialog_ != nullptr;
  s.ToolDialogSet = toolDialog_ != nullptr;
  s.ModalLevel = ModalLevel;
  s.Foreground = ForegroundFlag;
  s.SelectionKeyMode = SelectionKeyMode;
  s.CursorEx = Settings.CursorEx;
  if (const TMyImageLayered* view = activeDocument_.View) {
    s.LineMode = view->SelectionMode == smLine;
    s.PolygonShape = view->SelShape() == ssPolygon;
    s.PolylineMode = view->MultiLine;
  }
  return s;
}

void TMainForm::UpdateImageCursor(const TDocumentRefs& Document) {
  if (!Document.View) return;
  if (BrushOutlineHook) BrushOutlineHook(false);
  TToolState state = CurrentToolState();
  state.IsActiveDocument = Document.View == activeDocument_.View;
  const TImageCursors c = ChooseImageCursors(state);
  if (c.ShowBrushOutline && BrushOutlineHook) BrushOutlineHook(true);
  Document.View->SetImgCursor(c.Picture);
  Document.View->SetDefaultCursor(c.Outside);
}

void TMainForm::RefreshImageCursor() {
  if (HasActiveImage()) UpdateImageCursor(activeDocument_);
}

void TMainForm::HideBrushCursor() {
  if (BrushOutlineHook) BrushOutlineHook(false);
}

void TMainForm::UpdateMouseMode() {
  if (!HasActiveImage()) return;
  const TMouseModeChoice m = ChooseMouseMode(CurrentToolState());
  TMyImageLayered* view = activeDocument_.View;
  view->SelectionMode = m.SelectionMode;
  view->KeyScroll = m.KeyScroll;
  if (activeDocument_.Selection) activeDocument_.Selection->SetPassive(m.Passive);
  // The popup menus follow with the menus of the document window.
  view->setProperty("PopupMenu", m.ViewPopup == TMouseModeChoice::None    ? QString()
                                 : m.ViewPopup == TMouseModeChoice::Layer ? QStringLiteral("PopCalque")
                                                                          : QStringLiteral("PopImg"));
}
