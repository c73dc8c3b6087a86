// The translated texts on the main window's menus, popups and tool bars, on
// the tool palette and on the image browser, put there once as each of them
// is created; and the hints made from menu captions, built with or without a
// language library.
#pragma once

#include <QHash>
#include <QString>

#include <string>
#include <string_view>
#include <vector>

class QAction;
class QMenu;
class QObject;
class TExplorForm;
class TMainForm;
class TOutilsForm;

// How a row's text becomes an item's caption.
enum class TCaptionForm {
  Copy,    // the text as it is
  Dialog,  // FormatCaptionText style 1: plain, first letter up, "..." after
};

// One item of a translation table: its object name and its text, the key's
// text followed by Join and, when given, a second key's text.
struct TTranslationRow {
  const char* Name;
  const std::string* Key;
  TCaptionForm Form;
  const char* Join = nullptr;
  const std::string* Key2 = nullptr;
};

// One table and the routine it belongs to.
struct TTranslationTable {
  const char* Routine;
  const TTranslationRow* Rows;
  size_t Count;
};

// The eleven main-menu tables in their order, the popup table and the
// browser's table.
const std::vector<TTranslationTable>& MainMenuTables();
const TTranslationTable& PopupMenuTable();
const TTranslationTable& ExplorerMenuTable();
// The buttons whose hints the hint routines write: the main tool bars', the
// palette's and the browser's.
const std::vector<const char*>& MainToolbarHintButtons();
const std::vector<const char*>& ToolPaletteHintButtons();
const std::vector<const char*>& ExplorerHintButtons();

// The text a row puts on its item.
std::string TranslationRowText(const TTranslationRow& Row);

// The named objects of a window, found in one pass over its children. Other
// windows (dialogs, the tool palette, the image browser) are not entered;
// popup menus are. A sub-menu is found by its QMenu's name or its menu
// action's name.
class TObjectNames {
 public:
  explicit TObjectNames(QObject* Root);
  // The item of that name, or the menu action of the sub-menu of that name.
  QAction* Action(std::string_view Name) const;
  QMenu* Menu(std::string_view Name) const;
  // A tool button: an action (of a tool bar) or a widget.
  QObject* Object(std::string_view Name) const;
  bool Has(std::string_view Name) const { return Object(Name) != nullptr; }
  size_t Size() const { return objects_.size(); }

 private:
  struct TEntry {
    QObject* Object = nullptr;
    QMenu* Menu = nullptr;
  };
  void Add(QObject* Object);
  void Walk(QObject* Parent);
  const TEntry* Find(std::string_view Name) const;
  QHash<QString, TEntry> objects_;
};

// The caption Text in a row's form, put on the item Name (a sub-menu takes it
// on its title and its menu action alike). False when there is no such item.
bool SetItemCaption(const TObjectNames& Objects, std::string_view Name, const std::string& Text);
// Applies a table; answers the names it found no item for.
std::vector<std::string> ApplyTranslationTable(const TObjectNames& Objects, const TTranslationTable& Table);

// The hint of a tool button (a tool-bar action's tool tip or a widget's).
QString ButtonHint(const QObject* Button);
void SetButtonHint(QObject* Button, const QString& Hint);
// " [shortcut]" for Item's shortcut in the translated key names, or for Text
// when there is no item; empty when the shortcut has no text.
QString ShortcutHintSuffix(const QAction* Item, const QString& Text = QString());
// Appends that suffix to the button's hint.
void AddShortcutToHint(QObject* Button, const QAction* Item, const QString& Text = QString());

// The derived texts, and GetTrLblPreserveExif's "exif" written "EXIF/IPTC".
// Only when TranslationLoaded is set.
void DeriveTranslatedTexts();

// The captions of the eleven menus, in their order (TranslateFileMenu ...
// TranslateHelpMenu). Only when TranslationLoaded is set.
void TranslateMainMenus(const TObjectNames& Objects);
void TranslateFileMenu(const TObjectNames& Objects);
void TranslateEditMenu(const TObjectNames& Objects);
void TranslateLayerMenu(const TObjectNames& Objects);
void TranslateSelectionMenu(const TObjectNames& Objects);
void TranslateImageMenu(const TObjectNames& Objects);
void TranslateAdjustMenu(const TObjectNames& Objects);
void TranslateFilterMenu(const TObjectNames& Objects);
void TranslateToolsMenu(const TObjectNames& Objects);
void TranslateViewMenu(const TObjectNames& Objects);
void TranslateWindowMenu(const TObjectNames& Objects);
void TranslateHelpMenu(const TObjectNames& Objects);
// The popups' captions; then the popup copies of main-menu items take their
// originals' captions again. Only when TranslationLoaded is set.
void TranslatePopupMenus(const TObjectNames& Objects);

// The main tool bars' hints from the menu captions, with their shortcuts;
// the quick-adjust buttons through the Adjust menu's own builder. Always.
void SetMainToolbarHints(TMainForm& Main, const TObjectNames& Objects);

// At the palette's creation, before its own texts: the tools' hints (only
// with TranslationLoaded), the selection buttons' hints from the main
// window's captions and the key letters (always).
void TranslateToolPalette(TOutilsForm& Palette, const TObjectNames& MainObjects);

// At the browser's creation: its menu captions (only with TranslationLoaded),
// then its buttons' hints from those captions (always).
void TranslateExplorerMenus(TExplorForm& Browser);
void SetExplorerButtonHints(TExplorForm& Browser);
