/*
 * Registers the program with the desktop through three generated text files, and also produces the
 * thumbnails that one of those files asks for. Register builds the texts from the program path and
 * one table of file types, writes them under the data folder and then refreshes the MIME database;
 * Unregister removes the same three paths. Present is the gate Register passes first, while
 * NamesAnotherProgram reads the written files back and compares their Exec line with the one that
 * would be written now. The command-line road is separate and needs no registration object:
 * RunThumbnailCommand checks the arguments, WriteThumbnail decodes and fits the picture, and
 * ResizedThumbnail scales it with its transparency.
 */
#include "shell/DesktopIntegration.h"

#include <QCoreApplication>
#include <QProcess>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <system_error>

#include "formats/BmpOE2.h"
#include "pixel/Bitmap32.h"
#include "pixel/StretchEx.h"
#include "platform/core/Folders.h"
#include "platform/core/FoncUtils.h"
#include "platform/core/Stream.h"
#include "platform/core/Texts.h"
#include "platform/graphics/Bitmap.h"

namespace fs = std::filesystem;

// The same constants go into the MIME package and into the MimeType lines of the two entries. A
// type spelt differently in one of them would no longer be tied to its file pattern.
const char* const ZriMimeType = "application/x-brindlewick-image";
const char* const ZrsMimeType = "application/x-brindlewick-selection";
const char* const ZrvMimeType = "application/x-brindlewick-path";

namespace {

// Comment points at the text instead of copying it, so MimePackageText writes what the text holds
// at the moment of the call.
struct TOwnType {
  const char* Type;
  const char* Glob;
  const char* Signature;
  const std::string* Comment;
};

const TOwnType& OwnType(int I) {
  static const TOwnType types[3] = {{ZriMimeType, "*.zri", "Brindlewick Image", &FormatNameLayered},
                                    {ZrsMimeType, "*.zrs", "Brindlewick Selection", &FormatNameSelection},
                                    {ZrvMimeType, "*.zrv", "Brindlewick Path", &FormatNamePath}};
  return types[I];
}

// One pass over the bytes, so the "&" of an entity just written is not escaped again: "A & B"
// gives "A &amp; B". UTF-8 bytes pass through unchanged.
std::string XmlEscaped(const std::string& Text) {
  std::string out;
  for (char c : Text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// The unsigned type matters: as signed values the bytes of an accented UTF-8 letter would be
// negative, hence below 0x20, and a valid path would be refused. A line break in the path would
// otherwise start a new line in the entry files.
bool HasControlCharacter(const std::string& Text) {
  for (unsigned char c : Text)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

bool WriteTextSafely(const fs::path& File, const std::string& Text) {
  std::error_code ec;
  // A failure here is not tested, because the save that follows then fails too and gives false.
  fs::create_directories(File.parent_path(), ec);
  try {
    SaveFileSafely(File, [&](TStream& s) { s.WriteBuffer(Text.data(), static_cast<int64_t>(Text.size())); });
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::string ReadSmallText(const fs::path& File) {
  std::ifstream in(File, std::ios::binary);
  std::string text;
  char buffer[4096];
  // Reads blocks of 4096 bytes and stops once 65536 are held. The last, short read puts the stream
  // in a failed state, but gcount still tells how many bytes it brought. A file that cannot be
  // opened gives an empty text.
  while (in && text.size() < 65536) {
    in.read(buffer, sizeof buffer);
    text.append(buffer, static_cast<size_t>(in.gcount()));
  }
  return text;
}

// The value of Key= in Text (first occurrence at a line start), or nullopt.
bool EntryValue(const std::string& Text, const std::string& Key, std::string& Value) {
  std::istringstream in(Text);
  std::string line;
  // The key must open the line, so looking for "Exec" passes over the "TryExec=" line that stands
  // before it in the thumbnailer entry. Value keeps its old content when no line matches.
  while (std::getline(in, line))
    if (line.rfind(Key + "=", 0) == 0) {
      Value = line.substr(Key.size() + 1);
      return true;
    }
  return false;
}

// Blocks the caller for up to 10 seconds while the program starts and up to 60 while it runs. Its
// standard output is dropped and its errors go to this process's own error channel.
bool DefaultRun(const QString& Program, const QStringList& Arguments) {
  QProcess p;
  p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  p.setStandardOutputFile(QProcess::nullDevice());
  p.start(Program, Arguments);
  if (!p.waitForStarted(10000)) return false;
  if (!p.waitForFinished(60000)) {
    p.kill();
    p.waitForFinished(1000);
    return false;
  }
  return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

}  // namespace

// Works in two passes, and their order matters because the second doubles the backslashes of the
// first. The argument /opt/a$b becomes "/opt/a\$b" and then "/opt/a\\$b"; a single backslash in
// the path ends as four.
std::string DesktopExecArgument(const std::string& Argument) {
  // Inside double quotes, the characters the entry rules reserve for the
  // quoting itself take a backslash.
  std::string quoted = "\"";
  for (char c : Argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    // A lone "%" would be read as the start of a field code such as %F.
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  // Then the escape of every string value of a desktop entry.
  std::string value;
  for (char c : quoted) {
    if (c == '\\') value += '\\';
    value += c;
  }
  return value;
}

TDesktopIntegration::TDesktopIntegration(std::string ProgramPath, fs::path DataFolder)
    : RunCommand(DefaultRun), program_(std::move(ProgramPath)), data_(std::move(DataFolder)) {}

// Needs the application object to exist already, since Qt derives the path from it.
TDesktopIntegration TDesktopIntegration::ForThisProgram() {
  return TDesktopIntegration(QCoreApplication::applicationFilePath().toStdString(), UserDataFolder());
}

fs::path TDesktopIntegration::MimePackageFile() const { return data_ / "mime" / "packages" / "brindlewick.xml"; }
fs::path TDesktopIntegration::DesktopFile() const { return data_ / "applications" / "brindlewick.desktop"; }
fs::path TDesktopIntegration::ThumbnailerFile() const { return data_ / "thumbnailers" / "brindlewick.thumbnailer"; }

bool TDesktopIntegration::Present() const {
  if (program_.empty() || !fs::path(program_).is_absolute() || HasControlCharacter(program_)) return false;
  if (data_.empty() || !data_.is_absolute()) return false;
  // The data folder, or the nearest folder above it that exists, must be
  // writable by the user.
  fs::path p = data_;
  std::error_code ec;
  // Climbs to the first folder that exists: for /home/u/.local/share where just /home/u is there,
  // p stops at /home/u. The root is its own parent, which is what ends the climb if nothing is
  // found.
  while (!p.empty() && !fs::exists(p, ec)) {
    if (p == p.parent_path()) return false;
    p = p.parent_path();
  }
  // Creating an entry in a folder takes both the write and the search permission.
  return !p.empty() && fs::is_directory(p, ec) && access(p.c_str(), W_OK | X_OK) == 0;
}

// Looks at existence alone; what the files say is the concern of NamesAnotherProgram.
bool TDesktopIntegration::Registered() const {
  std::error_code ec;
  return fs::is_regular_file(MimePackageFile(), ec) && fs::is_regular_file(DesktopFile(), ec) &&
         fs::is_regular_file(ThumbnailerFile(), ec);
}

bool TDesktopIntegration::NamesAnotherProgram() const {
  const std::string expected = DesktopExecArgument(program_);
  for (const fs::path& f : {DesktopFile(), ThumbnailerFile()}) {
    std::error_code ec;
    // A missing file is no mismatch, so the answer is false when nothing is registered. A file
    // that is there but has no Exec line does count as one.
    if (!fs::is_regular_file(f, ec)) continue;
    std::string exec;
    if (!EntryValue(ReadSmallText(f), "Exec", exec)) return true;
    // Compares the quoted and escaped form, as written by DesktopExecArgument, with the blank that
    // both entry texts put after the program.
    if (exec.rfind(expected + " ", 0) != 0) return true;
  }
  return false;
}

std::string TDesktopIntegration::MimePackageText() const {
  std::string t = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                  "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
  for (int i = 0; i < 3; ++i) {
    const TOwnType& o = OwnType(i);
    t += std::string("  <mime-type type=\"") + o.Type + "\">\n";
    t += "    <comment>" + XmlEscaped(*o.Comment) + "</comment>\n";
    t += "    <generic-icon name=\"image-x-generic\"/>\n";
    t += std::string("    <magic priority=\"80\">\n      <match type=\"string\" offset=\"0\" value=\"") + o.Signature +
         "\"/>\n    </magic>\n";
    t += std::string("    <glob pattern=\"") + o.Glob + "\"/>\n";
    t += "  </mime-type>\n";
  }
  t += "</mime-info>\n";
  return t;
}

std::string TDesktopIntegration::DesktopEntryText() const {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Brindlewick\n"
         "GenericName=Image Editor\n"
         "GenericName[fr]=Éditeur d'images\n"
         "Exec=" +
         DesktopExecArgument(program_) +
         " %F\n"
         "Terminal=false\n"
         "Categories=Graphics;2DGraphics;RasterGraphics;\n"
         "MimeType=" +
         ZriMimeType + ";" + ZrsMimeType + ";" + ZrvMimeType + ";\n";
}

// The order %s %i %o is the SIZE INPUT OUTPUT order that RunThumbnailCommand expects; change both
// together. TryExec takes the bare path, without the quoting of an Exec argument.
std::string TDesktopIntegration::ThumbnailerText() const {
  return "[Thumbnailer Entry]\n"
         "TryExec=" +
         program_ +
         "\n"
         "Exec=" +
         DesktopExecArgument(program_) +
         " -thumbnail %s %i %o\n"
         "MimeType=" +
         ZriMimeType + ";\n";
}

// The command's result is ignored: Register still succeeds when the tool is absent or fails. The
// folder passed is the one that holds "packages", not "packages" itself.
void TDesktopIntegration::UpdateMimeDatabase() const {
  if (RunCommand) RunCommand(QStringLiteral("update-mime-database"), {QString::fromStdString((data_ / "mime").string())});
}

bool TDesktopIntegration::Register() {
  if (!Present()) return false;
  const bool ok = WriteTextSafely(MimePackageFile(), MimePackageText()) &&
                  WriteTextSafely(DesktopFile(), DesktopEntryText()) &&
                  WriteTextSafely(ThumbnailerFile(), ThumbnailerText());
  if (!ok) {
    // Nothing half registered stays behind.
    std::error_code ec;
    // This also removes files that an earlier registration had left.
    for (const fs::path& f : {MimePackageFile(), DesktopFile(), ThumbnailerFile()}) fs::remove(f, ec);
    return false;
  }
  UpdateMimeDatabase();
  return true;
}

bool TDesktopIntegration::Unregister() {
  bool ok = true;
  for (const fs::path& f : {MimePackageFile(), DesktopFile(), ThumbnailerFile()}) {
    std::error_code ec;
    fs::remove(f, ec);
    // Success means that the file is gone, so one that was never there counts as removed. The
    // database is refreshed even when a file stays.
    if (fs::exists(f, ec)) ok = false;
  }
  UpdateMimeDatabase();
  return ok;
}

// ---- the thumbnail mode ------------------------------------------------------

namespace {

// Picture resized to W x H with its transparency as alpha: a 32-bit result
// when it has a key colour or an alpha plane, else 24 bits. The colours
// are resized weighted by their alpha, so that the hidden colour under a
// transparent pixel never bleeds into the edge of what shows.
TBitmap ResizedThumbnail(const TBitmap& Picture, int W, int H) {
  TBitmap colour, mask;
  if (SplitBitmapTransparency(Picture, colour, mask) == 0) {
    TBitmap thumb;
    if (W != colour.Width() || H != colour.Height()) ResizeBitmap(W, H, 3, colour, thumb);
    else thumb = std::move(colour);
    return thumb;
  }
  const int w = colour.Width();
  // In the mask 0 is opaque and 255 transparent. Each colour byte is multiplied by its opacity,
  // with rounding: colour 200 under mask 155 has opacity 100 and becomes (200 * 100 + 127) / 255 =
  // 78.
  for (int y = 0; y < colour.Height(); ++y) {
    uint8_t* c = colour.ScanLine(y);
    const uint8_t* m = mask.ScanLine(y);
    for (int x = 0; x < 3 * w; ++x) c[x] = uint8_t((c[x] * (255 - m[x]) + 127) / 255);
  }
  TBitmap smallColour, smallMask;
  if (W != colour.Width() || H != colour.Height()) {
    // Colour and mask go through the same resize with the same setting, so that they still match
    // pixel for pixel when the weighting is undone.
    ResizeBitmap(W, H, 3, colour, smallColour);
    ResizeBitmap(W, H, 3, mask, smallMask);
  } else {
    smallColour = std::move(colour);
    smallMask = std::move(mask);
  }
  for (int y = 0; y < H; ++y) {
    uint8_t* c = smallColour.ScanLine(y);
    const uint8_t* m = smallMask.ScanLine(y);
    for (int x = 0; x < 3 * W; ++x) {
      // x - x % 3 is the first byte of the pixel, so its three channels share one opacity: bytes
      // 6, 7 and 8 read mask byte 6. Undoing the example above gives (78 * 255 + 50) / 100 = 199.
      // The limit of 255 catches rounding, and opacity 0 must not reach the division.
      const int alpha = 255 - m[x - x % 3];
      c[x] = alpha == 0 ? 0 : uint8_t(std::min(255, (c[x] * 255 + alpha / 2) / alpha));
    }
  }
  TBitmap thumb;
  MergeColorAndMaskToBitmap32(smallColour, smallMask, thumb);
  return thumb;
}

}  // namespace

int WriteThumbnail(int Size, const std::string& Input, const std::string& Output) {
  if (Size < 1 || Size > 4096 || Input.empty() || Output.empty()) return 2;
  std::error_code ec;
  if (!fs::is_regular_file(Input, ec)) return 1;
  TBitmap picture;
  std::string name = Input;
  OptionsOE.Silent = true;
  if (OpenImagePreview(name, picture) != 1 || picture.Empty()) return 1;
  // A cut or damaged file gives no thumbnail, not the part that could be read.
  if (!LoadWarning().empty()) return 1;
  // Never larger than the picture itself: a preview stored larger than its
  // picture (a small .zri) is reduced to the picture's own size.
  const bool ownSize = OptionsOE.LoadedWidth > 0 && OptionsOE.LoadedHeight > 0;
  // The size recorded by the loader is preferred to that of the decoded bitmap, because a preview
  // can differ from its picture.
  int w = ownSize ? int(OptionsOE.LoadedWidth) : picture.Width();
  int h = ownSize ? int(OptionsOE.LoadedHeight) : picture.Height();
  if (w > Size || h > Size) FitSizeInBox(w, h, Size, Size);
  // A second fit, against the decoded bitmap: when the preview is smaller than both the picture
  // and Size, it is not blown up.
  if (w > picture.Width() || h > picture.Height()) FitSizeInBox(w, h, picture.Width(), picture.Height());
  TBitmap thumb;
  try {
    thumb = ResizedThumbnail(picture, w, h);
  } catch (const std::exception&) {
    return 1;
  }
  if (thumb.Empty() || thumb.Width() > Size || thumb.Height() > Size) return 1;
  // The writer follows the extension: a name without ".png" is written
  // beside it and renamed.
  const bool png = fs::path(Output).extension() == ".png" || fs::path(Output).extension() == ".PNG";
  std::string target = png ? Output : Output + ".thumbnail.png";
  OptionsOE.Silent = true;
  if (SaveImageFile(target, thumb, std::string()) != 1) {
    // With a ".png" name the target is Output itself and is left alone; just the temporary name is
    // cleaned up here.
    if (!png) fs::remove(target, ec);
    return 1;
  }
  if (!png) {
    fs::rename(target, Output, ec);
    if (ec) {
      fs::remove(target, ec);
      return 1;
    }
  }
  return 0;
}

int RunThumbnailCommand(const QStringList& Arguments) {
  if (Arguments.isEmpty() || Arguments.first() != QStringLiteral("-thumbnail")) return -1;
  if (Arguments.size() != 4) return 2;
  bool ok = false;
  // toInt refuses trailing text such as "128x", which then counts as a wrong argument, not as 128.
  const int size = Arguments[1].toInt(&ok);
  if (!ok) return 2;
  try {
    return WriteThumbnail(size, Arguments[2].toStdString(), Arguments[3].toStdString());
  } catch (...) {
    return 1;
  }
}
