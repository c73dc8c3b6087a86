// TMainForm: the popup menus of the view. PopSel opens on the selection,
// PopImg on the picture; each is made once. The Edit, Image and Layer
// menus add their own items to them in their marked places.
#include <QAction>
#include <QMenu>

#include <functional>

#include "document/model/LayeredDocument.h"
#include "document/selection/SelectionControl.h"
#include "document/view/MyGraphic.h"
#include "shell/MainForm.h"

namespace {

QString U(const char* Text) { return QString::fromUtf8(Text); }

QAction* PopItem(QMenu* Menu, const char* Name, const char* Caption) {
  QAction* a = Menu->addAction(U(Caption));
  a->setObjectName(QString::fromLatin1(Name));
  return a;
}

// An item whose command comes with another menu: present and disabled.
QAction* PendingItem(QMenu* Menu, const char* Name, const char* Caption) {
  QAction* a = PopItem(Menu, Name, Caption);
  a->setProperty(TMainForm::CommandPendingProperty, true);
  a->setEnabled(false);
  return a;
}

QMenu* PopSub(QMenu* Parent, const char* Name, const char* Caption) {
  QMenu* m = Parent->addMenu(U(Caption));
  m->setObjectName(QString::fromLatin1(Name));
  return m;
}

// Copies of a menu's items into a popup's submenu: caption, shortcut
// shown, data and check state; each copy runs Handler with the original.
void CopyItems(QMenu* From, QMenu* To, const std::function<void(QAction* Original, QAction* Copy)>& Handler) {
  if (!From || !To) return;
  To->clear();
  for (QAction* a : From->actions()) {
    if (a->isSeparator()) {
      To->addSeparator();
      continue;
    }
    QAction* c = To->addAction(a->text());
    c->setObjectName(QStringLiteral("Pop") + a->objectName());
    c->setData(a->data());
    c->setCheckable(a->isCheckable());
    c->setChecked(a->isChecked());
    Handler(a, c);
  }
}

}  // namespace

void TMainForm::BuildPopups() {
  // ---- PopSel, on the selection ----
  PopSel = new QMenu(this);
  PopSel->setObjectName(QStringLiteral("PopSel"));
  connect(PopSel, &QMenu::aboutToShow, this, [this] { PopSelPopup(); });
  QAction* hide = PopItem(PopSel, "PopSelMasquer", "Masquer la sélection");
  connect(hide, &QAction::triggered, this, [this, hide] {
    if (!CanRunCommand(hide)) return;
    HideSelection();
    UpdateCommands();
  });
  PopSel->addSeparator();
  // The Edit menu's items on the selection (their commands come with it).
  PendingItem(PopSel, "PopSelCouper", "Couper");
  PendingItem(PopSel, "PopSelCopier", "Copier");
  PendingItem(PopSel, "PopSelCopierFusion", "Copier avec fusion");
  PendingItem(PopSel, "PopSelEffacer", "Effacer");
  PendingItem(PopSel, "PopSelCollerDedans", "Coller dedans");
  PopSel->addSeparator();
  PendingItem(PopSel, "PopSelContourRempl", "Contour et remplissage...");
  // The Image menu puts "Recadrer" (PopSelRecadrer) here.
  PopSel->addSeparator();
  QAction* duplicate = PopItem(PopSel, "PopSelDupliquer", "Dupliquer");
  connect(duplicate, &QAction::triggered, this, [this] { PopSelDupliquerClick(); });
  PopSelTransform = PopSub(PopSel, "PopSelTransform", "Transformation");
  PopSel->addSeparator();
  PopSelLissage = PopSub(PopSel, "PopSelLissage", "Lissage");
  QAction* ratio = PopItem(PopSel, "PopSelRatio", "Conserver les proportions");
  ratio->setCheckable(true);
  connect(ratio, &QAction::triggered, this, [this](bool Checked) {
    if (TSelectionControl* sel = ActiveSelection()) sel->KeepRatio = Checked;
  });
  QAction* invert = PopItem(PopSel, "PopSelInvert", "Inverser la sélection");
  connect(invert, &QAction::triggered, this, [this] { MenuSelInverserClick(); });
  QAction* params = PopItem(PopSel, "PopSelParams", "Paramétrage manuel...");
  connect(params, &QAction::triggered, this, [this] { MenuSelParamsClick(); });
  PopSelForme = PopSub(PopSel, "PopSelForme", "Changer la forme");
  connect(PopSelForme, &QMenu::aboutToShow, this, [this] { ShapeSubmenuPopup(PopSelForme, true); });

  // ---- PopImg, on the picture ----
  PopImg = new QMenu(this);
  PopImg->setObjectName(QStringLiteral("PopImg"));
  // The Edit menu's items come first here; the Image menu adds
  // PopImgRedim, PopImgZone and PopImgAdapter after them.
  QAction* all = PopItem(PopImg, "PopImgSelAll", "Tout sélectionner");
  connect(all, &QAction::triggered, this, [this] { MenuSelToutClick(); });
  PopImgForme = PopSub(PopImg, "PopImgForme", "Forme de la sélection");
  connect(PopImgForme, &QMenu::aboutToShow, this, [this] { ShapeSubmenuPopup(PopImgForme, false); });

  FillPopupCopies();
}

void TMainForm::FillPopupCopies() {
  // The same items as the Selection menu's submenus, built from them.
  CopyItems(findChild<QMenu*>(QStringLiteral("MenuSelForme")), PopSelForme, [this](QAction* A, QAction* C) {
    connect(C, &QAction::triggered, this, [this, A] { MenuSelNouvelleFormeClick(A->data().toInt(), false); });
  });
  CopyItems(findChild<QMenu*>(QStringLiteral("MenuSelForme")), PopImgForme, [this](QAction* A, QAction* C) {
    C->setObjectName(QStringLiteral("PopImg") + A->objectName().mid(4));
    connect(C, &QAction::triggered, this, [this, A] { MenuSelNouvelleFormeClick(A->data().toInt(), true); });
  });
  CopyItems(findChild<QMenu*>(QStringLiteral("MenuSelTransform")), PopSelTransform, [this](QAction* A, QAction* C) {
    connect(C, &QAction::triggered, this, [this, A, C] { MenuTransformClick(A->data().toInt(), true, C); });
  });
  // The Layer menu's "Distorsion" and "Transformation paramétrée..." join
  // PopSelTransform here with their commands.
  CopyItems(MenuSelLissage, PopSelLissage, [this](QAction* A, QAction* C) {
    connect(C, &QAction::triggered, this, [this, A] { MenuSelLissageClick(A->data().toInt()); });
  });
}

void TMainForm::PopSelPopup() {
  const TCommandFacts f = CommandFacts();
  const TLayeredDocument* doc = HasActiveImage() ? &ActiveImage()->Document() : nullptr;
  const TLayerItem* layer = doc ? doc->CurrentLayer() : nullptr;
  const bool T = f.TC;
  const bool L = layer && (layer->Locked || !layer->Visible);
  const bool B = f.LB && f.VIS;
  const bool K = f.BGT;
  const auto set = [this](const char* Name, bool Enabled) {
    if (QAction* a = PopSel->findChild<QAction*>(QString::fromLatin1(Name)))
      a->setEnabled(Enabled && !CommandPending(a));
  };
  set("PopSelContourRempl", !L && B && !K);
  set("PopSelCouper", T && !L && B);
  set("PopSelEffacer", T && !L && B);
  set("PopSelCopier", B);
  set("PopSelCopierFusion", f.LayerCount > 1);
  set("PopSelCollerDedans", !L && ClipboardHasImage(true) && B && !K);
  PopSelTransform->menuAction()->setEnabled(T && !f.INV && B);
  set("PopSelDupliquer", T && B && !K);
  PopSelLissage->menuAction()->setEnabled(T);
  for (QAction* a : PopSelLissage->actions()) a->setChecked(a->data().toInt() == SelectionSmoothingTag);
  if (QAction* ratio = PopSel->findChild<QAction*>(QStringLiteral("PopSelRatio")))
    if (const TSelectionControl* sel = ActiveSelection()) ratio->setChecked(sel->KeepRatio);
}

QMenu* TMainForm::SelectionPopupMenu() {
  const TSelectionControl* sel = ActiveSelection();
  return sel && !sel->Passive() ? PopSel : nullptr;
}

QMenu* TMainForm::ImagePopupMenu() {
  TMyImageLayered* view = ActiveImage();
  if (!view) return nullptr;
  const QString which = view->property("PopupMenu").toString();
  if (which == QLatin1String("PopImg")) return PopImg;
  if (which == QLatin1String("PopCalque")) return PopCalque;
  return nullptr;
}
