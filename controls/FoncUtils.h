// Small free routines every part of the program uses: text conversions,
// clamped number parsing, colours as text, per-user folders and file
// routines, enabling groups of widgets and menu items. The size and geometry
// routines, which the pixel core needs too, are in platform/core/FoncUtils.h
// (included here). They hold no state and never throw.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/core/FileDates.h"  // FileAge, SetFileAge
#include "platform/core/FoncUtils.h"
#include "platform/core/Types.h"
#include "platform/ui/Cursors.h"

class QAction;
class QMenu;
class QWidget;

// ---- Text ----------------------------------------------------------------
// Strings are UTF-8. StringToHex and HexToString work on bytes; the routines
// that count or cut characters count code points, so a multi-byte character
// is never split.

// Each byte as two upper-case hexadecimal digits ("AB" gives "4142").
std::string StringToHex(const std::string& s);
// Pairs of hexadecimal digits back to bytes; an odd last digit is ignored and
// any pair that is not hexadecimal makes the whole result empty.
std::string HexToString(const std::string& hex);
// A menu or button caption as plain text: the first "&" removed, then a
// trailing "...", then a trailing ":", then the surrounding blanks.
std::string CaptionToPlainText(const std::string& caption);
// The text between a leading and a trailing double quote; else s.
std::string StripQuotes(const std::string& s);
// Every control character (below 32) becomes a blank.
std::string ControlCharsToSpaces(const std::string& s);
// Doubles every "&" so that the text shows literally in a caption.
std::string EscapeAmpersands(const std::string& s);
// The first maxLen characters and "..." when s is longer than maxLen
// characters; else s. A negative maxLen counts as 0.
std::string TruncateWithEllipsis(const std::string& s, int maxLen);
// s without the first occurrence of subStr (compared without regard to case
// when ignoreCase); s unchanged when subStr is absent or empty.
std::string RemoveSubString(const std::string& subStr, const std::string& s, bool ignoreCase);

// The integer of s, or defaultValue when s is not one; the result, the
// default included, is then clamped to minValue..maxValue. Accepted: leading
// spaces, an optional sign, then decimal digits or "$"/"0x" and up to eight
// hexadecimal digits (which wrap into 32 bits, so "$FFFFFFFF" is -1). Nothing
// may follow; a decimal value outside 32 bits is not an integer.
int StrToIntClamp(const std::string& s, int defaultValue, int minValue, int maxValue);
// The number of s written with the locale's decimal separator (QLocale()),
// or defaultValue when s is not one; then clamped like StrToIntClamp.
// Accepted: surrounding spaces, an optional sign, digits with at most one
// separator, an optional exponent ("1,5e3"). No group separators.
long double StrToFloatClamp(const std::string& s, long double defaultValue, long double minValue,
                            long double maxValue);
// "1 octet", "12 octets", "2 Ko" (rounded, halves to even) or "1,50 Ko"
// (two decimals, halves up, locale decimal separator); units of 1024 up to Go.
std::string FormatByteSize(int64_t size, bool rounded);

// ---- Colours as text -----------------------------------------------------

// A colour identifier ("clRed", "clBtnFace"), or six hexadecimal digits after
// at most one "#" or "$": RRGGBB when htmlOrder, BBGGRR otherwise. Any other
// text gives defaultColor.
TColor TextToColor(const std::string& s, TColor defaultColor, bool htmlOrder);
// The colour resolved to RGB: "#RRGGBB" when htmlOrder, else "$BBGGRR".
std::string ColorToText(TColor color, bool htmlOrder);

// ---- Files and folders ---------------------------------------------------
// Paths use "/"; AddTrailingBackslash keeps its historical name and adds the
// separator of this system.

// The per-user folder $XDG_CONFIG_HOME/name/, created when missing (the
// configuration folder itself as well, with mode 0700; name only one level
// deep). On any error the program's folder. Always ends with "/".
std::string GetAppDataFolder(const std::string& name);
// As GetAppDataFolder with "Identities/" between the configuration folder and
// name (both created when missing).
std::string GetIdentitiesFolder(const std::string& name);
// The folder part of fileName followed by the name as stored on disk: the
// name itself when it exists, else the one entry of the folder that matches
// it without regard to case. fileName unchanged when there is no such entry
// or more than one.
std::string GetTrueFileName(const std::string& fileName);
// The size of the file opened read-only; -1 when it cannot be opened or is
// not a regular file.
int64_t GetFileSizeBytes(const std::string& fileName);
// folder (with "/" added) followed by the name part of fileName; the name
// part alone when folder is empty; empty when fileName is empty.
std::string ReplaceFileFolder(const std::string& fileName, const std::string& folder);
// path with "/" added when it does not end with one.
std::string AddTrailingBackslash(const std::string& path);
// Moves the file into the user's trash. With confirm, the installed confirm
// handler is asked first and a "no" answer gives False; with no handler
// installed the file goes without a question (the ui installs one at start).
bool DeleteToRecycleBin(const std::string& fileName, bool confirm);
// The question DeleteToRecycleBin asks with confirm: it gets the file name
// and answers whether to go on. An empty function removes the handler.
void SetDeleteConfirmHandler(std::function<bool(const std::string&)> handler);
// Field of an open-dialog filter "description 1|mask 1|description 2|...":
// the description of entry index (from 1), or its mask when wantMask; past
// the end the last field; an index below 1 counts as 1.
std::string GetFilterField(const std::string& filter, int index, bool wantMask);
// The first extension of a mask list: the text before the first ";", from its
// first "." on ("*.jpg;*.jpeg" gives ".jpg"), with "." put in front when it
// has none; empty for an empty mask.
std::string FirstExtensionOfMask(const std::string& mask);

// ---- Widgets, menus and the cursor ---------------------------------------

// Enables or disables each direct child widget (last to first), then control
// itself. Grandchildren and child windows (dialogs parented to it) are left
// alone. Nothing for nullptr.
void SetControlAndChildrenEnabled(QWidget* control, bool enabled);
// Enables or disables every action of the menu, last to first.
void SetMenuItemsEnabled(QMenu* item, bool enabled);
void SetPopupItemsEnabled(QMenu* menu, bool enabled);
// The first checked action of the menu; nullptr when none is.
QAction* FindCheckedMenuItem(QMenu* item);
// Shows the cursor at once on the window under the pointer (or the focus
// window when the pointer is over none) through QWindow::setCursor. Neither
// the application's override cursor (the program's screen cursor) nor any
// widget's own cursor changes: the next time Qt applies a widget's cursor to
// that window, for example when the pointer enters another widget, it
// replaces this one. While an override cursor is set it stays on show.
void SetCursorNow(TCursor cursor);

// The plain caption (CaptionToPlainText) with its first letter upper-cased,
// then by Style: 0 a blank on each side, 1 "..." appended, 2 " :" appended,
// 3 "- " put in front. An empty plain caption stays empty.
std::string FormatCaptionText(const std::string& Text, int Style);
