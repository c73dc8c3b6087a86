// The foreign formats' graphic classes, as registered with the format
// registry (ForeignRegistration.cpp), and a reader by extension for callers
// that read without the dispatcher.
#pragma once

#include <memory>
#include <string_view>

#include "formats/foreign/GraphicEx.h"
#include "formats/registry.h"

extern const TGraphicClassInfo TTargaGraphicClass;
extern const TGraphicClassInfo TPCXGraphicClass;
extern const TGraphicClassInfo TRLAGraphicClass;
extern const TGraphicClassInfo TSGIGraphicClass;
extern const TGraphicClassInfo TPSDGraphicClass;
extern const TGraphicClassInfo TPPMGraphicClass;
extern const TGraphicClassInfo TAutodeskGraphicClass;
extern const TGraphicClassInfo TPCDGraphicClass;
extern const TGraphicClassInfo TCUTGraphicClass;
extern const TGraphicClassInfo TPSPGraphicClass;

// The registered foreign reader for an extension ("tga", ".TGA"); null when
// the registry gives none of this folder's classes.
std::unique_ptr<TGraphicExGraphic> CreateForeignGraphic(std::string_view Extension);
