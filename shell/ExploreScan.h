// The image browser's folder scan off the interface thread: one thread walks
// the folder (masks in order, then sub-folders), a few workers decode the
// files found into thumbnails, and the finished thumbnails come back to the
// interface thread strictly in the order the walk found them, so the list
// fills exactly as a file-by-file scan would fill it.
#pragma once

#include <QDateTime>
#include <QImage>
#include <QPointer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class QObject;

// One decoded file.
struct TThumbnailResult {
  std::string FileName;
  bool Loaded = false;   // false: the file is skipped without a word
  QImage Thumbnail;      // 64 x 64, state marks drawn
  int Width = 0;         // the picture's own size
  int Height = 0;
  bool HasMetadata = false;
  bool HasComment = false;
  QDateTime FileDate;
};

class TExploreScan {
 public:
  // Decodes one file on a worker; must not raise and touches no program-wide
  // state of the interface thread.
  using TDecode = std::function<TThumbnailResult(const std::string& FileName)>;
  // On the interface thread, in scan order, for each loaded file: answers
  // whether the scan goes on.
  using TAdd = std::function<bool(TThumbnailResult&)>;
  // On the interface thread once the scan is over (also after Stop).
  using TDone = std::function<void()>;
  // On the interface thread after each run of additions, before the scan
  // gives the event loop its turn (and before Done): the list takes the
  // run in one go.
  using TFlush = std::function<void()>;

  TExploreScan(int Workers, TDecode Decode);
  ~TExploreScan();
  TExploreScan(const TExploreScan&) = delete;
  TExploreScan& operator=(const TExploreScan&) = delete;

  // Starts a scan of Folder; Receiver is the interface-thread object the
  // results are handed to (a scan running is stopped first).
  void Start(QObject* Receiver, const std::string& Folder, const std::string& Masks, bool Recurse, TAdd Add,
             TDone Done, TFlush Flush = nullptr);
  // Cancels the pending work and waits for the threads; the results not yet
  // added are dropped and Done runs at once.
  void Stop();
  bool Running() const { return running_; }
  int Workers() const { return workers_; }

  // The interface thread hands results over in runs: a run ends when this
  // long has gone by, or after RunLimit results when that is set, and the
  // rest waits for the event loop's next turn. However fast the workers
  // are, the window then never waits longer than about a frame.
  std::chrono::microseconds RunBudget{6000};
  int RunLimit = 0;

  // On the interface thread when a scan thread failed (no memory, a folder
  // that could not be walked): the scan has ended with what it had, and
  // this gets the reason.
  std::function<void(const std::string& Message)> OnFailure;

 private:
  void Walk(uint64_t Generation, std::string Folder, std::string Masks, bool Recurse);
  void WalkFolder(const std::string& Folder, const std::string& Masks, bool Recurse);
  void Work(uint64_t Generation);
  void WorkJobs(uint64_t Generation);
  // Keeps the exception being handled as the scan's failure.
  void Fail() noexcept;
  void Post(uint64_t Generation);
  void PostTurn(QObject* Receiver, uint64_t Generation);
  void Pump(uint64_t Generation);
  void JoinAll();
  void Finish();
  void FlushRun();
  void EndTurn(uint64_t Generation);

  const int workers_;
  TDecode decode_;
  TAdd add_;
  TDone done_;
  TFlush flush_;
  QPointer<QObject> receiver_;
  bool running_ = false;
  bool unflushed_ = false;  // additions the list has not taken yet

  std::mutex mutex_;
  std::condition_variable wake_;   // workers: a job or the end
  std::condition_variable room_;   // the walk: room in the queue
  std::deque<std::pair<uint64_t, std::string>> jobs_;
  std::map<uint64_t, TThumbnailResult> done_results_;
  uint64_t found_ = 0;     // names found by the walk
  uint64_t next_ = 0;      // the next result to add, in scan order
  bool walkDone_ = false;
  std::atomic<bool> stop_{false};
  // A turn of the interface thread is asked for or running: the workers
  // post one, not one per result.
  std::atomic<bool> posted_{false};
  std::atomic<uint64_t> generation_{0};
  // The first failure of a scan thread, under mutex_; failed_ tells the
  // interface thread without the lock.
  std::exception_ptr failure_;
  std::atomic<bool> failed_{false};
  std::thread walker_;
  std::vector<std::thread> pool_;
  std::shared_ptr<char> alive_ = std::make_shared<char>();
};

// The number of decoding workers the browser uses on this machine.
int ExploreWorkerCount();
// On a decoding worker: the scan it works for is being stopped (its
// result would be dropped). False on any other thread.
bool ExploreScanStopping();
