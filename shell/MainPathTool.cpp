// TMainForm: the vector path tool. Its handlers open a path editor on the
// active document (new or the remembered path, from the selection, or from
// a path file); the popup PopPath edits, transforms, strokes and fills the
// path, turns it into the selection, and reads and writes path files. The
// Tools menu keeps its "Tracé vectoriel" item hidden, so the tool is reached
// by the handlers.
#include <QAction>
#include <QMenu>
#include <QPointer>

#include <exception>

#include "controls/MyMsgDlg.h"
#include "controls/FormTexts.h"
#include "dialogs/edit/CRPath.h"
#include "dialogs/edit/RotPath.h"
#include "document/layerops/LayerOps.h"
#include "document/model/LayeredDocument.h"
#include "document/paths/PathControl.h"
#include "document/selection/SelectionControl.h"
#include "document/tools/Outils.h"
#include "document/view/MyGraphic.h"
#include "document/window/ImgForm.h"
#include "formats/BmpOE2.h"
#include "formats/PathFile.h"
#include "platform/core/Texts.h"
#include "platform/ui/Cursors.h"
#include "shell/MainForm.h"
#include "shell/UiServices.h"

namespace {

// The captions hold accented letters written as UTF-8, so they need this conversion. Object names
// are plain ASCII and go through fromLatin1.
QString U(const char* Text) { return QString::fromUtf8(Text); }

// The program's cursors of the path editor: add and delete a point.
constexpr TCursor crMoveAdd = 23;
constexpr TCursor crMoveDelete = 24;
// The finest step of a path taken from the selection's outline.
constexpr int SelectionPathStep = 33;
constexpr int SelectionTool = 0;

// A negative Tag means no data is attached. Zero is a real value, used by the horizontal flip, so
// the test can't be for non-zero.
QAction* Item(QMenu* Menu, const char* Name, const char* Caption, int Tag = -1) {
  QAction* a = Menu->addAction(U(Caption));
  a->setObjectName(QString::fromLatin1(Name));
  if (Tag >= 0) a->setData(Tag);
  return a;
}

// Qt flips the tick by itself on each click, whatever the handler does. PopPathPopup sets the
// ticks again from the real state before the menu is shown.
QAction* Tick(QMenu* Menu, const char* Name, const char* Caption, int Tag = -1) {
  QAction* a = Item(Menu, Name, Caption, Tag);
  a->setCheckable(true);
  return a;
}

// Searches the whole tree below Root and returns null if the name isn't there, so callers test the
// result.
QAction* Named(QObject* Root, const char* Name) { return Root->findChild<QAction*>(QString::fromLatin1(Name)); }

}  // namespace

void TMainForm::BuildPathCommands() {
  // The Tools menu's items: their commands are here, the item itself stays
  // hidden by the menu's update.
  if (QMenu* m = findChild<QMenu*>(QStringLiteral("MenuOutilsPath"))) {
    // Setting an invalid QVariant removes the dynamic property from the action, which marks it as
    // no longer pending.
    m->menuAction()->setProperty(CommandPendingProperty, QVariant());
    m->menuAction()->setEnabled(true);
    connect(m, &QMenu::aboutToShow, this, [this] { MenuOutilsPathClick(); });
    const std::pair<const char*, void (TMainForm::*)(QObject*)> items[] = {
        {"MenuOutilsPathNew", &TMainForm::MenuOutilsPathNewClick},
        {"MenuOutilsPathConvertSel", &TMainForm::MenuOutilsPathConvertSelClick},
        {"MenuOutilsPathOpen", &TMainForm::MenuOutilsPathOpenClick}};
    for (const auto& [name, handler] : items)
      if (QAction* a = Named(m, name)) {
        a->setProperty(CommandPendingProperty, QVariant());
        a->setEnabled(true);
        // The handler is captured through an initializer because a structured binding can't be
        // captured by its plain name before C++20. Each connection keeps its own action and method
        // pointer.
        connect(a, &QAction::triggered, this, [this, a, handler = handler] { (this->*handler)(a); });
      }
  }

  PopPath = new QMenu(this);
  PopPath->setObjectName(QStringLiteral("PopPath"));
  connect(PopPath, &QMenu::aboutToShow, this, [this] { PopPathPopup(); });
  const std::pair<const char*, const char*> modes[] = {{"PopPathAjouter", "Ajouter"},
                                                       {"PopPathSupprimer", "Supprimer"},
                                                       {"PopPathModif", "Modifier"},
                                                       {"PopPathReset", "Réinitialiser"},
                                                       {"PopPathDeplacer", "Déplacer tous les points"}};
  // The tags run from 1 to 5 in table order and are the edit modes passed to SetEditMode, so
  // "Modifier" is mode 3. Reordering the table changes the modes, and PopPathPopup relies on the
  // same order.
  int tag = 1;
  for (const auto& [name, caption] : modes) {
    QAction* a = Tick(PopPath, name, caption, tag++);
    connect(a, &QAction::triggered, this, [this, a] { PopPathModeClick(a); });
  }
  PopPath->addSeparator();
  connect(Tick(PopPath, "PopPathClosed", "Fermer la boucle"), &QAction::triggered, this, [this] { PopPathClosedClick(); });
  connect(Tick(PopPath, "PopPathBezier", "Mode Bézier"), &QAction::triggered, this, [this] { PopPathBezierClick(); });
  connect(Tick(PopPath, "PopPathSymetric", "Points de contrôle symétriques"), &QAction::triggered, this,
          [this] { PopPathSymetricClick(); });
  PopPath->addSeparator();
  connect(Tick(PopPath, "PopPathGrid", "Grille de repérage"), &QAction::triggered, this, [this] { PopPathGridClick(); });
  connect(Tick(PopPath, "PopPathGridMagnet", "Magnétisme de la grille"), &QAction::triggered, this,
          [this] { PopPathGridMagnetClick(); });
  PopPath->addSeparator();
  connect(Item(PopPath, "PopPathResetAll", "Réinitialiser tous les points"), &QAction::triggered, this,
          [this] { PopPathResetAllClick(); });
  connect(Item(PopPath, "PopPathAntialias", "Lisser tous les points"), &QAction::triggered, this,
          [this] { PopPathAntialiasClick(); });
  QMenu* transform = PopPath->addMenu(U("Transformation"));
  transform->setObjectName(QStringLiteral("PopPathTransform"));
  // The number is the code handed to FlipRotate, not a position: vertical is 1 and horizontal 0,
  // although vertical is listed first.
  const std::tuple<const char*, const char*, int> flips[] = {{"PopPathFlipV", "Symétrie verticale", 1},
                                                             {"PopPathFlipH", "Symétrie horizontale", 0},
                                                             {"PopPathRotate90", "Rotation 90° horaire", 2},
                                                             {"PopPathRotate90a", "Rotation 90° antihoraire", 3},
                                                             {"PopPathRotate180", "Rotation 180°", 4}};
  for (const auto& [name, caption, code] : flips) {
    QAction* a = Item(transform, name, caption, code);
    connect(a, &QAction::triggered, this, [this, a] { PopPathFlipClick(a); });
  }
  transform->addSeparator();
  connect(Item(transform, "PopPathTransformFree", "Transformation paramétrée..."), &QAction::triggered, this,
          [this] { PopPathTransformFreeClick(); });
  PopPath->addSeparator();
  connect(Item(PopPath, "PopPathContourRemplir", "Contour et remplissage..."), &QAction::triggered, this,
          [this] { PopPathContourRemplirClick(); });
  connect(Item(PopPath, "PopPathToSel", "Transformer en sélection"), &QAction::triggered, this,
          [this] { PopPathToSelClick(); });
  PopPath->addSeparator();
  connect(Item(PopPath, "PopPathClear", "Nouveau"), &QAction::triggered, this, [this] { PopPathClearClick(); });
  connect(Item(PopPath, "PopPathOpen", "Ouvrir..."), &QAction::triggered, this, [this] { PopPathOpenClick(); });
  connect(Item(PopPath, "PopPathSave", "Enregistrer sous..."), &QAction::triggered, this,
          [this] { PopPathSaveClick(); });
  PopPath->addSeparator();
  connect(Item(PopPath, "PopPathFermer", "Fermer"), &QAction::triggered, this, [this] { PopPathFermerClick(); });
}

// ---- The Tools menu's items ----------------------------------------------------

void TMainForm::MenuOutilsPathClick() {
  QMenu* m = findChild<QMenu*>(QStringLiteral("MenuOutilsPath"));
  if (!m) return;
  TMyImageLayered* view = ActiveImage();
  // The caption tells in advance what the click will do: OpenPathTool brings back the remembered
  // path if the view can restore it, and otherwise starts an empty one.
  if (QAction* a = Named(m, "MenuOutilsPathNew"))
    a->setText(QString::fromStdString(CaptionText(view && CanRestoreRememberedPath(*view) ? GetTrMnuRevert : GetTrMnuNew)));
  if (QAction* a = Named(m, "MenuOutilsPathConvertSel")) {
    const TSelectionControl* sel = ActiveSelection();
    a->setEnabled(sel && sel->Visible() && sel->Shape() != ssBitmap);
  }
}

void TMainForm::MenuOutilsPathNewClick(QObject* Sender) {
  if (!HasActiveImage() || !CanRunCommand(Sender)) return;
  OpenPathTool(std::string(), false);
}

void TMainForm::MenuOutilsPathConvertSelClick(QObject* Sender) {
  if (!HasActiveImage() || !CanRunCommand(Sender)) return;
  const TSelectionControl* sel = ActiveSelection();
  // A magic-wand selection has no outline to follow.
  if (!sel || !sel->Visible() || sel->Shape() == ssBitmap) return;
  OpenPathTool(std::string(), true);
}

void TMainForm::MenuOutilsPathOpenClick(QObject* Sender) {
  if (!HasActiveImage() || !CanRunCommand(Sender)) return;
  // The file is chosen before the tool opens, so cancelling the dialog leaves the document and its
  // selection as they were.
  const std::string file = AskPathFile(false, qobject_cast<QAction*>(Sender));
  if (!file.empty()) OpenPathTool(file, false);
}

std::string TMainForm::AskPathFile(bool Save, const QAction* Item) {
  // Called from the popup, no action is passed and the title comes from the popup's own item. If
  // no item is found, the title is empty.
  const QAction* titled = Item ? Item : (PopPath ? Named(PopPath, Save ? "PopPathSave" : "PopPathOpen") : nullptr);
  const std::string title = titled ? MenuCaptionText(titled) : std::string();
  std::string file;
  // The dialog's preview may read damaged files: it does so silently.
  const bool errors = ShowPathFileErrors;
  ShowPathFileErrors = false;
  try {
    if (Save)
      AskSaveSingleFormatFile(".zrv", FormatNamePath, PathsFolder, title, file);
    else
      AskOpenSingleFormatFile(".zrv", FormatNamePath, PathsFolder, title, file);
  } catch (...) {
    // The flag is put back on the error path too, otherwise path file errors would stay silent for
    // the rest of the session.
    ShowPathFileErrors = errors;
    throw;
  }
  ShowPathFileErrors = errors;
  return file;
}

// ---- Opening and closing -------------------------------------------------------

void TMainForm::OpenPathTool(const std::string& FileName, bool FromSelection) {
  TMyImageLayered* view = ActiveImage();
  // One path tool at a time: a second request is ignored while one is open, even for another
  // document.
  if (!view || PathTool) return;
  RepaintAllDocuments();
  auto* path = new TPathControl(*view);
  PathTool = path;
  // The view owns the control: when the document goes, the tool goes.
  connect(path, &QObject::destroyed, this, [this, path] {
    // FreePathControl clears PathTool before deleting the control, so this handler then does
    // nothing. It acts when the control dies with its view, and releases the commands the tool was
    // holding.
    if (PathTool != path) return;
    PathTool = nullptr;
    if (ToolDialog() == this) SetToolDialog(nullptr);
  });
  path->SetEditMode(1);
  connect(path, &TPathControl::OnChange, this, [this](int Stage) { PathChanged(Stage); });
  path->MoveAllCursor = crMoveAll;
  path->EditCursor = crEditPoint;
  path->AddCursor = crMoveAdd;
  path->DeleteCursor = crMoveDelete;
  path->ResetCursor = crMoveAll;
  TSelectionControl* sel = ActiveSelection();
  if (FromSelection && sel && sel->Visible()) {
    // The outline is taken while the selection is still visible; HideSelection comes afterwards.
    // Mode 3 lets the user modify the new points at once.
    path->SelectionToPath(*sel, SelectionPathStep);
    path->SetEditMode(3);
  }
  HideSelection();
  // The main window registers itself as the tool dialog, so CanRunCommand refuses the other
  // commands until the path tool closes. The destroyed handler checks for this same value.
  SetToolDialog(this);
  if (OutilsForm) OutilsForm->SelectTool(SelectionTool);
  if (!FileName.empty()) {
    const TBitmap* back = BackgroundBitmap();
    // The background's full size is passed along with the file. Without a background an empty
    // rectangle is used.
    const TRect rect = back ? TRect{0, 0, back->Width(), back->Height()} : TRect{};
    try {
      path->LoadFromFile(FileName, rect);
    } catch (const std::exception& e) {
      // A file that fails to load doesn't close the tool: the user sees the error and can go on
      // editing or open another file.
      ShowErrorMessage(e.what());
    }
    path->SetEditMode(5);
  }
  if (!FileName.empty() || FromSelection) {
    // A path from a file or a selection replaces the remembered one, which is discarded. Only a
    // plain opening tries to restore it.
    FreeRememberedPath();
  } else if (CanRestoreRememberedPath(*view)) {
    path->RestoreRememberedPath();
    // Restored points are there to be modified. With none, the editor stays in mode 1, adding
    // points.
    if (path->VertexCount() > 0) path->SetEditMode(3);
  }
  // The popup changes the grid directly on the view, so its settings are kept here and
  // FreePathControl puts them back.
  PathGridShown = view->ShowGrid;
  PathGridAlign = view->GridAlign;
  path->Show();
  path->UpdateBounds();
  ShowRectStatus(path->GetBounds(0));
}

void TMainForm::FreePathControl() {
  TPathControl* path = PathTool;
  if (!path) return;
  // The reference is taken from the control before it is deleted, because the view is still needed
  // afterwards to restore its grid.
  TMyImageLayered& view = path->View;
  path->Hide();
  // The path must be remembered before the delete; a later plain opening can then bring it back.
  path->RememberPath();
  // Cleared before the delete, so the destroyed handler sees that the tool is already gone and
  // leaves the rest to this method.
  PathTool = nullptr;
  delete path;
  UpdateStatusBar();
  view.ShowGrid = PathGridShown;
  view.GridAlign = PathGridAlign;
  view.Invalidate();
}

void TMainForm::ClosePathTool() {
  SetToolDialog(nullptr);
  FreePathControl();
}

// False covers no tool, a cancelled dialog and a failed write alike. AskSavePath passes it on, so
// a path that wasn't saved isn't thrown away.
bool TMainForm::SavePathAs() {
  if (!PathTool) return false;
  const std::string file = AskPathFile(true, nullptr);
  if (file.empty()) return false;
  try {
    return PathTool->SaveToFile(file);
  } catch (const std::exception& e) {
    ShowErrorMessage(e.what());
    return false;
  }
}

bool TMainForm::AskSavePath() {
  // Answers whether the caller may go on and drop the path; with no changes to lose, it doesn't
  // ask.
  if (!PathTool || !PathTool->Modified) return true;
  switch (Ui().MessageBox(GetTrDlgPath2, MsgConfirmation, MsgBtnYes | MsgBtnNo | MsgBtnCancel)) {
    // "Yes" lets the caller continue only if the file was really written. Cancelling the file
    // dialog therefore stops the whole action.
    case mrYes: return SavePathAs();
    case mrNo: return true;
    default: return false;
  }
}

void TMainForm::PathChanged(int Kind) {
  switch (Kind) {
    // Kind 0 disables the tool windows and kind 2 enables them again, so the two have to come in
    // pairs. Kinds 1 and 3 just refresh the bounds in the status bar.
    case 0: SetToolWindowsEnabled(false, false); break;
    case 2: SetToolWindowsEnabled(true, false); break;
    case 1:
    case 3:
      if (PathTool) ShowRectStatus(PathTool->GetBounds(0));
      break;
    default: break;
  }
}

// ---- The popup -------------------------------------------------------------------

void TMainForm::PopPathPopup() {
  if (!PopPath) return;
  TPathControl* path = PathTool;
  // The number of points decides most items: two make a line that can be stroked, saved or
  // transformed, and three are needed to close the loop or make a selection. Without a tool the
  // count is 0.
  const int n = path ? path->VertexCount() : 0;
  const bool bezier = path && path->Bezier;
  auto set = [this](const char* name, bool enabled) {
    if (QAction* a = Named(PopPath, name)) a->setEnabled(enabled);
  };
  auto check = [this](const char* name, bool checked) {
    if (QAction* a = Named(PopPath, name)) a->setChecked(checked);
  };
  const char* const modes[] = {"PopPathAjouter", "PopPathSupprimer", "PopPathModif", "PopPathReset",
                               "PopPathDeplacer"};
  // Edit modes start at 1, the array at 0: i = 2 ticks "PopPathModif" when the mode is 3. The
  // names must stay in the order of BuildPathCommands' table.
  for (int i = 0; i < 5; ++i) check(modes[i], path && path->EditMode == i + 1);
  set("PopPathAjouter", true);
  set("PopPathSupprimer", n > 0);
  set("PopPathModif", n > 0);
  set("PopPathDeplacer", n > 0);
  set("PopPathReset", bezier && n > 1);
  check("PopPathClosed", path && path->Closed);
  set("PopPathClosed", n > 2);
  check("PopPathBezier", bezier);
  check("PopPathSymetric", path && path->SymmetricHandles);
  set("PopPathSymetric", bezier);
  set("PopPathResetAll", bezier && n > 1);
  set("PopPathAntialias", bezier && n > 2);
  set("PopPathContourRemplir", n > 1);
  set("PopPathClear", n > 1);
  set("PopPathSave", n > 1);
  // The submenu is disabled through its menu action, which greys the entry in the parent popup;
  // its items keep their own state.
  if (QMenu* t = PopPath->findChild<QMenu*>(QStringLiteral("PopPathTransform"))) t->menuAction()->setEnabled(n > 1);
  set("PopPathToSel", n > 2);
  // The tool's own view is preferred, because the active image may be another document.
  TMyImageLayered* view = path ? &path->View : ActiveImage();
  check("PopPathGrid", view && view->ShowGrid);
  check("PopPathGridMagnet", view && view->GridAlign);
  set("PopPathOpen", true);
  set("PopPathFermer", true);
}

void TMainForm::PopPathModeClick(QAction* Item) {
  if (PathTool && Item) PathTool->SetEditMode(Item->data().toInt());
}

void TMainForm::PopPathClosedClick() {
  if (PathTool) PathTool->SetClosed(!PathTool->Closed);
}

void TMainForm::PopPathBezierClick() {
  if (!PathTool) return;
  PathTool->SetBezier(!PathTool->Bezier);
  // Once there are two points, the editor switches to modifying, so the curve handles can be
  // adjusted right away.
  if (PathTool->VertexCount() > 1) PathTool->SetEditMode(3);
}

void TMainForm::PopPathSymetricClick() {
  if (PathTool) PathTool->SymmetricHandles = !PathTool->SymmetricHandles;
}

void TMainForm::PopPathGridClick() {
  TMyImageLayered* view = PathTool ? &PathTool->View : ActiveImage();
  if (!view) return;
  // This changes the view's own flag for as long as the tool is open; closing the tool brings back
  // the earlier setting.
  view->ShowGrid = !view->ShowGrid;
  view->Invalidate();
}

void TMainForm::PopPathGridMagnetClick() {
  TMyImageLayered* view = PathTool ? &PathTool->View : ActiveImage();
  if (view) view->GridAlign = !view->GridAlign;
}

void TMainForm::PopPathResetAllClick() {
  if (!PathTool) return;
  PathTool->ResetAllHandles();
  if (PathTool->VertexCount() > 1) PathTool->SetEditMode(3);
}

void TMainForm::PopPathAntialiasClick() {
  if (!PathTool) return;
  PathTool->SmoothAllHandles();
  if (PathTool->VertexCount() > 1) PathTool->SetEditMode(3);
}

void TMainForm::PopPathFlipClick(QAction* Item) {
  if (PathTool && Item) PathTool->FlipRotate(Item->data().toInt());
}

void TMainForm::PopPathTransformFreeClick() {
  if (!PathTool) return;
  CreateFormOnce(RotPathForm);
  RepaintDocumentsIfTranslucent();
  // The target is set at each opening, since the form is reused while the path control is created
  // anew each time the tool opens.
  RotPathForm->TargetPath = PathTool;
  RotPathForm->show();
}

void TMainForm::PopPathContourRemplirClick() {
  if (!PathTool || PathTool->VertexCount() < 2) return;
  const QAction* item = Named(PopPath, "PopPathContourRemplir");
  // The undo item is pushed before the form appears, so whatever the form draws can be taken back.
  // If the push fails, the form doesn't open.
  if (!PushUndo(6, item ? MenuCaptionText(item) : std::string())) return;
  CreateFormOnce(CRPathForm);
  CRPathForm->PathControl = PathTool;
  CRPathForm->show();
}

void TMainForm::PopPathToSelClick() {
  if (!PathTool || !AskSavePath()) return;
  // The path is converted while the control still exists, because ClosePathTool deletes it. The
  // new selection is shown after the tool has released the main window.
  if (TSelectionControl* sel = ActiveSelection()) PathTool->PathToSelection(*sel);
  ClosePathTool();
  ShowSelection();
  UpdateCommands();
}

void TMainForm::PopPathClearClick() {
  if (!PathTool || !AskSavePath()) return;
  PathTool->Clear();
  // Clearing doesn't close the tool, so the status bar is refreshed to stop showing the old
  // bounds.
  ShowRectStatus(PathTool->GetBounds(0));
}

void TMainForm::PopPathOpenClick() {
  if (!PathTool) return;
  const std::string file = AskPathFile(false, nullptr);
  // The tool is tested again because the file dialog runs its own event loop, and the document may
  // have closed with its control in the meantime.
  if (file.empty() || !PathTool) return;
  const TBitmap* back = BackgroundBitmap();
  const TRect rect = back ? TRect{0, 0, back->Width(), back->Height()} : TRect{};
  try {
    PathTool->LoadFromFile(file, rect);
  } catch (const std::exception& e) {
    ShowErrorMessage(e.what());
  }
  // Mode 5 moves all points together, so the loaded path can be put in place first. It is set even
  // when the load failed.
  PathTool->SetEditMode(5);
  ShowRectStatus(PathTool->GetBounds(0));
}

void TMainForm::PopPathSaveClick() { SavePathAs(); }

void TMainForm::PopPathFermerClick() {
  if (!PathTool) return;
  // With fewer than two points there is nothing worth saving, so the tool closes without asking.
  // Otherwise cancelling the question keeps it open.
  if (PathTool->VertexCount() > 1 && !AskSavePath()) return;
  ClosePathTool();
}
