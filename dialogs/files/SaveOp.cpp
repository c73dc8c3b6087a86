// The save-options dialog and its JPEG size preview.
#include "platform/core/Texts.h"
#include "dialogs/files/SaveOp.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStackedWidget>

#include "controls/FoncUtils.h"
#include "controls/FormTexts.h"
#include "platform/core/TextFormat.h"
#include "document/model/LayeredDocument.h"
#include "document/view/MyGraphic.h"
#include "formats/ExifUtils.h"
#include "formats/TiffUtils.h"
#include "platform/graphics/JpegImage.h"

namespace {

// The French literals hold accented letters in UTF-8. Decoded with fromLatin1, as the ASCII object
// names are, "é" would come out as two wrong characters.
QString U(const char* Text) { return QString::fromUtf8(Text); }

// The dialog's built-in French texts.
constexpr const char* kPageTitles[6] = {"JPEG", "PNG", "GIF", "Targa", "TIFF", "ZRI"};
// "Compression : %d" with the bar's position, from the texts table.
QString CompressLabel(int Value) { return QString::fromStdString(FormatText(GetTrFmtCompress, Value)); }
// The %1 is filled by QString::arg in BApercuClick, whereas the compression label's %d goes
// through FormatText; the two placeholder styles are not interchangeable.
constexpr const char* kFileSizeFormat = "Taille du fichier : %1";
constexpr const char* kLowQuality = "Qualité inférieure";
constexpr const char* kHighQuality = "Qualité supérieure";

// Plain text format is forced so that a text containing markup characters is shown literally
// instead of being taken for rich text. The parent owns the label.
QLabel* NewLabel(QWidget* Parent, const char* Name, const QString& Text, QRect R) {
  auto* l = new QLabel(Text, Parent);
  l->setObjectName(QString::fromLatin1(Name));
  l->setTextFormat(Qt::PlainText);
  l->setGeometry(R);
  return l;
}

QCheckBox* NewCheck(QWidget* Parent, const char* Name, const QString& Text, QRect R) {
  auto* c = new QCheckBox(Text, Parent);
  c->setObjectName(QString::fromLatin1(Name));
  c->setGeometry(R);
  return c;
}

// The value is set to 90 before the caller can connect to valueChanged, so no signal reaches the
// caption label for it. The constructor therefore writes each bar's label once by hand after
// connecting.
QSlider* NewQualityBar(QWidget* Parent, const char* Name, QRect R) {
  auto* s = new QSlider(Qt::Horizontal, Parent);
  s->setObjectName(QString::fromLatin1(Name));
  s->setRange(10, 100);
  s->setPageStep(10);
  s->setTickInterval(5);
  s->setTickPosition(QSlider::TicksBelow);
  s->setValue(90);
  s->setGeometry(R);
  return s;
}

// Pages are appended, so the order of these calls fixes each page's index. ShowForFormat uses the
// format kind directly as that index: a new page must sit at the position of its TSaveOpKind
// value, and of its title in kPageTitles.
QWidget* NewPage(QStackedWidget* Pages, const char* Name) {
  auto* p = new QWidget(Pages);
  p->setObjectName(QString::fromLatin1(Name));
  Pages->addWidget(p);
  return p;
}

}  // namespace

// The order of the tests matters: alpha wins over everything, then true colour, and only then does
// the colour count decide. Without alpha or true colour, 2 colours give 1, 16 give 2 and 17 give
// 3.
int TiffImageKind(bool HasAlpha, bool TrueColor, int ColorCount) {
  if (HasAlpha) return 7;
  if (TrueColor) return 6;
  if (ColorCount <= 2) return 1;
  if (ColorCount > 16) return 3;
  return 2;
}

// The first entry is the one ShowForFormat selects. Only kind 6 offers JPEG, so only there can the
// quality bar of the TIFF page appear; kinds 2, 3 and 7 all fall to the single LZW entry.
std::vector<TTiffChoice> TiffCompressionChoices(int ImageKind) {
  switch (ImageKind) {
    case 1: return {{"RLE", tcPackBits}, {"CCITT FAX 4", tcCCITTGroup4}};
    case 6: return {{"LZW", tcLZW}, {"JPEG", tcJPEG}};
    default: return {{"LZW", tcLZW}};
  }
}

// Each of the first five items is one bit, and 31 is all of them together: 1 + 2 + 4 + 8 + 16. An
// index outside 0 to 4, negative ones included, also gives 31.
int PngFilterSetOfItem(int ItemIndex) {
  switch (ItemIndex) {
    case 0: return 1;
    case 1: return 2;
    case 2: return 4;
    case 3: return 8;
    case 4: return 16;
    default: return 31;
  }
}

// Builds all six pages once, with the French texts as defaults; ShowForFormat later picks one page
// and FitPage replaces the provisional heights set here. ApplyTranslatedTexts comes last because
// it needs every control to exist.
TSaveOpForm::TSaveOpForm(QWidget* Owner) : TMainDialogForm(Owner) {
  setObjectName(QStringLiteral("SaveOpForm"));
  resize(330, 260);
  PageControl = new QStackedWidget(this);
  PageControl->setObjectName(QStringLiteral("PageControl"));
  PageControl->setGeometry(8, 8, 314, 200);

  TshJpeg = NewPage(PageControl, "TshJpeg");
  LblN = NewLabel(TshJpeg, "LblN", QString(), QRect(8, 8, 200, 16));
  TBN = NewQualityBar(TshJpeg, "TBN", QRect(8, 26, 296, 30));
  Label1 = NewLabel(TshJpeg, "Label1", U(kLowQuality), QRect(8, 58, 140, 16));
  Label2 = NewLabel(TshJpeg, "Label2", U(kHighQuality), QRect(160, 58, 144, 16));
  Label2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  RBStandard = new QRadioButton(U("Format standard"), TshJpeg);
  RBStandard->setObjectName(QStringLiteral("RBStandard"));
  RBStandard->setGeometry(8, 82, 296, 20);
  // Both radio buttons have the page as parent, so Qt makes them exclusive: ticking one clears the
  // other, and the preview needs to read only RBProgressif.
  RBStandard->setChecked(true);
  RBProgressif = new QRadioButton(U("Format progressif"), TshJpeg);
  RBProgressif->setObjectName(QStringLiteral("RBProgressif"));
  RBProgressif->setGeometry(8, 104, 296, 20);
  CBGrayscale = NewCheck(TshJpeg, "CBGrayscale", U("Niveau de gris"), QRect(8, 130, 296, 20));
  CBExif = NewCheck(TshJpeg, "CBExif", U("Conserver les informations EXIF/IPTC"), QRect(8, 152, 296, 20));
  LblStatut = NewLabel(TshJpeg, "LblStatut", QString(), QRect(8, 176, 296, 16));
  QFont bold = LblStatut->font();
  bold.setBold(true);
  LblStatut->setFont(bold);
  connect(TBN, &QSlider::valueChanged, this,
          [this](int v) { LblN->setText(CompressLabel(v)); });
  LblN->setText(CompressLabel(TBN->value()));

  TshPng = NewPage(PageControl, "TshPng");
  CBEntrelacer = NewCheck(TshPng, "CBEntrelacer", U("Entrelacé"), QRect(8, 8, 296, 20));
  RBFiltres = new TRadioGroup(TshPng);
  RBFiltres->setObjectName(QStringLiteral("RBFiltres"));
  RBFiltres->setTitle(U(" Filtrage "));
  RBFiltres->SetColumns(2);
  // The position of an item is what PngFilterSetOfItem translates, so the order here, in the
  // translated list and in that switch must stay the same.
  RBFiltres->SetItems({U("Aucun"), U("Différence"), U("Haut"), U("Moyenne"), U("Paeth"), U("Automatique")});
  RBFiltres->setGeometry(8, 34, 296, 90);
  SetRadioGroupIndexSilently(RBFiltres, 0);

  TshGIF = NewPage(PageControl, "TshGIF");
  CBEntrelacer2 = NewCheck(TshGIF, "CBEntrelacer2", U("Entrelacé"), QRect(8, 8, 296, 20));
  CBPalette = NewCheck(TshGIF, "CBPalette", U("Palette optimisée"), QRect(8, 32, 296, 20));

  TshTarga = NewPage(PageControl, "TshTarga");
  CBTargaRLE = NewCheck(TshTarga, "CBTargaRLE", U("Compression"), QRect(8, 8, 296, 20));

  TshTIFF = NewPage(PageControl, "TshTIFF");
  CBCompressTiff = NewCheck(TshTIFF, "CBCompressTiff", U("Compression"), QRect(8, 8, 140, 20));
  CBCompressTiff->setChecked(true);
  CmbTiffList = new QComboBox(TshTIFF);
  CmbTiffList->setObjectName(QStringLiteral("CmbTiffList"));
  CmbTiffList->setGeometry(150, 6, 154, 24);
  LblN2 = NewLabel(TshTIFF, "LblN2", QString(), QRect(8, 40, 200, 16));
  TBN2 = NewQualityBar(TshTIFF, "TBN2", QRect(8, 58, 296, 30));
  Label4 = NewLabel(TshTIFF, "Label4", U(kLowQuality), QRect(8, 90, 140, 16));
  Label5 = NewLabel(TshTIFF, "Label5", U(kHighQuality), QRect(160, 90, 144, 16));
  Label5->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  connect(TBN2, &QSlider::valueChanged, this,
          [this](int v) { LblN2->setText(CompressLabel(v)); });
  LblN2->setText(CompressLabel(TBN2->value()));
  // This also fires when code changes the current item, not just the user, which is why
  // ShowForFormat blocks the list's signals while it refills it.
  connect(CmbTiffList, &QComboBox::currentIndexChanged, this, [this] { CmbTiffListChange(); });
  connect(CBCompressTiff, &QCheckBox::toggled, CmbTiffList, &QWidget::setEnabled);

  TshZRI = NewPage(PageControl, "TshZRI");
  CBCompressZRI = NewCheck(TshZRI, "CBCompressZRI", U("Compression"), QRect(8, 8, 296, 20));
  CBCompressZRI->setChecked(true);

  BApercu = new QPushButton(U("Aperçu"), this);
  BApercu->setObjectName(QStringLiteral("BApercu"));
  BOk = new QPushButton(U("Ok"), this);
  BOk->setObjectName(QStringLiteral("BOk"));
  BAnnuler = new QPushButton(U("Annuler"), this);
  BAnnuler->setObjectName(QStringLiteral("BAnnuler"));
  OkButton = BOk;
  CancelButton = BAnnuler;
  KeyHandling = true;
  connect(BOk, &QPushButton::clicked, this, [this] { CloseAccepted(); });
  connect(BAnnuler, &QPushButton::clicked, this, [this] { CloseClick(); });
  connect(BApercu, &QPushButton::clicked, this, [this] { BApercuClick(); });
  // Later showings change only whether this box is visible, not its tick.
  CBExif->setChecked(true);
  ApplyTranslatedTexts();
}

void TSaveOpForm::ApplyTranslatedTexts() {
  const bool applied = ApplyFormTexts({
      FormCaption(BOk, GetTrBtnOk), FormCaption(BAnnuler, GetTrBtnCancel), FormCaption(BApercu, GetTrBtnPreview),
      FormCaption(Label1, GetTrlLblCompressLow), FormCaption(Label4, GetTrlLblCompressLow),
      FormCaption(Label2, GetTrlLblCompressHigh), FormCaption(Label5, GetTrlLblCompressHigh),
      FormCaption(RBStandard, GetTrLblStandard), FormCaption(RBProgressif, GetTrLblProgressive),
      FormCaption(CBExif, GetTrLblPreserveExif), FormCaption(CBGrayscale, GetTrMnuGrayscale),
      FormCaption(CBEntrelacer, GetTrLblInterlaced), FormCaption(CBEntrelacer2, GetTrLblInterlaced),
      FormCaption(CBPalette, GetTrLblOptimizedPalette), FormCaption(CBTargaRLE, GetTrLblCompression),
      FormCaption(CBCompressTiff, GetTrLblCompression), FormCaption(CBCompressZRI, GetTrLblCompression),
  });
  // Without translated texts the French captions set by the constructor stay, the filter group's
  // included.
  if (!applied) return;
  // The filter group: its framed caption and its six items, the first
  // checked without running the click handler.
  SetFormText(FormCaption(RBFiltres, FormatCaptionText(GetTrLblFilterType, 0)));
  const QSignalBlocker block(RBFiltres);
  QStringList items;
  for (const std::string* t : {&GetTrLblNone, &GetTrLblSub, &GetTrLblUp, &GetTrLblAverage, &GetTrLblPaeth, &GetTrLblAuto})
    items << QString::fromStdString(*t);
  // The items go in before the index, which refers to the new list. The blocker lives until the
  // method returns, so it covers both calls.
  RBFiltres->SetItems(items);
  RBFiltres->SetItemIndex(0);
}

// Sizes page and window to end just below LastControl. QRect::bottom() is top + height - 1, hence
// the + 1. For LblStatut, at 176 and 16 high, the page is 191 + 1 + 28 = 220 high, the buttons
// start at 240 and the window is 278 high.
void TSaveOpForm::FitPage(QWidget* LastControl) {
  const int pageHeight = LastControl->geometry().bottom() + 1 + 28;
  PageControl->setGeometry(8, 8, 314, pageHeight);
  const int buttonsTop = PageControl->geometry().bottom() + 1 + 12;
  int x = 330 - 8;
  // Buttons are laid out from the right edge inwards, 84 pixels a slot: Cancel lands at 242, OK at
  // 158 and the preview button at 74. Outside the JPEG page the preview button is skipped before
  // it takes a slot.
  for (QPushButton* b : {BAnnuler, BOk, BApercu}) {
    if (b == BApercu && kind_ != sokJpeg) continue;
    x -= 84;
    b->setGeometry(x + 4, buttonsTop, 80, 26);
  }
  setFixedSize(330, buttonsTop + 26 + 12);
}

void TSaveOpForm::CmbTiffListChange() {
  const bool jpeg = CmbTiffList->currentData().toInt() == tcJPEG;
  for (QWidget* w : {static_cast<QWidget*>(LblN2), static_cast<QWidget*>(TBN2), static_cast<QWidget*>(Label4),
                     static_cast<QWidget*>(Label5)})
    w->setVisible(jpeg);
  // The window is refitted here only while the TIFF page is on screen; before a showing,
  // ShowForFormat does the fitting itself. With JPEG the page ends under Label4 and is 134 high,
  // otherwise under the list and 58 high.
  if (kind_ == sokTiff && isVisible()) FitPage(jpeg ? static_cast<QWidget*>(Label4) : CmbTiffList);
}

bool TSaveOpForm::ShowForFormat(int Kind) {
  // An unknown kind becomes JPEG, which also keeps the index into kPageTitles within its six
  // entries.
  kind_ = Kind < sokJpeg || Kind > sokLayered ? sokJpeg : Kind;
  setWindowTitle(QString::fromLatin1(kPageTitles[kind_]));
  PageControl->setCurrentIndex(kind_);
  BApercu->setVisible(kind_ == sokJpeg);
  PlacementMode = kind_ == sokJpeg ? dpOwnsImage : dpModal;
  QWidget* last = nullptr;
  switch (kind_) {
    case sokJpeg:
      // Removes the file size or progress text left by a preview in an earlier showing.
      LblStatut->clear();
      // Hiding the box is enough to leave the metadata out of the preview, whatever its tick,
      // because BApercuClick asks for visible and checked.
      CBExif->setVisible(Context.ExifOffered);
      last = LblStatut;
      break;
    // This page takes nothing from Context, so its controls are left as they are.
    case sokPng: last = RBFiltres; break;
    case sokGif:
      CBEntrelacer2->setChecked(Context.GifInterlaced);
      CBPalette->setChecked(Context.GifOptimizedPalette);
      last = CBPalette;
      break;
    case sokTarga:
      CBTargaRLE->setChecked(Context.TargaRle);
      last = CBTargaRLE;
      break;
    case sokTiff: {
      // Clearing and adding items moves the current index, and each move would call
      // CmbTiffListChange. The call after the switch does that work once, on the finished list.
      const QSignalBlocker block(CmbTiffList);
      CmbTiffList->clear();
      for (const TTiffChoice& c : TiffCompressionChoices(Context.TiffKind))
        CmbTiffList->addItem(QString::fromLatin1(c.Caption), c.Code);
      CmbTiffList->setCurrentIndex(0);
      // The checkbox drives the list through toggled, which is emitted only on a change, so the
      // state is also set directly here.
      CmbTiffList->setEnabled(CBCompressTiff->isChecked());
      last = Context.TiffKind == 6 ? static_cast<QWidget*>(Label4) : CmbTiffList;
      break;
    }
    case sokLayered:
      CBCompressZRI->setChecked(Context.LayeredCompressed);
      last = CBCompressZRI;
      break;
    default: break;
  }
  CmbTiffListChange();
  FitPage(last);
  ShowAndWait();
  // The memory may have restored other values over the shared options on
  // the way in; the shared options stand for these pages.
  return Accepted;
}

// The getters read the live controls, so they can still be asked after the dialog has hidden.
int TSaveOpForm::PngFilterSet() const { return PngFilterSetOfItem(RBFiltres->ItemIndex()); }
bool TSaveOpForm::InterlaceChecked() const { return CBEntrelacer->isChecked(); }
int TSaveOpForm::TiffCompression() const {
  return CBCompressTiff->isChecked() ? CmbTiffList->currentData().toInt() : 0;
}
int TSaveOpForm::JpegQuality() const { return TBN->value(); }
int TSaveOpForm::TiffJpegQuality() const { return TBN2->value(); }

// Flattens the document, encodes the result with the page's settings, decodes it again and puts it
// in the document's picture. Each click flattens anew, so the losses of successive previews do not
// add up. ShowPictureOnly stays set until EndPreview clears it.
int64_t TSaveOpForm::BApercuClick() {
  TMyImageLayered* image = Context.Image.data();
  if (!image) return -1;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  LblStatut->setText(QString::fromStdString(GetTrStaProcessing + "..."));
  // The work below blocks the event loop, so the text must be painted at once; setText alone would
  // only schedule it.
  LblStatut->repaint();
  int64_t size = -1;
  try {
    image->ShowPictureOnly = true;
    TLayeredDocument& doc = image->Document();
    doc.FlattenToPicture(false);
    TJPEGImage jpeg;
    jpeg.Grayscale = CBGrayscale->isChecked();
    jpeg.Assign(doc.Picture);
    jpeg.CompressionQuality = TBN->value();
    jpeg.ProgressiveEncoding = RBProgressif->isChecked();
    // Encoded in memory: the size is that of the file the save would write,
    // and no temporary file is left anywhere.
    const std::vector<uint8_t> bytes = CBExif->isVisible() && CBExif->isChecked()
                                           ? JpegWithSourceMetadata(jpeg, Context.SourceFileName, Context.Comment)
                                           : jpeg.Encode();
    // The encoded bytes already carry the grey choice, so the flag is dropped before the same
    // object decodes them.
    jpeg.Grayscale = false;
    jpeg.LoadFromMemory(bytes.data(), bytes.size());
    // Kept metadata is counted too, since the size is taken from the complete byte vector.
    size = static_cast<int64_t>(bytes.size());
    doc.Picture.Assign(jpeg.Bitmap());
    doc.Picture.SetPixelFormat(TPixelFormat::pf24bit);
    image->Invalidate();
    LblStatut->setText(U(kFileSizeFormat).arg(QString::fromStdString(FormatByteSize(size, false))));
  } catch (const std::exception&) {
    // The status line keeps "Traitement en cours..." as the sign of failure.
  }
  // Reached after success and after a caught exception alike, so it pairs with the wait cursor set
  // at the start.
  QApplication::restoreOverrideCursor();
  return size;
}

// ShowPictureOnly doubles as the sign that a preview took place; without it there is nothing to
// undo. The image is held by a QPointer, which turns null if the document is destroyed while the
// dialog is open.
void TSaveOpForm::EndPreview() {
  TMyImageLayered* image = Context.Image.data();
  if (kind_ != sokJpeg || !image || !image->ShowPictureOnly) return;
  image->ShowPictureOnly = false;
  image->Invalidate();
}

// Ending the preview here, rather than in the button handlers, covers every way the dialog can
// hide.
void TSaveOpForm::hideEvent(QHideEvent* event) {
  EndPreview();
  TMainDialogForm::hideEvent(event);
}
