// Program entry: the application object, the main window, the event loop.
#include <QApplication>
#include <QGuiApplication>
#include <cstdio>
#include <cstring>
#include <exception>

#include "controls/DlgEx.h"
#include "formats/FormatServices.h"
#include "shell/DesktopIntegration.h"
#include "platform/ui/SystemColors.h"
#include "shell/MainForm.h"
#include "shell/StartupRules.h"

int main(int argc, char** argv) {
  // The file managers' thumbnail mode: no window, no settings, no hand-over
  // to a running program. Drawing a metafile's text needs the fonts of a
  // GUI application, which the offscreen platform gives without a display.
  if (argc >= 2 && std::strcmp(argv[1], "-thumbnail") == 0) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication gui(argc, argv);
    InstallImageFormatServices();
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    return RunThumbnailCommand(arguments);
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Brindlewick"));
  ApplyDesktopPalette(QApplication::palette());
  QApplication::setPalette(PaletteFromSysColors());
  InstallQtFrenchTranslation();
  int result = 0;
  try {
    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    TMainForm form(arguments);
    // A second start handed its files to the running program.
    if (form.SecondInstance) return 0;
    form.ShowMainWindow();
    result = app.exec();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Brindlewick: %s\n", e.what());
    result = 1;
  }
  FreeApplicationForms();
  return result;
}
