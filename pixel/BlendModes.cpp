#include "pixel/BlendModes.h"

const char* const BlendModeNames[BlendModeCount] = {
    "Normal", "Diffusion", "Minimum", "Maximum", "Superposition", "Différence",
    "Produit", "Incrustation", "Teinte", "Saturation", "Luminosité", "Couleur"};

void SelectBlendMode(int) {}
TPixel24 BlendModeResult(const TPixel24& S, const TPixel24&) { return S; }
void BlendModePixel(TPixel24&, const TPixel24&) {}
void BlendModePixelOpacity(TPixel24&, int, const TPixel24&) {}
void BlendModePixelMasked(TPixel24&, int, const TPixel24&) {}
void BlendModePixelOpacityMasked(TPixel24&, int, int, const TPixel24&) {}
void BlendModePixelAlpha(TPixel24&, int, const TPixel24&) {}
void BlendModePixelExtrapolate(TPixel24&, const TPixel24&, int) {}
void BlendModePixelExtrapolate255(TPixel24&, const TPixel24&, int) {}
void BlendBitmap(const TBitmap&, TRect, TBitmap&, int, int, TRect, int, const TBitmap*, int) {}
void BlendBitmapStretched(const TBitmap&, TRect, TBitmap&, TRect, TRect, int, int, const TBitmap*) {}
void BlendBitmapTransformed(const TBitmap&, TBitmap&, TRect, int, int, const TBitmap*, TTransformation&, TRect) {}
void FillRectBlend(TBitmap&, TRect, uint32_t) {}
void FillRectBlendExtrapolate(TBitmap&, TRect, int, uint32_t) {}
void BlendRectWithColorMode(TColor, int, TBitmap&, int, TRect) {}
