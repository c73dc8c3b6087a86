// The batch run's read-ahead and save workers (see BatchPipeline.h).
#include "shell/batch/BatchPipeline.h"

#include <utility>

#include "formats/BitmapConversions.h"
#include "formats/BmpOE2.h"
#include "formats/ExifUtils.h"
#include "formats/FileRoutines.h"
#include "pixel/GeometryOps.h"
#include "pixel/Progress.h"

namespace {

// Sources read ahead beyond the file at work, and the memory they may hold
// (one picture is always allowed, whatever its size).
constexpr int kReadAhead = 2;
constexpr uint64_t kReadAheadBytes = uint64_t(512) << 20;

uint64_t BitmapBytes(const TBitmap& b) {
  return static_cast<uint64_t>(b.Stride() < 0 ? -b.Stride() : b.Stride()) * static_cast<uint64_t>(b.Height());
}

// Work off the interface thread keeps the program's progress display out
// of it.
struct TQuietProgress {
  TFilterProgressState state;
  TFilterProgressThreadScope scope{state, nullptr};
  TQuietProgress() { state.Disabled = true; }
};

}  // namespace

void ReadBatchSource(const std::string& Source, bool ExifRotation, std::mutex& ReadLock, TBatchSource& Out) {
  Out = TBatchSource();
  try {
    {
      std::lock_guard lock(ReadLock);
      if (ReadImageFileQuietly(Source, Out.Bitmap) < 1) return;
      Out.Warning = LoadWarning();
    }
    Out.Bitmap.SetTransparent(false);
    Out.Bitmap.SetPixelFormat(TPixelFormat::pf24bit);
    if (CanHoldMetadata(Source) && ExifRotation) {
      Out.Orientation = ReadExifOrientation(Source);
      switch (Out.Orientation) {
        case 3: RotateBitmap180(Out.Bitmap); break;
        case 6: Rotate90(Out.Bitmap, true); break;
        case 8: Rotate90(Out.Bitmap, false); break;
        default: break;
      }
    }
    Out.Loaded = true;
  } catch (...) {
    Out = TBatchSource();
    return;
  }
  try {
    Out.Dpi = ReadImageDpi(Source);
    if (CanHoldMetadata(Source)) FileMetadataAndComment(Source, Out.Comment);
    else ReadImageComment(Source, Out.Comment);
    Out.FactsRead = true;
  } catch (...) {
    // The interface thread reads them again at the file's turn, where a
    // failure counts as the file's.
    Out.Comment.clear();
    Out.FactsRead = false;
  }
}

void SaveBatchJob(TBatchSaveJob& Job, std::mutex& SaveLock) {
  Job.Saved = false;
  try {
    switch (Job.TurnBack) {
      case 3: RotateBitmap180(Job.Bitmap); break;
      case 6: Rotate90(Job.Bitmap, false); break;
      case 8: Rotate90(Job.Bitmap, true); break;
      default: break;
    }
    if (Job.Colours > 0) ReduceBitmapToColorCount(&Job.Bitmap, Job.Colours, false, false);
    std::lock_guard lock(SaveLock);
    OptionsOE.Silent = true;
    OptionsOE.KeepExif = Job.KeepExif;
    OptionsOE.NewExif = true;
    OptionsOE.SourceFile = Job.Source;
    OptionsOE.Comment = Job.Comment;
    OptionsOE.GifInterlace = false;
    OptionsOE.GifPalette = true;
    OptionsOE.TargaRle = true;
    OptionsOE.Dpi = Job.Dpi;
    OptionsOE.KeepDate = Job.KeepDate;
    std::string target = Job.Target;
    Job.Saved = SaveImageFile(target, Job.Bitmap, "") > 0;
  } catch (...) {
    Job.Saved = false;
  }
}

TBatchPipeline::TBatchPipeline(std::vector<std::string> Sources, std::vector<int> WaitFor, bool ExifRotation)
    : sources_(std::move(Sources)), waitFor_(std::move(WaitFor)), exifRotation_(ExifRotation) {
  reader_ = std::thread([this] { ReadLoop(); });
}

TBatchPipeline::~TBatchPipeline() {
  StopReading();
  if (reader_.joinable()) reader_.join();
  if (saver_.joinable()) saver_.join();
}

void TBatchPipeline::ReadLoop() {
  // Nothing may leave the reader: when it fails (no memory to keep a
  // source), it stops reading ahead and the interface thread reads each
  // remaining file at its turn, where a failure counts as the file's.
  try {
    ReadAhead();
  } catch (...) {
    std::lock_guard lock(mutex_);
    stop_ = true;
    changed_.notify_all();
  }
}

void TBatchPipeline::ReadAhead() {
  TQuietProgress quiet;
  const int total = static_cast<int>(sources_.size());
  for (int next = 0; next < total; ++next) {
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] {
        if (stop_) return true;
        if (next >= taken_ + kReadAhead) return false;
        if (next > taken_ && readyBytes_ >= kReadAheadBytes) return false;
        return waitFor_[static_cast<size_t>(next)] < committed_;
      });
      if (stop_) return;
    }
    TBatchSource source;
    ReadBatchSource(sources_[static_cast<size_t>(next)], exifRotation_, readLock_, source);
    std::lock_guard lock(mutex_);
    if (stop_) return;
    readyBytes_ += BitmapBytes(source.Bitmap);
    ready_.push_back(std::move(source));
    changed_.notify_all();
  }
}

TBatchSource TBatchPipeline::Take(int Index) {
  std::unique_lock lock(mutex_);
  // Files are taken in order: the first ready one is Index's.
  (void)Index;
  changed_.wait(lock, [&] { return !ready_.empty() || stop_; });
  if (ready_.empty()) return TBatchSource();
  TBatchSource source = std::move(ready_.front());
  ready_.pop_front();
  readyBytes_ -= BitmapBytes(source.Bitmap);
  ++taken_;
  changed_.notify_all();
  return source;
}

void TBatchPipeline::SetCommitted(int Count) {
  std::lock_guard lock(mutex_);
  if (Count <= committed_) return;
  committed_ = Count;
  changed_.notify_all();
}

void TBatchPipeline::StopReading() {
  std::lock_guard lock(mutex_);
  stop_ = true;
  ready_.clear();
  readyBytes_ = 0;
  changed_.notify_all();
}

void TBatchPipeline::Submit(TBatchSaveJob Job) {
  if (saver_.joinable()) saver_.join();
  job_ = std::move(Job);
  saver_ = std::thread([this] {
    try {
      TQuietProgress quiet;
      SaveBatchJob(job_, saveLock_);
    } catch (...) {
      job_.Saved = false;  // the run reports the file as not saved
    }
  });
  saving_ = true;  // not before: a thread that could not start saves nothing
}

TBatchSaveJob TBatchPipeline::WaitSave() {
  if (saver_.joinable()) saver_.join();
  saving_ = false;
  return std::move(job_);
}
