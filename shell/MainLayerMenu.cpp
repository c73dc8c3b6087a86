// TMainForm: the Layer menu ("Calque") and the layer panel popup's items
// beside "Dupliquer" and "Supprimer". Each command is one history step named
// after its item; the enabling rules are the command-state tables'
// (CommandStates.cpp), and a command reachable by a key asks its rule again
// before it runs, so a stale state never deletes the background or merges
// into nothing.
#include <QAction>
#include <QMenu>
#include <QToolBar>

#include <exception>
#include <initializer_list>
#include <utility>

#include "controls/DlgEx.h"
#include "controls/MyMsgDlg.h"
#include "dialogs/layers/ExportLayer.h"
#include "dialogs/layers/NewBkg.h"
#include "dialogs/layers/OpCalque.h"
#include "dialogs/layers/Text.h"
#include "dialogs/selection/SelParams.h"
#include "document/layerops/LayerOps.h"
#include "document/model/LayerNavigatorFacade.h"
#include "document/model/LayeredDocument.h"
#include "document/selection/SelectionControl.h"
#include "document/tools/Outils.h"
#include "document/undo/Undo.h"
#include "document/view/MyGraphic.h"
#include "document/window/ImgForm.h"
#include "formats/BmpOE2.h"
#include "pixel/Pixel24.h"
#include "pixel/PixelFilters.h"
#include "pixel/RectUtils.h"
#include "pixel/Thumbnails.h"
#include "platform/core/Texts.h"
#include "platform/graphics/Bitmap.h"
#include "shell/CommandStates.h"
#include "shell/MainForm.h"
#include "shell/UiServices.h"

namespace {

// Creates the Layer menu and the popup's further items, and runs their commands on the current
// layer. Object names tie the parts together: handlers use them to find an action, take its
// caption for the history and ask its rule through LayerRuleAllows. An editing command checks its
// guards, pushes an undo item, changes the layer or the document and then refreshes the view and,
// where needed, the layer panel. Others set up a kept form and show it. The menu has to be built
// before handlers connected by name are attached and before the popup links its text button to the
// menu's text item.
QString U(const char* Text) { return QString::fromUtf8(Text); }

// The layer tool of the palette.
constexpr int LayerToolIndex = 13;

// The menu owns the action. A shortcut is set only when one is given. The name must be unique in
// the window, since LayerAction finds actions by it.
QAction* AddItem(QMenu* Menu, const char* Name, const char* Caption, const QKeySequence& Shortcut = {}) {
  QAction* a = Menu->addAction(U(Caption));
  a->setObjectName(QString::fromLatin1(Name));
  if (!Shortcut.isEmpty()) a->setShortcut(Shortcut);
  return a;
}

// An item whose command is not built: present, disabled whatever the menu's
// rules say.
QAction* PendingItem(QMenu* Menu, const char* Name, const char* Caption) {
  // The property keeps the mark for later state updates, while setEnabled(false) takes effect at
  // once, before any such update has run.
  QAction* a = AddItem(Menu, Name, Caption);
  a->setProperty(TMainForm::CommandPendingProperty, true);
  a->setEnabled(false);
  return a;
}

// The sub-menu's name matters beyond lookup: several handlers ask the rule of the whole sub-menu,
// such as MenuCalqueTransform, and not that of the single item.
QMenu* AddSub(QMenu* Parent, const char* Name, const char* Caption) {
  QMenu* m = Parent->addMenu(U(Caption));
  m->setObjectName(QString::fromLatin1(Name));
  return m;
}

// The layer tool is selected after a command that leaves a new layer current.
void SelectLayerTool() {
  // The palette may not have been created yet; then no tool is selected.
  if (OutilsForm) OutilsForm->SelectTool(LayerToolIndex);
}

}  // namespace

// ---- Building the menu -------------------------------------------------------------

void TMainForm::BuildLayerMenu() {
  // A new blank layer takes the options dialog's remembered opacity and shadow.
  // Through MainForm(): the hook outlives this window in the tests.
  StoredShadowOptionsHook = [](int& Opacity, TLayerShadow& Shadow) {
    // The lambda captures nothing and asks for the main window at each call. Without one the
    // caller gets full opacity, 100, and a default shadow.
    TMainForm* f = MainForm();
    if (!f) {
      Opacity = 100;
      Shadow = TLayerShadow{};
      return;
    }
    // The options form is created here even if it has never been shown, because the remembered
    // values are read through it.
    CreateFormOnce(f->OpCalqueForm);
    f->OpCalqueForm->StoredShadowOptions(Opacity, Shadow);
  };
  QMenu* m = MenuCalque;
  // The window is the context of each connection, so Qt drops the connection when the window is
  // destroyed.
  const auto on = [this](QAction* A, auto Handler) { connect(A, &QAction::triggered, this, Handler); };

  QMenu* added = AddSub(m, "MenuCalqueNouveau", "Nouveau");
  on(AddItem(added, "MenuCalqueVierge", "Vierge..."), [this] { MenuCalqueViergeClick(); });
  on(AddItem(added, "MenuCalqueCouleur", "Couleur..."), [this] { MenuCalqueCouleurClick(); });
  on(AddItem(added, "MenuCalqueReglage", "Réglage..."), [this] { MenuCalqueReglageClick(); });
  on(AddItem(added, "MenuCalqueOuvrir", "Ouvrir en tant que calque..."), [this] { MenuCalqueOuvrirClick(); });
  QAction* text = AddItem(added, "MenuTexte", "Texte...");
  // The action is captured by value and passed as its own sender, because MenuTexteClick is shared
  // with the tool-bar button and checks whichever was used.
  on(text, [this, text] { MenuTexteClick(text); });

  on(AddItem(m, "MenuCalqueDupliquer", "Dupliquer"), [this] { MenuCalqueDupliquerClick(); });
  on(AddItem(m, "MenuCalqueSupprimer", "Supprimer", QKeySequence(QStringLiteral("Ctrl+Del"))),
     [this] { MenuCalqueSupprimerClick(); });
  on(AddItem(m, "MenuCalqueTxtToCalque", "Convertir le texte en calque image"), [this] { MenuCalqueTxtToCalqueClick(); });
  m->addSeparator();
  QMenu* background = AddSub(m, "MenuCalqueFond", "Insérer un nouveau fond");
  on(AddItem(background, "MenuCalqueFond1", "Vierge..."), [this] { MenuCalqueFond1Click(); });
  on(AddItem(background, "MenuCalqueFond2", "Transparence automatique"), [this] { MenuCalqueFondClick(); });
  QMenu* transform = AddSub(m, "MenuCalqueTransform", "Transformation");
  const std::pair<const char*, const char*> flips[] = {{"MenuCalqueSymHoriz", "Symétrie verticale"},
                                                       {"MenuCalqueSymVert", "Symétrie horizontale"},
                                                       {"MenuCalque90h", "Rotation 90° horaire"},
                                                       {"MenuCalque90a", "Rotation 90° antihoraire"},
                                                       {"MenuCalque180", "Rotation 180°"}};
  // The tags 1 to 5 follow the order of the table, and MenuCalqueTransform1Click switches on them:
  // 1 flips vertically, 2 horizontally, 3 turns clockwise, 4 counter-clockwise and 5 by half a
  // turn. Reordering the table without the switch would give items the wrong action.
  int tag = 1;
  for (const auto& [name, caption] : flips) {
    QAction* a = AddItem(transform, name, caption);
    a->setData(tag++);
    on(a, [this, a] { MenuCalqueTransform1Click(a); });
  }
  QAction* crop = AddItem(m, "MenuCalqueRecadrer", "Recadrer le calque");
  // The crop handler is shared with the Image menu. It recognises this item by its object name and
  // then cuts the layer instead of the document.
  on(crop, [this, crop] { MenuImageRecadrerClick(crop); });
  m->addSeparator();
  on(AddItem(m, "MenuCalqueExporter", "Exporter le calque..."), [this] { MenuCalqueExporterClick(); });
  QMenu* alpha = AddSub(m, "MenuCalqueTransp", "Transparence");
  on(AddItem(alpha, "MenuCalqueCouleurTrans", "Couleur de transparence..."), [this] { OpenAlphaColorDialog(); });
  on(AddItem(alpha, "MenuCalqueOpacite", "Opacité..."), [this] { OpenAlphaOpacityDialog(); });
  // The transparency gradient's dialog; its handler is connected by name
  // with the other layer-transparency dialogs (BuildLayerAlphaCommands).
  QMenu* gradient = AddSub(alpha, "MenuCalqueDegrade", "Dégradé transparent");
  AddItem(gradient, "MenuCalqueDegrade1", "Direction...");
  // The two radial gradients have no command yet: present and disabled.
  for (const auto& [name, caption] : {std::pair{"MenuCalqueDegradeRadial1", "Radial vers l'extérieur"},
                                      {"MenuCalqueDegradeRadial2", "Radial vers l'intérieur"}})
    PendingItem(gradient, name, caption);
  on(AddItem(alpha, "MenuCalqueCropTrans", "Rogner les bords transparents"), [this] { MenuCalqueCropTransClick(); });
  on(AddItem(alpha, "MenuCalqueDelTrans", "Désactiver la transparence Alpha"), [this] { MenuCalqueDelTransClick(); });
  alpha->addSeparator();
  on(AddItem(alpha, "MenuCalqueEditAlpha", "Editer la couche Alpha"), [this] { MenuCalqueEditAlphaClick(); });
  // Its command is connected with the Edit menu's (BuildEditCommands).
  AddItem(alpha, "MenuEditionCollageAlpha", "Coller en tant que couche Alpha");
  QMenu* edge = AddSub(m, "MenuCalqueEffetBord", "Effet de bord");
  // Smoothing and blurring the edge have no command yet.
  PendingItem(edge, "MenuCalqueBordLisser", "Lisser");
  PendingItem(edge, "MenuCalqueBordFlou", "Flou");
  // This item and the next get no handler here. BuildLayerAlphaCommands finds them by name, so it
  // has to run after this menu is built and the names have to match.
  AddItem(edge, "MenuCalqueBordProgressif", "Contour progressif...");
  AddItem(edge, "MenuCalqueBordDispersion", "Dispersion...");
  on(AddItem(edge, "MenuCalqueBordDechire", "Bords déchirés"), [this] { MenuCalqueBordDechireClick(); });
  m->addSeparator();
  on(AddItem(m, "MenuCalqueRenommer", "Renommer le calque..."), [this] { MenuCalqueRenommerClick(); });
  QAction* options = AddItem(m, "MenuCalqueOptions", "Options...");
  on(options, [this, options] { MenuCalqueOptionsClick(options); });
  on(AddItem(m, "MenuCalqueParams", "Paramétrage manuel...", QKeySequence(QStringLiteral("Ctrl+Shift+G"))),
     [this] { MenuCalqueParamsClick(); });
  QMenu* centre = AddSub(m, "MenuCalqueCentre", "Centrer le calque");
  const std::pair<const char*, const char*> centres[] = {
      {"MenuCalqueCentre1", "Dans l'image"}, {"MenuCalqueCentre2", "Horizontalement"}, {"MenuCalqueCentre3", "Verticalement"}};
  // These are the alignment codes that MenuCalqueCentreClick hands to AlignRectInRect, in the
  // order of the captions: 4 for both directions, 9 for horizontal and 10 for vertical.
  const int codes[] = {4, 9, 10};
  for (int i = 0; i < 3; ++i) {
    const int code = codes[i];
    QAction* a = AddItem(centre, centres[i].first, centres[i].second);
    a->setData(code);
    on(a, [this, code] { MenuCalqueCentreClick(code); });
  }
  QMenu* order = AddSub(m, "MenuCalqueOrdre", "Ordre");
  const char* orders[] = {"Mettre en premier plan", "Monter", "Descendre", "Mettre en arrière plan"};
  // The loop starts at 1 because the number is part of the item's name and is also the argument of
  // MenuCalqueOrdreClick; the captions are therefore read at i - 1.
  for (int i = 1; i <= 4; ++i) {
    const std::string name = "MenuCalqueOrdre" + std::to_string(i);
    QAction* a = AddItem(order, name.c_str(), orders[i - 1]);
    a->setData(i);
    on(a, [this, i] { MenuCalqueOrdreClick(i); });
  }
  m->addSeparator();
  // One handler serves both items: false hides the layers, true shows them.
  on(AddItem(m, "MenuCalqueMasquerTout", "Masquer tous les calques"), [this] { MenuCalqueMasquerToutClick(false); });
  on(AddItem(m, "MenuCalqueAfficherTout", "Afficher tous les calques"), [this] { MenuCalqueMasquerToutClick(true); });
  m->addSeparator();
  on(AddItem(m, "MenuCalqueFusionOmbre", "Fusionner l'ombre"), [this] { MenuCalqueFusionOmbreClick(); });
  on(AddItem(m, "MenuCalqueFusionPrev", "Fusionner avec le calque inférieur", QKeySequence(QStringLiteral("Ctrl+Return"))),
     [this] { MenuCalqueFusionPrevClick(); });
  on(AddItem(m, "MenuCalqueFusionAllVisible", "Fusionner tous les calques visibles"),
     [this] { MenuCalqueFusionAllClick(true); });
  on(AddItem(m, "MenuCalqueFusionAll", "Fusionner tous les calques", QKeySequence(QStringLiteral("Shift+Return"))),
     [this] { MenuCalqueFusionAllClick(false); });
  // The keypad's Enter does the same.
  if (QAction* a = LayerAction("MenuCalqueFusionPrev"))
    a->setShortcuts({QKeySequence(QStringLiteral("Ctrl+Return")), QKeySequence(QStringLiteral("Ctrl+Enter"))});
  // setShortcuts replaces the shortcut given to AddItem, so the Return form is listed again beside
  // the Enter form.
  if (QAction* a = LayerAction("MenuCalqueFusionAll"))
    a->setShortcuts({QKeySequence(QStringLiteral("Shift+Return")), QKeySequence(QStringLiteral("Shift+Enter"))});
}

void TMainForm::BuildLayerPopupItems() {
  // The popup must exist already. BuildLayerPopup calls this after adding its own two items, which
  // is why some entries below are inserted in front and the rest appended.
  QMenu* p = PopCalque;
  const auto on = [this](QAction* A, auto Handler) { connect(A, &QAction::triggered, this, Handler); };
  // The main tool bar's text button (the bars exist by now) runs "Texte...".
  if (ToolBar1 && !BtnText) {
    // Reached only while BtnText is still null, so a second call adds no second button.
    BtnText = ToolBar1->addAction(U("Texte"));
    BtnText->setObjectName(QStringLiteral("BtnText"));
    BtnText->setToolTip(U("Texte"));
    // The menu item is looked up now and not at the click. The Layer menu must be built before
    // this point for the link to hold an action.
    BtnText->setProperty(HintShortcutProperty, QVariant::fromValue<QObject*>(LayerAction("MenuTexte")));
    on(BtnText, [this] { MenuTexteClick(BtnText); });
  }
  // The panel's own items come first, above the two already there.
  QAction* first = p->actions().isEmpty() ? nullptr : p->actions().first();
  // A temporary menu, so that AddItem can create the two entries, which are then moved to the top
  // of the popup.
  QMenu head;
  QAction* visible = AddItem(&head, "PopCalqueVisible", "Visible");
  visible->setCheckable(true);
  on(visible, [this] { PopCalqueVisibleClick(); });
  QAction* locked = AddItem(&head, "PopCalqueVerrou", "Verrou");
  locked->setCheckable(true);
  on(locked, [this] { PopCalqueVerrouClick(); });
  for (QAction* a : head.actions()) {
    // insertAction does not take ownership. Without a new parent the actions would be deleted
    // together with the temporary menu at the end of this function.
    a->setParent(this);
    // Inserting each action before the same one keeps their order: Visible, then Verrou, then the
    // older items. With a null position they are appended.
    p->insertAction(first, a);
  }
  p->insertSeparator(first);
  p->addSeparator();
  on(AddItem(p, "PopCalqueRenommer", "Renommer le calque..."), [this] { MenuCalqueRenommerClick(); });
  QAction* options = AddItem(p, "PopCalqueOptions", "Options...");
  // The popup's own action is the sender, so its enabled state is the one checked, not that of the
  // menu item of the same caption.
  on(options, [this, options] { MenuCalqueOptionsClick(options); });
  on(AddItem(p, "PopCalqueParams", "Paramétrage manuel..."), [this] { MenuCalqueParamsClick(); });
  // Filled with copies of the "Ordre" items when the popups are made.
  AddSub(p, "PopCalqueOrdre", "Ordre");
  p->addSeparator();
  on(AddItem(p, "PopCalqueTxtToCalque", "Convertir le texte en calque image"), [this] { MenuCalqueTxtToCalqueClick(); });
  on(AddItem(p, "PopCalqueFusionOmbre", "Fusionner l'ombre"), [this] { MenuCalqueFusionOmbreClick(); });
  on(AddItem(p, "PopCalqueFusionPrev", "Fusionner avec le calque inférieur"), [this] { MenuCalqueFusionPrevClick(); });
  p->addSeparator();
  on(AddItem(p, "PopCalqueEditAlpha", "Editer la couche Alpha"), [this] { MenuCalqueEditAlphaClick(); });
  QAction* pasteAlpha = AddItem(p, "PopEditionCollageAlpha", "Coller en tant que couche Alpha");
  on(pasteAlpha, [this, pasteAlpha] { MenuEditionCollageAlphaClick(pasteAlpha); });
}

void TMainForm::PopCalquePopup() {
  SelectLayerTool();
  // The states are worked out from fresh facts at each opening, so the popup does not depend on an
  // earlier update.
  ApplyMenuState(nullptr, LayerPopupState(CommandFacts()));
}

QAction* TMainForm::LayerAction(const char* Name) const {
  // The search covers the whole window and not just the Layer menu, so popup items are found too.
  // An unknown name gives null.
  return findChild<QAction*>(QString::fromLatin1(Name));
}

bool TMainForm::LayerRuleAllows(const char* Name) const {
  // The facts are gathered at the call, which makes the answer independent of the enabled state
  // the actions currently show.
  const TCommandFacts facts = CommandFacts();
  const std::string name(Name);
  // rfind limited to position 0 tests for a prefix. "PopCalqueEditAlpha" is looked up in the
  // popup's state, "MenuCalqueSupprimer" in that of the Layer menu.
  if (name.rfind("Pop", 0) == 0) return LayerPopupState(facts).Enabled(name);
  return MenuState("MenuCalque", facts).Enabled(name);
}

// ---- New layers --------------------------------------------------------------------

void TMainForm::MenuCalqueViergeClick() {
  if (!HasActiveImage() || !CanRunCommand(LayerAction("MenuCalqueVierge"))) return;
  CreateFormOnce(SelParamsForm);
  RepaintDocumentsIfTranslucent();
  // The form is shared with MenuCalqueParamsClick, so the mode is set at each opening; otherwise
  // it would keep the one from its last use.
  SelParamsForm->Mode = smpNewLayer;
  SelParamsForm->show();
}

void TMainForm::MenuCalqueCouleurClick() {
  if (!HasActiveImage() || !CanRunCommand(LayerAction("MenuCalqueCouleur"))) return;
  HideSelection();
  // The form is needed before it is shown, since it supplies the remembered colour, opacity and
  // inversion for the new layer.
  CreateFormOnce(OpCalqueForm);
  TLayerColorOptions o;
  OpCalqueForm->StoredColorOptions(o);
  // The layer is added before the dialog opens, so the dialog starts with the new layer in the
  // document.
  AddColorLayer(NextLayerName(ActiveImage()->Document().Layers), o.Colour, o.Opacity, o.Invert);
  UpdateCommands();
  // The same form edits existing layers, for which MenuCalqueOptionsClick sets this to false. It
  // has to be set before show().
  OpCalqueForm->NewLayerMode = true;
  OpCalqueForm->show();
}

void TMainForm::MenuCalqueReglageClick() {
  if (!HasActiveImage() || !CanRunCommand(LayerAction("MenuCalqueReglage"))) return;
  HideSelection();
  CreateFormOnce(OpCalqueForm);
  TLayerAdjustOptions o;
  // Same path as for a colour layer, but with the remembered adjustment and opacity.
  OpCalqueForm->StoredAdjustOptions(o);
  AddAdjustmentLayer(NextLayerName(ActiveImage()->Document().Layers), o.Adjustment, o.Opacity);
  UpdateCommands();
  OpCalqueForm->NewLayerMode = true;
  OpCalqueForm->show();
}

void TMainForm::MenuCalqueOptionsClick(QObject* Sender) {
  // A locked or hidden layer does not get its options opened, whichever way the request came.
  if (!HasActiveImage() || CurrentLayerLockedOrHidden()) return;
  // A null sender skips this check because OpenLayerOptions has made it before calling.
  if (Sender && !CanRunCommand(Sender)) return;
  HideSelection();
  RepaintDocumentsIfTranslucent();
  if (CurrentLayerIsText()) {
    // A text layer's options are its text: the text dialog edits them.
    CreateFormOnce(TextForm);
    // From a double click on the picture: the click that follows is no pick.
    TextForm->IgnoreNextPick = Sender == nullptr;
    // The text form also creates new texts, so the mode is switched to editing here and back in
    // MenuTexteClick.
    TextForm->NewTextMode = false;
    TextForm->show();
    return;
  }
  CreateFormOnce(OpCalqueForm);
  OpCalqueForm->NewLayerMode = false;
  OpCalqueForm->show();
}

void TMainForm::MenuTexteClick(QObject* Sender) {
  if (!HasActiveImage() || !CanRunCommand(Sender)) return;
  CreateFormOnce(TextForm);
  const TBitmap& background = ActiveImage()->Document().Layers[0].Image;
  // The whole background is the default target. A visible selection replaces it just below.
  TextForm->TargetRect = TRect{0, 0, background.Width(), background.Height()};
  if (SelectionShown())
    if (TSelectionControl* sel = ActiveSelection()) TextForm->TargetRect = sel->SelRect();
  // The selection is hidden only after its rectangle has been copied to the form.
  HideSelection();
  RepaintDocumentsIfTranslucent();
  TextForm->NewTextMode = true;
  TextForm->show();
}

void TMainForm::OpenLayerOptions() {
  // The double clicks of the document window, which asked its own rule.
  if (!HasActiveImage() || !CanRunCommand(nullptr)) return;
  // The null sender makes a text layer's dialog ignore the next pick, which the double click
  // needs.
  MenuCalqueOptionsClick(nullptr);
}

void TMainForm::OpenLayerOptionsFromPanel() {
  if (!HasActiveImage()) return;
  // Passing the menu item has two effects: its permission is checked, and the next pick is not
  // ignored when a text layer is opened.
  MenuCalqueOptionsClick(LayerAction("MenuCalqueOptions"));
}

void TMainForm::MenuCalqueOuvrirClick() {
  if (!HasActiveImage() || !CanRunCommand(LayerAction("MenuCalqueOuvrir"))) return;
  // The file name is left empty here, and the folder is the one kept for opening.
  OpenFileAsLayer(std::string(), OpenFolder);
}

bool TMainForm::OpenFileAsLayer(const std::string& FileName, const std::string& Folder) {
  if (!HasActiveImage()) return false;
  HideSelection();
  BeginProgress(GetTrStaOpening, true);
  // Tells the caller whether a layer was added; a refused or empty picture leaves it false.
  bool added = false;
  try {
    TBitmap picture;
    std::string name = FileName;
    // Both tests are needed before a layer is made: a positive result and a bitmap that holds
    // pixels. Otherwise the document keeps its layers and no step is recorded.
    if (OpenImageFile(name, picture, Folder) > 0 && !picture.Empty()) {
      TRect placed;
      // Only the top left corner of the placed rectangle is used. The layer's size remains that of
      // the picture.
      PlaceRectInView(TRect{0, 0, picture.Width(), picture.Height()}, placed);
      TLayeredDocument& d = ActiveImage()->Document();
      AddImageLayer(NextLayerName(d.Layers), picture, nullptr, placed.Left, placed.Top);
      SelectLayerTool();
      // Unlike the editing commands, this one pushes its item after the change, once the new layer
      // is in the document. MenuCalqueDupliquerClick uses the same kind and the same order.
      PushUndo(17, MenuCaptionText(LayerAction("MenuCalqueOuvrir")));
      added = true;
      UpdateCommands();
    }
  } catch (const std::exception& e) {
    // The progress is closed before the message box opens, and the return keeps it from being
    // closed a second time.
    EndProgress();
    Ui().MessageBox(e.what(), MsgError, MsgBtnOk);
    return added;
  }
  EndProgress();
  return added;
}

void TMainForm::MenuCalqueTxtToCalqueClick() {
  if (!HasActiveImage() || !CanRunCommand(LayerAction("MenuCalqueTxtToCalque"))) return;
  TLayerItem* layer = ActiveImage()->Document().CurrentLayer();
  // The conversion applies to a text layer that is neither locked nor hidden. These checks come
  // before PushUndo, so a refusal leaves no empty step.
  if (!layer || layer->Kind != lkText || CurrentLayerLockedOrHidden()) return;
  if (!PushUndo(14, MenuCaptionText(LayerAction("MenuCalqueTxtToCalque")))) return;
  // Its rendered pixels stay. The text data stays with the layer, so that
  // Undo, which gives the kind back, finds it.
  layer->Kind = lkBitmap;
  // The panel shows the layers, so it is refreshed after the change of kind. A window without a
  // navigator is passed over.
  if (TLayerNavigatorFacade* n = ActiveLayerNavigator()) n->Refresh(false);
  UpdateCommands();
  RepaintImage();
  EndOperation();
}

void TMainForm::MenuCalqueFondClick() {
  if (!HasActiveImage() || !CanRunCommand(LayerAction("MenuCalqueFond2"))) return;
  BeginProgress(GetTrStaProcessing, true);
  try {
    // The history entry takes the caption of the sub-menu, "Insérer un nouveau fond", and not that
    // of the clicked item.
    InsertBackgroundStep(clWhite, true, MenuItemCaption("MenuCalqueFond"));
  } catch (const std::exception& e) {
    EndProgress();
    Ui().MessageBox(e.what(), MsgError, MsgBtnOk);
    return;
  }
  EndProgress();
}

void TMainForm::MenuCalqueFond1Click() {
  if (!HasActiveImage() || !CanRunCommand(LayerAction("MenuCalqueFond1"))) return;
  CreateFormOnce(NewBkgForm);
  RepaintDocumentsIfTranslucent();
  // The handler just shows the form; no background is inserted and no undo item pushed at this
  // point.
  NewBkgForm->show();
}

void TMainForm::MenuCalqueExporterClick() {
  if (!HasActiveImage() || !CanRunCommand(LayerAction("MenuCalqueExporter"))) return;
  // A second test beside CanRunCommand: it works from the document as it is now, not from the
  // state the action was last given.
  if (!LayerRuleAllows("MenuCalqueExporter")) return;
  CreateFormOnce(ExportLayerForm);
  HideSelection();
  RepaintDocumentsIfTranslucent();
  // Set at each opening, since the form is kept while the save folder may change in between.
  ExportLayerForm->Folder = SaveFolder;
  ExportLayerForm->show();
}

// ---- Geometry and alpha ------------------------------------------------------------

void TMainForm::MenuCalqueTransform1Click(QAction* Item) {
  if (!Item || !HasActiveImage() || !CanRunCommand(Item)) return;
  // The rule is asked for the sub-menu, so the five transformations are allowed or refused
  // together.
  if (!LayerRuleAllows("MenuCalqueTransform")) return;
  const int tag = Item->data().toInt();
  // An action without data gives 0 from toInt() and is turned away here. The switch below can
  // therefore use its default for tag 5.
  if (tag < 1 || tag > 5) return;
  BeginProgress(GetTrStaProcessing, true);
  try {
    if (PushUndo(2, MenuCaptionText(Item))) {
      TLayerItem& layer = *ActiveImage()->Document().CurrentLayer();
      switch (tag) {
        case 1: layer.FlipVertical(); break;
        case 2: layer.FlipHorizontal(); break;
        case 3: layer.Rotate90Clockwise(); break;
        case 4: layer.Rotate90CounterClockwise(); break;
        default: layer.Rotate180(); break;
      }
      // A quarter turn changes the layer's shape but not the document's size, so a repaint is
      // enough, where turning the background needs ResetDocumentState.
      ActiveImage()->Document().Invalidate();
      RepaintImage();
      EndOperation();
    }
  } catch (const std::exception& e) {
    EndOperation();
    EndProgress();
    Ui().MessageBox(e.what(), MsgError, MsgBtnOk);
    return;
  }
  EndProgress();
}

void TMainForm::MenuCalqueCropTransClick() {
  if (!HasActiveImage() || !CanRunCommand(LayerAction("MenuCalqueCropTrans"))) return;
  TLayerItem* layer = ActiveImage()->Document().CurrentLayer();
  if (!layer || CurrentLayerLockedOrHidden() || layer->Kind != lkBitmap) return;
  HideSelection();
  RepaintAllDocuments();
  // Starts empty and stays so for a layer without a mask, which then leads to the message below.
  TRect r{};
  if (!layer->Mask.Empty()) FindContentRect(layer->Mask, 0, clWhite, r);
  const TRect whole{0, 0, layer->Mask.Width(), layer->Mask.Height()};
  // For a 200 x 100 mask, {0, 0, 200, 100} means there is no transparent edge to trim, while {10,
  // 0, 200, 100} lets the command go on. The message path records no step.
  if (r.IsEmpty() || r == whole) {
    Ui().MessageBox(GetTrDlgMain3, MsgInformation, MsgBtnOk);
    return;
  }
  BeginProgress(GetTrStaProcessing, true);
  try {
    if (PushUndo(2, MenuCaptionText(LayerAction("MenuCalqueCropTrans")))) {
      // The rectangle found above only decides whether to go on; it is not passed to the layer,
      // which determines its own crop.
      layer->CropToContent();
      ActiveImage()->Document().Invalidate();
      // Trimming changes the layer's bounds, so the values in the status bar are renewed.
      ShowLayerBoundsStatus();
      RepaintImage();
      EndOperation();
    }
  } catch (const std::exception& e) {
    EndOperation();
    EndProgress();
    Ui().MessageBox(e.what(), MsgError, MsgBtnOk);
    return;
  }
  EndProgress();
}

void TMainForm::MenuCalqueDelTransClick() {
  if (!HasActiveImage() || !CanRunCommand(LayerAction("MenuCalqueDelTrans"))) return;
  if (!LayerRuleAllows("MenuCalqueTransp")) return;
  BeginProgress(GetTrStaProcessing, true);
  try {
    if (PushUndo(3, MenuCaptionText(LayerAction("MenuCalqueDelTrans")))) {
      TBitmap& mask = ActiveImage()->Document().CurrentLayer()->Mask;
      // Black stands for opaque in the mask. Painting it at 100 over the whole plane ends the
      // transparency but keeps the mask itself, so the layer still has an alpha plane to edit.
      BlendRectWithColor24(mask, clBlack, 100, TRect{0, 0, mask.Width(), mask.Height()});
      ActiveImage()->Document().Invalidate();
      RepaintImage();
      EndOperation();
    }
  } catch (const std::exception& e) {
    EndOperation();
    EndProgress();
    Ui().MessageBox(e.what(), MsgError, MsgBtnOk);
    return;
  }
  EndProgress();
}

void TMainForm::MenuCalqueBordDechireClick() {
  if (!HasActiveImage() || !CanRunCommand(LayerAction("MenuCalqueBordDechire"))) return;
  if (!LayerRuleAllows("MenuCalqueEffetBord")) return;
  HideSelection();
  BeginProgress(GetTrStaProcessing, true);
  try {
    // Kind 8 with the sub-menu's caption, as for the progressive and scattered edge dialogs, so
    // the three share one name in the history.
    if (PushUndo(8, MenuItemCaption("MenuCalqueEffetBord"))) {
      LayerAlphaEdgeEffect();
      RepaintImage();
      EndOperation();
    }
  } catch (const std::exception& e) {
    CancelOperation(true);  // the alpha plane back as it was
    EndProgress();
    Ui().MessageBox(e.what(), MsgError, MsgBtnOk);
    return;
  }
  EndProgress();
}

void TMainForm::MenuCalqueEditAlphaClick() {
  if (!HasActiveImage() || !CanRunCommand(LayerAction("MenuCalqueEditAlpha"))) return;
  // The name starts with "Pop", so the popup's rule is used for both the menu item and the popup
  // item.
  if (!LayerRuleAllows("PopCalqueEditAlpha")) return;
  try {
    EditLayerAlphaAsImage();
  } catch (const std::exception& e) {
    Ui().MessageBox(e.what(), MsgError, MsgBtnOk);
  }
}

// ---- Name, place, order, visibility ------------------------------------------------

void TMainForm::MenuCalqueRenommerClick() {
  QAction* item = LayerAction("MenuCalqueRenommer");
  // The background is excluded by name lookup as well as by rule: it keeps its name even if the
  // item was reached by a stale state.
  if (!HasActiveImage() || !CanRunCommand(item) || CurrentLayerIsBackground()) return;
  TLayerItem* layer = ActiveImage()->Document().CurrentLayer();
  if (!layer) return;
  std::string name = layer->GetDisplayName();
  // The box starts with the displayed name and writes the answer back into the same variable. A
  // false result means no change and no undo item.
  if (!Ui().InputQuery(MenuCaptionText(item), GetTrLblName, name)) return;
  // An empty answer is a name like any other.
  PushLayerRenameUndo();
  // Written after the undo item has been pushed, so that the item can still take the old name.
  layer->Name = name;
  if (TLayerNavigatorFacade* n = ActiveLayerNavigator()) n->Refresh(false);
  EndOperation();
  UpdateCommands();
}

void TMainForm::MenuCalqueParamsClick() {
  if (!HasActiveImage() || !CanRunCommand(LayerAction("MenuCalqueParams"))) return;
  if (!LayerRuleAllows("MenuCalqueParams")) return;
  CreateFormOnce(SelParamsForm);
  HideSelection();
  RepaintDocumentsIfTranslucent();
  // Switches the shared form to the current layer, where MenuCalqueViergeClick uses it for a new
  // one.
  SelParamsForm->Mode = smpLayer;
  SelParamsForm->show();
}

void TMainForm::MenuCalqueCentreClick(int AlignCode) {
  // All three centring items are checked through the first one, then through the rule of their
  // sub-menu.
  if (!HasActiveImage() || !CanRunCommand(LayerAction("MenuCalqueCentre1"))) return;
  if (!LayerRuleAllows("MenuCalqueCentre")) return;
  TLayeredDocument& d = ActiveImage()->Document();
  TLayerItem& layer = *d.CurrentLayer();
  // A copy of the bounds is aligned and just its corner is used, so the layer's size stays. A 100
  // x 50 layer centred both ways in a 400 x 300 background gets Left 150 and Top 125, which become
  // its offset.
  TRect r = layer.GetBounds();
  AlignRectInRect(r, TRect{0, 0, d.Layers[0].Image.Width(), d.Layers[0].Image.Height()}, uint8_t(AlignCode));
  // The old offset is handed over before the next line replaces it.
  PushLayerMoveUndo(layer.Offset);
  layer.Offset = TPoint{r.Left, r.Top};
  d.Invalidate();
  ShowLayerBoundsStatus();
  RepaintImage();
  EndOperation();
}

void TMainForm::MenuCalqueOrdreClick(int Which) {
  const std::string name = "MenuCalqueOrdre" + std::to_string(Which);
  if (!HasActiveImage() || !CanRunCommand(LayerAction(name.c_str()))) return;
  // The rule matters for the arithmetic below: moving the top layer up would give an index past
  // the end, and moving layer 1 down would reach the background.
  if (!MenuState("MenuCalqueOrdre", CommandFacts()).Enabled(name)) return;
  TLayerNavigatorFacade* n = ActiveLayerNavigator();
  if (!n) return;
  const TLayeredDocument& d = ActiveImage()->Document();
  const int index = d.CurrentLayerIndex, count = d.Layers.Count();
  // Index 0 is the background, so the lowest place for a layer is 1. With four layers and index 2,
  // the front gives 3, up gives 3, down gives 1 and the back gives 1.
  const int to = Which == 1 ? count - 1 : Which == 2 ? index + 1 : Which == 3 ? index - 1 : 1;
  // The panel's listeners record the order step.
  n->MoveLayer(index, to, true);
  RepaintImage();
  UpdateCommands();
}

void TMainForm::MenuCalqueMasquerToutClick(bool Show) {
  QAction* item = LayerAction(Show ? "MenuCalqueAfficherTout" : "MenuCalqueMasquerTout");
  // With fewer than two layers there is nothing beside the background to show or hide.
  if (!HasActiveImage() || !CanRunCommand(item) || ActiveImage()->Document().Layers.Count() < 2) return;
  // One item covers the change to all the layers, so a single Undo brings back their visibility.
  if (!PushUndo(22, MenuCaptionText(item))) return;
  ShowHideAllLayers(Show);
  RepaintImage();
  UpdateCommands();
}

void TMainForm::PopCalqueVisibleClick() {
  if (!HasActiveImage()) return;
  TLayerItem* layer = ActiveImage()->Document().CurrentLayer();
  if (!layer) return;
  // Pushed before the flag changes, so that the item can record the old value.
  PushLayerOptionsUndo();
  // The new value is derived from the layer and not from the action's check mark, so a check mark
  // that is out of step cannot set the wrong state.
  layer->Visible = layer->Visible ? 0 : 1;
  ActiveImage()->Document().Invalidate();
  if (TLayerNavigatorFacade* n = ActiveLayerNavigator()) n->Refresh(false);
  RepaintImage();
  EndOperation();
  UpdateCommands();
  UpdateStatusBar();
}

void TMainForm::PopCalqueVerrouClick() {
  if (!HasActiveImage()) return;
  TLayerItem* layer = ActiveImage()->Document().CurrentLayer();
  if (!layer) return;
  PushLayerOptionsUndo();
  // The lock does not alter the picture, so unlike the visibility it needs neither Invalidate nor
  // a repaint.
  layer->Locked = layer->Locked ? 0 : 1;
  if (TLayerNavigatorFacade* n = ActiveLayerNavigator()) n->Refresh(false);
  EndOperation();
  UpdateCommands();
}

// ---- Merges --------------------------------------------------------------------

void TMainForm::MenuCalqueFusionOmbreClick() {
  if (!HasActiveImage() || !CanRunCommand(LayerAction("MenuCalqueFusionOmbre"))) return;
  if (!LayerRuleAllows("MenuCalqueFusionOmbre")) return;
  BeginProgress(GetTrStaProcessing, true);
  try {
    if (PushUndo(2, MenuCaptionText(LayerAction("MenuCalqueFusionOmbre")))) {
      TLayeredDocument& d = ActiveImage()->Document();
      // The shadow is worked into the current layer itself, which is why the step is of kind 2,
      // like the other changes to a layer's pixels.
      d.ApplyShadow(*d.CurrentLayer());
      EndOperation();
      d.Invalidate();
      RepaintImage();
      UpdateCommands();
    }
  } catch (const std::exception& e) {
    EndOperation();
    EndProgress();
    Ui().MessageBox(e.what(), MsgError, MsgBtnOk);
    return;
  }
  EndProgress();
}

void TMainForm::MenuCalqueFusionPrevClick() {
  if (!HasActiveImage() || !CanRunCommand(LayerAction("MenuCalqueFusionPrev"))) return;
  if (!LayerRuleAllows("MenuCalqueFusionPrev")) return;
  TLayerNavigatorFacade* n = ActiveLayerNavigator();
  // The merge goes through the panel's navigator. Testing for it before PushUndo keeps a window
  // without one from getting a step that did nothing.
  if (!n) return;
  BeginProgress(GetTrStaProcessing, true);
  try {
    HideSelection();
    // Pushed while both layers still exist; the merge leaves one of them.
    if (PushUndo(20, MenuCaptionText(LayerAction("MenuCalqueFusionPrev")))) {
      n->MergeDown(false);
      ActiveImage()->Document().Invalidate();
      RepaintImage();
    }
    // Runs even when PushUndo refused, because hiding the selection can already have changed which
    // commands apply.
    UpdateCommands();
  } catch (const std::exception& e) {
    EndProgress();
    Ui().MessageBox(e.what(), MsgError, MsgBtnOk);
    return;
  }
  EndProgress();
}

void TMainForm::MenuCalqueFusionAllClick(bool VisibleOnly) {
  QAction* item = LayerAction(VisibleOnly ? "MenuCalqueFusionAllVisible" : "MenuCalqueFusionAll");
  if (!HasActiveImage() || !CanRunCommand(item)) return;
  if (!LayerRuleAllows(VisibleOnly ? "MenuCalqueFusionAllVisible" : "MenuCalqueFusionAll")) return;
  BeginProgress(GetTrStaProcessing, true);
  try {
    HideSelection();
    TLayeredDocument& d = ActiveImage()->Document();
    // Read before the merge and handed to the undo item below, so the item knows whether the
    // background was shown beforehand.
    const bool backgroundVisible = d.Layers[0].Visible != 0;
    // Both merges are one kind of step, named after "Fusionner tous les calques".
    if (PushUndo(21, MenuCaptionText(LayerAction("MenuCalqueFusionAll")))) {
      // The two calls exist on this item class only, so an item of another class is left as it is.
      if (auto* undo = dynamic_cast<TUndoMergeAll*>(ActiveUndoList()->Current())) {
        undo->BackgroundVisible = backgroundVisible;
        // Has to come before MergeLayers, while the layers about to disappear can still be
        // collected. The argument is true when hidden layers are merged too.
        undo->AddDeletedLayers(!VisibleOnly);
      }
      d.MergeLayers(VisibleOnly);
      if (TLayerNavigatorFacade* n = ActiveLayerNavigator()) {
        // The merge can remove the layer that was current, so the panel first takes over the new
        // current layer and then redraws its list.
        n->SyncCurrentLayer();
        n->Refresh(false);
      }
      d.Invalidate();
      RepaintImage();
    }
    UpdateCommands();
  } catch (const std::exception& e) {
    EndProgress();
    Ui().MessageBox(e.what(), MsgError, MsgBtnOk);
    return;
  }
  EndProgress();
}
