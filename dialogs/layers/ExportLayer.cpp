/*
 * Writes the current layer's colour plane and mask to a file in one of four formats. BOkClick
 * proposes a name, asks for the target, closes the form and calls ExportToFile, which fetches the
 * bitmaps and passes them to ExportLayerToFile. That picks a writer, and each writer makes 24-bit
 * copies and joins the mask in the way its format allows. Failures travel as exceptions up to
 * ExportToFile, which ends the progress display and shows the message.
 */
#include "dialogs/layers/ExportLayer.h"

#include <QPushButton>

#include <algorithm>
#include <cstring>
#include <exception>
#include <stdexcept>

#include "controls/FoncUtils.h"
#include "controls/FormTexts.h"
#include "controls/MyMsgDlg.h"
#include "document/layerops/LayerOps.h"
#include "document/model/LayeredDocument.h"
#include "formats/BitmapConversions.h"
#include "formats/BmpOE2.h"
#include "formats/GifImage.h"
#include "formats/TiffUtils.h"
#include "formats/pngimage.h"
#include "pixel/Bitmap32.h"
#include "pixel/MainFormServices.h"
#include "platform/core/FailureText.h"
#include "platform/core/Stream.h"
#include "platform/core/TextFormat.h"
#include "platform/core/Texts.h"
#include "platform/graphics/Bitmap.h"

namespace {

// Indexed by the elf constants, so the order must match them and the items of RGFormat. The first
// three letters also serve as the extension, which makes "TIFF" give "tif".
const char* const FormatNames[] = {"PNG", "TIFF", "BMP", "GIF"};

// A mask whose size differs from the colour plane counts as absent, and the layer is then written
// opaque.
bool HasMask(const TBitmap* Mask, const TBitmap& Color) {
  return Mask && !Mask->Empty() && Mask->Width() == Color.Width() && Mask->Height() == Color.Height();
}

// Works on a copy, so the layer keeps its own pixel format and transparency setting.
TBitmap Colour24(const TBitmap& Color) {
  TBitmap c(Color);
  c.SetTransparent(false);
  if (c.PixelFormat() != TPixelFormat::pf24bit) c.SetPixelFormat(TPixelFormat::pf24bit);
  return c;
}

TBitmap Mask24(const TBitmap& Mask) {
  TBitmap m(Mask);
  if (m.PixelFormat() != TPixelFormat::pf24bit) m.SetPixelFormat(TPixelFormat::pf24bit);
  return m;
}

// Stores the lowest byte first, as BMP headers need, whatever the machine's byte order: 108
// becomes 6C 00 00 00.
void Put32(uint8_t* P, uint32_t V) {
  for (int i = 0; i < 4; ++i) P[i] = uint8_t(V >> (8 * i));
}

// Our BMP writer gives a 32-bit bitmap the plain 40-byte header, whose
// fourth byte most readers take for padding; the same file with a
// version-4 header and an alpha mask makes them keep the alpha.
std::vector<uint8_t> WithAlphaHeader(const std::vector<uint8_t>& Plain) {
  // The file header takes 14 bytes and the information header grows from 40 to 108, so pixels move
  // from offset 54 to 122. A 2 x 2 bitmap of 32 bits goes from 70 bytes to 138.
  constexpr size_t file = 14, info = 40, v4 = 108;
  if (Plain.size() < file + info) throw std::runtime_error("short bitmap");
  const uint32_t offBits = uint32_t(Plain[10]) | uint32_t(Plain[11]) << 8 | uint32_t(Plain[12]) << 16 |
                           uint32_t(Plain[13]) << 24;
  // The pixels must follow the 40-byte header directly; a colour table or masks in between would
  // end up inside the larger header or among the pixels.
  if (offBits != file + info || offBits > Plain.size()) throw std::runtime_error("unexpected bitmap header");
  // The header fields added by version 4 start as zero, and those that matter are filled in below.
  std::vector<uint8_t> out(file + v4, 0);
  std::memcpy(out.data(), Plain.data(), file + info);
  out.insert(out.end(), Plain.begin() + offBits, Plain.end());
  // Total size and pixel offset both change with the longer header; readers find the pixels by the
  // second.
  Put32(out.data() + 2, uint32_t(out.size()));
  Put32(out.data() + 10, uint32_t(file + v4));
  uint8_t* h = out.data() + file;
  Put32(h, uint32_t(v4));
  Put32(h + 16, 3);  // BI_BITFIELDS
  // Masks for red, green, blue and alpha, in that order. The pixel bytes lie as B, G, R, A, which
  // read as one little-endian number puts alpha in the top byte.
  Put32(h + 40, 0x00FF0000);
  Put32(h + 44, 0x0000FF00);
  Put32(h + 48, 0x000000FF);
  Put32(h + 52, 0xFF000000);
  // With this colour space readers ignore the endpoint and gamma fields, so those can stay zero.
  Put32(h + 56, 0x73524742);  // LCS_sRGB
  return out;
}

void ExportPng(const TBitmap& Color, const TBitmap* Mask, const std::string& FileName) {
  TPNGObject png;
  const TBitmap c = Colour24(Color);
  if (HasMask(Mask, Color))
    MaskedBitmapToPngObject(c, Mask24(*Mask), png, false);
  else
    png.Assign(c);
  png.FilterSet = PngFilterBit(TPngFilter::None);
  png.SaveToFile(FileName);
}

void ExportTiff(const TBitmap& Color, const TBitmap* Mask, const std::string& FileName) {
  TTiffImage tiff;
  const TBitmap c = Colour24(Color);
  if (HasMask(Mask, Color)) {
    TBitmap merged;
    MergeColorAndMaskToBitmap32(c, Mask24(*Mask), merged);
    tiff.Assign(merged);
  } else {
    tiff.Assign(c);
  }
  tiff.SaveToFile(FileName);
}

// An opaque layer is saved directly as 24-bit. One with a mask is first written to memory, so the
// header is replaced, or refused by an exception, before SaveFileSafely is called.
void ExportBmp(const TBitmap& Color, const TBitmap* Mask, const std::string& FileName) {
  const TBitmap c = Colour24(Color);
  if (!HasMask(Mask, Color)) {
    c.SaveToFile(FileName);
    return;
  }
  TBitmap merged;
  MergeColorAndMaskToBitmap32(c, Mask24(*Mask), merged);
  TMemoryStream plain;
  merged.SaveToStream(plain);
  const std::vector<uint8_t> bytes = WithAlphaHeader(plain.Bytes());
  SaveFileSafely(FileName, [&bytes](TStream& s) { s.WriteBuffer(bytes.data(), int64_t(bytes.size())); });
}

// GIF has no partial transparency, so a masked layer is reduced to 256 colours with a key colour
// before it reaches the GIF object.
void ExportGif(const TBitmap& Color, const TBitmap* Mask, const std::string& FileName) {
  TGIFImage gif;
  const TBitmap c = Colour24(Color);
  if (HasMask(Mask, Color)) {
    TBitmap reduced;
    MaskedBitmapToTransparent256(c, Mask24(*Mask), reduced, true, 0);
    // The key colour stands for the transparent pixels; the frame's entry
    // of that colour becomes its transparent index.
    BitmapToTransparentGif(reduced, gif, false, 0);
    SetGifFrameTransparentColor(gif, 0, KeyColor);
  } else {
    // Set ahead of Assign, which receives a 24-bit picture that has to be reduced to a palette.
    gif.ReductionMode = TReductionMode::Octree;
    gif.DitherKind = TDitherKind::FloydSteinberg;
    gif.Assign(c);
  }
  gif.SaveToFile(FileName);
}

}  // namespace

std::string ExportLayerExtension(int Format) {
  // An unknown number falls back to PNG, which keeps the index inside FormatNames and agrees with
  // the default case of ExportLayerToFile.
  if (Format < elfPng || Format > elfGif) Format = elfPng;
  std::string ext(FormatNames[Format], 3);
  // Plain ASCII arithmetic, correct only for capitals A to Z, so a format name with a digit in its
  // first three characters would come out wrong.
  for (char& ch : ext) ch = char(ch - 'A' + 'a');
  return ext;
}

// The steps depend on their order. With "png", "..a/b.psd" becomes "..a_b.psd", then "a_b.psd",
// then "a_b" and at last "a_b.png".
std::string ExportLayerFileName(const std::string& LayerName, const std::string& Ext) {
  std::string name = LayerName;
  // The cast matters where char is signed: bytes of accented UTF-8 letters would be negative,
  // hence below 0x20, and turn into "_".
  for (char& ch : name)
    if (ch == '/' || static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) ch = '_';
  const size_t dots = name.find_first_not_of('.');
  name.erase(0, dots == std::string::npos ? name.size() : dots);
  if (name.empty()) name = "_";
  // Leading dots are gone by now, so a dot found here has at least one character before it and the
  // base name cannot become empty. Only the last part goes: "Fond 1.5" gives "Fond 1".
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos) name.erase(dot);
  return name + "." + Ext;
}

void ExportLayerToFile(int Format, const TBitmap& Color, const TBitmap* Mask, const std::string& FileName) {
  // Raised before a writer is chosen, so an existing file is left alone.
  if (Color.Empty()) throw std::runtime_error("empty layer");
  switch (Format) {
    case elfTiff: ExportTiff(Color, Mask, FileName); break;
    case elfBmp: ExportBmp(Color, Mask, FileName); break;
    case elfGif: ExportGif(Color, Mask, FileName); break;
    default: ExportPng(Color, Mask, FileName); break;
  }
}

TExportLayerForm::TExportLayerForm(QWidget* Owner) : TMainDialogForm(Owner) {
  setObjectName(QStringLiteral("ExportLayerForm"));
  setWindowTitle(QStringLiteral("Exporter le calque"));
  PlacementMode = dpModal;
  KeyHandling = true;
  setFixedSize(226, 176);
  RGFormat = new TRadioGroup(this);
  RGFormat->setObjectName(QStringLiteral("RGFormat"));
  RGFormat->setTitle(QString::fromUtf8(" Format d'export "));
  RGFormat->setGeometry(10, 8, 206, 122);
  RGFormat->SetItems({QStringLiteral("PNG"), QStringLiteral("TIFF"), QStringLiteral("BMP"), QStringLiteral("GIF")});
  RGFormat->SetItemIndex(elfPng);
  BOk = new QPushButton(QStringLiteral("Exporter"), this);
  BOk->setObjectName(QStringLiteral("BOk"));
  BOk->setGeometry(56, 140, 75, 25);
  BOk->setDefault(true);
  BAnnuler = new QPushButton(QStringLiteral("Annuler"), this);
  BAnnuler->setObjectName(QStringLiteral("BAnnuler"));
  BAnnuler->setGeometry(140, 140, 75, 25);
  // Without the main form's services, or with an empty menu caption, the title set above stays.
  TMainFormServices* s = MainFormServices();
  const std::string caption = s ? s->MenuItemCaption("MenuCalqueExporter") : std::string();
  // A group box's caption: plain (no trailing colon) and framed by blanks.
  const std::string group = FormatCaptionText(GetTrLblOutputFormat, 0);
  std::vector<TFormText> texts{FormCaption(BOk, GetTrBtnExport), FormCaption(BAnnuler, GetTrBtnCancel),
                               FormCaption(RGFormat, group)};
  if (!caption.empty()) texts.push_back(FormCaption(this, caption));
  ApplyFormTexts(texts);
  OkButton = BOk;
  CancelButton = BAnnuler;
  connect(BOk, &QPushButton::clicked, this, [this] { BOkClick(); });
  connect(BAnnuler, &QPushButton::clicked, this, [this] { CloseClick(); });
}

void TExportLayerForm::BOkClick() {
  const TLayeredDocument* d = ActiveDocument();
  const TLayerItem* layer = d ? d->CurrentLayer() : nullptr;
  if (!layer) return;
  // With no item selected the index is -1, which is taken as 0, PNG; ExportToFile applies the same
  // rule.
  const int format = std::max(RGFormat->ItemIndex(), 0);
  const std::string proposed = ExportLayerFileName(layer->GetDisplayName(), ExportLayerExtension(format));
  std::string chosen;
  AskSaveSingleFormatFile(proposed, FormatNames[format], Folder, windowTitle().toStdString(), chosen);
  // A cancelled save dialog leaves this one open as it was.
  if (chosen.empty()) return;
  FileName = chosen;
  // The form closes before the writing starts, but ExportToFile still reads FileName and RGFormat,
  // so the object must outlive its closing.
  CloseAccepted();
  ExportToFile();
}

bool TExportLayerForm::ExportToFile() {
  TMainFormServices* s = MainFormServices();
  const TBitmap* colour = s ? s->ActiveLayerBitmap() : nullptr;
  if (!s || !colour) return false;
  // A layer without alpha passes a null mask, which the writers take as opaque.
  const TBitmap* mask = s->LayerHasAlpha() ? s->ActiveLayerAlpha() : nullptr;
  s->BeginProgress(std::string(), true);
  try {
    ExportLayerToFile(std::max(RGFormat->ItemIndex(), 0), *colour, mask, FileName);
  } catch (...) {
    // Progress ends before the message box opens, and every path after BeginProgress ends it once.
    // The reason is read inside the handler, where current_exception still holds the failure.
    s->EndProgress();
    s->DialogMessage(SaveErrorMessage(FileName, FailureReason(std::current_exception())), MsgError, MsgBtnOk);
    return false;
  }
  s->EndProgress();
  return true;
}
