// File > Ouvrir starts in the folder of the last opened file, and on a first
// start in the folder the program was started in, never in its own folder.
#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <filesystem>

#include "FakeImageFileUi.h"
#include "MainWindowDriving.h"
#include "ProgramFolder.h"
#include "shell/MainForm.h"

namespace {

namespace fs = std::filesystem;

// The working folder for the scope.
struct TWorkingFolder {
  fs::path previous = fs::current_path();
  explicit TWorkingFolder(const fs::path& Folder) { fs::current_path(Folder); }
  ~TWorkingFolder() { fs::current_path(previous); }
};

TEST(OpenFolder, FirstStartOpensWhereTheProgramWasStartedThenWhereTheLastFileWas) {
  TProgramFolder program;  // its settings store no open folder
  const std::string start = program.path + "where the user was/";
  const std::string pictures = program.path + "pictures/";
  fs::create_directories(start);
  fs::create_directories(pictures);
  ASSERT_TRUE(PlainPicture(8, 6).save(QString::fromStdString(pictures + "a.png"), "PNG"));
  TFakeImageFileUi files;
  TWorkingFolder here(start);
  {
    TMainForm form{{QStringLiteral("-noplugins")}};
    SetImageFileUi(&files);
    form.MenuFichierOuvrir->trigger();
    ASSERT_EQ(1u, files.OpenFolders.size());
    EXPECT_EQ(start, files.OpenFolders[0]);
    EXPECT_NE(form.ProgramFolder, files.OpenFolders[0]);

    files.OpenAnswers = {{pictures + "a.png"}};
    form.MenuFichierOuvrir->trigger();
    ASSERT_EQ(1u, DocumentList().size());
    form.MenuFichierOuvrir->trigger();
    ASSERT_EQ(3u, files.OpenFolders.size());
    EXPECT_EQ(pictures, files.OpenFolders[2]);
    CloseDocuments();
    SetImageFileUi(nullptr);
  }
}

}  // namespace
