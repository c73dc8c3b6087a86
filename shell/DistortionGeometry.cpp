#include "shell/DistortionGeometry.h"

std::unique_ptr<TTransformation> DistortionTransformation(int Mode, const std::array<TPoint, 4>& Corners, int W,
                                                          int H) {
  if (W <= 0 || H <= 0) return nullptr;
  const TRect source{0, 0, W, H};
  if (Mode != 0) {
    auto t = std::make_unique<TProjectiveTransformation>();
    t->SetSourceRect(source);
    t->SetTopLeft(Corners[0]);
    t->SetTopRight(Corners[1]);
    t->SetBottomRight(Corners[2]);
    t->SetBottomLeft(Corners[3]);
    // The projective map would quietly fall back to the bounds for such a
    // quadrilateral; the caller keeps its last valid one instead.
    if (!t->IsConvex()) return nullptr;
    return t;
  }
  const double w = double(Corners[2].X) - Corners[0].X;
  const double h = double(Corners[2].Y) - Corners[0].Y;
  if (w <= 0 || h <= 0) return nullptr;
  auto t = std::make_unique<TAffineTransformation>();
  t->SetSourceRect(source);
  t->Clear();
  t->Scale(w / W, h / H);
  t->Translate(Corners[0].X, Corners[0].Y);
  return t;
}
