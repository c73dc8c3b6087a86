// Basic value types shared by every layer: colours, rectangles and points.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A colour value: red in the low byte, then green, then blue; the high byte 0
// for a plain colour. Negative values name system colours (0x80000000 | index)
// and are resolved through ColorToRGB.
using TColor = int32_t;

constexpr TColor clNone = 0x1FFFFFFF;     // no colour / transparent background
constexpr TColor clDefault = 0x20000000;  // the control's own default
constexpr TColor clSystemColor = static_cast<TColor>(0x80000000u);

constexpr TColor RGB(int r, int g, int b) noexcept {
  return static_cast<TColor>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int GetRValue(TColor c) noexcept { return c & 0xFF; }
constexpr int GetGValue(TColor c) noexcept { return (c >> 8) & 0xFF; }
constexpr int GetBValue(TColor c) noexcept { return (c >> 16) & 0xFF; }

// Plain colours.
constexpr TColor clBlack = 0x000000, clMaroon = 0x000080, clGreen = 0x008000,
                 clOlive = 0x008080, clNavy = 0x800000, clPurple = 0x800080,
                 clTeal = 0x808000, clGray = 0x808080, clSilver = 0xC0C0C0,
                 clRed = 0x0000FF, clLime = 0x00FF00, clYellow = 0x00FFFF,
                 clBlue = 0xFF0000, clFuchsia = 0xFF00FF, clAqua = 0xFFFF00,
                 clWhite = 0xFFFFFF, clMoneyGreen = 0xC0DCC0, clSkyBlue = 0xF0CAA6,
                 clCream = 0xF0FBFF, clMedGray = 0xA4A0A0, clLtGray = clSilver,
                 clDkGray = clGray;

// System colour indices (the value is clSystemColor | index).
enum TSystemColorIndex : int {
  COLOR_SCROLLBAR = 0, COLOR_BACKGROUND = 1, COLOR_ACTIVECAPTION = 2,
  COLOR_INACTIVECAPTION = 3, COLOR_MENU = 4, COLOR_WINDOW = 5,
  COLOR_WINDOWFRAME = 6, COLOR_MENUTEXT = 7, COLOR_WINDOWTEXT = 8,
  COLOR_CAPTIONTEXT = 9, COLOR_ACTIVEBORDER = 10, COLOR_INACTIVEBORDER = 11,
  COLOR_APPWORKSPACE = 12, COLOR_HIGHLIGHT = 13, COLOR_HIGHLIGHTTEXT = 14,
  COLOR_BTNFACE = 15, COLOR_BTNSHADOW = 16, COLOR_GRAYTEXT = 17,
  COLOR_BTNTEXT = 18, COLOR_INACTIVECAPTIONTEXT = 19, COLOR_BTNHIGHLIGHT = 20,
  COLOR_3DDKSHADOW = 21, COLOR_3DLIGHT = 22, COLOR_INFOTEXT = 23,
  COLOR_INFOBK = 24, COLOR_HOTLIGHT = 26, COLOR_GRADIENTACTIVECAPTION = 27,
  COLOR_GRADIENTINACTIVECAPTION = 28, COLOR_MENUHILIGHT = 29, COLOR_MENUBAR = 30,
  SystemColorCount = 31
};

constexpr TColor SystemColor(int index) noexcept { return clSystemColor | index; }

constexpr TColor clScrollBar = SystemColor(COLOR_SCROLLBAR),
                 clBackground = SystemColor(COLOR_BACKGROUND),
                 clActiveCaption = SystemColor(COLOR_ACTIVECAPTION),
                 clInactiveCaption = SystemColor(COLOR_INACTIVECAPTION),
                 clMenu = SystemColor(COLOR_MENU), clWindow = SystemColor(COLOR_WINDOW),
                 clWindowFrame = SystemColor(COLOR_WINDOWFRAME),
                 clMenuText = SystemColor(COLOR_MENUTEXT),
                 clWindowText = SystemColor(COLOR_WINDOWTEXT),
                 clCaptionText = SystemColor(COLOR_CAPTIONTEXT),
                 clActiveBorder = SystemColor(COLOR_ACTIVEBORDER),
                 clInactiveBorder = SystemColor(COLOR_INACTIVEBORDER),
                 clAppWorkSpace = SystemColor(COLOR_APPWORKSPACE),
                 clHighlight = SystemColor(COLOR_HIGHLIGHT),
                 clHighlightText = SystemColor(COLOR_HIGHLIGHTTEXT),
                 clBtnFace = SystemColor(COLOR_BTNFACE),
                 clBtnShadow = SystemColor(COLOR_BTNSHADOW),
                 clGrayText = SystemColor(COLOR_GRAYTEXT),
                 clBtnText = SystemColor(COLOR_BTNTEXT),
                 clInactiveCaptionText = SystemColor(COLOR_INACTIVECAPTIONTEXT),
                 clBtnHighlight = SystemColor(COLOR_BTNHIGHLIGHT),
                 cl3DDkShadow = SystemColor(COLOR_3DDKSHADOW),
                 cl3DLight = SystemColor(COLOR_3DLIGHT),
                 clInfoText = SystemColor(COLOR_INFOTEXT),
                 clInfoBk = SystemColor(COLOR_INFOBK),
                 clHotLight = SystemColor(COLOR_HOTLIGHT),
                 clGradientActiveCaption = SystemColor(COLOR_GRADIENTACTIVECAPTION),
                 clGradientInactiveCaption = SystemColor(COLOR_GRADIENTINACTIVECAPTION),
                 clMenuHighlight = SystemColor(COLOR_MENUHILIGHT),
                 clMenuBar = SystemColor(COLOR_MENUBAR);

// Resolves a system colour through the system-colour table; any other value
// (plain colours, clNone, clDefault) is returned unchanged.
TColor ColorToRGB(TColor color) noexcept;

// The system-colour table. It starts with fixed defaults so results are the
// same on every machine; the ui layer may theme it from the desktop palette.
TColor GetSysColor(int index) noexcept;
void SetSysColor(int index, TColor rgb) noexcept;
void ResetSysColors() noexcept;

// Colour identifiers ("clRed", "clBtnFace"), case-insensitive.
bool IdentToColor(std::string_view ident, TColor& color);
bool ColorToIdent(TColor color, std::string& ident);

struct TPoint {
  int32_t X = 0;
  int32_t Y = 0;
  friend constexpr bool operator==(const TPoint&, const TPoint&) = default;
};
constexpr TPoint Point(int32_t x, int32_t y) noexcept { return {x, y}; }

struct TSize {
  int32_t cx = 0;
  int32_t cy = 0;
  friend constexpr bool operator==(const TSize&, const TSize&) = default;
};

// Right and bottom are exclusive. Empty when Right <= Left or Bottom <= Top.
struct TRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;

  constexpr int32_t Width() const noexcept { return Right - Left; }
  constexpr int32_t Height() const noexcept { return Bottom - Top; }
  constexpr bool IsEmpty() const noexcept { return Right <= Left || Bottom <= Top; }
  constexpr TPoint TopLeft() const noexcept { return {Left, Top}; }
  constexpr TPoint BottomRight() const noexcept { return {Right, Bottom}; }
  constexpr bool Contains(TPoint p) const noexcept {
    return p.X >= Left && p.X < Right && p.Y >= Top && p.Y < Bottom;
  }
  friend constexpr bool operator==(const TRect&, const TRect&) = default;
};
constexpr TRect Rect(int32_t l, int32_t t, int32_t r, int32_t b) noexcept { return {l, t, r, b}; }
constexpr TRect Bounds(int32_t l, int32_t t, int32_t w, int32_t h) noexcept {
  return {l, t, l + w, t + h};
}

// The system's rectangle intersection: the empty rectangle (0, 0, 0, 0) when
// the two do not overlap. Answers whether the result is non-empty.
constexpr bool IntersectRect(TRect& dst, const TRect& a, const TRect& b) noexcept {
  TRect r{a.Left > b.Left ? a.Left : b.Left, a.Top > b.Top ? a.Top : b.Top,
          a.Right < b.Right ? a.Right : b.Right, a.Bottom < b.Bottom ? a.Bottom : b.Bottom};
  if (r.IsEmpty() || a.IsEmpty() || b.IsEmpty()) {
    dst = TRect{};
    return false;
  }
  dst = r;
  return true;
}

// The smallest rectangle holding both; an empty one is left out.
constexpr bool UnionRect(TRect& dst, const TRect& a, const TRect& b) noexcept {
  if (a.IsEmpty()) { dst = b.IsEmpty() ? TRect{} : b; return !b.IsEmpty(); }
  if (b.IsEmpty()) { dst = a; return true; }
  dst = TRect{a.Left < b.Left ? a.Left : b.Left, a.Top < b.Top ? a.Top : b.Top,
              a.Right > b.Right ? a.Right : b.Right, a.Bottom > b.Bottom ? a.Bottom : b.Bottom};
  return true;
}

constexpr bool PtInRect(const TRect& r, TPoint p) noexcept { return r.Contains(p); }

constexpr void OffsetRect(TRect& r, int32_t dx, int32_t dy) noexcept {
  r.Left += dx; r.Right += dx; r.Top += dy; r.Bottom += dy;
}
constexpr void InflateRect(TRect& r, int32_t dx, int32_t dy) noexcept {
  r.Left -= dx; r.Right += dx; r.Top -= dy; r.Bottom += dy;
}

// A sub-pixel point and the point list of polygons, paths and Bezier curves.
struct TFloatPoint {
  double X = 0;
  double Y = 0;
  friend constexpr bool operator==(const TFloatPoint&, const TFloatPoint&) = default;
};
using TFloatPointArray = std::vector<TFloatPoint>;
