// The scanning windows and the page runner.
#include "shell/scan/ScanForms.h"

#include <QComboBox>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QToolButton>
#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "controls/FoncUtils.h"
#include "controls/FormTexts.h"
#include "controls/MyMsgDlg.h"
#include "formats/registry.h"
#include "platform/core/FailureText.h"
#include "platform/core/Texts.h"
#include "shell/UiServices.h"

namespace {

// Builds the scanning dialogs in code and runs the loop that reads pages from a scan device. The
// loop lives on a worker thread but passes each page or error to callbacks on the calling thread,
// and waits for the answer before it touches the device again. The scan window copies its choices
// to the device and then runs OnScan, which its owner supplies. The batch dialog only collects and
// checks choices, while the free functions recognise feeders, check prefixes and build file names.
QString U(const std::string& Text) { return QString::fromStdString(Text); }
QString U(const char* Text) { return QString::fromUtf8(Text); }

constexpr const char* kBadPrefix = "La séquence ne peut contenir ni « / » ni caractère de contrôle !";

// Returns the widget it was given, so that creating, naming and storing it fit in one statement.
template <class W>
W* Named(W* Widget, const char* Name) {
  Widget->setObjectName(QString::fromLatin1(Name));
  return Widget;
}

QLabel* Label(QWidget* Parent, const char* Caption, QRect R) {
  auto* l = new QLabel(U(Caption), Parent);
  // Plain text keeps Qt from reading markup into a caption.
  l->setTextFormat(Qt::PlainText);
  l->setGeometry(R);
  return l;
}

std::string Lower(std::string S) {
  // The cast matters: std::tolower is undefined for negative values, which bytes of accented
  // letters can be where char is signed.
  for (char& c : S) c = char(std::tolower(static_cast<unsigned char>(c)));
  return S;
}

}  // namespace

// ---- The page runner ---------------------------------------------------------------

void RunScanPages(TScanDevice& Device, bool Feeder, const std::function<bool(TBitmap&)>& Image,
                  const std::function<void(int, int, const std::string&)>& Error) {
  // This local loop keeps the interface responsive while the caller is held here. It also ties the
  // queued calls below to the calling thread, since the loop object belongs to it.
  QEventLoop loop;
  // Guards answer and stop, which both threads use.
  std::mutex m;
  std::condition_variable answered;
  bool answer = false, stop = false;
  // The worker captures the locals and the callbacks by reference; that holds because the function
  // joins it before returning.
  std::thread worker([&] {
    for (int page = 1;; ++page) {
      int status = ssGood;
      TBitmap bitmap;
      std::string text;
      try {
        status = Device.Start();
        // Running out of documents is an error only on page 1. With three sheets, the fourth Start
        // ends the run without calling Error; with an empty feeder, page 1 reports ssNoDocs.
        if (status == ssNoDocs && page > 1) break;  // the feeder is empty
        // The status is tested again after the read because a read can fail while it still says
        // good; ssInval then makes sure the page goes to Error and not to Image.
        if (status == ssGood && !ReadScanImage(Device, bitmap, status, text) && status == ssGood) status = ssInval;
      } catch (...) {
        // Nothing may leave this thread: the failure is the page's error.
        const std::exception_ptr failure = std::current_exception();
        status = FailureIsOutOfMemory(failure) ? ssNoMem : ssIoError;
        text = FailureText(failure);
        // Drops whatever was read before the failure.
        bitmap = TBitmap();
      }
      const bool failed = status != ssGood;
      {
        // Cleared before the call is queued. Otherwise the previous page's answer would end the
        // wait below at once, and the next page would start too early.
        std::unique_lock lock(m);
        answer = false;
      }
      // The image (or the error) is handled on the interface thread; the
      // next page waits for its answer, so the events come in order.
      QMetaObject::invokeMethod(
          &loop,
          [&, failed, status, page, text, bmp = std::make_shared<TBitmap>(std::move(bitmap))] {
            // Starts as true so that an error ends the run; only Image can turn it to false.
            // Exceptions are caught here because they must not pass through Qt's event loop.
            bool s = true;
            try {
              if (failed)
                Error(status, page, text);
              else
                s = Image(*bmp);
            } catch (...) {
              // A page the window could not take (no memory for its
              // document) ends the acquisition with the reason.
              const std::exception_ptr failure = std::current_exception();
              s = true;
              // When Error itself threw, it is not called a second time for the same page.
              if (!failed) Error(FailureIsOutOfMemory(failure) ? ssNoMem : ssIoError, page, FailureText(failure));
            }
            {
              // Both values change under the lock, so the worker sees stop together with answer.
              std::lock_guard lock(m);
              stop = s;
              answer = true;
            }
            answered.notify_one();
          },
          Qt::QueuedConnection);
      std::unique_lock lock(m);
      // The predicate covers an answer that came before the wait began as well as spurious
      // wake-ups.
      answered.wait(lock, [&] { return answer; });
      // A failed page ends the run even with a feeder; without one, the run ends after page 1.
      if (failed || stop || !Feeder) break;
    }
    // Reached from every exit of the loop, so the device is also told to stop after an error or an
    // empty feeder.
    try {
      Device.Cancel();
    } catch (...) {
      // The pages are handled; a device that fails to stop has nothing more to say.
    }
    // Queued, not called directly: a quit before exec has started would be lost, whereas a queued
    // one waits until the loop runs.
    QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
  });
  loop.exec();
  // Quitting is the worker's last act, so this wait is short. It must come before the locals go
  // out of scope.
  worker.join();
}

bool IsFeederSource(const std::string& Source) {
  // "ADF Duplex" counts as a feeder, "Flatbed" does not.
  const std::string s = Lower(Source);
  return s.find("feeder") != std::string::npos || s.find("adf") != std::string::npos ||
         s.find("duplex") != std::string::npos;
}

std::string BatchFileName(const std::string& Folder, const std::string& Prefix, const std::string& Extension,
                          const QDateTime& Time) {
  std::string folder = Folder;
  // An empty folder stays empty, which gives a relative name instead of one at the root.
  if (!folder.empty() && folder.back() != '/') folder += '/';
  const std::string stem =
      folder + Prefix + "_" + Time.toString(QStringLiteral("yyyyMMdd_hhmmss_zzz")).toStdString();
  std::string name = stem + Extension;
  // With the error code, exists answers false instead of throwing when the path cannot be
  // examined. Nothing is created here, so a caller must write one image before asking for the next
  // name.
  std::error_code ec;
  // Two pages in the same millisecond must not overwrite each other.
  for (int n = 2; std::filesystem::exists(name, ec) && n < 100000; ++n)
    name = stem + "_" + std::to_string(n) + Extension;
  return name;
}

bool ValidScanPrefix(const std::string& Prefix) {
  return std::none_of(Prefix.begin(), Prefix.end(), [](char c) {
    // As unsigned values, the bytes of accented UTF-8 letters are above 0x7F and pass; as signed
    // ones they would fall below 0x20 and be refused. An empty prefix passes too.
    const auto u = static_cast<unsigned char>(c);
    return c == '/' || u < 0x20 || u == 0x7F;
  });
}

// ---- Choosing the scanner ----------------------------------------------------------

TScanSourceForm::TScanSourceForm(QWidget* Owner) : TDialogFormEx(Owner) {
  setObjectName(QStringLiteral("ScanSourceForm"));
  setWindowTitle(U("Sélectionner la source"));
  setFixedSize(320, 240);
  LstSources = Named(new QListWidget(this), "LstSources");
  LstSources->setGeometry(8, 8, 304, 190);
  BOk = Named(new QPushButton(U("Ok"), this), "BOk");
  BOk->setGeometry(156, 206, 75, 25);
  BOk->setDefault(true);
  BAnnuler = Named(new QPushButton(U("Annuler"), this), "BAnnuler");
  BAnnuler->setGeometry(237, 206, 75, 25);
  ApplyFormTexts({FormCaption(BOk, GetTrBtnOk), FormCaption(BAnnuler, GetTrBtnCancel)});
  connect(BOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(BAnnuler, &QPushButton::clicked, this, &QDialog::reject);
  // A double click chooses and confirms in one step.
  connect(LstSources, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
}

void TScanSourceForm::Fill(const std::vector<std::string>& Devices, const std::string& Current) {
  LstSources->clear();
  for (const std::string& d : Devices) {
    LstSources->addItem(U(d));
    // If two devices have the same name, the last one ends up selected.
    if (d == Current) LstSources->setCurrentRow(LstSources->count() - 1);
  }
  // Falls back to the first row when the current device is not listed, so Ok has a choice unless
  // the list is empty.
  if (LstSources->currentRow() < 0 && LstSources->count() > 0) LstSources->setCurrentRow(0);
}

// Empty when the list has no current item, so callers must allow for that.
std::string TScanSourceForm::Chosen() const {
  const QListWidgetItem* i = LstSources->currentItem();
  return i ? i->text().toStdString() : std::string();
}

// ---- The scan window ---------------------------------------------------------------

TScanForm::TScanForm(QWidget* Owner) : TDialogFormEx(Owner) {
  setObjectName(QStringLiteral("ScanForm"));
  setFixedSize(320, 160);
  Label(this, "Mode :", QRect(8, 12, 100, 20));
  CmbMode = Named(new QComboBox(this), "CmbMode");
  CmbMode->setGeometry(112, 10, 200, 24);
  QLabel* resolution = Label(this, "Résolution (dpi) :", QRect(8, 44, 100, 20));
  CmbResolution = Named(new QComboBox(this), "CmbResolution");
  CmbResolution->setGeometry(112, 42, 200, 24);
  Label(this, "Source :", QRect(8, 76, 100, 20));
  CmbSource = Named(new QComboBox(this), "CmbSource");
  CmbSource->setGeometry(112, 74, 200, 24);
  BNumeriser = Named(new QPushButton(U("Numériser"), this), "BNumeriser");
  BNumeriser->setGeometry(156, 126, 75, 25);
  BNumeriser->setDefault(true);
  BFermer = Named(new QPushButton(U("Fermer"), this), "BFermer");
  BFermer->setGeometry(237, 126, 75, 25);
  // These are menu texts reused on buttons, hence the conversion to plain captions.
  const std::string acquire = CaptionToPlainText(GetTrMnuTwainAcquire), close = CaptionToPlainText(GetTrMnuClose);
  ApplyFormTexts({FormCaption(resolution, GetTrLblResolution), FormCaption(BNumeriser, acquire),
                  FormCaption(BFermer, close)});
  connect(BNumeriser, &QPushButton::clicked, this, [this] { BNumeriserClick(); });
  connect(BFermer, &QPushButton::clicked, this, &QDialog::reject);
}

void TScanForm::Prepare(TScanDevice& Device, const std::string& DeviceName, bool Batch) {
  // Only the address is kept: the device must outlive the use of this window.
  device_ = &Device;
  batch_ = Batch;
  setWindowTitle(U(DeviceName));
  CmbMode->clear();
  for (const std::string& m : Device.Modes()) CmbMode->addItem(U(m));
  CmbMode->setCurrentText(U(Device.Mode()));
  CmbMode->setEnabled(CmbMode->count() > 0);
  CmbResolution->clear();
  std::vector<double> res = Device.Resolutions();
  const double current = Device.Resolution();
  // A current resolution missing from the device's list is added, so the box can show it and a
  // scan does not change it unasked. With 100 and 300 listed and 150 current, the box offers 100,
  // 150, 300.
  if (current > 0 && std::find(res.begin(), res.end(), current) == res.end()) res.push_back(current);
  std::sort(res.begin(), res.end());
  // The number travels as item data, so ApplyOptions reads back the exact value and not the
  // displayed text.
  for (double r : res) CmbResolution->addItem(QString::number(r), r);
  // An unknown current value gives index -1: nothing is selected, and ApplyOptions then leaves the
  // resolution alone.
  CmbResolution->setCurrentIndex(CmbResolution->findData(current));
  CmbResolution->setEnabled(CmbResolution->count() > 0);
  CmbSource->clear();
  for (const std::string& s : Device.Sources()) CmbSource->addItem(U(s));
  CmbSource->setCurrentText(U(Device.Source()));
  CmbSource->setEnabled(CmbSource->count() > 0);
}

// Each option is written only when it differs from what the device reports at that moment. An
// empty list leaves its option untouched.
void TScanForm::ApplyOptions() {
  if (!device_) return;
  if (CmbMode->count() > 0 && CmbMode->currentText().toStdString() != device_->Mode())
    device_->SetMode(CmbMode->currentText().toStdString());
  if (CmbSource->count() > 0 && CmbSource->currentText().toStdString() != device_->Source())
    device_->SetSource(CmbSource->currentText().toStdString());
  if (CmbResolution->currentIndex() >= 0) {
    const double r = CmbResolution->currentData().toDouble();
    if (r > 0 && r != device_->Resolution()) device_->SetResolution(r);
  }
}

void TScanForm::BNumeriserClick() {
  ApplyOptions();
  // Disabled while OnScan runs, because a scan that keeps events flowing, as RunScanPages does,
  // would otherwise let a second click start another one inside it.
  BNumeriser->setEnabled(false);
  if (OnScan) OnScan();
  BNumeriser->setEnabled(true);
  // One image, then the window closes; a batch goes on until Fermer.
  if (!batch_) accept();
}

// ---- The batch options -------------------------------------------------------------

TScanLotForm::TScanLotForm(QWidget* Owner) : TDialogFormEx(Owner) {
  setObjectName(QStringLiteral("ScanLotForm"));
  setWindowTitle(U("Acquisition par lot"));
  setFixedSize(339, 306);
  RBAuto = Named(new QRadioButton(U("Enregistrer automatiquement les images "), this), "RBAuto");
  RBAuto->setGeometry(8, 8, 320, 20);
  // Both radio buttons share this dialog as parent, so Qt makes them exclusive and checking RBNew
  // clears this one.
  RBAuto->setChecked(true);
  LblDir = Named(Label(this, "Dossier d'enregistrement :", QRect(28, 36, 300, 18)), "LblDir");
  EdiDir = Named(new QLineEdit(this), "EdiDir");
  // Read-only, so the user can change the folder only through the browse button.
  EdiDir->setReadOnly(true);
  EdiDir->setGeometry(28, 56, 270, 22);
  SBOuvrir = Named(new QToolButton(this), "SBOuvrir");
  SBOuvrir->setIcon(style()->standardIcon(QStyle::SP_DirIcon));
  SBOuvrir->setGeometry(302, 56, 26, 22);
  LblSequence = Named(Label(this, "Séquence :", QRect(28, 90, 300, 18)), "LblSequence");
  EdiSequence = Named(new QLineEdit(this), "EdiSequence");
  EdiSequence->setGeometry(28, 110, 300, 22);
  LblFormat = Named(Label(this, "Format :", QRect(28, 144, 300, 18)), "LblFormat");
  CBFormat = Named(new QComboBox(this), "CBFormat");
  CBFormat->setGeometry(28, 164, 300, 24);
  RBNew = Named(new QRadioButton(U("Créer une nouvelle image à chaque fois"), this), "RBNew");
  RBNew->setGeometry(8, 210, 320, 20);
  BOk = Named(new QPushButton(U("Ok"), this), "BOk");
  BOk->setDefault(true);
  BOk->setGeometry(172, 272, 75, 25);
  BAnnuler = Named(new QPushButton(U("Annuler"), this), "BAnnuler");
  BAnnuler->setGeometry(255, 272, 75, 25);
  connect(SBOuvrir, &QToolButton::clicked, this, [this] { SBOuvrirClick(); });
  connect(BOk, &QPushButton::clicked, this, [this] { BOkClick(); });
  connect(BAnnuler, &QPushButton::clicked, this, &QDialog::reject);
}

void TScanLotForm::FormCreate(int DefaultFormat, const std::string& SaveFolder, const std::string& Caption) {
  ApplyFormTexts({
      FormCaption(this, Caption),
      FormCaption(RBAuto, GetTrLblAutoSaveImage),
      FormCaption(RBNew, GetTrLblAutoCreateImage),
      FormCaption(BOk, GetTrBtnOk),
      FormCaption(BAnnuler, GetTrBtnCancel),
  });
  // Without a translation these labels keep the French texts from the constructor.
  if (TranslationLoaded) {
    LblSequence->setText(U(GetTrLblSequence));
    LblFormat->setText(U(GetTrLblFormat));
    LblDir->setText(U(FormatCaptionText(GetTrMnuExpSavingDir, 2)));
  }
  CBFormat->clear();
  // Row i is save format i, which lets DefaultFormat serve directly as a row.
  for (int i = 0; i < SaveFormatCount(); ++i) CBFormat->addItem(U(SaveFormatText(i, 0)));
  // Brings the default into the list: with 5 formats, 9 becomes 4 and -1 becomes 0.
  CBFormat->setCurrentIndex(std::max(0, std::min(DefaultFormat, CBFormat->count() - 1)));
  EdiDir->setText(U(SaveFolder));
  EdiSequence->setText(QStringLiteral("TWAIN"));
}

void TScanLotForm::SBOuvrirClick() {
  std::string folder = EdiDir->text().toStdString();
  // The field changes only when the dialog answers true, so a cancelled choice keeps the old
  // folder.
  if (Ui().BrowseForFolder(LblDir->text().toStdString(), folder, folder)) EdiDir->setText(U(folder));
}

void TScanLotForm::BOkClick() {
  // Folder and prefix matter only for automatic saving; with RBNew chosen, neither is checked.
  if (RBAuto->isChecked()) {
    if (EdiDir->text().trimmed().isEmpty()) {
      Ui().MessageBox(GetTrDlgBatch2, MsgWarning, MsgBtnOk);
      return;
    }
    if (!ValidScanPrefix(EdiSequence->text().toStdString())) {
      Ui().MessageBox(kBadPrefix, MsgWarning, MsgBtnOk);
      EdiSequence->setFocus();
      return;
    }
  }
  accept();
}
