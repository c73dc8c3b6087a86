// XDG base folders, the program folder, and the freedesktop home trash.
//
// Trashing: the entry name is reserved by creating info/<name>.trashinfo with
// O_EXCL (a name in use gets ".2", ".3", ... before its extension), then the
// file is renamed into files/<name>. A file on another file system cannot be
// renamed there: a regular file is then copied (mode and times kept, synced)
// and the original removed; anything else (a folder, a link, a device) is
// left in place and the answer is False. Every failure removes what was
// created in the trash.
#include "platform/core/Folders.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string_view>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

fs::path HomeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  std::vector<char> buffer(16384);
  passwd pw{};
  passwd* result = nullptr;
  if (::getpwuid_r(::getuid(), &pw, buffer.data(), buffer.size(), &result) == 0 && result && result->pw_dir)
    return result->pw_dir;
  return "/";
}

// The XDG rule: the variable when set to an absolute path, else the default
// below the home folder.
fs::path XdgFolder(const char* variable, const fs::path& fallback) {
  if (const char* value = std::getenv(variable); value && *value == '/') return value;
  return HomeFolder() / fallback;
}

std::mutex gProgramFolderMutex;
fs::path gProgramFolderOverride;

class TFd {
 public:
  explicit TFd(int fd) : fd_(fd) {}
  ~TFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int get() const { return fd_; }
  // Closes now and answers whether the close itself succeeded.
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return fd < 0 || ::close(fd) == 0;
  }

 private:
  int fd_;
};

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// mkdir -p with 0700 for the folders it creates, as the trash wants them.
bool MakeFolders(const fs::path& folder) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  const fs::path parent = folder.parent_path();
  if (!parent.empty() && parent != folder && !MakeFolders(parent)) return false;
  return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

// RFC 2396 escaping of the path, as the trash specification asks: unreserved
// characters and '/' stay, every other byte becomes %XX.
std::string PercentEncode(const std::string& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : path) {
    const auto c = static_cast<unsigned char>(ch);
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      std::string_view("/-_.!~*'()").find(ch) != std::string_view::npos;
    if (keep) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string DeletionDate() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%S", &local);
  return buffer;
}

// Cuts s to at most max bytes on a UTF-8 boundary.
std::string CutUtf8(const std::string& s, size_t max) {
  if (s.size() <= max) return s;
  size_t cut = max;
  while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
  return s.substr(0, cut);
}

// The n-th candidate name in the trash (n = 1 is the file's own name),
// short enough for "<name>.trashinfo" to fit NAME_MAX.
std::string TrashName(const fs::path& name, int n) {
  constexpr size_t kMaxName = 255 - std::char_traits<char>::length(".trashinfo");
  std::string stem = name.stem().string();
  std::string ext = name.extension().string();
  const std::string suffix = n == 1 ? "" : "." + std::to_string(n);
  ext = CutUtf8(ext, kMaxName / 2);
  return CutUtf8(stem, kMaxName - suffix.size() - ext.size()) + suffix + ext;
}

// A copy of a regular file for a move across file systems: same mode and
// times, synced before the original is removed.
bool CopyRegularFile(const fs::path& from, const fs::path& to, const struct stat& st) {
  TFd in(::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (in.get() < 0) return false;
  TFd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (out.get() < 0) return false;
  bool ok = true;
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    if (!WriteAll(out.get(), buffer.data(), static_cast<size_t>(n))) {
      ok = false;
      break;
    }
  }
  if (ok) {
    ::fchmod(out.get(), st.st_mode & 07777);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(out.get(), times);
    ok = ::fsync(out.get()) == 0;
  }
  ok = out.Close() && ok;
  if (!ok) ::unlink(to.c_str());
  return ok;
}

// rename() that never replaces an entry that appeared since the check.
bool MoveNoReplace(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  return ::rename(from.c_str(), to.c_str()) == 0;  // a file system without the flag
}

}  // namespace

fs::path UserConfigFolder() { return XdgFolder("XDG_CONFIG_HOME", ".config"); }

fs::path UserDataFolder() { return XdgFolder("XDG_DATA_HOME", fs::path(".local") / "share"); }

fs::path UserCacheFolder() { return XdgFolder("XDG_CACHE_HOME", ".cache"); }

fs::path ProgramFolder() {
  {
    std::lock_guard lock(gProgramFolderMutex);
    if (!gProgramFolderOverride.empty()) return gProgramFolderOverride;
  }
  // Read once: a rebuilt executable replaced under a running program would
  // show as "... (deleted)".
  static const fs::path real = [] {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : exe.parent_path();
  }();
  return real;
}

void SetProgramFolderForTesting(const fs::path& folder) {
  std::lock_guard lock(gProgramFolderMutex);
  gProgramFolderOverride = folder;
}

namespace {

constexpr std::string_view kProgramFolderMacro = "%zrsdir%";

// The program folder as text without a trailing separator; empty when it is
// unknown or the root (which would claim every absolute path).
std::string ProgramFolderText() {
  std::string folder = ProgramFolder().string();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder == "/" ? std::string() : folder;
}

}  // namespace

std::string StorePathMacro(const std::string& Path) {
  const std::string folder = ProgramFolderText();
  if (folder.empty() || Path.compare(0, folder.size(), folder) != 0) return Path;
  // Only the whole folder: "/opt/app-old/x" is not below "/opt/app".
  if (Path.size() > folder.size() && Path[folder.size()] != '/') return Path;
  return std::string(kProgramFolderMacro) + Path.substr(folder.size());
}

std::string ExpandPathMacro(const std::string& Path) {
  const size_t n = kProgramFolderMacro.size();
  if (Path.compare(0, n, kProgramFolderMacro) != 0) return Path;
  if (Path.size() > n && Path[n] != '/' && Path[n] != '\\') return Path;
  const std::string folder = ProgramFolderText();
  if (folder.empty()) return Path;
  std::string rest = Path.substr(n);
  if (!rest.empty() && rest[0] == '\\') std::replace(rest.begin(), rest.end(), '\\', '/');
  return folder + rest;
}

bool MoveToTrash(const fs::path& file) {
  std::error_code ec;
  if (file.empty()) return false;
  fs::path absolute = fs::absolute(file, ec);
  if (ec) return false;
  // "a/b/" names the folder b.
  while (absolute.has_relative_path() && !absolute.has_filename()) absolute = absolute.parent_path();
  const fs::path name = absolute.filename();
  if (name.empty() || name == "." || name == "..") return false;
  struct stat st {};
  if (::lstat(absolute.c_str(), &st) != 0) return false;
  // The folders resolved, the file itself not: a link goes to the trash as a
  // link. Restoring from the real folder puts it back in the same place.
  const fs::path folder = fs::canonical(absolute.parent_path(), ec);
  if (ec) return false;
  const fs::path original = folder / name;

  const fs::path trash = UserDataFolder() / "Trash";
  const fs::path filesFolder = trash / "files";
  const fs::path infoFolder = trash / "info";
  if (!MakeFolders(filesFolder) || !MakeFolders(infoFolder)) return false;

  const std::string info = "[Trash Info]\nPath=" + PercentEncode(original.string()) +
                           "\nDeletionDate=" + DeletionDate() + "\n";
  for (int n = 1; n <= 10000; ++n) {
    const std::string entry = TrashName(name, n);
    const fs::path infoPath = infoFolder / (entry + ".trashinfo");
    const fs::path target = filesFolder / entry;
    TFd fd(::open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (fd.get() < 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    struct stat taken {};
    if (::lstat(target.c_str(), &taken) == 0) {  // an entry left without its info file
      fd.Close();
      ::unlink(infoPath.c_str());
      continue;
    }
    const bool written = WriteAll(fd.get(), info.data(), info.size());
    if (!fd.Close() || !written) {
      ::unlink(infoPath.c_str());
      return false;
    }
    if (MoveNoReplace(original, target)) return true;
    bool moved = false;
    if (errno == EXDEV && S_ISREG(st.st_mode) && CopyRegularFile(original, target, st)) {
      moved = ::unlink(original.c_str()) == 0;
      if (!moved) ::unlink(target.c_str());
    }
    if (!moved) ::unlink(infoPath.c_str());
    return moved;
  }
  return false;
}
