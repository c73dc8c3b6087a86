// TMainForm: the active document's accessors and queries, the clipboard
// check, the shared colour dialog, the recent list, and the cursors and
// mouse mode the active tool gives the view.
#include <QTimer>
#include <QAction>
#include <QColorDialog>
#include <QComboBox>
#include <QLabel>

#include "document/model/LayerNavigatorFacade.h"
#include "dialogs/base/PreviewRunner.h"
#include "document/model/LayeredDocument.h"
#include "document/selection/SelectionControl.h"
#include "document/undo/Undo.h"
#include "document/view/CurEx.h"
#include "document/window/ImgForm.h"
#include "document/window/LayerNavigator.h"
#include "document/selection/SelMask.h"
#include "pixel/Pixel24.h"
#include <QMdiArea>
#include <QMdiSubWindow>
#include <utility>
#include "controls/SpecialEdit.h"
#include "shell/MainForm.h"
#include "controls/MyMsgDlg.h"
#include "shell/UiServices.h"

namespace {

// A null view gives a null layer, so callers can pass the active document's view unchecked and
// test only the result.
TLayerItem* CurrentLayerOf(const TMyImageLayered* View) {
  return View ? View->Document().CurrentLayer() : nullptr;
}

}  // namespace

// Refs stored here take precedence over the active window in ActiveDocument(), and empty refs
// bring back the lookup by window. The assignment comes before the two updates because both read
// the document through ActiveDocument().
void TMainForm::SetActiveDocument(const TDocumentRefs& Refs) {
  // A preview computing on a worker reads the before-operation copy: it stops first.
  CancelPreviewJobs();
  activeDocument_ = Refs;
  RefreshImageCursor();
  UpdateMouseMode();
}

// Collects borrowed pointers and takes no ownership. FileName and MergedModified point into the
// form itself, so the result must not be kept beyond the window's life. SelectionAvailable is not
// filled in here; ActiveDocument() adds it. A null form gives empty refs.
TMainForm::TDocumentRefs TMainForm::RefsOf(TNewImgForm* Form) {
  TDocumentRefs r;
  if (!Form) return r;
  r.Form = Form;
  r.View = Form->Image;
  r.Selection = Form->Selection;
  r.UndoList = Form->UndoList.get();
  r.Navigator = Form->LayerPanel;
  r.FileName = &Form->FileName;
  r.MergedModified = &Form->MergedModified;
  return r;
}

// Without stored refs, the result is built afresh from the active window at each call, so it
// follows window changes. Documents found this way share one flag, ownSelectionAvailable_, whereas
// stored refs bring their own pointer or none.
TMainForm::TDocumentRefs TMainForm::ActiveDocument() const {
  if (activeDocument_) return activeDocument_;
  TDocumentRefs r = RefsOf(::ActiveDocumentForm());
  if (r) r.SelectionAvailable = &ownSelectionAvailable_;
  return r;
}

// ---- Accessors ---------------------------------------------------------

TMyImageLayered* TMainForm::ActiveImage() const { return ActiveDocument().View; }
TSelectionControl* TMainForm::ActiveSelection() const { return ActiveDocument().Selection; }
TUndoList* TMainForm::ActiveUndoList() const { return ActiveDocument().UndoList; }
TLayerNavigatorFacade* TMainForm::ActiveLayerNavigator() const { return ActiveDocument().Navigator; }

TBitmap* TMainForm::ActiveLayerBitmap() const {
  TLayerItem* layer = CurrentLayerOf(ActiveDocument().View);
  return layer ? &layer->Image : nullptr;
}

// The address of the mask is returned even when the mask is empty, so a non-null result does not
// mean the layer has alpha. LayerHasAlpha() answers that.
TBitmap* TMainForm::ActiveLayerAlpha() const {
  TLayerItem* layer = CurrentLayerOf(ActiveDocument().View);
  return layer ? &layer->Mask : nullptr;
}

// The background is layer 0. The count is checked first, so a document without layers gives null
// instead of an index out of range.
TBitmap* TMainForm::BackgroundBitmap() const {
  if (!ActiveDocument().View || ActiveDocument().View->Document().Layers.Count() == 0) return nullptr;
  return &ActiveDocument().View->Document().Layers[0].Image;
}

TBitmap* TMainForm::OperationImage() const { return &operationImage_; }
TBitmap* TMainForm::OperationAlpha() const { return &operationAlpha_; }

// A document without layers counts as no image. Callers rely on this to read layer 0 straight
// after the test.
bool TMainForm::HasActiveImage() const {
  return bool(ActiveDocument()) && ActiveDocument().View->Document().Layers.Count() > 0;
}

// Exactly 256 colours is still not true colour; 257 is.
bool TMainForm::IsTrueColor() const { return HasActiveImage() && GetColorCount() > 256; }

// Looks only at the background layer. With ConsiderLayer, a hidden background or an opacity below
// 100 counts as alpha even without a mask: opacity 99 gives true, 100 with an empty mask gives
// false.
bool TMainForm::ImageHasAlpha(bool ConsiderLayer) const {
  if (!HasActiveImage()) return false;
  const TLayerItem& bg = ActiveDocument().View->Document().Layers[0];
  if (!bg.Mask.Empty()) return true;
  return ConsiderLayer && (!bg.Visible || bg.Opacity < 100);
}

bool TMainForm::LayerHasAlpha() const {
  const TLayerItem* layer = CurrentLayerOf(ActiveDocument().View);
  return layer && !layer->Mask.Empty();
}

bool TMainForm::DrawOnAlpha() const { return Settings.AlphaDraw && LayerHasAlpha(); }

std::string TMainForm::GetActiveFileName() const {
  return ActiveDocument() && ActiveDocument().FileName ? *ActiveDocument().FileName : std::string();
}

void TMainForm::SetActiveFileName(const std::string& Path) {
  const TDocumentRefs d = ActiveDocument();
  if (!d || !d.FileName) return;
  *d.FileName = Path;
  // The document keeps the full path while captions show only its last part: "dir/photo.png" is
  // shown as "photo.png".
  const std::string caption = std::filesystem::path(Path).filename().string();
  // A document window also updates its window menu entry. Any other host widget only gets a window
  // title.
  if (auto* form = qobject_cast<TNewImgForm*>(d.Form)) {
    form->SetCaption(caption);
    form->SetWindowMenuCaption(caption);
  } else if (d.Form) {
    d.Form->setWindowTitle(QString::fromStdString(caption));
  }
}

bool TMainForm::SelectionAvailable() const {
  return ActiveDocument() && ActiveDocument().SelectionAvailable && *ActiveDocument().SelectionAvailable;
}

void TMainForm::SetSelectionAvailable(bool Value) {
  if (ActiveDocument() && ActiveDocument().SelectionAvailable) *ActiveDocument().SelectionAvailable = Value;
}

int TMainForm::GetColorCount() const {
  return HasActiveImage() ? ActiveDocument().View->Document().ColorCount : 0;
}

// Ignored while the document has no layers, so a new count must be set after the layers are in
// place, as ReplaceActiveImage does.
void TMainForm::SetColorCount(int Count) {
  if (HasActiveImage()) ActiveDocument().View->Document().ColorCount = Count;
}

// A missing or hidden selection returns the default state, so shape and rectangle are filled in
// only when Shown is set.
TSelectionState TMainForm::ActiveSelectionState() const {
  TSelectionState s;
  const TSelectionControl* sel = ActiveDocument().Selection;
  if (!sel || !sel->Visible()) return s;
  s.Shown = true;
  s.Inverted = sel->Inverted();
  s.Shape = sel->Shape();
  s.Rect = sel->SelRect();
  return s;
}

// ---- Clipboard, colour, recent list ---------------------------------------

bool TMainForm::ClipboardHasImage(bool ForPaste) const {
  // With ForPaste, an image on the clipboard is not enough: the active document must also exist
  // and have more than 256 colours.
  if (!Ui().ClipboardHasImage()) return false;
  return !ForPaste || IsTrueColor();
}

// TColor holds red in the low byte, then green, then blue, so red 255, green 128, blue 0 packs to
// 0x0080FF. ColorToRGB comes first because the channels are read by shifting. Cancelling the
// dialog yields an invalid colour, and Color is left untouched.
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

// Each call stores its answer and feeds it into the next decision, so call it once per new window.
// It must run before the window exists, because HasActiveImage() tells whether an image was
// already open.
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
  // The fields from here on overwrite whatever ToolStateSource put in them.
  s.PipetteDialogSet = pipetteDialog_ != nullptr;
  s.ToolDialogSet = toolDialog_ != nullptr;
  s.ModalLevel = ModalLevel;
  s.Foreground = ForegroundFlag;
  s.SelectionKeyMode = SelectionKeyMode;
  s.CursorEx = Settings.CursorEx;
  // These three flags come from the active view, even when the cursor is being chosen for another
  // document. Without a view they keep their earlier values.
  if (const TMyImageLayered* view = ActiveDocument().View) {
    s.LineMode = view->SelectionMode == smLine;
    s.PolygonShape = view->SelShape() == ssPolygon;
    s.PolylineMode = view->MultiLine;
  }
  return s;
}

// The brush outline is hidden first and shown again only if the chosen cursors ask for it, so none
// lingers after a tool change. The document may be one other than the active one, which
// IsActiveDocument tells the chooser.
void TMainForm::UpdateImageCursor(const TDocumentRefs& Document) {
  if (!Document.View) return;
  if (BrushOutlineHook) BrushOutlineHook(false);
  TToolState state = CurrentToolState();
  state.IsActiveDocument = Document.View == ActiveDocument().View;
  const TImageCursors c = ChooseImageCursors(state);
  if (c.ShowBrushOutline && BrushOutlineHook) BrushOutlineHook(true);
  Document.View->SetImgCursor(c.Picture);
  Document.View->SetDefaultCursor(c.Outside);
}

void TMainForm::RefreshImageCursor() {
  if (HasActiveImage()) UpdateImageCursor(ActiveDocument());
}

void TMainForm::HideBrushCursor() {
  if (BrushOutlineHook) BrushOutlineHook(false);
}

// Goes to the window's own brush cursor instead of the hook, and only if the active document is
// that window's image. Stored refs may name a different view.
void TMainForm::LeaveBrushCursor() {
  TNewImgForm* f = ActiveDocumentForm();
  if (f && f->BrushCursor && ActiveDocument().View == f->Image) f->BrushCursor->Hide(false);
}

// SelectionMode written here is read back by CurrentToolState() as LineMode, so this changes what
// the next cursor choice sees.
void TMainForm::UpdateMouseMode() {
  if (!HasActiveImage()) return;
  const TMouseModeChoice m = ChooseMouseMode(CurrentToolState());
  TMyImageLayered* view = ActiveDocument().View;
  view->SelectionMode = m.SelectionMode;
  view->KeyScroll = m.KeyScroll;
  if (ActiveDocument().Selection) ActiveDocument().Selection->SetPassive(m.Passive);
  // The popup menus follow with the menus of the document window.
  view->setProperty("PopupMenu", m.ViewPopup == TMouseModeChoice::None    ? QString()
                                 : m.ViewPopup == TMouseModeChoice::Layer ? QStringLiteral("PopCalque")
                                                                          : QStringLiteral("PopImg"));
}

// ---- Document windows ------------------------------------------------------

// The MDI area paints once, when the window is whole.
TNewImgForm* TMainForm::MakeImageWindow(const std::function<TNewImgForm*(bool Maximised)>& Make) {
  MdiArea->setUpdatesEnabled(false);
  // The maximised state is decided before Make runs, while the new window is not yet counted as an
  // active image.
  TNewImgForm* form = Make(DecideOpenMaximised());
  MdiArea->setUpdatesEnabled(true);
  return WireImageWindow(form);
}

// Only zero or non-zero matters in NewKind. The lambda may capture the arguments by reference
// because MakeImageWindow runs it before returning.
TNewImgForm* TMainForm::NewImageWindow(const TBitmap* Bitmap, const TMyImageLayered* Layered,
                                       const std::string& FileName, int NewKind, int ColorCount) {
  return MakeImageWindow([&](bool maximised) {
    return new TNewImgForm(MdiArea, maximised, true, ColorCount, NewKind != 0, FileName, Layered, Bitmap);
  });
}

// The bitmap is captured by reference and moved into the window, so the caller's bitmap must not
// be relied on afterwards.
TNewImgForm* TMainForm::NewImageWindow(TBitmap&& Bitmap, const std::string& FileName, int NewKind, int ColorCount) {
  return MakeImageWindow([&](bool maximised) {
    return new TNewImgForm(MdiArea, maximised, true, ColorCount, NewKind != 0, FileName, std::move(Bitmap));
  });
}

TNewImgForm* TMainForm::NewImageWindow(TMyImageLayered&& Layered, const std::string& FileName, int NewKind,
                                       int ColorCount) {
  return MakeImageWindow([&](bool maximised) {
    return new TNewImgForm(MdiArea, maximised, true, ColorCount, NewKind != 0, FileName, std::move(Layered));
  });
}

TNewImgForm* TMainForm::WireImageWindow(TNewImgForm* form) {
  // By the time this signal arrives the form is already partly destroyed, so its pointer is only
  // compared, never dereferenced. Stored refs to it are dropped at once, while the command refresh
  // waits for the event loop.
  connect(form, &QObject::destroyed, this, [this, form] {
    if (activeDocument_.Form == form) SetActiveDocument(TDocumentRefs{});
    // Not now: the window may be going down with the main window's children.
    QTimer::singleShot(0, this, [this] {
      UpdateCommands();
      UpdateStatusBar();
    });
  });
  InstallWheelHandler(form->Image);
  // The shape is set before activation because the cursor choice reads the view's shape and
  // MultiLine.
  ApplySelectionShape(form);
  form->ActivateDocument();
  // Passing true skips the zoom box synchronisation; the box is set to its first entry below
  // instead.
  DocumentActivated(form, true);
  if (EdiZoom) EdiZoom->SetItemIndex(0);
  return form;
}

TLayerNavigatorFacade* TMainForm::NewImageWindow(const TBitmap& Image, const std::string& Title, int Colours) {
  TNewImgForm* form = NewImageWindow(&Image, nullptr, Title, 3, Colours);
  return form ? form->LayerPanel : nullptr;
}

// Swaps the content inside the existing window. The selection is hidden and the undo list cleared
// before the layers change, since both belong to the old image.
void TMainForm::ReplaceActiveImage(const TLayeredDocument& Layered, const std::string& FileName) {
  const TDocumentRefs d = ActiveDocument();
  if (!d) return;
  if (d.Selection && d.Selection->Visible()) d.Selection->Hide();
  d.UndoList->Clear();
  if (auto* form = qobject_cast<TNewImgForm*>(d.Form)) form->MarkSaved();
  TLayeredDocument& doc = d.View->Document();
  // A source without layers carries its image in Picture, which becomes the document's content
  // under the layer name "#0".
  if (Layered.Layers.Count() == 0) {
    doc.NewFromBitmap(&Layered.Picture, nullptr, "#0");
  } else {
    doc.AssignLayered(&Layered);
  }
  if (d.Navigator) d.Navigator->Refresh(true);
  if (d.FileName && *d.FileName != FileName) SetActiveFileName(FileName);
  SetColorCount(LastLoadedColorCount);
  ResetDocumentState();
  UpdateCommands();
}

bool TMainForm::CloseImageWindow(TNewImgForm* Form, bool Force) {
  // A preview computing on a worker reads the before-operation copy: it stops first.
  CancelPreviewJobs();
  if (!Form) return false;
  // A result of 0 from ConfirmSave keeps the window open. Force skips the question.
  if (!Force && Form->ConfirmSave() == 0) return false;
  Form->Closing = false;
  // Counted before the deletion is scheduled, so a count of 1 means this is the last window.
  const bool last = DocumentList().size() <= 1;
  // Deletion is deferred, so stored refs are cleared now rather than left pointing at a window
  // that is about to go.
  if (activeDocument_.Form == Form) activeDocument_ = TDocumentRefs{};
  if (Form->SubWindow())
    Form->SubWindow()->deleteLater();
  else
    Form->deleteLater();
  if (last && !destroyed_) {
    UpdateCommands();
    UpdateStatusBar();
  }
  return true;
}

// The cursor is set for the given form, whereas the mouse mode is applied to whatever
// ActiveDocument() returns.
void TMainForm::DocumentActivated(TNewImgForm* Form, bool FirstActivation) {
  // A preview computing on a worker reads the before-operation copy: it stops first.
  CancelPreviewJobs();
  if (!FirstActivation) SyncZoomBox();
  UpdateImageCursor(RefsOf(Form));
  UpdateCommands();
  UpdateMouseMode();
  UpdateStatusBar();
}

void TMainForm::UpdateImageCursors(TNewImgForm* Form) { UpdateImageCursor(RefsOf(Form)); }

void TMainForm::RefreshCommands() {
  UpdateCommands();
  UpdateStatusBar();
}

void TMainForm::UpdateStatusAndCommands() { RefreshCommands(); }

void TMainForm::ShowErrorMessage(const std::string& Text) { Ui().MessageBox(Text, MsgError, MsgBtnOk); }

// Moves in a window other than the active one are ignored, because the overload called here takes
// no window.
void TMainForm::PushLayerMoveUndo(TNewImgForm* Form, int OldX, int OldY) {
  if (Form && ActiveDocument().Form == Form) PushLayerMoveUndo(TPoint{OldX, OldY});
}

void TMainForm::PushLayerOrderUndo(TNewImgForm* Form, int OldIndex, int NewIndex) {
  (void)NewIndex;
  if (Form && ActiveDocument().Form == Form) PushLayerOrderUndo(OldIndex);
}

// The mouse mode goes first, since it sets the SelectionMode from which the cursor choice derives
// LineMode.
void TMainForm::UpdateMouseModeAndCursors() {
  UpdateMouseMode();
  RefreshImageCursor();
  UpdateStatusBar();
}
