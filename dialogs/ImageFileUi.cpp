/*
 * Shows the file dialogs and error messages that image reading and writing ask for through a
 * toolkit-neutral request. Each dialog method copies the request into the dialog's settings, runs
 * it, and on acceptance writes the chosen filter back into the request, so a caller that reuses
 * the request starts from the last choice.
 */
#include "dialogs/ImageFileUi.h"

#include <QCoreApplication>

#include "controls/MyMsgDlg.h"
#include "dialogs/MyDlgs.h"

namespace {

TFileDialogSettings SettingsOf(const TFileDialogRequest& Request) {
  TFileDialogSettings s;
  s.Title = Request.Title;
  s.Options = Request.Options;
  s.Filter = Request.Filter;
  s.FilterIndex = Request.FilterIndex;
  s.DefaultExt = Request.DefaultExt;
  s.InitialDir = Request.InitialDir;
  s.FileName = Request.FileName;
  return s;
}

// Works for any dialog class with an Owner constructor, Settings and Execute. On cancel, neither
// Request nor FileName is changed.
template <class TDialog>
bool RunSave(QWidget* Owner, TFileDialogRequest& Request, std::string& FileName) {
  TDialog dialog(Owner);
  dialog.Settings = SettingsOf(Request);
  if (!dialog.Execute()) return false;
  FileName = dialog.Settings.FileName;
  Request.FileName = FileName;
  Request.FilterIndex = dialog.Settings.FilterIndex;
  return true;
}

}  // namespace

bool TQtImageFileUi::OpenPictureDialog(TFileDialogRequest& Request, std::vector<std::string>& Files) {
  TOpenPictureDialog dialog(owner_);
  dialog.Settings = SettingsOf(Request);
  dialog.SetPreviewChecked(Request.ShowPreview);
  const bool ok = dialog.Execute();
  // Read before the result is tested, so the preview setting is kept even when the user cancels.
  Request.ShowPreview = dialog.PreviewChecked();
  if (!ok) return false;
  Files = dialog.Files;
  Request.FilterIndex = dialog.Settings.FilterIndex;
  // An accepted dialog without files is reported like a cancel, though Files and the filter index
  // are already overwritten.
  return !Files.empty();
}

bool TQtImageFileUi::SaveImageDialog(TFileDialogRequest& Request, std::string& FileName) {
  return RunSave<TMySaveDialog>(owner_, Request, FileName);
}

bool TQtImageFileUi::SaveFileDialog(TFileDialogRequest& Request, std::string& FileName) {
  return RunSave<TSaveDialogBlend>(owner_, Request, FileName);
}

void TQtImageFileUi::ShowError(const std::string& Message) { ShowMessageBox(Message, MsgError, MsgBtnOk); }

// Pending event handlers run inside this call, so callers must expect state to change during it.
void TQtImageFileUi::ProcessMessages() { QCoreApplication::processEvents(); }
