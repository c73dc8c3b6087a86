// TMainForm: the Selection menu's commands on the active document's
// selection, the shape of new and current selections, and the selection
// shape files (.zrs) loaded and saved.
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QPointer>
#include <QToolBar>
#include <QToolTip>

#include <algorithm>
#include <exception>

#include "controls/DlgEx.h"
#include "controls/MyMsgDlg.h"
#include "dialogs/selection/OptSel.h"
#include "dialogs/selection/SelFrange.h"
#include "dialogs/selection/SelParams.h"
#include "document/layerops/LayerOps.h"
#include "document/layerops/Past.h"
#include "document/model/LayeredDocument.h"
#include "document/selection/SelMask.h"
#include "document/selection/SelectionControl.h"
#include "document/tools/Outils.h"
#include "document/view/MyGraphic.h"
#include "document/window/ImgForm.h"
#include "formats/BmpOE2.h"
#include "pixel/GreyMask.h"
#include "pixel/Polygon24.h"
#include "pixel/RectUtils.h"
#include "platform/core/FoncUtils.h"
#include "platform/core/Numbers.h"
#include "platform/core/Texts.h"
#include "shell/AppRoutines.h"
#include "shell/MainForm.h"
#include "shell/SelectionRules.h"
#include "shell/UiServices.h"

namespace {

// Swallows the tool-tip requests of the tool windows while a drag on a
// document is under way, so no hint pops up over the work; installed on
// the application, since a tool tip goes to the child under the mouse.
class TToolHintBlocker : public QObject {
 public:
  explicit TToolHintBlocker(QObject* Parent) : QObject(Parent) {
    // SetToolWindowsEnabled and ToolHintsShown find the blocker by this name, so its presence
    // among the form's children is the flag that hints are off.
    setObjectName(QStringLiteral("ToolHintBlocker"));
  }
  // QPointer turns null when a window is destroyed, so the filter can skip it instead of touching
  // a dead widget.
  std::vector<QPointer<QWidget>> Guarded;
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    // Installed on the application, the filter sees the events of every object in it, so the cheap
    // type test comes first. Returning false lets an event go on, returning true drops it.
    if (Event->type() != QEvent::ToolTip) return false;
    auto* w = qobject_cast<QWidget*>(Watched);
    if (!w) return false;
    for (const QPointer<QWidget>& g : Guarded)
      if (g && (g == w || g->isAncestorOf(w))) return true;
    return false;
  }
};

// Texts of this menu that the text table does not hold.
const char* const TextSelectionFilePrefix = "Selection";
const char* const TextLoadShapeTitle = "Charger une forme";
const char* const TextSaveShapeTitle = "Enregistrer la forme";
// The leading dot matters: LoadSelectionShape takes a text that begins with one as a request to
// ask for a file.
const char* const SelectionFileExtension = ".zrs";

// Long side divided by short side, indexed by the menu tags 0 to 3. The tag -1 for the square has
// no entry here.
constexpr double FormatRatios[] = {2.0, 1.5, 4.0 / 3.0, 16.0 / 9.0};

// The alpha trace of "Sélectionner le calque": every pixel not fully
// transparent belongs to the layer.
constexpr int LayerTraceThreshold = 254;

QAction* NamedItem(QObject* Root, const char* Name) {
  return Root->findChild<QAction*>(QString::fromLatin1(Name));
}

// An item built as pending becomes a live command (the Selection menu's
// own update enables or disables it from then on).
QAction* Live(QAction* A) {
  // A null action passes straight through, so a lookup can be wrapped in this call and tested once
  // afterwards.
  if (A) {
    // Setting an invalid QVariant removes a dynamic property altogether in Qt, so the item no
    // longer carries the pending mark.
    A->setProperty(TMainForm::CommandPendingProperty, QVariant());
    A->setEnabled(true);
  }
  return A;
}

TRect BackgroundRect(const TBitmap* Background) {
  // No background gives an empty rectangle, which callers can pass on or test without a null
  // check.
  return Background ? TRect{0, 0, Background->Width(), Background->Height()} : TRect{};
}

}  // namespace

// ---- Pure rules ---------------------------------------------------------------

double SelectionFormatRatio(int Tag) { return Tag >= 0 && Tag < 4 ? FormatRatios[Tag] : 1.0; }

// Keeps the longer side and computes the other from the ratio. With tag 3 (16:9), a 320 x 300
// selection becomes 320 x 180. If the computed side is too large for the background, it is cut to
// fit and the longer side is computed again: with tag 2 (4:3) on a 400 x 200 background, 360 x 190
// first asks for a height of 270, then ends as 267 x 200.
TRect AdaptSelectionRatio(TRect R, int Tag, const TRect& Background) {
  KeepRectInBounds(R, Background, true);
  if (R.IsEmpty()) return R;
  if (Tag < 0) return SquareRectFromDrag(R, true, true);
  const double ratio = SelectionFormatRatio(Tag);
  int64_t w = R.Width(), h = R.Height();
  const int64_t bw = Background.Width(), bh = Background.Height();
  // Equal sides take the portrait branch, so a 100 x 100 selection with tag 0 (2:1) becomes 50 x
  // 100.
  if (h < w) {
    h = Round(double(w) / ratio);
    if (h > bh) {
      h = bh;
      w = Round(double(h) * ratio);
    }
  } else {
    w = Round(double(h) / ratio);
    if (w > bw) {
      w = bw;
      h = Round(double(w) * ratio);
    }
  }
  // A one-pixel side divided by the ratio rounds to nothing: an empty
  // selection would stay on show.
  w = std::max<int64_t>(w, 1);
  h = std::max<int64_t>(h, 1);
  TRect out{R.Left, R.Top, int(R.Left + w), int(R.Top + h)};
  // The new size is laid out from the old top-left corner, and a side may have grown, so the
  // result can reach past the background and has to be brought back.
  KeepRectInBounds(out, Background, true);
  return out;
}

std::string SelectionFileProposal(const std::string& Prefix, int Counter) {
  std::string digits = std::to_string(Counter);
  // Counter 7 gives "07" and 123 stays as it is. The size test also keeps the unsigned subtraction
  // from wrapping for three digits or more.
  if (digits.size() < 2) digits.insert(0, 2 - digits.size(), '0');
  return Prefix + digits + SelectionFileExtension;
}

// ---- Services -------------------------------------------------------------------

void TMainForm::SetSelectionShape(int Shape, bool MultiLine, int Target) {
  // Target 2 sets the shape for new selections only, 1 that of the current selection only, and 0
  // both.
  if (Target == 0 || Target == 2) {
    SetSelectionShape(Shape, MultiLine);
    if (Target == 2) return;
  }
  TSelectionControl* sel = ActiveSelection();
  if (!sel) return;
  const bool shownBitmap = sel->Visible() && sel->Shape() == ssBitmap;
  // A visible traced selection is taken off the screen before its shape and points go, and shown
  // again afterwards in the new shape. Other shapes are changed without hiding.
  if (shownBitmap) sel->Hide();
  sel->SetShape(TMyShape(Shape));
  sel->Manager.Clear();
  if (shownBitmap) ShowSelection();
}

void TMainForm::PlaceSelectionInView(const TRect& R) {
  TSelectionControl* sel = ActiveSelection();
  TMyImageLayered* view = ActiveImage();
  if (!sel || !view) return;
  // Only the size of R counts, its position is dropped. The selection is aligned within the
  // visible part of the picture and then kept inside the picture.
  TRect r{0, 0, R.Width(), R.Height()};
  TRect visible = view->ScreenToImageRect(view->GetVisibleImageRect());
  const TRect picture = BackgroundRect(BackgroundBitmap());
  // When no part of the view is visible, the whole picture serves as the area to align in.
  if (visible.IsEmpty()) visible = picture;
  AlignRectInRect(r, visible, 4);
  KeepRectInBounds(r, picture, false);
  sel->SetSelRect(r);
}

void TMainForm::SetToolWindowsEnabled(bool Enabled, bool AlsoWindows) {
  auto* blocker =
      dynamic_cast<TToolHintBlocker*>(findChild<QObject*>(QStringLiteral("ToolHintBlocker"), Qt::FindDirectChildrenOnly));
  // Calls do not nest. A second disable finds the blocker and adds nothing, and a single enable
  // removes it however many disables came before.
  if (!Enabled && !blocker) {
    blocker = new TToolHintBlocker(this);
    // The guarded windows are listed when the blocker is made; one created later during the same
    // drag is not covered.
    blocker->Guarded = {QPointer<QWidget>(OutilsForm.data()), QPointer<QWidget>(PnlPlugins),
                        QPointer<QWidget>(ToolBar4)};
    qApp->installEventFilter(blocker);
    QToolTip::hideText();
  } else if (Enabled && blocker) {
    delete blocker;  // removes itself from the application's filters
  }
  // Hints are handled in any case, while the tool window and the documents change state only when
  // the caller asks for it.
  if (!AlsoWindows) return;
  if (OutilsForm && OutilsForm->isVisible()) OutilsForm->setEnabled(Enabled);
  if (DocumentsEnabledHook) DocumentsEnabledHook(Enabled);
}

bool TMainForm::ToolHintsShown() const {
  return findChild<QObject*>(QStringLiteral("ToolHintBlocker"), Qt::FindDirectChildrenOnly) == nullptr;
}

void TMainForm::UpdateSelectionButtonHint(bool Shown) {
  TMenuState state;
  // The state holds this one entry, and it is the button's hint that is filled in.
  state.Items["BtnSelection"].Hint = Shown ? GetTrMnuSelHide : GetTrMnuSelShow;
  ApplyMenuState(nullptr, state);
}

TRect TMainForm::DefaultSelectionRect() {
  TMyImageLayered* view = ActiveImage();
  if (!view) return TRect{};
  TRect r = view->ScreenToImageRect(view->GetVisibleImageRect());
  TRect visible = r;
  // The view may show an area beyond the picture, so the visible part is cut to the background. No
  // overlap leaves an empty rectangle, which falls through to the whole background at the end.
  if (!IntersectRect(r, visible, BackgroundRect(BackgroundBitmap()))) r = TRect{};
  // A tenth of the shorter side is left free all round: a visible area of 400 x 300 gets a margin
  // of 30 and a selection of 340 x 240.
  const int margin = std::min(r.Width(), r.Height()) / 10;
  r = TRect{r.Left + margin, r.Top + margin, r.Right - margin, r.Bottom - margin};
  return r.IsEmpty() ? BackgroundRect(BackgroundBitmap()) : r;
}

double TMainForm::DocumentResolution() const {
  TMyImageLayered* view = ActiveImage();
  return UsableResolution(view ? view->Document().ResolutionX : 0.0);
}

bool TMainForm::AskKeepSelectionSize() {
  TSelectionControl* sel = ActiveSelection();
  // Without a visible selection there is no size to keep, so the answer is no and no question
  // appears. Callers must therefore ask before they hide the selection.
  if (!sel || !sel->Visible()) return false;
  return Ui().MessageBox(GetTrDlgSel1, MsgConfirmation, MsgBtnYes | MsgBtnNo) == mrYes;
}

// ---- The menu ---------------------------------------------------------------------

void TMainForm::BuildSelectionCommands() {
  // Makes the named item live and connects it. A name missing from the menu is skipped, so the
  // rest of the wiring still runs.
  const auto on = [this](const char* Name, auto Handler) {
    if (QAction* a = Live(NamedItem(this, Name))) connect(a, &QAction::triggered, this, Handler);
  };
  // The tool bar's selection button runs "Afficher la sélection" itself.
  if (QAction* show = NamedItem(this, "MenuSelSelection"); show && ToolBar1) {
    BtnSelection = ToolBar1->addAction(QString::fromStdString(GetTrMnuSelShow));
    BtnSelection->setObjectName(QStringLiteral("BtnSelection"));
    BtnSelection->setProperty(HintShortcutProperty, QVariant::fromValue<QObject*>(show));
    BtnSelection->setEnabled(false);
    // The button triggers the menu action instead of having a handler of its own, so both go
    // through the same command. It starts disabled.
    connect(BtnSelection, &QAction::triggered, show, &QAction::trigger);
    UpdateSelectionButtonHint(false);
  }
  on("MenuSelTout", [this] { MenuSelToutClick(); });
  on("MenuSelCalque", [this] { MenuSelCalqueClick(); });
  on("MenuSelInverser", [this] { MenuSelInverserClick(); });
  on("MenuSelParams", [this] { MenuSelParamsClick(); });
  for (int i = 1; i <= 3; ++i) {
    static constexpr int codes[] = {4, 9, 10};
    // Copied into a local so the lambda captures the value; the loop variable is gone by the time
    // the item is clicked.
    const int code = codes[i - 1];
    on(("MenuSelCentre" + std::to_string(i)).c_str(), [this, code] { MenuSelCentreClick(code); });
  }
  for (int i = 0; i <= 4; ++i) {
    // Item 0 gets -1, which AdaptSelectionRatio reads as a square, and items 1 to 4 get 0 to 3,
    // the indexes of FormatRatios.
    const int tag = i - 1;  // "Carré" first, then the formats' tags
    if (QAction* a = NamedItem(this, ("MenuSelAdapter" + std::to_string(i)).c_str())) a->setData(tag);
    on(("MenuSelAdapter" + std::to_string(i)).c_str(), [this, tag] { MenuSelAdapterClick(tag); });
  }
  if (QAction* a = Live(NamedItem(this, "MenuSelContracter")))
    connect(a, &QAction::triggered, this, [this, a] { MenuSelModifClick(true, a); });
  if (QAction* a = Live(NamedItem(this, "MenuSelDilater")))
    connect(a, &QAction::triggered, this, [this, a] { MenuSelModifClick(false, a); });
  on("MenuSelFrange", [this] { MenuSelFrangeClick(); });
  // One handler serves these five items; each passes the number stored in its own data, read at
  // the time of the click.
  for (const char* name :
       {"MenuTransformSymHoriz", "MenuTransformSymVerti", "MenuTransform90h", "MenuTransform90a", "MenuTransform180"})
    if (QAction* a = Live(NamedItem(this, name)))
      connect(a, &QAction::triggered, this, [this, a] { MenuTransformClick(a->data().toInt(), false, a); });
  if (QAction* a = Live(NamedItem(this, "MenuSelReperes")))
    connect(a, &QAction::triggered, this, [this](bool Checked) {
      if (TSelectionControl* sel = ActiveSelection()) sel->SetShowFrame(Checked);
    });
  if (QAction* a = Live(NamedItem(this, "MenuSelAnimer")))
    connect(a, &QAction::triggered, this, [this](bool Checked) {
      if (TSelectionControl* sel = ActiveSelection()) sel->SetAnimate(Checked);
    });
  on("MenuSelCopier", [this] { MenuSelCopierClick(); });
  on("MenuSelColler", [this] { MenuSelCollerClick(); });
  on("MenuSelCharger", [this] { LoadSelectionShape(SelectionFileExtension); });
  on("MenuSelEnregistrer", [this] { MenuSelEnregistrerClick(); });

  // The submenus: shapes, smoothing (kept in step with the popup's), corners.
  if (auto* shapes = findChild<QMenu*>(QStringLiteral("MenuSelForme"))) {
    Live(shapes->menuAction());
    // Check marks and enabled states are worked out each time the submenu opens, since the active
    // selection may have changed in between.
    connect(shapes, &QMenu::aboutToShow, this, [this, shapes] { ShapeSubmenuPopup(shapes, true); });
    for (QAction* a : shapes->actions()) {
      Live(a);
      connect(a, &QAction::triggered, this, [this, a] { MenuSelNouvelleFormeClick(a->data().toInt(), false); });
    }
  }
  for (const char* name : {"MenuSelCentre", "MenuSelAdapter", "MenuSelTransform"})
    if (auto* m = findChild<QMenu*>(QString::fromLatin1(name))) Live(m->menuAction());
  if (MenuSelLissage)
    for (QAction* a : MenuSelLissage->actions())
      connect(a, &QAction::triggered, this, [this, a] { MenuSelLissageClick(a->data().toInt()); });
  if (auto* corners = findChild<QMenu*>(QStringLiteral("MenuSelRoundRectDivisor"))) {
    Live(corners->menuAction());
    // The mark is read from the shared divisor at each opening, so it is right even if the value
    // was changed elsewhere.
    connect(corners, &QMenu::aboutToShow, this, [corners] {
      for (QAction* a : corners->actions()) a->setChecked(a->data().toInt() == ShapeRoundRectDivisor);
    });
    for (QAction* a : corners->actions()) {
      Live(a);
      connect(a, &QAction::triggered, this, [this, a] { MenuSelRoundRectDivisor1Click(a->data().toInt()); });
    }
  }
}

void TMainForm::MenuSelToutClick() {
  TSelectionControl* sel = ActiveSelection();
  if (!sel || !HasActiveImage()) return;
  // The old selection is hidden before its shape and rectangle change and shown once all is set.
  // The inversion is cleared too, or selecting everything on an inverted selection would select
  // nothing.
  HideSelection();
  SetSelectionShape(ssRect, false, 0);
  sel->SetSelRect(BackgroundRect(BackgroundBitmap()));
  sel->SetInverted(false);
  ShowSelection();
  UpdateCommands();
}

void TMainForm::MenuSelCalqueClick() {
  TSelectionControl* sel = ActiveSelection();
  TMyImageLayered* view = ActiveImage();
  if (!sel || !view) return;
  const TLayerItem* layer = view->Document().CurrentLayer();
  if (!layer) return;
  HideSelection();
  TRect r;
  const TBitmap& mask = layer->Mask;
  // With no mask, or one that is 0 throughout, the layer's bounds describe it fully, and the
  // slower trace is skipped.
  if (mask.Empty() || IsMaskUniform(mask, 0, TRect{0, 0, mask.Width(), mask.Height()})) {
    sel->SetShape(ssRect);
    sel->Manager.Clear();
    r = layer->GetBounds();
  } else {
    BeginProgress(std::string(), true);
    // Traced into a local manager, so a mask with nothing to outline leaves the selection's own
    // points as they were.
    TShapeManager traced;
    TRect t;
    const bool found = traced.SetFromMask(&mask, LayerTraceThreshold, t);
    EndProgress();
    if (!found || t.IsEmpty()) {
      UpdateCommands();
      return;  // nothing of the layer shows: the selection stays hidden
    }
    sel->Manager.Assign(traced);
    r = t;
    // The trace is in mask coordinates and the selection in picture coordinates. With an offset of
    // 40, a trace from 5 to 25 lands at 45 to 65.
    OffsetRect(r, layer->Offset.X, layer->Offset.Y);
    sel->SetShape(ssBitmap);
  }
  sel->SetSelRect(r);
  sel->SetInverted(false);
  ShowSelection();
  UpdateCommands();
}

void TMainForm::MenuSelNouvelleFormeClick(int Shape, bool ForNewSelections) {
  // For new selections the shape is set with the multi-line flag on and the current selection is
  // left alone; otherwise it is the reverse.
  if (ForNewSelections)
    SetSelectionShape(Shape, true, 2);
  else
    SetSelectionShape(Shape, false, 1);
  UpdateCommands();
}

void TMainForm::ShapeSubmenuPopup(QMenu* Menu, bool CurrentSelection) {
  if (!Menu) return;
  TSelectionControl* sel = ActiveSelection();
  // The mark follows the current selection's shape or the one for new selections, depending on
  // which menu opens. With no selection the reference is -1.
  const int reference = CurrentSelection ? (sel ? int(sel->Shape()) : -1) : NewSelectionShape;
  // Turning the current selection into a polygon needs points to build on, and those of a traced
  // shape do not qualify.
  const bool polygonAllowed = sel && sel->Manager.PointCount() > 0 && sel->Shape() != ssBitmap;
  for (QAction* a : Menu->actions()) {
    if (a->isSeparator()) continue;
    const int tag = a->data().toInt();
    a->setCheckable(true);
    a->setChecked(tag == reference);
    // The shape already in force is checked and disabled, so it cannot be chosen again.
    bool enabled = tag != reference;
    if (CurrentSelection && tag == ssPolygon) enabled = enabled && polygonAllowed;
    a->setEnabled(enabled);
  }
}

void TMainForm::MenuSelInverserClick() {
  TSelectionControl* sel = ActiveSelection();
  if (!sel || !HasActiveImage()) return;
  if (sel->Shape() == ssBitmap) {
    // A traced selection turns pixel by pixel into its complement.
    const bool shown = sel->Visible();
    BeginProgress(std::string(), true);
    TRect r;
    InvertedSelectionToBitmap(r);
    EndProgress();
    // The complement is now in the points themselves; leaving the flag on would invert it a second
    // time.
    sel->SetInverted(false);
    // The complement of a selection that covers everything is empty, and an empty selection must
    // not stay on show.
    if (shown && r.IsEmpty()) HideSelection();
  } else {
    // Other shapes keep their geometry and just flip the flag, so inverting twice gives back the
    // same selection.
    sel->SetInverted(!sel->Inverted());
  }
  UpdateCommands();
}

void TMainForm::MenuSelParamsClick() {
  if (!HasActiveImage()) return;
  CreateFormOnce(SelParamsForm);
  // The mode is set at each opening, since the form is kept between uses.
  SelParamsForm->Mode = smpSelection;
  RepaintDocumentsIfTranslucent();
  SelParamsForm->show();
}

void TMainForm::MenuSelCentreClick(int AlignCode) {
  TSelectionControl* sel = ActiveSelection();
  if (!sel || !HasActiveImage()) return;
  TRect r = sel->SelRect();
  // Only the position changes. The size stays, and the status display then reads the rectangle
  // back from the selection.
  AlignRectInRect(r, BackgroundRect(BackgroundBitmap()), uint8_t(AlignCode));
  sel->SetSelRect(r);
  ShowRectStatus(sel->SelRect());
}

void TMainForm::MenuSelAdapterClick(int Tag) {
  TSelectionControl* sel = ActiveSelection();
  // Traced selections are left out, as are those for which the ratio rule returns an empty
  // rectangle.
  if (!sel || !HasActiveImage() || sel->Shape() == ssBitmap) return;
  const TRect r = AdaptSelectionRatio(sel->SelRect(), Tag, BackgroundRect(BackgroundBitmap()));
  if (r.IsEmpty()) return;
  HideSelection();
  sel->SetSelRect(r);
  // The formats lock the ratio for later resizing. The square, tag -1, leaves the lock as it was.
  if (Tag >= 0) sel->KeepRatio = true;
  ShowSelection();
  UpdateCommands();
}

void TMainForm::MenuSelModifClick(bool Contract, const QAction* Sender) {
  if (!HasActiveImage()) return;
  CreateFormOnce(OptionSelForm);
  // Contract and expand share one form, so the title and the direction are set again each time it
  // is opened.
  if (Sender) OptionSelForm->setWindowTitle(QString::fromStdString(MenuCaptionText(Sender)));
  OptionSelForm->SetContract(Contract);
  RepaintDocumentsIfTranslucent();
  OptionSelForm->show();
}

void TMainForm::MenuSelFrangeClick() {
  if (!HasActiveImage()) return;
  CreateFormOnce(FrangeForm);
  RepaintDocumentsIfTranslucent();
  FrangeForm->show();
}

void TMainForm::MenuTransformClick(int Tag, bool FromPopup, const QAction* Sender) {
  TSelectionControl* sel = ActiveSelection();
  if (!sel || !HasActiveImage()) return;
  // From the popup the selected pixels are first copied to a new layer with the transform and an
  // undo entry is pushed. From the Selection menu only the selection's outline is turned.
  if (FromPopup) {
    if (!CanRunCommand(nullptr)) return;
    try {
      // PopSelDupliquerClick passes 0 here for a plain copy, so the transform tags are shifted by
      // one: tag 0 goes in as 1.
      CopySelectionToNewLayer(NextLayerName(ActiveImage()->Document().Layers), Tag + 1);
      if (OutilsForm) OutilsForm->SelectTool(tnLayer);
      PushUndo(TUndoKind(17), Sender ? MenuCaptionText(Sender) : std::string());
    } catch (const std::exception& e) {
      Ui().MessageBox(e.what(), MsgError, MsgBtnOk);
    }
  }
  sel->FlipRotate(Tag);
  RepaintImage();
  UpdateCommands();
}

void TMainForm::MenuSelLissageClick(int Tag) {
  // The tag is stored and the same entry is checked in both the main menu and the popup, whichever
  // was clicked.
  SelectionSmoothingTag = Tag;
  for (QMenu* m : {MenuSelLissage, PopSelLissage})
    if (m)
      for (QAction* a : m->actions()) a->setChecked(a->data().toInt() == Tag);
}

void TMainForm::MenuSelRoundRectDivisor1Click(int Divisor) {
  TSelectionControl* sel = ActiveSelection();
  const bool shown = sel && sel->Visible();
  // The divisor shapes the outline, so a visible selection is hidden under the old value and shown
  // again under the new one.
  if (shown) HideSelection();
  ShapeRoundRectDivisor = Divisor;
  // The value is held in two places, and they must be changed together or the drawn shape and the
  // menu mark would differ.
  Polygon24Settings().RoundRectDivisor = Divisor;
  if (shown) ShowSelection();
}

void TMainForm::MenuSelCopierClick() {
  TSelectionControl* sel = ActiveSelection();
  if (!sel || !HasActiveImage()) return;
  TMemSel& memory = ShapeMemory();
  memory.Kind = int(sel->Shape());
  // The position is dropped and the size kept, because pasting places the shape in the current
  // view.
  memory.Rect = TRect{0, 0, sel->SelRect().Width(), sel->SelRect().Height()};
  // Emptied first, so copying a rectangle after a polygon does not leave the polygon's points in
  // memory.
  memory.Points = TPointsDataEx{};
  if (sel->Shape() == ssPolygon || sel->Shape() == ssBitmap) sel->Manager.SaveToPointsData(memory.Points);
  RememberedShapeKind = memory.Kind;
  UpdateCommands();
}

void TMainForm::MenuSelCollerClick() {
  TSelectionControl* sel = ActiveSelection();
  const TMemSel& memory = ShapeMemory();
  // A negative kind means that no shape has been copied yet.
  if (!sel || !HasActiveImage() || memory.Kind < 0) return;
  // Asked while the selection is still visible; after HideSelection the question would never
  // appear.
  const bool keep = AskKeepSelectionSize();
  HideSelection();
  sel->SetShape(TMyShape(memory.Kind));
  sel->Manager.Clear();
  if (memory.Kind == ssPolygon || memory.Kind == ssBitmap) sel->Manager.LoadFromPointsData(memory.Points);
  // When the size is kept, the pasted shape takes the rectangle the selection already has.
  // Otherwise the copied size is used, fitted to the background if either side is too large.
  if (!keep) {
    int w = memory.Rect.Width(), h = memory.Rect.Height();
    const TBitmap* back = BackgroundBitmap();
    if (back && (w > back->Width() || h > back->Height())) {
      FitSizeInBox(w, h, back->Width(), back->Height());
      TRect ignored;
      // A traced shape carries its own outline, so its points are resized along with the
      // rectangle.
      if (memory.Kind == ssBitmap) sel->Manager.ResizeShape(w, h, ignored);
    }
    PlaceSelectionInView(TRect{0, 0, w, h});
  }
  ShowSelection();
  UpdateCommands();
}

void TMainForm::LoadSelectionShape(const std::string& FileNameOrExtension) {
  TSelectionControl* sel = ActiveSelection();
  if (!sel || !HasActiveImage()) return;
  std::string file = FileNameOrExtension;
  // The argument is either a file to load at once or an extension, in which case the user is
  // asked. A file name must therefore not begin with a dot.
  if (file.starts_with('.')) {
    // Previews of bad files in the dialog stay silent.
    const bool errors = ShowFileErrors;
    ShowFileErrors = false;
    QAction* item = NamedItem(this, "MenuSelCharger");
    // Copied because file is about to receive the dialog's answer.
    const std::string extension = file;
    AskOpenSingleFormatFile(extension, FormatNameSelection, SelectionsFolder,
                            item ? MenuCaptionText(item) : TextLoadShapeTitle, file);
    ShowFileErrors = errors;
    // No file chosen: the command ends before the selection is hidden or changed.
    if (file.empty()) return;
  }
  const bool keep = AskKeepSelectionSize();
  HideSelection();
  // The file goes into a shape of its own: the selection changes only when
  // the whole file was good.
  TShapeManager loaded;
  TMyShape shape = ssRect;
  TRect r{};
  bool ok = false;
  BeginProgress(std::string(), true);
  try {
    ok = loaded.LoadFromFile(file, shape, r);
  } catch (const std::exception& e) {
    // The progress display is closed before the message appears. The selection is left hidden, as
    // a rectangle without points.
    EndProgress();
    sel->SetShape(ssRect);
    sel->Manager.Clear();
    ShowErrorMessage(e.what());
    UpdateCommands();
    return;
  }
  EndProgress();
  // A file that loads without an exception but gives no usable rectangle ends the same way as a
  // failed one, only without a message.
  if (!ok || r.IsEmpty()) {
    sel->SetShape(ssRect);
    sel->Manager.Clear();
    UpdateCommands();
    return;
  }
  sel->Manager.Assign(loaded);
  sel->SetShape(shape);
  if (!keep) {
    int w = r.Width(), h = r.Height();
    const TBitmap* back = BackgroundBitmap();
    if (back && (w > back->Width() || h > back->Height())) {
      FitSizeInBox(w, h, back->Width(), back->Height());
      TRect ignored;
      if (shape == ssBitmap) sel->Manager.ResizeShape(w, h, ignored);
    }
    PlaceSelectionInView(TRect{0, 0, w, h});
  }
  // A loaded shape keeps its proportions in later resizing, whether or not the old size was kept.
  sel->KeepRatio = true;
  ShowSelection();
  UpdateCommands();
}

void TMainForm::MenuSelEnregistrerClick() {
  TSelectionControl* sel = ActiveSelection();
  if (!sel || !HasActiveImage()) return;
  const std::string proposal = SelectionsFolder + SelectionFileProposal(TextSelectionFilePrefix, SelectionFileCounter);
  std::string file;
  const bool errors = ShowFileErrors;
  // File error messages are off while the dialog is open, then put back to their earlier setting
  // and not simply switched on.
  ShowFileErrors = false;
  QAction* item = NamedItem(this, "MenuSelEnregistrer");
  AskSaveSingleFormatFile(proposal, FormatNameSelection, SelectionsFolder,
                          item ? MenuCaptionText(item) : TextSaveShapeTitle, file);
  ShowFileErrors = errors;
  if (file.empty()) return;
  try {
    // The counter moves on only after a successful save, so a cancelled or failed one proposes the
    // same number again.
    if (sel->Manager.SaveToFile(file, sel->Shape(), sel->SelRect())) ++SelectionFileCounter;
  } catch (const std::exception& e) {
    ShowErrorMessage(e.what());
  }
}

void TMainForm::PopSelDupliquerClick() {
  if (!HasActiveImage() || !CanRunCommand(nullptr)) return;
  try {
    CopySelectionToNewLayer(NextLayerName(ActiveImage()->Document().Layers), 0);
    if (OutilsForm) OutilsForm->SelectTool(tnLayer);
    // Pushed after the copy has succeeded, so an exception leaves no history entry. The popup's
    // transforms use the same kind, 17.
    PushUndo(TUndoKind(17), "Dupliquer");
    UpdateCommands();
  } catch (const std::exception& e) {
    Ui().MessageBox(e.what(), MsgError, MsgBtnOk);
  }
}
