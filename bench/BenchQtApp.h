// The one widget application of the benchmark program (offscreen unless a
// platform is set), shared by every benchmark file that needs Qt: a second
// QApplication in one process is not allowed.
#pragma once

#include <QApplication>

namespace bench {

inline QApplication& WidgetApp() {
  static int argc = 1;
  static char name[] = "brindlewick_bench";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) return existing;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QApplication(argc, argv);
  }();
  return *app;
}

}  // namespace bench
