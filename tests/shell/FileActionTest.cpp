/*
 * These tests run FileAction and NeighbourImageFile on real files in a temporary folder, while a
 * scripted host stands in for the dialogs. The last argument of FileAction picks the action: 0
 * opens, 1 copies, 2 moves, 3 renames and 4 recycles. It returns a path on success and an empty
 * string when the action is refused, cancelled or fails. The tests therefore check three things:
 * the returned path, the state of the disk and what the host recorded. A test sets the host's
 * script before each call.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/core/Folders.h"
#include "shell/AppRoutines.h"

namespace fs = std::filesystem;

namespace {

constexpr int mrCancel = 2, mrYes = 6, mrNo = 7;

// The boxes answer from a script; every box shown is recorded.
struct FakeHost : TFileActionHost {
  // Used up from the front, one per question. Once it is empty, further questions get mrCancel.
  std::deque<int> Answers;  // for the Yes/No questions
  std::string Folder;       // the copy-to-folder dialog's choice; empty: cancelled
  std::string TypedName;    // the input box's text
  bool InputOk = true;
  bool Scanning = false;
  bool OpenResult = true;
  std::vector<std::string> Messages, Opened, Renamed, Recycled;

  // Only a box with Buttons equal to 3 takes an answer. Any other box returns 1 and leaves the
  // script alone, so an error message cannot shift the answers meant for later questions.
  int MessageBox(const std::string& Msg, int, unsigned Buttons) override {
    Messages.push_back(Msg);
    if (Buttons == 3 && !Answers.empty()) {
      const int a = Answers.front();
      Answers.pop_front();
      return a;
    }
    return Buttons == 3 ? mrCancel : 1;
  }
  bool ChooseFolder(const std::string&, const std::string&, std::string& F) override {
    F = Folder;
    return !Folder.empty();
  }
  // The prompt is checked on every call. A cancelled box leaves Value as it was.
  bool InputQuery(const std::string&, const std::string& Prompt, std::string& Value) override {
    EXPECT_EQ(Prompt, "Entrez un nouveau nom (extension conservée) :");
    if (!InputOk) return false;
    Value = TypedName;
    return true;
  }
  bool OpenWithAssociatedProgram(const std::string& File) override {
    Opened.push_back(File);
    return OpenResult;
  }
  // The leading :: is needed: without it the name would find this member and call itself
  // endlessly. The real function runs, so the file truly moves on disk.
  bool MoveToTrash(const std::string& File) override { return ::MoveToTrash(File); }
  bool BrowserScanning() override { return Scanning; }
  void FileRenamed(const std::string& A, const std::string& B) override { Renamed.push_back(A + ">" + B); }
  // With no next file the entry ends in a bare ">".
  void FileRecycled(const std::string& A, const std::string& Next) override { Recycled.push_back(A + ">" + Next); }
};

class FileActionTest : public ::testing::Test {
 protected:
  // mkdtemp overwrites the X's in place, so the pattern must be a writable string. HOME moves into
  // the temporary folder and XDG_DATA_HOME is unset, because it would take precedence over HOME
  // and send recycled files elsewhere.
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "brw-action-XXXXXX").string();
    root_ = mkdtemp(pattern.data());
    fs::create_directories(root_ / "pics");
    fs::create_directories(root_ / "other");
    fs::create_directories(root_ / "home");
    if (const char* h = std::getenv("HOME")) oldHome_ = h;
    if (const char* x = std::getenv("XDG_DATA_HOME")) oldData_ = x;
    setenv("HOME", (root_ / "home").c_str(), 1);
    unsetenv("XDG_DATA_HOME");
  }
  void TearDown() override {
    if (oldHome_) setenv("HOME", oldHome_->c_str(), 1);
    if (oldData_) setenv("XDG_DATA_HOME", oldData_->c_str(), 1);
    // The error code overload keeps a failed clean-up from throwing.
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  std::string Pic(const std::string& Name, const std::string& Content = "img") {
    const fs::path p = root_ / "pics" / Name;
    // The temporary stream closes at the end of this statement, so the content is written before
    // the path is returned.
    std::ofstream(p, std::ios::binary) << Content;
    return p.string();
  }
  fs::path root_;
  // Empty optionals mean the variable was not set, which differs from set to an empty text.
  std::optional<std::string> oldHome_, oldData_;
  FakeHost host_;
};

TEST_F(FileActionTest, CopyAndMoveGoOnOnlyOnYes) {
  const std::string a = Pic("a & b.png");
  host_.Folder = (root_ / "other").string();
  const std::string target = (root_ / "other" / "a & b.png").string();
  // The copy uses up the single answer, so the move after it finds the script empty and gets
  // mrCancel.
  for (int answer : {mrNo, mrCancel, 0}) {
    host_.Answers = {answer};
    EXPECT_EQ(FileAction(host_, "Copier l'image vers", a, 1), "") << answer;
    EXPECT_EQ(FileAction(host_, "Déplacer", a, 2), "") << answer;
    EXPECT_FALSE(fs::exists(target)) << answer;
  }
  host_.Messages.clear();
  host_.Answers = {mrYes};
  EXPECT_EQ(FileAction(host_, "Copier", a, 1), target);
  ASSERT_EQ(host_.Messages.size(), 1u);
  // An ampersand is doubled in the box text only: "a & b.png" is shown as "a && b.png", while the
  // file keeps its single one.
  EXPECT_EQ(host_.Messages[0], "Copier l'image \"" + (root_ / "pics" / "a && b.png").string() + "\"\rdans \"" +
                                   (root_ / "other" / "a && b.png").string() + "\" ?");
  EXPECT_TRUE(fs::exists(a));
  // The copy exists now: neither a second copy nor a move replaces it.
  host_.Answers = {mrYes, mrYes};
  EXPECT_EQ(FileAction(host_, "Copier", a, 1), "");
  EXPECT_EQ(FileAction(host_, "Déplacer", a, 2), "");
  EXPECT_EQ(host_.Messages.back(), "Impossible de déplacer l'image !");
  EXPECT_TRUE(fs::exists(a));
  // The move needs a free target name.
  fs::remove(target);
  host_.Answers = {mrYes};
  EXPECT_EQ(FileAction(host_, "Déplacer", a, 2), target);
  EXPECT_FALSE(fs::exists(a));
  // Exactly one entry: the move is reported to the host, the earlier copy is not.
  EXPECT_EQ(host_.Renamed, std::vector<std::string>{a + ">" + target});
}

TEST_F(FileActionTest, MovingIntoItsOwnFolderIsRefused) {
  const std::string a = Pic("a.png");
  // The trailing "." makes the text differ from the image's folder though it is the same place, so
  // comparing plain strings would not be enough. The refusal comes without a question first.
  host_.Folder = (root_ / "pics" / ".").string();
  EXPECT_EQ(FileAction(host_, "Déplacer", a, 2), "");
  EXPECT_EQ(host_.Messages, std::vector<std::string>{"Nom ou chemin identique !"});
}

TEST_F(FileActionTest, RenameKeepsTheExtensionAndTakesOnlyAName) {
  const std::string a = Pic("a.png", "A");
  const std::string b = Pic("b.png", "B");
  struct Case {
    const char* Typed;
    int Answer;
    const char* Message;
  } refused[] = {
      {"b", mrYes, "Impossible de renommer l'image !"},     // another image is there
      {"../escape", mrYes, "Impossible de renommer l'image !"},
      {"..", mrYes, "Impossible de renommer l'image !"},
      {"", mrYes, "Impossible de renommer l'image !"},
      {"a", mrYes, "Nom ou chemin identique !"},
      {"c", mrNo, "Renommer l'image \"%\"\ren \"%\" ?"},
  };
  for (const Case& c : refused) {
    host_.Messages.clear();
    host_.TypedName = c.Typed;
    host_.Answers = {c.Answer};
    EXPECT_EQ(FileAction(host_, "Renommer l'image", a, 3), "") << c.Typed;
    ASSERT_FALSE(host_.Messages.empty()) << c.Typed;
    // A message containing % is only a pattern and is not compared; for that case the empty result
    // and a shown box are enough.
    if (std::string(c.Message).find('%') == std::string::npos) {
      EXPECT_EQ(host_.Messages.back(), c.Message) << c.Typed;
    }
  }
  std::ifstream keep(b);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(keep), {}), "B");
  // "../escape" plus the kept extension would have landed here, one level above pics.
  EXPECT_FALSE(fs::exists(root_ / "escape.png"));

  host_.TypedName = "c";
  host_.Answers = {mrYes};
  const std::string c = (root_ / "pics" / "c.png").string();
  EXPECT_EQ(FileAction(host_, "Renommer l'image", a, 3), c);
  EXPECT_TRUE(fs::exists(c));
  EXPECT_EQ(host_.Renamed, std::vector<std::string>{a + ">" + c});
  host_.InputOk = false;
  EXPECT_EQ(FileAction(host_, "Renommer l'image", c, 3), "");
}

TEST_F(FileActionTest, RecyclingGoesIntoTheTrashAndNamesTheNextFile) {
  const std::string a = Pic("a.png", "A");
  const std::string b = Pic("b.png");
  host_.Answers = {mrCancel};
  EXPECT_EQ(FileAction(host_, "Supprimer", a, 4), "");
  EXPECT_TRUE(fs::exists(a));

  host_.Answers = {mrYes};
  // Success returns the path the file had before it was recycled.
  EXPECT_EQ(FileAction(host_, "Supprimer", a, 4), a);
  EXPECT_FALSE(fs::exists(a));
  const fs::path trash = root_ / "home" / ".local" / "share" / "Trash";
  std::ifstream moved(trash / "files" / "a.png");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(moved), {}), "A");
  std::ifstream info(trash / "info" / "a.png.trashinfo");
  const std::string infoText(std::istreambuf_iterator<char>(info), {});
  // Searching backwards from position 0 can match only at the start, so this is a "begins with"
  // test.
  EXPECT_EQ(infoText.rfind("[Trash Info]\nPath=", 0), 0u) << infoText;
  EXPECT_NE(infoText.find("a.png\nDeletionDate="), std::string::npos) << infoText;
  EXPECT_EQ(host_.Recycled, std::vector<std::string>{a + ">" + b});

  // The only image of its folder: no next file, its window closes.
  host_.Answers = {mrYes};
  EXPECT_EQ(FileAction(host_, "Supprimer", b, 4), b);
  EXPECT_EQ(host_.Recycled.back(), b + ">");
}

TEST_F(FileActionTest, OpeningHandsOverTheCanonicalRegularFileOnly) {
  const std::string a = Pic("a.png");
  fs::create_symlink(a, root_ / "other" / "link.png");
  EXPECT_EQ(FileAction(host_, "Ouvrir", (root_ / "other" / "link.png").string(), 0),
            (root_ / "other" / "link.png").string());
  // The host gets the link's target, while the result above is the path as it was passed in.
  EXPECT_EQ(host_.Opened, std::vector<std::string>{fs::canonical(a).string()});

  EXPECT_EQ(FileAction(host_, "Ouvrir", (root_ / "pics").string(), 0), "");
  EXPECT_EQ(FileAction(host_, "Ouvrir", (root_ / "nothing.png").string(), 0), "");
  host_.OpenResult = false;
  EXPECT_EQ(FileAction(host_, "Ouvrir", a, 0), "");
  // One entry from the link and one from the failed start: the folder and the missing file never
  // reached the host.
  EXPECT_EQ(host_.Opened.size(), 2u);
  EXPECT_EQ(host_.Messages.back(), "Aucun programme associé à ce format !");
}

TEST_F(FileActionTest, NeighbourIsRefusedWhileTheBrowserScans) {
  const std::string a = Pic("a.png");
  const std::string b = Pic("b.jpg");
  // The neighbour may have another extension: a.png leads to b.jpg.
  EXPECT_EQ(NeighbourImageFile(host_, a, 2), b);
  host_.Scanning = true;
  EXPECT_EQ(NeighbourImageFile(host_, a, 2), "");
  EXPECT_EQ(host_.Messages.back(), "Action refusée pendant l'exploration !");
}

}  // namespace
