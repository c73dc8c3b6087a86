// TMainForm: the plug-in commands. The plug-ins found at start-up get their
// entries in the Filter, Image, File, Tools and Help menus and their buttons
// on the plug-in bar; a filter or image plug-in runs inside the document's
// undo step, the others run directly. The plug-in host (plugins/) reaches
// the main window through the adapter below.
#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QToolBar>
#include <QToolButton>
#include <filesystem>

#include "controls/FoncUtils.h"
#include "controls/MyMsgDlg.h"
#include "document/model/LayeredDocument.h"
#include "document/selection/SelectionControl.h"
#include "document/tools/Outils.h"
#include "document/view/MyGraphic.h"
#include "document/window/ImgForm.h"
#include "plugins/PlgDlg.h"
#include "plugins/PluginHost.h"
#include "plugins/PluginRun.h"
#include "plugins/Plugins.h"
#include "shell/AProposForm.h"
#include "platform/core/Texts.h"
#include "shell/MainForm.h"
#include "shell/UiServices.h"

namespace {

// Ties an action to its plug-in by position: LoadPluginLibraries fills PluginList(), and the
// actions built from it store their index under this property. The state loops and click handlers
// read it back through IndexOf, then reach the item's kind, requirements and code. Image runs and
// direct runs both raise the modal level and PluginIsRunning around the call, and must lower them
// again on the way out. Because a position is stored and not a pointer, the actions are good only
// while the list keeps its order.
constexpr const char* PluginIndexProperty = "pluginIndex";
// With 25 plug-ins marked for the bar, the first 20 in list order get a button and the other 5 are
// left to their menu entries.
constexpr int MaxPluginToolButtons = 20;

// The plug-in's default picture: a puzzle piece.
QIcon DefaultPluginIcon() {
  // Drawn at the first call and shared afterwards. A QPixmap needs the running application object,
  // so this can't become a namespace-level constant.
  static const QIcon icon = [] {
    QPixmap pm(19, 19);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(40, 70, 40));
    p.setBrush(QColor(90, 170, 90));
    p.drawRect(3, 6, 11, 11);
    p.drawEllipse(QPointF(8.5, 5), 2.5, 2.5);
    p.drawEllipse(QPointF(15, 11.5), 2.5, 2.5);
    return QIcon(pm);
  }();
  return icon;
}

QIcon PluginIcon(const TPluginItem& Item) {
  return Item.Glyph ? QIcon(QPixmap::fromImage(*Item.Glyph)) : DefaultPluginIcon();
}

// Gives -1 for a null sender, for an action without the property (a separator, say) and for an
// index past the end of the list, so callers need just one test before they index PluginList().
int IndexOf(const QObject* Sender) {
  if (!Sender) return -1;
  bool ok = false;
  const int i = Sender->property(PluginIndexProperty).toInt(&ok);
  return ok && i >= 0 && i < int(PluginList().size()) ? i : -1;
}

std::string PlainMenuCaption(const TPluginItem& Item) {
  std::string plain, caption;
  SplitPluginTitle(Item.Title, plain, caption);
  return CaptionToPlainText(caption);
}

// The main window's side of the plug-in host.
class TMainPluginHost final : public TPluginHost {
 public:
  explicit TMainPluginHost(TMainForm& Main) : main_(Main) { SetPluginHost(this); }
  ~TMainPluginHost() override {
    // Another host may have registered itself since; clearing the pointer without this test would
    // unregister that one.
    if (PluginHost() == this) SetPluginHost(nullptr);
  }
  QWidget* PluginOwnerWindow() override {
    // A visible, floating tool window is chosen as owner before the main window.
    if (OutilsForm && OutilsForm->isVisible() && OutilsForm->DockSide() == dkFloating) return OutilsForm;
    return &main_;
  }
  void ClipToSelection(int EdgeMode) override { main_.ClipToSelection(EdgeMode); }
  void RestorePreview() override { main_.RestorePreview(); }
  int GetColorCount() override { return main_.GetColorCount(); }
  void SetColorCount(int Count) override { main_.SetColorCount(Count); }
  void StrokeSelection(TColor Colour, int PenWidth, bool Smooth) override {
    main_.StrokeSelection(Colour, PenWidth, Smooth, std::string());
  }
  std::string FolderText(int Which) override {
    switch (Which) {
      case 0: return main_.ProgramFolder;
      case 1: return main_.OpenFolder;
      case 2: return main_.SaveFolder;
      case 3: return main_.PluginsFolder;
      // Any number outside 0 to 3 gives the path of the settings file, not a folder.
      default: return main_.IniFileName;
    }
  }
  void SetActiveFileName(const std::string& Name) override {
    main_.SetActiveFileName(Name);
    main_.UpdateStatusBar();
  }
  void MarkActiveSaved() override {
    if (TNewImgForm* f = ActiveDocumentForm()) f->MarkSaved();
    main_.UpdateCommands();
  }
  void NewImageWindow(const TBitmap& Bitmap, const std::string& Name, int Kind, int Colours) override {
    main_.NewImageWindow(&Bitmap, nullptr, Name, Kind, Colours);
  }
  void SetMainWindowState(int State) override {
    switch (State) {
      case 0: main_.showMinimized(); break;
      case 1: main_.showNormal(); break;
      case 2: main_.showMaximized(); break;
      case 3:
        main_.hide();
        // The run methods look at this flag once the plug-in returns and call state 4 if it is
        // still set, so a plug-in that hides the window and ends doesn't leave the program
        // invisible. States 0 to 2 don't touch it.
        hidden = true;
        break;
      case 4:
        main_.show();
        hidden = false;
        break;
      default: break;
    }
  }
  int PluginOperationKind() override {
    // Answers with the kind only while the run's own document is the active one. If another window
    // has been activated, or the document was closed and the QPointer is null, the answer is -1.
    return RunKind >= 0 && RunDocument && main_.ActiveDocument().Form == RunDocument.data() ? RunKind : -1;
  }

  // Set by RunPluginOnImage just before the plug-in starts and put back to -1 right after; direct
  // runs leave it at -1.
  int RunKind = -1;              // the kind of the filter or image run under way
  QPointer<QWidget> RunDocument;  // the document window it runs on
  bool hidden = false;            // the plug-in hid the main window

 private:
  TMainForm& main_;
};

// The unchecked cast relies on LoadPluginLibraries, which stores a TMainPluginHost in
// PluginHostAdapter. Before that call the result is null.
TMainPluginHost* Adapter(TMainForm& Main) { return static_cast<TMainPluginHost*>(Main.PluginHostAdapter.get()); }

}  // namespace

// ---- Start-up -------------------------------------------------------------------

void TMainForm::HidePluginMenus() {
  auto menu = [this](const char* name) { return findChild<QMenu*>(QString::fromLatin1(name)); };
  // The look-up, separators and connections below are made once, guarded by this pointer; the
  // hiding at the end is done on each call.
  if (!MenuPluginFiltre) {
    MenuPluginFiltre = menu("MenuPluginFiltre");
    MenuPluginImage = menu("MenuPluginImage");
    MenuPluginImport = menu("MenuPluginImport");
    MenuPluginExport = menu("MenuPluginExport");
    MenuPluginOutil = menu("MenuPluginOutil");
    MenuPluginAPropos = menu("MenuPluginAPropos");
    // The places are commands now: the state rules may enable them.
    for (QMenu* m : {MenuPluginFiltre, MenuPluginImage, MenuPluginImport, MenuPluginExport, MenuPluginOutil,
                     MenuPluginAPropos})
      if (m) {
        // An invalid QVariant removes a dynamic property altogether, so the pending mark is gone
        // rather than set to false.
        m->menuAction()->setProperty(CommandPendingProperty, QVariant());
        m->menuAction()->setEnabled(true);
      }
    auto separator = [this](QMenu* before, const char* name) -> QAction* {
      if (!before) return nullptr;
      auto* parent = qobject_cast<QMenu*>(before->menuAction()->parent());
      QMenu* owner = nullptr;
      // A submenu's action doesn't know which menu shows it, so the owner is found by searching
      // the menus for the one that lists the action.
      for (QMenu* m : findChildren<QMenu*>())
        if (m->actions().contains(before->menuAction())) owner = m;
      (void)parent;
      if (!owner) return nullptr;
      QAction* s = owner->insertSeparator(before->menuAction());
      s->setObjectName(QString::fromLatin1(name));
      return s;
    };
    MenuSepPluginFiltre = separator(MenuPluginFiltre, "MenuSepPluginFiltre");
    MenuSepPluginImage = separator(MenuPluginImage, "MenuSepPluginImage");
    MenuSepPluginFichier = separator(MenuPluginImport, "MenuSepPluginFichier");
    MenuSepPluginOutil = separator(MenuPluginOutil, "MenuSepPluginOutil");
    if (MenuPluginFiltre && MenuFiltre) {
      // Made after the menus were translated: it takes its caption as they did.
      Menu8bfFiltre = new QAction(
          QString::fromStdString(TranslationLoaded ? GetTrMnuFilter + " 8BF" : std::string("Filtre 8BF")), this);
      Menu8bfFiltre->setObjectName(QStringLiteral("Menu8bfFiltre"));
      const QList<QAction*> items = MenuFiltre->actions();
      const int at = int(items.indexOf(MenuPluginFiltre->menuAction()));
      // Goes directly after the plug-in submenu. If that is the last of 5 items, at + 1 is 5,
      // there is no item to insert before, and the null makes insertAction append.
      MenuFiltre->insertAction(at + 1 < items.size() ? items[at + 1] : nullptr, Menu8bfFiltre);
    }
    // States are worked out as the menu opens, so they needn't be kept up to date in between.
    for (QMenu* m : {MenuPluginFiltre, MenuPluginImage, MenuPluginExport, MenuPluginOutil})
      if (m) connect(m, &QMenu::aboutToShow, this, [this, m] { MenuPluginClick(m); });
  }
  // Start with all places hidden; AddPluginMenuItem shows again those that receive an entry, so a
  // kind without plug-ins leaves no empty submenu.
  for (QMenu* m :
       {MenuPluginAPropos, MenuPluginFiltre, MenuPluginImage, MenuPluginImport, MenuPluginExport, MenuPluginOutil})
    if (m) m->menuAction()->setVisible(false);
  for (QAction* a : {MenuSepPluginFiltre, Menu8bfFiltre, MenuSepPluginImage, MenuSepPluginFichier, MenuSepPluginOutil})
    if (a) a->setVisible(false);
}

void TMainForm::LoadPluginLibraries() {
  PluginsLoaded = false;
  if (!PluginHostAdapter) PluginHostAdapter = std::make_unique<TMainPluginHost>(*this);
  HidePluginMenus();
  ClearPluginList();
  PluginToolBarFiles() = Settings.PluginButtonList;
  // The step callback looks the main form up at each call and is taken away as soon as loading
  // ends, so no later step reaches the splash window.
  SetPluginStartupStep([](const std::string& Text) {
    if (TMainForm* m = MainForm(); m && m->Splash && m->Splash->isVisible()) m->Splash->ShowStartupStep(Text);
  });
  const int count = LoadPlugins(PluginsFolder);
  SetPluginStartupStep(nullptr);
  // Entries are made after the whole list is loaded, since they store positions in it.
  for (int i = 0; i < count; ++i) AddPluginMenuItem(i);
  const int buttons = count > 0 ? BuildPluginToolBar(ToolBar4) : 0;
  // True only if the bar received at least one button: three plug-ins loaded with none on the bar
  // give false.
  PluginsLoaded = count > 0 && buttons > 0;
}

// Index must be valid, as it isn't checked here. A plug-in gets up to two entries: one in the
// about menu, whatever its kind, and one that runs it in the menu of its kind.
void TMainForm::AddPluginMenuItem(int Index) {
  const TPluginItem& item = PluginList()[size_t(Index)];
  std::string plain, caption;
  SplitPluginTitle(item.Title, plain, caption);
  const QIcon icon = PluginIcon(item);
  if (MenuPluginAPropos) {
    auto* about = new QAction(icon, QString::fromStdString(plain), this);
    about->setProperty(PluginIndexProperty, Index);
    // The plug-in's picture shows whatever the desktop's default for menus.
    about->setIconVisibleInMenu(true);
    connect(about, &QAction::triggered, this, [this, about] { PluginAboutClick(about); });
    MenuPluginAPropos->addAction(about);
    MenuPluginAPropos->menuAction()->setVisible(true);
  }
  QMenu* parent = nullptr;
  QAction* separator = nullptr;
  switch (item.Kind) {
    case 0: parent = MenuPluginFiltre; separator = MenuSepPluginFiltre; break;
    case 1: parent = MenuPluginImage; separator = MenuSepPluginImage; break;
    case 2: parent = MenuPluginImport; separator = MenuSepPluginFichier; break;
    // Import and export share one separator in the File menu, so either kind is enough to show it.
    case 3: parent = MenuPluginExport; separator = MenuSepPluginFichier; break;
    // Other values, negative ones included, go to the tools menu; the click handlers sort kinds
    // the same way.
    default: parent = MenuPluginOutil; separator = MenuSepPluginOutil; break;
  }
  if (!parent) return;
  auto* command = new QAction(icon, QString::fromStdString(caption), this);
  command->setProperty(PluginIndexProperty, Index);
  command->setIconVisibleInMenu(true);
  // The action passes itself as sender, which lets the handler find the index and keep the action
  // for the repeat command.
  connect(command, &QAction::triggered, this, [this, command] { PluginMenuItemClick(command); });
  parent->addAction(command);
  parent->menuAction()->setVisible(true);
  if (separator) separator->setVisible(true);
}

int TMainForm::BuildPluginToolBar(QToolBar* ToolBar) {
  if (!ToolBar) return 0;
  int count = 0;
  for (int i = 0; i < int(PluginList().size()) && count < MaxPluginToolButtons; ++i)
    if (IsPluginOnToolBar(i)) {
      AddPluginToolButton(i, ToolBar);
      ++count;
    }
  return count;
}

void TMainForm::AddPluginToolButton(int Index, QToolBar* ToolBar) {
  const TPluginItem& item = PluginList()[size_t(Index)];
  std::string plain, caption;
  SplitPluginTitle(item.Title, plain, caption);
  QAction* button = ToolBar->addAction(PluginIcon(item), QString::fromStdString(plain));
  button->setToolTip(QString::fromStdString(plain));
  button->setProperty(PluginIndexProperty, Index);
  button->setObjectName(QStringLiteral("PluginButton%1").arg(Index));
  connect(button, &QAction::triggered, this, [this, button] { PluginToolButtonClick(button); });
}

// ---- Enabling ------------------------------------------------------------------

TPluginDocumentFacts TMainForm::PluginFacts() const {
  TPluginDocumentFacts f;
  f.DocumentCount = int(DocumentList().size());
  f.ImageOpen = HasActiveImage();
  // Without an image the remaining facts keep their defaults. The lines below use the active view
  // and layer 0, so they must stay behind this test.
  if (!f.ImageOpen) return f;
  const TLayeredDocument& doc = ActiveDocument().View->Document();
  f.TrueColor = IsTrueColor();
  f.BackgroundTransparent = doc.Layers[0].Image.Transparent();
  f.SelectionShown = ActiveSelectionState().Shown;
  f.LayerCount = doc.Layers.Count();
  f.BackgroundAlpha = ImageHasAlpha(false);
  f.BackgroundLockedOrHidden = doc.Layers[0].Locked || !doc.Layers[0].Visible;
  // There may be no current layer; its two facts then stay at their defaults.
  if (const TLayerItem* l = doc.CurrentLayer()) {
    f.CurrentLayerLockedOrHidden = l->Locked || !l->Visible;
    f.CurrentLayerBitmap = l->Kind == lkBitmap;
  }
  f.FileName = GetActiveFileName();
  const TNewImgForm* form = ActiveDocumentForm();
  f.HasMetadata = form && form->HasExif;
  return f;
}

bool TMainForm::PluginCommandEnabled(int Kind, uint32_t Requirements) const {
  // One plug-in at a time: while one is loaded no other may start.
  return !IsPluginLoaded() && ::PluginCommandEnabled(Kind, Requirements, PluginFacts());
}

void TMainForm::MenuPluginClick(QMenu* Menu) {
  if (!Menu) return;
  for (QAction* a : Menu->actions()) {
    const int i = IndexOf(a);
    if (i >= 0) a->setEnabled(PluginCommandEnabled(PluginList()[size_t(i)].Kind, PluginList()[size_t(i)].Requirements));
  }
}

// Applies the same rule as MenuPluginClick, but a bar has no opening moment to hook into, so this
// has to be called whenever the document state changes.
void TMainForm::UpdatePluginToolBar() {
  if (!ToolBar4) return;
  for (QAction* a : ToolBar4->actions()) {
    const int i = IndexOf(a);
    if (i >= 0) a->setEnabled(PluginCommandEnabled(PluginList()[size_t(i)].Kind, PluginList()[size_t(i)].Requirements));
  }
}

// ---- Running ----------------------------------------------------------------------

void TMainForm::PluginMenuItemClick(QObject* Sender) {
  const int index = IndexOf(Sender);
  if (index < 0) return;
  // A second plug-in while one is loaded would unload code still running.
  if (IsPluginLoaded()) {
    Ui().Beep();
    return;
  }
  const int kind = PluginList()[size_t(index)].Kind;
  // The unsigned cast sends negative kinds to the direct run too: -1 becomes 4294967295, which is
  // above 2. Kinds 0 and 1 alone go through the undo step.
  if (uint32_t(kind) >= 2) {
    RunPluginDirect(index);
    return;
  }
  const bool ok = RunPluginOnImage(index);
  // Only a filter that succeeded becomes the repeatable command. Repeating comes back through this
  // method with the same action, so all its checks apply again.
  if (ok && kind == 0) {
    auto* item = qobject_cast<QAction*>(Sender);
    SetRepeatLast(MenuCaptionText(item), Sender, [this](QObject*, QObject* S) { PluginMenuItemClick(S); }, this, 0);
  }
}

void TMainForm::PluginToolButtonClick(QObject* Sender) {
  if (!CanRunCommand(Sender)) return;
  const int index = IndexOf(Sender);
  if (index < 0) return;
  if (IsPluginLoaded()) {
    Ui().Beep();
    return;
  }
  if (uint32_t(PluginList()[size_t(index)].Kind) >= 2)
    RunPluginDirect(index);
  else
    RunPluginOnImage(index);
}

bool TMainForm::RunPluginOnImage(int Index) {
  // A copy, so the item stays valid whatever happens to the list during the run.
  const TPluginItem item = PluginList()[size_t(Index)];
  if (!HasActiveImage()) return false;
  if (item.Kind == 0 && RefuseEmptyArea()) return false;
  const TBitmap* layer = ActiveLayerBitmap();
  // Size and colour count are read before the run: the size shows afterwards whether the picture
  // changed shape, the count is needed to undo a failed run.
  const int width = layer->Width(), height = layer->Height();
  const int colours = GetColorCount();
  ModalLevelUp();
  if (!PushUndo(TUndoKind(item.Kind == 1 ? 1 : 9), PlainMenuCaption(item))) {
    // Each way out after ModalLevelUp has to lower the level again, this early one included.
    ModalLevelDown();
    return false;
  }
  TMainPluginHost* host = Adapter(*this);
  // The run is pinned to this document: it ends or cancels on it.
  const QPointer<QWidget> document = ActiveDocument().Form;
  // Kind and document are set together before the plug-in starts, because PluginOperationKind
  // answers from both during the run.
  host->RunKind = item.Kind;
  host->RunDocument = document;
  PluginIsRunning = true;
  const TPluginRunResult r = RunPlugin(item);
  PluginIsRunning = false;
  host->RunKind = -1;
  host->RunDocument = nullptr;
  if (host->hidden) host->SetMainWindowState(4);
  // The plug-in may have left another window active. The closing calls below name no document, so
  // the run's own is brought to the front first.
  if (document && ActiveDocument().Form != document.data())
    if (auto* form = qobject_cast<TNewImgForm*>(document.data())) form->ActivateDocument();
  // The QPointer is null if the document's window was destroyed during the run; success then no
  // longer counts.
  if (r.Ok && document) {
    UpdateCommands();
    const TBitmap* after = ActiveLayerBitmap();
    // A picture that went from 800 x 600 to 400 x 300, or a layer that is gone, needs the document
    // state reset; with an unchanged size the status bar is enough.
    if (!after || after->Width() != width || after->Height() != height)
      ResetDocumentState();
    else
      UpdateStatusBar();
    RepaintImage();
    EndOperation();
  } else {
    if (document) {
      CancelOperation(true);
      SetColorCount(colours);
    } else {
      // With the window gone there is no picture left to restore, so the operation is just closed.
      EndOperation();
    }
  }
  ModalLevelDown();
  // The message waits until the run is wound up and the modal level is back down.
  if (r.Raised) ReportPluginError(r.Error);
  return r.Ok && document;
}

// Needs no open image and pushes no undo step, so a failure here has nothing to roll back.
void TMainForm::RunPluginDirect(int Index) {
  const TPluginItem item = PluginList()[size_t(Index)];
  ModalLevelUp();
  RepaintAllDocuments();
  PluginIsRunning = true;
  const TPluginRunResult r = RunPlugin(item);
  PluginIsRunning = false;
  if (TMainPluginHost* host = Adapter(*this); host && host->hidden) host->SetMainWindowState(4);
  ModalLevelDown();
  UpdateCommands();
  if (r.Raised) ReportPluginError(r.Error);
}

void TMainForm::PluginAboutClick(QObject* Sender) {
  const int index = IndexOf(Sender);
  if (index < 0) return;
  if (IsPluginLoaded()) {
    Ui().Beep();
    return;
  }
  ModalLevelUp();
  RepaintAllDocuments();
  PluginIsRunning = true;
  // The callback fills and shows the program's own information box from the item; it captures
  // nothing and asks MainForm() for the window.
  const TPluginRunResult r = ShowPluginAbout(PluginList()[size_t(index)], [](const TPluginItem& Item) {
    TMainForm* m = MainForm();
    TPlgDlgForm* box = PlgDlgForm(m);
    FillPluginInfoBox(*box, Item, m ? m->PluginMenuPath(Item.Kind) : std::string());
    box->exec();
  });
  PluginIsRunning = false;
  if (TMainPluginHost* host = Adapter(*this); host && host->hidden) host->SetMainWindowState(4);
  ModalLevelDown();
  if (r.Raised) ReportPluginError(r.Error);
}

std::string TMainForm::PluginMenuPath(int Kind) const {
  QMenu* menu = nullptr;
  QMenu* sub = nullptr;
  // The kinds must map to the same submenus as in AddPluginMenuItem, or the information box would
  // name the wrong place.
  switch (Kind) {
    case 0: menu = MenuFiltre; sub = MenuPluginFiltre; break;
    case 1: menu = MenuImage; sub = MenuPluginImage; break;
    case 2: menu = MenuFichier; sub = MenuPluginImport; break;
    case 3: menu = MenuFichier; sub = MenuPluginExport; break;
    default: menu = MenuOutils; sub = MenuPluginOutil; break;
  }
  const std::string a = menu ? CaptionToPlainText(menu->title().toStdString()) : std::string();
  const std::string b = sub ? CaptionToPlainText(sub->title().toStdString()) : std::string();
  // Titles "Filtre" and "Modules" give "Filtre/Modules"; a menu that wasn't found leaves its part
  // empty, but the slash stays.
  return a + "/" + b;
}

void TMainForm::ReportPluginError(const std::string& Text) {
  Ui().MessageBox(Text.empty() ? "Erreur inattendue dans le module externe !" : Text, MsgError, MsgBtnOk);
}

// Returns true when the key was handed to the plug-in's window, false when the caller should treat
// Tab as usual.
bool TMainForm::PluginTabKey() {
  static bool forwarding = false;  // the forwarded key comes back here
  QWidget* window = PluginWindow();
  if (forwarding || !IsPluginLoaded() || !window) return false;
  // Inside the plug-in's window Qt's own focus chain moves the focus.
  QWidget* focus = QApplication::focusWidget();
  if (focus && (focus == window || window->isAncestorOf(focus))) return false;
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
  forwarding = true;
  // sendEvent delivers before it returns and doesn't take ownership, so the event can live on the
  // stack and the flag covers the whole delivery.
  QCoreApplication::sendEvent(window, &press);
  forwarding = false;
  return true;
}

// ---- Clicks and colours on the image --------------------------------------------------

void TMainForm::ForwardPointClick(int X, int Y, int Button) { ::ForwardPointClick(X, Y, Button); }

void TMainForm::ColorPickedOnImage(TColor Colour) {
  // The order is the priority: a loaded plug-in takes the colour first, then the pipette dialog if
  // it accepts it, and the hook last.
  if (IsPluginLoaded())
    ForwardPickedColor(Colour);
  else if (PassColorToPipetteDialog(Colour))
    return;
  else if (PipetteColorHook)
    PipetteColorHook(Colour);
}
