// Portable bitmaps, greymaps and pixmaps (P1 to P6), plain and raw, with
// maxima from 1 to 65535. Other readers hand embedded thumbnails to it
// through LoadFromStream or LoadFromMemory.
#pragma once

#include <array>

#include "formats/foreign/GraphicEx.h"

class TPPMGraphic : public TGraphicExGraphic {
 public:
  static bool CanReadStream(TStream& Stream);
  bool ReadProperties(TStream& Stream, int ImageIndex) override;
  void LoadFromStream(TStream& Stream) override;

  // The header numbers of the last ReadProperties (Maximum 1 for bitmaps).
  int Kind() const { return kind_; }
  int Maximum() const { return maximum_; }

 private:
  uint8_t NextChar();
  uint8_t PeekChar() const;
  std::string ReadLine();
  // The next decimal number; comments are skipped. Numbers above 2^31 - 1
  // raise the invalid-image error.
  int ReadNumber();
  // The next '0' or '1' of a plain bitmap.
  int ReadBit();
  void ReadBytes(uint8_t* Dest, int64_t Count);
  void EmptyBuffer() { ReadIndex = 0, fill_ = 0; }

  std::array<uint8_t, 4096> ReadBuffer{};
  int ReadIndex = 0;
  int fill_ = 0;
  int kind_ = 0;
  int maximum_ = 0;
};
