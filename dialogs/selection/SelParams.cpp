/*
 * Lets position and size be typed in for three jobs: setting the selection, moving or resizing the
 * current layer, and creating a blank layer. Mode picks the job; PrepareShow reads the image size,
 * shows the groups that fit and fills the fields from the selection, layer or image. Sizes are
 * shown in the chosen unit but compared and applied in pixels, with TargetRect as the single
 * source of the final rectangle. BOkClick validates the fields, closes the dialog and hands over
 * to the routine of the mode.
 */
#include "dialogs/selection/SelParams.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <exception>
#include <iterator>
#include <string>
#include <vector>

#include "controls/ColorEditor.h"
#include "controls/FoncUtils.h"
#include "controls/FoncUtils.h"
#include "controls/FormTexts.h"
#include "controls/MyMsgDlg.h"
#include "controls/Spin2.h"
#include "document/layerops/LayerOps.h"
#include "document/model/LayeredDocument.h"
#include "document/selection/SelectionControl.h"
#include "document/tools/Outils.h"
#include "document/view/MyGraphic.h"
#include "document/window/ImgForm.h"
#include "pixel/MainFormServices.h"
#include "pixel/Pixel24.h"
#include "pixel/RectUtils.h"
#include "platform/core/Numbers.h"
#include "platform/core/TextFormat.h"
#include "platform/core/Texts.h"
#include "platform/graphics/Bitmap.h"

namespace {

// Indexed by the row of the shape list, so the order must match EntryCaptions and the translated
// texts in the constructor.
constexpr int EntryShapes[ShapeEntryCount] = {ssRect,      ssEllipse,   ssRoundRect, ssLosange, ssTriangle1,
                                              ssTriangle2, ssTriangle3, ssTriangle4, ssPolygon, ssBitmap};
// EntryPolygon also ends the search over the fixed shapes, rows 0 to 7; the two rows after them
// depend on the state of the selection.
constexpr int EntryPolygon = 8, EntryBitmap = 9;

const char* const EntryCaptions[ShapeEntryCount] = {
    "Rectangle",         "Ellipse",          "Coins arrondis",       "Losange",  "Triangle base en bas",
    "Triangle base à gauche", "Triangle base en haut", "Triangle bas à droite", "Polygone", "Bitmap"};

const char* const TextTooLarge = "Taille trop grande : %d x %d pixels dépasse la limite des images.";
const char* const TextCaptionSelection = "Paramétrage manuel";
const char* const TextCaptionNewLayer = "Nouveau";
const char* const TextUndoNewLayer = "Nouveau > Vierge...";

// A resolution that is zero, negative, infinite or not a number becomes 72, which keeps the
// divisions in PixelsToSizeValue defined.
double Usable(double Dpi) { return Dpi > 0 && std::isfinite(Dpi) ? Dpi : 72.0; }

QString U(const char* Text) { return QString::fromUtf8(Text); }

QLabel* PlainLabel(QWidget* Parent, const char* Name, const char* Text, int X, int Y, int W) {
  auto* l = new QLabel(U(Text), Parent);
  l->setObjectName(QString::fromLatin1(Name));
  l->setTextFormat(Qt::PlainText);
  l->setGeometry(X, Y, W, 18);
  return l;
}

QGroupBox* Group(QWidget* Parent, const char* Name, const char* Caption, int X, int Y, int W, int H) {
  auto* g = new QGroupBox(U(Caption), Parent);
  g->setObjectName(QString::fromLatin1(Name));
  g->setGeometry(X, Y, W, H);
  return g;
}

QCheckBox* Check(QWidget* Parent, const char* Name, const char* Caption, int X, int Y, int W) {
  auto* c = new QCheckBox(U(Caption), Parent);
  c->setObjectName(QString::fromLatin1(Name));
  c->setGeometry(X, Y, W, 20);
  return c;
}

// Null when there are no main form services or no active selection, so callers test the result.
TSelectionControl* ActiveSel() {
  TMainFormServices* s = MainFormServices();
  return s ? s->ActiveSelection() : nullptr;
}

// Goes through the active image view; null when there is none.
TLayeredDocument* ActiveDoc() {
  TMainFormServices* s = MainFormServices();
  TMyImageLayered* view = s ? s->ActiveImage() : nullptr;
  return view ? &view->Document() : nullptr;
}

}  // namespace

// Percent is taken of ImageSide, cm and inches go through the resolution, and other units count as
// pixels. 50 % of 800 gives 400, 2.54 cm at 300 dpi gives 300, and 2 inches at 72 dpi give 144.
int SizeValueToPixels(double Value, int Unit, int ImageSide, double Dpi) {
  double p = Value;
  switch (Unit) {
    case suPercent: p = Value * ImageSide / 100.0; break;
    case suCm: p = Usable(Dpi) * Value / 2.54; break;
    case suInches: p = Usable(Dpi) * Value; break;
    default: break;
  }
  if (!std::isfinite(p)) return 0;
  // Clamped while still 64 bits wide, so that the cast to int cannot overflow.
  return int(std::clamp<int64_t>(Round(p), -1000000000, 1000000000));
}

// Inverse of SizeValueToPixels, without rounding: 400 pixels of an 800 pixel side are 50 %. With
// no image the percentage is 0 instead of a division by zero.
double PixelsToSizeValue(int Pixels, int Unit, int ImageSide, double Dpi) {
  switch (Unit) {
    case suPercent: return ImageSide > 0 ? Pixels * 100.0 / ImageSide : 0.0;
    case suCm: return Pixels / Usable(Dpi) * 2.54;
    case suInches: return Pixels / Usable(Dpi);
    default: return Pixels;
  }
}

// Out of range entries, such as the -1 of a combo box without a choice, fall back to the
// rectangle.
int ShapeOfEntry(int Entry) { return Entry >= 0 && Entry < ShapeEntryCount ? EntryShapes[Entry] : ssRect; }

std::function<void(int& Opacity, TLayerShadow& Shadow)> StoredShadowOptionsHook;

// An installed hook supplies both values; without one the result is full opacity and a disabled
// shadow.
void StoredShadowOptions(int& Opacity, TLayerShadow& Shadow) {
  if (StoredShadowOptionsHook) {
    StoredShadowOptionsHook(Opacity, Shadow);
    return;
  }
  Opacity = 100;
  Shadow = TLayerShadow{};
  Shadow.Enabled = 0;
}

TSelParamsForm::TSelParamsForm(QWidget* Owner) : TPipetteForm(Owner) {
  setObjectName(QStringLiteral("SelParamsForm"));
  setWindowTitle(U(TextCaptionSelection));
  PlacementMode = dpOwnsImage;
  KeyHandling = true;

  GroupBox1 = Group(this, "GroupBox1", " Position ", 8, 4, 252, 112);
  RBPos1 = new QRadioButton(U("Manuelle"), GroupBox1);
  RBPos1->setObjectName(QStringLiteral("RBPos1"));
  RBPos1->setGeometry(10, 20, 100, 20);
  LblX = PlainLabel(GroupBox1, "LblX", "X : ", 18, 46, 30);
  EdiX = new TSpinEdit2(GroupBox1);
  EdiX->setObjectName(QStringLiteral("EdiX"));
  EdiX->setMaxLength(5);
  EdiX->setGeometry(48, 44, 64, 22);
  LblY = PlainLabel(GroupBox1, "LblY", "Y : ", 18, 76, 30);
  EdiY = new TSpinEdit2(GroupBox1);
  EdiY->setObjectName(QStringLiteral("EdiY"));
  EdiY->setMaxLength(5);
  EdiY->setGeometry(48, 74, 64, 22);
  RBPos2 = new QRadioButton(U("Automatique"), GroupBox1);
  RBPos2->setObjectName(QStringLiteral("RBPos2"));
  RBPos2->setGeometry(130, 20, 110, 20);
  // The anchors right under "Automatique", 3 pixels below, 3 further left.
  ToolBar = new QWidget(GroupBox1);
  ToolBar->setObjectName(QStringLiteral("ToolBar"));
  ToolBar->setGeometry(RBPos2->x() - 3, RBPos2->y() + RBPos2->height() + 3, 72, 66);
  for (int i = 0; i < 9; ++i) {
    auto* b = new QToolButton(ToolBar);
    b->setObjectName(QStringLiteral("TB%1").arg(i));
    b->setProperty("Tag", i);
    b->setCheckable(true);
    b->setAutoRaise(true);
    // Three by three, row by row: button 5 sits in column 2, row 1, at (44, 22). The index doubles
    // as the Anchor value, so 4 is the middle one.
    b->setGeometry((i % 3) * 22, (i / 3) * 22, 22, 22);
    connect(b, &QToolButton::clicked, this, [this, i] { TBClick(i); });
    TB[size_t(i)] = b;
  }

  GroupBox2 = Group(this, "GroupBox2", " Taille ", 8, 120, 252, 112);
  Label1 = PlainLabel(GroupBox2, "Label1", "Largeur :", 10, 24, 70);
  EdiL = new TFloatSpinEdit(GroupBox2);
  EdiL->setObjectName(QStringLiteral("EdiL"));
  Label2 = PlainLabel(GroupBox2, "Label2", "Hauteur :", 10, 54, 70);
  EdiH = new TFloatSpinEdit(GroupBox2);
  EdiH->setObjectName(QStringLiteral("EdiH"));
  for (TFloatSpinEdit* e : {EdiL, EdiH}) {
    e->SetMinValue(0);
    e->SetMaxValue(10000);
    e->SetIncrement(1);
    e->setMaxLength(6);
  }
  EdiL->setGeometry(80, 22, 72, 22);
  EdiH->setGeometry(80, 52, 72, 22);
  CmbUnit = new QComboBox(GroupBox2);
  CmbUnit->setObjectName(QStringLiteral("CmbUnit"));
  CmbUnit->addItems({U("pixels"), U("% / image"), U("cm"), U("pouces")});
  CmbUnit->setGeometry(160, 36, 84, 22);
  CBProportions = Check(GroupBox2, "CBProportions", "Conserver les proportions", 10, 84, 230);

  GroupBox3 = Group(this, "GroupBox3", " Forme ", 8, 236, 252, 84);
  EdiForme = new QComboBox(GroupBox3);
  EdiForme->setObjectName(QStringLiteral("EdiForme"));
  for (const char* c : EntryCaptions) EdiForme->addItem(U(c));
  EdiForme->setGeometry(10, 22, 230, 22);
  CBInverser = Check(GroupBox3, "CBInverser", "Inverser", 10, 52, 200);

  // Occupies the same place as GroupBox3; PrepareShow shows at most one of the two.
  GroupBox4 = Group(this, "GroupBox4", " Calque ", 8, 236, 252, 104);
  Label3 = PlainLabel(GroupBox4, "Label3", "Couleur :", 10, 24, 70);
  ColorEdit = new TColorEdit(GroupBox4);
  ColorEdit->setObjectName(QStringLiteral("ColorEdit"));
  ColorEdit->setGeometry(80, 22, 100, 22);
  ColorEdit->SetColor(clWhite);
  CBTransp = Check(GroupBox4, "CBTransp", "Transparence automatique", 10, 50, 230);
  CBOptions = Check(GroupBox4, "CBOptions", "Appliquer les options de calque", 10, 74, 230);
  CBOptions->setChecked(true);
  // Happens before toggled is connected, so the colour controls do not follow yet; DialogShown
  // brings them in line.
  if (TMainFormServices* s = MainFormServices()) CBTransp->setChecked(s->AlphaDrawSetting());

  BOk = new QPushButton(QStringLiteral("Ok"), this);
  BOk->setObjectName(QStringLiteral("BOk"));
  BAnnuler = new QPushButton(QStringLiteral("Annuler"), this);
  BAnnuler->setObjectName(QStringLiteral("BAnnuler"));
  {
    // Group captions keep a blank on each side, as the design texts do.
    const auto spaced = [](const std::string& T) { return FormatCaptionText(T, 0); };
    // The lower casing goes through QString because the caption is UTF-8 and may hold accented
    // letters, which byte-wise casing would miss.
    const std::string position = spaced(GetTrLblPosition), size = spaced(GetTrLblSize),
                      shape = spaced(GetTrLblShape), layer = spaced(GetTrMnuLayer),
                      percent = GetTrLblPct + " / " + QString::fromStdString(CaptionToPlainText(GetTrMnuImage)).toLower().toStdString();
    std::vector<TFormText> pairs = {
        FormCaption(BOk, GetTrBtnOk),           FormCaption(BAnnuler, GetTrBtnCancel),
        FormCaption(GroupBox1, position),       FormCaption(GroupBox2, size),
        FormCaption(GroupBox3, shape),          FormCaption(GroupBox4, layer),
        FormCaption(RBPos1, GetTrLblManual),    FormCaption(RBPos2, GetTrLblAuto),
        FormCaption(Label1, GetTrLblWidth),     FormCaption(Label2, GetTrLblHeight),
        FormCaption(CBInverser, GetTrMnuSelInvert), FormCaption(Label3, GetTrLblColor),
        FormItem(CmbUnit, suPixels, GetTrLblPixels), FormItem(CmbUnit, suPercent, percent),
        FormItem(CmbUnit, suCm, GetTrLblCm),    FormItem(CmbUnit, suInches, GetTrLblInches),
        FormCaption(CBProportions, GetTrLblAspectRation), FormCaption(CBTransp, GetTrMnuAutoTransparency),
        FormCaption(CBOptions, GetTrLblLayerOptions)};
    // The shape list; "Bitmap" has no text of its own.
    const std::string* shapes[] = {&GetTrMnuSelRect,      &GetTrMnuSelEllipse,   &GetTrMnuSelRoundRect,
                                   &GetTrMnuSelRhombus,   &GetTrMnuSelTriangle1, &GetTrMnuSelTriangle2,
                                   &GetTrMnuSelTriangle3, &GetTrMnuSelTriangle4, &GetTrMnuSelPolygon};
    // The position in the array is the row in EdiForme: nine texts for rows 0 to 8, so row 9 keeps
    // its built-in caption.
    for (int i = 0; i < int(std::size(shapes)); ++i) pairs.push_back(FormItem(EdiForme, i, *shapes[i]));
    ApplyFormTexts(pairs);
  }
  OkButton = BOk;
  CancelButton = BAnnuler;

  // One connection is enough: the two radio buttons exclude each other, so RBPos1 toggles
  // whichever of them is clicked.
  connect(RBPos1, &QRadioButton::toggled, this, [this] { RBPosClick(); });
  connect(CmbUnit, &QComboBox::currentIndexChanged, this, [this] { CmbUnitChange(); });
  connect(EdiL, &TFloatSpinEdit::OnChange, this, [this] { EdiLChange(); });
  connect(EdiH, &TFloatSpinEdit::OnChange, this, [this] { EdiHChange(); });
  connect(CBTransp, &QCheckBox::toggled, this, [this] { CBTranspClick(); });
  connect(BOk, &QPushButton::clicked, this, [this] { BOkClick(); });
  connect(BAnnuler, &QPushButton::clicked, this, [this] { CloseClick(); });
  connect(this, &TMainDialogForm::OnShow, this, [this] { PrepareShow(); });

  TBClick(4);
  RBPos2->setChecked(true);
  RBPosClick();
  {
    // The change is handled by the explicit call below, which is needed anyway because an index
    // that does not change emits no signal.
    const QSignalBlocker block(CmbUnit);
    CmbUnit->setCurrentIndex(suPixels);
  }
  CmbUnitChange();
}

// Falls back to 72 without services or with an unusable document resolution, so callers can divide
// by it.
double TSelParamsForm::Resolution() const {
  TMainFormServices* s = MainFormServices();
  return Usable(s ? s->DocumentResolution() : 72.0);
}

int TSelParamsForm::WidthInPixels() const { return SizeValueToPixels(EdiL->Value(), Unit, ImageWidth, Resolution()); }

int TSelParamsForm::HeightInPixels() const {
  return SizeValueToPixels(EdiH->Value(), Unit, ImageHeight, Resolution());
}

// Set silently because EdiLChange would otherwise answer by recomputing the height, and the two
// fields would keep adjusting each other.
void TSelParamsForm::ShowWidth(int Pixels) {
  SetFloatSpinValueSilently(EdiL, PixelsToSizeValue(Pixels, Unit, ImageWidth, Resolution()));
}

void TSelParamsForm::ShowHeight(int Pixels) {
  SetFloatSpinValueSilently(EdiH, PixelsToSizeValue(Pixels, Unit, ImageHeight, Resolution()));
}

void TSelParamsForm::CmbUnitChange() {
  // Both sizes must be read before Unit changes, since the field values only have a meaning in the
  // old unit. On an 800 pixel wide image a width of 400 thus turns into 50.00 when switching to
  // percent.
  const int w = WidthInPixels(), h = HeightInPixels();
  // The row is used directly as the unit; the clamp turns the -1 of an empty choice into 0.
  Unit = std::clamp(CmbUnit->currentIndex(), 0, 3);
  const QString format = Unit == suPixels ? QStringLiteral("0") : QStringLiteral("0.00");
  EdiL->SetFormat(format);
  EdiH->SetFormat(format);
  ShowHeight(h);
  ShowWidth(w);
}

void TSelParamsForm::EdiLChange() {
  // A starting height of 0 gives no ratio: the other field is left alone.
  if (EdiL->text().trimmed().isEmpty() || !CBProportions->isChecked() || AspectRatio <= 0) return;
  // The ratio is width over height and works on pixels, so it holds in percent too, where the
  // sides have different bases. From 200 x 100 the ratio is 2, and typing a width of 300 sets the
  // height to 150.
  ShowHeight(int(Round(WidthInPixels() / AspectRatio)));
}

void TSelParamsForm::EdiHChange() {
  if (EdiH->text().trimmed().isEmpty() || !CBProportions->isChecked() || AspectRatio <= 0) return;
  // The reverse of EdiLChange: with a ratio of 2, a height of 50 sets the width to 100.
  ShowWidth(int(Round(HeightInPixels() * AspectRatio)));
}

void TSelParamsForm::TBClick(int Tag) {
  Anchor = std::clamp(Tag, 0, 8);
  // The chosen anchor shows filled, the others hollow.
  for (int i = 0; i < 9; ++i) {
    // A click on the chosen button would uncheck it; setting the state of all nine keeps exactly
    // one checked. The buttons are connected to clicked, which setChecked does not emit, so this
    // does not call itself.
    TB[size_t(i)]->setChecked(i == Anchor);
    TB[size_t(i)]->setText(i == Anchor ? QString::fromUtf8("\u25CF") : QString::fromUtf8("\u25CB"));
  }
}

// Manual position uses the X and Y fields, automatic position the anchors; the unused set is
// greyed.
void TSelParamsForm::RBPosClick() {
  const bool manual = RBPos1->isChecked();
  ToolBar->setEnabled(!manual);
  for (QWidget* w : {static_cast<QWidget*>(EdiX), static_cast<QWidget*>(LblX), static_cast<QWidget*>(EdiY),
                     static_cast<QWidget*>(LblY)})
    w->setEnabled(manual);
}

void TSelParamsForm::CBTranspClick() {
  ColorEdit->setEnabled(!CBTransp->isChecked());
  Label3->setEnabled(!CBTransp->isChecked());
  // Layer options need both the switch and an opaque colour. CreateBlankLayer tests this enabled
  // state, so greying the box also keeps the options from being applied.
  CBOptions->setEnabled(DialogParamsSwitch && ColorEdit->isEnabled());
}

void TSelParamsForm::ColorPicked(TColor Color) { ColorEdit->SetColor(Color); }

void TSelParamsForm::DialogShown() { CBTranspClick(); }

void TSelParamsForm::FilterStoredControl(QWidget* Component, bool& Store) {
  // Only the new layer's colour and options are kept between runs.
  Store = Mode == smpNewLayer && (Component == ColorEdit || Component == CBTransp || Component == CBOptions);
}

// ImageWidth, ImageHeight and Unit must be current before this call, because the sizes are
// converted for display.
void TSelParamsForm::FillFields(const TRect& R) {
  SetSpinValueSilently(EdiX, R.Left);
  SetSpinValueSilently(EdiY, R.Top);
  // Kept in pixels as the reference for ApplyToLayer, which compares the final size with it to
  // tell a move from a resize.
  StartWidth = R.Width();
  StartHeight = R.Height();
  // 300 x 200 gives 1.5. A height of 0 gives 0, which EdiLChange and EdiHChange take as a sign not
  // to link the fields.
  AspectRatio = StartHeight > 0 ? double(StartWidth) / StartHeight : 0.0;
  ShowWidth(StartWidth);
  ShowHeight(StartHeight);
}

void TSelParamsForm::FillFromSelection() {
  TMainFormServices* s = MainFormServices();
  TSelectionControl* sel = ActiveSel();
  if (!s || !sel) return;
  const bool shown = sel->Visible();
  // A hidden selection has no rectangle worth editing, so the default one is offered.
  FillFields(shown ? sel->SelRect() : s->DefaultSelectionRect());
  CBInverser->setChecked(sel->Inverted());
  PolygonAllowed = sel->Manager.PointCount() > 0 && sel->Shape() != ssBitmap;
  BitmapShapeShown = shown && sel->Shape() == ssBitmap;
  // Line and polyline shapes have no row in the list; for them the current row simply stays.
  int entry = EdiForme->currentIndex();
  switch (sel->Shape()) {
    case ssPolygon: entry = PolygonAllowed ? EntryPolygon : 0; break;
    case ssBitmap: entry = BitmapShapeShown ? EntryBitmap : 0; break;
    case ssLine:
    case ssLineWidth:
    case ssPolyline: break;
    default:
      for (int i = 0; i < EntryPolygon; ++i)
        if (EntryShapes[i] == sel->Shape()) entry = i;
      break;
  }
  // "Polygone" only with points; "Bitmap" only for a shown traced shape.
  if (auto* model = qobject_cast<QStandardItemModel*>(EdiForme->model())) {
    // Disabling an item needs the standard item model behind the combo box, hence the cast; with
    // another model the step is skipped.
    if (QStandardItem* item = model->item(EntryPolygon)) item->setEnabled(PolygonAllowed);
    if (QStandardItem* item = model->item(EntryBitmap)) item->setEnabled(BitmapShapeShown);
  }
  if (auto* list = qobject_cast<QListView*>(EdiForme->view())) list->setRowHidden(EntryBitmap, !BitmapShapeShown);
  EdiForme->setCurrentIndex(std::max(entry, 0));
  // Read back after the row is set, so that ApplyToSelection can tell whether the user chose
  // another shape.
  ShapeEntryAtShow = EdiForme->currentIndex();
}

// Without a current layer the fields keep what they held.
void TSelParamsForm::FillFromLayer() {
  const TLayeredDocument* doc = ActiveDoc();
  const TLayerItem* layer = doc ? doc->CurrentLayer() : nullptr;
  if (layer) FillFields(layer->GetBounds());
}

// A visible selection gives the new layer its place and size; otherwise it covers the whole image.
void TSelParamsForm::FillForNewLayer() {
  TMainFormServices* s = MainFormServices();
  TSelectionControl* sel = ActiveSel();
  if (sel && sel->Visible())
    FillFields(sel->SelRect());
  else
    FillFields(TRect{0, 0, ImageWidth, ImageHeight});
  (void)s;
}

void TSelParamsForm::PrepareShow() {
  TMainFormServices* s = MainFormServices();
  const TBitmap* back = s ? s->BackgroundBitmap() : nullptr;
  // Comes before the fields are filled, as percentages and automatic placement are based on these
  // sizes. Without a background both are 0.
  ImageWidth = back ? back->Width() : 0;
  ImageHeight = back ? back->Height() : 0;
  std::string caption;
  if (s) caption = s->MenuItemCaption(Mode == smpNewLayer ? "MenuCalqueNouveau" : "MenuSelParams");
  if (caption.empty()) caption = Mode == smpNewLayer ? TextCaptionNewLayer : TextCaptionSelection;
  setWindowTitle(QString::fromStdString(caption));
  TSelectionControl* sel = ActiveSel();
  const bool shown = sel && sel->Visible();
  (shown ? RBPos1 : RBPos2)->setChecked(true);
  // Called directly because toggled stays silent when the right button was already checked.
  RBPosClick();
  QWidget* last;
  if (Mode == smpLayer || Mode == smpNewLayer) {
    const TLayeredDocument* doc = ActiveDoc();
    const TLayerItem* layer = doc ? doc->CurrentLayer() : nullptr;
    // A text layer's size comes from its text.
    GroupBox2->setEnabled(!(Mode == smpLayer && layer && layer->Kind == lkText));
    // An existing layer starts with its proportions locked, a new one with free sides.
    CBProportions->setChecked(Mode == smpLayer);
    GroupBox3->hide();
    GroupBox4->setVisible(Mode == smpNewLayer);
    CBOptions->setEnabled(DialogParamsSwitch);
    // Unchecked as well as disabled, so the box does not suggest options that will not be applied.
    if (!DialogParamsSwitch) CBOptions->setChecked(false);
    last = Mode == smpNewLayer ? GroupBox4 : GroupBox2;
    if (Mode == smpLayer)
      FillFromLayer();
    else
      FillForNewLayer();
  } else {
    GroupBox2->setEnabled(true);
    // Only a visible selection has proportions worth keeping; the default rectangle may be changed
    // freely.
    CBProportions->setChecked(shown);
    GroupBox3->show();
    GroupBox4->hide();
    last = GroupBox3;
    FillFromSelection();
  }
  // The buttons follow the last group in use. In selection mode that is 236 + 84 + 12 = 332,
  // giving a form height of 332 + 25 + 16 = 373; for an existing layer the button row moves up to
  // 244.
  BOk->setGeometry(100, last->y() + last->height() + 12, 75, 25);
  BAnnuler->setGeometry(184, BOk->y(), 75, 25);
  setFixedSize(268, BOk->y() + BOk->height() + 16);
  // isVisible is false for a child of a form not yet on screen, so Mode is tested as well. Only a
  // new layer has a colour to pick from the image.
  PlacementMode = GroupBox4->isVisible() || Mode == smpNewLayer ? dpPicksColors : dpOwnsImage;
}

TRect TSelParamsForm::TargetRect() const {
  // At least one pixel per side, so the rectangle is not empty even when a field holds 0.
  const int w = std::clamp(WidthInPixels(), 1, MaxParamSize);
  const int h = std::clamp(HeightInPixels(), 1, MaxParamSize);
  // The typed position is the top left corner: X 20, Y 30 and 100 x 50 pixels give (20, 30, 120,
  // 80).
  if (RBPos1->isChecked()) return TRect{EdiX->Value(), EdiY->Value(), EdiX->Value() + w, EdiY->Value() + h};
  TRect r{0, 0, w, h};
  // Automatic placement aligns a rectangle of the wanted size within the image by the chosen
  // anchor; the X and Y fields are not read.
  AlignRectInRect(r, TRect{0, 0, ImageWidth, ImageHeight}, uint8_t(Anchor));
  return r;
}

bool TSelParamsForm::SizeWithinCap() const {
  const TRect r = TargetRect();
  // The product is formed in 64 bits, since two large sides can exceed an int. A size exactly at
  // the limit passes.
  if (int64_t(r.Width()) * r.Height() <= TBitmap::MaxPixels) return true;
  // The message is shown here, so callers just stop when they get false.
  ShowMessageBox(FormatText(TextTooLarge, r.Width(), r.Height()), MsgError, MsgBtnOk);
  return false;
}

void TSelParamsForm::BOkClick() {
  // An empty field stops the action with the dialog still open, so the user can complete it.
  for (const QLineEdit* e : {static_cast<QLineEdit*>(EdiX), static_cast<QLineEdit*>(EdiY),
                             static_cast<QLineEdit*>(EdiL), static_cast<QLineEdit*>(EdiH)})
    if (e->text().trimmed().isEmpty()) {
      ShowMessageBox(GetTrDldGlb1, MsgWarning, MsgBtnOk);
      return;
    }
  // A layer of a size no bitmap can hold is refused before anything changes.
  if (Mode != smpSelection && !SizeWithinCap()) return;
  // The dialog is accepted before the work starts, so a failure below is reported but does not
  // bring it back.
  CloseAccepted();
  TMainFormServices* s = MainFormServices();
  try {
    if (Mode == smpSelection)
      ApplyToSelection();
    else if (Mode == smpLayer)
      ApplyToLayer();
    else
      CreateBlankLayer();
  } catch (const std::exception& e) {
    if (s) s->ShowErrorMessage(e.what());
  }
}

// The selection is hidden while rectangle, shape and inversion change one after the other, and
// shown again once they agree.
void TSelParamsForm::ApplyToSelection() {
  TMainFormServices* s = MainFormServices();
  TSelectionControl* sel = ActiveSel();
  if (!s || !sel) return;
  const TRect r = TargetRect();
  s->HideSelection();
  sel->SetSelRect(r);
  const int entry = EdiForme->currentIndex();
  if (entry == EntryBitmap) {
    TRect ignored;
    // A traced shape has to be scaled to the new size itself; setting the rectangle comes first
    // and does not replace this step.
    sel->Manager.ResizeShape(r.Width(), r.Height(), ignored);
  }
  // The command is run only when the box differs from the present state, so an unchanged box
  // leaves the inversion alone.
  if (CBInverser->isChecked() != sel->Inverted()) s->MenuSelInverserClick();
  // An untouched row keeps the shape as it is. This matters for line shapes, which have no row and
  // would otherwise turn into whatever the list happens to show.
  if (entry != ShapeEntryAtShow && entry != EntryBitmap) s->SetSelectionShape(ShapeOfEntry(entry), false, 1);
  s->ShowSelection();
  s->UpdateCommandStates();
}

bool TSelParamsForm::ApplyToLayer() {
  TMainFormServices* s = MainFormServices();
  TLayeredDocument* doc = ActiveDoc();
  TLayerItem* layer = doc ? doc->CurrentLayer() : nullptr;
  if (!s || !layer) return false;
  // Repeats the test of BOkClick so that a direct call is covered too.
  if (!SizeWithinCap()) return false;
  const TRect r = TargetRect();
  // Compared in pixels, so a mere change of unit does not count as a resize.
  const bool sameSize = r.Width() == StartWidth && r.Height() == StartHeight;
  s->BeginProgress(std::string(), true);
  try {
    if (sameSize) {
      // A pure move only records the old offset, so it must be pushed before Offset is
      // overwritten.
      s->PushLayerMoveUndo(ActiveDocumentForm(), layer->Offset.X, layer->Offset.Y);
    } else if (!s->PushToolUndo(2, s->MenuItemCaption("MenuSelParams").empty() ? TextCaptionSelection
                                                                             : s->MenuItemCaption("MenuSelParams"))) {
      // Without an undo step the resize is given up, with the layer still untouched.
      s->EndProgress();
      return false;
    }
    layer->Offset = TPoint{r.Left, r.Top};
    if (!sameSize) layer->Resize(r.Width(), r.Height());
    s->RepaintImage();
    s->EndOperation();
    s->ShowLayerBoundsStatus();
  } catch (...) {
    // Ends the progress before the exception travels on to BOkClick, which shows the message.
    s->EndProgress();
    throw;
  }
  s->EndProgress();
  return true;
}

bool TSelParamsForm::CreateBlankLayer() {
  TMainFormServices* s = MainFormServices();
  TLayeredDocument* doc = ActiveDoc();
  if (!s || !doc) return false;
  if (!SizeWithinCap()) return false;
  const TRect r = TargetRect();
  const bool transparent = CBTransp->isChecked();
  {
    // The bitmaps live only in this block and are gone before options and undo are handled.
    TBitmap image, mask;
    NewBitmap24(image, r.Width(), r.Height(), transparent ? clWhite : ColorEdit->Color());
    // A transparent layer is a white image with an all-white mask; an opaque one has the chosen
    // colour and passes no mask at all.
    if (transparent) NewBitmap24(mask, r.Width(), r.Height(), clWhite);
    AddImageLayer(NextLayerName(doc->Layers), image, transparent ? &mask : nullptr, r.Left, r.Top);
  }
  if (CBOptions->isEnabled() && CBOptions->isChecked())
    if (TLayerItem* layer = doc->CurrentLayer()) {
      int opacity = 100;
      TLayerShadow shadow;
      StoredShadowOptions(opacity, shadow);
      // Clamped before narrowing: an opacity of 300 would otherwise wrap to 44 in a byte.
      layer->Opacity = uint8_t(std::clamp(opacity, 0, 100));
      layer->Shadow = shadow;
      s->EndOperation();
    }
  // The tool window may not exist, in which case the current tool stays.
  if (OutilsForm) OutilsForm->SelectTool(tnLayer);
  std::string caption = s->MenuItemCaption("MenuCalqueNouveau");
  const std::string blank = s->MenuItemCaption("MenuCalqueVierge");
  // The caption joins both menu texts; if either is missing the built-in one is used, so no half
  // caption appears.
  caption = caption.empty() || blank.empty() ? TextUndoNewLayer : caption + " > " + blank;
  // Pushed once the layer exists, unlike in ApplyToLayer, where the undo step comes before the
  // change.
  s->PushToolUndo(17, caption);
  s->UpdateCommandStates();
  return true;
}
