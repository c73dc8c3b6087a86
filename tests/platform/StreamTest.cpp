/*
 * Checks the memory, buffer and file streams through their common TStream interface, then the
 * saving of files by way of a temporary one. The helpers at the top prepare and inspect real files
 * in a private folder, bypassing the streams under test, so a fault in a stream cannot hide
 * itself. The SafeSave tests follow a save from the temporary file beside the target to either the
 * replacement of the target or the removal of the temporary file.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Stream.h"

namespace fs = std::filesystem;

namespace {

// Owns a uniquely named folder for one test and deletes it with its contents on destruction, also
// when a failed assertion leaves the test early.
class TTempFolder {
 public:
  TTempFolder() {
    // mkdtemp overwrites the six X characters in place, so it needs this writable string; the
    // finished name is read back from it.
    std::string pattern = (fs::temp_directory_path() / "brw-stream-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
    path_ = pattern;
  }
  ~TTempFolder() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

// Reads in binary mode so that bytes compare exactly. A file that cannot be opened gives an empty
// string, just like an empty file.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& p, const std::string& bytes) {
  // The unnamed stream is destroyed at the end of this statement, so the bytes are flushed and the
  // file is closed before the caller goes on.
  std::ofstream(p, std::ios::binary) << bytes;
}

// Lists bare file names, sorted because directory iteration has no defined order; the tests
// compare the whole list to detect leftover files.
std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

unsigned Mode(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0);
  // Drops the file type bits and keeps the permissions together with the setuid, setgid and sticky
  // bits.
  return st.st_mode & 07777;
}

// The umask belongs to the whole process, so the former value is put back on scope exit to keep
// later tests unaffected.
class TScopedUmask {
 public:
  explicit TScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
  ~TScopedUmask() { ::umask(previous_); }

 private:
  mode_t previous_;
};

void WriteText(TStream& s, const std::string& text) {
  s.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
}

}  // namespace

TEST(MemoryStream, WritingBeyondTheEndGrowsWithZerosAndReadingThereGivesNothing) {
  TMemoryStream s;
  // The low byte comes first, so 0x0201 is stored as 1, 2.
  s.WriteValue<uint16_t>(0x0201);
  EXPECT_EQ(s.Seek(3, TSeekOrigin::soCurrent), 5);
  char buffer[4] = {};
  EXPECT_EQ(s.Read(buffer, 4), 0);  // past the end: nothing, and no growth
  EXPECT_EQ(s.Size(), 2);
  // Position 5 is three past the size of 2, so this write first fills bytes 2 to 4 with zeros and
  // then stores 9 at index 5.
  s.WriteValue<uint8_t>(9);
  EXPECT_EQ(s.Bytes(), (std::vector<uint8_t>{1, 2, 0, 0, 0, 9}));
  EXPECT_EQ(s.Position(), 6);

  s.SetPosition(4);
  s.SetSize(3);  // shrinking below the position pulls the position back
  EXPECT_EQ(s.Position(), 3);
  EXPECT_EQ(s.Seek(-1, TSeekOrigin::soEnd), 2);
  EXPECT_EQ(s.ReadValue<uint8_t>(), 0);
  EXPECT_THROW(s.ReadValue<uint8_t>(), EReadError);
}

TEST(MemoryStream, AppendingACopyOfItselfSurvivesTheGrowth) {
  std::vector<uint8_t> data(1000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
  TMemoryStream s(data);
  s.Seek(0, TSeekOrigin::soEnd);
  // The source pointer lies inside the buffer that this write enlarges. If the buffer were
  // reallocated and released before the copy, the bytes would be read from freed memory.
  s.WriteBuffer(s.Memory(), s.Size());  // the growth moves the source bytes
  data.insert(data.end(), data.begin(), data.end());
  EXPECT_EQ(s.Bytes(), data);
}

TEST(Streams, NegativePositionsAreRefusedAndThePositionKept) {
  TTempFolder tmp;
  WriteFile(tmp / "f", "abcd");
  const uint8_t bytes[4] = {1, 2, 3, 4};
  // Factories rather than streams, so that each kind is opened fresh inside the loop and a failure
  // carries its name.
  std::vector<std::pair<const char*, std::function<std::unique_ptr<TStream>()>>> makers = {
      {"memory", [] { return std::make_unique<TMemoryStream>(std::vector<uint8_t>{1, 2, 3, 4}); }},
      {"buffer", [&] { return std::make_unique<TBufferStream>(bytes, 4); }},
      {"file", [&] { return std::make_unique<TFileStream>(tmp / "f", fmOpenRead); }},
  };
  for (auto& [name, make] : makers) {
    auto s = make();
    s->SetPosition(2);
    // From position 2 this would reach -1; the next call gets the same from the end, 4 - 5.
    EXPECT_THROW(s->Seek(-3, TSeekOrigin::soCurrent), EStreamError) << name;
    EXPECT_THROW(s->Seek(-5, TSeekOrigin::soEnd), EStreamError) << name;
    EXPECT_THROW(s->Seek(-1, TSeekOrigin::soBeginning), EStreamError) << name;
    // INT64_MAX plus the size of 4 does not fit in 64 bits, so the overflow must be refused rather
    // than wrap to a negative position.
    EXPECT_THROW(s->Seek(INT64_MAX, TSeekOrigin::soEnd), EStreamError) << name;
    EXPECT_EQ(s->Position(), 2) << name;
    EXPECT_EQ(s->Remaining(), 2) << name;
    EXPECT_EQ(s->Seek(10, TSeekOrigin::soBeginning), 10) << name;  // beyond the end is allowed
    uint8_t b = 0;
    EXPECT_EQ(s->Read(&b, 1), 0) << name;
  }
}

TEST(Streams, ShortTransfersRaiseTheStreamErrors) {
  const uint8_t bytes[3] = {1, 2, 3};
  // The view covers a fixed block of three bytes: asking for four is a read error, and both
  // writing and resizing are write errors.
  TBufferStream view(bytes, 3);
  uint8_t out[4];
  try {
    view.ReadBuffer(out, 4);
    FAIL() << "no EReadError";
  } catch (const EReadError& e) {
    EXPECT_STREQ(e.what(), "Stream read error");
  }
  EXPECT_THROW(view.WriteBuffer(bytes, 1), EWriteError);
  EXPECT_THROW(view.SetSize(0), EWriteError);

  TTempFolder tmp;
  WriteFile(tmp / "ro", "x");
  TFileStream readOnly(tmp / "ro", fmOpenRead);
  try {
    readOnly.WriteBuffer(bytes, 3);
    FAIL() << "no EWriteError";
  } catch (const EWriteError& e) {
    EXPECT_STREQ(e.what(), "Stream write error");
  }
}

TEST(Streams, CopyFromZeroCopiesTheWholeSourceFromItsStart) {
  std::vector<uint8_t> data(200000);
  // The pattern repeats every 256 bytes, so a copy that began at 0 instead of 100 would not match.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
  TMemoryStream source(data);
  source.SetPosition(1234);
  TMemoryStream whole;
  // A count of 0 means everything: the source is rewound from 1234 and all 200000 bytes are
  // copied.
  EXPECT_EQ(whole.CopyFrom(source, 0), 200000);
  EXPECT_EQ(whole.Bytes(), data);

  source.SetPosition(100);
  TMemoryStream part;
  EXPECT_EQ(part.CopyFrom(source, 70000), 70000);
  EXPECT_TRUE(std::equal(part.Bytes().begin(), part.Bytes().end(), data.begin() + 100));
  // The previous copy left the source at 70100, so 129900 bytes remain.
  EXPECT_THROW(part.CopyFrom(source, 200000), EReadError);  // more than is left
}

TEST(FileStream, OpenFailuresNameTheFileAndTheReason) {
  TTempFolder tmp;
  // The create flag tells which exception type is due. POSIX open accepts a directory for reading,
  // so the last case depends on a separate check for directories.
  struct Case {
    fs::path path;
    unsigned mode;
    bool create;
    std::string message;
  } cases[] = {
      {tmp / "missing", fmOpenRead, false, "Cannot open file \"" + (tmp / "missing").string() + "\". No such file or directory"},
      {tmp / "no" / "f", fmCreate, true, "Cannot create file \"" + (tmp / "no" / "f").string() + "\". No such file or directory"},
      {tmp.path(), fmOpenRead, false, "Cannot open file \"" + tmp.path().string() + "\". Is a directory"},
  };
  for (const auto& c : cases) {
    try {
      TFileStream s(c.path, c.mode);
      // ADD_FAILURE does not leave the function, so the remaining cases still run.
      ADD_FAILURE() << "opened " << c.path;
    } catch (const EFCreateError& e) {
      EXPECT_TRUE(c.create);
      EXPECT_EQ(e.Message(), c.message);
    } catch (const EFOpenError& e) {
      EXPECT_FALSE(c.create);
      EXPECT_EQ(e.Message(), c.message);
    }
  }
}

TEST(FileStream, CreateTruncatesUnderTheUmaskAndPositionsAre64Bit) {
  TTempFolder tmp;
  const fs::path p = tmp / "big";
  WriteFile(p, "old contents");
  TScopedUmask mask(027);
  // Truncating an existing file keeps its old mode, so the file must go first for the umask to
  // count: 0666 without 027 is 0640.
  fs::remove(p);
  {
    TFileStream s(p, fmCreate);
    WriteText(s, "ab");
  }
  EXPECT_EQ(Mode(p), 0640u);
  {
    TFileStream s(p, fmCreate);  // truncates an existing file
    EXPECT_EQ(s.Size(), 0);
    // The operand is widened before the shift because 5 * 2^30 = 5368709120 overflows a 32-bit
    // int.
    const int64_t far = int64_t{5} << 30;  // sparse, beyond 32 bits
    EXPECT_EQ(s.Seek(far, TSeekOrigin::soBeginning), far);
    WriteText(s, "z");
    EXPECT_EQ(s.Size(), far + 1);
    EXPECT_EQ(s.Seek(-1, TSeekOrigin::soEnd), far);
    EXPECT_EQ(s.ReadValue<char>(), 'z');
    // The position was at the old end, so shrinking must pull it back to 3.
    s.SetSize(3);
    EXPECT_EQ(s.Position(), 3);
    s.SetPosition(0);
    EXPECT_EQ(s.ReadValue<uint8_t>(), 0);  // the gap reads as zeros
  }
  EXPECT_EQ(fs::file_size(p), 3u);
}

TEST(MemoryStream, SaveAndLoadFileRoundTrip) {
  TTempFolder tmp;
  // Line feed, carriage return and character 26 would expose any text-mode translation.
  TMemoryStream s(std::vector<uint8_t>{0, 255, 10, 13, 26});
  s.SaveToFile(tmp / "m.bin");
  TMemoryStream back;
  back.LoadFromFile(tmp / "m.bin");
  EXPECT_EQ(back.Bytes(), s.Bytes());
  EXPECT_EQ(back.Position(), 0);
  EXPECT_EQ(Names(tmp.path()), std::vector<std::string>{"m.bin"});
}

class SafeSave : public ::testing::Test {
 protected:
  TTempFolder tmp;
  // Initialised from tmp, which must therefore stay declared before it.
  fs::path target = tmp / "image.bmp";
};

TEST_F(SafeSave, AFailedWriterLeavesTheOldFileAndNoTemporaryFile) {
  WriteFile(target, "old bytes\n");
  bool sawTemp = false;
  EXPECT_THROW(SaveFileSafely(target,
                              [&](TStream& s) {
                                WriteText(s, "new, half written");
                                // The data goes beside the target, not over it.
                                const auto names = Names(tmp.path());
                                // The target sorts first because its name is a prefix of the
                                // temporary one. The length test keeps the subtraction in substr
                                // from wrapping below zero.
                                sawTemp = names.size() == 2 && names[0] == "image.bmp" &&
                                          names[1].rfind("image.bmp.", 0) == 0 &&
                                          names[1].size() > 4 && names[1].substr(names[1].size() - 4) == ".tmp";
                                throw std::runtime_error("disk full");
                              }),
               std::runtime_error);
  EXPECT_TRUE(sawTemp);
  EXPECT_EQ(ReadFile(target), "old bytes\n");
  EXPECT_EQ(Names(tmp.path()), std::vector<std::string>{"image.bmp"});
}

TEST_F(SafeSave, CommitReplacesAndKeepsThePermissionBits) {
  WriteFile(target, "old");
  // 0604 is not a mode that a usual umask produces, so finding it afterwards shows that it was
  // carried over from the old file.
  fs::permissions(target, static_cast<fs::perms>(0604));
  const bool root = ::geteuid() == 0;  // only root can hand the file to someone else
  if (root) {
    ASSERT_EQ(::chown(target.c_str(), 4321, 4322), 0);
  }
  SaveFileSafely(target, [](TStream& s) { WriteText(s, "new"); });
  EXPECT_EQ(ReadFile(target), "new");
  EXPECT_EQ(Mode(target), 0604u);
  if (root) {
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 4322u);
  }
  EXPECT_EQ(Names(tmp.path()), std::vector<std::string>{"image.bmp"});

  TScopedUmask mask(022);
  SaveFileSafely(tmp / "fresh", [](TStream& s) { WriteText(s, "x"); });
  // With no earlier file to take the bits from, the umask decides: 0666 without 022 is 0644.
  EXPECT_EQ(Mode(tmp / "fresh"), 0644u);
}

TEST_F(SafeSave, WithoutCommitTheStreamRemovesItsTemporaryFile) {
  WriteFile(target, "old");
  {
    TSafeSaveStream s(target);
    WriteText(s, "new");
    EXPECT_EQ(s.Target(), target);
    // Being in the same folder keeps both files on one file system, where a rename can replace the
    // target in one step.
    EXPECT_EQ(s.FileName().parent_path(), tmp.path());
  }
  EXPECT_EQ(ReadFile(target), "old");
  EXPECT_EQ(Names(tmp.path()), std::vector<std::string>{"image.bmp"});
}

TEST_F(SafeSave, ASymlinkSurvivesAndItsFileIsReplaced) {
  fs::create_directory(tmp / "real");
  WriteFile(tmp / "real" / "pic.bmp", "old");
  // Relative link text is resolved from the link's own folder. The second link points to a file
  // that does not exist yet, and the save must create that file instead of replacing the link.
  fs::create_symlink("real/pic.bmp", target);
  fs::create_symlink("real/new.bmp", tmp / "dangling");
  SaveFileSafely(target, [](TStream& s) { WriteText(s, "new"); });
  SaveFileSafely(tmp / "dangling", [](TStream& s) { WriteText(s, "made"); });
  EXPECT_TRUE(fs::is_symlink(target));
  EXPECT_TRUE(fs::is_symlink(tmp / "dangling"));
  EXPECT_EQ(ReadFile(tmp / "real" / "pic.bmp"), "new");
  EXPECT_EQ(ReadFile(tmp / "real" / "new.bmp"), "made");
  EXPECT_EQ(Names(tmp / "real"), (std::vector<std::string>{"new.bmp", "pic.bmp"}));
}

TEST_F(SafeSave, TargetsThatCannotBeWrittenRaiseEFCreateError) {
  const auto writer = [](TStream& s) { WriteText(s, "x"); };
  EXPECT_THROW(SaveFileSafely(tmp / "missing" / "a.bmp", writer), EFCreateError);
  fs::create_directory(tmp / "folder");
  EXPECT_THROW(SaveFileSafely(tmp / "folder", writer), EFCreateError);
  EXPECT_TRUE(fs::is_directory(tmp / "folder"));
  if (::geteuid() != 0) {  // root may write anything
    WriteFile(target, "keep");
    // Replacing a file by rename needs write permission on the folder alone, so a read-only target
    // has to be refused explicitly.
    fs::permissions(target, static_cast<fs::perms>(0444));
    EXPECT_THROW(SaveFileSafely(target, writer), EFCreateError);
    EXPECT_EQ(ReadFile(target), "keep");
  }
}
