/*
 * Runs one picture window inside a QMdiArea: it builds the view, selection outline, layer panel
 * and undo history, and places and zooms them. Mouse, key and layer events go first to the form,
 * which passes them to the selection, the tool dispatcher or the main window's services. The
 * windows share one list and one active pointer; many handlers do nothing for a window that isn't
 * active. Closing runs through the event filter, which asks about unsaved work before the window
 * is deleted. The functions at the end walk the list to apply a setting or layout to the open
 * windows.
 */
#include "document/window/ImgForm.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <utility>

#include "controls/FoncUtils.h"
#include "controls/MyBevel.h"
#include "controls/MyMenu.h"
#include "controls/MyMsgDlg.h"
#include "document/selection/SelectionControl.h"
#include "document/undo/Undo.h"
#include "document/view/CurEx.h"
#include "document/window/LayerNavigator.h"
#include "document/window/ToolDispatch.h"
#include "pixel/ColorUtils.h"
#include "pixel/MainFormServices.h"
#include "platform/ui/SystemColors.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/core/TextFormat.h"
#include "platform/core/Texts.h"

TDocumentWindowLook DocumentWindowLook;
// Raised before it is read, so starting from 0 the first document without a file name gets number
// 1.
int UntitledCounter = 0;
// A QPointer turns null when the menu is destroyed, which the test in AddWindowMenuItem relies on.
QPointer<QMenu> WindowMenu;
// One flag serves all windows. That works because ViewDraw returns early for a window that isn't
// active, so only the active view sets or clears it.
bool CursorWasShown = false;

namespace {

// Doesn't own the windows. A form adds itself late in its constructor and takes itself out in its
// destructor, so the order is that of opening.
std::vector<TNewImgForm*> documents;
// Null before the first activation and again after the active window is destroyed, so readers must
// test it.
TNewImgForm* activeDocument = nullptr;

constexpr TCursor kMoveCursor = 15;
constexpr TColor kVistaPanelColor = TColor(0x121212);
constexpr TColor kVistaPanelFontColor = TColor(0xEDEDED);
constexpr TColor kDragColor = TColor(39423);

// Asked for at each use and not kept. The result can be null when there is no main window, and
// callers then skip the step or take a fallback.
TMainFormServices* Services() { return MainFormServices(); }

// Only "/" separates: "/a/b.png" gives "b.png", a bare "b.png" comes back whole, and a path ending
// in "/" gives an empty string.
std::string FileNamePart(const std::string& Path) {
  const size_t slash = Path.find_last_of('/');
  return slash == std::string::npos ? Path : Path.substr(slash + 1);
}

// Menu texts read "&" as a shortcut mark.
QString MenuText(const std::string& Caption) {
  // Cutting comes before escaping, so an escaped "&" can't be split and its extra character
  // doesn't count towards the 30.
  return QString::fromStdString(EscapeAmpersands(TruncateWithEllipsis(Caption, 30)));
}

TColor FormColour() {
  return DocumentWindowLook.VistaLook ? BlendColor(ColorToRGB(clBtnFace), clWhite, 12)
                                      : BlendColor(ColorToRGB(clAppWorkSpace), ColorToRGB(clBtnFace), 69);
}

// A child widget lets its parent show through unless it fills its own background, so the palette
// colour alone would have no visible effect.
void SetBackground(QWidget* W, TColor C) {
  QPalette p = W->palette();
  p.setColor(QPalette::Window, ToQColor(C));
  W->setPalette(p);
  W->setAutoFillBackground(true);
}

}  // namespace

const std::vector<TNewImgForm*>& DocumentList() { return documents; }
TNewImgForm* ActiveDocumentForm() { return activeDocument; }

TNewImgForm::TNewImgForm(QMdiArea* Area, bool Maximised, bool FitZoom, int ColorCount, bool NoFileFlag,
                         const std::string& FileNameValue, const TMyImageLayered* Layered, const TBitmap* Bitmap)
    : TNewImgForm(Area, Maximised, FitZoom, ColorCount, NoFileFlag, FileNameValue, Layered, Bitmap, nullptr,
                  nullptr) {}

// The same bitmap is passed twice, as the source and as the permission to take its pixels. The
// caller must not count on its contents afterwards.
TNewImgForm::TNewImgForm(QMdiArea* Area, bool Maximised, bool FitZoom, int ColorCount, bool NoFileFlag,
                         const std::string& FileNameValue, TBitmap&& Bitmap)
    : TNewImgForm(Area, Maximised, FitZoom, ColorCount, NoFileFlag, FileNameValue, nullptr, &Bitmap, &Bitmap,
                  nullptr) {}

TNewImgForm::TNewImgForm(QMdiArea* Area, bool Maximised, bool FitZoom, int ColorCount, bool NoFileFlag,
                         const std::string& FileNameValue, TMyImageLayered&& Layered)
    : TNewImgForm(Area, Maximised, FitZoom, ColorCount, NoFileFlag, FileNameValue, &Layered, nullptr, nullptr,
                  &Layered) {}

// Movable, when given, is Bitmap and may give its pixels to the layer;
// MovableLayered, when given, is Layered and may give its document.
TNewImgForm::TNewImgForm(QMdiArea* Area, bool Maximised, bool FitZoom, int ColorCount, bool NoFileFlag,
                         const std::string& FileNameValue, const TMyImageLayered* Layered, const TBitmap* Bitmap,
                         TBitmap* Movable, TMyImageLayered* MovableLayered)
    : QWidget(nullptr), area_(Area) {
  // Stays set until the first ActivateDocument. Meanwhile PanelSelectLayer ignores the selections
  // made while the content loads, and the first activation knows there is no earlier state to
  // restore.
  Creating = true;
  setFocusPolicy(Qt::StrongFocus);
  const TDocumentWindowLook& look = DocumentWindowLook;

  subWindow_ = new QMdiSubWindow;
  // The sub-window becomes the parent and owner of this form, so deleting the sub-window deletes
  // the form too.
  subWindow_->setWidget(this);
  subWindow_->setMinimumSize(MinWidth, MinHeight);
  // The filter is where the frame's close, state change and title bar menu events are caught.
  subWindow_->installEventFilter(this);
  if (area_) area_->addSubWindow(subWindow_);
  // Qt's window menu of the child carries keys of its own (Ctrl+W for its
  // close item) that the frame's menus hold already: a key two actions share
  // is ambiguous and neither fires. The frame's menus keep the keys.
  if (QMenu* system = subWindow_->systemMenu())
    for (QAction* a : system->actions()) a->setShortcuts({});

  // Colours and the frame.
  const TColor colour = FormColour();
  SetBackground(this, colour);
  // The bevel exists only in windows built under this look, so other code has to test the pointer
  // even if the look is switched later.
  if (look.VistaLook) {
    Bevel = new TMyBevel(this);
    Bevel->SetStyle(bsBox);
    Bevel->SetDrawColor(clBtnShadow);
    Bevel->SetColor(colour);
  }

  // The view.
  Image = new TMyImageLayered(this);
  Image->SetColor(colour);
  if (look.BorderShadow) {
    Image->SetBorderColor(clBlack);
    Image->SetShadowSize(4);
  }
  Image->GridWidth = look.GridCellSize;
  Image->GridColor = look.ColorGrid;
  Image->GridUnit = look.GridUnit;
  Image->LayerMoveCursor = kMoveCursor;
  Image->SelectionMode = smShape;
  Image->AutoSelectLayer = look.AutoSelectLayer;
  Image->SetOptimizeMode(look.SmoothZoom ? omReduction : omNone);
  if (TToolDispatch* d = ToolDispatch(); d && d->LayerToolActive()) Image->SetShowLayerOutline(look.LayerBounds);
  Image->installEventFilter(this);
  connect(Image, &TMyCustomImage::OnMouseDown, this, &TNewImgForm::ViewMouseDown);
  connect(Image, &TMyCustomImage::OnMouseMove, this, &TNewImgForm::ViewMouseMove);
  connect(Image, &TMyCustomImage::OnMouseUp, this, &TNewImgForm::ViewMouseUp);
  connect(Image, &TMyCustomImage::OnDblClick, this, &TNewImgForm::ViewDblClick);
  connect(Image, &TMyCustomImage::OnDraw, this, &TNewImgForm::ViewDraw);
  connect(Image, &TMyCustomImage::OnContextPopup, this, &TNewImgForm::ViewContextPopup);
  // Key travels by reference and is set to 0 when a handler has used it up. The slot must
  // therefore run inside the emit; a queued call could not hand the change back.
  connect(Image, &TMyCustomImage::OnKeyDown, this, &TNewImgForm::ViewKeyDown, Qt::DirectConnection);
  connect(Image, &TMyCustomImage::OnKeyUp, this, &TNewImgForm::ViewKeyUp, Qt::DirectConnection);
  connect(Image, &TMyImageLayered::OnLayerMove, this, &TNewImgForm::ViewLayerMove);
  connect(Image, &TMyImage::OnSelection, this, [this](const TRect& R, TSelOption Option) {
    if (TMainFormServices* s = Services()) s->ImageSelection(this, R, Option);
  });

  // The selection outline.
  Selection = new TSelectionControl(*Image);
  Selection->MoveCursor = kMoveCursor;
  Selection->SetShowFrame(true);
  Selection->ForwardMouseMove = true;
  Selection->KeepRatio = false;
  connect(Selection, &TSelectionControl::OnSelChange, this, &TNewImgForm::SelectionChange);
  connect(Selection, &TSelectionControl::OnDblClick, this, &TNewImgForm::SelectionDblClick);

  // The layer panel.
  LayerPanel = new TLayerNavigator(this, *Image);
  LayerPanel->SetBorderStyle(bsNavNone);
  LayerPanel->SetShowText(true);
  LayerPanel->DragColor = kDragColor;
  LayerPanel->SetShowIndexes(look.LayerNumber);
  LayerPanel->OwnerDrawMenu = look.XPMenu;
  connect(LayerPanel, &TLayerNavigator::OnSelectLayer, this, &TNewImgForm::PanelSelectLayer);
  connect(LayerPanel, &TLayerNavigator::OnDblClick, this, &TNewImgForm::PanelDblClick);
  connect(LayerPanel, &TLayerNavigator::OnChangeLayerIndex, this, &TNewImgForm::PanelChangeLayerIndex);
  connect(LayerPanel, &TLayerNavigator::OnMouseDown, this, [this] { PanelMouseDown(); });
  // The main window's PopCalque is the panel's popup.
  LayerPanel->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(LayerPanel, &QWidget::customContextMenuRequested, this, [this](const QPoint& At) {
    TMainFormServices* s = Services();
    if (QMenu* menu = s ? s->LayerPanelPopupMenu() : nullptr) menu->popup(LayerPanel->mapToGlobal(At));
  });
  ApplyPanelLook(look.VistaLook);
  ApplyThumbnailSize();

  // A history setting of 20 gives room for 40 items; 0 or a negative setting still gives 2.
  UndoList = std::make_unique<TUndoList>(2 * std::max(1, look.History));
  BrushCursor = std::make_unique<TCursorEx>(Image);

  // The content.
  if (Layered && Layered->Document().Layers.Count() > 0) {
    if (MovableLayered) Image->TakeLayered(*MovableLayered);
    else Image->AssignLayered(Layered);
    LayerPanel->Refresh(true);
    LayerPanel->ScrollToCurrent();
  } else {
    // Not "Bitmap ? *Bitmap : TBitmap(1, 1)": that makes a copy of the
    // whole picture before the layer takes its own.
    if (Movable) LoadSingleBitmap(std::move(*Movable));
    else if (Bitmap) LoadSingleBitmap(*Bitmap);
    else LoadSingleBitmap(TBitmap(1, 1));
  }

  if (FileNameValue.empty()) {
    ++UntitledCounter;
    FileName = FormatText(GetTrFmtUntitled, UntitledCounter);
  } else {
    // The full path is kept for saving and for FindDocumentByFileName; the caption shows only its
    // last part.
    FileName = FileNameValue;
  }
  SetCaption(FileNamePart(FileName));

  NoFile = NoFileFlag;
  // With an empty history CurrentSeqNo returns 0, which can't equal -1, so IsModified is true
  // until MarkSaved runs.
  if (NoFile) SavedSeqNo = -1;  // a new document counts as modified at once
  Image->PictureDocument().ColorCount = ColorCount;
  // -1 means nothing is remembered; 0 and 1 hold a hidden or shown selection while another window
  // is active.
  SavedSelectionVisible = -1;
  DuplicateCounter = 1;

  if (area_)
    connect(area_, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* W) {
      // The area sends this signal for whichever window is activated, and with null when none is,
      // so each form picks out its own.
      if (W != subWindow_) return;
      // A colour-picking dialog works on the active document: a click on
      // another window's picture (which gives that window the focus) hands
      // the dialog a colour, and the window stays behind.
      TMainFormServices* s = Services();
      if (s && s->PipetteDialog() && activeDocument && activeDocument != this && activeDocument->subWindow_) {
        // Switching back waits for the event loop because this code runs inside the area's own
        // activation. The QPointer covers a window that is closed before the timer fires.
        QPointer<QMdiSubWindow> back = activeDocument->subWindow_;
        QTimer::singleShot(0, area_, [area = area_, back] {
          if (back) area->setActiveSubWindow(back);
        });
        return;
      }
      ActivateDocument();
    });
  subWindow_->show();
  // The form isn't in the list yet, so the size is its own index: 0 for the first window, 1 for
  // the second. AddWindowMenuItem must stay after this line.
  PlaceWindow(static_cast<int>(documents.size()), FitZoom, true, true, Maximised);
  AddWindowMenuItem(Caption());
  // Showing the frame may have activated the window already.
  if (activeDocument == this) CheckWindowMenuItem();
  ActivateDocument();
}

TNewImgForm::~TNewImgForm() {
  // The history goes before the panel it reaches its layers through.
  UndoList.reset();
  BrushCursor.reset();
  // Leaving the list here keeps the loops over all documents from meeting a deleted form.
  RemoveWindowMenuItem();
  // No successor is chosen; the pointer stays null until another window is activated.
  if (activeDocument == this) activeDocument = nullptr;
  if (TMainFormServices* s = Services()) s->ClearPointerStatus();
}

void TNewImgForm::LoadSingleBitmap(const TBitmap& Bitmap) {
  if (Bitmap.PixelFormat() == TPixelFormat::pf32bit) LayerPanel->SetSingleLayer32(Bitmap, "#0");
  else LayerPanel->SetSingleLayer(&Bitmap, nullptr, "#0");
}

// Only formats other than 32-bit are moved. A 32-bit picture is handed over as an ordinary
// reference, as in the overload above.
void TNewImgForm::LoadSingleBitmap(TBitmap&& Bitmap) {
  if (Bitmap.PixelFormat() == TPixelFormat::pf32bit) LayerPanel->SetSingleLayer32(Bitmap, "#0");
  else LayerPanel->SetSingleLayer(std::move(Bitmap), "#0");
}

std::string TNewImgForm::Caption() const { return windowTitle().toStdString(); }

void TNewImgForm::SetCaption(const std::string& Value) {
  // Qt titles are plain text; the sub-window shows the form's title.
  setWindowTitle(QString::fromStdString(Value));
  if (subWindow_) subWindow_->setWindowTitle(QString::fromStdString(Value));
}

// The menu text is read back from Caption(), so the caption has to be set first. NoFile is left as
// it is.
void TNewImgForm::SetFileName(const std::string& Name) {
  FileName = Name;
  SetCaption(FileNamePart(Name));
  SetWindowMenuCaption(Caption());
}

// The outline has to be told to recompute its bounds after the zoom changes. ZoomFitted isn't
// touched, so while it is set the next resize replaces this factor with a fitted one.
void TNewImgForm::SetZoom(double Factor) {
  Image->SetZoom(Factor);
  Selection->UpdateBounds();
}

// ---- Activation ----------------------------------------------------------------

void TNewImgForm::DeactivateOthers() {
  for (TNewImgForm* f : documents) {
    if (f == this) continue;
    // The state is stored only once per inactive spell. If A has a visible selection and B is
    // activated, A stores 1 and hides it; when C follows, A would otherwise read its hidden
    // selection and overwrite the 1 with 0.
    if (f->SavedSelectionVisible == -1) f->SavedSelectionVisible = f->Selection->Visible() ? 1 : 0;
    f->Selection->Hide();
    f->Image->SelectionMode = smShape;
    if (TMainFormServices* s = Services()) s->UpdateImageCursors(f);
  }
}

// Calling this for the active window does nothing, which lets the area's signal, BringToFront and
// the constructor all end here. The pointer is set before the other windows are quietened, so code
// called from there already sees the new active document.
void TNewImgForm::ActivateDocument() {
  if (activeDocument == this) return;
  activeDocument = this;
  DeactivateOthers();
  update();
  const bool first = Creating;
  if (first) {
    Creating = false;
  } else {
    // Brings back what DeactivateOthers stored. The value is reset to -1 below so that the next
    // deactivation stores a fresh one.
    if (SavedSelectionVisible >= 0) Selection->SetVisible(SavedSelectionVisible == 1);
    TToolDispatch* d = ToolDispatch();
    // A visible selection and an active layer tool don't go together, so the tool gives way. This
    // must come before UpdateCursors, which asks the current tool for its cursor.
    if (Selection->Visible() && d && d->LayerToolActive()) d->SelectTool(0);
    SavedSelectionVisible = -1;
  }
  UpdateCursors();
  CheckWindowMenuItem();
  if (TMainFormServices* s = Services()) s->DocumentActivated(this, first);
}

void TNewImgForm::BringToFront() {
  // A form whose sub-window was disabled by DisableOtherDocuments reports itself disabled as well
  // and can't be brought forward.
  if (activeDocument == this || !isEnabled()) return;
  if (area_ && area_->activeSubWindow() != subWindow_) area_->setActiveSubWindow(subWindow_);
  // Needed when the area already had this window active, or there is no area, and so no signal
  // came. After a signal has done the work, the call returns at once.
  ActivateDocument();
}

void TNewImgForm::UpdateCursors() {
  TCursor c = crDefault;
  // The view's cursor changes only if the dispatcher supplies one; the services are called
  // afterwards in either case.
  if (TToolDispatch* d = ToolDispatch(); d && d->ToolCursor(*this, c)) Image->SetImgCursor(c);
  if (TMainFormServices* s = Services()) s->UpdateImageCursors(this);
}

// ---- Modified state ----------------------------------------------------------

int TNewImgForm::CurrentSeqNo() const {
  // No history and no current item both give 0, the number of the untouched state.
  const TUndoItem* item = UndoList ? UndoList->Current() : nullptr;
  return item ? item->SeqNo() : 0;
}

// Mostly a comparison of numbers and not a flag, so coming back to the saved item clears the
// state: saved at 7, an edit makes it 8 and modified, and a return to 7 makes it unmodified. The
// flags cover changes the numbers can't show, such as those made before the history was cleared.
bool TNewImgForm::IsModified() const {
  return ModifiedBeforePurge || ExtraModified || (UndoList && UndoList->Overflow()) ||
         CurrentSeqNo() != SavedSeqNo || MergedModified;
}

// Each source that IsModified looks at has to be reset here; one left set would keep the document
// modified after a save.
void TNewImgForm::MarkSaved() {
  SavedSeqNo = CurrentSeqNo();
  if (UndoList) UndoList->ResetOverflow();
  ModifiedBeforePurge = ExtraModified = MergedModified = false;
}

// Returns 1 when the caller may go on and 0 when the document must stay open. Cancel, a dismissed
// box, a save that doesn't return 1, and Yes without any services all give 0.
int TNewImgForm::ConfirmSave() {
  if (!IsModified()) return 1;
  // Shows the user which document the question is about.
  BringToFront();
  const std::string& question = GetTrDlgMain2;
  // The box shows its text as plain text, so names and "&" show as they are.
  const std::string msg = NoFile ? question : FormatText(GetTrDlgMain1, Caption()) + "\r" + question;
  const int answer = ShowMessageBox(msg, MsgConfirmation, MsgBtnYes | MsgBtnNo | MsgBtnCancel);
  if (answer == mrNo) return 1;
  if (answer != mrYes) return 0;
  TMainFormServices* s = Services();
  if (!s) return 0;
  // A document without a file, or one whose format the user didn't confirm, goes to the save-as
  // path and starts with just the name part.
  if (!NoFile && s->ConfirmSaveFormat(this)) return s->SaveDocument(this, FileName) == 1 ? 1 : 0;
  return s->SaveDocumentAs(this, FileNamePart(FileName)) == 1 ? 1 : 0;
}

// ---- Closing -----------------------------------------------------------------

bool TNewImgForm::FormCloseQuery() {
  TMainFormServices* s = Services();
  const int busy = s ? s->TransformOrPathActive() : 0;
  if (busy == 1) {
    ShowMessageBox(GetTrDlgGlb6, MsgWarning, MsgBtnOk);
    return false;
  }
  if (busy == 2) {
    ShowMessageBox(GetTrDlgPath1, MsgWarning, MsgBtnOk);
    return false;
  }
  // The running plug-in works on this document, whatever its window mode.
  if (s && s->PluginRunning()) return false;
  // Comes before the save question, so a close cancelled at that question leaves the document open
  // with the dialog gone.
  if (s && s->ToolDialog()) {
    s->CloseToolDialog();
  }
  const bool canClose = ConfirmSave() != 0;
  // FormClose passes this on to the services, so it has to be called after this query.
  Closing = canClose;
  return canClose;
}

// A true result means the main window has taken over the closing. Otherwise deletion is deferred,
// because this runs inside the close event of the very window to be deleted.
void TNewImgForm::FormClose() {
  TMainFormServices* s = Services();
  if (s && s->CloseImageWindow(this, Closing)) return;
  // No main window: the window goes by itself.
  if (subWindow_) subWindow_->deleteLater();
  else deleteLater();
}

// Returning true stops an event here; whatever reaches the last line goes on to its receiver as
// usual.
bool TNewImgForm::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == subWindow_) {
    if (Event->type() == QEvent::Close) {
      // Qt must not close the window itself; it goes only through FormClose, after the query has
      // agreed.
      Event->ignore();
      if (FormCloseQuery()) FormClose();
      return true;
    }
    if (Event->type() == QEvent::WindowStateChange) {
      // Under this look a restored window keeps a one pixel edge for the bevel and a maximised one
      // doesn't, so the layout depends on the new state.
      if (DocumentWindowLook.VistaLook) LayoutControls(IsMaximised());
      // Maximised or restored: the new size is set after this event, and
      // the child may be hidden meanwhile.
      QTimer::singleShot(0, this, [this] { RefitAutoZoom(); });
    }
    if (Event->type() == QEvent::ContextMenu) {
      // A right click on the title bar: the picture's menu.
      TMainFormServices* s = Services();
      QMenu* menu = s ? s->ImagePopupMenu() : nullptr;
      if (menu) {
        BringToFront();
        menu->exec(static_cast<QContextMenuEvent*>(Event)->globalPos());
        return true;
      }
    }
  } else if (Watched == Image && Event->type() == QEvent::KeyPress) {
    // A keyboard step of the layer tool reports only its end; the offset
    // before it is taken here.
    if (TLayerItem* L = Image->Document().CurrentLayer()) keyOffset_ = L->Offset;
    keyStep_ = true;
    const QString text = static_cast<QKeyEvent*>(Event)->text();
    if (!text.isEmpty())
      if (TMainFormServices* s = Services()) {
        // UCS-4 turns a surrogate pair into one character; only the first character of the text is
        // passed on.
        char32_t ch = text.toUcs4().value(0);
        s->ImageKeyPress(this, ch);
      }
  }
  return QWidget::eventFilter(Watched, Event);
}

// ---- Keys --------------------------------------------------------------------

void TNewImgForm::ViewKeyDown(int& Key, TShiftState Shift) {
  // Three receivers in order: the selection, which sets Key to 0 when it has used it, then the
  // tool, then the main window. Changing the order changes who wins a key that two of them want.
  Selection->KeyDown(Key, Shift);
  if (Key == 0) return;
  if (TToolDispatch* d = ToolDispatch(); d && d->ToolKeyDown(*this, Key, Shift)) return;
  if (TMainFormServices* s = Services()) s->ImageKeyDown(this, Key, Shift);
}

void TNewImgForm::ViewKeyUp(int& Key, TShiftState Shift) {
  Selection->KeyUp(Key, Shift);
  if (Key == 0) return;
  if (TToolDispatch* d = ToolDispatch(); d && d->ToolKeyUp(*this, Key, Shift)) return;
  if (TMainFormServices* s = Services()) s->ImageKeyUp(this, Key, Shift);
}

// Serves keys that arrive while the form itself has the focus, as after a click in the layer
// panel. The base class isn't called and the event stays accepted, so it doesn't travel on to the
// parent.
void TNewImgForm::keyPressEvent(QKeyEvent* Event) {
  int key = Event->key();
  ViewKeyDown(key, ShiftStateOf(*Event));
  if (!Event->text().isEmpty()) {
    char32_t ch = Event->text().toUcs4().value(0);
    if (TMainFormServices* s = Services()) s->ImageKeyPress(this, ch);
  }
}

void TNewImgForm::keyReleaseEvent(QKeyEvent* Event) {
  int key = Event->key();
  ViewKeyUp(key, ShiftStateOf(*Event));
}

// ---- Placement ---------------------------------------------------------------

bool TNewImgForm::IsMaximised() const { return subWindow_ && subWindow_->isMaximized(); }
bool TNewImgForm::IsMinimised() const { return subWindow_ && subWindow_->isMinimized(); }

QSize TNewImgForm::MdiClientSize() const {
  // The viewport is the area without its scroll bars, which is the room the child windows really
  // have.
  return area_ ? area_->viewport()->size() : QSize(width(), height());
}

void TNewImgForm::SetClientSize(int W, int H) {
  if (!subWindow_) {
    resize(W, H);
    return;
  }
  // The frame is the difference between outer and inner size. With an outer size of 410 by 330 and
  // a form of 400 by 300 it is 10 by 30, so a wanted 200 by 100 becomes 210 by 130 before the
  // minimum applies. The minimum holds for the outer size.
  const QSize frame = subWindow_->size() - size();
  subWindow_->resize(std::max(MinWidth, W + frame.width()), std::max(MinHeight, H + frame.height()));
}

namespace {
// Counts instead of using a flag because PlaceWindow calls CascadePlace and FitToImage, which hold
// one of their own. While the count isn't 0, RefitAutoZoom ignores resizes, so the code's own
// resizing doesn't start another fit. The destructor also covers early returns.
struct TPlacing {
  int& Depth;
  explicit TPlacing(int& D) : Depth(D) { ++Depth; }
  ~TPlacing() { --Depth; }
};
}  // namespace

void TNewImgForm::PlaceWindow(int Index, bool FitZoom, bool Resize, bool Move, bool Maximised) {
  TPlacing placing(placing_);
  Image->SuspendPaint(true);
  // Done first so that the state tests below see the maximised window and leave out the cascade.
  if (Maximised && subWindow_) subWindow_->showMaximized();
  if (!IsMaximised() && !IsMinimised()) CascadePlace(Index, Move, Resize);
  // The fit reads the sizes of the form and the view, so the controls have to be laid out before
  // it.
  LayoutControls(IsMaximised());
  FitToImage(FitZoom, Resize);
  Image->SuspendPaint(false);
}

void TNewImgForm::CascadePlace(int Index, bool Move, bool Resize) {
  if (!subWindow_) return;
  TPlacing placing(placing_);
  // Each index shifts the window by 12: index 2 puts it at 27, 27. In an area of 800 by 600 it
  // then becomes 770 by 570, leaving 3 pixels at the right and bottom. The resize reads the
  // position, so the move must come first.
  if (Move) subWindow_->move(Index * 12 + 3, Index * 12 + 3);
  if (Resize) {
    const QSize client = MdiClientSize();
    subWindow_->resize(std::max(MinWidth, client.width() - subWindow_->x() - 3),
                       std::max(MinHeight, client.height() - subWindow_->y() - 3));
  }
  LayoutControls(IsMaximised());
}

// Works in two independent steps: an optional zoom to the available room, then an optional
// shrinking of the window around the picture. With FitZoom false the zoom and ZoomFitted stay as
// they are.
void TNewImgForm::FitToImage(bool FitZoom, bool ShrinkWindow) {
  TPlacing placing(placing_);
  const bool maximised = IsMaximised();
  if (FitZoom) {
    ZoomFitted = true;
    if (maximised) {
      // For a maximised window the room is worked out from the area and not from the view's
      // present size.
      const QSize client = MdiClientSize();
      Image->FitToSize(client.width() - PanelWidth(), client.height());
    } else {
      Image->ZoomToFit();
    }
    // A small picture is shown at 100 %.
    if (Image->Zoom() > 1) Image->SetZoom(1);
    Selection->UpdateBounds();
    // Lets RefitAutoZoom see that this size has been dealt with already.
    fittedSize_ = size();
  }
  if (maximised || !ShrinkWindow) return;
  const TRect r = Image->GetImageRect();
  // The view sits at 1 when the bevel edge is shown and at 0 otherwise, so twice this value adds
  // the edge on both sides. A picture of 200 by 100 with a margin of 10, a panel of 90 and an edge
  // of 1 gives W = 200 + 20 + 90 + 2 = 312 and H = 122, or the panel's content height if that is
  // larger.
  const int top = Image->y();
  int W = r.Width() + 2 * Image->Marge() + PanelWidth() + 2 * top;
  int H = std::max(r.Height() + 2 * Image->Marge() + 2 * top, PanelContentHeight());
  // Too little height brings a vertical scroll bar, which takes width. The width test below uses
  // the enlarged W, so the bar may in turn call for a horizontal one.
  if (height() < H) W += GetSystemMetrics(SM_CXVSCROLL);
  if (width() < W) H += GetSystemMetrics(SM_CYHSCROLL);
  // The window only shrinks.
  SetClientSize(std::min(W, width()), std::min(H, height()));
  LayoutControls(IsMaximised());
  // The shrinking changed the size stored above; without this, RefitAutoZoom would take it for a
  // resize by the user.
  fittedSize_ = size();
}

// isHidden asks about the panel's own state. isVisible would also be false while the window hasn't
// been shown, and the layout in the constructor would then leave no room for the panel.
int TNewImgForm::PanelWidth() const { return LayerPanel && !LayerPanel->isHidden() ? LayerPanel->width() : 0; }

int TNewImgForm::PanelContentHeight() const {
  return LayerPanel && !LayerPanel->isHidden() ? LayerPanel->ContentHeight() : 0;
}

void TNewImgForm::ApplyThumbnailSize() {
  // 0 hides the panel, -1 shows it without thumbnails on a base width of 88, and other values are
  // the base width themselves. A size of 64 with margin 2 and film border gives 64 + 2 + 36 = 102;
  // with margin 4 and no border it gives 72.
  const int tag = DocumentWindowLook.ThumbnailSize;
  if (tag == 0) {
    LayerPanel->hide();
  } else {
    LayerPanel->SetShowThumb(tag != -1);
    const int base = tag == -1 ? 88 : tag;
    LayerPanel->resize(base + LayerPanel->Margin + (LayerPanel->UseFilmBorder() ? 36 : 4), LayerPanel->height());
    LayerPanel->show();
  }
  LayoutControls(IsMaximised());
}

void TNewImgForm::LayoutControls(bool Maximised) {
  // A resize can arrive while the constructor is still creating the controls.
  if (!LayerPanel || !Image) return;
  // Kept for resizeEvent, which repeats the layout for the last state given here.
  layoutMaximised_ = Maximised;
  const int w = width(), h = height(), pw = PanelWidth();
  if (Maximised || !DocumentWindowLook.VistaLook) {
    if (Bevel) Bevel->hide();
    LayerPanel->setGeometry(0, 0, LayerPanel->width(), h);
    Image->setGeometry(pw, 0, std::max(0, w - pw), h);
  } else {
    // Leaves one pixel free all round for the bevel. With a form of 400 by 300 and a panel of 100,
    // the panel covers x 1 to 100 and the view x 101 to 398.
    LayerPanel->setGeometry(1, 1, LayerPanel->width(), std::max(0, h - 2));
    Image->setGeometry(pw + 1, 1, std::max(0, w - pw - 2), std::max(0, h - 2));
    if (Bevel) {
      Bevel->setGeometry(0, 0, w, h);
      // The bevel spans the whole form, so it has to lie beneath the panel and the view.
      Bevel->lower();
      Bevel->show();
    }
  }
}

void TNewImgForm::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  LayoutControls(layoutMaximised_);
  // The user stretched the window. A hidden one is being laid out, not
  // resized by anyone.
  if (isVisible()) RefitAutoZoom();
}

void TNewImgForm::RefitAutoZoom() {
  // A window in automatic zoom keeps its picture fitted to its size.
  if (!ZoomFitted || placing_ != 0 || IsMinimised() || size() == fittedSize_) return;
  Image->SuspendPaint(true);
  // The window itself must not shrink here, or it would pull away from the edge the user is
  // dragging.
  FitToImage(true, false);
  Image->SuspendPaint(false);
}

// Sets the margin and film border that ApplyThumbnailSize adds into the panel's width but doesn't
// resize anything, so that method has to run afterwards.
void TNewImgForm::ApplyPanelLook(bool VistaLook) {
  if (VistaLook) {
    LayerPanel->SetColor(kVistaPanelColor);
    LayerPanel->SetFontColor(kVistaPanelFontColor);
    LayerPanel->RightEdge = false;
    LayerPanel->Margin = 2;
    LayerPanel->TopMargin = 5;
    LayerPanel->ShadowSize = 0;
    LayerPanel->SetUseFilmBorder(true);
  } else {
    LayerPanel->SetUseFilmBorder(false);
    LayerPanel->SetColor(clBtnFace);
    LayerPanel->SetFontColor(clWindowText);
    LayerPanel->RightEdge = true;
    LayerPanel->Margin = 4;
    LayerPanel->TopMargin = 3;
    LayerPanel->ShadowSize = 4;
  }
}

// ---- Window menu -------------------------------------------------------------

void TNewImgForm::AddWindowMenuItem(const std::string& Value) {
  // The list comes before the menu test: a document belongs to it even when there is no window
  // menu.
  documents.push_back(this);
  if (!WindowMenu) return;
  menuItem_ = WindowMenu->addAction(MenuText(Value));
  menuItem_->setCheckable(true);
  // Stored as QObject*, so whoever reads the data must ask for that same type and cast from there.
  menuItem_->setData(QVariant::fromValue(static_cast<QObject*>(this)));
  if (DocumentWindowLook.XPMenu) SetMenuItemOwnerDraw(menuItem_);
  connect(menuItem_, &QAction::triggered, this, [this] {
    if (IsMinimised()) subWindow_->showNormal();
    else BringToFront();
  });
}

void TNewImgForm::SetWindowMenuCaption(const std::string& Value) {
  if (menuItem_) menuItem_->setText(MenuText(Value));
}

void TNewImgForm::CheckWindowMenuItem() {
  for (TNewImgForm* f : documents)
    if (f->menuItem_) f->menuItem_->setChecked(f == this);
}

void TNewImgForm::RemoveWindowMenuItem() {
  documents.erase(std::remove(documents.begin(), documents.end(), this), documents.end());
  // If the menu was destroyed first, the pointer is already null and the delete does nothing.
  // Otherwise deleting the action also takes it out of the menu.
  delete menuItem_.data();
}

// ---- The view's events -------------------------------------------------------

void TNewImgForm::ViewMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TMainFormServices* s = Services();
  QWidget* toolDialog = s ? s->ToolDialog() : nullptr;
  // While a tool dialog is open, a click must not change the active document.
  if (!toolDialog) BringToFront();
  Image->setFocus();
  if (Button == mbMiddle) {
    // Only a zoom to fit, and only with the trackball zoom; never a tool.
    if (DocumentWindowLook.TrackBallZoom && s) s->ApplyAutoZoom();
    return;
  }
  const bool onPicture = Image->PointOnVisibleImage({X, Y});
  if (s && toolDialog && s->PluginRunning() && onPicture) {
    // The plug-in and the colour picker get picture coordinates; the tool dispatcher below gets
    // the view's coordinates unchanged.
    const TPoint p = Image->ScreenToImagePoint({X, Y});
    s->ForwardPointClick(p.X, p.Y, Button);
  }
  if (s && s->PipetteDialog() && onPicture) {
    const TPoint p = Image->ScreenToImagePoint({X, Y});
    s->ColorPickedOnImage(Image->Document().GetPixelAt(p.X, p.Y, true));
  }
  TToolDispatch* d = ToolDispatch();
  if (!toolDialog && d && d->ToolPaletteVisible() && (Button == mbLeft || Button == mbRight))
    d->ToolMouseDown(*this, Button, Shift, X, Y);
}

void TNewImgForm::ViewMouseMove(TShiftState Shift, int X, int Y) {
  if (activeDocument != this) return;
  BrushCursor->Show(false);
  BrushCursor->MoveTo(X, Y);
  TMainFormServices* s = Services();
  if (s) {
    if (Image->PointOnVisibleImage({X, Y})) {
      const TPoint p = Image->ScreenToImagePoint({X, Y});
      s->ShowPointerStatus(p.X, p.Y);
    } else {
      s->ClearPointerStatus();
    }
  }
  TToolDispatch* d = ToolDispatch();
  if ((s && s->ToolDialog()) || !d || !d->ToolPaletteVisible()) return;
  // Tools hear of moves only while the left or right button is held; a plain move updates just the
  // brush cursor and the status bar.
  if (Shift & (ssLeft | ssRight)) d->ToolMouseMove(*this, Shift, X, Y);
}

void TNewImgForm::ViewMouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (activeDocument != this) return;
  TMainFormServices* s = Services();
  TToolDispatch* d = ToolDispatch();
  if ((s && s->ToolDialog()) || !d || !d->ToolPaletteVisible()) return;
  if (Button == mbLeft || Button == mbRight) d->ToolMouseUp(*this, Button, Shift, X, Y);
}

void TNewImgForm::ViewDblClick() {
  if (Image->SelectionMode != smMoveLayer) return;
  TLayeredDocument& doc = Image->Document();
  // Layer 0 opens the options only when the background is transparent; a layer above it always
  // qualifies.
  if (doc.CurrentLayerIndex > 0 || doc.IsBackgroundTransparent())
    if (TMainFormServices* s = Services()) s->OpenLayerOptions();
}

// Only stage 3 records an undo step, and it needs the offset from before the move. The signal
// carries just the stage, so stage 0 stores that offset for a drag and the event filter stores it
// for a key.
void TNewImgForm::ViewLayerMove(int Stage) {
  TMainFormServices* s = Services();
  TLayerItem* L = Image->Document().CurrentLayer();
  switch (Stage) {
    case 0:
      if (s) s->SetToolWindowsEnabled(false, false);
      if (L) moveStartOffset_ = L->Offset;
      dragging_ = true;
      break;
    case 1:
      if (s) s->ShowLayerBoundsStatus();
      break;
    case 2:
      if (s) s->SetToolWindowsEnabled(true, true);
      break;
    case 3: {
      // After a drag, the offset at its start; after a key step, the
      // offset before the key.
      const TPoint old = dragging_ ? moveStartOffset_ : keyStep_ ? keyOffset_ : moveStartOffset_;
      dragging_ = false;
      keyStep_ = false;
      if (s) {
        s->ShowLayerBoundsStatus();
        s->EndOperation();
        s->PushLayerMoveUndo(this, old.X, old.Y);
      }
      break;
    }
    default:
      break;
  }
  if (Stage == 2) dragging_ = false;
}

void TNewImgForm::ViewDraw(TDrawStage Stage) {
  if (activeDocument != this) return;
  if (Stage == dsStart) {
    // Hides the brush cursor while the picture is drawn and brings it back at the next later
    // stage. The flag makes sure that only a cursor hidden here is shown again.
    if (BrushCursor->Shown) {
      BrushCursor->Hide(true);
      CursorWasShown = true;
    }
  } else if (CursorWasShown) {
    BrushCursor->Show(true);
    CursorWasShown = false;
  }
}

void TNewImgForm::ViewContextPopup(int X, int Y) {
  TMainFormServices* s = Services();
  if (!s) return;
  // The selection's menu needs a visible selection that claims the point; elsewhere the picture's
  // menu opens.
  QMenu* menu = Selection->Visible() && Selection->OwnsPoint(X, Y) ? s->SelectionPopupMenu() : s->ImagePopupMenu();
  if (!menu) return;
  s->ClearPointerFeedback();
  // exec returns only when the menu has closed, so the pointer feedback stays off for as long as
  // the menu is open.
  menu->exec(Image->viewport()->mapToGlobal(QPoint(X, Y)));
  s->RestorePointerFeedback();
}

void TNewImgForm::SelectionChange(TSelOption Option) {
  TMainFormServices* s = Services();
  if (!s) return;
  switch (Option) {
    case soStart:
      // The tool windows stay disabled from the start to the end of a selection change; a start
      // without its end would leave them so.
      s->SetToolWindowsEnabled(false, false);
      break;
    case soEnd:
      s->SetToolWindowsEnabled(true, true);
      break;
    case soChanging:
    case soChanged:
      // A hidden selection has no rectangle to show: setting it before it is
      // shown leaves the status bar to its other texts.
      if (Selection->Visible()) s->ShowRectStatus(Selection->SelRect());
      if (Option == soChanged) s->EndQuickAdjustChain();
      break;
    default:
      break;
  }
}

void TNewImgForm::SelectionDblClick() {
  if (Selection->Shape() == ssBitmap) return;
  Selection->SetShowFrame(!Selection->ShowFrame());
  if (TMainFormServices* s = Services()) s->SelectionFrameToggled(Selection->ShowFrame());
}

void TNewImgForm::PanelSelectLayer() {
  // Filling the panel in the constructor selects layers too, before the window has been activated.
  if (Creating) return;
  if (TMainFormServices* s = Services()) {
    s->RefreshCommands();
    s->ShowLayerBoundsStatus();
  }
}

void TNewImgForm::PanelDblClick(int X, int Y) {
  if (LayerPanel->LayerAtPoint(X, Y) < 0) return;
  TLayeredDocument& doc = Image->Document();
  bool background = false;
  if (doc.Layers.Count() > 0) {
    const TLayerItem& b = doc.Layers[0];
    // Wider than the test in ViewDblClick: a hidden background, or one with an opacity of 80, also
    // opens the options.
    background = doc.IsBackgroundTransparent() || !b.Visible || b.Opacity < 100;
  }
  if (doc.CurrentLayerIndex > 0 || background)
    if (TMainFormServices* s = Services()) s->OpenLayerOptionsFromPanel();
}

void TNewImgForm::PanelChangeLayerIndex(int OldIndex, int NewIndex) {
  if (TMainFormServices* s = Services()) s->PushLayerOrderUndo(this, OldIndex, NewIndex);
}

void TNewImgForm::PanelMouseDown() {
  BringToFront();
  // Takes the focus to the form so that the keys come through keyPressEvent.
  setFocus();
}

// ---- Others ------------------------------------------------------------------

void TNewImgForm::SetQuadSelection(const TPoint Points[4], const TRect& Rect) {
  TPointsData data;
  // The points are made relative to the rectangle's corner: (15, 25) in a rectangle starting at
  // (10, 20) becomes (5, 5). Bounds below holds the last index, so a width of 100 gives 99.
  for (int i = 0; i < 4; ++i) data.Points.push_back({Points[i].X - Rect.Left, Points[i].Y - Rect.Top});
  data.Bounds = {0, 0, Rect.Width() - 1, Rect.Height() - 1};
  Selection->Manager.LoadFromPointsData(data);
  Selection->SetSelRect(Rect);
  Selection->SetShape(ssPolygon);
  Image->SetSelShape(ssRect);
  QuadSelection = true;
  if (TMainFormServices* s = Services()) s->EnableSelectionButton();
}

void TNewImgForm::DisableOtherDocuments() {
  // This document keeps its frame enabled but loses its layer panel like the others.
  // EnableAllDocuments undoes both.
  for (TNewImgForm* f : documents) {
    if (f != this && f->subWindow_) f->subWindow_->setEnabled(false);
    f->LayerPanel->setEnabled(false);
  }
}

// ---- Every document window ---------------------------------------------------

void ArrangeAllDocuments(bool FitZoom, bool Resize, bool Move) {
  int i = 0;
  for (TNewImgForm* f : documents) {
    // A minimised window takes no index, so the cascade has no gaps.
    if (f->IsMinimised()) continue;
    // PlaceWindow cascades only a window that is neither maximised nor minimised, so it has to be
    // restored first.
    if (f->IsMaximised()) f->SubWindow()->showNormal();
    f->PlaceWindow(i++, FitZoom, Resize, Move, false);
    // Each window is raised in turn, which leaves the last enabled one active.
    f->BringToFront();
  }
}

void FitAllDocumentZooms() {
  // FitToImage sets ZoomFitted, so these windows keep following their size from now on, even those
  // that had a manual zoom.
  for (TNewImgForm* f : documents)
    if (!f->IsMinimised()) f->FitToImage(true, false);
}

void KeepDocumentWindowsInClient() {
  // The first document alone decides whether the windows count as maximised.
  if (documents.empty() || documents.front()->IsMaximised()) return;
  for (TNewImgForm* f : documents) {
    QMdiSubWindow* w = f->SubWindow();
    if (!w || !w->mdiArea() || f->IsMinimised()) continue;
    const QRect client = w->mdiArea()->viewport()->rect();
    QRect r = w->geometry();
    const bool cut = r.right() > client.right() - 3 || r.bottom() > client.bottom() - 3;
    // Only the right and bottom edges move. In a client area ending at 799 the limit is 796, so a
    // window from 500 to 850 is cut to end at 796. One that starts beyond the limit isn't moved
    // back, only narrowed as far as its minimum size lets it.
    if (r.right() > client.right() - 3) r.setRight(std::max(r.left(), client.right() - 3));
    if (r.bottom() > client.bottom() - 3) r.setBottom(std::max(r.top(), client.bottom() - 3));
    if (cut) w->setGeometry(r);
    if (f->ZoomFitted && f->Image) {
      f->Image->SuspendPaint(true);
      f->FitToImage(true, false);
      f->Image->SuspendPaint(false);
    }
  }
}

void EnableAllDocuments() {
  for (TNewImgForm* f : documents) {
    if (f->SubWindow()) f->SubWindow()->setEnabled(true);
    f->LayerPanel->setEnabled(true);
  }
}

bool AnyDocumentHasUndo() {
  return std::any_of(documents.begin(), documents.end(), [](TNewImgForm* f) { return f->UndoList->Count() > 0; });
}

void ClearAllUndoHistories() {
  for (TNewImgForm* f : documents) {
    // Must be read before the history and the saved number are changed. Saved at 4 and now at 6
    // gives true, which keeps the document modified once both numbers are 0; saved at 4 and still
    // at 4 gives false.
    f->ModifiedBeforePurge = f->IsModified();
    f->UndoList->Clear();
    // Without items the current sequence number is 0: a saved, unchanged
    // document must stay unmodified.
    f->SavedSeqNo = 0;
  }
}

void RepaintAllDocuments() {
  for (TNewImgForm* f : documents) {
    f->Image->Invalidate();
    f->LayerPanel->update();
    if (f->Selection->Visible()) f->Image->viewport()->update();
  }
}

// Changes open windows only. A window opened later takes its border and shadow from
// DocumentWindowLook.BorderShadow.
void SetAllDocumentBorders(bool Border, bool Shadow) {
  for (TNewImgForm* f : documents) {
    f->Image->SetBorderColor(Border ? TColor(0x474747) : clNone);
    f->Image->SetShadowSize(Shadow ? 4 : 0);
    f->Image->InvalidateView();
  }
}

void ShowLayerBoundsInAllDocuments(bool Show) {
  for (TNewImgForm* f : documents) f->Image->SetShowLayerOutline(Show);
}

void SetAutoSelectLayerInAllDocuments(bool Value) {
  for (TNewImgForm* f : documents) f->Image->AutoSelectLayer = Value;
}

void ShowLayerIndexesInAllDocuments(bool Show) {
  for (TNewImgForm* f : documents) f->LayerPanel->SetShowIndexes(Show);
}

void ApplyGridSettingsToAllDocuments() {
  for (TNewImgForm* f : documents) {
    f->Image->GridWidth = DocumentWindowLook.GridCellSize;
    f->Image->GridColor = DocumentWindowLook.ColorGrid;
    f->Image->GridUnit = DocumentWindowLook.GridUnit;
    if (f->Image->ShowGrid) f->Image->InvalidateView();
  }
}

void ApplyThumbnailSizeToAllDocuments() {
  for (TNewImgForm* f : documents) {
    // The new panel width comes first, then the panel's content, and last the window is fitted
    // round both. Passing ZoomFitted leaves a manual zoom alone.
    f->ApplyThumbnailSize();
    if (!f->LayerPanel->isHidden()) f->LayerPanel->Refresh(false);
    f->FitToImage(f->ZoomFitted, true);
  }
}

TNewImgForm* FindDocumentByFileName(const std::string& FileName) {
  // Compares the text exactly, so two spellings of one path count as different. Untitled documents
  // are found by their generated names too, and the first match in opening order wins.
  for (TNewImgForm* f : documents)
    if (f->FileName == FileName) return f;
  return nullptr;
}

void FitAllDocumentsInClient() {
  if (documents.empty() || documents.front()->IsMaximised()) return;
  for (TNewImgForm* f : documents) {
    QMdiSubWindow* w = f->SubWindow();
    QMdiArea* area = f->MdiArea();
    if (!w || !area) continue;
    f->Image->SuspendPaint(true);
    const QSize client = area->viewport()->size();
    const int maxRight = client.width() - 3, maxBottom = client.height() - 3;
    QRect g = w->geometry();
    // The position stays and only the size gives way. In a client area 800 wide the limit is 797,
    // so a window at x 600 with width 300 becomes 197 wide, or MinWidth if that is larger.
    if (g.x() + g.width() > maxRight) g.setWidth(std::max(TNewImgForm::MinWidth, maxRight - g.x()));
    if (g.y() + g.height() > maxBottom) g.setHeight(std::max(TNewImgForm::MinHeight, maxBottom - g.y()));
    w->setGeometry(g);
    // Unlike KeepDocumentWindowsInClient, this also shrinks the window round the fitted picture.
    if (f->ZoomFitted) f->FitToImage(true, true);
    f->Image->SuspendPaint(false);
  }
}

void SetSmoothZoomInAllDocuments(bool Smooth) {
  for (TNewImgForm* f : documents) f->Image->SetOptimizeMode(Smooth ? omReduction : omNone);
}

// Compares addresses and not pixels, so an equal copy isn't found. The index counts within the
// document that holds the bitmap, and the result doesn't say which document that is.
int FindLayerIndexOfBitmap(const TBitmap* Bitmap) {
  if (!Bitmap) return -1;
  for (TNewImgForm* f : documents) {
    const TLayerList& layers = f->Image->Document().Layers;
    for (int i = 0; i < layers.Count(); ++i)
      if (&layers[i].Image == Bitmap) return i;
  }
  return -1;
}

void ApplyVistaColorsToAllDocuments() {
  if (!DocumentWindowLook.VistaLook) return;
  const TColor colour = FormColour();
  for (TNewImgForm* f : documents) {
    SetBackground(f, colour);
    f->Image->SetColor(colour);
    // A window built under the other look has no bevel.
    if (f->Bevel) f->Bevel->SetDrawColor(clBtnShadow);
    f->LayerPanel->UpdateColors();
  }
}
