// TMainForm: the states of the commands from the state of the active
// document, through the rules of CommandStates.h. Tool buttons follow every
// change (UpdateCommands); each menu is updated again just before it drops
// down, from a fresh snapshot.
#include <QAction>
#include <QComboBox>
#include <QHash>
#include <QMenu>
#include <QMenuBar>
#include <QSignalBlocker>
#include <algorithm>
#include <utility>
#include <vector>

#include "document/model/LayeredDocument.h"
#include "document/selection/SelectionControl.h"
#include "document/tools/Outils.h"
#include "document/undo/Undo.h"
#include "document/view/MyGraphic.h"
#include "document/window/ImgForm.h"
#include "shell/AProposForm.h"
#include "shell/CommandStates.h"
#include "controls/SpecialEdit.h"
#include "shell/MainForm.h"
#include "shell/MainTranslation.h"
#include "shell/UiServices.h"
#include "controls/MyMsgDlg.h"

// The zoom levels' stepping (MainWheel.cpp).
double NextZoomLevel(double Zoom, bool In);

namespace {

constexpr int ZoomBox100 = 7;  // the zoom box's "100%" entry

}  // namespace

bool TMainForm::CommandPending(const QAction* Action) {
  return Action && Action->property(CommandPendingProperty).toBool();
}

void TMainForm::ReadyMenu(const char* Name) {
  if (QMenu* m = findChild<QMenu*>(QString::fromLatin1(Name))) {
    m->menuAction()->setProperty(CommandPendingProperty, QVariant());
    m->menuAction()->setEnabled(true);
  }
}

TCommandFacts TMainForm::CommandFacts() const {
  TCommandFacts f;
  f.TD = ToolDialog() != nullptr;
  f.CLIP = ClipboardHasImage(false);
  f.PAT = !PatternEmpty;
  f.Printer = PrinterAvailable;
  f.TWAIN = TwainAvailable;
  f.PaletteShown = ToolPaletteVisible();
  f.BorderShadow = MenuCadreOmbre && MenuCadreOmbre->isChecked();
  f.PluginsLoaded = PluginsLoaded;
  f.BrowserShown = ImageBrowserShown;
  f.ShapeCopied = RememberedShapeKind >= 0;
  f.DocumentCount = int(DocumentList().size());
  f.AnyUndoSteps = AnyDocumentHasUndo();
  f.RecentFiles = RecentFiles;
  f.RepeatSet = LastFilter.Runnable();
  f.RepeatCaption = LastFilter.Caption;
  f.I = HasActiveImage();
  if (!f.I) return f;
  TMyImageLayered* view = ActiveImage();
  TLayeredDocument& doc = view->Document();
  const TLayerItem* layer = doc.CurrentLayer();
  f.TC = IsTrueColor();
  f.VIS = layer && layer->Visible;
  f.LV = f.VIS && !layer->Locked;
  f.LB = layer && layer->Kind == lkBitmap;
  f.BT = doc.Layers[0].Image.Transparent();
  f.BGT = doc.IsBackgroundTransparent();
  f.A = ImageHasAlpha(true);
  f.L0 = !doc.Layers[0].Locked;
  f.Layer0Visible = doc.Layers[0].Visible;
  f.Layer0HasMask = !doc.Layers[0].Mask.Empty();
  if (const TSelectionControl* sel = ActiveSelection()) {
    f.S = sel->Visible();
    f.INV = f.S && sel->Inverted();
    f.SelShape = int(sel->Shape());
    f.SelFrame = sel->ShowFrame();
    f.SelAnimate = sel->Animate();
  }
  f.CLIPP = f.CLIP && f.TC;
  for (int i = 0; i < doc.Layers.Count(); ++i) f.ANYV = f.ANYV || doc.Layers[i].Visible;
  f.FILE = true;
  if (auto* form = qobject_cast<TNewImgForm*>(ActiveDocument().Form)) {
    f.FILE = !form->NoFile;
    f.MOD = form->IsModified();
  }
  f.SelectionAvailable = SelectionAvailable();
  f.CurrentHasAlpha = layer && !layer->Mask.Empty();
  f.LayerCount = doc.Layers.Count();
  f.CurrentIsLayer0 = doc.CurrentLayerIndex == 0;
  f.ShowGrid = view->ShowGrid;
  f.GridAlign = view->GridAlign;
  f.ZoomIn = NextZoomLevel(view->Zoom(), true) > 0;
  f.ZoomOut = NextZoomLevel(view->Zoom(), false) > 0;
  f.ZoomBoxAt100 = EdiZoom && EdiZoom->ItemIndex() == ZoomBox100;
  if (const TUndoList* undo = ActiveUndoList()) {
    if (const TUndoItem* item = undo->Current()) {
      f.UndoItem = true;
      f.UndoCaption = item->Caption;
      f.UndoKind = item->GetParam(upUndoKind);
      f.UndoNoFade = item->GetParam(upNoFade) != 0;
    }
    if (const TUndoItem* item = undo->RedoItem()) {
      f.RedoItem = true;
      f.RedoCaption = item->Caption;
    }
  }
  // The Layer menu's and the layer popup's facts.
  f.BatchDialog = batchDialog_ != nullptr;
  f.CurrentLayerIndex = doc.CurrentLayerIndex;
  if (layer) {
    f.CurrentLocked = layer->Locked != 0;
    f.CurrentIsText = layer->Kind == lkText;
    f.CurrentShadow = layer->Shadow.Enabled != 0;
  }
  if (doc.CurrentLayerIndex > 0) {
    const TLayerItem& below = doc.Layers[doc.CurrentLayerIndex - 1];
    f.BelowMergeable = below.Kind == lkBitmap && !below.Locked && below.Visible;
  }
  bool anyHidden = false;
  for (int i = 0; i < doc.Layers.Count(); ++i) anyHidden = anyHidden || !doc.Layers[i].Visible;
  f.LayersPartlyHidden = f.ANYV && anyHidden;
  f.RepeatAllowed = RepeatEnabled();
  return f;
}

bool TMainForm::RepeatOnRectangleAllowed() const { return ::RepeatOnRectangleAllowed(CommandFacts()); }

namespace {

// The window's actions and menus, with their names, from one walk of its
// objects in the order a search by name visits them (each object's direct
// children before their subtrees): the first of a name here is the one
// findChild finds, without walking every object again for each name.
class TActionIndex {
 public:
  explicit TActionIndex(QObject* Root) { Walk(Root); }

  // The action a state names: an action of that name, else a sub-menu's.
  QAction* Named(const QString& Name) const {
    for (const auto& [a, n] : actions_)
      if (n == Name) return a;
    for (const auto& [m, n] : menus_)
      if (n == Name) return m->menuAction();
    return nullptr;
  }
  const std::vector<std::pair<QAction*, QString>>& Actions() const { return actions_; }
  const std::vector<std::pair<QMenu*, QString>>& Menus() const { return menus_; }

 private:
  void Walk(QObject* Parent) {
    const QObjectList& kids = Parent->children();
    for (QObject* o : kids) {
      if (auto* a = qobject_cast<QAction*>(o)) actions_.emplace_back(a, a->objectName());
      else if (auto* m = qobject_cast<QMenu*>(o)) menus_.emplace_back(m, m->objectName());
    }
    for (QObject* o : kids) Walk(o);
  }

  std::vector<std::pair<QAction*, QString>> actions_;
  std::vector<std::pair<QMenu*, QString>> menus_;
};

void ApplyItem(QAction* A, const TItemState& S, bool ShortcutsInHints) {
  if (S.Enabled) A->setEnabled(*S.Enabled && !TMainForm::CommandPending(A));
  if (S.Checked && A->isCheckable()) {
    // A tick shows a state; it must not toggle what it shows.
    const QSignalBlocker block(A);
    A->setChecked(*S.Checked);
  }
  if (S.Visible) A->setVisible(*S.Visible);
  if (S.Caption) A->setText(QString::fromStdString(*S.Caption));
  if (S.Hint) {
    QString hint = QString::fromStdString(*S.Hint);
    const auto* item = qobject_cast<QAction*>(A->property(TMainForm::HintShortcutProperty).value<QObject*>());
    // The shortcut in the translated key names, as the tool-bar hints show it.
    if (ShortcutsInHints) hint += ShortcutHintSuffix(item ? item : A);
    A->setToolTip(hint);
  }
}

}  // namespace

void TMainForm::ApplyMenuState(QMenu* Menu, const TMenuState& State) {
  if (Menu && State.All)
    for (QAction* a : Menu->actions())
      if (!a->isSeparator()) a->setEnabled(*State.All && !CommandPending(a));
  if (State.Items.empty()) return;
  const TActionIndex index(this);
  for (const auto& [name, item] : State.Items)
    if (QAction* a = index.Named(QString::fromStdString(name))) ApplyItem(a, item, ShortcutsInHints);
}

void TMainForm::UpdateMenu(const std::string& Name) {
  ApplyMenuState(findChild<QMenu*>(QString::fromStdString(Name)), MenuState(Name, CommandFacts()));
}

void TMainForm::UpdateUndoMenus() { ApplyMenuState(nullptr, UndoMenuState(CommandFacts())); }

void TMainForm::UpdateClipboardButtons() {
  const std::map<std::string, bool> states = CommandStates(CommandFacts());
  const TActionIndex index(this);
  for (const char* name : {"BtnCopier", "BtnCollerSel", "BtnCollerImg"})
    if (QAction* a = index.Named(QString::fromLatin1(name))) a->setEnabled(states.at(name) && !CommandPending(a));
}

void TMainForm::UpdateCommands() {
  const TCommandFacts facts = CommandFacts();
  const TActionIndex index(this);
  for (const auto& [name, item] : UndoMenuState(facts).Items)
    if (QAction* a = index.Named(QString::fromStdString(name))) ApplyItem(a, item, ShortcutsInHints);
  QHash<QString, bool> states;
  for (const auto& [name, on] : CommandStates(facts)) states.insert(QString::fromStdString(name), on);
  for (const auto& [a, name] : index.Actions()) {
    auto it = states.constFind(name);
    if (it != states.constEnd()) a->setEnabled(*it && !CommandPending(a));
  }
  // Sub-menus follow too, so that their items' shortcuts do; the top menus'
  // titles stay enabled (their items are updated when they drop down).
  const QList<QAction*> tops = menuBar()->actions();
  for (const auto& [m, name] : index.Menus()) {
    if (tops.contains(m->menuAction())) continue;
    auto it = states.constFind(name);
    if (it != states.constEnd()) m->menuAction()->setEnabled(*it && !CommandPending(m->menuAction()));
  }
  // The palette's tools follow the active document too.
  if (OutilsForm) OutilsForm->UpdateToolStates();
  UpdatePluginToolBar();
}

void TMainForm::BuildMenuStates() {
  for (const std::string& name : UpdatedMenus())
    if (QMenu* m = findChild<QMenu*>(QString::fromStdString(name)))
      connect(m, &QMenu::aboutToShow, this, [this, name] { UpdateMenu(name); });
  // Historiques, built with the history window, goes after Atténuer.
  if (MenuEditionHistoriques) {
    MenuEdition->removeAction(MenuEditionHistoriques);
    MenuEdition->insertAction(MenuEditionRepeter, MenuEditionHistoriques);
    MenuEditionHistoriques->setShortcut(QKeySequence(QStringLiteral("Shift+Z")));
  }
}

// ---- The few commands of these menus that need nothing more ----------------

void TMainForm::MenuFichierNClick(int Index) {
  if (Index < 0 || Index >= int(RecentFiles.size())) return;
  const std::string name = RecentFiles[size_t(Index)];
  try {
    OpenFile(name, true, true);
  } catch (const std::exception& e) {
    Ui().MessageBox(e.what(), MsgError, MsgBtnOk);
  }
}

std::vector<QPointer<TNewImgForm>> TMainForm::DocumentsInClosingOrder() const {
  std::vector<QPointer<TNewImgForm>> order;
  TNewImgForm* active = ActiveDocumentForm();
  if (active) order.emplace_back(active);
  for (TNewImgForm* f : DocumentList())
    if (f != active) order.emplace_back(f);
  return order;
}

void TMainForm::MenuFichierFermerToutClick() {
  // Each window in turn, closed as it is reached; the first whose save
  // question is cancelled stops.
  for (const QPointer<TNewImgForm>& f : DocumentsInClosingOrder())
    if (f && !CloseImageWindow(f, false)) return;
}

bool TMainForm::CloseDocumentsToQuit() {
  // Every question first: a window the user did not answer for stays, so
  // the first Annuler stops with only the windows already answered gone.
  // The unmodified ones close once nothing is left to ask.
  const std::vector<QPointer<TNewImgForm>> order = DocumentsInClosingOrder();
  std::vector<TNewImgForm*> closed;
  const auto close = [&closed](TNewImgForm* f) {
    if (!f->FormCloseQuery()) return false;
    closed.push_back(f);
    f->FormClose();
    return true;
  };
  for (const QPointer<TNewImgForm>& f : order)
    if (f && f->IsModified() && !close(f)) return false;
  for (const QPointer<TNewImgForm>& f : order)
    if (f && std::find(closed.begin(), closed.end(), f.data()) == closed.end() && !close(f)) return false;
  return true;
}

void TMainForm::MenuAproposBrindlewickClick() {
  if (!AboutForm) AboutForm = new TAProposForm(this);
  AboutForm->SetMode(1);
  ShowModalDialog(AboutForm);
}
