// The ".rle" writer: BMP files whose 8-bit pixels are run-length encoded
// (compression 1). The encoder is our own; the decoded pixels equal the
// 8-bit image the picture was reduced to.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

class TBitmap;
class TStream;

// Encoder quality of the format (kept for the files' readers; runs are
// lossless at any quality).
constexpr uint8_t RleQuality = 100;

// The RLE8 data of an 8-bit bitmap, rows bottom-up: encoded runs of up to
// 255 equal pixels, absolute runs of 3..255 pixels padded to a word, an
// end-of-line after each row and the end-of-bitmap code.
std::vector<uint8_t> EncodeRle8(const TBitmap& Bitmap8);

// Transparency off; 1/4/8-bit pictures are set to 8 bits, any other is
// reduced to 256 colours (quantized, dithered); then the file: 14-byte
// header, 40-byte header with compression 1, image size S and colour count
// C, C palette entries and S bytes of runs. Changes Bitmap in place.
void WriteRleBitmap(TBitmap& Bitmap, TStream& Stream);
// Safe save: the old file stays whole when anything fails.
void WriteRleFile(TBitmap& Bitmap, const std::filesystem::path& FileName);
