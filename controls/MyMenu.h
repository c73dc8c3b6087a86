// The program's own menu look when visual themes are on: a coloured side
// strip, gradient highlight and separators, images beside the items, check
// marks in framed boxes and shortcut texts in a colour of their own. Also
// the localised shortcut texts (key names from the translatable texts), the
// program messages that tell the active window when a menu loop starts and
// ends, and the pixel height of a popup menu for callers that place popups.
//
// On Qt an owner-drawn item is a QAction flagged by SetMenuItemOwnerDraw;
// the menus that hold such items get the program's menu style
// (TInternalObject, a QProxyStyle), which measures and draws the flagged
// items with MeasureMenuItem and DrawMenuItem and leaves the others to the
// application's style.
#pragma once

#include <QEvent>
#include <QImage>
#include <QKeySequence>
#include <QList>
#include <QProxyStyle>
#include <QString>
#include <cstdint>

#include "platform/core/Types.h"

class QAction;
class QFontMetrics;
class QMenu;
class QMenuBar;
class QPainter;

// ---- Shortcuts -----------------------------------------------------------

// A shortcut as the program stores it: a virtual key code in the low byte
// and the modifier bits.
using TShortCut = uint16_t;
constexpr TShortCut scShift = 0x2000, scCtrl = 0x4000, scAlt = 0x8000, scNone = 0;

// The virtual key code of a Qt key (the numeric pad's digits and operators
// with keypad), 0 when it has none; and the Qt key of a virtual key code,
// 0 for none.
int VirtualKeyFromQtKey(int qtKey, bool keypad);
int QtKeyFromVirtualKey(int virtualKey);
// The first key of a sequence as a shortcut (Shift, Ctrl and Alt kept);
// 0 for an empty sequence or a key without a virtual key code.
TShortCut ShortCutFromKeySequence(const QKeySequence& sequence);

// The program's shortcut text: "Maj+", "Ctrl+" and "Alt+" for the modifier
// bits in this order, then the key's text (the key-name texts, the digit or
// letter, "F1".."F24", else KeyNameText); empty when the key has no text,
// whatever the modifiers.
QString ShortCutToTextLocalized(TShortCut ShortCut);
// The same for an action's key sequence (its first key); a key with no
// virtual key code is named by Qt.
QString ShortCutToTextLocalized(const QKeySequence& ShortCut);
// The system's name of a virtual key (Qt's native name of the key), at
// most 256 characters; empty when it has none.
QString KeyNameText(int Key);

// ---- Style state ---------------------------------------------------------

// Images drawn beside items: one picture per image index, all of the list's
// size (the main window hands over its toolbar pictures).
struct TMenuImageList {
  int Width = 16;
  int Height = 16;
  QList<QImage> Images;
};

extern const TMenuImageList* MenuImages;          // nullptr: no images
extern const TMenuImageList* MenuDisabledImages;  // for disabled items
extern bool MenuSideGradient;        // side strip and separators as gradients
extern bool MenuSeparatorGradient;   // separators as gradients
extern bool MenuHighlightGradient;   // the selection as a gradient
extern bool MenuHighlightText;       // selected text in clHighlightText
extern bool MenuHighlightHorizontal; // the selection gradient runs left to right
extern bool InMenuLoop;              // a menu is open
extern TColor MenuSideColor;         // clMenu 19 % toward dark red (51, 17, 18)
extern TColor MenuHighlightColor1;   // clMenu 47 % toward clHighlight
extern TColor MenuHighlightColor2;   // clMenu 7 % toward clHighlight
extern TColor MenuShortcutColor;     // clMaroon
extern int MenuSideStripWidth;       // 133

// Computes the three colours from the system colours of the moment.
void UpdateMenuColors();
// Start-up of the unit: the colours, the menu style object and the menu
// loop watcher (TPopupListEx). Needs the QApplication; idempotent.
void InitMyMenu();
// The menu style object (made by InitMyMenu when needed); lives as long as
// the application.
QStyle* MenuStyle();

// ---- Items ---------------------------------------------------------------

// An item's picture in MenuImages: the dynamic property "ImageIndex", -1
// when unset.
void SetMenuItemImageIndex(QAction* Item, int Index);
int MenuItemImageIndex(const QAction* Item);
bool IsMenuItemOwnerDraw(const QAction* Item);

// Owner-draws the menu bar's drop-down menus and their items at any depth,
// and the bar's own items too with IncludeBar.
void SetMainMenuOwnerDraw(QMenuBar* MainMenu, bool IncludeBar);
// Owner-draws a popup menu and all its items at any depth.
void SetPopupMenuOwnerDraw(QMenu* PopupMenu);
// Owner-draws one item and its sub-items (for items added at run time).
void SetMenuItemOwnerDraw(QAction* Item);
// Owner-draws every sub-item of Item, recursively.
void HookMenuItemsOwnerDraw(QAction* Item);
// Gives the menu bar's own items back to the application's style.
void RestoreMenuBarText(QMenuBar* MainMenu);

// The pixel height of a popup menu as the menu style lays it out: its
// visible items (separators S high, others H) plus 6, where H is SM_CYMENU
// - 2 and S 9; on Vista or later without images and H below 22, H is 22
// and S 8; otherwise, with themes, H is SM_CYMENU - 1 and S 8. H is at
// least MenuItemHeight.
int PopupMenuHeight(const QMenu* PopupMenu);
// The item and separator heights of that rule.
void PopupMenuItemHeights(int& ItemHeight, int& SeparatorHeight);

// MenuImages' height + 2, or 12 without images.
int MenuItemHeight();
// Bar items: the image width + 6 with an image, else 0; popup items: the
// image width + 6 while images are set, else 16.
int MenuTextIndent(const QAction* Item);
bool HasMenuImages();
bool HasDisabledMenuImages();
bool MenuItemHasImage(const QAction* Item);
// The item sits in a menu bar.
bool IsMenuBarItem(const QAction* Item);

// Drawing states of an item.
enum TOwnerDrawFlag : unsigned {
  odSelected = 1,
  odDisabled = 2,
  odChecked = 4,
  odDefault = 8,
  odHotLight = 16,
  odNoAccel = 32,
};
using TOwnerDrawState = unsigned;

// The room at the right end of a popup item that opens a sub-menu, where
// its arrow is drawn.
constexpr int MenuSubMenuArrowRoom = 16;

// An item's size: a non-separator at least MenuItemHeight high; a popup
// item as wide as its caption + "X", followed by its shortcut text + "XXX"
// when it has one, and MenuSubMenuArrowRoom more when it opens a sub-menu;
// every item widened by MenuTextIndent.
void MeasureMenuItem(const QAction* Item, const QFontMetrics& Metrics, int& Width, int& Height);
// Draws an item into Rect (see the .cpp for the look).
void DrawMenuItem(const QAction* Item, QPainter& Painter, const QRect& Rect, TOwnerDrawState State);

// ---- Program messages ----------------------------------------------------

// Messages sent to the active window around menus: a popup menu closed, a
// menu loop started, a menu loop ended.
constexpr int MsgPopupMenuClosed = 2025;
constexpr int MsgMenuLoopStarted = 2026;
constexpr int MsgMenuLoopEnded = 2027;

// A program message, delivered synchronously to a window's event().
class TProgramMessageEvent : public QEvent {
 public:
  TProgramMessageEvent(int message, intptr_t wParam = 0, intptr_t lParam = 0)
      : QEvent(EventType()), Message(message), WParam(wParam), LParam(lParam) {}
  static QEvent::Type EventType();
  int Message;
  intptr_t WParam;
  intptr_t LParam;
};

// The style of owner-drawn menus: it carries the measure and draw handlers
// of every owner-drawn item and leaves the rest to the application style.
class TInternalObject : public QProxyStyle {
  Q_OBJECT
 public:
  explicit TInternalObject(QStyle* base);
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget = nullptr) const override;
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
  QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                         const QWidget* widget) const override;
  int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr) const override;
};

// Watches every menu of the program: the first one opened starts the menu
// loop (InMenuLoop, MsgMenuLoopStarted to the active window), the last one
// closed ends it (MsgPopupMenuClosed, then MsgMenuLoopEnded). Nothing is
// sent without an active window.
class TPopupListEx : public QObject {
  Q_OBJECT
 public:
  explicit TPopupListEx(QObject* parent = nullptr);
  int OpenMenus() const { return static_cast<int>(open_.size()); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Closed(QObject* menu);
  QList<QObject*> open_;
};
