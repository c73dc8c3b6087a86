// Files written by other programs and then cut short or damaged: a cut JPEG,
// GIF or RLE bitmap opens with what could be decoded and the user is told
// once; a PNG whose critical chunk fails its CRC does not open; a damaged
// ancillary chunk is skipped without a word.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "MainWindowDriving.h"
#include "ProgramFolder.h"
#include "controls/MyMsgDlg.h"
#include "document/model/LayeredDocument.h"
#include "formats/GifRows.h"
#include "formats/RleWriter.h"
#include "platform/core/Texts.h"
#include "platform/graphics/Bitmap.h"
#include "shell/MainForm.h"

namespace {

namespace fs = std::filesystem;

using TBytes = std::vector<uint8_t>;

bool HavePillow() { return std::system("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1") == 0; }

TBytes ReadBytes(const std::string& Name) {
  std::ifstream in(Name, std::ios::binary);
  return TBytes(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& Name, const TBytes& Bytes) {
  std::ofstream(Name, std::ios::binary).write(reinterpret_cast<const char*>(Bytes.data()), std::streamsize(Bytes.size()));
}

// The first Percent of a file's bytes.
TBytes Cut(const TBytes& Bytes, int Percent) {
  return TBytes(Bytes.begin(), Bytes.begin() + std::ptrdiff_t(Bytes.size() * size_t(Percent) / 100));
}

void Pillow(const std::string& Script) {
  const std::string file = fs::temp_directory_path() / ("brw-damaged-" + std::to_string(::getpid()) + ".py");
  std::ofstream(file) << Script;
  EXPECT_EQ(0, std::system(("/usr/bin/python3 " + file + " >/dev/null 2>&1").c_str()));
  fs::remove(file);
}

// An 8-bit picture of horizontal bands, as an RLE bitmap.
void WriteRle(const std::string& Name) {
  TBitmap b(64, 48, TPixelFormat::pf8bit);
  std::vector<TRGBQuad> entries;
  for (int i = 0; i < 256; ++i) entries.push_back(RGBQuad(uint8_t(i), uint8_t(255 - i), uint8_t(i / 2)));
  b.SetPalette(TPalette(entries));
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) b.SetPixelIndex(x, y, (y * 5 + (x / 8) * 3) & 255);
  WriteRleFile(b, Name);
}

// The position of a chunk's CRC in a PNG file; npos when absent.
size_t ChunkCrcOffset(const TBytes& Png, const char* Type) {
  for (size_t pos = 8; pos + 12 <= Png.size();) {
    const size_t length = size_t(Png[pos]) << 24 | size_t(Png[pos + 1]) << 16 | size_t(Png[pos + 2]) << 8 | Png[pos + 3];
    if (std::equal(Type, Type + 4, Png.begin() + std::ptrdiff_t(pos + 4))) return pos + 8 + length;
    pos += 12 + length;
  }
  return std::string::npos;
}

class DamagedFileTest : public ::testing::Test {
 protected:
  TProgramFolder program;
  TMainForm form{{QStringLiteral("-noplugins")}};
  void TearDown() override { CloseDocuments(); }
  std::string File(const std::string& Name) { return program.path + Name; }
  // Opens the file: whether it opened, and the message boxes it brought.
  std::vector<TFakeUiServices::TMessage> Open(const std::string& Name, bool& Opened) {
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
  struct TCase {
    const char* name;
    std::string warning;
  } cases[] = {
      {"jpg", GetMsgIncompleteFile},
      {"gif", GifPrematureEndText},
      {"rle", GetMsgIncompleteFile},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string whole = File(std::string("whole.") + c.name), cut = File(std::string("cut.") + c.name);
    ASSERT_TRUE(fs::exists(whole));
    WriteBytes(cut, Cut(ReadBytes(whole), 60));
    bool opened = false;
    EXPECT_TRUE(Open(whole, opened).empty());
    EXPECT_TRUE(opened);
    const auto messages = Open(cut, opened);
    EXPECT_TRUE(opened) << "a cut file keeps what it holds";
    ASSERT_EQ(1u, messages.size()) << "told once";
    EXPECT_EQ(c.warning, messages[0].Msg);
    EXPECT_EQ(MsgWarning, messages[0].DlgType);
    if (opened) {
      const TBitmap& image = ActiveDocumentForm()->Image->Document().Layers[0].Image;
      EXPECT_EQ(64, image.Width());
      EXPECT_EQ(48, image.Height());
    }
  }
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
    damaged[crc] ^= 0x5A;
    const std::string name = File(std::string("damaged-") + type + ".png");
    WriteBytes(name, damaged);
    bool opened = false;
    const auto messages = Open(name, opened);
    const bool critical = type[0] != 't';
    EXPECT_EQ(!critical, opened);
    if (critical) {
      EXPECT_FALSE(messages.empty()) << "the file is reported invalid";
    } else {
      EXPECT_TRUE(messages.empty());
      if (opened) {
        EXPECT_EQ(TColor(RGB(10, 200, 30)), ActiveDocumentForm()->Image->Document().GetPixelAt(3, 3, true));
      }
    }
  }
}

}  // namespace
