// Files written by other programs and then cut short or damaged: a cut JPEG,
// GIF, RLE bitmap, PCX or TIFF file opens with what could be decoded and the
// user is told once, in the one words of every reader, translated with the
// program; a PNG whose critical chunk fails its CRC does not open; a damaged
// ancillary chunk is skipped without a word.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "MainWindowDriving.h"
#include "ProgramFolder.h"
#include "controls/MyMsgDlg.h"
#include "document/model/LayeredDocument.h"
#include "formats/RleWriter.h"
#include "platform/core/Texts.h"
#include "platform/graphics/Bitmap.h"
#include "shell/MainForm.h"

namespace {

namespace fs = std::filesystem;

using TBytes = std::vector<uint8_t>;

// Makes sound picture files, mostly with Pillow in a separate Python process, damages copies of
// them byte by byte, and opens both through the main form. Opening is judged by two things:
// whether a document was added, and which messages reached the fake user interface. The fixture
// supplies the program folder, the form and the Open helper that gathers both. Sound files are
// opened first in the tests of cut files, so that a later message can be put down to the cut.
// Tests that need Pillow are skipped without it, which is what this check of the import's exit
// status is for.
bool HavePillow() { return std::system("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1") == 0; }

// A missing file gives an empty vector rather than an error, so callers check the file or the
// bytes themselves.
TBytes ReadBytes(const std::string& Name) {
  std::ifstream in(Name, std::ios::binary);
  return TBytes(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& Name, const TBytes& Bytes) {
  std::ofstream(Name, std::ios::binary).write(reinterpret_cast<const char*>(Bytes.data()), std::streamsize(Bytes.size()));
}

// The first Percent of a file's bytes.
TBytes Cut(const TBytes& Bytes, int Percent) {
  // Multiplies before dividing and rounds down: 60 percent of 1001 bytes is 600. Percent must stay
  // within 0 to 100, or the range would leave the vector.
  return TBytes(Bytes.begin(), Bytes.begin() + std::ptrdiff_t(Bytes.size() * size_t(Percent) / 100));
}

void Pillow(const std::string& Script) {
  // The process number keeps test programs running side by side from overwriting each other's
  // script.
  const std::string file = fs::temp_directory_path() / ("brw-damaged-" + std::to_string(::getpid()) + ".py");
  std::ofstream(file) << Script;
  // A failing script marks the test as failed but does not stop it, so callers must still expect
  // its files to be missing.
  EXPECT_EQ(0, std::system(("/usr/bin/python3 " + file + " >/dev/null 2>&1").c_str()));
  fs::remove(file);
}

// An 8-bit picture of horizontal bands, as an RLE bitmap.
void WriteRle(const std::string& Name) {
  TBitmap b(64, 48, TPixelFormat::pf8bit);
  std::vector<TRGBQuad> entries;
  for (int i = 0; i < 256; ++i) entries.push_back(RGBQuad(uint8_t(i), uint8_t(255 - i), uint8_t(i / 2)));
  b.SetPalette(TPalette(entries));
  // Each row consists of runs of eight equal pixels, which gives the encoder something to pack. At
  // y = 2, x = 20 the index is 10 + 2 * 3 = 16. The mask is needed in the last corner, where 47 *
  // 5 + 7 * 3 = 256 wraps to 0.
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) b.SetPixelIndex(x, y, (y * 5 + (x / 8) * 3) & 255);
  WriteRleFile(b, Name);
}

// The position of a chunk's CRC in a PNG file; npos when absent.
size_t ChunkCrcOffset(const TBytes& Png, const char* Type) {
  // Chunks start after the 8-byte signature. Each has 12 bytes besides its data: length, type and
  // CRC, 4 bytes each. The loop condition makes sure these can be read.
  for (size_t pos = 8; pos + 12 <= Png.size();) {
    const size_t length = size_t(Png[pos]) << 24 | size_t(Png[pos + 1]) << 16 | size_t(Png[pos + 2]) << 8 | Png[pos + 3];
    // Skips length, type and data to reach the CRC. For IHDR, first in the file with 13 data
    // bytes, that is 8 + 8 + 13 = 29.
    if (std::equal(Type, Type + 4, Png.begin() + std::ptrdiff_t(pos + 4))) return pos + 8 + length;
    pos += 12 + length;
  }
  return std::string::npos;
}

class DamagedFileTest : public ::testing::Test {
 protected:
  // Declared before form, so it is built first and destroyed last.
  TProgramFolder program;
  TMainForm form{{QStringLiteral("-noplugins")}};
  // Runs after a failed assertion too, and before the form and the program folder are destroyed.
  void TearDown() override { CloseDocuments(); }
  std::string File(const std::string& Name) { return program.path + Name; }
  // Opens the file: whether it opened, and the message boxes it brought.
  std::vector<TFakeUiServices::TMessage> Open(const std::string& Name, bool& Opened) {
    // Without this, the messages of an earlier opening would be counted again.
    program.ui.Messages.clear();
    const size_t before = DocumentList().size();
    form.OpenFile(Name, true, false);
    Opened = DocumentList().size() == before + 1;
    return program.ui.Messages;
  }
};

TEST_F(DamagedFileTest, CutFilesOpenWithWhatTheyHoldAndSaySo) {
  if (!HavePillow()) GTEST_SKIP() << "Pillow is not installed";
  Pillow("import random\nfrom PIL import Image\nrandom.seed(5)\n"
         "im=Image.new('RGB',(64,48))\n"
         "im.putdata([(random.randrange(256),random.randrange(256),random.randrange(256)) for _ in range(64*48)])\n"
         "im.save('" + File("whole.jpg") + "',quality=90)\n"
         "im.quantize(200).save('" + File("whole.gif") + "')\n");
  WriteRle(File("whole.rle"));
  for (const char* ext : {"jpg", "gif", "rle"}) {
    SCOPED_TRACE(ext);
    const std::string whole = File(std::string("whole.") + ext), cut = File(std::string("cut.") + ext);
    ASSERT_TRUE(fs::exists(whole));
    WriteBytes(cut, Cut(ReadBytes(whole), 60));
    bool opened = false;
    EXPECT_TRUE(Open(whole, opened).empty());
    EXPECT_TRUE(opened);
    const auto messages = Open(cut, opened);
    EXPECT_TRUE(opened) << "a cut file keeps what it holds";
    ASSERT_EQ(1u, messages.size()) << "told once";
    EXPECT_EQ(GetMsgIncompleteFile, messages[0].Msg);
    EXPECT_EQ(MsgWarning, messages[0].DlgType);
    // If the cut file did not open, the active document could be the whole one, and its size would
    // prove nothing.
    if (opened) {
      const TBitmap& image = ActiveDocumentForm()->Image->Document().Layers[0].Image;
      EXPECT_EQ(64, image.Width());
      EXPECT_EQ(48, image.Height());
    }
  }
}

// The leading rows of A that B has as they are.
int SameLeadingRows(const TBitmap& A, const TBitmap& B) {
  // Compares three bytes per pixel over A's width, so both pictures must hold 24-bit rows of the
  // same width. The caller checks the sizes first.
  int y = 0;
  while (y < A.Height() && y < B.Height() && std::memcmp(A.ScanLine(y), B.ScanLine(y), 3 * size_t(A.Width())) == 0) ++y;
  return y;
}

// Noise, so that every row differs and run-length data grows evenly: PCX
// files (run-length packed) and single-strip uncompressed TIFF files.
const char* const kPcxAndTiff =
    "import random\nfrom PIL import Image\nrandom.seed(8)\n"
    "rgb=Image.new('RGB',(320,200))\n"
    "rgb.putdata([(random.randrange(256),random.randrange(256),random.randrange(256)) for _ in range(320*200)])\n"
    "for name,im in (('rgb',rgb),('pal',rgb.quantize(200)),('grey',rgb.convert('L')),('mono',rgb.convert('1'))):\n"
    "  im.save(F+name+'.pcx')\n"
    "  if name!='mono': im.save(F+name+'.tif')\n";

TEST_F(DamagedFileTest, CutPcxAndTiffFilesOpenWithTheRowsTheyHoldAndSaySo) {
  if (!HavePillow()) GTEST_SKIP() << "Pillow is not installed";
  // The script takes its output folder from F, which has to be defined ahead of it.
  Pillow("F='" + program.path + "'\n" + kPcxAndTiff);
  struct TCase {
    const char* name;
    bool colours;  // false: the 256 colours come after the rows, and go with the cut
  } cases[] = {{"rgb.pcx", true},  {"pal.pcx", false}, {"grey.pcx", false}, {"mono.pcx", true},
               {"rgb.tif", true},  {"pal.tif", true},  {"grey.tif", true}};
  for (const auto& [name, colours] : cases) {
    SCOPED_TRACE(name);
    bool opened = false;
    ASSERT_TRUE(Open(File(name), opened).empty());
    ASSERT_TRUE(opened);
    const TBitmap whole = CopyOfBitmap(ActiveDocumentForm()->Image->Document().Layers[0].Image);
    const TBytes bytes = ReadBytes(File(name));
    for (int percent : {25, 50, 75, 95}) {
      SCOPED_TRACE(std::to_string(percent) + " %");
      // The percentage goes in front, as in "25rgb.pcx", so the extension stays intact.
      const std::string cut = File(std::to_string(percent) + name);
      WriteBytes(cut, Cut(bytes, percent));
      const auto messages = Open(cut, opened);
      ASSERT_TRUE(opened) << "a cut file keeps what it holds";
      ASSERT_EQ(1u, messages.size()) << "told once";
      EXPECT_EQ(GetMsgIncompleteFile, messages[0].Msg);
      EXPECT_EQ(MsgWarning, messages[0].DlgType);
      EXPECT_FALSE(form.ImageHasAlpha(false)) << "the missing rows are not holes";
      const TBitmap kept = CopyOfBitmap(ActiveDocumentForm()->Image->Document().Layers[0].Image);
      ASSERT_EQ(whole.Width(), kept.Width());
      ASSERT_EQ(whole.Height(), kept.Height());
      // Without their palette the rows can't have the colours of the whole picture, so comparing
      // them would fail even if every index was read.
      if (!colours) continue;
      const int rows = SameLeadingRows(whole, kept);
      // Asks for half the share kept, which leaves room for the header and uneven packing: at 50
      // percent of 200 rows, at least 50 must match. The next check demands that at least one row
      // differs.
      EXPECT_GE(rows, whole.Height() * percent / 200) << "rows the file holds were lost";
      EXPECT_LT(rows, whole.Height()) << "rows the file lacks were made up";
    }
    // Otherwise five documents would stay open for each file in the table.
    CloseDocuments();
  }
  // A 256-colour PCX whose palette after the rows was cut.
  const TBytes pal = ReadBytes(File("pal.pcx"));
  // Takes 100 bytes off the 768-byte palette at the end, so the rows themselves are complete and
  // the message can only come from the palette.
  WriteBytes(File("palette-cut.pcx"), TBytes(pal.begin(), pal.end() - 100));
  bool opened = false;
  const auto messages = Open(File("palette-cut.pcx"), opened);
  EXPECT_TRUE(opened);
  ASSERT_EQ(1u, messages.size());
  EXPECT_EQ(GetMsgIncompleteFile, messages[0].Msg);
}

TEST_F(DamagedFileTest, PngCrcFailsACriticalChunkAndSkipsAnAncillaryOne) {
  if (!HavePillow()) GTEST_SKIP() << "Pillow is not installed";
  Pillow("from PIL import Image, PngImagePlugin\ninfo=PngImagePlugin.PngInfo()\ninfo.add_text('Comment','bonjour')\n"
         "im=Image.new('RGB',(20,10),(10,200,30))\nim.save('" + File("whole.png") + "',pnginfo=info)\n");
  const TBytes png = ReadBytes(File("whole.png"));
  ASSERT_FALSE(png.empty());
  for (const char* type : {"IHDR", "IDAT", "tEXt"}) {
    SCOPED_TRACE(type);
    const size_t crc = ChunkCrcOffset(png, type);
    ASSERT_NE(std::string::npos, crc);
    TBytes damaged = png;
    // XOR with a value other than zero is certain to change the byte. Only the stored CRC is
    // altered; the chunk's data stays as written, and each file has one damaged chunk.
    damaged[crc] ^= 0x5A;
    const std::string name = File(std::string("damaged-") + type + ".png");
    WriteBytes(name, damaged);
    bool opened = false;
    const auto messages = Open(name, opened);
    // PNG marks ancillary chunks with a lower-case first letter; of the three types here only tEXt
    // has one.
    const bool critical = type[0] != 't';
    EXPECT_EQ(!critical, opened);
    if (critical) {
      EXPECT_FALSE(messages.empty()) << "the file is reported invalid";
    } else {
      EXPECT_TRUE(messages.empty());
      if (opened) {
        // Opening is not enough: the pixel shows that the reader found the image data after
        // skipping the text chunk.
        EXPECT_EQ(TColor(RGB(10, 200, 30)), ActiveDocumentForm()->Image->Document().GetPixelAt(3, 3, true));
      }
    }
  }
}

#ifdef BRW_ENGLISH_PLG
// With a language library beside the program every reader of a cut file
// says the one sentence in that language.
TEST(DamagedFileTranslation, EveryReaderSaysItInTheProgramsLanguage) {
  if (!HavePillow()) GTEST_SKIP() << "Pillow is not installed";
  // Resets the texts on the way in and on every way out, including a failed assertion. Being
  // declared first, it is destroyed after the form and the program folder, so later tests find the
  // built-in texts again.
  struct TReset {
    TReset() { ResetTextsForTesting(); }
    ~TReset() { ResetTextsForTesting(); }
  } reset;
  TProgramFolder program;
  // The library has to be in place before the form is built, since the translation is expected to
  // be loaded right afterwards.
  fs::copy_file(BRW_ENGLISH_PLG, program.path + "KestraEN.plg");
  TMainForm form({QStringLiteral("-noplugins")});
  ASSERT_TRUE(TranslationLoaded);
  const std::string french = FindTextKey("GetMsgIncompleteFile")->BuiltIn;
  // If the translation were equal to the built-in sentence, the comparisons below would pass
  // without any translating.
  ASSERT_NE(GetMsgIncompleteFile, french);
  Pillow("from PIL import Image\nim=Image.radial_gradient('L').convert('RGB')\n"
         "for ext in ('jpg','gif','pcx','tif'): im.save('" + program.path + "whole.'+ext)\n");
  for (const char* ext : {"jpg", "gif", "pcx", "tif"}) {
    SCOPED_TRACE(ext);
    const std::string cut = program.path + "cut." + ext;
    WriteBytes(cut, Cut(ReadBytes(program.path + "whole." + ext), 60));
    program.ui.Messages.clear();
    ASSERT_TRUE(form.OpenFile(cut, true, false));
    ASSERT_EQ(1u, program.ui.Messages.size());
    EXPECT_EQ(GetMsgIncompleteFile, program.ui.Messages[0].Msg);
  }
  // This test does not use the fixture, so it has to close its documents itself before the form
  // goes.
  CloseDocuments();
}
#endif

}  // namespace
