// A real main window for the benchmarks that measure what a user waits for
// in the program: offscreen, with a program folder of its own (settings
// beside the program, scripted message boxes), made once per process and
// never shown a dialog. Documents open in maximised windows of a 1920 x 1080
// frame, as on a common screen.
#pragma once

#include <QApplication>
#include <QEvent>
#include <QMdiSubWindow>
#include <QObject>
#include <QPointer>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchQtApp.h"
#include "document/view/MyGraphic.h"
#include "document/window/ImgForm.h"
#include "shell/MainForm.h"
#include "tests/shell/ProgramFolder.h"

namespace bench {

// The program folder lives as long as the process; its files go at exit.
inline TProgramFolder& BenchProgramFolder() {
  static TProgramFolder* folder = [] {
    auto* f = new TProgramFolder("[Params]\nRunMulti=1\nSplashScreen=0\n");
    static const std::string path = f->path;
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    });
    return f;
  }();
  return *folder;
}

inline TMainForm& BenchMainForm() {
  static TMainForm* form = [] {
    WidgetApp();
    BenchProgramFolder();
    auto* f = new TMainForm{{QStringLiteral("-noplugins")}};
    f->resize(1920, 1080);
    if (f->MenuAffichageMaximiser) f->MenuAffichageMaximiser->setChecked(true);
    f->show();
    QApplication::processEvents();
    f->ShowToolPalette();
    QApplication::processEvents();
    return f;
  }();
  return *form;
}

inline void CloseAllDocuments() {
  for (TNewImgForm* f : std::vector<TNewImgForm*>(DocumentList())) delete f->SubWindow();
  QApplication::processEvents();
}

// Counts the paint events of a view: "painted" means the view's own paint
// event ran, not only that an update was asked for. Without a widget it
// counts the paints of every document view's client area (a window that
// does not exist yet included).
class TPaintCounter : public QObject {
 public:
  explicit TPaintCounter(QWidget* W = nullptr) : widget_(W) {
    if (W) W->installEventFilter(this);
    else qApp->installEventFilter(this);
  }
  ~TPaintCounter() override {
    if (widget_) widget_->removeEventFilter(this);
    else if (whole_) qApp->removeEventFilter(this);
  }
  int Count = 0;
  bool eventFilter(QObject* O, QEvent* E) override {
    if (E->type() == QEvent::Paint && (!whole_ || qobject_cast<TMyCustomImage*>(O->parent()))) ++Count;
    return false;
  }

 private:
  QPointer<QWidget> widget_;
  const bool whole_ = widget_.isNull();
};

// Runs the event loop's pending work until Counter saw a paint (at most a
// few rounds: a view that never paints is reported, not waited for).
inline bool ProcessUntilPainted(const TPaintCounter& Counter, int Before) {
  for (int i = 0; i < 50 && Counter.Count == Before; ++i) QApplication::processEvents();
  return Counter.Count > Before;
}

// The median of a run's times (the mean of a loaded machine's runs follows
// its worst stalls).
inline double Median(std::vector<double> V) {
  if (V.empty()) return 0;
  std::sort(V.begin(), V.end());
  const size_t n = V.size();
  return n % 2 ? V[n / 2] : (V[n / 2 - 1] + V[n / 2]) / 2;
}

inline double SecondsSince(std::chrono::steady_clock::time_point T0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - T0).count();
}

}  // namespace bench
