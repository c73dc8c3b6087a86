// The rule by which a form takes its translated texts: its creation handler
// lists (control, text) pairs, and they are put on the controls only when a
// language library was loaded; otherwise the form keeps its French design
// texts. An empty text empties a label; a button, group box, menu, action,
// tab or window keeps its French caption rather than show none.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

class QObject;
class QWidget;

struct TFormText {
  enum TKind {
    Caption,  // window title, label, button, check box, radio, group box, action, menu, tab page
    Item,     // the Index-th item of a combo or list box
    Column,   // the Index-th column title of a tree or table
    Hint,     // tool tip
  };
  QObject* Control = nullptr;
  const std::string* Text = nullptr;  // read when the pairs are applied
  TKind Kind = Caption;
  int Index = 0;
};

inline TFormText FormCaption(QObject* Control, const std::string& Text) {
  return {Control, &Text, TFormText::Caption, 0};
}
inline TFormText FormItem(QObject* Control, int Index, const std::string& Text) {
  return {Control, &Text, TFormText::Item, Index};
}
inline TFormText FormColumn(QObject* Control, int Index, const std::string& Text) {
  return {Control, &Text, TFormText::Column, Index};
}
inline TFormText FormHint(QObject* Control, const std::string& Text) {
  return {Control, &Text, TFormText::Hint, 0};
}

// Puts one text on its control, whatever TranslationLoaded says. Labels are
// plain text, so a text holding "<b>" shows as written.
void SetFormText(const TFormText& Pair);

// The form rule: applies every pair when TranslationLoaded is set, nothing
// otherwise. Answers whether it applied them.
bool ApplyFormTexts(const std::vector<TFormText>& Pairs);

// The caption a text gives a button, box, menu item, tab or window: the text
// itself, or its French built-in one where it holds no caption.
std::string CaptionText(const std::string& Text);
