/*
 * Builds a small Qt dialog and checks how translated texts reach its controls, then checks number
 * and date formatting under several locales. The form tests pair a control with a text through
 * FormCaption, FormItem, FormColumn or FormHint, apply the pairs, and compare what the controls
 * show with a snapshot taken beforehand. The date tests compare the converted patterns with Qt's
 * own output. The translation flag, menu texts and installed locale are shared by the process, so
 * a test that changes them resets them before it ends.
 */
#include "controls/FormTexts.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTreeWidget>

#include "controls/DlgMain.h"
#include "controls/TextLocale.h"
#include "platform/core/DateFormat.h"
#include "platform/core/TextFormat.h"
#include "platform/core/Texts.h"

namespace {

// A form with one control of each kind the rule knows.
struct TSampleForm {
  // Declared first because the initializers below pass its address as parent. It owns those
  // controls and deletes them when the fixture goes away.
  QDialog Form;
  QLabel* Label = new QLabel(QStringLiteral("Rayon"), &Form);
  QPushButton* Button = new QPushButton(QStringLiteral("Annuler"), &Form);
  QCheckBox* Check = new QCheckBox(QStringLiteral("Lisser"), &Form);
  QRadioButton* Radio = new QRadioButton(QStringLiteral("Précis"), &Form);
  QGroupBox* Group = new QGroupBox(QStringLiteral("Couleur"), &Form);
  QComboBox* Combo = new QComboBox(&Form);
  QListWidget* List = new QListWidget(&Form);
  QTreeWidget* Tree = new QTreeWidget(&Form);
  QTabWidget* Tabs = new QTabWidget(&Form);
  // Created without a parent: addTab in the constructor hands it to the tab widget. Its caption is
  // the text of its tab.
  QWidget* Page = new QWidget;
  QMenu* Menu = new QMenu(&Form);
  QAction* Action = Menu->addAction(QStringLiteral("Réinitialiser"));
  TRadioGroup* Radios = new TRadioGroup(&Form);

  TSampleForm() {
    Form.setWindowTitle(QStringLiteral("Titre"));
    Combo->addItems({QStringLiteral("Un"), QStringLiteral("Deux")});
    List->addItems({QStringLiteral("Un"), QStringLiteral("Deux")});
    Tree->setHeaderLabels({QStringLiteral("Nom"), QStringLiteral("Taille")});
    Tabs->addTab(Page, QStringLiteral("Page"));
    Button->setToolTip(QStringLiteral("Bulle"));
    Radios->SetItems({QStringLiteral("Plat"), QStringLiteral("Arrondi")});
  }

  // The order is matched position by position in the first test, and the tooltip must stay last
  // because that test takes it off with pop_back. The indexes read here are those the pairs write,
  // such as combo item 1 ("Deux", then "Two").
  std::vector<QString> Texts() const {
    return {Form.windowTitle(),     Label->text(),  Button->text(),       Check->text(),
            Radio->text(),          Group->title(), Combo->itemText(1),   List->item(0)->text(),
            Tree->headerItem()->text(1), Tabs->tabText(0), Action->text(), Radios->Button(1)->text(),
            Button->toolTip()};
  }
};

}  // namespace

TEST(FormTexts, TheFormRuleAppliesEveryPairOnlyWithATranslation) {
  const std::string title = "Title", label = "Radius", button = "Cancel", check = "Smooth", radio = "",
                    group = "Colour", item = "Two", listItem = "One", column = "Size", tab = "Sheet",
                    action = "Reset", radioItem = "Rounded", hint = "<b>Hint</b>";
  TSampleForm f;
  const std::vector<TFormText> pairs = {
      FormCaption(&f.Form, title), FormCaption(f.Label, label),   FormCaption(f.Button, button),
      FormCaption(f.Check, check), FormCaption(f.Radio, radio),   FormCaption(f.Group, group),
      FormItem(f.Combo, 1, item),  FormItem(f.List, 0, listItem), FormColumn(f.Tree, 1, column),
      FormCaption(f.Page, tab),    FormCaption(f.Action, action), FormItem(f.Radios, 1, radioItem),
      FormHint(f.Button, hint),
      FormItem(f.Combo, 9, item),  FormColumn(f.Tree, 7, column),  // out of range: ignored
      FormItem(f.Radios, 5, item),
  };
  // Taken before any text is applied, so the first pass can prove that nothing moved.
  const std::vector<QString> design = f.Texts();
  ResetTextsForTesting();
  EXPECT_FALSE(ApplyFormTexts(pairs));
  EXPECT_EQ(f.Texts(), design);

  // The same pairs now take effect; only this flag differs from the pass above.
  TranslationLoaded = true;
  EXPECT_TRUE(ApplyFormTexts(pairs));
  // The controls keep the texts they were given, so the shared state can be reset before the
  // comparisons.
  ResetTextsForTesting();
  std::vector<QString> got = f.Texts();
  const QString tip = got.back();
  got.pop_back();
  const std::vector<QString> want = {"Title", "Radius", "Cancel", "Smooth", "Précis", "Colour",
                                     "Two",   "One",    "Size",   "Sheet",  "Reset",  "Rounded"};
  EXPECT_EQ(got, want);
  EXPECT_EQ(f.Radio->text(), QStringLiteral("Précis"));  // an empty text leaves a button's caption
  EXPECT_EQ(f.Label->textFormat(), Qt::PlainText);
  EXPECT_TRUE(tip.contains(QStringLiteral("Hint")));  // a hint is plain text too
  // A tooltip has no text format to set, unlike a label, so the string itself has to differ for
  // the tags to show as written.
  EXPECT_NE(tip, QStringLiteral("<b>Hint</b>"));
}

TEST(FormTexts, NoTextLeavesAReachableControlWithoutACaption) {
  TSampleForm f;
  const std::vector<QString> design = f.Texts();
  // One form serves all five texts, since each pass must leave it exactly as designed.
  for (const std::string empty : {"", "&", "...", ":", " "}) {
    SCOPED_TRACE(empty);
    for (QObject* control : std::initializer_list<QObject*>{&f.Form, f.Button, f.Check, f.Radio, f.Group, f.Page,
                                                             f.Action, f.Menu})
      SetFormText(FormCaption(control, empty));
    EXPECT_EQ(f.Texts(), design);
  }
  // A label is no item to reach: it shows what it is given.
  SetFormText(FormCaption(f.Label, std::string()));
  EXPECT_EQ(f.Label->text(), QString());
  // The captions made from a text fall back on its French one.
  GetTrMnuUndo = "";
  EXPECT_EQ(CaptionText(GetTrMnuUndo), "Défaire");
  GetTrMnuUndo = "Undo";
  EXPECT_EQ(CaptionText(GetTrMnuUndo), "Undo");
  ResetTextsForTesting();
}

TEST(FormTexts, MarkupInATextShowsAsWritten) {
  QLabel label(QStringLiteral("x"));
  // Starting from rich text makes the format check meaningful: text() returns the same source
  // string in either format, so it alone would not show the switch to plain text.
  label.setTextFormat(Qt::RichText);
  const std::string bold = "<b>gras</b>";
  SetFormText(FormCaption(&label, bold));
  EXPECT_EQ(label.text(), QStringLiteral("<b>gras</b>"));
  EXPECT_EQ(label.textFormat(), Qt::PlainText);
}

TEST(TextLocale, QtShortPatternsConvertedGiveQtsOwnText) {
  const QDateTime when(QDate(2009, 3, 7), QTime(14, 5, 9));
  // The same moment as above, given to the project's formatter. Single-digit day, month and minute
  // values expose padding: "dd/MM/yyyy" gives 07/03/2009, while "M/d/yy" gives 3/7/09.
  const TDateTimeParts parts{2009, 3, 7, 14, 5, 9, 0};
  for (const QLocale& locale : {QLocale(QLocale::French, QLocale::France), QLocale(QLocale::English, QLocale::UnitedStates),
                               QLocale(QLocale::German, QLocale::Germany), QLocale(QLocale::Hungarian, QLocale::Hungary)}) {
    // Passed explicitly to the formatter, so the result doesn't depend on the installed locale.
    const TDateFormatLocale names = DateFormatLocaleOf(locale);
    // Fixed patterns of each ordering, and the locale's own.
    for (const QString& pattern :
         {QStringLiteral("dd/MM/yyyy"), QStringLiteral("M/d/yy"), QStringLiteral("dd.MM.yy"),
          QStringLiteral("yyyy. MM. dd."), QStringLiteral("h:mm AP"), QStringLiteral("HH:mm:ss"),
          QStringLiteral("dddd d MMMM yyyy 'à' H'h'"), locale.dateFormat(QLocale::ShortFormat),
          locale.timeFormat(QLocale::ShortFormat), locale.dateFormat(QLocale::LongFormat)}) {
      const std::string ours = FormatDateTime(DatePatternFromQt(pattern.toStdString()), parts, names);
      EXPECT_EQ(QString::fromStdString(ours), locale.toString(when, pattern))
          << locale.name().toStdString() << " " << pattern.toStdString();
    }
  }
}

TEST(TextLocale, InstallingALocaleSetsTheDecimalSeparatorAndDates) {
  InstallTextLocale(QLocale(QLocale::French, QLocale::France));
  EXPECT_EQ(FormatText("%.2f", 1.5), "1,50");
  // This pattern is in the formatter's own syntax, where "mmmm" is the full month name; in a Qt
  // pattern, lowercase m means minutes.
  EXPECT_EQ(FormatDateTime("mmmm", TDateTimeParts{2009, 8, 1, 0, 0, 0, 0}), "août");
  // A second install must replace the first, turning the comma back into a point.
  InstallTextLocale(QLocale::c());
  EXPECT_EQ(FormatText("%.2f", 1.5), "1.50");
  ResetTextFormatForTesting();
  ResetDateFormatForTesting();
}
