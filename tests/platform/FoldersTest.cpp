/*
 * Runs the folder lookups and MoveToTrash against the real file system, inside temporary folders.
 * The environment and the pinned program folder belong to the whole process, so each override is
 * undone before its test ends. The Trash fixture points XDG_DATA_HOME into a temporary folder,
 * which makes MoveToTrash build its trash there, where the tests can inspect it, and not in the
 * user's own. A trashed item lands under files/ and its description under info/, with ".trashinfo"
 * added to the same name.
 */
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <string>

#include "platform/core/Folders.h"

namespace fs = std::filesystem;

namespace {

class TTempFolder {
 public:
  explicit TTempFolder(const fs::path& base = fs::temp_directory_path()) {
    // mkdtemp overwrites the X's in this buffer, so it must be writable, and it holds the real
    // name afterwards.
    std::string pattern = (base / "brw-folders-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
    // canonical needs an existing folder, so it comes after mkdtemp. It resolves links in the base
    // path.
    path_ = fs::canonical(pattern);
  }
  ~TTempFolder() {
    // With an error_code a failed removal is ignored instead of throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  fs::path operator/(const std::string& name) const { return path_ / name; }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Sets (or, with nullopt, unsets) a variable and puts the old value back.
class TScopedEnv {
 public:
  TScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    // Copied at once, because setenv or unsetenv may invalidate the pointer getenv returned.
    if (const char* old = std::getenv(name)) old_ = old;
    Apply(value);
  }
  ~TScopedEnv() { Apply(old_); }
  TScopedEnv(const TScopedEnv&) = delete;
  TScopedEnv& operator=(const TScopedEnv&) = delete;

 private:
  void Apply(const std::optional<std::string>& v) {
    if (v) ::setenv(name_, v->c_str(), 1);
    else ::unsetenv(name_);
  }
  const char* name_;
  std::optional<std::string> old_;
};

// A file that cannot be opened reads as an empty string, so a missing one fails a comparison with
// expected content.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The temporary stream closes at the end of the statement, so the bytes are written out before the
// next line uses the file.
void WriteFile(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

}  // namespace

TEST(Folders, XdgVariablesCountOnlyWhenAbsolute) {
  TScopedEnv home("HOME", "/home/tester");
  struct Case {
    std::optional<std::string> value;
    std::string expected;
  } cases[] = {
      {"/xdg/conf", "/xdg/conf"},
      {"relative/conf", "/home/tester/.config"},
      {"", "/home/tester/.config"},
      {std::nullopt, "/home/tester/.config"},
  };
  // A relative or empty value counts as unset and falls back to .config under HOME. The scoped
  // variable is put back after each round.
  for (const auto& c : cases) {
    TScopedEnv config("XDG_CONFIG_HOME", c.value);
    EXPECT_EQ(UserConfigFolder(), fs::path(c.expected)) << c.value.value_or("(unset)");
  }
  TScopedEnv data("XDG_DATA_HOME", std::nullopt);
  TScopedEnv cache("XDG_CACHE_HOME", "/var/tmp/cache");
  EXPECT_EQ(UserDataFolder(), fs::path("/home/tester/.local/share"));
  EXPECT_EQ(UserCacheFolder(), fs::path("/var/tmp/cache"));
}

TEST(Folders, WithoutHomeThePasswordEntryGivesTheHomeFolder) {
  const passwd* pw = ::getpwuid(::getuid());
  if (!pw || !pw->pw_dir) GTEST_SKIP() << "no password entry for this user";
  // Built before the lookup runs, since pw points to storage that a later getpwuid call may
  // overwrite.
  const std::string expected = fs::path(pw->pw_dir) / ".config";
  TScopedEnv home("HOME", std::nullopt);
  TScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
  EXPECT_EQ(UserConfigFolder(), fs::path(expected));
}

TEST(Folders, ProgramFolderHoldsTheRunningProgramAndCanBePinned) {
  const fs::path real = ProgramFolder();
  // Compares the files themselves, not the spelling of their paths.
  EXPECT_TRUE(fs::equivalent(real / fs::read_symlink("/proc/self/exe").filename(), "/proc/self/exe"));
  SetProgramFolderForTesting("/opt/brindlewick");
  EXPECT_EQ(ProgramFolder(), fs::path("/opt/brindlewick"));
  // An empty path removes the pin.
  SetProgramFolderForTesting({});
  EXPECT_EQ(ProgramFolder(), real);
}

// Members are built in this order and destroyed in reverse: env needs the path of data, and
// restores the variable before that folder is deleted. The "share" folder is not created here, so
// MoveToTrash has to make the whole chain.
class Trash : public ::testing::Test {
 protected:
  TTempFolder data;
  TTempFolder work;
  TScopedEnv env{"XDG_DATA_HOME", (data / "share").string()};
  fs::path files = data / "share" / "Trash" / "files";
  fs::path info = data / "share" / "Trash" / "info";
};

TEST_F(Trash, MovesTheFileAndWritesItsInfo) {
  const fs::path file = work / "my pic 100%é.png";
  WriteFile(file, "pixels");
  ASSERT_TRUE(MoveToTrash(file));
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(ReadFile(files / "my pic 100%é.png"), "pixels");
  const std::string text = ReadFile(info / "my pic 100%é.png.trashinfo");
  const std::regex form(
      "\\[Trash Info\\]\nPath=([^\n]*)\nDeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(text, m, form)) << text;
  // The stored path is percent-encoded byte by byte: a space gives %20, "%" gives %25 and the two
  // UTF-8 bytes of "é" give %C3%A9. The name under files/ stays as it was.
  EXPECT_EQ(m[1].str(), work.path().string() + "/my%20pic%20100%25%C3%A9.png");
  for (const auto& folder : {data / "share" / "Trash", files, info})
    EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all) << folder;
}

TEST_F(Trash, NameCollisionsGetNumberedSuffixes) {
  for (const char* content : {"one", "two", "three"}) {
    WriteFile(work / "shot.tar.gz", content);
    ASSERT_TRUE(MoveToTrash(work / "shot.tar.gz"));
  }
  fs::create_directory(work / "sub");
  WriteFile(work / "sub" / "inner", "folder content");
  ASSERT_TRUE(MoveToTrash(work / "sub/"));  // a folder goes whole, trailing slash or not

  // Numbering starts at 2 and goes before the last extension only. A name without an extension
  // gets it at the end, as in orphan.2 below.
  EXPECT_EQ(ReadFile(files / "shot.tar.gz"), "one");
  EXPECT_EQ(ReadFile(files / "shot.tar.2.gz"), "two");
  EXPECT_EQ(ReadFile(files / "shot.tar.3.gz"), "three");
  EXPECT_EQ(ReadFile(files / "sub" / "inner"), "folder content");
  for (const char* name : {"shot.tar.gz", "shot.tar.2.gz", "shot.tar.3.gz", "sub"})
    EXPECT_TRUE(fs::exists(info / (std::string(name) + ".trashinfo"))) << name;
  // An entry left behind without its info is not overwritten either.
  WriteFile(files / "orphan", "old");
  WriteFile(work / "orphan", "new");
  ASSERT_TRUE(MoveToTrash(work / "orphan"));
  EXPECT_EQ(ReadFile(files / "orphan"), "old");
  EXPECT_EQ(ReadFile(files / "orphan.2"), "new");
  // An info of this name would describe the old orphan with the new file's path.
  EXPECT_FALSE(fs::exists(info / "orphan.trashinfo"));
}

TEST_F(Trash, AMissingFileAnswersFalseAndLeavesNoInfo) {
  EXPECT_FALSE(MoveToTrash(work / "never there"));
  EXPECT_FALSE(MoveToTrash(""));
  // The folder may not have been created at all, and is_empty would throw on a missing path.
  if (fs::exists(info)) {
    EXPECT_TRUE(fs::is_empty(info));
  }
}

TEST_F(Trash, ALinkGoesToTheTrashAsALink) {
  WriteFile(work / "target", "data");
  // The target is relative, so the link dangles once it is in the trash. The check therefore uses
  // is_symlink, which does not follow it.
  fs::create_symlink("target", work / "link");
  ASSERT_TRUE(MoveToTrash(work / "link"));
  EXPECT_TRUE(fs::is_symlink(files / "link"));
  EXPECT_EQ(ReadFile(work / "target"), "data");
}

TEST_F(Trash, AcrossFileSystemsRegularFilesAreCopiedAndOthersStay) {
  struct stat a {}, b {};
  // Different device numbers mean that a plain rename cannot do the move, which is the case wanted
  // here.
  if (::stat("/dev/shm", &b) != 0 || ::stat(data.path().c_str(), &a) != 0 || a.st_dev == b.st_dev)
    GTEST_SKIP() << "no second file system at /dev/shm";
  TTempFolder other("/dev/shm");
  const fs::path file = other / "far.bmp";
  WriteFile(file, "far away");
  // An unusual mode, so the check after the move shows that the copy takes over the permissions.
  fs::permissions(file, static_cast<fs::perms>(0640));
  ASSERT_TRUE(MoveToTrash(file));
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(ReadFile(files / "far.bmp"), "far away");
  EXPECT_EQ(fs::status(files / "far.bmp").permissions(), static_cast<fs::perms>(0640));

  fs::create_directory(other / "dir");
  // A folder on another file system is refused, stays where it was and leaves no info behind.
  EXPECT_FALSE(MoveToTrash(other / "dir"));
  EXPECT_TRUE(fs::is_directory(other / "dir"));
  EXPECT_FALSE(fs::exists(info / "dir.trashinfo"));
}
