// TMainForm: the Adjust menu's commands as tables, a row per item (direct
// rows with their recipe, dialog rows with their dialog), the automatic
// corrections, and the quick-adjust buttons of the filter tool bar, whose
// click in the opposite direction takes the previous quick step back.
#include <QAction>
#include <QMenu>
#include <QToolBar>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <vector>

#include "dialogs/adjust/ChgCoul2.h"
#include "dialogs/adjust/Histog.h"
#include "dialogs/adjust/Niv.h"
#include "dialogs/adjust/RVB.h"
#include "dialogs/adjust/Variante.h"
#include "dialogs/filters/FiltreReg.h"
#include "document/model/LayeredDocument.h"
#include "document/undo/Undo.h"
#include "document/view/MyGraphic.h"
#include "pixel/NoiseTextures.h"
#include "pixel/PixelFilters.h"
#include "platform/graphics/Bitmap.h"
#include "controls/MyMsgDlg.h"
#include "shell/AdjustRules.h"
#include "shell/FormOnce.h"
#include "shell/MainForm.h"
#include "shell/UiServices.h"

// ---- The automatic corrections' rules -------------------------------------------

TRect AutoSampleArea(const TRect& R) {
  const int w = R.Right - R.Left, h = R.Bottom - R.Top;
  if (w <= 0 || h <= 0) return TRect{R.Left, R.Top, R.Left, R.Top};
  const int dx = 3 * w / 4, dy = 3 * h / 4;
  // The rectangle shrunk by 3W div 4 crosses over; its corners in order.
  const int l = R.Left + dx, r = R.Right - dx, t = R.Top + dy, b = R.Bottom - dy;
  return TRect{std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b)};
}

bool AutoLevelGammas(const TBitmap& Layer, const TRect& Sample, double& Red, double& Green, double& Blue) {
  if (Sample.Right <= Sample.Left || Sample.Bottom <= Sample.Top) return false;
  // A channel without a byte in the range keeps 0; an average of such bytes
  // is never 0.
  uint8_t r = 0, g = 0, b = 0;
  AverageChannelsInRange24(Layer, Sample, 77, 177, r, g, b);
  if (r == 0 || g == 0 || b == 0) return false;
  Red = 133.0 / r;
  Green = 133.0 / g;
  Blue = 133.0 / b;
  return true;
}

bool AutoContrastPercents(const TBitmap& Layer, const TRect& Sample, int& DarkHalf, int& LightHalf) {
  int dark = 0, mid = 0, light = 0;
  CountToneZones24(Layer, Sample, 77, 177, dark, mid, light);
  const double total = double(dark) + mid + light;
  // An empty sample would divide by zero: nothing to correct.
  if (total <= 0) return false;
  const int pd = int(std::nearbyint(100.0 * dark / total));
  const int pm = int(std::nearbyint(100.0 * mid / total));
  const int pl = int(std::nearbyint(100.0 * light / total));
  DarkHalf = (pm - pd) / 2;
  LightHalf = (pm - pl) / 2;
  return true;
}

namespace {

// The work of a direct row on the layer within the operation rectangle.
// Prepare, when set, reads the layer before anything is pushed and answers
// the work to do, or null when there is nothing to do (no history step).
using TAdjustWork = std::function<void(TBitmap& Layer, const TRect& Rect)>;
using TPrepare = TAdjustWork (*)(const TBitmap& Layer, const TRect& Rect);

struct TAdjustDirectRow {
  const char* Item;
  const char* Button;
  bool Asks;
  TPrepare Prepare;
  void (*Recipe)(TBitmap& Layer, const TRect& Rect);
};

TAdjustWork PrepareAutoLevels(const TBitmap& Layer, const TRect& Rect) {
  double r, g, b;
  if (!AutoLevelGammas(Layer, AutoSampleArea(Rect), r, g, b)) return nullptr;
  return [r, g, b](TBitmap& L, const TRect& R) { ChannelGammaRect24(L, R, r, g, b); };
}

TAdjustWork PrepareAutoContrast(const TBitmap& Layer, const TRect& Rect) {
  int dark, light;
  if (!AutoContrastPercents(Layer, AutoSampleArea(Rect), dark, light)) return nullptr;
  return [dark, light](TBitmap& L, const TRect& R) {
    RangeContrastRect24(L, dark, 0, 127, 127, R);
    RangeContrastRect24(L, light, 128, 255, 128, R);
  };
}

const std::vector<TAdjustDirectRow>& AdjustDirectRows() {
  static const std::vector<TAdjustDirectRow> rows = {
      {"MenuReglageNivAuto", "BtnAutoNiv", true, PrepareAutoLevels, nullptr},
      {"MenuReglageCtrAuto", "BtnAutoCtr", true, PrepareAutoContrast, nullptr},
      {"MenuReglageTonsSombres", nullptr, false, nullptr,
       [](TBitmap& L, const TRect& R) { RangeContrastRect24(L, 33, 0, 100, 100, R); }},
      {"MenuReglageTonsClairs", nullptr, false, nullptr,
       [](TBitmap& L, const TRect& R) { RangeContrastRect24(L, 33, 150, 255, 150, R); }},
      {"MenuReglageTramage", nullptr, false, nullptr, [](TBitmap& L, const TRect& R) { DitherBlackWhite24(L, R); }},
      {"MenuReglageNegatif", nullptr, false, nullptr, [](TBitmap& L, const TRect& R) { InvertRect24(L, R); }},
  };
  return rows;
}

// A dialog row: the item (and its tool button) opens its dialog, created
// once, on an operation whose undo item (kind 7, the item's caption) is
// pushed first.
struct TAdjustDialogRow {
  const char* Item;
  const char* Button;
  bool Asks;
  QWidget* (*Open)();
  // Runs on the created dialog before anything is pushed; false: the
  // command ends there, with no undo item and no dialog.
  bool (*Ready)(TMainForm& Main, QWidget* Form) = nullptr;
  // The dialog pushes its undo item itself, when it applies: nothing is
  // pushed at opening.
  bool PushesOnApply = false;
};

// The histogram opens only on more than 100 pixels.
bool HistogramReady(TMainForm& Main, QWidget* Form) {
  const TBitmap* layer = Main.ActiveLayerBitmap();
  return layer && static_cast<THistogForm*>(Form)->BuildHistogram(*layer, Main.GetOperationRect());
}

template <class T, T** Ref>
QWidget* Open() {
  return FormOncePerWindow<T, Ref>();
}

const std::vector<TAdjustDialogRow>& AdjustDialogRows() {
  static const std::vector<TAdjustDialogRow> rows = {
      {"MenuReglageLC", nullptr, false, Open<TLumCtrForm, &LumCtrForm>},
      {"MenuReglageRVB", "BtnRGB", true, Open<TRVBForm, &RVBForm>},
      {"MenuReglageNiveaux", nullptr, false, Open<TNiveauxForm, &NiveauxForm>},
      {"MenuReglageHistog", "BtnHistog", true, Open<THistogForm, &HistogForm>, HistogramReady},
      {"MenuReglageTS", nullptr, false, Open<THueSatForm, &HueSatForm>},
      {"MenuReglageGamma", nullptr, false, Open<TGammaForm, &GammaForm>},
      {"MenuReglageInversionRVB", nullptr, false, Open<TSwapRGBForm, &SwapRGBForm>},
      {"MenuReglageRemplacer", nullptr, false, Open<TReplaceColorForm, &ReplaceColorForm>},
      {"MenuReglageRemplacer2", nullptr, false, Open<TChgCouleur2Form, &ChgCouleur2Form>},
      {"MenuReglageBichromie", nullptr, false, Open<TDuotoneForm, &DuotoneForm>},
      {"MenuReglagePosteriser", nullptr, false, Open<TPosterizeForm, &PosterizeForm>},
      {"MenuReglageVariante", "BtnVariante", true, Open<TVarianteForm, &VarianteForm>, nullptr, true},
      // The two colour rows of the Filter menu.
      {"MenuFiltreBruit", nullptr, false, Open<TNoizeForm, &NoizeForm>},
      {"MenuFiltreFiltre", nullptr, false, Open<TColoredLayerForm, &ColoredLayerForm>},
  };
  return rows;
}

// The dialog buttons and their items; a button whose dialog is still to
// come stays on the bar, disabled.
constexpr const char* DialogButtons[][2] = {
    {"BtnRGB", "MenuReglageRVB"}, {"BtnHistog", "MenuReglageHistog"}, {"BtnVariante", "MenuReglageVariante"}};

template <class TRow>
const TRow* FindRow(const std::vector<TRow>& Rows, const QObject* Sender) {
  if (!Sender) return nullptr;
  const QString name = Sender->objectName();
  for (const TRow& row : Rows)
    if (name == QLatin1String(row.Item) || (row.Button && name == QLatin1String(row.Button))) return &row;
  return nullptr;
}

// A caption's part before (Part 0) or after (Part 1) its "/", or the whole
// caption (Part 2), trimmed, "..." left out. Without "/" nothing comes before
// it and the whole caption after it.
std::string CaptionPart(const std::string& Caption, int Part) {
  const size_t slash = Caption.find('/');
  std::string s = Part == 2 ? Caption
                  : slash == std::string::npos ? (Part == 0 ? std::string() : Caption)
                  : Part == 0                  ? Caption.substr(0, slash)
                                               : Caption.substr(slash + 1);
  if (s.size() >= 3 && s.compare(s.size() - 3, 3, "...") == 0) s.resize(s.size() - 3);
  const size_t first = s.find_first_not_of(' ');
  if (first == std::string::npos) return std::string();
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

void SetHint(QAction* Button, const std::string& Hint) {
  const QString h = QString::fromStdString(Hint);
  Button->setText(h);
  Button->setToolTip(h);
  Button->setStatusTip(h);
}

}  // namespace

// ---- The menu rows --------------------------------------------------------------

void TMainForm::AdjustCommandClick(QObject* Sender) {
  const TAdjustDirectRow* row = FindRow(AdjustDirectRows(), Sender);
  if (!row || !HasActiveImage()) return;
  if (row->Asks && !CanRunCommand(Sender)) return;
  const QAction* item = findChild<QAction*>(QString::fromLatin1(row->Item));
  const std::string caption = MenuCaptionText(item);
  TAdjustWork work;
  if (row->Prepare) {
    // Read before anything is pushed: a correction with nothing to correct
    // leaves no history step and keeps Edit > Repeat as it was.
    const TBitmap* layer = ActiveLayerBitmap();
    if (!layer) return;
    TRect rect;
    if (!IntersectRect(rect, GetOperationRect(), TRect{0, 0, layer->Width(), layer->Height()})) return;
    work = row->Prepare(*layer, rect);
    if (!work) return;
  } else {
    work = row->Recipe;
  }
  RunDirectCommand(caption, 7, work, 1, 0, Sender, false, [this](QObject* S) { AdjustCommandClick(S); });
}

void TMainForm::AdjustDialogClick(QObject* Sender) {
  const TAdjustDialogRow* row = FindRow(AdjustDialogRows(), Sender);
  if (!row || !HasActiveImage()) return;
  if (row->Asks && !CanRunCommand(Sender)) return;
  const std::string caption = MenuCaptionText(findChild<QAction*>(QString::fromLatin1(row->Item)));
  try {
    QWidget* form = row->Open();
    if (row->Ready && !row->Ready(*this, form)) return;
    if (row->PushesOnApply) {
      RepaintDocumentsIfTranslucent();
      form->show();
      return;
    }
    if (!PushUndo(7, caption)) return;
    form->show();
  } catch (const std::exception& e) {
    CancelOperation(true);
    Ui().MessageBox(e.what(), MsgError, MsgBtnOk);
  }
}

// ---- The quick-adjust buttons ----------------------------------------------------

void TMainForm::BuildQuickAdjustHints() {
  if (!BtnLumMoins) return;
  const std::string lc = MenuItemCaption("MenuReglageLC"), ts = MenuItemCaption("MenuReglageTS");
  const std::string gamma = CaptionPart(MenuItemCaption("MenuReglageGamma"), 2);
  const std::pair<QAction*, std::string> hints[] = {
      {BtnLumMoins, CaptionPart(lc, 0) + " (-)"},  {BtnLumPlus, CaptionPart(lc, 0) + " (+)"},
      {BtnCtrMoins, CaptionPart(lc, 1) + " (-)"},  {BtnCtrPlus, CaptionPart(lc, 1) + " (+)"},
      {BtnColMoins, CaptionPart(ts, 1) + " (-)"},  {BtnColPlus, CaptionPart(ts, 1) + " (+)"},
      {BtnGamMoins, gamma + " (-)"},               {BtnGamPlus, gamma + " (+)"}};
  for (const auto& [button, hint] : hints) SetHint(button, hint);
}

bool TMainForm::IsOppositeQuickStep(QObject* Sender, const QAction* MinusButton, const QAction* PlusButton) const {
  if (!QuickStepMark || !HasActiveImage() || !MinusButton || !PlusButton) return false;
  const auto* item = dynamic_cast<const TUndoLayerItem*>(ActiveDocument().UndoList->Current());
  if (!item || item->LayerIndex != ActiveDocument().View->Document().CurrentLayerIndex) return false;
  if (Sender == MinusButton) return item->Caption == PlusButton->toolTip().toStdString();
  if (Sender == PlusButton) return item->Caption == MinusButton->toolTip().toStdString();
  return false;
}

void TMainForm::QuickAdjustStep(QObject* Sender, QAction* Minus, QAction* Plus,
                                const std::function<void(TBitmap& Layer, const TRect& Rect, bool Plus)>& Routine) {
  if (!HasActiveImage() || !CanRunCommand(Sender)) return;
  BeginProgress(std::string(), true);
  try {
    if (IsOppositeQuickStep(Sender, Minus, Plus)) {
      // The previous step is taken back exactly: its saved pixels return
      // and its item goes.
      TUndoList& list = *ActiveDocument().UndoList;
      list.DeleteRedoTail();
      operationItem_ = list.Current()->SeqNo();
      CancelOperation(true);
    } else if (auto* button = qobject_cast<QAction*>(Sender); button && PushUndo(7, button->toolTip().toStdString())) {
      TBitmap& layer = *ActiveLayerBitmap();
      TRect rect;
      if (IntersectRect(rect, GetOperationRect(), TRect{0, 0, layer.Width(), layer.Height()}))
        Routine(layer, rect, Sender == Plus);
      ClipToSelection(1);
      QuickStepMark = true;
    }
  } catch (const std::exception& e) {
    Ui().MessageBox(e.what(), MsgError, MsgBtnOk);
  }
  RepaintImage();
  EndOperation();
  EndProgress();
  UpdateCommands();
}

void TMainForm::BtnLumClick(QObject* Sender) {
  QuickAdjustStep(Sender, BtnLumMoins, BtnLumPlus,
                  [](TBitmap& L, const TRect& R, bool Plus) { BrightnessRect24(L, Plus ? 8 : -8, R); });
}

void TMainForm::BtnCtrClick(QObject* Sender) {
  QuickAdjustStep(Sender, BtnCtrMoins, BtnCtrPlus,
                  [](TBitmap& L, const TRect& R, bool Plus) { ContrastRect24(L, Plus ? 10 : -10, R); });
}

void TMainForm::BtnColClick(QObject* Sender) {
  QuickAdjustStep(Sender, BtnColMoins, BtnColPlus,
                  [](TBitmap& L, const TRect& R, bool Plus) { SaturationRect24(L, Plus ? 20 : -20, R); });
}

void TMainForm::BtnGamClick(QObject* Sender) {
  QuickAdjustStep(Sender, BtnGamMoins, BtnGamPlus,
                  [](TBitmap& L, const TRect& R, bool Plus) { GammaRect24(L, R, Plus ? 1.2 : 0.8); });
}

// ---- Wiring ------------------------------------------------------------------------

void TMainForm::BuildAdjustCommands() {
  for (const TAdjustDirectRow& row : AdjustDirectRows()) {
    QAction* item = findChild<QAction*>(QString::fromLatin1(row.Item));
    if (!item) continue;
    item->setProperty(CommandPendingProperty, false);
    connect(item, &QAction::triggered, this, [this, item] { AdjustCommandClick(item); });
  }
  for (const TAdjustDialogRow& row : AdjustDialogRows()) {
    QAction* item = findChild<QAction*>(QString::fromLatin1(row.Item));
    if (!item) continue;
    item->setProperty(CommandPendingProperty, false);
    connect(item, &QAction::triggered, this, [this, item] { AdjustDialogClick(item); });
  }

  // The buttons go in front of the filter buttons: the automatic
  // corrections | the four quick pairs | the three dialogs |.
  QAction* front = ToolBar3->actions().isEmpty() ? nullptr : ToolBar3->actions().first();
  const auto add = [this, front](const char* Name, const QString& Hint, auto Handler) {
    auto* b = new QAction(Hint, this);
    b->setObjectName(QString::fromLatin1(Name));
    SetHint(b, Hint.toStdString());
    connect(b, &QAction::triggered, this, [this, b, Handler] { (this->*Handler)(b); });
    ToolBar3->insertAction(front, b);
    return b;
  };
  const auto itemHint = [this](const char* Item) {
    std::string caption = MenuItemCaption(Item);
    if (caption.size() >= 3 && caption.compare(caption.size() - 3, 3, "...") == 0) caption.resize(caption.size() - 3);
    return QString::fromStdString(caption);
  };
  BtnAutoNiv = add("BtnAutoNiv", itemHint("MenuReglageNivAuto"), &TMainForm::AdjustCommandClick);
  BtnAutoCtr = add("BtnAutoCtr", itemHint("MenuReglageCtrAuto"), &TMainForm::AdjustCommandClick);
  ToolBar3->insertSeparator(front);
  BtnLumMoins = add("BtnLumMoins", QString(), &TMainForm::BtnLumClick);
  BtnLumPlus = add("BtnLumPlus", QString(), &TMainForm::BtnLumClick);
  BtnCtrMoins = add("BtnCtrMoins", QString(), &TMainForm::BtnCtrClick);
  BtnCtrPlus = add("BtnCtrPlus", QString(), &TMainForm::BtnCtrClick);
  BtnColMoins = add("BtnColMoins", QString(), &TMainForm::BtnColClick);
  BtnColPlus = add("BtnColPlus", QString(), &TMainForm::BtnColClick);
  BtnGamMoins = add("BtnGamMoins", QString(), &TMainForm::BtnGamClick);
  BtnGamPlus = add("BtnGamPlus", QString(), &TMainForm::BtnGamClick);
  BuildQuickAdjustHints();
  ToolBar3->insertSeparator(front);
  QAction** dialogButtons[] = {&BtnRGB, &BtnHistog, &BtnVariante};
  for (int i = 0; i < 3; ++i) {
    const char* name = DialogButtons[i][0];
    const char* itemName = DialogButtons[i][1];
    QAction* b = add(name, itemHint(itemName), &TMainForm::AdjustDialogClick);
    // Its dialog comes with the dialog's own command; until then it waits.
    const QAction* item = findChild<QAction*>(QString::fromLatin1(itemName));
    b->setProperty(CommandPendingProperty, !item || CommandPending(item));
    *dialogButtons[i] = b;
  }
  ToolBar3->insertSeparator(front);
}
