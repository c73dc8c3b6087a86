#include "platform/core/Types.h"

#include <array>
#include <atomic>
#include <cctype>

namespace {

constexpr TColor Html(uint32_t rrggbb) {
  return RGB((rrggbb >> 16) & 0xFF, (rrggbb >> 8) & 0xFF, rrggbb & 0xFF);
}

// Fixed defaults: a light desktop scheme of the newest branch the program
// supports. Tests and renders rely on these values being the same everywhere.
constexpr std::array<TColor, SystemColorCount> kDefaultSysColors = {
    Html(0xC8C8C8),  // scroll bar
    Html(0x000000),  // desktop background
    Html(0x99B4D1),  // active caption
    Html(0xBFCDDB),  // inactive caption
    Html(0xF0F0F0),  // menu
    Html(0xFFFFFF),  // window
    Html(0x646464),  // window frame
    Html(0x000000),  // menu text
    Html(0x000000),  // window text
    Html(0x000000),  // caption text
    Html(0xB4B4B4),  // active border
    Html(0xF4F7FC),  // inactive border
    Html(0xABABAB),  // application workspace
    Html(0x3399FF),  // highlight
    Html(0xFFFFFF),  // highlight text
    Html(0xF0F0F0),  // button face
    Html(0xA0A0A0),  // button shadow
    Html(0x6D6D6D),  // grey text
    Html(0x000000),  // button text
    Html(0x434E54),  // inactive caption text
    Html(0xFFFFFF),  // button highlight
    Html(0x696969),  // 3D dark shadow
    Html(0xE3E3E3),  // 3D light
    Html(0x000000),  // tooltip text
    Html(0xFFFFE1),  // tooltip background
    Html(0x000000),  // (unused index 25)
    Html(0x0066CC),  // hot-tracked item
    Html(0xB9D1EA),  // gradient of the active caption
    Html(0xD7E4F2),  // gradient of the inactive caption
    Html(0x3399FF),  // menu highlight
    Html(0xF0F0F0),  // menu bar
};

std::array<std::atomic<TColor>, SystemColorCount>& Table() {
  static std::array<std::atomic<TColor>, SystemColorCount> table;
  static const bool filled = [] {
    for (int i = 0; i < SystemColorCount; ++i) table[i].store(kDefaultSysColors[i]);
    return true;
  }();
  (void)filled;
  return table;
}

struct Ident {
  const char* name;
  TColor color;
};

constexpr Ident kIdents[] = {
    {"clBlack", clBlack}, {"clMaroon", clMaroon}, {"clGreen", clGreen},
    {"clOlive", clOlive}, {"clNavy", clNavy}, {"clPurple", clPurple},
    {"clTeal", clTeal}, {"clGray", clGray}, {"clSilver", clSilver},
    {"clRed", clRed}, {"clLime", clLime}, {"clYellow", clYellow},
    {"clBlue", clBlue}, {"clFuchsia", clFuchsia}, {"clAqua", clAqua},
    {"clWhite", clWhite}, {"clMoneyGreen", clMoneyGreen}, {"clSkyBlue", clSkyBlue},
    {"clCream", clCream}, {"clMedGray", clMedGray},
    {"clScrollBar", clScrollBar}, {"clBackground", clBackground},
    {"clActiveCaption", clActiveCaption}, {"clInactiveCaption", clInactiveCaption},
    {"clMenu", clMenu}, {"clWindow", clWindow}, {"clWindowFrame", clWindowFrame},
    {"clMenuText", clMenuText}, {"clWindowText", clWindowText},
    {"clCaptionText", clCaptionText}, {"clActiveBorder", clActiveBorder},
    {"clInactiveBorder", clInactiveBorder}, {"clAppWorkSpace", clAppWorkSpace},
    {"clHighlight", clHighlight}, {"clHighlightText", clHighlightText},
    {"clBtnFace", clBtnFace}, {"clBtnShadow", clBtnShadow}, {"clGrayText", clGrayText},
    {"clBtnText", clBtnText}, {"clInactiveCaptionText", clInactiveCaptionText},
    {"clBtnHighlight", clBtnHighlight}, {"cl3DDkShadow", cl3DDkShadow},
    {"cl3DLight", cl3DLight}, {"clInfoText", clInfoText}, {"clInfoBk", clInfoBk},
    {"clHotLight", clHotLight}, {"clGradientActiveCaption", clGradientActiveCaption},
    {"clGradientInactiveCaption", clGradientInactiveCaption},
    {"clMenuHighlight", clMenuHighlight}, {"clMenuBar", clMenuBar},
    {"clNone", clNone}, {"clDefault", clDefault},
};

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

}  // namespace

TColor GetSysColor(int index) noexcept {
  if (index < 0 || index >= SystemColorCount) return clBlack;
  return Table()[index].load(std::memory_order_relaxed);
}

void SetSysColor(int index, TColor rgb) noexcept {
  if (index < 0 || index >= SystemColorCount) return;
  Table()[index].store(rgb & 0xFFFFFF, std::memory_order_relaxed);
}

void ResetSysColors() noexcept {
  for (int i = 0; i < SystemColorCount; ++i) Table()[i].store(kDefaultSysColors[i]);
}

TColor ColorToRGB(TColor color) noexcept {
  if (color < 0) return GetSysColor(color & 0xFF);
  return color;
}

bool IdentToColor(std::string_view ident, TColor& color) {
  for (const auto& e : kIdents)
    if (EqualNoCase(ident, e.name)) {
      color = e.color;
      return true;
    }
  return false;
}

bool ColorToIdent(TColor color, std::string& ident) {
  for (const auto& e : kIdents)
    if (e.color == color) {
      ident = e.name;
      return true;
    }
  return false;
}
