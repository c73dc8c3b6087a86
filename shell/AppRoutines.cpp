/*
 * Helpers for the image commands: display texts and sizes, file name comparison, stepping through
 * a folder's images, and copying, moving, renaming or trashing a file. FileAction is the top of
 * the file part: it makes the name absolute, asks the user through TFileActionHost, calls
 * CopyImageFile or MoveImageFile, and tells the host about the result. Copy and move refuse an
 * existing target, so a command does not overwrite another file. NeighbourImageFile lists the
 * folder again at each call and looks the current file up by its resolved path. The routines keep
 * no state between calls, and an empty string is their answer for "nothing done" or "no such
 * file".
 */
#include "shell/AppRoutines.h"

#include <QComboBox>
#include <QDateTime>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLocale>
#include <QString>
#include <QStyle>
#include <QWidget>
#include <QApplication>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <system_error>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include "controls/FoncUtils.h"
#include "document/model/LayeredDocument.h"
#include "formats/registry.h"
#include "pixel/ColorCount.h"
#include "platform/core/TextFormat.h"
#include "platform/core/Texts.h"
#include "plugins/Plugins.h"

namespace fs = std::filesystem;

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }


// ASCII letters only; other UTF-8 bytes stay as they are, which is enough for comparing file
// extensions.
std::string LowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

// Uses the user's locale, so 25.4 reads "25,40" in French and "25.40" in English. The result is
// for display, not for parsing.
std::string FormatFixed2(double Value) { return S(QLocale().toString(Value, 'f', 2)); }

}  // namespace

// ---- Texts -----------------------------------------------------------------

std::string ImageWord(int64_t Count) { return Count <= 1 ? "image" : "images"; }
// Zero takes the singular, as in French: 0 and 1 give the singular word, 2 the plural.
std::string PixelWord(int64_t Count) { return Count <= 1 ? GetTrLblPixel : GetTrLblPixels; }

void SplitPipeTitle(const std::string& Text, std::string& Caption, std::string& ShortName) {
  // The plug-in titles' rule: the plug-in manager owns it.
  SplitPluginTitle(Text, Caption, ShortName);
}

std::string FormatImageMemory(int Width, int Height) {
  // Three bytes per pixel. The factors are widened before multiplying: 40000 x 30000 x 3 is
  // 3,600,000,000, more than a 32-bit int holds.
  return FormatByteSize(int64_t(Width) * int64_t(Height) * 3, false);
}

// ---- Colour adjustments ----------------------------------------------------

// ---- Controls --------------------------------------------------------------

int EditBoxHeight(const QWidget* Reference) {
  const QFontMetrics metrics = Reference ? Reference->fontMetrics() : QFontMetrics(QApplication::font());
  // The frame of a line edit on each side, as the platform style draws it.
  const int border = QApplication::style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
  // Four times the frame width plus the text height plus 2. A frame of 1 and text 15 high give 4 +
  // 15 + 2 = 21; a style that reports no frame counts as 1.
  return 8 * std::max(border, 1) / 2 + metrics.height() + 2;
}

// ---- Resolution ------------------------------------------------------------

double UsableResolution(double Dpi) { return Dpi > 0 && std::isfinite(Dpi) ? Dpi : 72.0; }

// ---- Files -----------------------------------------------------------------

std::string ComparableFileName(const std::string& FileName) {
  if (FileName.empty()) return std::string();
  std::error_code ec;
  // Resolves links and ".." in the part of the path that exists and keeps the rest, so a target
  // not yet created can be compared too. If that fails, the path is tidied as text only.
  fs::path p = fs::weakly_canonical(fs::absolute(fs::path(FileName), ec), ec);
  if (ec) p = fs::absolute(fs::path(FileName), ec).lexically_normal();
  return p.string();
}

// Compares resolved paths, not file contents or inodes: two hard links to one file count as
// different. An empty name equals nothing, not even another empty one.
bool SameFileName(const std::string& A, const std::string& B) {
  return !A.empty() && !B.empty() && ComparableFileName(A) == ComparableFileName(B);
}

std::vector<std::string> ListImageFiles(const fs::path& Folder) {
  std::vector<std::string> extensions;
  const TFileFormatList& formats = FileFormatList();
  for (int i = 0; i < formats.ExtensionCount(); ++i)
    extensions.push_back("." + LowerAscii(formats.ExtensionAt(i).Extension));

  std::vector<std::string> files;
  std::error_code ec;
  // An error while reading the folder ends the loop and keeps what was found so far; a folder that
  // cannot be opened gives an empty list.
  for (fs::directory_iterator it(Folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeEc;
    // Follows links, so a link to an image is listed while a folder named "x.png" is not.
    if (!it->is_regular_file(typeEc)) continue;
    const std::string ext = LowerAscii(it->path().extension().string());
    if (std::find(extensions.begin(), extensions.end(), ext) != extensions.end())
      files.push_back(it->path().string());
  }
  std::sort(files.begin(), files.end(), [](const std::string& a, const std::string& b) {
    const int c = QString::compare(Q(a), Q(b), Qt::CaseInsensitive);
    // Names that differ only in case fall back to byte order, which gives "A.png" before "a.png"
    // and the same sequence at each call.
    return c != 0 ? c < 0 : a < b;
  });
  return files;
}

std::string NeighbourInList(const std::vector<std::string>& Files, const std::string& FileName,
                            int Direction) {
  if (Files.size() < 2) return std::string();
  // Resolved once, then matched against each entry in its resolved form, so the file is found even
  // when its path is spelled differently from the listing.
  const std::string wanted = ComparableFileName(FileName);
  int index = -1;
  for (size_t i = 0; i < Files.size(); ++i)
    if (ComparableFileName(Files[i]) == wanted) {
      index = int(i);
      break;
    }
  if (index < 0) return std::string();
  const int last = int(Files.size()) - 1;
  int target = -1;
  // 0 is the first file, 1 the previous, 2 the next, 3 the last. There is no wrap-around: from the
  // last of 5 files (index 4), 2 and 3 answer nothing, and from index 0 so do 0 and 1.
  switch (Direction) {
    case 0: target = index > 0 ? 0 : -1; break;
    case 1: target = index - 1; break;
    case 2: target = index < last ? index + 1 : -1; break;
    case 3: target = index < last ? last : -1; break;
    default: break;
  }
  return target >= 0 ? Files[target] : std::string();
}

bool IsValidNewFileName(const std::string& Name) {
  if (Name.empty() || Name == "." || Name == "..") return false;
  // A slash would lead into another folder, and a zero byte would cut the name short in system
  // calls.
  return Name.find('/') == std::string::npos && Name.find('\0') == std::string::npos;
}

namespace {

// Anything at p, a dangling link included; an unreadable place counts too.
bool Exists(const fs::path& p) {
  std::error_code ec;
  const fs::file_type type = fs::symlink_status(p, ec).type();
  return type != fs::file_type::not_found;
}

// Reads both files in 64 KiB blocks and answers true only if they match to the end. A file that
// cannot be opened counts as different.
bool SameContent(const fs::path& A, const fs::path& B) {
  std::ifstream a(A, std::ios::binary), b(B, std::ios::binary);
  if (!a || !b) return false;
  std::vector<char> ba(1 << 16), bb(1 << 16);
  for (;;) {
    a.read(ba.data(), std::streamsize(ba.size()));
    b.read(bb.data(), std::streamsize(bb.size()));
    if (a.gcount() != b.gcount()) return false;
    if (!std::equal(ba.begin(), ba.begin() + a.gcount(), bb.begin())) return false;
    // A short block sets the end flag, so two equal files of 70000 bytes finish on their second
    // block of 4464. A read error stops without reaching the end and answers false.
    if (a.gcount() == 0 || !a || !b) return a.eof() && b.eof() && a.gcount() == b.gcount();
  }
}

}  // namespace

bool CopyImageFile(const std::string& Source, const std::string& Target) {
  if (Source.empty() || Target.empty() || Exists(Target)) return false;
  std::error_code ec;
  if (!fs::is_regular_file(Source, ec)) return false;
  // copy_options::none refuses an existing target.
  return fs::copy_file(Source, Target, fs::copy_options::none, ec) && !ec;
}

bool MoveImageFile(const std::string& Source, const std::string& Target) {
  if (Source.empty() || Target.empty() || Exists(Target)) return false;
  std::error_code ec;
  if (!fs::is_regular_file(Source, ec)) return false;
  // The kernel checks for the target and renames in one step, so a file created since the Exists
  // test is not replaced.
  if (::renameat2(AT_FDCWD, Source.c_str(), AT_FDCWD, Target.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno == EINVAL || errno == ENOSYS) {
    // A file system without the no-replace rename: a hard link never
    // replaces an existing name either.
    if (::link(Source.c_str(), Target.c_str()) != 0) return false;
    fs::remove(Source, ec);
    return true;
  }
  if (errno != EXDEV) return false;
  // Another file system: copy, check the copy, then remove the source.
  if (!CopyImageFile(Source, Target)) return false;
  // If the copy differs or the source cannot be removed, the copy is deleted again and the move
  // counts as failed, with the source still in place.
  if (!SameContent(Source, Target) || !fs::remove(Source, ec) || ec) {
    std::error_code rm;
    fs::remove(Target, rm);
    return false;
  }
  return true;
}

// ---- Image properties ------------------------------------------------------

std::string ImagePropertiesText(TLayeredDocument& Document, const TImagePropertiesFacts& Facts) {
  // Layer 0 supplies the image size shown, so the document must hold at least one layer.
  const TLayerItem& background = Document.Layers[0];
  const int w = background.Image.Width(), h = background.Image.Height();
  int64_t memory = 0;
  for (int i = 0; i < Document.Layers.Count(); ++i) {
    const TLayerItem& l = Document.Layers[i];
    // Image and mask each count 3 bytes per pixel: a 1000 x 800 layer with a mask of that size
    // adds 4,800,000. An empty mask adds nothing.
    memory += int64_t(l.Image.Width()) * l.Image.Height() * 3 + int64_t(l.Mask.Width()) * l.Mask.Height() * 3;
  }
  const int64_t withHistory = memory + Facts.HistoryBytes;

  const fs::path path(Facts.FileName);
  std::string size, folder, date;
  // An unsaved image has no size or folder to show, so both read "not saved" and the date is the
  // caller's current time.
  if (!Facts.HasFile) {
    size = folder = GetTrLblNoSaved;
    date = S(QLocale().toString(QDateTime::fromSecsSinceEpoch(Facts.Now), QLocale::ShortFormat));
  } else {
    size = FormatByteSize(GetFileSizeBytes(Facts.FileName), false);
    folder = AddTrailingBackslash(path.parent_path().string());
    date = S(QLocale().toString(QFileInfo(Q(Facts.FileName)).lastModified(), QLocale::ShortFormat));
  }

  // Has to come before the colour count, which reads the flattened picture; it also leaves that
  // picture changed in the document.
  Document.FlattenToPicture(false);
  const int colours = CountColors24(Document.Picture);

  // A missing or invalid resolution becomes 72, so the divisions below never meet zero.
  const double dpi = UsableResolution(Document.ResolutionX);
  const bool cm = Facts.PrintUnit == 0;
  // Pixels divided by dpi give inches, and 2.54 turns them into centimetres: 720 pixels at 72 dpi
  // are 10.00 inches or 25.40 cm.
  const double scale = cm ? 2.54 : 1.0;
  const std::string dimensions = std::to_string(w) + " x " + std::to_string(h) + " " + PixelWord(2) +
                                 " ==> " + FormatFixed2(w / dpi * scale) + " x " + FormatFixed2(h / dpi * scale) +
                                 " " + (cm ? GetTrLblCm : GetTrLblInches) + "  (" + FormatFixed2(dpi) +
                                 " dpi)";
  return FormatText(GetTrFmtImageProperties, path.filename().string(), folder, dimensions, colours, size, date,
                    FormatByteSize(memory, false), FormatByteSize(withHistory, false)) +
         std::string(33, ' ') + "\r";
}

// ---- File actions ----------------------------------------------------------

namespace {

// The message-box values the host answers with (controls/MyMsgDlg.h).
constexpr int answerYes = 6;
constexpr unsigned buttonsOk = 4, buttonsYesNo = 1 | 2;
constexpr int typeWarning = 0, typeInformation = 2, typeConfirmation = 3;

std::string AbsoluteName(const std::string& FileName) {
  std::error_code ec;
  const fs::path p = fs::absolute(fs::path(FileName), ec);
  // Cleans up "." and ".." as text but does not resolve links, unlike ComparableFileName, so an
  // action on a link works on the link's own name and folder.
  return ec ? FileName : p.lexically_normal().string();
}

std::string Question(const std::string& Format, const std::string& Source, const std::string& Target) {
  // The format may come from a language library: the typed formatter shows
  // one without its two "%s" as written instead of failing.
  return FormatText(Format, EscapeAmpersands(Source), EscapeAmpersands(Target));
}

bool AskYes(TFileActionHost& Host, const std::string& Text) {
  // Only Yes goes on: a box closed otherwise does nothing.
  return Host.MessageBox(Text, typeConfirmation, buttonsYesNo) == answerYes;
}

}  // namespace

std::string NeighbourImageFile(TFileActionHost& Host, const std::string& FileName, int Direction) {
  // Warns and gives up while the browser is still scanning, before the folder is listed.
  if (Host.BrowserScanning()) {
    Host.MessageBox(GetTrDlgImage12, typeWarning, buttonsOk);
    return std::string();
  }
  const std::string name = AbsoluteName(FileName);
  return NeighbourInList(ListImageFiles(fs::path(name).parent_path()), name, Direction);
}

// Actions: 0 opens the file in its associated program, 1 copies, 2 moves, 3 renames, 4 sends to
// the trash. The answer is the new path after 1 to 3 and FileName as given after 0 and 4. It is
// empty when the user declines, a step fails or the action is unknown.
std::string FileAction(TFileActionHost& Host, const std::string& Caption, const std::string& FileName,
                       int Action) {
  if (FileName.empty()) return std::string();
  const std::string source = AbsoluteName(FileName);
  switch (Action) {
    case 0: {
      std::error_code ec;
      // Resolves links and fails when the file is missing, so the type check and the program both
      // get the real path.
      const fs::path canonical = fs::canonical(source, ec);
      // Only a regular file is handed to the desktop.
      if (ec || !fs::is_regular_file(canonical, ec) || !Host.OpenWithAssociatedProgram(canonical.string())) {
        Host.MessageBox(GetTrDlgImage3, typeInformation, buttonsOk);
        return std::string();
      }
      return FileName;
    }
    case 1:
    case 2: {
      std::string folder;
      if (!Host.ChooseFolder(GetDlgConfirmation, Caption + " :", folder) || folder.empty()) return std::string();
      const std::string target = AbsoluteName(ReplaceFileFolder(source, folder));
      // Also catches a chosen folder that is the source's own folder reached through a link.
      if (SameFileName(source, target)) {
        Host.MessageBox(GetTrDlgImage2, typeWarning, buttonsOk);
        return std::string();
      }
      if (Action == 1) {
        if (!AskYes(Host, Question(GetTrDlgImage11, source, target))) return std::string();
        if (!CopyImageFile(source, target)) {
          Host.MessageBox(GetTrDlgImage10, typeWarning, buttonsOk);
          return std::string();
        }
        return target;
      }
      if (!AskYes(Host, Question(GetTrDlgImage9, source, target))) return std::string();
      if (!MoveImageFile(source, target)) {
        Host.MessageBox(GetTrDlgImage8, typeWarning, buttonsOk);
        return std::string();
      }
      // Sent once the move has succeeded, with the name as the caller spelled it, so the host can
      // find its own entry. A copy sends nothing because the source keeps its name.
      Host.FileRenamed(FileName, target);
      return target;
    }
    case 3: {
      const fs::path path(source);
      // Only the stem is offered for editing and the extension is put back: "photo.jpg" shows
      // "photo", and "beach" gives "beach.jpg". The typed stem is also checked alone, since an
      // empty one would otherwise pass as ".jpg".
      std::string name = path.stem().string();
      if (!Host.InputQuery(Caption, FormatCaptionText(GetTrDlgImage5, 2), name))
        return std::string();
      // A name, not a path: the rename stays in the file's folder.
      if (!IsValidNewFileName(name + path.extension().string()) || !IsValidNewFileName(name)) {
        Host.MessageBox(GetTrDlgImage6, typeWarning, buttonsOk);
        return std::string();
      }
      const std::string target = (path.parent_path() / (name + path.extension().string())).string();
      // An exact text comparison, so changing only the case, "a.jpg" to "A.jpg", counts as a new
      // name.
      if (target == source) {
        Host.MessageBox(GetTrDlgImage2, typeWarning, buttonsOk);
        return std::string();
      }
      if (!AskYes(Host, Question(GetTrDlgImage7, source, target))) return std::string();
      if (!MoveImageFile(source, target)) {
        Host.MessageBox(GetTrDlgImage6, typeWarning, buttonsOk);
        return std::string();
      }
      Host.FileRenamed(FileName, target);
      return target;
    }
    case 4: {
      if (!AskYes(Host, GetTrDlgImage4)) return std::string();
      // Looked up before the file goes to the trash: afterwards it would no longer be in the
      // listing and no neighbour could be found. For the last file it is empty.
      const std::string next = NeighbourImageFile(Host, source, 2);
      if (!Host.MoveToTrash(source)) {
        Host.MessageBox("Impossible d'envoyer l'image à la corbeille !", typeWarning, buttonsOk);
        return std::string();
      }
      Host.FileRecycled(FileName, next);
      return FileName;
    }
    default: return std::string();
  }
}
