// The batch run: every chosen file of a folder loaded in turn, put through
// the checked operations in a fixed order, named and saved in the export
// folder, with a report of what was done and what failed.
//
// The run is a function of its options, its file list and a host: the
// dialog fills the options from its controls once per run, the main window
// is the host (working document, title, message pump, questions); tests use
// a host of their own.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Types.h"

class TBitmap;

// Every option of one run, as the dialog's controls hold them.
struct TBatchOptions {
  // "Fichier"
  std::string SourceFolder;
  std::string ExportFolder;
  int ExportFormat = 0;   // 0 JPEG, 1 BMP, 2 GIF, 3 Targa, 4 PNG, 5 TIFF
  int JpegQuality = 90;   // 10..100
  int ColorCount = 0;     // 0 none, 1 256, 2 16, 3 black and white, 4 dithered black and white
  bool Sequence = false;
  std::string SequencePrefix = "Image";
  // "Image"
  bool Resize = false;
  double ResizeWidth = 800, ResizeHeight = 600;
  bool ResizePercent = false;
  bool KeepProportions = true;
  bool Optimise = true;
  bool Frame = false;
  TColor FrameColor = 0xFFFFFF;
  int FrameWidth = 15;
  bool FrameOutside = false;
  bool Canvas = false;
  int CanvasWidth = 0, CanvasHeight = 0;  // below 10: the picture's own side
  TColor CanvasColor = 0xFFFFFF;
  std::string CanvasPattern;
  int CanvasPosition = 4;  // 3 x 3 grid, 4 = centre
  bool Shadow = false;
  int ShadowWidth = 7;
  bool ForceDpi = false;
  double Dpi = 72;
  // "Réglage": values and channel indices (0 all, 1..6 R G B C M Y)
  int Brightness = 0, BrightnessChannel = 0;
  int Contrast = 0, ContrastChannel = 0;
  int Saturation = 0, SaturationChannel = 0;
  int Gamma10 = 10, GammaChannel = 0;  // gamma x 10
  // "Filtre"
  bool Soften = false, InnerBlur = false, Blur = false, SharperEdges = false, Sharpen = false, Relief = false,
       Negative = false, Noise = false, ScanLines = false, AutoLevels = false, AutoContrast = false,
       Sepia = false;
  bool ColorFilter = false;
  TColor FilterColor = 0x000080;  // maroon
  int FilterOpacity = 30;
  bool FilterInvert = false;
  // "Transformation"
  bool Rotation = false;
  int RotationKind = 0;  // 0 clockwise, 1 counter-clockwise, 2 half turn
  bool Flip = false;
  int FlipKind = 0;      // 0 upside down, 1 mirror
  // The program's settings the run follows.
  bool ExifRotation = true;
  bool PreserveExif = true;
  bool PreserveFileDate = false;
  // The steps that draw random numbers ("Ajouter du bruit", the drop
  // shadow's grain) seed the program's generator from the clock for each
  // picture, as they do everywhere; false draws on from the generator's
  // current seed (runs that must repeat).
  bool RandomFromClock = true;
};

// ".jpg", ".bmp", ".gif", ".tga", ".png", ".tif" by export format.
std::string BatchExportExtension(int Format);
// The output name of the file at Index (from 1) of the run.
std::string BatchOutputName(const TBatchOptions& Options, const std::string& FileName, int Index);

// The two automatic corrections (the middle half of the picture is sampled).
void BatchAutoLevels(TBitmap& Bitmap);
void BatchAutoContrast(TBitmap& Bitmap);

// What the run needs around it. The defaults run without any window.
class TBatchHost {
 public:
  virtual ~TBatchHost() = default;
  // The first file is read: the working document is opened on it and the
  // bitmap the next steps work on is returned (Loaded itself by default).
  virtual TBitmap* OpenWorkDocument(TBitmap& Loaded, const std::string& /*Source*/) { return &Loaded; }
  // The working document shows the file Path (a new source, then the output).
  virtual void SetDocumentFile(const std::string&) {}
  // The bitmap changed size or content: the view follows.
  virtual void ResetDocument() {}
  virtual void Repaint() {}
  virtual void SetCaption(const std::string&) {}
  virtual void RestoreCaption() {}
  // Lets windows repaint and keys arrive.
  virtual void ProcessEvents() {}
  // The cancel request a key left.
  virtual bool CancelPending() { return false; }
  virtual void ClearCancel() {}
  // "Voulez-vous annuler le traitement par lots ?"; true = Yes.
  virtual bool ConfirmCancel() { return true; }
  // The report memo.
  virtual void AddReportLine(const std::string&) {}
};

class TBatchPipeline;
struct TBatchSaveJob;

class TBatchRun {
 public:
  // Pipelined: while the steps of one file run here, the next sources are
  // read on a worker and the previous file is saved on another; results are
  // committed here in file order, so the files written and the report are
  // those of the Sequential run, which does everything on this thread.
  enum class TMode { Pipelined, Sequential };
  TBatchRun(const TBatchOptions& Options, TBatchHost& Host, TMode Mode = TMode::Pipelined);
  ~TBatchRun();
  // The whole run over Files (names inside the source folder): true when
  // every file was attempted.
  bool Run(const std::vector<std::string>& Files);
  // One file: 0 done, 1 failed (go on), -1 stop the run.
  int ProcessFile(const std::string& FileName, int Index);
  bool CancelRequested();
  const std::vector<std::string>& Errors() const { return errors_; }
  // The files read only in part (by index in the run), with the reader's
  // reason: processed from what was read, reported under the errors.
  const std::map<int, std::string>& Incomplete() const { return incomplete_; }
  // No file failed and none was read only in part.
  bool Clean() const { return errors_.empty() && incomplete_.empty(); }
  // The bitmap the working document shows (null before the first file).
  TBitmap* WorkBitmap() const { return work_; }

 private:
  void Steps(const std::string& Source, int Index, std::string& Output, int& Result);
  // Waits for the save in flight and commits its result: the report line,
  // or the error (the working document goes back to the source's name when
  // it still shows that file). -1 when that was the tenth failure.
  int CommitPendingSave();
  const TBatchOptions& o_;
  TBatchHost& host_;
  TMode mode_;
  std::unique_ptr<TBatchPipeline> pipe_;  // during a pipelined run
  std::vector<std::string> names_;        // the run's file names
  int pendingIndex_ = -1;                 // the file whose save is in flight
  int shownIndex_ = -1;                   // the file the working document shows
  std::unique_ptr<TBitmap> own_;  // the bitmap before a working document exists
  TBitmap* work_ = nullptr;
  bool documentCreated_ = false;
  bool confirmed_ = false;
  std::vector<std::string> errors_;
  std::map<int, std::string> incomplete_;
  // The working document's facts.
  int orientation_ = 0;
  double dpi_ = 0;
  std::string comment_;
  std::string documentFile_;
};

// The report texts (from the program's text table).
std::string BatchProcessedHeading();
std::string BatchFailedHeading();
std::string BatchDoneText();
std::string BatchStoppedText();
std::string BatchDoneWithErrorsText();
// The report's last line: Attempted, every file was attempted; Clean, none
// failed and none was read only in part.
std::string BatchEndText(bool Attempted, bool Clean);
std::string BatchCancelQuestion();
constexpr const char* BatchTitle = "Brindlewick 7";
