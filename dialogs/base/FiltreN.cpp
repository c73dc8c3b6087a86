/*
 * Carries a filter dialog from its controls to the layer. Derived dialogs build their controls
 * with the Add methods, which stack them downward, and supply a render closure or their own
 * ApplyFilter. A changed value sets ParamsChanged; Preview then checks the input and either hands
 * the closure to a worker or restores the layer and applies the work at once. PreviewShown tells
 * whether the layer may hold a result, which decides what must be restored. OK settles a running
 * job, closes and applies what is still outstanding, while any other real hide cancels the
 * operation.
 */
#include "dialogs/base/FiltreN.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <cmath>
#include <exception>

#include "controls/MainImages.h"
#include "controls/ColorEditor.h"
#include "controls/FormTexts.h"
#include "controls/MyBevel.h"
#include "controls/MyDirection.h"
#include "controls/MyMsgDlg.h"
#include "controls/Spin2.h"
#include "dialogs/base/PreviewRunner.h"
#include "pixel/MainFormServices.h"
#include "platform/core/Texts.h"
#include "platform/graphics/Bitmap.h"

namespace {

QString Q(const std::string& S) { return QString::fromStdString(S); }

// The placeholders of a format text in order ("d", "s", ".2f", ...); "%%"
// is no placeholder. False for a "%" that starts none we know.
bool Placeholders(const std::string& Text, std::vector<std::string>& Out) {
  Out.clear();
  for (size_t i = 0; i < Text.size(); ++i) {
    if (Text[i] != '%') continue;
    // A percent sign at the very end starts nothing, so the text is rejected.
    if (i + 1 >= Text.size()) return false;
    if (Text[i + 1] == '%') {
      ++i;
      continue;
    }
    size_t j = i + 1;
    while (j < Text.size() && (Text[j] == '.' || (Text[j] >= '0' && Text[j] <= '9'))) ++j;
    if (j >= Text.size()) return false;
    const char c = Text[j];
    if (c != 'd' && c != 's' && c != 'f') return false;
    // Digits and the point are kept with the letter: "%.2f" gives ".2f", which does not match a
    // plain "f". The closing "%%" of "%d%%" adds nothing.
    Out.push_back(Text.substr(i + 1, j - i));
    i = j;
  }
  return true;
}

// A trackbar's release, in every form the user makes it.
class TSliderReleaseFilter : public QObject {
 public:
  TSliderReleaseFilter(QObject* Parent, std::function<void()> Released)
      : QObject(Parent), released_(std::move(Released)) {}

 protected:
  bool eventFilter(QObject*, QEvent* Event) override {
    switch (Event->type()) {
      case QEvent::MouseButtonRelease: released_(); break;
      case QEvent::KeyRelease:
        // While a key is held, the system's repeated releases are ignored, and only the real one
        // counts.
        if (!static_cast<QKeyEvent*>(Event)->isAutoRepeat()) released_();
        break;
      case QEvent::Wheel:
        // The step moves the slider first; the release follows it.
        QTimer::singleShot(0, this, [this] { released_(); });
        break;
      default: break;
    }
    // The events are observed, not consumed, so the slider still moves and repaints by itself.
    return false;
  }

 private:
  std::function<void()> released_;
};

// The base's ApplyFilter as a plain function, taken while the first dialog
// is built (its dynamic type is then the base), to tell a dialog that
// overrides ApplyFilter from one whose work is its render closure alone.
using TApplyFunction = void (*)(TFilterNForm*);
TApplyFunction BaseApplyFilter = nullptr;

#if defined(__GNUC__) && !defined(__clang__)
#define BRW_BOUND_MEMBER_FUNCTIONS 1
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpmf-conversions"
// Converting a bound member function to a plain pointer is a GCC extension. It resolves the
// virtual call for this object, so two dialogs with the same ApplyFilter give the same address.
TApplyFunction ApplyFilterOf(TFilterNForm* Form) { return (TApplyFunction)(Form->*(&TFilterNForm::ApplyFilter)); }
#pragma GCC diagnostic pop
#endif

}  // namespace

// A translated text is used only if its placeholders match the built-in text's in kind and order.
// "Level %s" against "Niveau %d" falls back to the built-in one, so the integer is not formatted
// as a string.
std::string FormatLabel(const std::string& Format, int Value, const std::string& Builtin) {
  std::vector<std::string> mine, builtin;
  const bool same = Placeholders(Format, mine) && Placeholders(Builtin, builtin) && mine == builtin;
  return FormatText(same ? Format : Builtin, Value);
}

// A value above 0 replaces the screen's resolution; at 0 the main form's services are asked, and
// 96 stands in without them.
double TFilterNForm::DpiForTesting = 0;
// When set, it receives the warnings in place of the message box.
std::function<void(const std::string& Text)> TFilterNForm::WarningHook;

TFilterNForm::TFilterNForm(QWidget* Owner) : TPipetteForm(Owner) {
  setObjectName(QStringLiteral("FilterNForm"));
  setWindowTitle(QStringLiteral("Filtre"));
  resize(298, 152);
  LblN = new QLabel(QStringLiteral("Format"), this);
  LblN->setObjectName(QStringLiteral("LblN"));
  LblN->setTextFormat(Qt::PlainText);
  LblN->move(16, 16);
  TBN = new QSlider(Qt::Horizontal, this);
  TBN->setObjectName(QStringLiteral("TBN"));
  TBN->setGeometry(10, 32, 279, 25);
  TBN->setRange(1, 100);
  // Set before the signal is connected, so building the dialog does not go through TBNChange.
  TBN->setValue(20);
  TBN->setPageStep(5);
  TBN->setTickInterval(5);
  TBN->setTickPosition(QSlider::TicksBelow);
  connect(TBN, &QSlider::valueChanged, this, [this] { TBNChange(); });
  CBRealTime = new QCheckBox(QString::fromUtf8("Aperçu direct"), this);
  CBRealTime->setObjectName(QStringLiteral("CBRealTime"));
  CBRealTime->setGeometry(16, 64, 113, 17);
  connect(CBRealTime, &QCheckBox::toggled, this, [this] { CBRealTimeClick(); });
  BApercu = new QPushButton(QString::fromUtf8("Aperçu"), this);
  BApercu->setObjectName(QStringLiteral("BApercu"));
  BApercu->setGeometry(16, 112, 75, 25);
  BApercu->setAutoDefault(false);
  connect(BApercu, &QPushButton::clicked, this, [this] { BApercuClick(); });
  BOk = new QPushButton(QStringLiteral("Ok"), this);
  BOk->setObjectName(QStringLiteral("BOk"));
  BOk->setGeometry(128, 112, 75, 25);
  connect(BOk, &QPushButton::clicked, this, [this] { BOkClick(); });
  BAnnuler = new QPushButton(QStringLiteral("Annuler"), this);
  BAnnuler->setObjectName(QStringLiteral("BAnnuler"));
  BAnnuler->setGeometry(208, 112, 75, 25);
  BAnnuler->setAutoDefault(false);

  ApplyFormTexts({FormCaption(BOk, GetTrBtnOk), FormCaption(BAnnuler, GetTrBtnCancel),
                  FormCaption(BApercu, GetTrBtnPreview), FormCaption(CBRealTime, GetTrLblDirectPreview)});
  Repeatable = true;
  RepeatUndoKind = 7;
  LabelFormat = LabelBuiltin = "%d";
  LblN->setText(Q(SliderLabel(TBN->value())));
  LblN->adjustSize();
  CBRealTime->resize(200, CBRealTime->height());
  // Guarded pointers: a slider deleted by RemoveSlider turns null here and drops out of the tab
  // order.
  tabChain_ = {QPointer<QWidget>(TBN)};
  LayoutControls();
  WatchSliderRelease(TBN);
  const double dpi =
      DpiForTesting > 0 ? DpiForTesting : (MainFormServices() ? MainFormServices()->ScreenPixelsPerInch() : 96.0);
  DpiFactor = dpi / 96.0;
  // Gives the slider the same margin on both sides: 298 wide with x at 10 leaves 278.
  TBN->resize(width() - 2 * TBN->x(), TBN->height());
  OkButton = BOk;
  CancelButton = BAnnuler;
  RebuildTabOrder();
#ifdef BRW_BOUND_MEMBER_FUNCTIONS
  // At this point the object is still a TFilterNForm, even when a derived dialog is being built,
  // so the lookup finds the base's function.
  if (!BaseApplyFilter) BaseApplyFilter = ApplyFilterOf(this);
#endif
}

// ---- Construction aids --------------------------------------------------------

int TFilterNForm::Scale(int N) const {
  if (DpiFactor <= 1) return N;
  // Halves go to the even number in the default rounding mode: at 120 dpi the factor is 1.25, so
  // 81 becomes 101 and 2 becomes 2, from 2.5. Below 96 dpi nothing shrinks.
  return int(std::nearbyint(N * DpiFactor));
}

void TFilterNForm::CaptionFromMenu(const std::string& MenuItem) {
  // Without services or a menu text the title set before stays.
  if (TMainFormServices* s = MainFormServices()) {
    const std::string caption = s->MenuItemCaption(MenuItem);
    if (!caption.empty()) setWindowTitle(Q(caption));
  }
}

std::string TFilterNForm::SliderLabel(int Position) const { return FormatLabel(LabelFormat, Position, LabelBuiltin); }

void TFilterNForm::SetupSlider(int Min, int Max, int Frequency, int PageSize, int Position, const std::string& Format,
                               const std::string& Builtin) {
  if (!TBN) return;
  {
    // A new range can move the value, which would run TBNChange with the old format and mark the
    // values changed. The label is written once, after range and format are both in place.
    QSignalBlocker block(TBN);
    TBN->setRange(Min, Max);
    TBN->setTickInterval(Frequency);
    TBN->setPageStep(PageSize);
    TBN->setValue(Position);
  }
  if (!Format.empty()) {
    LabelFormat = Format;
    // Without a separate built-in text the format serves as its own reference.
    LabelBuiltin = Builtin.empty() ? Format : Builtin;
  }
  LblN->setText(Q(SliderLabel(TBN->value())));
  LblN->adjustSize();
}

void TFilterNForm::RemoveSlider() {
  delete LblN;
  delete TBN;
  // The null pointers are what AddTrackBar, SetupSlider, TBNChange and Level test for. Call this
  // before AddTrackBar if the new trackbars should take their position from the preview button
  // instead of the slider.
  LblN = nullptr;
  TBN = nullptr;
}

void TFilterNForm::HidePreviewControls() {
  BApercu->hide();
  CBRealTime->hide();
  // From now on a slider release previews by itself, since the user has no button or check box to
  // ask with.
  PreviewControlsHidden = true;
  LayoutControls();
}

int TFilterNForm::LowestBottom(const QWidget* Except) const {
  int bottom = 0;
  for (QObject* o : children()) {
    auto* w = qobject_cast<QWidget*>(o);
    // The push buttons and the check box are left out because LayoutControls places them below
    // this value; counting them would push the row further down on each call. The control being
    // placed is left out because its own default position means nothing yet.
    if (!w || w->isWindow() || w == Except || w == CBRealTime || qobject_cast<QPushButton*>(w)) continue;
    bottom = std::max(bottom, w->y() + w->height());
  }
  return bottom;
}

void TFilterNForm::TakeTabOrder(QWidget* Control) {
  ++TabCounter;
  // The order of the Add calls is therefore the tab order.
  tabChain_.emplace_back(Control);
  RebuildTabOrder();
}

void TFilterNForm::RebuildTabOrder() {
  std::vector<QWidget*> chain;
  for (const QPointer<QWidget>& w : tabChain_)
    if (w) chain.push_back(w);
  chain.push_back(CBRealTime);
  chain.push_back(BApercu);
  for (QPushButton* b : addedButtons_) chain.push_back(b);
  chain.push_back(BOk);
  chain.push_back(BAnnuler);
  // setTabOrder links just two widgets, so the chain is joined pair by pair, and rebuilt whole
  // when a control or button is added.
  for (size_t i = 1; i < chain.size(); ++i) setTabOrder(chain[i - 1], chain[i]);
}

void TFilterNForm::NameControl(QWidget* Control, const char* Prefix) {
  // One counter serves all kinds of control, so a number depends on the named controls created
  // before it; inserting one renames those that follow.
  ++NameCounter;
  Control->setObjectName(QString::fromLatin1(Prefix) + QString::number(NameCounter));
}

// ---- Builders ------------------------------------------------------------------

namespace {
template <class T>
T* Placed(TFilterNForm* Form, T* Control, int Gap, int Width, int Height) {
  // The gap is measured from the lowest control so far, and the control itself is excluded from
  // that search.
  Control->setGeometry(Form->BApercu->x(), Form->LowestBottom(Control) + Form->Scale(Gap), Width, Height);
  Control->show();
  return Control;
}
}  // namespace

QLabel* TFilterNForm::AddLabel(const std::string& Caption, int Gap) {
  auto* l = new QLabel(Q(Caption), this);
  l->setTextFormat(Qt::PlainText);
  l->adjustSize();
  return Placed(this, l, Gap, l->width(), l->height());
}

QCheckBox* TFilterNForm::AddCheckBox(const std::string& Caption, bool Checked, int Gap) {
  auto* c = new QCheckBox(Q(Caption), this);
  NameControl(c, "CheckBox");
  // Set before the signal is connected, so the starting state does not count as a change.
  c->setChecked(Checked);
  Placed(this, c, Gap, 150, 17);
  connect(c, &QCheckBox::toggled, this, [this] { ControlChanged(); });
  TakeTabOrder(c);
  return c;
}

QRadioButton* TFilterNForm::AddRadioButton(const std::string& Caption, bool Checked, int Gap) {
  auto* r = new QRadioButton(Q(Caption), this);
  NameControl(r, "RadioButton");
  r->setChecked(Checked);
  Placed(this, r, Gap, 150, 17);
  // Only the button that becomes checked counts: one change per choice.
  connect(r, &QRadioButton::toggled, this, [this](bool On) {
    if (On) ControlChanged();
  });
  TakeTabOrder(r);
  return r;
}

// The new trackbar reports its releases but not its value changes. Unless the caller links a label
// with LinkTrackBarLabel or connects valueChanged, a release finds ParamsChanged unset and a shown
// preview is not renewed.
QSlider* TFilterNForm::AddTrackBar(int Min, int Max, int Gap, int Position, int PageSize, int Frequency) {
  auto* t = new QSlider(Qt::Horizontal, this);
  NameControl(t, "TrackBar");
  const int x = TBN ? TBN->x() : BApercu->x();
  const int w = TBN ? TBN->width() : width() - 2 * x;
  const int h = TBN ? TBN->height() : 25;
  t->setGeometry(x, LowestBottom(t) + Scale(Gap), w, h);
  t->setTickPosition(QSlider::TicksBelow);
  t->setRange(Min, Max);
  t->setTickInterval(Frequency);
  t->setPageStep(PageSize);
  t->setValue(Position);
  t->show();
  WatchSliderRelease(t);
  TakeTabOrder(t);
  return t;
}

TColorEdit* TFilterNForm::AddColorEdit(TColor Color, int Gap) {
  auto* e = new TColorEdit(this);
  NameControl(e, "ColorEdit");
  Placed(this, e, Gap, Scale(81), 21);
  e->SetColor(Color);
  connect(e, &TColorEdit::OnChange, this, [this] { ControlChanged(); });
  // The colour edit added last receives the picked colours; having one also makes showEvent choose
  // the placement mode for picking.
  HasPickColorEdit = true;
  PickColorEdit = e;
  TakeTabOrder(e);
  return e;
}

TSpinEdit2* TFilterNForm::AddSpinEdit(int Min, int Max, int Value, int Gap) {
  auto* s = new TSpinEdit2(this);
  NameControl(s, "SpinEdit");
  Placed(this, s, Gap, Scale(81), 21);
  s->SetMinValue(Min);
  s->SetMaxValue(Max);
  s->SetValue(Value);
  // Room for the digits of Max, plus a minus sign when Min is negative: -100 to 100 allows 4
  // characters, 0 to 255 allows 3.
  s->setMaxLength(int(std::to_string(std::abs(Max)).size()) + (Min < 0 ? 1 : 0));
  connect(s, &TSpinEdit2::OnChange, this, [this] { ControlChanged(); });
  TakeTabOrder(s);
  return s;
}

QComboBox* TFilterNForm::AddComboBox(int Gap) {
  auto* c = new QComboBox(this);
  NameControl(c, "ComboBox");
  Placed(this, c, Gap, Scale(107), 21);
  connect(c, &QComboBox::currentIndexChanged, this, [this] { ControlChanged(); });
  // currentIndexChanged also fires when code fills or sets the box; activated comes from the user
  // alone, so only a real choice moves the focus to OK.
  connect(c, &QComboBox::activated, this, [this] { FocusOk(); });
  TakeTabOrder(c);
  return c;
}

TRadioGroup* TFilterNForm::AddRadioGroup(const std::string& Caption, int Gap) {
  auto* g = new TRadioGroup(this);
  NameControl(g, "RadioGroup");
  std::string title = " " + Caption + " ";
  // Position 0 is the added space, so the caption's first letter is at 1. Only a to z are raised;
  // the bytes of an accented letter stay as they are.
  if (title.size() > 1 && title[1] >= 'a' && title[1] <= 'z') title[1] = char(title[1] - 'a' + 'A');
  g->setTitle(Q(title));
  Placed(this, g, Gap, width() - 2 * BApercu->x(), Scale(65));
  connect(g, &TRadioGroup::OnClick, this, [this] { ControlChanged(); });
  TakeTabOrder(g);
  return g;
}

TMyBevel* TFilterNForm::AddBevel(int Gap) {
  auto* b = new TMyBevel(this);
  b->setGeometry(BApercu->x(), LowestBottom(nullptr) + Scale(Gap), width() - 2 * BApercu->x(), 2);
  b->show();
  return b;
}

QToolButton* TFilterNForm::AddPipetteButton(TColorEdit* Edit, bool Down) {
  auto* b = new QToolButton(this);
  b->setAutoRaise(true);
  b->setCheckable(true);
  // Qt keeps one button checked among the auto-exclusive ones of a parent, so pressing one pipette
  // releases the other.
  b->setAutoExclusive(true);
  b->setChecked(Down);
  b->setText(QStringLiteral("⌖"));
  SetPipetteGlyph(b);
  b->setGeometry(Edit->x() + Edit->width() + 1, Edit->y(), 23, Edit->height());
  b->show();
  return b;
}

TDirectionEdit* TFilterNForm::AddDirectionEdit(int Direction, int Gap) {
  auto* d = new TDirectionEdit(this);
  NameControl(d, "DirectionEdit");
  Placed(this, d, Gap, Scale(49), Scale(49));
  d->SetItemCount(8);
  d->SetItemRadius(Scale(6));
  // With red in the low byte this is red 255, green 153, blue 0, an orange.
  d->SetActiveColor(TColor(0x0099FF));
  d->SetDirection(Direction);
  connect(d, &TDirectionEdit::OnChange, this, [this] { ControlChanged(); });
  TakeTabOrder(d);
  return d;
}

QPushButton* TFilterNForm::AddButton(const std::string& Caption) {
  auto* b = new QPushButton(Q(Caption), this);
  b->setAutoDefault(false);
  // The button takes the preview button's place, which suits dialogs that hide that one; otherwise
  // the caller has to move it. LayoutControls later changes only its height in the dialog, not its
  // column.
  b->setGeometry(BApercu->geometry());
  b->show();
  addedButtons_.push_back(b);
  RebuildTabOrder();
  return b;
}

QPushButton* TFilterNForm::AddResetButton() {
  QPushButton* b = AddButton(GetTrBtnReset);
  b->resize(88, b->height());
  connect(b, &QPushButton::clicked, this, [this] { ResetClick(); });
  return b;
}

// Call it again after adding controls or buttons. With a margin of 16 and the lowest control
// ending at 57, a shown check box goes to 81 and ends at 98, the buttons go to 106 and the dialog
// is 147 high. With the box hidden the buttons go to 81 and the height is 122.
void TFilterNForm::LayoutControls() {
  const int m = BApercu->x();
  int b = LowestBottom(nullptr);
  if (!CBRealTime->isHidden()) {
    CBRealTime->move(CBRealTime->x(), b + (3 * m) / 2);
    b = CBRealTime->y() + CBRealTime->height();
  } else {
    b += m;
  }
  const int top = b + m / 2;
  BApercu->move(BApercu->x(), top);
  BOk->move(BOk->x(), top);
  BAnnuler->move(BAnnuler->x(), top);
  for (QPushButton* added : addedButtons_) added->move(added->x(), top);
  setFixedSize(width(), top + BApercu->height() + m);
}

void TFilterNForm::WatchSliderRelease(QSlider* Slider) {
  // The filter is a child of the slider and is deleted with it.
  Slider->installEventFilter(new TSliderReleaseFilter(Slider, [this] { SliderReleased(); }));
}

// ---- Handlers -------------------------------------------------------------------

void TFilterNForm::TBNChange() {
  if (LblN) {
    LblN->setText(Q(SliderLabel(TBN->value())));
    LblN->adjustSize();
  }
  // Only marks the change; the preview waits for the slider's release or the button.
  ParamsChanged = true;
}

void TFilterNForm::SliderReleased() {
  // Releases while the dialog is hidden do not touch the layer.
  if (!isVisible()) return;
  if (PreviewControlsHidden || CBRealTime->isChecked()) BApercuClick();
}

void TFilterNForm::ParamChanged(bool PreviewNow) {
  ParamsChanged = true;
  // The change is recorded in any case, but no preview starts while the dialog is being filled,
  // for a caller that asks for none, or when it is not visible.
  if (InShow || !PreviewNow || !isVisible()) return;
  if (PreviewControlsHidden || CBRealTime->isChecked()) BApercuClick();
}

void TFilterNForm::FocusOk() { BOk->setFocus(); }

void TFilterNForm::ColorPicked(TColor Color) {
  if (HasPickColorEdit && PickColorEdit) PickColorEdit->SetColor(Color);
}

void TFilterNForm::FilterStoredControl(QWidget* Control, bool& Store) {
  // A check box the user cannot see is kept out of the stored settings.
  if (Control == CBRealTime && PreviewControlsHidden) Store = false;
}

void TFilterNForm::Warn(const std::string& Text) {
  if (WarningHook)
    WarningHook(Text);
  else
    ShowMessageBox(Text, MsgWarning, MsgBtnOk);
}

void TFilterNForm::ApplyFilter() {
  TMainFormServices* s = MainFormServices();
  const TFilterRender render = MakeRender();
  if (!s || !render) return;
  TBitmap* layer = s->ActiveLayerBitmap();
  // The closure reads the image as it was before the operation and writes to the layer, so a
  // filter looking at neighbouring pixels need not see its own results.
  const TBitmap* before = s->OperationImage();
  if (!layer || !before || before->Empty()) return;
  TRect r = s->GetOperationRect();
  // The rectangle is cut to the layer: -5 to 40 on a layer 30 wide becomes 0 to 30. If nothing is
  // left, the closure is not called.
  r.Left = std::max(r.Left, 0);
  r.Top = std::max(r.Top, 0);
  r.Right = std::min(r.Right, layer->Width());
  r.Bottom = std::min(r.Bottom, layer->Height());
  if (r.Right <= r.Left || r.Bottom <= r.Top) return;
  render(*layer, *before, r);
}

bool TFilterNForm::BApercuClick() { return Preview(true); }

bool TFilterNForm::PreviewNow() { return Preview(false); }

bool TFilterNForm::PreviewPending() const { return runner_ && runner_->Pending(); }

bool TFilterNForm::AppliesThroughBase() {
#ifdef BRW_BOUND_MEMBER_FUNCTIONS
  // The worker receives only the render closure, so a dialog with its own ApplyFilter would lose
  // that work there. Where the comparison is unavailable the answer is false and previews run on
  // the calling thread.
  return BaseApplyFilter && ApplyFilterOf(this) == BaseApplyFilter;
#else
  return false;
#endif
}

bool TFilterNForm::StartWorkerPreview() {
  // False tells Preview to do the work itself; nothing has been requested in that case.
  if (PreviewOnUiThread() || !AppliesThroughBase()) return false;
  // The controls are read here, before the work is handed over; the closure carries their values.
  TFilterRender render = MakeRender();
  if (!render) return false;
  if (!runner_) {
    runner_ = new TPreviewRunner(this);
    runner_->OnDelivered = [this] {
      // ParamsChanged was cleared when the request left; a change since
      // has set it again.
      PreviewShown = true;
      if (TMainFormServices* s = MainFormServices()) s->RepaintImage();
    };
    runner_->OnFailed = [this](const std::string& Message) {
      // Marks the values as not applied, so that asking for the same preview again does not return
      // early.
      ParamsChanged = true;
      if (TMainFormServices* s = MainFormServices()) s->ShowErrorMessage(Message);
    };
  }
  if (!runner_->Request(std::move(render), 1, true)) return false;
  // Cleared when the request leaves, not when the result arrives, so that a change made during the
  // computation still shows as a change.
  ParamsChanged = false;
  return true;
}

void TFilterNForm::DropWorkerPreview() {
  // A job stopped before its result went in leaves these values unapplied, hence the flag.
  if (runner_ && runner_->Cancel()) ParamsChanged = true;
}

void TFilterNForm::SettleWorkerPreview() {
  if (runner_ && runner_->Settle()) ParamsChanged = true;
}

// True means the layer shows the current values or a worker is computing them. With MayUseWorker
// false the work is finished on return, which OK and repeating rely on.
bool TFilterNForm::Preview(bool MayUseWorker) {
  // Here and now: a finished result of these values goes in, a job still
  // computing stops (its values then count as changed).
  if (!MayUseWorker) SettleWorkerPreview();
  if (PreviewShown && !ParamsChanged) return true;
  // These values are already computing.
  if (MayUseWorker && !ParamsChanged && PreviewPending()) return true;
  if (HasEmptySpinEdit()) {
    // With direct preview on, a spin edit may be empty simply because the user is typing, so no
    // message interrupts.
    if (!CBRealTime->isChecked()) Warn(GetTrDldGlb1);
    return false;
  }
  if (!CheckParams()) return false;
  if (MayUseWorker && StartWorkerPreview()) return true;
  // A pending job must not deliver its older result over the work done below.
  DropWorkerPreview();
  if (runner_) runner_->LayerChangedElsewhere();
  TMainFormServices* s = MainFormServices();
  if (!s) return false;
  s->BeginProgress(std::string(), true);
  bool done = false;
  try {
    // The filter works on the layer itself, so an earlier result is taken out first; otherwise two
    // previews would add up.
    if (PreviewShown) s->RestorePreview();
    // From here the layer may hold part of a result: a cancel must put it
    // back even when the work fails half-way.
    PreviewShown = true;
    // Set before the call so that an ApplyFilter which handles the selection itself can switch the
    // clipping off.
    ConfineAfterApply = true;
    ApplyFilter();
    if (ConfineAfterApply) s->ClipToSelection(1);
    s->RepaintImage();
    ParamsChanged = false;
    done = true;
  } catch (const std::exception& e) {
    // The flag stays set after a failure: the next preview tries again, and BOkClick registers no
    // repeat.
    ParamsChanged = true;
    s->RepaintImage();
    s->EndProgress();
    s->ShowErrorMessage(e.what());
    return false;
  } catch (...) {
    ParamsChanged = true;
    s->RepaintImage();
    s->EndProgress();
    s->ShowErrorMessage("Erreur inattendue pendant l'opération !");
    return false;
  }
  s->EndProgress();
  return done;
}

void TFilterNForm::CBRealTimeClick() {
  if (InShow) return;
  const bool on = CBRealTime->isChecked();
  // With direct preview on, the button has nothing left to do.
  BApercu->setEnabled(!on);
  if (!isVisible()) return;
  if (on) {
    if (ParamsChanged) BApercuClick();
    return;
  }
  DropWorkerPreview();
  // Switching direct preview off brings the untouched layer back and marks the values as still to
  // be applied.
  if (PreviewShown) {
    ParamsChanged = true;
    PreviewShown = false;
    if (runner_) runner_->LayerChangedElsewhere();
    if (TMainFormServices* s = MainFormServices()) {
      s->RestorePreview();
      s->RepaintImage();
    }
  }
}

void TFilterNForm::BOkClick() {
  TMainFormServices* s = MainFormServices();
  // A finished preview of these values stands; one still computing stops
  // and the work runs here.
  SettleWorkerPreview();
  if (HasEmptySpinEdit()) {
    Warn(GetTrDldGlb1);
    return;
  }
  if (!HasEffect()) {
    // close() without acceptance makes hideEvent cancel the operation. With PreviewShown set, that
    // cancel is told that the layer may hold a result, although the last change was not previewed.
    if (ParamsChanged) PreviewShown = true;
    close();
    return;
  }
  // Checked before the dialog closes as accepted: a refusal keeps it open
  // with the layer as it shows, instead of closing on a stale result.
  if (ParamsChanged && !CheckParams()) return;
  CloseAccepted();
  // Runs for values not yet on the layer; an up-to-date preview is kept as the final result.
  if (ParamsChanged) PreviewNow();
  if (!s) return;
  // If the work failed or was refused, ParamsChanged is still set and the repeat entry is cleared
  // instead.
  if (Repeatable && !ParamsChanged)
    s->SetRepeatLast(
        windowTitle().toStdString(), this,
        [](QObject* Target, QObject*) {
          if (auto* form = qobject_cast<TFilterNForm*>(Target)) form->RepeatLast();
        },
        this, RepeatCondition);
  else
    s->ClearRepeatLast();
  s->EndOperation();
}

void TFilterNForm::ResetClick() {
  TMainFormServices* s = MainFormServices();
  DropWorkerPreview();
  if (PreviewShown && s) {
    if (runner_) runner_->LayerChangedElsewhere();
    s->RestorePreview();
    s->RepaintImage();
    PreviewShown = false;
  }
  ParamsChanged = true;
  // Keeps the controls' change handlers from starting previews one by one while the values go
  // back.
  InShow = true;
  ResetParams();
  InShow = false;
  // ResetParams decides: a dialog whose starting values do nothing clears the flag, and the
  // restored layer stays as it is.
  if (ParamsChanged) BApercuClick();
}

void TFilterNForm::RepeatLast() {
  TMainFormServices* s = MainFormServices();
  if (!s) return;
  // Checked before the undo item: a refused repeat leaves no step that
  // changed nothing.
  if (HasEmptySpinEdit()) {
    Warn(GetTrDldGlb1);
    return;
  }
  if (!CheckParams()) return;
  DropWorkerPreview();
  if (!s->PushUndo(RepeatUndoKind, windowTitle().toStdString())) return;
  // Repeating builds on the layer as it is now. Left true, this flag would make Preview restore
  // the layer first and so take the earlier result away.
  PreviewShown = false;
  ParamsChanged = true;
  if (runner_) runner_->LayerChangedElsewhere();
  PreviewNow();
}

void TFilterNForm::showEvent(QShowEvent* event) {
  // A dialog coming back from minimising or suspension keeps its preview and its values; only a
  // real opening starts afresh.
  const bool own = !event->spontaneous() && !Suspended;
  if (own) {
    PlacementMode = HasPickColorEdit ? dpPicksColors : dpOwnsImage;
    PreviewShown = false;
    {
      // Blocked so that unticking the box does not run CBRealTimeClick, which could restore a
      // preview.
      QSignalBlocker block(CBRealTime);
      CBRealTime->setChecked(false);
    }
    ParamsChanged = true;
  }
  TPipetteForm::showEvent(event);
  if (!own) return;
  // Brought in line with the box here, because CBRealTimeClick leaves the button alone while
  // InShow is set.
  BApercu->setEnabled(!CBRealTime->isChecked());
  if (ParamsChanged && (PreviewControlsHidden || CBRealTime->isChecked())) {
    BApercuClick();
    if (TMainFormServices* s = MainFormServices()) s->UpdateActiveImageView();
  }
}

void TFilterNForm::hideEvent(QHideEvent* event) {
  TPipetteForm::hideEvent(event);
  // Minimised with the main window: the operation goes on.
  if (event->spontaneous() || Suspended) return;
  // A result that comes after the dialog went belongs nowhere.
  if (runner_ && runner_->EndShowing()) ParamsChanged = true;
  if (!Accepted) {
    // PreviewShown is passed on before it is cleared, as it tells whether the layer has been
    // altered.
    if (TMainFormServices* s = MainFormServices()) s->CancelOperation(PreviewShown);
    PreviewShown = false;
  }
}

void TFilterNForm::Setup(const char* Name, const char* MenuItem, int Min, int Max, int Position, int Page,
                         const std::string& Format, const std::string& Builtin) {
  setObjectName(QString::fromLatin1(Name));
  CaptionFromMenu(MenuItem);
  // The page size also serves as the tick interval.
  SetupSlider(Min, Max, Page, Page, Position, Format, Builtin);
}

std::string TFilterNForm::ItemText(const char* MenuItem) {
  TMainFormServices* s = MainFormServices();
  std::string text = s ? s->MenuItemCaption(MenuItem) : std::string();
  // A menu text such as "Blur ..." comes back as "Blur": the dots go first, then the spaces before
  // them.
  if (text.size() >= 3 && text.compare(text.size() - 3, 3, "...") == 0) text.resize(text.size() - 3);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

int TFilterNForm::Level() const { return TBN ? TBN->value() : 0; }

void TFilterNForm::LinkTrackBarLabel(QSlider* TrackBar, QLabel* Label, const std::string& Format,
                                     const std::string& Builtin) {
  // The texts are captured by copy, so the label keeps the format it was linked with. It is shown
  // once right away, as the trackbar already has its position.
  const auto show = [TrackBar, Label, Format, Builtin] {
    Label->setText(Q(FormatLabel(Format, TrackBar->value(), Builtin)));
    Label->adjustSize();
  };
  show();
  connect(TrackBar, &QSlider::valueChanged, this, [this, show] {
    show();
    // Marks the change without a preview, which would otherwise run at each step of a drag; the
    // release asks for it.
    ParamChanged(false);
  });
}
