/*
 * Gives the layer, layer list and document their load and save methods, with bodies that neither
 * touch the stream or file nor change the object.
 */
#include "document/LayeredDocument.h"

void TLayerItem::WriteToStream(TStream&) const {}
void TLayerItem::ReadFromStream(TStream&) {}
void TLayerList::WriteToStream(TStream&, const TBitmap*) const {}
void TLayerList::ReadFromStream(TStream&, bool) {}
void TLayeredDocument::SaveToFile(const std::filesystem::path&) {}
void TLayeredDocument::LoadFromFile(const std::filesystem::path&) {}
void TLayeredDocument::SaveToStream(TStream&) {}
void TLayeredDocument::LoadFromStream(TStream&) {}
