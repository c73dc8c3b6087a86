// For forms whose controls are made by small builders without a name of
// their own: the (control, text) pairs of the form rule found by the
// control's design caption. Every label, button, group box and tab page
// under Root whose caption is Design gets Text; ApplyFormTexts then puts
// them on as for any pair.
#pragma once

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QString>
#include <QTabWidget>
#include <QWidget>

#include <string>
#include <utility>
#include <vector>

#include "controls/FormTexts.h"

struct TDesignText {
  const char* Design;  // the French caption of the design, UTF-8
  const std::string* Text;
};

inline std::vector<TFormText> FormTextsByDesign(QWidget* Root, const std::vector<TDesignText>& Texts) {
  std::vector<TFormText> pairs;
  const auto match = [&](QObject* Control, const QString& Caption) {
    for (const TDesignText& t : Texts)
      if (!Caption.isEmpty() && Caption == QString::fromUtf8(t.Design)) pairs.push_back(FormCaption(Control, *t.Text));
  };
  for (QWidget* w : Root->findChildren<QWidget*>()) {
    if (auto* l = qobject_cast<QLabel*>(w)) match(l, l->text());
    else if (auto* b = qobject_cast<QAbstractButton*>(w)) match(b, b->text());
    else if (auto* g = qobject_cast<QGroupBox*>(w)) match(g, g->title());
    else if (auto* tabs = qobject_cast<QTabWidget*>(w))
      for (int i = 0; i < tabs->count(); ++i) match(tabs->widget(i), tabs->tabText(i));
  }
  return pairs;
}
