/*
 * Builds the disabled group that shows the old width, height and memory, and fills the unit lists.
 * BuildOldSizeGroup makes the controls and leaves the fields empty; ShowOldSizeMemory fills the
 * memory field. The two text functions pair the controls with their translated texts.
 */
#include "dialogs/image/OldSizeGroup.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <cstdint>

#include "controls/FoncUtils.h"
#include "dialogs/image/ImageUnits.h"
#include "platform/core/TextFormat.h"
#include "platform/core/Texts.h"

namespace {

QLabel* Label(const char* Text, QWidget* Parent, int X, int Y) {
  auto* l = new QLabel(QString::fromUtf8(Text), Parent);
  l->setTextFormat(Qt::PlainText);
  l->setGeometry(X, Y, 60, 17);
  return l;
}

QLineEdit* ReadOnly(const char* Name, QWidget* Parent, int X, int Y, int W) {
  auto* e = new QLineEdit(Parent);
  e->setObjectName(QString::fromLatin1(Name));
  e->setReadOnly(true);
  e->setGeometry(X, Y, W, 21);
  return e;
}

}  // namespace

TOldSizeGroup BuildOldSizeGroup(QWidget* Dialog, const QString& Title) {
  TOldSizeGroup g;
  g.Box = new QGroupBox(Title, Dialog);
  g.Box->setObjectName(QStringLiteral("GBOld"));
  g.Box->setGeometry(8, 8, 329, 76);
  // Disabling the box disables the fields and labels inside it too, as they are its children.
  g.Box->setEnabled(false);
  g.WidthLabel = Label("Largeur :", g.Box, 12, 22);
  g.Width = ReadOnly("EdiLargeur", g.Box, 76, 20, 70);
  g.HeightLabel = Label("Hauteur :", g.Box, 12, 48);
  g.Height = ReadOnly("EdiHauteur", g.Box, 76, 46, 70);
  g.MemoryLabel = Label("Mémoire :", g.Box, 160, 22);
  g.Memory = ReadOnly("EdiMem", g.Box, 224, 20, 92);
  return g;
}

std::vector<TFormText> OldSizeGroupTexts(TOldSizeGroup& Group) {
  // Stored in the group before the pairs are made, because the first pair refers to this string
  // and not to a temporary.
  Group.TitleText = FormatCaptionText(GetTrLblSizeMemory + "(" + GetTrLblLayerBkg + ")", 0);
  return {
      FormCaption(Group.Box, Group.TitleText),
      FormCaption(Group.WidthLabel, GetTrLblWidth),
      FormCaption(Group.HeightLabel, GetTrLblHeight),
      FormCaption(Group.MemoryLabel, GetTrLblMemory),
  };
}

void ShowOldSizeMemory(const TOldSizeGroup& Group, int W, int H) {
  // Three bytes a pixel, so 1000 x 1000 counts 3000000 bytes; the sides are widened first so that
  // large pictures do not overflow int.
  Group.Memory->setText(QString::fromStdString(FormatByteSize(int64_t(W) * int64_t(H) * 3, false)));
}

void FillUnitList(QComboBox* Units) {
  // The order must follow iuPixels to iuInches, 0 to 3, since UnitListTexts addresses the items by
  // those indexes.
  Units->addItems({QStringLiteral("pixels"), QStringLiteral("%"), QStringLiteral("cm"), QStringLiteral("pouces")});
}

std::vector<TFormText> UnitListTexts(QComboBox* Units) {
  return {
      FormItem(Units, iuPixels, GetTrLblPixels),
      FormItem(Units, iuPercent, GetTrLblPct),
      FormItem(Units, iuCm, GetTrLblCm),
      FormItem(Units, iuInches, GetTrLblInches),
  };
}
