/*
 * Puts texts on Qt controls of many classes. ApplyFormTexts hands its pairs one by one to
 * SetFormText, which picks a helper by Kind; the helper finds the control's class by qobject_cast
 * and calls the matching setter. A control that no branch recognises is left as it is. The strings
 * are read through their pointers at that moment, so both they and the controls must outlive the
 * list of pairs.
 */
#include "controls/FormTexts.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>

#include "controls/DlgMain.h"
#include "controls/FoncUtils.h"
#include "platform/core/Texts.h"
#include "platform/ui/ControlUtils.h"

namespace {

void SetCaption(QObject* control, const QString& text) {
  // Labels come before the test for an empty text, so that such a text clears them.
  if (auto* label = qobject_cast<QLabel*>(control)) {
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return;
  }
  // A button, box, menu, tab or window without a caption cannot be found or
  // reached: an empty text leaves the French design caption.
  if (CaptionToPlainText(text.toStdString()).empty()) return;
  if (auto* button = qobject_cast<QAbstractButton*>(control)) {
    button->setText(text);
  } else if (auto* group = qobject_cast<QGroupBox*>(control)) {
    group->setTitle(text);
  } else if (auto* menu = qobject_cast<QMenu*>(control)) {
    menu->setTitle(text);
  } else if (auto* action = qobject_cast<QAction*>(control)) {
    action->setText(text);
  } else if (auto* widget = qobject_cast<QWidget*>(control)) {
    // A page of a tab widget takes its tab's text; any other widget its title.
    QWidget* parent = widget->isWindow() ? nullptr : widget->parentWidget();
    // QTabWidget holds its pages in an inner stacked widget, so the tab widget is the page's
    // grandparent, not its parent.
    auto* tabs = parent ? qobject_cast<QTabWidget*>(parent->parentWidget()) : nullptr;
    const int tab = tabs ? tabs->indexOf(widget) : -1;
    if (tab >= 0) tabs->setTabText(tab, text);
    else widget->setWindowTitle(text);
  }
}

void SetItem(QObject* control, int index, const QString& text) {
  if (auto* combo = qobject_cast<QComboBox*>(control)) {
    if (index >= 0 && index < combo->count()) combo->setItemText(index, text);
  } else if (auto* list = qobject_cast<QListWidget*>(control)) {
    if (QListWidgetItem* item = list->item(index)) item->setText(text);
  } else if (auto* menu = qobject_cast<QMenu*>(control)) {
    // The index counts all the actions of the menu, separators included.
    const QList<QAction*> actions = menu->actions();
    if (index >= 0 && index < actions.size()) actions[index]->setText(text);
  } else if (auto* radios = qobject_cast<TRadioGroup*>(control)) {
    if (QRadioButton* b = radios->Button(index)) b->setText(text);
  }
}

void SetColumn(QObject* control, int index, const QString& text) {
  if (auto* tree = qobject_cast<QTreeWidget*>(control)) {
    if (index >= 0 && index < tree->columnCount()) tree->headerItem()->setText(index, text);
  } else if (auto* table = qobject_cast<QTableWidget*>(control)) {
    if (index >= 0 && index < table->columnCount()) {
      // A column may have no header item yet; the new one then belongs to the table.
      if (QTableWidgetItem* item = table->horizontalHeaderItem(index)) item->setText(text);
      else table->setHorizontalHeaderItem(index, new QTableWidgetItem(text));
    }
  }
}

}  // namespace

void SetFormText(const TFormText& Pair) {
  // A pair without a control or a text is skipped, so one incomplete pair does not stop the rest.
  if (!Pair.Control || !Pair.Text) return;
  const QString text = QString::fromStdString(*Pair.Text);
  switch (Pair.Kind) {
    case TFormText::Caption:
      SetCaption(Pair.Control, text);
      break;
    case TFormText::Item:
      SetItem(Pair.Control, Pair.Index, text);
      break;
    case TFormText::Column:
      SetColumn(Pair.Control, Pair.Index, text);
      break;
    case TFormText::Hint:
      if (auto* widget = qobject_cast<QWidget*>(Pair.Control)) SetPlainToolTip(widget, text);
      else if (auto* action = qobject_cast<QAction*>(Pair.Control)) action->setToolTip(PlainToolTip(text));
      break;
  }
}

bool ApplyFormTexts(const std::vector<TFormText>& Pairs) {
  if (!TranslationLoaded) return false;
  for (const TFormText& pair : Pairs) SetFormText(pair);
  return true;
}

std::string CaptionText(const std::string& Text) {
  if (!CaptionToPlainText(Text).empty()) return Text;
  // The entry is found by the address of Text, not by its content. Callers must pass the text
  // variable itself: a copy of it matches nothing and comes back unchanged.
  for (const TTextKeyInfo& info : TextKeyTable())
    if (info.Variable == &Text) return info.BuiltIn;
  return Text;
}
