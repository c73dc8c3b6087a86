// The foreign formats' places in the registry (their extensions and
// descriptions, in the registry's order) and the Targa writer's place in
// the dispatcher.
#include <cctype>

#include "formats/BmpOE2.h"
#include "formats/FileRoutines.h"
#include "formats/foreign/AutodeskGraphic.h"
#include "formats/foreign/CUTGraphic.h"
#include "formats/foreign/ForeignFormats.h"
#include "formats/foreign/PCDGraphic.h"
#include "formats/foreign/PCXGraphic.h"
#include "formats/foreign/PPMGraphic.h"
#include "formats/foreign/PSDGraphic.h"
#include "formats/foreign/PSPGraphic.h"
#include "formats/foreign/RLAGraphic.h"
#include "formats/foreign/SGIGraphic.h"
#include "formats/foreign/TargaGraphic.h"
#include "formats/registry.h"

namespace {

// Signatures found in a file's first bytes. Targa and CUT files have none,
// and an RLA file's lies beyond the bytes the dispatcher looks at.
bool IsSgiContent(const uint8_t* Head, size_t Size) {
  // Six bytes are enough for every field tested here; the size check must come first because Head
  // may be shorter. The fields are big-endian: 01 DA gives 474, and 00 03 in bytes 4 and 5 gives
  // dimension 3.
  if (Size < 6) return false;
  const int dimension = Head[4] << 8 | Head[5];
  return (Head[0] << 8 | Head[1]) == 474 && (Head[3] == 1 || Head[3] == 2) && dimension >= 1 && dimension <= 3;
}

bool IsAutodeskContent(const uint8_t* Head, size_t Size) {
  // The signature is little-endian, so the file starts with bytes 19 91 in hexadecimal. This
  // repeats the test of TAutodeskGraphic::CanReadStream on a buffer and needs only 12 bytes; keep
  // the two in step.
  return Size >= 12 && (Head[0] | Head[1] << 8) == 0x9119 && Head[10] == 8 && Head[11] == 0;
}

bool IsPortableMapContent(const uint8_t* Head, size_t Size) {
  // Two characters alone would match too much text, so the byte after "P1" to "P6" must be white
  // space or the start of a comment. "P6" followed by a newline passes, "P65" does not.
  if (Size < 3 || Head[0] != 'P' || Head[1] < '1' || Head[1] > '6') return false;
  const uint8_t c = Head[2];
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '#';
}

bool IsPhotoshopContent(const uint8_t* Head, size_t Size) {
  // Bytes 4 and 5 are the big-endian version, and only version 1 is accepted.
  return Size >= 6 && Head[0] == '8' && Head[1] == 'B' && Head[2] == 'P' && Head[3] == 'S' && Head[4] == 0 &&
         Head[5] == 1;
}

bool IsPaintShopProContent(const uint8_t* Head, size_t Size) {
  static const char kSignature[] = "paint shop pro image file";
  // sizeof counts the terminating zero, so 25 bytes are needed and compared.
  if (Size < sizeof(kSignature) - 1) return false;
  // Only the file's bytes are folded to lower case, so kSignature itself must stay in lower case.
  for (size_t k = 0; k + 1 < sizeof(kSignature); ++k)
    if (std::tolower(Head[k]) != kSignature[k]) return false;
  return true;
}

}  // namespace

// A third argument is a content test. Classes given none, such as this one, supply no signature
// check of their own and depend on the extension.
const TGraphicClassInfo TTargaGraphicClass{"TTargaGraphic", &CreateGraphicOf<TTargaGraphic>};
const TGraphicClassInfo TPCXGraphicClass{"TPCXGraphic", &CreateGraphicOf<TPCXGraphic>};
const TGraphicClassInfo TRLAGraphicClass{"TRLAGraphic", &CreateGraphicOf<TRLAGraphic>};
const TGraphicClassInfo TSGIGraphicClass{"TSGIGraphic", &CreateGraphicOf<TSGIGraphic>, IsSgiContent};
const TGraphicClassInfo TPSDGraphicClass{"TPSDGraphic", &CreateGraphicOf<TPSDGraphic>, IsPhotoshopContent};
const TGraphicClassInfo TPPMGraphicClass{"TPPMGraphic", &CreateGraphicOf<TPPMGraphic>, IsPortableMapContent};
const TGraphicClassInfo TAutodeskGraphicClass{"TAutodeskGraphic", &CreateGraphicOf<TAutodeskGraphic>,
                                              IsAutodeskContent};
const TGraphicClassInfo TPCDGraphicClass{"TPCDGraphic", &CreateGraphicOf<TPCDGraphic>};
const TGraphicClassInfo TCUTGraphicClass{"TCUTGraphic", &CreateGraphicOf<TCUTGraphic>};
const TGraphicClassInfo TPSPGraphicClass{"TPSPGraphic", &CreateGraphicOf<TPSPGraphic>, IsPaintShopProContent};

namespace {

// Constructing these objects is what registers the formats. Objects in one source file are
// initialised from top to bottom, so moving a registration changes the registry's order. Empty
// braces mark a number that the extension does not have.
const TFormatRegistration TargaFormat(&TTargaGraphicClass, {{"win", 12, {}, ftRaster},
                                                            {"vst", {}, {}, ftRaster},
                                                            {"vda", {}, {}, ftRaster},
                                                            {"tga", {}, {}, ftRaster},
                                                            {"icb", {}, {}, ftRaster}});
const TFormatRegistration PCXFormat(&TPCXGraphicClass, {{"pcx", 21, {}, ftRaster},
                                                        {"pcc", {}, {}, ftRaster},
                                                        {"scr", {}, 22, ftRaster}});
const TFormatRegistration RLAFormat(&TRLAGraphicClass, {{"rpf", 23, {}, ftRaster}, {"rla", {}, {}, ftRaster}});
const TFormatRegistration SGIFormat(&TSGIGraphicClass, {{"sgi", 17, 18, ftRaster},
                                                        {"rgba", {}, 19, ftRaster},
                                                        {"rgb", {}, 18, ftRaster},
                                                        {"bw", {}, 20, ftRaster}});
const TFormatRegistration PSDFormat(&TPSDGraphicClass, {{"psd", 24, {}, ftRaster | ftLayered},
                                                        {"pdd", {}, {}, ftRaster | ftLayered}});
const TFormatRegistration PPMFormat(&TPPMGraphicClass, {{"ppm", 25, 26, ftRaster},
                                                        {"pgm", {}, 27, ftRaster},
                                                        {"pbm", {}, 28, ftRaster}});
const TFormatRegistration AutodeskFormat(&TAutodeskGraphicClass, {{"cel", 29, {}, ftRaster},
                                                                  {"pic", {}, {}, ftRaster}});
const TFormatRegistration PCDFormat(&TPCDGraphicClass, {{"pcd", 30, {}, ftRaster}});
const TFormatRegistration CUTFormat(&TCUTGraphicClass, {{"cut", 32, {}, ftRaster}});
const TFormatRegistration PSPFormat(&TPSPGraphicClass, {{"psp", 33, {}, ftRaster | ftVector},
                                                        {"tub", {}, {}, ftRaster | ftVector}});

// Saving as Targa: a copy of the picture, packed when the options say so.
std::unique_ptr<TPersistent> CreateTargaWriter(TBitmap&) { return std::make_unique<TTargaGraphic>(); }

// Graphic has to be the object made by CreateTargaWriter; the reference cast throws std::bad_cast
// for any other class. The picture must be assigned before WriteTarga, which writes what the
// graphic then holds.
void WriteTargaFile(TPersistent& Graphic, TBitmap& Image, TSaveTarget& Target) {
  auto& targa = dynamic_cast<TTargaGraphic&>(Graphic);
  targa.Assign(Image);
  targa.WriteTarga(Target.Stream, OptionsOE.TargaRle);
}

// Ties the three steps of saving together: the file name test, the creation of the graphic and the
// writing. The last two must agree on the class, since WriteTargaFile casts to it.
const TWriterRegistration TargaWriter(TWriterSlot::Targa, {IsTgaFileName, CreateTargaWriter, WriteTargaFile});

}  // namespace

std::unique_ptr<TGraphicExGraphic> CreateForeignGraphic(std::string_view Extension) {
  if (!Extension.empty() && Extension.front() == '.') Extension.remove_prefix(1);
  // An empty extension, or a lone dot, is answered here with null and never reaches the registry.
  const TGraphicClass cls = Extension.empty() ? nullptr : FileFormatList().GraphicClassOf(std::string(Extension));
  if (cls == nullptr) return nullptr;
  std::unique_ptr<TGraphic> graphic = cls->Create();
  // The registry may name a class that is not a TGraphicExGraphic. The cast then gives null,
  // graphic still owns the object and destroys it on return.
  if (auto* reader = dynamic_cast<TGraphicExGraphic*>(graphic.get())) {
    // Ownership moves only after the cast has succeeded; releasing earlier would leak an object of
    // another class.
    graphic.release();
    return std::unique_ptr<TGraphicExGraphic>(reader);
  }
  return nullptr;
}
