/*
 * Draws a colour swatch and the popup that opens from it, where a colour is picked from fixed
 * cells, optional system colour cells, a default entry, or two hexagon combs with a brightness
 * bar. The picker owns the selected colour and the open state; the popup keeps the hot entry, the
 * selected entry and the chosen comb cell. Opening copies the picker's colour into the popup as an
 * entry, and a choice closes the popup first and then hands the colour back, which fires OnChange.
 * Layout computes the rectangles that painting, hit testing and the combs rely on, so it must run
 * after a change to texts, font, spacing or system cells. Signal handlers may veto opening and
 * closing or free the picker, hence the QPointer checks after signals.
 */
#include "controls/ColorPicker.h"

#include <QGuiApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QShortcutEvent>
#include <QToolTip>
#include <algorithm>
#include <limits>

#include "controls/CnvDraw.h"
#include "controls/FoncUtils.h"
#include "controls/XPParams.h"
#include "platform/core/Numbers.h"
#include "platform/graphics/Canvas.h"
#include "platform/ui/BitmapImage.h"
#include "platform/ui/SystemColors.h"
#include "platform/ui/SystemEdges.h"
#include "platform/ui/SystemMetrics.h"

// While this is clNone the default entry shows its caption, and choosing it just fires
// OnDefaultSelect. With a colour set, the entry is painted as a swatch of that colour and choosing
// it selects the colour as well.
TColor ColorPopupDefaultColor = clNone;

// One guard for the whole program, created at the first call. Opening or closing any picker's
// popup notes it here, so a popup closed by one picker also holds back DropDownGuarded of another.
TReopenGuard& ColorPopupGuard() {
  static TReopenGuard guard;
  return guard;
}

namespace {

// A hexagon standing on a vertex is this factor as wide as it is tall, so a cell of height
// hexSize_ has the width hexSize_ * kCos30.
constexpr double kCos30 = 0.86602540378443864676;

// For a fixed cell the name is the colour's name; for a system cell it is the hint text that
// HintText shows.
struct TNamedColor {
  TColor color;
  const char* name;
};

// The position in the table is the entry number, filling the grid row by row, so reordering moves
// cells on screen. Values hold blue in the high byte and red in the low one: 0x0000FF is Red and
// 0xFF0000 is Blue.
constexpr TNamedColor kFixedColors[TColorPopup::FixedCount] = {
    {0x000000, "Black"},          {0x003399, "Brown"},        {0x003333, "Olive Green"},
    {0x003300, "Dark Green"},     {0x663300, "Dark Teal"},    {0x800000, "Dark blue"},
    {0x993333, "Indigo"},         {0x333333, "Gray-80%"},     {0x000080, "Dark Red"},
    {0x0066FF, "Orange"},         {0x008080, "Dark Yellow"},  {0x008000, "Green"},
    {0x808000, "Teal"},           {0xFF0000, "Blue"},         {0x996666, "Blue-Gray"},
    {0x808080, "Gray-50%"},       {0x0000FF, "Red"},          {0x0099FF, "Light Orange"},
    {0x00CC99, "Lime"},           {0x669933, "Sea Green"},    {0xCCCC33, "Aqua"},
    {0xFF6633, "Light Blue"},     {0x800080, "Violet"},       {0x969696, "Grey-40%"},
    {0xFF00FF, "Pink"},           {0x00CCFF, "Gold"},         {0x00FFFF, "Yellow"},
    {0x00FF00, "Bright Green"},   {0xFFFF00, "Turquoise"},    {0xFFCC00, "Sky Blue"},
    {0x663399, "Plum"},           {0xC0C0C0, "Gray-25%"},     {0xCC99FF, "Rose"},
    {0x99CCFF, "Tan"},            {0x99FFFF, "Light Yellow"}, {0xCCFFCC, "Light Green"},
    {0xFFFFCC, "Light Turquoise"}, {0xFFCC99, "Pale Blue"},   {0xFF99CC, "Lavender"},
    {0xFFFFFF, "White"},
};

// Entry numbers of these cells are the table position plus FirstSystemCell. Where several system
// colours resolve to the same RGB value, a search by RGB finds the earliest row.
constexpr TNamedColor kSystemColors[TColorPopup::SystemCount] = {
    {clScrollBar, "system color: scroll bar"},
    {clBackground, "system color: background"},
    {clActiveCaption, "system color: active caption"},
    {clInactiveCaption, "system color: inactive caption"},
    {clMenu, "system color: menu"},
    {clWindow, "system color: window"},
    {clWindowFrame, "system color: window frame"},
    {clMenuText, "system color: menu text"},
    {clWindowText, "system color: window text"},
    {clCaptionText, "system color: caption text"},
    {clActiveBorder, "system color: active border"},
    {clInactiveBorder, "system color: inactive border"},
    {clAppWorkSpace, "system color: application workspace"},
    {clHighlight, "system color: highlight"},
    {clHighlightText, "system color: highlight text"},
    {clBtnFace, "system color: button face"},
    {clBtnShadow, "system color: button shadow"},
    {clGrayText, "system color: gray text"},
    {clBtnText, "system color: button text"},
    {clInactiveCaptionText, "system color: inactive caption text"},
    {clBtnHighlight, "system color: button highlight"},
    {cl3DDkShadow, "system color: 3D dark shadow"},
    {cl3DLight, "system color: 3D light"},
    {clInfoText, "system color: info text"},
    {clInfoBk, "system color: info background"},
};

// Corner colours of the colour comb, from straight below the centre on in
// steps of 60 degrees: magenta, red, yellow, green, cyan, blue.
constexpr TColor kCombCorners[6] = {0xFF00FF, 0x0000FF, 0x00FFFF, 0x00FF00, 0xFFFF00, 0xFF0000};

// Goes through width and height because QRect::right() and bottom() name the last pixel inside,
// while a TRect's Right and Bottom are exclusive.
TRect ToTRect(const QRect& r) { return Bounds(r.left(), r.top(), r.width(), r.height()); }

QString ColorHint(TColor color) { return QString::fromStdString(ColorToText(color, true)); }

// The accelerator character of a caption ("&Autre" gives 'A'), or a null
// character when it has none.
QChar Mnemonic(const QString& caption) {
  // The bound leaves out the last character, so a trailing "&" has no accelerator and caption[i +
  // 1] stays in range. A doubled "&&" is a literal ampersand and is skipped as a pair: "A&&B&C"
  // gives 'C'.
  for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != QLatin1Char('&')) continue;
    if (caption[i + 1] == QLatin1Char('&')) {
      ++i;
      continue;
    }
    return caption[i + 1].toUpper();
  }
  return {};
}

// True for a plain RGB value with an empty top byte; system colour codes and special values such
// as clNone carry bits there.
bool IsPlainColor(TColor c) { return (c & 0xFF000000) == 0; }

}  // namespace

// Puts the popup under its owner, or above it when the room below is too small. With themes it
// overlaps the owner by one pixel so that the two borders merge. Example with themes: an owner at
// top 700 and 22 high gives y = 721; a popup 200 high would end at 921 on a screen ending at 800,
// so it goes to 700 - 200 = 500.
QPoint PlaceColorPopup(const QRect& owner, const QSize& size, const QRect& screen, bool themes) {
  const int ownerBottom = owner.top() + owner.height();  // exclusive
  const int screenBottom = screen.top() + screen.height();
  const int screenRight = screen.left() + screen.width();
  int x = owner.left();
  int y = ownerBottom - (themes ? 1 : 0);
  if (y + size.height() > screenBottom) {
    y = screenBottom - size.height();
    if (y < ownerBottom) y = owner.top() - size.height();
  }
  // The right edge is corrected before the left one, so a popup wider than the screen keeps its
  // left edge visible.
  if (x + size.width() > screenRight) x = screenRight - size.width();
  if (x < screen.left()) x = screen.left();
  return {x, y};
}

// ---- TColorPopup ---------------------------------------------------------

// Frameless as well as a popup, so that no platform adds a frame around the
// position it is moved to.
TColorPopup::TColorPopup(TColorPicker* picker)
    : QWidget(picker, Qt::Popup | Qt::FramelessWindowHint),
      picker_(picker),
      edge_(GetSystemMetrics(SM_CXEDGE)) {
  // Without tracking, moves would arrive only while a button is held and the hot entry would not
  // follow the pointer.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_AlwaysShowToolTips);
  Layout();
}

// This lookup and the three after it take any index; one out of range gives clNone or an empty
// name instead of reading past the table.
TColor TColorPopup::FixedColor(int index) {
  return index >= 0 && index < FixedCount ? kFixedColors[index].color : clNone;
}
const char* TColorPopup::FixedColorName(int index) {
  return index >= 0 && index < FixedCount ? kFixedColors[index].name : "";
}
TColor TColorPopup::SystemCellColor(int index) {
  return index >= 0 && index < SystemCount ? kSystemColors[index].color : clNone;
}
const char* TColorPopup::SystemCellHint(int index) {
  return index >= 0 && index < SystemCount ? kSystemColors[index].name : "";
}

// An empty text removes the entry, so a selection on it is dropped too. Layout then gives its row
// back to the grid.
void TColorPopup::SetDefaultText(const QString& value) {
  defaultText_ = value;
  if (value.isEmpty() && selected_ == DefaultEntry) selected_ = NoEntry;
  Layout();
}

// Removing the custom entry also clears combSelection_, since a comb cell counts as chosen only
// through that entry.
void TColorPopup::SetCustomText(const QString& value) {
  customText_ = value;
  if (value.isEmpty() && selected_ == CustomEntry) {
    selected_ = NoEntry;
    combSelection_ = 0;
  }
  Layout();
}

// Hiding the system cells drops a selection on one of them, as its cell no longer has a place in
// the layout.
void TColorPopup::SetShowSystemColors(bool value) {
  showSystemColors_ = value;
  if (!value && selected_ >= FirstSystemCell) selected_ = NoEntry;
  Layout();
}

void TColorPopup::SetSpacing(int value) {
  spacing_ = std::max(0, value);
  Layout();
}

void TColorPopup::SetHot(int entry) {
  if (entry == hot_) return;
  hot_ = entry;
  update();
}

// The value is clamped because dragging past either end of the bar passes numbers outside 0 to 1.
// The comb is rebuilt since its colours depend on brightness; the number and order of its cells
// stay the same, so combSelection_ still points at the same place, now with another colour.
void TColorPopup::SetBrightness(double value) {
  value = std::clamp(value, 0.0, 1.0);
  if (value == brightness_ && !colorComb_.empty()) return;
  brightness_ = value;
  BuildColorComb();
  update();
}

// The two special entries exist exactly while their text is not empty; cells exist from 0 up to
// LastCell().
bool TColorPopup::HasEntry(int entry) const {
  if (entry == DefaultEntry) return !defaultText_.isEmpty();
  if (entry == CustomEntry) return !customText_.isEmpty();
  return entry >= 0 && entry <= LastCell();
}

// Computes all rectangles from top to bottom, with h as the running lower end of the popup. A part
// that is switched off gets a null rectangle or a line position of -1. Call it after changing
// anything it reads: texts, font, spacing or the system cell switch.
void TColorPopup::Layout() {
  const int e = edge_, inset = edge_ + spacing_;
  const bool hasDefault = !defaultText_.isEmpty(), hasCustom = !customText_.isEmpty();

  // The special entries share one size: the larger caption, at least a
  // cell less 5 high, widened by two edges and heightened by 4 edges + 2.
  QSize text;
  // The default QSize is -1 by -1, so the first caption measured replaces it through expandedTo.
  if (hasDefault || hasCustom) {
    const QFontMetrics fm(font());
    for (const QString* caption : {&defaultText_, &customText_}) {
      if (caption->isEmpty()) continue;
      const QSize s = fm.size(Qt::TextSingleLine | Qt::TextShowMnemonic, *caption);
      text = text.expandedTo(s);
    }
    text.setHeight(std::max(text.height(), CellSize - 5));
    text += QSize(2 * e, 4 * e + 2);
  }

  // The radius is 3.5 cells, and the hexagon height follows from dividing it among the rings. If
  // CellSize were 18 and CombLevels 7, the radius would be 63 and hexSize_ would be 63 / 6 + 0.5 =
  // 11.
  combRadius_ = TruncToInt(8.0 * CellSize * 7 / 16);
  hexSize_ = RoundToInt(static_cast<double>(combRadius_) / (CombLevels - 1) + 0.5);
  // Two end slots of three hex sizes, plus 8.5 cell widths for the zigzag between them. With
  // hexSize_ 11 that is 81 + 66 = 147. BuildGreyComb fills 8 of those widths and splits the rest
  // evenly.
  const int greyWidth = RoundToInt(kCos30 * 17 * hexSize_ / 2) + 6 * hexSize_;

  // Starts from the grid's width and grows when a caption needs more. The custom entry also
  // reserves a cell for the swatch at its right end and makes sure the grey comb fits.
  int w = Columns * CellSize + 2 * e + 2 * spacing_;
  if (hasDefault) w = std::max(w, text.width() + 2 * inset);
  if (hasCustom) w = std::max({w, text.width() + CellSize + 2 * inset, greyWidth + 2 * e});
  // Two edges of margin above the grid and two below it.
  int h = Rows * CellSize + 4 * e;

  gridTop_ = 2 * e;
  defaultRect_ = QRect();
  if (hasDefault) {
    defaultRect_ = QRect(inset, 2 * e, w - 2 * inset, text.height());
    // The grid moves down by all the entry adds: its row and the two
    // edges under it, so the margins above and below the grid stay equal.
    h += text.height() + 2 * e;
    gridTop_ += text.height() + 2 * e;
  }
  const int gridBottom = gridTop_ + Rows * CellSize;
  // The gap before the system cells is three edges, and the two-pixel etched line sits in its
  // middle. With an edge of 2 and a grid ending at 100, the system cells start at 106 and the line
  // takes rows 102 and 103.
  systemTop_ = gridBottom + 3 * e;
  systemLineY_ = -1;
  if (showSystemColors_) {
    systemLineY_ = gridBottom + (3 * e - 2) / 2;
    h += SystemRows * CellSize + 2 * e;
  }
  // Null rectangles contain no point, so hit tests miss these parts while there is no custom
  // entry.
  customRect_ = combRect_ = greyRect_ = brightRect_ = QRect();
  customLineY_ = -1;
  if (hasCustom) {
    // The row starts at the height reached so far; its separator lies in the two edges of margin
    // just above it.
    customRect_ = QRect(inset, h, w - 2 * inset, text.height());
    customLineY_ = h - 2 * e;
    h += text.height() + 2 * e;
  }
  // The short height ends below the custom row, for a popup without combs; the full height adds
  // the combs. PlaceAndSize picks between the two.
  shortHeight_ = h;
  fullHeight_ = h;
  if (hasCustom) {
    combRect_ = QRect(inset, h, 2 * combRadius_, 2 * combRadius_);
    // The grey comb overlaps the lower 4 rows of the colour comb's square, which the hexagons
    // leave free. With hexSize_ 11, radius 63 and 6 rings, the lowest cell ends about 55 pixels
    // below the centre, 8 short of the square's edge.
    greyRect_ = QRect((w - greyWidth) / 2, combRect_.bottom() + 1 - 4, greyWidth, 2 * hexSize_);
    brightRect_ = QRect(combRect_.right() + 1 + spacing_, combRect_.top() + hexSize_,
                        BrightnessBarWidth, combRect_.height() - 2 * hexSize_);
    fullHeight_ = greyRect_.bottom() + 1 + 2 * e;
  }
  width_ = w;
  // The combs hang on the layout: build them again where they are shown.
  if (!colorComb_.empty()) BuildColorComb();
  if (!greyComb_.empty()) BuildGreyComb();
  // A hidden popup needs no placing here, since DropDown places it just before showing it.
  if (isVisible()) PlaceAndSize();
  update();
}

// Column and row come from the remainder and quotient by Columns: with 8 columns, cell 10 is
// column 2 of row 1. System cells are counted from their own first cell. A hidden or unknown index
// gives a null rectangle, which contains no point.
QRect TColorPopup::CellRect(int index) const {
  const int inset = edge_ + spacing_;
  if (index >= 0 && index < FixedCount)
    return QRect((index % Columns) * CellSize + inset, (index / Columns) * CellSize + gridTop_,
                 CellSize, CellSize);
  if (showSystemColors_ && index >= FirstSystemCell && index < FirstSystemCell + SystemCount) {
    const int j = index - FirstSystemCell;
    return QRect((j % Columns) * CellSize + inset, (j / Columns) * CellSize + systemTop_, CellSize,
                 CellSize);
  }
  return {};
}

// A square of one cell at the right end of the custom row, centred in its height; paintEvent keeps
// the caption to its left.
QRect TColorPopup::CustomSwatchRect() const {
  if (customRect_.isNull()) return {};
  return QRect(customRect_.right() + 1 - CellSize,
               customRect_.top() + (customRect_.height() - CellSize) / 2, CellSize, CellSize);
}

// Margins, separator lines, the combs and the brightness bar all answer NoEntry. The mouse
// handlers take that answer as the sign to try CombHandling.
int TColorPopup::EntryAt(QPoint p) const {
  if (HasEntry(DefaultEntry) && defaultRect_.contains(p)) return DefaultEntry;
  if (HasEntry(CustomEntry) && customRect_.contains(p)) return CustomEntry;
  for (int i = 0; i <= LastCell(); ++i)
    if (CellRect(i).contains(p)) return i;
  return NoEntry;
}

// An empty vector means "not built yet", so the combs cost nothing until something asks for them.
// A later rebuild changes the same vector, so don't hold on to references to its cells across
// SetBrightness or Layout.
const std::vector<TCombArray>& TColorPopup::ColorComb() {
  if (colorComb_.empty()) BuildColorComb();
  return colorComb_;
}

const std::vector<TCombArray>& TColorPopup::GreyComb() {
  if (greyComb_.empty()) BuildGreyComb();
  return greyComb_;
}

// The honeycomb: the centre, then ring after ring (hexagonal distance 1 to
// CombLevels - 1), each walked from its lower-left corner along the bottom
// side and on against the clock. The six colour corners lie in the middle
// of each ring's sides (straight below the centre for corner 0); a cell's
// colour goes from the centre's (white at full brightness) to the colour of
// its place between the two nearest corners, in proportion to its distance.
void TColorPopup::BuildColorComb() {
  colorComb_.clear();
  const double cx = combRect_.left() + combRadius_, cy = combRect_.top() + combRadius_;
  // Neighbours in a row are one hexagon width apart. Rows are three quarters of a height apart
  // because the pointed ends interlock.
  const double stepX = hexSize_ * kCos30, stepY = 0.75 * hexSize_;
  const int centre = RoundToInt(255 * brightness_);
  // Takes slanted coordinates: q counts cells along a row, r counts rows downward, and each row is
  // shifted half a cell. For q = -1, r = 2 the x offset is -1 + 1 = 0, straight below the centre.
  auto place = [&](int q, int r) {
    return std::pair{RoundToInt(cx + stepX * (q + r / 2.0)), RoundToInt(cy + stepY * r)};
  };
  // The centre has index 0, so it is comb choice 1; 0 is kept for "no cell".
  colorComb_.push_back({place(0, 0).first, place(0, 0).second, RGB(centre, centre, centre)});
  // Steps along the six sides, starting with the bottom side.
  constexpr int kSides[6][2] = {{1, 0}, {1, -1}, {0, -1}, {-1, 0}, {-1, 1}, {0, 1}};
  const int rings = CombLevels - 1;
  for (int d = 1; d <= rings; ++d) {
    int q = -d, r = d, i = 0;
    for (const auto& side : kSides) {
      for (int s = 0; s < d; ++s, ++i) {
        // t is the place on the colour circle, with whole numbers at the corners. The walk starts
        // half a side before corner 0, hence the shift and the wrap by 6. In ring 2, cell 0 gives
        // (0 - 1) / 2 = -0.5, so 5.5, halfway from blue to magenta; cell 1 gives 0, pure magenta.
        double t = (i - d / 2.0) / d;
        if (t < 0) t += 6;
        const int k = std::min(5, static_cast<int>(t));
        const double f = t - k;
        const TColor c1 = kCombCorners[k], c2 = kCombCorners[(k + 1) % 6];
        const double scale = static_cast<double>(d) / rings;
        auto channel = [&](int a, int b) {
          const double target = (1 - f) * a + f * b;
          // Blends from the centre's grey to the target by distance. With centre 128, ring 3 of 6
          // and target 255, the channel is 128 + 0.5 * 127, rounded to 192. In the outermost ring
          // the scale is 1, so brightness has no effect there and shows most near the centre.
          return std::clamp(RoundToInt(centre + scale * (target - centre)), 0, 255);
        };
        const auto [x, y] = place(q, r);
        colorComb_.push_back({x, y,
                              RGB(channel(GetRValue(c1), GetRValue(c2)),
                                  channel(GetGValue(c1), GetGValue(c2)),
                                  channel(GetBValue(c1), GetBValue(c2)))});
        // The step comes after the cell is stored; d steps along each of the six sides bring the
        // walk back to where it began.
        q += side[0];
        r += side[1];
      }
    }
  }
}

// The grey comb: white and black in slots of three hex sizes at both ends,
// the 15 greys between them in a zigzag of two rows, lightest first.
void TColorPopup::BuildGreyComb() {
  greyComb_.clear();
  const QRect g = greyRect_;
  const int slot = 3 * hexSize_;
  const double cy = g.top() + hexSize_;
  greyComb_.push_back({g.left() + slot / 2, RoundToInt(cy), clWhite});
  const double cellWidth = hexSize_ * kCos30;
  const double span = 8 * cellWidth;  // 15 zigzag cells, half a cell apart
  // Centres the zigzag between the end slots; the half cell moves from its left border to the
  // centre of its first cell. With hexSize_ 11 the first centre is about 40 pixels from the left
  // of greyRect_.
  const double start = g.left() + slot + (g.width() - 2 * slot - span) / 2 + cellWidth / 2;
  const double rowOffset = 0.75 * hexSize_ / 2;
  for (int k = 0; k < 15; ++k) {
    // Runs from 225 down to 225 - 15 * 14 = 15, so neither end repeats the white and black cells.
    const int v = 225 - 15 * k;
    greyComb_.push_back({RoundToInt(start + k * cellWidth / 2),
                         RoundToInt(cy + (k % 2 == 0 ? -rowOffset : rowOffset)), RGB(v, v, v)});
  }
  greyComb_.push_back({g.left() + g.width() - slot / 2, RoundToInt(cy), clBlack});
}

// Answers the cell under p as index + 1 for the colour comb, the same negated for the grey comb,
// and 0 for none; the white end cell is therefore -1. Cells are tested as circles around their
// centres. These circles overlap between neighbours, so the nearest centre wins.
int TColorPopup::CombCellAt(QPoint p) {
  if (!CombsShown()) return 0;
  int best = 0;
  long long bestDistance = std::numeric_limits<long long>::max();
  auto consider = [&](const std::vector<TCombArray>& comb, int sign, int bigFirstLast) {
    for (size_t i = 0; i < comb.size(); ++i) {
      // The white and black end cells of the grey comb are drawn at twice the radius, so they are
      // hit at that radius too.
      const bool big = bigFirstLast && (i == 0 || i + 1 == comb.size());
      const long long radius = big ? hexSize_ : hexSize_ / 2;
      const long long dx = p.x() - comb[i].X, dy = p.y() - comb[i].Y;
      const long long d = dx * dx + dy * dy;
      if (d <= radius * radius && d < bestDistance) {
        bestDistance = d;
        best = sign * static_cast<int>(i + 1);
      }
    }
  };
  consider(ColorComb(), 1, false);
  consider(GreyComb(), -1, true);
  return best;
}

// Which entry stands for a colour: clNone none; clDefault the default
// entry; a system colour its system cell when shown; else by RGB a fixed
// cell, a system cell (when shown), a grey-comb cell or a colour-comb cell
// (these two through the custom entry); otherwise none.
void TColorPopup::SelectEntryOfColor(TColor color) {
  selected_ = NoEntry;
  combSelection_ = 0;
  auto done = [this] {
    if (isVisible()) PlaceAndSize();
    update();
  };
  if (color == clNone) return done();
  // Set without asking HasEntry, so the selection may name the default entry while it has no text.
  if (color == clDefault) {
    selected_ = DefaultEntry;
    return done();
  }
  // System codes are negative. The exact code is tried before any RGB match, so that two system
  // colours that look alike still select their own cells.
  if (color < 0 && showSystemColors_) {
    for (int i = 0; i < SystemCount; ++i)
      if (kSystemColors[i].color == color) {
        selected_ = FirstSystemCell + i;
        return done();
      }
  }
  const TColor rgb = ColorToRGB(color);
  if (!IsPlainColor(rgb)) return done();
  // From here on only the RGB value counts and the fixed cells come first. A system colour whose
  // cells are hidden can thus land on a fixed cell, say C0C0C0 on "Gray-25%".
  for (int i = 0; i < FixedCount; ++i)
    if (kFixedColors[i].color == rgb) {
      selected_ = i;
      return done();
    }
  if (showSystemColors_) {
    for (int i = 0; i < SystemCount; ++i)
      if (ColorToRGB(kSystemColors[i].color) == rgb) {
        selected_ = FirstSystemCell + i;
        return done();
      }
  }
  // Greys are searched before the colour comb, which is compared at its present brightness only;
  // the brightness is not adjusted to find a match.
  if (HasEntry(CustomEntry)) {
    const auto& grey = GreyComb();
    for (size_t i = 0; i < grey.size(); ++i)
      if (grey[i].Color == rgb) {
        selected_ = CustomEntry;
        combSelection_ = -static_cast<int>(i + 1);
        return done();
      }
    const auto& comb = ColorComb();
    for (size_t i = 0; i < comb.size(); ++i)
      if (comb[i].Color == rgb) {
        selected_ = CustomEntry;
        combSelection_ = static_cast<int>(i + 1);
        return done();
      }
  }
  done();
}

// For the custom entry this is the chosen comb cell's colour, or clNone when there is none.
// Calling ColorComb() or GreyComb() in the condition builds the vector before it is indexed
// directly. The default entry also gives clNone, as CloseWithChoice handles it apart.
TColor TColorPopup::EntryColor(int entry) {
  if (entry >= 0 && entry < FixedCount) return kFixedColors[entry].color;
  if (entry >= FirstSystemCell && entry < FirstSystemCell + SystemCount)
    return kSystemColors[entry - FirstSystemCell].color;
  if (entry == CustomEntry) {
    if (combSelection_ > 0 && combSelection_ <= static_cast<int>(ColorComb().size()))
      return colorComb_[combSelection_ - 1].Color;
    if (combSelection_ < 0 && -combSelection_ <= static_cast<int>(GreyComb().size()))
      return greyComb_[-combSelection_ - 1].Color;
  }
  return clNone;
}

// The arrow keys walk a ring: default entry, cells, custom entry and back, leaving out what is
// absent. Up and Down move a whole row: with 8 columns and last cell 39, Down from 33 would be 41,
// so it goes past the end to afterLast. The column is not remembered across a special entry.
int TColorPopup::NextEntry(int entry, int key) const {
  const bool hasDefault = HasEntry(DefaultEntry), hasCustom = HasEntry(CustomEntry);
  const int last = LastCell();
  // Going back from the first cell (Left, or Up from the first row).
  const int beforeFirst = hasDefault ? DefaultEntry : hasCustom ? CustomEntry : last;
  // Going on past the last cell (Right, or Down from the last row).
  const int afterLast = hasCustom ? CustomEntry : hasDefault ? DefaultEntry : 0;
  if (entry == DefaultEntry) {
    if (key == Qt::Key_Left || key == Qt::Key_Up) return hasCustom ? CustomEntry : last;
    return 0;
  }
  if (entry == CustomEntry) {
    if (key == Qt::Key_Left || key == Qt::Key_Up) return last;
    return hasDefault ? DefaultEntry : 0;
  }
  // Nothing hot and nothing selected ends up here, so the first arrow key lands on the first cell.
  if (entry < 0 || entry > last) return 0;
  switch (key) {
    case Qt::Key_Left: return entry == 0 ? beforeFirst : entry - 1;
    case Qt::Key_Up: return entry < Columns ? beforeFirst : entry - Columns;
    case Qt::Key_Right: return entry == last ? afterLast : entry + 1;
    case Qt::Key_Down: return entry + Columns > last ? afterLast : entry + Columns;
    default: return entry;
  }
}

// Cells answer their fixed hint directly. The special entries, combs and brightness bar fire the
// picker's OnHint before the text is returned, with the combs and bar reported as the custom
// entry.
QString TColorPopup::HintText(QPoint p) {
  const int entry = EntryAt(p);
  QString text;
  if (entry >= 0 && entry < FixedCount) return ColorHint(kFixedColors[entry].color);
  if (entry >= FirstSystemCell) return QString::fromLatin1(SystemCellHint(entry - FirstSystemCell));
  if (entry == DefaultEntry) {
    if (ColorPopupDefaultColor != clNone) text = ColorHint(ColorPopupDefaultColor);
    emit picker_->OnHint(entry, text);
    return text;
  }
  if (entry == CustomEntry) {
    const TColor c = EntryColor(CustomEntry);
    if (c != clNone) text = ColorHint(c);
    emit picker_->OnHint(entry, text);
    return text;
  }
  if (!CombsShown()) return text;
  if (brightRect_.contains(p)) {
    text = QString::asprintf("%d%%", RoundToInt(brightness_ * 100));
  } else if (const int cell = CombCellAt(p)) {
    // A cell other than 0 means CombCellAt has built both combs, so the vectors can be indexed
    // directly.
    text = ColorHint(cell > 0 ? colorComb_[cell - 1].Color : greyComb_[-cell - 1].Color);
  } else {
    return text;
  }
  emit picker_->OnHint(CustomEntry, text);
  return text;
}

// The resize must come first because the placement is worked out from the new size. The height
// changes when the combs appear, which may move the popup from below its owner to above it.
void TColorPopup::PlaceAndSize() {
  resize(width_, CombsShown() ? fullHeight_ : shortHeight_);
  QWidget* owner = picker_->PopupOwner();
  const QRect ownerRect(owner->mapToGlobal(QPoint(0, 0)), owner->size());
  const QScreen* screen = owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
  // Without any screen, a large square stands in so that the placement still has bounds to work
  // with.
  const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1 << 16, 1 << 16);
  move(PlaceColorPopup(ownerRect, size(), area, ThemesOn));
}

// Marks the entry without closing the popup or touching combSelection_. For the custom entry the
// combs are built before the popup is resized and painted.
void TColorPopup::SelectEntry(int entry) {
  selected_ = entry;
  if (entry == CustomEntry) {
    ColorComb();
    GreyComb();
  }
  if (isVisible()) PlaceAndSize();
  update();
}

// The colour is read before closing, because the handlers that DropDown(false) fires may free the
// picker and this popup, its child. For the same reason the code after that call works through the
// local pointer and touches no member.
void TColorPopup::CloseWithChoice(int entry) {
  const QPointer<TColorPicker> picker = picker_;
  const TColor color = entry >= 0 || entry == CustomEntry ? EntryColor(entry) : clNone;
  picker->DropDown(false);
  // A popup still open means a handler vetoed the closing, and then the choice is not made either.
  if (!picker || picker->DroppedDown()) return;
  if (entry == DefaultEntry || entry == NoEntry) picker->DefaultSelect();
  else if (color != clNone) picker->SetSelectionColor(color);
}

// Over the brightness bar, or dragging it, the brightness follows the
// pointer; over a comb, or dragging in it, the cell under the pointer is
// chosen (a drag keeps its cell while the pointer is between cells or off
// the comb); a press anywhere else clears the comb choice.
void TColorPopup::CombHandling(QPoint p) {
  if (!CombsShown()) return;
  int area = dragMode_;
  const int cell = CombCellAt(p);
  // Areas: 1 colour comb, 2 grey comb, 3 brightness bar, 0 elsewhere. A drag keeps the area it
  // began in; one that began elsewhere has mode 0 and takes up the first area it reaches.
  if (area == 0) area = brightRect_.contains(p) ? 3 : cell < 0 ? 2 : cell > 0 ? 1 : 0;
  switch (area) {
    case 3:
      // The top of the bar is full brightness: 25 pixels down a bar 100 high gives 0.75.
      SetBrightness(1 - static_cast<double>(p.y() - brightRect_.top()) / brightRect_.height());
      break;
    case 2:
    case 1:
      if ((area == 1 && cell > 0) || (area == 2 && cell < 0)) combSelection_ = cell;
      break;
    default:
      combSelection_ = 0;
      break;
  }
  if (pressed_) dragMode_ = area;
  update();
}

void TColorPopup::mousePressEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  // A popup also receives presses outside its rectangle. close() runs closeEvent and with it the
  // picker's handlers, so nothing may follow but the return.
  if (!rect().contains(p)) {
    close();
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  pressed_ = true;
  dragMode_ = 0;
  hot_ = EntryAt(p);
  if (hot_ != NoEntry) update();
  else CombHandling(p);
}

void TColorPopup::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  SetHot(EntryAt(p));
  // dragMode_ keeps a comb or brightness drag going while the pointer crosses an entry; otherwise
  // the drag would stall there.
  if ((event->buttons() & Qt::LeftButton) && (hot_ == NoEntry || dragMode_ != 0)) CombHandling(p);
}

// The release may end a press that began on the picker and opened the
// popup: dragging onto a cell and letting go chooses it.
void TColorPopup::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const int drag = dragMode_;
  pressed_ = false;
  dragMode_ = 0;
  int entry = EntryAt(event->position().toPoint());
  // A release off every entry still counts as the custom entry when a comb cell is chosen, because
  // that is how a click in the combs ends.
  if (entry == NoEntry && selected_ == CustomEntry && combSelection_ != 0) entry = CustomEntry;
  if (entry == NoEntry) {
    update();
    return;
  }
  SelectEntry(entry);
  // The combs close the popup only when the drag ended in area 1 or 2. After dragging the
  // brightness, or clicking the custom entry itself, the popup stays open so that a cell can still
  // be picked.
  const bool combChoice = entry == CustomEntry && combSelection_ != 0 && (drag == 1 || drag == 2);
  if (entry >= 0 || entry == DefaultEntry || combChoice) CloseWithChoice(entry);
}

void TColorPopup::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (event->modifiers() & Qt::AltModifier) {
    // Accepts codes from the space up to 0xFFFF; Qt's codes for keys without a character lie above
    // that. Upper case matches what Mnemonic answers.
    const QChar letter = key >= 0x20 && key < 0x10000 ? QChar(key).toUpper() : QChar();
    if (!letter.isNull() && HasEntry(DefaultEntry) && letter == Mnemonic(defaultText_)) {
      CloseWithChoice(DefaultEntry);
      return;
    }
    // Unlike the default entry's letter, this one just selects the entry, so that a comb cell can
    // be chosen next.
    if (!letter.isNull() && HasEntry(CustomEntry) && letter == Mnemonic(customText_)) {
      SelectEntry(CustomEntry);
      return;
    }
  }
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      CloseWithChoice(hot_ != NoEntry ? hot_ : DefaultEntry);
      return;
    case Qt::Key_Escape:
      picker_->DropDown(false);
      return;
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
      // The keys continue from the hot entry, or from the selected one when the pointer is on
      // nothing.
      SetHot(NextEntry(hot_ != NoEntry ? hot_ : selected_, key));
      return;
    default:
      QWidget::keyPressEvent(event);
  }
}

void TColorPopup::closeEvent(QCloseEvent* event) {
  // Qt closes a popup on a press outside it, on focus loss and when the
  // application is deactivated: the same as DropDown(false).
  if (picker_->DroppedDown()) {
    const QPointer<TColorPicker> picker = picker_;
    picker->DropDown(false);
    if (!picker) return;  // a handler freed the picker, and this popup with it
    // Still open after the request means a handler refused, so the close event is ignored and the
    // popup stays.
    if (picker->DroppedDown()) {
      event->ignore();
      return;
    }
  }
  event->accept();
}

void TColorPopup::hideEvent(QHideEvent* event) {
  pressed_ = false;
  dragMode_ = 0;
  // Hidden along with a window behind the picker's back.
  if (picker_->DroppedDown()) picker_->PopupHidden();
  QWidget::hideEvent(event);
}

void TColorPopup::changeEvent(QEvent* event) {
  // The captions' extents size the special entries.
  if (event->type() == QEvent::FontChange) Layout();
  QWidget::changeEvent(event);
}

void TColorPopup::leaveEvent(QEvent* event) {
  SetHot(NoEntry);
  QWidget::leaveEvent(event);
}

bool TColorPopup::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    QString text;
    // The popup has hints only when the picker shows hints; where HintText finds nothing, the
    // picker's own hint stands in.
    if (picker_->ShowHint()) {
      text = HintText(help->pos());
      if (text.isEmpty()) text = picker_->Hint();
    }
    if (text.isEmpty()) {
      QToolTip::hideText();
    } else {
      // The brightness shows beside the bar, at the pointer's height.
      QPoint at = help->globalPos();
      if (CombsShown() && brightRect_.contains(help->pos()))
        at = mapToGlobal(QPoint(brightRect_.right() + 2, help->pos().y()));
      QToolTip::showText(at, PlainToolTip(text), this);
    }
    return true;
  }
  return QWidget::event(event);
}

TColor TColorPopup::Background() const { return ThemesOn ? clMenu : clBtnFace; }

// A selected entry that is not hot gets a filled background. With themes, hot and selected entries
// share a plain highlight frame. Without them, a hot entry looks raised until the button goes
// down, and a selected or pressed one looks sunken.
void TColorPopup::PaintEntryFrame(TCanvas& canvas, const QRect& r, int entry) {
  const bool hot = entry == hot_, selected = entry == selected_;
  TRect t = ToTRect(r);
  if (selected && !hot) {
    canvas.Brush.Color = ThemesOn ? clMenu : clBtnHighlight;
    canvas.FillRect(t);
  }
  if (ThemesOn) {
    if (hot || selected) Frame3D(canvas, t, clHighlight, clHighlight, 1);
  } else if (hot && !pressed_) {
    Frame3D(canvas, t, clBtnHighlight, clBtnShadow, 1);
  } else if (selected || hot) {
    Frame3D(canvas, t, clBtnShadow, clBtnHighlight, 1);
  }
}

void TColorPopup::PaintCell(TCanvas& canvas, int index) {
  const QRect r = CellRect(index);
  PaintEntryFrame(canvas, r, index);
  TRect inner = ToTRect(r);
  // Keeps the colour inside the frame: with an edge of 2 the filled square starts 3 pixels in.
  InflateRect(inner, -(edge_ + 1), -(edge_ + 1));
  canvas.Pen.Color = clBtnShadow;
  canvas.Pen.Style = TPenStyle::psSolid;
  canvas.Brush.Color = EntryColor(index);
  canvas.Brush.Style = TBrushStyle::bsSolid;
  canvas.Rectangle(inner);
}

// A hexagon with a vertex at top and bottom and the given circumradius;
// filled in color (its outline too, so that neighbours on a grid of
// fractional steps meet without seams), or outlined with a white xor pen.
void TColorPopup::PaintHexagon(TCanvas& canvas, int x, int y, int radius, TColor color,
                               bool xorOutline) {
  // Half the width and half the length of the upright sides: radius 5 gives dx = 4 and dy = 2.
  const int dx = RoundToInt(radius * kCos30), dy = radius / 2;
  const std::vector<TPoint> points = {{x, y - radius},  {x + dx, y - dy}, {x + dx, y + dy},
                                      {x, y + radius},  {x - dx, y + dy}, {x - dx, y - dy}};
  if (xorOutline) {
    // Xor with white inverts what lies beneath, so the outline shows on light and dark cells
    // alike.
    canvas.Pen = TPen{clWhite, 1, TPenStyle::psSolid, TPenMode::pmXor};
    canvas.Brush.Style = TBrushStyle::bsClear;
  } else {
    canvas.Pen = TPen{color, 1, TPenStyle::psSolid, TPenMode::pmCopy};
    canvas.Brush = TBrush{color, TBrushStyle::bsSolid};
  }
  canvas.Polygon(points);
  // Puts back the default pen and brush; a pen left in xor mode would invert whatever is drawn
  // next.
  canvas.Pen = TPen{};
  canvas.Brush = TBrush{};
}

void TColorPopup::PaintCombs(TCanvas& canvas) {
  const auto& comb = ColorComb();
  const auto& grey = GreyComb();
  const int small = hexSize_ / 2;
  for (const auto& c : comb) PaintHexagon(canvas, c.X, c.Y, small, c.Color, false);
  for (size_t i = 0; i < grey.size(); ++i) {
    const bool big = i == 0 || i + 1 == grey.size();
    PaintHexagon(canvas, grey[i].X, grey[i].Y, big ? hexSize_ : small, grey[i].Color, false);
  }
  // The outline is drawn after all cells, or a neighbour painted later would cover part of it.
  if (combSelection_ > 0 && combSelection_ <= static_cast<int>(comb.size())) {
    const auto& c = comb[combSelection_ - 1];
    PaintHexagon(canvas, c.X, c.Y, small, clWhite, true);
  } else if (combSelection_ < 0 && -combSelection_ <= static_cast<int>(grey.size())) {
    const size_t i = -combSelection_ - 1;
    const bool big = i == 0 || i + 1 == grey.size();
    PaintHexagon(canvas, grey[i].X, grey[i].Y, big ? hexSize_ : small, clWhite, true);
  }
  // The brightness bar and the triangle that points at the brightness.
  const QRect b = brightRect_;
  FillGradientRect(canvas, Bounds(b.left(), b.top(), 10, b.height()), clWhite, clBlack, false);
  // The reverse of the sum in CombHandling: brightness 0.75 on a bar 100 high puts the triangle's
  // tip 25 pixels below the top.
  const int y = b.top() + RoundToInt((1 - brightness_) * b.height());
  canvas.Pen = TPen{clBlack};
  canvas.Brush = TBrush{clBlack};
  canvas.Polygon({{b.left() + 11, y}, {b.left() + 16, y - 3}, {b.left() + 16, y + 3}});
  canvas.Pen = TPen{};
  canvas.Brush = TBrush{};
}

// Shapes go into an off-screen buffer first, which avoids flicker. The captions are drawn straight
// on the widget after the buffer, as the buffer would otherwise cover them.
void TColorPopup::paintEvent(QPaintEvent*) {
  TPaintBuffer buffer;
  TCanvas& canvas = buffer.Begin(width(), height());
  canvas.Brush.Color = Background();
  const TRect all = Rect(0, 0, width(), height());
  canvas.FillRect(all);
  if (ThemesOn) {
    TRect frame = all;
    Frame3D(canvas, frame, clBtnShadow, clBtnShadow, 1);
  } else {
    DrawEdge(canvas, all, EDGE_RAISED);
  }
  const int inset = edge_ + spacing_;
  // A dark row with a light one under it, so each separator takes two pixels from y on.
  auto etchedLine = [&](int y) {
    canvas.Brush.Color = clBtnShadow;
    canvas.FillRect(Rect(inset, y, width() - inset, y + 1));
    canvas.Brush.Color = clBtnHighlight;
    canvas.FillRect(Rect(inset, y + 1, width() - inset, y + 2));
  };
  if (HasEntry(DefaultEntry)) {
    PaintEntryFrame(canvas, defaultRect_, DefaultEntry);
    if (ColorPopupDefaultColor != clNone) {
      TRect swatch = ToTRect(defaultRect_);
      InflateRect(swatch, -(edge_ + 1), -(edge_ + 3));
      canvas.Pen.Color = clBtnShadow;
      canvas.Brush.Color = ColorPopupDefaultColor;
      canvas.Rectangle(swatch);
    }
  }
  for (int i = 0; i < FixedCount; ++i) PaintCell(canvas, i);
  if (showSystemColors_) {
    etchedLine(systemLineY_);
    for (int i = FirstSystemCell; i <= LastCell(); ++i) PaintCell(canvas, i);
  }
  if (HasEntry(CustomEntry)) {
    etchedLine(customLineY_);
    PaintEntryFrame(canvas, customRect_, CustomEntry);
    TRect swatch = ToTRect(CustomSwatchRect());
    InflateRect(swatch, -(edge_ + 1), -(edge_ + 1));
    const TColor c = EntryColor(CustomEntry);
    canvas.Pen.Color = clBtnShadow;
    canvas.Brush.Color = c;
    // With no comb cell chosen the swatch stays an empty outline, as clNone is no colour to fill
    // with.
    canvas.Brush.Style = c == clNone ? TBrushStyle::bsClear : TBrushStyle::bsSolid;
    canvas.Rectangle(swatch);
    canvas.Brush = TBrush{};
    if (CombsShown()) PaintCombs(canvas);
  }

  QPainter painter(this);
  buffer.Draw(painter);
  painter.setFont(font());
  painter.setPen(ToQColor(ThemesOn ? clMenuText : clBtnText));
  const int flags = Qt::AlignCenter | Qt::TextSingleLine | Qt::TextShowMnemonic;
  // The caption gives way to the colour swatch once a default colour is set.
  if (HasEntry(DefaultEntry) && ColorPopupDefaultColor == clNone)
    painter.drawText(defaultRect_, flags, defaultText_);
  if (HasEntry(CustomEntry))
    painter.drawText(customRect_.adjusted(0, 0, -CellSize, 0), flags, customText_);
}

// ---- TColorPicker --------------------------------------------------------

TColorPicker::TColorPicker(QWidget* parent) : QWidget(parent), popup_(new TColorPopup(this)) {
  // The popup made above is a child widget of the picker: it exists hidden from the start and is
  // deleted with it.
  resize(45, 22);
}

// Setting the present colour again fires nothing. An open popup moves its selection along, and
// OnChange comes last, when picker and popup already agree.
void TColorPicker::SetSelectionColor(TColor value) {
  if (value == selectionColor_) return;
  selectionColor_ = value;
  update();
  if (droppedDown_) popup_->SelectEntryOfColor(value);
  emit OnChange();
}

void TColorPicker::TextsChanged() {
  if (popup_->isVisible()) {
    popup_->PlaceAndSize();
    popup_->update();
  }
}

void TColorPicker::SetCustomText(const QString& value) {
  popup_->SetCustomText(value);
  TextsChanged();
}

void TColorPicker::SetDefaultText(const QString& value) {
  popup_->SetDefaultText(value);
  TextsChanged();
}

void TColorPicker::SetShowSystemColors(bool value) {
  popup_->SetShowSystemColors(value);
  TextsChanged();
}

void TColorPicker::SetPopupSpacing(int value) {
  popup_->SetSpacing(value);
  TextsChanged();
}

void TColorPicker::SetIndicatorBorder(TIndicatorBorder value) {
  indicatorBorder_ = value;
  update();
}

void TColorPicker::SetMargin(int value) {
  margin_ = value;
  update();
}

void TColorPicker::SetTransparent(bool value) {
  transparent_ = value;
  update();
}

// The background colour, seen around the indicator unless transparent, and also used in the
// pattern of a disabled picker.
void TColorPicker::SetColor(TColor value) {
  color_ = value;
  update();
}

void TColorPicker::SetCaption(const QString& value) {
  caption_ = value;
  // The old grab must go first, or the former letter would still reach the picker. An id of 0
  // means no shortcut is held, as for a caption without an accelerator.
  if (shortcutId_) releaseShortcut(shortcutId_);
  shortcutId_ = 0;
  const QKeySequence mnemonic = QKeySequence::mnemonic(value);
  if (!mnemonic.isEmpty()) shortcutId_ = grabShortcut(mnemonic);
  update();
}

// An embedded picker is part of a larger control, so the popup lines up with the parent and takes
// its font.
QWidget* TColorPicker::PopupOwner() {
  return embedded_ && parentWidget() ? parentWidget() : this;
}

// Asks through OnDropChanging, switches, then reports through OnDropChanged. A request for the
// present state does nothing. Either handler may free the picker, so alive is tested after each
// signal before a member is touched.
void TColorPicker::DropDown(bool Show) {
  if (Show == droppedDown_) return;
  bool allowed = true;
  const QPointer<TColorPicker> alive(this);
  emit OnDropChanging(allowed);
  if (!alive || !allowed) return;
  if (Show) {
    // The font comes first because a change of it runs Layout again, which sets the sizes
    // PlaceAndSize uses.
    popup_->setFont(PopupOwner()->font());
    // Clears what an earlier opening left behind, so no old hot entry or unfinished drag shows up.
    popup_->hot_ = TColorPopup::NoEntry;
    popup_->pressed_ = false;
    popup_->dragMode_ = 0;
    popup_->SelectEntryOfColor(selectionColor_);
    droppedDown_ = true;
    popup_->PlaceAndSize();
    popup_->show();
    popup_->setFocus();
  } else {
    // Cleared before hide(), so that hideEvent finds the popup closed and does not call
    // PopupHidden, which would fire OnDropChanged twice.
    droppedDown_ = false;
    popup_->hide();
  }
  emit OnDropChanged();
  if (!alive) return;
  update();
  ColorPopupGuard().Note();
}

// For a popup that is already hidden: OnDropChanging is not fired, as it is too late to refuse.
void TColorPicker::PopupHidden() {
  droppedDown_ = false;
  const QPointer<TColorPicker> alive(this);
  emit OnDropChanged();
  if (!alive) return;
  update();
  ColorPopupGuard().Note();
}

// Answers whether the popup is open afterwards, so a veto or a refusal by the guard gives false.
// Without the guard, a press that has just closed the popup could open it again at once.
bool TColorPicker::DropDownGuarded() {
  if (!droppedDown_ && ColorPopupGuard().CanOpen()) DropDown(true);
  return droppedDown_;
}

// OnDefaultSelect fires even when the default colour is already selected, a case in which OnChange
// stays silent.
void TColorPicker::DefaultSelect() {
  if (ColorPopupDefaultColor != clNone) SetSelectionColor(ColorPopupDefaultColor);
  emit OnDefaultSelect();
}

void TColorPicker::paintEvent(QPaintEvent*) {
  TPaintBuffer buffer;
  TCanvas& canvas = buffer.Begin(width(), height());
  TRect r = Rect(0, 0, width(), height());
  if (!transparent_) {
    canvas.Brush.Color = color_;
    canvas.FillRect(r);
  }
  InflateRect(r, -margin_, -margin_);
  // A margin of half the size or more leaves no room, and the indicator is then not drawn.
  if (!r.IsEmpty()) {
    if (isEnabled()) {
      canvas.Brush.Color = selectionColor_;
      switch (indicatorBorder_) {
        case ibNone:
          canvas.FillRect(r);
          break;
        case ibFlat:
          canvas.Pen.Color = clBtnShadow;
          canvas.Rectangle(r);
          break;
        case ibSunken:
        case ibRaised: {
          canvas.FillRect(r);
          TRect edge = r;
          // Sunken and raised differ in which side is dark; the frame goes over the fill, which
          // would otherwise hide it.
          if (indicatorBorder_ == ibSunken) Frame3D(canvas, edge, clBtnShadow, clBtnHighlight, 1);
          else Frame3D(canvas, edge, clBtnHighlight, clBtnShadow, 1);
          break;
        }
      }
    } else {
      // A checked pattern of grey text and the picker's colour.
      for (int y = r.Top + 1; y < r.Bottom - 1; ++y)
        for (int x = r.Left + 1; x < r.Right - 1; ++x)
          canvas.SetPixel(x, y, (x + y) % 2 ? clGrayText : color_);
      canvas.Brush.Color = clGrayText;
      canvas.FrameRect(r);
    }
  }
  QPainter painter(this);
  buffer.Draw(painter);
}

void TColorPicker::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !isEnabled()) return;
  pressed_ = true;
  if (clickDropDown_ && !droppedDown_) {
    update();
    DropDownGuarded();
  }
}

void TColorPicker::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // A click needs both the press and the release inside the picker. The flag is cleared before
  // OnClick, whose handler may free the picker.
  const bool click = pressed_ && rect().contains(event->position().toPoint());
  pressed_ = false;
  if (click) emit OnClick();
}

// Leaves pressed_ alone, so the release that ends a double click does not fire a second OnClick.
void TColorPicker::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) emit OnDblClick();
}

void TColorPicker::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange || event->type() == QEvent::FontChange) update();
  QWidget::changeEvent(event);
}

bool TColorPicker::event(QEvent* event) {
  if (event->type() == QEvent::Shortcut &&
      static_cast<QShortcutEvent*>(event)->shortcutId() == shortcutId_) {
    // A disabled or hidden picker does not act on its shortcut, but the event still counts as
    // handled.
    if (isEnabled() && isVisible() && (!parentWidget() || parentWidget()->isVisible()))
      emit OnClick();
    return true;
  }
  return QWidget::event(event);
}
