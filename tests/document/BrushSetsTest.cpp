// Brush sets: strips cut into brushes, the limits, the built-in brushes, the
// brush-set menu and the names that may become a path. Fixture pictures are
// drawn by Pillow, so our own PNG writer is not what is read back.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "controls/Spin2.h"
#include "document/tools/BrushCombo.h"
#include "document/tools/BrushSets.h"
#include "document/tools/Outils.h"
#include "formats/BmpOE2.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/ui/ControlUtils.h"

namespace fs = std::filesystem;

namespace {

bool HavePillow() {
  static const bool have = std::system("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1") == 0;
  return have;
}

// Draws Frames square frames of Side pixels into one strip (white with a
// black disc of radius 1 + k, or all white for the frames listed in Blank).
void MakeStrip(const fs::path& File, int Width, int Height, const std::string& Blank = "") {
  const std::string script =
      "from PIL import Image, ImageDraw\n"
      "w, h = " + std::to_string(Width) + ", " + std::to_string(Height) + "\n"
      "blank = [" + Blank + "]\n"
      "img = Image.new('RGB', (w, h), 'white')\n"
      "d = ImageDraw.Draw(img)\n"
      "for k in range(max(1, w // h)):\n"
      "    if k in blank: continue\n"
      "    cx, cy, r = k * h + h // 2, h // 2, min(h // 2 - 1, 1 + k % 8)\n"
      "    d.ellipse([cx - r, cy - r, cx + r, cy + r], fill=(k * 3 % 200, 0, 0))\n"
      "img.save('" + File.string() + "')\n";
  const fs::path py = File.string() + ".py";
  std::ofstream(py) << script;
  ASSERT_EQ(std::system(("/usr/bin/python3 '" + py.string() + "'").c_str()), 0) << script;
}

class BrushSetsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HavePillow()) GTEST_SKIP() << "Pillow (python3-pil for /usr/bin/python3) is not installed";
    folder_ = fs::path(BRW_TEST_OUTPUT_DIR) / "brushes" /
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(folder_);
    fs::create_directories(folder_ / "Brushes");
    SetBrushesFolder(folder_ / "Brushes");
  }
  void TearDown() override {
    SetBrushesFolder({});
    FileHook = nullptr;
  }
  fs::path Brushes() const { return folder_ / "Brushes"; }
  fs::path folder_;
};

}  // namespace

TEST_F(BrushSetsTest, StripsGiveOneBrushPerFrame) {
  struct {
    const char* name;
    int w, h;
    const char* blank;
    size_t brushes;
  } cases[] = {{"three", 96, 32, "", 3},   {"square", 64, 64, "", 1}, {"ragged", 50, 32, "", 0},
               {"gap", 96, 32, "1", 2},    {"many", 820, 20, "", 40}, {"thin", 40, 2, "", 0},
               {"uneven", 45, 30, "", 0}, {"wide", 2420, 20, "", 0}};
  for (const auto& c : cases) {
    const fs::path file = Brushes() / (std::string(c.name) + ".png");
    MakeStrip(file, c.w, c.h, c.blank);
    TBrushList list;
    AddBrushFile(list, file);
    EXPECT_EQ(list.size(), c.brushes) << c.name;
  }
  // The 41st brush of a second file is not added either.
  TBrushList list;
  AddBrushFile(list, Brushes() / "many.png");
  AddBrushFile(list, Brushes() / "three.png");
  EXPECT_EQ(list.size(), 40u);
}

TEST_F(BrushSetsTest, BrushesAreTrimmedAndThumbnailsNeverEnlarged) {
  const fs::path file = Brushes() / "three.png";
  MakeStrip(file, 96, 32);
  TBrushList list;
  ASSERT_TRUE(AddBrushFile(list, file));
  ASSERT_EQ(list.size(), 3u);
  // Frame k holds a disc of radius 1 + k: 3, 5 and 7 pixels across.
  for (int k = 0; k < 3; ++k) {
    const TBmpListItem& b = *list[size_t(k)];
    EXPECT_EQ(b.Brush.Width(), 3 + 2 * k) << k;
    EXPECT_EQ(b.Brush.Height(), 3 + 2 * k) << k;
    EXPECT_EQ(b.Caption, std::to_string(3 + 2 * k));
    EXPECT_EQ(b.Thumbnail.Width(), b.Brush.Width());
  }
  // A large brush gets a thumbnail of the item height minus 4.
  TBitmap big(200, 100);
  big.Canvas().Brush.Color = clBlack;
  big.Canvas().FillRect({0, 0, 200, 100});
  AddBrush(list, big);
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list.back()->Thumbnail.Width(), BrushItemHeight - 4);
  EXPECT_EQ(list.back()->Thumbnail.Height(), 14);  // 13.5 rounded
  EXPECT_EQ(list.back()->Caption, "200");
  // Near-white counts as white: a frame of 248 grey is blank.
  TBitmap pale(20, 20);
  pale.Canvas().Brush.Color = TColor(0xF8F8F8);
  pale.Canvas().FillRect({0, 0, 20, 20});
  AddBrush(list, pale);
  EXPECT_EQ(list.size(), 4u);
}

TEST_F(BrushSetsTest, OversizedHeadersAreSkippedUnread) {
  // A picture whose header is past the limits is never decoded.
  const fs::path file = Brushes() / "bomb.png";
  MakeStrip(file, 3000, 300);
  int w = 0, h = 0;
  ASSERT_TRUE(ReadPngHeaderSize(file, w, h));
  EXPECT_EQ(w, 3000);
  EXPECT_EQ(h, 300);
  int reads = 0;
  FileHook = [&](TPersistent*, const std::string&, int, bool&) { ++reads; };
  TBrushList list;
  EXPECT_FALSE(AddBrushFile(list, file));
  EXPECT_EQ(reads, 0);
  EXPECT_TRUE(list.empty());
  // A good file goes through the reader.
  MakeStrip(Brushes() / "good.png", 64, 32);
  EXPECT_TRUE(AddBrushFile(list, Brushes() / "good.png"));
  EXPECT_GT(reads, 0);
  EXPECT_EQ(list.size(), 2u);
  // Not a PNG at all, or truncated in its header.
  std::ofstream(Brushes() / "junk.png") << "not a picture";
  EXPECT_FALSE(AddBrushFile(list, Brushes() / "junk.png"));
  EXPECT_FALSE(ReadPngHeaderSize(Brushes() / "junk.png", w, h));
}

TEST_F(BrushSetsTest, NamesStayInsideTheBrushesFolder) {
  struct {
    const char* name;
    bool bare;
  } cases[] = {{"Default", true},  {"Mes pinceaux", true}, {"a&b", true},      {"", false},
               {"..", false},      {"../x", false},        {"sub/set", false}, {"sub\\set", false},
               {"/etc/x", false},  {"x..y", false},        {"tab\tname", false}};
  for (const auto& c : cases) EXPECT_EQ(IsBareBrushSetName(c.name), c.bare) << c.name;
  EXPECT_EQ(BrushSetFile("../x"), fs::path());
  EXPECT_EQ(BrushSetFile("set"), Brushes() / "set.png");

  // A set outside the folder is not loaded from a remembered name.
  MakeStrip(folder_ / "outside.png", 96, 32);
  TOutilsForm palette;
  palette.LoadBrushSet("../outside");
  EXPECT_EQ(palette.Brushes().size(), 6u);  // the built-in brushes
  EXPECT_EQ(palette.BrushSetName(), "");
}

TEST_F(BrushSetsTest, DefaultSetBuiltInBrushesAndTheMenu) {
  TOutilsForm palette;
  // No "Default" set: the six built-in brushes, the first selected.
  palette.LoadBrushSet("");
  EXPECT_EQ(palette.Brushes().size(), 6u);
  EXPECT_EQ(palette.CBBrush->count(), 6);
  EXPECT_EQ(palette.CBBrush->currentIndex(), 0);
  TBitmap tip;
  ASSERT_TRUE(palette.PrepareBrushSetTip(tip));
  EXPECT_EQ(tip.PixelFormat(), TPixelFormat::pf24bit);
  palette.SEBrushTaille->SetValue(50);
  const int fullWidth = palette.Brushes()[0]->Brush.Width();
  ASSERT_TRUE(palette.PrepareBrushSetTip(tip));
  EXPECT_EQ(tip.Width(), std::max(1, int(std::nearbyint(fullWidth * 0.5))));

  MakeStrip(Brushes() / "default.png", 64, 32);
  MakeStrip(Brushes() / "Zeta.png", 96, 32);
  MakeStrip(Brushes() / "a&b.png", 32, 32);
  MakeStrip(Brushes() / "DEFAULT.PNG", 64, 32);
  fs::create_directories(Brushes() / "sub");
  MakeStrip(Brushes() / "sub" / "deep.png", 32, 32);
  palette.LoadBrushSet("");
  EXPECT_EQ(palette.Brushes().size(), 2u);  // "default" in any case serves as Default
  EXPECT_EQ(ListBrushSets(), (std::vector<std::string>{"Zeta", "a&b"}));

  palette.LoadBrushSet("Zeta");
  EXPECT_EQ(palette.BrushSetName(), "Zeta");
  EXPECT_EQ(palette.Brushes().size(), 3u);
  palette.FillBrushSetMenu();
  const QList<QAction*> actions = palette.PopFileBrush->actions();
  ASSERT_EQ(actions.size(), 4);
  EXPECT_EQ(actions[0]->text(), QStringLiteral("Réinitialiser"));
  EXPECT_TRUE(actions[1]->isSeparator());
  EXPECT_EQ(actions[2]->data().toString(), QStringLiteral("Zeta"));
  EXPECT_TRUE(actions[2]->isChecked());
  EXPECT_EQ(actions[3]->data().toString(), QStringLiteral("a&b"));
  EXPECT_FALSE(actions[3]->isChecked());
  // The entry's real name travels in its data, whatever its caption shows.
  palette.PopBrushResetClick(actions[3]);
  EXPECT_EQ(palette.BrushSetName(), "a&b");
  EXPECT_EQ(palette.Brushes().size(), 1u);
  palette.FillBrushSetMenu();
  EXPECT_EQ(palette.PopFileBrush->actions().size(), 4);
  palette.PopBrushResetClick(palette.PopFileBrush->actions()[0]);
  EXPECT_EQ(palette.Brushes().size(), 2u);
}

TEST_F(BrushSetsTest, MirroringTheSelectedBrush) {
  TOutilsForm palette;
  // An L shape tells left from right and top from bottom.
  TBitmap l(5, 7);
  l.Canvas().Brush.Color = clWhite;
  l.Canvas().FillRect({0, 0, 5, 7});
  l.Canvas().Brush.Color = clBlack;
  l.Canvas().FillRect({0, 0, 1, 7});
  l.Canvas().FillRect({0, 6, 5, 7});
  palette.ClearBrushes();
  AddBrush(palette.Brushes(), l);
  palette.CBBrush->Rebuild();
  palette.CBBrush->setCurrentIndex(0);
  ASSERT_EQ(palette.Brushes().size(), 1u);
  TBitmap b;
  auto pixel = [&](int x, int y) {
    BrushToBitmap(palette.Brushes()[0]->Brush, b);
    return b.GetPixelColor(x, y);
  };
  EXPECT_EQ(pixel(0, 0), clBlack);
  palette.TBSymHorzClick();
  EXPECT_EQ(GetTag(palette.TBSymHorz), 1);
  EXPECT_EQ(pixel(0, 0), clWhite);
  EXPECT_EQ(pixel(4, 0), clBlack);
  palette.TBSymVertClick();
  EXPECT_EQ(pixel(4, 6), clBlack);
  EXPECT_EQ(pixel(0, 0), clBlack);  // the foot of the L, now on top
  EXPECT_EQ(pixel(0, 6), clWhite);
  palette.TBSymHorzClick();
  EXPECT_EQ(GetTag(palette.TBSymHorz), 0);
  // Choosing a brush resets the buttons but keeps the pictures as they are.
  palette.HasLastBrushPoint = true;
  palette.CBBrushChange();
  EXPECT_FALSE(palette.HasLastBrushPoint);
  EXPECT_EQ(GetTag(palette.TBSymVert), 0);
  EXPECT_EQ(pixel(0, 6), clBlack);  // upside down, as left by the buttons
  EXPECT_EQ(pixel(4, 6), clWhite);
}
