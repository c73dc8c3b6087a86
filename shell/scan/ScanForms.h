// The scanning windows: the list of scanners to choose from, the scan
// window of the chosen scanner (mode, resolution, paper source, Numériser,
// Fermer), the batch options dialog, and the page runner that reads pages
// on a worker thread (SANE's reads block) and hands each image to the
// interface thread in order.
#pragma once

#include <QDateTime>
#include <functional>
#include <string>
#include <vector>

#include "controls/DlgEx.h"
#include "platform/graphics/ScanSource.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QToolButton;

// Reads pages from Device on a worker: one page, or with a feeder every
// page until it has no more documents. Image runs on the calling (UI)
// thread for each page, in order, and answers true to stop; Error runs
// there for a failure (the device's status, the page's number, and a text
// when a frame was refused). Returns when the worker is done.
void RunScanPages(TScanDevice& Device, bool Feeder, const std::function<bool(TBitmap& Image)>& Image,
                  const std::function<void(int Status, int Page, const std::string& Text)>& Error);

// The source is a document feeder (its name says so).
bool IsFeederSource(const std::string& Source);

// The batch image's name: Folder (a "/" added), then Prefix "_"
// yyyymmdd_hhmmss_zzz Extension; when that file exists, "_2", "_3", ...
// before the extension.
std::string BatchFileName(const std::string& Folder, const std::string& Prefix, const std::string& Extension,
                          const QDateTime& Time);
// A prefix that can be part of a file name: no "/", NUL or control character.
bool ValidScanPrefix(const std::string& Prefix);

class TScanSourceForm : public TDialogFormEx {
  Q_OBJECT
 public:
  explicit TScanSourceForm(QWidget* Owner = nullptr);
  QListWidget* LstSources = nullptr;
  QPushButton* BOk = nullptr;
  QPushButton* BAnnuler = nullptr;
  void Fill(const std::vector<std::string>& Devices, const std::string& Current);
  std::string Chosen() const;
};

class TScanForm : public TDialogFormEx {
  Q_OBJECT
 public:
  explicit TScanForm(QWidget* Owner = nullptr);
  QComboBox* CmbMode = nullptr;
  QComboBox* CmbResolution = nullptr;
  QComboBox* CmbSource = nullptr;
  QPushButton* BNumeriser = nullptr;
  QPushButton* BFermer = nullptr;
  // The device's options shown; Batch keeps the window open after a scan.
  void Prepare(TScanDevice& Device, const std::string& DeviceName, bool Batch);
  // What "Numériser" runs (set by the acquisition).
  std::function<void()> OnScan;
  void BNumeriserClick();
  // The shown choices put on the device.
  void ApplyOptions();

 private:
  TScanDevice* device_ = nullptr;
  bool batch_ = false;
};

class TScanLotForm : public TDialogFormEx {
  Q_OBJECT
 public:
  explicit TScanLotForm(QWidget* Owner = nullptr);
  QRadioButton* RBAuto = nullptr;
  QLabel* LblDir = nullptr;
  QLineEdit* EdiDir = nullptr;
  QToolButton* SBOuvrir = nullptr;
  QLabel* LblSequence = nullptr;
  QLineEdit* EdiSequence = nullptr;
  QLabel* LblFormat = nullptr;
  QComboBox* CBFormat = nullptr;
  QRadioButton* RBNew = nullptr;
  QPushButton* BOk = nullptr;
  QPushButton* BAnnuler = nullptr;
  // The list's formats and the start values (made once).
  void FormCreate(int DefaultFormat, const std::string& SaveFolder, const std::string& Caption);
  void SBOuvrirClick();
  // OK refuses an automatic save without a folder, or a prefix that cannot
  // be part of a file name; the dialog stays open then.
  void BOkClick();
};
