// The plug-in tests run inside a QApplication on Qt's offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QLocale>
#include <QStyleFactory>

#include "platform/ui/SystemColors.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  // One look for every run: Qt's own style, a fixed font and the fixed
  // system colours, so sizes and renders do not depend on the desktop.
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 8));
  QApplication::setPalette(PaletteFromSysColors());
  // The program's own language: French text order and decimal comma.
  QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
  return RUN_ALL_TESTS();
}
