// The image browser's scan: the walk, the decoding workers and the reorder
// buffer that hands results to the interface thread in scan order.
#include "shell/ExploreScan.h"

#include <QMetaObject>
#include <QObject>
#include <algorithm>

#include "platform/core/FailureText.h"
#include "shell/FileSearch.h"

namespace {
// How far the walk may run ahead of the list: enough to keep every worker
// busy, little enough that a stop throws away little work.
constexpr uint64_t kLead = 64;
// The stop flag of the scan a worker thread decodes for.
thread_local const std::atomic<bool>* tStop = nullptr;
}  // namespace

bool ExploreScanStopping() { return tStop && tStop->load(); }

int ExploreWorkerCount() {
  const unsigned n = std::thread::hardware_concurrency();
  return int(std::clamp(n == 0 ? 2u : n - 1, 1u, 4u));
}

TExploreScan::TExploreScan(int Workers, TDecode Decode) : workers_(std::max(1, Workers)), decode_(std::move(Decode)) {}

TExploreScan::~TExploreScan() {
  stop_ = true;
  ++generation_;
  JoinAll();
}

void TExploreScan::Start(QObject* Receiver, const std::string& Folder, const std::string& Masks, bool Recurse,
                         TAdd Add, TDone Done, TFlush Flush) {
  if (running_) Stop();
  JoinAll();
  receiver_ = Receiver;
  add_ = std::move(Add);
  done_ = std::move(Done);
  flush_ = std::move(Flush);
  unflushed_ = false;
  posted_ = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    jobs_.clear();
    done_results_.clear();
    found_ = next_ = 0;
    walkDone_ = false;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    failure_ = nullptr;
  }
  failed_ = false;
  stop_ = false;
  const uint64_t generation = ++generation_;
  running_ = true;
  walker_ = std::thread([this, generation, Folder, Masks, Recurse] { Walk(generation, Folder, Masks, Recurse); });
  for (int i = 0; i < workers_; ++i) pool_.emplace_back([this, generation] { Work(generation); });
}

void TExploreScan::Fail() noexcept {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!failure_) failure_ = std::current_exception();
    walkDone_ = true;
  }
  failed_ = true;
  wake_.notify_all();
  room_.notify_all();
}

void TExploreScan::Walk(uint64_t Generation, std::string Folder, std::string Masks, bool Recurse) {
  // Nothing may leave a scan thread: a failure ends the scan with its reason.
  try {
    WalkFolder(Folder, Masks, Recurse);
  } catch (...) {
    Fail();
  }
  try {
    // The list may be waiting for nothing more than the walk's end.
    Post(Generation);
  } catch (...) {
  }
}

void TExploreScan::WalkFolder(const std::string& Folder, const std::string& Masks, bool Recurse) {
  SearchFilesUntil(
      Folder, Masks, Recurse,
      [this](const std::string& F, const std::string& Name) {
        std::unique_lock<std::mutex> lock(mutex_);
        room_.wait(lock, [this] { return stop_ || found_ - next_ < kLead; });
        if (stop_) return false;
        jobs_.emplace_back(found_++, F + Name);
        wake_.notify_one();
        return true;
      },
      stop_);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    walkDone_ = true;
  }
  wake_.notify_all();
}

void TExploreScan::Work(uint64_t Generation) {
  tStop = &stop_;
  try {
    WorkJobs(Generation);
  } catch (...) {
    Fail();
    try {
      Post(Generation);
    } catch (...) {
    }
  }
}

void TExploreScan::WorkJobs(uint64_t Generation) {
  for (;;) {
    std::pair<uint64_t, std::string> job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return stop_ || !jobs_.empty() || walkDone_; });
      if (stop_ || failed_ || jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    TThumbnailResult r;
    try {
      r = decode_(job.second);
    } catch (...) {
      r = TThumbnailResult();
    }
    r.FileName = job.second;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stop_) return;
      done_results_.emplace(job.first, std::move(r));
    }
    Post(Generation);
  }
}

void TExploreScan::Post(uint64_t Generation) {
  QObject* receiver = receiver_.data();
  if (!receiver || stop_) return;
  // Results that arrive while a turn is pending are taken by that turn.
  if (posted_.exchange(true)) return;
  PostTurn(receiver, Generation);
}

void TExploreScan::PostTurn(QObject* Receiver, uint64_t Generation) {
  // The turn may come after this scan object is gone.
  std::weak_ptr<char> alive = alive_;
  QMetaObject::invokeMethod(
      Receiver,
      [this, alive, Generation] {
        if (alive.lock()) Pump(Generation);
      },
      Qt::QueuedConnection);
}

void TExploreScan::Pump(uint64_t Generation) {
  if (Generation != generation_ || !running_) return;
  if (failed_) {
    // What came before the failure stays in the list; the rest never comes.
    std::exception_ptr failure;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      failure = failure_;
    }
    Finish();
    if (OnFailure) OnFailure(FailureText(failure));
    return;
  }
  const auto start = std::chrono::steady_clock::now();
  int handed = 0;
  for (;;) {
    TThumbnailResult r;
    bool finished = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto it = done_results_.find(next_);
      if (it == done_results_.end()) {
        finished = walkDone_ && next_ == found_;
        if (!finished) break;
      } else {
        r = std::move(it->second);
        done_results_.erase(it);
        ++next_;
      }
    }
    if (finished) {
      Finish();
      return;
    }
    room_.notify_one();
    if (r.Loaded && add_) {
      unflushed_ = true;
      if (!add_(r)) {
        Stop();
        return;
      }
    }
    // Add may have stopped or restarted the scan.
    if (Generation != generation_ || !running_) return;
    ++handed;
    if ((RunLimit > 0 && handed >= RunLimit) || std::chrono::steady_clock::now() - start >= RunBudget) {
      // The rest after the event loop's turn: painting, input, timers.
      EndTurn(Generation);
      return;
    }
  }
  EndTurn(Generation);
}

void TExploreScan::EndTurn(uint64_t Generation) {
  FlushRun();
  if (Generation != generation_ || !running_) return;
  // While a turn runs the workers post none: the next turn is posted here,
  // after whatever this one posted (the list's repaint among them), so two
  // runs never follow each other without the event loop between them.
  posted_ = false;
  bool ready;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ready = done_results_.count(next_) != 0 || (walkDone_ && next_ == found_) || failed_;
  }
  if (!ready || posted_.exchange(true)) return;
  if (QObject* receiver = receiver_.data()) PostTurn(receiver, Generation);
}

void TExploreScan::FlushRun() {
  if (!unflushed_) return;
  unflushed_ = false;
  if (flush_) flush_();
}

void TExploreScan::JoinAll() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
  }
  wake_.notify_all();
  room_.notify_all();
  if (walker_.joinable()) walker_.join();
  for (std::thread& t : pool_)
    if (t.joinable()) t.join();
  pool_.clear();
}

void TExploreScan::Stop() {
  if (!running_) return;
  stop_ = true;
  ++generation_;
  JoinAll();
  Finish();
}

void TExploreScan::Finish() {
  if (!running_) return;
  // What was added before the end reaches the list before Done.
  FlushRun();
  running_ = false;
  stop_ = true;
  JoinAll();
  TDone done = std::move(done_);
  done_ = nullptr;
  add_ = nullptr;
  flush_ = nullptr;
  if (done) done();
}
