/*
 * Stores a text layer's settings as a flat run of fields, reads them back, and applies them to a
 * layer for drawing. The stream carries no field names or tags, so WriteToStream and
 * ReadFromStream must keep the same order and the same integer widths; a change to one needs the
 * same change in the other. Both go through the small Put and Get helpers, which fix the byte
 * order. Render takes the settings to the layer, leaving the drawing itself to a hook.
 */
#include "document/model/TxtData.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "platform/core/Exceptions.h"
#include "platform/core/Stream.h"

// Render tests this before calling it; with no hook set, the layer still gets its opacity and
// shadow but no picture.
TTextLayerRenderer RenderTextLayerHook;

namespace {

// Little-endian on every host.
template <typename T>
void Put(TStream& Stream, T Value) {
  static_assert(std::is_integral_v<T>);
  using U = std::make_unsigned_t<T>;
  // The unsigned form keeps the bit pattern of negative values: an int16_t of -2 becomes 0xFFFE
  // and is written as FE FF.
  const U v = static_cast<U>(Value);
  uint8_t bytes[sizeof(T)];
  for (size_t i = 0; i < sizeof(T); ++i) bytes[i] = static_cast<uint8_t>(v >> (8 * i));
  Stream.WriteBuffer(bytes, sizeof(T));
}

template <typename T>
T Get(TStream& Stream) {
  static_assert(std::is_integral_v<T>);
  using U = std::make_unsigned_t<T>;
  uint8_t bytes[sizeof(T)];
  Stream.ReadBuffer(bytes, sizeof(T));
  U v = 0;
  // Small types are widened to int by the shift, hence the cast back to U. FE FF gives 0xFFFE,
  // which the return turns into -2 again.
  for (size_t i = 0; i < sizeof(T); ++i) v = static_cast<U>(v | U(bytes[i]) << (8 * i));
  return static_cast<T>(v);
}

void PutString(TStream& Stream, const std::string& S) {
  // The length is stored as a signed 32-bit value, so a longer string would read back with a wrong
  // or negative length.
  if (S.size() > static_cast<size_t>(INT32_MAX)) throw EWriteError("String too long to store");
  Put<int32_t>(Stream, static_cast<int32_t>(S.size()));
  if (!S.empty()) Stream.WriteBuffer(S.data(), static_cast<int64_t>(S.size()));
}

// The whole stored string: a length that is negative or reaches beyond the
// stream is damage, found before anything is allocated.
std::string GetString(TStream& Stream) {
  const int32_t n = Get<int32_t>(Stream);
  // A length equal to what remains is accepted: the string may end the stream.
  if (n < 0 || n > Stream.Remaining()) throw EReadError("Stream read error");
  std::string s(static_cast<size_t>(n), '\0');
  if (n > 0) Stream.ReadBuffer(s.data(), n);
  return s;
}

}  // namespace

void TTextData::Assign(const TLayerData* Source) {
  // A null source or another kind of layer data gives null here, and the object keeps its values.
  const auto* src = dynamic_cast<const TTextData*>(Source);
  if (!src || src == this) return;
  *this = *src;
}

void TTextData::WriteToStream(TStream& Stream) const {
  if (Lines.size() > static_cast<size_t>(INT32_MAX)) throw EWriteError("Too many lines to store");
  Put<uint8_t>(Stream, Reserved);
  PutString(Stream, FontName);
  Put<uint16_t>(Stream, FontSize);
  Put<int16_t>(Stream, FontType);
  Put<int32_t>(Stream, TextColour);
  Put<int16_t>(Stream, Alignment);
  Put<int16_t>(Stream, SpacingX);
  Put<uint8_t>(Stream, FontStyle);
  Put<int16_t>(Stream, Angle);
  Put<int16_t>(Stream, SpacingY);
  Put<uint8_t>(Stream, Smooth);
  Put<uint8_t>(Stream, Outline);
  Put<int32_t>(Stream, Opacity);
  Put<uint8_t>(Stream, Shadow);
  Put<int32_t>(Stream, ShadowColour);
  Put<int32_t>(Stream, ShadowDX);
  Put<int32_t>(Stream, ShadowDY);
  Put<int32_t>(Stream, ShadowOpacity);
  Put<int32_t>(Stream, ShadowSize);
  Put<uint8_t>(Stream, ShadowDiffusion);
  Put<int32_t>(Stream, OutlineColour);
  Put<int32_t>(Stream, Blur);
  Put<uint8_t>(Stream, Negative);
  Put<uint8_t>(Stream, Bevel);
  Put<uint8_t>(Stream, PatternFill);
  PutString(Stream, PatternFile);
  Put<int32_t>(Stream, static_cast<int32_t>(Lines.size()));
  for (const std::string& line : Lines) PutString(Stream, line);
  Put<int32_t>(Stream, ReservedValues[0]);
  Put<int32_t>(Stream, ReservedValues[1]);
}

// If a read throws, this object is unchanged, but the stream stays where the read stopped; it is
// not rewound.
void TTextData::ReadFromStream(TStream& Stream) {
  // Read aside and take the result only once all of it was read.
  TTextData d;
  d.Reserved = Get<uint8_t>(Stream);
  d.FontName = GetString(Stream);
  d.FontSize = Get<uint16_t>(Stream);
  d.FontType = Get<int16_t>(Stream);
  d.TextColour = Get<int32_t>(Stream);
  d.Alignment = Get<int16_t>(Stream);
  d.SpacingX = Get<int16_t>(Stream);
  d.FontStyle = Get<uint8_t>(Stream);
  d.Angle = Get<int16_t>(Stream);
  d.SpacingY = Get<int16_t>(Stream);
  d.Smooth = Get<uint8_t>(Stream);
  d.Outline = Get<uint8_t>(Stream);
  d.Opacity = Get<int32_t>(Stream);
  d.Shadow = Get<uint8_t>(Stream);
  d.ShadowColour = Get<int32_t>(Stream);
  d.ShadowDX = Get<int32_t>(Stream);
  d.ShadowDY = Get<int32_t>(Stream);
  d.ShadowOpacity = Get<int32_t>(Stream);
  d.ShadowSize = Get<int32_t>(Stream);
  d.ShadowDiffusion = Get<uint8_t>(Stream);
  d.OutlineColour = Get<int32_t>(Stream);
  d.Blur = Get<int32_t>(Stream);
  d.Negative = Get<uint8_t>(Stream);
  d.Bevel = Get<uint8_t>(Stream);
  d.PatternFill = Get<uint8_t>(Stream);
  d.PatternFile = GetString(Stream);
  const int32_t count = Get<int32_t>(Stream);
  // Every line takes at least its 4-byte length.
  if (count < 0 || count > Stream.Remaining() / 4) throw EReadError("Stream read error");
  // The count check covers only the length fields, so GetString still checks each line's text
  // against what remains.
  for (int32_t i = 0; i < count; ++i) d.Lines.push_back(GetString(Stream));
  // These close the record and must be read even if nothing uses them, or whatever follows in the
  // stream would start 8 bytes early.
  d.ReservedValues[0] = Get<int32_t>(Stream);
  d.ReservedValues[1] = Get<int32_t>(Stream);
  *this = std::move(d);
}

void TTextData::Render(TLayerItem& Layer) {
  // A layer that already has a picture is left entirely alone, its opacity and shadow included. To
  // have changed text drawn again, the image must be emptied first.
  if (!Layer.Image.Empty()) return;
  if (RenderTextLayerHook) RenderTextLayerHook(Layer, *this);
  // The layer's opacity is a percentage; a damaged file must not push it
  // out of that range.
  Layer.Opacity = static_cast<uint8_t>(std::clamp<int32_t>(Opacity, 0, 100));
  // Set in both cases, so a shadow that was on is switched off; its colour, offsets and size then
  // keep their former values.
  Layer.Shadow.Enabled = Shadow;
  if (Shadow) {
    Layer.Shadow.Colour = ShadowColour;
    Layer.Shadow.DX = ShadowDX;
    Layer.Shadow.DY = ShadowDY;
    Layer.Shadow.Opacity = ShadowOpacity;
    Layer.Shadow.Size = ShadowSize;
    Layer.Shadow.Diffusion = ShadowDiffusion;
  }
}
