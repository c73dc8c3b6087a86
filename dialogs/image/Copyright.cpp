/*
 * Stamps one line of text in a band on the active document's background layer; the band arithmetic
 * and the macro replacement are free functions that touch no widget. The stamp's options live in
 * the dialog's controls: the handlers keep them consistent and refresh a small sample, and the
 * stamp later takes its font back from that sample. OK closes the form and calls Apply, which
 * pushes the undo step, lets DrawCaption write into the background bitmap, then moves the other
 * layers by the BandOffset that DrawCaption has just set. Edit > Repeat enters at Apply too, so
 * the checks on the document are made there.
 */
#include "dialogs/image/Copyright.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QToolButton>
#include <exception>
#include <filesystem>

#include "controls/ColorEditor.h"
#include "controls/FoncUtils.h"
#include "controls/FontCombo.h"
#include "controls/FormTexts.h"
#include "controls/MyMsgDlg.h"
#include "controls/Spin2.h"
#include "document/layerops/LayerOps.h"
#include "document/model/LayeredDocument.h"
#include "document/undo/Undo.h"
#include "document/view/MyGraphic.h"
#include "pixel/MainFormServices.h"
#include "pixel/Pixel24.h"
#include "pixel/PixelFilters.h"
#include "platform/core/Texts.h"
#include "platform/graphics/Bitmap.h"
#include "platform/ui/ControlUtils.h"
#include "platform/ui/TextMask.h"

namespace caption_rules {

// The rectangle is in the coordinates of the finished bitmap, not of the old one. With Height 100
// and TextHeight 14 the band is 16 high: outside at the top gives NewHeight 116, ContentY 16 and
// rows 0 to 15, outside at the bottom gives NewHeight 116, ContentY 0 and rows 100 to 115.
TCaptionGeometry Geometry(int Width, int Height, int TextHeight, TBandPosition Position, bool Outside) {
  TCaptionGeometry g;
  const int band = TextHeight + 2;
  // The flag is corrected before anything is derived from it, so a centred band leaves both the
  // height and the content where they were.
  Outside = Outside && Position != BandCenter;
  g.NewHeight = Outside ? Height + band : Height;
  g.ContentY = Outside && Position == BandTop ? band : 0;
  g.BandOffset = g.ContentY;
  TRect r{0, 0, Width, g.NewHeight};
  switch (Position) {
    case BandTop: r.Bottom = r.Top + band; break;
    case BandBottom: r.Top = r.Bottom - band; break;
    case BandCenter:
      // No extra two rows here: with a height of 100 and a text height of 14 the band runs from
      // (100 - 14) / 2 = 43 to 57, Bottom excluded.
      r.Top = (r.Bottom - TextHeight) / 2;
      r.Bottom = r.Top + TextHeight;
      break;
  }
  g.Band = r;
  return g;
}

// Each macro is replaced over the whole string before the next one is looked at, so macro text
// brought in by a value, such as a file name containing "<#w>", is expanded by the later entries.
// An unknown macro stays as typed.
std::string ExpandMacros(const std::string& Text, const std::string& FileName, const std::string& Date, int Width,
                         int Height) {
  // Only the name is taken apart; the disk is not read. "photos/cat.jpg" gives "cat" for "<#n>"
  // and "cat.jpg" for "<#ne>", a name without an extension gives the same text for both, and an
  // empty name gives two empty texts.
  const std::filesystem::path file(FileName);
  const std::pair<const char*, std::string> macros[] = {{"<#n>", file.stem().string()},
                                                        {"<#ne>", file.filename().string()},
                                                        {"<#d>", Date},
                                                        {"<#w>", std::to_string(Width)},
                                                        {"<#h>", std::to_string(Height)}};
  QString s = QString::fromStdString(Text);
  for (const auto& [macro, value] : macros)
    s.replace(QString::fromLatin1(macro), QString::fromStdString(value), Qt::CaseInsensitive);
  return s.toStdString();
}

}  // namespace caption_rules

using namespace caption_rules;

namespace {

QString U(const char* Text) { return QString::fromUtf8(Text); }
QString Q(const std::string& Text) { return QString::fromStdString(Text); }

// Plain text format keeps a translated caption that contains markup characters from being rendered
// as rich text.
QLabel* Label(const QString& Text, QWidget* Parent, const char* Name, int X, int Y, int W = 70) {
  auto* l = new QLabel(Text, Parent);
  l->setObjectName(QString::fromLatin1(Name));
  l->setTextFormat(Qt::PlainText);
  l->setGeometry(X, Y, W, 17);
  return l;
}

// The menu's items: caption, tag and the text each one inserts.
struct TMacroItem {
  const char* Caption;
  int Tag;
  const char* Inserts;
};
constexpr TMacroItem MacroItems[] = {{"Copyright", 6, "Copyright ©"},
                                     {"Nom du fichier", 0, "<#n>"},
                                     {"Nom fichier + Extension", 1, "<#ne>"},
                                     {"Date", 2, "<#d>"},
                                     {"Largeur x Hauteur", 3, "<#w> x <#h>"},
                                     {"Largeur", 4, "<#w>"},
                                     {"Hauteur", 5, "<#h>"}};

}  // namespace

TCopyrightForm::TCopyrightForm(QWidget* Owner) : TMainDialogForm(Owner) {
  setObjectName(QStringLiteral("CopyrightForm"));
  setWindowTitle(U("Copyright"));
  PlacementMode = dpModal;
  KeyHandling = true;

  LblTxtSize = Label(U("Taille :"), this, "LblTxtSize", 12, 14);
  SETxtSize = new TSpinEdit2(this);
  SETxtSize->setObjectName(QStringLiteral("SETxtSize"));
  SETxtSize->SetMinValue(6);
  SETxtSize->SetMaxValue(50);
  SETxtSize->setMaxLength(2);
  SETxtSize->SetValue(12);
  SETxtSize->SetShowDropButton(true);
  SETxtSize->setGeometry(84, 12, 60, 21);
  PopSize = new QMenu(this);
  PopSize->setObjectName(QStringLiteral("PopSize"));
  // The sizes offered all lie within the 6 to 50 range of the spin edit, and so within its two
  // digits.
  for (const char* n : {"8", "10", "12", "14", "18", "24", "30", "36", "48"}) PopSize->addAction(U(n));
  SETxtSize->SetDropDownMenu(PopSize);
  LblTxtCol = Label(Q(GetTrLblColor), this, "LblTxtCol", 12, 42);
  EdiTxtColor = new TColorEdit(this);
  EdiTxtColor->setObjectName(QStringLiteral("EdiTxtColor"));
  EdiTxtColor->SetColor(clWhite);
  EdiTxtColor->setGeometry(84, 40, 110, 22);
  LblFont = Label(U("Police :"), this, "LblFont", 12, 72);
  CmbPolices = new QComboBox(this);
  CmbPolices->setObjectName(QStringLiteral("CmbPolices"));
  SetTag(CmbPolices, TagRememberItemText);
  CmbPolices->setGeometry(84, 70, 150, 22);
  CBGras = new QCheckBox(U("Gras"), this);
  CBGras->setObjectName(QStringLiteral("CBGras"));
  CBGras->setGeometry(84, 98, 80, 19);
  CBItalique = new QCheckBox(U("Italique"), this);
  CBItalique->setObjectName(QStringLiteral("CBItalique"));
  CBItalique->setGeometry(84, 118, 80, 19);
  CBSouligne = new QCheckBox(U("Souligné"), this);
  CBSouligne->setObjectName(QStringLiteral("CBSouligne"));
  CBSouligne->setGeometry(84, 138, 80, 19);
  RBTop = new QRadioButton(U("Haut"), this);
  RBTop->setObjectName(QStringLiteral("RBTop"));
  RBTop->setGeometry(250, 12, 130, 19);
  RBCenter = new QRadioButton(U("Centrer"), this);
  RBCenter->setObjectName(QStringLiteral("RBCenter"));
  RBCenter->setGeometry(250, 32, 130, 19);
  RBBottom = new QRadioButton(U("Bas"), this);
  RBBottom->setObjectName(QStringLiteral("RBBottom"));
  RBBottom->setGeometry(250, 52, 130, 19);
  RBBottom->setChecked(true);
  PnlTxtFond = new QFrame(this);
  PnlTxtFond->setObjectName(QStringLiteral("PnlTxtFond"));
  PnlTxtFond->setFrameShape(QFrame::Panel);
  PnlTxtFond->setFrameShadow(QFrame::Sunken);
  PnlTxtFond->setAutoFillBackground(true);
  // The sample takes no input. Its child label becomes disabled with it, which is why
  // UpdateTextSample also sets the text colour for the Disabled palette group.
  PnlTxtFond->setEnabled(false);
  PnlTxtFond->setGeometry(234, 98, 153, 57);
  PnlTxt = new QLabel(U("AbZ"), PnlTxtFond);
  PnlTxt->setObjectName(QStringLiteral("_PnlTxt"));
  PnlTxt->setTextFormat(Qt::PlainText);
  PnlTxt->setGeometry(2, 2, 149, 53);
  LblTextAlign = Label(U("Alignement :"), this, "LblTextAlign", 12, 168, 80);
  auto speed = [this](const char* name, const char* text, int x) {
    auto* b = new QToolButton(this);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(U(text));
    b->setCheckable(true);
    b->setAutoRaise(true);
    b->setGeometry(x, 164, 25, 25);
    return b;
  };
  SBGauche = speed("SBGauche", "◧", 96);
  SBCentre = speed("SBCentre", "▣", 122);
  SBDroite = speed("SBDroite", "◨", 148);
  // The tool buttons are checkable on their own, so the group is what keeps exactly one alignment
  // down. DrawCaption and the sample test only two of them and take the third as the remaining
  // case.
  auto* align = new QButtonGroup(this);
  align->setExclusive(true);
  for (QToolButton* b : {SBGauche, SBCentre, SBDroite}) align->addButton(b);
  SBCentre->setChecked(true);
  CBTxtFond = new QCheckBox(U("Fond"), this);
  CBTxtFond->setObjectName(QStringLiteral("CBTxtFond"));
  CBTxtFond->setGeometry(234, 168, 60, 19);
  CBTxtFond->setChecked(true);
  EdiTxtFondColor = new TColorEdit(this);
  EdiTxtFondColor->setObjectName(QStringLiteral("EdiTxtFondColor"));
  EdiTxtFondColor->SetColor(clBlack);
  EdiTxtFondColor->setGeometry(296, 166, 91, 22);
  LblOpacite = Label(Q(GetTrLblOpacity), this, "LblOpacite", 12, 200, 80);
  SEOpacite = new TSpinEdit2(this);
  SEOpacite->setObjectName(QStringLiteral("SEOpacite"));
  SEOpacite->SetMinValue(10);
  SEOpacite->SetMaxValue(100);
  SEOpacite->setMaxLength(3);
  SEOpacite->SetValue(100);
  SEOpacite->setGeometry(96, 198, 60, 21);
  CBTxtExt = new QCheckBox(U("Extérieur"), this);
  CBTxtExt->setObjectName(QStringLiteral("CBTxtExt"));
  CBTxtExt->setGeometry(234, 200, 150, 19);
  CBTxtExt->setChecked(true);
  LblText = Label(U("Saisie :"), this, "LblText", 12, 232);
  EdiCopyright = new QLineEdit(this);
  EdiCopyright->setObjectName(QStringLiteral("EdiCopyright"));
  EdiCopyright->setGeometry(84, 230, 280, 21);
  BtnMenu = new QToolButton(this);
  BtnMenu->setObjectName(QStringLiteral("BtnMenu"));
  BtnMenu->setArrowType(Qt::DownArrow);
  BtnMenu->setGeometry(364, 230, 21, EdiCopyright->height());
  PopMenu = new QMenu(this);
  PopMenu->setObjectName(QStringLiteral("PopMenu"));
  for (const TMacroItem& item : MacroItems) {
    QAction* a = PopMenu->addAction(U(item.Caption));
    // The tag is also kept in the action's data, while the handler works from the copy captured by
    // value, which outlives the loop variable.
    a->setData(item.Tag);
    const int tag = item.Tag;
    connect(a, &QAction::triggered, this, [this, tag] { PopupClick(tag); });
  }
  BOk = new QPushButton(U("Ok"), this);
  BOk->setObjectName(QStringLiteral("BOk"));
  BOk->setGeometry(224, 262, 75, 25);
  BAnnuler = new QPushButton(U("Annuler"), this);
  BAnnuler->setObjectName(QStringLiteral("BAnnuler"));
  BAnnuler->setGeometry(312, 262, 75, 25);
  OkButton = BOk;
  CancelButton = BAnnuler;
  resize(399, 296);

  const QList<QAction*> items = PopMenu->actions();
  // The combined captions are built from the translated words and held in members, so they exist
  // as long as the form does.
  widthCaption_ = CaptionToPlainText(GetTrLblWidth);
  heightCaption_ = CaptionToPlainText(GetTrLblHeight);
  sizeCaption_ = widthCaption_ + " x " + heightCaption_;
  nameExtCaption_ = GetTrLblFileName + " + " + GetTrLblExtension;
  ApplyFormTexts({FormCaption(BOk, GetTrBtnOk), FormCaption(BAnnuler, GetTrBtnCancel),
                  FormCaption(LblTxtSize, GetTrLblSize), FormCaption(LblTxtCol, GetTrLblColor),
                  FormCaption(LblFont, GetTrLblFont), FormCaption(LblText, GetTrLblTextInput),
                  FormCaption(CBGras, GetTrLblFontBold), FormCaption(CBItalique, GetTrLblFontItalic),
                  FormCaption(CBSouligne, GetTrLblFontUnderline), FormCaption(CBTxtExt, GetTrLblOutside),
                  FormCaption(CBTxtFond, GetTrLblBkg), FormCaption(LblTextAlign, GetTrLblAlignment),
                  FormCaption(RBTop, GetTrLblTop), FormCaption(RBBottom, GetTrLblBottom),
                  FormCaption(RBCenter, GetTrMnuWallpaperCenter), FormCaption(LblOpacite, GetTrLblOpacity),
                  FormCaption(items[1], GetTrLblFileName), FormCaption(items[2], nameExtCaption_),
                  FormCaption(items[3], DerivedDateLabel), FormCaption(items[4], sizeCaption_),
                  FormCaption(items[5], widthCaption_), FormCaption(items[6], heightCaption_)});
  FillFontCombo(*CmbPolices);

  // The signals are connected only after the defaults, the texts and the font list are in place,
  // so filling the controls does not run the handlers. The single UpdateTextSample at the end
  // brings the sample and the enabled states in line with those defaults.
  connect(SETxtSize, &TCustomSpinEdit::OnChange, this, [this] { OptionChanged(); });
  connect(EdiTxtColor, &TColorEdit::OnChange, this, [this] { OptionChanged(); });
  connect(EdiTxtFondColor, &TColorEdit::OnChange, this, [this] { OptionChanged(); });
  connect(CmbPolices, &QComboBox::currentIndexChanged, this, [this] { OptionChanged(); });
  for (QCheckBox* b : {CBGras, CBItalique, CBSouligne})
    connect(b, &QCheckBox::toggled, this, [this] { OptionChanged(); });
  for (QToolButton* b : {SBGauche, SBCentre, SBDroite})
    connect(b, &QToolButton::toggled, this, [this] { OptionChanged(); });
  // Choosing another position toggles two buttons, the one going up and the one going down, so the
  // handler runs twice per change. It reads the current states and nothing else, so the repetition
  // has no further effect.
  for (QRadioButton* b : {RBTop, RBCenter, RBBottom})
    connect(b, &QRadioButton::toggled, this, [this] { RBPosClick(); });
  connect(CBTxtFond, &QCheckBox::toggled, this, [this] { CBTxtFondClick(); });
  connect(CBTxtExt, &QCheckBox::toggled, this, [this] { CBTxtExtClick(); });
  connect(BtnMenu, &QToolButton::released, this, [this] { BtnMenuClick(); });
  connect(BOk, &QPushButton::clicked, this, [this] { BOkClick(); });
  connect(BAnnuler, &QPushButton::clicked, this, [this] { CloseClick(); });
  UpdateTextSample();
}

// The sample label is the one source of the stamp's font, so what is drawn matches the sample.
// UpdateTextSample must have run since the last change of a font option.
QFont TCopyrightForm::StampFont() const { return PnlTxt->font(); }

// Rebuilds the whole sample from the controls rather than tracking what changed, then reapplies
// the rules that tie the options together. The handlers call it freely: Qt emits toggled only on a
// real change, so the calls back and forth between them come to an end.
void TCopyrightForm::UpdateTextSample() {
  QFont font(CmbPolices->currentText());
  // The size is in pixels, not points, so the stamp does not depend on the screen's resolution. Qt
  // refuses a pixel size of zero or less, hence the lower bound of 1.
  font.setPixelSize(std::max(1, SETxtSize->Value()));
  font.setBold(CBGras->isChecked());
  font.setItalic(CBItalique->isChecked());
  font.setUnderline(CBSouligne->isChecked());
  PnlTxt->setFont(font);
  // A TColor keeps red in its low byte, then green, then blue: 0x0000FF is pure red and 0xFF0000
  // pure blue. The channels are therefore taken apart in that order for QColor.
  const TColor text = EdiTxtColor->Color();
  QPalette p = PnlTxt->palette();
  p.setColor(QPalette::WindowText, QColor(text & 0xFF, (text >> 8) & 0xFF, (text >> 16) & 0xFF));
  p.setColor(QPalette::Disabled, QPalette::WindowText, p.color(QPalette::WindowText));
  PnlTxt->setPalette(p);
  // Starting from the form's own palette makes the sample's background return to the dialog colour
  // when the band is switched off.
  QPalette back = palette();
  if (CBTxtFond->isChecked()) {
    const TColor band = EdiTxtFondColor->Color();
    back.setColor(QPalette::Window, QColor(band & 0xFF, (band >> 8) & 0xFF, (band >> 16) & 0xFF));
  }
  PnlTxtFond->setPalette(back);
  PnlTxt->setAlignment(Qt::AlignVCenter | (SBCentre->isChecked()   ? Qt::AlignHCenter
                                           : SBDroite->isChecked() ? Qt::AlignRight
                                                                   : Qt::AlignLeft));
  CBTxtExtClick();
  RBPosClick();
}

// A band outside cannot go unfilled, so switching the fill off also switches the outside option
// off. That in turn runs CBTxtExtClick, which makes the opacity available again.
void TCopyrightForm::CBTxtFondClick() {
  EdiTxtFondColor->setEnabled(CBTxtFond->isChecked());
  if (!CBTxtFond->isChecked()) CBTxtExt->setChecked(false);
  OptionChanged();
}

// Opacity has a meaning only inside the picture, where there is something underneath to show
// through. DrawCaption relies on the enabled state set here to decide whether to blend at all.
void TCopyrightForm::CBTxtExtClick() {
  const bool outside = CBTxtExt->isChecked();
  LblOpacite->setEnabled(!outside);
  SEOpacite->setEnabled(!outside);
  // A band outside the picture is always filled.
  if (outside && !CBTxtFond->isChecked()) {
    // Blocking the signal keeps CBTxtFondClick from being entered in the middle of this handler.
    const QSignalBlocker block(CBTxtFond);
    CBTxtFond->setChecked(true);
  }
  // CBTxtFondClick, which normally enables the colour edit, has not run because of the block
  // above, so it is done here.
  if (outside) EdiTxtFondColor->setEnabled(true);
}

void TCopyrightForm::RBPosClick() {
  // A centred band always lies inside the picture.
  CBTxtExt->setEnabled(!RBCenter->isChecked());
  if (!CBTxtExt->isEnabled() && CBTxtExt->isChecked()) CBTxtExt->setChecked(false);
}

void TCopyrightForm::BtnMenuClick() { PopMenu->popup(BtnMenu->mapToGlobal(QPoint(0, BtnMenu->height()))); }

// Adds to the end of the text whatever the cursor's position, with one space between when there is
// already something. With "Photo" in the edit, tag 3 gives "Photo <#w> x <#h>", and the cursor is
// left after it for further typing.
void TCopyrightForm::PopupClick(int Tag) {
  for (const TMacroItem& item : MacroItems) {
    if (item.Tag != Tag) continue;
    QString text = EdiCopyright->text();
    if (!text.isEmpty()) text += QLatin1Char(' ');
    text += U(item.Inserts);
    EdiCopyright->setText(text);
    EdiCopyright->setFocus();
    EdiCopyright->setCursorPosition(int(text.size()));
  }
}

// The font is settled first because the sample is built from the combo's current text.
void TCopyrightForm::DialogShown() {
  EnsureFontSelected(*CmbPolices);
  UpdateTextSample();
}

// Other components keep the value that Store came in with.
void TCopyrightForm::FilterStoredControl(QWidget* Component, bool& Store) {
  // The alignment buttons are remembered by their down state.
  if (Component == SBGauche || Component == SBCentre || Component == SBDroite) Store = true;
}

// The date is today's unless the document has a file, its date is to be preserved and the file
// still exists; then the file's last modification date is used. It is written in the short format
// of the system's locale, so the same stamp can read differently on another machine.
std::string TCopyrightForm::ExpandMacros(const TBitmap& Bitmap, const TCaptionDocument& Document) const {
  QDate date = QDate::currentDate();
  if (Document.HasFile && Document.PreserveFileDate) {
    const QFileInfo info(Q(Document.FileName));
    if (info.exists()) date = info.lastModified().date();
  }
  const std::string shown = QLocale::system().toString(date, QLocale::ShortFormat).toStdString();
  return caption_rules::ExpandMacros(EdiCopyright->text().toStdString(), Document.FileName, shown, Bitmap.Width(),
                                     Bitmap.Height());
}

// Works in a fixed order: grow the bitmap, save what lies under the band, fill, draw the text, and
// blend the saved pixels back. The settings come from the controls, so only the bitmap and the
// file's details are passed in.
void TCopyrightForm::DrawCaption(TBitmap& Bitmap, const TCaptionDocument& Document) {
  const QFont font = StampFont();
  // The height is measured on a fixed letter, so the band is equally high for any caption in the
  // same font.
  const int h = TextExtent("M", font).cy;
  const TBandPosition position = RBTop->isChecked() ? BandTop : RBCenter->isChecked() ? BandCenter : BandBottom;
  const bool outside = CBTxtExt->isChecked();
  const TCaptionGeometry g = Geometry(Bitmap.Width(), Bitmap.Height(), h, position, outside);
  if (g.NewHeight != Bitmap.Height()) {
    TBitmap grown;
    NewBitmap24(grown, Bitmap.Width(), g.NewHeight, clBlack);
    CopyBitmap24At(Bitmap, grown, 0, g.ContentY);
    // The key colour and its flag are read before Assign replaces the bitmap with the grown one,
    // which was created without them, and are put back afterwards.
    const bool keyed = Bitmap.Transparent();
    const TColor key = Bitmap.TransparentColor();
    Bitmap.Assign(grown);
    Bitmap.SetTransparentColor(key);
    Bitmap.SetTransparent(keyed);
  }
  BandOffset = g.BandOffset;
  TRect r = g.Band;
  const int opacity = SEOpacite->Value();
  // The spin edit keeps its number while disabled, so its value alone is not enough: with the
  // outside option on, a leftover 50 must not make the band translucent.
  const bool translucent = SEOpacite->isEnabled() && opacity < 100;
  TBitmap under;
  // The copy is taken before the fill and at the band's full width, since these pixels are
  // overwritten by the next steps.
  if (translucent) {
    NewBitmap24(under, r.Width(), r.Height(), clBlack);
    CopyBitmap24Rect(Bitmap, r, under, 0, 0, TRect{0, 0, r.Width(), r.Height()});
  }
  // The fill comes before the side margins are taken off, so the colour reaches both edges of the
  // picture while the text stays 2 pixels away from them.
  if (CBTxtFond->isChecked()) BlendRectWithColor24(Bitmap, EdiTxtFondColor->Color(), 100, r);
  r.Left += 2;
  r.Right -= 2;
  // The size macros see the bitmap as it is now. A picture 100 high with an outside band of 16
  // gives "116" for "<#h>".
  const std::string text = ExpandMacros(Bitmap, Document);
  const TBitmap mask = RenderTextMask(text, font, true);
  if (!mask.Empty()) {
    // On a picture 200 wide, r runs from 2 to 198. A text 50 wide then starts at 2 on the left, at
    // 148 on the right and at 2 + (196 - 50) / 2 = 75 in the centre; a text wider than r gives a
    // start left of it when centred or right-aligned.
    const int x = SBGauche->isChecked()   ? r.Left
                  : SBDroite->isChecked() ? r.Right - mask.Width()
                                          : r.Left + (r.Width() - mask.Width()) / 2;
    const int y = r.Top + (r.Height() - mask.Height()) / 2;
    PaintColorThroughMask(mask, TRect{0, 0, mask.Width(), mask.Height()}, Bitmap, x, y, r, EdiTxtColor->Color(), 100);
  }
  // The band and the text were drawn at full strength, and the old pixels are now merged over them
  // with the remaining share: at an opacity of 70 they come back at 30. Both fade together this
  // way. The margins are undone first so that the saved copy lands exactly where it was taken.
  if (translucent) {
    r.Left -= 2;
    r.Right += 2;
    MergeBitmap24(under, TRect{0, 0, under.Width(), under.Height()}, Bitmap, r.Left, r.Top, r, 100 - opacity);
  }
}

// An empty size, opacity or text stops the stamp and leaves the dialog open. The text is not
// trimmed, so spaces alone are accepted.
void TCopyrightForm::BOkClick() {
  TMainFormServices* s = MainFormServices();
  if (SETxtSize->text().trimmed().isEmpty() || SEOpacite->text().trimmed().isEmpty() ||
      EdiCopyright->text().isEmpty()) {
    if (s) s->DialogMessage(GetTrDldGlb1, MsgWarning, MsgBtnOk);
    return;
  }
  // The form closes before the work starts. Apply still reads the options from the controls, so
  // the form object has to outlive its closing.
  CloseAccepted();
  Apply(BOk);
}

void TCopyrightForm::Apply(QObject* Sender) {
  TMainFormServices* s = MainFormServices();
  TMyImageLayered* view = s ? s->ActiveImage() : nullptr;
  if (!view) return;
  // Edit > Repeat skips the menu's condition: a picture of 256 colours or
  // fewer, or a background that is not opaque (alpha, key colour, hidden or
  // translucent) would leave its planes of different sizes.
  const TLayerItem& bg0 = view->Document().Layers[0];
  if (!s->IsTrueColor() || !bg0.Mask.Empty() || bg0.Image.Transparent() || !bg0.Visible || bg0.Opacity != 100) {
    MessageBeep();
    return;
  }
  const std::string caption = s->MenuItemCaption("MenuImageCopyright");
  // The progress starts outside the try block and ends after the catch, so it is closed on
  // success, on a refused undo step and on an exception alike.
  s->BeginProgress(std::string(), true);
  try {
    // Without an undo step nothing is stamped and no repeat is registered.
    if (s->PushUndo(1, caption)) {
      TUndoList* undo = s->ActiveUndoList();
      // The other layers move by the item's offset, not from copies.
      if (undo && undo->Current()) undo->Current()->SubItems().Clear();
      // When no DocumentInfo is installed, the file-name macros become empty and "<#d>" gives
      // today's date.
      const TCaptionDocument doc = DocumentInfo ? DocumentInfo() : TCaptionDocument{};
      DrawCaption(*s->BackgroundBitmap(), doc);
      view->Document().Invalidate();
      // Must follow DrawCaption, which sets BandOffset. Only an outside band at the top moves the
      // content, for example by 16 for a text height of 14, and the other layers then follow by as
      // much to stay over the same part of the picture.
      if (BandOffset > 0) {
        if (undo && undo->Current()) undo->Current()->SetParam(upOffsetY, BandOffset);
        OffsetAllLayers(0, BandOffset, true);
      }
      // An outside band changes the picture's size, so the document's state is reset; a band
      // inside changes pixels alone and a repaint is enough.
      if (CBTxtExt->isChecked())
        s->ResetDocumentState();
      else
        s->RepaintImage();
      // Reached only after a stamp that threw nothing. The callback keeps this form and runs Apply
      // again, so it reads the controls as they stand at that moment.
      s->SetRepeatLast(caption, Sender, [this](QObject*, QObject* S) { Apply(S); }, this, 0);
    }
  } catch (const std::exception& e) {
    s->ResetDocumentState();
    s->EndOperation();
    s->ShowErrorMessage(e.what());
  }
  s->EndProgress();
  s->UpdateCommandStates();
}
