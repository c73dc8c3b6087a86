#include "document/selection/SelMask.h"

int ConfineEdgeMode(int EdgeMode, bool IsTrueColor, TSelSmoothing Smoothing, TMyShape Kind,
                    bool Inverted) {
  int e = (IsTrueColor && Smoothing != TSelSmoothing::None) ? EdgeMode : 0;
  if (e == 1 && Smoothing != TSelSmoothing::Feathered) e = 2;
  if (e == 2 && Kind == ssRect) e = 0;
  const bool needsMask = Kind != ssRect || Inverted || e == 1;
  return needsMask ? e : -1;
}
