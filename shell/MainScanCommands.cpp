// TMainForm: Fichier > Importation Twain: the scanner chosen, one image
// scanned into a new document, or a batch saved to a folder (or opened as
// new documents, up to 20).
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QToolBar>
#include <filesystem>

#include "controls/MyMsgDlg.h"
#include "document/model/LayeredDocument.h"
#include "document/view/MyGraphic.h"
#include "document/window/ImgForm.h"
#include "formats/registry.h"
#include "platform/core/FailureText.h"
#include "platform/core/IniFile.h"
#include "platform/core/TextFormat.h"
#include "platform/core/Texts.h"
#include "shell/MainForm.h"
#include "shell/UiServices.h"
#include "shell/scan/ScanForms.h"
#include "shell/scan/Twain.h"

namespace {
// Runs scanner commands through one lazily made TWAIN object, whose callbacks bring each scanned
// image back to this window. RunAcquisition resets the counter and sets the mode before scanning
// starts, and OnTwainImageAcquired reads both to decide whether an image opens a document,
// replaces the one in the window, is saved, or stops the scan. The batch dialog leaves its folder,
// prefix and extension in members for that callback. This limit applies to batches opened as
// documents, not to those saved to a folder.
constexpr int kMaxBatchDocuments = 20;
}

void TMainForm::BuildScanCommands() {
  WireCommand("MenuTwainSource", [this](QAction*) { TwainSelectSource(); });
  QAction* scan = WireCommand("MenuTwainNumeriser", [this](QAction*) { TwainAcquire(); });
  WireCommand("MenuTwainLot", [this](QAction*) { TwainAcquireBatch(); });
  // The sub-menu opens now; its state rule enables it when the library loads.
  if (auto* m = findChild<QMenu*>(QStringLiteral("MenuTwain"))) {
    m->menuAction()->setProperty(CommandPendingProperty, false);
    m->menuAction()->setEnabled(TwainAvailable);
  }
  if (scan && ToolBar1) ToolBar1->addAction(scan);
}

std::string TMainForm::ScanSourceName() const {
  return TIniFile(IniFileName).ReadString("Params", "ScanSource", "");
}

TInternalTwain& TMainForm::Twain() {
  // Made on first use and kept, so the callbacks are attached once. They capture this window and
  // must not be called after it is gone.
  if (!InternalTwain) {
    InternalTwain = std::make_shared<TInternalTwain>();
    InternalTwain->OnImageAcquired = [this](TBitmap& Image) {
      bool cancel = false;
      OnTwainImageAcquired(Image, cancel);
      // The returned value tells the scanning code whether to stop, which is how Cancel set by the
      // image handler gets back to it.
      return cancel;
    };
    InternalTwain->OnAcquireError = [this](int Status, int Page, const std::string& Text) {
      OnTwainAcquireError(Status, Page, Text);
    };
  }
  return *InternalTwain;
}

void TMainForm::TwainSelectSource() {
  BeginProgress(GetTrStaTwain, false);
  try {
    std::string chosen;
    TInternalTwain& t = Twain();
    // Nothing is written unless the library was prepared and a source was really chosen, so a
    // cancelled choice keeps the stored one. ScanSourceName reads the same key at the next scan.
    if (t.Prepare() && t.SelectSource(ScanSourceName(), chosen)) {
      // The settings file keeps the choice; a failure to write is not the user's concern now.
      TIniFile ini(IniFileName);
      ini.WriteString("Params", "ScanSource", chosen);
      ini.UpdateFile();
    }
  } catch (...) {
    Ui().MessageBox(FailureText(std::current_exception()), MsgError, MsgBtnOk);
  }
  EndProgress();
}

void TMainForm::RunAcquisition(bool Batch) {
  // Both members must be set before Acquire, because the image callback reads them. A count left
  // from an earlier scan would make the first page look like a later one.
  AcquiredCount = 0;
  BatchMode = Batch;
  BeginProgress(GetTrStaTwain, false);
  try {
    TInternalTwain& t = Twain();
    if (t.Prepare()) t.Acquire(ScanSourceName(), Batch);
  } catch (...) {
    Ui().MessageBox(FailureText(std::current_exception()), MsgError, MsgBtnOk);
  }
  // Reached after a failure too, since the catch block swallows the exception once it has shown
  // its text.
  EndProgress();
}

void TMainForm::TwainAcquire() { RunAcquisition(false); }

void TMainForm::TwainAcquireBatch() {
  if (RunBatchDialog()) RunAcquisition(true);
}

bool TMainForm::RunBatchDialog() {
  // FormCreate runs only when the form is made, so later openings keep what the user last entered
  // instead of going back to the settings.
  if (!ScanLotForm) {
    CreateFormOnce(ScanLotForm);
    const QAction* item = findChild<QAction*>(QStringLiteral("MenuTwainLot"));
    ScanLotForm->FormCreate(Settings.DefaultFormat, SaveFolder, item ? MenuCaptionText(item) : std::string());
  }
  if (!ShowModalDialog(ScanLotForm)) return false;
  const bool automatic = ScanLotForm->RBAuto->isChecked();
  ScanFolder = automatic ? ScanLotForm->EdiDir->text().toStdString() : std::string();
  ScanPrefix = automatic ? ScanLotForm->EdiSequence->text().toStdString() : std::string();
  // An empty extension is the mark for "open as documents": OnTwainImageAcquired tests it and
  // nothing else to choose between saving and opening.
  ScanExtension = automatic ? SaveFormatText(ScanLotForm->CBFormat->currentIndex(), 2) : std::string();
  return true;
}

void TMainForm::OnTwainImageAcquired(TBitmap& Bitmap, bool& Cancel) {
  if (BatchMode) {
    // In a saved batch, page one opens a window and later pages replace its image, so the count
    // stays at 1. In an opened batch every page adds to it: pages 1 to 20 get windows, and page 21
    // finds the count at 20 and cancels.
    if (AcquiredCount == 0) {
      NewDocumentFromScan(Bitmap);
      if (!ScanExtension.empty()) SaveBatchImage();
    } else if (!ScanExtension.empty()) {
      ReplaceDocumentImage(Bitmap);
      SaveBatchImage();
    } else if (AcquiredCount >= kMaxBatchDocuments) {
      Cancel = true;
      Ui().MessageBox(GetTrDlgTwain2, MsgWarning, MsgBtnOk);
    } else {
      NewDocumentFromScan(Bitmap);
    }
    return;
  }
  if (AcquiredCount == 0) {
    NewDocumentFromScan(Bitmap);
  } else {
    // A single scan takes one image. A second page from the device stops the transfer with a
    // message.
    Cancel = true;
    Ui().MessageBox(GetTrDlgTwain1, MsgWarning, MsgBtnOk);
  }
}

double TMainForm::ScanResolution() const {
  const TScanDevice* d = InternalTwain ? InternalTwain->Device() : nullptr;
  // Without a scanner device, 72 dpi is used.
  if (!d) return 72;
  TScanDevice& device = const_cast<TScanDevice&>(*d);
  return ScanResolutionDpi(device.Resolution(), device.ResolutionUnit());
}

void TMainForm::NewDocumentFromScan(TBitmap& Bitmap) {
  // The window takes ownership of its bitmap by move, so a copy is made and the scanner's bitmap
  // is left untouched by the conversion to 24 bits.
  TBitmap copy;
  copy.Assign(Bitmap);
  copy.SetPixelFormat(TPixelFormat::pf24bit);
  TNewImgForm* form = NewImageWindow(std::move(copy), std::string(), 4, 16777216);
  if (form && form->Image) form->Image->Document().ResolutionX = ScanResolution();
  ++AcquiredCount;
}

void TMainForm::ReplaceDocumentImage(TBitmap& Bitmap) {
  if (!HasActiveImage()) return;
  TLayeredDocument& doc = ActiveImage()->Document();
  // The pixels of the current layer are replaced in place. The document must then be invalidated
  // and its state reset, as both still reflect the previous page.
  doc.Layers[doc.CurrentLayerIndex].Image.Assign(Bitmap);
  doc.Layers[doc.CurrentLayerIndex].Image.SetPixelFormat(TPixelFormat::pf24bit);
  doc.Invalidate();
  ResetDocumentState();
}

void TMainForm::SaveBatchImage() {
  if (!HasActiveImage()) return;
  const std::string name = BatchFileName(ScanFolder, ScanPrefix, ScanExtension, Ui().CurrentDateTime());
  // A failed save leaves the image in its window; the save shows its error.
  SaveDocument(name, std::string(), false, false);
  // Checked again because the save ran in between. The background goes back to 24 bits, whatever
  // the save did to its pixel format.
  if (HasActiveImage()) ActiveImage()->Document().Layers[0].Image.SetPixelFormat(TPixelFormat::pf24bit);
}

void TMainForm::OnTwainAcquireError(int Status, int Page, const std::string& Text) {
  std::string msg = FormatText(std::string("%s: %d/%d"), GetDlgError, Status, Page);
  if (!Text.empty()) msg += "\r" + Text;
  Ui().MessageBox(msg, MsgError, MsgBtnOk);
}
