// The layer panel at the left of a document window: the document's layers
// from the top one down to the background, as thumbnails with names or as
// name rows, with icons for hidden, locked, text and adjustment layers. A
// click makes a layer current, dragging a row reorders the layers, a small
// button bar scrolls and opens a menu of every layer.
//
// The panel is also the layer facade (LayerNavigatorFacade.h): every
// addition, duplication, deletion, move or merge changes the document and
// the thumbnails in one call. The document side is the headless
// TDocumentLayerFacade's; the panel adds its thumbnails around it.
//
// Thumbnails sample the layer once per thumbnail pixel, so rebuilding one
// after a stroke costs the thumbnail's size, not the layer's.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "document/model/DocumentLayerFacade.h"
#include "document/model/LayerNavigatorFacade.h"
#include "platform/core/Types.h"
#include "platform/graphics/Bitmap.h"
#include "platform/ui/ControlUtils.h"
#include "platform/ui/InputState.h"

class QMenu;
class TMyImageLayered;
class TPrevNextButton;

enum TNavigatorBorderStyle { bsNavNone, bsNavSingle };

// The panel's shared pictures: "LOCK" and "HIDE" (21 x 21), "TEXT" and
// "PARAMS" (33 x 33), 24-bit, and the 8 x 8 transparency checker.
struct TNavigatorIcons {
  TBitmap Lock, Hide, Text, Params, Checker;
};
const TNavigatorIcons& NavigatorIcons();

class TLayerNavigator : public QWidget, public TLayerNavigatorFacade {
  Q_OBJECT

 public:
  TLayerNavigator(QWidget* Parent, TMyImageLayered& View);
  ~TLayerNavigator() override;

  TMyImageLayered& View() { return view_; }

  // ---- The facade ----
  TLayeredDocument& Document() override;
  void SetSingleLayer(const TBitmap* Image, const TBitmap* Mask, const std::string& Name) override;
  void SetSingleLayer32(const TBitmap& Bitmap32, const std::string& Name) override;
  // Takes Image's pixels (no mask) instead of copying them.
  void SetSingleLayer(TBitmap&& Image, const std::string& Name);
  void InsertBackground(const TBitmap* Image, const TBitmap* Mask, const std::string& Name,
                        bool AutoTransparent) override;
  int AddImageLayer(const TBitmap* Image, const TBitmap* Mask, const std::string& Name, int Opacity,
                    TPoint Offset) override;
  int AddImageLayer32(const TBitmap& Bitmap32, TPoint Offset, const std::string& Name, int Opacity) override;
  int AddColorLayer(TColor Colour, int Opacity, const std::string& Name, bool Invert) override;
  int AddAdjustmentLayer(const TLayerAdjustment& Adjustment, int Opacity, const std::string& Name) override;
  int AddTextLayer(std::unique_ptr<TTextData> TextData, const std::string& Name) override;
  int DuplicateLayer(int Index, const std::string& Name) override;
  void DeleteLayer(int Index) override;
  void DeleteBackground(bool ClearMask) override;
  void MergeDown(bool Flag) override;
  void MoveLayer(int FromIndex, int ToIndex, bool Notify) override;
  void SyncCurrentLayer() override;
  void Refresh(bool RebuildNow) override;
  void UpdateThumbnail(int Index) override;

  // ---- Display ----
  // The document's current layer changed: follow it and scroll to it.
  void LayerChanged();
  void SuspendThumbnails(bool Suspend);
  bool Suspended() const { return suspended_; }
  bool ShowIndexes() const { return showIndexes_; }
  void SetShowIndexes(bool Show);
  bool ShowThumb() const { return showThumb_; }
  void SetShowThumb(bool Value);
  bool ShowText() const { return showText_; }
  void SetShowText(bool Value);
  bool UseFilmBorder() const { return useFilmBorder_; }
  void SetUseFilmBorder(bool Value);
  TNavigatorBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TNavigatorBorderStyle Value);
  void UpdateColors();
  // The panel's colour and its font colour.
  TColor Color() const { return color_; }
  void SetColor(TColor Value);
  TColor FontColor() const { return fontColor_; }
  void SetFontColor(TColor Value);
  // The bevel edge on the right (the look without the Vista skin).
  bool RightEdge = false;

  int Margin = 3;
  int TopMargin = 0;
  int ShadowSize = 4;
  TColor DragColor = clRed;
  bool OwnerDrawMenu = false;

  // ---- Thumbnails ----
  int ThumbnailCount() const { return static_cast<int>(thumbnails_.size()); }
  const TBitmap& Thumbnail(int Index) const { return thumbnails_.at(Index); }
  // The list pictures' size.
  int ListWidth() const { return listWidth_; }
  int ListHeight() const { return listHeight_; }
  int ThumbWidth = 0, ThumbHeight = 0;
  double Scale = 1.0;
  int SelectedIndex = -1;
  bool NeedsRebuild = false;
  // Appends the picture of a new layer (Bitmap, the background's image,
  // sets the geometry when it is the first) and answers its index.
  int AddThumbnail(const TBitmap& Bitmap);
  void RebuildThumbnails();

  // ---- Rows ----
  int TopRow = 0;
  int RowToLayer(int Row) const { return ThumbnailCount() - Row - 1; }
  int RowHeight() const;
  int VisibleRows(bool IgnoreButtonBar) const;
  int LastVisibleRow() const;
  int ContentHeight() const;
  int ButtonBarHeight() const;
  int FilmBorderWidth() const;
  // The layer of the row under a client point; -1 outside the rows.
  int LayerAtPoint(int X, int Y) const;
  void ScrollToCurrent();
  void ScrollUp();
  void ScrollDown();
  void LayoutButtons();

  // ---- Layer menu ----
  void ShowLayerMenu();
  void BuildLayerMenu();
  QMenu* LayerMenu() const { return layerMenu_; }
  TPrevNextButton* UpButton = nullptr;
  TPrevNextButton* DownButton = nullptr;
  TPrevNextButton* MenuButton = nullptr;

  // ---- Dragging ----
  int DragState = 0;  // 0 none, 1 armed, 2 dragging
  TPoint DragStart{};
  int DragFrom = -1, DragTo = -1;
  void ShowDropMarker(int X, int Y);

  // The film strip tile down both sides (the Vista look).
  const TBitmap& FilmTile() const { return filmTile_; }
  void BuildFilmTile();

  // The whole panel drawn into a 24-bit bitmap of its size (what paintEvent
  // shows).
  void PaintTo(TBitmap& Target);

 signals:
  void OnSelectLayer();
  void OnDblClick(int X, int Y);
  void OnChangeLayerIndex(int OldIndex, int NewIndex);
  void OnMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void mouseDoubleClickEvent(QMouseEvent* Event) override;

 private:
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
  void MouseMove(TShiftState Shift, int X, int Y);
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
  void LayerMenuClick(int Index);
  void UpdateButtonStates();
  void ComputeListSize();
  void DrawMarker(TBitmap& Target);
  void AfterAdd(int Previous, int Index);
  // The panel's side of a new single layer: its thumbnail and the selection.
  void SingleLayerSet();

  TMyImageLayered& view_;
  TDocumentLayerFacade docSide_;
  std::vector<TBitmap> thumbnails_;
  int listWidth_ = 1, listHeight_ = 1;
  bool suspended_ = false;
  bool showIndexes_ = false;
  bool showThumb_ = true;
  bool showText_ = false;
  bool useFilmBorder_ = false;
  TNavigatorBorderStyle borderStyle_ = bsNavNone;
  TColor color_ = clBtnFace;
  TColor fontColor_ = clWindowText;
  TBitmap filmTile_;
  QMenu* layerMenu_ = nullptr;
  TReopenGuard menuGuard_;
  bool markerShown_ = false;
  TPoint markerPoint_{};
};
