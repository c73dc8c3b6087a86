// The image-properties dialog: the export's line surgery for the document
// and the browser texts, the EXIF row texts, the pages shown for files made
// by outside tools (a JPEG with EXIF and IPTC by exiftool, a PNG comment by
// Pillow), the comment's "Valider" and an export compared whole.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "dialogs/files/Prop.h"
#include "formats/dEXIF.h"

namespace fs = std::filesystem;

namespace {

// Lines end in a carriage return and blocks are parted by an empty line. The third block, the
// memory sizes, is the one the export leaves out.
const char* kDocText =
    "Nom de l'image : a.png\rDossier : /tmp/R&D\rDimensions : 8 x 6\rNombre de couleurs : 3\r\r"
    "Taille du fichier : 1 Ko\rDate : 17/12/2026\r\rTaille en mémoire : 1 Ko\r"
    "Taille totale en mémoire avec l'historique : 2 Ko\r";
// Same shape as the document's text with one line fewer in the first block, so its first empty
// line comes at another place. Its last block is the image count.
const char* kBrowserText =
    "Nom du fichier : a.png\rDossier : /tmp\rDimensions : 8 x 6\r\rTaille du fichier : 1 Ko\r"
    "Date : 17/12/2026\r\rNombre d'images : 1\r";

// Puts a bar after every line, so an empty line shows up as two bars in a row and a missing or
// extra one fails the comparison.
std::string Join(const std::vector<std::string>& Lines) {
  std::string s;
  for (const auto& l : Lines) s += l + "|";
  return s;
}

// In the document's text the last empty line and the memory sizes after it go, then the empty line
// between the first two blocks. An empty text leaves the caption alone.
TEST(PropertiesExport, InformationLinesLoseTheLastBlockAndTheInnerEmptyLine) {
  struct TCase {
    const char* Info;
    const char* Expected;
  } cases[] = {
      {kDocText,
       "Props|Nom de l'image : a.png|Dossier : /tmp/R&D|Dimensions : 8 x 6|Nombre de couleurs : 3|"
       "Taille du fichier : 1 Ko|Date : 17/12/2026|"},
      {kBrowserText,
       "Props|Nom du fichier : a.png|Dossier : /tmp|Dimensions : 8 x 6|Taille du fichier : 1 Ko|"
       "Date : 17/12/2026|"},
      // A translated text without empty lines keeps its lines.
      {"one\rtwo", "Props|one|two|"},
      {"", "Props|"},
  };
  for (const auto& c : cases) {
    TPropertiesExport e;
    e.Caption = "Props";
    e.InfoText = c.Info;
    EXPECT_EQ(Join(PropertiesExportLines(e)), c.Expected) << c.Info;
  }
}

TEST(PropertiesExport, MetadataAndCommentBlocksFollow) {
  TPropertiesExport e;
  e.Caption = "P";
  // Not the shape of the program's texts: the line between the blocks is
  // removed only when it is empty.
  e.InfoText = "a\r\rb\r\rc\r";
  e.Exif = true;
  e.ExifRows = {{"Make", "Cam"}, {"File Source", "Digital Still Camera"}};
  // Comes out as the last line of the EXIF block, after the rows.
  e.UserComment = "hi";
  e.Iptc = true;
  e.IptcRows = {{"City", "Paris"}};
  e.Comment = true;
  e.CommentCaption = "Commentaire";
  // Split at the line feed into two lines of the export.
  e.CommentText = "l1\nl2";
  EXPECT_EQ(Join(PropertiesExportLines(e)),
            "P|a||b||EXIF|Make=Cam|File Source=Digital Still Camera|UserComment=hi||IPTC|City=Paris||"
            "Commentaire|l1|l2|");
}

TEST(PropertiesExport, ExifRowTexts) {
  struct TCase {
    const char* Name;
    // Raw is a std::string because one case holds a single zero byte, which a plain C string would
    // lose.
    std::string Value, Raw;
    const char* RowName;
    const char* RowValue;
  } cases[] = {
      {"FileSource", "x", std::string(1, '\3'), "File Source", "Digital Still Camera"},
      {"FileSource", "x", std::string(1, '\1'), "File Source", "Unknown"},
      {"SceneType", "x", std::string(1, '\1'), "Scene Type", "Directly Photographed"},
      {"SceneType", "x", std::string(1, '\0'), "Scene Type", "Unknown"},
      {"ExposureTime", "\"1/60 sec\"", "", "Exposure Time", "1/60 sec"},
      {"Model", " a\tb\x01 ", "", "Model", "a b"},
      {"Artist", "\"\"", "", "Artist", "Unknown"},
  };
  // For FileSource and SceneType the raw byte decides and the value "x" is ignored: 3 is a digital
  // camera, 1 a direct photograph, others tried here are "Unknown". For the rest the quotes go, a
  // tab becomes a space, control characters are dropped and the ends are trimmed. Nothing left, as
  // with a pair of quotes, gives "Unknown". Names are split before their inner capitals.
  for (const auto& c : cases) {
    TTagEntry t;
    t.Name = c.Name;
    t.Value = c.Value;
    t.Raw = c.Raw;
    std::string n, v;
    ExifRowTexts(t, n, v);
    EXPECT_EQ(n, c.RowName);
    EXPECT_EQ(v, c.RowValue) << c.Name;
  }
}

TEST(PropertiesExport, CommentLinesAreCleaned) {
  // The same cleaning line by line: the carriage return goes with the trimmed end, and the final
  // line feed leaves no empty line behind.
  EXPECT_EQ(CleanCommentLines("  a\tb \r\nc\x02\n"), "a b\nc");
}

// True when the command exits with 0. The redirection is added at the end of the text, so it
// silences only the last command of a compound line.
bool Shell(const std::string& Command) { return std::system((Command + " >/dev/null 2>&1").c_str()) == 0; }

// Works in a folder of its own per process, named "R&D" inside so that paths carry an ampersand.
class PropFormTest : public ::testing::Test {
 protected:
  fs::path dir;
  TPropForm form;
  void SetUp() override {
    dir = fs::temp_directory_path() / ("brw-prop-" + std::to_string(::getpid())) / "R&D";
    fs::create_directories(dir);
  }
  // Removes the parent, the folder named after the process, and "R&D" with it.
  void TearDown() override { fs::remove_all(dir.parent_path()); }
  std::string Path(const char* Name) const { return (dir / Name).string(); }
};

TEST_F(PropFormTest, JpegWithExifAndIptcShowsFourPages) {
  if (!Shell("command -v exiftool") || !Shell("/usr/bin/python3 -c 'import PIL'"))
    GTEST_SKIP() << "exiftool or Pillow is missing";
  const std::string jpg = Path("p.jpg");
  ASSERT_TRUE(Shell("/usr/bin/python3 -c \"from PIL import Image; Image.new('RGB',(8,6),(9,9,9)).save('" + jpg + "')\""));
  // The "#" makes exiftool store the plain number. File source 3 has a text of its own; scene type
  // 0 has none and must show as "Unknown".
  ASSERT_TRUE(Shell("exiftool -q -overwrite_original '-FileSource#=3' '-SceneType#=0' -UserComment=Hello -Make=Cam "
                  "-IPTC:City=Paris -IPTC:Keywords=one '" + jpg + "'"));
  TimgData data;
  ASSERT_TRUE(data.ReadMetadataFromFile(jpg));
  ASSERT_TRUE(data.ExifInfo);
  // Counted from the file rather than written down, as the tools may add tags of their own.
  const int tags = data.ExifInfo->TagCount();

  form.ShowFileInfo(kDocText, jpg, true, true, true, "doc comment");
  EXPECT_TRUE(form.PageVisible(form.TshInfos));
  EXPECT_TRUE(form.PageVisible(form.TshExif));
  EXPECT_TRUE(form.PageVisible(form.TshIPTC));
  EXPECT_TRUE(form.PageVisible(form.TshComment));
  EXPECT_EQ(form.ExifGrid->rowCount(), tags - 1);  // UserComment goes under the grid
  EXPECT_EQ(form.MemoExif->toPlainText().toStdString(), "Hello");
  // Joins the grid into one string so that the checks don't depend on the row order. The closing
  // semicolon pins the end of a value: "Make=Cam;" would not match "Camera".
  std::string values;
  for (int r = 0; r < form.ExifGrid->rowCount(); ++r)
    values += form.ExifGrid->item(r, 0)->text().toStdString() + "=" + form.ExifGrid->item(r, 1)->text().toStdString() + ";";
  EXPECT_NE(values.find("File Source=Digital Still Camera;"), std::string::npos) << values;
  EXPECT_NE(values.find("Scene Type=Unknown;"), std::string::npos) << values;
  EXPECT_NE(values.find("Make=Cam;"), std::string::npos) << values;
  // One row for the city and one for the keyword, at least.
  EXPECT_GE(form.IptcGrid->rowCount(), 2);
  EXPECT_FALSE(form.EdtName->text().isEmpty());
  EXPECT_EQ(form.MemComment->toPlainText().toStdString(), "doc comment");
  // The folder's "&" shows as written.
  EXPECT_NE(form.LblImage->text().indexOf(QStringLiteral("/tmp/R&D")), -1);
  // Plain text also keeps a name that looks like markup from being drawn as rich text.
  EXPECT_EQ(form.LblImage->textFormat(), Qt::PlainText);

  // Hiding empties the dialog for the next showing.
  form.show();
  // A widget gets a hide event only if it was shown, hence the show just before.
  form.hide();
  // An emptied grid keeps one row, not zero.
  EXPECT_EQ(form.ExifGrid->rowCount(), 1);
  EXPECT_TRUE(form.MemoExif->toPlainText().isEmpty());
}

TEST_F(PropFormTest, BrowserShowsAPngCommentReadOnlyWithoutValider) {
  if (!Shell("/usr/bin/python3 -c 'import PIL'")) GTEST_SKIP() << "Pillow is missing";
  const std::string png = Path("c.png");
  ASSERT_TRUE(Shell("/usr/bin/python3 -c \"from PIL import Image, PngImagePlugin as P; i=P.PngInfo(); "
                  "i.add_text('Comment','from pillow'); Image.new('RGB',(4,4)).save('" + png + "', pnginfo=i)\""));
  // No comment text is passed here, so the one shown is read from the PNG itself.
  form.ShowFileInfo(kBrowserText, png, false, true, false);
  EXPECT_TRUE(form.PageVisible(form.TshComment));
  EXPECT_FALSE(form.PageVisible(form.TshExif));
  EXPECT_TRUE(form.MemComment->isReadOnly());
  // The form is never shown in this test, so isVisible would be false for any button. isVisibleTo
  // asks whether the button would appear along with the form.
  EXPECT_FALSE(form.BSave->isVisibleTo(&form));
  EXPECT_EQ(form.MemComment->toPlainText().toStdString(), "from pillow");

  // A file the browser marks without a comment shows only the information.
  form.ShowFileInfo(kBrowserText, png, false, false, false);
  EXPECT_FALSE(form.PageVisible(form.TshComment));
}

TEST_F(PropFormTest, ValiderWritesIntoTheDocumentShownOnly) {
  std::vector<std::string> saved;
  bool documentThere = true;
  // Returns whether the text was stored. The form goes by that answer when it decides if BSave is
  // still needed.
  form.OnSaveComment = [&](const std::string& C) {
    if (!documentThere) return false;
    saved.push_back(C);
    return true;
  };
  // This file is never created: the comment comes from the last argument, not from disk.
  form.ShowFileInfo(kDocText, Path("none.png"), true, true, false, "old");
  // BSave wakes only once the text is edited.
  EXPECT_FALSE(form.BSave->isEnabled());
  form.MemComment->setPlainText(QStringLiteral("new"));
  EXPECT_TRUE(form.BSave->isEnabled());
  form.BSaveClick();
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0], "new");
  EXPECT_FALSE(form.BSave->isEnabled());
  // The document was closed meanwhile: nothing written, the button stays.
  documentThere = false;
  form.MemComment->setPlainText(QStringLiteral("newer"));
  form.BSaveClick();
  EXPECT_EQ(saved.size(), 1u);
  // Still enabled after the failed save, so the edited text can be sent again.
  EXPECT_TRUE(form.BSave->isEnabled());
}

TEST_F(PropFormTest, ExportWritesTheShownPages) {
  form.setWindowTitle(QString::fromUtf8("Propriétés de l'image"));
  // Without EXIF or IPTC the export should hold just the information and comment blocks.
  form.ShowFileInfo(kDocText, Path("a.png"), true, true, false, "line one\nline two");
  std::string proposed;
  const std::string out = Path("a.txt");
  // The form proposes the picture's name with a .txt ending, and the callback answers through F.
  // Leaving F empty means cancel.
  form.OnAskExportFile = [&](const std::string& P, std::string& F) {
    proposed = P;
    F = out;
  };
  form.BExportClick();
  EXPECT_EQ(proposed, "a.txt");
  std::ifstream in(out);
  std::stringstream ss;
  ss << in.rdbuf();
  // The window title becomes the first line, and the carriage returns of the text become line
  // feeds. The empty line before "Commentaire" opens the comment block.
  EXPECT_EQ(ss.str(),
            "Propriétés de l'image\nNom de l'image : a.png\nDossier : /tmp/R&D\nDimensions : 8 x 6\n"
            "Nombre de couleurs : 3\nTaille du fichier : 1 Ko\nDate : 17/12/2026\n\nCommentaire\nline one\n"
            "line two\n");
  // A cancelled export writes nothing.
  fs::remove(out);
  form.OnAskExportFile = [](const std::string&, std::string& F) { F.clear(); };
  form.BExportClick();
  EXPECT_FALSE(fs::exists(out));
}

}  // namespace
