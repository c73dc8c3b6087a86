// The plug-in manager: titles, discovery over a Plugins tree of the sample
// plug-ins, the checks before loading, and the enabling rule.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QTemporaryDir>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

#include "plugins/Plugins.h"

namespace fs = std::filesystem;

namespace {

// Only builds the path; when no such sample exists, the copy in Add throws.
std::string Sample(const std::string& Name) { return std::string(BRW_SAMPLE_PLUGINS) + "/" + Name + ".zrl"; }

// A Plugins folder of the test's own holding copies of sample plug-ins.
struct TPluginsFolder {
  // Must stay declared before path, whose initializer reads it. Its destructor deletes the whole
  // tree.
  QTemporaryDir dir;
  std::string path = dir.path().toStdString() + "/Plugins";
  TPluginsFolder() { fs::create_directories(path); }
  // SubFolder may be several levels deep. As renames the copy, without its extension, and an
  // earlier copy of the same name is overwritten.
  void Add(const std::string& Name, const std::string& SubFolder = "", const std::string& As = "") {
    const fs::path folder = SubFolder.empty() ? fs::path(path) : fs::path(path) / SubFolder;
    fs::create_directories(folder);
    const fs::path target = folder / ((As.empty() ? Name : As) + ".zrl");
    fs::copy_file(Sample(Name), target, fs::copy_options::overwrite_existing);
    // Set explicitly so that the result does not depend on the modes in the build tree: discovery
    // refuses a file that its group or others can write.
    fs::permissions(target, fs::perms(0755));
  }
  // The plug-in list outlives the test, so it is emptied here, before the member dir removes the
  // files it names. Pointers obtained from Find end with it.
  ~TPluginsFolder() { ClearPluginList(); }
};

// Compares the cleaned plain half of the title, so "Négatif" finds "Négatif|&Inverser...". With
// equal titles the first in list order is returned. The pointer goes into the list itself and must
// not be kept across another load.
const TPluginItem* Find(const std::string& PlainName) {
  for (const TPluginItem& item : PluginList()) {
    std::string plain, caption;
    SplitPluginTitle(item.Title, plain, caption);
    if (plain == PlainName) return &item;
  }
  return nullptr;
}

}  // namespace

TEST(PluginTitles, SplitAtTheFirstBar) {
  // Each half is cut to 32 characters, and the cut comes before the cleaning: 31 letters and "..."
  // shrink to 31 letters and one dot, which no longer counts as an ellipsis and stays. An empty
  // half before the bar takes its text from the caption.
  struct Case {
    std::string Title, Plain, Caption;
  } cases[] = {
      {"Négatif|&Inverser...", "Négatif", "&Inverser..."},
      {"&Flou...", "Flou", "&Flou..."},  // no bar: the same text, the plain one cleaned
      {"|Réglages...", "Réglages", "Réglages..."},
      {"|Sans|barre", "Sans|barre", "Sans|barre"},  // only the first bar goes
      {std::string(40, 'a'), std::string(32, 'a'), std::string(32, 'a')},
      {std::string(31, 'a') + "..." , std::string(31, 'a') + ".", std::string(31, 'a') + "."},
      {"x|" + std::string(40, 'b'), "x", std::string(32, 'b')},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    std::string plain, caption;
    SplitPluginTitle(c.Title, plain, caption);
    EXPECT_EQ(plain, c.Plain) << c.Title;
    EXPECT_EQ(caption, c.Caption) << c.Title;
  }
}

TEST(PluginTexts, CopiesCutAtACharacterBoundary) {
  char buffer[16];
  std::memset(buffer, 'x', sizeof buffer);
  // The count leaves out the terminator, so the destination needs one byte more: ten characters go
  // to 0 to 9, the zero to 10, and byte 11 keeps its fill.
  CopyPluginText(buffer, 10, "/home/user/settings.ini");
  EXPECT_EQ(std::string(buffer), "/home/user");
  EXPECT_EQ(buffer[11], 'x');
  std::memset(buffer, 'x', sizeof buffer);
  // A count of 0 still writes the terminator, whereas the negative count below writes nothing at
  // all.
  CopyPluginText(buffer, 0, "abc");
  EXPECT_EQ(buffer[0], 0);
  EXPECT_EQ(buffer[1], 'x');
  std::memset(buffer, 'x', sizeof buffer);
  CopyPluginText(buffer, -1, "abc");
  EXPECT_EQ(buffer[0], 'x');
  CopyPluginText(buffer, 2, "éa");  // "é" is two bytes: it fits whole
  EXPECT_EQ(std::string(buffer), "é");
  // One byte would split the two-byte "é", so the text stops before it and comes out empty.
  CopyPluginText(buffer, 1, "éa");  // half a character is never written
  EXPECT_EQ(std::string(buffer), "");
  // Full to its last byte with no terminator, as a fixed field may be; the size passed is what
  // ends the reading.
  const char field[4] = {'a', 'b', 'c', 'd'};
  EXPECT_EQ(PluginFieldText(field, 4), "abcd");
}

TEST(PluginDiscovery, RegistersTheUsablePluginsOfTheTreeInTitleOrder) {
  TPluginsFolder folder;
  // Sixteen samples here and three copies in subfolders make nineteen files. Seven are turned
  // away, which leaves the twelve titles below; "hostempty" is among those kept.
  for (const char* n : {"invert", "fail", "grow", "newdoc", "export", "kind5", "kindneg", "host6", "hostempty",
                        "nocompat", "noheader", "nostruct", "noexecute", "glyph20", "noglyph", "longname"})
    folder.Add(n);
  folder.Add("about", "deeper/still");
  folder.Add("form", "one");
  folder.Add("form", "two");
  std::vector<std::string> steps;
  // Static, so the lambda can use it without a capture and still convert to a plain function
  // pointer.
  static std::vector<std::string>* seen = nullptr;
  seen = &steps;
  SetPluginStartupStep([](const std::string& Text) { seen->push_back(Text); });
  const int count = LoadPlugins(folder.path);
  // Removed before steps goes out of scope; a later load would otherwise append to a dead vector.
  SetPluginStartupStep(nullptr);

  std::vector<std::string> titles;
  for (const TPluginItem& item : PluginList()) titles.push_back(item.Title);
  // Kinds 5 and -1, HostVersion "6.0" and each of the four required exports
  // missing register nothing; the same file in two folders twice.
  const std::vector<std::string> expected = {"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN",
                                             "Agrandir|Agrandir l'image",
                                             "Avec boîte",
                                             "Echec|Echouer",
                                             "Export PNG|Exporter en PNG...",
                                             "Hôte vide",
                                             "Image 19x20",
                                             "Négatif|&Inverser...",
                                             "Nouveau document",
                                             "Outil|Outil...",
                                             "Outil|Outil...",
                                             "Sans image"};
  // The order is neither by case nor by bytes: "abc..." comes before "Agrandir", and "Négatif"
  // before "Nouveau" although the bytes of "é" sort after "o".
  EXPECT_EQ(titles, expected);
  EXPECT_EQ(count, int(expected.size()));
  // Discovery has to open the libraries to read their titles, and must leave none of them loaded.
  EXPECT_FALSE(IsPluginLoaded());
  ASSERT_FALSE(steps.empty());
  EXPECT_EQ(steps.front(), "Module externe");
  // The bare caption is reported first, then a step naming the file.
  EXPECT_NE(std::find(steps.begin(), steps.end(), "Module externe : invert.zrl"), steps.end());

  const TPluginItem* invert = Find("Négatif");
  ASSERT_NE(invert, nullptr);
  EXPECT_EQ(invert->Kind, 0);
  EXPECT_EQ(invert->VersionText, "Version 1.2 beta");
  EXPECT_EQ(invert->Author, "(C) 2009 Sample Author");
  EXPECT_EQ(invert->HostVersion, "7.0");
  EXPECT_EQ(invert->FileName, folder.path + "/invert.zrl");
  // 19 x 19: white, its bottom-right colour, is transparent.
  ASSERT_TRUE(invert->Glyph);
  EXPECT_EQ(qAlpha(invert->Glyph->pixel(0, 0)), 0);
  EXPECT_EQ(qAlpha(invert->Glyph->pixel(18, 18)), 0);
  // The centre has another colour than the corner and so stays opaque.
  EXPECT_EQ(qAlpha(invert->Glyph->pixel(9, 9)), 255);
  EXPECT_EQ(QColor(invert->Glyph->pixel(9, 9)), QColor(0, 96, 192));
  // 19 x 20 and none: the default picture.
  EXPECT_FALSE(Find("Image 19x20")->Glyph);
  EXPECT_FALSE(Find("Sans image")->Glyph);
  // Two folders down: the search goes through the whole tree and keeps the full path.
  EXPECT_EQ(Find("Avec boîte")->FileName, folder.path + "/deeper/still/about.zrl");
}

TEST(PluginDiscovery, RefusesFilesOthersCouldWriteAndKeepsTheLanguage) {
  TPluginsFolder folder;
  folder.Add("invert");
  folder.Add("fail");
  // Group write alone is enough for a refusal.
  fs::permissions(folder.path + "/fail.zrl", fs::perms(0775));
  fs::create_directories(folder.path + "/open");
  folder.Add("grow", "open");
  // The file inside keeps 0755; it is refused because of its folder's mode. Only "invert" is left
  // of the three.
  fs::permissions(folder.path + "/open", fs::perms(0777));
  EXPECT_EQ(LoadPlugins(folder.path), 1);
  EXPECT_NE(Find("Négatif"), nullptr);
  EXPECT_FALSE(PluginFileTrusted(folder.path + "/fail.zrl"));
  EXPECT_FALSE(PluginFileTrusted(folder.path + "/open/grow.zrl"));
  EXPECT_FALSE(PluginFileTrusted("relative.zrl"));
  EXPECT_FALSE(LoadPluginLibrary("invert.zrl")) << "only absolute paths";

  // The language buffer: the code at 0, the name at 4.
  ASSERT_TRUE(LoadPluginLibrary(folder.path + "/invert.zrl"));
  const char* language = PluginExports().RegisterPluginLanguage();
  ASSERT_NE(language, nullptr);
  // Compared with its length given, so that the zero after the two letters is checked too.
  EXPECT_EQ(std::string(language, 3), std::string("FR\0", 3));
  EXPECT_EQ(std::string(language + 4), "French/Français");
  // The language pointer is not used past this point, since it came from a call into the library
  // being unloaded.
  UnloadPluginLibrary();
  // Set while nothing is loaded; the host keeps the choice and the next library loaded returns it.
  SetPluginLanguage("IT", "Italian/Italiano");
  ASSERT_TRUE(LoadPluginLibrary(folder.path + "/invert.zrl"));
  EXPECT_EQ(std::string(PluginExports().RegisterPluginLanguage()), "IT");
  EXPECT_EQ(std::string(PluginExports().RegisterPluginLanguage() + 4), "Italian/Italiano");
  UnloadPluginLibrary();
  // The language is process-wide, so the French pair seen at the start is put back for later
  // tests.
  SetPluginLanguage("FR", "French/Français");
  EXPECT_FALSE(IsPluginLoaded());
  // Unloading also clears the table of exports, so no pointer into the closed library is left
  // there.
  EXPECT_EQ(PluginExports().Execute, nullptr);
}

TEST(PluginDiscovery, ToolBarFilesAndThePhotoshopHost) {
  TPluginsFolder folder;
  folder.Add("invert");
  folder.Add("grow");
  // A copy under this name in a subfolder still loads as an ordinary plug-in, hence the count of
  // 3, but does not count as the host below.
  folder.Add("newdoc", "sub", "8BF");
  ASSERT_EQ(LoadPlugins(folder.path), 3);
  // An empty list puts every loaded plug-in on the tool bar. Indexes follow the title order, so 0
  // to 2 exist and 3 is refused.
  PluginToolBarFiles().clear();
  EXPECT_TRUE(IsPluginOnToolBar(0));
  EXPECT_TRUE(IsPluginOnToolBar(2));
  EXPECT_FALSE(IsPluginOnToolBar(3));
  // Once the list has an entry, only the named files qualify, and letter case does not matter.
  PluginToolBarFiles() = {"INVERT.zrl"};
  EXPECT_FALSE(IsPluginOnToolBar(0));  // "Agrandir" comes first
  // The index comes from the distance between the found item and the start of the list.
  EXPECT_TRUE(IsPluginOnToolBar(int(Find("Négatif") - PluginList().data())));
  PluginToolBarFiles().clear();

  // Only directly in the folder, its name in any case.
  EXPECT_FALSE(Is8bfHostPresent(folder.path));
  folder.Add("invert", "", "8BF");
  // True without another LoadPlugins, so the answer comes from the folder on disk, not from the
  // list.
  EXPECT_TRUE(Is8bfHostPresent(folder.path));
  EXPECT_FALSE(Is8bfHostPresent(folder.path + "/missing"));
  EXPECT_FALSE(Is8bfHostPresent(""));
  // An empty path loads nothing; it does not mean the current folder.
  EXPECT_EQ(LoadPlugins(""), 0);
}

TEST(PluginEnabling, KindRequirementsAndDocumentFacts) {
  TPluginDocumentFacts photo;  // one true-colour photo, one layer
  photo.ImageOpen = true;
  photo.DocumentCount = 1;
  photo.TrueColor = true;
  photo.LayerCount = 1;
  photo.CurrentLayerBitmap = true;
  photo.FileName = "/pictures/photo.jpg";
  // Left at its defaults, which stand for no open image.
  TPluginDocumentFacts none;
  // Changes a copy of photo, so one case cannot affect the next.
  auto with = [&](auto Change) {
    TPluginDocumentFacts f = photo;
    Change(f);
    return f;
  };
  struct Case {
    const char* What;
    // The kind brings its own conditions: 0 needs a true-colour image and a bitmap layer neither
    // locked nor hidden, 1 needs a single layer and a free background, 3 needs an image, while 2
    // and 4 run without one.
    int Kind;
    // Flags add conditions to those of the kind. Where both flags of a pair are set, the first
    // decides: true colour with 256 colours passes on a true-colour photo. Without an image,
    // BRW_REQ_IMAGE still refuses, but the true-colour and selection flags of the last case are
    // not applied.
    uint32_t Requirements;
    // File-type flags go by the extension of FileName in any letter case, and one flag can cover
    // several: ".rle" passes as BMP and ".fax" as TIFF.
    TPluginDocumentFacts Facts;
    bool Enabled;
  } cases[] = {
      {"filter on a photo", 0, 0, photo, true},
      {"filter without image", 0, 0, none, false},
      {"import without image", 2, 0, none, true},
      {"tool without image", 4, 0, none, true},
      {"export without image", 3, 0, none, false},
      {"import, 0x40, no image", 2, BRW_REQ_IMAGE, none, false},
      {"import, 0x40, an image", 2, BRW_REQ_IMAGE, photo, true},
      {"filter on a text layer", 0, 0, with([](auto& f) { f.CurrentLayerBitmap = false; }), false},
      {"filter on a locked layer", 0, 0, with([](auto& f) { f.CurrentLayerLockedOrHidden = true; }), false},
      {"filter on 256 colours", 0, 0, with([](auto& f) { f.TrueColor = false; }), false},
      {"image with two layers", 1, 0, with([](auto& f) { f.LayerCount = 2; }), false},
      {"image, hidden background", 1, 0, with([](auto& f) { f.BackgroundLockedOrHidden = true; }), false},
      {"image on a photo", 1, 0, photo, true},
      {"export, 0x80, one document", 3, BRW_REQ_TWO_DOCUMENTS, photo, false},
      {"export, 0x80, two", 3, BRW_REQ_TWO_DOCUMENTS, with([](auto& f) { f.DocumentCount = 2; }), true},
      {"first flag of a pair wins", 4, BRW_REQ_TRUE_COLOR | BRW_REQ_256_COLORS, photo, true},
      {"256 colours needed", 4, BRW_REQ_256_COLORS, photo, false},
      {"selection needed", 4, BRW_REQ_SELECTION, photo, false},
      {"selection pair", 4, BRW_REQ_SELECTION | BRW_REQ_NO_SELECTION,
       with([](auto& f) { f.SelectionShown = true; }), true},
      {"no selection", 4, BRW_REQ_NO_SELECTION, with([](auto& f) { f.SelectionShown = true; }), false},
      {"transparent needed", 4, BRW_REQ_TRANSPARENT, photo, false},
      {"not transparent", 4, BRW_REQ_NOT_TRANSPARENT, photo, true},
      {"layers needed", 4, BRW_REQ_LAYERS, photo, false},
      {"one layer", 4, BRW_REQ_ONE_LAYER, photo, true},
      {"alpha needed", 4, BRW_REQ_ALPHA, with([](auto& f) { f.BackgroundAlpha = true; }), true},
      {"no alpha", 4, BRW_REQ_NO_ALPHA, with([](auto& f) { f.BackgroundAlpha = true; }), false},
      {"JPEG file", 4, BRW_REQ_JPEG, photo, true},
      {"PNG file", 4, BRW_REQ_PNG, photo, false},
      {"PNG in capitals", 4, BRW_REQ_PNG, with([](auto& f) { f.FileName = "/a/B.PNG"; }), true},
      {"BMP or RLE", 4, BRW_REQ_BMP, with([](auto& f) { f.FileName = "/a/b.rle"; }), true},
      {"TIFF", 4, BRW_REQ_TIFF, with([](auto& f) { f.FileName = "/a/b.fax"; }), true},
      {"GIF", 4, BRW_REQ_GIF, photo, false},
      {"selection file", 4, BRW_REQ_SELECTION_FILE, with([](auto& f) { f.FileName = "/a/b.zrs"; }), true},
      {"metadata", 4, BRW_REQ_METADATA, photo, false},
      {"requirements without image", 2, BRW_REQ_TRUE_COLOR | BRW_REQ_SELECTION, none, true},
  };
  // EXPECT rather than ASSERT, so one wrong case does not hide those after it; What names the case
  // in the failure message.
  for (const Case& c : cases)
    EXPECT_EQ(PluginCommandEnabled(c.Kind, c.Requirements, c.Facts), c.Enabled) << c.What;
}
