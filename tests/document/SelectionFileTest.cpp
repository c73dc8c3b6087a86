// The selection file: both vectorial forms, the binary form, the older
// headerless form, the line rules, damaged files and safe saving.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <QLabel>
#include <QPushButton>
#include <array>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "controls/MyMsgDlg.h"
#include "document/selection/selection.h"
#include "pixel/Pixel24.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Stream.h"
#include "platform/core/Texts.h"
#include "platform/graphics/Bitmap.h"

namespace fs = std::filesystem;

namespace {

using Pts = std::vector<TPoint>;

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Takes the whole buffer whatever the stream's position is, so a stream can be compared straight
// after saving, without rewinding it first.
std::string Text(const TMemoryStream& s) {
  return std::string(s.Bytes().begin(), s.Bytes().end());
}

// Appends the four bytes from lowest to highest, so 92 becomes 5C 00 00 00. The value is shifted
// as unsigned, which gives negative numbers their two's complement bytes: -1 is FF four times.
void PutInt(std::string& s, int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
}

// The message boxes shown, answered at once with OK.
class SelectionFileTest : public ::testing::Test {
 protected:
  // The replaced runner records each box and answers it, so no test waits for a click. The lambda
  // holds this fixture's address, so TearDown must put the previous runner back before the fixture
  // is gone.
  void SetUp() override {
    ResetShapeSettingsForTesting();
    previous_ = SetMessageBoxRunner([this](TMsgDlgForm& form) {
      messages.push_back(form.LblMsg->text().toStdString());
      okOnly = !form.BtnOk->isHidden() && form.BtnYes->isHidden() && form.BtnNo->isHidden() &&
               form.BtnCancel->isHidden();
      return mrOk;
    });
  }
  void TearDown() override {
    SetMessageBoxRunner(previous_);
    ResetShapeSettingsForTesting();
  }

  bool Load(const std::string& data, TMyShape& shape, TRect& rect) {
    TMemoryStream s(Bytes(data));
    return m.LoadFromStream(s, shape, rect);
  }
  // For tests that need only the answer or the points: the shape and rectangle are dropped, while
  // the loaded points stay in m.
  bool Load(const std::string& data) {
    TMyShape shape = ssRect;
    TRect rect;
    return Load(data, shape, rect);
  }

  // Gives each test its own folder, named after the test. It is emptied first, because the tests
  // count directory entries and leftovers of an earlier run would be counted too.
  fs::path Folder() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const fs::path dir = fs::path(BRW_TEST_OUTPUT_DIR) / "selection-file" / info->name();
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
  }

  TShapeManager m;
  std::vector<std::string> messages;
  // Describes the latest box only, since each new one overwrites it. It says nothing until a
  // message has been recorded.
  bool okOnly = false;

 private:
  TMessageBoxRunner previous_;
};

const std::string Header = "Brindlewick Selection\r\n";

// Lowers the process's file size limit for one block, so that writes fail
// as on a full disk (the limit's signal is ignored meanwhile).
class TFileSizeLimit {
 public:
  explicit TFileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    // The signal is ignored before the limit is lowered: its default action ends the process,
    // whereas an ignored signal lets the write fail with an error that the code under test can
    // handle.
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lowered = saved_;
    // Only the soft limit is lowered. The hard limit stays as it was, so the destructor may raise
    // the soft one again without special rights.
    lowered.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lowered);
  }
  // Undoes the steps in reverse: the limit goes back first, so the signal's former action never
  // meets the lowered limit.
  ~TFileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_);
  }
  // A copy would restore the limit and the signal handler a second time, at the wrong moment.
  TFileSizeLimit(const TFileSizeLimit&) = delete;
  TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  void (*previous_)(int) = nullptr;
};

}  // namespace

TEST_F(SelectionFileTest, ShapeCodes) {
  EXPECT_EQ(ShapeToFileCode(ssRect), -1);
  EXPECT_EQ(ShapeToFileCode(ssRoundRect), -3);
  EXPECT_EQ(ShapeToFileCode(ssLosange), -10);
  EXPECT_EQ(FileCodeToShape(-6), ssTriangle1);
  // The ten codes are the negated enum position less one, so ssRect at 0 gives -1 and ssLosange at
  // 9 gives -10. The loop checks that both directions agree.
  for (int code = -10; code <= -1; ++code) {
    EXPECT_TRUE(IsValidShapeCode(code));
    EXPECT_EQ(ShapeToFileCode(FileCodeToShape(code)), code);
  }
  EXPECT_FALSE(IsValidShapeCode(0));
  EXPECT_FALSE(IsValidShapeCode(-11));
}

TEST_F(SelectionFileTest, PredefinedShapesKeepTheirKindAndSize) {
  const Pts before{{0, 0}, {3, 4}};
  // Relies on the predefined shapes being consecutive in the enum, from ssRect to ssLosange.
  for (int kind = ssRect; kind <= ssLosange; ++kind) {
    const TMyShape shape = static_cast<TMyShape>(kind);
    TMemoryStream s;
    // A reversed rectangle is stored by its absolute size.
    ASSERT_TRUE(m.SaveToStream(s, shape, kind % 2 ? TRect{125, 85, 5, 5} : TRect{5, 5, 125, 85}));
    // Both rectangles measure 125 - 5 = 120 by 85 - 5 = 80, so the text is the same for either.
    // Only the size is written, which is why the rectangle loads at the origin further down.
    EXPECT_EQ(Text(s), Header + "Vectorial\r\n" + std::to_string(-kind - 1) + "\r\n120\r\n80\r\n");
    m.Points = before;
    // Saving leaves the position at the end of the data, so it must go back to 0 before loading.
    s.SetPosition(0);
    TMyShape loaded = ssPolygon;
    TRect rect;
    ASSERT_TRUE(m.LoadFromStream(s, loaded, rect));
    EXPECT_EQ(loaded, shape);
    EXPECT_EQ(rect, (TRect{0, 0, 120, 80}));
    EXPECT_EQ(m.Points, before);  // a predefined shape leaves the points alone
  }
  EXPECT_TRUE(messages.empty());
}

TEST_F(SelectionFileTest, PolygonsRoundTripAsPointLines) {
  m.LoadFromPointsData(TPointsData{{{0, 0}, {10, 0}, {5, 13}}, TRect{0, 0, 10, 13}});
  for (TMyShape kind : {ssPolygon, ssPolyline}) {
    TMemoryStream s;
    // The empty rectangle does no harm here: the lines come from the stored points.
    ASSERT_TRUE(m.SaveToStream(s, kind, TRect{}));
    // A positive number in the third line is a point count and carries no kind, so both kinds
    // produce the same text.
    EXPECT_EQ(Text(s), Header + "Vectorial\r\n3\r\n0;0\r\n10;0\r\n5;13\r\n");
    TShapeManager back;
    s.SetPosition(0);
    TMyShape shape = ssRect;
    TRect rect;
    ASSERT_TRUE(back.LoadFromStream(s, shape, rect));
    EXPECT_EQ(shape, ssPolygon);  // a polyline reads back as a polygon
    EXPECT_EQ(back.Points, m.Points);
    EXPECT_TRUE(back.EdgeFlags.empty());
    // Bounds include their last point, while the returned rectangle's right and bottom lie one
    // past it: 10 + 1 and 13 + 1.
    EXPECT_EQ(rect, (TRect{0, 0, 11, 14}));
  }
}

TEST_F(SelectionFileTest, PolygonPointsAreMovedToTheOrigin) {
  TMyShape shape = ssRect;
  TRect rect;
  ASSERT_TRUE(Load(Header + "Vectorial\r\n3\r\n5;7\r\n15;7\r\n10;20\r\n", shape, rect));
  EXPECT_EQ(shape, ssPolygon);
  // The smallest x and y, 5 and 7, are taken off every point: (10, 20) becomes (5, 13).
  EXPECT_EQ(m.Points, (Pts{{0, 0}, {10, 0}, {5, 13}}));
  EXPECT_EQ(m.Bounds, (TRect{0, 0, 10, 13}));
  EXPECT_EQ(rect, (TRect{0, 0, 11, 14}));
  // Signs are accepted, and the last line needs no break. The minima are -5 and -9, so (-5, -7)
  // becomes (0, 2) and (3, -9) becomes (8, 0).
  ASSERT_TRUE(Load(Header + "Vectorial\r\n2\r\n-5;-7\r\n+3;-9", shape, rect));
  EXPECT_EQ(m.Points, (Pts{{0, 2}, {8, 0}}));
}

TEST_F(SelectionFileTest, BinaryShapesKeepPointsAndFlagsExactly) {
  TBitmap mask;
  NewBitmap24(mask, 6, 5, clWhite);
  // A ring of eight pixels around a hole at (2, 2), and a lone pixel at (5, 4). Each of the nine
  // has an open side, so all are stored.
  for (TPoint p : Pts{{1, 1}, {2, 1}, {3, 1}, {1, 2}, {3, 2}, {1, 3}, {2, 3}, {3, 3}, {5, 4}})
    mask.SetPixelColor(p.X, p.Y, clBlack);
  TRect traced;
  ASSERT_TRUE(m.SetFromMask(&mask, 128, traced));
  TMemoryStream s;
  ASSERT_TRUE(m.SaveToStream(s, ssBitmap, traced));
  std::string expected = Header + "Binary\r\n";
  // The count comes first, then three integers a point: x + 33, flags + 77, y + 77. The first
  // pixel is stored as (0, 0) with its left and top open, flags 3, and is written as 33, 80, 77.
  PutInt(expected, static_cast<int32_t>(m.Points.size()));
  for (size_t i = 0; i < m.Points.size(); ++i) {
    PutInt(expected, m.Points[i].X + 33);
    PutInt(expected, m.EdgeFlags[i] + 77);
    PutInt(expected, m.Points[i].Y + 77);
  }
  EXPECT_EQ(Text(s), expected);

  TShapeManager back;
  s.SetPosition(0);
  TMyShape shape = ssRect;
  TRect rect;
  ASSERT_TRUE(back.LoadFromStream(s, shape, rect));
  EXPECT_EQ(shape, ssBitmap);
  EXPECT_EQ(back.Points, m.Points);
  EXPECT_EQ(back.EdgeFlags, m.EdgeFlags);
  EXPECT_EQ(back.Bounds, m.Bounds);
  // The traced rectangle ran from (1, 1) to (6, 5). Its position is not in the file, so only the
  // size of 5 x 4 comes back.
  EXPECT_EQ(rect, (TRect{0, 0, 5, 4}));
}

TEST_F(SelectionFileTest, HeaderlessFilesAreTheOlderVectorialForm) {
  TMyShape shape = ssPolygon;
  TRect rect;
  // Without the header, the first line is already the shape code or the point count.
  ASSERT_TRUE(Load("-1\r\n10\r\n20\r\n", shape, rect));
  EXPECT_EQ(shape, ssRect);
  EXPECT_EQ(rect, (TRect{0, 0, 10, 20}));
  ASSERT_TRUE(Load("-2\n120\n80", shape, rect));
  EXPECT_EQ(shape, ssEllipse);
  EXPECT_EQ(rect, (TRect{0, 0, 120, 80}));
  ASSERT_TRUE(Load("2\n1;1\n4;5\n", shape, rect));
  EXPECT_EQ(shape, ssPolygon);
  EXPECT_EQ(m.Points, (Pts{{0, 0}, {3, 4}}));
  // A second line other than "Binary" is the vectorial form.
  ASSERT_TRUE(Load(Header + "Whatever\r\n-9\r\n4\r\n6\r\n", shape, rect));
  EXPECT_EQ(shape, ssTriangle4);
}

TEST_F(SelectionFileTest, ReadLineEndsLinesOnEveryPairOfBreaks) {
  struct Case {
    std::string data;
    std::vector<std::string> lines;
  };
  // A break is CR or LF, and a second break character right behind it is swallowed, whichever it
  // is. In "a\n\n\nb\r" the first two end "a" and the third ends an empty line.
  const std::vector<Case> cases = {
      {"a\r\nb\n\rc\r\rd\n\ne", {"a", "b", "c", "d", "e"}},
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"a\n\n\nb\r", {"a", "", "b"}},
      {"\r\n", {""}},
      {"last", {"last"}},
  };
  for (const Case& c : cases) {
    TMemoryStream s(Bytes(c.data));
    std::vector<std::string> lines;
    while (s.Remaining() > 0) lines.push_back(ReadLine(s));
    EXPECT_EQ(lines, c.lines) << c.data;
  }
  // Lines across the reader's buffer keep their bytes and their end.
  const std::string longLine(1000, 'x');
  TMemoryStream s(Bytes(longLine + "\r\n" + "tail"));
  EXPECT_EQ(ReadLine(s), longLine);
  EXPECT_EQ(ReadLine(s), "tail");
  // A cap keeps one character more than allowed, and the line is read to
  // its end all the same.
  TMemoryStream capped(Bytes(longLine + "\nnext"));
  // The extra character lets a caller tell an overlong line from one of exactly ten characters.
  EXPECT_EQ(ReadLine(capped, 10), std::string(11, 'x'));
  EXPECT_EQ(ReadLine(capped, 10), "next");
}

TEST_F(SelectionFileTest, WriteLineCutsAt254Characters) {
  TMemoryStream s;
  WriteLine(s, std::string(300, 'y'));
  WriteLine(s, "short");
  // The cut applies to the text alone. The break is added afterwards, so the first line takes 254
  // + 2 = 256 bytes.
  EXPECT_EQ(Text(s), std::string(254, 'y') + "\r\nshort\r\n");
}

TEST_F(SelectionFileTest, DamagedFilesAreRefusedWithTheMessage) {
  // The count is written as given, independently of the records, so a case can claim more points
  // than it supplies.
  auto binary = [](int32_t n, std::vector<std::array<int32_t, 3>> recs) {
    std::string s = Header + "Binary\r\n";
    PutInt(s, n);
    for (auto& r : recs)
      for (int32_t v : r) PutInt(s, v);
    return s;
  };
  const std::string vec = Header + "Vectorial\r\n";
  // The binary record 33, 92, 77 is a valid one: point (0, 0) with flags 92 - 77 = 15. Cases alter
  // one value of it: 77 + 16 gives flags 16 and 76 gives -1. Coordinates must stay below 1 << 20 =
  // 1048576 in size. The last case is the smallest 32-bit integer, from which 77 cannot be taken
  // without overflow in 32 bits.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"empty file", ""},
      {"header only", Header},
      {"no count", vec},
      {"count not a number", vec + "abc\r\n"},
      {"count with trailing text", vec + "3x\r\n0;0\r\n1;1\r\n2;2\r\n"},
      {"count beyond 64 bits", vec + "99999999999999999999\r\n0;0\r\n"},
      {"more points than lines", vec + "5\r\n0;0\r\n1;1\r\n"},
      {"huge count", vec + "2147483647\r\n0;0\r\n"},
      {"code below -10", vec + "-11\r\n10\r\n10\r\n"},
      {"empty width", vec + "-2\r\n\r\n80\r\n"},
      {"missing height", vec + "-2\r\n120\r\n"},
      {"width not a number", vec + "-2\r\nwide\r\n80\r\n"},
      {"huge width", vec + "-1\r\n2000000\r\n5\r\n"},
      {"huge negative height", vec + "-1\r\n5\r\n-1048576\r\n"},
      {"comma instead of semicolon", vec + "1\r\n5,7\r\n"},
      {"semicolon first", vec + "1\r\n;7\r\n"},
      {"no y", vec + "1\r\n5;\r\n"},
      {"two semicolons", vec + "1\r\n5;7;9\r\n"},
      {"empty point line", vec + "2\r\n1;1\r\n\r\n"},
      {"huge x", vec + "1\r\n1048576;0\r\n"},
      {"huge y", vec + "1\r\n0;-1048576\r\n"},
      {"negative binary count", binary(-1, {})},
      {"huge binary count", binary(0x7FFFFFFF, {{33, 92, 77}})},
      {"binary count beyond the data", binary(2, {{33, 92, 77}})},
      {"no binary count", Header + "Binary\r\n12"},
      {"flags above 15", binary(1, {{33, 77 + 16, 77}})},
      {"negative flags", binary(1, {{33, 76, 77}})},
      {"huge binary x", binary(1, {{33 + (1 << 20), 92, 77}})},
      {"huge binary y", binary(1, {{33, 92, -2147483647 - 1}})},
  };
  for (const auto& [name, data] : cases) {
    // A shape with a point and a flag is loaded before each case. Otherwise the check that a
    // failed load clears both would pass on an empty manager.
    m.LoadFromPointsData(TPointsDataEx{{{1, 1}}, {15}, TRect{0, 0, 1, 1}});
    messages.clear();
    // Recognisable values, to show that a failed load leaves the caller's shape and rectangle
    // alone.
    TMyShape shape = ssEllipse;
    TRect rect{1, 2, 3, 4};
    EXPECT_FALSE(Load(data, shape, rect)) << name;
    EXPECT_TRUE(m.Points.empty() && m.EdgeFlags.empty()) << name;  // cleared
    EXPECT_EQ(shape, ssEllipse) << name;
    EXPECT_EQ(rect, (TRect{1, 2, 3, 4})) << name;
    // Stops here on a wrong count, because the next line reads the first message.
    ASSERT_EQ(messages.size(), 1u) << name;
    EXPECT_EQ(messages[0], "Fichier de données invalide !");
    EXPECT_TRUE(okOnly) << name;
  }
  // The largest accepted coordinates.
  EXPECT_TRUE(Load(vec + "2\r\n1048575;-1048575\r\n0;0\r\n"));
  // Decodes to x = 1048575 and y = -1048575 with flags 15, one step inside the limit on both axes.
  EXPECT_TRUE(Load(binary(1, {{33 + 1048575, 92, 77 - 1048575}})));
}

TEST_F(SelectionFileTest, TruncatedFilesNeverCrash) {
  TBitmap mask;
  NewBitmap24(mask, 7, 4, clWhite);
  // The y values run 0, 1, 2, 3, 0, 1, 2, so no two pixels share a side and all seven are stored.
  for (int x = 0; x < 7; ++x) mask.SetPixelColor(x, x % 4, clBlack);
  TRect traced;
  ASSERT_TRUE(m.SetFromMask(&mask, 128, traced));
  TMemoryStream bin, vec;
  ASSERT_TRUE(m.SaveToStream(bin, ssBitmap, traced));
  ASSERT_TRUE(m.SaveToStream(vec, ssPolygon, traced));
  // Nearly every cut below fails, and each failure would otherwise record a message.
  ShowFileErrors = false;
  const std::string b = Text(bin), v = Text(vec);
  for (size_t cut = 0; cut < b.size(); ++cut) EXPECT_FALSE(Load(b.substr(0, cut))) << cut;
  for (size_t cut = 0; cut < v.size(); ++cut) {
    // A cut inside the last point line can still read as a shorter number.
    if (Load(v.substr(0, cut))) {
      // The count line promises seven points, so a cut that loads must still have found all of
      // them.
      EXPECT_EQ(m.Points.size(), 7u) << cut;
    }
  }
  EXPECT_TRUE(messages.empty());
}

TEST_F(SelectionFileTest, ErrorsAreSilentWhileFileErrorsAreOff) {
  // The switch governs the message alone: the load answers false either way.
  ShowFileErrors = false;
  EXPECT_FALSE(Load("-11\r\n"));
  EXPECT_TRUE(messages.empty());
  ShowFileErrors = true;
  EXPECT_FALSE(Load("-11\r\n"));
  EXPECT_EQ(messages.size(), 1u);
}

TEST_F(SelectionFileTest, WriteErrorsAnswerFalseAndAreReported) {
  const char data[4] = {};
  // A stream over constant data cannot be written to. SaveToStream turns that failure into a
  // message and the answer false, and lets no exception out.
  TBufferStream readOnly(data, 4);
  EXPECT_FALSE(m.SaveToStream(readOnly, ssRect, TRect{0, 0, 5, 5}));
  EXPECT_EQ(messages.size(), 1u);
}

TEST_F(SelectionFileTest, FilesAreWrittenBesideAndRenamedOverTheTarget) {
  const fs::path dir = Folder();
  const fs::path file = dir / "shape.zrs";
  { std::ofstream(file) << "old contents"; }
  m.LoadFromPointsData(TPointsData{{{0, 0}, {4, 0}, {2, 3}}, TRect{0, 0, 4, 3}});
  ASSERT_TRUE(m.SaveToFile(file, ssPolygon, TRect{}));
  // One entry means that the target was replaced and no temporary file was left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  TShapeManager back;
  TMyShape shape = ssRect;
  TRect rect;
  ASSERT_TRUE(back.LoadFromFile(file, shape, rect));
  EXPECT_EQ(shape, ssPolygon);
  EXPECT_EQ(back.Points, m.Points);

  // A save that fails half-way (the file size limit stands in for a full
  // disk) answers false, keeps the old file and leaves no temporary file.
  m.LoadFromPointsData(TPointsData{Pts(5000, TPoint{123456, 654321}), TRect{}});
  {
    // Even at five bytes, the shortest possible point line, 5000 points need 25000 bytes, so the
    // limit is hit during the save. The block ends the limit before the files are read again.
    TFileSizeLimit limit(1000);
    EXPECT_FALSE(m.SaveToFile(file, ssPolygon, TRect{}));
  }
  EXPECT_EQ(messages.size(), 1u);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  ASSERT_TRUE(back.LoadFromFile(file, shape, rect));
  EXPECT_EQ(back.Points, (Pts{{0, 0}, {4, 0}, {2, 3}}));

  // Files that cannot be created or opened raise to the caller.
  EXPECT_THROW(m.SaveToFile(dir / "missing" / "a.zrs", ssRect, TRect{}), EStreamError);
  // Unlike a failed write or damaged contents, which answer false, a file that cannot be opened
  // throws, so callers must handle both.
  EXPECT_THROW(back.LoadFromFile(dir / "absent.zrs", shape, rect), EStreamError);
}
