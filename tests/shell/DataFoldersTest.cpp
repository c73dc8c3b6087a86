// The program's data folders: those the build lays out beside the program,
// each with pictures its dialogs can use, and the user's data folder that
// stands in for a missing one when the program's folder is not writable.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "document/tools/BrushSets.h"
#include "formats/BmpOE2.h"
#include "platform/graphics/Bitmap.h"
#include "shell/StartupRules.h"

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> Pictures(const std::string& Folder) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (fs::directory_iterator it(Folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file() && it->path().extension() == ".png") out.push_back(it->path());
  return out;
}

}  // namespace

TEST(DataFolders, TheBuildLaysThemOutBesideTheProgramWithPictures) {
  const std::string program = fs::path(BRW_PROGRAM).parent_path().string() + "/";
  const TDataFolders d = ResolveDataFolders(program);
  const struct {
    const char* Name;
    std::string Folder;
  } folders[] = {{"Textures", d.Textures}, {"Masks", d.Masks}, {"Patterns", d.Patterns},
                 {"Brushes", d.Brushes},   {"PngData", d.PngData}};
  for (const auto& f : folders) {
    SCOPED_TRACE(f.Name);
    EXPECT_EQ(f.Folder, program + f.Name + "/");
    const std::vector<fs::path> files = Pictures(f.Folder);
    EXPECT_GE(files.size(), 3u);
    for (const fs::path& file : files) {
      SCOPED_TRACE(file.string());
      TBitmap picture;
      EXPECT_EQ(ReadImageFileQuietly(file.string(), picture), 1);
      EXPECT_FALSE(picture.Empty());
      if (std::string(f.Name) == "Brushes") {
        // Strips of square brushes the advanced brush takes whole.
        TBrushList list;
        EXPECT_TRUE(AddBrushFile(list, file));
        EXPECT_EQ(int(list.size()), picture.Width() / picture.Height());
      }
    }
  }
  // The tubes carry transparency (Pillow reads it independently), the masks
  // and textures are grey.
  if (std::system("/usr/bin/python3 -c 'import PIL' 2>/dev/null") != 0) GTEST_SKIP() << "Pillow missing";
  const std::string check =
      "/usr/bin/python3 -c \"import sys,glob\nfrom PIL import Image\n"
      "for f in glob.glob(sys.argv[1]+'PngData/*.png'):\n"
      "  a=Image.open(f).convert('RGBA').getchannel('A').getextrema(); assert a==(0,255),(f,a)\n"
      "for f in glob.glob(sys.argv[1]+'Masks/*.png')+glob.glob(sys.argv[1]+'Textures/*.png'):\n"
      "  assert Image.open(f).mode=='L',f\n\" '" + program + "'";
  EXPECT_EQ(std::system(check.c_str()), 0);
}

TEST(DataFolders, AnUnwritableProgramFolderHandsMissingOnesToTheUsersDataFolder) {
  QTemporaryDir temp;
  const std::string writable = temp.path().toStdString();
  EXPECT_TRUE(FolderWritable(writable));
  EXPECT_TRUE(fs::is_empty(writable));  // the probe is gone
  // No file can be made in /proc, not even by root.
  EXPECT_FALSE(FolderWritable("/proc"));
  EXPECT_FALSE(FolderWritable(writable + "/missing"));

  const std::string user = writable + "/user";
  const TDataFolders d = ResolveDataFolders("/proc/", user);
  const struct {
    const char* Name;
    std::string Folder;
  } folders[] = {{"Selections", d.Selections}, {"Masks", d.Masks},     {"Patterns", d.Patterns},
                 {"Brushes", d.Brushes},       {"Nozzles", d.Nozzles}, {"Textures", d.Textures},
                 {"PngData", d.PngData},       {"Paths", d.Paths}};
  for (const auto& f : folders) {
    SCOPED_TRACE(f.Name);
    EXPECT_EQ(f.Folder, user + "/" + f.Name + "/");
    EXPECT_TRUE(fs::is_directory(f.Folder));
  }
  // Plug-ins stay off without their folder.
  EXPECT_EQ(d.Plugins, "");
  EXPECT_EQ(d.Filters8bf, "");
  // By default the user's folder is $XDG_DATA_HOME/brindlewick.
  const QByteArray previous = qgetenv("XDG_DATA_HOME");
  qputenv("XDG_DATA_HOME", QByteArray::fromStdString(writable + "/data"));
  EXPECT_EQ(ResolveDataFolders("/proc/").Selections, writable + "/data/brindlewick/Selections/");
  qputenv("XDG_DATA_HOME", previous);
  // A writable program folder is still the fallback.
  EXPECT_EQ(ResolveDataFolders(writable + "/").Selections, writable + "/");
}
