// File search and the folder browser.
#include "shell/FileSearch.h"

#include <QCollator>
#include <QRegularExpression>
#include <QString>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <set>
#include <system_error>

#include "controls/FoncUtils.h"
#include "shell/UiServices.h"

namespace {

namespace fs = std::filesystem;

// One search's settings and its two ways to end: Aborted, set from within, and Stop, a flag owned
// by the caller. It is passed by reference down the recursion, so an abort in a sub-folder ends
// the parent levels too.
struct TSearchState {
  bool Aborted = false;
  bool Recurse = false;
  TFileFoundCallback Callback;
  const std::atomic<bool>* Stop = nullptr;  // a search of its own, stopped from another thread
  bool Stopped() const { return Aborted || (Stop && Stop->load(std::memory_order_relaxed)); }
};
// The state SearchFiles runs on, kept here so that AbortFileSearch can reach it. SearchFilesUntil
// does not use it.
TSearchState search;

struct TMask {
  QRegularExpression Pattern;
  std::string Extension;  // lower-cased, with its dot; empty when none
};

// The last dot counts: "a.tar.GZ" gives ".gz", and "README" gives an empty string.
std::string LowerExtension(const std::string& Name) {
  const size_t dot = Name.find_last_of('.');
  if (dot == std::string::npos) return {};
  return QString::fromStdString(Name.substr(dot)).toLower().toStdString();
}

// "*" any run of characters, "?" one character, everything else literal.
QString WildcardPattern(const QString& Mask) {
  // The anchors make the mask cover the whole name, so "*.jpg" does not take "a.jpg.bak".
  QString re = QStringLiteral("\\A");
  for (const QChar c : Mask) {
    if (c == QLatin1Char('*'))
      re += QStringLiteral(".*");
    else if (c == QLatin1Char('?'))
      re += QLatin1Char('.');
    else
      re += QRegularExpression::escape(QString(c));
  }
  return re + QStringLiteral("\\z");
}

// "*.jpg; *.bmp" gives two masks in the typed order. Empty pieces are dropped, so an empty string
// gives no masks and the search finds nothing.
std::vector<TMask> ParseMasks(const std::string& Masks) {
  std::string clean;
  for (char c : Masks)
    if (c != ' ') clean += c;
  std::vector<TMask> out;
  for (const QString& m : QString::fromStdString(clean).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
    TMask mask;
    mask.Pattern = QRegularExpression(WildcardPattern(m), QRegularExpression::CaseInsensitiveOption);
    const std::string ms = m.toStdString();
    const size_t dot = ms.find_last_of('.');
    mask.Extension = dot == std::string::npos ? std::string() : LowerExtension(ms);
    out.push_back(std::move(mask));
  }
  return out;
}

bool Matches(const TMask& Mask, const std::string& Name) {
  if (!Mask.Pattern.match(QString::fromStdString(Name)).hasMatch()) return false;
  // "*.*" and the like match any extension.
  if (Mask.Extension.empty() || Mask.Extension == ".*") return true;
  // Both sides are lower-cased, so "*.JPG" takes "a.jpg".
  return LowerExtension(Name) == Mask.Extension;
}

// Reads the whole folder before the first callback, then reports its files, then goes into the
// sub-folders. Masks are the outer loop, so with "*.jpg;a*" the file "a.jpg" is reported twice;
// FindFiles removes such repeats.
void SearchFolder(TSearchState& search, const fs::path& Folder, const std::vector<TMask>& Masks) {
  const std::string folder = AddTrailingBackslash(Folder.string());
  std::vector<std::string> files;
  std::vector<fs::path> subFolders;
  std::error_code ec;
  // A folder that cannot be read raises nothing: the loop ends and the search goes on with the
  // entries read so far.
  for (fs::directory_iterator it(Folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code e2;
    // Looks at the link itself, not its target, so a linked folder is not taken for a real one and
    // links cannot lead the recursion in circles.
    const fs::file_status linkStatus = it->symlink_status(e2);
    if (e2) continue;
    if (fs::is_directory(linkStatus)) {
      // Folders whose name starts with a dot are left out; files named so are kept.
      if (!name.empty() && name[0] != '.') subFolders.push_back(it->path());
      continue;
    }
    // A link to a folder is neither searched nor listed.
    if (fs::is_symlink(linkStatus) && fs::is_directory(it->status(e2))) continue;
    files.push_back(name);
  }
  // Directory order is unspecified; sorting by bytes makes the order repeatable, with "B.jpg"
  // before "a.jpg".
  std::sort(files.begin(), files.end());
  std::sort(subFolders.begin(), subFolders.end());
  for (const TMask& mask : Masks) {
    for (const std::string& name : files) {
      // Asked for each name, matching or not, so a stop need not wait for the next match.
      if (search.Stopped()) return;
      if (Matches(mask, name) && search.Callback && !search.Callback(folder, name)) search.Aborted = true;
    }
  }
  if (!search.Recurse) return;
  for (const fs::path& sub : subFolders) {
    if (search.Stopped()) return;
    SearchFolder(search, sub, Masks);
  }
}

}  // namespace

// False means an exception ended the search. An aborted search and a Folder that is no folder both
// give true.
bool SearchFiles(const std::string& Folder, const std::string& Masks, bool Recurse, TFileFoundCallback Callback) {
  // An abort asked for before this point has no effect on the new search.
  search.Aborted = false;
  search.Recurse = Recurse;
  search.Callback = std::move(Callback);
  try {
    std::error_code ec;
    if (!fs::is_directory(Folder, ec)) return true;  // nothing to find
    SearchFolder(search, Folder, ParseMasks(Masks));
  } catch (const std::exception&) {
    search.Callback = nullptr;
    return false;
  }
  // The callback may hold references to the caller's locals, as the one from FindFiles does.
  search.Callback = nullptr;
  return true;
}

// Keeps its state on the stack, so it can run on a scan thread beside a SearchFiles elsewhere.
// Stop is held by address and must outlive the call.
bool SearchFilesUntil(const std::string& Folder, const std::string& Masks, bool Recurse,
                      TFileFoundCallback Callback, const std::atomic<bool>& Stop) {
  TSearchState own;
  own.Recurse = Recurse;
  own.Callback = std::move(Callback);
  own.Stop = &Stop;
  try {
    std::error_code ec;
    if (!fs::is_directory(Folder, ec)) return true;
    SearchFolder(own, Folder, ParseMasks(Masks));
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

// Null when the search failed, an empty list when nothing matched.
std::unique_ptr<std::vector<std::string>> FindFiles(const std::string& Folder, const std::string& Masks,
                                                    bool Recurse) {
  std::vector<std::string> found;
  const bool ok = SearchFiles(Folder, Masks, Recurse, [&found](const std::string& f, const std::string& n) {
    found.push_back(f + n);
    return true;
  });
  if (!ok) return nullptr;
  // The locale's text order without regard to case ("a.plg" before "B.plg");
  // names equal but for case are two files here, kept in byte order.
  // The names are case-folded first: not every collation backend honours
  // the case setting.
  QCollator collator;
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  std::vector<std::pair<QString, std::string>> keyed;
  keyed.reserve(found.size());
  // The path is moved only when the pair is built, after its folded key has been made from it.
  for (std::string& f : found) keyed.emplace_back(QString::fromStdString(f).toCaseFolded(), std::move(f));
  std::sort(keyed.begin(), keyed.end(), [&collator](const auto& a, const auto& b) {
    const int c = collator.compare(a.first, b.first);
    // The byte-order tie-break also puts identical paths side by side, which std::unique below
    // needs.
    return c != 0 ? c < 0 : a.second < b.second;
  });
  found.clear();
  for (auto& k : keyed) found.push_back(std::move(k.second));
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return std::make_unique<std::vector<std::string>>(std::move(found));
}

// Takes effect at the next name or sub-folder that SearchFiles comes to.
void AbortFileSearch() { search.Aborted = true; }

// An empty choice counts as a cancel, and either one clears Folder. The answer goes through a
// local, so the same string may be passed as InitialFolder and Folder.
bool BrowseForFolder(const std::string& Title, const std::string& InitialFolder, std::string& Folder) {
  std::string chosen;
  if (!Ui().BrowseForFolder(Title, InitialFolder, chosen) || chosen.empty()) {
    Folder.clear();
    return false;
  }
  Folder = chosen;
  return true;
}

bool BrowseForFolderHere(const std::string& Title, const std::string& InitialFolder, std::string& Folder) {
  return BrowseForFolder(Title, InitialFolder, Folder);
}
