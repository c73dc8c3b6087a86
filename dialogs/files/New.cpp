// The new-image dialog.
#include "platform/core/Texts.h"
#include "dialogs/files/New.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "controls/ColorEditor.h"
#include "controls/FoncUtils.h"
#include "controls/FormTexts.h"
#include "pixel/MainFormServices.h"
#include "controls/MainImages.h"
#include "controls/MyMsgDlg.h"
#include "controls/Spin2.h"
#include "document/tools/Pattern.h"
#include "platform/core/Numbers.h"
#include "platform/graphics/Canvas.h"

namespace {

QString U(const char* Text) { return QString::fromUtf8(Text); }

constexpr const char* kPixelsWord = "pixels";
constexpr const char* kCustomSize = "<Personnalisé>";
constexpr const char* kTooLarge =
    "Cette taille d'image est trop grande : %1 x %2 pixels. Choisissez une taille plus petite.";

// Plain text keeps a translated caption from being read as rich text. An empty Name leaves the
// label without an object name.
QLabel* NewLabel(QWidget* Parent, const QString& Text, QRect R, const char* Name = "") {
  auto* l = new QLabel(Text, Parent);
  if (*Name) l->setObjectName(QString::fromLatin1(Name));
  l->setTextFormat(Qt::PlainText);
  l->setGeometry(R);
  return l;
}

QLineEdit* ReadOnlyEdit(QWidget* Parent, const char* Name, QRect R) {
  auto* e = new QLineEdit(Parent);
  e->setObjectName(QString::fromLatin1(Name));
  e->setReadOnly(true);
  e->setGeometry(R);
  return e;
}

TFloatSpinEdit* SizeEdit(QWidget* Parent, const char* Name, double Min, double Max, double Value, QRect R) {
  auto* e = new TFloatSpinEdit(Parent);
  e->setObjectName(QString::fromLatin1(Name));
  e->SetMinValue(Min);
  e->SetMaxValue(Max);
  e->SetIncrement(1);
  e->setMaxLength(7);
  e->SetValue(Value);
  e->setGeometry(R);
  return e;
}

double FieldValue(const TFloatSpinEdit* E) { return E->Value(); }

}  // namespace

// The list is tied to its users by position and by text: entry i is item i + 1 of LstTaille, item
// 0 being the custom size, and the constructor compares the captions to find their translations.
// Paper sizes are in centimetres, the others in pixels; the last number is the resolution in dots
// per inch.
const std::vector<TNewSizePreset>& NewSizePresets() {
  static const std::vector<TNewSizePreset> presets = {
      {"640 x 480", 640, 480, false, 72},
      {"800 x 600", 800, 600, false, 72},
      {"1024 x 768", 1024, 768, false, 72},
      {"1280 x 1024", 1280, 1024, false, 72},
      {"1600 x 1200", 1600, 1200, false, 72},
      {"A4 - Portrait", 21, 29.7, true, 200},
      {"A4 - Paysage", 29.7, 21, true, 200},
      {"B5 - Portrait", 18.2, 25.7, true, 200},
      {"B5 - Paysage", 25.7, 18.2, true, 200},
      {"Photo", 15, 10, true, 300},
      {"Photo numérique", 15, 11, true, 300},
      {"Carte postale", 14.8, 10.9, true, 300},
      {"Pochette CD - Face", 12, 12, true, 200},
      {"Pochette CD - Dos", 13.8, 11.8, true, 200},
      {"Pochette DVD", 27.3, 18.3, true, 200},
      {"DVD - NTSC (720x480)", 720, 480, false, 72},
      {"DVD - PAL/SECAM (720x576)", 720, 576, false, 72},
  };
  return presets;
}

// A unit other than centimetres or inches counts as pixels and ignores Dpi. The width of a
// portrait A4 at 200 dpi is 200 * 21 / 2.54 = 1653.5, rounded to 1654 pixels.
int NewUnitToPixels(double Value, int Unit, double Dpi) {
  double p = Value;
  if (Unit == nuCm) p = Dpi * Value / 2.54;
  else if (Unit == nuInches) p = Dpi * Value;
  return static_cast<int>(Round(p));
}

// The inverse of NewUnitToPixels, left unrounded: 800 pixels at 72 dpi are 28.222 cm. A resolution
// of zero or less returns the pixel count rather than dividing by it.
double NewPixelsToUnit(int Pixels, int Unit, double Dpi) {
  if (Dpi <= 0) return Pixels;
  if (Unit == nuCm) return Pixels / Dpi * 2.54;
  if (Unit == nuInches) return Pixels / Dpi;
  return Pixels;
}

// Counts three bytes per pixel, as in the 24-bit bitmap of RenderNewImage: 800 x 600 takes
// 1,440,000 bytes. The product is made in 64 bits because 60000 x 60000 x 3 does not fit in an
// int.
std::string NewImageMemoryText(int Width, int Height) {
  return FormatByteSize(int64_t(Width) * Height * 3, false);
}

// The plain fill comes first so that there is a background when the pattern cannot be read. A
// transparent request is filled with white and ignores both the colour and the pattern. The size
// is used as given; BOkClick has checked it against TBitmap::MaxPixels.
TBitmap RenderNewImage(const TNewImageRequest& Request) {
  TBitmap b(Request.Width, Request.Height, TPixelFormat::pf24bit);
  b.Canvas().Brush.Color = Request.Transparent ? 0xFFFFFF : Request.Background;
  b.Canvas().FillRect({0, 0, b.Width(), b.Height()});
  if (!Request.Transparent && !Request.PatternFile.empty()) {
    try {
      FillRectWithPatternFile(Request.PatternFile, b, {0, 0, b.Width(), b.Height()});
    } catch (const std::exception&) {
      // An unreadable pattern leaves the plain fill.
    }
  }
  return b;
}

TNewForm::TNewForm(QWidget* Owner) : TMainDialogForm(Owner) {
  setObjectName(QStringLiteral("NewForm"));
  setWindowTitle(U("Nouveau"));
  setFixedSize(420, 330);
  PlacementMode = dpModal;

  auto* size = new QGroupBox(U(" Nouvelle taille "), this);
  size->setObjectName(QStringLiteral("GroupBox1"));
  size->setGeometry(8, 8, 404, 112);
  QLabel* width = NewLabel(size, U("Largeur :"), QRect(10, 24, 70, 20));
  EdiL = SizeEdit(size, "EdiL", 0, 60000, 800, QRect(84, 22, 90, 22));
  QLabel* height = NewLabel(size, U("Hauteur :"), QRect(10, 52, 70, 20));
  EdiH = SizeEdit(size, "EdiH", 0, 60000, 600, QRect(84, 50, 90, 22));
  CmbUnit = new QComboBox(size);
  CmbUnit->setObjectName(QStringLiteral("CmbUnit"));
  CmbUnit->addItems({U("pixels"), U("cm"), U("pouces")});
  CmbUnit->setGeometry(184, 36, 90, 24);
  QLabel* resolution = NewLabel(size, U("Résolution :"), QRect(10, 82, 70, 20), "LblRes");
  EdiRes = SizeEdit(size, "EdiRes", 10, 20000, 72, QRect(84, 80, 90, 22));
  CmbRes = new QComboBox(size);
  CmbRes->setObjectName(QStringLiteral("CmbRes"));
  CmbRes->addItems({U("pixels/pouces"), U("pixels/cm")});
  CmbRes->setGeometry(184, 79, 110, 24);

  QLabel* sizeList = NewLabel(this, U("Taille prédéfinie :"), QRect(16, 130, 110, 20), "Label4");
  LstTaille = new QComboBox(this);
  LstTaille->setObjectName(QStringLiteral("LstTaille"));
  LstTaille->addItem(U(kCustomSize));
  // Only bare pixel sizes get the unit word: "640 x 480" becomes "640 x 480 pixels", while paper
  // sizes and captions that already carry their size in brackets stay as they are.
  for (const TNewSizePreset& p : NewSizePresets())
    LstTaille->addItem(p.Paper || QString::fromUtf8(p.Caption).contains(QLatin1Char('('))
                           ? U(p.Caption)
                           : U(p.Caption) + QLatin1Char(' ') + U(kPixelsWord));
  LstTaille->setGeometry(130, 128, 282, 24);

  Label3 = NewLabel(this, U("Fond :"), QRect(16, 164, 110, 20), "Label3");
  ColorEdit = new TColorEdit(this);
  ColorEdit->setObjectName(QStringLiteral("ColorEdit"));
  ColorEdit->SetColor(0xFFFFFF);
  ColorEdit->setGeometry(130, 162, 90, 22);
  CBMotif = new QCheckBox(U("Motif de fond :"), this);
  CBMotif->setObjectName(QStringLiteral("CBMotif"));
  CBMotif->setGeometry(16, 192, 112, 20);
  EdiMotif = new QLineEdit(this);
  EdiMotif->setObjectName(QStringLiteral("EdiMotif"));
  EdiMotif->setReadOnly(true);
  EdiMotif->setGeometry(130, 190, 254, 22);
  SBMotif = new QToolButton(this);
  SBMotif->setObjectName(QStringLiteral("SBMotif"));
  SBMotif->setText(QStringLiteral("..."));
  SetBrowseFileGlyph(SBMotif);
  SBMotif->setGeometry(388, 190, 24, 22);
  CBTransp = new QCheckBox(U("Transparence automatique"), this);
  CBTransp->setObjectName(QStringLiteral("CBTransp"));
  CBTransp->setGeometry(16, 220, 300, 20);

  auto* old = new QGroupBox(U(" Taille en pixels / Mémoire "), this);
  old->setObjectName(QStringLiteral("_GBOld"));
  old->setEnabled(false);
  old->setGeometry(8, 246, 300, 76);
  _GBOld = old;
  QLabel* oldWidth = NewLabel(old, U("Largeur :"), QRect(8, 22, 60, 20));
  EdiLargeur = ReadOnlyEdit(old, "EdiLargeur", QRect(70, 20, 70, 22));
  QLabel* oldHeight = NewLabel(old, U("Hauteur :"), QRect(150, 22, 60, 20));
  EdiHauteur = ReadOnlyEdit(old, "EdiHauteur", QRect(214, 20, 76, 22));
  QLabel* memory = NewLabel(old, U("Mémoire :"), QRect(8, 48, 60, 20));
  EdiMem = ReadOnlyEdit(old, "EdiMem", QRect(70, 46, 220, 22));

  BOk = new QPushButton(U("Ok"), this);
  BOk->setObjectName(QStringLiteral("BOk"));
  BOk->setGeometry(324, 256, 88, 26);
  BAnnuler = new QPushButton(U("Annuler"), this);
  BAnnuler->setObjectName(QStringLiteral("BAnnuler"));
  BAnnuler->setGeometry(324, 290, 88, 26);
  OkButton = BOk;
  CancelButton = BAnnuler;
  KeyHandling = true;

  // The signals are connected after the controls have been filled, because filling a combo box
  // already changes its index and the handlers read controls created further up. The calls at the
  // end of the constructor do the first update instead.
  connect(BOk, &QPushButton::clicked, this, [this] { BOkClick(); });
  connect(BAnnuler, &QPushButton::clicked, this, [this] { CloseClick(); });
  connect(EdiL, &TFloatSpinEdit::OnChange, this, [this] { FieldChanged(); });
  connect(EdiH, &TFloatSpinEdit::OnChange, this, [this] { FieldChanged(); });
  connect(EdiRes, &TFloatSpinEdit::OnChange, this, [this] { EdiResChange(); });
  connect(CmbUnit, &QComboBox::currentIndexChanged, this, [this] { CmbUnitChange(); });
  connect(CmbRes, &QComboBox::currentIndexChanged, this, [this] { CmbResChange(); });
  connect(LstTaille, &QComboBox::currentIndexChanged, this, [this] { LstTailleChange(); });
  connect(CBTransp, &QCheckBox::toggled, this, [this] { CBTranspClick(); });
  connect(CBMotif, &QCheckBox::toggled, this, [this] { CBMotifClick(); });
  connect(SBMotif, &QToolButton::clicked, this, [this] { SBMotifClick(); });
  // With a language library loaded the controls take its texts.
  const bool translated = ApplyFormTexts({
      FormCaption(BOk, GetTrBtnOk), FormCaption(BAnnuler, GetTrBtnCancel), FormCaption(width, GetTrLblWidth),
      FormCaption(height, GetTrLblHeight), FormCaption(oldWidth, GetTrLblWidth), FormCaption(oldHeight, GetTrLblHeight),
      FormCaption(memory, GetTrLblMemory), FormCaption(Label3, GetTrLblBkg), FormCaption(CBMotif, GetTrLblBkgPattern),
      FormCaption(resolution, GetTrLblResolution), FormCaption(CBTransp, GetTrMnuAutoTransparency),
  });
  if (translated) {
    // The title follows the menu entry that opens the dialog; an empty caption keeps the built-in
    // title.
    if (TMainFormServices* m = MainFormServices()) {
      const std::string caption = m->MenuItemCaption("MenuFichierNouveau");
      if (!caption.empty()) setWindowTitle(QString::fromStdString(caption));
    }
    SetFormText(FormCaption(size, FormatCaptionText(GetTrLblNewSize, 0)));
    SetFormText(FormCaption(old, FormatCaptionText(GetTrLblSizeMemory, 0)));
    SetFormText(FormCaption(sizeList, FormatCaptionText(GetTrLblSizeList, 2)));
    // Relabelling the items and resetting CmbRes must not run the change handlers, which would
    // convert or replace the values in the fields.
    const QSignalBlocker blockUnit(CmbUnit), blockRes(CmbRes), blockList(LstTaille);
    const auto q = [](const std::string& t) { return QString::fromStdString(t); };
    CmbUnit->setItemText(0, q(GetTrLblPixels));
    CmbUnit->setItemText(1, q(GetTrLblCm));
    CmbUnit->setItemText(2, q(GetTrLblInches));
    CmbRes->setItemText(0, q(GetTrLblPixels + "/" + GetTrLblInch));
    CmbRes->setItemText(1, q(GetTrLblPixels + "/" + GetTrLblCm));
    CmbRes->setCurrentIndex(0);
    // The presets keep their sizes (by position); only the words change.
    LstTaille->setItemText(0, q(GetTrLblCustomSize));
    const std::vector<TNewSizePreset>& presets = NewSizePresets();
    for (size_t i = 0; i < presets.size(); ++i) {
      const std::string c = presets[i].Caption;
      std::string t = c;
      // The first five characters, such as "A4 - ", are kept and only the orientation is
      // translated. A caption matched by none of these tests, like the two DVD formats, stays
      // unchanged.
      if (c.rfind("A4 - ", 0) == 0 || c.rfind("B5 - ", 0) == 0)
        t = c.substr(0, 5) + (c.find("Portrait") != std::string::npos ? GetTrLblPortrait : GetTrLblLandscape);
      else if (c == "Photo") t = GetTrLblPhoto;
      else if (c == "Photo numérique") t = GetTrLblDigitalPhoto;
      else if (c == "Carte postale") t = GetTrLblPostcard;
      else if (c == "Pochette CD - Face") t = GetTrLblJacketCD1;
      else if (c == "Pochette CD - Dos") t = GetTrLblJacketCD2;
      else if (c == "Pochette DVD") t = GetTrLblJacketDVD;
      else if (!presets[i].Paper && c.find('(') == std::string::npos) t = c + " " + GetTrLblPixels;
      LstTaille->setItemText(static_cast<int>(i) + 1, q(t));
    }
  }
  // The number format, the enabled states and the pixel figures all depend on the values set
  // above, so they are brought up to date once here.
  ApplyUnitFormats();
  CBTranspClick();
  ShowPixelSize();
}

// The field holds pixels per inch or per centimetre according to resUnit_; the rest of the form
// computes in dots per inch. 100 pixels per centimetre give 254.
double TNewForm::ResolutionDpi() const {
  const double r = FieldValue(EdiRes);
  return resUnit_ == 1 ? r * 2.54 : r;
}

// The clamp gives a picture at least one pixel wide even when the field holds 0, and at most 60000
// whatever the unit and resolution make of it: 50 cm at 20000 dpi would be 393701.
int TNewForm::NewWidthPixels() const {
  return std::clamp(NewUnitToPixels(FieldNumber(EdiL), unit_, ResolutionDpi()), 1, 60000);
}

int TNewForm::NewHeightPixels() const {
  return std::clamp(NewUnitToPixels(FieldNumber(EdiH), unit_, ResolutionDpi()), 1, 60000);
}

// The pattern counts only while its check box is enabled, since turning transparency on disables
// the box but leaves it checked.
TNewImageRequest TNewForm::Request() const {
  TNewImageRequest r;
  r.Width = NewWidthPixels();
  r.Height = NewHeightPixels();
  r.Background = ColorEdit->Color();
  r.Transparent = CBTransp->isChecked();
  if (CBMotif->isEnabled() && CBMotif->isChecked()) r.PatternFile = EdiMotif->text().toStdString();
  r.Dpi = ResolutionDpi();
  return r;
}

// Pixels are shown whole, centimetres and inches with two decimals. That rounding is why
// SetFieldsSilently keeps the exact numbers beside the text.
void TNewForm::ApplyUnitFormats() {
  const QString f = unit_ == nuPixels ? QStringLiteral("0") : QStringLiteral("0.00");
  EdiL->SetFormat(f);
  EdiH->SetFormat(f);
}

// Writes both fields and remembers each exact value with the text it produced, for FieldNumber to
// recognise. The texts are read after the values are set, so they are the formatted ones.
// FieldChanged must not run from here, as it would put the preset list back on the custom size.
void TNewForm::SetFieldsSilently(double W, double H) {
  SetFloatSpinValueSilently(EdiL, W);
  SetFloatSpinValueSilently(EdiH, H);
  exactL_ = {W, EdiL->text()};
  exactH_ = {H, EdiH->text()};
}

// As long as the text is the one SetFieldsSilently left, the exact value is used; once the user
// edits it, the field's own value counts. 1000 pixels at 300 dpi are 3.3333 inches, shown as 3.33,
// which read back would give 999 pixels. Any edit other than EdiL is compared with the height, so
// only the two size fields may be passed.
double TNewForm::FieldNumber(const TFloatSpinEdit* Edit) const {
  const TExact& e = Edit == EdiL ? exactL_ : exactH_;
  if (!e.Text.isEmpty() && Edit->text() == e.Text) return e.Value;
  return Edit->Value();
}

// Fills the read-only figures from the fields and the current unit_ and resUnit_, which must
// therefore be up to date before the call.
void TNewForm::ShowPixelSize() {
  const int w = NewUnitToPixels(FieldNumber(EdiL), unit_, ResolutionDpi());
  const int h = NewUnitToPixels(FieldNumber(EdiH), unit_, ResolutionDpi());
  EdiLargeur->setText(QString::number(w));
  EdiHauteur->setText(QString::number(h));
  EdiMem->setText(QString::fromStdString(NewImageMemoryText(w, h)));
}

// A field emptied while typing keeps the last figures on display. Otherwise a size typed by hand
// is no longer a preset, so the list goes back to the custom entry, blocked so that
// LstTailleChange does not run.
void TNewForm::FieldChanged() {
  if (EdiL->text().isEmpty() || EdiH->text().isEmpty()) return;
  {
    const QSignalBlocker block(LstTaille);
    LstTaille->setCurrentIndex(0);
  }
  ShowPixelSize();
}

// Converts by way of pixels, so the picture keeps its size: 800 x 600 at 72 dpi becomes 28.22 x
// 21.17 cm. The pixels must be computed before unit_ changes, because the fields still hold
// numbers in the old unit.
void TNewForm::CmbUnitChange() {
  const double dpi = ResolutionDpi();
  const int w = NewUnitToPixels(FieldNumber(EdiL), unit_, dpi);
  const int h = NewUnitToPixels(FieldNumber(EdiH), unit_, dpi);
  unit_ = std::clamp(CmbUnit->currentIndex(), 0, 2);
  // The format comes before the values, since SetFieldsSilently remembers the text as displayed; a
  // later change of format would make that text differ and lose the exact value.
  ApplyUnitFormats();
  SetFieldsSilently(NewPixelsToUnit(w, unit_, dpi), NewPixelsToUnit(h, unit_, dpi));
  ShowPixelSize();
}

// Only the way the resolution is written changes: 72 pixels per inch become 72 / 2.54 = 28.35 per
// centimetre. The test for an unchanged unit prevents the number from being converted twice.
void TNewForm::CmbResChange() {
  const int next = CmbRes->currentIndex() == 1 ? 1 : 0;
  if (next == resUnit_) return;
  const double r = FieldValue(EdiRes);
  resUnit_ = next;
  SetFloatSpinValueSilently(EdiRes, next == 1 ? r / 2.54 : r * 2.54);
  ShowPixelSize();
}

// The resolution changes the pixel size only when the unit is centimetres or inches. The chosen
// preset stays selected, unlike after an edit of the width or height.
void TNewForm::EdiResChange() {
  if (EdiRes->text().isEmpty()) return;
  ShowPixelSize();
}

// The custom entry leaves the fields alone. A preset sets unit, resolution and size together:
// "Photo" is 15 x 10 cm at 300 dpi, hence 1772 x 1181 pixels, and shows as 5.91 x 3.94 when
// PrintUnit asks for inches.
void TNewForm::LstTailleChange() {
  const int index = LstTaille->currentIndex();
  if (index <= 0 || index > static_cast<int>(NewSizePresets().size())) return;
  const TNewSizePreset& p = NewSizePresets()[index - 1];
  // Without the blockers CmbUnitChange and CmbResChange would convert the old field values while
  // the preset is only half applied.
  const QSignalBlocker blockUnit(CmbUnit), blockRes(CmbRes);
  double w = p.Width, h = p.Height;
  if (p.Paper) {
    unit_ = PrintUnit == 1 ? nuInches : nuCm;
    if (unit_ == nuInches) w /= 2.54, h /= 2.54;
  } else {
    unit_ = nuPixels;
  }
  CmbUnit->setCurrentIndex(unit_);
  CmbRes->setCurrentIndex(0);
  // Presets give their resolution in dots per inch, so the unit is reset along with the combo box
  // before the number is written.
  resUnit_ = 0;
  SetFloatSpinValueSilently(EdiRes, p.Dpi);
  ApplyUnitFormats();
  SetFieldsSilently(w, h);
  ShowPixelSize();
}

// Sets all the enabled states from the two check boxes, and so also serves the constructor,
// CBMotifClick and DialogShown. Transparency disables the colour and the pattern without erasing
// them, and they return when it is unchecked.
void TNewForm::CBTranspClick() {
  const bool colour = !CBTransp->isChecked();
  ColorEdit->setEnabled(colour);
  Label3->setEnabled(colour);
  CBMotif->setEnabled(colour);
  const bool pattern = colour && CBMotif->isChecked();
  EdiMotif->setEnabled(pattern);
  SBMotif->setEnabled(pattern);
}

// Checking the box without a pattern asks for one at once. If none is chosen the box is unchecked
// again, with its signal blocked so that this handler does not run a second time; the pattern
// field and button are still disabled from before the click. A pattern already named is reused
// without asking.
void TNewForm::CBMotifClick() {
  if (CBMotif->isChecked() && EdiMotif->text().isEmpty()) {
    std::string name;
    if (OnSelectPattern) OnSelectPattern(name);
    else SelectPatternFile(name);
    if (name.empty()) {
      const QSignalBlocker block(CBMotif);
      CBMotif->setChecked(false);
      return;
    }
    EdiMotif->setText(QString::fromStdString(name));
  }
  CBTranspClick();
}

// The current name is handed to the selection, and an empty answer keeps it.
void TNewForm::SBMotifClick() {
  std::string name = EdiMotif->text().toStdString();
  if (OnSelectPattern) OnSelectPattern(name);
  else SelectPatternFile(name);
  if (!name.empty()) EdiMotif->setText(QString::fromStdString(name));
}

// Reads the units back from the combo boxes, then applies a selected preset anew, which also picks
// up a PrintUnit changed since the last time. With the custom entry the fields keep their
// contents. A pattern box checked without a file is cleared before the enabled states are set.
void TNewForm::DialogShown() {
  const QSignalBlocker block(CmbUnit);
  unit_ = std::clamp(CmbUnit->currentIndex(), 0, 2);
  resUnit_ = CmbRes->currentIndex() == 1 ? 1 : 0;
  ApplyUnitFormats();
  if (LstTaille->currentIndex() > 0) LstTailleChange();
  else ShowPixelSize();
  if (EdiMotif->text().isEmpty()) {
    const QSignalBlocker blockMotif(CBMotif);
    CBMotif->setChecked(false);
  }
  CBTranspClick();
}

void TNewForm::BOkClick() {
  // OnMessage, when set, takes the place of the message box for both refusals below.
  auto message = [this](const std::string& text) {
    if (OnMessage) OnMessage(text);
    else ShowMessageBox(text, MsgWarning, MsgBtnOk);
  };
  // An empty field is refused here because Request would still make a number of it and the clamp
  // would hide the omission.
  if (EdiL->text().isEmpty() || EdiH->text().isEmpty() || EdiRes->text().isEmpty()) {
    message(GetTrDldGlb1);
    return;
  }
  const TNewImageRequest r = Request();
  // The picture must be one the program can hold: refused here, with the
  // dialog still open, rather than by the allocator.
  if (int64_t(r.Width) * r.Height > TBitmap::MaxPixels) {
    message(U(kTooLarge).arg(r.Width).arg(r.Height).toStdString());
    return;
  }
  // The request was copied out of the controls beforehand, and the dialog is closed before
  // OnAccepted receives it.
  CloseAccepted();
  if (OnAccepted) OnAccepted(r);
}
