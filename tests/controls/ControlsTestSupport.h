// Helpers of the controls tests: renders for a person to look at, guards
// that put program-wide state back, and scripting of modal popup menus.
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLocale>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <ostream>
#include <string>

#include "controls/XPParams.h"
#include "platform/ui/ControlUtils.h"

// Readable failure messages for Qt values.
inline void PrintTo(const QRect& r, std::ostream* os) {
  *os << "QRect(" << r.x() << ", " << r.y() << ", " << r.width() << " x " << r.height() << ")";
}
inline void PrintTo(const QPoint& p, std::ostream* os) { *os << "(" << p.x() << ", " << p.y() << ")"; }
inline void PrintTo(const QSize& s, std::ostream* os) { *os << s.width() << " x " << s.height(); }
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace brwtest {

// Saves what the widget shows under BRW_TEST_OUTPUT_DIR/<name>.png.
inline void SaveRender(QWidget* widget, const std::string& name) {
  const QString path = QStringLiteral(BRW_TEST_OUTPUT_DIR "/") + QString::fromStdString(name) +
                       QStringLiteral(".png");
  EXPECT_TRUE(widget->grab().save(path)) << path.toStdString();
}

// A shown, background-filled window that holds the controls under test, so
// that grabs show what the user sees.
class THost : public QWidget {
 public:
  explicit THost(int w = 200, int h = 60) {
    setAutoFillBackground(true);
    resize(w, h);
  }
  void Show() {
    show();
    activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(this));
  }
};

// Switches the application's default locale for one test.
class TDefaultLocale {
 public:
  explicit TDefaultLocale(QLocale::Language language) { QLocale::setDefault(QLocale(language)); }
  ~TDefaultLocale() { QLocale::setDefault(saved_); }
  TDefaultLocale(const TDefaultLocale&) = delete;
  TDefaultLocale& operator=(const TDefaultLocale&) = delete;

 private:
  QLocale saved_;
};

// Counts the beeps of its lifetime instead of sounding them.
class TBeepCounter {
 public:
  TBeepCounter() : previous_(SetBeepHandler([this] { ++count; })) {}
  ~TBeepCounter() { SetBeepHandler(previous_); }
  TBeepCounter(const TBeepCounter&) = delete;
  TBeepCounter& operator=(const TBeepCounter&) = delete;
  int count = 0;

 private:
  std::function<void()> previous_;
};

// Another system profile for one test; the newest one afterwards.
class TProfileGuard {
 public:
  explicit TProfileGuard(const TSystemProfile& profile) { SetSystemProfile(profile); }
  ~TProfileGuard() { SetSystemProfile(NewestProfile); }
  TProfileGuard(const TProfileGuard&) = delete;
  TProfileGuard& operator=(const TProfileGuard&) = delete;
};

// Runs action on the next popup menu that opens (from inside the modal
// loop of its exec). Without a popup within two seconds nothing happens.
inline void OnNextPopup(std::function<void(QMenu*)> action) {
  auto* timer = new QTimer(qApp);
  auto tries = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, [timer, tries, action] {
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
      timer->deleteLater();
      timer->stop();
      action(menu);
    } else if (++*tries > 200) {
      timer->stop();
      timer->deleteLater();
    }
  });
  timer->start(10);
}

// Clicks an item of an open menu.
inline void ClickMenuItem(QMenu* menu, QAction* item) {
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
}

}  // namespace brwtest
