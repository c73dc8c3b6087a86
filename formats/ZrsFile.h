// The selection file (.zrs): the one reader and writer of its bytes, used by
// the selection shapes and by the file's picture alike.
//
// One shape in text lines ending CR LF: the header line "Brindlewick
// Selection", then either "Vectorial" (a predefined kind by its negative
// code and size, or a polygon by its point count and points "x;y") or
// "Binary" (a count and the edge pixels of a bitmap shape, 12 bytes each:
// x + 33, flags + 77, y + 77). Files without the two header lines are the
// older vectorial form.
//
// The reader takes every file as hostile: counts must fit in the bytes that
// remain, coordinates and sizes stay below 2^20 in magnitude (they later
// size masks), edge flags lie in 0..15, codes in -10..-1; anything else
// raises EReadError, never a large allocation.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/core/Types.h"

class TStream;

enum class TZrsKind { Predefined, Polygon, Binary };

struct TZrsFileContent {
  TZrsKind Kind = TZrsKind::Polygon;
  int Code = 0;  // Predefined: the kind's file code, -10..-1
  int64_t Width = 0, Height = 0;  // Predefined: the size saved with it
  std::vector<TPoint> Points;     // Polygon and Binary, as stored
  std::vector<uint8_t> Flags;     // Binary: one per point, 0..15
};

// What is written: the points are not copied (a bitmap shape may hold
// millions); a missing flag is written as 0.
struct TZrsShapeView {
  TZrsKind Kind = TZrsKind::Polygon;
  int Code = 0;
  int64_t Width = 0, Height = 0;
  std::span<const TPoint> Points;
  std::span<const uint8_t> Flags;
};

TZrsFileContent ReadZrsFile(TStream& Stream);
void WriteZrsFile(TStream& Stream, const TZrsShapeView& Shape);

// ---- Text lines of the selection file ----

// Takes bytes up to CR, LF or the end of the stream; a CR or LF directly
// after the line's CR or LF is consumed too (CR LF, LF CR, CR CR and LF LF
// each end one line). At most MaxChars + 1 characters are kept: a longer
// line is read to its end but answered cut there, so the caller can tell.
std::string ReadLine(TStream& Stream, size_t MaxChars = std::string::npos);
// At most 254 characters, then CR LF.
void WriteLine(TStream& Stream, const std::string& Text);
