// The format registry: the start registrations, the filters the open and
// save dialogs get, the save-format table and the predicates.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/FileRoutines.h"
#include "formats/registry.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Texts.h"

namespace {

// Classes standing in for formats this test does not need to read.
#define STAND_IN(name) const TGraphicClassInfo name{#name, nullptr};
// Each use defines a constant whose Name is the macro argument as text. The tests tell classes
// apart by the address of these constants, so a class needs one definition here and nothing behind
// it.
STAND_IN(TMetafile)
STAND_IN(TJPEGImage)
STAND_IN(TTargaGraphic)
STAND_IN(TPCXGraphic)
STAND_IN(TRLAGraphic)
STAND_IN(TSGIGraphic)
STAND_IN(TPSDGraphic)
STAND_IN(TPPMGraphic)
STAND_IN(TAutodeskGraphic)
STAND_IN(TPCDGraphic)
STAND_IN(TCUTGraphic)
STAND_IN(TPSPGraphic)
STAND_IN(TIconImage)
STAND_IN(TLayeredStandIn)
STAND_IN(TZrsStandIn)
STAND_IN(TZrvImage)
STAND_IN(TTiffImage)
STAND_IN(TGIFImage)
#undef STAND_IN

struct TStart {
  const char* ext;
  TGraphicClass cls;
  // Filled only on the first row of each class and empty on its other rows. An empty text leaves
  // the name given earlier in place, so the row that carries it has to stay ahead of the others of
  // its class.
  const char* classDescription;
};

// Every extension the program registers at start, with its class and class
// description. Those a format of this build registers itself are left to it.
const std::vector<TStart>& StartRegistrations() {
  // Built on the first call and then shared by reference. The order of rows matters only within a
  // class; the filters checked below sort by description.
  static const std::vector<TStart> table = {
      {"wmf", &TMetafile, "Metafile"},       {"emf", &TMetafile, ""},
      {"jfif", &TJPEGImage, "JPEG"},         {"jpg", &TJPEGImage, ""},
      {"jpe", &TJPEGImage, ""},              {"jpeg", &TJPEGImage, ""},
      {"win", &TTargaGraphic, "Targa"},      {"vst", &TTargaGraphic, ""},
      {"vda", &TTargaGraphic, ""},           {"tga", &TTargaGraphic, ""},
      {"icb", &TTargaGraphic, ""},           {"pcx", &TPCXGraphic, "Paintbrush"},
      {"pcc", &TPCXGraphic, ""},             {"scr", &TPCXGraphic, ""},
      {"rpf", &TRLAGraphic, "Alias/Wavefront"}, {"rla", &TRLAGraphic, ""},
      {"sgi", &TSGIGraphic, "SGI"},          {"rgba", &TSGIGraphic, ""},
      {"rgb", &TSGIGraphic, ""},             {"bw", &TSGIGraphic, ""},
      {"psd", &TPSDGraphic, "Photoshop"},    {"pdd", &TPSDGraphic, ""},
      {"ppm", &TPPMGraphic, "Portable map"}, {"pgm", &TPPMGraphic, ""},
      {"pbm", &TPPMGraphic, ""},             {"cel", &TAutodeskGraphic, "Autodesk"},
      {"pic", &TAutodeskGraphic, ""},        {"pcd", &TPCDGraphic, "Photo-CD"},
      {"cut", &TCUTGraphic, "Dr. Halo"},     {"psp", &TPSPGraphic, "Paintshop Pro"},
      {"tub", &TPSPGraphic, ""},             {"ico", &TIconImage, "Icône"},
      {"zri", &TLayeredStandIn, "Brindlewick Image"}, {"zrs", &TZrsStandIn, "Brindlewick Sélection"},
      {"zrv", &TZrvImage, "Brindlewick Tracé vectoriel"}, {"tiff", &TTiffImage, "TIFF"},
      {"tif", &TTiffImage, ""},              {"fax", &TTiffImage, ""},
      {"tf8", &TTiffImage, ""},              {"btf", &TTiffImage, ""},
      {"gif", &TGIFImage, "GIF"}};
  return table;
}

class Registry : public ::testing::Test {
 protected:
  // FileFormatList() is shared by the whole program, so each test starts from a reset list and
  // leaves one behind. After the reset the program's own formats can be found without any help
  // from the test, as ProgramFormatsRegisterThemselves shows.
  void SetUp() override { ResetImageFormatsForTesting(); }
  void TearDown() override {
    // TranslatedNamesReplaceTheDescriptions changes shared texts. Without this reset, later tests
    // that expect "Toutes les images" could meet "All pictures" instead.
    ResetTextsForTesting();
    ResetImageFormatsForTesting();
  }
  // Completes the program's registry with the formats not built in yet.
  static void RegisterTheRest() {
    TFileFormatList& list = FileFormatList();
    for (const TStart& s : StartRegistrations())
      if (list.FindExtension(s.ext) < 0)
        list.RegisterFormat(s.ext, s.classDescription, "", ftRaster, false, s.cls);
  }
};

// Builds the expected dialog text: description, masks in brackets, a bar, then the bare masks.
// Bars stand between entries but not at the end, so {"GIF", "*.gif"} and {"PNG", "*.png"} give
// "GIF (*.gif)|*.gif|PNG (*.png)|*.png".
std::string Entries(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string out;
  for (const auto& [description, masks] : entries) {
    if (!out.empty()) out += "|";
    out += description + " (" + masks + ")|" + masks;
  }
  return out;
}

TEST_F(Registry, TheOpenFilterListsEveryClassByDescription) {
  RegisterTheRest();
  // The order ignores case: Photoshop comes before PNG and Targa before TIFF, which a plain byte
  // comparison would turn round. The masks within a class are sorted as well, whatever order they
  // were registered in.
  const std::string classes = Entries({
      {"Alias/Wavefront", "*.rla;*.rpf"},
      {"Autodesk", "*.cel;*.pic"},
      {"BMP", "*.bmp;*.dib;*.rle"},
      {"Brindlewick Image", "*.zri"},
      {"Brindlewick Sélection", "*.zrs"},
      {"Brindlewick Tracé vectoriel", "*.zrv"},
      {"Dr. Halo", "*.cut"},
      {"GIF", "*.gif"},
      {"Icône", "*.ico"},
      {"JPEG", "*.jfif;*.jpe;*.jpeg;*.jpg"},
      {"Metafile", "*.emf;*.wmf"},
      {"Paintbrush", "*.pcc;*.pcx;*.scr"},
      {"Paintshop Pro", "*.psp;*.tub"},
      {"Photo-CD", "*.pcd"},
      {"Photoshop", "*.pdd;*.psd"},
      {"PNG", "*.png"},
      {"Portable map", "*.pbm;*.pgm;*.ppm"},
      {"SGI", "*.bw;*.rgb;*.rgba;*.sgi"},
      {"Targa", "*.icb;*.tga;*.vda;*.vst;*.win"},
      {"TIFF", "*.btf;*.fax;*.tf8;*.tif;*.tiff"},
  });
  // This entry has its own mask order and shows no masks in its description. The closing bar lets
  // the next part be appended directly.
  const std::string mostCommon =
      "Images les plus courantes|*.png;*.jpg;*.jpeg;*.tif;*.tiff;*.tga;*.bmp;*.gif;*.zri|";
  std::string filter;
  BuildOpenFilterString(true, false, true, false, filter);
  EXPECT_EQ(filter, mostCommon + "Toutes les images|*.*|" + classes);

  // Dropping duplicates leaves the most-common entry whole.
  std::string dropped = classes;
  // Each mask occurs twice in an entry, in the brackets and after the bar, hence the loop until
  // none is found. The leading semicolon goes with the mask so that no double separator stays
  // behind; this works because none of the three comes first in its class.
  for (const char* dup : {";*.jpeg", ";*.tiff", ";*.rgba"})
    for (size_t p; (p = dropped.find(dup)) != std::string::npos;) dropped.erase(p, strlen(dup));
  // Only the last argument differs from the first call, so it alone accounts for the missing jpeg,
  // tiff and rgba masks. The most-common entry still has *.jpeg and *.tiff.
  BuildOpenFilterString(true, false, true, true, filter);
  EXPECT_EQ(filter, mostCommon + "Toutes les images|*.*|" + dropped);
  // Spelled out by hand, so that the result does not rest on the erasing loop above alone.
  EXPECT_NE(filter.find("JPEG (*.jfif;*.jpe;*.jpg)|*.jfif;*.jpe;*.jpg|"), std::string::npos);

  // The all-images line and the browser's mask list.
  BuildOpenFilterString(false, true, false, false, filter);
  // rfind with position 0 can match only at the start, which makes it a prefix test. Here the
  // entry lists real masks in place of *.*, sorted across all classes: btf of TIFF stands between
  // bmp and bw.
  EXPECT_EQ(filter.rfind("Toutes les images|*.bmp;*.btf;*.bw;*.cel;", 0), 0u) << filter;
  std::string masks;
  ImageFileMaskList(masks);
  // The browser gets bare masks joined by semicolons. A bar would mean that a description or a
  // second filter entry had slipped in.
  EXPECT_EQ(masks.find('|'), std::string::npos);
  EXPECT_TRUE(masks.ends_with(";*.zri;*.zrs;*.zrv")) << masks;
  EXPECT_EQ(masks.rfind("*.bmp;*.btf;", 0), 0u);
}

TEST_F(Registry, ProgramFormatsRegisterThemselves) {
  TFileFormatList& list = FileFormatList();
  // Nothing is registered by the test itself, so these four must come from the program's own
  // formats.
  for (const char* ext : {"png", "bmp", "rle", "dib"}) EXPECT_GE(list.FindExtension(ext), 0) << ext;
  ASSERT_NE(list.GraphicClassOf("png"), nullptr);
  // The lookup takes a bare extension, one with a dot or a whole file name, in any case. An
  // unknown or empty name gives nullptr, and FindExtension gives -1, without raising.
  EXPECT_STREQ(list.GraphicClassOf(".PNG")->Name, "TPngImage");
  EXPECT_STREQ(list.GraphicClassOf("picture.bmp")->Name, "TBitmap");
  EXPECT_EQ(list.GraphicClassOf("dib"), list.GraphicClassOf("rle"));
  EXPECT_EQ(list.GraphicClassOf("xyz"), nullptr);
  EXPECT_EQ(list.GraphicClassOf(""), nullptr);
  EXPECT_EQ(list.FindExtension(""), -1);
}

TEST_F(Registry, RegisteringAndRemoving) {
  // A local list, so the counts below start from zero and the program's list stays untouched.
  TFileFormatList list;
  list.RegisterFormat("tga", "Targa", "", ftRaster, false, &TTargaGraphic);
  // An empty extension is ignored without an error, which is why the count below is still 1.
  list.RegisterFormat("", "Nothing", "", ftRaster, false, &TTargaGraphic);
  EXPECT_EQ(list.ExtensionCount(), 1);
  EXPECT_EQ(list.GraphicClassOf("TGA"), &TTargaGraphic);
  EXPECT_EQ(list.GraphicClassOf(".tga"), &TTargaGraphic);
  try {
    // The clash is found although the first registration was in lower case.
    list.RegisterFormat("TGA", "", "", ftRaster, false, &TPCXGraphic);
    ADD_FAILURE() << "a second registration must raise";
  } catch (const EInvalidGraphic& e) {
    EXPECT_STREQ(e.what(), "Attempt to register TGA twice.");
  }
  // Replace moves the extension; the old class leaves at its last one.
  list.RegisterFormat("tga", "Paintbrush", "", ftRaster, true, &TPCXGraphic);
  EXPECT_EQ(list.GraphicClassOf("tga"), &TPCXGraphic);
  EXPECT_EQ(list.FindClassIndex(&TTargaGraphic), -1);
  // Paintbrush came in and Targa went out, so one class remains. A count of 2 would mean that a
  // class without extensions had been left in the list.
  ASSERT_EQ(list.ClassCount(), 1);
  EXPECT_EQ(list.ClassAt(0).Count, 1);

  // Removing one extension keeps the class while it has others.
  list.RegisterFormat("bmp", "BMP", "", ftRaster, false, &TMetafile);
  list.RegisterFormat("rle", "", "RLE", ftRaster, false, &TMetafile);
  list.RegisterFormat("dib", "", "DIB", ftRaster, false, &TMetafile);
  list.RemoveFormat("rle", &TMetafile);
  // An unknown extension of a known class is no error and changes nothing.
  list.RemoveFormat("none", &TMetafile);
  EXPECT_EQ(list.FindExtension("rle"), -1);
  EXPECT_GE(list.FindExtension("bmp"), 0);
  EXPECT_GE(list.FindExtension("dib"), 0);
  EXPECT_GE(list.FindClassIndex(&TMetafile), 0);
  // An empty extension stands for the whole class: bmp and dib go together with the class entry.
  // Doing it once more raises EListError, since the class itself is no longer known.
  list.RemoveFormat("", &TMetafile);
  EXPECT_EQ(list.FindClassIndex(&TMetafile), -1);
  EXPECT_EQ(list.FindExtension("dib"), -1);
  EXPECT_THROW(list.RemoveFormat("", &TMetafile), EListError);
}

TEST_F(Registry, BuildFilterKindsAndOptions) {
  TFileFormatList list;
  list.RegisterFormat("sgi", "SGI", "SGI", ftRaster, false, &TSGIGraphic);
  list.RegisterFormat("rgba", "", "SGI", ftRaster, false, &TSGIGraphic);
  list.RegisterFormat("bw", "", "SGI", ftRaster, false, &TSGIGraphic);
  list.RegisterFormat("emf", "Metafile", "", ftVector, false, &TMetafile);
  // The arguments are a type mask, a sort kind, option flags and a class. Zero or nullptr in the
  // first and last place means no restriction, so raster and vector formats both appear.
  std::string f;
  // One entry per extension, unsorted: duplicates stay.
  list.BuildFilter(0, 0, 0, nullptr, f);
  EXPECT_EQ(f, "SGI|*.sgi|SGI|*.rgba|SGI|*.bw|Metafile|*.emf");
  // Sorted descriptions ignore duplicates.
  list.BuildFilter(0, 2, 0, nullptr, f);
  // The three SGI entries share one description, so only the first registered, sgi, survives.
  // Listing all masks of a class takes foCompact, as below.
  EXPECT_EQ(f, "Metafile|*.emf|SGI|*.sgi");
  // Per class with the all-images entry; masks in registration order (kind 2)
  // or sorted (kind 1).
  list.BuildFilter(0, 2, foCompact | foIncludeAll, nullptr, f);
  // The classes are sorted but the all-images masks keep the order of registration. BuildFilter
  // joins masks with "; ", while BuildOpenFilterString uses ";" alone.
  EXPECT_EQ(f, "Toutes les images|*.sgi; *.rgba; *.bw; *.emf|Metafile|*.emf|SGI|*.sgi; *.rgba; *.bw");
  list.BuildFilter(0, 1, foCompact | foIncludeExtension, nullptr, f);
  EXPECT_EQ(f, "Metafile (*.emf)|*.emf|SGI (*.bw; *.rgba; *.sgi)|*.bw; *.rgba; *.sgi");
  // The type mask and the class filter.
  list.BuildFilter(ftVector, 1, foCompact, nullptr, f);
  EXPECT_EQ(f, "Metafile|*.emf");
  list.BuildFilter(0, 1, foCompact, &TSGIGraphic, f);
  EXPECT_EQ(f, "SGI|*.bw; *.rgba; *.sgi");
}

TEST_F(Registry, TheSaveFormatTable) {
  std::string f;
  // The argument adds the all-images entry; SaveFilterString below starts straight with BMP. The
  // entries follow the table's own order, the one the indexes below count in: BMP is 0, JPEG 2,
  // TIFF 7.
  BuildSaveFilterString(true, f);
  EXPECT_EQ(f,
            "Toutes les images|*.bmp;*.gif;*.jpg;*.jpeg;*.jpe;*.jfif;*.zri;*.png;*.rle;*.tga;*.tif;*.tiff|"
            "BMP (*.bmp)|*.bmp|GIF (*.gif)|*.gif|JPEG (*.jpg;*.jpeg;*.jpe;*.jfif)|*.jpg;*.jpeg;*.jpe;*.jfif|"
            "Brindlewick (*.zri)|*.zri|PNG (*.png)|*.png|RLE (*.rle)|*.rle|Targa (*.tga)|*.tga|"
            "TIFF (*.tif;*.tiff)|*.tif;*.tiff");
  SaveFilterString(f);
  EXPECT_EQ(f.rfind("BMP (*.bmp)|*.bmp|GIF", 0), 0u);
  EXPECT_EQ(SaveFormatCount(), 8);

  // The beginning of an extension is enough: "a.jp" finds JPEG, and "a.t" finds TIFF at 7 although
  // tga also begins with t. A dot in a directory name does not count.
  struct {
    const char* name;
    int index;
  } cases[] = {{"a.bmp", 0},       {"a.JPEG", 2},       {"/x/a.jpg", 2}, {"a.jp", 2},
               {"a.tif", 7},       {"a.tiff", 7},       {"a.t", 7},      {"a.zri", 3},
               {"a.png", 4},       {"a.pcx", -1},       {"noext", -1},   {"", -1},
               {"/dir.jpg/noext", -1}, {"a.rle", 5},    {"a.tga", 6},    {"a.gif", 1}};
  for (const auto& c : cases) {
    EXPECT_EQ(SaveFormatIndex(c.name), c.index) << c.name;
    EXPECT_EQ(IsSaveFormatFileName(c.name), c.index >= 0) << c.name;
  }

  // The second argument picks the form: 0 is the name with the first mask, 1 the name alone, 2 the
  // first extension with its dot. An index or form out of range gives an empty text; 8 is one past
  // the last row.
  EXPECT_EQ(SaveFormatText(2, 0), "JPEG (*.jpg)");
  EXPECT_EQ(SaveFormatText(2, 1), "JPEG");
  EXPECT_EQ(SaveFormatText(7, 2), ".tif");
  EXPECT_EQ(SaveFormatText(8, 0), "");
  EXPECT_EQ(SaveFormatText(-1, 0), "");
  EXPECT_EQ(SaveFormatText(0, 3), "");
}

TEST_F(Registry, WhatEachFormatKeeps) {
  // The predicates are asked by name alone; the test creates no such files. Note that rle differs
  // from bmp in alpha, palette and the need for 256 colours, although both belong to the same
  // graphic class. A name without extension answers false throughout.
  struct {
    const char* name;
    bool transparency, layers, alpha, palette, needs256;
  } cases[] = {
      {"a.gif", true, false, false, true, false},  {"a.PNG", true, false, true, true, false},
      {"a.zri", true, true, true, false, false},   {"a.tif", false, false, true, true, false},
      {"a.fax", false, false, true, true, false},  {"a.bmp", false, false, true, true, false},
      {"a.dib", false, false, true, true, false},  {"a.tga", false, false, true, false, true},
      {"a.rle", false, false, false, false, true}, {"a.jpg", false, false, false, false, false},
      {"noext", false, false, false, false, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(FormatKeepsTransparency(c.name), c.transparency) << c.name;
    EXPECT_EQ(FormatKeepsLayers(c.name), c.layers) << c.name;
    EXPECT_EQ(FormatKeepsAlpha(c.name), c.alpha) << c.name;
    EXPECT_EQ(FormatKeepsPalette(c.name), c.palette) << c.name;
    EXPECT_EQ(FormatNeeds256Colors(c.name), c.needs256) << c.name;
  }
}

TEST_F(Registry, ExtensionTests) {
  EXPECT_TRUE(IsBmpFileName("A.BMP"));
  // The whole extension has to match here, unlike in SaveFormatIndex, which accepts its beginning.
  // A bare "bmp" without a dot is a file name, not an extension.
  EXPECT_FALSE(IsBmpFileName("a.bmpx"));
  EXPECT_TRUE(IsBmpFileName("a.dib"));
  EXPECT_FALSE(IsBmpFileName("bmp"));
  EXPECT_FALSE(IsBmpFileName("/some.bmp/file"));
  EXPECT_TRUE(IsPcxFileName("a.scr"));
  EXPECT_TRUE(IsMetafileFileName("a.EMF"));
  EXPECT_EQ(LowerFileExt("/a/b.c/Name.TxT"), ".txt");
  // The dot belongs to the result, so a name ending in a dot gives "." and not an empty text. A
  // name that is nothing but an extension counts as one, unlike in std::filesystem.
  EXPECT_EQ(LowerFileExt("name."), ".");
  EXPECT_EQ(LowerFileExt(".zrs"), ".zrs");
}

TEST_F(Registry, TranslatedNamesReplaceTheDescriptions) {
  RegisterTheRest();
  // These are shared variables, set before the call that brings them into the descriptions.
  // BuildFilter must then show the new all-images text too.
  GetOeAll = "All pictures";
  GetFltIconFile = "Icon";
  FormatNameSelection = "Brindlewick Selection";
  RegisterTranslatedFormatNames();
  EXPECT_EQ(FormatDescription(0), "All pictures");
  EXPECT_EQ(FormatDescription(6), "Icon");
  std::string f;
  FileFormatList().BuildFilter(0, 1, foCompact | foIncludeAll, nullptr, f);
  EXPECT_EQ(f.rfind("All pictures|", 0), 0u);
}

}  // namespace
