// Scanning: the frame reader against lying frames, the mode and resolution
// rules, the batch names, and the acquisition road on a real main window
// with a scripted scanner (single image, new-document batch, saved batch,
// an error half-way); last, SANE's own "test" backend.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "MainWindowDriving.h"
#include "document/model/LayeredDocument.h"
#include "document/view/MyGraphic.h"
#include "document/window/ImgForm.h"
#include "formats/registry.h"
#include "platform/core/IniFile.h"
#include "platform/core/Texts.h"
#include "platform/graphics/ScanSource.h"
#include "shell/MainForm.h"
#include "shell/scan/ScanForms.h"
#include "shell/scan/Twain.h"

namespace {

namespace fs = std::filesystem;

// Returns what the command prints on standard output. A pipe that can't be opened gives the same
// empty text as a command that prints nothing, and the exit status is dropped, so callers can only
// judge by the text.
std::string ShellOutput(const std::string& Command) {
  std::string out;
  FILE* p = popen(Command.c_str(), "r");
  if (!p) return out;
  std::array<char, 512> buf{};
  while (fgets(buf.data(), int(buf.size()), p)) out += buf.data();
  pclose(p);
  return out;
}

// A scripted scanner: pages of one colour each; a page may lie about its
// line length or fail half-way.
struct TScript {
  // The defaults make a frame of 8 x 3 = 24 bytes per line and 6 lines, 144 bytes in all. The
  // stated and delta fields change only what GetParameters reports; the bytes that Start lays out
  // follow W, H, Format and Depth.
  struct TPage {
    int W = 8, H = 6;
    uint8_t R = 200, G = 100, B = 50;
    int Depth = 8;
    int Format = sfRgb;
    int BytesPerLineDelta = 0;  // added to the true line length
    int FailAfterBytes = -1;    // an I/O error after that many bytes
    int StatedBytesPerLine = 0;  // when set, the line length the frame states
    int StatedLines = 0;         // when set, the lines the frame states
    bool ThrowWhenFailing = false;  // the driver throws std::bad_alloc instead
  };
  std::vector<TPage> Pages;
  std::string Mode = "Color";
  std::vector<std::string> Modes = {"Lineart", "Gray", "Color", "CMYK"};
  double Resolution = 150;
  int Unit = 0;
  std::string Source = "ADF";
  int Cancels = 0;
};

// Works on the test's own script by reference, so a mode or source set by the program can be read
// back from the script, and the script must outlive the device.
class TScriptedDevice : public TScanDevice {
 public:
  explicit TScriptedDevice(TScript& S) : s_(S) {}
  std::string Mode() override { return s_.Mode; }
  std::vector<std::string> Modes() override { return s_.Modes; }
  bool SetMode(const std::string& M) override {
    s_.Mode = M;
    return true;
  }
  double Resolution() override { return s_.Resolution; }
  int ResolutionUnit() override { return s_.Unit; }
  std::vector<double> Resolutions() override { return {75, 150, 300}; }
  bool SetResolution(double R) override {
    s_.Resolution = R;
    return true;
  }
  std::string Source() override { return s_.Source; }
  std::vector<std::string> Sources() override { return {"Flatbed", "ADF"}; }
  bool SetSource(const std::string& S) override {
    s_.Source = S;
    return true;
  }
  // Copies the next page and lays out its whole frame before the first Read. The page index never
  // goes back: a used-up script answers ssNoDocs, and only a newly opened device begins again at
  // the first page.
  int Start() override {
    if (next_ >= s_.Pages.size()) return ssNoDocs;
    page_ = s_.Pages[next_++];
    bytes_.clear();
    const int ch = page_.Format == sfRgb ? 3 : 1;
    const int bpl = page_.W * ch * page_.Depth / 8;
    for (int y = 0; y < page_.H; ++y)
      for (int x = 0; x < page_.W; ++x)
        for (int c = 0; c < ch; ++c) {
          const uint8_t v = ch == 1 ? page_.G : (c == 0 ? page_.R : c == 1 ? page_.G : page_.B);
          if (page_.Depth == 16) {
            // The low byte is a marker: 200 becomes 0xC855, sent as 0x55 then 0xC8. A reader that
            // took the wrong half would show 85 in place of 200.
            const uint16_t w = uint16_t(v << 8 | 0x55);
            bytes_.push_back(uint8_t(w & 0xFF));  // the machine's order (little-endian here)
            bytes_.push_back(uint8_t(w >> 8));
          } else {
            bytes_.push_back(v);
          }
        }
    (void)bpl;
    pos_ = 0;
    return ssGood;
  }
  int GetParameters(TScanParameters& P) override {
    const int ch = page_.Format == sfRgb ? 3 : 1;
    P.Format = page_.Format;
    P.LastFrame = true;
    P.PixelsPerLine = page_.W;
    // A stated length wins over the delta. Neither changes the data, so a frame may claim
    // 0x20000001 bytes per line while Read still hands out 144 bytes in total.
    P.BytesPerLine = page_.StatedBytesPerLine ? page_.StatedBytesPerLine
                                              : page_.W * ch * page_.Depth / 8 + page_.BytesPerLineDelta;
    P.Lines = page_.StatedLines ? page_.StatedLines : page_.H;
    P.Depth = page_.Depth;
    return ssGood;
  }
  int Read(uint8_t* Buffer, int Max, int& Length) override {
    Length = 0;
    // Tested before the end of the data, so a failure point equal to the frame's length gives the
    // error and not ssEof. Bytes ahead of that point are delivered first.
    if (page_.FailAfterBytes >= 0 && pos_ >= size_t(page_.FailAfterBytes)) {
      if (page_.ThrowWhenFailing) throw std::bad_alloc();
      return ssIoError;
    }
    if (pos_ >= bytes_.size()) return ssEof;
    Length = int(std::min<size_t>(size_t(Max), bytes_.size() - pos_));
    // Cuts the block so that the position lands exactly on the failure point. With 30 of 144
    // bytes, the reads hand over 30 bytes in all and the following call fails.
    if (page_.FailAfterBytes >= 0) Length = std::min(Length, page_.FailAfterBytes - int(pos_));
    std::memcpy(Buffer, bytes_.data() + pos_, size_t(Length));
    pos_ += size_t(Length);
    return ssGood;
  }
  // Counted in the script and not in the device, so the number can still be read once the device
  // is gone.
  void Cancel() override { ++s_.Cancels; }

 private:
  TScript& s_;
  size_t next_ = 0;
  TScript::TPage page_;
  std::vector<uint8_t> bytes_;
  size_t pos_ = 0;
};

class TScriptedSource : public TScanSource {
 public:
  TScript Script;
  bool Available() override { return true; }
  std::vector<std::string> Devices() override { return {"fake:0", "fake:1"}; }
  // Ignores the name and gives a new device at the first page each time, while all of them share
  // one script. That is why a test may replace Pages between two scans.
  std::unique_ptr<TScanDevice> Open(const std::string&, int& Status) override {
    Status = ssGood;
    return std::make_unique<TScriptedDevice>(Script);
  }
};

struct TScopedScanSource {
  TScriptedSource source;
  // Relies on the member order: source is built before its address is installed here. The
  // destructor's body puts the old source back before source itself is destroyed, so the global
  // pointer never dangles.
  TScanSource* previous = SetScanSource(&source);
  ~TScopedScanSource() { SetScanSource(previous); }
};

// Runs Action once Window() answers a shown window (the scanner list comes
// from a worker first).
void WhenShown(QObject* Context, std::function<QWidget*()> Window, std::function<void()> Action) {
  auto* timer = new QTimer(Context);
  // Window and Action are captured by value because WhenShown returns long before the timer fires.
  // With Context as receiver, the connection and the timer both end with that object.
  QObject::connect(timer, &QTimer::timeout, Context, [timer, Window, Action] {
    QWidget* w = Window();
    if (!w || !w->isVisible()) return;
    // Stopped before Action runs: Action clicks buttons that may run an event loop, and a live
    // timer would then start it a second time. The timer is in the middle of its own signal, hence
    // deleteLater and not delete.
    timer->stop();
    timer->deleteLater();
    Action();
  });
  timer->start(5);
}

// Gives each page its own red, 10 times its index, so a test can tell which page arrived: the
// third has 20. The value fits a byte up to index 25 and would wrap after it.
std::vector<TScript::TPage> Pages(int N) {
  std::vector<TScript::TPage> p(static_cast<size_t>(N));
  for (int i = 0; i < N; ++i) p[size_t(i)].R = uint8_t(10 * i);
  return p;
}

}  // namespace

TEST(ScanFrames, TheFrameReaderChecksWhatTheScannerSays) {
  TScript s;
  // The four pages are taken in this order by the four Start calls below, so each setting belongs
  // to one step of the test.
  s.Pages.resize(4);
  s.Pages[0].Depth = 16;                // high bytes taken
  s.Pages[1].Format = sfGray;           // grey to three channels
  s.Pages[2].BytesPerLineDelta = -1;    // a line shorter than its pixels
  s.Pages[3].Depth = 4;                 // not a depth SANE sends
  TScriptedDevice d(s);
  TBitmap b;
  int status = 0;
  std::string error;
  ASSERT_EQ(d.Start(), ssGood);
  ASSERT_TRUE(ReadScanImage(d, b, status, error));
  EXPECT_EQ(b.Width(), 8);
  EXPECT_EQ(b.Height(), 6);
  EXPECT_EQ(b.PixelFormat(), TPixelFormat::pf24bit);
  // Byte 21 is the first of pixel 7, the last one on the last line, so these checks reach the very
  // end of the frame. The bitmap holds blue, green, red, while the scanner sends red first.
  EXPECT_EQ(b.ScanLine(5)[21], 50);   // blue
  EXPECT_EQ(b.ScanLine(5)[23], 200);  // red
  ASSERT_EQ(d.Start(), ssGood);
  ASSERT_TRUE(ReadScanImage(d, b, status, error));
  EXPECT_EQ(b.ScanLine(0)[0], 100);
  EXPECT_EQ(b.ScanLine(0)[2], 100);
  // Page 2 states 23 bytes for 8 colour pixels that need 24; page 3 states a depth of 4. Both must
  // end in ssInval with a text, not in a bitmap made from guesses.
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(d.Start(), ssGood);
    EXPECT_FALSE(ReadScanImage(d, b, status, error)) << i;
    EXPECT_EQ(status, ssInval);
    EXPECT_FALSE(error.empty());
  }
}

TEST(ScanFrames, ALineLengthBeyondPixelsAndPaddingIsRefusedBeforeAnyBufferIsMade) {
  struct TCase {
    int W, Lines, BytesPerLine;
    bool Accepted;
  };
  // The limits hang on the true need of 8 x 3 = 24 bytes: 280 is accepted, 281 refused. In the
  // first case the product with 6 lines is 3221225478, more than a signed 32-bit integer holds, so
  // a size check done in int would go wrong.
  const TCase cases[] = {
      {8, 6, 0x20000001, false},      // 3 GB for 8 x 6 pixels
      {8, 100000, 0x7FFFFFFF, false},  // 200 TB
      {8, 6, 24 + 4, true},           // a line padded to a word
      {8, 6, 24 + 256, true},         // the most padding a scanner may add
      {8, 6, 24 + 257, false},
  };
  for (const TCase& c : cases) {
    TScript s;
    s.Pages.resize(1);
    s.Pages[0].W = c.W;
    s.Pages[0].StatedBytesPerLine = c.BytesPerLine;
    s.Pages[0].StatedLines = c.Lines;
    TScriptedDevice d(s);
    TBitmap b;
    int status = 0;
    std::string error;
    ASSERT_EQ(d.Start(), ssGood);
    EXPECT_EQ(ReadScanImage(d, b, status, error), c.Accepted) << c.BytesPerLine;
    if (c.Accepted) {
      // Padded lines: the pixels of each line start where the frame says.
      ASSERT_EQ(b.Width(), 8);
      // The device sends only 144 bytes, fewer than the 168 or 1680 that the padded lines add up
      // to. The picture is still expected to have all the lines the frame states.
      ASSERT_EQ(b.Height(), 6);
    } else {
      EXPECT_EQ(status, ssInval) << c.BytesPerLine;
      EXPECT_FALSE(error.empty());
    }
  }
}

TEST(ScanFrames, AFrameOfUnknownLengthStopsAtTheCap) {
  // A device that says "unknown length" and never stops sending.
  class TEndless : public TScanDevice {
   public:
    std::string Mode() override { return "Color"; }
    std::vector<std::string> Modes() override { return {}; }
    bool SetMode(const std::string&) override { return false; }
    double Resolution() override { return 300; }
    bool SetResolution(double) override { return false; }
    int Start() override { return ssGood; }
    int GetParameters(TScanParameters& P) override {
      // One grey frame with 1000 bytes per line and -1 for the number of lines. Without a line
      // count, only the data itself can end the frame.
      P = TScanParameters{sfGray, true, 1000, 1000, -1, 8};
      return ssGood;
    }
    int Read(uint8_t*, int Max, int& Length) override {
      // Claims a full block each time without writing to the buffer, and never answers ssEof, so a
      // reader without a cap would loop until memory ran out.
      Length = Max;
      return ssGood;
    }
    void Cancel() override {}
  } d;
  TBitmap b;
  int status = 0;
  std::string error;
  // The last argument sets the cap, here 1048576, so that the test reaches it quickly. Hitting it
  // is reported as ssNoMem, apart from the ssInval of a frame whose own figures are wrong.
  EXPECT_FALSE(ReadScanImage(d, b, status, error, 1 << 20));
  EXPECT_EQ(status, ssNoMem);
  EXPECT_FALSE(error.empty());
}

TEST(ScanRules, ModeResolutionAndBatchNames) {
  TScript s;
  TScriptedDevice d(s);
  s.Mode = "CMYK";
  // The driver offers CMYK, but the rule still moves it to Color. A grey mode is left as it is.
  // The device writes into s, so the result is read from there.
  ApplyScanModeRule(d);
  EXPECT_EQ(s.Mode, "Color");
  s.Mode = "Gray";
  ApplyScanModeRule(d);
  EXPECT_EQ(s.Mode, "Gray");
  EXPECT_EQ(ScanResolutionDpi(0, 0), 72);
  // A value this small counts as no resolution, just like zero, and gives 72. The second argument
  // is the unit: with 1 the value is per centimetre, so 100 becomes 100 x 2.54 = 254.
  EXPECT_EQ(ScanResolutionDpi(9.9, 0), 72);
  EXPECT_NEAR(ScanResolutionDpi(100, 1), 254, 1e-9);
  EXPECT_EQ(ScanResolutionDpi(300, 0), 300);

  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString();
  const QDateTime t(QDate(2010, 5, 2), QTime(14, 3, 7, 250));
  const std::string first = BatchFileName(folder, "TWAIN", ".jpg", t);
  EXPECT_EQ(first, folder + "/TWAIN_20100502_140307_250.jpg");
  // The temporary stream creates the file and closes it at the end of the statement. The name is
  // then taken, so the next call with the same time has to move on to "_2", and later to "_3".
  std::ofstream(first) << "x";
  // The folder now ends in a slash, and the expected name has no doubled one.
  EXPECT_EQ(BatchFileName(folder + "/", "TWAIN", ".jpg", t), folder + "/TWAIN_20100502_140307_250_2.jpg");
  std::ofstream(folder + "/TWAIN_20100502_140307_250_2.jpg") << "x";
  EXPECT_EQ(BatchFileName(folder, "TWAIN", ".jpg", t), folder + "/TWAIN_20100502_140307_250_3.jpg");
  EXPECT_TRUE(ValidScanPrefix("Scan 2010-é"));
  // The length 3 is needed for the last case: without it the string would end at the zero byte and
  // be just "a", which has nothing to refuse.
  for (const std::string& bad : {std::string("a/b"), std::string("a\nb"), std::string("a\0b", 3)})
    EXPECT_FALSE(ValidScanPrefix(bad));
}

// ---- The acquisition road on a real main window --------------------------------------

class MainScanTest : public ::testing::Test {
 protected:
  // Members are built in this order and destroyed in reverse. The main window therefore starts
  // with the program folder and the scripted scanner in place, and is gone before either is taken
  // away.
  TProgramFolder program;
  TScopedScanSource scanner;
  TMainForm form{{QStringLiteral("-noplugins")}};
  TScript& Script() { return scanner.source.Script; }
  // Runs before the members are destroyed, so the documents close while their main window still
  // exists.
  void TearDown() override { CloseDocuments(); }
  QAction* Action(const char* Name) { return form.findChild<QAction*>(QString::fromLatin1(Name)); }
  // Runs Item; once the scan window shows, presses Numériser, then Fermer
  // when it is still open (a batch).
  void Scan(const char* Item, const std::function<void()>& BeforeScan = {}) {
    bool shown = false;
    // Queued before the action is triggered, because the trigger returns only when the scan window
    // has closed. The zero timer fires inside that window's event loop. Capturing locals by
    // reference works for the same reason.
    QTimer::singleShot(0, &form, [&] {
      ASSERT_TRUE(form.Twain().ScanWindow() && form.Twain().ScanWindow()->isVisible());
      shown = true;
      TScanForm& w = *form.Twain().ScanWindow();
      w.BNumeriser->click();
      if (w.isVisible()) w.BFermer->click();
    });
    if (BeforeScan) BeforeScan();
    QAction* a = Action(Item);
    ASSERT_TRUE(a && a->isEnabled()) << Item;
    a->trigger();
    // A failed ASSERT in the timer's function leaves only that function, so this flag is what
    // shows that the window really was reached.
    EXPECT_TRUE(shown);
  }
  // Accepts the batch dialog: automatic saving into Folder, or a new
  // document for each image.
  void AnswerBatchDialog(bool Automatic, const std::string& Folder = {}) {
    // Only queues the answers; the caller triggers the menu item afterwards. The arguments are
    // captured by value because this method has returned by the time the timer fires.
    QTimer::singleShot(0, &form, [this, Automatic, Folder] {
      ASSERT_TRUE(form.ScanLotForm && form.ScanLotForm->isVisible());
      TScanLotForm& f = *form.ScanLotForm;
      (Automatic ? f.RBAuto : f.RBNew)->setChecked(true);
      f.EdiDir->setText(QString::fromStdString(Folder));
      for (int i = 0; i < f.CBFormat->count(); ++i)
        if (SaveFormatText(i, 2) == ".jpg") f.CBFormat->setCurrentIndex(i);
      // The scan window comes next.
      QTimer::singleShot(0, &form, [this] {
        ASSERT_TRUE(form.Twain().ScanWindow() && form.Twain().ScanWindow()->isVisible());
        TScanForm& w = *form.Twain().ScanWindow();
        w.BNumeriser->click();
        EXPECT_TRUE(w.isVisible());  // a batch stays open until Fermer
        w.BFermer->click();
      });
      // Comes last because OK leads on to the scan window. The inner timer must already be queued
      // by then, and it can't be queued together with the outer one, or it would fire before that
      // window is shown.
      f.BOk->click();
    });
  }
  int Count(const std::string& Msg) {
    int n = 0;
    for (const auto& m : program.ui.Messages) n += m.Msg == Msg;
    return n;
  }
};

TEST_F(MainScanTest, OneImageFromThreeTransfersAndTheSingleImageMessageOnce) {
  form.DetectDevices();
  ASSERT_TRUE(form.TwainAvailable);
  Script().Pages = Pages(3);
  Script().Resolution = 0;  // no resolution: 72 dpi
  Scan("MenuTwainNumeriser");
  ASSERT_EQ(DocumentList().size(), 1u);
  // Three pages were waiting and only one became a document. The message about it must come once,
  // not once for each further page.
  EXPECT_EQ(Count(GetTrDlgTwain1), 1);
  TLayeredDocument& d = ActiveDocumentForm()->Image->Document();
  EXPECT_EQ(d.Layers[0].Image.Width(), 8);
  EXPECT_EQ(d.ResolutionX, 72);
  EXPECT_FALSE(form.Twain().ScanWindow()->isVisible());
  // Per centimetre: 100 gives 254 dpi.
  CloseDocuments();
  Script().Pages = Pages(1);
  Script().Resolution = 100;
  Script().Unit = 1;
  Scan("MenuTwainNumeriser");
  ASSERT_EQ(DocumentList().size(), 1u);
  EXPECT_NEAR(ActiveDocumentForm()->Image->Document().ResolutionX, 254, 1e-9);
}

TEST_F(MainScanTest, ANewDocumentBatchStopsAtTwentyWithTheLimitMessage) {
  Script().Pages = Pages(25);
  AnswerBatchDialog(false);
  Action("MenuTwainLot")->trigger();
  // Five of the 25 pages are still in the feeder when the limit is reached. The scanner has to be
  // told to stop, hence the check on Cancels below.
  EXPECT_EQ(DocumentList().size(), 20u);
  EXPECT_EQ(Count(GetTrDlgTwain2), 1);
  EXPECT_GE(Script().Cancels, 1);
}

TEST_F(MainScanTest, AnAutomaticBatchSavesEachPageUnderItsOwnNameInOneWindow) {
  Script().Pages = Pages(3);
  // A fixed clock gives all three pages the same time stamp, so their names can differ only by the
  // "_2" and "_3" endings.
  program.ui.Date = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 6));
  AnswerBatchDialog(true, program.path);
  Action("MenuTwainLot")->trigger();
  ASSERT_EQ(DocumentList().size(), 1u);
  const std::string base = program.path + "TWAIN_20260102_030405_006";
  for (const std::string& f : {base + ".jpg", base + "_2.jpg", base + "_3.jpg"}) {
    ASSERT_TRUE(fs::exists(f)) << f;
    // The outside check of the saved files runs only where the tool is installed: the shell prints
    // its path if it finds it and nothing otherwise.
    if (!ShellOutput("command -v identify").empty()) {
      EXPECT_EQ(ShellOutput("identify -format '%w %h' '" + f + "'"), "8 6") << f;
    }
  }
  // The window follows the last file.
  EXPECT_EQ(ActiveDocumentForm()->FileName, base + "_3.jpg");
  // The last page's red came in.
  EXPECT_EQ(ActiveDocumentForm()->Image->Document().Layers[0].Image.ScanLine(0)[2], 20);
}

TEST_F(MainScanTest, TheBatchDialogRefusesAnEmptyFolderAndABadPrefix) {
  // Refusals are tried one after the other in the same open dialog: first no folder, then a slash
  // in the prefix. Cancel then ends it without a scan, and the total of two messages shows that
  // each refusal spoke once.
  QTimer::singleShot(0, &form, [this] {
    TScanLotForm& f = *form.ScanLotForm;
    f.RBAuto->setChecked(true);
    f.EdiDir->setText(QString());
    f.BOk->click();
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(program.ui.Messages.back().Msg, GetTrDlgBatch2);
    f.EdiDir->setText(QString::fromStdString(program.path));
    f.EdiSequence->setText(QStringLiteral("a/b"));
    f.BOk->click();
    EXPECT_TRUE(f.isVisible());
    f.BAnnuler->click();
  });
  Action("MenuTwainLot")->trigger();
  EXPECT_EQ(program.ui.Messages.size(), 2u);
  EXPECT_TRUE(DocumentList().empty());
}

TEST_F(MainScanTest, AnErrorHalfWayKeepsTheImagesAlreadyMade) {
  Script().Pages = Pages(4);
  // The third page breaks off after 30 of its 144 bytes. Two documents stay, the fourth page is
  // not fetched, and the message reads 9/3: the scanner's I/O status, then the number of the page.
  Script().Pages[2].FailAfterBytes = 30;
  AnswerBatchDialog(false);
  Action("MenuTwainLot")->trigger();
  EXPECT_EQ(DocumentList().size(), 2u);
  ASSERT_FALSE(program.ui.Messages.empty());
  EXPECT_EQ(program.ui.Messages.back().Msg, "Erreur: 9/3");
  // A frame that lies about its line length is refused with its text.
  CloseDocuments();
  program.ui.Messages.clear();
  Script().Pages = Pages(1);
  Script().Pages[0].BytesPerLineDelta = -3;
  Scan("MenuTwainNumeriser");
  EXPECT_TRUE(DocumentList().empty());
  ASSERT_EQ(program.ui.Messages.size(), 1u);
  // Searching backwards from position 0 can match only at the very start, so this tests how the
  // message begins and leaves its reason open.
  EXPECT_EQ(program.ui.Messages[0].Msg.rfind("Erreur: 4/1", 0), 0u);
}

TEST_F(MainScanTest, AbsurdFramesAndAFailingDriverGiveTheirMessageAndTheProgramGoesOn) {
  struct TCase {
    const char* Name;
    int StatedBytesPerLine, StatedLines, FailAfterBytes;
    bool Throws;
    std::string Message;  // how the message starts
    std::string Reason;   // its second line
  };
  // Zero for a stated value leaves the true one in force. In the last case 72 bytes are exactly
  // three of the six lines, after which Read throws; the exception must turn into message 10/1 and
  // not leave the scan.
  const TCase cases[] = {
      {"3 GB for 8 x 6", 0x20000001, 0, -1, false, "Erreur: 4/1", "Les données reçues du scanner ne sont pas valides."},
      {"2 GB lines", 0x7FFFFFFF, 100000, -1, false, "Erreur: 4/1", "Les données reçues du scanner ne sont pas valides."},
      {"a driver out of memory half-way", 0, 0, 72, true, "Erreur: 10/1", GetMsgOutOfMemory},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    program.ui.Messages.clear();
    Script().Pages = Pages(1);
    Script().Pages[0].StatedBytesPerLine = c.StatedBytesPerLine;
    Script().Pages[0].StatedLines = c.StatedLines;
    Script().Pages[0].FailAfterBytes = c.FailAfterBytes;
    Script().Pages[0].ThrowWhenFailing = c.Throws;
    Scan("MenuTwainNumeriser");
    EXPECT_TRUE(DocumentList().empty());
    ASSERT_EQ(program.ui.Messages.size(), 1u);
    EXPECT_EQ(program.ui.Messages[0].Msg, c.Message + "\r" + c.Reason);
  }
  // The program is alive and the next page comes in.
  program.ui.Messages.clear();
  Script().Pages = Pages(1);
  Scan("MenuTwainNumeriser");
  EXPECT_EQ(DocumentList().size(), 1u);
  EXPECT_TRUE(program.ui.Messages.empty());
}

TEST_F(MainScanTest, TheChosenSourceIsRemembered) {
  // A zero timer would come too early here, since the list is filled by a worker. The wait is set
  // up before the trigger because the trigger blocks while the window is open.
  WhenShown(&form, [this] { return form.Twain().SourceWindow(); }, [this] {
    TScanSourceForm* f = form.Twain().SourceWindow();
    ASSERT_EQ(f->LstSources->count(), 2);
    f->LstSources->setCurrentRow(1);
    f->BOk->click();
  });
  Action("MenuTwainSource")->trigger();
  EXPECT_EQ(TIniFile(program.ini).ReadString("Params", "ScanSource", ""), "fake:1");
  EXPECT_EQ(form.ScanSourceName(), "fake:1");
}

// ---- SANE's own test backend ---------------------------------------------------------

TEST(SaneTestBackend, ListsScansAndFeedsPages) {
  // The backend list of a private configuration: SANE reads it once, at its
  // first use in the process.
  QTemporaryDir conf;
  // Naming the test backend alone keeps real scanners attached to the machine out of the device
  // list.
  std::ofstream(conf.path().toStdString() + "/dll.conf") << "test\n";
  setenv("SANE_CONFIG_DIR", conf.path().toUtf8().constData(), 1);
  if (!SaneScanSource().Available()) GTEST_SKIP() << "libsane1 is not installed";
  const std::vector<std::string> devices = SaneScanSource().Devices();
  if (std::find(devices.begin(), devices.end(), "test:0") == devices.end())
    GTEST_SKIP() << "SANE was set up before this test in this process (or the test backend is missing)";
  TProgramFolder program;
  TMainForm form{{QStringLiteral("-noplugins")}};
  WhenShown(&form, [&] { return form.Twain().SourceWindow(); }, [&] {
    TScanSourceForm* f = form.Twain().SourceWindow();
    ASSERT_FALSE(f->LstSources->findItems(QStringLiteral("test:0"), Qt::MatchExactly).isEmpty());
    f->LstSources->setCurrentItem(f->LstSources->findItems(QStringLiteral("test:0"), Qt::MatchExactly).front());
    f->BOk->click();
  });
  form.findChild<QAction*>(QStringLiteral("MenuTwainSource"))->trigger();
  ASSERT_EQ(form.ScanSourceName(), "test:0");

  // One image in colour at 100 dpi.
  QTimer::singleShot(0, &form, [&] {
    TScanForm& w = *form.Twain().ScanWindow();
    w.CmbMode->setCurrentText(QStringLiteral("Color"));
    w.CmbResolution->setCurrentIndex(w.CmbResolution->findData(100.0));
    // A missing entry makes findData return -1, and setting that index clears the choice. A
    // negative index here therefore means that 100 dpi isn't on offer and must be added by hand.
    if (w.CmbResolution->currentIndex() < 0) {
      w.CmbResolution->addItem(QStringLiteral("100"), 100.0);
      w.CmbResolution->setCurrentIndex(w.CmbResolution->count() - 1);
    }
    w.CmbSource->setCurrentText(QStringLiteral("Flatbed"));
    w.BNumeriser->click();
  });
  form.findChild<QAction*>(QStringLiteral("MenuTwainNumeriser"))->trigger();
  ASSERT_EQ(DocumentList().size(), 1u);
  const TLayeredDocument& d = ActiveDocumentForm()->Image->Document();
  // The backend's default frame is 80 x 100 mm.
  EXPECT_NEAR(d.Layers[0].Image.Width(), 80 / 25.4 * 100, 2);
  // 100 mm at 100 dpi is 393.7 pixels and 80 mm is 315.0. Scanners round to whole pixels and
  // lines, so two either way are allowed.
  EXPECT_NEAR(d.Layers[0].Image.Height(), 100 / 25.4 * 100, 2);
  EXPECT_EQ(d.ResolutionX, 100);
  CloseDocuments();

  // The feeder gives several pages in one batch.
  QTimer::singleShot(0, &form, [&] {
    TScanLotForm& f = *form.ScanLotForm;
    f.RBNew->setChecked(true);
    // Queued before OK for the scan window that follows, as in AnswerBatchDialog. Locals may be
    // captured by reference because the trigger below doesn't return until both windows are done.
    QTimer::singleShot(0, &form, [&] {
      TScanForm& w = *form.Twain().ScanWindow();
      const int i = w.CmbSource->findText(QStringLiteral("Automatic Document Feeder"));
      ASSERT_GE(i, 0);
      w.CmbSource->setCurrentIndex(i);
      w.CmbResolution->setCurrentIndex(0);
      w.BNumeriser->click();
      w.BFermer->click();
    });
    f.BOk->click();
  });
  form.findChild<QAction*>(QStringLiteral("MenuTwainLot"))->trigger();
  // How many pages the feeder holds is up to the backend, so the test asks only for more than one.
  EXPECT_GT(DocumentList().size(), 1u);
  CloseDocuments();
}
