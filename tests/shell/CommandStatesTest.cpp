// The command-state rules over snapshots of the document's state.
#include <gtest/gtest.h>

#include "shell/CommandStates.h"

namespace {

// An open true-colour picture with a visible, unlocked bitmap layer.
TCommandFacts Photo() {
  TCommandFacts f;
  f.I = f.TC = f.LV = f.LB = f.VIS = f.L0 = f.ANYV = f.FILE = true;
  f.LayerCount = 1;
  f.CurrentIsLayer0 = true;
  return f;
}

TEST(CommandStates, SnapshotsGiveThePartsStates) {
  TCommandFacts text = Photo();
  text.LB = false;  // a text layer is current
  text.LayerCount = 2;
  TCommandFacts indexed = Photo();
  indexed.TC = false;
  TCommandFacts empty;  // no image, a picture on the clipboard
  empty.CLIP = true;
  TCommandFacts locked = Photo();
  locked.L0 = false;
  TCommandFacts dialog = Photo();
  dialog.TD = true;

  struct {
    const char* Case;
    TCommandFacts Facts;
    const char* Command;
    bool Enabled;
  } cases[] = {
      {"text layer", text, "MenuReglage", false},
      {"text layer", text, "MenuFiltre", false},
      {"text layer", text, "BtnSymVert", false},
      {"text layer", text, "BtnFlou", false},
      {"text layer", text, "MenuEditionCopierFusion", true},
      {"photo", Photo(), "MenuReglage", true},
      {"photo", Photo(), "BtnRVB", false},
      {"photo", Photo(), "BtnFlou", true},
      {"indexed", indexed, "BtnRVB", true},
      {"indexed", indexed, "BtnAutoNiv", false},
      {"indexed", indexed, "BtnSymHorz", true},
      {"no image", empty, "MenuEditionCollerImg", true},
      {"no image", empty, "BtnCollerImg", true},
      {"no image", empty, "BtnCollerSel", false},
      {"no image", empty, "MenuFichierEnregistrerSous", false},
      {"no image", empty, "BtnOuvrir", true},
      {"locked background", locked, "MenuImageTaille", false},
      {"locked background", locked, "BtnRedim", false},
      {"locked background", locked, "MenuDupliquer", true},
      {"tool dialog", dialog, "MenuFichierOuvrir", false},
      {"tool dialog", dialog, "MenuReglage", false},
  };
  for (const auto& c : cases) {
    const auto states = CommandStates(c.Facts);
    ASSERT_TRUE(states.count(c.Command)) << c.Command;
    EXPECT_EQ(states.at(c.Command), c.Enabled) << c.Case << ": " << c.Command;
  }
}

TEST(CommandStates, RecentCaptionShowsAnAmpersand) {
  EXPECT_EQ(RecentFileCaption(0, "/home/u/Tom & Jerry.png"), "&1 /home/u/Tom && Jerry.png");
  EXPECT_EQ(RecentFileCaption(11, "a.jpg"), "&12 a.jpg");
}

}  // namespace
