// WMF and EMF pictures in the registry: they open as 24-bit bitmaps of the
// picture's size drawn on white.
#pragma once

#include "formats/registry.h"
#include "platform/ui/Metafile.h"

class TMetafileGraphic : public TGraphic {
 public:
  TMetafile Metafile;
  void LoadFromStream(TStream& Stream) override { Metafile.LoadFromStream(Stream); }
  void AssignToBitmap(TBitmap& Dest) const override { Metafile.RenderToBitmap(Dest, clWhite); }
};

extern const TGraphicClassInfo TMetafileClass;
