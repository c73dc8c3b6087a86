/*
 * Carries colours both ways between the system-colour table and Qt palettes. On the way in, a list
 * of index and role pairs drives one SetSysColor call per entry; on the way out, the roles are
 * filled from the current table, so a palette built earlier does not follow later changes. The two
 * directions are not exact inverses, since several roles share one system colour and Mid is
 * computed.
 */
#include "platform/ui/SystemColors.h"

namespace {

struct TRoleLink {
  int index;
  // Grey text is the one entry read from the Disabled group; the other entries read Active.
  QPalette::ColorGroup group;
  QPalette::ColorRole role;
};

// Which palette role stands for which system colour when reading a desktop
// palette. Button shadow is Qt's Dark and the 3D dark shadow its Shadow,
// which match the system's shades most closely.
constexpr TRoleLink kDesktopRoles[] = {
    {COLOR_BTNFACE, QPalette::Active, QPalette::Button},
    {COLOR_BTNTEXT, QPalette::Active, QPalette::ButtonText},
    {COLOR_BTNHIGHLIGHT, QPalette::Active, QPalette::Light},
    {COLOR_3DLIGHT, QPalette::Active, QPalette::Midlight},
    {COLOR_BTNSHADOW, QPalette::Active, QPalette::Dark},
    {COLOR_3DDKSHADOW, QPalette::Active, QPalette::Shadow},
    {COLOR_WINDOW, QPalette::Active, QPalette::Base},
    {COLOR_WINDOWTEXT, QPalette::Active, QPalette::Text},
    {COLOR_HIGHLIGHT, QPalette::Active, QPalette::Highlight},
    {COLOR_HIGHLIGHTTEXT, QPalette::Active, QPalette::HighlightedText},
    {COLOR_GRAYTEXT, QPalette::Disabled, QPalette::Text},
    {COLOR_MENU, QPalette::Active, QPalette::Window},
    {COLOR_MENUBAR, QPalette::Active, QPalette::Window},
    {COLOR_MENUTEXT, QPalette::Active, QPalette::WindowText},
    {COLOR_MENUHILIGHT, QPalette::Active, QPalette::Highlight},
    {COLOR_INFOBK, QPalette::Active, QPalette::ToolTipBase},
    {COLOR_INFOTEXT, QPalette::Active, QPalette::ToolTipText},
    {COLOR_HOTLIGHT, QPalette::Active, QPalette::Link},
};

QColor Sys(int index) { return ToQColor(SystemColor(index)); }

}  // namespace

void ApplyDesktopPalette(const QPalette& palette) {
  for (const auto& link : kDesktopRoles)
    SetSysColor(link.index, FromQColor(palette.color(link.group, link.role)));
}

QPalette PaletteFromSysColors() {
  QPalette p;
  const QColor face = Sys(COLOR_BTNFACE), shadow = Sys(COLOR_BTNSHADOW);
  // No system colour feeds Qt's Mid, so each channel is the average of face and shadow, rounded
  // down: 255 and 128 give 191.
  const QColor mid((face.red() + shadow.red()) / 2, (face.green() + shadow.green()) / 2,
                   (face.blue() + shadow.blue()) / 2);
  // The three groups get the same colours here, so inactive windows look like active ones. The
  // Disabled settings below must follow this loop, which would otherwise overwrite them.
  for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    p.setColor(group, QPalette::Window, face);
    p.setColor(group, QPalette::Button, face);
    p.setColor(group, QPalette::AlternateBase, face);
    p.setColor(group, QPalette::Base, Sys(COLOR_WINDOW));
    p.setColor(group, QPalette::WindowText, Sys(COLOR_WINDOWTEXT));
    p.setColor(group, QPalette::Text, Sys(COLOR_WINDOWTEXT));
    p.setColor(group, QPalette::ButtonText, Sys(COLOR_BTNTEXT));
    p.setColor(group, QPalette::Light, Sys(COLOR_BTNHIGHLIGHT));
    p.setColor(group, QPalette::Midlight, Sys(COLOR_3DLIGHT));
    p.setColor(group, QPalette::Mid, mid);
    p.setColor(group, QPalette::Dark, shadow);
    p.setColor(group, QPalette::Shadow, Sys(COLOR_3DDKSHADOW));
    p.setColor(group, QPalette::Highlight, Sys(COLOR_HIGHLIGHT));
    p.setColor(group, QPalette::HighlightedText, Sys(COLOR_HIGHLIGHTTEXT));
    p.setColor(group, QPalette::ToolTipBase, Sys(COLOR_INFOBK));
    p.setColor(group, QPalette::ToolTipText, Sys(COLOR_INFOTEXT));
    p.setColor(group, QPalette::Link, Sys(COLOR_HOTLIGHT));
    p.setColor(group, QPalette::PlaceholderText, Sys(COLOR_GRAYTEXT));
    p.setColor(group, QPalette::BrightText, Qt::white);
  }
  for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    p.setColor(QPalette::Disabled, role, Sys(COLOR_GRAYTEXT));
  // A disabled control shows no selection colour: a slider's groove, a
  // progress bar or a selected item greys as its label does.
  p.setColor(QPalette::Disabled, QPalette::Highlight, shadow);
  p.setColor(QPalette::Disabled, QPalette::HighlightedText, face);
  return p;
}

QColor ToQColor(TColor color) {
  if (color == clNone) return QColor(Qt::transparent);
  const TColor rgb = ColorToRGB(color);
  // Bits left in the top byte after resolving mean the value is no RGB colour; 0x00FFFFFF passes
  // and becomes white.
  if (rgb & 0xFF000000) return QColor();
  return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

TColor FromQColor(const QColor& color) {
  // Only alpha 0 counts as transparent: a half-transparent red becomes plain red. clNone survives
  // a trip through ToQColor and back, but an invalid QColor also ends as clNone.
  if (!color.isValid() || color.alpha() == 0) return clNone;
  const QColor c = color.toRgb();
  return RGB(c.red(), c.green(), c.blue());
}
