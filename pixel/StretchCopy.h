// Stretch copies: a rectangle of one 24-bit bitmap copied onto
// a rectangle of another of a different size. One nearest-neighbour core
// with variants that blend by an opacity, through a grey mask, skip a key
// colour or paint the transparent area; two smoothing variants (bilinear,
// bicubic); and a halftone-style reduction of our own (area average when
// shrinking, bilinear when enlarging) in place of the GDI's HALFTONE blit.
//
// Common parameters of every routine:
//   Src      pf24bit source bitmap
//   SrcRect  the part of Src to copy; clipped to Src (ClipRectToGraphic)
//            before the scale is taken
//   Dst      pf24bit destination bitmap
//   DstRect  where SrcRect lands in Dst; not clipped, it may extend beyond
//            Dst (the scale stays that of the whole rectangle)
//   DstClip  only pixels inside it are written; WholeImageRect for no limit
// A grey mask has Src's geometry (0 opaque, 255 transparent) and is read at
// the same source pixel as Src, first byte of the pixel. Opacity is a
// percentage.
//
// Nearest mapping (the core and its variants): FX = width(DstRect) /
// width(SrcRect), FY likewise, in extended precision (long double); the
// destination pixel (x, y) takes the source pixel
//   sx = trunc((x - DstRect.Left) / FX + SrcRect.Left), capped at Right - 1
//   sy = trunc((y - DstRect.Top) / FY + SrcRect.Top),   capped at Bottom - 1
// with no half-pixel centring: the top-left pixel of DstRect always takes
// the top-left pixel of SrcRect. The original switched the x87 unit to
// truncation for this; here the conversion truncates by itself and nothing
// changes the floating-point environment (see FpuToInt).
//
// Bad input does nothing: a bitmap that is not pf24bit or is empty, an
// empty SrcRect after clipping, an empty DstRect, an empty DstClip after
// clipping to Dst, or a clip that misses DstRect. When Src (or the mask) is
// Dst itself, the routine works from a snapshot of it taken first. Rows are
// computed in bands on the shared thread pool; the results do not depend on
// the banding.
#pragma once

#include <cstdint>

#include "platform/core/Types.h"

class TBitmap;

// ---- Conversion helpers (the historical FPU routines) ----------------------
// The original loaded a truncating x87 control word around its loops. No
// routine here changes the floating-point environment: SetFpuTruncation and
// RestoreFpuControl are kept for the layer-blending code
// and do nothing; FpuToInt always truncates toward zero.
struct TFpuControlWord {};
inline TFpuControlWord SetFpuTruncation() noexcept { return {}; }
inline void RestoreFpuControl(TFpuControlWord) noexcept {}
// Truncation toward zero; saturates at the int32 range, NaN gives 0.
int32_t FpuToInt(long double Value) noexcept;

// The nearest source index of destination index D along one axis, as the
// core computes it: min(FpuToInt((D - DstStart) / Factor + SrcStart),
// SrcEnd - 1), Factor = destination length / source length in long double.
int32_t StretchNearestIndex(int32_t D, int32_t DstStart, long double Factor, int32_t SrcStart,
                            int32_t SrcEnd) noexcept;

// ---- Nearest-neighbour core and variants -------------------------------

// Copy of the source pixel. Same size: CopyBitmap24Rect at DstRect's
// top-left, limited to the clip.
void StretchCopy24(const TBitmap& Src, TRect SrcRect, TBitmap& Dst, TRect DstRect,
                   TRect DstClip);

// BlendPixelPercent toward the source pixel by Opacity. Opacity < 1:
// nothing; above 100: 100; 100: StretchCopy24. Same size: MergeBitmap24.
void StretchCopy24Opacity(const TBitmap& Src, TRect SrcRect, TBitmap& Dst, TRect DstRect,
                          TRect DstClip, int Opacity);

// Through a grey mask m: 255 skips, 0 copies, otherwise the pixel moves
// toward the source by (255 - m) / 255 (BlendPixelMasked). A nil or empty
// mask: StretchCopy24. Same size: CopyBitmap24Masked. A mask that is not
// pf24bit or does not cover the clipped SrcRect: nothing.
void StretchCopy24Mask(const TBitmap& Src, TRect SrcRect, TBitmap& Dst, TRect DstRect,
                       TRect DstClip, const TBitmap* Mask);

// m = 255 skips; else W = Opacity (255 - m) div 100 and each channel moves by
// W (source - old) div 255 (BlendPixelMaskedPercent). Opacity < 1: nothing;
// above 100: 100; nil or empty mask: StretchCopy24Opacity; Opacity 100:
// StretchCopy24Mask. Same size: MergeBitmap24Masked.
void StretchCopy24MaskOpacity(const TBitmap& Src, TRect SrcRect, TBitmap& Dst, TRect DstRect,
                              TRect DstClip, int Opacity, const TBitmap* Mask);

// Skips source pixels whose every channel lies within Tolerance of KeyColor;
// others move by Opacity (source - old) div 100 (BlendPixelPercentKeyed).
// Opacity < 1: nothing; above 100: 100; Tolerance < 0: 0; KeyColor clNone:
// StretchCopy24Opacity. Same size: MergeBitmap24ColorKey.
void StretchCopy24KeyColor(const TBitmap& Src, TRect SrcRect, TBitmap& Dst, TRect DstRect,
                           TRect DstClip, int Opacity, TColor KeyColor, int Tolerance);

// Where the source pixel equals Src's transparent colour byte for byte the
// destination pixel becomes Color; others stay. Nothing when Src is not
// Transparent. No same-size shortcut (the stretch loop at scale 1 is the
// identity mapping anyway).
void StretchPaintTransparentArea(const TBitmap& Src, TRect SrcRect, TBitmap& Dst,
                                 TRect DstRect, TRect DstClip, TColor Color);

// ---- Smoothing variants -------------------------------------------------

// Bilinear blend of the 2 x 2 source pixels at the truncated position
// (sx = (x - DstRect.Left) / FX + SrcRect.Left, x0 = trunc(sx) and x0 + 1
// capped at SrcRect.Right - 1, fx = sx - x0; rows likewise), each channel
// RoundToByte (rounded, halves to even, and clamped). Same size:
// CopyBitmap24Rect. Progress: stage 0 with the clipped
// height (False: nothing), stage 1 per row, stage 2 at the end; an empty
// clip sends nothing.
void StretchCopy24Bilinear(const TBitmap& Src, TRect SrcRect, TBitmap& Dst, TRect DstRect,
                           TRect DstClip);

// The bicubic sample (Keys, a = -1) of TScanLinesManagerEx over
// Src limited to the clipped SrcRect, edges clamped, at the exact position
// ((x - DstRect.Left) / FX + SrcRect.Left, (y - DstRect.Top) / FY +
// SrcRect.Top). Same size: CopyBitmap24Rect. Progress as the bilinear one.
void StretchCopy24Bicubic(const TBitmap& Src, TRect SrcRect, TBitmap& Dst, TRect DstRect,
                          TRect DstClip);

// Halftone-style stretch for zoomed-out display. Per axis: when DstRect is
// shorter than SrcRect each destination pixel is the area average of the
// source pixels its footprint covers (fractional coverage at the footprint's
// ends); otherwise linear interpolation between source pixel centres
// (destination pixel centres mapped onto source centres, clamped at the
// edges). Rounded to the nearest level. No same-size shortcut; equal sizes
// copy exactly. Writes are limited to DstClip and, when Dst's canvas has a
// clip rectangle, to that clip as well (as the GDI's clip region would);
// the canvas's clip state is left exactly as it was (the original left
// DstClip on the canvas afterwards: fault mended). No progress.
void StretchCopyHalftone(const TBitmap& Src, TRect SrcRect, TBitmap& Dst, TRect DstRect,
                         TRect DstClip);
