// The Qt side of the image files' dialogs and error box (formats/BmpOE2.h):
// the picture open dialog with its preview, the save dialog whose typed name
// follows the type, the plain save dialog and the error message box. The
// main window makes one and installs it with SetImageFileUi.
#pragma once

#include <QPointer>
#include <QWidget>

#include "formats/BmpOE2.h"

class TQtImageFileUi : public TImageFileUi {
 public:
  // Owner: the window the dialogs belong to (may be null).
  explicit TQtImageFileUi(QWidget* Owner = nullptr) : owner_(Owner) {}

  bool OpenPictureDialog(TFileDialogRequest& Request, std::vector<std::string>& Files) override;
  bool SaveImageDialog(TFileDialogRequest& Request, std::string& FileName) override;
  bool SaveFileDialog(TFileDialogRequest& Request, std::string& FileName) override;
  void ShowError(const std::string& Message) override;
  void ProcessMessages() override;

 private:
  QPointer<QWidget> owner_;
};
