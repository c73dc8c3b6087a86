/*
 * Turns a picture file into a grey mask and lets one of five effects act on the active layer
 * through it. GVBuildMask and GVApply do the pixel work and know nothing of the dialog; TGVForm
 * gathers their input, with Params reading the controls and the layer's facts and ApplyFilter
 * adding the bitmaps and the pattern. Changes of the settings end in ControlChanged, while
 * UpdateButtons and UpdateModeControls keep the controls in line with the mask and the mode. The
 * mask is held only while needed: it is freed after OK or a cancel, and read again from its file
 * name by DialogShown or RepeatLast.
 */
#include "dialogs/filters/GV.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHideEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QToolButton>
#include <algorithm>

#include "controls/ColorEditor.h"
#include "controls/FoncUtils.h"
#include "controls/FormTexts.h"
#include "controls/SpecialEdit.h"
#include "controls/Spin2.h"
#include "dialogs/GreyFileImage.h"
#include "document/tools/Pattern.h"
#include "pixel/Blurs.h"
#include "pixel/GeometryOps.h"
#include "pixel/GreyMask.h"
#include "pixel/MainFormServices.h"
#include "pixel/Pixel24.h"
#include "pixel/PixelFilters.h"
#include "pixel/Progress.h"
#include "pixel/StretchEx.h"
#include "platform/core/Texts.h"
#include "platform/graphics/Bitmap.h"
#include "platform/ui/ControlUtils.h"

TGVForm* GVForm = nullptr;

// ---- The work ----------------------------------------------------------------

namespace {

// Right and Bottom are exclusive, so the rectangle's width and height equal the bitmap's.
TRect WholeOf(const TBitmap& B) { return TRect{0, 0, B.Width(), B.Height()}; }

// A null pointer and an empty bitmap both count as absent.
bool Usable(const TBitmap* B) { return B && !B->Empty(); }

}  // namespace

// The order of the steps matters: the blur comes before the threshold, so that two-tone edges are
// smoothed in shape yet stay hard, and the inversion comes last, so that the threshold always
// judges the file's own greys. An empty bitmap is the one sign of failure, and GVApply tests for
// it.
TBitmap GVBuildMask(const TBitmap& MaskFile, int W, int H, const TGVParams& P) {
  TBitmap m;
  if (MaskFile.Empty() || W <= 0 || H <= 0) return m;
  try {
    if (P.Stretch) {
      // A copy is converted, because MaskFile belongs to the caller and must keep its format and
      // pixels for the next run.
      TBitmap source(MaskFile);
      source.SetPixelFormat(TPixelFormat::pf24bit);
      ResizeBitmap(W, H, 1, source, m);
      // A result of any other size cannot be laid over the rectangle, so it counts as a failure.
      if (m.Width() != W || m.Height() != H) return TBitmap();
      // The resampling leaves near-white edges: they stay untouched.
      ReplaceColorRect24(m, 0xFFFFFF, 0xFFFFFF, 12, WholeOf(m));
    } else {
      // Tiling starts at 0, 0 of the mask, which GVApply lays on the top-left corner of the
      // clipped rectangle.
      m = TBitmap(W, H, TPixelFormat::pf24bit);
      TileBitmap24(MaskFile, m, 0, 0, WholeOf(m));
    }
    if (P.Blur) GaussianBlurMask(&m, WholeOf(m), 2.0);
    // The key colour mode forces two tones: a pixel either is the key colour or is not, and a
    // half-painted one would merely be tinted. A grey of 60 thus becomes 0 and is painted fully.
    if (P.TwoTone || (P.Mode == gvTransparent && !P.LayerHasAlpha))
      ThresholdRect24(m, 128, 0x000000, 0xFFFFFF, WholeOf(m));
    // In these two modes the mask serves to bring earlier pixels back instead of painting the
    // effect. A white file pixel, 255, becomes 0, so the earlier pixel returns there in full.
    if (P.Mode == gvGray || P.Mode == gvBlur) InvertRect24(m, WholeOf(m));
  } catch (...) {
    // A failure such as lack of memory ends as an empty mask, before GVApply has changed the
    // layer.
    return TBitmap();
  }
  return m;
}

bool GVApply(const TBitmap& MaskFile, const TGVParams& P, TRect R, TBitmap& Layer, const TBitmap& Before,
             TBitmap* Alpha, const TBitmap* Pattern, const TBitmap* PatternMask) {
  // The mask is built for the clipped rectangle. With a layer 100 wide, a rectangle from -20 to 80
  // becomes 0 to 80, and the file is stretched over 80 columns, not 100.
  R.Left = std::max(R.Left, 0);
  R.Top = std::max(R.Top, 0);
  R.Right = std::min(R.Right, Layer.Width());
  R.Bottom = std::min(R.Bottom, Layer.Height());
  if (R.Right <= R.Left || R.Bottom <= R.Top || MaskFile.Empty()) return false;
  // The alpha plane counts only if it has the layer's exact size, since the same coordinates are
  // used in both.
  const bool hasAlpha = P.LayerHasAlpha && Usable(Alpha) && Alpha->Width() == Layer.Width() &&
                        Alpha->Height() == Layer.Height();
  // The key colour belongs to the background: on another layer without
  // alpha there is nowhere to put transparency.
  if (P.Mode == gvTransparent && !hasAlpha && !P.LayerIsBackground) return false;
  TGVParams p = P;
  // The checked answer replaces the caller's, so that GVBuildMask forces two tones in exactly the
  // case where the key colour is painted below.
  p.LayerHasAlpha = hasAlpha;
  // One progress pass for each slow step: a stretched, blurred mask in the blur mode makes 3. A
  // tiled grey run makes 0, which is raised to 1.
  int passes = (p.Stretch ? 1 : 0) + (p.Blur ? 1 : 0) + (p.Mode == gvBlur ? 1 : 0);
  SetFilterPasses(std::max(passes, 1));
  const TBitmap m = GVBuildMask(MaskFile, R.Width(), R.Height(), p);
  if (m.Empty()) return false;
  const TRect whole = WholeOf(m);
  const int opacity = std::clamp(p.Opacity, 0, 100);
  // These modes change the whole rectangle first and then restore the earlier pixels, so they need
  // Before at the layer's size. The check stands ahead of the switch so that a refusal leaves the
  // layer untouched.
  const bool stepA = p.Mode == gvGray || p.Mode == gvBlur;
  if (stepA && (Before.Width() != Layer.Width() || Before.Height() != Layer.Height())) return false;
  switch (p.Mode) {
    case gvColor: PaintColorThroughMask(m, whole, Layer, R.Left, R.Top, R, p.Color, opacity); break;
    case gvGray: GrayscaleRect24(Layer, R); break;
    case gvBlur: GaussianBlur(&Layer, R, 3.0); break;
    case gvPattern: {
      // Without a pattern nothing is painted, but the background's transparent mark is still
      // updated at the end.
      if (!Usable(Pattern)) break;
      // The pattern's own mask is merged into a copy, so the working mask itself stays as built.
      TBitmap mask(m);
      if (Usable(PatternMask)) MaxMergeMaskTiled24(*PatternMask, mask, 0, 0, WholeOf(mask));
      PaintPatternThroughMask(mask, WholeOf(mask), Layer, R.Left, R.Top, R, *Pattern, opacity);
      break;
    }
    case gvTransparent:
      if (hasAlpha) {
        // White in the alpha plane means transparent here, and the opacity sets how far each pixel
        // is moved towards it.
        PaintColorThroughMask(m, whole, *Alpha, R.Left, R.Top, R, 0xFFFFFF, opacity);
      } else {
        // Always at 100 percent, whatever the opacity asked for: a mixed colour would no longer
        // equal the key and would show as a tint.
        PaintColorThroughMask(m, whole, Layer, R.Left, R.Top, R, GVTransparentKey, 100);
        Layer.SetTransparentColor(GVTransparentKey);
      }
      break;
    default: return false;
  }
  if (stepA) {
    // The earlier pixels come back where the file was white, then over the
    // whole rectangle at the rest of the opacity.
    TBitmap earlier(R.Width(), R.Height(), TPixelFormat::pf24bit);
    // The mask's origin is the corner of R, so the earlier pixels are first copied to a bitmap
    // with that same origin.
    CopyBitmap24Rect(Before, R, earlier, 0, 0, WholeOf(earlier));
    MergeBitmap24Masked(earlier, WholeOf(earlier), Layer, R.Left, R.Top, WholeOf(Layer), 100, &m);
    // An opacity of 70 blends the earlier picture back at 30 percent; at 100 its share is 0. The
    // other modes pass the opacity straight to their painting call.
    MergeBitmap24(Before, WholeOf(Before), Layer, 0, 0, R, 100 - opacity);
  }
  // On the background the mark is set only by the key colour; any other mode clears it.
  if (p.LayerIsBackground) Layer.SetTransparent(p.Mode == gvTransparent && !hasAlpha);
  return true;
}

// ---- The dialog ----------------------------------------------------------------

namespace {

// The label belongs to Parent. Plain text keeps Qt from reading a caption as markup.
QLabel* Label(QWidget* Parent, const char* Name, const char* Text, int X, int Y) {
  auto* l = new QLabel(QString::fromUtf8(Text), Parent);
  l->setObjectName(QString::fromLatin1(Name));
  l->setTextFormat(Qt::PlainText);
  l->move(X, Y);
  l->adjustSize();
  return l;
}

}  // namespace

TGVForm::TGVForm(QWidget* Owner) : TFilterNForm(Owner) {
  setObjectName(QStringLiteral("GVForm"));
  setWindowTitle(QStringLiteral("Gorvane"));
  CaptionFromMenu("MenuGorvane");
  RemoveSlider();
  setFixedSize(458, height());
  // CBPreview is another name for the base's real-time box, not a second control.
  CBPreview = CBRealTime;
  // The two values are those that GetExtraValue and SetExtraValue hand on to Mask.
  ExtraValueCount = 2;
  RepeatUndoKind = 9;

  GroupBox2 = new QGroupBox(QStringLiteral(" Masque "), this);
  GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
  GroupBox2->setGeometry(8, 8, 213, 256);
  Mask = new TGreyFileImage(GroupBox2, "EdiMasque", "SBMasque", "ImgMasque");
  // Without the main form's services the folder keeps the value it had.
  if (TMainFormServices* s = MainFormServices()) Mask->Folder = s->MasksDataFolder();
  Mask->Changed = [this] { MaskChanged(); };
  // These five pointers are aliases of controls made by TGreyFileImage, kept under the form's own
  // names.
  EdiMasque = Mask->Edit;
  SBMasque = Mask->BtnBrowse;
  ImgMasque = Mask->Thumbnail;
  BtnNegatif = Mask->BtnNegatif;
  BtnRotation = Mask->BtnRotation;
  BtnNegatif->setToolTip(QString::fromStdString(ItemText("MenuReglageNegatif")));
  BtnRotation->setToolTip(QString::fromStdString(ItemText("MenuImageRot90")));

  GroupBox1 = new QGroupBox(QString::fromUtf8(" Paramètres "), this);
  GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
  GroupBox1->setGeometry(229, 8, 221, 256);
  LblOpacite = Label(GroupBox1, "LblOpacite", "Opacité :", 12, 26);
  SEOpacite = new TSpinEdit2(GroupBox1);
  SEOpacite->setObjectName(QStringLiteral("SEOpacite"));
  SEOpacite->SetMinValue(10);
  SEOpacite->SetMaxValue(100);
  SEOpacite->SetValue(100);
  SEOpacite->setMaxLength(3);
  SetTag(SEOpacite, 100);
  SEOpacite->setGeometry(104, 22, 60, 21);
  LblCouleur = Label(GroupBox1, "LblCouleur", "Couleur :", 12, 54);
  ColorEdit = new TColorEdit(GroupBox1);
  ColorEdit->setObjectName(QStringLiteral("ColorEdit"));
  ColorEdit->SetColor(clWhite);
  ColorEdit->setGeometry(104, 50, 105, 22);
  HasPickColorEdit = true;
  PickColorEdit = ColorEdit;
  Label1 = Label(GroupBox1, "Label1", "Mode :", 12, 82);
  PopMode = new QMenu(this);
  PopMode->setObjectName(QStringLiteral("PopMode"));
  // The order in which entries are added must follow TGVMode, because ModeIndex takes the selected
  // position as the mode.
  auto item = [this](const char* Name, const char* Caption) {
    QAction* a = PopMode->addAction(QString::fromUtf8(Caption));
    a->setObjectName(QString::fromLatin1(Name));
    a->setCheckable(true);
    return a;
  };
  PopCouleur = item("PopCouleur", "Couleur");
  PopCouleur->setChecked(true);
  PopGris = item("PopGris", "Niveau de gris");
  PopFlou = item("PopFlou", "Flou gaussien");
  PopMotif = item("PopMotif", "Motif");
  PopMode->addSeparator()->setObjectName(QStringLiteral("N1"));
  PopTransparence = item("PopTransparence", "Transparence");
  // An action group is exclusive by default, so ticking one mode unticks the others.
  auto* group = new QActionGroup(PopMode);
  for (QAction* a : {PopCouleur, PopGris, PopFlou, PopMotif, PopTransparence}) group->addAction(a);
  LstFormat = new TSpecialEdit(GroupBox1);
  LstFormat->setObjectName(QStringLiteral("LstFormat"));
  LstFormat->setGeometry(104, 78, 105, 21);
  LstFormat->SetReadOnly(true);
  LstFormat->SetDropDownMenu(PopMode);
  LstFormat->SetShowButton(true);
  LstFormat->SetItemIndex(0);
  CBFlou = new QCheckBox(QStringLiteral("Flou"), GroupBox1);
  CBFlou->setObjectName(QStringLiteral("CBFlou"));
  CBFlou->setGeometry(12, 106, 200, 19);
  CBBichromie = new QCheckBox(QStringLiteral("Bichromie"), GroupBox1);
  CBBichromie->setObjectName(QStringLiteral("CBBichromie"));
  CBBichromie->setGeometry(12, 128, 200, 19);
  RBAjuster = new QRadioButton(QStringLiteral("Etirer le masque"), GroupBox1);
  RBAjuster->setObjectName(QStringLiteral("RBAjuster"));
  RBAjuster->setGeometry(12, 152, 200, 19);
  // Ticked before the connections are made, so this first choice does not run OptionChanged.
  RBAjuster->setChecked(true);
  RBRepeter = new QRadioButton(QString::fromUtf8("Répéter le masque"), GroupBox1);
  RBRepeter->setObjectName(QStringLiteral("RBRepeter"));
  RBRepeter->setGeometry(12, 174, 200, 19);
  LblMotif = Label(GroupBox1, "LblMotif", "Motif de remplissage :", 12, 198);
  EdiMotif = new TSpecialEdit(GroupBox1);
  EdiMotif->setObjectName(QStringLiteral("EdiMotif"));
  EdiMotif->setGeometry(12, 216, 170, 21);
  EdiMotif->SetReadOnly(true);
  EdiMotif->SetMinimizeText(true);
  SetTag(EdiMotif, TagExistingFile);
  SBMotif = new QToolButton(GroupBox1);
  SBMotif->setObjectName(QStringLiteral("SBMotif"));
  SBMotif->setText(QStringLiteral("…"));
  SBMotif->setGeometry(186, 214, 25, 25);

  const std::string mask = FormatCaptionText(GetTrLblMask, 0);
  const std::string settings = FormatCaptionText(GetTrLblSettings, 0);
  const std::string mode = FormatCaptionText(GetTrMnuMode, 2);
  // Replaces the French captions given above with the translated ones; the labels are resized
  // afterwards because their widths change.
  ApplyFormTexts({FormCaption(GroupBox2, mask), FormCaption(GroupBox1, settings), FormCaption(LblOpacite, GetTrLblOpacity),
                  FormCaption(LblCouleur, GetTrLblColor), FormCaption(Label1, mode), FormCaption(CBFlou, GetTrMnuBlur),
                  FormCaption(CBBichromie, GetTrMnuDuotone), FormCaption(PopCouleur, GetTrLblModeColor),
                  FormCaption(PopGris, GetTrMnuGrayscale), FormCaption(PopFlou, GetTrMnuGaussianBlur),
                  FormCaption(PopMotif, GetTrLblPattern), FormCaption(PopTransparence, GetTrLblModeTransparent),
                  FormCaption(RBAjuster, GetTrLblStretchMask), FormCaption(RBRepeter, GetTrLblTileMask),
                  FormCaption(LblMotif, GetTrLblFillPattern)});
  // The field shows the caption of its item: set again after the texts.
  LstFormat->SetItemIndex(0);
  for (QLabel* l : {LblOpacite, LblCouleur, Label1, LblMotif}) l->adjustSize();

  connect(CBFlou, &QCheckBox::toggled, this, [this] { OptionChanged(); });
  connect(CBBichromie, &QCheckBox::toggled, this, [this] { OptionChanged(); });
  // Switching makes both buttons send toggled; reacting only to the one turned on gives a single
  // update per switch.
  connect(RBAjuster, &QRadioButton::toggled, this, [this](bool On) {
    if (On) OptionChanged();
  });
  connect(RBRepeter, &QRadioButton::toggled, this, [this](bool On) {
    if (On) OptionChanged();
  });
  connect(SEOpacite, &TSpinEdit2::OnChange, this, [this] { OptionChanged(); });
  connect(ColorEdit, &TColorEdit::OnChange, this, [this] { OptionChanged(); });
  connect(LstFormat, &TSpecialEdit::OnSelectItem, this, [this](bool Changed) {
    if (Changed) LstFormatChanged();
  });
  connect(SBMotif, &QToolButton::clicked, this, [this] { SBMotifClick(); });
  connect(EdiMotif, &TSpecialEdit::OnClick, this, [this] { SBMotifClick(); });
  for (QWidget* w : std::initializer_list<QWidget*>{SBMasque, BtnNegatif, BtnRotation, SEOpacite, ColorEdit, LstFormat,
                                                    CBFlou, CBBichromie, RBAjuster, RBRepeter, SBMotif})
    TakeTabOrder(w);

  // OK frees the mask once the step is done.
  disconnect(BOk, &QPushButton::clicked, nullptr, nullptr);
  connect(BOk, &QPushButton::clicked, this, [this] {
    TFilterNForm::BOkClick();
    // A dialog still visible means OK did not go through, and it still needs its mask.
    if (!isVisible()) {
      FreeMask();
      if (TMainFormServices* s = MainFormServices()) s->UpdateStatusAndCommands();
    }
  });
  LayoutControls();
  UpdateModeControls();
  UpdateButtons();
}

// Clamping makes a field without a selection, index -1, count as the colour mode.
int TGVForm::ModeIndex() const { return std::clamp(LstFormat->ItemIndex(), 0, int(gvTransparent)); }

// Runs the handler itself, so the checks on the pattern and on transparency also apply to a mode
// set from code.
void TGVForm::SetMode(int Mode) {
  LstFormat->SetItemIndex(Mode);
  LstFormatChanged();
}

TGVParams TGVForm::Params() const {
  TGVParams p;
  p.Mode = ModeIndex();
  p.Stretch = RBAjuster->isChecked();
  p.Blur = CBFlou->isChecked();
  p.TwoTone = CBBichromie->isChecked();
  p.Opacity = SEOpacite->Value();
  p.Color = ColorEdit->Color();
  // Without services the defaults of TGVParams stand: a background layer without alpha.
  if (TMainFormServices* s = MainFormServices()) {
    p.LayerHasAlpha = s->LayerHasAlpha();
    p.LayerIsBackground = s->ActiveLayerIsBackground();
  }
  return p;
}

void TGVForm::OpenWithMaskFile(const std::string& FileName) {
  Mask->OpenFromBrowser(FileName);
  UpdateButtons();
}

// The buttons are refreshed whether or not the load worked, so they follow what Mask really holds.
bool TGVForm::LoadMask(const std::string& FileName, bool ApplyRemembered) {
  const bool done = Mask->Load(FileName, ApplyRemembered);
  UpdateButtons();
  return done;
}

void TGVForm::MaskChanged() {
  UpdateButtons();
  // While the dialog is being shown only the buttons follow; DialogShown loads the mask itself and
  // hands over to the base once the values are settled.
  if (InShow) return;
  ControlChanged();
}

void TGVForm::UpdateButtons() {
  // The focus stays where it is.
  const bool loaded = Mask->Loaded();
  BtnNegatif->setEnabled(loaded);
  BtnRotation->setEnabled(loaded);
  BOk->setEnabled(loaded);
  CBPreview->setEnabled(loaded);
  // The manual preview button is of use only while real-time preview is off.
  BApercu->setEnabled(loaded && !CBPreview->isChecked());
}

void TGVForm::UpdateModeControls() {
  const int mode = ModeIndex();
  const bool alpha = MainFormServices() && MainFormServices()->LayerHasAlpha();
  CBBichromie->setEnabled(mode != gvTransparent);
  // Opacity is unavailable in one case only, the key colour, which GVApply paints at full
  // strength.
  const bool opacity = !(mode == gvTransparent && !alpha);
  SEOpacite->setEnabled(opacity);
  LblOpacite->setEnabled(opacity);
  LblCouleur->setEnabled(mode == gvColor);
  ColorEdit->setEnabled(mode == gvColor);
  for (QWidget* w : std::initializer_list<QWidget*>{LblMotif, EdiMotif, SBMotif}) w->setVisible(mode == gvPattern);
}

void TGVForm::FreeMask() { Mask->Free(); }

void TGVForm::SBMotifClick() {
  std::string name;
  SelectPatternFile(name);
  // A cancelled choice keeps the pattern already in the field.
  if (name.empty()) return;
  EdiMotif->SetText(QString::fromStdString(name));
  OptionChanged();
}

void TGVForm::LstFormatChanged() {
  if (ModeIndex() == gvPattern && EdiMotif->Text().isEmpty()) {
    std::string name;
    SelectPatternFile(name);
    if (name.empty()) {
      // Cancelled: back to the colour.
      LstFormat->SetItemIndex(gvColor);
      // The second call finds the colour mode, so it asks nothing and runs the updates once; the
      // return keeps them from running again here.
      LstFormatChanged();
      return;
    }
    EdiMotif->SetText(QString::fromStdString(name));
  }
  // A mode no longer offered falls back to the colour.
  if (ModeIndex() == gvTransparent && !PopTransparence->isEnabled()) {
    LstFormat->SetItemIndex(gvColor);
  }
  UpdateModeControls();
  ControlChanged();
}

bool TGVForm::CheckParams() { return Mask->Loaded(); }

void TGVForm::ApplyFilter() {
  TMainFormServices* s = MainFormServices();
  if (!s || !Mask->Loaded()) return;
  TBitmap* layer = s->ActiveLayerBitmap();
  // The layer as it was before the operation, which the grey and blur modes need to restore
  // pixels.
  const TBitmap* before = s->OperationImage();
  if (!layer || !before || before->Empty()) return;
  const TGVParams p = Params();
  TBitmap pattern, patternMask;
  bool havePattern = false;
  if (p.Mode == gvPattern) {
    const std::string file = EdiMotif->Text().toStdString();
    // An empty name would ask: a missing pattern paints nothing.
    havePattern = !file.empty() && LoadPatternImage(file, pattern, patternMask);
  }
  // Kept: the mask in use is never changed in place.
  const std::shared_ptr<const TBitmap> mask = Mask->Image;
  // Null pointers tell GVApply that there is no pattern. Its result is not used: when it is false
  // the layer's pixels are as they were.
  GVApply(*mask, p, s->GetOperationRect(), *layer, *before, s->ActiveLayerAlpha(), havePattern ? &pattern : nullptr,
          havePattern ? &patternMask : nullptr);
}

void TGVForm::ColorPicked(TColor Color) {
  // The box is enabled in the colour mode only, so a click on the image changes nothing in the
  // other modes.
  if (ColorEdit->isEnabled()) ColorEdit->SetColor(Color);
}

void TGVForm::RepeatLast() {
  // The mask was freed after OK: it is read again, with its transforms,
  // before anything is pushed.
  if (Mask->FileName().empty() || !LoadMask(Mask->FileName(), true)) return;
  TFilterNForm::RepeatLast();
  // Freed again at once, since the dialog is not open to use it; OK ends in the same way.
  FreeMask();
  if (TMainFormServices* s = MainFormServices()) s->UpdateStatusAndCommands();
}

void TGVForm::FilterStoredControl(QWidget* Control, bool& Store) {
  // The base decides first, then Mask can change the answer for the controls it made.
  TFilterNForm::FilterStoredControl(Control, Store);
  Mask->FilterStoredControl(Control, Store);
}

void TGVForm::GetExtraValue(int Index, QString& Value) { Mask->GetExtraValue(Index, Value); }

void TGVForm::SetExtraValue(int Index, const QString& Value) { Mask->SetExtraValue(Index, Value); }

// The mode is corrected by setting the item directly, not through SetMode, which could open the
// pattern chooser during the show. The base comes last, once mask and mode are final.
void TGVForm::DialogShown() {
  // A mask handed over by the browser is already loaded and must not be replaced by the remembered
  // transforms. The flag is cleared below, so it holds for one showing.
  if (!Mask->OpenedFromBrowser && !Mask->FileName().empty()) LoadMask(Mask->FileName(), true);
  if (ModeIndex() == gvPattern && EdiMotif->Text().isEmpty()) LstFormat->SetItemIndex(gvColor);
  if (ModeIndex() == gvTransparent && !PopTransparence->isEnabled()) LstFormat->SetItemIndex(gvColor);
  Mask->OpenedFromBrowser = false;
  UpdateButtons();
  UpdateModeControls();
  TFilterNForm::DialogShown();
}

void TGVForm::showEvent(QShowEvent* event) {
  if (!event->spontaneous() && !Suspended) {
    // Transparency where it can be undone: into the layer's alpha, or the
    // key colour of a single-layer picture's background.
    TMainFormServices* s = MainFormServices();
    const bool alpha = s && s->LayerHasAlpha();
    const bool background = s && s->ActiveLayerIsBackground() && s->ActiveLayerCount() == 1;
    // Set before the base handler, because DialogShown tests this entry to decide whether a
    // remembered transparency mode can stay.
    PopTransparence->setEnabled(alpha || background);
  }
  TFilterNForm::showEvent(event);
  if (event->spontaneous() || Suspended) return;
  UpdateButtons();
  // With no mask OK is disabled, so the focus goes to the cancel button.
  if (!BOk->isEnabled()) BAnnuler->setFocus();
}

void TGVForm::hideEvent(QHideEvent* event) {
  TFilterNForm::hideEvent(event);
  if (event->spontaneous() || Suspended) return;
  // After OK the click handler frees the mask itself, once BOkClick has finished with it. A hide
  // during a suspension keeps it, as the dialog is to come back.
  if (!Accepted) FreeMask();
}
