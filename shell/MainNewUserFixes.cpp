// The layer panels' thumbnail mode chosen in the View menu, and the main
// window's frame placed on the screen.
#include <QAction>
#include <QWindow>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "document/window/ImgForm.h"
#include "shell/MainForm.h"

void TMainForm::MenuAffichageMiniatureClick(int Index) {
  // The items' Tags: 0 hides the panel, -1 shows the names alone.
  static constexpr int kTags[4] = {0, 80, 120, -1};
  Index = std::clamp(Index, 0, 3);
  for (int i = 0; i < 4; ++i) MenuAffichageMiniatureItems[size_t(i)]->setChecked(i == Index);
  DocumentWindowLook.ThumbnailSize = kTags[Index];
  if (DocumentList().empty()) return;
  ApplyThumbnailSizeToAllDocuments();
  UpdateStatusBar();
}

namespace {

// Until a window manager has framed the window, its border is not known:
// the client size applied then is the whole rectangle's. When the border
// shows up, the client shrinks by it so the frame has the stored size,
// unless the user or the window manager has resized the window meanwhile.
class TFrameSizeKeeper : public QObject {
 public:
  TFrameSizeKeeper(TMainForm& Form, QSize Outer) : QObject(&Form), form_(Form), outer_(Outer), applied_(Form.size()) {
    Form.installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    const QEvent::Type t = Event->type();
    if (Watched == &form_ && (t == QEvent::Move || t == QEvent::Resize || t == QEvent::Paint)) {
      if (form_.size() != applied_ || form_.isMaximized() || form_.isFullScreen()) {
        deleteLater();
      } else if (const QSize border = form_.FrameBorder(); !border.isNull()) {
        form_.resize((outer_ - border).expandedTo(QSize(1, 1)));
        deleteLater();
      }
    }
    return QObject::eventFilter(Watched, Event);
  }

 private:
  TMainForm& form_;
  QSize outer_;
  QSize applied_;
};

}  // namespace

QSize TMainForm::FrameBorder() const {
  const QWindow* window = windowHandle();
  if (!window) return QSize(0, 0);
  const QMargins m = window->frameMargins();
  return QSize(std::max(0, m.left() + m.right()), std::max(0, m.top() + m.bottom()));
}

void TMainForm::PlaceFrame(const TRect& R) {
  // Qt's move places a window's frame. Given before the native window
  // exists, the position goes to the window manager as the frame's
  // (north-west gravity) and Qt applies the border once it is known; a
  // native window made first would take it as its client area's (static
  // gravity), and the title bar would go above it, off the top of the
  // screen. So the native window is left to the first show. The stored
  // size is the frame's too: the border comes off here and is added back
  // when the settings are saved, with the same measure.
  const QSize outer(std::max(1, R.Width()), std::max(1, R.Height()));
  const QSize border = FrameBorder();
  resize((outer - border).expandedTo(QSize(1, 1)));
  if (border.isNull() && !isVisible()) new TFrameSizeKeeper(*this, outer);
  move(R.Left, R.Top);
}

std::string StartFolder() {
  // A Linux user expects the open dialog where the program was started
  // (its working folder), never in the program's own folder.
  std::error_code ec;
  const std::filesystem::path here = std::filesystem::current_path(ec);
  if (ec || here.empty()) return std::string();
  std::string folder = here.string();
  if (folder.back() != '/') folder += '/';
  return folder;
}
