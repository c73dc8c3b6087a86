// TMainForm: the file and tool buttons of the main tool bars. Each is an
// action of its own, put where the menu item stood on its bar, so that its
// hint and its enabled state are the button's (the tool-button rules and
// SetMainToolbarHints name them), while a click runs the item's command.
#include <QAction>
#include <QToolBar>

#include "controls/FoncUtils.h"
#include "shell/MainForm.h"

namespace {

struct TFileButton {
  const char* Name;
  const char* Item;
};

constexpr TFileButton FileButtons[] = {
    {"BtnNew", "MenuFichierNouveau"},      {"BtnOuvrir", "MenuFichierOuvrir"},
    {"BtnEnregistrer", "MenuFichierEnregistrer"}, {"BtnImprimer", "MenuFichierImprimer"},
    {"BtnTwain", "MenuTwainNumeriser"},    {"BtnExplore", "MenuExplore"},
    {"BtnAuto", "MenuAutomatisation"},     {"BtnParams", "MenuParams"},
};

}  // namespace

void TMainForm::BuildFileToolButtons() {
  for (const TFileButton& f : FileButtons) {
    QAction* item = findChild<QAction*>(QString::fromLatin1(f.Item));
    if (!item) continue;
    QToolBar* bar = nullptr;
    for (QToolBar* t : {ToolBar1, ToolBar2})
      if (t && t->actions().contains(item)) bar = t;
    if (!bar) continue;
    const QString hint = QString::fromStdString(MenuCaptionText(item));
    auto* button = new QAction(item->icon(), hint, bar);
    button->setObjectName(QString::fromLatin1(f.Name));
    button->setToolTip(hint);
    button->setProperty(HintShortcutProperty, QVariant::fromValue<QObject*>(item));
    button->setVisible(item->isVisible());
    bar->insertAction(item, button);
    bar->removeAction(item);
    // The item's handler asks whether the command may run; the item's own
    // enabled state is the menu's, refreshed as the menu drops down.
    connect(button, &QAction::triggered, item, [item] { emit item->triggered(false); });
    connect(item, &QAction::changed, button, [item, button] { button->setVisible(item->isVisible()); });
  }
}
