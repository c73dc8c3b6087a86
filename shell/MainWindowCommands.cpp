// TMainForm: the View menu's zoom items ("Taille réelle", "Zoom
// automatique"), the zoom tool bar's buttons and the Window menu's two
// tilings. Qt's MDI area tiles only as a grid, so the strips are placed
// here.
#include <QAction>
#include <QComboBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QToolBar>
#include <algorithm>

#include "document/window/ImgForm.h"
#include "controls/SpecialEdit.h"
#include "shell/MainForm.h"

namespace {
constexpr int ZoomBoxAuto = 0, ZoomBox100 = 7;
}  // namespace

void TMainForm::BuildWindowCommands() {
  WireCommand("MenuZoom100", [this](QAction* a) { ZoomBoxCommand(a, ZoomBox100); });
  WireCommand("MenuZoomAuto", [this](QAction* a) { ZoomBoxCommand(a, ZoomBoxAuto); });
  WireCommand("MenuFenetreMosaiqueH", [this](QAction*) { TileDocuments(true); });
  WireCommand("MenuFenetreMosaiqueV", [this](QAction*) { TileDocuments(false); });

  // The zoom tool bar's buttons, in front of ToolBar2.
  if (!ToolBar2) return;
  QAction* front = ToolBar2->actions().isEmpty() ? nullptr : ToolBar2->actions().first();
  // Each hint is its item's caption and the key that does the same: the
  // keypad keys of the document windows, the item's shortcut for the full
  // screen.
  const auto add = [this, front](const char* Name, const char* Item, const QString& Key,
                                 std::function<void(QAction*)> Handler) {
    const QAction* item = findChild<QAction*>(QString::fromLatin1(Item));
    QString hint = QString::fromStdString(MenuItemCaption(Item));
    const QString key = Key.isEmpty() && item ? item->shortcut().toString(QKeySequence::NativeText) : Key;
    if (ShortcutsInHints && !key.isEmpty()) hint += QStringLiteral(" [") + key + QStringLiteral("]");
    auto* b = new QAction(hint, ToolBar2);
    b->setObjectName(QString::fromLatin1(Name));
    b->setToolTip(hint);
    b->setStatusTip(hint);
    connect(b, &QAction::triggered, this, [b, Handler] { Handler(b); });
    ToolBar2->insertAction(front, b);
    return b;
  };
  add("BtnZoomPlus", "MenuZoomAvant", QStringLiteral("+"), [this](QAction* b) {
    if (CanRunCommand(b)) ZoomStep(true);
  });
  add("BtnZoomMoins", "MenuZoomArriere", QStringLiteral("-"), [this](QAction* b) {
    if (CanRunCommand(b)) ZoomStep(false);
  });
  add("BtnZoom100", "MenuZoom100", QStringLiteral("="), [this](QAction* b) { ZoomBoxCommand(b, ZoomBox100); });
  add("BtnZoomAuto", "MenuZoomAuto", QStringLiteral("*"), [this](QAction* b) { ZoomBoxCommand(b, ZoomBoxAuto); });
  add("BtnZoomPe", "MenuZoomPe", QString(), [this](QAction*) { MenuZoomPeClick(); });
  ToolBar2->insertSeparator(front);
}

void TMainForm::ZoomBoxCommand(QAction* Item, int Index) {
  if (!CanRunCommand(Item) || !HasActiveImage() || !EdiZoom) return;
  EdiZoom->SetItemIndex(Index);
  ApplyZoom();
}

std::vector<QRect> TileRects(const QRect& Area, int Count, bool Horizontal) {
  std::vector<QRect> rects;
  if (Count <= 0 || Area.isEmpty()) return rects;
  const int total = Horizontal ? Area.height() : Area.width();
  for (int i = 0; i < Count; ++i) {
    // Integer cuts: the strips meet exactly and fill the area.
    const int a = total * i / Count, b = total * (i + 1) / Count;
    rects.push_back(Horizontal ? QRect(Area.left(), Area.top() + a, Area.width(), b - a)
                               : QRect(Area.left() + a, Area.top(), b - a, Area.height()));
  }
  return rects;
}

void TMainForm::TileDocuments(bool Horizontal) {
  if (!MdiArea) return;
  std::vector<QMdiSubWindow*> windows;
  for (TNewImgForm* f : DocumentList())
    if (f->SubWindow() && !f->IsMinimised()) windows.push_back(f->SubWindow());
  if (windows.empty()) return;
  QWidget* area = MdiArea->viewport();
  area->setUpdatesEnabled(false);
  const std::vector<QRect> rects = TileRects(area->rect(), int(windows.size()), Horizontal);
  for (size_t i = 0; i < windows.size(); ++i) {
    if (windows[i]->isMaximized()) windows[i]->showNormal();
    windows[i]->setGeometry(rects[i]);
  }
  for (TNewImgForm* f : DocumentList())
    if (!f->IsMinimised()) f->ZoomFitted = true;
  FitAllDocumentZooms();
  // Fitting the zoom may shrink a window round its picture: the tile stays.
  for (size_t i = 0; i < windows.size(); ++i) windows[i]->setGeometry(rects[i]);
  area->setUpdatesEnabled(true);
  SyncZoomBox();
  UpdateStatusBar();
}
