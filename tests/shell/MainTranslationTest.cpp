// Start-up with a language library beside the program, and without one.
#include <gtest/gtest.h>

#include <filesystem>

#include "ProgramFolder.h"
#include "platform/core/Texts.h"
#include "shell/MainForm.h"

namespace fs = std::filesystem;

namespace {

// Resets the program-wide texts on entry and on exit, so a translation loaded in one block can't
// reach the next, even when an assertion leaves early.
struct TextsReset {
  TextsReset() { ResetTextsForTesting(); }
  ~TextsReset() { ResetTextsForTesting(); }
};

TEST(MainTranslation, ALibraryBesideTheProgramReplacesTheTextsAndRemovingItGivesFrenchBack) {
  {
    // Declared before the folder and the form, so it is destroyed last and the texts go back only
    // once the form is gone.
    TextsReset reset;
    TProgramFolder program;
    // The library must be in place before the form is built, since the texts are expected
    // translated as soon as its constructor returns.
    fs::copy_file(BRW_STARTUP_PLG, program.path + "startup-en.plg");
    TMainForm form({QStringLiteral("-noplugins")});
    EXPECT_TRUE(TranslationLoaded);
    EXPECT_EQ(GetTrStaReady, "Ready");
    EXPECT_EQ(FormatNameSelection, "Brindlewick Selection");
    EXPECT_EQ(FormatNamePath, "Brindlewick Vectorial path");
    EXPECT_EQ(GetTrDlgMain1, "The image \"%s\" has been modified.");
    EXPECT_EQ(form.Settings.PrintUnit, 1);  // the language asks for inches, no stored unit
  }
  {
    TextsReset reset;
    TProgramFolder program;
    TMainForm form({QStringLiteral("-noplugins")});
    EXPECT_FALSE(TranslationLoaded);
    EXPECT_EQ(GetTrStaReady, "Prêt");
    EXPECT_EQ(FormatNamePath, "Brindlewick Tracé vectoriel");
    EXPECT_EQ(form.Settings.PrintUnit, 0);
  }
}

TEST(MainTranslation, AStoredPrintUnitOverridesTheLanguages) {
  TextsReset reset;
  TProgramFolder program("[Params]\nRunMulti=1\nSplashScreen=0\nPrintUnit=0\n");
  fs::copy_file(BRW_STARTUP_PLG, program.path + "startup-en.plg");
  TMainForm form({QStringLiteral("-noplugins")});
  EXPECT_TRUE(TranslationLoaded);
  // The same library without a stored unit gives 1, so 0 with the translation loaded shows that
  // the stored value won.
  EXPECT_EQ(form.Settings.PrintUnit, 0);
}

}  // namespace
