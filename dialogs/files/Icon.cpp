/*
 * Exports the active picture as a single icon through four small renderings that serve both as the
 * previews on screen and as the source of the written icon. Showing the dialog flattens the
 * document, scales it once for each size and preselects a colour depth from the document's colour
 * count. Saving then takes the chosen rendering from previews_ without going back to the document,
 * so the rendering must have run before a save.
 */
#include "dialogs/files/Icon.h"

#include <QButtonGroup>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <filesystem>

#include "controls/FoncUtils.h"
#include "controls/FormTexts.h"
#include "controls/MyMsgDlg.h"
#include "document/model/LayeredDocument.h"
#include "document/view/MyGraphic.h"
#include "formats/BmpOE2.h"
#include "formats/IconImage.h"
#include "pixel/MainFormServices.h"
#include "pixel/StretchEx.h"
#include "platform/core/FoncUtils.h"
#include "platform/core/Texts.h"
#include "platform/ui/BitmapImage.h"

namespace {

QString U(const char* Text) { return QString::fromUtf8(Text); }

// Null when no services are installed or no image is active; the callers test for it and do
// nothing in that case.
TMyImageLayered* View() {
  TMainFormServices* s = MainFormServices();
  return s ? s->ActiveImage() : nullptr;
}

}  // namespace

// Only the last dot counts, and a leading one is kept: "/a/photo.v2.png" with ".ico" gives
// "photo.v2.ico", while ".hidden" gives ".hidden.ico". The cast to unsigned char keeps the bytes
// of UTF-8 letters, which could otherwise be negative and pass for control characters.
std::string ProposedExportName(const std::string& DocumentName, const std::string& Ext) {
  std::string base = std::filesystem::path(DocumentName).filename().string();
  const size_t dot = base.rfind('.');
  if (dot != std::string::npos && dot > 0) base.erase(dot);
  for (char& c : base)
    if (c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '_';
  // ".." has already lost its second dot above and arrives here as "."; like an empty name it
  // becomes "image".
  if (base.empty() || base == "." || base == "..") base = "image";
  return base + Ext;
}

TIconForm::TIconForm(QWidget* Owner) : TMainDialogForm(Owner) {
  setObjectName(QStringLiteral("IconForm"));
  caption_ = "Exportation en icône";
  setWindowTitle(U("Exportation en icône"));
  PlacementMode = dpModal;
  KeyHandling = true;
  int x = 12;
  auto* sizes = new QButtonGroup(this);
  for (int i = 0; i < 4; ++i) {
    const int s = Sizes[i];
    const QString n = QString::number(s);
    RB[i] = new QRadioButton(QStringLiteral("%1 x %1").arg(s), this);
    RB[i]->setObjectName(QStringLiteral("RB") + n);
    RB[i]->setGeometry(x, 84, 72, 20);
    sizes->addButton(RB[i], i);
    Panels[i] = new QFrame(this);
    Panels[i]->setObjectName(QStringLiteral("Panel") + n);
    Panels[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // Centres the panel in a 66-pixel square; the extra 2 leaves one pixel of frame on each side
    // of the image. For 16 the panel is 18 wide and shifted by (66 - 18) / 2 = 24, for 64 it fills
    // the square.
    Panels[i]->setGeometry(x + (66 - (s + 2)) / 2, 12 + (66 - (s + 2)) / 2, s + 2, s + 2);
    Images[i] = new QLabel(Panels[i]);
    Images[i]->setObjectName(QStringLiteral("Image") + n);
    Images[i]->setAlignment(Qt::AlignCenter);
    Images[i]->setGeometry(1, 1, s, s);
    x += 80;
  }
  RB[1]->setChecked(true);
  RGFormat = new QGroupBox(U(" Format d'export "), this);
  RGFormat->setObjectName(QStringLiteral("RGFormat"));
  RGFormat->setGeometry(12, 112, 316, 96);
  const char* formats[3] = {"16 couleurs (4 bits)", "256 couleurs (8 bits)", "16 millions de couleurs (24 bits)"};
  for (int i = 0; i < 3; ++i) {
    Formats[i] = new QRadioButton(U(formats[i]), RGFormat);
    Formats[i]->setObjectName(QStringLiteral("RGFormat%1").arg(i));
    Formats[i]->setGeometry(12, 22 + 22 * i, 290, 20);
  }
  Formats[2]->setChecked(true);
  BSauver = new QPushButton(U("Exporter"), this);
  BSauver->setObjectName(QStringLiteral("BSauver"));
  BSauver->setGeometry(152, 220, 84, 25);
  BAnnuler = new QPushButton(U("Fermer"), this);
  BAnnuler->setObjectName(QStringLiteral("BAnnuler"));
  BAnnuler->setGeometry(244, 220, 84, 25);
  setFixedSize(340, 256);
  OkButton = BSauver;
  CancelButton = BAnnuler;
  connect(BSauver, &QPushButton::clicked, this, [this] { BSauverClick(); });
  connect(BAnnuler, &QPushButton::clicked, this, [this] { close(); });
  // A group box's caption: plain (no trailing colon) and framed by blanks.
  const std::string group = FormatCaptionText(GetTrLblOutputFormat, 0);
  ApplyFormTexts({FormCaption(BSauver, GetTrBtnExport), FormCaption(BAnnuler, GetTrBtnCancel),
                  FormCaption(RGFormat, group), FormCaption(Formats[0], GetTrLbl4bits),
                  FormCaption(Formats[1], GetTrLbl8bits), FormCaption(Formats[2], GetTrLbl24bits)});
}

// The sizes share their index with RB, Panels, Images and previews_, so a change of order must be
// made in all of them.
int TIconForm::ChosenSize() const {
  for (int i = 0; i < 4; ++i)
    if (RB[i]->isChecked()) return Sizes[i];
  return 32;
}

int TIconForm::ChosenDepth() const {
  for (int i = 0; i < 3; ++i)
    if (Formats[i]->isChecked()) return i;
  return 2;
}

// Draws one size from d.Picture, which must already be flattened; RenderIconPreviews does that
// once for the four.
void TIconForm::RenderIconPreview(int Index) {
  TMyImageLayered* view = View();
  if (!view) return;
  TLayeredDocument& d = view->Document();
  const int size = Sizes[Index];
  int w = d.Picture.Width(), h = d.Picture.Height();
  if (w <= 0 || h <= 0) return;
  FitSizeInBox(w, h, size, size);
  TBitmap& out = previews_[Index];
  const TBitmap& background = d.Layers[0].Image;
  if (background.Transparent()) {
    // The key colour must survive: nearest pixels only.
    TBitmap source = background;
    // Smoothing would mix the key colour with its neighbours, and the mixed pixels would no longer
    // match the key. The source here is the background layer alone, not the flattened picture.
    ResizeBitmap(w, h, 0, source, out);
    out.SetTransparentColor(background.TransparentColor());
    out.SetTransparent(true);
  } else {
    TBitmap source = d.Picture;
    ResizeBitmap(w, h, 3, source, out);
    // The bitmap is reused from one rendering to the next, so the flag left by an earlier
    // transparent picture has to be cleared.
    out.SetTransparent(false);
  }
  Images[Index]->setPixmap(QPixmap::fromImage(BitmapToImage(out)));
}

void TIconForm::RenderIconPreviews() {
  TMyImageLayered* view = View();
  if (!view) return;
  view->Document().FlattenToPicture(false);
  for (int i = 0; i < 4; ++i) RenderIconPreview(i);
}

// Up to 16 colours selects 4 bits, 17 to 256 selects 8 bits; with more colours the format already
// checked stays.
void TIconForm::DialogShown() {
  RenderIconPreviews();
  TMyImageLayered* view = View();
  if (!view) return;
  const int colors = view->Document().ColorCount;
  if (colors <= 16) Formats[0]->setChecked(true);
  else if (colors <= 256) Formats[1]->setChecked(true);
}

bool TIconForm::BSauverClick() {
  TMyImageLayered* view = View();
  TMainFormServices* s = MainFormServices();
  if (!view || !s) return false;
  const std::string proposed = ProposedExportName(DocumentName, ".ico");
  std::string name;
  AskSaveSingleFormatFile(proposed, GetFltIconFile, SaveFolder, windowTitle().toStdString(), name);
  if (name.empty()) return false;
  // The same fallback as ChosenSize: index 1 is 32 pixels.
  int index = 1;
  for (int i = 0; i < 4; ++i)
    if (RB[i]->isChecked()) index = i;
  const int depth = ChosenDepth();
  // The name, size and depth are settled before the dialog closes. An error while converting or
  // writing is then shown by the main form's services, and the result is still true, since it only
  // tells that a name was chosen.
  CloseAccepted();
  try {
    const TIcon icon = GraphicToIconHandle(previews_[index], Sizes[index]);
    SaveIconToFile(name, icon, depth);
  } catch (const std::exception& e) {
    s->ShowErrorMessage(e.what());
  }
  return true;
}
