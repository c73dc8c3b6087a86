// The levels transfer of the histogram dialog, and the histogram counts and
// statistics it shows.
#pragma once

#include <array>
#include <cstdint>

#include "platform/core/Types.h"

class TBitmap;

// Per channel: a byte at or below InLow becomes OutLow; above it
// Trunc(((v - InLow) / (InHigh - InLow))^(1 / gamma) x (OutHigh - OutLow)
// + OutLow), kept within OutLow..OutHigh. An input range of 3 levels or
// fewer is widened to 3 (upward below 128, else downward). The rectangle
// is clipped to the bitmap; a 24-bit bitmap only.
void LevelsRect24(TBitmap& Bitmap, uint8_t InLow, uint8_t InHigh, double GammaR, double GammaG, double GammaB,
                  uint8_t OutLow, uint8_t OutHigh, TRect Rect);
// The table LevelsRect24 uses for one channel.
std::array<uint8_t, 256> LevelsTable(int InLow, int InHigh, double Gamma, int OutLow, int OutHigh);

// The four histograms of a rectangle: 0 luminosity (max of R, G, B), 1 red,
// 2 green, 3 blue; and the statistics of each.
struct THistograms {
  std::array<std::array<uint32_t, 256>, 4> Counts{};
  uint32_t PixelCount = 0;
  std::array<uint32_t, 4> Peak{};  // the largest count of levels 0..254, at least 1
  std::array<double, 4> Mean{};
  std::array<int, 4> Median{};
};

// Counts every pixel of Rect (clipped to the bitmap; the alpha and the
// selection's shape are not consulted). Rows are counted on worker threads
// into tables of their own, merged at the end.
void CountHistograms(const TBitmap& Bitmap, TRect Rect, THistograms& Out);
// Peak, mean (64-bit sums) and median (the first level whose running total
// reaches PixelCount div 2) of each channel.
void ComputeHistogramStatistics(THistograms& H);
