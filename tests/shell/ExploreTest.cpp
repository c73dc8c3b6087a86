// The image browser: captions, filters and the Action rule as tables; the
// scan's order and limit with workers that finish out of order; the strip
// in a real main window: scanning generated folders, opening, dropping,
// renaming, the settings and the keys.
#include <gtest/gtest.h>

#include <QAction>
#include <QCollator>
#include <QApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QTest>
#include <QTableWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <chrono>
#include <numeric>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "MainWindowDriving.h"
#include "ProgramFolder.h"
#include "controls/FoncUtils.h"
#include "controls/MyMsgDlg.h"
#include "dialogs/files/Prop.h"
#include "platform/core/Texts.h"
#include "formats/registry.h"
#include "platform/core/IniFile.h"
#include "shell/Explore.h"
#include "shell/ExploreScan.h"
#include "shell/MainForm.h"

namespace fs = std::filesystem;

namespace {

// Writes a one-colour PNG; a Comment is stored as PNG text under the key "Comment", which the
// browser later reports as the picture's comment. The ASSERT leaves only this helper: a failed
// save is recorded against the test, but the test itself goes on. The default size of 8 x 6 is
// read back by the test of the status bar.
void SavePng(const std::string& File, QColor Colour = Qt::red, int W = 8, int H = 6, const QString& Comment = {}) {
  QImage img(W, H, QImage::Format_RGB32);
  img.fill(Colour);
  if (!Comment.isEmpty()) img.setText(QStringLiteral("Comment"), Comment);
  ASSERT_TRUE(img.save(QString::fromStdString(File), "PNG")) << File;
}

// The answer ends with a slash, and Base must too, so callers join names by plain addition:
// MakeFolder(pics, "sub") gives pics + "sub/". A folder that exists already is no error.
std::string MakeFolder(const std::string& Base, const std::string& Name) {
  const std::string f = Base + Name + "/";
  fs::create_directories(f);
  return f;
}

// Waits with the event loop running, since the thumbnails join the list on the interface thread; a
// plain sleep here would hold the scan up. False means it was still scanning after a minute.
bool WaitScan(TExplorForm& B) { return QTest::qWaitFor([&] { return !B.Scanning(); }, 60000); }

// Captions in the order the model shows them, so comparing the whole vector checks order, count
// and text at once.
std::vector<std::string> Captions(const TExplorForm& B) {
  std::vector<std::string> out;
  for (int i = 0; i < B.Model()->Count(); ++i) out.push_back(B.Model()->Row(i).Caption);
  return out;
}

void Select(TExplorForm& B, int Row) {
  B.ListView()->setCurrentIndex(B.Model()->index(Row));
}

// Looks for the caption as shown, which may be shortened: "vacances_2007.png" is found only as
// "vacances_2...". The first match wins; -1 when no row has it.
int RowOf(TExplorForm& B, const std::string& Caption) {
  for (int i = 0; i < B.Model()->Count(); ++i)
    if (B.Model()->Row(i).Caption == Caption) return i;
  return -1;
}

// Triggers Item, which should show the properties dialog modally; Check
// looks at it before it is closed with "Ok". Answers whether it came up.
bool WithModalProperties(QAction* Item, const std::function<void(TPropForm&)>& Check) {
  bool shown = false;
  // The timer has to be set before the trigger: trigger() does not return while a modal dialog is
  // up, so only a callback run by the dialog's own event loop can look at it and close it.
  QTimer::singleShot(0, [&] {
    QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }, 5000);
    auto* dialog = qobject_cast<TPropForm*>(QApplication::activeModalWidget());
    if (!dialog) return;
    shown = true;
    Check(*dialog);
    // Ends the dialog's modal loop, which lets the trigger below return. Check has therefore run
    // to its end before the caller reads what it stored.
    dialog->BOk->click();
  });
  Item->trigger();
  return shown;
}

}  // namespace

// The caption rule in steps: a file name of up to 11 characters stays; a longer one loses its
// extension; a name still too long is cut to 10 characters plus "...". So "vacances_2007" (13) is
// cut after "vacances_2", while "été_à_noël", exactly 10, stays whole.
TEST(ExploreRules, ThumbnailCaptions) {
  const std::pair<const char*, const char*> cases[] = {
      {"/p/vacances_2007.jpg", "vacances_2..."},
      {"/p/abcdefg.jpg", "abcdefg.jpg"},      // 11 characters stay whole
      {"/p/abcdefgh.png", "abcdefgh"},        // 12: the name without extension
      {"/p/été_à_noël.jpg", "été_à_noël"},     // counted in characters, not bytes
      {"/p/éééééééééééé.png", "éééééééééé..."},
      {"/p/x.png", "x.png"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(ThumbnailCaption(in), out) << in;
}

TEST(ExploreRules, TypedFiltersAreSplitAndKeptInsideTheFolder) {
  const std::pair<const char*, const char*> cases[] = {
      {"*.jpg;*.bmp", "*.jpg;*.bmp"},
      {" *.jpg ; ;*.png ", "*.jpg;*.png"},
      {"../*.jpg", ""},
      {"*.jpg;/etc/*", ""},
      {"sub\\*.png", ""},
      {";;", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(CleanFilterMasks(in), out) << in;
}

// Selection asks only for a document and its folder. Mask, pattern, texture and layer also need
// true colour and a background that is not transparent; layer is then offered in ordinary, mask,
// pattern and texture folders alike, so a texture folder offers two actions.
TEST(ExploreRules, ActionItemsByDocumentAndFolder) {
  struct TCase {
    bool open, trueColour, transparent;
    int folder;  // 0 other, 1 selections, 2 masks, 3 patterns, 4 textures
    bool sel, mask, pattern, texture, layer;
  };
  const TCase cases[] = {
      {false, false, false, 1, false, false, false, false, false},
      {true, false, false, 1, true, false, false, false, false},  // a selection needs only a document
      {true, true, false, 2, false, true, false, false, true},
      {true, false, false, 2, false, false, false, false, false},  // not true colour
      {true, true, true, 3, false, false, false, false, false},    // transparent background
      {true, true, false, 3, false, false, true, false, true},
      {true, true, false, 4, false, false, false, true, true},
      {true, true, false, 0, false, false, false, false, true},
      {false, true, false, 2, false, false, false, false, false},
  };
  for (const TCase& c : cases) {
    TExploreActionFacts f;
    f.DocumentOpen = c.open;
    f.TrueColor = c.trueColour;
    f.TransparentBackground = c.transparent;
    // The folder number sets at most one of the four flags; 0 leaves them all false, which is an
    // ordinary folder.
    f.InSelections = c.folder == 1;
    f.InMasks = c.folder == 2;
    f.InPatterns = c.folder == 3;
    f.InTextures = c.folder == 4;
    // The three commands are declared present for the whole table, so each row depends on the
    // document and the folder alone. The case after the loop covers their absence.
    f.HaveMaskTool = f.HaveTexture = f.HaveLayer = true;
    const TExploreActions a = ExploreActionsFor(f);
    // c is a reference into the array, so the difference of addresses is the row's index; it names
    // the failing row.
    const std::string where = std::to_string(&c - cases);
    EXPECT_EQ(a.Selection, c.sel) << where;
    EXPECT_EQ(a.Mask, c.mask) << where;
    EXPECT_EQ(a.Pattern, c.pattern) << where;
    EXPECT_EQ(a.Texture, c.texture) << where;
    EXPECT_EQ(a.Layer, c.layer) << where;
  }
  // A command not built yet is not offered.
  TExploreActionFacts f;
  // Document, colour and folder all allow a mask here; only HaveMaskTool and HaveLayer are left
  // unset, so they alone withhold the two actions.
  f.DocumentOpen = f.TrueColor = f.InMasks = true;
  EXPECT_FALSE(ExploreActionsFor(f).Mask);
  EXPECT_FALSE(ExploreActionsFor(f).Layer);
}

// ---- The scan engine ---------------------------------------------------------

class ExploreScanTest : public ::testing::Test {
 protected:
  // Declared before root, which is built from its path: members are initialised in the order of
  // declaration.
  QTemporaryDir dir;
  // Ends with a slash, so cutting root.size() characters from a full path leaves the relative
  // name, such as "sub/d.png".
  std::string root = dir.path().toStdString() + "/";
  QObject receiver;

  // The files hold a single letter and are no real pictures: the tests of the engine pass their
  // own decode function, so only names and folders matter. b.png is made before a.png to show that
  // the order of creation plays no part.
  void SetUp() override {
    // Masks in order, then sub-folders: b.png a.png | c.jpg | sub/d.png
    for (const char* n : {"b.png", "a.png", "c.jpg", "skip.txt"}) std::ofstream(root + n) << "x";
    fs::create_directories(root + "sub");
    std::ofstream(root + "sub/d.png") << "x";
    std::ofstream(root + "sub/bad.png") << "x";
  }

  // Scans with Workers; files finish in a shuffled order; "bad" fails.
  std::vector<std::string> Scan(int Workers, int Limit = 1000) {
    std::vector<std::string> added;
    // Seeded with the number of workers, so the series of delays is the same on each run, though
    // which file gets which delay still depends on the threads.
    std::mt19937 rng(Workers);
    std::mutex m;
    TExploreScan scan(Workers, [&](const std::string& f) {
      int delay;
      {
        // The generator is shared by the workers. The lock covers the draw only: held over the
        // sleep as well, it would make the workers take turns and the files finish in order.
        std::lock_guard<std::mutex> lock(m);
        delay = int(rng() % 15);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(delay));
      TThumbnailResult r;
      // A result that is not Loaded never reaches the Add callback, which is why "sub/bad.png" is
      // missing from the expected lists.
      r.Loaded = f.find("bad") == std::string::npos;
      return r;
    });
    bool done = false;
    // The order of the masks matters: PNG files come before JPEG files within a folder, and the
    // sub-folders follow once both masks are done.
    scan.Start(&receiver, root, "*.png;*.jpg", true,
               [&](TThumbnailResult& r) {
                 // The decode function above leaves FileName empty; the scan fills it in before it
                 // hands the result over.
                 added.push_back(r.FileName.substr(root.size()));
                 // Answering false ends the scan, but the result has been stored by then, so Limit
                 // + 1 files are kept. With Limit 2 the third file makes 3 <= 2 false and is the
                 // last.
                 return int(added.size()) <= Limit;
               },
               [&] { done = true; });
    // The callbacks write to locals of this method, so it must not return before Done has been
    // called.
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 20000));
    EXPECT_FALSE(scan.Running());
    return added;
  }
};

// One worker gives the plain order of the walk; eight finish in a shuffled order and must still
// deliver the same list, so the scan has to hold back a result until those before it are in.
TEST_F(ExploreScanTest, OrderIsTheWalksWhateverTheWorkers) {
  const std::vector<std::string> expected{"a.png", "b.png", "c.jpg", "sub/d.png"};
  EXPECT_EQ(Scan(1), expected);
  EXPECT_EQ(Scan(8), expected);
}

// With a limit of 2, c.jpg is the one past it: it joins the list, and sub/d.png no longer does.
TEST_F(ExploreScanTest, TheScanEndsAfterTheOnePastTheLimit) {
  const std::vector<std::string> expected{"a.png", "b.png", "c.jpg"};
  EXPECT_EQ(Scan(4, 2), expected);
}

TEST_F(ExploreScanTest, StopDropsPendingWorkAndKeepsWhatWasAdded) {
  // Atomic because both workers count while the test reads.
  std::atomic<int> decoded{0};
  TExploreScan scan(2, [&](const std::string&) {
    ++decoded;
    // Makes the whole job long: 202 files at 30 ms over two workers take about three seconds, so a
    // stop after the third result leaves most of them unread.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    TThumbnailResult r;
    r.Loaded = true;
    return r;
  });
  // Numbered from 1000 so that all names have the same length. With a.png and b.png from SetUp the
  // scan has 202 files.
  for (int i = 0; i < 200; ++i) std::ofstream(root + "many" + std::to_string(1000 + i) + ".png") << "x";
  int added = 0, done = 0;
  scan.Start(&receiver, root, "*.png", false, [&](TThumbnailResult&) { return ++added < 1000; }, [&] { ++done; });
  // The stop must come in the middle: after some results have joined, long before the end.
  ASSERT_TRUE(QTest::qWaitFor([&] { return added >= 3; }, 10000));
  scan.Stop();
  // Stop calls Done itself before it returns, and the wait below must not bring a second call.
  EXPECT_EQ(done, 1);
  const int atStop = added;
  // Runs the event loop, so that a result still queued from before the stop would have its chance
  // to show up.
  QTest::qWait(100);
  EXPECT_EQ(added, atStop);  // nothing joins after the stop
  EXPECT_LT(decoded.load(), 100);
}

// The interface thread takes the results in runs and lets the event loop
// run between two runs; each run reaches the list (Flush) before the next
// one and before Done, whether the scan ends, is stopped or meets its limit.
TEST_F(ExploreScanTest, ResultsComeInRunsWithTheEventLoopBetween) {
  for (int i = 0; i < 40; ++i) std::ofstream(root + "r" + std::to_string(100 + i) + ".png") << "x";
  std::vector<std::string> expected{"a.png", "b.png"};
  for (int i = 0; i < 40; ++i) expected.push_back("r" + std::to_string(100 + i) + ".png");
  // Under the mask order "*.png;*.jpg" the JPEG follows all 42 PNG files of the root, and the
  // sub-folder comes last: 44 names in all.
  expected.push_back("c.jpg");
  expected.push_back("sub/d.png");

  struct TCase {
    const char* name;
    int limit;      // Add answers false after this many (0: never)
    int stopAfter;  // Stop from outside after this many runs (0: never)
  };
  const TCase cases[] = {{"to the end", 0, 0}, {"at the limit", 9, 0}, {"stopped", 0, 2}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TExploreScan scan(3, [](const std::string& f) {
      TThumbnailResult r;
      r.Loaded = f.find("bad") == std::string::npos;
      return r;
    });
    // Set before Start; no run may then bring more than 4 results.
    scan.RunLimit = 4;
    std::vector<std::string> added, log;
    // inRun counts the results since the last Flush. flushedAtDone starts at -1, which no list
    // size can equal, so a Done that never came fails the comparison below.
    int inRun = 0, runs = 0, flushedAtDone = -1;
    // True at the start because no run comes before the first one.
    bool turnTaken = true;
    scan.Start(
        &receiver, root, "*.png;*.jpg", true,
        [&](TThumbnailResult& r) {
          // Checked at the first result of a run only: within a run the event loop is not expected
          // to turn.
          if (inRun == 0) EXPECT_TRUE(turnTaken) << "a run began before the event loop had its turn";
          added.push_back(r.FileName.substr(root.size()));
          ++inRun;
          return c.limit == 0 || int(added.size()) <= c.limit;
        },
        [&] { flushedAtDone = inRun == 0 ? int(added.size()) : -1; },
        [&] {
          EXPECT_LE(inRun, 4);
          EXPECT_GT(inRun, 0) << "a run with nothing in it";
          inRun = 0;
          ++runs;
          // Cleared here and set again only by the event posted next. If the scan went straight on
          // to another run, the first Add would still find it false.
          turnTaken = false;
          // Posted events come in the order they were posted: these run
          // before the scan's next run only if the scan yields.
          QMetaObject::invokeMethod(&receiver, [&] { turnTaken = true; }, Qt::QueuedConnection);
          // The stop is posted rather than called, so it arrives between two runs, as a key or a
          // click would, and not from inside the scan's own callback.
          if (c.stopAfter && runs == c.stopAfter)
            QMetaObject::invokeMethod(&receiver, [&] { scan.Stop(); }, Qt::QueuedConnection);
        });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !scan.Running(); }, 20000));
    // Lets the events posted by the last Flush run while the locals they refer to still exist, and
    // gives any late result time to appear.
    QTest::qWait(20);
    EXPECT_EQ(flushedAtDone, int(added.size())) << "Done came before the last run was flushed";
    // Has to end the case on failure: std::equal below reads as many names from expected as added
    // holds.
    ASSERT_LE(added.size(), expected.size());
    EXPECT_TRUE(std::equal(added.begin(), added.end(), expected.begin())) << "not a prefix of the walk's order";
    // For the limit of 9 the tenth result is the first to answer false and is kept, so 10 are
    // expected.
    if (c.limit) EXPECT_EQ(int(added.size()), c.limit + 1);
    if (c.stopAfter) EXPECT_LT(added.size(), expected.size());
    if (!c.limit && !c.stopAfter) EXPECT_EQ(added, expected);
    // The division rounds up: 44 results need at least 11 runs of 4, and 10 results need 3. More
    // runs are allowed, since a run may be short.
    EXPECT_GE(runs, int(added.size() + 3) / 4);
  }
}

// Decodes run one at a time; once a stop is asked, those still waiting
// their turn read nothing, so the stop waits only for the one running.
TEST_F(ExploreScanTest, DecodesWaitingTheirTurnGiveUpOnceTheScanStops) {
  for (int i = 0; i < 20; ++i) std::ofstream(root + "w" + std::to_string(100 + i) + ".png") << "x";
  // Held for a whole decode, so one worker works while the others wait at the lock. It is that
  // wait which the stop has to cut short.
  std::mutex one;
  std::atomic<bool> blocking{false};
  std::atomic<int> readAfter{0};
  TExploreScan scan(4, [&](const std::string& f) {
    std::lock_guard<std::mutex> lock(one);
    TThumbnailResult r;
    // Asked after the lock is taken, not before: a worker may have waited a long time, and the
    // stop may have come meanwhile.
    if (ExploreScanStopping()) return r;
    // Counts decodes that would read a file after b.png has begun. b.png keeps the lock until the
    // stop, so whoever gets in next must already have left at the line above.
    if (blocking) ++readAfter;
    if (f.find("b.png") != std::string::npos) {
      // Running when the stop comes: it sees the stop and ends.
      blocking = true;
      while (!ExploreScanStopping()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    r.Loaded = true;
    return r;
  });
  int done = 0;
  scan.Start(&receiver, root, "*.png", false, [](TThumbnailResult&) { return true; }, [&] { ++done; });
  // Once the flag is up, b.png's decode holds the lock and can end only by seeing the stop, so the
  // scan cannot finish before Stop is called.
  ASSERT_TRUE(QTest::qWaitFor([&] { return blocking.load(); }, 10000));
  EXPECT_FALSE(ExploreScanStopping()) << "only a worker sees its scan's stop";
  // Returns only because the running decode notices the stop; if workers could not see it, this
  // call would wait for ever.
  scan.Stop();
  EXPECT_EQ(done, 1);
  EXPECT_EQ(readAfter.load(), 0);

  // The browser's decode gives up the same way, before reading the file.
  SavePng(root + "real.png");
  EXPECT_TRUE(DecodeThumbnail(root + "real.png", qRgb(255, 255, 255)).Loaded);
  // The third argument is the question whether to stop. Answering yes from the outset gives a
  // result that is not Loaded, for the same file that loaded one line above.
  EXPECT_FALSE(DecodeThumbnail(root + "real.png", qRgb(255, 255, 255), [] { return true; }).Loaded);
}

// ---- The strip in a main window ---------------------------------------------------

class ExploreWindowTest : public ::testing::Test {
 protected:
  // Declared first because the window is created inside this program folder and pics lies in it.
  // Members go in reverse order, so the window is destroyed while the folder still exists.
  TProgramFolder program;
  TMainForm form{{QStringLiteral("-noplugins")}};
  std::string pics = MakeFolder(program.path, "pics");

  void SetUp() override {
    form.resize(1000, 760);
    form.show();
    form.ShowImageBrowser(true);
    // The strip's form exists once the browser has been shown; B() dereferences it without a
    // check, so no test may go on without it.
    ASSERT_TRUE(form.ExplorForm);
  }
  // Documents are closed while the window is still alive, before the members are destroyed.
  void TearDown() override { CloseDocuments(); }
  TExplorForm& B() { return *form.ExplorForm; }
  TFakeUiServices& ui() { return program.ui; }

  // Explore only starts the scan and returns; the rows are complete after the wait. The ASSERT
  // leaves this helper alone, so a test whose scan timed out goes on and fails at its own checks.
  void ScanFolder(const std::string& Folder) {
    B().Explore(Folder);
    ASSERT_TRUE(WaitScan(B()));
  }
};

TEST_F(ExploreWindowTest, StripSitsBelowTheDocumentAreaAndCountsInTheStatusBar) {
  for (int i = 0; i < 5; ++i) SavePng(pics + "p" + std::to_string(i) + ".png");
  EXPECT_TRUE(form.ImageBrowserVisible());
  EXPECT_GT(B().geometry().top(), form.MdiArea->geometry().top());
  EXPECT_EQ(B().width(), form.MdiArea->width());
  B().Explore(pics);
  // Asked before the event loop runs again, so the scan cannot have reported its end yet.
  EXPECT_TRUE(form.ImageBrowserScanning());
  ASSERT_TRUE(WaitScan(B()));
  EXPECT_EQ(B().Model()->Count(), 5);
  EXPECT_EQ(B().Model()->Row(0).Width, 8);
  EXPECT_EQ(B().Model()->Row(0).Height, 6);
  // The row keeps the size of the file, 8 x 6, while its thumbnail is a square of 64 whatever the
  // picture's shape.
  EXPECT_EQ(B().Model()->Row(0).Thumbnail.size(), QSize(64, 64));
  EXPECT_EQ(B().ExploredFolder(), pics);
  // The ready text is back in the first panel once the scan is over.
  EXPECT_EQ(form.StatusPanels[0]->text().toStdString(), GetTrStaReady);
}

// The folder buttons show pictures of the main image list, each its own,
// not letters.
TEST_F(ExploreWindowTest, EachFolderButtonShowsItsOwnPicture) {
  std::set<QRgb> seen;
  for (const char* name : {"BtnDir", "BtnImg", "BtnOuvrir", "BtnSauve", "BtnSel", "BtnMask", "BtnMotif"}) {
    SCOPED_TRACE(name);
    auto* b = B().findChild<QToolButton*>(QString::fromLatin1(name));
    ASSERT_TRUE(b);
    EXPECT_TRUE(b->text().isEmpty()) << b->text().toStdString();
    ASSERT_FALSE(b->icon().isNull());
    // Brought to one pixel format so that the values are comparable between icons.
    const QImage picture = b->icon().pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
    int opaque = 0;
    // A running hash over the opaque pixels in reading order; the multiplication by 31 makes the
    // position count, and unsigned overflow simply wraps. Nearly transparent pixels are left out.
    QRgb sum = 0;
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x)
        if (qAlpha(picture.pixel(x, y)) > 128) ++opaque, sum = sum * 31 + picture.pixel(x, y);
    // A 16 x 16 icon has 256 pixels; more than 40 opaque ones are asked for, so a blank or almost
    // blank icon fails.
    EXPECT_GT(opaque, 40) << "an empty picture";
    // insert answers false in second when the hash is in the set already, that is, when two
    // buttons share a picture.
    EXPECT_TRUE(seen.insert(sum).second) << "the same picture as another button";
  }
}

TEST_F(ExploreWindowTest, AThousandAndOneThumbnailsAtMost) {
  // Pictures of one pixel keep 1500 files quick to write and read.
  for (int i = 0; i < 1500; ++i) SavePng(pics + "t" + std::to_string(10000 + i) + ".png", Qt::blue, 1, 1);
  ScanFolder(pics);
  // The limit of 1000 is noticed on the result that passes it, and that one stays, hence 1001.
  EXPECT_EQ(B().Model()->Count(), 1001);
}

TEST_F(ExploreWindowTest, SortedByCaptionOrInScanOrder) {
  // Masks in the registry's order: the JPEG mask comes before the PNG one.
  std::string masks;
  ImageFileMaskList(masks);
  // The unsorted order expected below follows the registry's masks, so the test stops here if JPEG
  // no longer comes first.
  ASSERT_LT(masks.find("*.jpg"), masks.find("*.png"));
  SavePng(pics + "b.png");
  SavePng(pics + "a.png");
  QImage(4, 4, QImage::Format_RGB32).save(QString::fromStdString(pics + "c.jpg"), "JPEG");
  const std::string sub = MakeFolder(pics, "sub");
  SavePng(sub + "0.png");
  B().Item("MenuRecurssif")->setChecked(true);
  ScanFolder(pics);
  // "0.png" lies in the sub-folder and is walked last, yet sorts first: the captions are sorted
  // across folders.
  EXPECT_EQ(Captions(B()), (std::vector<std::string>{"0.png", "a.png", "b.png", "c.jpg"}));
  B().Item("MenuTrier")->setChecked(false);
  ScanFolder(pics);
  EXPECT_EQ(Captions(B()), (std::vector<std::string>{"c.jpg", "a.png", "b.png", "0.png"}));
  // Switching the sort on reorders the list already shown; no scan comes in between.
  B().Item("MenuTrier")->setChecked(true);
  EXPECT_EQ(Captions(B()), (std::vector<std::string>{"0.png", "a.png", "b.png", "c.jpg"}));
}

TEST_F(ExploreWindowTest, ThumbnailsArrivingInRunsKeepTheirOrderAndCount) {
  // The walk takes the JPEG mask first: "q..." before "p...", which the
  // captions' order puts first.
  std::vector<std::string> jpegs, pngs;
  for (int i = 0; i < 30; ++i) {
    const std::string n = std::to_string(100 + i);
    QImage img(5, 4, QImage::Format_RGB32);
    img.fill(QColor(i * 8, 40, 90));
    // Odd numbers become JPEG files q101 to q129, even ones PNG files p100 to p128, 15 of each.
    // The two orders differ completely: the walk starts with q, the sorted list with p.
    if (i % 2) {
      ASSERT_TRUE(img.save(QString::fromStdString(pics + "q" + n + ".jpg"), "JPEG"));
      jpegs.push_back("q" + n + ".jpg");
    } else {
      ASSERT_TRUE(img.save(QString::fromStdString(pics + "p" + n + ".png"), "PNG"));
      pngs.push_back("p" + n + ".png");
    }
  }
  std::vector<std::string> walk = jpegs;
  walk.insert(walk.end(), pngs.begin(), pngs.end());
  std::vector<std::string> sorted = walk;
  // The expected order is worked out with Qt's own collation, case-sensitive, because a comparison
  // of bytes need not agree with the order used for captions.
  std::sort(sorted.begin(), sorted.end(), [](const std::string& a, const std::string& b) {
    QCollator c;
    c.setCaseSensitivity(Qt::CaseSensitive);
    return c.compare(QString::fromStdString(a), QString::fromStdString(b)) < 0;
  });
  // Small runs, so that 30 thumbnails need several insertions.
  B().Scan().RunLimit = 4;
  std::vector<int> insertions;
  QObject::connect(B().Model(), &QAbstractItemModel::rowsInserted,
                   [&](const QModelIndex&, int First, int Last) { insertions.push_back(Last - First + 1); });
  B().Item("MenuTrier")->setChecked(false);
  ScanFolder(pics);
  EXPECT_EQ(Captions(B()), walk);
  // Index holds the place in the walk; with the sort off it equals the row.
  for (int i = 0; i < B().Model()->Count(); ++i) EXPECT_EQ(B().Model()->Row(i).Index, i);
  // One insertion per run, not one per thumbnail.
  EXPECT_GE(insertions.size(), 30u / 4);
  EXPECT_LT(insertions.size(), 30u);
  EXPECT_EQ(std::accumulate(insertions.begin(), insertions.end(), 0), 30);
  B().Item("MenuTrier")->setChecked(true);
  ScanFolder(pics);
  EXPECT_EQ(Captions(B()), sorted);

  // Stopped after a few runs: what was shown stays, a beginning of the walk.
  B().Item("MenuTrier")->setChecked(false);
  // Runs of 2, so that the 4 rows waited for below arrive in at least two insertions and the stop
  // falls well before the thirtieth.
  B().Scan().RunLimit = 2;
  B().Explore(pics);
  ASSERT_TRUE(QTest::qWaitFor([&] { return B().Model()->Count() >= 4; }, 10000));
  B().StopScan();
  EXPECT_FALSE(B().Scanning());
  const std::vector<std::string> shown = Captions(B());
  // The stop must have cut the scan short, or the test would prove nothing; it also keeps the
  // comparison below within walk.
  ASSERT_LT(shown.size(), walk.size());
  EXPECT_TRUE(std::equal(shown.begin(), shown.end(), walk.begin()));
  QTest::qWait(50);
  EXPECT_EQ(Captions(B()), shown);
  EXPECT_EQ(form.StatusPanels[0]->text().toStdString(), GetTrStaReady);
}

TEST_F(ExploreWindowTest, SelectionsFolderListsOnlySelectionFiles) {
  const std::string sel = MakeFolder(program.path, "sel");
  SavePng(sel + "a.png");
  MakeFolder(sel, "inner");
  SavePng(sel + "inner/b.png");
  form.SelectionsFolder = sel;
  // The browser takes up a changed folder setting only when told to detect the folders again.
  B().DetectFolders();
  B().Item("MenuRecurssif")->setChecked(true);
  ScanFolder(sel + "inner");
  // The explored folder is a sub-folder of the selections folder, and it still counts as inside.
  // There only selection files are listed, so the PNG in it gives no row.
  EXPECT_TRUE(B().InSelectionsFolder());
  EXPECT_EQ(B().Model()->Count(), 0);
  ScanFolder(pics);
  EXPECT_FALSE(B().InSelectionsFolder());
}

TEST_F(ExploreWindowTest, CommentMarkAtTheFirstSlot) {
  // A white picture, so any other colour at the probed points comes from a mark drawn on the
  // thumbnail.
  SavePng(pics + "c.png", Qt::white, 40, 40, QStringLiteral("hello"));
  SavePng(pics + "d.png", Qt::white, 40, 40);
  ScanFolder(pics);
  ASSERT_EQ(B().Model()->Count(), 2);
  const QImage with = B().Model()->Row(RowOf(B(), "c.png")).Thumbnail;
  const QImage without = B().Model()->Row(RowOf(B(), "d.png")).Thumbnail;
  EXPECT_TRUE(B().Model()->Row(RowOf(B(), "c.png")).HasComment);
  EXPECT_EQ(with.pixelColor(3, 3), QColor(Qt::black));            // the mark's frame at x = 3
  EXPECT_EQ(with.pixelColor(5, 8), QColor(250, 210, 40));           // the comment mark's face
  // The same point without a comment shows that the colour above belongs to the mark and not to
  // the thumbnail's own drawing.
  EXPECT_NE(without.pixelColor(5, 8), QColor(250, 210, 40));
  EXPECT_NE(with.pixelColor(14, 8), QColor(250, 210, 40));          // no second mark
}

// Qt does not write IPTC data, so an outside tool puts it into the file; where the tool is missing
// the test is skipped, not failed.
TEST_F(ExploreWindowTest, IptcMarkFromExiftool) {
  if (std::system("command -v exiftool >/dev/null 2>&1") != 0) GTEST_SKIP() << "exiftool is not installed";
  const std::string f = pics + "i.jpg";
  QImage img(40, 40, QImage::Format_RGB32);
  img.fill(Qt::green);
  ASSERT_TRUE(img.save(QString::fromStdString(f), "JPEG"));
  // The path stands in single quotes for the shell. An exit code other than 0 means the keyword
  // was not written, and the mark could not appear.
  ASSERT_EQ(std::system(("exiftool -q -overwrite_original -IPTC:Keywords=x '" + f + "'").c_str()), 0);
  ScanFolder(pics);
  ASSERT_EQ(B().Model()->Count(), 1);
  EXPECT_TRUE(B().Model()->Row(0).HasMetadata);
  // With no EXIF the IPTC mark takes the first slot.
  EXPECT_EQ(B().Model()->Row(0).Thumbnail.pixelColor(5, 8), QColor(40, 90, 200));
}

TEST_F(ExploreWindowTest, AFolderCommandDuringAScanOnlyStopsIt) {
  // 400 pictures of 300 x 300 give the scan enough work to be still running after the first
  // thumbnails are shown.
  for (int i = 0; i < 400; ++i) SavePng(pics + "t" + std::to_string(1000 + i) + ".png", Qt::blue, 300, 300);
  B().Explore(pics);
  ASSERT_TRUE(B().Scanning());
  ASSERT_TRUE(QTest::qWaitFor([&] { return B().Model()->Count() > 0; }, 10000));
  // Asked again after the wait: the folder command has to meet a running scan that already has
  // rows.
  ASSERT_TRUE(B().Scanning());
  // A folder other than pics, so that a command which did more than stop the scan would show in
  // ExploredFolder.
  form.OpenFolder = program.path;
  B().ChooseFolder(B().Item("MenuExploreOuvrir"));
  EXPECT_FALSE(B().Scanning());
  EXPECT_EQ(B().ExploredFolder(), pics);
  EXPECT_LT(B().Model()->Count(), 400);
  EXPECT_GT(B().Model()->Count(), 0);
}

TEST_F(ExploreWindowTest, EscStopsAScanF5ShowsAndRefreshes) {
  for (int i = 0; i < 400; ++i) SavePng(pics + "t" + std::to_string(1000 + i) + ".png", Qt::blue, 300, 300);
  B().Explore(pics);
  ASSERT_TRUE(B().Scanning());
  // Sent to the main window and not to the list: Esc works without the strip having the keyboard.
  QTest::keyClick(&form, Qt::Key_Escape);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !B().Scanning(); }, 2000));
  EXPECT_LT(B().Model()->Count(), 400);
  form.ShowImageBrowser(false);
  EXPECT_FALSE(form.ImageBrowserVisible());
  QTest::keyClick(&form, Qt::Key_F5);
  EXPECT_TRUE(form.ImageBrowserVisible());
  // F5 on a hidden strip does two things, show it and scan the folder again; the scan is then
  // stopped so that it does not outlast the test.
  EXPECT_TRUE(B().Scanning());
  B().StopScan();
}

TEST_F(ExploreWindowTest, CtrlOnTheMasksButtonAsksAFolderStartingThere) {
  const std::string masks = MakeFolder(program.path, "masks");
  form.MasksFolder = masks;
  B().DetectFolders();
  // Brings the buttons up to date with the folders just detected; the masks button must be
  // enabled, as click() does nothing on a disabled one.
  B().UpdateFolderButtons(true);
  ASSERT_TRUE(B().Button("BtnMask")->isEnabled());
  // click() carries no modifier keys, so the browser's own question about the keyboard is replaced
  // to report Ctrl.
  B().Modifiers = [] { return Qt::KeyboardModifiers(Qt::ControlModifier); };
  // Answers are queued before the click, because the folder question is asked and answered within
  // it.
  ui().FolderAnswers.push_back(pics);
  SavePng(pics + "m.png");
  B().Button("BtnMask")->click();
  ASSERT_EQ(ui().FolderStarts.size(), 1u);
  EXPECT_EQ(ui().FolderStarts[0], masks);
  EXPECT_EQ(ui().FolderTitles[0], "Explorer :");
  ASSERT_TRUE(WaitScan(B()));
  EXPECT_EQ(B().ExploredFolder(), pics);
  // Without Ctrl the folder itself.
  B().Modifiers = [] { return Qt::KeyboardModifiers(); };
  B().Button("BtnMask")->click();
  ASSERT_TRUE(WaitScan(B()));
  EXPECT_EQ(B().ExploredFolder(), masks);
  // Still one: the plain click went to the masks folder without asking.
  EXPECT_EQ(ui().FolderStarts.size(), 1u);
}

TEST_F(ExploreWindowTest, PopupEnablingAndTheFilterDefault) {
  // Called directly, as it is what sets the items' enabled state; nothing has been explored yet,
  // so there is nothing to empty or refresh.
  B().PopLstPopup();
  EXPECT_FALSE(B().Item("MenuImage")->isEnabled());
  EXPECT_FALSE(B().Item("MenuVider")->isEnabled());
  EXPECT_FALSE(B().Item("MenuActualiser")->isEnabled());
  SavePng(pics + "a.png");
  ScanFolder(pics);
  // Rows but no selection: the commands for the whole list are offered, those for one picture are
  // not.
  B().ListView()->clearSelection();
  B().PopLstPopup();
  EXPECT_FALSE(B().Item("MenuAction")->isEnabled());
  EXPECT_TRUE(B().Item("MenuVider")->isEnabled());
  EXPECT_TRUE(B().Item("MenuActualiser")->isEnabled());
  Select(B(), 0);
  B().PopLstPopup();
  EXPECT_TRUE(B().Item("MenuImage")->isEnabled());
  EXPECT_TRUE(B().Item("MenuProprietes")->isEnabled());

  // The registry's long list is not offered back; a short custom one is.
  ui().InputAnswers.push_back("*.jpg;*.bmp");
  B().SetFilter(true);
  EXPECT_EQ(B().Masks(), "*.jpg;*.bmp");
  EXPECT_EQ(ui().InputPrompts.back(), "Entrez un filtre (exemple : *.jpg;*.bmp) :");
  ui().InputAnswers.push_back("../*.png");
  B().SetFilter(true);  // refused: the registry's list again
  std::string registry;
  ImageFileMaskList(registry);
  EXPECT_EQ(B().Masks(), registry);
  // A custom filter is set first so that the empty answer after it has something to undo;
  // otherwise the registry's list would be there in any case.
  ui().InputAnswers.push_back("*.png");
  B().SetFilter(true);
  ui().InputAnswers.push_back("");
  B().SetFilter(true);
  EXPECT_EQ(B().Masks(), registry);
}

TEST_F(ExploreWindowTest, DoubleClickOpensEnterToo) {
  SavePng(pics + "a.png");
  SavePng(pics + "b.png");
  ScanFolder(pics);
  const QRect r = B().ListView()->visualRect(B().Model()->index(0));
  // A click comes before the double click, as with a real mouse, and makes the thumbnail current.
  QTest::mouseClick(B().ListView()->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
  QTest::mouseDClick(B().ListView()->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
  ASSERT_EQ(DocumentList().size(), 1u);
  EXPECT_EQ(DocumentList()[0]->FileName, pics + "a.png");
  Select(B(), 1);
  QTest::keyClick(B().ListView(), Qt::Key_Return);
  ASSERT_EQ(DocumentList().size(), 2u);
}

// While the thumbnail list has the keyboard, End, Home, PgUp and PgDn move
// in the list; the folder steps on the same keys leave the active document.
TEST_F(ExploreWindowTest, TheListsMoveKeysStayInTheListWhileItHasTheKeyboard) {
  for (const char* n : {"a.png", "b.png", "c.png", "d.png"}) SavePng(pics + n);
  // b.png is neither first nor last of the four, so a folder step on Home, End or a page key would
  // change the document and be noticed.
  ASSERT_TRUE(form.OpenFile(pics + "b.png", true, false));
  TNewImgForm* doc = ActiveDocumentForm();
  ASSERT_NE(doc, nullptr);
  ScanFolder(pics);
  form.activateWindow();
  // Keyboard focus is given only in an active window; without this wait hasFocus below could fail.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  const QRect r = B().ListView()->visualRect(B().Model()->index(1));
  QTest::mouseClick(B().ListView()->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
  B().ListView()->setFocus();
  ASSERT_TRUE(B().ListView()->hasFocus());
  struct TRow {
    Qt::Key Key;
    int Row;  // the current thumbnail after the key; -1: where the list's page step puts it
  };
  const TRow rows[] = {{Qt::Key_End, 3}, {Qt::Key_PageUp, -1}, {Qt::Key_Home, 0}, {Qt::Key_PageDown, -1}};
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Key);
    QTest::keyClick(B().ListView(), row.Key);
    QApplication::processEvents();
    if (row.Row >= 0) EXPECT_EQ(B().ListView()->currentIndex().row(), row.Row);
    EXPECT_TRUE(B().ListView()->currentIndex().isValid());
    // Each key must leave both the number of documents and the active one's file as they were.
    ASSERT_EQ(DocumentList().size(), 1u);
    EXPECT_EQ(ActiveDocumentForm()->FileName, pics + "b.png");
  }
  // With the keyboard back on the document, the keys step through the folder.
  doc->Image->setFocus();
  // The same End key, sent to the picture: the active document now shows the folder's last file.
  QTest::keyClick(doc->Image, Qt::Key_End);
  EXPECT_EQ(ActiveDocumentForm()->FileName, pics + "d.png");
}

TEST_F(ExploreWindowTest, MaskDoubleClickStartsTheMaskToolWithATrueColourDocument) {
  const std::string masks = MakeFolder(program.path, "masks");
  form.MasksFolder = masks;
  B().DetectFolders();
  SavePng(masks + "m.png");
  std::vector<std::string> started;
  form.BrowserMaskTool = [&](const std::string& f) { started.push_back(f); };
  ScanFolder(masks);
  Select(B(), 0);
  // The picture opened here is true colour, and so serves as the document that the second
  // OpenChosen needs to start the tool.
  B().OpenChosen();  // no document: opened as a picture
  EXPECT_TRUE(started.empty());
  ASSERT_EQ(DocumentList().size(), 1u);
  B().OpenChosen();
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0], masks + "m.png");
}

TEST_F(ExploreWindowTest, DropOntoTheActiveDocumentOrElsewhere) {
  const std::string patterns = MakeFolder(program.path, "patterns");
  form.PatternsFolder = patterns;
  B().DetectFolders();
  SavePng(patterns + "p.png");
  SavePng(pics + "photo.png", Qt::green, 20, 20);
  TNewImgForm* doc = OpenPicture(program, form, PlainPicture(50, 40), "doc.png");
  ASSERT_TRUE(doc);
  // A fixed size and place, so that the point (100, 100) lies on the document and the far corner
  // of the area, 20 pixels in, does not.
  doc->SubWindow()->resize(300, 250);
  doc->SubWindow()->move(0, 0);
  QApplication::processEvents();
  std::vector<std::string> layers;
  // With this hook set the file is only noted; no layer is added to the document.
  form.BrowserOpenAsLayer = [&](const std::string& f) { layers.push_back(f); };

  // A pattern onto the active document: the question, No does nothing.
  form.MdiArea->setActiveSubWindow(doc->SubWindow());
  QApplication::processEvents();
  ScanFolder(patterns);
  Select(B(), 0);
  ui().MessageAnswers.push_back(mrNo);
  // DropTargetAt answers 2 over the active document, 1 elsewhere in the document area and 0
  // outside it; DropThumbnail takes the same number.
  EXPECT_EQ(B().DropTargetAt(doc->SubWindow()->mapToGlobal(QPoint(100, 100))), 2);
  B().DropThumbnail(2);
  ASSERT_EQ(ui().Messages.size(), 1u);
  EXPECT_EQ(ui().Messages[0].Msg, "Voulez-vous utiliser cette image comme motif ?");
  EXPECT_EQ(DocumentList().size(), 1u);
  // Elsewhere in the document area: opened.
  QWidget* area = form.MdiArea->viewport();
  EXPECT_EQ(B().DropTargetAt(area->mapToGlobal(QPoint(area->width() - 20, area->height() - 20))), 1);
  B().DropThumbnail(1);
  EXPECT_EQ(DocumentList().size(), 2u);
  // Still one message: opening elsewhere asks no question, even for a file from the patterns
  // folder.
  EXPECT_EQ(ui().Messages.size(), 1u);
  // A photo onto the active document: a layer.
  delete DocumentList()[1]->SubWindow();
  QApplication::processEvents();
  doc->SubWindow()->setFocus();
  form.MdiArea->setActiveSubWindow(doc->SubWindow());
  QApplication::processEvents();
  ScanFolder(pics);
  Select(B(), 0);
  EXPECT_EQ(B().DropTargetAt(doc->SubWindow()->mapToGlobal(QPoint(100, 100))), 2);
  B().DropThumbnail(2);
  ASSERT_EQ(layers.size(), 1u);
  EXPECT_EQ(layers[0], pics + "photo.png");
  // Outside the document area: nothing.
  EXPECT_EQ(B().DropTargetAt(B().ListView()->mapToGlobal(QPoint(2, 2))), 0);
}

// The mouse as the window system delivers it to the main window: Global in
// screen coordinates, the buttons QTest keeps from press to release.
void WindowMouse(QWidget* Top, QEvent::Type Type, QPoint Global) {
  QWindow* w = Top->windowHandle();
  const QPoint p = w->mapFromGlobal(Global);
  if (Type == QEvent::MouseButtonPress)
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, p);
  else if (Type == QEvent::MouseButtonRelease)
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, p);
  else
    QTest::mouseMove(w, p);
  QApplication::processEvents();
}

TEST_F(ExploreWindowTest, AThumbnailDraggedWithTheMouseDropsOntoTheDocument) {
  SavePng(pics + "photo.png", Qt::green, 20, 20);
  TNewImgForm* doc = OpenPicture(program, form, PlainPicture(50, 40), "doc.png");
  ASSERT_TRUE(doc);
  doc->SubWindow()->resize(300, 250);
  doc->SubWindow()->move(0, 0);
  form.MdiArea->setActiveSubWindow(doc->SubWindow());
  QApplication::processEvents();
  ScanFolder(pics);
  QWidget* vp = B().ListView()->viewport();
  QWidget* area = form.MdiArea->viewport();
  const QPoint start = vp->mapToGlobal(B().ListView()->visualRect(B().Model()->index(0)).center());
  const QPoint onDoc = doc->SubWindow()->mapToGlobal(QPoint(100, 100));
  const QPoint elsewhere = area->mapToGlobal(QPoint(area->width() - 20, area->height() - 20));
  const QPoint outside = vp->mapToGlobal(QPoint(2, 2));
  // Counted before the drags; each check then compares with this number.
  const int layers = doc->Image->Document().Layers.Count();

  // Press on the thumbnail, moves through Path, release at its end.
  const auto drag = [&](const std::vector<QPoint>& Path) {
    Select(B(), 0);
    WindowMouse(&form, QEvent::MouseButtonPress, start);
    EXPECT_EQ(B().DragState(), 1);
    // Three pixels on both axes at once make a distance of more than 4, and still no drag: each
    // axis is measured by itself.
    WindowMouse(&form, QEvent::MouseMove, start + QPoint(3, -3));
    EXPECT_EQ(B().DragState(), 1) << "3 pixels or fewer: no drag yet";
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    // Four pixels on one axis are enough to start the drag.
    WindowMouse(&form, QEvent::MouseMove, start + QPoint(0, -4));
    EXPECT_EQ(B().DragState(), 2);
    EXPECT_EQ(QWidget::mouseGrabber(), vp) << "the list holds the mouse";
    EXPECT_EQ(vp->cursor().shape(), Qt::ForbiddenCursor) << "still over the strip";
    for (const QPoint& g : Path) WindowMouse(&form, QEvent::MouseMove, g);
    // Read before the release, which puts the default cursor back.
    const Qt::CursorShape shown = vp->cursor().shape();
    WindowMouse(&form, QEvent::MouseButtonRelease, Path.back());
    EXPECT_EQ(B().DragState(), 0);
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    EXPECT_EQ(vp->cursor().shape(), Qt::ArrowCursor) << "the default cursor again";
    return shown;
  };

  // Onto the active document: the photo becomes a layer.
  EXPECT_EQ(drag({elsewhere, onDoc}), Qt::DragCopyCursor);
  EXPECT_EQ(doc->Image->Document().Layers.Count(), layers + 1);
  ASSERT_EQ(DocumentList().size(), 1u);
  // Elsewhere in the document area: opened as a picture of its own.
  EXPECT_EQ(drag({onDoc, elsewhere}), Qt::DragCopyCursor);
  EXPECT_EQ(DocumentList().size(), 2u);
  EXPECT_EQ(doc->Image->Document().Layers.Count(), layers + 1);
  // Released over no document area: nothing happens.
  EXPECT_EQ(drag({onDoc, outside}), Qt::ForbiddenCursor);
  EXPECT_EQ(DocumentList().size(), 2u);

  // A plain click neither drags nor drops; hiding the strip during a drag
  // lets the mouse go.
  Select(B(), 0);
  WindowMouse(&form, QEvent::MouseButtonPress, start);
  WindowMouse(&form, QEvent::MouseButtonRelease, start);
  EXPECT_EQ(DocumentList().size(), 2u);
  WindowMouse(&form, QEvent::MouseButtonPress, start);
  WindowMouse(&form, QEvent::MouseMove, start + QPoint(10, -10));
  ASSERT_EQ(B().DragState(), 2);
  form.ShowImageBrowser(false);
  EXPECT_EQ(B().DragState(), 0);
  EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
  // The button comes up over the document, but the drag was given up when the strip was hidden, so
  // neither a layer nor a document is added.
  WindowMouse(&form, QEvent::MouseButtonRelease, onDoc);
  EXPECT_EQ(DocumentList().size(), 2u);
  EXPECT_EQ(doc->Image->Document().Layers.Count(), layers + 1);
}

TEST_F(ExploreWindowTest, RenameMoveAndTheOpenFileRefusal) {
  SavePng(pics + "Abc.png");
  // Differs from the first file by case only; renaming this one must leave the other's row alone.
  SavePng(pics + "abc.png");  // another file on this system
  SavePng(pics + "zz.png");
  ScanFolder(pics);
  ASSERT_EQ(B().Model()->Count(), 3);
  // Rename through the popup: the thumbnail follows, no new scan.
  Select(B(), RowOf(B(), "abc.png"));
  // Typed without an extension; the file keeps its ".png".
  ui().InputAnswers.push_back("vacances_2007");
  ui().MessageAnswers.push_back(mrYes);
  B().Item("MenuRename")->trigger();
  EXPECT_FALSE(B().Scanning());
  EXPECT_TRUE(fs::exists(pics + "vacances_2007.png"));
  ASSERT_EQ(B().Model()->Count(), 3);
  // The row carries the shortened caption of the new name.
  EXPECT_GE(RowOf(B(), "vacances_2..."), 0);
  EXPECT_GE(RowOf(B(), "Abc.png"), 0);  // the other case is another file
  // Move: the thumbnail goes.
  const std::string other = MakeFolder(program.path, "other");
  Select(B(), RowOf(B(), "zz.png"));
  ui().FolderAnswers.push_back(other);
  ui().MessageAnswers.push_back(mrYes);
  B().Item("MenuMove")->trigger();
  EXPECT_TRUE(fs::exists(other + "zz.png"));
  EXPECT_EQ(B().Model()->Count(), 2);
  EXPECT_EQ(RowOf(B(), "zz.png"), -1);
  // Copy: the list stays.
  Select(B(), RowOf(B(), "Abc.png"));
  ui().FolderAnswers.push_back(other);
  ui().MessageAnswers.push_back(mrYes);
  B().Item("MenuCopy")->trigger();
  EXPECT_TRUE(fs::exists(other + "Abc.png"));
  EXPECT_EQ(B().Model()->Count(), 2);
  // An open file is refused, whatever path names it.
  ASSERT_TRUE(form.OpenFile(pics + "./Abc.png", true, false));
  Select(B(), RowOf(B(), "Abc.png"));
  // Earlier steps have asked questions already, so the refusal is counted from here.
  const size_t before = ui().Messages.size();
  B().Item("MenuDelete")->trigger();
  ASSERT_EQ(ui().Messages.size(), before + 1);
  EXPECT_EQ(ui().Messages.back().Msg, "Action refusée car l'image est en cours d'édition !");
  EXPECT_TRUE(fs::exists(pics + "Abc.png"));
}

TEST_F(ExploreWindowTest, PropertiesTextWhole) {
  SavePng(pics + "a.png", Qt::red, 30, 20);
  ScanFolder(pics);
  Select(B(), 0);
  // A reference into the model, used while the list stays unchanged.
  const TImageData& d = B().Model()->Row(0);
  const std::string size = FormatByteSize(int64_t(fs::file_size(pics + "a.png")), false);
  // Lines end in a carriage return alone. The file size and the date come from the program's own
  // formatting functions, since both vary from run to run.
  const std::string expected = "Nom du fichier : a.png\rDossier : " + pics + "\rDimensions : 30 x 20 pixels\r\r" +
                               "Taille du fichier : " + size + "\rDate : " + ImageDataDateText(d) +
                               std::string(33, ' ') + "\r\rNombre d'images : 1\r";
  EXPECT_EQ(B().PropertiesText(), expected);
  EXPECT_FALSE(ImageDataDateText(d).empty());
  // The dialog receives it whole, and shows it with line ends.
  std::string shown;
  EXPECT_TRUE(WithModalProperties(B().Item("MenuProprietes"), [&](TPropForm& P) {
    EXPECT_EQ(P.InfoText(), expected);
    shown = P.LblImage->text().toStdString();
  }));
  std::string lines = expected;
  // The label shows the same text with each carriage return turned into a line feed; nothing else
  // differs.
  std::replace(lines.begin(), lines.end(), '\r', '\n');
  EXPECT_EQ(shown, lines);
  EXPECT_TRUE(ui().Messages.empty()) << "no information box in the dialog's place";
}

TEST_F(ExploreWindowTest, PropertiesOpenTheDialogOnTheFileReadOnly) {
  // The tab in this comment is expected as a space in the dialog.
  SavePng(pics + "a.png", Qt::red, 30, 20, QStringLiteral("Bonjour\tle monde"));
  SavePng(pics + "b.png", Qt::blue, 30, 20);
  ScanFolder(pics);
  ASSERT_EQ(B().Model()->Count(), 2);
  // The File menu's modeless showing of a document is up first: the
  // browser's showing takes the dialog over, read-only and modal.
  TNewImgForm* doc = OpenPicture(program, form, PlainPicture(50, 40), "doc.png");
  ASSERT_TRUE(doc);
  doc->Image->Document().Comment = "le document";
  // Taken before any dialog is up: the level must rise while the modal one is open and come back
  // to this value after each case.
  const int level = form.ModalLevel;
  form.MenuFichierInfosClick();
  ASSERT_TRUE(form.PropForm && form.PropForm->isVisible());
  // Editable for a document. The same form must turn read-only for the browser, so this is the
  // state the next checks have to see changed.
  ASSERT_FALSE(form.PropForm->MemComment->isReadOnly());

  struct TCase {
    const char* caption;
    bool commentPage;
    const char* comment;
  };
  // One file with a comment and one without: the comment page is there only for the first, and the
  // second must not show the text left from it.
  const TCase cases[] = {{"a.png", true, "Bonjour le monde"}, {"b.png", false, ""}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.caption);
    Select(B(), RowOf(B(), c.caption));
    B().PopLstPopup();
    ASSERT_TRUE(B().Item("MenuProprietes")->isEnabled());
    EXPECT_TRUE(WithModalProperties(B().Item("MenuProprietes"), [&](TPropForm& P) {
      EXPECT_TRUE(P.isModal());
      EXPECT_EQ(P.windowTitle(), QStringLiteral("Propriétés de l'image"));
      EXPECT_EQ(P.ShownFileName(), pics + c.caption);
      EXPECT_EQ(P.InfoText(), B().PropertiesText());
      EXPECT_EQ(P.PgControl->currentWidget(), P.TshInfos);
      EXPECT_EQ(P.PageVisible(P.TshComment), c.commentPage);
      EXPECT_EQ(P.MemComment->toPlainText().toStdString(), c.comment);
      EXPECT_TRUE(P.MemComment->isReadOnly());
      EXPECT_TRUE(P.BSave->isHidden());
      EXPECT_FALSE(P.PageVisible(P.TshExif));
      EXPECT_FALSE(P.PageVisible(P.TshIPTC));
      // The progress bracket is over: no busy pointer over the dialog.
      EXPECT_EQ(QApplication::overrideCursor(), nullptr);
      EXPECT_GT(form.ModalLevel, level);
    }));
    EXPECT_EQ(form.ModalLevel, level);
    EXPECT_FALSE(form.PropForm->isVisible());
  }
  // The document whose properties were up before keeps its own comment, though the form has since
  // shown two other files.
  EXPECT_EQ(doc->Image->Document().Comment, "le document");
  EXPECT_EQ(form.StatusPanels[0]->text().toStdString(), GetTrStaReady);
  EXPECT_TRUE(ui().Messages.empty());
}

TEST_F(ExploreWindowTest, PropertiesOfAJpegShowItsExifAndIptcPages) {
  if (std::system("command -v exiftool >/dev/null 2>&1") != 0) GTEST_SKIP() << "exiftool is not installed";
  const std::string f = pics + "photo.jpg";
  QImage img(40, 30, QImage::Format_RGB32);
  img.fill(Qt::green);
  ASSERT_TRUE(img.save(QString::fromStdString(f), "JPEG"));
  // One tag for each page: the make goes into the EXIF data, the keyword into the IPTC data.
  ASSERT_EQ(std::system(("exiftool -q -overwrite_original -Make=Kestrel -IPTC:Keywords=plage '" + f + "'").c_str()),
            0);
  ScanFolder(pics);
  ASSERT_EQ(B().Model()->Count(), 1);
  ASSERT_TRUE(B().Model()->Row(0).HasMetadata);
  Select(B(), 0);
  // Gathers the texts of a grid row by row. A cell never filled has no item and is passed over, so
  // the searches below need not know where a value stands.
  const auto cells = [](const QTableWidget* Grid) {
    std::vector<std::string> out;
    for (int r = 0; r < Grid->rowCount(); ++r)
      for (int c = 0; c < Grid->columnCount(); ++c)
        if (const QTableWidgetItem* i = Grid->item(r, c)) out.push_back(i->text().toStdString());
    return out;
  };
  EXPECT_TRUE(WithModalProperties(B().Item("MenuProprietes"), [&](TPropForm& P) {
    EXPECT_TRUE(P.PageVisible(P.TshExif));
    EXPECT_TRUE(P.PageVisible(P.TshIPTC));
    const std::vector<std::string> exif = cells(P.ExifGrid);
    EXPECT_NE(std::find(exif.begin(), exif.end(), "Kestrel"), exif.end());
    const std::vector<std::string> iptc = cells(P.IptcGrid);
    EXPECT_NE(std::find(iptc.begin(), iptc.end(), "plage"), iptc.end());
  }));
}

TEST_F(ExploreWindowTest, SettingsRoundTripAndAMissingFolderIgnored) {
  B().Explore(pics);
  ASSERT_TRUE(WaitScan(B()));
  B().Item("MenuRecurssif")->setChecked(true);
  B().Item("MenuTrier")->setChecked(false);
  B().Item("MenuMultiline")->setChecked(true);
  // Taken with the second row of thumbnails showing.
  const int twoRows = B().height();
  form.ShowImageBrowser(false);  // hiding saves
  const TIniFile ini(program.ini);
  EXPECT_EQ(ini.ReadString("Explorer", "Dir", ""), pics);
  EXPECT_EQ(ini.ReadString("Explorer", "SubDirs", ""), "1");
  EXPECT_EQ(ini.ReadString("Explorer", "Sort", ""), "0");
  EXPECT_EQ(ini.ReadString("Explorer", "Multiline", ""), "1");
  // Changed after the settings were saved, so the file still says 1; showing the strip again must
  // bring the tick back.
  B().Item("MenuMultiline")->setChecked(false);
  EXPECT_EQ(B().height(), twoRows - 91);
  form.ShowImageBrowser(true);  // showing reads them back
  EXPECT_TRUE(B().Item("MenuMultiline")->isChecked());
  EXPECT_FALSE(B().Item("MenuTrier")->isChecked());
  EXPECT_TRUE(B().Explored());
  {
    TIniFile w(program.ini);
    w.WriteString("Explorer", "Dir", program.path + "gone/");
    // Writes the change to disk, for the second window reads the settings from the file.
    w.UpdateFile();
  }
  // A second window, because the first has its folder in memory already.
  TMainForm other{{QStringLiteral("-noplugins")}};
  other.ShowImageBrowser(true);
  // A saved folder that is gone is dropped silently: nothing counts as explored.
  EXPECT_FALSE(other.ExplorForm->Explored());
  EXPECT_TRUE(other.ExplorForm->ExploredFolder().empty());
}

TEST_F(ExploreWindowTest, EndToEndCtrlE) {
  form.ShowImageBrowser(false);
  for (int i = 0; i < 20; ++i) SavePng(pics + "pic" + std::to_string(10 + i) + ".png", QColor(i * 10, 80, 120), 30, 20);
  QAction* explore = form.findChild<QAction*>(QStringLiteral("MenuExplore"));
  ASSERT_TRUE(explore);
  EXPECT_EQ(explore->shortcut(), QKeySequence(QStringLiteral("Ctrl+E")));
  explore->trigger();
  ASSERT_TRUE(form.ImageBrowserVisible());
  // The tick is required only if the menu item can have one.
  EXPECT_TRUE(explore->isChecked() || !explore->isCheckable());
  ui().FolderAnswers.push_back(pics);
  B().Button("BtnDir")->click();
  ASSERT_TRUE(WaitScan(B()));
  ASSERT_EQ(B().Model()->Count(), 20);
  const QRect r = B().ListView()->visualRect(B().Model()->index(0));
  QTest::mouseClick(B().ListView()->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
  QTest::mouseDClick(B().ListView()->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
  ASSERT_EQ(DocumentList().size(), 1u);
  // The same command that showed the strip hides it.
  explore->trigger();
  EXPECT_FALSE(form.ImageBrowserVisible());
}

namespace {
TEST(ExploreLifetime, AWindowClosedWithItsStripShownSavesTheStripsSettingsInItsOwnFile) {
  TProgramFolder program;
  QTemporaryDir elsewhere;
  // The current folder belongs to the whole process, so it is kept here and put back before the
  // checks.
  const fs::path before = fs::current_path();
  // An empty folder: a settings file written under a relative or empty name would land here and be
  // seen.
  fs::current_path(elsewhere.path().toStdString());
  {
    TMainForm form{{QStringLiteral("-noplugins")}};
    form.show();
    form.ShowImageBrowser(true);
    ASSERT_TRUE(form.ExplorForm);
    // Changed from what a new window has, so the value found in the file must come from the save
    // at closing. The window is destroyed at the end of this block with the strip still shown.
    form.ExplorForm->Item("MenuMultiline")->setChecked(true);
  }
  fs::current_path(before);
  // Saved through the window while it was whole: into the program's file,
  // nothing under a name read from a window already taken apart.
  EXPECT_TRUE(fs::is_empty(elsewhere.path().toStdString()));
  EXPECT_EQ(TIniFile(program.ini).ReadString("Explorer", "Multiline", ""), "1");
}

TEST(ExploreBatch, TheStripIsDisabledWhileTheBatchDialogIsRegistered) {
  TProgramFolder program;
  TMainForm form{{QStringLiteral("-noplugins")}};
  form.show();
  form.ShowImageBrowser(true);
  ASSERT_TRUE(form.ExplorForm);
  // Any widget will do, as the window is only told which dialog is registered.
  QWidget batch;
  form.SetBatchDialog(&batch);
  EXPECT_FALSE(form.ExplorForm->isEnabled());
  // Null takes the registration back and enables the strip. It comes before batch is destroyed,
  // which happens ahead of the window because batch was declared later.
  form.SetBatchDialog(nullptr);
  EXPECT_TRUE(form.ExplorForm->isEnabled());
}
}  // namespace
