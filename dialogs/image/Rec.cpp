/*
 * Turns a typed size and one of nine anchors into a new canvas for the background, then shifts the
 * other layers by the same offset. The constructor builds and connects the controls; DialogShown
 * reloads the old size, unit, colour and pattern state from the current image at each showing.
 * Sizes leave the fields through NewWidthPixels and NewHeightPixels and return through ShowWidth
 * and ShowHeight, with UnitIndex as the unit the fields are written in. BOkClick checks the input,
 * closes the dialog, takes an undo step and calls BuildCanvas, whose PlacedRect then gives the
 * layers' offset.
 */
#include "dialogs/image/Rec.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <exception>

#include "controls/ColorEditor.h"
#include "controls/FoncUtils.h"
#include "controls/FormTexts.h"
#include "controls/MyMsgDlg.h"
#include "controls/Spin2.h"
#include "controls/MainImages.h"
#include "dialogs/image/ImageUnits.h"
#include "dialogs/image/OldSizeGroup.h"
#include "dialogs/image/PatternChoice.h"
#include "document/layerops/LayerOps.h"
#include "document/model/LayeredDocument.h"
#include "document/tools/Pattern.h"
#include "document/undo/Undo.h"
#include "document/view/MyGraphic.h"
#include "pixel/GeometryOps.h"
#include "pixel/MainFormServices.h"
#include "platform/core/TextFormat.h"
#include "platform/core/Texts.h"

namespace {


QString U(const char* Text) { return QString::fromUtf8(Text); }

// Null when the services or an active image are missing, so callers test the result before using
// it.
TLayeredDocument* Document() {
  TMainFormServices* s = MainFormServices();
  TMyImageLayered* view = s ? s->ActiveImage() : nullptr;
  return view ? &view->Document() : nullptr;
}

// Plain text format keeps Qt from reading angle brackets in a caption as rich text. Parent owns
// the label.
QLabel* Label(const char* Text, QWidget* Parent, int X, int Y, int W = 80) {
  auto* l = new QLabel(U(Text), Parent);
  l->setTextFormat(Qt::PlainText);
  l->setGeometry(X, Y, W, 17);
  return l;
}

}  // namespace

TRecadrerForm::TRecadrerForm(QWidget* Owner) : TPipetteForm(Owner) {
  setObjectName(QStringLiteral("RecadrerForm"));
  setWindowTitle(U("Taille de la zone de travail"));
  StorageFlags = dsfPosition;
  KeyHandling = true;

  OldSize = BuildOldSizeGroup(this, U(" Taille en pixels / Mémoire (Fond)  "));
  GBOld = OldSize.Box;
  EdiLargeur = OldSize.Width;
  EdiHauteur = OldSize.Height;
  EdiMem = OldSize.Memory;

  GBNew = new QGroupBox(U(" Nouvelle taille "), this);
  GBNew->setObjectName(QStringLiteral("GBNew"));
  GBNew->setGeometry(8, 92, 329, 200);
  // Both size fields take 0 to MaxImageSide whatever the unit is; BOkClick still passes the
  // converted pixels through ClampSide.
  auto spin = [this](const char* name, int x, int y) {
    auto* e = new TFloatSpinEdit(GBNew);
    e->setObjectName(QString::fromLatin1(name));
    e->SetMinValue(0);
    e->SetMaxValue(MaxImageSide);
    e->SetIncrement(1);
    e->setMaxLength(7);
    e->setGeometry(x, y, 80, 21);
    return e;
  };
  QLabel* newWidth = Label("Largeur :", GBNew, 12, 24, 70);
  EdiL = spin("EdiL", 86, 22);
  QLabel* newHeight = Label("Hauteur :", GBNew, 12, 52, 70);
  EdiH = spin("EdiH", 86, 50);
  CmbUnit = new QComboBox(GBNew);
  CmbUnit->setObjectName(QStringLiteral("CmbUnit"));
  FillUnitList(CmbUnit);
  CmbUnit->setGeometry(176, 36, 90, 22);
  Label6 = Label("Position :", GBNew, 12, 84, 70);
  Label6->setObjectName(QStringLiteral("Label6"));
  ToolBar = new QWidget(GBNew);
  ToolBar->setObjectName(QStringLiteral("ToolBar"));
  ToolBar->setGeometry(86, 84, 81, 81);
  // Cells run row by row: button 5 is column 2, row 1, at x 54 and y 27. The same index is what
  // TBClick stores as Anchor.
  for (int i = 0; i < 9; ++i) {
    auto* b = new QToolButton(ToolBar);
    b->setObjectName(QStringLiteral("TB%1").arg(i));
    b->setAutoRaise(true);
    b->setGeometry((i % 3) * 27, (i / 3) * 27, 27, 27);
    connect(b, &QToolButton::clicked, this, [this, i] { TBClick(i); });
    TB[size_t(i)] = b;
  }
  LblCouleur = Label("Fond :", GBNew, 180, 92, 60);
  LblCouleur->setObjectName(QStringLiteral("LblCouleur"));
  ColorEdit = new TColorEdit(GBNew);
  ColorEdit->setObjectName(QStringLiteral("ColorEdit"));
  ColorEdit->setGeometry(180, 110, 120, 22);
  ColorEdit->SetColor(clWhite);
  CBMotif = new QCheckBox(U("Motif de fond :"), GBNew);
  CBMotif->setObjectName(QStringLiteral("CBMotif"));
  CBMotif->setGeometry(12, 172, 120, 19);
  EdiMotif = new QLineEdit(GBNew);
  EdiMotif->setObjectName(QStringLiteral("EdiMotif"));
  EdiMotif->setGeometry(134, 170, 150, 21);
  SBMotif = new QToolButton(GBNew);
  SBMotif->setObjectName(QStringLiteral("SBMotif"));
  SBMotif->setText(QStringLiteral("..."));
  SetBrowseFileGlyph(SBMotif);
  SBMotif->setGeometry(288, 170, 23, 22);

  BOk = new QPushButton(U("Ok"), this);
  BOk->setObjectName(QStringLiteral("BOk"));
  BOk->setGeometry(176, 304, 75, 25);
  BAnnuler = new QPushButton(U("Annuler"), this);
  BAnnuler->setObjectName(QStringLiteral("BAnnuler"));
  BAnnuler->setGeometry(262, 304, 75, 25);
  OkButton = BOk;
  CancelButton = BAnnuler;
  resize(345, 345);
  const std::string newSize = FormatCaptionText(GetTrLblNewSize, 0);
  const std::string position = FormatCaptionText(GetTrLblPosition, 2);
  std::vector<TFormText> texts = OldSizeGroupTexts(OldSize);
  for (TFormText& t : UnitListTexts(CmbUnit)) texts.push_back(std::move(t));
  texts.insert(texts.end(), {
      FormCaption(BOk, GetTrBtnOk),
      FormCaption(BAnnuler, GetTrBtnCancel),
      FormCaption(GBNew, newSize),
      FormCaption(newWidth, GetTrLblWidth),
      FormCaption(newHeight, GetTrLblHeight),
      FormCaption(Label6, position),
      FormCaption(LblCouleur, GetTrLblBkg),
      FormCaption(CBMotif, GetTrLblBkgPattern),
  });
  ApplyFormTexts(texts);

  if (TMainFormServices* s = MainFormServices()) {
    // Setting 1 selects centimetres, 2 inches and any other value pixels. The list is not
    // connected yet, so CmbUnitChange does not run here.
    const int unit = s->ImageUnit();
    CmbUnit->setCurrentIndex(unit == 1 ? iuCm : unit == 2 ? iuInches : iuPixels);
  }
  // UnitIndex has to be set before SetFieldFormats, which picks the number format from it.
  UnitIndex = CmbUnit->currentIndex();
  SetFieldFormats();
  // Cell 4 is the middle one (column 1, row 1). The call also puts the first pictures on all nine
  // buttons.
  TBClick(4);

  connect(CmbUnit, &QComboBox::currentIndexChanged, this, [this] { CmbUnitChange(); });
  connect(EdiL, &TCustomSpinEdit::OnChange, this, [this] { EdiLChange(); });
  connect(EdiH, &TCustomSpinEdit::OnChange, this, [this] { EdiHChange(); });
  connect(CBMotif, &QCheckBox::clicked, this, [this] { CBMotifClick(); });
  connect(SBMotif, &QToolButton::clicked, this, [this] { SBMotifClick(); });
  connect(BOk, &QPushButton::clicked, this, [this] { BOkClick(); });
  connect(BAnnuler, &QPushButton::clicked, this, [this] { CloseClick(); });
}

// The document's horizontal resolution serves both directions; without a document 72 is used.
double TRecadrerForm::ResolutionDpi() const {
  const TLayeredDocument* d = Document();
  return UsableDpi(d ? d->ResolutionX : 72.0);
}

// Converts with UnitIndex, not with the list's current entry. CmbUnitChange depends on this to
// read a field still written in the previous unit.
int TRecadrerForm::NewWidthPixels() const { return UnitToPixels(EdiL->Value(), UnitIndex, OldWidth, ResolutionDpi()); }
int TRecadrerForm::NewHeightPixels() const {
  return UnitToPixels(EdiH->Value(), UnitIndex, OldHeight, ResolutionDpi());
}
// Inverse of NewWidthPixels: needs UnitIndex and OldWidth to be up to date. It uses the silent
// setter because it is also called while a change is being handled.
void TRecadrerForm::ShowWidth(int Pixels) {
  SetFloatSpinValueSilently(EdiL, PixelsToUnit(Pixels, UnitIndex, OldWidth, ResolutionDpi()));
}
void TRecadrerForm::ShowHeight(int Pixels) {
  SetFloatSpinValueSilently(EdiH, PixelsToUnit(Pixels, UnitIndex, OldHeight, ResolutionDpi()));
}

// Pixels are shown whole, the other units with two decimals. The blockers last until the method
// returns, so reformatting does not reach EdiLChange or EdiHChange.
void TRecadrerForm::SetFieldFormats() {
  const QString f = UnitIndex == iuPixels ? QStringLiteral("0") : QStringLiteral("0.00");
  const QSignalBlocker bl(EdiL), bh(EdiH);
  EdiL->SetFormat(f);
  EdiH->SetFormat(f);
}

void TRecadrerForm::ShowMemory(int W, int H) {
  ShowOldSizeMemory(OldSize, W, H);
}

// The clamp keeps Anchor within the nine cells. All the buttons are redrawn so that the previously
// chosen one loses its mark.
void TRecadrerForm::TBClick(int Tag) {
  Anchor = std::clamp(Tag, 0, 8);
  // The position grid's pictures: the chosen cell and the others.
  for (int i = 0; i < 9; ++i)
    SetButtonGlyph(i == Anchor ? MainImage::AnchorChosen : MainImage::AnchorOther, TB[size_t(i)]);
}

void TRecadrerForm::DialogShown() {
  TMainFormServices* s = MainFormServices();
  TBitmap* bg = s ? s->BackgroundBitmap() : nullptr;
  // Without a background the old size is 0 x 0, and the steps below still run.
  OldWidth = bg ? bg->Width() : 0;
  OldHeight = bg ? bg->Height() : 0;
  EdiLargeur->setText(QString::number(OldWidth));
  EdiHauteur->setText(QString::number(OldHeight));
  ShowMemory(OldWidth, OldHeight);
  // Unit, then format, then values: ShowWidth and ShowHeight convert with the unit and old size
  // set above them.
  UnitIndex = CmbUnit->currentIndex();
  SetFieldFormats();
  ShowWidth(OldWidth);
  ShowHeight(OldHeight);
  const bool keyed = bg && bg->Transparent();
  const bool alpha = s && s->ImageHasAlpha(true);
  const bool trueColour = s && s->IsTrueColor();
  if (trueColour && !keyed && !alpha) userColour_ = ColorEdit->Color();
  // Pixel (0, 0) exists only in a bitmap that is not empty; white stands in otherwise.
  const TColor pixel00 = bg && !bg->Empty() ? bg->GetPixelColor(0, 0) : clWhite;
  ColorEdit->SetColor(UncoveredAreaColor(keyed, keyed ? bg->TransparentColor() : clWhite, alpha, trueColour,
                                         pixel00, userColour_));
  // The colour can be edited only on a true colour image with neither key colour nor alpha.
  // ColorPicked respects both the read-only and the disabled state.
  ColorEdit->SetReadOnly(keyed || !trueColour);
  ColorEdit->setEnabled(!alpha);
  // A pattern has the same conditions as a free colour. The box may stay checked from an earlier
  // image while disabled, so the file field and its button need it both enabled and checked, the
  // test BOkClick repeats.
  CBMotif->setEnabled(trueColour && !keyed && !alpha);
  EdiMotif->setEnabled(CBMotif->isEnabled() && CBMotif->isChecked());
  SBMotif->setEnabled(EdiMotif->isEnabled());
}

// A colour clicked on the image is dropped when the background is transparent or the field is
// locked, so it cannot replace a colour imposed by the image.
void TRecadrerForm::ColorPicked(TColor Color) {
  const TLayeredDocument* d = Document();
  if (d && d->IsBackgroundTransparent()) return;
  if (ColorEdit->isEnabled() && !ColorEdit->ReadOnly()) ColorEdit->SetColor(Color);
}

void TRecadrerForm::CmbUnitChange() {
  // The pixels are read before UnitIndex changes, while the fields still hold the old unit. At 72
  // dpi, 2.54 cm gives 72 pixels, which come back as 1.00 inch.
  const int h = NewHeightPixels(), w = NewWidthPixels();
  UnitIndex = CmbUnit->currentIndex();
  SetFieldFormats();
  ShowHeight(h);
  ShowWidth(w);
}

void TRecadrerForm::EdiLChange() {
  // An empty field is normal while a number is being retyped; the last figures stay until there is
  // something to convert.
  if (EdiL->text().trimmed().isEmpty()) return;
  // The upper group's field now shows the coming width in pixels, useful when typing in another
  // unit. The height is left alone, as this dialog does not tie the two sides.
  EdiLargeur->setText(QString::number(NewWidthPixels()));
  ShowMemory(NewWidthPixels(), NewHeightPixels());
}

void TRecadrerForm::EdiHChange() {
  if (EdiH->text().trimmed().isEmpty()) return;
  EdiHauteur->setText(QString::number(NewHeightPixels()));
  ShowMemory(NewWidthPixels(), NewHeightPixels());
}

void TRecadrerForm::CBMotifClick() { PatternBoxClicked(CBMotif, EdiMotif, SBMotif); }

void TRecadrerForm::SBMotifClick() { PatternBrowseClicked(EdiMotif); }

// Reads the picture from OperationImage and writes the result to the background. The services and
// background are not tested here, so the caller must have checked that an image is open.
void TRecadrerForm::BuildCanvas(int NewWidth, int NewHeight, const TBitmap* Pattern, const TBitmap* PatternMask) {
  TMainFormServices* s = MainFormServices();
  TBitmap& bg = *s->BackgroundBitmap();
  TBitmap* before = s->OperationImage();
  // PlacedRect is filled by this call and tells where the old picture landed. The pattern's mask
  // is passed only along with a pattern and when it has content.
  ResizeCanvas24(*before, bg, NewWidth, NewHeight, ColorEdit->Color(), uint8_t(Anchor), Pattern,
                 Pattern && PatternMask && !PatternMask->Empty() ? PatternMask : nullptr, PlacedRect);
  // The alpha gets the same size and anchor as the background, so the two stay aligned. Its own
  // rectangle is dropped because PlacedRect already holds the position.
  if (!Pattern && s->ImageHasAlpha(false)) {
    TRect r;
    ResizeCanvasInPlace(*s->ActiveLayerAlpha(), NewWidth, NewHeight, clWhite, uint8_t(Anchor), r);
  }
}

// Everything that can refuse the input comes before CloseAccepted, so the user can correct it in
// the open dialog. False means that the document was not changed.
bool TRecadrerForm::BOkClick() {
  TMainFormServices* s = MainFormServices();
  if (!s || !Document()) return false;
  if (EdiL->text().trimmed().isEmpty() || EdiH->text().trimmed().isEmpty()) {
    s->DialogMessage(GetTrDldGlb1, MsgWarning, MsgBtnOk);
    return false;
  }
  const int newW = ClampSide(NewWidthPixels()), newH = ClampSide(NewHeightPixels());
  // An unchanged size closes the dialog without an undo step, whatever the anchor, colour or
  // pattern chosen.
  if (newW == OldWidth && newH == OldHeight) {
    close();
    return false;
  }
  if (!SizeWithinBitmapCap(newW, newH)) {
    s->DialogMessage(QString::fromUtf8(ImageTooLargeFormat).arg(newW).arg(newH).toStdString(), MsgWarning, MsgBtnOk);
    return false;
  }
  // The pattern is read before anything changes: an unreadable file keeps
  // the dialog open and the history as it is.
  TBitmap patternImage, patternMask;
  // The box must be enabled as well as checked, or a tick left from another image would apply a
  // pattern where none is allowed.
  const bool withPattern = CBMotif->isEnabled() && CBMotif->isChecked();
  if (withPattern) {
    const std::string name = EdiMotif->text().toStdString();
    const std::string file = ResolvePatternFile(name);
    // The tests run in order: the name must resolve to a file, the file must load, and the picture
    // must have pixels to tile.
    if (file.empty() || !LoadPatternImage(file, patternImage, patternMask) || patternImage.Empty()) {
      s->DialogMessage(FormatText(GetOeMsgErrorOpening, name), MsgError, MsgBtnOk);
      return false;
    }
  }
  CloseAccepted();
  s->BeginProgress(std::string(), true);
  bool changed = false;
  try {
    // If no undo step is obtained the document stays untouched. The flag is set before the work,
    // so a later exception still reports a change.
    if (s->PushToolUndo(1, Caption)) {
      changed = true;
      TUndoList* undo = s->ActiveUndoList();
      // The other layers move back by the item's offset, not from copies.
      if (undo && undo->Current()) undo->Current()->SubItems().Clear();
      BuildCanvas(newW, newH, withPattern ? &patternImage : nullptr, withPattern ? &patternMask : nullptr);
      if (undo && undo->Current()) {
        // The offset is known only once BuildCanvas has placed the background. Undo needs it
        // because the layer copies were cleared above. A background 100 wide centred on 140 starts
        // at 20, and the other layers shift by that 20 too.
        undo->Current()->SetParam(upOffsetX, PlacedRect.Left);
        undo->Current()->SetParam(upOffsetY, PlacedRect.Top);
      }
      OffsetAllLayers(PlacedRect.Left, PlacedRect.Top, true);
      s->ResetDocumentState();
      s->EndOperation();
    }
  } catch (const std::exception& e) {
    // The failure path makes the same closing calls as the normal one, so the operation is not
    // left open before the message shows.
    s->ResetDocumentState();
    s->EndOperation();
    s->ShowErrorMessage(e.what());
  }
  // Outside the try block, so the progress begun above ends after success and failure alike.
  s->EndProgress();
  s->UpdateCommandStates();
  return changed;
}
