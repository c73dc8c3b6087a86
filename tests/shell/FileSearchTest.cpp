// The recursive file search on a generated tree.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>

#include "shell/FileSearch.h"

namespace fs = std::filesystem;

namespace {

struct TTree {
  QTemporaryDir dir;
  std::string root = dir.path().toStdString() + "/";
  TTree() {
    for (const char* d : {"sub", "sub/deeper", ".hidden", "other"}) fs::create_directories(root + d);
    for (const char* f : {"a.jpg", "B.JPG", "c.jpeg", "d.jpe", "e.png", "notes.txt", "sub/f.jpg", "sub/deeper/g.png",
                          ".hidden/h.jpg", "other/i.jpg", ".dotfile.jpg"})
      std::ofstream(root + f) << "x";
    // A link back to the root would loop; a link to a file is a file.
    fs::create_directory_symlink(root, root + "sub/loop");
    fs::create_symlink(root + "a.jpg", root + "other/link.jpg");
  }
  // The full names of list, in the order given: the order FindFiles must give.
  std::vector<std::string> Names(std::initializer_list<const char*> list) const {
    std::vector<std::string> out;
    for (const char* n : list) out.push_back(root + n);
    return out;
  }
};

}  // namespace

TEST(FileSearch, MasksCaseExtensionsHiddenFoldersAndLinks) {
  TTree t;
  auto flat = FindFiles(t.root, "*.jpg ; *.png", false);
  ASSERT_TRUE(flat);
  EXPECT_EQ(*flat, t.Names({".dotfile.jpg", "a.jpg", "B.JPG", "e.png"}));

  auto deep = FindFiles(t.root.substr(0, t.root.size() - 1), "*.jpg;*.png", true);
  ASSERT_TRUE(deep);
  EXPECT_EQ(*deep, t.Names({".dotfile.jpg", "a.jpg", "B.JPG", "e.png", "other/i.jpg", "other/link.jpg",
                            "sub/deeper/g.png", "sub/f.jpg"}));

  // ".jpe" is not ".jpeg"; a repeated mask lists a file once.
  EXPECT_EQ(*FindFiles(t.root, "*.jpe", false), t.Names({"d.jpe"}));
  EXPECT_EQ(*FindFiles(t.root, "*.jpeg;*.JPEG", false), t.Names({"c.jpeg"}));
  EXPECT_TRUE(FindFiles(t.root + "missing", "*.jpg", true)->empty());
}

TEST(FileSearch, CallbackStopsTheSearch) {
  TTree t;
  std::vector<std::string> seen;
  EXPECT_TRUE(SearchFiles(t.root, "*.*", true, [&](const std::string& folder, const std::string& name) {
    EXPECT_EQ(folder.back(), '/');
    seen.push_back(name);
    return seen.size() < 3;
  }));
  EXPECT_EQ(seen.size(), 3u);

  seen.clear();
  SearchFiles(t.root, "*.jpg", true, [&](const std::string&, const std::string& name) {
    seen.push_back(name);
    AbortFileSearch();
    return true;
  });
  EXPECT_EQ(seen.size(), 1u);
}
