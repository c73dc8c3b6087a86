// Byte streams with 64-bit positions: memory and file streams, and the
// safe-save stream that writes beside the target and renames over it.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Exceptions.h"

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

// The system calls by which the file streams open, write and publish
// files, behind one small interface: the program uses the system's, tests
// install a fake that plays a full disk or a read-only medium. A failing
// call answers -1 with errno set, as the system's do.
class TFileSystemCalls {
 public:
  virtual ~TFileSystemCalls() = default;
  virtual int Open(const char* path, int flags, unsigned mode);
  virtual long Write(int fd, const void* buffer, size_t count);
  virtual int Sync(int fd);
  virtual int Rename(const char* from, const char* to);
  virtual int Access(const char* path, int mode);
};

// The calls in use: the installed ones, else the system's.
TFileSystemCalls& FileSystemCalls();
// Installs calls (not owned; nullptr: the system's again); answers the
// previous ones.
TFileSystemCalls* SetFileSystemCalls(TFileSystemCalls* calls);

class TStream {
 public:
  virtual ~TStream() = default;

  // Reads up to count bytes; answers how many were read (0 at the end).
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  // Writes count bytes; answers how many were written.
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  // Answers the new position.
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
  virtual void SetSize(int64_t newSize) = 0;

  int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
  void SetPosition(int64_t pos) { Seek(pos, TSeekOrigin::soBeginning); }
  int64_t Size();
  // Bytes left between the position and the end.
  int64_t Remaining() { return Size() - Position(); }

  // Exactly count bytes or EReadError "Stream read error".
  void ReadBuffer(void* buffer, int64_t count);
  // Exactly count bytes or EWriteError "Stream write error".
  void WriteBuffer(const void* buffer, int64_t count);
  // The errno of the last system call of this stream that failed (0 for
  // none); the errors raised above carry it.
  virtual int LastSystemError() const { return 0; }
  // Copies count bytes from source's position; count 0 copies the whole
  // source from its start. Answers the bytes copied.
  int64_t CopyFrom(TStream& source, int64_t count);

  template <typename T>
  T ReadValue() {
    T v;
    ReadBuffer(&v, sizeof(T));
    return v;
  }
  template <typename T>
  void WriteValue(const T& v) {
    WriteBuffer(&v, sizeof(T));
  }
};

// A growable block of memory.
class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::vector<uint8_t> data) : data_(std::move(data)) {}

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  void SetSize(int64_t newSize) override;

  void Clear();
  uint8_t* Memory() { return data_.data(); }
  const uint8_t* Memory() const { return data_.data(); }
  const std::vector<uint8_t>& Bytes() const { return data_; }
  std::vector<uint8_t> TakeBytes();

  void LoadFromStream(TStream& source);
  void LoadFromFile(const std::filesystem::path& path);
  void SaveToStream(TStream& dest) const;
  // Safe save: a failed save leaves the old file whole.
  void SaveToFile(const std::filesystem::path& path) const;

 private:
  std::vector<uint8_t> data_;
  int64_t pos_ = 0;
};

// A read-only view of bytes owned elsewhere (decoders over a buffer).
class TBufferStream : public TStream {
 public:
  TBufferStream(const void* data, int64_t size)
      : data_(static_cast<const uint8_t*>(data)), size_(size) {}
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;  // EWriteError
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  void SetSize(int64_t newSize) override;  // EWriteError

 private:
  const uint8_t* data_;
  int64_t size_;
  int64_t pos_ = 0;
};

enum TFileMode : unsigned {
  fmOpenRead = 0x0000,
  fmOpenWrite = 0x0001,
  fmOpenReadWrite = 0x0002,
  fmCreate = 0xFF00,  // create or truncate, read and write
};

// A file on disk. Opening failures raise EFOpenError / EFCreateError with the
// file name and the system's reason.
class TFileStream : public TStream {
 public:
  TFileStream(const std::filesystem::path& path, unsigned mode);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  void SetSize(int64_t newSize) override;

  const std::filesystem::path& FileName() const { return path_; }
  // Flushes written data to the disk (fsync).
  void Flush();
  int LastSystemError() const override { return lastError_; }

 protected:
  // Takes over a descriptor that is already open (the safe-save stream opens
  // its temporary file itself, with O_EXCL).
  TFileStream(int fd, std::filesystem::path path) noexcept : fd_(fd), path_(std::move(path)) {}

  int fd_ = -1;
  std::filesystem::path path_;
  int lastError_ = 0;
};

// Writes a user's file safely: the data goes to a temporary file in the
// target's folder; Commit() flushes it and renames it over the target. When
// the stream is destroyed without Commit (an exception while writing), the
// temporary file is removed and the old file is untouched.
class TSafeSaveStream : public TFileStream {
 public:
  explicit TSafeSaveStream(const std::filesystem::path& target);
  ~TSafeSaveStream() override;
  void Commit();
  const std::filesystem::path& Target() const { return target_; }

 private:
  std::filesystem::path target_;
  std::filesystem::path destination_;  // target_ with a final symlink resolved
  bool committed_ = false;
};

// Removes the temporary files that saves of target cut short (the program
// killed while writing) left beside it: regular files named after the
// target as the safe save names its own ("NAME.<8 hex>.tmp"), owned by
// this user and last written before this program started, so no save
// under way now is touched. Never raises. A safe save does it first.
void RemoveStaleSaveFiles(const std::filesystem::path& target) noexcept;

// Runs writer on a safe-save stream for path and commits it.
void SaveFileSafely(const std::filesystem::path& path, const std::function<void(TStream&)>& writer);
