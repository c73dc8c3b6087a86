// The foreign formats of this folder as the format registry takes them:
// one row per extension, in registration order, with the description
// texts (indexes into FormatDescriptions) and the reader's factory.
#pragma once

#include <memory>
#include <span>
#include <string_view>

#include "formats/foreign/GraphicEx.h"

struct TForeignFormat {
  const char* Extension;     // lower case, without the dot
  const char* ClassName;     // the reader class
  int ClassDescription;      // description of the class entry, -1 for none
  int ExtensionDescription;  // description of the extension, -1 for none
  std::unique_ptr<TGraphicExGraphic> (*Create)();
};

std::span<const TForeignFormat> ForeignFormats();
// The reader for an extension ("tga", ".TGA"); null when none is known.
std::unique_ptr<TGraphicExGraphic> CreateForeignGraphic(std::string_view Extension);
