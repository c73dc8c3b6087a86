// The browser's thumbnails decoded on many threads at once: a folder of
// every kind of file the preview road reads (good, damaged and refused),
// each thumbnail decoded on eight threads, several rounds over, equal to
// the one decoded alone; and previews decoding beside full opens on the
// interface thread, whose hooks, options and size read stay its own.
#include <gtest/gtest.h>

#include <QImage>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "controls/MyMsgDlg.h"
#include "document/model/LayeredDocument.h"
#include "document/selection/selection.h"
#include "formats/BmpOE2.h"
#include "formats/DngFixtures.h"
#include "formats/ExifUtils.h"
#include "formats/RawInt.h"
#include "pixel/Progress.h"
#include "platform/core/Random.h"
#include "platform/core/Stream.h"
#include "platform/graphics/Bitmap.h"
#include "shell/Explore.h"
#include "shell/ExploreScan.h"

namespace fs = std::filesystem;

namespace {

// One file of the folder and what its thumbnail must show; a size of 0 is
// not checked.
struct TFileCase {
  std::string Name;
  bool Loaded;
  int Width = 0, Height = 0;
  int Metadata = 0;  // the EXIF or IPTC mark: 1 shown, 0 not, -1 not checked
  bool Comment = false;
};

void PutI32(std::vector<uint8_t>& B, int32_t V) {
  for (int i = 0; i < 4; ++i) B.push_back(uint8_t(uint32_t(V) >> (8 * i)));
}

void PutBE32(std::vector<uint8_t>& B, uint32_t V) {
  for (int i = 3; i >= 0; --i) B.push_back(uint8_t(V >> (8 * i)));
}

uint32_t Crc32(const uint8_t* P, size_t N) {
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < N; ++i) {
    c ^= P[i];
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return ~c;
}

bool HaveLibRaw() {
  const bool ok = LoadRawLibrary();
  UnloadRawLibrary();
  return ok;
}

// The folder, made once for the suite: the project's own writers and Qt
// for what is always there, Pillow and exiftool for the rest when present.
class TDecodeFolder {
 public:
  TDecodeFolder() {
    dir_ = fs::temp_directory_path() / ("brw-explore-decode-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);

    QImage alpha(320, 200, QImage::Format_ARGB32);
    alpha.fill(QColor(30, 120, 200, 128));
    for (int x = 0; x < 320; ++x) alpha.setPixelColor(x, x * 200 / 320, QColor(255, 0, 0, 255));
    Save(alpha, {"alpha.png", true, 320, 200});
    QImage note(120, 90, QImage::Format_RGB32);
    note.fill(QColor(250, 240, 10));
    note.setText(QStringLiteral("Comment"), QStringLiteral("une note"));
    Save(note, {"note.png", true, 120, 90, false, true});
    QImage bmp(64, 48, QImage::Format_RGB888);
    bmp.fill(QColor(0, 160, 0));
    for (int y = 0; y < 48; ++y) bmp.setPixelColor(y, y, Qt::white);
    Save(bmp, {"green.bmp", true, 64, 48});
    QImage big(2400, 1600, QImage::Format_RGB888);
    for (int y = 0; y < big.height(); ++y)
      for (int x = 0; x < big.width(); x += 8) big.setPixelColor(x, y, QColor(x % 256, y % 256, (x + y) % 256));
    Save(big, {"photo.jpg", true, 2400, 1600});

    {
      TBitmap image(400, 300, TPixelFormat::pf24bit);
      image.Canvas().Brush.Color = 0x3060C0;
      image.Canvas().FillRect(TRect{0, 0, 400, 300});
      image.Canvas().Brush.Color = 0x00FFFF;
      image.Canvas().FillRect(TRect{50, 40, 200, 120});
      TLayeredDocument doc;
      doc.NewFromBitmap(&image, nullptr, "Fond");
      doc.SaveToFile(Path("layers.zri"));
      Add({"layers.zri", true, 400, 300});
    }
    {
      const char sig[] = "Brindlewick Path";
      std::vector<uint8_t> b(sig, sig + 16);
      b.insert(b.end(), 32, 0);
      PutI32(b, 0);
      PutI32(b, 1);
      PutI32(b, 3);
      for (int v : {0, 0, 599, 0, 300, 399}) PutI32(b, v);
      TMemoryStream(b).SaveToFile(Path("trace.zrv"));
      Add({"trace.zrv", true});
    }
    for (const auto& [name, shape] : {std::pair{"ellipse.zrs", ssEllipse}, std::pair{"rounded.zrs", ssRoundRect}}) {
      TShapeManager manager;
      TMemoryStream s;
      manager.SaveToStream(s, shape, TRect{0, 0, 500, 100});
      s.SaveToFile(Path(name));
      Add({name, true, 500, 100});
    }
    // Damaged and hostile files: skipped, never a message box.
    Write("junk.zrs", "Brindlewick Selection\r\nnothing that reads");
    Add({"junk.zrs", false});
    Write("broken.png", "\x89PNG\r\n\x1a\n not really");
    Add({"broken.png", false});
    {
      // A sound header that declares 100000 x 100000 pixels in a few bytes.
      std::vector<uint8_t> b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13};
      const size_t chunk = b.size();
      for (uint8_t c : {'I', 'H', 'D', 'R'}) b.push_back(c);
      PutBE32(b, 100000);
      PutBE32(b, 100000);
      for (uint8_t c : {8, 2, 0, 0, 0}) b.push_back(c);
      PutBE32(b, Crc32(b.data() + chunk, b.size() - chunk));
      TMemoryStream(b).SaveToFile(Path("huge.png"));
      Add({"huge.png", false});
    }
    {
      // A cut JPEG opens with what could be decoded.
      std::ifstream in(Path("photo.jpg"), std::ios::binary);
      std::string bytes((std::istreambuf_iterator<char>(in)), {});
      Write("cut.jpg", bytes.substr(0, bytes.size() / 3));
      Add({"cut.jpg", true, 2400, 1600});
    }

    if (HaveLibRaw()) {
      dngtest::TDng preview;
      preview.Preview = preview.JpegPreview = true;
      dngtest::WriteDng(Path("preview.dng"), preview);
      // The camera data of a RAW file comes through the main window's
      // provider, which this test does not install.
      Add({"preview.dng", true, 64, 48, -1});
      // No preview of its own: decoded in full even for a thumbnail.
      dngtest::WriteDng(Path("bare.dng"), dngtest::TDng{});
      Add({"bare.dng", true, 64, 48, -1});
    }

    const std::string pillow =
        "/usr/bin/python3 -c \"from PIL import Image\n"
        "d = '" + dir_.string() + "/'\n"
        "im = Image.new('RGB', (240, 160), (200, 100, 50))\n"
        "for x in range(240): im.putpixel((x, x * 160 // 240), (0, 0, 255))\n"
        "e = Image.Exif(); e[0x010F] = 'Brindle'; e[0x0110] = 'Test Cam'\n"
        "im.save(d + 'camera.jpg', exif=e.tobytes())\n"
        "im.save(d + 'pic.tif'); im.convert('L').save(d + 'grey.tif', compression='tiff_lzw')\n"
        "im.save(d + 'pic.tga'); im.save(d + 'pic.pcx'); im.save(d + 'pic.ppm'); im.save(d + 'pic.sgi')\n"
        "im.convert('L').save(d + 'pic.pgm'); im.resize((32, 32)).save(d + 'pic.ico', sizes=[(32, 32)])\n"
        "a = Image.new('P', (30, 20), 1); b = Image.new('P', (30, 20), 2)\n"
        "a.putpalette([0, 0, 0, 255, 0, 0, 0, 255, 0] * 80); b.putpalette([0, 0, 0, 255, 0, 0, 0, 255, 0] * 80)\n"
        "a.save(d + 'anim.gif', save_all=True, append_images=[b], duration=100)\n"
        "a.save(d + 'clear.gif', transparency=1)\n"
        "\" 2>/dev/null";
    if (std::system(pillow.c_str()) == 0) {
      // A TIFF's own tags count as camera data.
      for (const char* name : {"pic.tif", "grey.tif"}) Add({name, true, 240, 160, 1});
      for (const char* name : {"pic.tga", "pic.pcx", "pic.ppm", "pic.sgi", "pic.pgm"}) Add({name, true, 240, 160});
      Add({"camera.jpg", true, 240, 160, 1});
      Add({"pic.ico", true, 32, 32});
      Add({"anim.gif", true, 30, 20});
      Add({"clear.gif", true, 30, 20});
      const std::string iptc = "cp '" + Path("camera.jpg") + "' '" + Path("iptc.jpg") +
                               "' && exiftool -q -overwrite_original -IPTC:Keywords=brindle '" + Path("iptc.jpg") +
                               "' >/dev/null 2>&1";
      if (std::system(iptc.c_str()) == 0) Add({"iptc.jpg", true, 240, 160, 1});
    } else {
      std::cout << "[ NOTE ] Pillow is missing: the TIFF, Targa, PCX, portable map, SGI, icon and GIF files are left out\n";
    }
  }
  ~TDecodeFolder() { fs::remove_all(dir_); }
  TDecodeFolder(const TDecodeFolder&) = delete;
  TDecodeFolder& operator=(const TDecodeFolder&) = delete;

  std::string Path(const std::string& Name) const { return (dir_ / Name).string(); }
  const std::vector<TFileCase>& Cases() const { return cases_; }

 private:
  void Add(TFileCase C) { cases_.push_back(std::move(C)); }
  void Save(const QImage& Image, TFileCase C) {
    ASSERT_TRUE(Image.save(QString::fromStdString(Path(C.Name)))) << C.Name;
    Add(std::move(C));
  }
  void Write(const std::string& Name, const std::string& Bytes) {
    std::ofstream(Path(Name), std::ios::binary) << Bytes;
  }

  fs::path dir_;
  std::vector<TFileCase> cases_;
};

const QRgb kBack = qRgb(236, 233, 216);

// What differs between two thumbnails of one file; empty when equal. The
// drop shadow's grain is drawn afresh each time (its generator reseeded
// from the clock), so its pixels may differ by the grain's span, 6 per
// channel, and no more; the picture, frame and marks must be equal.
std::string Difference(const TThumbnailResult& A, const TThumbnailResult& B) {
  if (A.Loaded != B.Loaded) return "loaded";
  if (A.Width != B.Width || A.Height != B.Height)
    return "size " + std::to_string(B.Width) + "x" + std::to_string(B.Height);
  if (A.HasMetadata != B.HasMetadata || A.HasComment != B.HasComment) return "marks";
  if (A.Thumbnail.size() != B.Thumbnail.size()) return "thumbnail size";
  for (int y = 0; y < A.Thumbnail.height(); ++y)
    for (int x = 0; x < A.Thumbnail.width(); ++x) {
      const QRgb a = A.Thumbnail.pixel(x, y), b = B.Thumbnail.pixel(x, y);
      if (std::abs(qRed(a) - qRed(b)) > 6 || std::abs(qGreen(a) - qGreen(b)) > 6 || std::abs(qBlue(a) - qBlue(b)) > 6)
        return "pixel " + std::to_string(x) + "," + std::to_string(y);
    }
  return {};
}

// The picture's colours, whatever its pixel format.
std::vector<uint8_t> Pixels(const TBitmap& B) {
  TBitmap c(B);
  if (c.PixelFormat() != TPixelFormat::pf32bit) c.SetPixelFormat(TPixelFormat::pf24bit);
  std::vector<uint8_t> out;
  const size_t row = size_t(c.Width()) * (c.PixelFormat() == TPixelFormat::pf32bit ? 4 : 3);
  for (int y = 0; y < c.Height(); ++y) out.insert(out.end(), c.ScanLine(y), c.ScanLine(y) + row);
  return out;
}

// Everything of the interface thread's that previews must leave alone,
// installed as the main window installs it around an open: the file and
// metadata hooks, the message boxes and the progress display, each noting
// the names it saw and any call made from another thread; and the
// program's random sequence, which only the interface thread moves.
class TInterfaceWatch {
 public:
  TInterfaceWatch() {
    const std::thread::id ui = std::this_thread::get_id();
    FileHook = [this, ui](TPersistent*, const std::string& Name, int, bool&) { Note(ui, "file hook", Name); };
    MetadataHook = [this, ui](const fs::path& Name, TimgData&, bool, bool, bool) {
      Note(ui, "metadata hook", Name.string());
    };
    previousRunner_ = SetMessageBoxRunner([this, ui](TMsgDlgForm&) {
      Note(ui, "message box", "");
      return 1;
    });
    ResetFilterProgress();
    SetFilterProgressCallback([this, ui](uint8_t, int, int) { Note(ui, "progress", ""); });
    SetRandSeed(kSeed);
  }
  ~TInterfaceWatch() {
    FileHook = nullptr;
    MetadataHook = nullptr;
    SetMessageBoxRunner(previousRunner_);
    ResetFilterProgress();
  }
  TInterfaceWatch(const TInterfaceWatch&) = delete;
  TInterfaceWatch& operator=(const TInterfaceWatch&) = delete;

  std::vector<std::string> Faults() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> faults = faults_;
    if (RandSeed() != kSeed) faults.push_back("the program's random sequence moved");
    return faults;
  }
  std::set<std::string> HookNames() {
    std::lock_guard<std::mutex> lock(mutex_);
    return hookNames_;
  }

 private:
  void Note(std::thread::id Ui, const char* What, const std::string& Name) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (std::this_thread::get_id() != Ui)
      faults_.push_back(std::string(What) + " called from a worker (" + fs::path(Name).filename().string() + ")");
    else if (std::string(What) == "message box")
      faults_.push_back("a message box on the interface thread");
    if (!Name.empty()) hookNames_.insert(fs::path(Name).filename().string());
  }

  static constexpr uint32_t kSeed = 56;
  std::mutex mutex_;
  std::vector<std::string> faults_;
  std::set<std::string> hookNames_;
  TMessageBoxRunner previousRunner_;
};

class ExploreDecodeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new TDecodeFolder;
    alone_ = new std::vector<TThumbnailResult>;
    for (const TFileCase& c : folder_->Cases()) alone_->push_back(DecodeThumbnail(folder_->Path(c.Name), kBack));
  }
  static void TearDownTestSuite() {
    delete alone_;
    delete folder_;
    alone_ = nullptr;
    folder_ = nullptr;
  }

  // Threads decoding the whole folder, each from its own starting file,
  // Rounds times or until Stop; answers "file: what differs" for every
  // thumbnail unlike the one decoded alone.
  static std::vector<std::string> DecodeOnThreads(int Threads, int Rounds, const std::atomic<bool>* Stop = nullptr) {
    const std::vector<TFileCase>& cases = folder_->Cases();
    std::mutex m;
    std::vector<std::string> faults;
    std::vector<std::thread> pool;
    for (int t = 0; t < Threads; ++t)
      pool.emplace_back([&, t] {
        for (int round = 0; Stop ? !*Stop : round < Rounds; ++round)
          for (size_t k = 0; k < cases.size(); ++k) {
            const size_t i = (k + size_t(t) * 5 + size_t(round)) % cases.size();
            const std::string diff =
                Difference((*alone_)[i], DecodeThumbnail(folder_->Path(cases[i].Name), kBack));
            if (!diff.empty()) {
              std::lock_guard<std::mutex> lock(m);
              faults.push_back(cases[i].Name + ": " + diff);
            }
          }
      });
    for (std::thread& th : pool) th.join();
    return faults;
  }

  static TDecodeFolder* folder_;
  static std::vector<TThumbnailResult>* alone_;
};

TDecodeFolder* ExploreDecodeTest::folder_ = nullptr;
std::vector<TThumbnailResult>* ExploreDecodeTest::alone_ = nullptr;

TEST_F(ExploreDecodeTest, EightThreadsAtOnceGiveTheThumbnailsDecodedAlone) {
  const std::vector<TFileCase>& cases = folder_->Cases();
  // The thumbnails decoded alone are those of the files themselves.
  for (size_t i = 0; i < cases.size(); ++i) {
    const TFileCase& c = cases[i];
    const TThumbnailResult& r = (*alone_)[i];
    SCOPED_TRACE(c.Name);
    ASSERT_EQ(r.Loaded, c.Loaded);
    if (!c.Loaded) continue;
    EXPECT_EQ(r.Thumbnail.size(), QSize(64, 64));
    if (c.Width) EXPECT_EQ(r.Width, c.Width);
    if (c.Height) EXPECT_EQ(r.Height, c.Height);
    if (c.Metadata >= 0) EXPECT_EQ(r.HasMetadata, c.Metadata == 1);
    EXPECT_EQ(r.HasComment, c.Comment);
    // Something of the picture is drawn: not one colour all over.
    std::set<QRgb> colours;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) colours.insert(r.Thumbnail.pixel(x, y));
    EXPECT_GT(colours.size(), 2u);
  }

  TInterfaceWatch watch;
  const std::vector<std::string> faults = DecodeOnThreads(8, 3);
  EXPECT_TRUE(faults.empty()) << faults.size() << " thumbnails differ, the first: " << faults.front();
  for (const std::string& f : watch.Faults()) ADD_FAILURE() << f;
  EXPECT_TRUE(watch.HookNames().empty()) << "a preview called the interface thread's hooks";
}

// The interface thread opens whole pictures, as the main window does (its
// hooks installed, the layered reader's option off), while four threads
// decode thumbnails: each open reads the whole picture and its own size,
// and each thumbnail is still the one decoded alone.
TEST_F(ExploreDecodeTest, PreviewsBesideFullOpensOnTheInterfaceThread) {
  struct TOpen {
    const char* Name;
    int Width, Height;
  };
  std::vector<TOpen> opens = {{"photo.jpg", 2400, 1600}, {"alpha.png", 320, 200}, {"green.bmp", 64, 48},
                              {"cut.jpg", 2400, 1600}};
  const auto present = [&](const char* name) { return fs::exists(folder_->Path(name)); };
  if (present("pic.tif")) opens.push_back({"pic.tif", 240, 160});
  if (present("anim.gif")) opens.push_back({"anim.gif", 30, 20});
  if (present("bare.dng")) opens.push_back({"bare.dng", 64, 48});

  // Each picture opened alone first.
  std::vector<std::vector<uint8_t>> whole;
  for (const TOpen& o : opens) {
    TBitmap b;
    std::string name = folder_->Path(o.Name);
    ASSERT_EQ(OpenImageFile(name, b, ""), 1) << o.Name;
    whole.push_back(Pixels(b));
  }

  std::atomic<bool> stop{false};
  std::vector<std::string> previewFaults;
  std::vector<std::string> openFaults;
  std::set<std::string> opened;
  {
    TInterfaceWatch watch;
    std::thread previews([&] { previewFaults = DecodeOnThreads(4, 0, &stop); });
    for (int round = 0; round < 3; ++round)
      for (size_t i = 0; i < opens.size(); ++i) {
        const TOpen& o = opens[i];
        OptionsOE.ReadLayer = false;
        TBitmap b;
        std::string name = folder_->Path(o.Name);
        const int result = OpenImageFile(name, b, "");
        const int w = OptionsOE.LoadedWidth, h = OptionsOE.LoadedHeight;
        OptionsOE.ReadLayer = true;
        std::string comment;
        FileMetadataAndComment(name, comment);
        opened.insert(o.Name);
        if (result != 1 || w != o.Width || h != o.Height || Pixels(b) != whole[i])
          openFaults.push_back(std::string(o.Name) + ": result " + std::to_string(result) + ", size " +
                               std::to_string(w) + "x" + std::to_string(h));
      }
    stop = true;
    previews.join();
    for (const std::string& f : watch.Faults()) ADD_FAILURE() << f;
    for (const std::string& n : watch.HookNames())
      EXPECT_TRUE(opened.count(n)) << n << ": a preview reached the interface thread's hooks";
  }
  for (const std::string& f : openFaults) ADD_FAILURE() << f;
  EXPECT_TRUE(previewFaults.empty()) << previewFaults.size() << " thumbnails differ, the first: "
                                     << previewFaults.front();
}

}  // namespace
