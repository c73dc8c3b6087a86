/*
 * Measures and draws menu items in a custom look on top of the application's Qt style, and turns
 * key codes into localised shortcut texts. Actions carry their state as dynamic properties, and
 * the functions that flag them also put one shared proxy style on the menus that hold them. When
 * Qt asks that style for a size or a paint, it finds the action behind the request and measures or
 * draws it here if flagged, else it asks the base style. Measuring and drawing share the global
 * images and must agree on indents and margins. An application-wide event filter tracks the open
 * menus and tells the active window about the first opening and the last closing.
 */
#include "controls/MyMenu.h"

#include <QAction>
#include <QActionEvent>
#include <QApplication>
#include <QFontMetrics>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QStyleFactory>
#include <QStyleOptionMenuItem>
#include <algorithm>

#include "controls/CnvDraw.h"
#include "controls/XPParams.h"
#include "pixel/ColorUtils.h"
#include "pixel/Pixel24.h"
#include "pixel/PixelFilters.h"
#include "platform/core/Texts.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/ui/BitmapImage.h"
#include "platform/ui/SystemColors.h"
#include "platform/ui/SystemMetrics.h"

// Both lists are only borrowed: nothing here copies or deletes them, so the owner must keep them
// alive while menus can be measured or drawn.
const TMenuImageList* MenuImages = nullptr;
const TMenuImageList* MenuDisabledImages = nullptr;
bool MenuSideGradient = true;
bool MenuSeparatorGradient = true;
bool MenuHighlightGradient = true;
bool MenuHighlightText = true;
bool MenuHighlightHorizontal = true;
bool InMenuLoop = false;
// Starting values only: UpdateMenuColors replaces this colour and the two highlight colours, while
// MenuShortcutColor keeps its value until someone assigns it.
TColor MenuSideColor = clMenu;
TColor MenuHighlightColor1 = clHighlight;
TColor MenuHighlightColor2 = clMenu;
TColor MenuShortcutColor = clMaroon;
int MenuSideStripWidth = 133;

namespace {

// Names of the dynamic properties that hold an item's state on the QAction itself, so the state
// goes away with the action and needs no side table.
constexpr const char* kOwnerDrawProperty = "OwnerDraw";
constexpr const char* kImageIndexProperty = "ImageIndex";

// Virtual key codes and their Qt keys, for the keys that are neither
// letters, digits, function keys nor on the numeric pad.
struct TKeyLink {
  int virtualKey;
  int qtKey;
};
// Searched from either column, so each code and each Qt key stands here once. Key_Enter and
// Key_Backtab are missing because they share the codes 13 and 9; VirtualKeyFromQtKey handles them
// by hand.
constexpr TKeyLink kKeyLinks[] = {
    {8, Qt::Key_Backspace},    {9, Qt::Key_Tab},           {12, Qt::Key_Clear},
    {13, Qt::Key_Return},      {19, Qt::Key_Pause},        {20, Qt::Key_CapsLock},
    {27, Qt::Key_Escape},      {32, Qt::Key_Space},        {33, Qt::Key_PageUp},
    {34, Qt::Key_PageDown},    {35, Qt::Key_End},          {36, Qt::Key_Home},
    {37, Qt::Key_Left},        {38, Qt::Key_Up},           {39, Qt::Key_Right},
    {40, Qt::Key_Down},        {41, Qt::Key_Select},       {42, Qt::Key_Printer},
    {43, Qt::Key_Execute},     {44, Qt::Key_Print},        {45, Qt::Key_Insert},
    {46, Qt::Key_Delete},      {47, Qt::Key_Help},         {93, Qt::Key_Menu},
    {95, Qt::Key_Sleep},       {144, Qt::Key_NumLock},     {145, Qt::Key_ScrollLock},
    {186, Qt::Key_Semicolon},  {187, Qt::Key_Equal},       {188, Qt::Key_Comma},
    {189, Qt::Key_Minus},      {190, Qt::Key_Period},      {191, Qt::Key_Slash},
    {192, Qt::Key_QuoteLeft},  {219, Qt::Key_BracketLeft}, {220, Qt::Key_Backslash},
    {221, Qt::Key_BracketRight}, {222, Qt::Key_Apostrophe},
};

// The numeric pad's operators: multiply, add, subtract, decimal, divide.
constexpr TKeyLink kKeypadLinks[] = {
    {106, Qt::Key_Asterisk}, {107, Qt::Key_Plus}, {109, Qt::Key_Minus},
    {110, Qt::Key_Period},   {111, Qt::Key_Slash},
};

QString Text(const std::string& s) { return QString::fromStdString(s); }

QString Prefixes(TShortCut shortCut) {
  QString prefix;
  if (shortCut & scShift) prefix += Text(GetMnuShift);
  if (shortCut & scCtrl) prefix += Text(GetMnuCtrl);
  if (shortCut & scAlt) prefix += Text(GetMnuAlt);
  return prefix;
}

// Other modifiers, such as the keypad or Meta flag, are dropped because a TShortCut has no bit for
// them.
TShortCut ModifierBits(Qt::KeyboardModifiers modifiers) {
  TShortCut bits = 0;
  if (modifiers & Qt::ShiftModifier) bits |= scShift;
  if (modifiers & Qt::ControlModifier) bits |= scCtrl;
  if (modifiers & Qt::AltModifier) bits |= scAlt;
  return bits;
}

// An item's caption without the shortcut column Qt keeps after a tab.
QString Caption(const QAction* item) {
  QString caption = item->text();
  const qsizetype tab = caption.indexOf(QLatin1Char('\t'));
  return tab >= 0 ? caption.left(tab) : caption;
}

// The shortcut column of an item: its own shortcut, else a text after a
// tab in its caption.
QString ShortcutColumn(const QAction* item) {
  // The action's own shortcut wins and is put into the program's wording; a text after a tab is
  // returned exactly as written.
  if (!item->shortcut().isEmpty()) return ShortCutToTextLocalized(item->shortcut());
  const QString text = item->text();
  const qsizetype tab = text.indexOf(QLatin1Char('\t'));
  return tab >= 0 ? text.mid(tab + 1) : QString();
}

// The caption as shown: accelerator marks removed, "&&" as "&".
QString PlainCaption(const QString& caption) {
  QString out;
  for (qsizetype i = 0; i < caption.size(); ++i) {
    // Skips the mark and takes the next character as it is: "&Save" gives "Save" and "A && B"
    // gives "A & B". A lone "&" at the very end has nothing to mark and stays.
    if (caption[i] == QLatin1Char('&') && i + 1 < caption.size()) ++i;
    out += caption[i];
  }
  return out;
}

// Setting a dynamic property does not make a QAction report a change, so the event is sent by hand
// to every widget showing the item. Menus and bars then lay the item out again with its new state.
void NotifyChanged(QAction* item) {
  for (QObject* object : item->associatedObjects()) {
    if (auto* widget = qobject_cast<QWidget*>(object)) {
      QActionEvent event(QEvent::ActionChanged, item);
      QCoreApplication::sendEvent(widget, &event);
    }
  }
}

void FlagOwnerDraw(QAction* item, bool on) {
  // Leaving early when nothing changes spares the widgets a new layout. An item that was never
  // flagged reads as false, so switching it off does nothing.
  if (IsMenuItemOwnerDraw(item) == on) return;
  item->setProperty(kOwnerDrawProperty, on);
  NotifyChanged(item);
}

// Flags the items below this one but not the item itself; callers that want it flagged call
// FlagOwnerDraw first. The depth limit ends the recursion even if a sub-menu can be reached from
// its own items.
void HookItems(QAction* item, int depth) {
  QMenu* menu = item->menu();
  if (!menu || depth > 32) return;
  // A widget does not take ownership of the style it is given, so one object can serve all the
  // menus.
  menu->setStyle(MenuStyle());
  for (QAction* sub : menu->actions()) {
    FlagOwnerDraw(sub, true);
    HookItems(sub, depth + 1);
  }
}

// Draws an image with its alpha over a 24-bit bitmap at (x, y).
void DrawImageOver(TBitmap& dst, int x, int y, const QImage& image) {
  // This format has colours not premultiplied by alpha, which the mixing below expects, and its
  // rows can be read as QRgb values.
  const QImage src = image.convertToFormat(QImage::Format_ARGB32);
  for (int j = 0; j < src.height(); ++j) {
    const QRgb* row = reinterpret_cast<const QRgb*>(src.constScanLine(j));
    for (int i = 0; i < src.width(); ++i) {
      const int a = qAlpha(row[i]);
      if (a == 0) continue;
      const TColor d = dst.GetPixelColor(x + i, y + j);
      // Weighted mean rounded to nearest by the 127. With s = 200, t = 100 and a = 130 the sum is
      // 38500, plus 127 is 38627, and the division gives 151 where plain truncation would give
      // 150. At a = 255 the result is exactly s.
      auto mix = [a](int s, int t) { return (s * a + t * (255 - a) + 127) / 255; };
      dst.SetPixelColor(x + i, y + j,
                        RGB(mix(qRed(row[i]), GetRValue(d)), mix(qGreen(row[i]), GetGValue(d)),
                            mix(qBlue(row[i]), GetBValue(d))));
    }
  }
}

// The check mark, 7 x 7, drawn in the text colour.
constexpr const char* kCheckMark[7] = {
    "......#", ".....##", "#...###", "##.###.", "#####..", ".###...", "..#....",
};

void DrawCheckMark(TCanvas& canvas, const TRect& box, TColor color) {
  // Centres the 7 x 7 mark: a box from 0 to 16 leaves 9 pixels, so x is 4. Before Vista the mark
  // sits one pixel further right and higher.
  int x = box.Left + (box.Width() - 7) / 2, y = box.Top + (box.Height() - 7) / 2;
  if (!VistaOrLater) {
    ++x;
    --y;
  }
  for (int j = 0; j < 7; ++j)
    for (int i = 0; i < 7; ++i)
      if (kCheckMark[j][i] == '#') canvas.SetPixel(x + i, y + j, color);
}

void SideStrip(TCanvas& canvas, int height) {
  // The strip ends in clMenu so that it runs into the item's background without an edge. With the
  // gradient off nothing is painted and the plain background stays.
  if (MenuSideGradient)
    FillGradientRect(canvas, Rect(0, 0, MenuSideStripWidth, height), MenuSideColor, clMenu, true);
}

// The widest shortcut column QMenu adds to its item column on its own, in
// the menu's font.
int QtShortcutColumnWidth(const QMenu* menu) {
  // Follows QMenu's reckoning, not the text drawn here: a tab text comes before the action's own
  // shortcut, the reverse of ShortcutColumn, and the shortcut is measured in Qt's native wording.
  // sizeFromContents subtracts the result, so the two must stay in step.
  const QFontMetrics fm = menu->fontMetrics();
  int width = 0;
  for (const QAction* a : menu->actions()) {
    if (!a->isVisible() || a->isSeparator()) continue;
    const QString text = a->text();
    const qsizetype tab = text.indexOf(QLatin1Char('\t'));
    if (tab >= 0) width = std::max(width, fm.horizontalAdvance(text.mid(tab + 1)));
    else if (!a->shortcut().isEmpty() && a->isShortcutVisibleInContextMenu())
      width = std::max(width, fm.horizontalAdvance(a->shortcut().toString(QKeySequence::NativeText)));
  }
  return width;
}

// The action a size request is about: QMenu measures an item before it
// has a place, so the option is matched by kind and caption.
const QAction* ActionOfOption(const QMenu* menu, const QStyleOptionMenuItem* option) {
  const bool separator = option->menuItemType == QStyleOptionMenuItem::Separator;
  QString caption = option->text;
  const qsizetype tab = caption.indexOf(QLatin1Char('\t'));
  // The option's text can carry the shortcut after a tab, while Caption has it cut off, so it is
  // cut here too before comparing.
  if (tab >= 0) caption = caption.left(tab);
  for (const QAction* a : menu->actions()) {
    if (!a->isVisible()) continue;
    // The first visible match wins. A separator request gets the first separator, which is enough
    // because separators share one height; items with equal captions resolve to the first of them.
    if (separator ? a->isSeparator() : !a->isSeparator() && Caption(a) == caption) return a;
  }
  return nullptr;
}

TOwnerDrawState StateOf(const QStyle* style, const QStyleOptionMenuItem* option,
                        const QWidget* widget) {
  TOwnerDrawState state = 0;
  if (option->state & QStyle::State_Selected) state |= odSelected;
  if (!(option->state & QStyle::State_Enabled)) state |= odDisabled;
  // The checked flag counts only for a checkable item.
  if (option->checkType != QStyleOptionMenuItem::NotCheckable && option->checked)
    state |= odChecked;
  if (option->menuItemType == QStyleOptionMenuItem::DefaultItem) state |= odDefault;
  // When the style does not want accelerators underlined at the moment, the drawing is told to
  // hide the marks.
  if (!style->styleHint(QStyle::SH_UnderlineShortcut, option, widget)) state |= odNoAccel;
  return state;
}

void FillQRect(QPainter* painter, const QRect& r, TColor color) {
  painter->fillRect(r, ToQColor(color));
}

}  // namespace

// ---- Shortcuts -----------------------------------------------------------

int VirtualKeyFromQtKey(int qtKey, bool keypad) {
  // Qt's codes for A to Z equal the virtual key codes, so the value passes unchanged.
  if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return qtKey;
  // Digit 7 becomes 48 + 7 = 55 from the main row and 96 + 7 = 103 from the numeric pad.
  if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return (keypad ? 96 : 48) + qtKey - Qt::Key_0;
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return 112 + qtKey - Qt::Key_F1;
  // Must come before the general table, since some keys stand in both: Key_Minus is 109 on the
  // numeric pad but 189 elsewhere.
  if (keypad)
    for (const auto& link : kKeypadLinks)
      if (link.qtKey == qtKey) return link.virtualKey;
  // Qt tells the numeric pad's Enter from Return; both have the one code 13, and the way back
  // gives Key_Return.
  if (qtKey == Qt::Key_Enter) return 13;
  // Qt reports Shift+Tab as Key_Backtab. It is mapped to Tab's code, and the Shift bit comes from
  // the modifiers.
  if (qtKey == Qt::Key_Backtab) return 9;
  for (const auto& link : kKeyLinks)
    if (link.qtKey == qtKey) return link.virtualKey;
  return 0;
}

int QtKeyFromVirtualKey(int virtualKey) {
  if (virtualKey >= 65 && virtualKey <= 90) return virtualKey;
  if (virtualKey >= 48 && virtualKey <= 57) return Qt::Key_0 + virtualKey - 48;
  // 55 and 103 both give Key_7, so the numeric pad is lost in the result. A caller that cares must
  // work it out from the code, as KeyNameText does.
  if (virtualKey >= 96 && virtualKey <= 105) return Qt::Key_0 + virtualKey - 96;
  if (virtualKey >= 112 && virtualKey <= 135) return Qt::Key_F1 + virtualKey - 112;
  for (const auto& link : kKeypadLinks)
    if (link.virtualKey == virtualKey) return link.qtKey;
  for (const auto& link : kKeyLinks)
    if (link.virtualKey == virtualKey) return link.qtKey;
  return 0;
}

TShortCut ShortCutFromKeySequence(const QKeySequence& sequence) {
  if (sequence.isEmpty()) return scNone;
  // Only the first key of a multi-key sequence is used; the rest is ignored.
  const QKeyCombination key = sequence[0];
  const int vk = VirtualKeyFromQtKey(key.key(), key.keyboardModifiers() & Qt::KeypadModifier);
  // Without this check a key with no code but with Ctrl held would give 0x4000, which is not
  // scNone, and the text function would not fall back to Qt's name.
  if (vk == 0) return scNone;
  // Ctrl+S gives 0x53 | 0x4000 = 0x4053.
  return static_cast<TShortCut>(vk | ModifierBits(key.keyboardModifiers()));
}

QString KeyNameText(int Key) {
  const int qtKey = QtKeyFromVirtualKey(Key);
  if (qtKey == 0) return {};
  // Covers the numeric pad's digits (96 to 105) and operators (106 to 111). The modifier lets Qt
  // name the key as one of the pad; a code in the range without a Qt key, such as 108, has already
  // returned empty.
  const bool keypad = Key >= 96 && Key <= 111;
  QKeyCombination combination(keypad ? Qt::KeypadModifier : Qt::NoModifier, Qt::Key(qtKey));
  return QKeySequence(combination).toString(QKeySequence::NativeText).left(256);
}

QString ShortCutToTextLocalized(TShortCut ShortCut) {
  // The low byte is the key; the modifier bits above it are read only by Prefixes.
  const int key = ShortCut & 0xFF;
  QString name;
  switch (key) {
    case 8: name = Text(GetMnuBkSp); break;
    case 9: name = Text(GetMnuTab); break;
    case 13: name = Text(GetMnuEnter); break;
    case 27: name = Text(GetMnuEsc); break;
    case 32: name = Text(GetMnuSpace); break;
    case 33: name = Text(GetMnuPgUp); break;
    case 34: name = Text(GetMnuPgDn); break;
    case 35: name = Text(GetMnuEnd); break;
    case 36: name = Text(GetMnuHome); break;
    case 37: name = Text(GetMnuLeft); break;
    case 38: name = Text(GetMnuUp); break;
    case 39: name = Text(GetMnuRight); break;
    case 40: name = Text(GetMnuDown); break;
    case 45: name = Text(GetMnuIns); break;
    case 46: name = Text(GetMnuDel); break;
    default:
      // Printable keys name themselves and numeric pad digits look like the main ones: 103 gives
      // "7". Function keys count from 111, so 112 is "F1" and 135 is "F24". The remaining codes
      // are named by Qt.
      if ((key >= 48 && key <= 57) || (key >= 65 && key <= 90)) name = QChar(key);
      else if (key >= 96 && key <= 105) name = QChar('0' + key - 96);
      else if (key >= 112 && key <= 135) name = QStringLiteral("F%1").arg(key - 111);
      else name = KeyNameText(key);
  }
  // Tested before the prefixes are added, so a key without a name never leaves a bare "Ctrl+"
  // behind.
  if (name.isEmpty()) return {};
  return Prefixes(ShortCut) + name;
}

QString ShortCutToTextLocalized(const QKeySequence& ShortCut) {
  if (ShortCut.isEmpty()) return {};
  const TShortCut shortCut = ShortCutFromKeySequence(ShortCut);
  if (shortCut != scNone) return ShortCutToTextLocalized(shortCut);
  // A key the virtual key codes do not know (a national letter, say):
  // Qt's own name of it, after the same prefixes.
  const QKeyCombination key = ShortCut[0];
  // Only the bare key goes to Qt. With its modifiers included, Qt would add its own modifier names
  // beside the program's prefixes.
  const QString name = QKeySequence(key.key()).toString(QKeySequence::NativeText);
  if (name.isEmpty()) return {};
  return Prefixes(ModifierBits(key.keyboardModifiers())) + name;
}

// ---- Style state ---------------------------------------------------------

void UpdateMenuColors() {
  // The mixes are stored, so a change of the system colours shows in menus only after another
  // call.
  MenuSideColor = BlendColor(clMenu, RGB(51, 17, 18), 19);
  MenuHighlightColor1 = BlendColor(clMenu, clHighlight, 47);
  MenuHighlightColor2 = BlendColor(clMenu, clHighlight, 7);
}

QStyle* MenuStyle() {
  // The pointer clears itself when the application deletes the style, so a later call makes a new
  // one instead of returning a dead object.
  static QPointer<TInternalObject> style;
  if (!style) {
    // A proxy style takes ownership of its base, so it gets a fresh instance of the same style and
    // not the application's own object. The factory returns null for a style it does not know by
    // name, and then Fusion is used.
    QStyle* base = QStyleFactory::create(QApplication::style()->name());
    if (!base) base = QStyleFactory::create(QStringLiteral("Fusion"));
    style = new TInternalObject(base);
    style->setParent(qApp);
  }
  return style;
}

void InitMyMenu() {
  static QPointer<TPopupListEx> watcher;
  UpdateMenuColors();
  MenuStyle();
  // One watcher only: a second filter would keep its own list of open menus and send each message
  // twice.
  if (!watcher) {
    watcher = new TPopupListEx(qApp);
    qApp->installEventFilter(watcher);
  }
}

// ---- Items ---------------------------------------------------------------

void SetMenuItemImageIndex(QAction* Item, int Index) {
  if (!Item) return;
  Item->setProperty(kImageIndexProperty, Index);
  // The picture can change a bar item's width, so the widgets must measure the item again.
  NotifyChanged(Item);
}

int MenuItemImageIndex(const QAction* Item) {
  if (!Item) return -1;
  const QVariant v = Item->property(kImageIndexProperty);
  // An unset property would convert to 0, which is a valid picture index; the validity test turns
  // it into -1.
  return v.isValid() ? v.toInt() : -1;
}

bool IsMenuItemOwnerDraw(const QAction* Item) {
  return Item && Item->property(kOwnerDrawProperty).toBool();
}

void SetMainMenuOwnerDraw(QMenuBar* MainMenu, bool IncludeBar) {
  if (!MainMenu) return;
  if (IncludeBar) MainMenu->setStyle(MenuStyle());
  for (QAction* item : MainMenu->actions()) {
    // Without IncludeBar the bar's items stay unflagged, yet the menus that drop from them are
    // still hooked by the next call.
    if (IncludeBar) FlagOwnerDraw(item, true);
    HookItems(item, 0);
  }
}

void SetPopupMenuOwnerDraw(QMenu* PopupMenu) {
  if (!PopupMenu) return;
  PopupMenu->setStyle(MenuStyle());
  // Reaches the items present now; one added later stays in the base style until it is flagged
  // itself.
  for (QAction* item : PopupMenu->actions()) SetMenuItemOwnerDraw(item);
}

void SetMenuItemOwnerDraw(QAction* Item) {
  if (!Item) return;
  FlagOwnerDraw(Item, true);
  HookItems(Item, 0);
}

void HookMenuItemsOwnerDraw(QAction* Item) {
  if (Item) HookItems(Item, 0);
}

void RestoreMenuBarText(QMenuBar* MainMenu) {
  if (!MainMenu) return;
  // Clears only the bar's own flags. The drop-down menus stay owner-drawn, and the bar keeps its
  // style object, which passes unflagged items to the base style.
  for (QAction* item : MainMenu->actions()) FlagOwnerDraw(item, false);
  MainMenu->update();
}

void PopupMenuItemHeights(int& ItemHeight, int& SeparatorHeight) {
  const int cyMenu = GetSystemMetrics(SM_CYMENU);
  ItemHeight = cyMenu - 2;
  SeparatorHeight = 9;
  // With SM_CYMENU 20 and no images, 18 is raised to 22. With SM_CYMENU 24 the start value is
  // already 22, so this branch is skipped and, with themes, the next one gives 23.
  if (VistaOrLater && !HasMenuImages() && ItemHeight < 22) {
    ItemHeight = 22;
    SeparatorHeight = 8;
  } else if (ThemesOn) {
    ItemHeight = cyMenu - 1;
    SeparatorHeight = 8;
  }
  // Keeps tall images inside their items: a list 24 pixels high asks for 26, whatever the system
  // height says.
  ItemHeight = std::max(ItemHeight, MenuItemHeight());
}

int PopupMenuHeight(const QMenu* PopupMenu) {
  int h = 0, s = 0;
  PopupMenuItemHeights(h, s);
  // Twice the one-pixel frame plus the two-pixel margin that pixelMetric reports; change them
  // together. Three items of 22 and a separator of 8 give 6 + 66 + 8 = 80. A null menu gives just
  // 6.
  int total = 6;
  if (PopupMenu)
    for (const QAction* a : PopupMenu->actions())
      if (a->isVisible()) total += a->isSeparator() ? s : h;
  return total;
}

// The 2 leaves one pixel above and one below an image, which DrawMenuItem places at y = 1.
int MenuItemHeight() { return MenuImages ? MenuImages->Height + 2 : 12; }

int MenuTextIndent(const QAction* Item) {
  if (IsMenuBarItem(Item)) return MenuItemHasImage(Item) ? MenuImages->Width + 6 : 0;
  // Popup items keep the indent even without a picture of their own, so all captions in a menu
  // line up. The 16 is the column in which DrawMenuItem centres the check mark.
  return HasMenuImages() ? MenuImages->Width + 6 : 16;
}

bool HasMenuImages() { return MenuImages != nullptr; }
bool HasDisabledMenuImages() { return MenuImages && MenuDisabledImages; }
// The index is not compared with the list's length here; an index past the end still reserves the
// indent, and DrawMenuItem then draws no picture.
bool MenuItemHasImage(const QAction* Item) { return HasMenuImages() && MenuItemImageIndex(Item) >= 0; }

bool IsMenuBarItem(const QAction* Item) {
  if (!Item) return false;
  // One menu bar among the widgets showing the action is enough, even if a popup menu shows it
  // too.
  for (const QObject* object : Item->associatedObjects())
    if (qobject_cast<const QMenuBar*>(object)) return true;
  return false;
}

// Width and Height are input as well as output. Height is only ever raised; a bar item's Width is
// added to, while a popup item's is replaced. A null item changes neither, so the caller must set
// both first.
void MeasureMenuItem(const QAction* Item, const QFontMetrics& Metrics, int& Width, int& Height) {
  if (!Item) return;
  if (!Item->isSeparator()) Height = std::max(Height, MenuItemHeight());
  if (!IsMenuBarItem(Item)) {
    // The X's are measured as spacing in the menu's font. "&Open" with the shortcut text "Ctrl+O"
    // is measured as "OpenXCtrl+OXXX", and the text indent comes on top.
    QString text = PlainCaption(Caption(Item)) + QLatin1Char('X');
    const QString shortcut = ShortcutColumn(Item);
    if (!shortcut.isEmpty()) text += shortcut + QStringLiteral("XXX");
    Width = Metrics.horizontalAdvance(text);
    // The sub-menu arrow takes the last pixels of its item (the system
    // added them to owner-drawn items that open a sub-menu).
    if (Item->menu()) Width += MenuSubMenuArrowRoom;
  }
  Width += MenuTextIndent(Item);
}

// The item is drawn with our canvas into a 24-bit bitmap of its size, then
// blitted, and its texts drawn over it:
//  - a separator: the side strip and a line at 4 px, plain clBtnShadow, a
//    gradient fading to the right with the side gradient, else fading out
//    from the middle;
//  - a selected item: clHighlight with a gradient (or MenuHighlightColor2)
//    inside a one-pixel frame; a bar item one pixel shorter at top and
//    bottom; other bar items clMenuBar, other popup items clMenu with the
//    side strip;
//  - its image at (1, 1) unless checked: a disabled one from the disabled
//    list, or the image turned grey and used as a mask for clGrayText;
//  - a check mark in a framed box of the image size, or centred in the
//    16-pixel column without images;
//  - the caption left-aligned after the text indent (centred on a bar), the
//    shortcut right-aligned 16 px from the right edge in MenuShortcutColor
//    unless the item is disabled or selected.
void DrawMenuItem(const QAction* Item, QPainter& Painter, const QRect& Rect, TOwnerDrawState State) {
  if (!Item || Rect.width() <= 0 || Rect.height() <= 0) return;
  const int w = Rect.width(), h = Rect.height();
  const bool bar = IsMenuBarItem(Item);
  const bool selected = State & (odSelected | odHotLight);
  const bool disabled = State & odDisabled;
  const bool checked = State & odChecked;
  // Everything painted into the bitmap counts from the item's own corner; only the blit and the
  // texts below use the painter's coordinates.
  TBitmap bitmap(w, h);
  TCanvas& canvas = bitmap.Canvas();
  // The parameter Rect hides the function of the same name, hence the leading colons here and
  // below.
  const TRect all = ::Rect(0, 0, w, h);
  canvas.Brush.Color = bar ? clMenuBar : clMenu;
  canvas.FillRect(all);

  if (Item->isSeparator()) {
    SideStrip(canvas, h);
    // One pixel high at row 4, the exact middle of a separator 9 pixels high.
    const TRect line = ::Rect(0, 4, w, 5);
    if (!MenuSeparatorGradient) {
      canvas.Brush.Color = clBtnShadow;
      canvas.FillRect(line);
    } else if (MenuSideGradient) {
      FillGradientRect(canvas, line, clBtnShadow, clMenu, true);
    } else {
      // Both halves meet at w / 2 in clBtnShadow; with an odd width the right half gets the extra
      // pixel.
      FillGradientRect(canvas, ::Rect(0, 4, w / 2, 5), clMenu, clBtnShadow, true);
      FillGradientRect(canvas, ::Rect(w / 2, 4, w, 5), clBtnShadow, clMenu, true);
    }
    Painter.drawImage(Rect.topLeft(), BitmapImageView(bitmap));
    return;
  }

  if (selected) {
    TRect r = all;
    if (bar) InflateRect(r, 0, -1);
    canvas.Brush.Color = clHighlight;
    // The whole area is filled first and then shrunk by one pixel for the inner fill, so what
    // stays visible of this colour is the frame. On a bar 20 pixels high the frame covers rows 1
    // to 18 and the inside rows 2 to 17.
    canvas.FillRect(r);
    InflateRect(r, -1, -1);
    if (!MenuHighlightGradient) {
      canvas.Brush.Color = MenuHighlightColor2;
      canvas.FillRect(r);
    } else if (MenuHighlightHorizontal) {
      FillGradientRect(canvas, r, MenuHighlightColor1, MenuHighlightColor2, true);
    } else {
      // The colours swap places against the horizontal case, so this gradient starts with
      // MenuHighlightColor2.
      FillGradientRect(canvas, r, MenuHighlightColor2, MenuHighlightColor1, false);
    }
  } else if (!bar) {
    SideStrip(canvas, h);
  }

  // A checked item shows the check mark in the place of its picture. MenuItemHasImage has ruled
  // out a null list and a negative index, so only the upper bound is tested below.
  if (MenuItemHasImage(Item) && !checked) {
    const int index = MenuItemImageIndex(Item);
    const TMenuImageList& images = *MenuImages;
    if (!disabled) {
      if (index < images.Images.size()) DrawImageOver(bitmap, 1, 1, images.Images[index]);
    } else if (MenuDisabledImages) {
      if (index < MenuDisabledImages->Images.size())
        DrawImageOver(bitmap, 1, 1, MenuDisabledImages->Images[index]);
    } else if (index < images.Images.size()) {
      TBitmap mask(images.Width, images.Height);
      mask.Canvas().Brush.Color = clWhite;
      // DrawImageOver skips fully transparent pixels, so the mask needs a white ground to give
      // them a defined value before it is turned grey.
      mask.Canvas().FillRect(::Rect(0, 0, images.Width, images.Height));
      DrawImageOver(mask, 0, 0, images.Images[index]);
      GrayscaleRect24(mask, ::Rect(0, 0, images.Width, images.Height));
      PaintColorThroughMask(mask, ::Rect(0, 0, images.Width, images.Height), bitmap, 1, 1, all,
                            clGrayText, 100);
    }
  }

  // Disabled comes first, so an item both disabled and selected is still written in grey.
  const TColor textColor = disabled                         ? clGrayText
                           : MenuHighlightText && selected ? clHighlightText
                                                           : clMenuText;
  if (checked) {
    if (HasMenuImages()) {
      // The box has the size and place of the picture it stands for, so the captions do not shift
      // when an item is checked.
      const TRect box = Bounds(1, 1, MenuImages->Width, MenuImages->Height);
      if (disabled) {
        canvas.Brush.Color = clGrayText;
        canvas.FrameRect(box);
      } else {
        canvas.Pen.Color = clMenuText;
        canvas.Brush.Color = clMenu;
        canvas.Rectangle(box);
      }
      DrawCheckMark(canvas, box, textColor);
    } else {
      DrawCheckMark(canvas, ::Rect(0, 0, 16, h), textColor);
    }
  }
  // The bitmap covers the whole item, so it must be painted before the texts or it would hide
  // them.
  Painter.drawImage(Rect.topLeft(), BitmapImageView(bitmap));

  // The painter must already carry the menu's font, which drawControl sets. A default item gets
  // both its caption and its shortcut in bold.
  QFont font = Painter.font();
  if (State & odDefault) font.setBold(true);
  Painter.save();
  Painter.setFont(font);
  Painter.setPen(ToQColor(textColor));
  const int indent = MenuTextIndent(Item);
  QRect text(Rect.left() + indent, Rect.top(), w - indent, h - 1);
  // The accelerator marks are still in the caption: Qt either underlines the marked letter or
  // drops the mark, depending on odNoAccel.
  const int flags = Qt::TextSingleLine | Qt::AlignVCenter | Qt::TextExpandTabs |
                    (State & odNoAccel ? Qt::TextHideMnemonic : Qt::TextShowMnemonic);
  if (bar) {
    Painter.drawText(text, flags | Qt::AlignHCenter, Caption(Item));
    Painter.restore();
    return;
  }
  // The 16 px margin is the shortcut's: the measure leaves a caption alone
  // no more room than one "X".
  Painter.drawText(text, flags | Qt::AlignLeft, Caption(Item));
  // Only the shortcut gets this margin, which also keeps it clear of the sub-menu arrow. In an
  // item 150 pixels wide starting at 0, the right edge moves from 149 to 133.
  text.setRight(text.right() - 16);
  const QString shortcut = ShortcutColumn(Item);
  if (!shortcut.isEmpty()) {
    // The pen changes only after the caption is drawn, so the caption keeps textColor.
    if (!disabled && !selected) Painter.setPen(ToQColor(MenuShortcutColor));
    Painter.drawText(text, flags | Qt::AlignRight, shortcut);
  }
  Painter.restore();
}

// ---- Program messages ----------------------------------------------------

QEvent::Type TProgramMessageEvent::EventType() {
  // The number is registered once, on first use, and stays the same for the whole run, so a
  // receiver can compare an event's type with EventType().
  static const int type = QEvent::registerEventType();
  return static_cast<QEvent::Type>(type);
}

// ---- TInternalObject -----------------------------------------------------

TInternalObject::TInternalObject(QStyle* base) : QProxyStyle(base) {}

void TInternalObject::drawControl(ControlElement element, const QStyleOption* option,
                                  QPainter* painter, const QWidget* widget) const {
  const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
  if (item && element == CE_MenuItem) {
    if (const auto* menu = qobject_cast<const QMenu*>(widget)) {
      // The style option does not name its QAction, so the action is looked up by the middle of
      // the rectangle being painted. If there is none, the null result counts as not owner-drawn
      // and the base style draws.
      const QAction* action = menu->actionAt(option->rect.center());
      if (IsMenuItemOwnerDraw(action)) {
        painter->save();
        painter->setFont(item->font);
        DrawMenuItem(action, *painter, option->rect, StateOf(this, item, widget));
        if (action->menu()) {
          // The sub-menu arrow, which the system drew over owner-drawn items.
          QStyleOptionMenuItem arrow = *item;
          // The arrow's box starts 13 pixels before the right edge: with right() at 149 it covers
          // 136 to 145, inside the room that MeasureMenuItem reserved.
          arrow.rect = QRect(option->rect.right() - (MenuSubMenuArrowRoom - 3), option->rect.top(), 10,
                             option->rect.height());
          arrow.palette.setColor(QPalette::ButtonText, ToQColor(option->state & State_Enabled ? clMenuText : clGrayText));
          QProxyStyle::drawPrimitive(PE_IndicatorArrowRight, &arrow, painter, widget);
        }
        painter->restore();
        return;
      }
    }
  }
  if (item && element == CE_MenuBarItem) {
    if (const auto* bar = qobject_cast<const QMenuBar*>(widget)) {
      const QAction* action = bar->actionAt(option->rect.center());
      if (IsMenuItemOwnerDraw(action)) {
        TOwnerDrawState state = StateOf(this, item, widget);
        // A bar item whose menu is open is sunken, and it is drawn like a selected one.
        if (option->state & (State_Sunken | State_Selected)) state |= odSelected;
        painter->save();
        painter->setFont(item->font);
        DrawMenuItem(action, *painter, option->rect, state);
        painter->restore();
        return;
      }
    }
  }
  // Applies to any menu with this style, flagged items or not, so that the area beside the items
  // matches their background.
  if (element == CE_MenuEmptyArea && qobject_cast<const QMenu*>(widget)) {
    FillQRect(painter, option->rect, clMenu);
    return;
  }
  if (element == CE_MenuBarEmptyArea && qobject_cast<const QMenuBar*>(widget)) {
    FillQRect(painter, option->rect, clMenuBar);
    return;
  }
  QProxyStyle::drawControl(element, option, painter, widget);
}

void TInternalObject::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                    QPainter* painter, const QWidget* widget) const {
  if (qobject_cast<const QMenu*>(widget)) {
    if (element == PE_PanelMenu) {
      FillQRect(painter, option->rect, clMenu);
      return;
    }
    if (element == PE_FrameMenu) {
      painter->save();
      painter->setPen(ToQColor(clBtnShadow));
      painter->setBrush(Qt::NoBrush);
      // A one-pixel outline reaches one pixel beyond the rectangle's size on the right and bottom,
      // so the rectangle is made smaller to keep those sides visible.
      painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
      painter->restore();
      return;
    }
  }
  if (element == PE_PanelMenuBar && qobject_cast<const QMenuBar*>(widget)) {
    FillQRect(painter, option->rect, clMenuBar);
    return;
  }
  QProxyStyle::drawPrimitive(element, option, painter, widget);
}

QSize TInternalObject::sizeFromContents(ContentsType type, const QStyleOption* option,
                                        const QSize& size, const QWidget* widget) const {
  const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
  if (item && type == CT_MenuItem) {
    if (const auto* menu = qobject_cast<const QMenu*>(widget)) {
      const QAction* action = ActionOfOption(menu, item);
      if (IsMenuItemOwnerDraw(action)) {
        int itemHeight = 0, separatorHeight = 0;
        PopupMenuItemHeights(itemHeight, separatorHeight);
        // Height starts from the rule that PopupMenuHeight also uses, so the height computed for
        // placing a popup agrees with its layout. MeasureMenuItem can only raise it.
        int width = 0, height = action->isSeparator() ? separatorHeight : itemHeight;
        MeasureMenuItem(action, QFontMetrics(item->font), width, height);
        // QMenu adds its own shortcut column to the widest item; take it
        // out so the menu is as wide as the widest measured item.
        width -= QtShortcutColumnWidth(menu);
        // A wide column on another item could push a short item to zero or below, so the width
        // stays at least 1.
        return QSize(std::max(1, width), height);
      }
    }
  }
  if (item && type == CT_MenuBarItem) {
    if (const auto* bar = qobject_cast<const QMenuBar*>(widget)) {
      // The base style's size is the starting point, so its padding around bar items is kept; the
      // measure only adds the image indent and a minimum height.
      const QSize base = QProxyStyle::sizeFromContents(type, option, size, widget);
      for (const QAction* action : bar->actions()) {
        if (!IsMenuItemOwnerDraw(action) || Caption(action) != item->text) continue;
        int width = base.width(), height = base.height();
        MeasureMenuItem(action, QFontMetrics(item->font), width, height);
        return QSize(width, height);
      }
      return base;
    }
  }
  return QProxyStyle::sizeFromContents(type, option, size, widget);
}

int TInternalObject::pixelMetric(PixelMetric metric, const QStyleOption* option,
                                 const QWidget* widget) const {
  if (qobject_cast<const QMenu*>(widget)) {
    // A one-pixel frame and two pixels of margin: 3 pixels above the first
    // item and below the last, as the system's menus had.
    switch (metric) {
      case PM_MenuPanelWidth: return 1;
      // Without a side margin the items reach the frame, so the side strip and the highlight leave
      // no gap there.
      case PM_MenuHMargin: return 0;
      case PM_MenuVMargin: return 2;
      default: break;
    }
  }
  return QProxyStyle::pixelMetric(metric, option, widget);
}

// ---- TPopupListEx --------------------------------------------------------

TPopupListEx::TPopupListEx(QObject* parent) : QObject(parent) {}

namespace {

// The event is sent, not posted: the window has handled it by the time this returns, which is also
// why it can live on the stack.
void SendToActiveWindow(int message) {
  QWidget* window = QApplication::activeWindow();
  if (!window) return;
  TProgramMessageEvent event(message);
  QCoreApplication::sendEvent(window, &event);
}

}  // namespace

bool TPopupListEx::eventFilter(QObject* watched, QEvent* event) {
  if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) &&
      qobject_cast<QMenu*>(watched)) {
    if (event->type() == QEvent::Show) {
      // A second Show for a menu already in the list must not count again.
      if (!open_.contains(watched)) {
        // Has to be read before the append, which makes the list non-empty.
        const bool first = open_.isEmpty();
        open_.append(watched);
        // A menu destroyed while still listed is then removed through Closed. The unique
        // connection keeps a menu that is shown many times from being connected many times.
        connect(watched, &QObject::destroyed, this, &TPopupListEx::Closed, Qt::UniqueConnection);
        if (first) {
          // Set before the message goes out, so the window's handler already sees the flag on.
          InMenuLoop = true;
          SendToActiveWindow(MsgMenuLoopStarted);
        }
      }
    } else {
      Closed(watched);
    }
  }
  // The events are only observed and then go on to the menu as usual.
  return QObject::eventFilter(watched, event);
}

void TPopupListEx::Closed(QObject* menu) {
  // The pointer is only compared, never used, because on destruction the QMenu part is already
  // gone. A menu not in the list, such as one hidden first and destroyed later, ends here, and so
  // does a sub-menu closing while its parent is open.
  if (open_.removeAll(menu) == 0 || !open_.isEmpty()) return;
  // Handlers of this first message still see InMenuLoop as true; those of the second see it as
  // false. Code that reacts to either may rely on this order.
  SendToActiveWindow(MsgPopupMenuClosed);
  InMenuLoop = false;
  SendToActiveWindow(MsgMenuLoopEnded);
}
