// A failed save says why: File > Enregistrer on a real main window over a
// file system that fails as a full disk, a read-only medium, a refused
// access or a vanished folder does (a fake of the file streams' system
// calls, and a real missing folder); and the temporary files a killed save
// left are removed by the next save and the next open, and nothing else.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QImage>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "MainWindowDriving.h"
#include "document/window/ImgForm.h"
#include "formats/BmpOE2.h"
#include "platform/core/Stream.h"
#include "platform/core/TextFormat.h"
#include "platform/core/Texts.h"
#include "shell/MainForm.h"

namespace {

namespace fs = std::filesystem;

enum class TFailing { Nothing, Create, Write, Sync, Rename, Access };

// The system's calls, but the chosen one fails with Error for files being
// written (reads go through, so the program still opens files).
class TFailingCalls : public TFileSystemCalls {
 public:
  TFailing When = TFailing::Nothing;
  int Error = 0;
  int Open(const char* Path, int Flags, unsigned Mode) override {
    if (When == TFailing::Create && (Flags & O_CREAT)) return Fail();
    return TFileSystemCalls::Open(Path, Flags, Mode);
  }
  long Write(int Fd, const void* Buffer, size_t Count) override {
    // Half of the first block goes out, then the medium is full.
    if (When == TFailing::Write && written_ > 0) return Fail();
    const long n = TFileSystemCalls::Write(Fd, Buffer, When == TFailing::Write ? (Count + 1) / 2 : Count);
    if (n > 0) written_ += n;
    return n;
  }
  int Sync(int Fd) override { return When == TFailing::Sync ? Fail() : TFileSystemCalls::Sync(Fd); }
  int Rename(const char* From, const char* To) override {
    return When == TFailing::Rename ? Fail() : TFileSystemCalls::Rename(From, To);
  }
  int Access(const char* Path, int Mode) override {
    return When == TFailing::Access ? Fail() : TFileSystemCalls::Access(Path, Mode);
  }

 private:
  int Fail() {
    errno = Error;
    return -1;
  }
  long written_ = 0;
};

struct TScopedCalls {
  TFailingCalls calls;
  TFileSystemCalls* previous = SetFileSystemCalls(&calls);
  ~TScopedCalls() { SetFileSystemCalls(previous); }
};

std::string Bytes(const std::string& File) {
  std::ifstream in(File, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The files of Folder, by name.
std::vector<std::string> Names(const std::string& Folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(Folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

void SetAge(const std::string& File, int Seconds) {
  fs::last_write_time(File, fs::file_time_type::clock::now() - std::chrono::seconds(Seconds));
}

class SaveFailureTest : public ::testing::Test {
 protected:
  TProgramFolder program;
  TMainForm form{{QStringLiteral("-noplugins")}};
  std::string folder = program.path + "pictures/";
  void SetUp() override { fs::create_directories(folder); }
  void TearDown() override { CloseDocuments(); }
  // Opens a 40 x 30 picture saved as Name in the pictures folder.
  void OpenPictureFile(const std::string& Name) {
    QImage picture = PlainPicture(40, 30, Qt::red);
    ASSERT_TRUE(picture.save(QString::fromStdString(folder + Name)));
    ASSERT_TRUE(form.OpenFile(folder + Name, true, false));
    ASSERT_NE(ActiveDocumentForm(), nullptr);
  }
  // File > Enregistrer.
  void Save() { form.MenuFichierEnregistrerClick(); }
};

}  // namespace

TEST_F(SaveFailureTest, TheMessageGivesTheSystemsReasonOnASecondLine) {
  struct TCase {
    const char* Name;
    TFailing When;
    int Error;
    std::string Reason;
  };
  const TCase cases[] = {
      {"a full disk while writing", TFailing::Write, ENOSPC, "Le disque est plein."},
      {"a full disk when the data is flushed", TFailing::Sync, ENOSPC, "Le disque est plein."},
      {"a quota reached", TFailing::Write, EDQUOT, "Le disque est plein."},
      {"a read-only medium", TFailing::Create, EROFS, "Le support est en lecture seule."},
      {"a file the user may not replace", TFailing::Access, EACCES, "Accès refusé."},
      {"a folder gone before the rename", TFailing::Rename, ENOENT, "Le dossier n'existe plus."},
      {"any other error", TFailing::Sync, EIO, std::strerror(EIO)},
  };
  for (const char* name : {"a.bmp", "a.png"}) {
    const std::string file = folder + name;
    OpenPictureFile(name);
    const std::string before = Bytes(file);
    for (const TCase& c : cases) {
      SCOPED_TRACE(std::string(name) + ": " + c.Name);
      program.ui.Messages.clear();
      {
        TScopedCalls fake;
        fake.calls.When = c.When;
        fake.calls.Error = c.Error;
        Save();
      }
      ASSERT_EQ(program.ui.Messages.size(), 1u);
      EXPECT_EQ(program.ui.Messages[0].Msg, FormatText(GetOeMsgErrorSaving, file) + "\r" + c.Reason);
      // The old file is whole and no temporary file is left.
      EXPECT_EQ(Bytes(file), before);
      EXPECT_EQ(Names(folder), std::vector<std::string>{name});
    }
    CloseDocuments();
    fs::remove(file);
  }
}

TEST_F(SaveFailureTest, ALayeredFileOnAFullDiskAndAFolderThatIsGone) {
  OpenPictureFile("a.bmp");
  // The layered writer's own road.
  const std::string zri = folder + "a.zri";
  {
    TScopedCalls fake;
    fake.calls.When = TFailing::Write;
    fake.calls.Error = ENOSPC;
    form.SaveDocument(zri, std::string(), false, false);
  }
  ASSERT_FALSE(program.ui.Messages.empty());
  EXPECT_EQ(program.ui.Messages.back().Msg, FormatText(GetOeMsgErrorSaving, zri) + "\rLe disque est plein.");
  EXPECT_FALSE(fs::exists(zri));
  // A real folder that is no more, no fake.
  const std::string gone = program.path + "gone/b.png";
  form.SaveDocument(gone, std::string(), false, false);
  EXPECT_EQ(program.ui.Messages.back().Msg, FormatText(GetOeMsgErrorSaving, gone) + "\rLe dossier n'existe plus.");
}

TEST_F(SaveFailureTest, AKilledSavesTemporaryFilesGoWithTheNextSaveAndTheNextOpen) {
  OpenPictureFile("a.bmp");
  // What saves cut short left: this user's files of the safe save's
  // pattern, written before this program started.
  const std::vector<std::string> stale = {"a.bmp.0123abcd.tmp", "a.bmp.ffffffff.tmp"};
  // What must stay: a temporary file of a save under way now, names of
  // other patterns, another file's, a folder, a link and another owner's.
  const std::vector<std::string> kept = {
      "a.bmp.0123ABCD.tmp", "a.bmp.0123abc.tmp", "a.bmp.0123abcde.tmp", "a.bmp.0123abcg.tmp",
      "a.bmp.0123abcd.tmp~", "xa.bmp.0123abcd.tmp", "b.bmp.0123abcd.tmp", "a.bmp.tmp", "notes.txt"};
  const std::string recent = "a.bmp.00000001.tmp", folderLike = "a.bmp.00000002.tmp",
                    link = "a.bmp.00000003.tmp", foreign = "a.bmp.00000004.tmp";
  auto leave = [&] {
    for (const std::string& n : stale) std::ofstream(folder + n) << "cut short";
    for (const std::string& n : kept) std::ofstream(folder + n) << "keep";
    for (const std::string& n : stale) SetAge(folder + n, 3600);
    for (const std::string& n : kept) SetAge(folder + n, 3600);
    std::ofstream(folder + recent) << "a save under way";
    fs::create_directories(folder + folderLike);
    std::ofstream(program.path + "elsewhere") << "the link's target";
    SetAge(program.path + "elsewhere", 3600);
    if (!fs::is_symlink(folder + link)) fs::create_symlink(program.path + "elsewhere", folder + link);
    std::ofstream(folder + foreign) << "another user's";
    SetAge(folder + foreign, 3600);
    if (geteuid() == 0) {
      ASSERT_EQ(chown((folder + foreign).c_str(), 65534, 65534), 0);
    }
  };
  auto expectTidied = [&](const char* After) {
    SCOPED_TRACE(After);
    for (const std::string& n : stale) EXPECT_FALSE(fs::exists(folder + n)) << n;
    for (const std::string& n : kept) EXPECT_TRUE(fs::exists(folder + n)) << n;
    EXPECT_TRUE(fs::exists(folder + recent));
    EXPECT_TRUE(fs::is_directory(folder + folderLike));
    EXPECT_TRUE(fs::is_symlink(folder + link));
    EXPECT_TRUE(fs::exists(program.path + "elsewhere"));
    // Without root no other owner's file can be made: then it is ours and goes.
    EXPECT_EQ(fs::exists(folder + foreign), geteuid() == 0);
  };
  leave();
  Save();
  EXPECT_TRUE(program.ui.Messages.empty());
  expectTidied("the next save");
  CloseDocuments();
  leave();
  ASSERT_TRUE(form.OpenFile(folder + "a.bmp", true, false));
  expectTidied("the next open");
}
