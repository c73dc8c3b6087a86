// TMyBevel, the program's decoration control: separators, lines, frames,
// gradient bars and shadow boxes, drawn by DrawBevelStyle, which also draws
// on any canvas.
#pragma once

#include <QWidget>

#include "platform/core/Types.h"

class TCanvas;

enum TMyBevelStyle : int {
  bsFill,
  bsLine,
  bsSeparator,
  bsBox,
  bsFrame,
  bsGradient,
  bsGradientV,
  bsGradientH,
  bsDoubleGradient,
  bsLowered,
  bsRaised,
  bsShadowBox
};

// Draws a bevel style into R, which is taken to start at (0, 0) as a
// control's client rectangle does (W and H are R's right and bottom).
// Horizontal chooses lines along the top row (else the left column) and
// the direction of bsGradient and bsDoubleGradient. A style above
// bsShadowBox draws nothing.
void DrawBevelStyle(TCanvas& Canvas, const TRect& R, TMyBevelStyle Style, TColor DrawColor,
                    TColor Color, unsigned BorderWidth, bool Horizontal);

// A windowless-looking widget: what its style leaves undrawn shows the
// parent. Horizontal when wider than high.
class TMyBevel : public QWidget {
  Q_OBJECT
 public:
  explicit TMyBevel(QWidget* parent = nullptr);

  TMyBevelStyle Style() const { return style_; }
  void SetStyle(TMyBevelStyle value);
  unsigned BorderWidth() const { return borderWidth_; }
  void SetBorderWidth(unsigned value);
  TColor DrawColor() const { return drawColor_; }
  void SetDrawColor(TColor value);
  TColor Color() const { return color_; }
  void SetColor(TColor value);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TMyBevelStyle style_ = bsSeparator;
  unsigned borderWidth_ = 1;
  TColor drawColor_ = clBtnShadow;
  TColor color_ = clBtnFace;
};
