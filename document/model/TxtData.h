// The data of a text layer (TTextData): the lines, the font, colours,
// spacing, rotation, outline, drop shadow, blur, bevel, negative mode and an
// optional pattern fill, everything needed to render the layer again; and
// its record in layered files, undo and clipboard copies.
//
// Stream layout, little-endian: the fields in declaration order, bytes,
// 16- and 32-bit integers at their sizes; strings as an int32 byte length
// followed by the bytes, no terminator. The bytes are those of our UTF-8
// strings, stored and read back unchanged at any length. Reading checks
// every length and the line count against the bytes that remain and raises
// EReadError for a negative or oversized one, or a short stream; the object
// is left unchanged then.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "document/model/layers.h"
#include "platform/core/Types.h"

class TTextData;

// Renders a text layer's image and mask from its data. The program sets it
// at start; while it is unset a text layer gets no pixels.
using TTextLayerRenderer = std::function<void(TLayerItem& Layer, const TTextData& Data)>;
extern TTextLayerRenderer RenderTextLayerHook;

class TTextData : public TLayerData {
 public:
  TTextData() = default;
  TTextData(const TTextData&) = default;
  TTextData& operator=(const TTextData&) = default;
  TTextData(TTextData&&) = default;
  TTextData& operator=(TTextData&&) = default;

  uint8_t Reserved = 0;  // copied and stored; nothing else reads it
  std::string FontName;
  uint16_t FontSize = 0;  // points
  int16_t FontType = 0;   // 4 = TrueType (a font the angle may turn itself)
  TColor TextColour = 0;
  int16_t Alignment = 0;  // 0 left, 1 centre, 2 right
  int16_t SpacingX = 0;   // letter spacing, percent of the width of "M"
  uint8_t FontStyle = 0;  // 1 bold, 2 italic, 4 underline, 8 strike-out
  int16_t Angle = 0;      // degrees
  int16_t SpacingY = 0;   // line spacing, percent of the height of "M"
  uint8_t Smooth = 0;     // antialiased
  uint8_t Outline = 0;    // one-pixel outline round the text
  int32_t Opacity = 0;    // the layer's opacity, percent
  uint8_t Shadow = 0;
  TColor ShadowColour = 0;
  int32_t ShadowDX = 0;
  int32_t ShadowDY = 0;
  int32_t ShadowOpacity = 0;
  int32_t ShadowSize = 0;  // 0 flat, 6 soft edge, 4 grainy
  uint8_t ShadowDiffusion = 0;
  TColor OutlineColour = 0;
  int32_t Blur = 0;  // 0 none, 1 light, 2 strong
  uint8_t Negative = 0;
  uint8_t Bevel = 0;
  uint8_t PatternFill = 0;
  // As stored, the program folder written "%zrsdir%" (StorePathMacro);
  // expand with ExpandPathMacro before use.
  std::string PatternFile;
  std::vector<std::string> Lines;
  std::array<int32_t, 2> ReservedValues{};  // copied and stored

  // Every field, the reserved ones included, from another TTextData;
  // nothing for nil or another class.
  void Assign(const TLayerData* Source) override;
  void WriteToStream(TStream& Stream) const override;
  void ReadFromStream(TStream& Stream) override;
  // Only when the layer's image is empty: renders it (RenderTextLayerHook),
  // then the layer takes Opacity and the shadow switch, and with Shadow on
  // the shadow's colour, displacement, opacity, size and grain.
  void Render(TLayerItem& Layer) override;
};
