// TMainForm: the widgets of the frame (menus, tool bars, status bar, the MDI
// area). Commands are connected by the files of their menus.
#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>

#include <initializer_list>
#include <map>
#include <string>
#include <iterator>
#include <utility>

#include "document/selection/SelectionControl.h"
#include "document/view/MyGraphic.h"
#include "document/window/ImgForm.h"
#include "controls/SpecialEdit.h"
#include "shell/MainForm.h"
#include "platform/core/Texts.h"

namespace {

// Builds the main window's widgets once, from French captions and fixed object names. BuildFrame
// makes the document area, then menus, tool bars and status bar, and then calls the builders that
// work on them; tool bars come after menus because they reuse menu actions. Small helpers create
// each action or sub-menu, and those made as pending carry a property and start disabled. Pointers
// needed later go into members of the form, while other widgets can be found by object name. Slots
// connected here mostly test CanRunCommand or look for an active document, then hand over to other
// methods.
QAction* Item(QMenu* menu, const char* name, const QString& caption, const QKeySequence& shortcut = {}) {
  QAction* a = menu->addAction(caption);
  a->setObjectName(QString::fromLatin1(name));
  // An empty key sequence is the default argument, so an item without a shortcut leaves the
  // action's shortcut untouched.
  if (!shortcut.isEmpty()) a->setShortcut(shortcut);
  return a;
}

// Goes through Item without a shortcut. An entry that needs one sets it on the returned action, as
// MenuAffichageOutils does with Ctrl+L and MenuExplore with Ctrl+E.
QAction* Tick(QMenu* menu, const char* name, const QString& caption, bool checked) {
  QAction* a = Item(menu, name, caption);
  a->setCheckable(true);
  // The check is set before the caller can connect anything, so the toggled signal sent here
  // reaches no slot and building the menu runs no command.
  a->setChecked(checked);
  return a;
}

// An item whose command is not built yet: present, and kept disabled by
// every state update.
QAction* Later(QMenu* menu, const char* name, const QString& caption, const QKeySequence& shortcut = {}) {
  QAction* a = Item(menu, name, caption, shortcut);
  // Being disabled does not tell a command still to come from one that is only off for the moment.
  // The property does, and it survives later setEnabled calls. To bring such an item to life, make
  // it with Item instead and connect it.
  a->setProperty(TMainForm::CommandPendingProperty, true);
  // A disabled action does not answer its shortcut either, so the key is shown in the menu but
  // does nothing.
  a->setEnabled(false);
  return a;
}

// The check mark is shown even though the item cannot be clicked: MenuModeRGB appears ticked and
// greyed, the two other modes greyed only.
QAction* LaterTick(QMenu* menu, const char* name, const QString& caption, bool checked) {
  QAction* a = Later(menu, name, caption);
  a->setCheckable(true);
  a->setChecked(checked);
  return a;
}

// The object name goes to the QMenu and not to the action that opens it. Code that finds the menu
// by name must go through menuAction() to enable, hide or mark the entry in the parent menu.
QMenu* Sub(QMenu* parent, const char* name, const QString& caption) {
  QMenu* m = parent->addMenu(caption);
  m->setObjectName(QString::fromLatin1(name));
  return m;
}

// A sub-menu of items that are all still to come.
QMenu* LaterSub(QMenu* parent, const char* name, const QString& caption,
                std::initializer_list<std::pair<const char*, const char*>> items) {
  // The list is flat: each pair is an object name in Latin-1 and a caption in UTF-8. Menus with
  // nested sub-menus, ticks, shortcuts or tags of their own are therefore put together by hand in
  // BuildMenus.
  QMenu* m = Sub(parent, name, caption);
  int tag = 0;
  // Each item's data is its position from 0: in MenuTwain, MenuTwainSource gets 0,
  // MenuTwainNumeriser 1 and MenuTwainLot 2. Inserting or moving a pair changes the numbers of
  // those after it.
  for (const auto& [n, c] : items) Later(m, n, QString::fromUtf8(c))->setData(tag++);
  // Qt does not grey a sub-menu because its items are disabled, so the entry that opens it is
  // marked and disabled as well. This also covers an empty list, which gives a greyed entry with
  // nothing under it.
  m->menuAction()->setProperty(TMainForm::CommandPendingProperty, true);
  m->menuAction()->setEnabled(false);
  return m;
}

// Captions hold accented letters as UTF-8 bytes. Read as Latin-1, the two bytes of "é" would
// become two characters, so fromLatin1 is kept for object names and plain ASCII text.
QString U(const char* text) { return QString::fromUtf8(text); }

}  // namespace

// Meant to run once per form: each call would create the document area, the menus and the bars
// again and overwrite the members that point to the first ones.
void TMainForm::BuildFrame() {
  MdiArea = new QMdiArea(this);
  MdiArea->setObjectName(QStringLiteral("MdiArea"));
  // QMdiArea hides its scroll bars by default. With this policy a document window that lies partly
  // outside the area can still be reached by scrolling.
  MdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  MdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setCentralWidget(MdiArea);
  // Menus must come first. BuildToolBars puts MenuFichierOuvrir, MenuFichierEnregistrerSous and
  // MenuAffichageOutils on its bars and links its undo and redo buttons to the menu items, so
  // those members must already be set.
  BuildMenus();
  BuildToolBars();
  BuildStatusBar();
  // From here on the builders can count on the menus, bars and status panels being there. A new
  // builder that uses one of these members belongs below this point.
  BuildFileCommands();
  BuildFilterCommands();
  BuildAdjustCommands();
  BuildImageCommands();
  BuildSelectionCommands();
  BuildLayerAlphaCommands();
  BuildDistortionCommands();
  BuildEditCommands();
  BuildPrefsPrintScanCommands();
  BuildBatchCommands();
  BuildPopups();
  BuildPathCommands();
  BuildFileToolButtons();
  BuildMenuStates();
}

// Adds entries in the order in which they appear, so moving a statement moves the item. Only some
// actions are stored in members; another one can be found again only by its object name, which
// makes a renamed item a change for any code that looks it up.
void TMainForm::BuildMenus() {
  QMenuBar* bar = menuBar();
  bar->setObjectName(QStringLiteral("Menu"));
  // Creates the menu inside the bar, so the order of the calls below is the order from left to
  // right, and the bar owns the menus.
  auto top = [bar](const char* name, const QString& caption) {
    QMenu* m = bar->addMenu(caption);
    m->setObjectName(QString::fromLatin1(name));
    return m;
  };
  MenuFichier = top("MenuFichier", QStringLiteral("&Fichier"));
  MenuEdition = top("MenuEdition", QStringLiteral("&Edition"));
  MenuImage = top("MenuImage", QStringLiteral("&Image"));
  MenuCalque = top("MenuCalque", QStringLiteral("&Calque"));
  MenuSelection = top("MenuSelection", QStringLiteral("&Sélection"));
  MenuReglage = top("MenuReglage", QStringLiteral("&Réglage"));
  MenuFiltre = top("MenuFiltre", QStringLiteral("F&iltre"));
  MenuAffichage = top("MenuAffichage", QStringLiteral("&Affichage"));
  MenuOutils = top("MenuOutils", QStringLiteral("&Outils"));
  MenuFenetre = top("MenuFenetre", QStringLiteral("Fe&nêtre"));
  MenuAide = top("MenuAide", QStringLiteral("&?"));

  // File. Enregistrer and Enregistrer dans go before Enregistrer sous
  // (BuildFileCommands).
  Later(MenuFichier, "MenuFichierNouveau", U("Nouveau..."), QKeySequence(QStringLiteral("Ctrl+N")));
  // Kept because BuildToolBars adds this same action to ToolBar1. Menu item and button then share
  // caption, enabled state and slot.
  MenuFichierOuvrir = Item(MenuFichier, "MenuFichierOuvrir", QStringLiteral("&Ouvrir..."), QKeySequence(QStringLiteral("Ctrl+O")));
  MenuFichierRecents = Sub(MenuFichier, "MenuFichierRecents", U("Fichiers récents"));
  // The twelve entries are made once and start hidden, so the list can be filled later by changing
  // text and visibility. MenuFichierRecentItems must have room for as many entries as this loop
  // makes.
  for (int i = 0; i < 12; ++i) {
    QAction* a = MenuFichierRecents->addAction(QStringLiteral("Fichier %1").arg(i + 1));
    // Names and captions count from 1, data and array index from 0: the first entry is
    // MenuFichierRecent1, has data 0 and calls MenuFichierNClick(0).
    a->setObjectName(QStringLiteral("MenuFichierRecent%1").arg(i + 1));
    a->setData(i);  // the index in RecentFiles
    a->setVisible(false);
    // The index is captured by value, since the loop variable is gone long before the user clicks.
    connect(a, &QAction::triggered, this, [this, i] { MenuFichierNClick(i); });
    MenuFichierRecentItems[size_t(i)] = a;
  }
  MenuFichierFermer = Item(MenuFichier, "MenuFichierFermer", U("Fermer"), QKeySequence(QStringLiteral("Ctrl+W")));
  MenuFichierFermerTout = Item(MenuFichier, "MenuFichierFermerTout", U("Fermer tout"));
  connect(MenuFichierFermer, &QAction::triggered, this, [this] {
    // With no document active the pointer is null and the command does nothing.
    if (TNewImgForm* form = ActiveDocumentForm()) CloseImageWindow(form, false);
  });
  connect(MenuFichierFermerTout, &QAction::triggered, this, [this] { MenuFichierFermerToutClick(); });
  MenuFichier->addSeparator();
  MenuFichierEnregistrerSous =
      Item(MenuFichier, "MenuFichierEnregistrerSous", QStringLiteral("Enregistrer &sous..."));
  Later(MenuFichier, "MenuFichierRetablir", U("Rétablir"), QKeySequence(QStringLiteral("Ctrl+R")));
  MenuFichier->addSeparator();
  LaterSub(MenuFichier, "MenuPluginImport", U("Importation"), {});
  LaterSub(MenuFichier, "MenuPluginExport", U("Exportation"), {});
  LaterSub(MenuFichier, "MenuTwain", U("Importation Twain"),
           {{"MenuTwainSource", "Sélectionner la source..."},
            {"MenuTwainNumeriser", "Numériser une image..."},
            {"MenuTwainLot", "Acquisition par lot..."}});
  Later(MenuFichier, "MenuFichierImprimer", U("Imprimer..."), QKeySequence(QStringLiteral("Ctrl+P")));
  MenuFichier->addSeparator();
  Later(MenuFichier, "MenuFichierInfos", U("Propriétés de l'image"), QKeySequence(QStringLiteral("Ctrl+J")));
  MenuFichier->addSeparator();
  MenuFichierQuiter = Item(MenuFichier, "MenuFichierQuiter", QStringLiteral("&Quitter"), QKeySequence(QStringLiteral("Ctrl+Q")));
  // Quitting goes through the window's close, the same path as its close button, so a close event
  // can still refuse it.
  connect(MenuFichierQuiter, &QAction::triggered, this, &QWidget::close);

  // Edit. Historiques is put after Atténuer by BuildMenuStates.
  MenuEditionUndo = Item(MenuEdition, "MenuEditionUndo", U("Défaire"), QKeySequence(QStringLiteral("Ctrl+Z")));
  MenuEditionRedo = Item(MenuEdition, "MenuEditionRedo", U("Refaire"), QKeySequence(QStringLiteral("Ctrl+Y")));
  connect(MenuEditionUndo, &QAction::triggered, this, [this] {
    // The command is tested at the moment it is triggered, with the item itself as argument.
    // BtnUndo on the tool bar makes the same test with its own action, so a change to this guard
    // belongs in both places.
    if (CanRunCommand(MenuEditionUndo)) Undo();
  });
  connect(MenuEditionRedo, &QAction::triggered, this, [this] {
    if (CanRunCommand(MenuEditionRedo)) Redo();
  });
  MenuAttenuer = Later(MenuEdition, "MenuAttenuer", U("Atténuer"), QKeySequence(QStringLiteral("Ctrl+Shift+Z")));
  MenuEditionRepeter = Item(MenuEdition, "MenuEditionRepeter", U("Répéter"), QKeySequence(QStringLiteral("Ctrl+K")));
  connect(MenuEditionRepeter, &QAction::triggered, this, [this] {
    // Two conditions must hold: the item may run now, and there is something to repeat.
    // RepeatEnabled is not asked when the first test fails.
    if (CanRunCommand(MenuEditionRepeter) && RepeatEnabled()) RepeatLastOperation();
  });
  MenuEdition->addSeparator();
  Later(MenuEdition, "MenuEditionCouper", U("Couper"), QKeySequence(QStringLiteral("Ctrl+X")));
  Later(MenuEdition, "MenuEditionCopier", U("Copier"), QKeySequence(QStringLiteral("Ctrl+C")));
  Later(MenuEdition, "MenuEditionCopierFusion", U("Copier avec fusion"), QKeySequence(QStringLiteral("Ctrl+Shift+C")));
  Later(MenuEdition, "MenuEditionCollerSel", U("Coller"), QKeySequence(QStringLiteral("Ctrl+V")));
  Later(MenuEdition, "MenuEditionEffacer", U("Effacer"), QKeySequence(Qt::Key_Delete));
  Later(MenuEdition, "MenuEditionCollerImg", U("Coller en tant qu'image"), QKeySequence(QStringLiteral("Ctrl+Shift+V")));
  QMenu* special = Sub(MenuEdition, "MenuEditionCollageSpecial", U("Collage spécial"));
  Later(special, "MenuEditionAssembler", U("Assembler le collage..."));
  LaterSub(special, "MenuEditionCollerIn", U("Coller dedans"),
           {{"MenuEditionCollerIn1", "Centrer"}, {"MenuEditionCollerIn2", "Ajuster la taille"}});
  Later(special, "MenuEditionCollageMasque2", U("Masque"));
  Later(special, "MenuEditionCollageMasque", U("Image et masque associés"));
  // Marked by hand because LaterSub takes a flat list and this menu contains the sub-menu
  // MenuEditionCollerIn.
  special->menuAction()->setProperty(CommandPendingProperty, true);
  MenuEdition->addSeparator();
  Later(MenuEdition, "MenuEditionContourRempl", U("Contour et remplissage..."), QKeySequence(QStringLiteral("Ctrl+B")));
  Later(MenuEdition, "MenuEditionDetourage", U("Détourage optimisé..."));
  MenuEdition->addSeparator();
  Later(MenuEdition, "MenuEditionMotif", U("Utiliser comme motif"));
  Later(MenuEdition, "MenuEditionRemplirMotif", U("Remplir avec le motif"));
  MenuEdition->addSeparator();
  LaterSub(MenuEdition, "MenuEditionPurger", U("Purger"),
           {{"MenuPurgerHistorique", "Historiques"}, {"MenuPurgerClipboard", "Presse-papiers"},
            {"MenuPurgerMotif", "Motif"}});

  // Image.
  QMenu* mode = Sub(MenuImage, "MenuImageMode", U("Mode"));
  LaterTick(mode, "MenuModeRGB", U("Couleurs RVB"), true);
  LaterTick(mode, "MenuModeIndex", U("Couleurs indexées..."), false);
  LaterTick(mode, "MenuModeRGBA", U("RVBA (couche Alpha)"), false);
  // LaterSub makes no checkable items, so this menu is built from LaterTick calls and its own
  // entry is marked here.
  mode->menuAction()->setProperty(CommandPendingProperty, true);
  Later(MenuImage, "MenuDupliquer", U("Dupliquer"));
  MenuImage->addSeparator();
  Later(MenuImage, "MenuImageRedim", U("Taille de l'image..."));
  Later(MenuImage, "MenuImageZone", U("Taille de la zone de travail..."));
  Later(MenuImage, "MenuImageAdapter", U("Adapter l'image..."));
  MenuImage->addSeparator();
  QMenu* transform = Sub(MenuImage, "MenuImageTransform", U("Transformation"));
  // Each row becomes a sub-menu with two choices, the background or all layers. MenuImageSymHoriz
  // goes with the caption "Symétrie verticale", a pairing found again in the selection's
  // Transformation menu, so tell the commands apart by name and not by caption.
  const std::pair<const char*, const char*> flips[] = {{"MenuImageSymHoriz", "Symétrie verticale"},
                                                       {"MenuImageSymVerti", "Symétrie horizontale"},
                                                       {"MenuImageRot90", "Rotation 90° horaire"},
                                                       {"MenuImageRot270", "Rotation 90° antihoraire"},
                                                       {"MenuImageRot180", "Rotation 180°"}};
  for (const auto& [name, caption] : flips) {
    const std::string n(name);
    // rfind with start position 0 can match only at the beginning, which makes this a prefix test.
    const bool rot = n.rfind("MenuImageRot", 0) == 0;
    // Rotation names end in a number, so an underscore keeps the suffix apart: MenuImageRot90
    // gives MenuImageRot90_1 and MenuImageRot90_2, where plain joining would give MenuImageRot901.
    // MenuImageSymHoriz needs none and gives MenuImageSymHoriz1 and MenuImageSymHoriz2.
    const std::string n1 = n + (rot ? "_1" : "1"), n2 = n + (rot ? "_2" : "2");
    // The c_str pointers refer to strings that end with this pass of the loop. That is enough,
    // because LaterSub copies the names into QStrings before it returns. "Fond" gets data 0 and
    // "Tous les calques" data 1.
    LaterSub(transform, name, U(caption), {{n1.c_str(), "Fond"}, {n2.c_str(), "Tous les calques"}});
  }
  transform->menuAction()->setProperty(CommandPendingProperty, true);
  Later(MenuImage, "MenuImageRotLibre", U("Rotation paramétrée..."));
  Later(MenuImage, "MenuImageIncliner", U("Incliner..."));
  Later(MenuImage, "MenuImageDecaler", U("Décaler..."));
  Later(MenuImage, "MenuImagePerspective", U("Correction de perspective..."));
  Later(MenuImage, "MenuImageHorizon", U("Correction de ligne d'horizon..."));
  MenuImage->addSeparator();
  Later(MenuImage, "MenuImageRecadrer", U("Recadrer"));
  Later(MenuImage, "MenuImageRecadrerAuto", U("Recadrage automatique"));
  Later(MenuImage, "MenuImageEncadrerExt", U("Encadrement extérieur..."));
  Later(MenuImage, "MenuImageOmbrageExt", U("Ombre extérieure..."));
  MenuImage->addSeparator();
  Later(MenuImage, "MenuImageCouleurTrans", U("Couleur de transparence..."));
  LaterSub(MenuImage, "MenuImageTransAuto", U("Transparence automatique"),
           {{"MenuImageTransAutoExt", "Région extérieure à la sélection"},
            {"MenuImageTransAutoIn", "Région intérieure à la sélection"}});
  Later(MenuImage, "MenuImageMaskTransp", U("Masque de transparence..."));
  MenuImage->addSeparator();
  Later(MenuImage, "MenuImageCopyright", U("Copyright..."));
  LaterSub(MenuImage, "MenuPluginImage", U("Module externe"), {});

  // Layer (MainLayerMenu.cpp).
  BuildLayerMenu();

  // Selection.
  // The selection hidden, or shown again where it was.
  QAction* showSelection =
      Item(MenuSelection, "MenuSelSelection", U("Afficher la sélection"), QKeySequence(QStringLiteral("Ctrl+D")));
  // The lambda captures the action's pointer by value, since showSelection is a local variable and
  // no member keeps it. The menu owns the action, which therefore outlives this function.
  connect(showSelection, &QAction::triggered, this, [this, showSelection] {
    TSelectionControl* sel = ActiveSelection();
    // ActiveSelection can give null, so it is tested before Visible is called.
    if (!CanRunCommand(showSelection) || !sel) return;
    if (sel->Visible())
      HideSelection();
    else
      ShowSelection();
    // Runs after either branch, so that command states follow the new visibility of the selection.
    UpdateCommands();
  });
  // Made with Item and not Later: the entry starts enabled and carries no pending mark, although
  // no slot is connected to it in this function.
  Item(MenuSelection, "MenuSelTout", U("Tout sélectionner"), QKeySequence(QStringLiteral("Ctrl+A")));
  Item(MenuSelection, "MenuSelCalque", U("Sélectionner le calque"), QKeySequence(QStringLiteral("Ctrl+Shift+A")));
  MenuSelection->addSeparator();
  QMenu* shape = Sub(MenuSelection, "MenuSelForme", U("Changer la forme"));
  // The order here is the order in the menu. It differs from the numbers in the names:
  // MenuSelTriangle3 stands before MenuSelTriangle2.
  const std::pair<const char*, const char*> shapes[] = {
      {"MenuSelRect", "Rectangle"}, {"MenuSelEllipse", "Ellipse"}, {"MenuSelRoundRect", "Coins arrondis"},
      {"MenuSelLosange", "Losange"}, {"MenuSelTriangle1", "Triangle base en bas"},
      {"MenuSelTriangle3", "Triangle base à gauche"}, {"MenuSelTriangle2", "Triangle base en haut"},
      {"MenuSelTriangle4", "Triangle base à droite"}, {"MenuSelPolygone", "Polygone"}};
  // Runs parallel to the names above, entry by entry, and holds the value each item carries. It is
  // not the position: the fourth item, MenuSelLosange, gets 9, and the sixth, MenuSelTriangle3,
  // gets 6. A shape added or moved above needs the same change here.
  const int shapeTags[] = {0, 1, 2, 9, 5, 6, 7, 8, 10};
  // The length is taken from shapes alone, so a shorter shapeTags would be read past its end. All
  // shapes start without a tick and are in no action group, so nothing set up here makes them
  // exclusive.
  for (size_t i = 0; i < std::size(shapes); ++i)
    Tick(shape, shapes[i].first, U(shapes[i].second), false)->setData(shapeTags[i]);
  Item(MenuSelection, "MenuSelInverser", U("Inverser"), QKeySequence(QStringLiteral("Ctrl+I")));
  Item(MenuSelection, "MenuSelParams", U("Paramétrage manuel..."), QKeySequence(QStringLiteral("Ctrl+G")));
  LaterSub(MenuSelection, "MenuSelCentre", U("Centrer la sélection"),
           {{"MenuSelCentre1", "Dans l'image"}, {"MenuSelCentre2", "Horizontalement"},
            {"MenuSelCentre3", "Verticalement"}});
  LaterSub(MenuSelection, "MenuSelAdapter", U("Adapter le rapport"),
           {{"MenuSelAdapter0", "Carré"}, {"MenuSelAdapter1", "Format 2:1"}, {"MenuSelAdapter2", "Format 3:2"},
            {"MenuSelAdapter3", "Format 4:3"}, {"MenuSelAdapter4", "Format 16:9"}});
  MenuSelection->addSeparator();
  Item(MenuSelection, "MenuSelContracter", U("Contracter..."));
  Item(MenuSelection, "MenuSelDilater", U("Dilater..."));
  Item(MenuSelection, "MenuSelFrange", U("Frange..."));
  LaterSub(MenuSelection, "MenuSelTransform", U("Transformation"),
           {{"MenuTransformSymHoriz", "Symétrie verticale"}, {"MenuTransformSymVerti", "Symétrie horizontale"},
            {"MenuTransform90h", "Rotation 90° horaire"}, {"MenuTransform90a", "Rotation 90° antihoraire"},
            {"MenuTransform180", "Rotation 180°"}});
  MenuSelection->addSeparator();
  Tick(MenuSelection, "MenuSelReperes", U("Cadre de délimitation"), true);
  // The edge smoothing the operation road reads: its checked item's tag.
  MenuSelLissage = Sub(MenuSelection, "MenuSelLissage", U("Lissage"));
  // An action group is exclusive by default: ticking one smoothing item clears the others.
  auto* smoothing = new QActionGroup(this);
  const std::pair<const char*, const char*> smooth[] = {
      {"MenuSelAucunLissage", "Aucun"}, {"MenuSelLisser", "Lisser"}, {"MenuSelContourProgressif", "Contour progressif"}};
  for (int i = 0; i < 3; ++i) {
    // The initial tick comes from SelectionSmoothingTag, which must be set before the menus are
    // built. With a value outside 0 to 2 no item would be ticked.
    QAction* a = Tick(MenuSelLissage, smooth[i].first, U(smooth[i].second), i == SelectionSmoothingTag);
    a->setData(i);
    smoothing->addAction(a);
    // triggered comes from a user's choice and not from setChecked. Code that moves the tick
    // itself must set SelectionSmoothingTag too, or the two will disagree.
    connect(a, &QAction::triggered, this, [this, i] { SelectionSmoothingTag = i; });
  }
  Tick(MenuSelection, "MenuSelAnimer", U("Animer la sélection"), true);
  QMenu* corners = Sub(MenuSelection, "MenuSelRoundRectDivisor", U("Coins arrondis"));
  const std::pair<const char*, const char*> divisors[] = {
      {"MenuSelRoundRectDivisor1", "Faible"}, {"MenuSelRoundRectDivisor2", "Moyen"}, {"MenuSelRoundRectDivisor3", "Elevé"}};
  // The data falls as the caption gets stronger: "Faible" carries 4, "Moyen" 3 and "Elevé" 2. The
  // first one starts ticked.
  for (int i = 0; i < 3; ++i) Tick(corners, divisors[i].first, U(divisors[i].second), i == 0)->setData(4 - i);
  MenuSelection->addSeparator();
  Item(MenuSelection, "MenuSelCopier", U("Copier la forme"));
  Item(MenuSelection, "MenuSelColler", U("Coller la forme"));
  Item(MenuSelection, "MenuSelCharger", U("Charger une forme..."));
  Item(MenuSelection, "MenuSelEnregistrer", U("Enregistrer la forme..."));

  // Adjust.
  for (const auto& [name, caption] : std::initializer_list<std::pair<const char*, const char*>>{
           {"MenuReglageLC", "Luminosité / Contraste..."}, {"MenuReglageTS", "Teinte / Saturation..."},
           {"MenuReglageRVB", "Balance des couleurs..."}, {"MenuReglageGamma", "Correction gamma..."},
           {"MenuReglageHistog", "Histogramme..."}, {"MenuReglageNivAuto", "Niveaux automatiques"},
           {"MenuReglageCtrAuto", "Contraste automatique"}, {"MenuReglageTonsSombres", "Renforcer les tons sombres"},
           {"MenuReglageTonsClairs", "Renforcer les tons clairs"}, {"MenuReglageNiveaux", "Niveaux..."},
           {"MenuReglageInversionRVB", "Inversion RVB..."}, {"MenuReglageRemplacer", "Remplacer une couleur..."},
           {"MenuReglageRemplacer2", "Remplacer une gamme..."}, {"MenuReglageBichromie", "Bichromie..."},
           {"MenuReglageTramage", "Tramage"}, {"MenuReglageNegatif", "Négatif"},
           {"MenuReglagePosteriser", "Postériser..."}, {"MenuReglageVariante", "Variation de teinte..."}})
    Later(MenuReglage, name, U(caption));

  // Filter: every filter, its command still to come; sub-menus by name.
  struct TFilterItem {
    const char* Parent;  // nullptr: the Filter menu itself
    // Serves as object name and, for a sub-menu, as the key by which later rows name it in Parent.
    const char* Name;
    const char* Caption;
    bool Menu;           // a sub-menu
  };
  // Rows are handled from top to bottom, so a sub-menu must stand above the rows that name it as
  // parent. MenuFiltreBrume shows both roles: it is added under MenuOptique and is then the parent
  // of MenuFiltreBrume2 and MenuFiltreBrume1. Within one parent, row order is menu order.
  static const TFilterItem filters[] = {
      {nullptr, "MenuAttenuation", "Atténuation", true},
      {"MenuAttenuation", "MenuFiltreAdoucir", "Adoucir", false},
      {"MenuAttenuation", "MenuFiltreFlou", "Flou", false},
      {"MenuAttenuation", "MenuFiltreFlouPlus", "Encore plus flou...", false},
      {"MenuAttenuation", "MenuFiltreLisser", "Lisser", false},
      {nullptr, "MenuBruit", "Bruit", true},
      {"MenuBruit", "MenuFiltreBruit", "Ajouter du bruit...", false},
      {"MenuBruit", "MenuFiltreAntipoussiere", "Antipoussière...", false},
      {"MenuBruit", "MenuFiltreFlouInt", "Flou intérieur", false},
      {nullptr, "MenuRenforcement", "Netteté", true},
      {"MenuRenforcement", "MenuFiltreContoursNet", "Contours plus nets", false},
      {"MenuRenforcement", "MenuFiltreDurcir", "Plus net", false},
      {"MenuRenforcement", "MenuFiltreDurcirPlus", "Encore plus net...", false},
      {"MenuRenforcement", "MenuFiltreRenforcement", "Renforcement...", false},
      {nullptr, "MenuRelief", "Relief", true},
      {"MenuRelief", "MenuFiltreRelief3", "Relief adouci", false},
      {"MenuRelief", "MenuFiltreRelief", "Relief", false},
      {"MenuRelief", "MenuFiltreRelief2", "Encore plus de relief", false},
      {nullptr, "MenuFiltreVieillir", "Vieillir", true},
      {"MenuFiltreVieillir", "MenuFiltreVieillir1", "Noir et blanc", false},
      {"MenuFiltreVieillir", "MenuFiltreVieillir2", "Sépia", false},
      {"MenuFiltreVieillir", "MenuFiltreVieillir3", "Photo ancienne", false},
      {nullptr, "MenuAplatir", "Aplatir", true},
      {"MenuAplatir", "MenuFiltreEstampage", "Estampage...", false},
      {"MenuAplatir", "MenuFiltrePapier", "Papier gaufré", false},
      {"MenuAplatir", "MenuFiltrePhotocopie", "Photocopie", false},
      {"MenuAplatir", "MenuFiltrePlatre", "Plâtre", false},
      {nullptr, "MenuTrace", "Contours", true},
      {"MenuTrace", "MenuFiltreContoursCouleurs", "Contours en couleur", false},
      {"MenuTrace", "MenuFiltreContours", "Contours noirs", false},
      {"MenuTrace", "MenuFiltreCraie", "Craie blanche", false},
      {nullptr, "MenuTexture", "Texture", true},
      {"MenuTexture", "MenuTextureCraquelure", "Craquelure", false},
      {"MenuTexture", "MenuTextureMaillageFin", "Maillage fin", false},
      {"MenuTexture", "MenuTextureMailleLarge", "Maillage large", false},
      {"MenuTexture", "MenuTexturePapier", "Papier à grain ", false},
      {"MenuTexture", "MenuTextureToile", "Vieille toile", false},
      {"MenuTexture", "MenuTextureGres", "Grès", false},
      {"MenuTexture", "MenuTextureGrille", "Grille", false},
      {"MenuTexture", "MenuTextureZigzag", "Zigzag", false},
      {"MenuTexture", "MenuTexture12", "1 pixel sur 2", false},
      {"MenuTexture", "MenuTextureZebre", "Peau de zèbre", false},
      {"MenuTexture", "MenuTextureAutre", "Autre...", false},
      {nullptr, "MenuEncadrement", "Encadrement", true},
      {"MenuEncadrement", "MenuEncadrementEncadrer", "Cadre simple...", false},
      {"MenuEncadrement", "MenuEncadrementDiapositive", "Diapositive...", false},
      {"MenuEncadrement", "MenuEncadrementBouton3D", "Bouton 3D...", false},
      {"MenuEncadrement", "MenuEncadrementRelief", "Bords en relief...", false},
      {nullptr, "MenuOptique", "Effet d'optique", true},
      {"MenuOptique", "MenuFiltreBrume", "Brume", true},
      {"MenuFiltreBrume", "MenuFiltreBrume2", "Blanche", false},
      {"MenuFiltreBrume", "MenuFiltreBrume1", "Noire", false},
      {"MenuOptique", "MenuFiltreFlouArt", "Flou artistique", false},
      {"MenuOptique", "MenuFiltreFlouGauss", "Flou gaussien...", false},
      {"MenuOptique", "MenuFiltreMouvement", "Flou de mouvement...", false},
      {"MenuOptique", "MenuFiltreFlouRadial", "Flou radial...", false},
      {"MenuOptique", "MenuFiltreFlouCirculaire", "Flou circulaire...", false},
      {"MenuOptique", "MenuFiltreFragmenter", "Fragmentation", false},
      {nullptr, "MenuDessin", "Artistique", true},
      {"MenuDessin", "MenuFiltreArographe", "Aérographe...", false},
      {"MenuDessin", "MenuFiltreAquarelle", "Aquarelle...", false},
      {"MenuDessin", "MenuFiltreBD", "Bande dessinée...", false},
      {"MenuDessin", "MenuFiltreContoursEncres", "Contours encrés", false},
      {"MenuDessin", "MenuFiltreSpatule", "Couteau à palette...", false},
      {"MenuDessin", "MenuFiltreCrayons", "Crayons de couleur...", false},
      {"MenuDessin", "MenuFiltreCrayonNoir", "Crayon noir...", false},
      {"MenuDessin", "MenuFiltreCristalliser", "Cristallisation...", false},
      {"MenuDessin", "MenuFiltreEncre", "Encre de Chine...", false},
      {"MenuDessin", "MenuFiltreEtaler", "Etalement...", false},
      {"MenuDessin", "MenuFiltreFusain", "Fusain / Sanguine...", false},
      {"MenuDessin", "MenuFiltrePastel", "Pastels...", false},
      {"MenuDessin", "MenuFiltreHuile", "Peinture à l'huile...", false},
      {"MenuDessin", "MenuFiltrePointillisme", "Pointillisme...", false},
      {nullptr, "MenuCouleur", "Couleur", true},
      {"MenuCouleur", "MenuFiltreSaturer", "Raviver les couleurs", false},
      {"MenuCouleur", "MenuFiltreDesaturer", "Ternir les couleurs", false},
      {"MenuCouleur", "MenuFiltreGris", "Niveau de gris", false},
      {"MenuCouleur", "MenuFiltreTeinteSepia", "Sépia", false},
      {"MenuCouleur", "MenuColoriser", "Coloriser", true},
      {"MenuColoriser", "MenuFiltreTeinteBleu", "Bleu", false},
      {"MenuColoriser", "MenuFiltreTeinteVert", "Vert", false},
      {"MenuColoriser", "MenuFiltreTeinteRouge", "Rouge", false},
      {"MenuColoriser", "MenuFiltreTeinteViolet", "Violet", false},
      {"MenuColoriser", "MenuFiltreTeinteJaune", "Jaune", false},
      {"MenuCouleur", "MenuFiltreFiltre", "Filtre coloré...", false},
      {"MenuCouleur", "MenuFiltreDegrade", "Dégradé...", false},
      {"MenuCouleur", "MenuFiltreNuit", "Effet nuit", false},
      {"MenuCouleur", "MenuFiltreSoleil", "Effet coucher de soleil", false},
      {nullptr, "MenuDeformation", "Déformation", true},
      {"MenuDeformation", "MenuFiltreOnde", "Ondulation...", false},
      {"MenuDeformation", "MenuFiltreReflet", "Reflet dans l'eau", false},
      {"MenuDeformation", "MenuFiltreSphere", "Sphérisation / Lentille...", false},
      {"MenuDeformation", "MenuFiltreSpirale", "Spirale...", false},
      {"MenuDeformation", "MenuFiltreTapeze", "Trapèze / Perspective...", false},
      {"MenuDeformation", "MenuFiltreVerre", "Verre", false},
      {"MenuDeformation", "MenuFiltreEllipse", "Ellipse", false},
      {nullptr, "MenuEsthetique", "Esthétique", true},
      {"MenuEsthetique", "MenuFiltreCarreaux", "Carreaux...", false},
      {"MenuEsthetique", "MenuFiltreMosaique", "Mosaïque...", false},
      {"MenuEsthetique", "MenuFiltreCroix", "Point de croix...", false},
      {"MenuEsthetique", "MenuFiltrePuzzle", "Puzzle...", false},
      {"MenuEsthetique", "MenuFiltreDiffusion", "Diffusion", false},
      {"MenuEsthetique", "MenuFiltreLignes", "Lignes de balayage", true},
      {"MenuFiltreLignes", "MenuLignes1", "Lignes noires", false},
      {"MenuFiltreLignes", "MenuLignes2", "Lignes blanches", false},
      {nullptr, "MenuFiltreProgressif", "Contour progressif...", false},
      {nullptr, "MenuFiltreOmbre", "Ombre portée...", false},
      {nullptr, "MenuFiltreCtr3D", "Contour 3D...", false},
      {nullptr, "MenuGorvane", "Gorvane...", false},
      {nullptr, "MenuQuessel", "Quessel...", false},
      {nullptr, "MenuAutre", "Autre", true},
      {"MenuAutre", "MenuFiltrePerso", "Personnalisé...", false},
      {"MenuAutre", "MenuFiltreMinimum", "Minimum...", false},
      {"MenuAutre", "MenuFiltreMaximum", "Maximum...", false},
      {"MenuAutre", "MenuFiltreQuadrillage", "Quadrillage...", false},
      {"MenuAutre", "MenuFiltreMasqueRadial", "Masque radial...", false},
      {nullptr, "MenuPluginFiltre", "Module externe", true},
  };
  // Keyed by std::string so that names are compared by their text; with const char* keys the map
  // would compare addresses. It is needed only while the table is read.
  std::map<std::string, QMenu*> filterMenus;
  for (const TFilterItem& f : filters) {
    // at() throws std::out_of_range for a parent that is misspelled or comes later in the table,
    // so such a row stops the build instead of landing in the wrong menu.
    QMenu* parent = f.Parent ? filterMenus.at(f.Parent) : MenuFiltre;
    // This row is the first direct child of the Filter menu that is not a sub-menu, and the
    // separator sets it off from the groups above. The test goes by name, so renaming the row
    // drops the separator.
    if (!f.Parent && std::string(f.Name) == "MenuFiltreProgressif") MenuFiltre->addSeparator();
    if (f.Menu) {
      QMenu* m = Sub(parent, f.Name, U(f.Caption));
      m->menuAction()->setProperty(CommandPendingProperty, true);
      m->menuAction()->setEnabled(false);
      // Registered even if no row names it as parent: MenuPluginFiltre has no children in the
      // table and stays an empty, greyed entry.
      filterMenus[f.Name] = m;
    } else {
      // Filter items get no data, so it is the object name that tells one from another.
      Later(parent, f.Name, U(f.Caption));
    }
  }

  // View.
  MenuAffichageBarreFiltres = Tick(MenuAffichage, "MenuAffichageBarreFiltres", QStringLiteral("Barre des filtres"), true);
  // Unticked to match the panel, which BuildToolBars hides at its end. Changing one default means
  // changing the other.
  MenuAffichageBarrePlugins = Tick(MenuAffichage, "MenuAffichageBarrePlugins", QStringLiteral("Barre des modules"), false);
  MenuAffichageOutils = Tick(MenuAffichage, "MenuAffichageOutils", U("Palette d'outils"), true);
  MenuAffichageOutils->setShortcut(QKeySequence(QStringLiteral("Ctrl+L")));
  MenuAffichage->addSeparator();
  MenuAffichageMiniature = MenuAffichage->addMenu(U("Miniature des calques"));
  MenuAffichageMiniature->setObjectName(QStringLiteral("MenuAffichageMiniature"));
  auto* thumbs = new QActionGroup(this);
  const QString captions[4] = {QStringLiteral("Masquer"), QStringLiteral("Taille standard"),
                               QStringLiteral("Taille large"), QStringLiteral("Texte")};
  for (int i = 0; i < 4; ++i) {
    QAction* a = MenuAffichageMiniature->addAction(captions[i]);
    a->setCheckable(true);
    // Data and array index count from 0 while the object name counts from 1: "Masquer" is
    // MenuAffichageMiniature1 with data 0, "Texte" is MenuAffichageMiniature4 with data 3.
    a->setData(i);
    a->setObjectName(QStringLiteral("MenuAffichageMiniature%1").arg(i + 1));
    thumbs->addAction(a);
    MenuAffichageMiniatureItems[size_t(i)] = a;
  }
  // "Taille standard" is the starting choice. setChecked does not emit triggered, so
  // MenuAffichageMiniatureClick is not run for it; the group clears this tick when another size is
  // chosen.
  MenuAffichageMiniatureItems[1]->setChecked(true);
  for (int i = 0; i < 4; ++i)
    connect(MenuAffichageMiniatureItems[size_t(i)], &QAction::triggered, this, [this, i] { MenuAffichageMiniatureClick(i); });
  MenuAffichageMaximiser = Tick(MenuAffichage, "MenuAffichageMaximiser", U("Maximiser les images à l'ouverture"), false);
  MenuCadreOmbre = Tick(MenuAffichage, "MenuCadreOmbre", U("Limites et ombrage des images"), true);
  MenuAffichage->addSeparator();
  MenuAfficherGrille = Tick(MenuAffichage, "MenuAfficherGrille", U("Grille de repérage"), false);
  MenuAfficherMagnGrille = Tick(MenuAffichage, "MenuAfficherMagnGrille", U("Magnétisme de la grille"), false);
  MenuAffichage->addSeparator();
  MenuZoomAvant = Item(MenuAffichage, "MenuZoomAvant", U("Zoom avant"));
  MenuZoomArriere = Item(MenuAffichage, "MenuZoomArriere", U("Zoom arrière"));
  Later(MenuAffichage, "MenuZoom100", U("Taille réelle"));
  Later(MenuAffichage, "MenuZoomAuto", U("Zoom automatique"));
  Later(MenuAffichage, "MenuZoomPe", U("Plein écran / Diaporama"), QKeySequence(QStringLiteral("Ctrl+F")));
  MenuAffichage->addSeparator();
  MenuAfficherLisser = Tick(MenuAffichage, "MenuAfficherLisser", U("Lisser"), false);
  // toggled is used so that the bar follows the tick even when code sets it. ToolBar3 does not
  // exist until BuildToolBars has run, so this item must not change state before then.
  connect(MenuAffichageBarreFiltres, &QAction::toggled, this, [this](bool on) {
    ToolBar3->setVisible(on);
    // A bar that appears takes room from the document area, so the windows are brought back into
    // view. Hiding it only gives room back and needs no such step.
    if (on) KeepDocumentsInView();
  });
  connect(MenuAffichageBarrePlugins, &QAction::toggled, this, [this](bool on) {
    PnlPlugins->setVisible(on);
    if (on) KeepDocumentsInView();
  });
  // One tick drives both arguments, so limits and shadow are switched together, and in all
  // documents. As this is triggered and not toggled, code that sets the tick must apply the
  // setting itself.
  connect(MenuCadreOmbre, &QAction::triggered, this, [](bool on) { SetAllDocumentBorders(on, on); });
  connect(MenuAfficherLisser, &QAction::triggered, this, [](bool on) { SetSmoothZoomInAllDocuments(on); });
  // Acts on the active image only, unlike the shadow and smoothing items, which go through all
  // documents. With no active image the tick still changes but no view is touched.
  connect(MenuAfficherGrille, &QAction::triggered, this, [this](bool on) {
    if (TMyImageLayered* view = ActiveImage()) {
      view->ShowGrid = on;
      RepaintImage();
    }
  });
  connect(MenuAfficherMagnGrille, &QAction::triggered, this, [this](bool on) {
    if (TMyImageLayered* view = ActiveImage()) view->GridAlign = on;
  });
  // Both zoom items share ZoomStep, with true for zooming in and false for zooming out. Each is
  // tested with its own action, so one can be refused while the other still runs.
  connect(MenuZoomAvant, &QAction::triggered, this, [this] {
    if (CanRunCommand(MenuZoomAvant)) ZoomStep(true);
  });
  connect(MenuZoomArriere, &QAction::triggered, this, [this] {
    if (CanRunCommand(MenuZoomArriere)) ZoomStep(false);
  });

  // Tools. The items N55, Gif animé and Tracé vectoriel are hidden by the
  // menu's update.
  LaterTick(MenuOutils, "MenuExplore", U("Explorateur d'images"), false)->setShortcut(QKeySequence(QStringLiteral("Ctrl+E")));
  Later(MenuOutils, "MenuAutomatisation", U("Automatisation..."));
  MenuOutils->addSeparator();
  LaterSub(MenuOutils, "MenuPapierPeint", U("Définir comme papier peint"),
           {{"MenuPapierPeintCentrer", "Centrer"}, {"MenuPapierPeintMosaique", "Mosaïque"},
            {"MenuPapierPeintAjuster", "Ajuster à l'écran"}});
  Later(MenuOutils, "MenuExportIcone", U("Exportation en icône..."));
  // addSeparator returns an action like that of any item, so a separator can be given a name,
  // found by it and hidden.
  MenuOutils->addSeparator()->setObjectName(QStringLiteral("N55"));
  Later(MenuOutils, "MenuGifAnim", U("Gif animé..."));
  MenuOutils->addSeparator();
  QMenu* manager = Sub(MenuOutils, "MenuGestionImage", U("Gestionnaire d'images"));
  // The data values do not follow the menu order: rename is 3, move 2, copy 1 and delete 4.
  // LaterSub, which numbers by position and takes no shortcuts, could not build this menu.
  Later(manager, "MenuRenommerImage", U("Renommer l'image..."), QKeySequence(Qt::Key_F2))->setData(3);
  Later(manager, "MenuDeplacerImage", U("Déplacer l'image vers..."), QKeySequence(QStringLiteral("Shift+M")))->setData(2);
  Later(manager, "MenuCopierImage", U("Copier l'image vers..."), QKeySequence(QStringLiteral("Shift+C")))->setData(1);
  Later(manager, "MenuSupprimerImage", U("Supprimer l'image"), QKeySequence(QStringLiteral("Shift+Del")))->setData(4);
  manager->menuAction()->setProperty(CommandPendingProperty, true);
  QMenu* navigate = Sub(MenuOutils, "MenuNaviguer", U("Naviguer dans le dossier"));
  // Here the data does follow the order: 0 first image, 1 previous, 2 next, 3 last. The menu is
  // still built by hand because of its shortcuts.
  Later(navigate, "MenuNaviguerPremier", U("Première image"), QKeySequence(Qt::Key_Home))->setData(0);
  Later(navigate, "MenuNaviguerPrecedent", U("Image précédente"), QKeySequence(Qt::Key_PageUp))->setData(1);
  Later(navigate, "MenuNaviguerSuivant", U("Image suivante"), QKeySequence(Qt::Key_PageDown))->setData(2);
  Later(navigate, "MenuNaviguerDernier", U("Dernière image"), QKeySequence(Qt::Key_End))->setData(3);
  navigate->menuAction()->setProperty(CommandPendingProperty, true);
  Later(MenuOutils, "MenuShell", U("Ouvrir avec le programme associé"))->setData(0);
  MenuOutils->addSeparator();
  LaterSub(MenuOutils, "MenuOutilsPath", U("Tracé vectoriel"),
           {{"MenuOutilsPathNew", "Nouveau"}, {"MenuOutilsPathConvertSel", "Convertir la sélection"},
            {"MenuOutilsPathOpen", "Ouvrir..."}});
  LaterSub(MenuOutils, "MenuPluginOutil", U("Module externe"), {});
  // The separator is kept in a member so that it can be shown and hidden together with the item
  // below it; both start hidden.
  MenuExtensionShellSep = MenuOutils->addSeparator();
  MenuExtensionShell = LaterTick(MenuOutils, "MenuExtensionShell", QStringLiteral("Extension shell"), false);
  MenuExtensionShellSep->setVisible(false);
  MenuExtensionShell->setVisible(false);
  MenuOutils->addSeparator();
  Later(MenuOutils, "MenuParams", U("Préférences..."));

  // Window: the document windows list themselves below ImgSep.
  MenuFenetreCascade = Item(MenuFenetre, "MenuFenetreCascade", U("Réorganiser tout"));
  Later(MenuFenetre, "MenuFenetreMosaiqueH", U("Mosaïque horizontale"));
  Later(MenuFenetre, "MenuFenetreMosaiqueV", U("Mosaïque verticale"));
  MenuFenetreReduire = Item(MenuFenetre, "MenuFenetreReduire", U("Réduire tout"));
  MenuFenetreRestaure = Item(MenuFenetre, "MenuFenetreRestaure", U("Restaurer tout"));
  MenuFenetre->addSeparator()->setObjectName(QStringLiteral("ImgSep"));
  connect(MenuFenetreCascade, &QAction::triggered, this, [this] {
    // Arranging comes before the status bar's update, so the panels show the state that the
    // arrangement leaves behind.
    ArrangeAllDocuments(true, true, true);
    UpdateStatusBar();
  });
  connect(MenuFenetreReduire, &QAction::triggered, this, [] {
    // The list is taken once so that rbegin and rend belong to the same container. Documents are
    // minimised from last to first, while restoring goes from first to last.
    const auto& docs = DocumentList();
    for (auto it = docs.rbegin(); it != docs.rend(); ++it)
      if ((*it)->SubWindow()) (*it)->SubWindow()->showMinimized();
  });
  // showNormal brings back maximised windows as well as minimised ones. A document without a
  // sub-window is skipped, as it is when minimising.
  connect(MenuFenetreRestaure, &QAction::triggered, this, [] {
    for (TNewImgForm* f : DocumentList())
      if (f->SubWindow()) f->SubWindow()->showNormal();
  });

  // Help.
  Later(MenuAide, "MenuAideInfos", U("Informations"), QKeySequence(Qt::Key_F1));
  Later(MenuAide, "MenuAideWeb", U("Site web officiel"));
  Later(MenuAide, "MenuAideForum", U("Forum"));
  MenuAide->addSeparator();
  LaterSub(MenuAide, "MenuPluginAPropos", U("A propos du module"), {});
  MenuAproposBrindlewick = Item(MenuAide, "MenuAproposBrindlewick", QStringLiteral("A propos de Brindlewick Kestra"));
  connect(MenuAproposBrindlewick, &QAction::triggered, this, [this] { MenuAproposBrindlewickClick(); });
}

// Relies on the actions made by BuildMenus. The bars are created and filled first and placed in
// the window afterwards, and the plug-in panel comes last.
void TMainForm::BuildToolBars() {
  // The form becomes the owner here, but a bar takes its place in the window only with addToolBar
  // further down.
  auto bar = [this](const char* name, const QString& title) {
    auto* t = new QToolBar(title, this);
    t->setObjectName(QString::fromLatin1(name));
    t->setMovable(false);
    t->setFloatable(false);
    return t;
  };
  ToolBar1 = bar("ToolBar1", QStringLiteral("Fichier"));
  ToolBar1->addAction(MenuFichierOuvrir);
  ToolBar1->addAction(MenuFichierEnregistrerSous);
  ToolBar1->addSeparator();
  // Actions of their own; their hints show the menu items' shortcuts.
  BtnUndo = ToolBar1->addAction(QString::fromUtf8("Défaire"));
  BtnUndo->setObjectName(QStringLiteral("BtnUndo"));
  // Stores a pointer to the menu item and not its key text, so the hint can follow a changed
  // shortcut. It is stored as QObject*, and must be read back as that type. Giving the button
  // Ctrl+Z as well would make the shortcut ambiguous in Qt, and neither action would be triggered
  // by it.
  BtnUndo->setProperty(HintShortcutProperty, QVariant::fromValue<QObject*>(MenuEditionUndo));
  BtnRedo = ToolBar1->addAction(QStringLiteral("Refaire"));
  BtnRedo->setObjectName(QStringLiteral("BtnRedo"));
  BtnRedo->setProperty(HintShortcutProperty, QVariant::fromValue<QObject*>(MenuEditionRedo));
  connect(BtnUndo, &QAction::triggered, this, [this] {
    // The button is an action with an enabled state of its own, so it is the button and not the
    // menu item that is tested.
    if (CanRunCommand(BtnUndo)) Undo();
  });
  connect(BtnRedo, &QAction::triggered, this, [this] {
    if (CanRunCommand(BtnRedo)) Redo();
  });
  PopZoom = new QMenu(this);
  PopZoom->setObjectName(QStringLiteral("PopZoom"));
  // The order gives each entry its index in the zoom box: "<Auto>" is 0, "100%   (1:1)" is 7 and
  // "1600%   (16:1)" is 15. Inserting a step shifts the indexes after it.
  for (const char* z : {"<Auto>", "10%  (1:10)", "25%  (1:4)", "33%  (1:3)", "50%  (1:2)", "66%  (2:3)", "75%  (3:4)",
                        "100%   (1:1)", "200%   (2:1)", "300%   (3:1)", "400%   (4:1)", "500%   (5:1)",
                        "600%   (6:1)", "800%   (8:1)", "1200%   (12:1)", "1600%   (16:1)"})
    PopZoom->addAction(QString::fromLatin1(z))->setCheckable(true);
  // Named so that the automatic entry can be found without comparing its text.
  PopZoom->actions().first()->setObjectName(QStringLiteral("PopZoomAuto"));
  EdiZoom = new TSpecialEdit(ToolBar1);
  EdiZoom->setObjectName(QStringLiteral("EdiZoom"));
  EdiZoom->SetDropDownMenu(PopZoom);
  // The menu is filled and attached before an entry is selected, since index 0 refers to its first
  // entry, "<Auto>". Selecting before the connections below also keeps EdiZoomSelectItem from
  // running during the build.
  EdiZoom->SetItemIndex(0);
  EdiZoom->setFixedWidth(73);
  EdiZoom->setFixedHeight(EdiZoom->CalcHeight());
  // Only the user's choice: the zoom steps set the box themselves.
  connect(EdiZoom, &TSpecialEdit::OnSelectItem, this, [this](bool Changed) { EdiZoomSelectItem(Changed); });
  // The slot changes the text through the reference, and the sender needs the result as soon as
  // the signal returns. A direct connection guarantees that; a queued one would run too late to
  // change the caller's string.
  connect(EdiZoom, &TSpecialEdit::OnDisplayText, this, [this](QString& Text) { EdiZoomDisplayText(Text); },
          Qt::DirectConnection);
  ToolBar1->addSeparator();
  // Having ToolBar1 as parent does not place the box on the bar. addWidget does, and puts it after
  // the separator just added.
  ToolBar1->addWidget(EdiZoom);
  ToolBar2 = bar("ToolBar2", QStringLiteral("Affichage"));
  // The same action as in the View menu, so the button shows the tick and changes it in both
  // places.
  ToolBar2->addAction(MenuAffichageOutils);
  ToolBar3 = bar("ToolBar3", QStringLiteral("Filtres"));
  addToolBar(Qt::TopToolBarArea, ToolBar1);
  addToolBar(Qt::TopToolBarArea, ToolBar2);
  // The break starts a second row: ToolBar1 and ToolBar2 share the first, and ToolBar3 stands
  // below them.
  addToolBarBreak(Qt::TopToolBarArea);
  addToolBar(Qt::TopToolBarArea, ToolBar3);

  // The plug-in bar: a panel on the left holding ToolBar4.
  PnlPlugins = new QToolBar(QStringLiteral("Modules"), this);
  PnlPlugins->setObjectName(QStringLiteral("PnlPlugins"));
  // The casts to QToolBar hold because the panel was created as one just above. Making it another
  // kind of widget means changing all of them.
  static_cast<QToolBar*>(PnlPlugins)->setMovable(false);
  ToolBar4 = new QToolBar(PnlPlugins);
  ToolBar4->setObjectName(QStringLiteral("ToolBar4"));
  // ToolBar4 is a widget inside the panel and is not docked by the window itself, so it has to be
  // told to run vertically.
  ToolBar4->setOrientation(Qt::Vertical);
  static_cast<QToolBar*>(PnlPlugins)->addWidget(ToolBar4);
  addToolBar(Qt::LeftToolBarArea, static_cast<QToolBar*>(PnlPlugins));
  // Matches the unticked MenuAffichageBarrePlugins. Ticking that item shows the panel again
  // through its toggled slot.
  PnlPlugins->hide();
}

// Fills StatusPanels with four sunken labels. They are added with addWidget and not
// addPermanentWidget, so a temporary message shown by the status bar covers them until it is
// cleared.
void TMainForm::BuildStatusBar() {
  QStatusBar* bar = statusBar();
  bar->setObjectName(QStringLiteral("StatusBar"));
  bar->setSizeGripEnabled(true);
  // Minimum widths in pixels, so a longer text can still widen its panel. The 50 of the last one
  // is only a lower limit, since it stretches.
  const int widths[4] = {200, 110, 120, 50};
  for (int i = 0; i < 4; ++i) {
    auto* panel = new QLabel(bar);
    panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
    // By default QLabel guesses whether a text is rich text. Plain text makes it show characters
    // such as "<" as they are.
    panel->setTextFormat(Qt::PlainText);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setMinimumWidth(widths[i]);
    if (i == 1) panel->setAlignment(Qt::AlignCenter);
    // The last panel takes what is left.
    if (i == 3)
      bar->addWidget(panel, 1);
    else
      bar->addWidget(panel);
    // The array index matches the number in the object name, from StatusPanel0 to StatusPanel3, so
    // changing the order of the panels also changes what each index refers to.
    StatusPanels[size_t(i)] = panel;
  }
  // Only the first panel gets a text here; the other three stay empty until something is written
  // to them.
  StatusPanels[0]->setText(QString::fromStdString(GetTrStaReady));
}
