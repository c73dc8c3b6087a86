// TMainForm: the popup menus of the view. PopSel opens on the selection,
// PopImg on the picture; each is made once. The Edit, Image and Layer
// menus add their own items to them in their marked places.
#include <QAction>
#include <QMdiArea>
#include <QMenu>
#include <QMouseEvent>

#include <functional>

#include "document/model/LayeredDocument.h"
#include "controls/FormTexts.h"
#include "document/selection/SelectionControl.h"
#include "document/view/MyGraphic.h"
#include "document/window/ImgForm.h"
#include "shell/CommandStates.h"
#include "platform/core/Texts.h"
#include "shell/MainForm.h"

namespace {

QString U(const char* Text) { return QString::fromUtf8(Text); }

QAction* PopItem(QMenu* Menu, const char* Name, const char* Caption) {
  QAction* a = Menu->addAction(U(Caption));
  a->setObjectName(QString::fromLatin1(Name));
  return a;
}

// An item whose command comes with another menu: present and disabled.
[[maybe_unused]] QAction* PendingItem(QMenu* Menu, const char* Name, const char* Caption) {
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

using TCopyHandler = std::function<void(QAction* Original, QAction* Copy)>;

// A copy of one menu item in a popup: caption, picture, data (the tag)
// and check state. Without Handler the copy runs the original's own
// handler, whatever state the original shows (the popup keeps its own).
QAction* CopyItem(QObject* Owner, QAction* From, QMenu* To, const TCopyHandler& Handler) {
  QAction* c = To->addAction(From->icon(), From->text());
  c->setObjectName(QStringLiteral("Pop") + From->objectName());
  c->setProperty(TMainForm::PopupCopyProperty, QVariant::fromValue<QObject*>(From));
  c->setData(From->data());
  c->setCheckable(From->isCheckable());
  c->setChecked(From->isChecked());
  if (Handler)
    Handler(From, c);
  else
    QObject::connect(c, &QAction::triggered, Owner, [From](bool Checked) { emit From->triggered(Checked); });
  return c;
}

// Copies of every item of a menu into a popup's submenu.
void CopyItems(QObject* Owner, QMenu* From, QMenu* To, const TCopyHandler& Handler) {
  if (!From || !To) return;
  To->clear();
  for (QAction* a : From->actions()) {
    if (a->isSeparator())
      To->addSeparator();
    else
      CopyItem(Owner, a, To, Handler);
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
  // The Edit menu's items on the selection.
  for (const auto& [name, caption] : {std::pair{"PopSelCouper", "Couper"}, {"PopSelCopier", "Copier"},
                                      {"PopSelCopierFusion", "Copier avec fusion"}}) {
    QAction* a = PopItem(PopSel, name, caption);
    connect(a, &QAction::triggered, this, [this, a] { MenuEditionCopierClick(a); });
  }
  QAction* clear = PopItem(PopSel, "PopSelEffacer", "Effacer");
  connect(clear, &QAction::triggered, this, [this, clear] { MenuEditionEffacerClick(clear); });
  QMenu* pasteIn = PopSub(PopSel, "PopSelCollerIn", "Coller dedans");
  pasteIn->menuAction()->setObjectName(QStringLiteral("PopSelCollerDedans"));
  for (const auto& [name, caption] : {std::pair{"PopSelCollerIn1", "Centrer"}, {"PopSelCollerIn2", "Ajuster la taille"}}) {
    QAction* a = PopItem(pasteIn, name, caption);
    a->setData(pasteIn->actions().size() - 1);
    connect(a, &QAction::triggered, this, [this, a] { MenuEditionCollerInClick(a); });
  }
  PopSel->addSeparator();
  QAction* contour = PopItem(PopSel, "PopSelCR", "Contour et remplissage...");
  connect(contour, &QAction::triggered, this, [this, contour] { MenuEditionContourRemplClick(contour); });
  // The Image menu's crop: the document's, or the current layer's.
  QAction* crop = PopItem(PopSel, "PopSelRecadrer", "Recadrer");
  connect(crop, &QAction::triggered, this, [this, crop] { MenuImageRecadrerClick(crop); });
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
  // The Edit menu's items come first here, the File menu's after Undo and
  // Redo, the Image menu's size dialogs last.
  BuildEditPopupItems();
  QAction* all = PopItem(PopImg, "PopImgSelAll", "Tout sélectionner");
  connect(all, &QAction::triggered, this, [this] { MenuSelToutClick(); });
  PopImgForme = PopSub(PopImg, "PopImgForme", "Forme de la sélection");
  connect(PopImgForme, &QMenu::aboutToShow, this, [this] { ShapeSubmenuPopup(PopImgForme, false); });
  BuildImagePopupFileAndSizeItems();

  BuildFormPopup();
  ClonePopupItems();
}

void TMainForm::BuildImagePopupFileAndSizeItems() {
  // Save, save as and close run the File menu's own commands.
  QAction* copy = PopImg->findChild<QAction*>(QStringLiteral("PopImgCopier"));
  QMenu files;
  const std::pair<const char*, const char*> fileItems[] = {{"PopImgEnregistrer", "MenuFichierEnregistrer"},
                                                           {"PopImgEnregistrerSous", "MenuFichierEnregistrerSous"},
                                                           {"PopImgFermer", "MenuFichierFermer"}};
  const char* captions[] = {"Enregistrer", "Enregistrer sous...", "Fermer"};
  for (int i = 0; i < 3; ++i) {
    QAction* a = PopItem(&files, fileItems[i].first, captions[i]);
    a->setParent(PopImg);
    PopImg->insertAction(copy, a);
    const char* original = fileItems[i].second;
    connect(a, &QAction::triggered, this, [this, original] {
      if (QAction* o = findChild<QAction*>(QString::fromLatin1(original))) emit o->triggered(false);
    });
  }
  PopImg->insertSeparator(copy);
  // The Image menu's size dialogs, the popup item as their sender.
  PopImg->addSeparator();
  const std::pair<const char*, const char*> sizeItems[] = {{"PopImgRedim", "Taille de l'image..."},
                                                           {"PopImgZone", "Taille de la zone de travail..."},
                                                           {"PopImgAdapter", "Adapter l'image..."}};
  void (TMainForm::*handlers[])(QObject*) = {&TMainForm::MenuImageRedimClick, &TMainForm::MenuImageZoneClick,
                                             &TMainForm::MenuImageAdapterClick};
  for (int i = 0; i < 3; ++i) {
    QAction* a = PopItem(PopImg, sizeItems[i].first, sizeItems[i].second);
    connect(a, &QAction::triggered, this, [this, a, h = handlers[i]] { (this->*h)(a); });
  }
}

void TMainForm::ClonePopupItems() {
  // The same items as the main menu's submenus, built from them, so a
  // new entry there shows in the popups too.
  CopyItems(this, findChild<QMenu*>(QStringLiteral("MenuSelForme")), PopSelForme, [this](QAction* A, QAction* C) {
    connect(C, &QAction::triggered, this, [this, A] { MenuSelNouvelleFormeClick(A->data().toInt(), false); });
  });
  CopyItems(this, findChild<QMenu*>(QStringLiteral("MenuSelForme")), PopImgForme, [this](QAction* A, QAction* C) {
    C->setObjectName(QStringLiteral("PopImg") + A->objectName().mid(4));
    connect(C, &QAction::triggered, this, [this, A] { MenuSelNouvelleFormeClick(A->data().toInt(), true); });
  });
  CopyItems(this, findChild<QMenu*>(QStringLiteral("MenuSelTransform")), PopSelTransform, [this](QAction* A, QAction* C) {
    connect(C, &QAction::triggered, this, [this, A, C] { MenuTransformClick(A->data().toInt(), true, C); });
  });
  // The Layer menu's distortion and free transformation follow, with
  // their own commands, once that menu has them.
  QAction* distort = findChild<QAction*>(QStringLiteral("MenuCalqueTransformDistort"));
  QAction* params = findChild<QAction*>(QStringLiteral("MenuCalqueTransformParams"));
  if (PopSelTransform && (distort || params)) {
    PopSelTransform->addSeparator();
    for (QAction* a : {distort, params})
      if (a)
        CopyItem(this, a, PopSelTransform, [this](QAction*, QAction* C) {
          connect(C, &QAction::triggered, this, [this, C] { SelectionTransformItemClick(C); });
        });
  }
  CopyItems(this, MenuSelLissage, PopSelLissage, [this](QAction* A, QAction* C) {
    C->setObjectName(QStringLiteral("Pop") + A->objectName().mid(4));  // PopSelAucunLissage ...
    connect(C, &QAction::triggered, this, [this, A] { MenuSelLissageClick(A->data().toInt()); });
  });
  // The layer order: caption, picture and handler; the layer popup
  // enables them by its own rules.
  QMenu* order = findChild<QMenu*>(QStringLiteral("MenuCalqueOrdre"));
  QMenu* popOrder = PopCalque ? PopCalque->findChild<QMenu*>(QStringLiteral("PopCalqueOrdre")) : nullptr;
  CopyItems(this, order, popOrder, [this](QAction* A, QAction* C) {
    C->setCheckable(false);
    connect(C, &QAction::triggered, this, [A] { emit A->triggered(false); });
  });
}

void TMainForm::BuildFormPopup() {
  // ---- PopForm, on the empty document area: the main menu's own
  // commands, with the popup's own states ----
  PopForm = new QMenu(this);
  PopForm->setObjectName(QStringLiteral("PopForm"));
  connect(PopForm, &QMenu::aboutToShow, this, [this] { PopFormPopup(); });
  const auto item = [this](const char* Name, const char* Original, const char* Caption) {
    QAction* a = PopItem(PopForm, Name, Caption);
    a->setProperty(PopFormOriginalProperty, QString::fromLatin1(Original));
    connect(a, &QAction::triggered, this, [this, Original](bool Checked) {
      if (QAction* o = findChild<QAction*>(QString::fromLatin1(Original)); o && !CommandPending(o)) emit o->triggered(Checked);
    });
  };
  item("PopFormNouveau", "MenuFichierNouveau", "Nouveau...");
  item("PopFormOuvrir", "MenuFichierOuvrir", "Ouvrir...");
  PopForm->addSeparator();
  item("PopFormColler", "MenuEditionCollerImg", "Coller en tant qu'image");
  PopForm->addSeparator();
  item("PopFormFermer", "MenuFichierFermerTout", "Fermer tout");
  item("PopFormReorganiser", "MenuFenetreCascade", "Réorganiser tout");
  PopForm->addSeparator();
  item("PopFormTwain", "MenuTwainNumeriser", "Numériser...");

  // The right button on the empty area, with no tool dialog, opens it.
  class TFormPopupOpener : public QObject {
   public:
    TFormPopupOpener(TMainForm& Form, QObject* Parent) : QObject(Parent), form_(Form) {}
    bool eventFilter(QObject* Watched, QEvent* Event) override {
      if (Event->type() != QEvent::MouseButtonPress || Watched != form_.MdiArea->viewport()) return false;
      auto* m = static_cast<QMouseEvent*>(Event);
      if (m->button() != Qt::RightButton || form_.ToolDialog()) return false;
      if (form_.MdiArea->viewport()->childAt(m->position().toPoint())) return false;
      form_.PopForm->popup(m->globalPosition().toPoint());
      return true;
    }

   private:
    TMainForm& form_;
  };
  if (MdiArea) MdiArea->viewport()->installEventFilter(new TFormPopupOpener(*this, PopForm));
}

void TMainForm::PopFormPopup() {
  const bool docs = !DocumentList().empty();
  const auto set = [this](const char* Name, bool Enabled) {
    QAction* a = PopForm->findChild<QAction*>(QString::fromLatin1(Name));
    if (!a) return;
    const QAction* o = findChild<QAction*>(a->property(PopFormOriginalProperty).toString());
    a->setEnabled(Enabled && o && !CommandPending(o));
  };
  set("PopFormNouveau", true);
  set("PopFormOuvrir", true);
  set("PopFormColler", ClipboardHasImage(false));
  set("PopFormFermer", docs);
  set("PopFormReorganiser", docs);
  set("PopFormTwain", TwainAvailable);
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
  set("PopSelCR", !L && B && !K);
  set("PopSelCouper", T && !L && B);
  set("PopSelEffacer", T && !L && B);
  set("PopSelCopier", B);
  set("PopSelCopierFusion", f.LayerCount > 1);
  set("PopSelCollerDedans", !L && ClipboardHasImage(true) && B && !K);
  PopSelTransform->menuAction()->setEnabled(T && !f.INV && B);
  set("PopSelDupliquer", T && B && !K);
  // "Recadrer" names what it crops: the image on the background, else the layer.
  if (QAction* crop = PopSel->findChild<QAction*>(QStringLiteral("PopSelRecadrer"))) {
    const bool background = !doc || doc->CurrentLayerIndex == 0;
    crop->setText(QString::fromStdString(CaptionText(background ? GetTrMnuCropImage : GetTrMnuCropLayer)));
    const bool indexedShape = !T && f.SelShape != 0;  // an indexed image crops to rectangles only
    crop->setEnabled(background ? !L && !f.INV && !indexedShape : !L && B && !f.INV);
  }
  PopSelLissage->menuAction()->setEnabled(T);
  for (QAction* a : PopSelLissage->actions()) a->setChecked(a->data().toInt() == SelectionSmoothingTag);
  if (QAction* ratio = PopSel->findChild<QAction*>(QStringLiteral("PopSelRatio")))
    if (const TSelectionControl* sel = ActiveSelection()) ratio->setChecked(sel->KeepRatio);
}

void TMainForm::BuildEditPopupItems() {
  // Undo, Redo, the two copies and the paste, with the Edit menu's states
  // as the popup opens.
  const auto item = [this](const char* Name, const char* Caption, std::function<void(QAction*)> Handler) {
    QAction* a = PopItem(PopImg, Name, Caption);
    connect(a, &QAction::triggered, this, [a, Handler] { Handler(a); });
  };
  item("PopImgUndo", "Défaire", [this](QAction* a) { MenuEditionUndoClick(a, false); });
  item("PopImgRedo", "Refaire", [this](QAction* a) { MenuEditionUndoClick(a, true); });
  PopImg->addSeparator();
  item("PopImgCopier", "Copier", [this](QAction* a) { MenuEditionCopierClick(a); });
  item("PopImgCopierFusion", "Copier avec fusion", [this](QAction* a) { MenuEditionCopierClick(a); });
  item("PopImgColler", "Coller", [this](QAction* a) { MenuEditionCollerSelClick(a); });
  PopImg->addSeparator();
  connect(PopImg, &QMenu::aboutToShow, this, [this] { EditPopupStates(); });
}

void TMainForm::EditPopupStates() {
  // The same rules as the Edit menu's items.
  const std::map<std::string, bool> states = CommandStates(CommandFacts());
  for (const auto& [pop, original] : {std::pair{"PopImgUndo", "MenuEditionUndo"}, {"PopImgRedo", "MenuEditionRedo"},
                                      {"PopImgCopier", "MenuEditionCopier"},
                                      {"PopImgCopierFusion", "MenuEditionCopierFusion"},
                                      {"PopImgColler", "MenuEditionCollerSel"}}) {
    QAction* a = PopImg->findChild<QAction*>(QString::fromLatin1(pop));
    if (!a) continue;
    const auto it = states.find(original);
    a->setEnabled(it != states.end() && it->second);
  }
  // Save as the main tool bar's save button.
  if (QAction* save = PopImg->findChild<QAction*>(QStringLiteral("PopImgEnregistrer")))
    save->setEnabled(CommandFacts().MOD);
  const TMenuState undo = UndoMenuState(CommandFacts());
  for (const auto& [pop, original] : {std::pair{"PopImgUndo", "MenuEditionUndo"}, {"PopImgRedo", "MenuEditionRedo"}})
    if (QAction* a = PopImg->findChild<QAction*>(QString::fromLatin1(pop)))
      if (const auto it = undo.Items.find(original); it != undo.Items.end() && it->second.Caption)
        a->setText(QString::fromStdString(*it->second.Caption));
}

QMenu* TMainForm::SelectionPopupMenu() {
  const TSelectionControl* sel = ActiveSelection();
  return sel && !sel->Passive() ? PopSel : nullptr;
}

QMenu* TMainForm::ImagePopupMenu() {
  TMyImageLayered* view = ActiveImage();
  if (!view) return nullptr;
  // While the path tool is shown its popup follows the clicks on the image.
  if (ActiveEditControl() == 2) return PopPath;
  // The distortion frame's own popup while it is up.
  if (DistortionControl && PopTortion) return PopTortion;
  const QString which = view->property("PopupMenu").toString();
  if (which == QLatin1String("PopImg")) return PopImg;
  if (which == QLatin1String("PopCalque")) return PopCalque;
  return nullptr;
}
