#include "dialogs/edit/CRPath.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QToolButton>

#include <exception>
#include <stdexcept>

#include "controls/ColorEditor.h"
#include "controls/FoncUtils.h"
#include "controls/FormTexts.h"
#include "controls/MyMsgDlg.h"
#include "controls/Spin2.h"
#include "dialogs/edit/CR.h"
#include "document/model/LayeredDocument.h"
#include "document/paths/PathControl.h"
#include "document/tools/Pattern.h"
#include "document/undo/Undo.h"
#include "document/view/MyGraphic.h"
#include "pixel/MainFormServices.h"
#include "pixel/Pixel24.h"
#include "platform/core/TextFormat.h"
#include "platform/core/Texts.h"
#include "platform/graphics/Bitmap.h"
#include "platform/ui/ControlUtils.h"

namespace {

QString U(const char* Text) { return QString::fromUtf8(Text); }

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

bool IsTrueColour() {
  TMainFormServices* s = MainFormServices();
  return s && s->IsTrueColor();
}

TRect WholeOf(const TBitmap& B) { return TRect{0, 0, B.Width(), B.Height()}; }

}  // namespace

TCRPathForm::TCRPathForm(QWidget* Owner) : TPipetteForm(Owner) {
  setObjectName(QStringLiteral("CRPathForm"));
  setWindowTitle(U("Contour et remplissage"));
  PlacementMode = dpPicksColors;
  KeyHandling = true;
  setFixedSize(306, 414);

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
  GroupBox1->setGeometry(8, 64, 290, 108);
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
  SELargeur->SetMinValue(1);
  SELargeur->SetMaxValue(50);
  SELargeur->setMaxLength(2);
  SELargeur->SetValue(1);
  SELargeur->setGeometry(80, 76, 50, 21);

  GroupBox2 = new QGroupBox(U(" Options de remplissage "), this);
  GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
  GroupBox2->setGeometry(8, 180, 290, 160);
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
  SetTag(EdiMotif, TagExistingFile);
  SBMotif = Tool(GroupBox2, "SBMotif", "...", 254, 132);

  CBPreview = Check("Aperçu direct", this, "CBPreview", 12, 350, 140);
  BApercu = new QPushButton(U("Aperçu"), this);
  BApercu->setObjectName(QStringLiteral("BApercu"));
  BApercu->setGeometry(12, 378, 75, 25);
  BOk = new QPushButton(U("Ok"), this);
  BOk->setObjectName(QStringLiteral("BOk"));
  BOk->setGeometry(136, 378, 75, 25);
  BAnnuler = new QPushButton(U("Annuler"), this);
  BAnnuler->setObjectName(QStringLiteral("BAnnuler"));
  BAnnuler->setGeometry(222, 378, 75, 25);

  TMainFormServices* s = MainFormServices();
  const std::string caption = s ? s->MenuItemCaption("MenuEditionContourRempl") : std::string();
  const std::string group1 = FormatCaptionText(GetTrLblStrkeOptions, 0);
  const std::string group2 = FormatCaptionText(GetTrLblFillOptions, 0);
  ApplyFormTexts({FormCaption(this, caption), FormCaption(BOk, GetTrBtnOk), FormCaption(BAnnuler, GetTrBtnCancel),
                  FormCaption(BApercu, GetTrBtnPreview), FormCaption(GroupBox1, group1),
                  FormCaption(GroupBox2, group2), FormCaption(CBContour, GetTrLblStroke),
                  FormCaption(LblCouleur1, GetTrLblColor), FormCaption(LblCouleur2, GetTrLblColor),
                  FormCaption(LblLargeur, GetTrLblWidth), FormCaption(CBRempl, GetTrLblFill),
                  FormCaption(LblStyle, GetTrLblStyle), FormCaption(CBMotif, GetTrLblFillPattern),
                  FormCaption(CBPreview, GetTrLblDirectPreview)});

  OkButton = BOk;
  CancelButton = BAnnuler;
  connect(TBOpacite, &QSlider::valueChanged, this, [this] {
    LblOpacite->setText(QString::fromStdString(FormatText(GetTrFmtOpacity, TBOpacite->value())));
    ParamsChanged = true;
  });
  TBOpacite->installEventFilter(this);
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
  connect(CBMotif, &QCheckBox::clicked, this, [this] { PatternBoxClick(); });
  connect(SBMotif, &QToolButton::clicked, this, [this] { BrowsePattern(); });
  connect(SB1, &QToolButton::clicked, this, [this] {
    SB1->setChecked(true);
    SB2->setChecked(false);
  });
  connect(SB2, &QToolButton::clicked, this, [this] {
    SB2->setChecked(true);
    SB1->setChecked(false);
  });
  connect(CBPreview, &QCheckBox::clicked, this, [this] {
    BApercu->setEnabled(!CBPreview->isChecked());
    if (CBPreview->isChecked()) {
      if (ParamsChanged) BApercuClick();
    } else if (PreviewShown) {
      ParamsChanged = true;
      PreviewShown = false;
      if (TMainFormServices* m = MainFormServices()) {
        m->RestorePreview();
        m->RepaintImage();
      }
    }
  });
  connect(BApercu, &QPushButton::clicked, this, [this] { BApercuClick(); });
  connect(BOk, &QPushButton::clicked, this, [this] { BOkClick(); });
  connect(BAnnuler, &QPushButton::clicked, this, [this] { CloseClick(); });
  connect(this, &TMainDialogForm::OnShow, this, [this] { FormShow(); });
  connect(this, &TMainDialogForm::OnHide, this, [this] { FormHide(); });
  UpdateControlStates();
}

bool TCRPathForm::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == TBOpacite) {
    switch (Event->type()) {
      case QEvent::MouseButtonRelease: SliderReleased(); break;
      case QEvent::KeyRelease:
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

void TCRPathForm::SliderReleased() {
  // Dragging recomputes nothing until the slider is let go.
  if (CBPreview->isChecked() && ParamsChanged && isVisible()) BApercuClick();
}

THatchStyle TCRPathForm::BrushStyleOf() const {
  if (!CmbStyle->isEnabled()) return THatchStyle::Solid;
  const int i = CmbStyle->currentIndex();
  return i >= 0 && i < HatchStyleCount ? THatchStyle(i) : THatchStyle::Solid;
}

TCRPathParams TCRPathForm::Params() const {
  TCRPathParams p;
  p.Stroke = CBContour->isChecked();
  p.StrokeColor = ColorEdit1->Color();
  p.Width = SELargeur->Value();
  // A path of two vertices encloses nothing: its box is off, whatever it
  // remembered from an earlier showing.
  p.Fill = CBRempl->isEnabled() && CBRempl->isChecked();
  p.FillColor = ColorEdit2->Color();
  p.Style = BrushStyleOf();
  if (CBMotif->isEnabled() && CBMotif->isChecked()) p.FillPattern = EdiMotif->text().toStdString();
  p.Opacity = TBOpacite->value();
  return p;
}

void TCRPathForm::UpdateControlStates() {
  const bool trueColour = IsTrueColour();
  const bool stroke = CBContour->isChecked();
  for (QWidget* w : {static_cast<QWidget*>(LblLargeur), static_cast<QWidget*>(SELargeur),
                     static_cast<QWidget*>(LblCouleur1), static_cast<QWidget*>(ColorEdit1), static_cast<QWidget*>(SB1)})
    w->setEnabled(stroke);
  const bool fill = CBRempl->isChecked();
  CBMotif->setEnabled(fill && trueColour);
  EdiMotif->setEnabled(CBMotif->isEnabled() && CBMotif->isChecked());
  SBMotif->setEnabled(EdiMotif->isEnabled());
  const bool fillColour = fill && !(CBMotif->isChecked() && CBMotif->isEnabled());
  for (QWidget* w : {static_cast<QWidget*>(LblCouleur2), static_cast<QWidget*>(ColorEdit2), static_cast<QWidget*>(SB2),
                     static_cast<QWidget*>(LblStyle), static_cast<QWidget*>(CmbStyle)})
    w->setEnabled(fillColour);
  ColorEdit1->SetReadOnly(!trueColour);
  ColorEdit2->SetReadOnly(!trueColour);
  if (SB1->isEnabled()) {
    SB1->setChecked(true);
    SB2->setChecked(false);
  } else if (SB2->isEnabled()) {
    SB2->setChecked(true);
    SB1->setChecked(false);
  }
}

void TCRPathForm::OptionChanged() {
  ParamsChanged = true;
  if (CBPreview->isChecked() && isVisible()) BApercuClick();
}

void TCRPathForm::PatternBoxClick() {
  if (CBMotif->isChecked() && EdiMotif->text().isEmpty()) {
    std::string name;
    SelectPatternFile(name);
    if (name.empty()) {
      CBMotif->setChecked(false);
      UpdateControlStates();
      return;
    }
    EdiMotif->setText(QString::fromStdString(name));
  }
  UpdateControlStates();
  OptionChanged();
}

void TCRPathForm::BrowsePattern() {
  std::string name;
  SelectPatternFile(name);
  if (name.empty()) return;
  EdiMotif->setText(QString::fromStdString(name));
  OptionChanged();
}

void TCRPathForm::ColorPicked(TColor Color) {
  if (SB1->isEnabled() && SB1->isChecked())
    ColorEdit1->SetColor(Color);
  else if (SB2->isEnabled() && SB2->isChecked())
    ColorEdit2->SetColor(Color);
}

void TCRPathForm::FormShow() {
  PreviewShown = false;
  ParamsChanged = true;
  PathBounds = TRect{};
  if (PathControl) PathBounds = PathControl->View.Document().DocumentToLayerRect(PathControl->GetBounds(2));
  try {
    CaptureRegion();
  } catch (const std::exception& e) {
    if (TMainFormServices* s = MainFormServices()) s->ShowErrorMessage(e.what());
  }
  CBRempl->setEnabled(PathControl && PathControl->VertexCount() > 2);
}

void TCRPathForm::DialogShown() {
  TMainFormServices* s = MainFormServices();
  if (!IsTrueColour()) {
    const TBitmap* layer = s ? s->ActiveLayerBitmap() : nullptr;
    const TColor c = layer && !layer->Empty() ? layer->GetPixelColor(0, 0) : clBlack;
    ColorEdit1->SetColor(c);
    ColorEdit2->SetColor(c);
    CBPreview->setChecked(false);
  }
  if (EdiMotif->text().isEmpty()) CBMotif->setChecked(false);
  UpdateControlStates();
  ParamsChanged = true;
  BApercu->setEnabled(!CBPreview->isChecked());
  if (CBPreview->isChecked()) {
    BApercuClick();
    if (s) s->UpdateActiveImageView();
  }
}

// ---- Drawing ----------------------------------------------------------------------

void TCRPathForm::FillPath(TColor Color) {
  TMainFormServices* s = MainFormServices();
  TBitmap* layer = s ? s->ActiveLayerBitmap() : nullptr;
  if (!layer || !PathControl) return;
  const bool smooth = s->IsTrueColor();
  PathControl->RenderPath(*layer, PathBounds.Left, PathBounds.Top, clNone, 0, Color, smooth, 100, WholeOf(*layer));
  if (s->DrawOnAlpha())
    if (TBitmap* alpha = s->ActiveLayerAlpha(); alpha && !alpha->Empty())
      PathControl->RenderPath(*alpha, PathBounds.Left, PathBounds.Top, clNone, 0, clBlack, smooth, 100, WholeOf(*alpha));
}

void TCRPathForm::StrokePath(TColor Color, int Width) {
  TMainFormServices* s = MainFormServices();
  TBitmap* layer = s ? s->ActiveLayerBitmap() : nullptr;
  if (!layer || !PathControl) return;
  const bool smooth = s->IsTrueColor();
  PathControl->RenderPath(*layer, PathBounds.Left, PathBounds.Top, Color, Width, clNone, smooth, 100, WholeOf(*layer));
  if (s->DrawOnAlpha())
    if (TBitmap* alpha = s->ActiveLayerAlpha(); alpha && !alpha->Empty())
      PathControl->RenderPath(*alpha, PathBounds.Left, PathBounds.Top, clBlack, Width, clNone, smooth, 100,
                              WholeOf(*alpha));
}

void TCRPathForm::FillPathBounds(const TCRPathParams& P) {
  TMainFormServices* s = MainFormServices();
  TBitmap* layer = s ? s->ActiveLayerBitmap() : nullptr;
  if (!layer) return;
  TBitmap* alpha = s->DrawOnAlpha() ? s->ActiveLayerAlpha() : nullptr;
  if (alpha && alpha->Empty()) alpha = nullptr;
  if (!P.FillPattern.empty()) {
    if (alpha)
      FillRectWithPatternFileMasked(P.FillPattern, *layer, alpha, PathBounds);
    else
      FillRectWithPatternFile(P.FillPattern, *layer, PathBounds);
  } else {
    FillRectHatched(*layer, PathBounds, P.FillColor, P.Style);
    if (alpha) FillRectHatched(*alpha, PathBounds, clBlack, P.Style);
  }
  ConfineToPath();
}

void TCRPathForm::ConfineToPath() {
  TMainFormServices* s = MainFormServices();
  TBitmap* layer = s ? s->ActiveLayerBitmap() : nullptr;
  TUndoList* list = s ? s->ActiveUndoList() : nullptr;
  auto* item = list ? dynamic_cast<TUndoBmpItem*>(list->Current()) : nullptr;
  if (!layer || !item || !PathControl) return;
  TBitmap mask;
  NewBitmap24(mask, layer->Width(), layer->Height(), clBlack);
  PathControl->RenderPath(mask, PathBounds.Left, PathBounds.Top, clNone, 0, clWhite, s->IsTrueColor(), 100,
                          WholeOf(mask));
  item->RestoreThroughMask(mask);
}

void TCRPathForm::CaptureRegion() {
  TMainFormServices* s = MainFormServices();
  TUndoList* list = s ? s->ActiveUndoList() : nullptr;
  auto* item = list ? dynamic_cast<TUndoBmpItem*>(list->Current()) : nullptr;
  const TBitmap* before = s ? s->OperationImage() : nullptr;
  if (!item || !before || before->Empty()) return;
  const TBitmap* alpha = s->OperationAlpha();
  int grow = 1;
  if (CBContour->isChecked()) grow += (SELargeur->Value() + 1) / 2;
  const TRect r{PathBounds.Left - grow, PathBounds.Top - grow, PathBounds.Right + grow, PathBounds.Bottom + grow};
  if (!item->CaptureRegion(before, alpha && !alpha->Empty() ? alpha : nullptr, r))
    throw std::runtime_error("Mémoire insuffisante pour annuler cette opération !");
}

// ---- Application ------------------------------------------------------------------

void TCRPathForm::BApercuClick() {
  if (PreviewShown && !ParamsChanged) return;
  TMainFormServices* s = MainFormServices();
  if (!s) return;
  if (SELargeur->text().trimmed().isEmpty()) {
    if (!CBPreview->isChecked()) s->DialogMessage(GetTrDldGlb1, MsgWarning, MsgBtnOk);
    return;
  }
  const TCRPathParams p = Params();
  const bool restore = PreviewShown;
  // Set before the work: a drawing that fails half-way is put back by Cancel.
  PreviewShown = true;
  ++Applications;
  s->BeginProgress(std::string(), true);
  try {
    if (restore) s->RestorePreview();
    // The region first, so that the restores below and Undo cover it all.
    CaptureRegion();
    if (p.Fill) {
      if (!p.FillPattern.empty() || p.Style != THatchStyle::Solid)
        FillPathBounds(p);
      else
        FillPath(p.FillColor);
    }
    if (p.Stroke) StrokePath(p.StrokeColor, p.Width);
    if (p.Opacity < 100)
      if (TUndoList* list = s->ActiveUndoList())
        if (auto* item = dynamic_cast<TUndoBmpItem*>(list->Current())) item->Fade(100 - p.Opacity);
    ParamsChanged = false;
  } catch (const std::exception& e) {
    s->ShowErrorMessage(e.what());
  }
  s->RepaintImage();
  s->EndProgress();
}

void TCRPathForm::BOkClick() {
  TMainFormServices* s = MainFormServices();
  if (!s) return;
  if (SELargeur->text().trimmed().isEmpty()) {
    s->DialogMessage(GetTrDldGlb1, MsgWarning, MsgBtnOk);
    return;
  }
  if (!CBContour->isChecked() && !Params().Fill) {
    // Nothing to draw: as Cancel, the pixels put back when they changed.
    if (ParamsChanged) PreviewShown = true;
    close();
    return;
  }
  CloseAccepted();
  if (ParamsChanged) BApercuClick();
  s->EndOperation();
  s->UpdateCommandStates();
}

void TCRPathForm::FormHide() {
  if (Accepted) return;
  if (TMainFormServices* s = MainFormServices()) s->CancelOperation(PreviewShown);
  PreviewShown = false;
}
