/*
 * Checks how FormatText and FormatTextArgs fill the placeholders of replaceable texts, first with
 * fixed expectations and then with random input. Arguments pair with placeholders by position, and
 * one whose type does not fit leaves its placeholder in the output. The texts and the decimal
 * separator are shared by the process, so the fixture resets both before each test, and a test
 * that expects a comma installs it first.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/core/TextFormat.h"
#include "platform/core/Texts.h"

namespace {

// The reset of the texts in SetUp matters because one test assigns GetTrDlgMain1, whose built-in
// text another test expects.
struct TextFormatRules : ::testing::Test {
  void SetUp() override {
    ResetTextsForTesting();
    ResetTextFormatForTesting();
  }
  void TearDown() override { ResetTextFormatForTesting(); }
};

}  // namespace

TEST_F(TextFormatRules, TheBuiltInFormatsGiveTheirFrenchTexts) {
  SetTextDecimalSeparator(',');
  struct Row {
    std::string Got, Want;
  };
  // Numbers with a fraction get two places and the installed comma: 1.5 gives 1,50 and 0.999
  // rounds up to 1,00. An argument that is already text, such as "0,769", goes in unchanged.
  const Row rows[] = {
      {FormatText(GetTrFmtOpacity, 50), "Opacité : 50%"},
      {FormatText(GetTrFmtHue, -30), "Teinte : -30°"},
      {FormatText(GetTrFmtLevel, 1.5), "Niveau : 1,50"},
      {FormatText(GetTrFmtGamma, 0.999), "Correction gamma : 1,00"},
      {FormatText(GetTrFmtResolution, 300.0), "300,00 dpi"},
      {FormatText(GetTrFmtRadius, 12), "Rayon : 12 pixels"},
      {FormatText(GetTrFmtFileSize, "12 Ko"), "Taille du fichier : 12 Ko"},
      {FormatText(GetTrFmtUntitled, 3), "Sans titre 3"},
      {FormatText(GetTrFmtLayerName, 2), "Calque 2"},
      {FormatText(GetTrFmtDuplicate, std::string("a.png")), "Copie de a.png"},
      {FormatText(GetTrStaFmtExploring, 7), "Exploration : 7 image(s)"},
      {FormatText(GetTrFmtInfoSel, 1, 2, 30, 40, 30, 39, "0,769"), "1:2 => 30:40 (L=30  H=39  L/H=0,769)"},
      {FormatText(GetTrFmtInfoSel2, 0, 0, 9, 9, 10, 10), "0:0 => 9:9 (L=10  H=10)"},
      {FormatText(GetTrDlgMain1, "photo.png"), "L'image \"photo.png\" a été modifiée."},
      {FormatText(GetTrDlgPrint1, 1.0, 21.5), "La largeur doit être comprise entre 1,00 et 21,50 !"},
      {FormatText(GetTrDlgImage7, "a.png", "b.png"), "Renommer l'image \"a.png\"\ren \"b.png\" ?"},
      {FormatText(GetDlgPictureFmt, 640, 480), "640x480 pixels"},
      {FormatText(GetTrFmtExploreProperties, "a", "b", "c", "d", "e", 4),
       "Nom du fichier : a\rDossier : b\rDimensions : c\r\rTaille du fichier : d\rDate : e\r\rNombre d'images : 4"},
      {FormatText(DerivedAmountPercentFormat, 20), "Gain : 20%"},
      {FormatText(DerivedNoiseFormat, 5), "Bruit : 5"},
  };
  for (const Row& r : rows) EXPECT_EQ(r.Got, r.Want);
}

TEST_F(TextFormatRules, EveryFormatOfTheListTakesArgumentsOfItsSignature) {
  for (const TTextKeyInfo& info : TextKeyTable()) {
    // Entries without a variable or with an empty signature have no arguments to try.
    if (!info.Variable || !*info.Signature) continue;
    std::vector<TTextArg> args;
    // One letter stands for one argument: 'd' an integer, 's' a string, and the rest a
    // floating-point number. "ds" thus gives the list 7, "T".
    for (const char* c = info.Signature; *c; ++c) {
      if (*c == 'd') args.emplace_back(int64_t(7));
      else if (*c == 's') args.emplace_back(std::string("T"));
      else args.emplace_back(static_cast<long double>(2.5));
    }
    const std::string out = FormatTextArgs(*info.Variable, args);
    // A mismatched placeholder stays visible, so a format that disagrees with its signature is
    // caught here. The arguments contain no "%", so a hit comes from the format.
    for (const char* left : {"%d", "%s", "%f", "%.2f"})
      EXPECT_EQ(out.find(left), std::string::npos) << info.Name << ": " << out;
  }
}

TEST_F(TextFormatRules, MismatchedMissingAndUnknownPlaceholdersShowAsWritten) {
  struct Row {
    std::string Got, Want;
  };
  // A mismatch still uses up its argument: in "%d, %s" with "x" and "y", the "%d" stays and "%s"
  // gets "y". Only "%f" converts, taking the integer 7 as 7.00. "%.0f" of 2.5 gives 2 because a
  // tie goes to the even digit.
  const Row rows[] = {
      {FormatText("%s %s", "a"), "a %s"},
      {FormatText("%d", "text"), "%d"},
      {FormatText("%s", 12), "%s"},
      {FormatText("%d then %s", "x", 3), "%d then %s"},  // arguments pair by position
      {FormatText("%d, %s", "x", "y"), "%d, y"},
      {FormatText("100%%"), "100%"},
      {FormatText("%n%x%5d%", 1), "%n%x%5d%"},
      {FormatText("%.f", 1.0), "%.f"},
      {FormatText("Sans placeholder", 1, "extra", 2.0), "Sans placeholder"},  // extras ignored
      {FormatText("%d", int64_t(-9223372036854775807LL - 1)), "-9223372036854775808"},
      {FormatText("%.0f|%.3f|%f", 2.5, 1.0 / 3, 1e6), "2|0.333|1000000.00"},
      {FormatText("%f", 7), "7.00"},
      {FormatText("L'image \"photo\" a été modifiée."), "L'image \"photo\" a été modifiée."},
  };
  for (const Row& r : rows) EXPECT_EQ(r.Got, r.Want);
  // A library's text for the save question without "%s" shows as it is and
  // drops the file name.
  GetTrDlgMain1 = "Image changed.";
  EXPECT_EQ(FormatText(GetTrDlgMain1, "photo.png"), "Image changed.");
}

TEST_F(TextFormatRules, TheDecimalSeparatorIsTheInstalledOne) {
  EXPECT_EQ(FormatText("%.2f %f", 1.255, 3.0), "1.25 3.00");  // binary 1.255 is below the half
  SetTextDecimalSeparator(',');
  EXPECT_EQ(TextDecimalSeparator(), ',');
  EXPECT_EQ(FormatText("%.2f %f", 1.5, -3.0), "1,50 -3,00");
  EXPECT_EQ(FormatText("%d", 1000), "1000");  // integers have no separator
  ResetTextFormatForTesting();
  EXPECT_EQ(FormatText("%f", 1.5), "1.50");
}

TEST_F(TextFormatRules, LongFormatsAndCaptionsWithPercentSigns) {
  // Long enough to show that the result is not cut to a small fixed buffer.
  std::string format(2000, 'a');
  format += "%d";
  EXPECT_EQ(FormatText(format, 42), std::string(2000, 'a') + "42");
  // A caption made part of a format keeps its "%" signs as text.
  const std::string caption = "Bruit 100%s";
  // Unescaped, the "%s" of the caption would pair with the 5 and leave "%d" without an argument.
  EXPECT_EQ(EscapePercent(caption), "Bruit 100%%s");
  EXPECT_EQ(FormatText(EscapePercent(caption) + " : %d", 5), "Bruit 100%s : 5");
}

TEST_F(TextFormatRules, RandomFormatsAgainstRandomArgumentListsNeverFault) {
  // The fixed seed gives the same sequence on every run, so a failing round can be repeated.
  std::mt19937 rng(1234);
  const char alphabet[] = "%%%ddsf.0123456789nxX \r\"";
  for (int round = 0; round < 5000; ++round) {
    std::string format;
    const int len = int(rng() % 40);
    // "%" is repeated in the alphabet to make placeholders frequent. The -1 leaves out the
    // terminating null.
    for (int i = 0; i < len; ++i) format += alphabet[rng() % (sizeof alphabet - 1)];
    std::vector<TTextArg> args;
    // Zero to four arguments against up to 39 characters, so both too few and too many occur.
    const int count = int(rng() % 5);
    for (int i = 0; i < count; ++i) {
      switch (rng() % 3) {
        case 0: args.emplace_back(int64_t(int32_t(rng()))); break;
        case 1: args.emplace_back(static_cast<long double>(int32_t(rng())) * 1e-3L); break;
        default: args.emplace_back(std::string(rng() % 4, 'z')); break;
      }
    }
    const std::string out = FormatTextArgs(format, args);
    // Allows each of the at most four arguments 140 characters on top of the format's own length.
    EXPECT_LE(out.size(), format.size() + 4 * 140u);
  }
}
