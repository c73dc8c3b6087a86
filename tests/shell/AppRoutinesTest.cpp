/*
 * Checks the shell's free helper functions by direct calls, without opening a window: captions,
 * channel splitting, file names, copying and moving, and the image properties text. The text and
 * channel tests run small tables of inputs against exact results. The file tests work on real
 * files, folders and symbolic links in a temporary folder that is deleted when the test ends. The
 * program folder and the default locale belong to the whole process, so the tests that change them
 * set them again at their end.
 */
#include <gtest/gtest.h>

#include <QLocale>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

#include "document/model/LayeredDocument.h"
#include "pixel/TestBitmaps.h"
#include "platform/core/Folders.h"
#include "shell/AppRoutines.h"

namespace fs = std::filesystem;

namespace {

// A fresh folder under the system temporary folder, removed afterwards.
class TempFolder {
 public:
  TempFolder() {
    // mkdtemp writes the final name over the six X's in place, so the pattern needs a writable
    // buffer of its own rather than a literal.
    std::string pattern = (fs::temp_directory_path() / "brw-shell-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempFolder() {
    // The error_code overload keeps a failed removal from throwing out of the destructor, which
    // would end the whole test program.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& Path() const { return path_; }
  // Name may include a subfolder, as in "sub.png/inner.png", but that folder must exist already
  // because a stream creates none. The temporary stream closes at the end of its statement, so the
  // content is written before the path is returned.
  std::string File(const std::string& Name, const std::string& Content = "x") const {
    const fs::path p = path_ / Name;
    std::ofstream(p, std::ios::binary) << Content;
    return p.string();
  }

 private:
  fs::path path_;
};

// A file that cannot be opened reads as an empty string, so comparing with non-empty content also
// proves that the file exists.
std::string ReadAll(const std::string& Name) {
  std::ifstream f(Name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

TEST(AppRoutinesText, FormatCaptionTextStyles) {
  // Style 0 puts a space on each side, 1 ends with dots, 2 ends with " :" and 3 starts with "- ";
  // an unknown style such as 9 only capitalises. "éclat:" becoming "Éclat..." needs the first
  // letter handled as a UTF-8 character, not as one byte. "&..." leaves nothing, so no lone " :"
  // is added.
  struct Case {
    const char* Text;
    int Style;
    const char* Result;
  } cases[] = {
      {"&Flou...", 1, "Flou..."},        {"flou...", 1, "Flou..."},   {"flou...", 2, "Flou :"},
      {"&ouvrir", 0, " Ouvrir "},        {"calque", 3, "- Calque"},   {"", 1, ""},
      {"&...", 2, ""},             {"éclat:", 1, "Éclat..."},   {"x", 9, "X"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatCaptionText(c.Text, c.Style), c.Result) << c.Text << " " << c.Style;
}

TEST(AppRoutinesText, SplitPipeTitleAndWords) {
  std::string caption, shortName;
  SplitPipeTitle("&Relief...|Relief", caption, shortName);
  EXPECT_EQ(caption, "Relief");
  EXPECT_EQ(shortName, "Relief");
  // With nothing before the first bar, the rest serves as both names, and a later bar stays in the
  // text.
  SplitPipeTitle("|Sans|barre", caption, shortName);
  EXPECT_EQ(caption, "Sans|barre");
  EXPECT_EQ(shortName, "Sans|barre");
  // Each half is cut to 32 characters separately.
  SplitPipeTitle(std::string(40, 'a') + "|" + std::string(40, 'b'), caption, shortName);
  EXPECT_EQ(caption, std::string(32, 'a'));
  EXPECT_EQ(shortName, std::string(32, 'b'));

  EXPECT_EQ(ImageWord(1), "image");
  // Zero takes the singular, as French does.
  EXPECT_EQ(ImageWord(0), "image");
  EXPECT_EQ(ImageWord(2), "images");
  EXPECT_EQ(PixelWord(1), "pixel");
  EXPECT_EQ(PixelWord(3), "pixels");
}

TEST(AppRoutinesChannels, SplitChannelValueAndFactor) {
  // The three numbers serve twice: as the values expected from the split, and as flags for which
  // factors must change.
  struct Case {
    int Channel, R, G, B;
  } cases[] = {
      {0, 9, 9, 9}, {1, 9, 0, 0}, {2, 0, 9, 0}, {3, 0, 0, 9}, {4, 0, 9, 9},
      {5, 9, 0, 9}, {6, 9, 9, 0}, {7, 0, 0, 0}, {-1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // The -5 shows up if a channel is left unwritten; channels outside 1 to 6, apart from 0, must
    // still write three zeros.
    int r = -5, g = -5, b = -5;
    SplitChannelValue(r, g, b, 9, c.Channel);
    EXPECT_EQ(r, c.R) << "channel " << c.Channel;
    EXPECT_EQ(g, c.G) << "channel " << c.Channel;
    EXPECT_EQ(b, c.B) << "channel " << c.Channel;
    double fr, fg, fb;
    SplitChannelFactor(fr, fg, fb, 2.5, c.Channel);
    // An unselected channel gets the neutral factor 1, not 0. Channel 4 with 2.5 gives 1, 2.5 and
    // 2.5.
    EXPECT_EQ(fr, c.R ? 2.5 : 1.0) << "channel " << c.Channel;
    EXPECT_EQ(fg, c.G ? 2.5 : 1.0) << "channel " << c.Channel;
    EXPECT_EQ(fb, c.B ? 2.5 : 1.0) << "channel " << c.Channel;
  }
}

TEST(AppRoutinesFiles, NamesAreComparedAsCanonicalPathsExactly) {
  TempFolder dir;
  const std::string upper = dir.File("A.jpg", "1");
  const std::string lower = dir.File("a.jpg", "2");
  fs::create_symlink(upper, dir.Path() / "link.jpg");
  EXPECT_FALSE(SameFileName(upper, lower));
  EXPECT_TRUE(SameFileName(upper, (dir.Path() / "." / "A.jpg").string()));
  EXPECT_TRUE(SameFileName(upper, (dir.Path() / "link.jpg").string()));
  // Neither "gone" nor "new.png" exists, so the comparison has to resolve ".." for paths that are
  // not on disk.
  EXPECT_TRUE(SameFileName((dir.Path() / "gone" / ".." / "new.png").string(), (dir.Path() / "new.png").string()));
  EXPECT_FALSE(SameFileName("", ""));
}

TEST(AppRoutinesFiles, NeighbourImageFilesOfAFolder) {
  TempFolder dir;
  const std::string b = dir.File("b.png");
  const std::string a = dir.File("A.jpg");
  const std::string c = dir.File("c.PNG");
  dir.File("notes.txt");
  fs::create_directory(dir.Path() / "sub.png");
  dir.File("sub.png/inner.png");

  // Extensions match in either case, while the folder named "sub.png" is neither listed nor
  // entered.
  const std::vector<std::string> files = ListImageFiles(dir.Path());
  ASSERT_EQ(files, (std::vector<std::string>{a, b, c}));

  // Direction 0 is the previous file, 1 the first, 2 the next and 3 the last. The result is empty
  // when there is nowhere to move, when the direction is unknown or when the starting file is not
  // in the list.
  struct Case {
    std::string From;
    int Direction;
    std::string Result;
  } cases[] = {
      {b, 0, a},  {a, 0, ""}, {b, 1, a}, {a, 1, ""}, {b, 2, c}, {c, 2, ""},
      {b, 3, c},  {c, 3, ""}, {a, 3, c}, {b, 7, ""},
      {(dir.Path() / "missing.png").string(), 2, ""},
  };
  for (const Case& k : cases) EXPECT_EQ(NeighbourInList(files, k.From, k.Direction), k.Result) << k.From << " " << k.Direction;
  EXPECT_EQ(NeighbourInList({a}, a, 2), "");
}

TEST(AppRoutinesFiles, PathMacroIsExactInCase) {
  SetProgramFolderForTesting("/opt/Brindlewick");
  EXPECT_EQ(StorePathMacro("/opt/brindlewick/Patterns/a.png"), "/opt/brindlewick/Patterns/a.png");
  // Sharing the folder's leading text is not enough: the match must end at a path separator.
  EXPECT_EQ(StorePathMacro("/opt/Brindlewick-old/a.png"), "/opt/Brindlewick-old/a.png");
  EXPECT_EQ(StorePathMacro("/opt/Brindlewick/a.png"), "%zrsdir%/a.png");
  SetProgramFolderForTesting("");
}

TEST(AppRoutinesFiles, TypedNamesHoldNoPath) {
  for (const char* bad : {"", ".", "..", "a/b", "../x", "/abs"}) EXPECT_FALSE(IsValidNewFileName(bad)) << bad;
  // The explicit length keeps the zero byte; a plain literal would stop at it and test the valid
  // name "a".
  EXPECT_FALSE(IsValidNewFileName(std::string("a\0b", 3)));
  for (const char* good : {"photo", "..photo", "été 2024", "a.b"}) EXPECT_TRUE(IsValidNewFileName(good)) << good;
}

TEST(AppRoutinesFiles, CopyAndMoveNeverReplaceAnotherFile) {
  TempFolder dir;
  const std::string src = dir.File("src.png", "source");
  const std::string other = dir.File("other.png", "other");
  // An existence test that follows links reports this name as free, yet the move must treat it as
  // taken.
  fs::create_symlink(dir.Path() / "nowhere", dir.Path() / "dangling.png");

  EXPECT_FALSE(CopyImageFile(src, other));
  EXPECT_FALSE(MoveImageFile(src, other));
  EXPECT_FALSE(MoveImageFile(src, (dir.Path() / "dangling.png").string()));
  EXPECT_EQ(ReadAll(src), "source");
  EXPECT_EQ(ReadAll(other), "other");

  const std::string copy = (dir.Path() / "copy.png").string();
  EXPECT_TRUE(CopyImageFile(src, copy));
  EXPECT_EQ(ReadAll(copy), "source");
  EXPECT_TRUE(fs::exists(src));

  const std::string moved = (dir.Path() / "moved.png").string();
  EXPECT_TRUE(MoveImageFile(src, moved));
  EXPECT_FALSE(fs::exists(src));
  EXPECT_EQ(ReadAll(moved), "source");
  EXPECT_FALSE(MoveImageFile(src, (dir.Path() / "again.png").string()));
}

TEST(AppRoutinesFiles, MoveAcrossFileSystemsCopiesChecksAndRemoves) {
  TempFolder dir;
  const fs::path shm = "/dev/shm";
  struct stat a {}, b {};
  // A rename cannot cross file systems, so two different device numbers are needed to reach the
  // copying path.
  if (stat(dir.Path().c_str(), &a) != 0 || stat(shm.c_str(), &b) != 0 || a.st_dev == b.st_dev ||
      access(shm.c_str(), W_OK) != 0)
    GTEST_SKIP() << "no second writable file system (/dev/shm) beside the temporary folder";
  const std::string src = dir.File("far.png", std::string(200000, 'q'));
  // The target lies outside the temporary folder, so it is removed by hand; the process number
  // keeps parallel runs apart.
  const fs::path target = shm / ("brw-move-" + std::to_string(getpid()) + ".png");
  fs::remove(target);
  ASSERT_TRUE(MoveImageFile(src, target.string()));
  EXPECT_FALSE(fs::exists(src));
  EXPECT_EQ(ReadAll(target.string()), std::string(200000, 'q'));
  fs::remove(target);
}

TEST(AppRoutinesProperties, ResolutionZeroCountsAs72) {
  EXPECT_EQ(UsableResolution(0), 72.0);
  EXPECT_EQ(UsableResolution(-3), 72.0);
  EXPECT_EQ(UsableResolution(300), 300.0);

  // The expected text has decimal points, which a French system locale would write as commas.
  QLocale::setDefault(QLocale::c());
  TLayeredDocument doc;
  TBitmap image = test_bitmaps::Solid(144, 72, clRed);
  doc.NewFromBitmap(&image, nullptr, "Fond");
  // At the fallback of 72 dpi, 144 pixels make 2.00 inches.
  doc.ResolutionX = 0;
  TImagePropertiesFacts facts;
  facts.FileName = "Sans titre 1";
  facts.PrintUnit = 1;
  const std::string text = ImagePropertiesText(doc, facts);
  EXPECT_NE(text.find("144 x 72 pixels ==> 2.00 x 1.00 pouces  (72.00 dpi)"), std::string::npos) << text;
  // The closing "\r" ties the match to the end of the line, so a count of 10 or more starting with
  // 1 would not pass.
  EXPECT_NE(text.find("Nombre de couleurs : 1\r"), std::string::npos) << text;
  EXPECT_NE(text.find("Dossier : <non enregistré>\r"), std::string::npos) << text;
  QLocale::setDefault(QLocale::system());
}

}  // namespace
