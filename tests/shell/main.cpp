// The shell tests run inside a QApplication on Qt's offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QStyleFactory>

#include "platform/ui/SystemColors.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The main window registers the program's file types in the user's data
  // folder at start: the tests keep to a folder of their own.
  qputenv("XDG_DATA_HOME", BRW_TEST_OUTPUT_DIR "/xdg-data");
  testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  // One look for every run: Qt's own style, a fixed font and the fixed
  // system colours, so sizes and renders do not depend on the desktop.
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 8));
  QApplication::setPalette(PaletteFromSysColors());
  return RUN_ALL_TESTS();
}
