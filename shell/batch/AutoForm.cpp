// TAutoForm, the batch dialog (see AutoForm.h).
#include "shell/batch/AutoForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSlider>
#include <QTabWidget>
#include <QToolButton>
#include <QValidator>
#include <QVBoxLayout>
#include <filesystem>

#include "controls/ColorEditor.h"
#include "controls/FoncUtils.h"
#include "controls/FormTexts.h"
#include "controls/MainImages.h"
#include "controls/MyMsgDlg.h"
#include "controls/Spin2.h"
#include "document/tools/Pattern.h"
#include "formats/BmpOE2.h"
#include "formats/PngUtils.h"
#include "formats/registry.h"
#include "platform/core/TextFormat.h"
#include "platform/core/Texts.h"
#include "platform/graphics/JpegImage.h"
#include "shell/AppRoutines.h"
#include "shell/FileSearch.h"
#include "controls/FormDesignTexts.h"
#include "shell/MainForm.h"
#include "shell/UiServices.h"
#include "shell/batch/MainBatchHost.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
QString U(const char* s) { return QString::fromUtf8(s); }
std::string S(const QString& s) { return s.toStdString(); }

// The design captions of the dialog; with a language library its texts
// replace them (the filter boxes take the Filter menu's names).
constexpr const char* FilterCaptions[12] = {"Adoucir", "Flou intérieur", "Flou", "Contours plus nets",
                                            "Plus net", "Relief", "Négatif", "Ajouter du bruit",
                                            "Lignes de balayage", "Niveaux automatiques",
                                            "Contraste automatique", "Sépia"};
// The order is the export format number: the combo's index goes unchanged into TBatchOptions and
// BatchExportExtension, and index 0 is tested as JPEG. A new format must keep the existing
// positions.
constexpr const char* ExportFormats[6] = {"JPEG (*.jpg)",   "Bitmap (*.bmp)", "GIF (*.gif)",
                                          "Targa (*.tga)", "PNG (*.png)",    "TIFF (*.tif)"};
// The index of the entry is what Options hands on as ColorCount, not the number of colours: "256
// couleurs" travels as 1.
constexpr const char* ColorCounts[5] = {"Nombre maximum de couleurs", "256 couleurs", "16 couleurs",
                                        "Noir et Blanc (2 couleurs, bichromie)",
                                        "Noir et Blanc (2 couleurs, tramage)"};
// The position is the RotationKind that Options reports: 0 clockwise, 1 anticlockwise, 2 half
// turn.
constexpr const char* RotationCaptions[3] = {"Rotation 90° horaire", "Rotation 90° antihoraire", "Rotation 180°"};
constexpr const char* FlipCaptions[2] = {"Symétrie verticale", "Symétrie horizontale"};
// These captions are used by the page builders and again as keys for the translation in the
// constructor. Sharing one constant keeps the two equal; a key that differs from the text on the
// form has nothing to match.
constexpr const char* CaptionSource = "Dossier source :";
constexpr const char* CaptionExport = "Dossier d'export :";
constexpr const char* CaptionExportFormat = "Format d'export :";
constexpr const char* CaptionPattern = "Motif de fond :";
constexpr const char* CaptionBackground = "Fond :";
constexpr const char* CaptionWidth = "Largeur :";
constexpr const char* CaptionShadow = "Ombre portée";
constexpr const char* CaptionKeepProportions = "Conserver les proportions";
constexpr const char* CaptionOptimise = "Optimiser";
constexpr const char* CaptionOutside = "Extérieur";
constexpr const char* CaptionInvert = "Inverser";

// Entry 0 stands for all channels, which is why the summary names a channel only for an index
// above 0. The four combos of the adjustment page share this list.
std::vector<std::string> Channels() {
  return {GetTrLblChannelAlls,  GetTrLblChannelRed,     GetTrLblChannelGreen, GetTrLblChannelBlue,
          GetTrLblChannelCyan, GetTrLblChannelMagenta, GetTrLblChannelYellow};
}

// Refuses "/", NUL and control characters as they are typed.
class TNameValidator : public QValidator {
 public:
  using QValidator::QValidator;
  // Never answers Intermediate: a typed or pasted text is either taken whole or refused whole. An
  // empty text is acceptable, so the prefix can be cleared.
  State validate(QString& Input, int&) const override {
    return BatchNameTextAllowed(S(Input)) ? Acceptable : Invalid;
  }
};

QLabel* Label(const char* Text, QWidget* Parent) {
  auto* l = new QLabel(U(Text), Parent);
  // Plain text keeps Qt from reading a caption or a translated text that contains tags as rich
  // text.
  l->setTextFormat(Qt::PlainText);
  return l;
}

QSlider* Slider(const char* Name, int Min, int Max, int Value, QWidget* Parent) {
  auto* s = new QSlider(Qt::Horizontal, Parent);
  s->setObjectName(QString::fromLatin1(Name));
  // The range has to come before the value. A new slider goes from 0 to 99, so a start value of
  // 100 set first would be cut to 99.
  s->setRange(Min, Max);
  s->setValue(Value);
  return s;
}

QComboBox* Combo(const char* Name, const std::vector<std::string>& Items, QWidget* Parent) {
  auto* c = new QComboBox(Parent);
  c->setObjectName(QString::fromLatin1(Name));
  // Adding the first item already moves the index from -1 to 0, and that emits a change. The
  // callers connect their handlers after this returns, so none of them runs on a half-built
  // dialog.
  for (const auto& i : Items) c->addItem(Q(i));
  c->setCurrentIndex(0);
  return c;
}

QCheckBox* Check(const char* Name, const char* Caption, QWidget* Parent, bool On = false) {
  auto* c = new QCheckBox(U(Caption), Parent);
  c->setObjectName(QString::fromLatin1(Name));
  c->setChecked(On);
  return c;
}

TSpinEdit2* Spin(const char* Name, int Min, int Max, int Value, QWidget* Parent) {
  auto* s = new TSpinEdit2(Parent);
  s->setObjectName(QString::fromLatin1(Name));
  s->SetMinValue(Min);
  s->SetMaxValue(Max);
  s->SetValue(Value);
  return s;
}

TFloatSpinEdit* FloatSpin(const char* Name, double Min, double Max, double Value, const char* Format, QWidget* Parent) {
  auto* s = new TFloatSpinEdit(Parent);
  s->setObjectName(QString::fromLatin1(Name));
  s->SetMinValue(Min);
  s->SetMaxValue(Max);
  s->SetFormat(QString::fromLatin1(Format));
  s->SetValue(Value);
  return s;
}

QToolButton* Browse(const char* Name, QWidget* Parent) {
  auto* b = new QToolButton(Parent);
  b->setObjectName(QString::fromLatin1(Name));
  b->setText(QStringLiteral("..."));
  return b;
}

std::string Heading(const std::string& Text) { return FormatCaptionText(Text, 2); }
std::string ItemText(const std::string& Text) { return FormatCaptionText(Text, 3); }
// The plural starts at 2, so both 0 and 1 take the singular word.
std::string Pixels(int n) { return FormatText("%d %s", n, n > 1 ? GetTrLblPixels : GetTrLblPixel); }

}  // namespace

// Used for the sequence prefix, for a typed file mask and for a mask read back from the stored
// settings. The loop goes over unsigned bytes, so the bytes of accented UTF-8 letters (0x80 and
// up) pass and do not count as negative, below 0x20. An empty text is allowed.
bool BatchNameTextAllowed(const std::string& Text) {
  for (unsigned char c : Text)
    if (c == '/' || c < 0x20 || c == 0x7F) return false;
  return true;
}

// An empty name is never the same as another, not even as a second empty one, so folders that are
// not chosen yet raise no warning.
bool BatchSameFolder(const std::string& A, const std::string& B) {
  if (A.empty() || B.empty()) return false;
  namespace fs = std::filesystem;
  std::error_code ea, eb;
  // Resolves links, "." and ".." for as much of the path as exists, so two spellings of one folder
  // compare equal and a folder that does not exist yet can still be compared.
  const fs::path a = fs::weakly_canonical(fs::absolute(A, ea), ea);
  const fs::path b = fs::weakly_canonical(fs::absolute(B, eb), eb);
  // Drops closing slashes, so "/a/b/" equals "/a/b"; the size test leaves the root "/" as it is.
  auto norm = [](std::string s) {
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
  };
  return norm(a.string()) == norm(b.string());
}

// The order matters. All six pages must exist before the buttons and fields are handed to the base
// class, before the translation looks for captions and before UpdateLabels and UpdateStates run,
// since these two touch controls on several pages.
TAutoForm::TAutoForm(TMainForm& Main, QWidget* Owner) : TMainDialogForm(Owner), main_(Main) {
  setObjectName(QStringLiteral("AutoForm"));
  setWindowTitle(QStringLiteral("Automatisation"));
  resize(520, 470);
  auto* layout = new QVBoxLayout(this);
  PageControl = new QTabWidget(this);
  PageControl->setObjectName(QStringLiteral("PageControl"));
  layout->addWidget(PageControl);
  const char* pages[6] = {"Fichier", "Image", "Réglage", "Filtre", "Transformation", "Action"};
  const char* names[6] = {"TshFichier", "TshImage", "TshReglage", "TshFiltre", "TshTransformation", "TshActions"};
  std::array<QWidget*, 6> page{};
  for (int i = 0; i < 6; ++i) {
    page[i] = new QWidget(PageControl);
    page[i]->setObjectName(QString::fromLatin1(names[i]));
    PageControl->addTab(page[i], U(pages[i]));
  }
  BuildFichier(page[0]);
  BuildImage(page[1]);
  BuildReglage(page[2]);
  BuildFiltre(page[3]);
  BuildTransformation(page[4]);
  BuildAction(page[5]);
  // Connected only after the tabs are in: adding the first tab changes the current index and would
  // otherwise call PageChanged during construction.
  connect(PageControl, &QTabWidget::currentChanged, this, [this](int i) { PageChanged(i); });

  CancelButton = BtnFermer;
  // No button accepts the dialog. BtnAction starts a run through BtnActionClick and leaves the
  // dialog in use, so saving is tied to hiding and not to acceptance.
  OkButton = nullptr;
  FocusControl = EdiDirSrc;
  ExtraValueCount = 2;
  RememberSettings = true;
  // The flags follow the dialog's state: dsfPosition while it is hidden, dsfDefault from FormShow
  // to FormHide, and the value set for a moment by BtnParamsClick.
  StorageFlags = dsfPosition;
  SaveOnlyWhenAccepted = false;
  SaveOnHide = true;
  connect(this, &TMainDialogForm::OnShow, this, [this] { FormShow(); });
  connect(this, &TMainDialogForm::OnHide, this, [this] { FormHide(); });

  // Without a translation the design captions stay. With one, captions are found by their design
  // text, so this has to run once, after the builders and before anything else rewrites those
  // texts.
  if (TranslationLoaded) {
    const std::string caption =
        main_.MenuCaptionText(main_.findChild<QAction*>(QStringLiteral("MenuAutomatisation")));
    // The design captions of the pages, labels and boxes, each with its text.
    std::vector<TFormText> texts = FormTextsByDesign(
        this, {{"Fichier", &GetTrMnuFile}, {"Image", &GetTrMnuImage}, {"Réglage", &GetTrMnuAdjust},
               {"Filtre", &GetTrMnuFilter}, {"Transformation", &GetTrMnuTransform}, {"Action", &GetTrMnuAction},
               {CaptionSource, &GetTrLblSourceDir}, {"Format source :", &GetTrLblSourceFormat},
               {"Sélection personnalisée", &GetTrLblCustomSelection}, {CaptionExport, &GetTrLblOutputDir},
               {CaptionExportFormat, &GetTrLblOutputFormat}, {"Qualité inférieure", &GetTrlLblCompressLow},
               {"Qualité supérieure", &GetTrlLblCompressHigh}, {"Nombre de couleurs :", &GetTrLblColorCount},
               {"Séquence", &GetTrLblSequence}, {"Taille de l'image", &GetTrMnuImageSize},
               {CaptionWidth, &GetTrLblWidth}, {"Hauteur :", &GetTrLblHeight}, {"Unité :", &GetTrLblUnit},
               {CaptionKeepProportions, &GetTrLblAspectRation}, {CaptionOptimise, &GetTrLblOptimize},
               {"Encadrement", &GetTrMnuFrame}, {CaptionOutside, &GetTrLblOutside}, {"Couleur", &GetTrLblColor},
               {"Taille de la zone de travail", &GetTrMnuCanvasSize}, {CaptionBackground, &GetTrLblBkg},
               {CaptionPattern, &GetTrLblBkgPattern}, {"Position :", &GetTrLblPosition},
               {CaptionShadow, &GetTrMnuDropShadow}, {"Forcer DPI", &GetTrLblForceDPI},
               {"Couche :", &GetTrLblChannel}, {"Filtre coloré", &GetTrMnuColoredLayer},
               {CaptionInvert, &GetTrMnuSelInvert}, {"Rotation", &GetTrMnuRotate},
               {RotationCaptions[0], &GetTrMnuRotate90cw}, {RotationCaptions[1], &GetTrMnuRotate90ccw},
               {RotationCaptions[2], &GetTrMnuRotate180}, {"Symétrie", &GetTrLblSymmetry},
               {FlipCaptions[0], &GetTrMnuSymVert}, {FlipCaptions[1], &GetTrMnuSymHorz},
               {"Enregistrer les paramètres", &GetTrBtnSaveSettings}, {"Fermer", &GetTrMnuClose}});
    // The filter page's boxes carry the Filter menu's names.
    const std::string* filters[12] = {&GetTrMnuSoften,       &GetTrMnuEdgePreservBlur, &GetTrMnuBlur,
                                      &GetTrMnuSharpenEdges, &GetTrMnuSharpen,         &GetTrMnuRelief,
                                      &GetTrMnuNegative,     &GetTrMnuAddNoise,        &GetTrMnuScanlines,
                                      &GetTrMnuAutoLevels,   &GetTrMnuAutoCtr,         &GetTrMnuSepia};
    // Matched by position and not by caption: this array, FilterCaptions and the list in Options
    // must keep the same order of twelve.
    for (int i = 0; i < 12; ++i) texts.push_back(FormCaption(ChkFilters[size_t(i)], *filters[i]));
    const std::string* counts[5] = {&GetTrLblMaxColors, &GetTrLblColor256, &GetTrLblColor16, &GetTrLblMonoDuotone,
                                    &GetTrLblMonoDithering};
    for (int i = 0; i < 5; ++i) texts.push_back(FormItem(CmbNbCouleurs, i, *counts[i]));
    texts.push_back(FormCaption(this, caption));
    texts.push_back(FormCaption(BtnAction, GetTrBtnOk));
    ApplyFormTexts(texts);
  }
  // From here on the dialog gets its starting state. The filter list is filled first with the
  // standard formats, and position 4 is the middle of the grid.
  SetSourceFilter(false);
  ChoosePosition(4);
  ExportFormatChange();
  SequenceChange();
  UpdateLabels();
  UpdateStates();
}

TAutoForm::~TAutoForm() {
  // Covers a dialog destroyed while it is still shown. The hook captures this object, so leaving
  // it installed would let a later file write call into freed memory.
  if (hookInstalled_) FileHook = previousHook_;
}

// Builds the file page. The folder fields are read-only and changed by browsing, so a folder
// cannot be typed; the event filter makes a click in the field open the browser.
void TAutoForm::BuildFichier(QWidget* Page) {
  auto* g = new QGridLayout(Page);
  g->addWidget(Label(CaptionSource, Page), 0, 0);
  EdiDirSrc = new QLineEdit(Page);
  EdiDirSrc->setObjectName(QStringLiteral("EdiDirSrc"));
  EdiDirSrc->setReadOnly(true);
  EdiDirSrc->installEventFilter(this);
  SBSrc = Browse("SBSrc", Page);
  SetBrowseFolderGlyph(SBSrc);
  g->addWidget(EdiDirSrc, 0, 1, 1, 2);
  g->addWidget(SBSrc, 0, 3);
  FileListBox = new QListWidget(Page);
  FileListBox->setObjectName(QStringLiteral("_FileListBox"));
  // Mouse presses in a list arrive at its viewport and not at the list itself, so the filter has
  // to sit there and eventFilter compares with the viewport too.
  FileListBox->viewport()->installEventFilter(this);
  g->addWidget(FileListBox, 1, 0, 1, 4);
  g->addWidget(Label("Format source :", Page), 2, 0);
  CmbFilter = new QComboBox(Page);
  CmbFilter->setObjectName(QStringLiteral("CmbFilter"));
  SBFiltre = Browse("SBFiltre", Page);
  SetButtonGlyph(MainImage::Filter, SBFiltre);
  g->addWidget(CmbFilter, 2, 1, 1, 2);
  g->addWidget(SBFiltre, 2, 3);
  CBSelPerso = Check("CBSelPerso", "Sélection personnalisée", Page);
  g->addWidget(CBSelPerso, 3, 0, 1, 4);
  g->addWidget(Label(CaptionExport, Page), 4, 0);
  EdiDossierExport = new QLineEdit(Page);
  EdiDossierExport->setObjectName(QStringLiteral("EdiDossierExport"));
  EdiDossierExport->setReadOnly(true);
  EdiDossierExport->installEventFilter(this);
  SBExport = Browse("SBExport", Page);
  SetBrowseFolderGlyph(SBExport);
  g->addWidget(EdiDossierExport, 4, 1, 1, 2);
  g->addWidget(SBExport, 4, 3);
  g->addWidget(Label(CaptionExportFormat, Page), 5, 0);
  std::vector<std::string> formats(std::begin(ExportFormats), std::end(ExportFormats));
  CmbFormatExport = Combo("CmbFormatExport", formats, Page);
  g->addWidget(CmbFormatExport, 5, 1, 1, 3);
  // The quality row and the colour-count row share one place: one of the
  // two shows at a time.
  auto* quality = new QHBoxLayout;
  LblQualMin = Label("Qualité inférieure", Page);
  // The slider holds the JPEG quality itself, 10 to 100. The file hook of FormShow reads it at the
  // moment a file is written.
  TrbCompress = Slider("TrbCompress", 10, 100, 90, Page);
  TrbCompress->setPageStep(10);
  TrbCompress->setTickInterval(5);
  TrbCompress->setTickPosition(QSlider::TicksBelow);
  LblQualMax = Label("Qualité supérieure", Page);
  LblCompress = Label("90", Page);
  LblNbCouleurs = Label("Nombre de couleurs :", Page);
  std::vector<std::string> counts(std::begin(ColorCounts), std::end(ColorCounts));
  CmbNbCouleurs = Combo("CmbNbCouleurs", counts, Page);
  // Six widgets go into one row, and ExportFormatChange shows either the first four or the last
  // two.
  for (QWidget* w : std::initializer_list<QWidget*>{LblQualMin, TrbCompress, LblQualMax, LblCompress, LblNbCouleurs,
                                                    CmbNbCouleurs})
    quality->addWidget(w);
  g->addLayout(quality, 6, 0, 1, 4);
  ChkSequence = Check("ChkSequence", "Séquence", Page);
  EdiSequence = new QLineEdit(QStringLiteral("Image"), Page);
  EdiSequence->setObjectName(QStringLiteral("EdiSequence"));
  // The line edit is the validator's parent and deletes it.
  EdiSequence->setValidator(new TNameValidator(EdiSequence));
  LblExemple = Label("", Page);
  g->addWidget(ChkSequence, 7, 0);
  g->addWidget(EdiSequence, 7, 1);
  g->addWidget(LblExemple, 7, 2, 1, 2);

  // The connections come last, when all start values are set, so building the page calls no
  // handler that reads a control of a page not built yet.
  connect(SBSrc, &QToolButton::clicked, this, [this] { BrowseFolder(true); });
  connect(SBExport, &QToolButton::clicked, this, [this] { BrowseFolder(false); });
  connect(SBFiltre, &QToolButton::clicked, this, [this] { SetSourceFilter(true); });
  connect(CmbFilter, &QComboBox::currentIndexChanged, this, [this] { RefreshFileList(); });
  connect(CBSelPerso, &QCheckBox::toggled, this, [this] { UpdateStates(); });
  connect(CmbFormatExport, &QComboBox::currentIndexChanged, this, [this] { ExportFormatChange(); });
  connect(TrbCompress, &QSlider::valueChanged, this, [this] { UpdateLabels(); });
  connect(EdiSequence, &QLineEdit::textChanged, this, [this] { SequenceChange(); });
  connect(ChkSequence, &QCheckBox::toggled, this, [this] { UpdateStates(); });
}

void TAutoForm::BuildImage(QWidget* Page) {
  auto* g = new QGridLayout(Page);
  ChkRedim = Check("ChkRedim", "Taille de l'image", Page);
  g->addWidget(ChkRedim, 0, 0, 1, 2);
  // The fields start in pixels, with no decimals and 10000 as the limit. Index 1 of the unit combo
  // means percent, and CmbUniteChange then swaps limit, format and values.
  SELargeurImage = FloatSpin("SELargeurImage", 10, 10000, 800, "0", Page);
  SEHauteurImage = FloatSpin("SEHauteurImage", 10, 10000, 600, "0", Page);
  CmbUnite = Combo("CmbUnite", {GetTrLblPixels, "%"}, Page);
  g->addWidget(Label(CaptionWidth, Page), 1, 0);
  g->addWidget(SELargeurImage, 1, 1);
  g->addWidget(Label("Hauteur :", Page), 1, 2);
  g->addWidget(SEHauteurImage, 1, 3);
  g->addWidget(Label("Unité :", Page), 1, 4);
  g->addWidget(CmbUnite, 1, 5);
  ChkRedimProportions = Check("ChkRedimProportions", CaptionKeepProportions, Page, true);
  ChkRedimOptimiser = Check("ChkRedimOptimiser", CaptionOptimise, Page, true);
  g->addWidget(ChkRedimProportions, 2, 1, 1, 2);
  g->addWidget(ChkRedimOptimiser, 2, 3, 1, 2);

  ChkCadre = Check("ChkCadre", "Encadrement", Page);
  g->addWidget(ChkCadre, 3, 0, 1, 2);
  ColorEditCadre = new TColorEdit(Page);
  ColorEditCadre->setObjectName(QStringLiteral("ColorEditCadre"));
  ColorEditCadre->SetColor(0xFFFFFF);
  SELargeurCadre = Spin("SELargeurCadre", 1, 500, 15, Page);
  ChkExterieur = Check("ChkExterieur", CaptionOutside, Page);
  g->addWidget(Label("Couleur", Page), 4, 0);
  g->addWidget(ColorEditCadre, 4, 1);
  g->addWidget(Label(CaptionWidth, Page), 4, 2);
  g->addWidget(SELargeurCadre, 4, 3);
  g->addWidget(ChkExterieur, 4, 4);

  ChkZoneTravail = Check("ChkZoneTravail", "Taille de la zone de travail", Page);
  g->addWidget(ChkZoneTravail, 5, 0, 1, 3);
  SELargeurZone = Spin("SELargeurZone", 0, 10000, 0, Page);
  SEHauteurZone = Spin("SEHauteurZone", 0, 10000, 0, Page);
  g->addWidget(Label(CaptionWidth, Page), 6, 0);
  g->addWidget(SELargeurZone, 6, 1);
  g->addWidget(Label("Hauteur :", Page), 6, 2);
  g->addWidget(SEHauteurZone, 6, 3);
  ColorEditFond = new TColorEdit(Page);
  ColorEditFond->setObjectName(QStringLiteral("ColorEditFond"));
  ColorEditFond->SetColor(0xFFFFFF);
  g->addWidget(Label(CaptionBackground, Page), 7, 0);
  g->addWidget(ColorEditFond, 7, 1);
  EdiMotif = new QLineEdit(Page);
  EdiMotif->setObjectName(QStringLiteral("EdiMotif"));
  EdiMotif->setReadOnly(true);
  EdiMotif->installEventFilter(this);
  SBMotif = Browse("SBMotif", Page);
  SetBrowseFileGlyph(SBMotif);
  SBMotif2 = Browse("SBMotif2", Page);
  SetButtonGlyph(MainImage::Pattern, SBMotif2);
  g->addWidget(Label(CaptionPattern, Page), 8, 0);
  g->addWidget(EdiMotif, 8, 1, 1, 3);
  g->addWidget(SBMotif, 8, 4);
  g->addWidget(SBMotif2, 8, 5);
  // The position grid: three rows of three buttons, named so the memory
  // leaves them out (the position is an extra value).
  auto* grid = new QWidget(Page);
  grid->setObjectName(QStringLiteral("_ToolBar"));
  auto* gl = new QGridLayout(grid);
  gl->setSpacing(0);
  gl->setContentsMargins(0, 0, 0, 0);
  for (int i = 0; i < 9; ++i) {
    TB[i] = new QToolButton(grid);
    // The button's number runs along the rows: 5 is row 1, column 2, the middle of the right edge.
    // The same number is the CanvasPosition of the batch options.
    TB[i]->setObjectName(QStringLiteral("TB%1").arg(i));
    TB[i]->setFixedSize(27, 27);
    TB[i]->setCheckable(true);
    SetTag(TB[i], i);
    gl->addWidget(TB[i], i / 3, i % 3);
    connect(TB[i], &QToolButton::clicked, this, [this, i] { ChoosePosition(i); });
  }
  g->addWidget(Label("Position :", Page), 9, 0);
  g->addWidget(grid, 9, 1, 3, 1);
  ChkOmbre = Check("ChkOmbre", CaptionShadow, Page);
  SELargeurOmbre = Spin("SELargeurOmbre", 5, 50, 7, Page);
  g->addWidget(ChkOmbre, 9, 2, 1, 2);
  g->addWidget(SELargeurOmbre, 9, 4);
  ChkDpi = Check("ChkDpi", "Forcer DPI", Page);
  SEDpi = FloatSpin("SEDpi", 10, 20000, 72, "0.00", Page);
  g->addWidget(ChkDpi, 12, 0, 1, 2);
  g->addWidget(SEDpi, 12, 2);

  for (QCheckBox* c : {ChkRedim, ChkCadre, ChkZoneTravail, ChkOmbre, ChkDpi})
    connect(c, &QCheckBox::toggled, this, [this] { UpdateStates(); });
  connect(CmbUnite, &QComboBox::currentIndexChanged, this, [this] { CmbUniteChange(); });
  connect(SELargeurImage, &TFloatSpinEdit::OnChange, this, [this] { SizeFieldChange(true); });
  connect(SEHauteurImage, &TFloatSpinEdit::OnChange, this, [this] { SizeFieldChange(false); });
  connect(SBMotif, &QToolButton::clicked, this, [this] {
    // The chosen file starts as the present one and an empty answer leaves the field alone;
    // removing the pattern is the job of SBMotif2.
    std::string file = S(EdiMotif->text());
    SelectPatternFile(file);
    if (!file.empty()) EdiMotif->setText(Q(file));
  });
  connect(SBMotif2, &QToolButton::clicked, this, [this] { EdiMotif->clear(); });
}

void TAutoForm::BuildReglage(QWidget* Page) {
  auto* g = new QGridLayout(Page);
  // Fills one adjustment and stores the new widgets in the members through the reference
  // parameters. The slot captures only this, because the references belong to the call and are
  // gone when the slider moves.
  const auto row = [&](int r, QLabel*& label, QSlider*& slider, QComboBox*& combo, const char* sn, const char* cn,
                       int min, int max, int value) {
    label = Label("", Page);
    slider = Slider(sn, min, max, value, Page);
    combo = Combo(cn, Channels(), Page);
    // Each adjustment takes two grid rows, the label above and the slider with its channel below:
    // r = 3 uses rows 6 and 7.
    g->addWidget(label, 2 * r, 0, 1, 2);
    g->addWidget(slider, 2 * r + 1, 0);
    g->addWidget(Label("Couche :", Page), 2 * r + 1, 1);
    g->addWidget(combo, 2 * r + 1, 2);
    connect(slider, &QSlider::valueChanged, this, [this] { UpdateLabels(); });
  };
  row(0, LblLuminosite, TrbLuminosite, CmbCoucheLum, "TrbLuminosite", "CmbCoucheLum", -100, 100, 0);
  row(1, LblContraste, TrbContraste, CmbCoucheCtr, "TrbContraste", "CmbCoucheCtr", -100, 100, 0);
  row(2, LblSaturation, TrbSaturation, CmbCoucheSat, "TrbSaturation", "CmbCoucheSat", -100, 100, 0);
  // The slider holds ten times the gamma: 1 to 30 stands for 0.1 to 3.0, and the neutral 1.0 is
  // 10, where the other three sliders are neutral at 0.
  row(3, LblGamma, TrbGamma, CmbCoucheGam, "TrbGamma", "CmbCoucheGam", 1, 30, 10);
}

void TAutoForm::BuildFiltre(QWidget* Page) {
  auto* g = new QGridLayout(Page);
  for (int i = 0; i < 12; ++i) {
    // The names run from ChkFiltre1 to ChkFiltre12; the one without a number is the colour filter
    // below. The temporary byte array lives until the whole statement ends, so the pointer is good
    // throughout the call.
    ChkFilters[i] = Check(QStringLiteral("ChkFiltre%1").arg(i + 1).toLatin1().constData(), FilterCaptions[i], Page);
    // Fills two columns of six from top to bottom: i = 7 lands in row 1, column 1.
    g->addWidget(ChkFilters[i], i % 6, i / 6);
  }
  ChkFiltre = Check("ChkFiltre", "Filtre coloré", Page);
  ColorEditFiltre = new TColorEdit(Page);
  ColorEditFiltre->setObjectName(QStringLiteral("ColorEditFiltre"));
  ColorEditFiltre->SetColor(0x000080);
  TrbOpaciteFiltre = Slider("TrbOpaciteFiltre", 0, 100, 30, Page);
  LblOpacite = Label("", Page);
  ChkInverser = Check("ChkInverser", CaptionInvert, Page);
  g->addWidget(ChkFiltre, 6, 0);
  g->addWidget(ColorEditFiltre, 6, 1);
  g->addWidget(LblOpacite, 7, 0);
  g->addWidget(TrbOpaciteFiltre, 7, 1);
  g->addWidget(ChkInverser, 8, 0);
  connect(ChkFiltre, &QCheckBox::toggled, this, [this] { UpdateStates(); });
  connect(TrbOpaciteFiltre, &QSlider::valueChanged, this, [this] { UpdateLabels(); });
}

void TAutoForm::BuildTransformation(QWidget* Page) {
  auto* v = new QVBoxLayout(Page);
  ChkRotation = Check("ChkRotation", "Rotation", Page);
  v->addWidget(ChkRotation);
  // Radio buttons exclude each other within one parent widget. With a shared parent, choosing a
  // symmetry would clear the chosen rotation, so each group has its own panel.
  auto* rot = new QWidget(Page);
  rot->setObjectName(QStringLiteral("PnlRotation"));
  auto* rl = new QVBoxLayout(rot);
  for (int i = 0; i < 3; ++i) {
    RdbRotation[i] = new QRadioButton(U(RotationCaptions[i]), rot);
    RdbRotation[i]->setObjectName(QStringLiteral("RdbRotation%1").arg(i + 1));
    rl->addWidget(RdbRotation[i]);
  }
  // One button is checked from the start in each group, so a kind is chosen even if the user only
  // ticks the box.
  RdbRotation[0]->setChecked(true);
  v->addWidget(rot);
  ChkSymetrie = Check("ChkSymetrie", "Symétrie", Page);
  v->addWidget(ChkSymetrie);
  auto* flip = new QWidget(Page);
  flip->setObjectName(QStringLiteral("PnlSymetrie"));
  auto* fl = new QVBoxLayout(flip);
  for (int i = 0; i < 2; ++i) {
    RdbSymetrie[i] = new QRadioButton(U(FlipCaptions[i]), flip);
    RdbSymetrie[i]->setObjectName(QStringLiteral("RdbSymetrie%1").arg(i + 1));
    fl->addWidget(RdbSymetrie[i]);
  }
  RdbSymetrie[0]->setChecked(true);
  v->addWidget(flip);
  v->addStretch();
  connect(ChkRotation, &QCheckBox::toggled, this, [this] { UpdateStates(); });
  connect(ChkSymetrie, &QCheckBox::toggled, this, [this] { UpdateStates(); });
}

void TAutoForm::BuildAction(QWidget* Page) {
  auto* v = new QVBoxLayout(Page);
  MemRapport = new QPlainTextEdit(Page);
  MemRapport->setObjectName(QStringLiteral("MemRapport"));
  MemRapport->setReadOnly(true);
  MemRapport->setLineWrapMode(QPlainTextEdit::NoWrap);
  v->addWidget(MemRapport);
  auto* h = new QHBoxLayout;
  BtnParams = new QPushButton(QStringLiteral("Enregistrer les paramètres"), Page);
  BtnParams->setObjectName(QStringLiteral("BtnParams"));
  BtnAction = new QPushButton(QStringLiteral("Ok"), Page);
  BtnAction->setObjectName(QStringLiteral("BtnAction"));
  // Stays disabled until PageChanged opens this page, which happens only once a source list and an
  // export folder exist.
  BtnAction->setEnabled(false);
  BtnFermer = new QPushButton(QStringLiteral("Fermer"), Page);
  BtnFermer->setObjectName(QStringLiteral("BtnFermer"));
  h->addWidget(BtnParams);
  h->addStretch();
  h->addWidget(BtnAction);
  h->addWidget(BtnFermer);
  v->addLayout(h);
  connect(BtnAction, &QPushButton::clicked, this, [this] { BtnActionClick(); });
  connect(BtnParams, &QPushButton::clicked, this, [this] { BtnParamsClick(); });
}

// ---- Show and hide ------------------------------------------------------------

void TAutoForm::FormShow() {
  // BtnActionClick hides and shows the dialog around a run. With running_ set, neither step may
  // install the hook again or begin and end the progress a second time.
  if (running_) return;
  previousHook_ = FileHook;
  hookInstalled_ = true;
  // Applies the dialog's settings just before a picture is written: the slider's quality for JPEG
  // and deflate level 9 for PNG. Other stages and other graphics pass untouched. The earlier hook
  // is kept for FormHide but is not called meanwhile.
  FileHook = [this](TPersistent* g, const std::string&, int stage, bool&) {
    if (stage != fhBeforeWrite) return;
    if (auto* jpeg = dynamic_cast<TJPEGImage*>(g)) jpeg->CompressionQuality = TrbCompress->value();
    else if (auto* png = dynamic_cast<TPngImage*>(g)) png->DeflateLevel = 9;
  };
  main_.BeginProgress(GetTrStaAutomation, false);
  main_.SetBatchDialog(this);
  StorageFlags = dsfDefault;
}

void TAutoForm::DialogShown() {
  // A remembered folder that no longer exists is not taken.
  for (QLineEdit* e : {EdiDirSrc, EdiDossierExport})
    if (!e->text().isEmpty() && !std::filesystem::is_directory(S(e->text()))) e->clear();
  // The pattern must still be a regular file; a folder or a removed file clears the field.
  if (!EdiMotif->text().isEmpty() && !std::filesystem::is_regular_file(S(EdiMotif->text()))) EdiMotif->clear();
  // Taken from the field only after the check above, so a folder that is gone leaves the name
  // empty and the list is simply cleared.
  listFolder_ = S(EdiDirSrc->text());
  RefreshFileList();
  ExportFormatChange();
  SequenceChange();
  const bool percent = CmbUnite->currentIndex() == 1;
  // Limit and decimals follow from the unit and are set again here without touching the values;
  // CmbUniteChange would replace them with 100 or the pixel sizes.
  for (TFloatSpinEdit* e : {SELargeurImage, SEHauteurImage}) {
    e->SetMaxValue(percent ? 500 : 10000);
    e->SetFormat(percent ? QStringLiteral("0.00") : QStringLiteral("0"));
  }
  UpdateLabels();
  UpdateStates();
}

// Undoes FormShow. It does nothing during a run, so the batch keeps the progress, the main
// window's link to the dialog and the chosen page.
void TAutoForm::FormHide() {
  if (running_) return;
  {
    // With signals blocked the return to the first page skips PageChanged and its messages, so
    // lastPage_ has to be set by hand.
    const QSignalBlocker b(PageControl);
    PageControl->setCurrentIndex(PgFichier);
    lastPage_ = PgFichier;
  }
  main_.SetBatchDialog(nullptr);
  main_.EndProgress();
  main_.UpdateCommands();
  if (hookInstalled_) {
    // Clearing the flag keeps the destructor from putting the old hook back a second time, over
    // one that may have been installed since.
    FileHook = previousHook_;
    hookInstalled_ = false;
  }
  StorageFlags = dsfPosition;
}

void TAutoForm::FilterStoredControl(QWidget* Component, bool& Store) {
  // Other controls keep the decision they came with.
  if (Component == CmbFilter) Store = true;
  // The custom filter entry is rebuilt from its extra value before the
  // index is applied.
}

// Value 0 is the grid position and value 1 the custom mask, empty while the standard formats are
// listed. They match ExtraValueCount and the branches of SetExtraValue.
void TAutoForm::GetExtraValue(int Index, QString& Value) {
  if (Index == 0) Value = QString::number(position_);
  else Value = Q(CustomMask());
}

void TAutoForm::SetExtraValue(int Index, const QString& Value) {
  if (Index == 0) {
    bool ok = false;
    const int v = Value.toInt(&ok);
    // A text that is no number from 0 to 8, such as "9" or "abc", falls back to the middle, 4.
    ChoosePosition(ok && v >= 0 && v <= 8 ? v : 4);
  } else if (!Value.isEmpty() && BatchNameTextAllowed(S(Value))) {
    // Signals are blocked because clear and addItem both change the index, and each change would
    // read the folder again. The list box is not refilled in this branch; DialogShown does that.
    const QSignalBlocker b(CmbFilter);
    CmbFilter->clear();
    CmbFilter->addItem(Q(FormatText("%s (%s)", GetTrLblFilter1, S(Value))), Value);
    CmbFilter->setCurrentIndex(0);
  } else if (Value.isEmpty() && !CustomMask().empty()) {
    // An empty stored mask while a custom one is listed brings the standard formats back.
    SetSourceFilter(false);
  }
}

// ---- Files ----------------------------------------------------------------------

void TAutoForm::RefreshFileList() {
  FileListBox->clear();
  // The list shows listFolder_ and not the field's text, so whoever changes the field must set
  // both, as SetSourceFolder and DialogShown do.
  if (listFolder_.empty()) return;
  const std::string mask = S(CmbFilter->currentData().toString());
  // The mask is the data of the chosen entry, not its caption. With no entry or an empty mask,
  // "*.*" is searched.
  auto found = FindFiles(listFolder_, mask.empty() ? std::string("*.*") : mask, false);
  if (!found) return;
  for (const std::string& f : *found) {
    std::error_code e;
    // Leaves out folders and anything else that is not a regular file; a file that cannot be
    // examined is skipped without an exception.
    if (!std::filesystem::is_regular_file(f, e)) continue;
    // Keeps the name after the last slash. With no slash, npos + 1 wraps to 0 and the whole text
    // stays.
    FileListBox->addItem(Q(f.substr(f.find_last_of('/') + 1)));
  }
}

void TAutoForm::SetSourceFolder(const std::string& Folder) {
  EdiDirSrc->setText(Q(Folder));
  listFolder_ = Folder;
  // A new folder may bring the same-folder warning once more.
  sameFolderWarned_ = false;
  RefreshFileList();
}

// Gives bare file names in list order, without the folder, which travels separately as
// SourceFolder. With the custom selection on and nothing selected the result is empty, and
// PageControlChanging then refuses to leave the page.
std::vector<std::string> TAutoForm::Files() const {
  std::vector<std::string> files;
  const bool selected = CBSelPerso->isChecked();
  for (int i = 0; i < FileListBox->count(); ++i)
    if (!selected || FileListBox->item(i)->isSelected()) files.push_back(S(FileListBox->item(i)->text()));
  return files;
}

int TAutoForm::FileCount() const { return static_cast<int>(Files().size()); }

// There is no flag for a custom filter: it is recognised as a single entry whose caption starts
// with the filter text. SetSourceFilter and SetExtraValue must therefore go on building the
// caption in that form.
std::string TAutoForm::CustomMask() const {
  if (CmbFilter->count() == 1 && CmbFilter->itemText(0).startsWith(Q(GetTrLblFilter1)))
    return S(CmbFilter->itemData(0).toString());
  return {};
}

void TAutoForm::SetSourceFilter(bool Ask) {
  std::string answer;
  if (Ask) {
    answer = CustomMask();
    // The box opens with the present custom mask. Cancelling or a refused text returns before the
    // combo is touched, so the old filter stays.
    if (!Ui().InputQuery(GetTrLblFilter1, FormatCaptionText(GetTrLblFilter2, 2), answer)) return;
    // The mask becomes part of a search inside the folder: no path in it.
    if (!BatchNameTextAllowed(answer)) return;
  }
  const QSignalBlocker b(CmbFilter);
  CmbFilter->clear();
  // Also reached with Ask when the user empties the box, which is the way back from a custom mask
  // to the standard formats.
  if (!answer.empty()) {
    CmbFilter->addItem(Q(FormatText("%s (%s)", GetTrLblFilter1, answer)), Q(answer));
  } else {
    std::string filter;
    BuildOpenFilterString(false, true, false, true, filter);
    const QStringList parts = Q(filter).split(u'|');
    // The filter text alternates caption and mask between bars, so "A|*.a|B|*.b" gives two
    // entries. The test on i + 1 drops a last caption without a mask.
    for (int i = 0; i + 1 < parts.size(); i += 2) CmbFilter->addItem(parts[i], parts[i + 1]);
  }
  CmbFilter->setCurrentIndex(0);
  // Needed because the blocked signals kept the combo's own handler from running; the folder is
  // read once for the whole change.
  RefreshFileList();
}

void TAutoForm::BrowseFolder(bool Source) {
  QLineEdit* field = Source ? EdiDirSrc : EdiDossierExport;
  std::string folder;
  // Cancelling and an empty answer both keep the present folder and the state of the warning.
  if (!BrowseForFolderHere(Source ? CaptionSource : CaptionExport, S(field->text()), folder) || folder.empty())
    return;
  // Either folder can make the pair equal, so the export side resets the warning too.
  sameFolderWarned_ = false;
  if (Source) SetSourceFolder(folder);
  else field->setText(Q(folder));
}

// ---- Control states and labels ------------------------------------------------------

void TAutoForm::ExportFormatChange() {
  const bool jpeg = CmbFormatExport->currentIndex() == 0;
  for (QWidget* w : std::initializer_list<QWidget*>{TrbCompress, LblCompress, LblQualMin, LblQualMax})
    w->setVisible(jpeg);
  LblNbCouleurs->setVisible(!jpeg);
  CmbNbCouleurs->setVisible(!jpeg);
  SequenceChange();
}

// Shows the name of the first picture: the prefix "Image" gives "Image0001" followed by the
// extension of the chosen format.
void TAutoForm::SequenceChange() {
  const std::string example = FormatText("%s%s%s", S(EdiSequence->text()), std::string("0001"),
                                         BatchExportExtension(CmbFormatExport->currentIndex()));
  LblExemple->setText(Q(FormatText(GetTrFmtSequenceExample, example)));
}

// Sets every dependent control from the check boxes alone, so it can be called at any time and in
// any order after construction.
void TAutoForm::UpdateStates() {
  FileListBox->setSelectionMode(CBSelPerso->isChecked() ? QAbstractItemView::ExtendedSelection
                                                        : QAbstractItemView::NoSelection);
  // Drops the old selection, so a custom selection switched on again starts empty.
  if (!CBSelPerso->isChecked()) FileListBox->clearSelection();
  EdiSequence->setEnabled(ChkSequence->isChecked());
  LblExemple->setEnabled(ChkSequence->isChecked());
  for (QWidget* w : std::initializer_list<QWidget*>{SELargeurImage, SEHauteurImage, ChkRedimProportions,
                                                    ChkRedimOptimiser, CmbUnite})
    w->setEnabled(ChkRedim->isChecked());
  for (QWidget* w : std::initializer_list<QWidget*>{ColorEditCadre, SELargeurCadre, ChkExterieur})
    w->setEnabled(ChkCadre->isChecked());
  const bool zone = ChkZoneTravail->isChecked();
  for (QWidget* w : std::initializer_list<QWidget*>{SELargeurZone, SEHauteurZone, ColorEditFond, EdiMotif, SBMotif,
                                                    SBMotif2, ChkOmbre})
    w->setEnabled(zone);
  for (QToolButton* b : TB) b->setEnabled(zone);
  // Needs both boxes: the shadow belongs to the canvas, and its own tick may stay while the canvas
  // is switched off.
  SELargeurOmbre->setEnabled(zone && ChkOmbre->isChecked());
  SEDpi->setEnabled(ChkDpi->isChecked());
  for (QWidget* w : std::initializer_list<QWidget*>{ColorEditFiltre, ChkInverser, TrbOpaciteFiltre, LblOpacite})
    w->setEnabled(ChkFiltre->isChecked());
  for (QRadioButton* r : RdbRotation) r->setEnabled(ChkRotation->isChecked());
  for (QRadioButton* r : RdbSymetrie) r->setEnabled(ChkSymetrie->isChecked());
}

void TAutoForm::UpdateLabels() {
  LblCompress->setText(QString::number(TrbCompress->value()));
  LblLuminosite->setText(Q(FormatText(GetTrFmtBrightness, TrbLuminosite->value())));
  LblContraste->setText(Q(FormatText(GetTrFmtContrast, TrbContraste->value())));
  LblSaturation->setText(Q(FormatText(GetTrFmtSaturation, TrbSaturation->value())));
  // Divided by 10.0 and not 10, so 15 shows as 1.5 and is not cut to 1.
  LblGamma->setText(Q(FormatText(GetTrFmtGamma, TrbGamma->value() / 10.0)));
  LblOpacite->setText(Q(FormatText(GetTrFmtOpacity, TrbOpaciteFiltre->value())));
}

// A number outside the grid is clamped, 12 to 8 for example.
void TAutoForm::ChoosePosition(int Tag) {
  position_ = std::clamp(Tag, 0, 8);
  for (int i = 0; i < 9; ++i) {
    // A click on a checkable button has already toggled it. Setting all nine again leaves exactly
    // one down, also when the chosen button is clicked a second time.
    TB[i]->setChecked(i == position_);
    SetButtonGlyph(i == position_ ? MainImage::AnchorChosen : MainImage::AnchorOther, TB[i]);
  }
}

void TAutoForm::CmbUniteChange() {
  const bool percent = CmbUnite->currentIndex() == 1;
  for (TFloatSpinEdit* e : {SELargeurImage, SEHauteurImage}) {
    e->SetFormat(percent ? QStringLiteral("0.00") : QStringLiteral("0"));
    e->SetMaxValue(percent ? 500 : 10000);
  }
  // Percent starts both fields at 100, the unchanged size; pixels take the two kept sizes. The
  // silent setter keeps SizeFieldChange from copying one field over the other.
  SetFloatSpinValueSilently(SELargeurImage, percent ? 100 : pixelWidth_);
  SetFloatSpinValueSilently(SEHauteurImage, percent ? 100 : pixelHeight_);
}

// Only percent values are mirrored: with 50 in one field, equal percentages keep the shape of
// every picture. In pixels the proportion differs from picture to picture, so the fields stay
// independent.
void TAutoForm::SizeFieldChange(bool Width) {
  if (CmbUnite->currentIndex() != 1 || !ChkRedimProportions->isChecked()) return;
  // Set silently, or the other field's change would call back here.
  if (Width) SetFloatSpinValueSilently(SEHauteurImage, SELargeurImage->Value());
  else SetFloatSpinValueSilently(SELargeurImage, SEHauteurImage->Value());
}

// ---- Pages -------------------------------------------------------------------------

bool TAutoForm::PageControlChanging() {
  if (running_) return false;
  const bool allowed = !EdiDossierExport->text().isEmpty() && FileCount() > 0;
  // Missing files are reported first; the export folder is named only when there are files.
  if (!allowed)
    Ui().MessageBox(FileCount() == 0 ? GetTrDlgBatch1 : GetTrDlgBatch2, MsgWarning, MsgBtnOk);
  // Only a warning: it does not change the answer, and it comes once until a folder is chosen
  // again.
  if (PageControl->currentIndex() == PgFichier && !sameFolderWarned_ &&
      BatchSameFolder(listFolder_, S(EdiDossierExport->text()))) {
    sameFolderWarned_ = true;
    Ui().MessageBox(GetTrDlgBatch4, MsgWarning, MsgBtnOk);
  }
  return allowed;
}

bool TAutoForm::eventFilter(QObject* Watched, QEvent* Event) {
  const auto type = Event->type();
  if (type == QEvent::MouseButtonPress) {
    if (Watched == EdiDirSrc) BrowseFolder(true);
    else if (Watched == EdiDossierExport) BrowseFolder(false);
    else if (Watched == EdiMotif && EdiMotif->isEnabled()) SBMotif->click();
    else if (Watched == FileListBox->viewport() && !CBSelPerso->isChecked()) {
      // Without the custom selection all files are taken, so a click must not look like a choice.
      // The press is swallowed and the focus moves away.
      FileListBox->clearSelection();
      EdiDirSrc->setFocus();
      return true;
    }
    // Swallowed after the browser has closed, so the line edit does not begin a text selection
    // with the same press.
    if (Watched == EdiDirSrc || Watched == EdiDossierExport || Watched == EdiMotif) return true;
  }
  return TMainDialogForm::eventFilter(Watched, Event);
}

// Qt reports a tab change only after it has happened. The steps are: go back to lastPage_, ask
// PageControlChanging, then go to the target.
void TAutoForm::PageChanged(int Index) {
  // The change is put back and made again only when the rule allows it
  // (clicks, keys and changes by program alike).
  if (Index != lastPage_) {
    const int target = Index;
    {
      const QSignalBlocker b(PageControl);
      // Blocked, because this step would otherwise emit the signal and enter PageChanged again.
      PageControl->setCurrentIndex(lastPage_);
    }
    // The rule looks at the page being left.
    if (!PageControlChanging()) return;
    const QSignalBlocker b(PageControl);
    PageControl->setCurrentIndex(target);
  }
  // Read back from the control, so it holds the page really shown; a refused change returns
  // earlier and leaves it as it was.
  lastPage_ = PageControl->currentIndex();
  if (lastPage_ == PgFichier) EdiDirSrc->setFocus();
  if (lastPage_ == PgAction) {
    // The button goes off at each run, so opening this page again is what allows the next one. The
    // summary is written anew at the same time.
    BtnAction->setEnabled(true);
    WriteSummary();
  }
}

// ---- The summary and the run --------------------------------------------------------

TBatchOptions TAutoForm::Options() const {
  TBatchOptions o;
  o.SourceFolder = listFolder_;
  o.ExportFolder = S(EdiDossierExport->text());
  o.ExportFormat = CmbFormatExport->currentIndex();
  o.JpegQuality = TrbCompress->value();
  o.ColorCount = CmbNbCouleurs->currentIndex();
  o.Sequence = ChkSequence->isChecked();
  o.SequencePrefix = S(EdiSequence->text());
  o.Resize = ChkRedim->isChecked();
  o.ResizeWidth = SELargeurImage->Value();
  o.ResizeHeight = SEHauteurImage->Value();
  o.ResizePercent = CmbUnite->currentIndex() == 1;
  o.KeepProportions = ChkRedimProportions->isChecked();
  o.Optimise = ChkRedimOptimiser->isChecked();
  o.Frame = ChkCadre->isChecked();
  o.FrameColor = ColorEditCadre->Color();
  o.FrameWidth = SELargeurCadre->Value();
  o.FrameOutside = ChkExterieur->isChecked();
  o.Canvas = ChkZoneTravail->isChecked();
  o.CanvasWidth = SELargeurZone->Value();
  o.CanvasHeight = SEHauteurZone->Value();
  o.CanvasColor = ColorEditFond->Color();
  o.CanvasPattern = S(EdiMotif->text());
  o.CanvasPosition = position_;
  o.Shadow = ChkOmbre->isChecked();
  o.ShadowWidth = SELargeurOmbre->Value();
  o.ForceDpi = ChkDpi->isChecked();
  o.Dpi = SEDpi->Value();
  o.Brightness = TrbLuminosite->value();
  o.BrightnessChannel = CmbCoucheLum->currentIndex();
  o.Contrast = TrbContraste->value();
  o.ContrastChannel = CmbCoucheCtr->currentIndex();
  o.Saturation = TrbSaturation->value();
  o.SaturationChannel = CmbCoucheSat->currentIndex();
  o.Gamma10 = TrbGamma->value();
  o.GammaChannel = CmbCoucheGam->currentIndex();
  // The pointers stand in the order of FilterCaptions. Exchanging two of them would tie a box to
  // another filter without any compile error.
  bool* filters[12] = {&o.Soften, &o.InnerBlur, &o.Blur,  &o.SharperEdges, &o.Sharpen,    &o.Relief,
                       &o.Negative, &o.Noise, &o.ScanLines, &o.AutoLevels, &o.AutoContrast, &o.Sepia};
  for (int i = 0; i < 12; ++i) *filters[i] = ChkFilters[i]->isChecked();
  o.ColorFilter = ChkFiltre->isChecked();
  o.FilterColor = ColorEditFiltre->Color();
  o.FilterOpacity = TrbOpaciteFiltre->value();
  o.FilterInvert = ChkInverser->isChecked();
  o.Rotation = ChkRotation->isChecked();
  // Buttons 1 and 2 are asked for and anything else gives 0, so the result is valid in every case.
  o.RotationKind = RdbRotation[1]->isChecked() ? 1 : RdbRotation[2]->isChecked() ? 2 : 0;
  o.Flip = ChkSymetrie->isChecked();
  o.FlipKind = RdbSymetrie[1]->isChecked() ? 1 : 0;
  // These three come from the program's general settings; the dialog has no controls for them.
  o.ExifRotation = main_.Settings.ExifRotation;
  o.PreserveExif = main_.Settings.PreserveExif;
  o.PreserveFileDate = main_.Settings.PreserveFileDate;
  return o;
}

void TAutoForm::AddReportLine(const std::string& Line) { MemRapport->appendPlainText(Q(Line)); }

// Rewrites the memo from the present controls. Only groups that are switched on appear, and the
// run later adds its own lines below.
void TAutoForm::WriteSummary() {
  MemRapport->clear();
  const auto add = [this](const std::string& l) { AddReportLine(l); };
  // The empty line before each heading separates the groups.
  const auto heading = [&](const std::string& h) {
    add("");
    add(Heading(h));
  };
  const int count = FileCount();
  add(std::string(CaptionSource) + " " + listFolder_);
  const std::string images = count > 1 ? GetTrLblPictures : GetTrLblPicture;
  add(ItemText(FormatText("%d %s", count, S(Q(images).toLower()))));
  add("");
  add(std::string(CaptionExport) + " " + S(EdiDossierExport->text()));
  add(ItemText(std::string(CaptionExportFormat) + " " + S(CmbFormatExport->currentText())));
  if (CmbFormatExport->currentIndex() == 0) add(ItemText(FormatText(GetTrFmtCompress, TrbCompress->value())));
  else add(ItemText(S(CmbNbCouleurs->currentText())));
  const std::string ext = BatchExportExtension(CmbFormatExport->currentIndex());
  if (ChkSequence->isChecked()) {
    heading(S(ChkSequence->text()));
    // Uses the same naming function as the options type is made for, with only the sequence fields
    // filled. Numbers 1 and count give the first and last name of the run.
    TBatchOptions o;
    o.Sequence = true;
    o.SequencePrefix = S(EdiSequence->text());
    o.ExportFormat = CmbFormatExport->currentIndex();
    add(ItemText(BatchOutputName(o, "", 1) + FormatText(" ==> %s", BatchOutputName(o, "", count))));
  }
  if (ChkRedim->isChecked()) {
    heading(S(ChkRedim->text()));
    if (CmbUnite->currentIndex() == 1)
      add(ItemText(FormatText("%s%% x %s%%", S(SELargeurImage->text()), S(SEHauteurImage->text()))));
    else
      add(ItemText(FormatText("%s x %s %s", S(SELargeurImage->text()), S(SEHauteurImage->text()), GetTrLblPixels)));
    if (ChkRedimProportions->isChecked()) add(ItemText(CaptionKeepProportions));
    if (ChkRedimOptimiser->isChecked()) add(ItemText(CaptionOptimise));
  }
  if (ChkCadre->isChecked()) {
    heading(S(ChkCadre->text()));
    add(ItemText(GetTrLblColor + " " + ColorToText(ColorEditCadre->Color(), true)));
    add(ItemText(std::string(CaptionWidth) + " " + Pixels(SELargeurCadre->Value())));
    if (ChkExterieur->isChecked()) add(ItemText(CaptionOutside));
  }
  if (ChkZoneTravail->isChecked()) {
    heading(S(ChkZoneTravail->text()));
    add(ItemText(FormatText("%d x %d %s", SELargeurZone->Value(), SEHauteurZone->Value(),
                            SELargeurZone->Value() > 1 ? GetTrLblPixels : GetTrLblPixel)));
    add(ItemText(std::string(CaptionBackground) + " " + ColorToText(ColorEditFond->Color(), true)));
    if (!EdiMotif->text().isEmpty()) add(ItemText(std::string(CaptionPattern) + " " + S(EdiMotif->text())));
    if (ChkOmbre->isChecked())
      add(ItemText(std::string(CaptionShadow) + " : " + FormatText("%d %s", SELargeurOmbre->Value(), GetTrLblPixels)));
  }
  if (ChkDpi->isChecked()) {
    heading(S(ChkDpi->text()));
    add(ItemText(S(SEDpi->text())));
  }
  // Adds the channel only when it is not entry 0: a label reading "X" becomes "X (channel)" with
  // the combo's present text.
  const auto channel = [](const QLabel* l, const QComboBox* c) {
    std::string t = S(l->text());
    if (c->currentIndex() > 0) t = FormatText("%s (%s)", t, S(c->currentText()));
    return ItemText(t);
  };
  // Gamma is compared with 10, its neutral value, and the others with 0, so untouched sliders
  // leave no line and no heading.
  if (TrbLuminosite->value() || TrbContraste->value() || TrbSaturation->value() || TrbGamma->value() != 10) {
    heading("Réglage");
    if (TrbLuminosite->value()) add(channel(LblLuminosite, CmbCoucheLum));
    if (TrbContraste->value()) add(channel(LblContraste, CmbCoucheCtr));
    if (TrbSaturation->value()) add(channel(LblSaturation, CmbCoucheSat));
    if (TrbGamma->value() != 10) add(channel(LblGamma, CmbCoucheGam));
  }
  bool anyFilter = false;
  for (QCheckBox* c : ChkFilters) anyFilter = anyFilter || c->isChecked();
  if (anyFilter) {
    heading("Filtre");
    for (QCheckBox* c : ChkFilters)
      if (c->isChecked()) add(ItemText(S(c->text())));
  }
  if (ChkFiltre->isChecked()) {
    heading(S(ChkFiltre->text()));
    add(ItemText(GetTrLblColor + " " + ColorToText(ColorEditFiltre->Color(), true)));
    add(ItemText(S(LblOpacite->text())));
    if (ChkInverser->isChecked()) add(ItemText(CaptionInvert));
  }
  if (ChkRotation->isChecked() || ChkSymetrie->isChecked()) {
    heading("Transformation");
    if (ChkRotation->isChecked())
      for (QRadioButton* r : RdbRotation)
        if (r->isChecked()) add(ItemText(S(r->text())));
    if (ChkSymetrie->isChecked())
      for (QRadioButton* r : RdbSymetrie)
        if (r->isChecked()) add(ItemText(S(r->text())));
  }
}

namespace {

// The run's report lines go into the dialog's memo.
struct TMemoHost : TBatchHost {
  // Set by BtnActionClick before the run; calling it while empty would throw.
  std::function<void(const std::string&)> add;
  void AddReportLine(const std::string& L) override { add(L); }
};

}  // namespace

// Runs the batch with the dialog hidden and shows it again with the report. Options and files are
// read first, while the controls still stand as the user left them.
bool TAutoForm::BtnActionClick() {
  if (running_) return false;
  const TBatchOptions options = Options();
  const std::vector<std::string> files = Files();
  // Must be set before hide and cleared only after show, because FormHide and FormShow test it to
  // leave the hook and the progress alone.
  running_ = true;
  Suspended = true;
  hide();
  BtnAction->setEnabled(false);
  TMemoHost memo;
  memo.add = [this](const std::string& l) { AddReportLine(l); };
  bool result = false, clean = false;
  try {
    // The test on files stops an empty list from starting a run; result and clean then both stay
    // false.
    result = !files.empty() && RunBatchInMainWindow(main_, options, files, &memo, &clean);
  } catch (...) {
    // An exception counts as a failed run and goes no further, so the steps below still bring the
    // dialog back and clear running_.
    result = false;
  }
  AddReportLine("");
  AddReportLine(BatchEndText(result, clean));
  // The run put its own hook in place and back: the dialog's own again.
  show();
  Suspended = false;
  running_ = false;
  return result;
}

void TAutoForm::BtnParamsClick() {
  // Closing the box or answering no leaves the stored settings and the flags as they are.
  if (Ui().MessageBox(GetTrDlgBatch6, MsgConfirmation, MsgBtnYes | MsgBtnNo) != mrYes) return;
  // The flags tell SaveSettings what to store, so they are set just before the call. Afterwards
  // they go to dsfPosition, which stays until the next FormShow.
  StorageFlags = dsfValues | dsfSilent;
  SaveSettings();
  StorageFlags = dsfPosition;
}
