// TMainForm: what the main window does with the application's events
// before their receivers see them: the pointer leaving the image, clicks
// beside a palette field, Ctrl and Alt over the image, keys before the
// menus' shortcuts, activation, the clipboard and the menu loops.
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>

#include "controls/FoncUtils.h"
#include "document/selection/SelectionControl.h"
#include "document/tools/Outils.h"
#include "document/view/MyGraphic.h"
#include "shell/AppRoutines.h"
#include "shell/MainForm.h"

namespace {

// Every event of the application goes through the main window first.
class TAppMessageFilter : public QObject {
 public:
  explicit TAppMessageFilter(TMainForm& Main) : main_(Main) {}
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    try {
      return main_.AppMessage(Watched, Event);
    } catch (...) {
      return false;  // a hook never stops the event it watches
    }
  }

 private:
  TMainForm& main_;
};

QPointer<QObject> appFilter;

// The widget a key event is meant for; the event reaches its parents too
// when it is not taken, and is acted on only once.
bool KeyTarget(QObject* Receiver) {
  QWidget* target = QApplication::focusWidget();
  if (!target) target = QApplication::activeWindow();
  return !target || Receiver == target;
}

}  // namespace

void TMainForm::InstallApplicationHooks() {
  if (appFilter) return;
  auto* filter = new TAppMessageFilter(*this);
  filter->setParent(this);
  appFilter = filter;
  qApp->installEventFilter(filter);
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState State) {
    if (destroyed_) return;
    if (State == Qt::ApplicationActive)
      AppActivate();
    else
      AppDeactivate();
  });
  if (QClipboard* c = QGuiApplication::clipboard()) connect(c, &QClipboard::dataChanged, this, &TMainForm::ClipboardChanged);
}

void TMainForm::UninstallApplicationHooks() {
  if (!appFilter || appFilter->parent() != this) return;
  qApp->removeEventFilter(appFilter);
  delete appFilter.data();
}

bool TMainForm::AppMessage(QObject* Receiver, QEvent* Event) {
  if (destroyed_) return false;
  switch (Event->type()) {
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseMove: {
      if (!HasActiveImage()) return false;
      // A window gets each move before the widget under the pointer does:
      // only the widget's copy says where the pointer is.
      auto* w = qobject_cast<QWidget*>(Receiver);
      if (!w) return false;
      QWidget* client = ActiveImage()->viewport();
      const QPoint global = static_cast<QMouseEvent*>(Event)->globalPosition().toPoint();
      mouseOverView_ = (w == client || client->isAncestorOf(w)) && client->rect().contains(client->mapFromGlobal(global));
      if (!mouseOverView_) {
        ClearPointerStatus();
        if (!DragInProgress() && SelectionKeyMode != 0) SetSelectionKeyMode(0);
        LeaveBrushCursor();
      } else {
        const bool foreground = QGuiApplication::applicationState() == Qt::ApplicationActive;
        if (foreground != ForegroundFlag) {
          ForegroundFlag = foreground;
          RefreshImageCursor();
        }
      }
      return false;
    }
    case QEvent::MouseButtonPress:
    case QEvent::NonClientAreaMouseButtonPress: {
      auto* m = static_cast<QMouseEvent*>(Event);
      if (m->button() != Qt::LeftButton && m->button() != Qt::RightButton) return false;
      // A click beside the palette's field that has the focus takes what
      // was typed there.
      QWidget* focus = QApplication::focusWidget();
      if (OutilsForm && focus && OutilsForm->isAncestorOf(focus)) {
        const QRect around = QRect(focus->mapToGlobal(QPoint(0, 0)), focus->size()).adjusted(-3, -3, 3, 3);
        if (!around.contains(m->globalPosition().toPoint())) OutilsForm->CommitEdits();
      }
      return false;
    }
    case QEvent::ShortcutOverride: {
      if (!KeyTarget(Receiver)) return false;
      auto* k = static_cast<QKeyEvent*>(Event);
      swallowKey_ = 0;
      if (AppShortCut(k->key())) {
        // Taken here: no shortcut runs, and the key itself goes no further.
        swallowKey_ = k->key();
        Event->accept();
        return true;
      }
      // Only the main window's own shortcuts wait (a dialog keeps its
      // mnemonics).
      auto* w = qobject_cast<QWidget*>(Receiver);
      QWidget* top = w ? w->window() : nullptr;
      if ((top == this || (OutilsForm && top == OutilsForm->window())) && !MenuShortcutsAllowed()) {
        // The key reaches the focused widget as a plain key.
        Event->accept();
        return false;
      }
      return false;
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
      if (!KeyTarget(Receiver)) return false;
      auto* k = static_cast<QKeyEvent*>(Event);
      if (swallowKey_ != 0 && k->key() == swallowKey_) {
        if (Event->type() == QEvent::KeyRelease && !k->isAutoRepeat()) swallowKey_ = 0;
        return true;
      }
      if (k->isAutoRepeat()) return false;
      KeyMessage(k->key(), Event->type() == QEvent::KeyPress);
      return false;
    }
    case QEvent::Show:
      if (qobject_cast<QMenu*>(Receiver)) MenuLoopEntered();
      return false;
    case QEvent::Hide:
      if (qobject_cast<QMenu*>(Receiver)) MenuLoopExited();
      return false;
    default:
      return false;
  }
}

void TMainForm::KeyMessage(int Key, bool Down) {
  if (!HasActiveImage() || DragInProgress()) return;
  const bool ctrl = Key == Qt::Key_Control, alt = Key == Qt::Key_Alt;
  if (Down) {
    if (!mouseOverView_) return;
    if (ctrl || alt) {
      TSelectionControl* sel = ActiveSelection();
      if (sel && sel->Visible() && CurrentToolState().SelectingToolActive) SetSelectionKeyMode(ctrl ? 1 : 2);
      if (ctrl) RefreshImageCursor();
    } else if (Key == Qt::Key_Space) {
      RefreshImageCursor();
    }
    return;
  }
  if (ctrl || alt) {
    if (SelectionKeyMode != 0) SetSelectionKeyMode(0);
    if (ctrl) RefreshImageCursor();
  } else if (Key == Qt::Key_Space) {
    RefreshImageCursor();
  }
}

void TMainForm::SetSelectionKeyMode(int Mode) {
  if (Mode == SelectionKeyMode) return;
  SelectionKeyMode = Mode;
  if (Mode == 0) {
    EndProgress();
  } else {
    const std::string caption = MenuSelection ? CaptionToPlainText(MenuSelection->title().toStdString()) : "Sélection";
    // Shown as it stands: the mode is no operation, so no "...".
    StatusPanels[0]->setText(QString::fromStdString(caption + (Mode == 1 ? " (+)" : " (-)")));
  }
  UpdateMouseMode();
}

bool TMainForm::AppShortCut(int Key) {
  // A batch run: any key asks it to stop, but for the keys of a box the run
  // shows (an unreadable file's error, the cancel question itself).
  if (BatchRunning() && !QApplication::activeModalWidget()) {
    BatchCancelRequested = true;
    return true;
  }
  if (Key == Qt::Key_Tab && PluginTabKey()) return true;
  if (Key == Qt::Key_Escape && ImageBrowserScanning()) {
    StopImageBrowserScan();
    return true;
  }
  if (Key == Qt::Key_F5) {
    if (ActiveEditControl() == 0 && !toolDialog_ && !DragInProgress() && ImageBrowserHook) ImageBrowserHook();
    return true;
  }
  // Enter in a palette field takes its value.
  if (Key == Qt::Key_Return || Key == Qt::Key_Enter) {
    QWidget* focus = QApplication::focusWidget();
    return OutilsForm && focus && OutilsForm->isAncestorOf(focus) && OutilsForm->CommitEdits();
  }
  return false;
}

bool TMainForm::MenuShortcutsAllowed() const {
  return IsIdle() && !(OutilsForm && OutilsForm->FocusedInputControl(false));
}

void TMainForm::AppActivate() { ClipboardChanged(); }

void TMainForm::AppDeactivate() {
  if (OutilsForm) OutilsForm->CommitEdits();
  ForegroundFlag = false;
  RefreshImageCursor();
}

void TMainForm::ClipboardChanged() {
  // The clipboard buttons are part of the command states.
  if (!destroyed_) UpdateCommands();
}

void TMainForm::MenuLoopEntered() {
  if (destroyed_) return;
  ClearPointerStatus();
  HideBrushCursor();
}

void TMainForm::MenuLoopExited() {
  if (destroyed_) return;
  RefreshImageCursor();
}
