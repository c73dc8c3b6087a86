#include "platform/core/TextFormat.h"

#include <gtest/gtest.h>

#include <random>

namespace {

struct TextFormatTest : ::testing::Test {
  // The decimal separator is shared state, so it is reset after each test; otherwise the comma set
  // below would leak into later ones.
  void TearDown() override { ResetTextFormatForTesting(); }
};

TEST_F(TextFormatTest, PlaceholdersTakeArgumentsByType) {
  EXPECT_EQ(FormatText("Rayon : %d pixels", 3), "Rayon : 3 pixels");
  EXPECT_EQ(FormatText("L'image \"%s\" a été modifiée.", std::string("a.png")),
            "L'image \"a.png\" a été modifiée.");
  EXPECT_EQ(FormatText("%d%%", 50), "50%");
  // Without a precision, %f prints two decimals.
  EXPECT_EQ(FormatText("entre %f et %f !", 1.0, 2.5), "entre 1.00 et 2.50 !");
  EXPECT_EQ(FormatText("%.1f cm", 2.26), "2.3 cm");
  EXPECT_EQ(FormatText("%.0f", 7.0), "7");
  EXPECT_EQ(FormatText("%dx%d pixels", int64_t{6000}, 4000u), "6000x4000 pixels");
}

TEST_F(TextFormatTest, MismatchedOrMissingArgumentsPrintAsWritten) {
  // The first %s uses up the only argument, so the second stays in the output as literal text.
  EXPECT_EQ(FormatText("%s %s", "a"), "a %s");
  EXPECT_EQ(FormatText("%d", "text"), "%d");
  EXPECT_EQ(FormatText("%s", 5), "%s");
  EXPECT_EQ(FormatText("%n%x%", 1), "%n%x%");
  EXPECT_EQ(FormatText("no placeholder", 1, 2, "x"), "no placeholder");
  // A dot without digits or with three digits is not accepted as a precision.
  EXPECT_EQ(FormatText("%.f %.123f", 1.0, 2.0), "%.f %.123f");
}

TEST_F(TextFormatTest, DecimalSeparatorIsInjected) {
  SetTextDecimalSeparator(',');
  EXPECT_EQ(FormatText("%f / %.2f", 1.0, 0.5), "1,00 / 0,50");
  EXPECT_EQ(FormatText("%d", 1000), "1000");
}

TEST_F(TextFormatTest, EscapedCaptionNeverBecomesAPlaceholder) {
  // Unescaped, the %s in the caption would meet the number 12.
  std::string format = EscapePercent("Bruit %s") + " : %d";
  EXPECT_EQ(FormatText(format, 12), "Bruit %s : 12");
}

TEST_F(TextFormatTest, RandomFormatsAndArgumentsNeverFault) {
  // The fixed seed makes a failing round repeatable.
  std::mt19937 rng(1234);
  const char alphabet[] = "%%dsf.0129 xn";
  for (int round = 0; round < 2000; ++round) {
    std::string format;
    int len = static_cast<int>(rng() % 40);
    // The subtraction leaves out the terminating null character.
    for (int i = 0; i < len; ++i) format += alphabet[rng() % (sizeof alphabet - 1)];
    std::vector<TTextArg> args;
    int n = static_cast<int>(rng() % 4);
    for (int i = 0; i < n; ++i) {
      switch (rng() % 3) {
        case 0: args.emplace_back(static_cast<int64_t>(rng())); break;
        case 1: args.emplace_back(static_cast<long double>(rng()) / 7.0L); break;
        default: args.emplace_back(std::string(rng() % 5, 'z')); break;
      }
    }
    std::string out = FormatTextArgs(format, args);
    EXPECT_LE(out.size(), format.size() + 4 * 400);
  }
}

}  // namespace
