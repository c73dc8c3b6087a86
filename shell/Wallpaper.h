// The desktop wallpaper: the picture saved as a bitmap in the program's
// per-user data folder and handed to the desktop's own tool. One setter per
// desktop family; tests install a fake.
#pragma once

#include <QSize>
#include <QStringList>
#include <string>
#include <vector>

class TBitmap;

enum class TWallpaperPlacement { Centred, Tiled, Stretched };

class TWallpaperSetter {
 public:
  virtual ~TWallpaperSetter() = default;
  // Makes FileName the wallpaper; false when this desktop cannot be set
  // from the program.
  virtual bool Set(const std::string& FileName, TWallpaperPlacement Placement) = 0;
};

// The commands (each an argument list, the program first) that set
// FileName with Placement on the desktop Desktop names (the value of
// XDG_CURRENT_DESKTOP); empty for a desktop the program does not know.
std::vector<QStringList> WallpaperCommands(const std::string& Desktop, const std::string& FileName,
                                           TWallpaperPlacement Placement);
// A percent-encoded file:// address of an absolute file name.
QString FileUri(const std::string& FileName);

// The setter of the running desktop (runs the commands above, no shell).
TWallpaperSetter& DesktopWallpaperSetter();
// Installs Setter (not owned; nullptr gives back the desktop's).
void SetWallpaperSetter(TWallpaperSetter* Setter);

// The wallpaper file: the user's data folder/brindlewick/ + the file name text.
std::string WallpaperFileName();

// Saves Bitmap under FileName (with Fit resized into ScreenSize keeping its
// proportions, reduced again to its colour count when it had 256 colours or
// fewer), then hands it to the setter. Nothing for an empty bitmap. Answers
// 1 when set, 0 when the save failed, -1 when saved but the desktop could
// not take it.
int SaveAsWallpaper(const TBitmap& Bitmap, const std::string& FileName, bool Tile, bool Stretch, bool Fit,
                    QSize ScreenSize);
