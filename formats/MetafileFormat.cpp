/*
 * Registers WMF and EMF as vector formats, with content recognition left to TMetafile::Recognizes.
 */
#include "formats/MetafileFormat.h"

const TGraphicClassInfo TMetafileClass{"TMetafile", &CreateGraphicOf<TMetafileGraphic>, &TMetafile::Recognizes};

namespace {
const TFormatRegistration MetafileFormat(&TMetafileClass, {{"wmf", 4, {}, ftVector}, {"emf", 4, 5, ftVector}});
}  // namespace
