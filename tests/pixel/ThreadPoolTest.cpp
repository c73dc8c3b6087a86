#include "pixel/ThreadPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include <dirent.h>
#include <sched.h>

namespace {

// The threads of this process, as the kernel counts them.
int ProcessThreads() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/task")) {
    while (const dirent* e = readdir(d))
      if (e->d_name[0] != '.') ++n;
    closedir(d);
  }
  return n;
}

using TBand = std::pair<int, int>;

// Records every band; answers them sorted.
class TBandLog {
 public:
  void Add(int b, int e) {
    std::lock_guard lock(mutex_);
    bands_.emplace_back(b, e);
  }
  std::vector<TBand> Sorted() {
    std::lock_guard lock(mutex_);
    std::vector<TBand> out = bands_;
    std::sort(out.begin(), out.end());
    return out;
  }

 private:
  std::mutex mutex_;
  std::vector<TBand> bands_;
};

// Bands are contiguous, cover the range once, and are not too small.
void ExpectPartition(const std::vector<TBand>& bands, int y0, int y1, int minRows) {
  ASSERT_FALSE(bands.empty());
  EXPECT_EQ(bands.front().first, y0);
  EXPECT_EQ(bands.back().second, y1);
  for (size_t i = 0; i < bands.size(); ++i) {
    if (i > 0) {
      EXPECT_EQ(bands[i].first, bands[i - 1].second);
    }
    if (bands.size() > 1) {
      EXPECT_GE(bands[i].second - bands[i].first, minRows);
    }
  }
}

TEST(ThreadPool, BandsPartitionTheRows) {
  struct TCase {
    int Threads, Y0, Y1, MinRows, Bands;
  };
  const TCase cases[] = {
      {4, 0, 4000, 16, 32},    // eight per thread
      {4, -7, 93, 10, 10},     // limited by the band size
      {3, 5, 24, 10, 1},       // fewer than two bands: inline
      {8, 0, 1, 1, 1},
      {1, 0, 100, 4, 8},       // one thread: bands in turn
      {2, 0, 50, 0, 16},       // a band size below 1 counts as 1
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Threads << " threads, " << c.Y0 << ".." << c.Y1);
    TThreadPool pool(c.Threads);
    EXPECT_EQ(pool.BandCount(c.Y0, c.Y1, c.MinRows), c.Bands);
    TBandLog log;
    pool.ParallelRows(c.Y0, c.Y1, c.MinRows, [&](int b, int e) { log.Add(b, e); });
    const std::vector<TBand> bands = log.Sorted();
    EXPECT_EQ(static_cast<int>(bands.size()), c.Bands);
    ExpectPartition(bands, c.Y0, c.Y1, std::max(c.MinRows, 1));
  }
}

TEST(ThreadPool, EmptyRangeCallsNothing) {
  TThreadPool pool(4);
  int calls = 0;
  pool.ParallelRows(5, 5, 1, [&](int, int) { ++calls; });
  pool.ParallelRows(9, 2, 1, [&](int, int) { ++calls; });
  EXPECT_EQ(calls, 0);
}

TEST(ThreadPool, SmallRangesAndNestedCallsRunInline) {
  TThreadPool pool(4);
  const auto caller = std::this_thread::get_id();
  std::thread::id ran;
  pool.ParallelRows(0, 10, 8, [&](int b, int e) {
    ran = std::this_thread::get_id();
    EXPECT_EQ(b, 0);
    EXPECT_EQ(e, 10);
  });
  EXPECT_EQ(ran, caller);

  // Every band starts a ParallelRows of its own; each must run whole on the
  // band's thread instead of waiting for busy workers.
  std::atomic<int> rows{0}, foreign{0};
  pool.ParallelRows(0, 64, 1, [&](int, int) {
    const auto band = std::this_thread::get_id();
    EXPECT_TRUE(TThreadPool::InParallelRegion());
    pool.ParallelRows(0, 100, 1, [&](int b, int e) {
      rows += e - b;
      if (std::this_thread::get_id() != band) ++foreign;
    });
  });
  EXPECT_EQ(rows, pool.BandCount(0, 64, 1) * 100);
  EXPECT_EQ(foreign, 0);
  EXPECT_FALSE(TThreadPool::InParallelRegion());
}

TEST(ThreadPool, ExceptionsArriveAfterEveryBandHasEnded) {
  for (int threads : {1, 4}) {
    TThreadPool pool(threads);
    std::atomic<int> active{0}, ran{0};
    try {
      pool.ParallelRows(0, 400, 10, [&](int b, int) {
        ++active;
        ++ran;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        --active;
        if (b == 0) throw std::runtime_error("band failed");
      });
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "band failed");
      EXPECT_EQ(active, 0);
    }
    if (threads == 1) {
      EXPECT_EQ(ran, 1);  // later bands are skipped
    }
    // The pool still works.
    std::atomic<int> rows{0};
    pool.ParallelRows(0, 400, 10, [&](int b, int e) { rows += e - b; });
    EXPECT_EQ(rows, 400);
  }
}

TEST(ThreadPool, ProgressIsReportedOnTheCallingThread) {
  for (int threads : {1, 3, 8}) {
    SCOPED_TRACE(threads);
    TThreadPool pool(threads);
    const auto caller = std::this_thread::get_id();
    std::atomic<int> rows{0};
    std::vector<int> reports;
    bool elsewhere = false;
    const bool done = pool.ParallelRows(
        0, 1000, 10,
        [&](int b, int e) {
          std::this_thread::sleep_for(std::chrono::microseconds(200));
          rows += e - b;
        },
        [&](int rowsDone) {
          elsewhere |= std::this_thread::get_id() != caller;
          reports.push_back(rowsDone);
          return true;
        });
    EXPECT_TRUE(done);
    EXPECT_EQ(rows, 1000);
    EXPECT_FALSE(elsewhere);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.front(), 0);
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    EXPECT_LE(reports.back(), 1000);
    if (threads == 1) {
      EXPECT_EQ(reports.size(), 8u);  // one before each band
    }
  }
}

TEST(ThreadPool, ProgressCanStopTheBands) {
  for (int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    TThreadPool pool(threads);
    std::atomic<int> rows{0};
    // Refused at once: no band runs.
    EXPECT_FALSE(pool.ParallelRows(
        0, 1000, 10, [&](int b, int e) { rows += e - b; }, [](int) { return false; }));
    EXPECT_EQ(rows, 0);
    // Refused at the second report: later bands are skipped. Bands on
    // workers wait for the refusal, so only the bands already taken run.
    const auto caller = std::this_thread::get_id();
    std::atomic<bool> refused{false};
    int reportsSeen = 0;
    EXPECT_FALSE(pool.ParallelRows(
        0, 1000, 10,
        [&](int b, int e) {
          if (std::this_thread::get_id() != caller) {
            while (!refused) std::this_thread::yield();
            // Slow enough that the refusal reaches the pool long before
            // the remaining bands could all run.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
          rows += e - b;
        },
        [&](int) {
          if (++reportsSeen < 2) return true;
          refused = true;
          return false;
        }));
    EXPECT_LT(rows, 1000);
    EXPECT_EQ(reportsSeen, 2);
    // Inline runs ask once before their one call.
    EXPECT_FALSE(pool.ParallelRows(0, 5, 10, [&](int, int) { ADD_FAILURE(); },
                                   [](int) { return false; }));
  }
}

TEST(ThreadPool, AThrowingProgressWaitsForTheBands) {
  TThreadPool pool(4);
  const auto caller = std::this_thread::get_id();
  std::atomic<bool> released{false};
  std::atomic<int> active{0};
  EXPECT_THROW(pool.ParallelRows(
                   0, 800, 10,
                   [&](int, int) {
                     ++active;
                     while (std::this_thread::get_id() != caller && !released)
                       std::this_thread::yield();
                     --active;
                   },
                   [&](int rowsDone) -> bool {
                     if (rowsDone == 0) return true;
                     released = true;
                     throw std::logic_error("display failed");
                   }),
               std::logic_error);
  EXPECT_EQ(active, 0);
}

TEST(ThreadPool, CallersOnSeveralThreadsShareThePool) {
  TThreadPool pool(4);
  std::atomic<int> rows{0};
  std::vector<std::thread> callers;
  for (int i = 0; i < 4; ++i)
    callers.emplace_back([&] {
      for (int k = 0; k < 20; ++k)
        pool.ParallelRows(0, 300, 3, [&](int b, int e) { rows += e - b; });
    });
  for (std::thread& t : callers) t.join();
  EXPECT_EQ(rows, 4 * 20 * 300);
}

TEST(ThreadPool, SharedPool) {
  // One thread for every core this process may run on: none left idle,
  // none beyond the hardware's.
  const int n = TThreadPool::Shared().ThreadCount();
  EXPECT_EQ(n, TThreadPool::UsableCores());
  EXPECT_LE(n, int(std::max(std::thread::hardware_concurrency(), 1u)));
  EXPECT_EQ(&TThreadPool::Shared(), &TThreadPool::Shared());
  std::atomic<int> rows{0};
  ParallelRows(0, 4000, 16, [&](int b, int e) { rows += e - b; });
  EXPECT_EQ(rows, 4000);
}

// A job started while a long one is running gets the workers as soon as
// their current bands end, not once all the long job's bands are handed
// out: its bands run on more threads than its caller alone.
TEST(ThreadPool, ANewJobGetsTheWorkersBeforeALongOneEnds) {
  TThreadPool pool(3);
  std::atomic<bool> longStarted{false};
  std::thread longCaller([&] {
    pool.ParallelRows(0, 24, 1, [&](int, int) {
      longStarted = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(60));
    });
  });
  while (!longStarted) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::mutex mutex;
  std::vector<std::thread::id> ranOn;
  pool.ParallelRows(0, 4, 1, [&](int, int) {
    {
      std::lock_guard lock(mutex);
      ranOn.push_back(std::this_thread::get_id());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  });
  longCaller.join();
  std::sort(ranOn.begin(), ranOn.end());
  ASSERT_EQ(ranOn.size(), size_t(4));
  EXPECT_GT(std::unique(ranOn.begin(), ranOn.end()) - ranOn.begin(), 1);
}

// A thread confined to 1, 2 or 3 of the cores sees that many, and a pool
// sized by it starts that many threads in all (the caller counted in).
TEST(ThreadPool, UsableCoresFollowTheAffinityMask) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  std::vector<int> cpus;
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &allowed)) cpus.push_back(c);
  EXPECT_EQ(TThreadPool::UsableCores(), std::min<int>(int(cpus.size()), int(std::thread::hardware_concurrency())));
  for (size_t k = 1; k <= std::min<size_t>(3, cpus.size()); ++k) {
    SCOPED_TRACE(k);
    int seen = 0, added = -1;
    std::thread confined([&] {
      cpu_set_t few;
      CPU_ZERO(&few);
      for (size_t i = 0; i < k; ++i) CPU_SET(cpus[i], &few);
      if (sched_setaffinity(0, sizeof few, &few) != 0) return;
      seen = TThreadPool::UsableCores();
      const int before = ProcessThreads();
      TThreadPool pool(seen);
      added = ProcessThreads() - before;
    });
    confined.join();
    EXPECT_EQ(seen, int(k));
    EXPECT_EQ(added, int(k) - 1);
  }
}

}  // namespace
