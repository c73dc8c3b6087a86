/*
 * Looks up flips and turns by exact name and computes a rectangle, a colour and a title from the
 * arguments alone. A button's background item is itself a name in the flip table: BtnSymVert gives
 * MenuImageSymVerti1, which FlipTurnOfItem turns into code 2 on one layer. Names must therefore
 * stay the same in both places.
 */
#include "shell/ImageCommandRules.h"

#include <algorithm>
#include <array>


namespace {

struct TFlipRow {
  const char* Fond;
  const char* All;
  int Code;
  const char* Caption;
};

const std::array<TFlipRow, 5> flipRows{{
    {"MenuImageSymHoriz1", "MenuImageSymHoriz2", 1, "Symétrie verticale"},
    {"MenuImageSymVerti1", "MenuImageSymVerti2", 2, "Symétrie horizontale"},
    {"MenuImageRot90_1", "MenuImageRot90_2", 3, "Rotation 90° horaire"},
    {"MenuImageRot270_1", "MenuImageRot270_2", 4, "Rotation 90° antihoraire"},
    {"MenuImageRot180_1", "MenuImageRot180_2", 5, "Rotation 180°"},
}};

}  // namespace

TFlipTurn FlipTurnOfItem(const std::string& ItemName) {
  for (const TFlipRow& r : flipRows) {
    if (ItemName == r.Fond) return TFlipTurn{r.Code, false, r.Caption};
    if (ItemName == r.All) return TFlipTurn{r.Code, true, r.Caption};
  }
  return {};
}

TFlipButtonRoute FlipButtonRoute(const std::string& ButtonName) {
  if (ButtonName == "BtnSymVert") return {"MenuImageSymVerti1", "MenuCalqueSymVert"};
  if (ButtonName == "BtnSymHorz") return {"MenuImageSymHoriz1", "MenuCalqueSymHoriz"};
  if (ButtonName == "BtnRotation90a") return {"MenuImageRot270_1", "MenuCalque90a"};
  if (ButtonName == "BtnRotation90h") return {"MenuImageRot90_1", "MenuCalque90h"};
  return {};
}

TRect InsetByTenth(const TRect& Visible) {
  // A view of 805 x 600 loses 60 on each side; below 10 pixels the inset is 0.
  const int d = std::min(Visible.Width(), Visible.Height()) / 10;
  return TRect{Visible.Left + d, Visible.Top + d, Visible.Right - d, Visible.Bottom - d};
}

TColor NudgedKeyColor(TColor Key) {
  // Splitting at 127 keeps green within a byte: 127 becomes 130, 128 becomes 125. Red and blue
  // stay, so 0xDCEDCE gives 0xDCEACE.
  const int g = int((Key >> 8) & 0xFF);
  const int nudged = g > 127 ? g - 3 : g + 3;
  return (Key & ~TColor(0xFF00)) | (TColor(nudged) << 8);
}

std::string DuplicateTitle(const std::string& Caption, int Counter) {
  return Caption + " (" + std::to_string(Counter) + ")";
}
