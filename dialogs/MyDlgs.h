// The program's file dialogs: translucent open, save and printer-setup
// dialogs, the picture open dialog with a preview panel beside the file list,
// and the save dialog whose typed name follows the chosen file type.
//
// They are Qt's own (non-native) QFileDialog, so that the panel can sit in
// its layout. Filters are the program's "description|mask|..." strings;
// FilterIndex counts from 1. Translucency is the window opacity, which needs
// a compositor (without one the dialogs are opaque).
#pragma once

#include <QCheckBox>
#include <QFileDialog>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/PreviewLoader.h"
#include "platform/graphics/Bitmap.h"

// ---------------------------------------------------------------- globals

// The opacity of every dialog here (255 opaque; the main window sets 233 when
// the dialog translucency switch is on).
extern int DialogAlpha;
// Whether the picture open dialog opens with the view it was left in.
extern bool RememberOpenDialogView;
// That view as a shell view command (kept in [Params] ODListViewStyle as a
// mode number).
extern int OpenDialogViewCommand;
// True from the dialog's creation until the remembered view was applied.
extern bool ViewPending;

// The view commands. Qt's dialog shows a list (vcList) or details
// (vcDetails); the three icon views show the list in icon mode, large
// (vcLargeIcons), with room for thumbnails (vcThumbnails) or as wide tiles
// (vcTiles).
constexpr int vcLargeIcons = 28713, vcList = 28715, vcDetails = 28716, vcThumbnails = 28717,
              vcTiles = 28718;

// Mode 0 list, 1 details, 2 thumbnails, 3 large icons, 4 tiles; any other
// mode gives vcList, any other command mode 0.
int ListViewModeToCommand(int Mode);
int CommandToListViewMode(int Command);
// The view command of a list whose first item is W x H; no item gives vcList.
int DetectListViewCommand(bool HasItem, int W, int H);

// Nothing for Alpha >= 255 or no window; else the window's opacity.
void SetWindowAlpha(QWidget* Window, int Alpha);

// "desc|mask;mask|..." as Qt's name filters "desc (mask mask)", one per pair.
QStringList FilterToNameFilters(const std::string& Filter);

// The dialog option bits of the dispatcher (ofAllowMultiSelect, ...).
struct TFileDialogSettings {
  std::string Title;
  unsigned Options = 0;
  std::string Filter;
  int FilterIndex = 1;
  std::string DefaultExt;
  std::string InitialDir;
  std::string FileName;
};

// ---------------------------------------------------------------- open and save

class TOpenDialogBlend : public QFileDialog {
  Q_OBJECT
 public:
  explicit TOpenDialogBlend(QWidget* Owner = nullptr);

  TFileDialogSettings Settings;
  // After Execute: the chosen files (also one), and the filter index.
  std::vector<std::string> Files;

  // Runs the dialog modally with Settings; true when files were chosen.
  virtual bool Execute();
  // The filter index (from 1) of the name filter shown.
  int CurrentFilterIndex() const;

 protected:
  void showEvent(QShowEvent* Event) override;
  void ApplySettings();
  void ReadBack();
  QStringList nameFilters_;
};

class TSaveDialogBlend : public QFileDialog {
  Q_OBJECT
 public:
  explicit TSaveDialogBlend(QWidget* Owner = nullptr);

  TFileDialogSettings Settings;

  // Runs the dialog modally; true with Settings.FileName and FilterIndex set.
  virtual bool Execute();
  int CurrentFilterIndex() const;

 protected:
  void showEvent(QShowEvent* Event) override;
  void ApplySettings();
  QStringList nameFilters_;
};

class TPrinterSetupDialogBlend : public QPrintDialog {
  Q_OBJECT
 public:
  explicit TPrinterSetupDialogBlend(QPrinter* Printer, QWidget* Owner = nullptr);

 protected:
  void showEvent(QShowEvent* Event) override;
};

// The file-name edit of Qt's dialog (null when its layout changed).
class QLineEdit;

class TMySaveDialog : public TSaveDialogBlend {
  Q_OBJECT
 public:
  explicit TMySaveDialog(QWidget* Owner = nullptr);

  QPointer<QLineEdit> EditHandle;

  // The type-change step: the typed name takes the first extension of the
  // filter entry Index (from 1). Whole names are kept, however long.
  void TypeChanged(int Index);

 protected:
  void showEvent(QShowEvent* Event) override;
};

// Name with its extension replaced by Ext (".jpg"); without one, Ext added.
std::string ChangeTypedExtension(const std::string& Name, const std::string& Ext);

// ---------------------------------------------------------------- the picture open dialog

// The paint box: draws PreviewBitmap at (0, 0).
class TPreviewPaintBox : public QWidget {
  Q_OBJECT
 public:
  explicit TPreviewPaintBox(QWidget* Parent, const TBitmap* Bitmap);

 protected:
  void paintEvent(QPaintEvent* Event) override;

 private:
  const TBitmap* bitmap_;
};

class TOpenPictureDialog : public TOpenDialogBlend {
  Q_OBJECT
 public:
  explicit TOpenPictureDialog(QWidget* Owner = nullptr);
  ~TOpenPictureDialog() override;

  TBitmap PreviewBitmap;
  QFrame* PicturePanel = nullptr;
  QLabel* PictureLabel = nullptr;
  QCheckBox* PreviewCheck = nullptr;
  TPreviewPaintBox* PaintBox = nullptr;
  QFrame* SepPanel = nullptr;
  QLabel* InfoLabel = nullptr;
  bool IsShown = false;
  uint8_t FileDepth = 6;
  int PreviewTransparency = 0;

  bool PreviewChecked() const;
  void SetPreviewChecked(bool Value);

  bool Execute() override;
  // The preview of the current file: decoded on the loader's thread, shown
  // when it arrives (PreviewReady). An older answer never replaces a newer.
  void UpdatePreview();
  void UpdatePreviewFor(const std::string& FileName);
  // Shows the preview (Loaded) or an empty box.
  void RenderPreview(bool Loaded);
  std::string PreviewInfoText(bool Loaded) const;
  void LayoutPreviewPanel();
  // The view command of the file list as it is now.
  int DetectListViewCommand() const;
  // Applies a view command to the file list.
  void ApplyViewCommand(int Command);

  // The file the preview shows or waits for.
  const std::string& PreviewFileName() const { return previewName_; }
  // True while a decode is under way.
  bool PreviewPending() const { return pending_; }
  // The last facts the loader gave.
  const TPreviewResult& LastPreview() const { return result_; }

 signals:
  void PreviewReady();

 protected:
  void showEvent(QShowEvent* Event) override;
  void done(int Result) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void TakeResult(TPreviewResult Result);
  TSize PreviewBoxSize() const;

  std::unique_ptr<TPreviewLoader> loader_;
  std::string current_;      // the file the list's cursor is on
  std::string previewName_;
  uint64_t generation_ = 0;
  bool pending_ = false;
  TPreviewResult result_;
};

// T: the top of the file list below the panel's top; T < 0 or T >= 70 gives 33.
int PreviewCheckBand(int T);
