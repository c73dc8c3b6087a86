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

void TMainForm::PlaceFrame(const TRect& R) {
  // setGeometry and move place the client area until the window manager
  // has framed the window, so the title bar would go above it, off the top
  // of the screen. The native window takes the position as its frame's
  // (north-west gravity for the window manager). The size stays the
  // client's, as the settings keep it.
  resize(std::max(1, R.Width()), std::max(1, R.Height()));
  if (!testAttribute(Qt::WA_WState_Created)) create();
  if (QWindow* window = windowHandle())
    window->setFramePosition(QPoint(R.Left, R.Top));
  else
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
