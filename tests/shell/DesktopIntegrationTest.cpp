// The file manager's knowledge of the program's files, in a data folder of
// the test's own: the types GLib finds after registering (by name and by
// signature), what unregistering leaves, the Exec quoting, the program's
// thumbnail mode run as the thumbnailer entry says, and the "Extension
// shell" item of a real main window at start and on a click.
#include <gtest/gtest.h>

#include <QAction>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "ProgramFolder.h"
#include "document/model/LayeredDocument.h"
#include "pixel/Pixel24.h"
#include "shell/DesktopIntegration.h"
#include "shell/MainForm.h"

namespace {

namespace fs = std::filesystem;

// XDG_DATA_HOME set for the test's length, given back after.
class TScopedDataHome {
 public:
  explicit TScopedDataHome(const std::string& Value) {
    // getenv's pointer can go stale once setenv runs, so the old value is copied first. The
    // optional keeps an unset variable apart from one set to an empty string, and the destructor
    // unsets it again in the first case.
    if (const char* v = std::getenv("XDG_DATA_HOME")) old_ = v;
    setenv("XDG_DATA_HOME", Value.c_str(), 1);
  }
  ~TScopedDataHome() {
    if (old_)
      setenv("XDG_DATA_HOME", old_->c_str(), 1);
    else
      unsetenv("XDG_DATA_HOME");
  }

 private:
  std::optional<std::string> old_;
};

// A run that never started, timed out or crashed keeps Code at -1, which no check here expects, so
// such a run cannot pass for a refusal with code 1 or 2.
struct TRun {
  int Code = -1;
  std::string Out;
};

// Runs a program to its end, at most 60 seconds, and gives its exit code and standard output. An
// empty DataHome leaves the child with this process's environment; otherwise only XDG_DATA_HOME is
// replaced in a copy of it, so this process keeps its own value.
TRun RunProgram(const QString& Program, const QStringList& Args, const std::string& DataHome = {}) {
  QProcess p;
  if (!DataHome.empty()) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString(DataHome));
    p.setProcessEnvironment(env);
  }
  p.start(Program, Args);
  if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit) return {};
  return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()).toStdString()};
}

// Asks gio in a child process, so that the type database is read afresh from DataHome on each
// call. A failed run prints no such attribute and gives an empty string, which equals no MIME
// type.
std::string ContentType(const std::string& File, const std::string& DataHome) {
  const TRun r = RunProgram(QStringLiteral("gio"),
                     {QStringLiteral("info"), QStringLiteral("-a"), QStringLiteral("standard::content-type"),
                      QString::fromStdString(File)},
                     DataHome);
  const size_t p = r.Out.find("standard::content-type: ");
  if (p == std::string::npos) return {};
  // The marker is 24 characters long, its closing space included. Without a line end after it,
  // find gives npos and substr stops at the end of the output.
  const size_t start = p + 24;
  return r.Out.substr(start, r.Out.find('\n', start) - start);
}

// A file that cannot be opened reads as an empty string, so a check that some text is absent
// passes on a missing file too.
std::string ReadText(const fs::path& File) {
  std::ifstream in(File, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A layered file written by the program's own writer, and its flattened
// picture.
TBitmap WriteZri(const std::string& File, int Width = 300, int Height = 200) {
  // The gradient divides by Width - 1 and Height - 1, so both sizes must be at least 2. At the
  // default 300 x 200 the yellow layer is 100 x 80 and sits at (150, 60), inside the background.
  TBitmap bg, top;
  NewBitmap24(bg, Width, Height, RGB(30, 60, 200));
  for (int y = 0; y < Height; ++y)
    for (int x = 0; x < Width; ++x) bg.SetPixelColor(x, y, RGB(x * 255 / (Width - 1), y * 255 / (Height - 1), 120));
  NewBitmap24(top, Width / 3, Height * 2 / 5, RGB(250, 250, 20));
  TLayeredDocument doc;
  doc.NewFromBitmap(&bg, nullptr, "Fond");
  doc.AddLayerFromBitmap(top, TPoint{Width / 2, Height * 3 / 10}, "Calque 1", 100);
  // Flattened before the return, since callers compare doc.Picture with what the program makes of
  // the saved file.
  doc.FlattenToPicture(false);
  doc.SaveToFile(File);
  return doc.Picture;
}

// The members depend on their order: the folder's name is needed for data, and data for
// integration. The share folder itself is not created here, so a test can check that a refused
// registration leaves no trace of it.
class DesktopIntegrationTest : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  std::string data = dir.path().toStdString() + "/share";
  TDesktopIntegration integration{BRW_PROGRAM, data};
};

TEST_F(DesktopIntegrationTest, RegisteredTypesAreFoundByNameAndBySignatureAndGoAgain) {
  ASSERT_TRUE(integration.Present());
  EXPECT_FALSE(integration.Registered());
  const std::string zri = dir.path().toStdString() + "/sample.zri";
  const std::string bare = dir.path().toStdString() + "/sample";
  const std::string zrv = dir.path().toStdString() + "/trace.zrv";
  WriteZri(zri);
  // The copy has no extension, so its content alone can tell its type.
  fs::copy_file(zri, bare);
  std::ofstream(zrv) << "Brindlewick Path and more";
  ASSERT_TRUE(integration.Register());
  EXPECT_TRUE(integration.Registered());
  EXPECT_FALSE(integration.NamesAnotherProgram());
  // update-mime-database writes this cache. RunCommand is left as it is in this test, because gio
  // finds the types through the cache and not through the package file.
  EXPECT_TRUE(fs::exists(fs::path(data) / "mime" / "mime.cache"));
  EXPECT_EQ(ContentType(zri, data), ZriMimeType);
  EXPECT_EQ(ContentType(bare, data), ZriMimeType);  // by its signature
  EXPECT_EQ(ContentType(zrv, data), ZrvMimeType);
  const std::string entry = ReadText(integration.DesktopFile());
  EXPECT_NE(entry.find(std::string("Exec=\"") + BRW_PROGRAM + "\" %F\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find(std::string("MimeType=") + ZriMimeType + ";" + ZrsMimeType + ";" + ZrvMimeType + ";\n"),
            std::string::npos);
  // Registering offers the program for its types without making it the default for them.
  EXPECT_EQ(entry.find("Default"), std::string::npos);
  ASSERT_TRUE(integration.Unregister());
  EXPECT_FALSE(integration.Registered());
  for (const fs::path& f : {integration.MimePackageFile(), integration.DesktopFile(), integration.ThumbnailerFile()})
    EXPECT_FALSE(fs::exists(f)) << f;
  // Compared as different, not with a fixed type: what gio answers now depends on the types the
  // system itself knows.
  EXPECT_NE(ContentType(zri, data), ZriMimeType);
}

// Two layers of escaping add up. Quoting puts a backslash before a quote, dollar, backtick or
// backslash, then the entry's string rule doubles every backslash: a quote ends up behind two, and
// one backslash becomes four. A percent sign is doubled because a single one starts a field code.
TEST_F(DesktopIntegrationTest, ExecArgumentsQuotedByTheEntryRules) {
  struct {
    const char* In;
    const char* Out;
  } cases[] = {
      {"/usr/bin/brindlewick", "\"/usr/bin/brindlewick\""},
      {"/opt/my apps/brindlewick", "\"/opt/my apps/brindlewick\""},
      {"/opt/a\"b/x", "\"/opt/a\\\\\"b/x\""},
      {"/opt/$HOME/`x`", "\"/opt/\\\\$HOME/\\\\`x\\\\`\""},
      {"/opt/back\\slash", "\"/opt/back\\\\\\\\slash\""},
      {"/opt/100%/x", "\"/opt/100%%/x\""},
  };
  for (const auto& c : cases) EXPECT_EQ(DesktopExecArgument(c.In), c.Out) << c.In;
  // A relative program name, a line break in the path and a relative data folder each make the
  // integration absent. Register must then fail before it creates anything, the data folder
  // included.
  EXPECT_FALSE(TDesktopIntegration("brindlewick", data).Present());
  EXPECT_FALSE(TDesktopIntegration("/opt/new\nline", data).Present());
  EXPECT_FALSE(TDesktopIntegration(BRW_PROGRAM, "relative/share").Present());
  EXPECT_FALSE(TDesktopIntegration("brindlewick", data).Register());
  EXPECT_FALSE(fs::exists(data));
}

TEST_F(DesktopIntegrationTest, MovedProgramIsNoticed) {
  TDesktopIntegration old("/opt/old place/brindlewick", data);
  // The outside commands are replaced by a success, as this test reads the written files alone and
  // needs no rebuilt caches.
  old.RunCommand = [](const QString&, const QStringList&) { return true; };
  ASSERT_TRUE(old.Register());
  integration.RunCommand = old.RunCommand;
  // Both objects share one data folder, so the entries written for the old path count as
  // registered here too. NamesAnotherProgram is what tells the two programs apart, and registering
  // again overwrites the old path.
  EXPECT_TRUE(integration.Registered());
  EXPECT_TRUE(integration.NamesAnotherProgram());
  ASSERT_TRUE(integration.Register());
  EXPECT_FALSE(integration.NamesAnotherProgram());
  EXPECT_EQ(ReadText(integration.ThumbnailerFile()).find("old place"), std::string::npos);
}

TEST_F(DesktopIntegrationTest, ThumbnailerEntryRunByHandWritesAFittedPng) {
  integration.RunCommand = [](const QString&, const QStringList&) { return true; };
  ASSERT_TRUE(integration.Register());
  const std::string zri = dir.path().toStdString() + "/photo.zri";
  const TBitmap flat = WriteZri(zri);
  // The Exec line as a thumbnailer runs it: the entry's own unquoting, then
  // %s, %i and %o.
  std::string exec;
  std::istringstream in(ReadText(integration.ThumbnailerFile()));
  for (std::string line; std::getline(in, line);)
    if (line.rfind("Exec=", 0) == 0) exec = line.substr(5);
  ASSERT_FALSE(exec.empty());
  std::string unescaped;
  // Takes off one layer of escaping: a backslash is dropped and the character after it kept as it
  // is, so two backslashes give one. The double quotes stay for splitCommand, which keeps a path
  // with spaces in one piece.
  for (size_t i = 0; i < exec.size(); ++i) {
    if (exec[i] == '\\' && i + 1 < exec.size()) ++i;
    unescaped += exec[i];
  }
  QStringList argv = QProcess::splitCommand(QString::fromStdString(unescaped));
  const std::string png = dir.path().toStdString() + "/thumb.png";
  // Field codes are replaced after the split and only as whole arguments, so a space in a file
  // name cannot break it in two.
  for (QString& a : argv) {
    if (a == QStringLiteral("%s")) a = QStringLiteral("128");
    if (a == QStringLiteral("%i")) a = QString::fromStdString(zri);
    if (a == QStringLiteral("%o")) a = QString::fromStdString(png);
  }
  ASSERT_EQ(argv.first().toStdString(), BRW_PROGRAM);
  const QString program = argv.takeFirst();
  ASSERT_EQ(RunProgram(program, argv).Code, 0);
  ASSERT_TRUE(fs::exists(png));
  // Pillow: at most 128 on each side, and close to the document's
  // flattened picture reduced to the same size.
  const std::string flatPng = dir.path().toStdString() + "/flat.ppm";
  {
    // A binary PPM needs no image library: a short text header, then three bytes a pixel, row by
    // row. The block closes the stream, so the file is complete on disk before Python opens it.
    std::ofstream ppm(flatPng, std::ios::binary);
    ppm << "P6\n" << flat.Width() << " " << flat.Height() << "\n255\n";
    for (int y = 0; y < flat.Height(); ++y)
      for (int x = 0; x < flat.Width(); ++x) {
        const TColor c = flat.GetPixelColor(x, y);
        ppm << char(GetRValue(c)) << char(GetGValue(c)) << char(GetBValue(c));
      }
  }
  // The flattened picture is shrunk to the thumbnail's own size, then the mean difference is taken
  // for each colour channel and the worst one printed. A mean tolerates another resampling filter,
  // but not a missing layer or swapped channels.
  const TRun compare = RunProgram(
      QStringLiteral("/usr/bin/python3"),
      {QStringLiteral("-c"),
       QStringLiteral("import sys\nfrom PIL import Image, ImageChops, ImageStat\n"
                      "t=Image.open(sys.argv[1]).convert('RGB')\n"
                      "f=Image.open(sys.argv[2]).convert('RGB').resize(t.size, Image.LANCZOS)\n"
                      "d=ImageStat.Stat(ImageChops.difference(t,f)).mean\n"
                      "print(t.size[0], t.size[1], int(max(d)))"),
       QString::fromStdString(png), QString::fromStdString(flatPng)});
  ASSERT_EQ(compare.Code, 0) << compare.Out;
  std::istringstream result(compare.Out);
  // Output that cannot be parsed leaves w and h at 0, and the check for a longer side of 128 then
  // fails.
  int w = 0, h = 0, diff = 255;
  result >> w >> h >> diff;
  EXPECT_LE(w, 128);
  EXPECT_LE(h, 128);
  EXPECT_EQ(std::max(w, h), 128);
  EXPECT_LE(diff, 8) << compare.Out;
}

TEST_F(DesktopIntegrationTest, ThumbnailModeRefusesBrokenInput) {
  const std::string zri = dir.path().toStdString() + "/cut.zri";
  WriteZri(zri);
  // Cut inside the preview that a thumbnail is made of.
  fs::resize_file(zri, 300);
  const std::string out = dir.path().toStdString() + "/cut.png";
  const QString program = QStringLiteral(BRW_PROGRAM);
  // Exit code 1 means that the input gave no thumbnail, 2 that the arguments were wrong. The bad
  // sizes are tried with the same cut file, so they also show that the size is judged before the
  // file.
  struct {
    QStringList Args;
    int Code;
  } cases[] = {
      {{"-thumbnail", "128", QString::fromStdString(zri), QString::fromStdString(out)}, 1},
      {{"-thumbnail", "128", QString::fromStdString(dir.path().toStdString() + "/none.zri"),
        QString::fromStdString(out)},
       1},
      {{"-thumbnail", "0", QString::fromStdString(zri), QString::fromStdString(out)}, 2},
      {{"-thumbnail", "big", QString::fromStdString(zri), QString::fromStdString(out)}, 2},
      {{"-thumbnail", "128"}, 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RunProgram(program, c.Args).Code, c.Code) << c.Args.join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(fs::exists(out));
    // Clears what a failing case may have written, so that the next case is judged on its own
    // output.
    fs::remove(out);
  }
  // Also straight in this process: a truncated file is no thumbnail.
  EXPECT_EQ(WriteThumbnail(64, zri, out), 1);
  EXPECT_FALSE(fs::exists(out));
}

// Debian's Python with Pillow, on a script and its arguments.
TRun Pillow(const char* Script, const QStringList& Args) {
  // With -c, Python puts "-c" in sys.argv[0], so the first of Args is sys.argv[1] in the script.
  return RunProgram(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), QString::fromUtf8(Script)} + Args);
}

// The thumbnail mode run as the thumbnailer runs it: its exit code.
int Thumbnail(int Size, const std::string& In, const std::string& Out) {
  return RunProgram(QStringLiteral(BRW_PROGRAM), {QStringLiteral("-thumbnail"), QString::number(Size),
                                                  QString::fromStdString(In), QString::fromStdString(Out)})
      .Code;
}

// Little-endian words of a metafile.
void Put(std::string& b, uint32_t v, int bytes) {
  // The lowest byte goes first and anything above the given count is dropped: 0x0300 in 2 bytes
  // appends 00 03.
  for (int i = 0; i < bytes; ++i) b += char((v >> (8 * i)) & 0xFF);
}

// A placeable WMF of 100 x 50 logical units that writes "Texte" in black.
std::string WmfWithText() {
  std::string records;
  // A record's size counts 16-bit words, its own header included: two for the size, one for the
  // function, then the parameters. The window extent has two parameters and so a size of 5.
  auto record = [&](int fn, std::initializer_list<int> words) {
    Put(records, uint32_t(3 + words.size()), 4);
    Put(records, uint32_t(fn), 2);
    for (int w : words) Put(records, uint32_t(w), 2);
  };
  record(0x020C, {50, 100});                                     // window extent
  // WMF parameters run backwards, y before x, as in the extent's 50, 100 above. The text is packed
  // two characters a word, first one in the low byte, and its fifth character is padded with a
  // zero to fill the third word.
  record(0x0521, {5, 'T' | 'e' << 8, 'x' | 't' << 8, 'e', 10, 10});  // TEXTOUT "Texte" at (10, 10)
  record(0, {});
  std::string b;
  Put(b, 0x9AC6CDD7, 4), Put(b, 0, 2);
  Put(b, 0, 2), Put(b, 0, 2), Put(b, 100, 2), Put(b, 50, 2), Put(b, 96, 2);
  Put(b, 0, 4), Put(b, 0, 2);
  // The file size is in words too, and leaves out the placeable header before it: 9 for this
  // header and 5 + 9 + 3 for the records make 26.
  Put(b, 1, 2), Put(b, 9, 2), Put(b, 0x0300, 2), Put(b, uint32_t(9 + records.size() / 2), 4);
  Put(b, 1, 2), Put(b, 0, 4), Put(b, 0, 2);
  return b + records;
}

// An EMF of 100 x 50 reference pixels that writes "Texte" in black.
std::string EmfWithText() {
  std::string b;
  // Here sizes are in bytes: 8 for type and size, then 4 for each value.
  auto record = [&](uint32_t type, std::initializer_list<uint32_t> dwords) {
    Put(b, type, 4);
    Put(b, uint32_t(8 + 4 * dwords.size()), 4);
    for (uint32_t d : dwords) Put(b, d, 4);
  };
  // The bounds are inclusive, so 0 to 99 and 0 to 49 give 100 x 50. The frame agrees: it is in
  // hundredths of a millimetre, and a device of 1000 pixels over 1000 mm makes 10000 x 5000 the
  // same 100 x 50 pixels.
  record(1, {0, 0, 99, 49, 0, 0, 10000, 5000, 0x464D4520, 0x10000, 0, 0, 1, 0, 0, 0, 1000, 1000, 1000, 1000});
  // EXTTEXTOUTW: bounds, mode, scales, reference (10, 10), 5 characters at
  // offset 76, options, rectangle, no spacing array.
  record(84, {0, 0, 0, 0, 1, 0, 0, 10, 10, 5, 76, 0, 0, 0, 0, 0, 0, 'T' | 'e' << 16, 'x' | 't' << 16, 'e'});
  // The closing record ends with its own length again: 8 + 3 * 4 = 20.
  record(14, {0, 0, 20});
  return b;
}

TEST_F(DesktopIntegrationTest, ThumbnailsKeepTransparencyAsAlpha) {
  // Left half opaque red, right half transparent: a GIF whose key colour is
  // pale green and a PNG with an alpha plane, by Pillow. The thumbnail's
  // right half must be transparent, its left half opaque red.
  const std::string gif = dir.path().toStdString() + "/half.gif";
  const std::string png = dir.path().toStdString() + "/half.png";
  const TRun made = Pillow(
      "import sys\nfrom PIL import Image\n"
      "p=Image.new('P',(64,32),1)\np.putpalette([255,0,0, 200,255,200]+[0]*762)\n"
      "p.paste(0,(0,0,32,32))\np.save(sys.argv[1],transparency=1)\n"
      "a=Image.new('RGBA',(64,32),(200,255,200,0))\na.paste((255,0,0,255),(0,0,32,32))\na.save(sys.argv[2])\n",
      {QString::fromStdString(gif), QString::fromStdString(png)});
  ASSERT_EQ(made.Code, 0) << made.Out;
  for (const std::string& in : {gif, png}) {
    const std::string out = in + ".thumb.png";
    ASSERT_EQ(Thumbnail(16, in, out), 0) << in;
    // 64 x 32 fitted into 16 gives 16 x 8, with the halves meeting at x = 8. Columns 2 and 13 lie
    // well away from that edge, where shrinking may mix the two.
    const TRun seen = Pillow(
        "import sys\nfrom PIL import Image\nt=Image.open(sys.argv[1])\n"
        "print(t.size[0],t.size[1],t.mode,*t.convert('RGBA').getpixel((2,4)),*t.convert('RGBA').getpixel((13,4)))",
        {QString::fromStdString(out)});
    ASSERT_EQ(seen.Code, 0) << seen.Out;
    // The transparent pixel must be zero in its colours as well, so none of the pale green key
    // colour is left under the alpha.
    EXPECT_EQ(seen.Out, "16 8 RGBA 255 0 0 255 0 0 0 0\n") << in;
  }
}

TEST_F(DesktopIntegrationTest, SmallLayeredFileIsNotEnlarged) {
  // A 61 x 43 document stores a larger preview; its thumbnail keeps the
  // document's own size, as every other format's does.
  const std::string zri = dir.path().toStdString() + "/small.zri";
  WriteZri(zri, 61, 43);
  const std::string out = dir.path().toStdString() + "/small.png";
  // The 128 asked for is an upper limit, larger than either side of the document.
  ASSERT_EQ(Thumbnail(128, zri, out), 0);
  const TRun seen = Pillow("import sys\nfrom PIL import Image\nprint(*Image.open(sys.argv[1]).size)",
                           {QString::fromStdString(out)});
  EXPECT_EQ(seen.Out, "61 43\n");
}

TEST_F(DesktopIntegrationTest, MetafilesWithTextGiveThumbnails) {
  for (const auto& [name, bytes] : {std::pair{"text.wmf", WmfWithText()}, std::pair{"text.emf", EmfWithText()}}) {
    const std::string in = dir.path().toStdString() + "/" + name;
    std::ofstream(in, std::ios::binary) << bytes;
    const std::string out = in + ".png";
    // Both pages are smaller than 128, so the expected size below is their natural 100 x 50. A
    // blank page would pass on size, hence the look for a pixel darker than 100.
    ASSERT_EQ(Thumbnail(128, in, out), 0) << name;
    // The text shows: dark pixels on the white page.
    const TRun seen = Pillow("import sys\nfrom PIL import Image\nt=Image.open(sys.argv[1]).convert('L')\n"
                             "print(*t.size, min(t.getdata()) < 100)",
                             {QString::fromStdString(out)});
    EXPECT_EQ(seen.Out, "100 50 True\n") << name;
  }
}

TEST_F(DesktopIntegrationTest, CutFilesGiveNoThumbnail) {
  // A JPEG and a GIF cut halfway open with the incomplete-file warning:
  // no thumbnail of the part that was read.
  const std::string jpeg = dir.path().toStdString() + "/cut.jpg";
  const std::string gif = dir.path().toStdString() + "/cut.gif";
  // Noise compresses badly, so nearly all of each file is picture data and half its length ends
  // inside the pixels, after a header that still reads well.
  const TRun made = Pillow(
      "import sys, os\nfrom PIL import Image\n"
      "i=Image.effect_noise((200,150),60).convert('RGB')\ni.save(sys.argv[1],quality=90)\n"
      "i.convert('P').save(sys.argv[2])\n"
      "for f in sys.argv[1:]:\n  os.truncate(f, os.path.getsize(f)//2)\n",
      {QString::fromStdString(jpeg), QString::fromStdString(gif)});
  ASSERT_EQ(made.Code, 0) << made.Out;
  for (const std::string& in : {jpeg, gif}) {
    const std::string out = in + ".png";
    // Exactly 1, not just a failure: a crash or a timeout would give -1.
    EXPECT_EQ(Thumbnail(128, in, out), 1) << in;
    EXPECT_FALSE(fs::exists(out)) << in;
  }
}

// ---------------------------------------------------------------- the menu item

class ShellExtensionItemTest : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  std::string data = dir.path().toStdString() + "/share";
  // Set after data is known and before a test body builds its main window, so that the window
  // registers in the test's folder and not in the user's own.
  TScopedDataHome home{data};
  // The path is static, shared by all main windows of the process. It must be set before a form is
  // built, and TearDown clears it so that later tests do not inherit it.
  void SetUp() override { TMainForm::DesktopIntegrationProgram = BRW_PROGRAM; }
  void TearDown() override { TMainForm::DesktopIntegrationProgram.clear(); }
  QAction* Item(TMainForm& Form) { return Form.findChild<QAction*>(QStringLiteral("MenuExtensionShell")); }
};

TEST_F(ShellExtensionItemTest, FirstStartRegistersAndTheItemUnregisters) {
  TProgramFolder program;
  TMainForm form{{QStringLiteral("-noplugins")}};
  QAction* item = Item(form);
  ASSERT_TRUE(item);
  EXPECT_TRUE(item->isVisible());
  EXPECT_TRUE(item->isChecked());
  // A second object on the same folder sees what the form did through the files alone, without
  // asking the form.
  TDesktopIntegration integration(BRW_PROGRAM, data);
  EXPECT_TRUE(integration.Registered());
  form.UpdateCommands();
  // trigger does nothing on a disabled action, so without this check the failures below would
  // point at the wrong cause.
  ASSERT_TRUE(item->isEnabled());
  item->trigger();
  EXPECT_FALSE(item->isChecked());
  EXPECT_FALSE(integration.Registered());
  item->trigger();
  EXPECT_TRUE(item->isChecked());
  EXPECT_TRUE(integration.Registered());
  EXPECT_TRUE(program.ui.Messages.empty());
}

TEST_F(ShellExtensionItemTest, CheckedAtAnExitAnUnregisteredStateStays) {
  // The settings file is what differs from a first start: with ExtensionShell=1 already stored,
  // the window does not register again, and the item shows the real state instead of the stored
  // one.
  TProgramFolder program("[Params]\nRunMulti=1\nSplashScreen=0\nExtensionShell=1\n");
  TMainForm form{{QStringLiteral("-noplugins")}};
  EXPECT_TRUE(Item(form)->isVisible());
  EXPECT_FALSE(Item(form)->isChecked());
  EXPECT_FALSE(TDesktopIntegration(BRW_PROGRAM, data).Registered());
}

TEST_F(ShellExtensionItemTest, WithoutAWritableFolderTheItemHidesAndAClickSaysSo) {
  TProgramFolder program;
  // Replaces the path from SetUp before the form is built; a relative one makes the integration
  // absent.
  TMainForm::DesktopIntegrationProgram = "relative/brindlewick";
  TMainForm form{{QStringLiteral("-noplugins")}};
  EXPECT_FALSE(Item(form)->isVisible());
  EXPECT_FALSE(Item(form)->isChecked());
  EXPECT_FALSE(form.RegisterShellExtension(true, true));
  // One message in all: the start hid the item silently, and the explicit request alone reported
  // the failure. The assertion also guards back() on an empty list.
  ASSERT_EQ(program.ui.Messages.size(), 1u);
  EXPECT_EQ(program.ui.Messages.back().Msg, "Fichier de données invalide !");
  EXPECT_FALSE(fs::exists(data));
}

}  // namespace
