// Streams over memory and POSIX file descriptors, and the safe save.
//
// Positions: a stream never takes a negative position; Seek to one raises
// EStreamError "Invalid stream position" and leaves the position alone, so a
// reader that computed a bad offset fails loudly instead of re-reading from
// the start. Seeking beyond the end is allowed: reads there answer 0 bytes, a
// write there grows the stream and the gap reads as zeros.
#include "platform/core/Stream.h"

#include <fcntl.h>
#include <time.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <limits>
#include <new>
#include <random>
#include <stdexcept>

int TFileSystemCalls::Open(const char* path, int flags, unsigned mode) { return ::open(path, flags, mode); }
long TFileSystemCalls::Write(int fd, const void* buffer, size_t count) { return ::write(fd, buffer, count); }
int TFileSystemCalls::Sync(int fd) { return ::fsync(fd); }
int TFileSystemCalls::Rename(const char* from, const char* to) { return ::rename(from, to); }
int TFileSystemCalls::Access(const char* path, int mode) { return ::access(path, mode); }

namespace {
TFileSystemCalls* installedCalls = nullptr;
}  // namespace

TFileSystemCalls& FileSystemCalls() {
  static TFileSystemCalls system;
  return installedCalls ? *installedCalls : system;
}

TFileSystemCalls* SetFileSystemCalls(TFileSystemCalls* calls) {
  TFileSystemCalls* previous = installedCalls;
  installedCalls = calls;
  return previous;
}

namespace {

// One read()/write() call moves at most this much; Linux caps a call near
// 2 GiB anyway.
constexpr int64_t kMaxTransfer = int64_t{1} << 30;

[[noreturn]] void ThrowInvalidPosition() { throw EStreamError("Invalid stream position"); }

std::string SystemReason(int err) { return std::strerror(err); }

std::string OpenMessage(const std::filesystem::path& path, int err) {
  return "Cannot open file \"" + path.string() + "\". " + SystemReason(err);
}

std::string CreateMessage(const std::filesystem::path& path, int err) {
  return "Cannot create file \"" + path.string() + "\". " + SystemReason(err);
}

// The new position for a stream of the given size, or an error when it
// would be negative or overflow.
int64_t ResolveSeek(int64_t offset, TSeekOrigin origin, int64_t current, int64_t size) {
  int64_t base = 0;
  switch (origin) {
    case TSeekOrigin::soBeginning: base = 0; break;
    case TSeekOrigin::soCurrent: base = current; break;
    case TSeekOrigin::soEnd: base = size; break;
  }
  int64_t pos = 0;
  if (__builtin_add_overflow(base, offset, &pos) || pos < 0) ThrowInvalidPosition();
  return pos;
}

// Reads and writes for a byte view [data, data+size) at pos.
int64_t ReadFromBytes(const uint8_t* data, int64_t size, int64_t& pos, void* buffer, int64_t count) {
  if (count <= 0 || pos >= size) return 0;
  const int64_t n = std::min(count, size - pos);
  std::memcpy(buffer, data + pos, static_cast<size_t>(n));
  pos += n;
  return n;
}

// False with Error the reason when not every byte went out.
bool WriteAll(int fd, const void* buffer, int64_t count, int64_t& written, int& Error) {
  const auto* p = static_cast<const uint8_t*>(buffer);
  written = 0;
  while (written < count) {
    const ssize_t n = FileSystemCalls().Write(fd, p + written, static_cast<size_t>(std::min(count - written, kMaxTransfer)));
    if (n < 0) {
      if (errno == EINTR) continue;
      Error = errno;
      return false;
    }
    if (n == 0) {
      // A write that takes nothing has met the end of the medium.
      Error = ENOSPC;
      return false;
    }
    written += n;
  }
  return true;
}

void SyncFolder(const std::filesystem::path& folder) {
  // Makes the rename itself durable. Some file systems refuse fsync on a
  // folder; the data is already safe then, so that is not an error.
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Follows a symlink in the last component so the save replaces the file the
// link points to and the link itself survives. Folder links in the path need
// nothing: the temporary file sits in the same folder either way.
std::filesystem::path ResolveFinalLink(const std::filesystem::path& target) {
  std::filesystem::path p = target;
  for (int hop = 0; hop < 40; ++hop) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
    std::error_code ec;
    const std::filesystem::path link = std::filesystem::read_symlink(p, ec);
    if (ec) throw EFCreateError(CreateMessage(target, ec.value()), ec.value());
    p = link.is_absolute() ? link : p.parent_path() / link;
  }
  throw EFCreateError(CreateMessage(target, ELOOP), ELOOP);
}

// The temporary name's prefix: the target's name, shortened (on a UTF-8
// boundary) so that the whole name stays within NAME_MAX.
std::string TempPrefix(const std::string& name) {
  constexpr size_t kMaxPrefix = 200;
  if (name.size() <= kMaxPrefix) return name;
  size_t cut = kMaxPrefix;
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  return name.substr(0, cut);
}

// When this program started: a temporary file last written before then
// belongs to no save of ours under way.
const struct timespec kProgramStart = [] {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return now;
}();

// Name is Prefix followed by ".", eight lowercase hex digits and ".tmp",
// as CreateTempBeside names its files.
bool IsTempNameOf(const std::string& name, const std::string& prefix) {
  constexpr size_t kSuffix = 1 + 8 + 4;
  if (name.size() != prefix.size() + kSuffix || name.compare(0, prefix.size(), prefix) != 0) return false;
  const char* s = name.c_str() + prefix.size();
  if (s[0] != '.' || std::strcmp(s + 9, ".tmp") != 0) return false;
  for (int i = 1; i <= 8; ++i)
    if (!((s[i] >= '0' && s[i] <= '9') || (s[i] >= 'a' && s[i] <= 'f'))) return false;
  return true;
}

void RemoveStaleTempFiles(const std::filesystem::path& destination) noexcept {
  try {
    const std::filesystem::path folder = destination.parent_path();
    const std::string prefix = TempPrefix(destination.filename().string());
    if (prefix.empty()) return;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder.empty() ? std::filesystem::path(".") : folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
      const std::filesystem::path& p = it->path();
      if (!IsTempNameOf(p.filename().string(), prefix)) continue;
      struct stat st {};
      if (::lstat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
      const bool older = st.st_mtim.tv_sec < kProgramStart.tv_sec ||
                         (st.st_mtim.tv_sec == kProgramStart.tv_sec && st.st_mtim.tv_nsec < kProgramStart.tv_nsec);
      if (older) ::unlink(p.c_str());
    }
  } catch (...) {
    // Tidying up is no part of the save: whatever fails here is left as it is.
  }
}

struct TTempFile {
  int fd;
  std::filesystem::path path;
};

TTempFile CreateTempBeside(const std::filesystem::path& target, const std::filesystem::path& destination) {
  struct stat st {};
  const bool replacing = ::stat(destination.c_str(), &st) == 0;
  if (replacing) {
    if (S_ISDIR(st.st_mode)) throw EFCreateError(CreateMessage(target, EISDIR), EISDIR);
    // A plain overwrite would be refused here; a rename would not, so ask.
    if (FileSystemCalls().Access(destination.c_str(), W_OK) != 0) {
      const int err = errno;
      throw EFCreateError(CreateMessage(target, err), err);
    }
  }
  const std::filesystem::path folder = destination.parent_path();
  const std::string prefix = TempPrefix(destination.filename().string());
  // Not the program-wide generator: a save must not disturb its sequence.
  std::random_device device;
  std::uniform_int_distribution<uint32_t> hex(0, 0xFFFFFFFFu);
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%08x.tmp", hex(device));
    const std::filesystem::path temp = folder / (prefix + suffix);
    const int fd = FileSystemCalls().Open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      if (replacing) {
        // Keep the owner and group where we may (only root may give a file
        // away; a group of ours is allowed), then the permission bits.
        (void)!::fchown(fd, st.st_uid, st.st_gid);
        ::fchmod(fd, st.st_mode & 0777);
      }
      return {fd, temp};
    }
    if (errno != EEXIST) {
      const int err = errno;
      throw EFCreateError(CreateMessage(target, err), err);
    }
  }
  throw EFCreateError(CreateMessage(target, EEXIST), EEXIST);
}

}  // namespace

// ---------------------------------------------------------------- TStream

int64_t TStream::Size() {
  const int64_t pos = Seek(0, TSeekOrigin::soCurrent);
  const int64_t size = Seek(0, TSeekOrigin::soEnd);
  Seek(pos, TSeekOrigin::soBeginning);
  return size;
}

void TStream::ReadBuffer(void* buffer, int64_t count) {
  if (count < 0 || (count > 0 && Read(buffer, count) != count))
    throw EReadError("Stream read error", LastSystemError());
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
  if (count < 0 || (count > 0 && Write(buffer, count) != count))
    throw EWriteError("Stream write error", LastSystemError());
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
  if (count < 0) throw EReadError("Stream read error");
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  constexpr int64_t kChunk = 64 * 1024;
  std::vector<uint8_t> buffer(static_cast<size_t>(std::min(count, kChunk)));
  for (int64_t left = count; left > 0;) {
    const int64_t n = std::min(left, kChunk);
    source.ReadBuffer(buffer.data(), n);
    WriteBuffer(buffer.data(), n);
    left -= n;
  }
  return count;
}

// ---------------------------------------------------------- TMemoryStream

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
  return ReadFromBytes(data_.data(), static_cast<int64_t>(data_.size()), pos_, buffer, count);
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  int64_t end = 0;
  if (__builtin_add_overflow(pos_, count, &end)) throw EWriteError("Stream write error");
  // The source may lie in our own bytes (a stream appending a copy of
  // itself); growing moves them, so find them again by offset.
  const auto* source = static_cast<const uint8_t*>(buffer);
  const bool inside = !data_.empty() && std::less_equal<>()(data_.data(), source) &&
                      std::less<>()(source, data_.data() + data_.size());
  const size_t offset = inside ? static_cast<size_t>(source - data_.data()) : 0;
  if (end > static_cast<int64_t>(data_.size())) SetSize(end);
  if (inside) source = data_.data() + offset;
  std::memmove(data_.data() + pos_, source, static_cast<size_t>(count));
  pos_ = end;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  pos_ = ResolveSeek(offset, origin, pos_, static_cast<int64_t>(data_.size()));
  return pos_;
}

void TMemoryStream::SetSize(int64_t newSize) {
  if (newSize < 0) ThrowInvalidPosition();
  if (static_cast<uint64_t>(newSize) > data_.max_size())
    throw EWriteError("Out of memory while expanding memory stream");
  try {
    data_.resize(static_cast<size_t>(newSize));
  } catch (const std::bad_alloc&) {
    throw EWriteError("Out of memory while expanding memory stream");
  } catch (const std::length_error&) {
    throw EWriteError("Out of memory while expanding memory stream");
  }
  pos_ = std::min(pos_, newSize);
}

void TMemoryStream::Clear() {
  data_.clear();
  data_.shrink_to_fit();
  pos_ = 0;
}

std::vector<uint8_t> TMemoryStream::TakeBytes() {
  std::vector<uint8_t> out = std::move(data_);
  data_.clear();
  pos_ = 0;
  return out;
}

void TMemoryStream::LoadFromStream(TStream& source) {
  source.SetPosition(0);
  const int64_t size = source.Size();
  SetSize(size);
  pos_ = 0;
  source.ReadBuffer(data_.data(), size);
}

void TMemoryStream::LoadFromFile(const std::filesystem::path& path) {
  TFileStream file(path, fmOpenRead);
  LoadFromStream(file);
}

void TMemoryStream::SaveToStream(TStream& dest) const {
  dest.WriteBuffer(data_.data(), static_cast<int64_t>(data_.size()));
}

void TMemoryStream::SaveToFile(const std::filesystem::path& path) const {
  SaveFileSafely(path, [this](TStream& s) { SaveToStream(s); });
}

// ---------------------------------------------------------- TBufferStream

int64_t TBufferStream::Read(void* buffer, int64_t count) {
  return ReadFromBytes(data_, size_, pos_, buffer, count);
}

int64_t TBufferStream::Write(const void*, int64_t) { throw EWriteError("Stream write error"); }

int64_t TBufferStream::Seek(int64_t offset, TSeekOrigin origin) {
  pos_ = ResolveSeek(offset, origin, pos_, std::max<int64_t>(size_, 0));
  return pos_;
}

void TBufferStream::SetSize(int64_t) { throw EWriteError("Stream write error"); }

// ------------------------------------------------------------ TFileStream

TFileStream::TFileStream(const std::filesystem::path& path, unsigned mode) : path_(path) {
  const bool create = (mode & fmCreate) == fmCreate;
  int flags = O_CLOEXEC;
  if (create) {
    flags |= O_RDWR | O_CREAT | O_TRUNC;
  } else {
    // The share bits of the mode have no meaning here and are ignored.
    switch (mode & 3) {
      case fmOpenWrite: flags |= O_WRONLY; break;
      case fmOpenReadWrite: flags |= O_RDWR; break;
      default: flags |= O_RDONLY; break;
    }
  }
  fd_ = FileSystemCalls().Open(path.c_str(), flags, 0666);
  if (fd_ < 0) {
    const int err = errno;
    if (create) throw EFCreateError(CreateMessage(path, err), err);
    throw EFOpenError(OpenMessage(path, err), err);
  }
  // A folder opens read-only on Linux but is no file to read.
  struct stat st {};
  if (::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd_);
    fd_ = -1;
    throw EFOpenError(OpenMessage(path, EISDIR), EISDIR);
  }
}

TFileStream::~TFileStream() {
  if (fd_ >= 0) ::close(fd_);
}

int64_t TFileStream::Read(void* buffer, int64_t count) {
  auto* p = static_cast<uint8_t*>(buffer);
  int64_t done = 0;
  while (done < count) {
    const ssize_t n = ::read(fd_, p + done, static_cast<size_t>(std::min(count - done, kMaxTransfer)));
    if (n < 0) {
      if (errno == EINTR) continue;
      lastError_ = errno;
      break;  // a failing disk reads as a short read: ReadBuffer reports it
    }
    if (n == 0) break;
    done += n;
  }
  return done;
}

int64_t TFileStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  int64_t written = 0;
  WriteAll(fd_, buffer, count, written, lastError_);
  return written;
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t current = 0;
  int64_t size = 0;
  if (origin == TSeekOrigin::soCurrent) {
    current = ::lseek(fd_, 0, SEEK_CUR);
    if (current < 0) throw EStreamError("Invalid stream position");
  } else if (origin == TSeekOrigin::soEnd) {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) throw EStreamError("Invalid stream position");
    size = st.st_size;
  }
  const int64_t pos = ResolveSeek(offset, origin, current, size);
  if (::lseek(fd_, pos, SEEK_SET) < 0) ThrowInvalidPosition();
  return pos;
}

void TFileStream::SetSize(int64_t newSize) {
  if (newSize < 0) ThrowInvalidPosition();
  const int64_t pos = Position();
  if (::ftruncate(fd_, newSize) != 0) {
    lastError_ = errno;
    throw EWriteError("Stream write error", lastError_);
  }
  if (pos > newSize) SetPosition(newSize);
}

void TFileStream::Flush() {
  // A full disk may show only here, when the data first meets it.
  if (FileSystemCalls().Sync(fd_) != 0) {
    lastError_ = errno;
    throw EWriteError("Stream write error", lastError_);
  }
}

// -------------------------------------------------------- TSafeSaveStream

TSafeSaveStream::TSafeSaveStream(const std::filesystem::path& target)
    : TFileStream(-1, std::filesystem::path()), target_(target), destination_(ResolveFinalLink(target)) {
  RemoveStaleTempFiles(destination_);
  TTempFile temp = CreateTempBeside(target_, destination_);
  fd_ = temp.fd;
  path_ = std::move(temp.path);
}

TSafeSaveStream::~TSafeSaveStream() {
  if (!committed_ && !path_.empty()) ::unlink(path_.c_str());
}

void TSafeSaveStream::Commit() {
  if (committed_) return;
  Flush();
  if (FileSystemCalls().Rename(path_.c_str(), destination_.c_str()) != 0) {
    lastError_ = errno;
    throw EFCreateError(CreateMessage(target_, lastError_), lastError_);
  }
  committed_ = true;
  SyncFolder(destination_.parent_path());
}

void RemoveStaleSaveFiles(const std::filesystem::path& target) noexcept {
  try {
    RemoveStaleTempFiles(ResolveFinalLink(target));
  } catch (...) {
  }
}

void SaveFileSafely(const std::filesystem::path& path, const std::function<void(TStream&)>& writer) {
  TSafeSaveStream stream(path);
  writer(stream);
  stream.Commit();
}
