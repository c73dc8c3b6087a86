#include "localisation/LibraryReader.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/core/Texts.h"

namespace {

using TTextExport = char* (*)(char* Dest, std::int32_t MaxLen);

constexpr char Magic[4] = {'B', 'R', 'W', 'L'};
constexpr char EndMagic[4] = {'E', 'N', 'D', '!'};
// Every export's buffer once, with room to spare: a reply beyond this is not one.
constexpr size_t MaxReplySize = 4u << 20;
constexpr unsigned char GuardByte = 0xA5;

// The export's buffer: MaxLen + 1 characters at the start of a mapping, the
// rest of that page and the next filled with a known byte (a write there is
// an overrun, seen after the call), then a page that faults on any access.
class TGuardedBuffer {
 public:
  TGuardedBuffer() {
    page_ = size_t(sysconf(_SC_PAGESIZE));
    while (page_ < size_t(LibraryTextMaxLen) + 1) page_ *= 2;
    void* p = mmap(nullptr, page_ * 3, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return;
    base_ = static_cast<char*>(p);
    mprotect(base_ + page_ * 2, page_, PROT_NONE);
    std::memset(base_ + BufferSize, GuardByte, GuardSize());
    pattern_.assign(GuardSize(), char(GuardByte));
  }
  ~TGuardedBuffer() {
    if (base_) munmap(base_, page_ * 3);
  }
  TGuardedBuffer(const TGuardedBuffer&) = delete;
  TGuardedBuffer& operator=(const TGuardedBuffer&) = delete;

  bool Usable() const { return base_ != nullptr; }
  char* Data() { return base_; }
  void Clear() { std::memset(base_, 0, BufferSize); }
  // After every call: a compare of a few kilobytes, so it stays cheap.
  bool GuardWhole() const { return std::memcmp(base_ + BufferSize, pattern_.data(), GuardSize()) == 0; }

  static constexpr size_t BufferSize = size_t(LibraryTextMaxLen) + 1;

 private:
  size_t GuardSize() const { return page_ * 2 - BufferSize; }
  size_t page_ = 0;
  char* base_ = nullptr;
  std::string pattern_;
};

// Calls one export; false when it wrote past its buffer.
bool CallExport(TTextExport Fn, std::uint16_t Key, TGuardedBuffer& Buffer, TLibraryAnswers& Out) {
  Buffer.Clear();
  char* dest = Buffer.Data();
  const char* result = Fn(dest, LibraryTextMaxLen);
  if (!Buffer.GuardWhole()) return false;
  TExportAnswer a;
  a.Key = Key;
  a.ReturnedDest = result == dest;
  const void* zero = std::memchr(dest, 0, TGuardedBuffer::BufferSize);
  a.Terminated = zero != nullptr;
  if (zero) a.Text.assign(dest, size_t(static_cast<const char*>(zero) - dest));
  Out.Answers.push_back(std::move(a));
  return true;
}

// The child's work: what the loader once did in its own process.
TLibraryAnswers ReadInThisProcess(const std::string& FileName) {
  TLibraryAnswers out;
  TGuardedBuffer buffer;
  if (!buffer.Usable()) return out;
  void* handle = dlopen(FileName.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    out.Outcome = TReaderOutcome::NotLoadable;
    return out;
  }
  out.Outcome = TReaderOutcome::Answered;
  const auto table = TextKeyTable();
  std::uint16_t version = 0;
  while (version < table.size() && table[version].Use != TTextUse::Version) ++version;
  const auto find = [handle](const char* Name) { return reinterpret_cast<TTextExport>(dlsym(handle, Name)); };
  const TTextExport compatibility = find("GetCompatibility");
  if (!compatibility) return out;
  if (!CallExport(compatibility, version, buffer, out)) {
    out.Outcome = TReaderOutcome::Overrun;
    return out;
  }
  if (NeedsSecondVersionCall(out.Answers[0]) && !CallExport(compatibility, version, buffer, out)) {
    out.Outcome = TReaderOutcome::Overrun;
    return out;
  }
  // A library of another format may mean other exports: none is called.
  if (!IsAcceptedLibraryVersion(out.Answers[0], out.Answers.size() > 1 ? &out.Answers[1] : nullptr)) return out;
  for (std::uint16_t key = 0; key < table.size(); ++key) {
    if (!table[key].ReadByProgram()) continue;
    const TTextExport fn = find(table[key].Name);
    if (!fn) continue;
    if (!CallExport(fn, key, buffer, out)) {
      out.Outcome = TReaderOutcome::Overrun;
      return out;
    }
  }
  // The library stays loaded: the child ends without running its destructors.
  return out;
}

bool WriteAll(int Fd, const std::string& Data) {
  size_t done = 0;
  while (done < Data.size()) {
    const ssize_t n = write(Fd, Data.data() + done, Data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

[[noreturn]] void RunChild(const std::string& FileName, int Fd) {
  // Whatever the program installed for faults is not the child's business:
  // a fault ends it, and its parent sees the signal.
  for (int s : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGPIPE, SIGTERM, SIGALRM, SIGCHLD, SIGINT, SIGHUP})
    signal(s, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  setpgid(0, 0);
  // The program's windows, sockets and files stay out of the library's reach.
  if (Fd > 3) close_range(3, unsigned(Fd) - 1, 0);
  close_range(unsigned(Fd) + 1, ~0u, 0);
  const TLibraryAnswers answers = ReadInThisProcess(FileName);
  _exit(WriteAll(Fd, EncodeLibraryAnswers(answers)) ? 0 : 1);
}

std::int64_t NowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return std::int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

void PauseBriefly() {
  timespec t{0, 200000L};
  nanosleep(&t, nullptr);
}

template <typename T>
void Put(std::string& Out, T Value) {
  Out.append(reinterpret_cast<const char*>(&Value), sizeof Value);
}

template <typename T>
bool Take(std::string_view& In, T& Value) {
  if (In.size() < sizeof Value) return false;
  std::memcpy(&Value, In.data(), sizeof Value);
  In.remove_prefix(sizeof Value);
  return true;
}

}  // namespace

bool NeedsSecondVersionCall(const TExportAnswer& First) {
  return !(First.ReturnedDest && First.Terminated && First.Text == "1.7");
}

bool IsAcceptedLibraryVersion(const TExportAnswer& First, const TExportAnswer* Second) {
  if (!NeedsSecondVersionCall(First)) return true;
  return Second && Second->ReturnedDest && Second->Terminated && Second->Text == "1.8";
}

std::string EncodeLibraryAnswers(const TLibraryAnswers& Answers) {
  std::string out(Magic, sizeof Magic);
  Put<std::uint8_t>(out, std::uint8_t(Answers.Outcome));
  Put<std::uint32_t>(out, std::uint32_t(Answers.Answers.size()));
  for (const TExportAnswer& a : Answers.Answers) {
    Put<std::uint16_t>(out, a.Key);
    Put<std::uint8_t>(out, std::uint8_t((a.ReturnedDest ? 1 : 0) | (a.Terminated ? 2 : 0)));
    Put<std::uint16_t>(out, std::uint16_t(a.Text.size()));
    out += a.Text;
  }
  out.append(EndMagic, sizeof EndMagic);
  return out;
}

bool DecodeLibraryAnswers(std::string_view Data, TLibraryAnswers& Out) {
  Out = {};
  if (Data.size() < sizeof Magic || std::memcmp(Data.data(), Magic, sizeof Magic) != 0) return false;
  Data.remove_prefix(sizeof Magic);
  std::uint8_t outcome = 0;
  std::uint32_t count = 0;
  if (!Take(Data, outcome) || !Take(Data, count)) return false;
  if (outcome != std::uint8_t(TReaderOutcome::Answered) && outcome != std::uint8_t(TReaderOutcome::NotLoadable) &&
      outcome != std::uint8_t(TReaderOutcome::Overrun))
    return false;
  // Each answer takes five bytes at least: a count beyond that is a lie.
  if (count > Data.size() / 5) return false;
  const size_t keys = TextKeyTable().size();
  TLibraryAnswers answers;
  answers.Outcome = TReaderOutcome(outcome);
  answers.Answers.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    TExportAnswer a;
    std::uint8_t flags = 0;
    std::uint16_t length = 0;
    if (!Take(Data, a.Key) || !Take(Data, flags) || !Take(Data, length)) return false;
    if (a.Key >= keys || (flags & ~3u) != 0 || length > LibraryTextMaxLen || Data.size() < length) return false;
    a.ReturnedDest = flags & 1;
    a.Terminated = flags & 2;
    if (!a.Terminated && length != 0) return false;
    a.Text.assign(Data.data(), length);
    Data.remove_prefix(length);
    answers.Answers.push_back(std::move(a));
  }
  if (Data.size() != sizeof EndMagic || std::memcmp(Data.data(), EndMagic, sizeof EndMagic) != 0) return false;
  Out = std::move(answers);
  return true;
}

TLibraryAnswers ReadLibraryOutOfProcess(const std::string& FileName, std::chrono::milliseconds Limit) {
  TLibraryAnswers result;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return result;
  // The table is built here, not first in the child.
  (void)TextKeyTable();
  const pid_t pid = fork();
  if (pid == 0) RunChild(FileName, fds[1]);
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    return result;
  }
  setpgid(pid, pid);

  const std::int64_t deadline = NowMs() + Limit.count();
  std::string reply;
  bool eof = false, exited = false, late = false, tooLong = false;
  int status = 0;
  char chunk[65536];
  while (!(eof && exited)) {
    const std::int64_t left = deadline - NowMs();
    if (left <= 0) {
      late = true;
      break;
    }
    if (!eof) {
      pollfd p{fds[0], POLLIN, 0};
      // Short steps: a child that is gone while something of its own still
      // holds the pipe open is seen all the same.
      const int ready = poll(&p, 1, int(left < 10 ? left : 10));
      if (ready > 0) {
        const ssize_t n = read(fds[0], chunk, sizeof chunk);
        if (n > 0) {
          reply.append(chunk, size_t(n));
          if (reply.size() > MaxReplySize) {
            tooLong = true;
            break;
          }
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
          eof = true;
        }
      }
    } else {
      PauseBriefly();
    }
    if (!exited) {
      const pid_t w = waitpid(pid, &status, WNOHANG);
      if (w == pid || (w < 0 && errno == ECHILD)) exited = true;
      // Gone, and nothing more waiting in the pipe: what came is all.
      if (exited && !eof) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 0) <= 0) eof = true;
      }
    }
  }
  close(fds[0]);
  // Whatever the child started goes with it.
  kill(-pid, SIGKILL);
  if (!exited) {
    kill(pid, SIGKILL);
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (late) {
    result.Outcome = TReaderOutcome::TimedOut;
  } else if (exited && WIFSIGNALED(status)) {
    result.Outcome = TReaderOutcome::Crashed;
  } else if (tooLong || !exited || !WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
             !DecodeLibraryAnswers(reply, result)) {
    result = {};
    result.Outcome = TReaderOutcome::ExitedWithoutAnswer;
  }
  return result;
}
