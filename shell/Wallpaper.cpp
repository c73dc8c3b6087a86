// The wallpaper file and the desktops' wallpaper tools.
#include "shell/Wallpaper.h"

#include <QProcess>
#include <QUrl>
#include <algorithm>
#include <memory>

#include "formats/BitmapConversions.h"
#include "formats/BmpOE2.h"
#include "pixel/ColorCount.h"
#include "pixel/StretchEx.h"
#include "platform/core/Folders.h"
#include "platform/core/FoncUtils.h"
#include "platform/core/Texts.h"
#include "platform/graphics/Bitmap.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The value may hold several names separated by colons: "ubuntu:GNOME" gives two parts and matches
// GNOME. Whole parts are compared without regard to case, so a name inside a longer part does not
// count.
bool HasDesktop(const std::string& Desktop, std::initializer_list<const char*> Names) {
  const QStringList parts = Q(Desktop).split(QLatin1Char(':'), Qt::SkipEmptyParts);
  for (const QString& p : parts)
    for (const char* n : Names)
      if (p.compare(QLatin1String(n), Qt::CaseInsensitive) == 0) return true;
  return false;
}

// Centred has no case of its own and takes the default.
const char* GnomeOption(TWallpaperPlacement P) {
  switch (P) {
    case TWallpaperPlacement::Tiled: return "wallpaper";
    case TWallpaperPlacement::Stretched: return "stretched";
    default: return "centered";
  }
}

// The Xfce desktop's per-monitor image properties of the current
// workspace ("/backdrop/screen0/monitorX/workspace0/last-image").
QStringList XfceImageProperties() {
  QProcess p;
  p.start(QStringLiteral("xfconf-query"), {QStringLiteral("-c"), QStringLiteral("xfce4-desktop"), QStringLiteral("-l")});
  QStringList found;
  // A tool that cannot start, fails or needs more than 5 seconds gives an empty list. XfceCommands
  // then has nothing to build and Set answers false.
  if (!p.waitForFinished(5000) || p.exitCode() != 0) return found;
  for (const QString& line : QString::fromLocal8Bit(p.readAllStandardOutput()).split(QLatin1Char('\n')))
    if (line.endsWith(QLatin1String("/last-image"))) found << line.trimmed();
  return found;
}

// Gives two commands for each property, the picture first and then its style, so several monitors
// are set one after the other.
std::vector<QStringList> XfceCommands(const QStringList& Properties, const std::string& FileName,
                                      TWallpaperPlacement P) {
  std::vector<QStringList> out;
  const QString style = P == TWallpaperPlacement::Tiled ? QStringLiteral("2")
                        : P == TWallpaperPlacement::Stretched ? QStringLiteral("3")
                                                              : QStringLiteral("1");
  for (const QString& image : Properties) {
    // Only the last 10 characters are exchanged:
    // "/backdrop/screen0/monitor0/workspace0/last-image" becomes
    // "/backdrop/screen0/monitor0/workspace0/image-style". Each property must therefore end in
    // "last-image", which the filter in XfceImageProperties sees to.
    QString styleProp = image;
    styleProp.replace(styleProp.size() - int(sizeof("last-image") - 1), int(sizeof("last-image") - 1),
                      QStringLiteral("image-style"));
    out.push_back({QStringLiteral("xfconf-query"), QStringLiteral("-c"), QStringLiteral("xfce4-desktop"),
                   QStringLiteral("-p"), image, QStringLiteral("-s"), Q(FileName)});
    out.push_back({QStringLiteral("xfconf-query"), QStringLiteral("-c"), QStringLiteral("xfce4-desktop"),
                   QStringLiteral("-p"), styleProp, QStringLiteral("-s"), style});
  }
  return out;
}

class TDesktopSetter : public TWallpaperSetter {
 public:
  bool Set(const std::string& FileName, TWallpaperPlacement Placement) override {
    const QByteArray desktop = qgetenv("XDG_CURRENT_DESKTOP");
    std::vector<QStringList> commands = WallpaperCommands(desktop.toStdString(), FileName, Placement);
    // WallpaperCommands starts no process, so its Xfce answer names one fixed monitor. Here the
    // properties the desktop really lists take its place, also when the value names a second known
    // desktop.
    if (HasDesktop(desktop.toStdString(), {"XFCE"}))
      commands = XfceCommands(XfceImageProperties(), FileName, Placement);
    if (commands.empty()) return false;
    for (const QStringList& c : commands) {
      QProcess p;
      p.start(c.front(), c.mid(1));
      // The commands run in order and the first that does not start, takes over 10 seconds,
      // crashes or exits with an error ends the run. What earlier commands have set stays set.
      if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return false;
    }
    return true;
  }
};

// Not owned: whoever installs a setter must keep it alive until another one or nullptr takes its
// place.
TWallpaperSetter* installed = nullptr;

}  // namespace

QString FileUri(const std::string& FileName) {
  return QString::fromLatin1(QUrl::fromLocalFile(Q(FileName)).toEncoded(QUrl::FullyEncoded));
}

// The families are tried from top to bottom and the first match answers, so their order decides
// for a value that names two of them.
std::vector<QStringList> WallpaperCommands(const std::string& Desktop, const std::string& FileName,
                                           TWallpaperPlacement Placement) {
  const QString gsettings = QStringLiteral("gsettings"), set = QStringLiteral("set");
  const QString option = QString::fromLatin1(GnomeOption(Placement));
  if (HasDesktop(Desktop, {"GNOME", "Unity", "Budgie"})) {
    const QString schema = QStringLiteral("org.gnome.desktop.background");
    return {{gsettings, set, schema, QStringLiteral("picture-uri"), FileUri(FileName)},
            {gsettings, set, schema, QStringLiteral("picture-uri-dark"), FileUri(FileName)},
            {gsettings, set, schema, QStringLiteral("picture-options"), option}};
  }
  if (HasDesktop(Desktop, {"X-Cinnamon", "Cinnamon"})) {
    const QString schema = QStringLiteral("org.cinnamon.desktop.background");
    return {{gsettings, set, schema, QStringLiteral("picture-uri"), FileUri(FileName)},
            {gsettings, set, schema, QStringLiteral("picture-options"), option}};
  }
  if (HasDesktop(Desktop, {"MATE"})) {
    // This schema takes the plain file name, where the two above take a file URI.
    const QString schema = QStringLiteral("org.mate.background");
    return {{gsettings, set, schema, QStringLiteral("picture-filename"), Q(FileName)},
            {gsettings, set, schema, QStringLiteral("picture-options"), option}};
  }
  if (HasDesktop(Desktop, {"KDE"})) {
    const QString mode = Placement == TWallpaperPlacement::Tiled       ? QStringLiteral("tile")
                         : Placement == TWallpaperPlacement::Stretched ? QStringLiteral("stretch")
                                                                       : QStringLiteral("pad");
    return {{QStringLiteral("plasma-apply-wallpaperimage"), QStringLiteral("--fill-mode"), mode, Q(FileName)}};
  }
  if (HasDesktop(Desktop, {"LXQt", "LXDE"})) {
    const QString mode = Placement == TWallpaperPlacement::Tiled       ? QStringLiteral("tile")
                         : Placement == TWallpaperPlacement::Stretched ? QStringLiteral("stretch")
                                                                       : QStringLiteral("center");
    // Both desktops share the options and differ in the program; LXQt wins when both are named.
    const QString tool = HasDesktop(Desktop, {"LXQt"}) ? QStringLiteral("pcmanfm-qt") : QStringLiteral("pcmanfm");
    return {{tool, QStringLiteral("--set-wallpaper"), Q(FileName), QStringLiteral("--wallpaper-mode"), mode}};
  }
  if (HasDesktop(Desktop, {"XFCE"})) return XfceCommands({QStringLiteral("/backdrop/screen0/monitor0/workspace0/last-image")}, FileName, Placement);
  return {};
}

// The choice is made at each call, so a newly installed setter counts from the next call on. The
// desktop's own setter is built at first use and kept.
TWallpaperSetter& DesktopWallpaperSetter() {
  static TDesktopSetter desktop;
  return installed ? *installed : desktop;
}

void SetWallpaperSetter(TWallpaperSetter* Setter) { installed = Setter; }

std::string WallpaperFileName() {
  return (UserDataFolder() / "brindlewick" / GetTrWallpaperFileName).string();
}

int SaveAsWallpaper(const TBitmap& Bitmap, const std::string& FileName, bool Tile, bool Stretch, bool Fit,
                    QSize ScreenSize) {
  if (Bitmap.Empty() || Bitmap.Width() <= 0 || Bitmap.Height() <= 0) return 0;
  std::error_code ec;
  // A failure is not looked at here; without the folder the save below is expected to fail and
  // give 0.
  std::filesystem::create_directories(std::filesystem::path(FileName).parent_path(), ec);
  std::string name = FileName;
  int saved = 0;
  if (Fit) {
    // Read before the change to 24 bits below, which would hide that the picture had, say, 16
    // colours and must be reduced to them again.
    const int colors = PixelFormatColorCount(Bitmap.PixelFormat());
    int w = Bitmap.Width(), h = Bitmap.Height();
    // Changes w and h in place; they come in as the picture's size and go out as the size to draw.
    FitSizeInBox(w, h, ScreenSize.width(), ScreenSize.height());
    // The work is done on copies because the caller's bitmap is const and the pixel format changes
    // on the way.
    TBitmap source = Bitmap;
    if (source.PixelFormat() != TPixelFormat::pf24bit) source.SetPixelFormat(TPixelFormat::pf24bit);
    TBitmap fitted;
    ResizeBitmap(w, h, 3, source, fitted);
    if (colors <= 256) ReduceBitmapToColorCount(&fitted, colors, true, true);
    saved = SaveImageFile(name, fitted, std::string());
  } else {
    TBitmap copy = Bitmap;
    saved = SaveImageFile(name, copy, std::string());
  }
  if (saved != 1) return 0;
  // Tile wins when both Tile and Stretch are set; with neither the picture is centred.
  const TWallpaperPlacement placement = Tile      ? TWallpaperPlacement::Tiled
                                        : Stretch ? TWallpaperPlacement::Stretched
                                                  : TWallpaperPlacement::Centred;
  return DesktopWallpaperSetter().Set(name, placement) ? 1 : -1;
}
