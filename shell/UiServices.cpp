// The Qt implementation of the user-interface services.
#include "shell/UiServices.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QFileInfo>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <map>

#include "controls/DlgEx.h"
#include "controls/MyMsgDlg.h"
#include "dialogs/MyDlgs.h"
#include "platform/core/Clock.h"
#include "platform/core/Folders.h"
#include "platform/ui/ControlUtils.h"

namespace {

// Carries out the TUiServices calls with Qt: message boxes, file dialogs, clipboard, timers and
// printer, converting between std::string and QString at the border. Code reaches them through
// Ui(), which gives the object set by SetUiServices or else a default built on first use. The open
// and save dialogs share two helpers that translate the request's filter number to Qt's filter and
// back.
QString Q(const std::string& s) { return QString::fromStdString(s); }

// "description|*.a;*.b|..." as Qt's "description (*.a *.b);;...", each
// type's masks shown once.
QString QtFilter(const std::string& Filter) { return FilterToNameFilters(Filter).join(QStringLiteral(";;")); }

// Each object has its own timer map and counter, so a timer id means something only to the object
// that returned it.
class TQtUiServices : public TUiServices {
 public:
  int MessageBox(const std::string& Msg, int DlgType, unsigned Buttons, const std::string& Heading) override {
    return ShowMessageBox(Msg, DlgType, Buttons, Heading);
  }
  bool InputQuery(const std::string& Heading, const std::string& Prompt, std::string& Value) override {
    return ShowInputQuery(Heading, Prompt, Value);
  }

  bool OpenFileDialog(TFileDialogRequest& Request, std::vector<std::string>& Files) override {
    QFileDialog dialog(ApplicationMainForm(), Q(Request.Title), Q(Request.InitialDir), QtFilter(Request.Filter));
    // Several files may be picked, and each must exist. Files and FilterIndex are written only
    // after acceptance, so cancelling leaves the caller's values as they were.
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setOption(QFileDialog::DontUseNativeDialog, QtOwnFileDialogs);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    SelectFilter(dialog, Request);
    if (dialog.exec() != QDialog::Accepted) return false;
    Files.clear();
    for (const QString& f : dialog.selectedFiles()) Files.push_back(f.toStdString());
    Request.FilterIndex = FilterIndexOf(dialog);
    return !Files.empty();
  }

  bool SaveFileDialog(TFileDialogRequest& Request, std::string& FileName) override {
    QFileDialog dialog(ApplicationMainForm(), Q(Request.Title), Q(Request.InitialDir), QtFilter(Request.Filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog, QtOwnFileDialogs);
    // Qt adds this suffix only when the typed name has none.
    if (!Request.DefaultExt.empty()) dialog.setDefaultSuffix(Q(Request.DefaultExt));
    if (!Request.FileName.empty()) dialog.selectFile(Q(Request.FileName));
    SelectFilter(dialog, Request);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    FileName = dialog.selectedFiles().first().toStdString();
    Request.FilterIndex = FilterIndexOf(dialog);
    return true;
  }

  bool BrowseForFolder(const std::string& Title, const std::string& InitialFolder, std::string& Folder) override {
    // The parent is the active window, not the main form, so the chooser opens over a dialog that
    // asked for it. An empty result means cancelled, and Folder is then left alone.
    const QString chosen = QFileDialog::getExistingDirectory(QApplication::activeWindow(), Q(Title), Q(InitialFolder),
                                                             QFileDialog::ShowDirsOnly);
    if (chosen.isEmpty()) return false;
    Folder = chosen.toStdString();
    return true;
  }

  bool ClipboardHasImage() override {
    const QMimeData* data = QApplication::clipboard()->mimeData();
    return data && data->hasImage();
  }
  QImage ClipboardImage() override { return QApplication::clipboard()->image(); }
  void SetClipboardImage(const QImage& Image) override { QApplication::clipboard()->setImage(Image); }
  std::string ClipboardText() override { return QApplication::clipboard()->text().toStdString(); }
  void SetClipboardText(const std::string& Text) override { QApplication::clipboard()->setText(Q(Text)); }

  bool OpenWithAssociatedProgram(const std::string& FileName) override {
    const QFileInfo info(Q(FileName));
    if (!info.isFile()) return false;
    // The canonical path is absolute with symbolic links resolved, so the program is chosen by the
    // target file's type, not the link's name.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(info.canonicalFilePath()));
  }
  bool OpenUrl(const std::string& Url) override {
    // Strict mode rejects a malformed address instead of repairing it. QUrl lowers the scheme's
    // case, so "HTTPS:" passes the test below, while "file:" or "mailto:" returns false.
    const QUrl url(Q(Url), QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")))
      return false;
    return QDesktopServices::openUrl(url);
  }
  // The leading :: is needed: without it the call would find this member and recurse without end.
  bool MoveToTrash(const std::string& FileName) override { return ::MoveToTrash(FileName); }

  void Beep() override { MessageBeep(); }

  int64_t NowMs() override { return ClockMilliseconds(); }
  QDateTime CurrentDateTime() override { return QDateTime::currentDateTime(); }

  int StartTimer(int IntervalMs, bool SingleShot, std::function<void()> OnTick) override {
    // Ids start at 1 and go up, so a stopped timer's id is not handed out again.
    const int id = ++lastId_;
    auto* timer = new QTimer();
    timer->setInterval(IntervalMs);
    timer->setSingleShot(SingleShot);
    QObject::connect(timer, &QTimer::timeout, timer, [this, id, tick = std::move(OnTick)] {
      // The tick may stop its own timer; keep a copy of the callback alive.
      const std::function<void()> run = tick;
      if (run) run();
      // Looked up afresh because the tick may have stopped this timer and erased its entry. A
      // single-shot timer is already inactive when its timeout arrives, so it is dropped here; a
      // repeating one stays.
      auto it = timers_.find(id);
      if (it != timers_.end() && !it->second->isActive() && it->second->isSingleShot()) StopTimer(id);
    });
    timers_[id] = timer;
    timer->start();
    return id;
  }
  void StopTimer(int Id) override {
    auto it = timers_.find(Id);
    if (it == timers_.end()) return;
    it->second->stop();
    // StopTimer can run inside this timer's own timeout, so deletion must wait for the event loop;
    // deleting at once would destroy the sender during its signal. An unknown id returned earlier,
    // which makes a second stop harmless.
    it->second->deleteLater();
    timers_.erase(it);
  }
  bool TimerActive(int Id) override {
    auto it = timers_.find(Id);
    return it != timers_.end() && it->second->isActive();
  }

 private:
  static void SelectFilter(QFileDialog& dialog, const TFileDialogRequest& Request) {
    const QStringList filters = dialog.nameFilters();
    // FilterIndex counts from 1: 2 selects filters[1]. Zero or a number past the end leaves Qt's
    // own choice.
    const int index = Request.FilterIndex - 1;
    if (index >= 0 && index < filters.size()) dialog.selectNameFilter(filters[index]);
  }
  static int FilterIndexOf(const QFileDialog& dialog) {
    // The reverse of SelectFilter: position 1 gives 2, and a filter not found gives -1 + 1 = 0.
    return static_cast<int>(dialog.nameFilters().indexOf(dialog.selectedNameFilter())) + 1;
  }

  int lastId_ = 0;
  std::map<int, QTimer*> timers_;
};

// Not owned: whoever installs an object must keep it alive until it is replaced. Null means the
// default.
TUiServices* installed = nullptr;

}  // namespace

std::unique_ptr<TUiServices> NewQtUiServices() { return std::make_unique<TQtUiServices>(); }
bool QtOwnFileDialogs = true;

QPrinter& TUiServices::Printer() {
  // One printer for the whole program, so settings made on it last from one print to the next. The
  // first call must come after the application object exists, as QPrinter requires.
  static QPrinter printer(QPrinter::HighResolution);
  return printer;
}

bool TUiServices::PrinterSetupDialog(QPrinter& Printer) {
  QPrintDialog dialog(&Printer, ApplicationMainForm());
  return dialog.exec() == QDialog::Accepted;
}


TUiServices& Ui() {
  if (installed) return *installed;
  // Built only when first needed with nothing installed, and kept afterwards, so its timers
  // survive while another object is installed.
  static TQtUiServices qtServices;
  return qtServices;
}

TUiServices* SetUiServices(TUiServices* Services) {
  // Returned so that a caller can install its own object for a while and then put the old one
  // back; null restores the default.
  TUiServices* previous = installed;
  installed = Services;
  return previous;
}
