// The print dialog and the waiting box.
#include "shell/print/Impr.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "controls/FoncUtils.h"
#include "controls/FormDesignTexts.h"
#include "controls/FormTexts.h"
#include "controls/MyMsgDlg.h"
#include "controls/Spin2.h"
#include "pixel/Shadows.h"
#include "platform/core/TextFormat.h"
#include "platform/core/Texts.h"
#include "platform/ui/BitmapImage.h"
#include "platform/ui/Printers.h"
#include "shell/AppRoutines.h"
#include "shell/UiServices.h"

namespace {

// Lets the user place a picture on a page, previews it, and draws it on the printer in bands that
// can be cancelled. Layout holds the geometry in printer pixels; the handlers move values between
// it and the fields, and the preview scales it down. FormShow must come first, since it supplies
// the picture, the printer and the page metrics the rest works from. Values set by code run under
// updating_, which silences the change handlers, while LinkSizes tells whether the size fields
// follow each other and the layout. The waiting box carries the cancel flag that PrintImage polls
// and FinishPrintJob acts on.
QString U(const std::string& Text) { return QString::fromStdString(Text); }
QString U(const char* Text) { return QString::fromUtf8(Text); }

constexpr const char* kWaiting = "Patientez, préparation de l'impression...";
// The picture is sent in bands of this many picture rows, with the event
// loop running between them so that Annuler is heard.
constexpr int kBandRows = 256;

template <class W>
W* Named(W* Widget, const char* Name) {
  Widget->setObjectName(QString::fromLatin1(Name));
  return Widget;
}

QLabel* Label(QWidget* Parent, const char* Caption, QRect R) {
  auto* l = new QLabel(U(Caption), Parent);
  // Without this Qt guesses the format, and a caption that looks like markup would be shown as
  // rich text.
  l->setTextFormat(Qt::PlainText);
  l->setGeometry(R);
  return l;
}

TFloatSpinEdit* Field(QWidget* Parent, const char* Name, QRect R) {
  auto* e = Named(new TFloatSpinEdit(Parent), Name);
  e->SetFormat(QStringLiteral("0.00"));
  e->SetIncrement(1);
  e->SetMinValue(0);
  e->SetMaxValue(1000);
  e->setMaxLength(5);
  e->setGeometry(R);
  return e;
}

}  // namespace

// ---- The waiting box ---------------------------------------------------------

TAnnulerForm::TAnnulerForm(QWidget* Owner) : TDialogFormEx(Owner) {
  setObjectName(QStringLiteral("AnnulerForm"));
  setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
  setFixedSize(282, 79);
  LabelTitre = Named(Label(this, kWaiting, QRect(12, 12, 258, 20)), "LabelTitre");
  LabelTitre->setAlignment(Qt::AlignCenter);
  BAnnuler = Named(new QPushButton(U("Annuler"), this), "BAnnuler");
  BAnnuler->setGeometry(103, 44, 75, 25);
  ApplyFormTexts({FormCaption(BAnnuler, GetTrBtnCancel)});
  connect(BAnnuler, &QPushButton::clicked, this, [this] { BAnnulerClick(); });
}

// The job is aborted only while the printer is active, but the flag is raised in any case:
// PrintImage stops at its next check and FinishPrintJob takes its cancel branch.
void TAnnulerForm::BAnnulerClick() {
  if (Job && Job->printerState() == QPrinter::Active) Job->abort();
  Cancelled = -1;
}

// Call before printing starts: it clears the flag a previous job may have left and notes the
// printer that Annuler aborts. show() returns at once, so the caller goes on printing, and the
// event pass lets the box appear before the work begins.
void TAnnulerForm::StartWaiting(QPrinter& Printer) {
  Cancelled = 0;
  Job = &Printer;
  show();
  QApplication::processEvents();
}

// Ends the job one way or the other and answers whether it was printed. Without a cancel, ending
// the painter completes the job. With one, the abort comes before the painter ends, so that ending
// it does not complete the job, and the painter is closed before its file is removed.
bool TAnnulerForm::FinishPrintJob(QPainter& Painter) {
  const bool done = Cancelled == 0;
  if (done) {
    if (Painter.isActive()) Painter.end();
  } else if (Job) {
    Job->abort();
    if (Painter.isActive()) Painter.end();
    // A file printer cannot take a job back: the half-written file goes.
    if (Job->outputFormat() == QPrinter::PdfFormat && !Job->outputFileName().isEmpty())
      QFile::remove(Job->outputFileName());
  }
  // The printer belongs to the caller, so the pointer is dropped once the job is over.
  Job = nullptr;
  hide();
  return done;
}

// ---- The print dialog ---------------------------------------------------------

TImprForm::TImprForm(QWidget* Owner) : TDialogFormEx(Owner) {
  setObjectName(QStringLiteral("ImprForm"));
  setWindowTitle(U("Imprimer"));
  setFixedSize(553, 417);
  BConfigurer = Named(new QPushButton(U("Configurer..."), this), "BConfigurer");
  BConfigurer->setGeometry(8, 384, 100, 25);
  CBCentrer = Named(new QCheckBox(U("Centrer dans la page"), this), "CBCentrer");
  CBCentrer->setGeometry(330, 8, 215, 20);
  CBAjuster = Named(new QCheckBox(U("Utiliser toute la page"), this), "CBAjuster");
  CBAjuster->setGeometry(330, 30, 215, 20);
  CBTailleReelle = Named(new QCheckBox(U("Taille réelle"), this), "CBTailleReelle");
  CBTailleReelle->setGeometry(330, 52, 215, 20);
  LabelZoom = Named(Label(this, "Echelle", QRect(330, 80, 215, 18)), "LabelZoom");
  ScrollBarZoom = Named(new QScrollBar(Qt::Horizontal, this), "ScrollBarZoom");
  ScrollBarZoom->setGeometry(330, 100, 215, 18);
  ScrollBarZoom->setRange(7, 100);
  LblResolution = Named(Label(this, "Résolution", QRect(330, 122, 215, 18)), "LblResolution");
  GBTaille = Named(new QGroupBox(this), "GBTaille");
  GBTaille->setGeometry(330, 144, 215, 80);
  // The Ok buttons and the copies label leave room for the translations'
  // longer captions.
  Label(GBTaille, "Largeur :", QRect(8, 22, 80, 20));
  SEL = Field(GBTaille, "SEL", QRect(90, 20, 62, 22));
  Label(GBTaille, "Hauteur :", QRect(8, 50, 80, 20));
  SEH = Field(GBTaille, "SEH", QRect(90, 48, 62, 22));
  BOkTaille = Named(new QPushButton(U("Ok"), GBTaille), "BOkTaille");
  BOkTaille->setGeometry(157, 34, 50, 25);
  GBMarges = Named(new QGroupBox(this), "GBMarges");
  GBMarges->setGeometry(330, 228, 215, 80);
  Label(GBMarges, "Gauche :", QRect(8, 22, 80, 20));
  SEX = Field(GBMarges, "SEX", QRect(90, 20, 62, 22));
  Label(GBMarges, "Haut :", QRect(8, 50, 80, 20));
  SEY = Field(GBMarges, "SEY", QRect(90, 48, 62, 22));
  BOkMarges = Named(new QPushButton(U("Ok"), GBMarges), "BOkMarges");
  BOkMarges->setGeometry(157, 34, 50, 25);
  CBContours = Named(new QCheckBox(U("Imprimer uniquement le contour"), this), "CBContours");
  CBContours->setGeometry(330, 312, 215, 20);
  CBTraits = Named(new QCheckBox(U("Imprimer les traits de coupe"), this), "CBTraits");
  CBTraits->setGeometry(330, 334, 215, 20);
  LCopies = Named(Label(this, "Copies :", QRect(330, 358, 92, 20)), "LCopies");
  SECopies = Named(new TSpinEdit2(this), "SECopies");
  SECopies->SetMinValue(1);
  SECopies->SetMaxValue(99);
  SECopies->setMaxLength(2);
  SECopies->SetValue(1);
  SECopies->setGeometry(424, 356, 50, 22);
  LblProp = Named(Label(this, "", QRect(8, 320, 300, 20)), "LblProp");
  LblProp->setAlignment(Qt::AlignCenter);
  BImprimer = Named(new QPushButton(U("Imprimer"), this), "BImprimer");
  BImprimer->setGeometry(390, 384, 75, 25);
  BImprimer->setDefault(true);
  BAnnuler = Named(new QPushButton(U("Annuler"), this), "BAnnuler");
  BAnnuler->setGeometry(470, 384, 75, 25);

  ApplyFormTexts({
      FormCaption(CBCentrer, GetTrPrnPageCenter),
      FormCaption(CBAjuster, GetTrPrnFitPage),
      FormCaption(CBTailleReelle, GetTrPrnOriginalSize),
      FormCaption(CBContours, GetTrPrnBox),
      FormCaption(CBTraits, GetTrPrnCropMarks),
      FormCaption(BConfigurer, GetTrBtnSetup),
      FormCaption(BImprimer, GetTrBtnPrint),
      FormCaption(BAnnuler, GetTrBtnCancel),
      FormCaption(BOkTaille, GetTrBtnOk),
      FormCaption(BOkMarges, GetTrBtnOk),
  });
  // Labels without a member of their own are found by their French design text, so the keys here
  // must match the captions given above letter for letter. A label whose text is changed before
  // this point would no longer be matched.
  if (TranslationLoaded) {
    LCopies->setText(U(FormatCaptionText(GetTrLblCopies, 2)));
    const std::string left = FormatCaptionText(GetTrLblLeft, 2), top = FormatCaptionText(GetTrLblTop, 2);
    ApplyFormTexts(FormTextsByDesign(this, {{"Largeur :", &GetTrLblWidth},
                                            {"Hauteur :", &GetTrLblHeight},
                                            {"Gauche :", &left},
                                            {"Haut :", &top},
                                            {"Echelle", &GetTrLblScale},
                                            {"Résolution", &GetTrLblResolution}}));
  }
  // The unit is the one of the print unit setting when the dialog is made.
  std::string sizeCaption = TranslationLoaded ? FormatCaptionText(GetTrLblSize, 0) : " Taille de l'image ";
  std::string placeCaption = TranslationLoaded ? FormatCaptionText(GetTrLblPosition, 0) : " Position ";
  // The preview square fills the space left of the option column with one margin on each side.
  // BConfigurer at x = 8 and CBCentrer at x = 330 give a margin of 8 and a side of 330 - 2 * 8 =
  // 314.
  PreviewMargin = BConfigurer->x();
  PreviewSize = CBCentrer->x() - 2 * PreviewMargin;

  // Widgets signal changes made by code as well as by the user. The updating_ test keeps the first
  // kind from running the handlers, which would otherwise call each other in circles (width sets
  // height, height sets width) or mark a field as edited by hand.
  connect(CBCentrer, &QCheckBox::toggled, this, [this] { if (!updating_) CBCentrerClick(); });
  connect(CBAjuster, &QCheckBox::toggled, this, [this] { if (!updating_) CBAjusterClick(); });
  connect(CBTailleReelle, &QCheckBox::toggled, this, [this] { if (!updating_) CBTailleReelleClick(); });
  connect(ScrollBarZoom, &QScrollBar::valueChanged, this, [this] { if (!updating_) ScrollBarZoomScroll(); });
  connect(SEL, &TFloatSpinEdit::OnChange, this, [this] { if (!updating_) SELChange(); });
  connect(SEH, &TFloatSpinEdit::OnChange, this, [this] { if (!updating_) SEHChange(); });
  connect(SEX, &TFloatSpinEdit::OnChange, this, [this] { if (!updating_) SEXYChange(); });
  connect(SEY, &TFloatSpinEdit::OnChange, this, [this] { if (!updating_) SEXYChange(); });
  connect(BOkTaille, &QPushButton::clicked, this, [this] { BOkTailleClick(); });
  connect(BOkMarges, &QPushButton::clicked, this, [this] { BOkMargesClick(); });
  connect(BConfigurer, &QPushButton::clicked, this, [this] { BConfigurerClick(); });
  connect(BImprimer, &QPushButton::clicked, this, [this] { BImprimerClick(); });
  connect(BAnnuler, &QPushButton::clicked, this, &QDialog::reject);
  // The filter handles Enter and the sign keys in these five fields before the fields or the
  // default button see them.
  for (QWidget* w : std::initializer_list<QWidget*>{SEL, SEH, SEX, SEY, SECopies}) w->installEventFilter(this);
  // Captions with the unit are set once the unit is known (FormShow).
  GBTaille->setTitle(U(sizeCaption));
  GBMarges->setTitle(U(placeCaption));
  // The captions are kept without their unit so that FormShow can build the titles afresh each
  // time instead of adding a second unit to the last one.
  setProperty("sizeCaption", U(sizeCaption));
  setProperty("placeCaption", U(placeCaption));
}

void TImprForm::Warn(const std::string& Text) { Ui().MessageBox(Text, MsgWarning, MsgBtnOk); }

// Changes a box without running its click handler. The former value of updating_ is restored
// rather than false, so a call made inside another guarded section does not lift that guard early.
void TImprForm::SetBoxChecked(QCheckBox* Box, bool On) {
  const bool was = updating_;
  updating_ = true;
  Box->setChecked(On);
  updating_ = was;
}

// Prepares the dialog for one picture; call it before showing the dialog. The printer is kept by
// pointer and must outlive its use here. The steps depend on each other: the picture's size
// decides the orientation, the orientation changes the printable area, the metrics give the
// preview its shape, and only then can the picture be scaled and placed.
void TImprForm::FormShow(const QImage& Picture, double Resolution, const std::string& FileName, QPrinter& Printer,
                         const std::string& CommandCaption) {
  Layout.Unit = Unit;
  const std::string unitWord = Unit == puCm ? GetTrLblCm : GetTrLblInches;
  GBTaille->setTitle(property("sizeCaption").toString() + U("(" + unitWord + ") "));
  GBMarges->setTitle(property("placeCaption").toString() + U("(" + unitWord + ") "));
  picture_ = Picture;
  OutputFile.clear();
  resolution_ = Resolution;
  fileName_ = FileName;
  printer_ = &Printer;
  const std::string name = std::filesystem::path(FileName).filename().string();
  setWindowTitle(U(CaptionToPlainText(CommandCaption) + " - " + name));
  LinkSizes = true;
  SetBoxChecked(CBContours, false);
  Layout.SetPicture(Picture.width(), Picture.height());
  Printer.setPageOrientation(Layout.Landscape() ? QPageLayout::Landscape : QPageLayout::Portrait);
  ReadPageMetrics();
  LayoutPreview();
  ResetLayout();
  LblProp->setText(U(FormatText(std::string("%d x %d %s (%s)"), Picture.width(), Picture.height(), GetTrLblPixels,
                                FormatText(GetTrFmtResolution, Resolution))));
  BImprimer->setFocus();
}

// Drops both copies of the picture to free their memory. Until the next FormShow, the preview
// shows only an outline and PrintImage has no picture to draw.
void TImprForm::ReleasePicture() {
  picture_ = QImage();
  preview_ = QImage();
}

// Takes the printable area, not the sheet, in pixels at the printer's own resolution. It must be
// called again after any change of paper, orientation or resolution.
void TImprForm::ReadPageMetrics() {
  if (!printer_) return;
  const QRect r = printer_->pageLayout().paintRectPixels(printer_->resolution());
  Layout.ReadPageMetrics(r.width(), r.height(), printer_->logicalDpiX(), printer_->logicalDpiY());
}

// Fits the page into the preview square by its longer side and centres it across. For a printable
// area of 4961 x 7016 and a side of 314, the scale is 314 / 7016 = 0.04476, the width 222 and the
// left edge 8 + (314 - 222) / 2 = 54. PreviewScale then converts every printer pixel position for
// drawing.
void TImprForm::LayoutPreview() {
  int w, h;
  if (Layout.PageHeightPx >= Layout.PageWidthPx) {
    h = PreviewSize;
    PreviewScale = double(PreviewSize) / Layout.PageHeightPx;
    w = int(std::lround(Layout.PageWidthPx * PreviewScale));
  } else {
    w = PreviewSize;
    PreviewScale = double(PreviewSize) / Layout.PageWidthPx;
    h = int(std::lround(Layout.PageHeightPx * PreviewScale));
  }
  previewPage_ = QRect(PreviewMargin + (PreviewSize - w) / 2, PreviewMargin, w, h);
  // The reduced copy the preview draws, made once per page layout.
  const QSize fit(std::max(1, w * 2), std::max(1, h * 2));
  // The copy is at most twice the page's preview size, 444 x 628 in the example above, so
  // repainting does not rescale a large picture each time. A picture already within that size is
  // used as it is.
  preview_ = picture_.isNull() ? QImage()
             : (picture_.width() > fit.width() || picture_.height() > fit.height())
                 ? picture_.scaled(fit, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                 : picture_;
  // bottom() of a QRect is its last row, hence the + 1 to get below the page before the gap of 8.
  LblProp->setGeometry(PreviewMargin, previewPage_.bottom() + 1 + 8, PreviewSize, 20);
  update();
}

// Back to a centred picture with neither whole page nor real size. The boxes are set first because
// ApplyScale and ApplyPosition read them to choose what to do. The margin fields start disabled,
// since centring computes their values.
void TImprForm::ResetLayout() {
  SetBoxChecked(CBCentrer, true);
  SetBoxChecked(CBAjuster, false);
  SetBoxChecked(CBTailleReelle, false);
  CBTailleReelle->setEnabled(true);
  CBCentrer->setEnabled(true);
  ScrollBarZoom->setEnabled(true);
  LabelZoom->setEnabled(true);
  GBTaille->setEnabled(true);
  GBMarges->setEnabled(false);
  Layout.ResetLayout();
  UpdateScaleBar();
  ApplyScale();
  ApplyPosition();
  RealSizeAllowed = true;
}

// Brings the bar and its label in line with Layout.Zoom. The bar counts in hundredths of FitZoom,
// so with FitZoom at 0.8 a position of 50 reads as 40. The label uses the value the bar really
// took, which Qt clamps to 7..100.
void TImprForm::UpdateScaleBar() {
  const bool was = updating_;
  updating_ = true;
  ScrollBarZoom->setValue(Layout.ScaleBarPosition());
  updating_ = was;
  LabelZoom->setText(U(FormatText(GetTrFmtScale, int(std::trunc(ScrollBarZoom->value() * Layout.FitZoom)))));
}

// Writes the layout's size into the fields under the guard; otherwise SELChange and SEHChange
// would recompute each other and set SizeEdited.
void TImprForm::ShowSizes() {
  const bool was = updating_;
  updating_ = true;
  SEL->SetValue(Layout.PrintedWidth());
  SEH->SetValue(Layout.PrintedHeight());
  updating_ = was;
}

void TImprForm::ShowPosition() {
  const bool was = updating_;
  updating_ = true;
  SEX->SetValue(Layout.LeftUnits());
  SEY->SetValue(Layout.TopUnits());
  updating_ = was;
}

// Carries a new zoom to everything that depends on it. The sizes are shown before the resolution
// is updated, because the resolution is computed from the fields. The picture is centred again
// when that box is checked, as a changed size moves its corner. With LinkSizes off the fields are
// left as they are.
void TImprForm::ApplyScale() {
  if (CBAjuster->isChecked()) {
    Layout.Zoom = Layout.FitPageZoom();
    UpdateScaleBar();
  }
  if (LinkSizes) ShowSizes();
  UpdateRelativeResolution();
  if (CBCentrer->isChecked()) ApplyPosition();
  update();
}

void TImprForm::UpdateRelativeResolution() {
  LblResolution->setText(
      U(FormatText(GetTrFmtResolution2, Layout.RelativeResolution(SEL->Value(), SEH->Value()))));
}

// The box decides which way the values flow: when centring, the layout computes the position and
// the fields show it; otherwise the fields are read and the layout follows them.
void TImprForm::ApplyPosition() {
  if (CBCentrer->isChecked()) {
    Layout.Centre();
    ShowPosition();
  } else {
    Layout.SetPosition(SEX->Value(), SEY->Value());
  }
  update();
}

// The picture's place in dialog pixels. With the page at 54 and a scale of 0.04476, a left offset
// of 600 printer pixels gives 54 + 27 = 81. Each side is at least 1, so a tiny picture still
// shows.
QRect TImprForm::PreviewPictureRect() const {
  const int l = previewPage_.left() + int(std::lround(Layout.Left * PreviewScale));
  const int t = previewPage_.top() + int(std::lround(Layout.Top * PreviewScale));
  return QRect(l, t, std::max(1, int(std::lround(Layout.ZoomedWidth() * PreviewScale))),
               std::max(1, int(std::lround(Layout.ZoomedHeight() * PreviewScale))));
}

// Unchecking leaves the picture where centring put it and only opens the margin fields, which then
// start from that position.
void TImprForm::CBCentrerClick() {
  if (CBCentrer->isChecked()) ApplyPosition();
  GBMarges->setEnabled(!CBCentrer->isChecked());
  update();
}

// Using the whole page takes over scale and position, so every control that could contradict it is
// disabled. Unchecking gives the controls back but keeps the fitted zoom. Real size comes back
// only if it has not been refused for this layout.
void TImprForm::CBAjusterClick() {
  const bool whole = CBAjuster->isChecked();
  if (whole) {
    SetBoxChecked(CBCentrer, true);
    ApplyScale();
  }
  CBCentrer->setEnabled(!whole);
  ScrollBarZoom->setEnabled(!whole);
  LabelZoom->setEnabled(!whole);
  GBTaille->setEnabled(!whole);
  GBMarges->setEnabled(!whole && !CBCentrer->isChecked());
  CBTailleReelle->setEnabled(!whole && RealSizeAllowed);
  update();
}

// Prints at the picture's own resolution. The scale controls are locked while the box is on;
// unchecking unlocks them and keeps the current size.
void TImprForm::CBTailleReelleClick() {
  const bool real = CBTailleReelle->isChecked();
  CBAjuster->setEnabled(!real);
  ScrollBarZoom->setEnabled(!real);
  LabelZoom->setEnabled(!real);
  GBTaille->setEnabled(!real);
  if (!real) return;
  double w = 0, h = 0;
  // When the layout refuses the real size, the box is cleared and disabled until the next
  // ResetLayout, and the controls locked above are released again.
  if (!Layout.RealSize(resolution_, w, h)) {
    Warn(GetTrDlgPrint5);
    RealSizeAllowed = false;
    SetBoxChecked(CBTailleReelle, false);
    CBTailleReelle->setEnabled(false);
    CBAjuster->setEnabled(true);
    ScrollBarZoom->setEnabled(true);
    LabelZoom->setEnabled(true);
    GBTaille->setEnabled(true);
    return;
  }
  // With the link off, ApplyScale does not overwrite the exact width and height with values worked
  // back from the zoom.
  LinkSizes = false;
  {
    const bool was = updating_;
    updating_ = true;
    SEL->SetValue(w);
    SEH->SetValue(h);
    updating_ = was;
  }
  Layout.SetPrintedSize(w, h);
  UpdateScaleBar();
  ApplyScale();
  // Replaces the figure ApplyScale has just worked out from the fields with the picture's own
  // resolution, or 72 when it has none.
  LblResolution->setText(U(FormatText(GetTrFmtResolution2, resolution_ > 0 ? resolution_ : 72.0)));
  LinkSizes = true;
  SizeEdited = false;
}

// The label is written here directly because UpdateScaleBar would set the bar the user is
// dragging. ApplyScale then refreshes the sizes, the resolution and, if centred, the position.
void TImprForm::ScrollBarZoomScroll() {
  LabelZoom->setText(U(FormatText(GetTrFmtScale, int(std::trunc(ScrollBarZoom->value() * Layout.FitZoom)))));
  Layout.SetScaleBarPosition(ScrollBarZoom->value());
  ApplyScale();
}

// The aspect ratio is width over height: at 1.5, typing a width of 15 sets the height to 10. The
// layout does not change yet; SizeEdited records that the typed size still waits for Ok, Enter or
// Imprimer.
void TImprForm::SELChange() {
  if (LinkSizes && Layout.AspectRatio > 0) {
    const bool was = updating_;
    updating_ = true;
    SEH->SetValue(SEL->Value() / Layout.AspectRatio);
    updating_ = was;
  }
  SizeEdited = true;
}

// The reverse of SELChange: at a ratio of 1.5, a height of 10 sets the width to 15.
void TImprForm::SEHChange() {
  if (LinkSizes) {
    const bool was = updating_;
    updating_ = true;
    SEL->SetValue(SEH->Value() * Layout.AspectRatio);
    updating_ = was;
  }
  SizeEdited = true;
}

void TImprForm::SEXYChange() { PositionEdited = true; }

// Stops at the first empty field, warns and puts the cursor there. With the whole page in use the
// check is skipped, as the layout then decides size and position. It runs before CheckFieldRanges
// so that an empty field is reported as empty and not judged by its value.
bool TImprForm::CheckFieldsFilled() {
  if (CBAjuster->isChecked()) return true;
  for (QLineEdit* e : std::initializer_list<QLineEdit*>{SEL, SEH, SEX, SEY, SECopies})
    if (e->text().trimmed().isEmpty()) {
      Warn(GetTrDldGlb1);
      e->setFocus();
      return false;
    }
  return true;
}

bool TImprForm::CheckFieldRanges() {
  if (CBAjuster->isChecked()) return true;
  // Stays -1 when the message concerns no single field, in which case the focus does not move.
  int field = -1;
  const std::string msg = Layout.CheckFieldRanges(SEL->Value(), SEH->Value(), SEX->Value(), SEY->Value(), field);
  if (msg.empty()) return true;
  Warn(msg);
  // Same order as the arguments of Layout.CheckFieldRanges, since the returned number indexes this
  // array.
  TFloatSpinEdit* fields[] = {SEL, SEH, SEX, SEY};
  if (field >= 0) {
    fields[field]->setFocus();
    fields[field]->selectAll();
  }
  return false;
}

// Applies the typed size to the layout. The link is off meanwhile so that ApplyScale leaves the
// fields as typed, and nothing is applied if a check fails.
void TImprForm::BOkTailleClick() {
  if (!CheckFieldsFilled() || !CheckFieldRanges()) return;
  LinkSizes = false;
  Layout.SetPrintedSize(SEL->Value(), SEH->Value());
  UpdateScaleBar();
  ApplyScale();
  LinkSizes = true;
  SizeEdited = false;
}

void TImprForm::BOkMargesClick() {
  if (!CheckFieldsFilled() || !CheckFieldRanges()) return;
  ApplyPosition();
  PositionEdited = false;
}

// The set-up may have changed the paper or its orientation, so the metrics, the preview and the
// layout are all rebuilt. A size or position chosen earlier is lost.
void TImprForm::BConfigurerClick() {
  if (!printer_) return;
  Ui().PrinterSetupDialog(*printer_);
  ReadPageMetrics();
  LayoutPreview();
  ResetLayout();
  update();
}

// Everything the user can still correct or refuse comes first: field checks, then the output file.
// Sizes or margins typed without pressing their Ok are applied next, so the layout matches the
// fields. The printer gets its document name and copy count last, just before the dialog closes.
void TImprForm::BImprimerClick() {
  if (!CheckFieldsFilled() || !CheckFieldRanges()) return;
  if (!AskOutputFile()) return;
  if (SizeEdited) BOkTailleClick();
  if (PositionEdited) BOkMargesClick();
  if (printer_) {
    printer_->setDocName(U(std::filesystem::path(fileName_).filename().string()));
    printer_->setCopyCount(SECopies->Value());
  }
  accept();
}

// Answers false only when the user gives up the file dialog, which keeps the print dialog open. A
// real printer needs no file, so OutputFile stays empty and the answer is true.
bool TImprForm::AskOutputFile() {
  OutputFile.clear();
  if (!printer_ || !PrintsToFile(*printer_)) return true;
  namespace fs = std::filesystem;
  // The name the printer set-up chose, else the picture's own name as a PDF
  // beside it.
  fs::path proposal = printer_->outputFileName().toStdString();
  // A picture named photo.jpg proposes photo.pdf in the same folder.
  if (proposal.empty()) {
    proposal = fileName_.empty() ? fs::path("Brindlewick") : fs::path(fileName_);
    proposal.replace_extension(".pdf");
  }
  TFileDialogRequest request;
  request.Title = windowTitle().toStdString();
  request.Options = ofOverwritePrompt | ofHideReadOnly | ofPathMustExist;
  request.Filter = TextPdfFileType + "|*.pdf";
  request.DefaultExt = "pdf";
  request.InitialDir = proposal.parent_path().string();
  request.FileName = proposal.filename().string();
  std::string chosen;
  if (!Ui().SaveFileDialog(request, chosen) || chosen.empty()) return false;
  OutputFile = chosen;
  return true;
}

bool TImprForm::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(Event);
    // The fields take no sign: the step keys of the spin edits stay.
    if (k->text() == QLatin1String("+") || k->text() == QLatin1String("-")) return true;
    // Enter applies the group the field belongs to and is always consumed; passed on, it would
    // press Imprimer, the default button, and start printing. In the copies field it does nothing.
    if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
      if (Watched == SEL || Watched == SEH) BOkTailleClick();
      else if (Watched == SEX || Watched == SEY) BOkMarges->click();
      return true;
    }
  }
  return TDialogFormEx::eventFilter(Watched, Event);
}

// Paints in two layers: the page with its shadow is built in a bitmap and copied over the dialog,
// then the picture is drawn on top with Qt. Only the values kept by LayoutPreview and the layout
// are used, so the handlers just call update().
void TImprForm::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (previewPage_.isEmpty()) return;
  // The page with its soft shadow and its frame, drawn with our canvas.
  const int side = PreviewSize + 2 * PreviewMargin + 4;
  TBitmap area(side, side, TPixelFormat::pf24bit);
  TCanvas& c = area.Canvas();
  const TColor face = clBtnFace;
  c.Brush.Color = face;
  c.FillRect({0, 0, side, side});
  // Right and Bottom lie one past the last pixel, which is why the frame lines below subtract 1.
  const TRect page{previewPage_.left(), previewPage_.top(), previewPage_.left() + previewPage_.width(),
                   previewPage_.top() + previewPage_.height()};
  DrawCanvasShadow(c, page, 4, 70, face, true, true);
  c.Brush.Color = clWhite;
  c.FillRect(page);
  c.Pen.Color = RGB(205, 205, 206);
  c.MoveTo(page.Left, page.Bottom - 1);
  c.LineTo(page.Left, page.Top);
  c.LineTo(page.Right - 1, page.Top);
  c.Pen.Color = RGB(87, 87, 87);
  c.LineTo(page.Right - 1, page.Bottom - 1);
  c.LineTo(page.Left, page.Bottom - 1);
  p.drawImage(0, 0, BitmapImageView(area));
  // The picture, clipped to the page inside its frame.
  p.setClipRect(previewPage_.adjusted(1, 1, -1, -1));
  const QRect r = PreviewPictureRect();
  if (CBContours->isChecked() || preview_.isNull()) {
    p.setPen(QPen(Qt::black, 0));
    p.setBrush(Qt::NoBrush);
    // With a one-pixel pen, drawRect covers one more pixel than the width and height it is given,
    // so both are reduced by 1 to match the picture's area.
    p.drawRect(r.adjusted(0, 0, -1, -1));
  } else {
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(r, preview_);
  }
}

// Draws the outline or the picture, then the crop marks, on a painter already open on the printer.
// Answers false if Cancel was raised; without a waiting box it cannot be cancelled. The caller
// still has to end the job, with FinishPrintJob when the box is used.
bool TImprForm::PrintImage(QPainter& Painter, const TAnnulerForm* Cancel) {
  // With the whole page in use the fields are not checked, so the rectangle comes from the layout
  // alone; otherwise it is computed from the values in the fields.
  const TRect pr = CBAjuster->isChecked()
                       ? TRect{Layout.Left, Layout.Top, Layout.Left + Layout.ZoomedWidth(),
                               Layout.Top + Layout.ZoomedHeight()}
                       : Layout.PrintRect(SEL->Value(), SEH->Value(), SEX->Value(), SEY->Value());
  const QRect rect(pr.Left, pr.Top, pr.Right - pr.Left, pr.Bottom - pr.Top);
  const QPen pen(Qt::black, 0);  // one printer pixel
  auto cancelled = [Cancel] { return Cancel && Cancel->Cancelled != 0; };
  if (CBContours->isChecked()) {
    Painter.setPen(pen);
    Painter.setBrush(Qt::NoBrush);
    Painter.drawRect(rect.adjusted(0, 0, -1, -1));
  } else if (!picture_.isNull()) {
    Painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const int h = picture_.height();
    for (int y = 0; y < h; y += kBandRows) {
      const int rows = std::min(kBandRows, h - y);
      // Both edges are computed from the picture's row numbers, so each band ends exactly where
      // the next begins and rounding leaves no gap. For 600 rows printed 1000 high from the top of
      // the page, the bands cover rows 0-256, 256-512 and 512-600, and the second starts at 256 *
      // 1000 / 600 = 426.67.
      const double top = rect.top() + double(y) * rect.height() / h;
      const double bottom = rect.top() + double(y + rows) * rect.height() / h;
      Painter.drawImage(QRectF(rect.left(), top, rect.width(), bottom - top), picture_,
                        QRectF(0, y, picture_.width(), rows));
      // The click on Annuler is handled during this call, so the flag is tested right after it. A
      // cancelled print stops between two bands and keeps the picture in memory.
      if (Cancel) QApplication::processEvents();
      if (cancelled()) return false;
    }
  }
  if (CBTraits->isChecked()) {
    Painter.setPen(pen);
    for (const TPrintLine& l : Layout.CropMarks(pr)) Painter.drawLine(l.X1, l.Y1, l.X2, l.Y2);
  }
  // The picture is freed once all is drawn, so a second print needs a new FormShow. The flag is
  // read once more for a cancel that came without a band left to notice it.
  ReleasePicture();
  return !cancelled();
}
