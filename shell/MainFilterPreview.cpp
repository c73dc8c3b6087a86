// What the filter dialogs' worker preview takes from the main window.
#include "document/selection/SelMask.h"
#include "platform/graphics/Bitmap.h"
#include "shell/MainForm.h"

bool TMainForm::PreviewConfinement(int EdgeMode, std::shared_ptr<const TBitmap>& Mask, TRect& Region) {
  Mask.reset();
  Region = TRect{};
  if (!HasActiveImage()) return false;
  if (EdgeMode < 0) return true;
  TRect region{};
  if (std::unique_ptr<TBitmap> mask = ConfineMask(EdgeMode, &region)) {
    Mask = std::move(mask);
    Region = region;
  }
  return true;
}
