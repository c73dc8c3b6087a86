// The batch run's workers: the next sources read ahead on one thread, and
// one file's save written on another while the next file's steps run on the
// interface thread. The run commits every result itself, in file order; the
// workers never touch a window, the report or the program's progress.
//
// The open and save dispatcher keeps its options in one program-wide block.
// The reader reads through ReadImageFileQuietly, which sets none of them,
// so a read and a save run at once; two reads never do (the readers note
// the file's size in the block), nor a save and an open of the interface
// thread (both set the block): the reader holds ReadLock(), the saver
// SaveLock(), an open on the interface thread both.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/graphics/Bitmap.h"

// One source as the interface thread would have read it: the pixels, 24
// bits and turned by the EXIF orientation, and the facts the working
// document takes from the file.
struct TBatchSource {
  TBitmap Bitmap;
  int Orientation = 0;
  double Dpi = 0;
  std::string Comment;
  bool Loaded = false;     // false: unreadable (the interface thread tries again at its turn)
  std::string Warning;     // the reader kept only part of a cut or damaged file: why
  bool FactsRead = false;  // Dpi and Comment were read
};

// One file's save: the picture after its steps and the options the save
// takes from the working document.
struct TBatchSaveJob {
  int Index = 0;             // in the run, from 0
  std::string Name;          // the name in the file list (the report line)
  std::string Source;        // the source's path
  std::string Target;        // the output's path
  std::string OutputName;    // the output's name (the error list)
  TBitmap Bitmap;
  int Colours = 0;           // > 0: reduced to an indexed picture first
  int TurnBack = 0;          // EXIF orientation to undo before the save; 0 none
  bool KeepExif = false;
  std::string Comment;
  double Dpi = 0;
  bool KeepDate = false;
  bool Saved = false;        // the result
};

// Reads Source as the run's first steps do (read, 24 bits, EXIF turn when
// ExifRotation), then the facts, without any message; the read holds
// ReadLock. Never raises.
void ReadBatchSource(const std::string& Source, bool ExifRotation, std::mutex& ReadLock, TBatchSource& Out);
// Turns back, reduces and saves Job as the run's last steps do, holding
// SaveLock around the save. Sets Job.Saved; never raises.
void SaveBatchJob(TBatchSaveJob& Job, std::mutex& SaveLock);

class TBatchPipeline {
 public:
  // Sources: the run's source paths in order. WaitFor[i]: the last earlier
  // file whose output is source i (-1 none); source i is read only once that
  // file's result is committed. At most two sources are read ahead of the
  // file the interface thread works on, and fewer when they are large.
  TBatchPipeline(std::vector<std::string> Sources, std::vector<int> WaitFor, bool ExifRotation);
  // Drops what was read ahead and waits for both workers.
  ~TBatchPipeline();
  TBatchPipeline(const TBatchPipeline&) = delete;
  TBatchPipeline& operator=(const TBatchPipeline&) = delete;

  std::mutex& ReadLock() { return readLock_; }
  std::mutex& SaveLock() { return saveLock_; }
  int WaitFor(int Index) const { return waitFor_[static_cast<size_t>(Index)]; }

  // The source of file Index as read ahead (waits for it). Index counts up
  // by one from 0; the file's WaitFor must be committed first.
  TBatchSource Take(int Index);
  // Files 0..Count-1 have their results: their outputs are written.
  void SetCommitted(int Count);
  // Stops reading ahead; what was read is dropped.
  void StopReading();

  // Starts the save of Job; no other save may be in flight.
  void Submit(TBatchSaveJob Job);
  bool SavePending() const { return saving_; }
  // Waits for the save in flight and answers it (with Saved set).
  TBatchSaveJob WaitSave();

 private:
  void ReadLoop();
  void ReadAhead();

  const std::vector<std::string> sources_;
  const std::vector<int> waitFor_;
  const bool exifRotation_;
  std::mutex readLock_, saveLock_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<TBatchSource> ready_;  // sources read, from file taken_ on
  int taken_ = 0;                   // files handed to the interface thread
  int committed_ = 0;
  uint64_t readyBytes_ = 0;
  bool stop_ = false;
  std::thread reader_;

  bool saving_ = false;
  TBatchSaveJob job_;
  std::thread saver_;
};
