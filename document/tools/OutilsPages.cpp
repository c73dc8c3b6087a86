// The option pages of the palette: every page's controls with their ranges
// and defaults, the preset popups, the tip and selection bars, the small
// handlers that keep controls consistent, the layer page and the brush
// outline the document view draws.
#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QSlider>
#include <QStackedWidget>
#include <cmath>

#include "controls/Spin2.h"
#include "controls/SpecialEdit.h"
#include "controls/XPParams.h"
#include "document/tools/BrushCombo.h"
#include "document/tools/Outils.h"
#include "document/tools/Pattern.h"
#include "document/tools/ToolPaletteHost.h"
#include "document/view/CurEx.h"
#include "pixel/BlendModes.h"
#include "pixel/MainFormServices.h"
#include "platform/ui/ControlUtils.h"

namespace {

// The pages start below the tool buttons and take the rest of the palette: 544 - 287 leaves 257
// pixels at the default height.
constexpr int PageTop = 287;
constexpr int FieldLeft = 4;
constexpr int FieldWidth = 64;
// With a left margin of 4 this leaves 4 pixels free on the right of the 97-pixel palette.
constexpr int FullWidth = 89;

// A null Name leaves the label without an object name, for captions that no other code needs to
// find.
QLabel* AddLabel(QWidget* Page, const char* Name, const QString& Caption, int X, int Y, int W = 48) {
  auto* l = new QLabel(Page);
  if (Name) l->setObjectName(QString::fromLatin1(Name));
  SetPlainLabelText(l, Caption);
  l->setGeometry(X, Y, W, 16);
  return l;
}

// Makes a number field with its range, default and optional preset popup. The default is also kept
// in the tag, where it stays after the value is edited. Three characters are enough for the
// largest maximum used here, 400.
TSpinEdit2* AddSpin(QWidget* Page, const char* Name, int Min, int Max, int Default, QMenu* Presets, int Y) {
  auto* s = new TSpinEdit2(Page);
  s->setObjectName(QString::fromLatin1(Name));
  s->SetMinValue(Min);
  s->SetMaxValue(Max);
  s->SetValue(Default);
  s->setMaxLength(3);
  SetTag(s, Default);
  if (Presets) {
    s->SetDropDownMenu(Presets);
    s->SetShowDropButton(true);
  }
  s->setGeometry(FieldLeft, Y, FieldWidth, 20);
  return s;
}

// The upper end is fixed at 10 for each slider, so callers choose just the minimum: 1 for the
// pressures, 0 for the step and the dispersion.
QSlider* AddTrack(QWidget* Page, const char* Name, int Min, int Default, int Y) {
  auto* t = new QSlider(Qt::Horizontal, Page);
  t->setObjectName(QString::fromLatin1(Name));
  t->setRange(Min, 10);
  t->setValue(Default);
  // Qt's default page step of 10 would jump across the whole range with one click on the groove.
  t->setPageStep(1);
  t->setGeometry(4, Y, FullWidth, 20);
  return t;
}

QCheckBox* AddCheck(QWidget* Page, const char* Name, const QString& Caption, int Y, bool Checked = false) {
  auto* c = new QCheckBox(Caption, Page);
  c->setObjectName(QString::fromLatin1(Name));
  c->setChecked(Checked);
  c->setGeometry(4, Y, FullWidth, 18);
  return c;
}

QMenu* AddPopup(QWidget* Owner, const char* Name, const QStringList& Items) {
  auto* m = new QMenu(Owner);
  m->setObjectName(QString::fromLatin1(Name));
  for (const QString& s : Items) m->addAction(s);
  return m;
}

// Builds a text field with a drop-down menu and selects entry 0. This happens before the caller
// connects OnChange, so building the field does not run its handler. The shown text may be
// shortened; UpdateEdiHint then offers the full text as a tooltip.
TSpecialEdit* AddModeField(QWidget* Page, const char* Name, QMenu* Menu, int Y) {
  auto* e = new TSpecialEdit(Page);
  e->setObjectName(QString::fromLatin1(Name));
  e->SetDropDownMenu(Menu);
  e->SetMinimizeText(true);
  e->SetShowButton(true);
  e->SetReadOnly(false);
  e->SetItemIndex(0);
  e->setGeometry(4, Y, FullWidth, 20);
  return e;
}

// One tip button. For the fixed tips the tag packs the cursor outline as shape * 100 + width: 103
// is shape 1, width 3, and 7 is shape 0, width 7. UpdateBrushCursorInfo unpacks it.
struct TTipEntry {
  const char* Name;
  int Tag;
  int Picture;
};
// The order matters: the last three entries, 9 to 11, have tag 0 because their size comes from the
// radius field, and other methods recognise them by index. New tips must not shift them.
const TTipEntry TipTable[] = {
    {"ToolButton1", 101, 0},  {"ToolButton2", 103, 10}, {"ToolButton4", 7, 3},
    {"ToolButton25", 7, 18},  {"ToolButton26", 11, 19}, {"ToolButton27", 15, 20},
    {"ToolButton3", 103, 2},  {"ToolButton7", 105, 11}, {"ToolButton8", 109, 12},
    {"ToolButton5", 0, 4},    {"ToolButton6", 0, 5},    {"ToolButton9", 0, 13},
};

// One button of the selection bar. For a shape button the tag is the shape number, with 11
// standing for shape 10 plus a flag, as TBSelClick decodes it.
struct TSelEntry {
  const char* Name;
  int Tag;
  const char* Picture;
  const char* Hint;
  bool Shape;  // a shape button (grouped); the others run commands
};
// Buttons are laid out four to a row in this order. TBSelClick tells the command buttons apart by
// Name, so renaming one here changes what it runs.
const TSelEntry SelTable[] = {
    {"TB0", 0, "sel_rect", "Rectangle", true},
    {"TB1", 1, "sel_ellipse", "Ellipse", true},
    {"TB2", 2, "sel_roundrect", "Rectangle arrondi", true},
    {"TB3", 9, "sel_rhombus", "Losange", true},
    {"TB4", 5, "sel_triangle", "Triangle", true},
    {"TB10", 6, "sel_triangle2", "Triangle rectangle", true},
    {"TB5", 10, "sel_polygon", "Polygone", true},
    {"TB6", 11, "sel_polygons", "Polygones multiples", true},
    {"TB7", 0, "sel_load", "Charger une forme", false},
    {"TB8", 10, "sel_square", "Carré", false},
    {"TB11", 0, "sel_43", "Format 4:3", false},
    {"TB9", 0, "sel_32", "Format 3:2", false},
};

}  // namespace

// Creates the popups first, because the fields on the pages are given them as they are built, then
// the pages and their controls, and last the connections shared by several fields. Defaults are
// set before the handlers are connected, so construction does not trigger them.
void TOutilsForm::BuildPages() {
  PopRadius = AddPopup(this, "PopRadius",
                       {"3", "5", "7", "10", "15", "20", "30", "50", "70", "100", "150", "200", "300", "400"});
  QStringList alpha;
  for (int p = 10; p <= 100; p += 10) alpha << QStringLiteral("%1%").arg(p);
  PopAlpha = AddPopup(this, "PopAlpha", alpha);
  PopTolerance = AddPopup(this, "PopTolerance", {"0", "3", "7", "12", "30", "50", "100"});
  PopTaille = AddPopup(this, "PopTaille",
                       {"25%  (1:4)", "33%  (1:3)", "50%  (1:2)", "66% (2:3)", "75% (3:4)", "100%  (1:1)",
                        "150%  (3:2)", "200%  (2:1)"});
  PopDessin = AddPopup(this, "PopDessin", {"Couleur", "Arc-en-ciel", "Pastel", "Fusain", "3D"});
  PopArt = AddPopup(this, "PopArt",
                    {"Pointillisme", "Aérographe", "Etalement", "Peinture", "Couteau", "Aquarelle", "Pastels",
                     "Verre", "Teinte", "Gris", "Sépia", "Bichromie"});
  QStringList modes;
  for (int i = 0; i < BlendModeCount; ++i) modes << QString::fromUtf8(BlendModeNames[i]);
  PopLayerMode = AddPopup(this, "PopLayerMode", modes);
  PopFileBrush = new QMenu(this);
  PopFileBrush->setObjectName(QStringLiteral("PopFileBrush"));
  // The reset command and the separator must remain the first two entries: FillBrushSetMenu
  // replaces what comes after them and PopBrushResetClick looks for the reset at index 0.
  PopFileBrush->addAction(QStringLiteral("Réinitialiser"))->setObjectName(QStringLiteral("PopBrushReset"));
  PopFileBrush->addSeparator();

  NbkOptions = new QStackedWidget(this);
  NbkOptions->setObjectName(QStringLiteral("NbkOptions"));
  NbkOptions->setGeometry(0, PageTop, PaletteClientWidth, paletteHeight_ - PageTop);
  static const char* const pageNames[ToolPageCount] = {
      "pgSel",    "pgPipette", "pgLigne", "pgRemplir", "pgDessin", "pgDessin2", "pgGoutte", "pgScroll",
      "pgAero",   "pgTampon",  "pgMagic", "pgDoigt",   "pgCalque", "_pgUnused13", "_pgUnused14", "pgArt"};
  std::array<QWidget*, ToolPageCount> pages{};
  // Pages are added in TToolPage order, so a page's stack index equals its enum value. The two
  // unused pages are fillers that keep pgArt at 15.
  for (int i = 0; i < ToolPageCount; ++i) {
    pages[i] = new QWidget;
    pages[i]->setObjectName(QString::fromLatin1(pageNames[i]));
    NbkOptions->addWidget(pages[i]);
  }
  const QString rayon = QStringLiteral("Rayon"), pression = QStringLiteral("Pression");

  // 0: selection bar and the two shape-drawing boxes.
  QWidget* p = pages[pgSel];
  TlbSel = new QWidget(p);
  TlbSel->setObjectName(QStringLiteral("TlbSel"));
  TlbSel->setGeometry(4, 4, 88, 66);
  auto* selGroup = new QButtonGroup(this);
  int i = 0;
  for (const TSelEntry& e : SelTable) {
    auto* b = new TPaletteButton(TlbSel, TPaletteButton::lkToolBar);
    b->setObjectName(QString::fromLatin1(e.Name));
    // Twelve cells of 22 pixels make 4 columns and 3 rows, which fills the 88 x 66 bar. Button 5,
    // for example, sits at (22, 22).
    b->setGeometry(22 * (i % 4), 22 * (i / 4), 22, 22);
    b->setIconSize(QSize(16, 16));
    b->setIcon(QIcon(QStringLiteral(":/toolicons/%1.png").arg(QLatin1String(e.Picture))));
    SetPlainToolTip(b, QString::fromUtf8(e.Hint));
    SetTag(b, e.Tag);
    b->setCheckable(e.Shape);
    // The group is exclusive by default, so pressing one shape releases the others; the command
    // buttons stay out of it and hold no pressed state.
    if (e.Shape) selGroup->addButton(b);
    connect(b, &QToolButton::clicked, this, [this, b] { TBSelClick(b); });
    SelButtons.push_back(b);
    ++i;
  }
  SelButtons[0]->setChecked(true);
  CBContour = AddCheck(p, "CBContour", QStringLiteral("Contour"), 76);
  CBRemplir = AddCheck(p, "CBRemplir", QStringLiteral("Remplir"), 96);

  // 1: pipette.
  p = pages[pgPipette];
  LblR = AddLabel(p, "LblR", QStringLiteral("R = 0"), 8, 6, 80);
  LblV = AddLabel(p, "LblV", QStringLiteral("V = 0"), 8, 24, 80);
  LblB = AddLabel(p, "LblB", QStringLiteral("B = 0"), 8, 42, 80);
  AddLabel(p, nullptr, QStringLiteral("Web"), 8, 68, 26);
  EdiHTML = new QLineEdit(QStringLiteral("#000000"), p);
  EdiHTML->setObjectName(QStringLiteral("EdiHTML"));
  EdiHTML->setMaxLength(7);
  EdiHTML->setGeometry(34, 65, 58, 20);
  // Emitted on Return and when the field loses the focus, so a half-typed colour is settled as
  // soon as the user moves on.
  connect(EdiHTML, &QLineEdit::editingFinished, this, [this] { ValidateEdiHTML(); });

  // The pages below stack their rows: a caption over its field or track.
  int y = 0;
  // Places a caption at y and its field 15 pixels lower, then advances the shared y by 40. Each
  // page must reset y before its first row, or its rows continue from the previous page's
  // position.
  auto spinRow = [&](QWidget* Page, const char* LabelName, const QString& Caption, const char* Name, int Min,
                     int Max, int Default, QMenu* Presets, QLabel** Label = nullptr) {
    QLabel* l = AddLabel(Page, LabelName, Caption, 4, y, FullWidth);
    if (Label) *Label = l;
    TSpinEdit2* s = AddSpin(Page, Name, Min, Max, Default, Presets, y + 15);
    y += 40;
    return s;
  };
  auto trackRow = [&](QWidget* Page, const char* LabelName, const QString& Caption, const char* Name, int Min,
                      int Default, QLabel** Label = nullptr) {
    QLabel* l = AddLabel(Page, LabelName, Caption, 4, y, FullWidth);
    if (Label) *Label = l;
    QSlider* t = AddTrack(Page, Name, Min, Default, y + 15);
    y += 38;
    return t;
  };
  auto checkRow = [&](QWidget* Page, const char* Name, const QString& Caption, bool Checked = false) {
    QCheckBox* c = AddCheck(Page, Name, Caption, y, Checked);
    y += 20;
    return c;
  };

  // 2: line.
  p = pages[pgLigne];
  // The rows fall at 4 and 44 for the two fields, 84 and 104 for the first boxes, then 128 and 148
  // for the arrows after the extra gap of 4.
  y = 4;
  SELineWidth = spinRow(p, nullptr, QStringLiteral("Epaisseur"), "SELineWidth", 1, 100, 2, nullptr);
  SELineOpacite = spinRow(p, nullptr, QStringLiteral("Opacité"), "SELineOpacite", 10, 100, 100, PopAlpha);
  CBLisserLigne = checkRow(p, "CBLisserLigne", QStringLiteral("Lisser"), true);
  CBLineDuotone = checkRow(p, "CBLineDuotone", QStringLiteral("Bichromie"));
  y += 4;
  CBFleche2 = checkRow(p, "CBFleche2", QStringLiteral("Flèche"));
  // Narrowed from the full width so that the box ends at 62, where the arrow picture beside it
  // begins.
  CBFleche2->setFixedWidth(58);
  CBFleche1 = checkRow(p, "CBFleche1", QStringLiteral("Flèche"));
  CBFleche1->setFixedWidth(58);
  Image2 = new QLabel(p);
  Image2->setObjectName(QStringLiteral("Image2"));
  Image2->setGeometry(62, CBFleche2->y() + 1, 30, 16);
  Image2->setPixmap(QIcon(QStringLiteral(":/toolicons/arrow1.png")).pixmap(30, 16));
  Image1 = new QLabel(p);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setGeometry(62, CBFleche1->y() + 1, 30, 16);
  Image1->setPixmap(QIcon(QStringLiteral(":/toolicons/arrow2.png")).pixmap(30, 16));
  // Connected after the default was set, so building the page does not overwrite LineWidthSetting;
  // later edits do.
  connect(SELineWidth, &TSpinEdit2::OnChange, this, [this] { LineWidthSetting = SELineWidth->Value(); });
  connect(CBFleche1, &QCheckBox::toggled, this, [this] { CBFlecheClick(CBFleche1); });
  connect(CBFleche2, &QCheckBox::toggled, this, [this] { CBFlecheClick(CBFleche2); });
  // The pictures are plain labels without a click signal, so their mouse events go through the
  // form's eventFilter.
  Image1->installEventFilter(this);
  Image2->installEventFilter(this);

  // 3: fill.
  p = pages[pgRemplir];
  y = 4;
  SEFillTolerance = spinRow(p, nullptr, QStringLiteral("Tolérance"), "SEFillTolerance", 0, 100, 30, PopTolerance);
  SEFillOpacite = spinRow(p, nullptr, QStringLiteral("Opacité"), "SEFillOpacite", 10, 100, 100, PopAlpha);
  CBMotifRemplir = checkRow(p, "CBMotifRemplir", QStringLiteral("Motif"));
  connect(CBMotifRemplir, &QCheckBox::toggled, this, [this] { CBMotifRemplirClick(); });

  // 4: brush and eraser.
  p = pages[pgDessin];
  TlbDessin = new QWidget(p);
  TlbDessin->setObjectName(QStringLiteral("TlbDessin"));
  TlbDessin->setGeometry(5, 2, 88, 117);
  TipGroup = new QButtonGroup(this);
  TipGroup->setExclusive(true);
  i = 0;
  for (const TTipEntry& e : TipTable) {
    auto* b = new TPaletteButton(TlbDessin, TPaletteButton::lkTipBar);
    b->setObjectName(QString::fromLatin1(e.Name));
    // Buttons of 30 pixels are placed 29 apart, so neighbours overlap by one pixel. Three columns
    // take 2 * 29 + 30 = 88 and four rows 3 * 29 + 30 = 117, the size of TlbDessin.
    b->setGeometry(29 * (i % 3), 29 * (i / 3), 30, 30);
    b->setIconSize(QSize(21, 21));
    b->setIcon(QIcon(QStringLiteral(":/toolicons/tip%1.png").arg(e.Picture, 2, 10, QLatin1Char('0'))));
    b->ImageIndex = e.Picture;
    SetTag(b, e.Tag);
    TipGroup->addButton(b, i);
    TipButtons.push_back(b);
    ++i;
  }
  // Checking a button from code does not emit buttonClicked, so BtnBrushClick does not run for
  // this first tip.
  TipButtons[0]->setChecked(true);
  connect(TipGroup, &QButtonGroup::buttonClicked, this, [this](QAbstractButton* b) { BtnBrushClick(b); });
  y = 124;
  SERBrush = spinRow(p, "LblRBrush", rayon, "SERBrush", 3, 400, 10, PopRadius, &LblRBrush);
  TBDessin = trackRow(p, "Label19", pression, "TBDessin", 1, 10, &Label19);
  EdiDessinMode = AddModeField(p, "EdiDessinMode", PopDessin, y);
  // The handler uses TBBrushStep and LblBrushStep, which are created further down with page 5.
  // Nothing may change the mode between this line and their creation.
  connect(EdiDessinMode, &TSpecialEdit::OnChange, this, [this] { EdiDessinModeChange(); });

  // 5: advanced brush.
  p = pages[pgDessin2];
  // The combo box is given the address of the form's own list, so code that changes brushes_ must
  // call Rebuild afterwards, as the loading methods do.
  CBBrush = new TBrushComboBox(p, &brushes_);
  CBBrush->setObjectName(QStringLiteral("CBBrush"));
  CBBrush->setGeometry(4, 2, FullWidth, 35);
  // activated reports choices made by the user; a setCurrentIndex from code does not reach
  // CBBrushChange.
  connect(CBBrush, &QComboBox::activated, this, [this] { CBBrushChange(); });
  ToolBarBrush = new QWidget(p);
  ToolBarBrush->setObjectName(QStringLiteral("ToolBarBrush"));
  ToolBarBrush->setGeometry(4, 40, FullWidth, 22);
  auto brushButton = [&](const char* Name, const char* Picture, const char* Hint, int X) {
    auto* b = new QToolButton(ToolBarBrush);
    b->setObjectName(QString::fromLatin1(Name));
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setIconSize(QSize(16, 16));
    b->setIcon(QIcon(QStringLiteral(":/toolicons/%1.png").arg(QLatin1String(Picture))));
    b->setGeometry(X, 0, 22, 22);
    SetPlainToolTip(b, QString::fromUtf8(Hint));
    // For the two mirror buttons the tag is the mirrored state, 0 or 1, toggled by their click
    // handlers.
    SetTag(b, 0);
    return b;
  };
  TBSymHorz = brushButton("TBSymHorz", "mirror_h", "Symétrie horizontale", 0);
  TBSymVert = brushButton("TBSymVert", "mirror_v", "Symétrie verticale", 23);
  TBBrushOpen = brushButton("TBBrushOpen", "brushset", "Jeux de pinceaux", 67);
  connect(TBSymHorz, &QToolButton::clicked, this, [this] { TBSymHorzClick(); });
  connect(TBSymVert, &QToolButton::clicked, this, [this] { TBSymVertClick(); });
  connect(TBBrushOpen, &QToolButton::clicked, this, [this] {
    // The menu is refilled on each opening, so brush sets added to or removed from the folder show
    // up without a restart.
    FillBrushSetMenu();
    // Docked on the left, the menu opens from the left edge of the bar; otherwise it starts at the
    // lower right corner of the button itself.
    const QPoint at = dockSide_ == dkLeft ? TBSymHorz->mapToGlobal(QPoint(0, TBBrushOpen->height()))
                                          : TBBrushOpen->mapToGlobal(QPoint(TBBrushOpen->width(), TBBrushOpen->height()));
    // exec returns null when the menu is dismissed without a choice, and nothing is loaded then.
    if (QAction* chosen = PopFileBrush->exec(at)) PopBrushResetClick(chosen);
  });
  y = 66;
  SEBrushTaille = spinRow(p, nullptr, QStringLiteral("Echelle (%)"), "SEBrushTaille", 10, 200, 100, PopTaille);
  TBDessin2 = trackRow(p, "Label21", pression, "TBDessin2", 1, 10, &Label21);
  TBBrushStep = trackRow(p, "LblBrushStep", QStringLiteral("Pas"), "TBBrushStep", 0, 1, &LblBrushStep);
  CBFade = checkRow(p, "CBFade", QStringLiteral("Atténuer"));

  // 6: blur.
  p = pages[pgGoutte];
  y = 4;
  SERGoutte = spinRow(p, nullptr, rayon, "SERGoutte", 3, 100, 10, PopRadius);
  TBGoutte = trackRow(p, nullptr, pression, "TBGoutte", 1, 6);

  // 7: move.
  p = pages[pgScroll];
  // The three buttons share the page as parent, and Qt makes sibling radio buttons exclusive, so
  // no button group is needed.
  auto radio = [&](const char* Name, const char* Caption, int Y) {
    auto* r = new QRadioButton(QString::fromUtf8(Caption), p);
    r->setObjectName(QString::fromLatin1(Name));
    r->setGeometry(4, Y, FullWidth, 18);
    return r;
  };
  RBScrollFluide = radio("RBScrollFluide", "Précis", 6);
  RBScrollMoyen = radio("RBScrollMoyen", "Moyen", 26);
  RBScrollSacade = radio("RBScrollSacade", "Saccadé", 46);
  RBScrollMoyen->setChecked(true);

  // 8: airbrush.
  p = pages[pgAero];
  y = 4;
  TBPressionAero = trackRow(p, nullptr, pression, "TBPressionAero", 1, 6);
  TBDispersionAero = trackRow(p, nullptr, QStringLiteral("Dispersion"), "TBDispersionAero", 0, 4);
  SERAero = spinRow(p, nullptr, rayon, "SERAero", 1, 400, 20, PopRadius);
  CBAeroGrad = checkRow(p, "CBAeroGrad", QStringLiteral("Arc-en-ciel"));

  // 9: clone stamp.
  p = pages[pgTampon];
  y = 4;
  TBTampon = trackRow(p, nullptr, pression, "TBTampon", 1, 10);
  CBTamponFixe = checkRow(p, "CBTamponFixe", QStringLiteral("Fixe"));
  CBTamponMotif = checkRow(p, "CBTamponMotif", QStringLiteral("Motif"));
  y += 4;
  SERTampon = spinRow(p, "LblRTampon", rayon, "SERTampon", 1, 400, 20, PopRadius, &LblRTampon);
  CBTamponPrecis = checkRow(p, "CBTamponPrecis", QStringLiteral("Précis"));
  connect(CBTamponMotif, &QCheckBox::toggled, this, [this] { CBTamponMotifClick(); });
  connect(CBTamponFixe, &QCheckBox::toggled, this, [this] { CBTamponFixeClick(); });

  // 10: magic wand.
  p = pages[pgMagic];
  y = 4;
  EdiMagicTolerance = spinRow(p, nullptr, QStringLiteral("Tolérance"), "EdiMagicTolerance", 0, 100, 30, PopTolerance);
  CBMagicCouleur = checkRow(p, "CBMagicCouleur", QStringLiteral("Couleur"));

  // 11: smudge.
  p = pages[pgDoigt];
  y = 4;
  SERDoigt = spinRow(p, nullptr, rayon, "SERDoigt", 3, 100, 10, PopRadius);
  TBDoigt = trackRow(p, nullptr, pression, "TBDoigt", 1, 6);

  // 12: layer manager.
  p = pages[pgCalque];
  LblNomCalque = AddLabel(p, "LblNomCalque", QString(), 4, 4, FullWidth);
  y = 26;
  SELayerAlpha = spinRow(p, "LblLayerAlpha", QStringLiteral("Opacité"), "SELayerAlpha", 10, 100, 100, PopAlpha,
                         &LblLayerAlpha);
  CBVisible = checkRow(p, "CBVisible", QStringLiteral("Visible"));
  CBLocked = checkRow(p, "CBLocked", QStringLiteral("Verrou"));
  y += 4;
  // The short caption is the untranslated one on the newer desktops.
  LblLayerMode = AddLabel(p, "LblLayerMode", VistaOrLater ? QStringLiteral("Mode") : QStringLiteral("Mode de fusion"),
                          4, y, FullWidth);
  // The field goes 15 pixels under its caption, the same spacing as the stacked rows. The menu
  // entries follow BlendModeNames, so the item index is the blend mode number.
  EdiLayerMode = AddModeField(p, "EdiLayerMode", PopLayerMode, y + 15);
  connect(SELayerAlpha, &TSpinEdit2::OnChange, this, [this] { SELayerAlphaChange(); });
  connect(CBVisible, &QCheckBox::toggled, this, [this] { CBVisibleClick(); });
  connect(CBLocked, &QCheckBox::toggled, this, [this] { CBLockedClick(); });
  connect(EdiLayerMode, &TSpecialEdit::OnChange, this, [this] { EdiLayerModeChange(); });

  // 15: art brush.
  p = pages[pgArt];
  EdiArtMode = AddModeField(p, "EdiArtMode", PopArt, 4);
  y = 30;
  SERArt = spinRow(p, nullptr, rayon, "SERArt", 3, 400, 20, PopRadius);
  TBArt = trackRow(p, nullptr, pression, "TBArt", 1, 10);
  connect(EdiArtMode, &TSpecialEdit::OnChange, this, [this] { UpdateEdiHint(EdiArtMode); });

  // Every field with a preset popup gives the focus back after a pick; the
  // radius fields and the scale recompute the brush outline.
  for (TSpinEdit2* s : {SELineOpacite, SEFillTolerance, SEFillOpacite, SERBrush, SEBrushTaille, SERGoutte, SERAero,
                        SERTampon, EdiMagicTolerance, SERDoigt, SELayerAlpha, SERArt})
    connect(s, &TSpinEdit2::OnSelectItem, this, [this] { GiveFocusBack(); });
  // SERBrush and the others can change through typing, the spin arrows or a preset, and OnChange
  // covers these, so the outline follows the value at once. SELineWidth is absent because the
  // outline does not depend on it.
  for (TSpinEdit2* s : {SERBrush, SERGoutte, SERAero, SERTampon, SERDoigt, SERArt, SEBrushTaille})
    connect(s, &TSpinEdit2::OnChange, this, [this] { UpdateBrushCursorInfo(); });
  // PopRadius is shared by fields with different maxima. The field it opens for is read from the
  // menu's tag object just before it shows, so its entries can be filtered.
  connect(PopRadius, &QMenu::aboutToShow, this,
          [this] { PopRadiusPopup(qobject_cast<TSpinEdit2*>(GetTagObject(PopRadius))); });
  for (TSpecialEdit* e : {EdiDessinMode, EdiArtMode, EdiLayerMode})
    connect(e, &TSpecialEdit::OnSelectItem, this, [this] { GiveFocusBack(); });
}

// Gives a null pointer for an index outside the stack, as QStackedWidget does.
QWidget* TOutilsForm::Page(int Index) const { return NbkOptions->widget(Index); }
int TOutilsForm::PageIndex() const { return NbkOptions->currentIndex(); }

// ---- Handlers ----------------------------------------------------------------------

void TOutilsForm::TBSelClick(TPaletteButton* Button) {
  // Without main-form services the click does nothing at all, not even the return of the focus.
  TMainFormServices* services = MainFormServices();
  if (!services) return;
  const QString name = Button->objectName();
  if (name == QLatin1String("TB7")) {
    services->RunSelectionLoadCommand();
  } else if ((name == QLatin1String("TB8") || name == QLatin1String("TB11") || name == QLatin1String("TB9")) &&
             services->SelectionShown()) {
    // The command number is 0 for TB8, 1 for TB11 and 2 for TB9.
    services->RunSelectionRatioCommand(name == QLatin1String("TB8") ? 0 : name == QLatin1String("TB11") ? 1 : 2);
  } else {
    const int tag = GetTag(Button);
    // Tags up to 10 are passed as the shape with the flag off. Tag 11 becomes shape 10 with the
    // flag on, which is how TB5 and TB6 differ.
    services->SetSelectionShape(std::min(tag, 10), tag > 10);
  }
  GiveFocusBack();
}

// Tips 9 to 11 take their size from SERBrush; the other tips have a fixed size, so the radius
// field and its caption are greyed for them.
void TOutilsForm::BtnBrushClick(QAbstractButton* Button) {
  Button->setChecked(true);
  const bool computed = Button == TipButtons[9] || Button == TipButtons[10] || Button == TipButtons[11];
  SERBrush->setEnabled(computed);
  LblRBrush->setEnabled(computed);
  // A changed tip must not continue the previous stroke with a line on Shift+click.
  HasLastBrushPoint = false;
  UpdateBrushCursorInfo();
  GiveFocusBack();
}

// Keeps at most one arrow box ticked, while both may be off. Unticking the other box emits toggled
// and re-enters here, but that box is then unchecked, so the recursion stops.
void TOutilsForm::CBFlecheClick(QCheckBox* Box) {
  if (Box == CBFleche1 && CBFleche1->isChecked()) CBFleche2->setChecked(false);
  if (Box == CBFleche2 && CBFleche2->isChecked()) CBFleche1->setChecked(false);
  // With a null Box, CBFleche1 wins if both are ticked, the same precedence LineArrows uses.
  if (!Box && CBFleche1->isChecked()) CBFleche2->setChecked(false);
}

void TOutilsForm::CBMotifRemplirClick() {
  if (CBMotifRemplir->isChecked() && GlobalPattern().IsEmpty()) {
    LoadGlobalPattern(std::string());
    // If there is still no pattern the box unticks itself, so FillWithPattern does not report a
    // pattern fill that has no picture. The nested toggled signal finds the box off and does
    // nothing.
    if (GlobalPattern().IsEmpty()) CBMotifRemplir->setChecked(false);
  }
}

void TOutilsForm::CBTamponMotifClick() {
  if (CBTamponMotif->isChecked() && GlobalPattern().IsEmpty()) {
    LoadGlobalPattern(std::string());
    if (GlobalPattern().IsEmpty()) CBTamponMotif->setChecked(false);
  }
  // Runs whether or not the box stayed ticked, since the radius field depends on its final state.
  UpdateCloneRadiusState();
}

void TOutilsForm::CBTamponFixeClick() {
  // Set when the box is ticked and when it is cleared: an offset stored under one setting must not
  // carry over to the other.
  CloneOffsetForgotten = true;
  UpdateCloneRadiusState();
}

void TOutilsForm::UpdateCloneRadiusState() {
  // With both boxes ticked the outline takes the pattern's own width and height, so the radius has
  // no say in it and its field is greyed.
  const bool enabled = !(CBTamponMotif->isChecked() && CBTamponFixe->isChecked());
  SERTampon->setEnabled(enabled);
  LblRTampon->setEnabled(enabled);
  UpdateBrushCursorInfo();
}

void TOutilsForm::EdiDessinModeChange() {
  // Index 4 is "3D" in PopDessin. The step slider it greys is on the advanced brush page, although
  // the mode field itself is on the brush page.
  const bool step = EdiDessinMode->ItemIndex() != 4;
  TBBrushStep->setEnabled(step);
  LblBrushStep->setEnabled(step);
  UpdateEdiHint(EdiDessinMode);
}

void TOutilsForm::UpdateEdiHint(TSpecialEdit* Edit) {
  const QString full = Edit->Text();
  // The tooltip appears just when the field shows a shortened text; an empty string removes an
  // earlier one.
  SetPlainToolTip(Edit, Edit->DisplayText() != full ? full : QString());
}

void TOutilsForm::PopRadiusPopup(TSpinEdit2* Field) {
  const bool shortList = Field == SERGoutte || Field == SERDoigt;
  // Blur and smudge radii stop at 100, so 150, 200, 300 and 400 are hidden for them. Visibility is
  // set both ways, because the next field to open the shared menu may need those entries back.
  for (QAction* a : PopRadius->actions()) a->setVisible(!shortList || a->text().toInt() <= 100);
}

// ---- Layer page --------------------------------------------------------------------

namespace {

// A page control is writing its value to the layer: the refreshes that the
// undo step and the repaint bring leave the page alone (they would show the
// layer's old value in the control being edited); the page is refreshed
// once the layer has changed. The palette lives on the UI thread.
bool writingLayerPage = false;

}  // namespace

// Runs Write with page refreshes held off, then refreshes the page once from the changed layer. If
// Write throws, the flag is cleared and the exception passes on without a refresh. Calls must not
// be nested: the inner one would clear the flag while the outer Write is still running.
template <class F>
void WriteLayerPage(TOutilsForm& Page, F Write) {
  writingLayerPage = true;
  try {
    Write();
  } catch (...) {
    writingLayerPage = false;
    throw;
  }
  writingLayerPage = false;
  Page.UpdateLayerPage();
}

void TOutilsForm::UpdateLayerPage() {
  if (writingLayerPage) return;
  TLayerPageFacts f;
  const bool has = ToolPaletteDocument().CurrentLayerFacts(f);
  // Filling the controls emits their change signals. This flag makes the handlers return early, so
  // showing a layer does not write to it or add undo steps.
  updatingLayerPage_ = true;
  SetPlainLabelText(LblNomCalque, has ? QString::fromStdString(f.DisplayName) : QString());
  CBLocked->setChecked(has && f.Locked);
  // The mode is held to the menu's range, so a number beyond the last blend mode selects the last
  // entry.
  EdiLayerMode->SetItemIndex(has ? std::clamp(f.BlendMode, 0, BlendModeCount - 1) : 0);
  // Without a current layer the page shows neutral values: no name, visible, unlocked, first mode
  // and 100 % opacity.
  CBVisible->setChecked(!has || f.Visible);
  // A field that already means the layer's opacity keeps its text: while
  // the user types "50", the "5" (read as the minimum) must stay a "5".
  const int opacity = has ? f.Opacity : 100;
  if (SELayerAlpha->text().isEmpty() || SELayerAlpha->Value() != opacity) SELayerAlpha->SetValue(opacity);
  const bool lockedOrHidden = f.Locked || !f.Visible;
  // The blend mode can be edited just on a visible, unlocked layer that is neither the background
  // nor of kind 2.
  const bool mode = has && !f.IsBackground && !lockedOrHidden && f.Kind != 2;
  EdiLayerMode->setEnabled(mode);
  LblLayerMode->setEnabled(mode);
  // Opacity is less strict than the mode: a background qualifies too if it has alpha. A background
  // without alpha has both fields greyed.
  const bool alpha = has && !lockedOrHidden && (!f.IsBackground || f.BackgroundHasAlpha);
  SELayerAlpha->setEnabled(alpha);
  LblLayerAlpha->setEnabled(alpha);
  // These two boxes stay usable on a hidden or locked layer, since they are the way to show or
  // unlock it again.
  for (QWidget* w : std::initializer_list<QWidget*>{CBVisible, CBLocked}) w->setEnabled(has);
  updatingLayerPage_ = false;
}

void TOutilsForm::SELayerAlphaChange() {
  // An empty field is a moment in typing, not a value, so the layer keeps its opacity until a
  // digit arrives.
  if (updatingLayerPage_ || SELayerAlpha->text().isEmpty()) return;
  TLayerPageFacts f;
  TToolPaletteDocument& doc = ToolPaletteDocument();
  if (!doc.CurrentLayerFacts(f)) return;
  const int value = SELayerAlpha->Value();
  // An unchanged opacity returns before the undo step, so retyping the same number leaves no entry
  // in the history.
  if (value == f.Opacity) return;
  WriteLayerPage(*this, [&] {
    // The undo step must come before the setter, while the layer still has its old opacity; the
    // other layer handlers keep the same order.
    doc.PushLayerOptionsUndo();
    doc.SetLayerOpacity(value);
  });
}

void TOutilsForm::CBVisibleClick() {
  if (updatingLayerPage_) return;
  TLayerPageFacts f;
  TToolPaletteDocument& doc = ToolPaletteDocument();
  // The value is read before the undo step: pushing it refreshes the
  // command states and with them this page, from the unchanged layer.
  const bool checked = CBVisible->isChecked();
  if (!doc.CurrentLayerFacts(f) || f.Visible == checked) return;
  WriteLayerPage(*this, [&] {
    doc.PushLayerOptionsUndo();
    doc.SetLayerVisible(checked);
    // Visibility refreshes the status bar as well as the command states; the lock and blend mode
    // handlers refresh the command states alone.
    if (TMainFormServices* services = MainFormServices()) {
      services->UpdateCommandStates();
      services->UpdateStatusBar();
    }
  });
}

void TOutilsForm::CBLockedClick() {
  if (updatingLayerPage_) return;
  TLayerPageFacts f;
  TToolPaletteDocument& doc = ToolPaletteDocument();
  // Read before WriteLayerPage for the same reason as in CBVisibleClick.
  const bool checked = CBLocked->isChecked();
  if (!doc.CurrentLayerFacts(f) || f.Locked == checked) return;
  WriteLayerPage(*this, [&] {
    doc.PushLayerOptionsUndo();
    doc.SetLayerLocked(checked);
    if (TMainFormServices* services = MainFormServices()) services->UpdateCommandStates();
  });
}

void TOutilsForm::EdiLayerModeChange() {
  // Comes before the guard so the tooltip also follows a mode that UpdateLayerPage sets while
  // showing another layer.
  UpdateEdiHint(EdiLayerMode);
  if (updatingLayerPage_) return;
  TLayerPageFacts f;
  TToolPaletteDocument& doc = ToolPaletteDocument();
  const int mode = EdiLayerMode->ItemIndex();
  // The same mode chosen again changes nothing and so makes no undo step.
  if (!doc.CurrentLayerFacts(f) || mode < 0 || mode == f.BlendMode) return;
  WriteLayerPage(*this, [&] {
    doc.PushLayerOptionsUndo();
    doc.SetLayerBlendMode(mode);
    if (TMainFormServices* services = MainFormServices()) services->UpdateCommandStates();
  });
}

// ---- Brush outline -----------------------------------------------------------------

void TOutilsForm::UpdateBrushCursorInfo() {
  // Works out the cursor outline for the active tool and publishes it in three globals that the
  // document view reads. The tests run in order and the first match wins. With no match the width
  // and height are 0. A height of -1 means the same as the width; just the clone pattern sets its
  // own.
  uint8_t shape = 0;
  int w = 0, h = -1;
  const QToolButton* tip = BrushTipButton();
  if (AirbrushToolActive()) {
    // A radius of 20 gives an outline 39 pixels wide: the centre pixel counts once and 19 lie on
    // either side.
    w = 2 * SERAero->Value() - 1;
  } else if (BtnTampon->isChecked() && !ModelessToolOpen()) {
    // The same pair of boxes that greys the radius field in UpdateCloneRadiusState; the two
    // conditions must stay in step.
    if (CBTamponMotif->isChecked() && CBTamponFixe->isChecked()) {
      shape = 1;
      w = GlobalPattern().Image.Width();
      h = GlobalPattern().Image.Height();
    } else {
      w = 2 * SERTampon->Value() - 1;
    }
  } else if (ArtBrushToolActive()) {
    w = 2 * SERArt->Value() - 1;
  } else if (BlurToolActive()) {
    w = 2 * SERGoutte->Value() - 1;
  } else if (SmudgeToolActive()) {
    w = 2 * SERDoigt->Value() - 1;
  } else if (BrushToolActive() && NbkOptions->currentIndex() == pgDessin2) {
    shape = 1;
    bool ok = false;
    // The entry's text is read as the brush size in pixels; text that is not a number counts as 3.
    // The scaled size is rounded up, so 15 at 50 % gives 8.
    int n = CBBrush->currentText().toInt(&ok);
    if (!ok) n = 3;
    w = static_cast<int>(std::ceil(SEBrushTaille->Value() * n / 100.0));
  } else if (BrushToolActive()) {
    // Unlike the other radii, this one adds a pixel: radius 10 gives 21. It applies to the three
    // sizeable tips below.
    const int r = 2 * SERBrush->Value() + 1;
    if (tip == TipButtons[9]) {
      shape = 1;
      w = r;
    } else if (tip == TipButtons[10]) {
      w = r;
    } else if (tip == TipButtons[11]) {
      shape = 3;
      w = r;
    } else {
      const int tag = GetTag(tip);
      // Splits the packed tag of a fixed tip: 109 gives shape 1 and width 9, while 15 gives shape
      // 0 and width 15.
      shape = static_cast<uint8_t>(tag / 100);
      w = tag % 100;
    }
  }
  BrushOutlineShape = shape;
  BrushOutlineWidth = w;
  // Replaces the -1 marker by the width, so outlines other than the clone pattern are as high as
  // they are wide.
  BrushOutlineHeight = h < 0 ? w : h;
}

// ---- Option values -------------------------------------------------------------------

int TOutilsForm::LineWidth() const { return SELineWidth->Value(); }
int TOutilsForm::LineOpacity() const { return SELineOpacite->Value(); }
bool TOutilsForm::LineSmooth() const { return CBLisserLigne->isChecked(); }
bool TOutilsForm::LineDuotone() const { return CBLineDuotone->isChecked(); }
int TOutilsForm::LineArrows() const { return CBFleche1->isChecked() ? 1 : CBFleche2->isChecked() ? 2 : 0; }
int TOutilsForm::FillTolerance() const { return SEFillTolerance->Value(); }
int TOutilsForm::FillOpacity() const { return SEFillOpacite->Value(); }
bool TOutilsForm::FillWithPattern() const { return CBMotifRemplir->isChecked(); }
int TOutilsForm::BrushRadius() const { return SERBrush->Value(); }
int TOutilsForm::BrushPressure() const { return TBDessin->value(); }
// A field with no selected item reports a negative index, which is read as mode 0.
int TOutilsForm::DrawingMode() const { return std::max(0, EdiDessinMode->ItemIndex()); }
QToolButton* TOutilsForm::BrushTipButton() const {
  QAbstractButton* b = TipGroup->checkedButton();
  // TipGroup holds just the buttons BuildPages made from TipTable, so the cast holds.
  // BrushTipImageIndex relies on this too when it casts further to TPaletteButton.
  return static_cast<QToolButton*>(b ? b : TipButtons[0]);
}
int TOutilsForm::BrushTipTag() const { return GetTag(BrushTipButton()); }
int TOutilsForm::BrushTipImageIndex() const { return static_cast<TPaletteButton*>(BrushTipButton())->ImageIndex; }
int TOutilsForm::BrushSetScale() const { return SEBrushTaille->Value(); }
int TOutilsForm::BrushSetPressure() const { return TBDessin2->value(); }
int TOutilsForm::BrushSetStep() const { return TBBrushStep->value(); }
bool TOutilsForm::BrushSetFade() const { return CBFade->isChecked(); }
int TOutilsForm::BlurRadius() const { return SERGoutte->Value(); }
int TOutilsForm::BlurPressure() const { return TBGoutte->value(); }
int TOutilsForm::ScrollMode() const {
  // Medium is the fallback as well: it is returned when neither of the other two buttons is
  // checked.
  return RBScrollFluide->isChecked() ? 0 : RBScrollSacade->isChecked() ? 2 : 1;
}
int TOutilsForm::AirbrushPressure() const { return TBPressionAero->value(); }
int TOutilsForm::AirbrushDispersion() const { return TBDispersionAero->value(); }
int TOutilsForm::AirbrushRadius() const { return SERAero->Value(); }
bool TOutilsForm::AirbrushRainbow() const { return CBAeroGrad->isChecked(); }
int TOutilsForm::ClonePressure() const { return TBTampon->value(); }
bool TOutilsForm::CloneFixed() const { return CBTamponFixe->isChecked(); }
bool TOutilsForm::ClonePattern() const { return CBTamponMotif->isChecked(); }
int TOutilsForm::CloneRadius() const { return SERTampon->Value(); }
bool TOutilsForm::ClonePrecise() const { return CBTamponPrecis->isChecked(); }
int TOutilsForm::MagicTolerance() const { return EdiMagicTolerance->Value(); }
bool TOutilsForm::MagicColor() const { return CBMagicCouleur->isChecked(); }
int TOutilsForm::SmudgeRadius() const { return SERDoigt->Value(); }
int TOutilsForm::SmudgePressure() const { return TBDoigt->value(); }
int TOutilsForm::ArtMode() const { return std::max(0, EdiArtMode->ItemIndex()); }
int TOutilsForm::ArtRadius() const { return SERArt->Value(); }
int TOutilsForm::ArtPressure() const { return TBArt->value(); }
