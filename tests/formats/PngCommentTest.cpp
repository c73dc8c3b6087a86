// PNG comments: written into tEXt as Latin-1 when every character fits
// (the PNG standard's encoding), else into iTXt as UTF-8; read back from
// both, by us and by Pillow, as the same UTF-8 text.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "formats/PngTestSupport.h"
#include "formats/PngUtils.h"
#include "platform/graphics/Bitmap.h"

using namespace pngtest;
namespace fs = std::filesystem;

namespace {

// Pillow's text of the file's "Comment", as UTF-8 bytes in hex.
std::string PillowCommentHex(const fs::path& File) {
  const std::string cmd = "/usr/bin/python3 -c \"import sys; from PIL import Image; "
                          "print(Image.open(sys.argv[1]).text.get('Comment','').encode('utf-8').hex())\" " +
                          Quote(File);
  std::string out;
  if (FILE* f = popen(cmd.c_str(), "r")) {
    char buf[512];
    while (fgets(buf, sizeof buf, f)) out += buf;
    pclose(f);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

std::string Hex(const std::string& S) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (const char c : S) {
    out += digits[uint8_t(c) >> 4];
    out += digits[uint8_t(c) & 15];
  }
  return out;
}

TEST(PngComment, LatinOneIntoTextElseInternationalText) {
  const fs::path dir = OutputDir("PngComment");
  const struct {
    const char* name;
    std::string comment;
    const char* chunk;
    std::string stored;  // the text bytes in the chunk
  } cases[] = {
      {"ascii", "plain words", "tEXt", "plain words"},
      {"latin1", "Été à Noël, 5 °C", "tEXt", "\xC9t\xE9 \xE0 No\xEBl, 5 \xB0""C"},
      {"beyond", "Ça coûte 5 € 日本", "iTXt", "Ça coûte 5 € 日本"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TPngImage png;
    png.SetPixelFormat(TPixelFormat::pf24bit);
    png.SetSize(4, 3);
    png.Comment = c.comment;
    const fs::path file = dir / (std::string(c.name) + ".png");
    png.SaveToFile(file);
    int found = 0;
    for (const TParsedChunk& chunk : ParseChunks(ReadFile(file))) {
      if (chunk.type != "tEXt" && chunk.type != "iTXt") continue;
      ++found;
      EXPECT_EQ(c.chunk, chunk.type);
      EXPECT_TRUE(chunk.crcOk);
      const std::string data(chunk.data.begin(), chunk.data.end());
      EXPECT_EQ(0u, data.find(std::string("Comment") + '\0'));
      EXPECT_TRUE(data.size() >= c.stored.size() && data.compare(data.size() - c.stored.size(), c.stored.size(), c.stored) == 0);
    }
    EXPECT_EQ(1, found);
    std::string back;
    ReadPngComment(file.string(), back);
    EXPECT_EQ(c.comment, back);
    if (HavePillow()) EXPECT_EQ(Hex(c.comment), PillowCommentHex(file)) << "Pillow";
  }
}

}  // namespace
