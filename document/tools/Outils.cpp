// The palette's frame: creation, the tool buttons and what enables them,
// the tool predicates, docking, focus hand-over and the dialog memory.
#include "document/tools/Outils.h"
#include "document/tools/OutilsTexts.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSlider>
#include <QStackedWidget>
#include <QStyleOptionToolButton>

#include "controls/MyBevel.h"
#include "controls/Spin2.h"
#include "controls/SpecialEdit.h"
#include "controls/XPParams.h"
#include "document/tools/BrushCombo.h"
#include "document/tools/PaletteDispatch.h"
#include "document/tools/Pattern.h"
#include "document/tools/ToolPaletteHost.h"
#include "document/window/ImgForm.h"
#include "pixel/MainFormServices.h"
#include "platform/ui/ControlUtils.h"
#include "platform/ui/InputState.h"
#include "platform/ui/SystemColors.h"

// Q_INIT_RESOURCE has to stand outside any namespace, hence this function at file level. It
// registers the icon resources even when they are linked in from a static library.
static void InitToolIconResources() { Q_INIT_RESOURCE(toolicons); }

// Becomes null by itself when the form is destroyed, which ToolPaletteVisible relies on.
QPointer<TOutilsForm> OutilsForm;
// Holds 2 until DialogShown copies the value of the line width field into it.
int LineWidthSetting = 2;

namespace {

// While this is true, PipetteActive and ScrollActive ignore Ctrl and Space, so a key pressed in
// mid-stroke does not switch the tool.
bool strokeInProgress = false;

TActiveDocumentForPalette activeDocument;
TToolPaletteDocument* installedDocument = nullptr;

bool CtrlHeld() { return InputState().Modifiers().testFlag(Qt::ControlModifier); }

// The tool buttons in bar order: design name, hint, picture, page, number.
struct TToolEntry {
  // BuildTools stores the new button through this member pointer, so one table row both describes
  // a button and fills its field.
  TPaletteButton* TOutilsForm::*Member;
  const char* Name;
  const char* Hint;
  const char* Picture;
  // Kept as the button's tag, which ToolBtnClick uses as the page index of NbkOptions. Brush and
  // eraser share a page, so a page does not identify a tool.
  int Page;
  // The button's id in ToolGroup; ToolButton and ActiveToolNumber translate between button and
  // number with it.
  int Number;
};

// The order of the rows sets the place of each button in the three-column grid, so moving a row
// moves its button.
const TToolEntry ToolTable[] = {
    {&TOutilsForm::BtnSel, "BtnSel", "Outil Sélection", "sel", pgSel, tnSelection},
    {&TOutilsForm::BtnLayer, "BtnLayer", "Outil Gestionnaire de calques", "layer", pgCalque, tnLayer},
    {&TOutilsForm::BtnScroll, "BtnScroll", "Outil Déplacement", "scroll", pgScroll, tnScroll},
    {&TOutilsForm::BtnPipette, "BtnPipette", "Outil Pipette", "pipette", pgPipette, tnPipette},
    {&TOutilsForm::BtnMagic, "BtnMagic", "Outil Baguette magique", "magic", pgMagic, tnMagicWand},
    {&TOutilsForm::BtnLigne, "BtnLigne", "Outil Ligne", "line", pgLigne, tnLine},
    {&TOutilsForm::BtnRemplir, "BtnRemplir", "Outil Remplissage", "fill", pgRemplir, tnFill},
    {&TOutilsForm::BtnAero, "BtnAero", "Outil Aérographe", "airbrush", pgAero, tnAirbrush},
    {&TOutilsForm::BtnGomme, "BtnGomme", "Outil Gomme", "eraser", pgDessin, tnEraser},
    {&TOutilsForm::BtnPinceau1, "BtnPinceau1", "Outil Pinceau", "brush", pgDessin, tnBrush},
    {&TOutilsForm::BtnPinceau2, "BtnPinceau2", "Outil Pinceau avancé", "brush2", pgDessin2,
     tnAdvancedBrush},
    {&TOutilsForm::BtnTampon, "BtnTampon", "Outil Tampon de clonage", "clone", pgTampon, tnClone},
    {&TOutilsForm::BtnGoutte, "BtnGoutte", "Outil Flou", "blur", pgGoutte, tnBlur},
    {&TOutilsForm::BtnDoigt, "BtnDoigt", "Outil Doigt", "smudge", pgDoigt, tnSmudge},
    {&TOutilsForm::BtnArt, "BtnArt", "Outil Pinceau artistique", "art", pgArt, tnArtBrush},
};

}  // namespace

// ---- Program-wide ----------------------------------------------------------------

bool StrokeInProgress() { return strokeInProgress; }
void SetStrokeInProgress(bool Value) { strokeInProgress = Value; }

// Returns the previous document so that a caller can put it back later. Null restores the built-in
// activeDocument. The pointer is not owned and must stay valid while installed.
TToolPaletteDocument* SetToolPaletteDocument(TToolPaletteDocument* Document) {
  TToolPaletteDocument* previous = installedDocument;
  installedDocument = Document;
  return previous;
}

TToolPaletteDocument& ToolPaletteDocument() { return installedDocument ? *installedDocument : activeDocument; }

// Works without services and without a form. During termination the answer is false even if the
// window is still on screen.
bool ToolPaletteVisible() {
  TMainFormServices* services = MainFormServices();
  if (services && services->ApplicationTerminating()) return false;
  return OutilsForm && OutilsForm->isVisible();
}

// On a screen 600 pixels high the palette gets 423; from 669 pixels upward it has its full 544.
int PaletteHeightForScreen(int ScreenHeight) { return ScreenHeight < 669 ? ScreenHeight - 177 : 544; }

// ---- Buttons -----------------------------------------------------------------------

TPaletteButton::TPaletteButton(QWidget* Parent, TLook Look) : QToolButton(Parent), look_(Look) {
  setCheckable(true);
  setAutoRaise(true);
  // A click on a tool must not take the keyboard focus from the window the user is working in.
  setFocusPolicy(Qt::NoFocus);
}

// Draws one of three looks: the framed tip button, the plain style button when advanced display is
// off, or the flat face with a raised highlight.
void TPaletteButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect r = rect();
  const bool checked = isChecked();
  const bool hot = underMouse() && isEnabled();
  const QIcon::Mode mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
  const QSize size = iconSize();
  if (look_ == lkTipBar) {
    // A white face in a black frame; an inner frame, orange when checked,
    // black when only hot.
    p.fillRect(r, Qt::white);
    p.setPen(Qt::black);
    // A one-pixel pen draws the right and bottom edges just outside the given rectangle, so both
    // are pulled in by 1 to stay within the button.
    p.drawRect(r.adjusted(0, 0, -1, -1));
    if (checked || hot) {
      p.setPen(checked ? ToQColor(TColor(0x0099FF)) : QColor(Qt::black));
      p.drawRect(r.adjusted(1, 1, -2, -2));
    }
    icon().paint(&p, QRect(QPoint(4, 4), size), Qt::AlignCenter, mode);
    return;
  }
  // Without services the advanced look is assumed.
  const bool advanced = !MainFormServices() || MainFormServices()->AdvancedDisplay();
  if (!advanced) {
    QStyleOptionToolButton option;
    initStyleOption(&option);
    style()->drawComplexControl(QStyle::CC_ToolButton, &option, &p, this);
    return;
  }
  const QColor face = palette().color(QPalette::Window);
  p.fillRect(r, face);
  // While the mouse button is held down the highlight is dropped, and the icon moves from 3, 3 to
  // 4, 4, which makes the button look pressed in.
  if ((checked || hot) && !isDown()) {
    // A soft shadow, then the highlighted face in a dark frame.
    const QRect box = r.adjusted(0, 0, -2, -2);
    QColor shadow = face.darker(160);
    shadow.setAlpha(150);
    p.fillRect(box.translated(2, 2), shadow);
    p.fillRect(box, ToQColor(clHighlight).lighter(checked ? 170 : 185));
    p.setPen(QColor(0x47, 0x47, 0x47));
    p.drawRect(box.adjusted(0, 0, -1, -1));
    icon().paint(&p, QRect(QPoint(3, 3), size), Qt::AlignCenter, mode);
  } else {
    icon().paint(&p, QRect(QPoint(4, 4), size), Qt::AlignCenter, mode);
  }
}

// ---- Creation ----------------------------------------------------------------------

TOutilsForm::TOutilsForm(QWidget* Owner) : TMainDialogForm(Owner) {
  // Must come before BuildTools, which loads its icons from these resources.
  InitToolIconResources();
  setObjectName(QStringLiteral("OutilsForm"));
  setWindowTitle(QStringLiteral("Outils"));
  setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  KeyPreview = true;
  QFont f(QStringLiteral("DejaVu Sans"));
  // The size is given in pixels because the controls are laid out at fixed pixel positions.
  f.setPixelSize(11);
  setFont(f);
  if (QScreen* screen = QGuiApplication::primaryScreen())
    paletteHeight_ = PaletteHeightForScreen(screen->geometry().height());
  setFixedSize(PaletteClientWidth, paletteHeight_);

  // The controls are built first because the hint hook and the translation below work on the
  // finished form.
  BuildColours();
  BuildTools();
  BuildPages();
  if (OnCreateHints) OnCreateHints(*this);
  TranslatePaletteTexts(*this);

  // Starts hidden and without height. SetDocking later reads its width of 2 and gives it its place
  // and height.
  BvlOutils = new TMyBevel(this);
  BvlOutils->setObjectName(QStringLiteral("BvlOutils"));
  BvlOutils->SetStyle(bsLowered);
  // A 2-pixel edge line toward the main window; it never takes the mouse.
  BvlOutils->setGeometry(0, 0, 2, 0);
  BvlOutils->setAttribute(Qt::WA_TransparentForMouseEvents);
  BvlOutils->hide();

  // Has to match the cases 0 to 5 of GetExtraValue and SetExtraValue.
  ExtraValueCount = 6;
  SaveOnHide = true;
  SaveOnlyWhenAccepted = false;
  PlacementMode = dpNone;

  // setChecked does not emit buttonClicked, so ToolBtnClick does not run here and the page is set
  // by hand on the next line.
  BtnSel->setChecked(true);
  NbkOptions->setCurrentIndex(pgSel);
  // Means that no swatch has been chosen yet; DialogShown turns it into 0 unless a stored value
  // has replaced it.
  swatchIndex_ = -1;
  // The hook lives outside the form, so it holds a guarded pointer and does nothing once the form
  // is gone.
  OnPatternCleared = [self = QPointer<TOutilsForm>(this)] {
    if (!self) return;
    self->CBMotifRemplir->setChecked(false);
    self->CBTamponMotif->setChecked(false);
  };
  // Ctrl and Space are read at the next click; a look now starts the key
  // watch, so a space bar held before the first click is known.
  (void)InputState().SpaceHeld();
  dispatch_ = std::make_unique<TPaletteToolDispatch>(this);
  // A dispatcher that is already installed is kept.
  if (!ToolDispatch()) SetToolDispatch(dispatch_.get());
  // The form watches itself as well, since eventFilter also handles its activation and
  // deactivation.
  installEventFilter(this);
  // The casts give all entries one type, without which the braced list could not be deduced.
  for (QWidget* w : {PnlCouleur, PnlFond, static_cast<QWidget*>(ImgSwap), static_cast<QWidget*>(ImgNB), ImgGrad, ImgGrad2})
    w->installEventFilter(this);
}

TOutilsForm::~TOutilsForm() {
  // Another dispatcher may have been installed in the meantime, and that one is left in place. The
  // form's own is taken out before dispatch_ frees it.
  if (ToolDispatch() == dispatch_.get()) SetToolDispatch(nullptr);
  OnPatternCleared = nullptr;
  ClearBrushList(brushes_);
}

void TOutilsForm::BuildTools() {
  Sep1 = new TMyBevel(this);
  Sep1->setObjectName(QStringLiteral("Sep1"));
  Sep1->SetStyle(bsLowered);
  Sep1->setGeometry(2, 142, PaletteClientWidth - 4, 2);
  TlbBtn = new QWidget(this);
  TlbBtn->setObjectName(QStringLiteral("TlbBtn"));
  TlbBtn->setGeometry(8, 148, 81, 133);
  ToolGroup = new QButtonGroup(this);
  ToolGroup->setExclusive(true);
  int i = 0;
  for (const TToolEntry& e : ToolTable) {
    auto* b = new TPaletteButton(TlbBtn, TPaletteButton::lkToolBar);
    b->setObjectName(QString::fromLatin1(e.Name));
    // Three columns of 27 x 26 cells: entry 7, the airbrush, lands in column 1 of row 2, at 27,
    // 52.
    b->setGeometry(27 * (i % 3), 26 * (i / 3), 27, 26);
    b->setIconSize(QSize(20, 20));
    b->setIcon(QIcon(QStringLiteral(":/toolicons/%1.png").arg(QLatin1String(e.Picture))));
    SetPlainToolTip(b, QString::fromUtf8(e.Hint));
    SetTag(b, e.Page);
    this->*e.Member = b;
    ToolGroup->addButton(b, e.Number);
    ++i;
  }
  // Reacts to user clicks and to click(), not to setChecked, so code that wants the full tool
  // change has to click the button.
  connect(ToolGroup, &QButtonGroup::buttonClicked, this, [this](QAbstractButton* b) { ToolBtnClick(b); });
  // Tools of older versions keep their names, hidden, so that translated
  // hints written to them land harmlessly.
  for (const char* name : {"BtnRetouche", "BtnDeform", "BtnNozzle"}) {
    auto* b = new QToolButton(TlbBtn);
    b->setObjectName(QString::fromLatin1(name));
    b->hide();
  }
  for (const char* name : {"DerivedHueLabel", "DerivedSaturationLabel"}) {
    auto* l = new QLabel(this);
    l->setObjectName(QString::fromLatin1(name));
    l->hide();
  }
  Sep2 = new TMyBevel(this);
  Sep2->setObjectName(QStringLiteral("Sep2"));
  Sep2->SetStyle(bsLowered);
  Sep2->setGeometry(2, 283, PaletteClientWidth - 4, 2);
}

// ---- Tools -------------------------------------------------------------------------

QToolButton* TOutilsForm::ToolButton(int Number) const {
  // Does not return null: an unknown number gives the selection button, so SelectTool with such a
  // number selects that tool.
  QAbstractButton* b = ToolGroup->button(Number);
  return static_cast<QToolButton*>(b ? b : BtnSel);
}

// Goes through click() so that ToolBtnClick runs just as for a user. A disabled tool leaves the
// current one in place.
void TOutilsForm::SelectTool(int Number) {
  QToolButton* b = ToolButton(Number);
  if (!b->isEnabled()) return;
  b->click();
}

// The group reports -1 when no button is checked, which is read as the selection tool.
int TOutilsForm::ActiveToolNumber() const {
  const int id = ToolGroup->checkedId();
  return id < 0 ? tnSelection : id;
}

void TOutilsForm::ToolBtnClick(QAbstractButton* Button) {
  Button->setChecked(true);
  // A point remembered from the previous tool must not carry over to the new one.
  HasLastBrushPoint = false;
  NbkOptions->setCurrentIndex(GetTag(Button));
  // The eraser shares its page with the brush but has no use for the drawing mode, so the field is
  // shown or hidden at each change.
  EdiDessinMode->setVisible(Button != BtnGomme);
  TMainFormServices* services = MainFormServices();
  if (Button == BtnLayer) {
    if (services) services->HideSelection();
    UpdateLayerPage();
  } else if (Button == BtnPinceau1 || Button == BtnGomme) {
    // Brush and eraser share the tip buttons; clicking the chosen tip again runs its handler for
    // the tool just selected.
    BrushTipButton()->click();
  }
  // Runs on every tool change, so leaving the layer tool also switches the bounds off.
  ShowLayerBoundsInAllDocuments(Button == BtnLayer && services && services->LayerBoundsSetting());
  GiveFocusBack();
  // The outline that the cursor update puts up takes the new tool's size.
  UpdateBrushCursorInfo();
  if (services) {
    // Mouse mode and cursors are updated only with an image open; the status bar is refreshed
    // either way.
    if (ToolPaletteDocument().ToolFacts().ImageOpen) services->UpdateMouseModeAndCursors();
    services->UpdateStatusBar();
  }
}

void TOutilsForm::UpdateToolStates() { UpdateToolStates(ToolPaletteDocument().ToolFacts()); }

void TOutilsForm::UpdateToolStates(const TToolDocumentFacts& F) {
  const bool a = F.ImageOpen, t = F.TrueColour, k = F.LayerPaintable, b = F.BackgroundWithoutKey;
  // Painting needs all four facts at once; one that is false disables the whole group below.
  const bool paint = a && t && k && b;
  for (QWidget* w : std::initializer_list<QWidget*>{BtnLigne, BtnRemplir, BtnPinceau1, BtnPinceau2, BtnGoutte,
                                                    BtnAero, BtnTampon, BtnDoigt, BtnArt, CBContour, CBRemplir})
    w->setEnabled(paint);
  for (QWidget* w : std::initializer_list<QWidget*>{BtnPipette, BtnScroll, BtnLayer}) w->setEnabled(a);
  for (QWidget* w : SelButtons) w->setEnabled(a);
  BtnMagic->setEnabled(a && !F.LayerLockedOrHidden && (F.LayerKind == 0 || F.LayerKind == 1));
  // The eraser is less strict than the brushes: without true colour it still works if the
  // background has a key (t false, b false), but not if it has none (t false, b true).
  BtnGomme->setEnabled(a && k && (t || !b));
  for (QWidget* w : std::initializer_list<QWidget*>{TBDessin, Label19, TBDessin2, Label21, CBFade})
    w->setEnabled(a && b);
  QAbstractButton* down = ToolGroup->checkedButton();
  // Runs after the buttons have their new states. A disabled tool must not stay checked, or the
  // predicates below would go on reporting it as active.
  if (down && !down->isEnabled()) SelectTool(tnSelection);
  // The ticks are removed so that shape drawing does not resume unasked when the boxes are enabled
  // again.
  for (QCheckBox* c : {CBContour, CBRemplir})
    if (!c->isEnabled()) c->setChecked(false);
  if (BtnLayer->isChecked()) UpdateLayerPage();
}

// ---- Predicates --------------------------------------------------------------------

bool TOutilsForm::ModelessToolOpen() const {
  TMainFormServices* services = MainFormServices();
  return services && services->ToolDialog() != nullptr;
}

// An open modeless dialog suspends the tool although its button stays checked. Most predicates
// below go through this test.
bool TOutilsForm::ToolDown(const QToolButton* Button) const { return Button->isChecked() && !ModelessToolOpen(); }

bool TOutilsForm::SelectionToolActive() const {
  TMainFormServices* services = MainFormServices();
  // With a modeless dialog open, selecting works whatever button is checked, unless it is the
  // pipette dialog. The services pointer needs no test here, as ModelessToolOpen is true only when
  // it exists.
  return BtnSel->isChecked() || (ModelessToolOpen() && services->PipetteDialog() == nullptr);
}
bool TOutilsForm::MagicWandActive() const { return ToolDown(BtnMagic); }
bool TOutilsForm::LineToolActive() const { return ToolDown(BtnLigne); }
bool TOutilsForm::FillToolActive() const { return ToolDown(BtnRemplir); }
bool TOutilsForm::BlurToolActive() const { return ToolDown(BtnGoutte); }
bool TOutilsForm::AirbrushToolActive() const { return ToolDown(BtnAero); }
bool TOutilsForm::SmudgeToolActive() const { return ToolDown(BtnDoigt); }
bool TOutilsForm::LayerToolActive() const { return ToolDown(BtnLayer); }
bool TOutilsForm::ArtBrushToolActive() const { return ToolDown(BtnArt); }
bool TOutilsForm::BrushToolActive() const {
  return ToolDown(BtnPinceau1) || ToolDown(BtnPinceau2) || ToolDown(BtnGomme);
}
bool TOutilsForm::EraserActive() const { return ToolDown(BtnGomme); }
bool TOutilsForm::AdvancedBrushActive() const { return ToolDown(BtnPinceau2); }
// This and the next two predicates exclude one another. Ctrl with the pattern box off means
// picking the source; Ctrl with the box on makes all three false.
bool TOutilsForm::CloneToolActive() const {
  return ToolDown(BtnTampon) && !CBTamponMotif->isChecked() && !CtrlHeld();
}
bool TOutilsForm::PatternCloneToolActive() const {
  return ToolDown(BtnTampon) && CBTamponMotif->isChecked() && !CtrlHeld();
}
bool TOutilsForm::CloneSourcePicking() const {
  return ToolDown(BtnTampon) && !CBTamponMotif->isChecked() && CtrlHeld();
}
bool TOutilsForm::SelectingToolActive() const { return SelectionToolActive() || MagicWandActive(); }

bool TOutilsForm::PipetteActive() const {
  TMainFormServices* services = MainFormServices();
  // Tests the button directly instead of through ToolDown, so the pipette stays active beside a
  // modeless dialog.
  if (BtnPipette->isChecked() || (services && services->PipetteDialog() != nullptr)) return true;
  // Ctrl lends the pipette to these tools while their own predicates stay true, so the order in
  // which a caller asks matters. The clone tool is left out because Ctrl picks its source.
  return CtrlHeld() && !StrokeInProgress() &&
         (BrushToolActive() || LineToolActive() || FillToolActive() || AirbrushToolActive());
}

bool TOutilsForm::ScrollActive() const {
  if (ToolDown(BtnScroll)) return true;
  // Space lends scrolling to the paint and fill tools. The line tool is not among them, nor is the
  // clone tool while Ctrl is held, since its paint predicates then are false.
  return InputState().SpaceHeld() && !StrokeInProgress() && (PaintToolActive() || FillToolActive());
}

bool TOutilsForm::PaintToolActive() const {
  return BrushToolActive() || BlurToolActive() || AirbrushToolActive() || CloneToolActive() ||
         PatternCloneToolActive() || ArtBrushToolActive() || SmudgeToolActive();
}

bool TOutilsForm::ShapeDrawingActive() const {
  // SelectionToolActive is also true beside most modeless dialogs, so these have to be ruled out
  // separately.
  if (!SelectionToolActive() || ModelessToolOpen()) return false;
  return (CBContour->isChecked() && CBContour->isEnabled()) || (CBRemplir->isChecked() && CBRemplir->isEnabled());
}

// ---- Docking and placement --------------------------------------------------------

void TOutilsForm::SetDocking(int Side) {
  if (Side < dkFloating || Side > dkRight) Side = dkRight;
  // Stands before the early return, so the bevel's visibility is set even when the side does not
  // change.
  BvlOutils->setVisible(Side != dkFloating);
  if (Side == dockSide_) return;
  // setParent hides the widget, so its visibility is noted now and restored once the new layout is
  // complete.
  const bool wasVisible = isVisible();
  TMainFormServices* services = MainFormServices();
  QWidget* main = services ? services->MainWindowWidget() : nullptr;
  // For a visible palette this runs hideEvent, so changing the dock side also returns to the
  // selection tool.
  hide();
  if (Side != dkFloating) {
    // Opacity applies to top-level windows, so it is reset before the palette becomes a child of
    // the main window.
    setWindowOpacity(1.0);
    setParent(main, Qt::Widget);
  } else {
    setParent(main, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedHeight(paletteHeight_);
  }
  // Must be set before show(), because showEvent calls PlaceOnMainWindow, which acts on a floating
  // palette only.
  dockSide_ = Side;
  const int bevel = BvlOutils->width() > 0 ? BvlOutils->width() : 2;
  // The bevel faces the main window: it stands on the palette's right edge
  // when docked left; the width grows by it there and shrinks by it
  // elsewhere, as the main window's layout expects.
  const int width = Side == dkLeft ? PaletteClientWidth + bevel : PaletteClientWidth - bevel;
  setFixedWidth(width);
  // With a bevel of 2, a left-docked palette is PaletteClientWidth + 2 wide and the bevel starts
  // at x = PaletteClientWidth; otherwise it starts at 0.
  BvlOutils->setGeometry(Side == dkLeft ? width - bevel : 0, 0, bevel, std::max(height(), paletteHeight_));
  if (wasVisible) show();
  // Comes last, so the main window is told when size, parent and visibility are final.
  if (services) services->ToolPaletteDocked(Side, bevel);
}

void TOutilsForm::PlaceOnMainWindow() {
  if (dockSide_ != dkFloating) return;
  TMainFormServices* services = MainFormServices();
  if (!services) return;
  const TRect client = services->MainClientScreenRect();
  if (client.Width() <= 0 || client.Height() <= 0) return;
  // With the client's right edge at 1000, a frame 100 wide and an inset of 6, the palette is moved
  // to x = 894.
  const int inset = VistaOrLater ? 6 : 2;
  // X11 lets a client place its windows; on Wayland the compositor decides
  // and the move below is a hint only.
  move(client.Right - frameGeometry().width() - inset, client.Top + services->MainToolPanelHeight() + inset);
}

// ---- Focus ---------------------------------------------------------------------------

QWidget* TOutilsForm::FocusedInputControl(bool IncludeTrackAndCombo) const {
  if (!isVisible()) return nullptr;
  // Docked, the palette is no window of its own, so the application is asked. Floating,
  // focusWidget() remembers a child even while the window is inactive, which the hasFocus test
  // then rules out.
  QWidget* w = dockSide_ != dkFloating ? QApplication::focusWidget() : focusWidget();
  if (!w || !w->hasFocus()) return nullptr;
  if (qobject_cast<QLineEdit*>(w)) return w;
  if (IncludeTrackAndCombo) {
    if (qobject_cast<QSlider*>(w)) return w;
    // A combo box counts only while its list is open.
    if (auto* combo = qobject_cast<QComboBox*>(w); combo && combo->view() && combo->view()->isVisible())
      return w;
  }
  return nullptr;
}

// A floating palette that is active keeps the focus but moves it off the edit fields to
// PnlCouleur; otherwise the main window gets it.
void TOutilsForm::GiveFocusBack() {
  TMainFormServices* services = MainFormServices();
  QWidget* main = services ? services->MainWindowWidget() : nullptr;
  if (dockSide_ == dkFloating && isActiveWindow())
    PnlCouleur->setFocus();
  else if (main)
    main->setFocus();
}

// Applies what was typed into the spin fields and the HTML colour field. Returns true if one of
// them had the focus, and false without doing anything while hidden or while the main window is
// busy.
bool TOutilsForm::CommitEdits() {
  if (!isVisible()) return false;
  if (TMainFormServices* services = MainFormServices(); services && !services->MainWindowIdle()) return false;
  bool focused = false;
  const std::vector<QWidget*> parts = OwnedComponents();
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
    if (auto* spin = qobject_cast<TSpinEdit2*>(*it)) {
      // Noted before GiveFocusBack moves the focus at the end, or the result would be lost.
      focused = focused || spin->hasFocus();
      // An emptied field falls back to the value kept in its tag; any other gets its own value set
      // again.
      if (spin->text().isEmpty())
        spin->SetValue(GetTag(spin));
      else
        spin->SetValue(spin->Value());
    } else if (*it == EdiHTML) {
      focused = focused || EdiHTML->hasFocus();
      ValidateEdiHTML();
    }
  }
  GiveFocusBack();
  return focused;
}

// ---- Showing, hiding, memory ---------------------------------------------------------

void TOutilsForm::showEvent(QShowEvent* Event) {
  // A floating palette is put back at the main window's corner each time it is shown.
  PlaceOnMainWindow();
  QFont underlined = LblNomCalque->font();
  underlined.setUnderline(true);
  LblNomCalque->setFont(underlined);
  UpdateToolStates();
  TMainDialogForm::showEvent(Event);
}

void TOutilsForm::hideEvent(QHideEvent* Event) {
  TMainDialogForm::hideEvent(Event);
  TMainFormServices* services = MainFormServices();
  // With the palette gone, no paint tool should remain active. This is skipped during termination
  // because the tool change calls into the main window and the documents.
  if (!(services && services->ApplicationTerminating())) SelectTool(tnSelection);
}

void TOutilsForm::DialogShown() {
  // Brush set and swatch get defaults only if stored values have not already supplied them. The
  // calls that follow bring the dependent settings and hints in line with the controls.
  if (brushes_.empty()) LoadBrushSet(brushSetName_);
  if (swatchIndex_ == -1) SetSwatchIndex(0);
  LineWidthSetting = SELineWidth->Value();
  CBFlecheClick(nullptr);
  EdiDessinModeChange();
  UpdateEdiHint(EdiArtMode);
  UpdateEdiHint(EdiLayerMode);
}

// Clears Store for the listed controls and leaves it untouched for all others. The brush index is
// saved through extra value 4 instead.
void TOutilsForm::FilterStoredControl(QWidget* Component, bool& Store) {
  for (QWidget* w : std::initializer_list<QWidget*>{SELayerAlpha, CBVisible, CBLocked, EdiLayerMode, EdiHTML,
                                                    CBMotifRemplir, CBTamponMotif, CBBrush})
    if (Component == w) Store = false;
}

void TOutilsForm::GetExtraValue(int Index, QString& Value) {
  switch (Index) {
    case 0: Value = ColorToHtml(foreground_); break;
    case 1: Value = ColorToHtml(background_); break;
    case 2: Value = QString::number(swatchIndex_); break;
    case 3: Value = QString::fromStdString(brushSetName_); break;
    case 4:
      // One digit per symmetry button, then the brush index: tags 1 and 0 with brush 12 give
      // "1012". SetExtraValue reads by position, so both tags must stay single digits.
      Value = QStringLiteral("%1%2%3").arg(GetTag(TBSymHorz)).arg(GetTag(TBSymVert)).arg(CBBrush->currentIndex());
      break;
    case 5: Value = QString::number(static_cast<TPaletteButton*>(BrushTipButton())->ImageIndex); break;
    default: Value.clear();
  }
}

void TOutilsForm::SetExtraValue(int Index, const QString& Value) {
  switch (Index) {
    case 0:
    case 1: {
      TColor c = Index == 0 ? clBlack : clWhite;
      // The default is assigned again after a failed parse, so the result does not depend on what
      // HtmlToColor left in c.
      if (!HtmlToColor(Value, c)) c = Index == 0 ? clBlack : clWhite;
      SetToolColor(c, Index == 1);
      break;
    }
    case 2: {
      bool ok = false;
      int kind = Value.toInt(&ok);
      // Unreadable text gives swatch 0, and a number out of range gives the nearest valid one.
      SetSwatchIndex(ok ? std::clamp(kind, 0, SwatchKindCount - 1) : 0);
      break;
    }
    case 3: LoadBrushSet(Value.toStdString()); break;
    case 4: {
      bool ok = false;
      // Two digits are enough for a list of at most 40 brushes: "1012" gives 12. The index is
      // checked against the current entries, so the brush set of value 3 has to be loaded first.
      int item = Value.mid(2, 2).toInt(&ok);
      if (!ok || item < 0 || item >= CBBrush->count()) item = 0;
      if (CBBrush->count() > 0) {
        CBBrush->setCurrentIndex(item);
        // Called outright because setCurrentIndex signals nothing when the index stays the same.
        CBBrushChange();
      }
      // A "1" is restored by running the button's click handler; any other character leaves the
      // button as it is.
      if (Value.size() > 0 && Value[0] == QLatin1Char('1')) TBSymHorzClick();
      if (Value.size() > 1 && Value[1] == QLatin1Char('1')) TBSymVertClick();
      break;
    }
    case 5: {
      bool ok = false;
      const int image = Value.toInt(&ok);
      if (!ok) break;
      // Clicking the matching tip runs its handler too. If no tip has this image, the current one
      // stays.
      for (TPaletteButton* b : TipButtons)
        if (b->ImageIndex == image) {
          b->click();
          break;
        }
      break;
    }
    default: break;
  }
}

bool TOutilsForm::eventFilter(QObject* Watched, QEvent* Event) {
  const QEvent::Type type = Event->type();
  // Leaving the floating palette applies pending edits. Neither activation event is consumed; both
  // go on to the base class.
  if (type == QEvent::WindowDeactivate && Watched == this && dockSide_ == dkFloating) CommitEdits();
  if (type == QEvent::WindowActivate && Watched == this && dockSide_ == dkFloating) GiveFocusBack();
  // The arrow pictures act as labels: releasing the mouse on one toggles its check box.
  if ((Watched == Image1 || Watched == Image2) && type == QEvent::MouseButtonRelease) {
    QCheckBox* box = Watched == Image1 ? CBFleche1 : CBFleche2;
    box->setChecked(!box->isChecked());
    return true;
  }
  if (Watched == PnlCouleur || Watched == PnlFond) {
    if (type == QEvent::MouseButtonRelease) {
      PnlCouleurClick(Watched == PnlFond);
      return true;
    }
  } else if (Watched == ImgSwap || Watched == ImgNB) {
    if (type == QEvent::MouseButtonRelease) {
      if (Watched == ImgSwap) {
        // Both colours are copied first, as the first SetToolColor would overwrite the foreground
        // that the second call needs.
        const TColor fg = foreground_, bg = background_;
        SetToolColor(bg, false);
        SetToolColor(fg, true);
      } else {
        SetToolColor(clWhite, true);
        SetToolColor(clBlack, false);
      }
      return true;
    }
  } else if (Watched == ImgGrad || Watched == ImgGrad2) {
    auto* w = static_cast<QWidget*>(Watched);
    if (type == QEvent::MouseButtonPress) {
      auto* m = static_cast<QMouseEvent*>(Event);
      PickSwatchColor(w, m->position().toPoint(), m->button() == Qt::RightButton);
      return true;
    }
    if (type == QEvent::MouseMove) {
      auto* m = static_cast<QMouseEvent*>(Event);
      // A held button keeps move events coming from outside the widget, so the position is tested
      // first. In a move event button() is empty, hence buttons(); with both held, the right one
      // decides.
      const QPoint p = m->position().toPoint();
      if ((m->buttons() & (Qt::LeftButton | Qt::RightButton)) && w->rect().contains(p))
        PickSwatchColor(w, p, (m->buttons() & Qt::RightButton) != 0);
      return true;
    }
  }
  return TMainDialogForm::eventFilter(Watched, Event);
}
