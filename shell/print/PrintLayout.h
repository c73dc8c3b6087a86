// The picture laid out on the printer page, without widgets: the page in
// printer pixels and in the print unit, the scale, the place, the checks of
// the typed fields, the printed rectangle and the crop marks. The print
// dialog keeps one and shows it; tests drive it directly.
//
// Horizontal measures use the printer's horizontal resolution and vertical
// ones its vertical resolution, so a printer of 600 x 1200 dpi prints
// without distortion. Zoom is horizontal printer pixels per picture pixel;
// the vertical factor follows from the two resolutions.
#pragma once

#include <string>
#include <vector>

#include "platform/core/Types.h"

enum TPrintUnit { puCm = 0, puInches = 1 };

struct TPrintLine {
  int X1, Y1, X2, Y2;
  bool operator==(const TPrintLine&) const = default;
};

struct TPrintLayout {
  int Unit = puCm;
  // Page: the printable area in printer pixels and the resolutions.
  int PageWidthPx = 0, PageHeightPx = 0;
  double DpiX = 600, DpiY = 600;
  double PageWidth = 0, PageHeight = 0;  // in the unit
  // Picture.
  int PictureWidth = 1, PictureHeight = 1;
  double AspectRatio = 1;
  // Scale and place (printer pixels, from the page's top-left).
  double FitZoom = 1, Zoom = 1;
  int Left = 0, Top = 0;

  void SetPicture(int Width, int Height);
  void ReadPageMetrics(int WidthPx, int HeightPx, double ResX, double ResY);
  // Portrait for a picture narrower than high, else landscape.
  bool Landscape() const { return PictureWidth >= PictureHeight; }

  double PixelsToUnits(double Pixels, bool Horizontal) const;
  int UnitsToPixels(double Value, bool Horizontal) const;

  // The zoom at which the picture fills the page.
  double FitPageZoom() const;
  int ZoomedWidth() const;
  int ZoomedHeight() const;
  // Centred, 80 % of the fitting scale (at most 10).
  void ResetLayout();
  void Centre();
  // The scale bar (7..100) for the zoom, and the zoom for a bar position.
  int ScaleBarPosition() const;
  void SetScaleBarPosition(int Position);
  // The printed size and place in the unit (the dialog's fields).
  double PrintedWidth() const { return PixelsToUnits(ZoomedWidth(), true); }
  double PrintedHeight() const { return PixelsToUnits(ZoomedHeight(), false); }
  double LeftUnits() const { return PixelsToUnits(Left, true); }
  double TopUnits() const { return PixelsToUnits(Top, false); }
  // "Résolution relative": the longer side's pixels per printed inch.
  double RelativeResolution(double PrintedW, double PrintedH) const;

  // A typed size: the zoom that prints Width (Height for a page higher than
  // wide) in the unit.
  void SetPrintedSize(double Width, double Height);
  void SetPosition(double LeftValue, double TopValue);

  // The picture's size at its own resolution (a resolution of 0 or less
  // counts as 72); false when it does not fit on the page.
  bool RealSize(double Resolution, double& Width, double& Height) const;

  // The typed fields' checks (tolerance 0.01): the message and the field
  // (0 width, 1 height, 2 left, 3 top), or an empty message.
  std::string CheckFieldRanges(double W, double H, double X, double Y, int& Field) const;

  // The rectangle the fields print into, in printer pixels.
  TRect PrintRect(double W, double H, double X, double Y) const;
  // The crop marks round Rect: a horizontal and a vertical mark at each
  // corner from D to d outside it (0.8 cm and 0.1 cm), and two more at the
  // middle of the longer sides when one side is at least 1.5 times the other.
  std::vector<TPrintLine> CropMarks(const TRect& Rect) const;
};
