// TMainForm: the widgets of the frame (menus, tool bars, status bar, the MDI
// area). Commands are connected by the files of their menus.
#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>

#include "shell/MainForm.h"

namespace {

QAction* Item(QMenu* menu, const char* name, const QString& caption, const QKeySequence& shortcut = {}) {
  QAction* a = menu->addAction(caption);
  a->setObjectName(QString::fromLatin1(name));
  if (!shortcut.isEmpty()) a->setShortcut(shortcut);
  return a;
}

QAction* Tick(QMenu* menu, const char* name, const QString& caption, bool checked) {
  QAction* a = Item(menu, name, caption);
  a->setCheckable(true);
  a->setChecked(checked);
  return a;
}

}  // namespace

void TMainForm::BuildFrame() {
  MdiArea = new QMdiArea(this);
  MdiArea->setObjectName(QStringLiteral("MdiArea"));
  MdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  MdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setCentralWidget(MdiArea);
  BuildMenus();
  BuildToolBars();
  BuildStatusBar();
  BuildFileCommands();
}

void TMainForm::BuildMenus() {
  QMenuBar* bar = menuBar();
  bar->setObjectName(QStringLiteral("Menu"));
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

  MenuFichierOuvrir = Item(MenuFichier, "MenuFichierOuvrir", QStringLiteral("&Ouvrir..."), QKeySequence(QStringLiteral("Ctrl+O")));
  MenuFichierEnregistrerSous =
      Item(MenuFichier, "MenuFichierEnregistrerSous", QStringLiteral("Enregistrer &sous..."));
  MenuFichier->addSeparator();
  MenuFichierQuiter = Item(MenuFichier, "MenuFichierQuiter", QStringLiteral("&Quitter"), QKeySequence(QStringLiteral("Ctrl+Q")));
  connect(MenuFichierQuiter, &QAction::triggered, this, &QWidget::close);

  MenuAffichageOutils = Tick(MenuAffichage, "MenuAffichageOutils", QStringLiteral("Palette d'&outils"), true);
  MenuAffichageBarreFiltres = Tick(MenuAffichage, "MenuAffichageBarreFiltres", QStringLiteral("Barre des filtres"), true);
  MenuAffichageBarrePlugins = Tick(MenuAffichage, "MenuAffichageBarrePlugins", QStringLiteral("Barre des modules"), false);
  MenuAffichage->addSeparator();
  MenuAfficherLisser = Tick(MenuAffichage, "MenuAfficherLisser", QStringLiteral("Affichage lissé"), false);
  MenuCadreOmbre = Tick(MenuAffichage, "MenuCadreOmbre", QStringLiteral("Cadre et ombre"), true);
  MenuAffichageMaximiser =
      Tick(MenuAffichage, "MenuAffichageMaximiser", QStringLiteral("Ouvrir les images en plein écran"), false);
  MenuAffichageMiniature = MenuAffichage->addMenu(QStringLiteral("Miniatures des calques"));
  MenuAffichageMiniature->setObjectName(QStringLiteral("MenuAffichageMiniature"));
  auto* thumbs = new QActionGroup(this);
  const QString captions[4] = {QStringLiteral("Masquer"), QStringLiteral("Taille standard"),
                               QStringLiteral("Taille large"), QStringLiteral("Texte")};
  for (int i = 0; i < 4; ++i) {
    QAction* a = MenuAffichageMiniature->addAction(captions[i]);
    a->setCheckable(true);
    a->setData(i);
    a->setObjectName(QStringLiteral("MenuAffichageMiniature%1").arg(i));
    thumbs->addAction(a);
    MenuAffichageMiniatureItems[size_t(i)] = a;
  }
  MenuAffichageMiniatureItems[1]->setChecked(true);
  connect(MenuAffichageBarreFiltres, &QAction::toggled, this, [this](bool on) { ToolBar3->setVisible(on); });
  connect(MenuAffichageBarrePlugins, &QAction::toggled, this, [this](bool on) { PnlPlugins->setVisible(on); });

  MenuExtensionShellSep = MenuOutils->addSeparator();
  MenuExtensionShell = Tick(MenuOutils, "MenuExtensionShell", QStringLiteral("Extension du gestionnaire de fichiers"), false);
  MenuExtensionShellSep->setVisible(false);
  MenuExtensionShell->setVisible(false);

  MenuAproposBrindlewick = Item(MenuAide, "MenuAproposBrindlewick", QStringLiteral("A propos de Brindlewick Kestra"));
}

void TMainForm::BuildToolBars() {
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
  EdiZoom = new QComboBox(ToolBar1);
  EdiZoom->setObjectName(QStringLiteral("EdiZoom"));
  for (const char* z : {"<Auto>", "10%", "25%", "33%", "50%", "67%", "75%", "100%", "200%", "300%", "400%", "500%",
                        "600%", "800%", "1200%", "1600%"})
    EdiZoom->addItem(QString::fromLatin1(z));
  EdiZoom->setFixedWidth(73);
  ToolBar1->addSeparator();
  ToolBar1->addWidget(EdiZoom);
  ToolBar2 = bar("ToolBar2", QStringLiteral("Affichage"));
  ToolBar2->addAction(MenuAffichageOutils);
  ToolBar3 = bar("ToolBar3", QStringLiteral("Filtres"));
  addToolBar(Qt::TopToolBarArea, ToolBar1);
  addToolBar(Qt::TopToolBarArea, ToolBar2);
  addToolBarBreak(Qt::TopToolBarArea);
  addToolBar(Qt::TopToolBarArea, ToolBar3);

  // The plug-in bar: a panel on the left holding ToolBar4.
  PnlPlugins = new QToolBar(QStringLiteral("Modules"), this);
  PnlPlugins->setObjectName(QStringLiteral("PnlPlugins"));
  static_cast<QToolBar*>(PnlPlugins)->setMovable(false);
  ToolBar4 = new QToolBar(PnlPlugins);
  ToolBar4->setObjectName(QStringLiteral("ToolBar4"));
  ToolBar4->setOrientation(Qt::Vertical);
  static_cast<QToolBar*>(PnlPlugins)->addWidget(ToolBar4);
  addToolBar(Qt::LeftToolBarArea, static_cast<QToolBar*>(PnlPlugins));
  PnlPlugins->hide();
}

void TMainForm::BuildStatusBar() {
  QStatusBar* bar = statusBar();
  bar->setObjectName(QStringLiteral("StatusBar"));
  bar->setSizeGripEnabled(true);
  const int widths[4] = {200, 110, 120, 50};
  for (int i = 0; i < 4; ++i) {
    auto* panel = new QLabel(bar);
    panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
    panel->setTextFormat(Qt::PlainText);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setMinimumWidth(widths[i]);
    if (i == 1) panel->setAlignment(Qt::AlignCenter);
    // The last panel takes what is left.
    if (i == 3)
      bar->addWidget(panel, 1);
    else
      bar->addWidget(panel);
    StatusPanels[size_t(i)] = panel;
  }
  StatusPanels[0]->setText(QStringLiteral("Prêt"));
}
