// The document window: one MDI child (a QMdiSubWindow of the main window's
// QMdiArea) per open document, holding the document's view, its selection
// outline, its layer panel, its undo history and the brush outline. It
// routes the mouse on the picture to the active tool (ToolDispatch.h),
// tracks whether the document changed since it was saved, asks before
// closing, and keeps its entry in the window menu. The routines at the end
// apply a setting to every open document window at once.
//
// The window reaches the main window only through MainFormServices.h; with
// none installed (tests) it works on its own in any QMdiArea.
#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "document/view/MyGraphic.h"
#include "platform/core/Types.h"
#include "platform/graphics/Bitmap.h"

class QAction;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class TCursorEx;
class TLayerNavigator;
class TMyBevel;
class TSelectionControl;
class TUndoList;

// The look settings the main window reads at start (and the preferences
// change); every new document window takes them.
struct TDocumentWindowLook {
  bool VistaLook = true;  // visual themes on, Vista or later, not switched off
  bool BorderShadow = false;
  int GridCellSize = 16;
  TColor ColorGrid = clSilver;
  int GridUnit = 0;
  bool AutoSelectLayer = false;
  bool LayerBounds = false;
  bool LayerNumber = false;  // layer panel names carry their index
  bool XPMenu = false;       // owner-drawn menus
  bool TrackBallZoom = false;
  int History = 12;          // the undo list holds twice this many items
  bool SmoothZoom = false;   // "Lisser" of the view menu
  // The Tag of the checked item of "Miniature des calques": 0 "Masquer",
  // 80 "Taille standard", 120 "Taille large", -1 "Texte".
  int ThumbnailSize = 80;
};
extern TDocumentWindowLook DocumentWindowLook;

// The untitled name pattern; each untitled document takes the next number.
extern int UntitledCounter;
// The main window's "Fenêtre" menu; each document window adds its entry.
extern QPointer<QMenu> WindowMenu;
// Between the two stages of the view's OnDraw: the brush outline was shown.
extern bool CursorWasShown;

class TNewImgForm : public QWidget {
  Q_OBJECT

 public:
  static constexpr int MinWidth = 200, MinHeight = 155;

  // Opens a document window in Area: a copy of Layered when it holds a
  // layer, else Bitmap as the single background "#0" (an empty bitmap when
  // both are missing). An empty FileName makes the document untitled.
  TNewImgForm(QMdiArea* Area, bool Maximised, bool FitZoom, int ColorCount, bool NoFile,
              const std::string& FileName, const TMyImageLayered* Layered, const TBitmap* Bitmap);
  // The same with Bitmap as the single background, its pixels taken instead
  // of copied (Bitmap is left empty unless it is 32-bit).
  TNewImgForm(QMdiArea* Area, bool Maximised, bool FitZoom, int ColorCount, bool NoFile,
              const std::string& FileName, TBitmap&& Bitmap);
  // The same with the document of Layered, which holds a layer, taken
  // instead of copied (Layered is left empty).
  TNewImgForm(QMdiArea* Area, bool Maximised, bool FitZoom, int ColorCount, bool NoFile,
              const std::string& FileName, TMyImageLayered&& Layered);
  ~TNewImgForm() override;

  // ---- Parts ----
  QMdiArea* MdiArea() const { return area_; }
  // The MDI child frame that holds this form (its position and size are
  // the window's).
  QMdiSubWindow* SubWindow() const { return subWindow_; }
  TMyBevel* Bevel = nullptr;  // only with the Vista look
  TMyImageLayered* Image = nullptr;
  TSelectionControl* Selection = nullptr;
  TLayerNavigator* LayerPanel = nullptr;
  std::unique_ptr<TUndoList> UndoList;
  std::unique_ptr<TCursorEx> BrushCursor;

  // ---- State ----
  bool Creating = true;
  int SavedSelectionVisible = -1;
  bool ModifiedBeforePurge = false;
  std::string FileName;
  bool QuadSelection = false;
  int SavedSeqNo = 0;
  bool ZoomFitted = false;
  bool NoFile = false;
  bool Closing = false;
  bool ExtraModified = false;
  bool MergedModified = false;
  bool HasExif = false;
  int ExifOrientation = 0;
  int DuplicateCounter = 1;

  // The window's caption (the file-name part of FileName), shown as it is.
  std::string Caption() const;
  void SetCaption(const std::string& Caption);
  // A new file name (after Save as): FileName, the caption and the window
  // menu's entry.
  void SetFileName(const std::string& Name);
  // The view's zoom; the selection outline follows it.
  void SetZoom(double Factor);

  // ---- Activation ----
  void ActivateDocument();
  void BringToFront();

  // ---- Modified state ----
  int CurrentSeqNo() const;
  bool IsModified() const;
  void MarkSaved();
  // 1 go on, 0 stop (asks to save a modified document).
  int ConfirmSave();

  // ---- Placement ----
  void PlaceWindow(int Index, bool FitZoom, bool Resize, bool Move, bool Maximised);
  void CascadePlace(int Index, bool Move, bool Resize);
  void FitToImage(bool FitZoom, bool ShrinkWindow);
  void ApplyThumbnailSize();
  void LayoutControls(bool Maximised);
  void ApplyPanelLook(bool VistaLook);
  // The layer panel's width when shown, else 0.
  int PanelWidth() const;
  int PanelContentHeight() const;
  bool IsMaximised() const;
  bool IsMinimised() const;

  // ---- Window menu ----
  QAction* WindowMenuItem() const { return menuItem_; }
  void SetWindowMenuCaption(const std::string& Caption);
  void CheckWindowMenuItem();

  // ---- Others ----
  void SetQuadSelection(const TPoint Points[4], const TRect& Rect);
  void DisableOtherDocuments();
  // The main window's cursors for this window (tool dispatch, then the
  // services).
  void UpdateCursors();

  // ---- Handlers (connected at construction; public for the main window
  // and tests) ----
  void ViewMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
  void ViewMouseMove(TShiftState Shift, int X, int Y);
  void ViewMouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
  void ViewDblClick();
  void ViewLayerMove(int Stage);
  void ViewDraw(TDrawStage Stage);
  void ViewContextPopup(int X, int Y);
  void ViewKeyDown(int& Key, TShiftState Shift);
  void ViewKeyUp(int& Key, TShiftState Shift);
  void SelectionChange(TSelOption Option);
  void SelectionDblClick();
  void PanelSelectLayer();
  void PanelDblClick(int X, int Y);
  void PanelChangeLayerIndex(int OldIndex, int NewIndex);
  void PanelMouseDown();
  // The close question (OnCloseQuery) and the close itself (OnClose).
  bool FormCloseQuery();
  void FormClose();

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  void keyReleaseEvent(QKeyEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;

 private:
  TNewImgForm(QMdiArea* Area, bool Maximised, bool FitZoom, int ColorCount, bool NoFile,
              const std::string& FileName, const TMyImageLayered* Layered, const TBitmap* Bitmap,
              TBitmap* Movable, TMyImageLayered* MovableLayered);
  void LoadSingleBitmap(const TBitmap& Bitmap);
  void LoadSingleBitmap(TBitmap&& Bitmap);
  void DeactivateOthers();
  void AddWindowMenuItem(const std::string& Caption);
  void RemoveWindowMenuItem();
  QSize MdiClientSize() const;
  // Fits the zoom again when the window is in automatic zoom and its size
  // changed since the last fit.
  void RefitAutoZoom();
  // The size of this form (the MDI child's client area).
  void SetClientSize(int W, int H);

  QMdiArea* area_ = nullptr;
  QMdiSubWindow* subWindow_ = nullptr;
  QPointer<QAction> menuItem_;
  TPoint moveStartOffset_{};
  TPoint keyOffset_{};
  bool dragging_ = false;
  bool keyStep_ = false;
  bool layoutMaximised_ = false;
  // Set while the window places or fits itself, so its own resizes do not
  // fit the zoom a second time.
  int placing_ = 0;
  // This form's size when the zoom was last fitted.
  QSize fittedSize_;
};

// ---- The open document windows ----
// In creation order.
const std::vector<TNewImgForm*>& DocumentList();
// The window activated last (the active document); nullptr when none.
// The layer operations' ActiveDocument() is its layered document.
TNewImgForm* ActiveDocumentForm();

void ArrangeAllDocuments(bool FitZoom, bool Resize, bool Move);
void FitAllDocumentZooms();
// When a document window exists and the first is not maximised, every
// window's right and bottom are cut to lie 3 pixels inside the client
// area; a window in automatic zoom fits its zoom again.
void KeepDocumentWindowsInClient();
void EnableAllDocuments();
bool AnyDocumentHasUndo();
void ClearAllUndoHistories();
void RepaintAllDocuments();
void SetAllDocumentBorders(bool Border, bool Shadow);
void ShowLayerBoundsInAllDocuments(bool Show);
void SetAutoSelectLayerInAllDocuments(bool Value);
void ShowLayerIndexesInAllDocuments(bool Show);
void ApplyGridSettingsToAllDocuments();
void ApplyThumbnailSizeToAllDocuments();
TNewImgForm* FindDocumentByFileName(const std::string& FileName);
void FitAllDocumentsInClient();
void SetSmoothZoomInAllDocuments(bool Smooth);
// The index of the layer whose image is Bitmap in the first document that
// has one; -1 when none (or Bitmap is nullptr).
int FindLayerIndexOfBitmap(const TBitmap* Bitmap);
void ApplyVistaColorsToAllDocuments();
