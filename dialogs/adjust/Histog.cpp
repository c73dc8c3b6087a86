/*
 * Shows the histogram of a picture area and edits its input levels, gamma and output levels.
 * BuildHistogram counts, computes the statistics and draws; moving a thumb updates the labels,
 * Gamma and ParamsChanged, and releasing it makes eventFilter call BApercuClick. That step
 * restores the picture before applying the levels, so previews do not pile up. PreviewShown
 * records that the layer may hold a result, which a cancel passes on. OK keeps the last preview
 * and registers RepeatLast, which runs the same step again with the values in the controls.
 */
#include "dialogs/adjust/Histog.h"

#include <QComboBox>
#include <QEvent>
#include <QFont>
#include <QFrame>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <exception>

#include "controls/FormTexts.h"
#include "controls/MainImages.h"
#include "controls/MyBevel.h"
#include "controls/MySlider.h"
#include "pixel/MainFormServices.h"
#include "pixel/PixelFilters.h"
#include "platform/core/Texts.h"
#include "platform/core/TextFormat.h"
#include "platform/graphics/Canvas.h"
#include "platform/ui/BitmapImage.h"

THistogForm* HistogForm = nullptr;

namespace {

QString Q(const std::string& S) { return QString::fromStdString(S); }

QLabel* PlainLabel(QWidget* Parent, const char* Name, int X, int Y, int W) {
  auto* l = new QLabel(Parent);
  l->setObjectName(QString::fromLatin1(Name));
  l->setTextFormat(Qt::PlainText);
  l->setGeometry(X, Y, W, 15);
  return l;
}

QFrame* LoweredPanel(QWidget* Parent, const char* Name, int X, int Y, int W, int H) {
  auto* f = new QFrame(Parent);
  f->setObjectName(QString::fromLatin1(Name));
  f->setFrameShape(QFrame::Panel);
  f->setFrameShadow(QFrame::Sunken);
  f->setAutoFillBackground(true);
  f->setGeometry(X, Y, W, H);
  return f;
}

void SetPanelGrey(QFrame* Panel, int Grey) {
  QPalette p = Panel->palette();
  p.setColor(QPalette::Window, QColor(Grey, Grey, Grey));
  Panel->setPalette(p);
}

// The one-pixel frame round a picture, in the program's button shadow.
void DrawFrame(TCanvas& C, int W, int H) {
  C.Pen.Color = clBtnShadow;
  C.MoveTo(0, H - 1);
  C.LineTo(0, 0);
  C.LineTo(W - 1, 0);
  C.LineTo(W - 1, H - 1);
  C.LineTo(0, H - 1);
}

}  // namespace

THistogForm::THistogForm(QWidget* Owner) : TPipetteForm(Owner) {
  setObjectName(QStringLiteral("HistogForm"));
  setWindowTitle(QStringLiteral("Histogramme"));
  if (TMainFormServices* s = MainFormServices()) {
    const std::string caption = s->MenuItemCaption("MenuReglageHistog");
    if (!caption.empty()) setWindowTitle(Q(caption));
  }
  setFixedSize(290, 388);
  PlacementMode = dpPicksColors;
  StorageFlags = dsfPosition;

  CmbCouche = new QComboBox(this);
  CmbCouche->setObjectName(QStringLiteral("CmbCouche"));
  CmbCouche->setGeometry(16, 10, 258, 22);
  // The order fixes the channel numbers 0 to 3 used by DrawHistogram, ColorPicked and
  // SplitChannelFactor.
  for (const std::string* t : {&GetTrLblMergeLuminosity, &GetTrLblChannelRed, &GetTrLblChannelGreen,
                               &GetTrLblChannelBlue})
    CmbCouche->addItem(Q(*t));
  // The activated signal comes from a user's choice only, so setting the index in code does not
  // reset the levels.
  connect(CmbCouche, &QComboBox::activated, this, [this] { CmbCoucheChange(); });

  HistoView = new QLabel(this);
  HistoView->setObjectName(QStringLiteral("HistoView"));
  HistoView->setGeometry(16, 40, 258, 138);
  SliderIn = new TMySlider(this);
  SliderIn->setObjectName(QStringLiteral("SliderIn"));
  SliderIn->setGeometry(9, 178, 272, 12);
  LblInMin = PlainLabel(this, "LblInMin", 16, 194, 120);
  // The gamma sits between the two pipettes, where the bold text has room.
  LblIn = PlainLabel(this, "LblIn", 86, 218, 118);
  LblIn->setAlignment(Qt::AlignHCenter);
  LblInMax = PlainLabel(this, "LblInMax", 154, 194, 120);
  LblInMax->setAlignment(Qt::AlignRight);

  const auto pipette = [this](const char* Name, int X, bool Down) {
    auto* b = new QToolButton(this);
    b->setObjectName(QString::fromLatin1(Name));
    b->setAutoRaise(true);
    b->setCheckable(true);
    b->setChecked(Down);
    SetPipetteGlyph(b);
    b->setGeometry(X, 214, 23, 22);
    return b;
  };
  SB1 = pipette("SB1", 16, true);
  Pnl1 = LoweredPanel(this, "Pnl1", 42, 214, 40, 21);
  SB2 = pipette("SB2", 251, false);
  Pnl2 = LoweredPanel(this, "Pnl2", 208, 214, 40, 21);
  // One group where all may be up: pressing one raises the other.
  connect(SB1, &QToolButton::toggled, this, [this](bool On) {
    if (On) SB2->setChecked(false);
  });
  connect(SB2, &QToolButton::toggled, this, [this](bool On) {
    if (On) SB1->setChecked(false);
  });

  ImgGrad = new QLabel(this);
  ImgGrad->setObjectName(QStringLiteral("ImgGrad"));
  ImgGrad->setGeometry(16, 246, 258, 12);
  SliderOut = new TMySlider(this);
  SliderOut->setObjectName(QStringLiteral("SliderOut"));
  SliderOut->setGeometry(9, 258, 272, 12);
  LblOutMin = PlainLabel(this, "LblOutMin", 16, 274, 120);
  LblOutMax = PlainLabel(this, "LblOutMax", 154, 274, 120);
  LblOutMax->setAlignment(Qt::AlignRight);

  Bevel1 = new TMyBevel(this);
  Bevel1->setObjectName(QStringLiteral("Bevel1"));
  Bevel1->setGeometry(16, 296, 258, 2);
  LblMoyenne = PlainLabel(this, "LblMoyenne", 16, 304, 150);
  LblMediane = PlainLabel(this, "LblMediane", 16, 322, 150);
  LblPixels = PlainLabel(this, "LblPixels", 144, 304, 130);
  LblPixels->setAlignment(Qt::AlignRight);

  BReset = new QPushButton(Q(GetTrBtnReset), this);
  BReset->setObjectName(QStringLiteral("BReset"));
  BReset->setGeometry(16, 352, 88, 25);
  BReset->setAutoDefault(false);
  connect(BReset, &QPushButton::clicked, this, [this] { BResetClick(); });
  BOk = new QPushButton(QStringLiteral("Ok"), this);
  BOk->setObjectName(QStringLiteral("BOk"));
  BOk->setGeometry(120, 352, 75, 25);
  BOk->setDefault(true);
  connect(BOk, &QPushButton::clicked, this, [this] { BOkClick(); });
  BAnnuler = new QPushButton(QStringLiteral("Annuler"), this);
  BAnnuler->setObjectName(QStringLiteral("BAnnuler"));
  BAnnuler->setGeometry(200, 352, 75, 25);
  BAnnuler->setAutoDefault(false);
  connect(BAnnuler, &QPushButton::clicked, this, [this] { close(); });
  OkButton = BOk;
  CancelButton = BAnnuler;
  ApplyFormTexts({FormCaption(BOk, GetTrBtnOk), FormCaption(BAnnuler, GetTrBtnCancel)});

  for (TMySlider* s : {SliderIn, SliderOut}) {
    s->SetMin(0);
    s->SetMax(255);
    s->SetPageSize(8);
    s->SetCursorSize(8);
    s->SetDrawBar(false);
    // The filter sees the releases that start a preview; OnChange alone only updates the values
    // and labels.
    s->installEventFilter(this);
  }
  // Thumbs are addressed by the order they are added: on SliderIn 0 is black, 1 the midtone and 2
  // white; on SliderOut 0 is the low end and 1 the high end.
  SliderIn->AddThumb(0, TColor(0x000000), TColor(0x000000));
  SliderIn->AddThumb(128, TColor(0x373737), TColor(0xC0C0C0));
  SliderIn->AddThumb(255, TColor(0x373737), TColor(0xFFFFFF));
  SliderOut->AddThumb(0, TColor(0x000000), TColor(0x000000));
  SliderOut->AddThumb(255, TColor(0x373737), TColor(0xFFFFFF));
  connect(SliderIn, &TMySlider::OnChange, this, [this](int Index, TChangeMode Mode) { SliderInChange(Index, Mode); });
  connect(SliderOut, &TMySlider::OnChange, this,
          [this](int Index, TChangeMode Mode) { SliderOutChange(Index, Mode); });

  DrawGreyRamp();
  ClearHistograms();
  ResetLevels();
}

// ---- The histogram --------------------------------------------------------------

void THistogForm::ClearHistograms() {
  Histograms = THistograms{};
  QSignalBlocker block(CmbCouche);
  CmbCouche->setCurrentIndex(0);
}

bool THistogForm::BuildHistogram(const TBitmap& Graphic, const TRect& Rect) {
  ClearHistograms();
  CountHistograms(Graphic, Rect, Histograms);
  // An area of 100 counted pixels or fewer is refused and nothing is drawn: 10 x 10 fails, 11 x 10
  // passes if all its pixels count. The old counts are gone by then.
  if (Histograms.PixelCount <= 100) return false;
  ComputeStatistics();
  DrawHistogram(0);
  return true;
}

// Runs before DrawHistogram, which reads the peak, mean and median from the same Histograms.
void THistogForm::ComputeStatistics() {
  ComputeHistogramStatistics(Histograms);
  HistoPicture = TBitmap(HistoView->width(), HistoView->height(), TPixelFormat::pf24bit);
  TCanvas c(HistoPicture);
  c.Brush.Color = clWhite;
  c.FillRect(TRect{0, 0, HistoPicture.Width(), HistoPicture.Height()});
}

void THistogForm::DrawHistogram(int Channel) {
  // A combo box without a selection reports -1, which becomes channel 0.
  Channel = std::clamp(Channel, 0, 3);
  // Four rows are held back from the bars: with the height of 138, a bar at the peak is 134 high
  // and starts at row 3.
  const int w = HistoView->width(), hh = HistoView->height(), h = hh - 4;
  if (HistoPicture.Width() != w || HistoPicture.Height() != hh)
    HistoPicture = TBitmap(w, hh, TPixelFormat::pf24bit);
  TCanvas c(HistoPicture);
  c.Brush.Color = clWhite;
  c.FillRect(TRect{1, 1, w - 1, hh - 1});
  DrawFrame(c, w, hh);
  static constexpr TColor pens[4] = {clBlack, clMaroon, clGreen, clNavy};
  c.Pen.Color = pens[Channel];
  const auto& counts = Histograms.Counts[Channel];
  // At least 1, so an empty histogram does not divide by zero.
  const uint64_t peak = std::max<uint32_t>(1, Histograms.Peak[Channel]);
  for (int x = 1; x <= w - 2; ++x) {
    // The frame takes the first and last column, which leaves 256 of the 258. The upper limit
    // keeps the index inside the table whatever the scale.
    const int level = std::min(255, int(std::trunc((x - 1) / ScaleX)));
    // Computed in 64 bits: 40 million pixels times 134 no longer fits in 32. A count of half the
    // peak gives 67, so its bar starts at row 70.
    const uint64_t bar = uint64_t(counts[level]) * uint64_t(std::max(h, 0)) / peak;
    // A bar taller than the picture is cut at its top.
    const int top = bar >= uint64_t(hh - 1) ? 0 : hh - int(bar) - 1;
    c.MoveTo(x, top);
    c.LineTo(x, hh - 1);
  }
  ShowPicture(HistoView, HistoPicture);
  const int ch = Channel;
  LblMoyenne->setText(Q(FormatText(GetTrFmtAverage, Histograms.Mean[ch])));
  LblMediane->setText(Q(FormatText(GetTrFmtMediane, Histograms.Median[ch])));
  LblPixels->setText(Q(FormatText("%d %s", int64_t(Histograms.PixelCount), GetTrLblPixels)));
}

void THistogForm::DrawGreyRamp() {
  const int w = ImgGrad->width(), h = ImgGrad->height();
  GradPicture = TBitmap(w, h, TPixelFormat::pf24bit);
  TCanvas c(GradPicture);
  c.Brush.Color = clWhite;
  c.FillRect(TRect{0, 0, w, h});
  DrawFrame(c, w, h);
  for (int x = 1; x <= w - 2; ++x) {
    // The same column rule as in DrawHistogram, and both pictures have the same left edge and
    // width, so each grey lies under its own level.
    const int g = std::min(255, int(std::trunc((x - 1) / ScaleX)));
    c.Pen.Color = TColor(g | (g << 8) | (g << 16));
    c.MoveTo(x, 1);
    c.LineTo(x, h - 1);
  }
  ShowPicture(ImgGrad, GradPicture);
}

void THistogForm::ShowPicture(QLabel* Label, const TBitmap& Picture) {
  // The label receives a copy, so drawing into Picture again does not touch what is shown.
  Label->setPixmap(QPixmap::fromImage(BitmapImageView(Picture, true).copy()));
}

// ---- Levels -------------------------------------------------------------------------

double THistogForm::GammaOfMidtone(int Black, int White, int Midtone) {
  // Two straight scales meet at the middle: the midtone at Black gives 10, at the middle 1 and at
  // White 0.1. For 0 and 255 the middle is 127; a midtone of 64 gives 63 / 127 * 9 + 1 = 5.46, and
  // 191 gives 1 - 64 / 128 * 0.9 = 0.55.
  const int mid = (Black + White) / 2, below = mid - Black, above = White - mid;
  double g = 1.0;
  // The tests on below and above avoid a division by zero when black and white meet or are
  // neighbours; gamma then stays 1.
  if (Midtone < mid && below > 0)
    g = double(mid - Midtone) / below * 9 + 1;
  else if (Midtone > mid && above > 0)
    g = 1 - double(Midtone - mid) / above * 9 / 10;
  // Two decimals, so a gamma very near 1 becomes exactly 1.0, the value HasEffect compares with.
  return std::nearbyint(g * 100) / 100;
}

int THistogForm::MidtoneOfGamma(int Black, int White, double Gamma) {
  // The inverse of GammaOfMidtone, to the nearest level: between 0 and 255 a gamma of 5.46 returns
  // to 64 and 0.55 to 191.
  const int mid = (Black + White) / 2, below = mid - Black, above = White - mid;
  if (Gamma > 1) return int(std::nearbyint(mid - (Gamma - 1) / 9 * below));
  if (Gamma < 1) return int(std::nearbyint(mid + (1 - Gamma) * 10 / 9 * above));
  return mid;
}

std::string THistogForm::MinMaxLabel(const char* MenuItem, int Value) const {
  TMainFormServices* s = MainFormServices();
  std::string caption = s ? s->MenuItemCaption(MenuItem) : std::string();
  // A menu caption may end in three dots, which have no place before a value.
  if (caption.size() >= 3 && caption.compare(caption.size() - 3, 3, "...") == 0) caption.resize(caption.size() - 3);
  // Wrapping one side in std::string compares the characters; two bare pointers would compare
  // addresses.
  if (caption.empty()) caption = MenuItem == std::string("MenuFiltreMinimum") ? "Minimum" : "Maximum";
  // The caption becomes part of the format, so a percent sign in it must be escaped or it would be
  // read as a placeholder.
  return FormatText(EscapePercent(caption) + " : %d", Value);
}

void THistogForm::SliderInChange(int Index, int Mode) {
  const int black = SliderIn->GetThumbValue(0), white = SliderIn->GetThumbValue(2);
  // Changes made in code arrive as cmProperty and only refresh the display. Without this test,
  // ResetLevels would have its gamma recomputed.
  if (Mode == cmMouse || Mode == cmKey) {
    // Moving the midtone changes gamma; moving black or white keeps gamma and shifts the midtone
    // instead. With gamma 1, black at 55 and white at 255 put it at 155.
    if (Index == 1)
      Gamma = GammaOfMidtone(black, white, SliderIn->GetThumbValue(1));
    else
      SliderIn->SetThumbValue(1, MidtoneOfGamma(black, white, Gamma));
    ParamsChanged = true;
  }
  LblIn->setText(Q(FormatText(GetTrFmtLevel, Gamma)));
  LblInMin->setText(Q(MinMaxLabel("MenuFiltreMinimum", black)));
  LblInMax->setText(Q(MinMaxLabel("MenuFiltreMaximum", white)));
  SliderIn->SetCurrentThumb(Index);
  SetPanelGrey(Pnl1, black);
  SetPanelGrey(Pnl2, white);
}

void THistogForm::SliderOutChange(int /*Index*/, int Mode) {
  if (Mode != cmProperty) ParamsChanged = true;
  LblOutMin->setText(Q(MinMaxLabel("MenuFiltreMinimum", SliderOut->GetThumbValue(0))));
  LblOutMax->setText(Q(MinMaxLabel("MenuFiltreMaximum", SliderOut->GetThumbValue(1))));
}

void THistogForm::ResetLevels() {
  // The black thumb first down, the white one up, so that neither is held
  // by the midtone between them.
  SliderIn->SetThumbValue(0, 0);
  SliderIn->SetThumbValue(2, 255);
  // Gamma is set directly rather than derived: the midtone rests at 128 while the computed middle
  // is 127, and GammaOfMidtone would give 0.99.
  SliderIn->SetThumbValue(1, 128);
  Gamma = 1.0;
  SliderInChange(0, cmProperty);
  // SliderInChange has just made thumb 0 current, so the midtone is selected after it.
  SliderIn->SetCurrentThumb(1);
  SliderOut->SetThumbValue(0, 0);
  SliderOut->SetThumbValue(1, 255);
  SliderOutChange(0, cmProperty);
  SliderOut->SetCurrentThumb(0);
}

// The midtone's position is left out because Gamma carries its effect; at rest it stands at 128
// with a gamma of exactly 1.0.
bool THistogForm::HasEffect() const {
  return Gamma != 1.0 || SliderIn->GetThumbValue(0) != 0 || SliderIn->GetThumbValue(2) != 255 ||
         SliderOut->GetThumbValue(0) != 0 || SliderOut->GetThumbValue(1) != 255;
}

// ---- The protocol -------------------------------------------------------------------

bool THistogForm::BApercuClick() {
  TMainFormServices* s = MainFormServices();
  if (!s) return false;
  s->BeginProgress(std::string(), true);
  bool done = false;
  try {
    // The levels must start from the unchanged picture; applied to an earlier preview they would
    // add up with it.
    s->RestorePreview();
    // From here the layer may hold part of a result: a cancel puts it back
    // even when the work fails half-way.
    PreviewShown = true;
    // With neutral settings the restored picture is already the result, and the call still counts
    // as done.
    if (HasEffect()) {
      if (TBitmap* layer = s->ActiveLayerBitmap()) {
        double r, g, b;
        // Gamma is turned into three factors according to the chosen channel. Only gamma depends
        // on the channel here; the input and output limits are passed once for all three.
        SplitChannelFactor(r, g, b, Gamma, CmbCouche->currentIndex());
        // The casts lose nothing, as both sliders run from 0 to 255.
        LevelsRect24(*layer, uint8_t(SliderIn->GetThumbValue(0)), uint8_t(SliderIn->GetThumbValue(2)), r, g, b,
                     uint8_t(SliderOut->GetThumbValue(0)), uint8_t(SliderOut->GetThumbValue(1)),
                     s->GetOperationRect());
        // Comes after the levels, which work on the whole operation rectangle.
        s->ClipToSelection(1);
      }
    }
    // Reached only without an exception; otherwise the flag stays set, so the next release or OK
    // tries again.
    ParamsChanged = false;
    done = true;
  } catch (const std::exception& e) {
    s->ShowErrorMessage(e.what());
  } catch (...) {
    s->ShowErrorMessage("Erreur inattendue pendant l'opération !");
  }
  // Runs after success and failure alike, so the progress is closed and the screen shows the layer
  // as it now is.
  s->RepaintImage();
  s->EndProgress();
  return done;
}

void THistogForm::ColorPicked(TColor Color) {
  const int r = int(Color & 0xFF), g = int((Color >> 8) & 0xFF), b = int((Color >> 16) & 0xFF);
  const int channel = CmbCouche->currentIndex();
  // For the picked colour (200, 120, 40) the merged channel takes 200, the largest, and the green
  // channel 120.
  const int value = channel == 1 ? r : channel == 2 ? g : channel == 3 ? b : std::max({r, g, b});
  // White is the target whenever SB1 is up, even with both pipettes up.
  const int thumb = SB1->isChecked() ? 0 : 2;
  const int old = SliderIn->GetThumbValue(thumb);
  SliderIn->SetThumbValue(thumb, value);
  // Read back from the slider, which may not take the value as given; if the thumb did not move
  // there is nothing to apply.
  if (SliderIn->GetThumbValue(thumb) == old) return;
  // Passed as a mouse change so that the midtone follows and keeps the gamma.
  SliderInChange(thumb, cmMouse);
  ParamsChanged = true;
  BApercuClick();
}

// The settings belong to one channel at a time: choosing another drops the levels and restores the
// picture before its histogram is drawn.
void THistogForm::CmbCoucheChange() {
  ResetLevels();
  if (TMainFormServices* s = MainFormServices()) {
    s->RestorePreview();
    s->RepaintImage();
  }
  DrawHistogram(CmbCouche->currentIndex());
  BOk->setFocus();
}

void THistogForm::BResetClick() {
  TMainFormServices* s = MainFormServices();
  if (PreviewShown && s) {
    s->RestorePreview();
    s->RepaintImage();
    PreviewShown = false;
  }
  ResetLevels();
  if (s) {
    s->RestorePreview();
    s->RepaintImage();
  }
  DrawHistogram(CmbCouche->currentIndex());
  // The levels are neutral and the picture restored, so OK has nothing left to apply.
  ParamsChanged = false;
}

void THistogForm::BOkClick() {
  // Closes without accepting, so hideEvent cancels the operation.
  if (!HasEffect()) {
    close();
    return;
  }
  // A change without a release (a wheel step) is applied before it counts.
  if (ParamsChanged && !BApercuClick()) return;
  // Must come before the operation ends: hideEvent cancels unless Accepted is set.
  CloseAccepted();
  if (TMainFormServices* s = MainFormServices()) {
    // The form is both target and owner argument, so the function captures nothing and finds the
    // form through its parameter.
    s->SetRepeatLast(
        windowTitle().toStdString(), this,
        [](QObject* Target, QObject*) {
          if (auto* form = qobject_cast<THistogForm*>(Target)) form->RepeatLast();
        },
        this, 0);
    s->EndOperation();
  }
}

void THistogForm::RepeatLast() {
  TMainFormServices* s = MainFormServices();
  // The undo entry is made before the layer changes; if it is refused, nothing is touched.
  if (!s || !s->PushUndo(7, windowTitle().toStdString())) return;
  PreviewShown = false;
  // Reads the sliders, gamma and channel as they stand, without showing the dialog.
  BApercuClick();
}

void THistogForm::DialogShown() {
  QFont bold = LblIn->font();
  bold.setBold(true);
  LblIn->setFont(bold);
  // Every showing starts from neutral levels, whatever the last use left in the controls.
  ResetLevels();
  PreviewShown = false;
  ParamsChanged = false;
}

void THistogForm::hideEvent(QHideEvent* event) {
  TPipetteForm::hideEvent(event);
  // A spontaneous hide comes from the window system, such as minimising, and Suspended marks
  // another temporary one; neither ends the dialog, so the operation goes on.
  if (event->spontaneous() || Suspended) return;
  if (!Accepted) {
    // PreviewShown tells the cancel whether the layer may hold a result to take back.
    if (TMainFormServices* s = MainFormServices()) s->CancelOperation(PreviewShown);
  }
  PreviewShown = false;
}

bool THistogForm::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == SliderIn || Watched == SliderOut) {
    // A held key sends repeated releases; only the last, which is not an automatic repeat, starts
    // the work.
    const bool released = Event->type() == QEvent::MouseButtonRelease ||
                          (Event->type() == QEvent::KeyRelease && !static_cast<QKeyEvent*>(Event)->isAutoRepeat());
    // ParamsChanged spares a full pass over the layer when a thumb is clicked but not moved.
    if (released && ParamsChanged && isVisible()) BApercuClick();
    // The slider still needs the event for its own handling.
    return false;
  }
  return TPipetteForm::eventFilter(Watched, Event);
}
