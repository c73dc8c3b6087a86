/*
 * Converts text, numbers, colours and byte sizes between stored and displayed forms, finds and
 * creates per-user folders, and handles file names, trash, widgets and menus. Number reading has
 * two stages: ParseInt or ParseFloat accepts or rejects the whole text, then the clamping function
 * applies the default and the range. Both folder getters go through PerUserFolder, which answers
 * with the program's folder when a step fails. The one thing remembered between calls is the
 * delete confirmation handler, which SetDeleteConfirmHandler replaces and DeleteToRecycleBin
 * consults.
 */
#include "controls/FoncUtils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QCursor>
#include <QGuiApplication>
#include <QLocale>
#include <QMenu>
#include <QString>
#include <QStringDecoder>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <limits>
#include <numbers>
#include <system_error>

#include "platform/core/Folders.h"
#include "platform/core/Numbers.h"
#include "platform/core/Texts.h"

namespace fs = std::filesystem;

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// UTF-8 continuation bytes have the bit form 10xxxxxx, so any byte failing this test begins a new
// code point.
bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The cast matters where char is signed: bytes of multi-byte characters would be negative there
// and count as blanks.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string LocaleDecimalPoint() { return QLocale().decimalPoint().toStdString(); }

bool ValidUtf8(const std::string& s) {
  // Stateless makes a sequence cut off at the end of s an error instead of input kept for a later
  // call. The decoder works lazily, so the conversion to QString below is what actually runs it
  // and sets the error flag.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  (void)QString(decoder(QByteArrayView(s.data(), static_cast<qsizetype>(s.size()))));
  return !decoder.hasError();
}

}  // namespace

// ---- Text ----------------------------------------------------------------

std::string StringToHex(const std::string& s) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size() * 2);
  for (unsigned char c : s) {
    out += kDigits[c >> 4];
    out += kDigits[c & 0x0F];
  }
  return out;
}

std::string HexToString(const std::string& hex) {
  std::string out;
  out.reserve(hex.size() / 2);
  // Testing i + 1 keeps the second read in range: "4142F" decodes the pairs at 0 and 2 to "AB" and
  // stops at the lone "F".
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    int hi = HexDigit(hex[i]), lo = HexDigit(hex[i + 1]);
    if (hi < 0 || lo < 0) return {};
    out += static_cast<char>(hi * 16 + lo);
  }
  return out;
}

std::string CaptionToPlainText(const std::string& caption) {
  std::string s = caption;
  if (size_t amp = s.find('&'); amp != std::string::npos) s.erase(amp, 1);
  // The order of these steps shows in the result: "Open:..." loses both endings, while "Open...:"
  // loses only the colon. Blanks go last, so a colon followed by a blank is kept.
  if (s.ends_with("...")) s.resize(s.size() - 3);
  if (s.ends_with(':')) s.pop_back();
  size_t first = 0, last = s.size();
  while (first < last && IsBlank(s[first])) ++first;
  while (last > first && IsBlank(s[last - 1])) --last;
  return s.substr(first, last - first);
}

std::string StripQuotes(const std::string& s) {
  // A lone quote is both front and back. It needs its own case because size() - 2 would wrap
  // around to a huge length.
  if (!s.empty() && s.front() == '"' && s.back() == '"')
    return s.size() == 1 ? std::string() : s.substr(1, s.size() - 2);
  return s;
}

std::string ControlCharsToSpaces(const std::string& s) {
  // Bytes below 32 are always whole characters in UTF-8, so a byte scan
  // never touches a multi-byte character.
  std::string out = s;
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 32) c = ' ';
  return out;
}

std::string EscapeAmpersands(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    out += c;
    if (c == '&') out += '&';
  }
  return out;
}

std::string TruncateWithEllipsis(const std::string& s, int maxLen) {
  const size_t limit = maxLen < 0 ? 0 : static_cast<size_t>(maxLen);
  // Walk code points: a cut lands only before a lead byte.
  size_t count = 0;
  // The cut happens on meeting the character after the last permitted one, so a text of exactly
  // limit characters is returned whole. For "hélas" with a limit of 2, the count is 2 at "l", byte
  // 3, and the result is "hé...".
  for (size_t i = 0; i < s.size(); ++i) {
    if (IsContinuationByte(s[i])) continue;
    if (count == limit) return s.substr(0, i) + "...";
    ++count;
  }
  return s;
}

std::string RemoveSubString(const std::string& subStr, const std::string& s, bool ignoreCase) {
  if (subStr.empty()) return s;
  if (!ignoreCase) {
    size_t pos = s.find(subStr);
    return pos == std::string::npos ? s : std::string(s).erase(pos, subStr.size());
  }
  // Both texts must be valid, because QString replaces malformed bytes and converting back would
  // alter parts of s outside the match.
  if (ValidUtf8(s) && ValidUtf8(subStr)) {
    // Unicode case folding, so "É" matches "é".
    const QString text = QString::fromStdString(s);
    const QString sub = QString::fromStdString(subStr);
    qsizetype pos = text.indexOf(sub, 0, Qt::CaseInsensitive);
    if (pos < 0) return s;
    // pos counts UTF-16 units, not bytes, so the cut is made in the QString and not in s.
    return (text.left(pos) + text.mid(pos + sub.size())).toStdString();
  }
  // Not UTF-8: fold ASCII letters only and keep every other byte as it is.
  auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
  auto it = std::search(s.begin(), s.end(), subStr.begin(), subStr.end(),
                        [&](char a, char b) { return lower(a) == lower(b); });
  if (it == s.end()) return s;
  std::string out = s;
  out.erase(static_cast<size_t>(it - s.begin()), subStr.size());
  return out;
}

namespace {

// The integer syntax described in the header. False when s is not one.
bool ParseInt(const std::string& s, int32_t& value) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  bool hex = false;
  if (i < s.size() && s[i] == '$') {
    hex = true;
    ++i;
  } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  // Rejects a text with no digits at all: empty, only spaces, a bare sign or a bare "$" or "0x".
  if (i == s.size()) return false;
  uint64_t v = 0;
  // The negative decimal limit is one higher so that "-2147483648" is accepted. Checking after
  // each digit also keeps v within 32 bits before the next multiplication, so the 64-bit sum
  // cannot overflow however long the text is.
  const uint64_t limit = hex ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
  for (; i < s.size(); ++i) {
    int d = hex ? HexDigit(s[i]) : (s[i] >= '0' && s[i] <= '9' ? s[i] - '0' : -1);
    if (d < 0) return false;
    v = v * (hex ? 16 : 10) + static_cast<uint64_t>(d);
    if (v > limit) return false;
  }
  uint32_t bits = static_cast<uint32_t>(v);
  // Negating as unsigned avoids signed overflow: 0x80000000 stays itself and becomes the lowest
  // int32_t. A sign works with hexadecimal too, so "-$10" gives -16.
  if (negative) bits = 0u - bits;
  value = static_cast<int32_t>(bits);
  return true;
}

bool ParseFloat(const std::string& s, long double& value) {
  // The separator is compared as a string because a locale's may take more than one byte in UTF-8.
  const std::string sep = LocaleDecimalPoint();
  size_t i = 0, end = s.size();
  while (i < end && s[i] == ' ') ++i;
  while (end > i && s[end - 1] == ' ') --end;
  std::string plain;  // the same number in the "C" syntax of from_chars
  if (i < end && (s[i] == '+' || s[i] == '-')) {
    // A leading "+" is dropped because from_chars does not accept one there, though it does in an
    // exponent. With a comma as separator, "+1,5e3" becomes "1.5e3" and gives 1500.
    if (s[i] == '-') plain += '-';
    ++i;
  }
  auto digits = [&] {
    size_t n = 0;
    while (i < end && s[i] >= '0' && s[i] <= '9') {
      plain += s[i++];
      ++n;
    }
    return n;
  };
  size_t mantissa = digits();
  if (!sep.empty() && i + sep.size() <= end && s.compare(i, sep.size(), sep) == 0) {
    i += sep.size();
    plain += '.';
    mantissa += digits();
  }
  // Digits on either side of the separator are enough: ",5" and "5," pass with a comma locale, a
  // lone "," does not.
  if (mantissa == 0) return false;
  if (i < end && (s[i] == 'e' || s[i] == 'E')) {
    plain += 'e';
    ++i;
    if (i < end && (s[i] == '+' || s[i] == '-')) plain += s[i++];
    if (digits() == 0) return false;
  }
  // Leftover text such as a unit, an inner space or a second separator makes the whole number
  // invalid.
  if (i != end) return false;
  auto [ptr, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
  // A number outside the range of long double is reported through ec, so the caller uses its
  // default and not the nearest bound.
  return ec == std::errc() && ptr == plain.data() + plain.size() && std::isfinite(value);
}

}  // namespace

int StrToIntClamp(const std::string& s, int defaultValue, int minValue, int maxValue) {
  int32_t v;
  // ParseInt writes v only on success, so the default must be stored here before the range tests
  // read it.
  if (!ParseInt(s, v)) v = defaultValue;
  if (v < minValue) return minValue;
  if (v > maxValue) return maxValue;
  return v;
}

long double StrToFloatClamp(const std::string& s, long double defaultValue, long double minValue,
                            long double maxValue) {
  long double v;
  if (!ParseFloat(s, v)) v = defaultValue;
  if (v < minValue) return minValue;
  if (v > maxValue) return maxValue;
  return v;
}

std::string FormatByteSize(int64_t size, bool rounded) {
  // Zero and negative sizes take the singular word as well.
  if (size <= 1) return std::to_string(size) + " " + GetDlgByte;
  if (size <= 1023) return std::to_string(size) + " " + GetDlgBytes;
  int64_t unit;
  const std::string* word;
  // The unit is chosen before rounding, so 1048575 rounded shows as 1024 of the smaller unit, not
  // 1 of the next.
  if (size <= 1048575) {
    unit = 1024;
    word = &GetDlgKb;
  } else if (size <= 1073741823) {
    unit = 1048576;
    word = &GetDlgMb;
  } else {
    unit = 1073741824;
    word = &GetDlgGb;
  }
  // Integer arithmetic on the exact quotient: size / unit is exact in binary,
  // so this equals rounding the floating quotient, without its last-digit
  // surprises.
  const int64_t whole = size / unit, rest = size % unit;
  if (rounded) {
    int64_t r = whole;
    // Compares twice the remainder with the unit to find halves exactly: 2560 is 2.5 units and
    // stays at 2, while 3584 is 3.5 and goes up to 4.
    if (2 * rest > unit || (2 * rest == unit && (whole & 1))) ++r;
    return std::to_string(r) + " " + *word;
  }
  // Adding half of the divisor before dividing rounds to the nearest hundredth. For 1536, rest is
  // 512 and (102400 + 1024) / 2048 gives 50, hence 1 and 50 hundredths.
  const int64_t hundredths = (rest * 200 + unit) / (2 * unit);  // halves up
  // hundredths can reach 100, as for 1048575, where the carry turns 1023 into 1024 with 00 after
  // the separator.
  const int64_t intPart = whole + hundredths / 100, frac = hundredths % 100;
  std::string text = std::to_string(intPart) + LocaleDecimalPoint();
  // Writing the two digits separately keeps a leading zero, as in 1,05.
  text += static_cast<char>('0' + frac / 10);
  text += static_cast<char>('0' + frac % 10);
  return text + " " + *word;
}

// ---- Colours as text -----------------------------------------------------

TColor TextToColor(const std::string& s, TColor defaultColor, bool htmlOrder) {
  TColor color;
  // Identifiers are tried first; only a text that is not one is read as digits.
  if (IdentToColor(s, color)) return color;
  std::string_view digits = s;
  if (!digits.empty() && (digits.front() == '#' || digits.front() == '$')) digits.remove_prefix(1);
  if (digits.size() != 6) return defaultColor;
  uint32_t v = 0;
  for (char c : digits) {
    int d = HexDigit(c);
    if (d < 0) return defaultColor;
    v = v * 16 + static_cast<uint32_t>(d);
  }
  // "FF8000" in HTML order is red 255, green 128, blue 0. In the other order the parsed number
  // already has the layout of a TColor and is used unchanged.
  if (htmlOrder) return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
  return static_cast<TColor>(v);
}

std::string ColorToText(TColor color, bool htmlOrder) {
  const TColor rgb = ColorToRGB(color);
  const int first = htmlOrder ? GetRValue(rgb) : GetBValue(rgb);
  const int last = htmlOrder ? GetBValue(rgb) : GetRValue(rgb);
  std::string out = htmlOrder ? "#" : "$";
  // Green is in the middle in both orders, so only the outer two bytes swap.
  for (int byte : {first, GetGValue(rgb), last}) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0x0F];
  }
  return out;
}

// ---- Files and folders ---------------------------------------------------

namespace {

// Folders under the configuration folder, each created when missing. The
// configuration folder may itself be missing on a fresh account (it is made
// with the mode the XDG rules ask for); each folder the program adds is made
// one level only.
std::string PerUserFolder(std::initializer_list<std::string> parts) {
  const std::string fallback = AddTrailingBackslash(ProgramFolder().string());
  std::error_code ec;
  const fs::path base = UserConfigFolder();
  if (base.empty()) return fallback;
  if (!fs::is_directory(base, ec)) {
    // The mode is set only on a base folder created just now; one that already existed keeps its
    // permissions. A failure to set the mode is ignored.
    if (!fs::create_directories(base, ec) || ec) return fallback;
    fs::permissions(base, fs::perms::owner_all, ec);
  }
  std::string folder = AddTrailingBackslash(base.string());
  for (const std::string& part : parts) {
    folder = AddTrailingBackslash(folder + part);
    if (!fs::is_directory(folder, ec)) {
      fs::create_directory(folder, ec);
      // The second is_directory test decides: a folder that appeared in the meantime is accepted,
      // a plain file of that name is not. Folders made for earlier parts remain when a later one
      // fails.
      if (ec || !fs::is_directory(folder, ec)) return fallback;
    }
  }
  return folder;
}

// A function-local static is built on first use, so a handler can be installed even during static
// initialisation. The reference returned serves both reading and replacing it.
std::function<bool(const std::string&)>& DeleteConfirmHandler() {
  static std::function<bool(const std::string&)> handler;
  return handler;
}

// RAII for a POSIX file descriptor.
class TFd {
 public:
  // Takes ownership of fd. A negative value, from a failed open, is allowed and is not closed.
  explicit TFd(int fd) : fd_(fd) {}
  ~TFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would close the same descriptor twice, the second time perhaps after the number had
  // been reused.
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

std::string GetAppDataFolder(const std::string& name) { return PerUserFolder({name}); }

std::string GetIdentitiesFolder(const std::string& name) {
  return PerUserFolder({"Identities", name});
}

std::string GetTrueFileName(const std::string& fileName) {
  const size_t slash = fileName.rfind('/');
  // folder keeps its slash, so its length is also where the name begins, and folder + found
  // rebuilds a path in the caller's own form, without an added "./".
  const std::string folder = slash == std::string::npos ? std::string() : fileName.substr(0, slash + 1);
  const std::string name = fileName.substr(folder.size());
  if (name.empty()) return fileName;
  struct stat st;
  // lstat does not follow links, so a link whose target is missing still counts as an existing
  // name. A name that is not UTF-8 cannot be compared reliably as a QString and is returned as
  // given.
  if (::lstat(fileName.c_str(), &st) == 0 || !ValidUtf8(name)) return fileName;
  // A case-sensitive file system: look for the one entry that differs only
  // in letter case.
  const QString wanted = QString::fromStdString(name);
  std::error_code ec;
  std::string found;
  int matches = 0;
  for (fs::directory_iterator it(folder.empty() ? fs::path(".") : fs::path(folder), ec), end;
       !ec && it != end; it.increment(ec)) {
    const std::string entry = it->path().filename().string();
    if (QString::fromStdString(entry).compare(wanted, Qt::CaseInsensitive) == 0) {
      found = entry;
      ++matches;
    }
  }
  // With both "A.txt" and "a.txt" present, "A.TXT" is ambiguous and comes back unchanged.
  return matches == 1 ? folder + found : fileName;
}

int64_t GetFileSizeBytes(const std::string& fileName) {
  // Non-blocking so that a FIFO without a writer cannot hang the caller.
  TFd fd(::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0) return -1;
  struct stat st;
  // Opening a directory read-only succeeds, so the type has to be checked. fstat examines the very
  // file that was opened, even if the name now leads elsewhere.
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<int64_t>(st.st_size);
}

std::string ReplaceFileFolder(const std::string& fileName, const std::string& folder) {
  if (fileName.empty()) return {};
  const size_t slash = fileName.rfind('/');
  const std::string name = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
  return folder.empty() ? name : AddTrailingBackslash(folder) + name;
}

std::string AddTrailingBackslash(const std::string& path) {
  // An empty path becomes "/", the root, which is why ReplaceFileFolder handles an empty folder
  // itself.
  return path.ends_with('/') ? path : path + '/';
}

bool DeleteToRecycleBin(const std::string& fileName, bool confirm) {
  if (fileName.empty()) return false;
  // The handler sees the name as the caller gave it, before it is made absolute.
  if (confirm && DeleteConfirmHandler() && !DeleteConfirmHandler()(fileName)) return false;
  std::error_code ec;
  const fs::path file = fs::absolute(fs::path(fileName), ec);
  if (ec) return false;
  return MoveToTrash(file);
}

void SetDeleteConfirmHandler(std::function<bool(const std::string&)> handler) {
  DeleteConfirmHandler() = std::move(handler);
}

std::string GetFilterField(const std::string& filter, int index, bool wantMask) {
  // Entry n has its description at field 2(n - 1) and its mask just after, so index 2 with
  // wantMask is field 3. The 64-bit factor keeps a very large index from overflowing.
  const int64_t wanted = (std::max(index, 1) - 1) * int64_t{2} + (wantMask ? 1 : 0);
  size_t start = 0;
  for (int64_t field = 0; field < wanted; ++field) {
    size_t bar = filter.find('|', start);
    if (bar == std::string::npos) break;  // past the end: keep the last field
    start = bar + 1;
  }
  const size_t bar = filter.find('|', start);
  return filter.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
}

std::string FirstExtensionOfMask(const std::string& mask) {
  if (mask.empty()) return {};
  const std::string part = mask.substr(0, mask.find(';'));
  const size_t dot = part.find('.');
  // The first dot counts, so "*.tar.gz" gives ".tar.gz"; a mask without one, such as "*", gives
  // ".*".
  return dot == std::string::npos ? "." + part : part.substr(dot);
}

// ---- Widgets, menus and the cursor ---------------------------------------

void SetControlAndChildrenEnabled(QWidget* control, bool enabled) {
  if (!control) return;
  const QObjectList& children = control->children();
  for (auto it = children.crbegin(); it != children.crend(); ++it) {
    // children() also lists objects that are not widgets, such as layouts; the cast yields null
    // for those and they are skipped.
    auto* child = qobject_cast<QWidget*>(*it);
    if (child && child->parentWidget() == control && !child->isWindow()) child->setEnabled(enabled);
  }
  // Children get a state of their own besides the one inherited from control. Qt keeps explicitly
  // disabled children disabled when only the parent is enabled again, so undoing this takes
  // another call here.
  control->setEnabled(enabled);
}

void SetMenuItemsEnabled(QMenu* item, bool enabled) {
  if (!item) return;
  // Holding the list by value keeps the iteration valid if a slot reacting to a change adds or
  // removes actions. Actions inside submenus are not visited.
  const QList<QAction*> actions = item->actions();
  for (auto it = actions.crbegin(); it != actions.crend(); ++it) (*it)->setEnabled(enabled);
}

void SetPopupItemsEnabled(QMenu* menu, bool enabled) { SetMenuItemsEnabled(menu, enabled); }

QAction* FindCheckedMenuItem(QMenu* item) {
  if (!item) return nullptr;
  for (QAction* action : item->actions())
    if (action->isChecked()) return action;
  return nullptr;
}

void SetCursorNow(TCursor cursor) {
  QWindow* window = QGuiApplication::topLevelAt(QCursor::pos());
  if (!window) window = QGuiApplication::focusWindow();
  if (window) window->setCursor(CursorFor(cursor));
}

std::string FormatCaptionText(const std::string& Text, int Style) {
  QString plain = QString::fromStdString(CaptionToPlainText(Text));
  // plain[0] below needs at least one character.
  if (plain.isEmpty()) return std::string();
  // Done on the QString because an accented first letter takes several bytes in UTF-8.
  plain[0] = plain[0].toUpper();
  const std::string s = plain.toStdString();
  // The plain caption has already lost its own ending, so style 1 turns "&open..." into "Open..."
  // without doubling the dots.
  switch (Style) {
    case 0: return " " + s + " ";
    case 1: return s + "...";
    case 2: return s + " :";
    case 3: return "- " + s;
    default: return s;
  }
}
