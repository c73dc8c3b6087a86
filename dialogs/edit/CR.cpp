/*
 * Draws a fill and a contour on the selection and runs the dialog that sets them. ApplyContourFill
 * does the drawing from a plain set of parameters; TContourFillForm holds the shared controls and
 * the preview logic, and TCRForm adds its own contour options, turns the controls into parameters
 * and registers the repeat command. Control changes set ParamsChanged and, with the live preview
 * on, lead to BApercuClick, which restores the picture if PreviewShown is set and then calls
 * ApplyOnce. An undo item has to be current before anything is drawn, since both the restore and
 * the opacity depend on it.
 */
#include "dialogs/edit/CR.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QStyledItemDelegate>
#include <QStylePainter>
#include <QTimer>
#include <QToolButton>

#include <exception>

#include "controls/ColorEditor.h"
#include "controls/FoncUtils.h"
#include "controls/FormTexts.h"
#include "controls/MyMsgDlg.h"
#include "controls/Spin2.h"
#include "document/selection/SelectionControl.h"
#include "document/tools/Pattern.h"
#include "document/undo/Undo.h"
#include "pixel/MainFormServices.h"
#include "platform/core/TextFormat.h"
#include "platform/core/Texts.h"
#include "platform/graphics/Bitmap.h"

namespace {

QString U(const char* Text) { return QString::fromUtf8(Text); }

// The position in this table is the THatchStyle value: the combo's rows are cast straight to it,
// so a new name must go in at its enum position.
const char* const StyleNames[HatchStyleCount] = {"bsSolid",     "bsHorizontal", "bsVertical", "bsFDiagonal",
                                                 "bsBDiagonal", "bsCross",      "bsDiagCross"};

// A swatch of Style one pixel inside R, framed, in Ink; the brush origin at
// its top-left.
void PaintSwatch(QPainter& P, const QRect& R, THatchStyle Style, const QColor& Ink) {
  const QRect s = R.adjusted(1, 1, -1, -1);
  // A rectangle of two pixels or less either way leaves nothing inside the margin.
  if (s.isEmpty()) return;
  P.setPen(Ink);
  // Passing the swatch's own corner as origin makes the pattern start the same way in each row,
  // wherever it lies.
  for (int y = s.top(); y <= s.bottom(); ++y)
    for (int x = s.left(); x <= s.right(); ++x)
      if (HatchCovers(Style, x, y, s.left(), s.top())) P.drawPoint(x, y);
  P.setPen(Ink);
  P.setBrush(Qt::NoBrush);
  // With a one-pixel pen, drawRect reaches one pixel beyond the rectangle's width and height,
  // hence the reduction by one.
  P.drawRect(s.adjusted(0, 0, -1, -1));
}

// The list's items are drawn as swatches: their texts never show.
class TStyleDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* P, const QStyleOptionViewItem& O, const QModelIndex& I) const override {
    P->save();
    P->fillRect(O.rect, O.palette.base());
    PaintSwatch(*P, O.rect.adjusted(1, 1, -1, -1), THatchStyle(I.row()), O.palette.color(QPalette::Text));
    // The selected row is marked by a dotted frame instead of a filled background, which would
    // hide the swatch.
    if (O.state & QStyle::State_Selected) {
      P->setPen(QPen(O.palette.color(QPalette::Highlight), 1, Qt::DotLine));
      P->drawRect(O.rect.adjusted(0, 0, -1, -1));
    }
    P->restore();
  }
  // The width still comes from the hidden style names; only the height is fixed, at 17.
  QSize sizeHint(const QStyleOptionViewItem& O, const QModelIndex& I) const override {
    return QSize(QStyledItemDelegate::sizeHint(O, I).width(), 17);
  }
};

class TStyleCombo : public QComboBox {
 public:
  using QComboBox::QComboBox;

 protected:
  // Replaces the base painting altogether, which would write the style's name in the field: the
  // frame and arrow come from the platform style, the field gets the swatch.
  void paintEvent(QPaintEvent*) override {
    QStylePainter p(this);
    QStyleOptionComboBox o;
    initStyleOption(&o);
    o.currentText.clear();
    p.drawComplexControl(QStyle::CC_ComboBox, o);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &o, QStyle::SC_ComboBoxEditField, this);
    // Disabled, the field gets only a frame in the window colour and no swatch, so no style seems
    // to be chosen.
    if (!isEnabled()) {
      p.setPen(palette().color(QPalette::Window));
      p.drawRect(field.adjusted(0, 0, -1, -1));
      return;
    }
    p.fillRect(field, palette().base());
    PaintSwatch(p, field.adjusted(1, 1, -1, -1), THatchStyle(currentIndex()), palette().color(QPalette::Text));
  }
};

QLabel* Label(const char* Text, QWidget* Parent, const char* Name, int X, int Y, int W = 60) {
  auto* l = new QLabel(U(Text), Parent);
  l->setObjectName(QString::fromLatin1(Name));
  l->setTextFormat(Qt::PlainText);
  l->setGeometry(X, Y, W, 17);
  return l;
}

QCheckBox* Check(const char* Text, QWidget* Parent, const char* Name, int X, int Y, int W) {
  auto* c = new QCheckBox(U(Text), Parent);
  c->setObjectName(QString::fromLatin1(Name));
  c->setGeometry(X, Y, W, 19);
  return c;
}

QToolButton* Tool(QWidget* Parent, const char* Name, const char* Text, int X, int Y) {
  auto* b = new QToolButton(Parent);
  b->setObjectName(QString::fromLatin1(Name));
  b->setText(U(Text));
  b->setGeometry(X, Y, 23, 22);
  return b;
}

// Without services the answer is false, so the callers fall back to the restricted, palette
// behaviour.
bool IsTrueColour() {
  TMainFormServices* s = MainFormServices();
  return s && s->IsTrueColor();
}

// A rectangle's edges run along the pixel grid and have nothing to smooth; other shapes do, but
// blended edge colours need a true-colour picture.
bool SelectionNeedsSmoothing() {
  TMainFormServices* s = MainFormServices();
  const TSelectionControl* sel = s ? s->ActiveSelection() : nullptr;
  return s && s->IsTrueColor() && s->SelectionShown() && sel && sel->Shape() != ssRect;
}

}  // namespace

QComboBox* NewBrushStyleCombo(QWidget* Parent) {
  auto* c = new TStyleCombo(Parent);
  c->setObjectName(QStringLiteral("CmbStyle"));
  for (const char* n : StyleNames) c->addItem(QString::fromLatin1(n));
  // The combo is the delegate's parent and deletes it.
  c->setItemDelegate(new TStyleDelegate(c));
  c->setCurrentIndex(0);
  return c;
}

// The order matters: fill, clip to the selection, contour, then the opacity over the sum of them.
// The undo item pushed beforehand must hold the pixels from before, because the final fade blends
// with them.
void ApplyContourFill(const TCRParams& P) {
  TMainFormServices* s = MainFormServices();
  TBitmap* layer = s ? s->ActiveLayerBitmap() : nullptr;
  if (!layer) return;
  const bool onAlpha = s->DrawOnAlpha();
  // Stays null when the drawing does not go to the alpha, and the fills below then touch the layer
  // alone.
  TBitmap* alpha = onAlpha ? s->ActiveLayerAlpha() : nullptr;
  if (P.Fill) {
    const TRect rect = s->GetOperationRect();
    // A pattern file takes precedence: the fill colour and the hatch style are ignored when one is
    // named.
    if (!P.FillPattern.empty()) {
      if (alpha)
        FillRectWithPatternFileMasked(P.FillPattern, *layer, alpha, rect);
      else
        FillRectWithPatternFile(P.FillPattern, *layer, rect);
    } else {
      FillRectHatched(*layer, rect, P.FillColor, P.Style);
      // The same hatch in black on the alpha makes the drawn pixels opaque along with their
      // colour.
      if (alpha) FillRectHatched(*alpha, rect, clBlack, P.Style);
    }
    // The fill covered the whole operation rectangle, so it is cut to the selection's shape here.
    // Done before the contour, the clipping applies to the fill alone.
    s->ClipToSelection(1);
  }
  if (P.Stroke) s->StrokeSelection(P.StrokeColor, P.Width, P.Smooth, P.StrokePattern);
  // Fade takes the share of the old pixels: an opacity of 60 gives Fade(40). At 100 there is
  // nothing to blend, and without a bitmap item on top of the undo list the drawing stays at full
  // strength.
  if (P.Opacity < 100)
    if (TUndoList* list = s->ActiveUndoList())
      if (auto* item = dynamic_cast<TUndoBmpItem*>(list->Current())) item->Fade(100 - P.Opacity);
}

// Builds what the derived forms share. L moves the parts below the contour group: with a
// StrokeGroupHeight of 150 the fill group starts at 64 + 150 + 8 = 222 and ends at 382. The OK
// button is not connected here, as its action belongs to the derived form.
TContourFillForm::TContourFillForm(QWidget* Owner, const char* Name, TLayout L) : TPipetteForm(Owner) {
  setObjectName(QString::fromLatin1(Name));
  setWindowTitle(U("Contour et remplissage"));
  PlacementMode = dpPicksColors;
  KeyHandling = true;
  setFixedSize(306, L.ButtonsTop + 36);

  LblOpacite = Label("Opacité : 100%", this, "LblOpacite", 12, 8, 200);
  TBOpacite = new QSlider(Qt::Horizontal, this);
  TBOpacite->setObjectName(QStringLiteral("TBOpacite"));
  TBOpacite->setRange(10, 100);
  TBOpacite->setPageStep(5);
  TBOpacite->setTickInterval(5);
  TBOpacite->setTickPosition(QSlider::TicksBelow);
  TBOpacite->setValue(100);
  TBOpacite->setGeometry(8, 26, 290, 30);

  GroupBox1 = new QGroupBox(U(" Options de contour "), this);
  GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
  GroupBox1->setGeometry(8, 64, 290, L.StrokeGroupHeight);
  CBContour = Check("Contour", GroupBox1, "CBContour", 12, 20, 120);
  CBContour->setChecked(true);
  LblCouleur1 = Label("Couleur :", GroupBox1, "LblCouleur1", 12, 48);
  ColorEdit1 = new TColorEdit(GroupBox1);
  ColorEdit1->setObjectName(QStringLiteral("ColorEdit1"));
  ColorEdit1->setGeometry(80, 46, 150, 22);
  ColorEdit1->SetColor(clBlack);
  SB1 = Tool(GroupBox1, "SB1", "", 238, 46);
  SB1->setIcon(QIcon(QStringLiteral(":/toolicons/pipette.png")));
  SB1->setCheckable(true);
  LblLargeur = Label("Largeur :", GroupBox1, "LblLargeur", 12, 78);
  SELargeur = new TSpinEdit2(GroupBox1);
  SELargeur->setObjectName(QStringLiteral("SELargeur"));
  // The width runs from 1 to 50, but the field can be emptied while typing; BApercuClick and
  // AcceptAndApply check for that.
  SELargeur->SetMinValue(1);
  SELargeur->SetMaxValue(50);
  SELargeur->setMaxLength(2);
  SELargeur->SetValue(1);
  SELargeur->setGeometry(80, 76, 50, 21);

  GroupBox2 = new QGroupBox(U(" Options de remplissage "), this);
  GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
  GroupBox2->setGeometry(8, 64 + L.StrokeGroupHeight + 8, 290, 160);
  CBRempl = Check("Remplir", GroupBox2, "CBRempl", 12, 20, 120);
  LblCouleur2 = Label("Couleur :", GroupBox2, "LblCouleur2", 12, 48);
  ColorEdit2 = new TColorEdit(GroupBox2);
  ColorEdit2->setObjectName(QStringLiteral("ColorEdit2"));
  ColorEdit2->setGeometry(80, 46, 150, 22);
  ColorEdit2->SetColor(clWhite);
  SB2 = Tool(GroupBox2, "SB2", "", 238, 46);
  SB2->setIcon(QIcon(QStringLiteral(":/toolicons/pipette.png")));
  SB2->setCheckable(true);
  LblStyle = Label("Style :", GroupBox2, "LblStyle", 12, 80);
  CmbStyle = NewBrushStyleCombo(GroupBox2);
  CmbStyle->setGeometry(80, 76, 150, 24);
  CBMotif = Check("Motif de remplissage :", GroupBox2, "CBMotif", 12, 110, 180);
  EdiMotif = new QLineEdit(GroupBox2);
  EdiMotif->setObjectName(QStringLiteral("EdiMotif"));
  EdiMotif->setGeometry(12, 132, 238, 21);
  SBMotif = Tool(GroupBox2, "SBMotif", "...", 254, 132);

  CBPreview = Check("Aperçu direct", this, "CBPreview", 12, L.PreviewTop, 140);
  BApercu = new QPushButton(U("Aperçu"), this);
  BApercu->setObjectName(QStringLiteral("BApercu"));
  BApercu->setGeometry(12, L.ButtonsTop, 75, 25);
  BOk = new QPushButton(U("Ok"), this);
  BOk->setObjectName(QStringLiteral("BOk"));
  BOk->setGeometry(136, L.ButtonsTop, 75, 25);
  BAnnuler = new QPushButton(U("Annuler"), this);
  BAnnuler->setObjectName(QStringLiteral("BAnnuler"));
  BAnnuler->setGeometry(222, L.ButtonsTop, 75, 25);

  OkButton = BOk;
  CancelButton = BAnnuler;
  // A drag updates the text at each step but draws nothing; SliderReleased does that at its end.
  connect(TBOpacite, &QSlider::valueChanged, this, [this] {
    LblOpacite->setText(QString::fromStdString(FormatText(GetTrFmtOpacity, TBOpacite->value())));
    ParamsChanged = true;
  });
  connect(TBOpacite, &QSlider::sliderReleased, this, [this] { SliderReleased(); });
  TBOpacite->installEventFilter(this);
  // The clicked signal comes from the user only, not from setChecked, so the code can set the
  // boxes without starting a preview.
  connect(CBContour, &QCheckBox::clicked, this, [this] {
    UpdateControlStates();
    OptionChanged();
  });
  connect(CBRempl, &QCheckBox::clicked, this, [this] {
    UpdateControlStates();
    OptionChanged();
  });
  connect(ColorEdit1, &TColorEdit::OnChange, this, [this] { OptionChanged(); });
  connect(ColorEdit2, &TColorEdit::OnChange, this, [this] { OptionChanged(); });
  connect(SELargeur, &TCustomSpinEdit::OnChange, this, [this] { OptionChanged(); });
  connect(CmbStyle, &QComboBox::currentIndexChanged, this, [this] { OptionChanged(); });
  connect(CBMotif, &QCheckBox::clicked, this, [this] { PatternBoxClick(CBMotif, EdiMotif); });
  connect(SBMotif, &QToolButton::clicked, this, [this] { BrowsePattern(EdiMotif); });
  // The two pipettes act as a pair with one down. Clicking the one already down would release it,
  // so it is pressed again here.
  connect(SB1, &QToolButton::clicked, this, [this] {
    SB1->setChecked(true);
    SB2->setChecked(false);
  });
  connect(SB2, &QToolButton::clicked, this, [this] {
    SB2->setChecked(true);
    SB1->setChecked(false);
  });
  connect(CBPreview, &QCheckBox::clicked, this, [this] {
    // The button has no use while each change is previewed by itself.
    BApercu->setEnabled(!CBPreview->isChecked());
    if (CBPreview->isChecked()) {
      if (ParamsChanged) BApercuClick();
    } else if (PreviewShown) {
      // Switching the live preview off takes the drawing off the picture. ParamsChanged is set
      // again so that a later preview or OK draws it anew, although no option has moved.
      ParamsChanged = true;
      PreviewShown = false;
      if (TMainFormServices* m = MainFormServices()) {
        m->RestorePreview();
        m->RepaintImage();
      }
    }
  });
  connect(BApercu, &QPushButton::clicked, this, [this] { BApercuClick(); });
  connect(BAnnuler, &QPushButton::clicked, this, [this] { CloseClick(); });
  connect(this, &TMainDialogForm::OnHide, this, [this] { FormHide(); });
}

// The derived form's own captions are added to the common ones, so that all of them go through a
// single ApplyFormTexts call.
void TContourFillForm::ApplyTexts(const std::string& Group1, const std::string& Group2, std::vector<TFormText> Extra) {
  TMainFormServices* s = MainFormServices();
  const std::string caption = s ? s->MenuItemCaption("MenuEditionContourRempl") : std::string();
  std::vector<TFormText> pairs{FormCaption(this, caption),         FormCaption(BOk, GetTrBtnOk),
                               FormCaption(BAnnuler, GetTrBtnCancel), FormCaption(BApercu, GetTrBtnPreview),
                               FormCaption(GroupBox1, Group1),      FormCaption(GroupBox2, Group2),
                               FormCaption(CBContour, GetTrLblStroke), FormCaption(LblCouleur1, GetTrLblColor),
                               FormCaption(LblCouleur2, GetTrLblColor), FormCaption(LblLargeur, GetTrLblWidth),
                               FormCaption(CBRempl, GetTrLblFill),  FormCaption(LblStyle, GetTrLblStyle),
                               FormCaption(CBMotif, GetTrLblFillPattern), FormCaption(CBPreview, GetTrLblDirectPreview)};
  pairs.insert(pairs.end(), Extra.begin(), Extra.end());
  ApplyFormTexts(pairs);
}

// Covers the slider steps that come without sliderReleased: a click on the groove, the keys and
// the wheel. The events are only watched, then passed on to the slider.
bool TContourFillForm::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == TBOpacite) {
    switch (Event->type()) {
      case QEvent::MouseButtonRelease:
        // A drag's end comes as sliderReleased; a click on the groove
        // steps the value without one.
        if (!TBOpacite->isSliderDown()) SliderReleased();
        break;
      case QEvent::KeyRelease:
        // A held key sends repeated releases; only the last, real one counts, so the picture is
        // redrawn once.
        if (!static_cast<QKeyEvent*>(Event)->isAutoRepeat()) SliderReleased();
        break;
      case QEvent::Wheel:
        // The step moves the slider after this; the release follows it.
        QTimer::singleShot(0, this, [this] { SliderReleased(); });
        break;
      default: break;
    }
  }
  return TPipetteForm::eventFilter(Watched, Event);
}

void TContourFillForm::SliderReleased() {
  // Dragging recomputes nothing until the slider is let go.
  if (CBPreview->isChecked() && ParamsChanged && isVisible()) BApercuClick();
}

// A disabled combo means that its style does not apply, and an index of -1 or beyond the last
// style has none: both give a solid brush.
THatchStyle TContourFillForm::BrushStyleOf() const {
  if (!CmbStyle->isEnabled()) return THatchStyle::Solid;
  const int i = CmbStyle->currentIndex();
  return i >= 0 && i < HatchStyleCount ? THatchStyle(i) : THatchStyle::Solid;
}

// Runs from the pattern box outwards, since each later state reads the enabled state of an earlier
// one. A pattern box that is ticked but disabled, as in a palette picture, does not count, so the
// fill colour stays available there.
void TContourFillForm::UpdateFillStates() {
  const bool trueColour = IsTrueColour();
  const bool fill = CBRempl->isChecked();
  CBMotif->setEnabled(fill && trueColour);
  EdiMotif->setEnabled(CBMotif->isEnabled() && CBMotif->isChecked());
  SBMotif->setEnabled(EdiMotif->isEnabled());
  const bool fillColour = fill && !(CBMotif->isChecked() && CBMotif->isEnabled());
  for (QWidget* w : {static_cast<QWidget*>(LblCouleur2), static_cast<QWidget*>(ColorEdit2), static_cast<QWidget*>(SB2),
                     static_cast<QWidget*>(LblStyle), static_cast<QWidget*>(CmbStyle)})
    w->setEnabled(fillColour);
  // Outside true colour the editors are read-only; their colours then come from DialogShown or
  // from ColorPicked.
  ColorEdit1->SetReadOnly(!trueColour);
  ColorEdit2->SetReadOnly(!trueColour);
  // Hands the pipette to the contour when its button is enabled, otherwise to the fill, so that a
  // disabled button is not left as the target while the other could serve. With both disabled
  // nothing moves.
  if (SB1->isEnabled()) {
    SB1->setChecked(true);
    SB2->setChecked(false);
  } else if (SB2->isEnabled()) {
    SB2->setChecked(true);
    SB1->setChecked(false);
  }
}

void TContourFillForm::OptionChanged() {
  ParamsChanged = true;
  // Before the dialog is visible a change is only noted; DialogShown draws the first preview
  // itself.
  if (CBPreview->isChecked() && isVisible()) BApercuClick();
}

void TContourFillForm::PatternBoxClick(QCheckBox* Box, QLineEdit* Field) {
  // Ticking the box with no file named asks for one straight away. If the choice is cancelled, the
  // tick is taken back and no preview is due, as the options are what they were before the click.
  if (Box->isChecked() && Field->text().isEmpty()) {
    std::string name;
    SelectPatternFile(name);
    if (name.empty()) {
      Box->setChecked(false);
      UpdateControlStates();
      return;
    }
    Field->setText(QString::fromStdString(name));
  }
  UpdateControlStates();
  OptionChanged();
}

void TContourFillForm::BrowsePattern(QLineEdit* Field) {
  std::string name;
  SelectPatternFile(name);
  // A cancelled choice keeps the name already in the field.
  if (name.empty()) return;
  Field->setText(QString::fromStdString(name));
  OptionChanged();
}

// The enabled state is tested as well, because a button can stay down after its group was switched
// off; a colour picked then is ignored.
void TContourFillForm::ColorPicked(TColor Color) {
  if (SB1->isEnabled() && SB1->isChecked())
    ColorEdit1->SetColor(Color);
  else if (SB2->isEnabled() && SB2->isChecked())
    ColorEdit2->SetColor(Color);
}

// A tick with no file name would switch the colour controls off and yet give no pattern to draw
// with.
void TContourFillForm::ClearEmptyPatterns() {
  if (EdiMotif->text().isEmpty()) CBMotif->setChecked(false);
}

void TContourFillForm::DialogShown() {
  TMainFormServices* s = MainFormServices();
  // In a palette picture both editors take the colour of the top-left pixel, one that the picture
  // already holds, or black when there is no layer. The live preview is switched off as well.
  if (!IsTrueColour()) {
    const TBitmap* layer = s ? s->ActiveLayerBitmap() : nullptr;
    const TColor c = layer && !layer->Empty() ? layer->GetPixelColor(0, 0) : clBlack;
    ColorEdit1->SetColor(c);
    ColorEdit2->SetColor(c);
    CBPreview->setChecked(false);
  }
  // Must come before UpdateControlStates, which derives the other states from the pattern boxes.
  ClearEmptyPatterns();
  UpdateControlStates();
  // The colours set above are the dialog's own starting state.
  ParamsChanged = true;
  BApercu->setEnabled(!CBPreview->isChecked());
  // The box can still be ticked from an earlier showing; the picture then has to match it from the
  // start.
  if (CBPreview->isChecked()) {
    BApercuClick();
    if (s) s->UpdateActiveImageView();
  }
}

// Shows the current options on the picture; does nothing when they are already shown. Also used by
// AcceptAndApply and by the repeat command, so it does not need a visible dialog.
void TContourFillForm::BApercuClick() {
  if (PreviewShown && !ParamsChanged) return;
  TMainFormServices* s = MainFormServices();
  if (!s) return;
  // In live mode an empty width is just a value being retyped, so it is passed over silently; a
  // press on the button gets the message.
  if (SELargeur->text().trimmed().isEmpty()) {
    if (!CBPreview->isChecked()) s->DialogMessage(GetTrDldGlb1, MsgWarning, MsgBtnOk);
    return;
  }
  // Read before the flag is raised below: only a picture that already carries a drawing is to be
  // restored.
  const bool restore = PreviewShown;
  // Set before the work: a drawing that fails half-way is put back by Cancel.
  PreviewShown = true;
  ++Applications;
  s->BeginProgress(std::string(), true);
  try {
    if (restore) s->RestorePreview();
    ApplyOnce();
    // Not reached when the drawing throws, so the next request tries again, starting with a
    // restore.
    ParamsChanged = false;
  } catch (const std::exception& e) {
    s->ShowErrorMessage(e.what());
  }
  s->RepaintImage();
  s->EndProgress();
}

// The common part of OK. Returns true only when the dialog closed as accepted, the sign for the
// derived form to register its repeat command. An empty width keeps the dialog open.
bool TContourFillForm::AcceptAndApply(bool SomethingToDraw) {
  TMainFormServices* s = MainFormServices();
  if (!s) return false;
  if (SELargeur->text().trimmed().isEmpty()) {
    s->DialogMessage(GetTrDldGlb1, MsgWarning, MsgBtnOk);
    return false;
  }
  if (!SomethingToDraw) {
    // Nothing to draw: as Cancel, the pixels put back when they changed.
    if (ParamsChanged) PreviewShown = true;
    // Closed without acceptance, so FormHide runs the cancel.
    close();
    return false;
  }
  // Accepted before the drawing, so that FormHide leaves the operation alone. A preview that is
  // still current becomes the result without being drawn twice.
  CloseAccepted();
  if (ParamsChanged) BApercuClick();
  return true;
}

void TContourFillForm::FormHide() {
  if (Accepted) return;
  // The flag tells CancelOperation whether the pixels were touched.
  if (TMainFormServices* s = MainFormServices()) s->CancelOperation(PreviewShown);
  PreviewShown = false;
}

// ---- The selection's contour and fill ------------------------------------------------

TCRForm::TCRForm(QWidget* Owner) : TContourFillForm(Owner, "CRForm", {150, 396, 426}) {
  CBLisser = Check("Lisser", GroupBox1, "CBLisser", 150, 78, 100);
  CBLisser->setChecked(true);
  CBMotif2 = Check("Motif :", GroupBox1, "CBMotif2", 12, 112, 72);
  EdiMotif2 = new QLineEdit(GroupBox1);
  EdiMotif2->setObjectName(QStringLiteral("EdiMotif2"));
  EdiMotif2->setGeometry(84, 110, 166, 21);
  SBMotif2 = Tool(GroupBox1, "SBMotif2", "...", 254, 110);
  // In the order of the fields, after the width.
  setTabOrder(SELargeur, CBLisser);
  setTabOrder(CBLisser, CBMotif2);
  setTabOrder(CBMotif2, EdiMotif2);
  setTabOrder(EdiMotif2, SBMotif2);

  const std::string group1 = " " + CaptionToPlainText(GetTrLblStrkeOptions) + " ";
  const std::string group2 = " " + CaptionToPlainText(GetTrLblFillOptions) + " ";
  const std::string pattern2 = CaptionToPlainText(GetTrMnuPurgePattern) + " :";
  ApplyTexts(group1, group2, {FormCaption(CBLisser, GetTrLblAntialias), FormCaption(CBMotif2, pattern2)});

  connect(CBLisser, &QCheckBox::clicked, this, [this] { OptionChanged(); });
  connect(CBMotif2, &QCheckBox::clicked, this, [this] { PatternBoxClick(CBMotif2, EdiMotif2); });
  connect(SBMotif2, &QToolButton::clicked, this, [this] { BrowsePattern(EdiMotif2); });
  connect(BOk, &QPushButton::clicked, this, [this] { BOkClick(); });
  connect(this, &TMainDialogForm::OnShow, this, [this] { FormShow(); });
}

// Reads the controls afresh at each application. A pattern name is taken only when its box is both
// enabled and ticked; otherwise it stays empty, which ApplyContourFill reads as a plain colour
// fill.
TCRParams TCRForm::Params() const {
  TCRParams p;
  p.Stroke = CBContour->isChecked();
  p.StrokeColor = ColorEdit1->Color();
  p.Width = SELargeur->Value();
  p.Smooth = RepeatMode ? SelectionNeedsSmoothing() && CBLisser->isChecked()
                        : CBLisser->isVisible() && CBLisser->isChecked();
  if (CBMotif2->isEnabled() && CBMotif2->isChecked()) p.StrokePattern = EdiMotif2->text().toStdString();
  p.Fill = CBRempl->isChecked();
  p.FillColor = ColorEdit2->Color();
  p.Style = BrushStyleOf();
  if (CBMotif->isEnabled() && CBMotif->isChecked()) p.FillPattern = EdiMotif->text().toStdString();
  p.Opacity = TBOpacite->value();
  return p;
}

// The contour's counterpart of UpdateFillStates, with the same rule: an active pattern replaces
// the colour. The fill part comes last because it decides the pipette from SB1's enabled state,
// which is set here.
void TCRForm::UpdateControlStates() {
  const bool stroke = CBContour->isChecked();
  CBLisser->setEnabled(stroke);
  LblLargeur->setEnabled(stroke);
  SELargeur->setEnabled(stroke);
  CBMotif2->setEnabled(stroke && IsTrueColour());
  EdiMotif2->setEnabled(CBMotif2->isEnabled() && CBMotif2->isChecked());
  SBMotif2->setEnabled(EdiMotif2->isEnabled());
  const bool strokeColour = stroke && !(CBMotif2->isChecked() && CBMotif2->isEnabled());
  for (QWidget* w : {static_cast<QWidget*>(LblCouleur1), static_cast<QWidget*>(ColorEdit1), static_cast<QWidget*>(SB1)})
    w->setEnabled(strokeColour);
  UpdateFillStates();
}

void TCRForm::FormShow() {
  PreviewShown = false;
  ParamsChanged = true;
  // A repeat leaves this set, and a new showing returns to the dialog's normal way of working.
  RepeatMode = false;
  CBLisser->setVisible(SelectionNeedsSmoothing());
}

// The contour has a pattern box of its own, which follows the same rule as the fill's.
void TCRForm::ClearEmptyPatterns() {
  TContourFillForm::ClearEmptyPatterns();
  if (EdiMotif2->text().isEmpty()) CBMotif2->setChecked(false);
}

void TCRForm::ApplyOnce() { ApplyContourFill(Params()); }

void TCRForm::BOkClick() {
  // Without a contour or a fill there is nothing to draw and the base class closes as a cancel.
  // Once past this line the services are known to exist, as AcceptAndApply returns false without
  // them.
  if (!AcceptAndApply(CBContour->isChecked() || CBRempl->isChecked())) return;
  TMainFormServices* s = MainFormServices();
  s->SetRepeatLast(s->MenuItemCaption("MenuEditionContourRempl"), this,
                   [](QObject* Target, QObject*) {
                     // The cast ignores a target that is null or of another type.
                     if (auto* f = qobject_cast<TCRForm*>(Target)) f->RepeatApply();
                   },
                   this, 0);
  s->UpdateCommandStates();
}

// Applies the dialog's last options again without showing it. No opener has prepared the undo
// here, so the item is pushed first, and nothing is drawn if that is refused.
void TCRForm::RepeatApply() {
  TMainFormServices* s = MainFormServices();
  if (!s || !s->PushUndo(10, s->MenuItemCaption("MenuEditionContourRempl"))) return;
  // The picture's present state is the starting point: with the flag down BApercuClick restores
  // nothing, and with ParamsChanged set it does not return early.
  PreviewShown = false;
  ParamsChanged = true;
  // Makes Params judge the smoothing by the selection of the moment, which may have another shape
  // than the one the dialog was opened on.
  RepeatMode = true;
  BApercuClick();
}

