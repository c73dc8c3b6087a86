// The command-state rules, one row a command.
#include "shell/CommandStates.h"

#include <functional>
#include <vector>

namespace {

using TRule = std::function<bool(const TCommandFacts&)>;

struct TRuleRow {
  std::vector<const char*> Names;
  TRule Enabled;
};

const std::vector<TRuleRow>& Rules() {
  static const std::vector<TRuleRow> rows = {
      // Tool buttons.
      {{"BtnNew", "BtnOuvrir", "BtnExplore", "BtnAuto", "BtnParams", "BtnTwain"}, [](auto&) { return true; }},
      {{"BtnImprimer"}, [](auto& f) { return f.I && f.Printer; }},
      {{"BtnSelection"}, [](auto& f) { return f.I && f.SelectionAvailable; }},
      {{"BtnRVB"}, [](auto& f) { return f.I && (f.A || !f.TC); }},
      {{"BtnIndex"}, [](auto& f) { return f.I && !f.A && f.L0; }},
      {{"BtnTransparent"}, [](auto& f) { return f.I && f.LB && f.LV && (f.CurrentHasAlpha || f.LayerCount == 1); }},
      {{"BtnRedim", "BtnZone"}, [](auto& f) { return f.I && f.L0; }},
      {{"BtnText"}, [](auto& f) { return f.TC && !f.BT; }},
      {{"BtnAutoNiv", "BtnAutoCtr", "BtnLumMoins", "BtnLumPlus", "BtnColMoins", "BtnColPlus", "BtnRGB",
        "BtnCtrMoins", "BtnCtrPlus", "BtnGamPlus", "BtnGamMoins", "BtnAntipoussiere", "BtnAdoucir", "BtnFlou",
        "BtnDurcir", "BtnReinforce", "BtnHistog", "BtnGris", "BtnSepia", "BtnPhotoAncienne", "BtnVariante",
        "BtnDegrade", "BtnGorvane"},
       [](auto& f) { return f.TC && f.LB && f.LV && !f.BT; }},
      {{"BtnSymVert", "BtnSymHorz", "BtnRotation90h", "BtnRotation90a"}, [](auto& f) { return f.LB && f.LV; }},
      {{"EdiZoom", "BtnZoomAuto", "BtnZoomPe"}, [](auto& f) { return f.I; }},
      // Clipboard buttons.
      {{"BtnCopier"}, [](auto& f) { return f.LB && f.VIS; }},
      {{"BtnCollerSel"}, [](auto& f) { return f.CLIPP && !f.BT; }},
      {{"BtnCollerImg"}, [](auto& f) { return f.CLIP; }},
      // File menu.
      {{"MenuFichierEnregistrerSous", "MenuFichierEnregistrerDans", "MenuFichierFermer", "MenuFichierFermerTout",
        "MenuFichierInfos"},
       [](auto& f) { return !f.TD && f.I; }},
      {{"MenuFichierOuvrir"}, [](auto& f) { return !f.TD; }},
      {{"MenuFichierImprimer"}, [](auto& f) { return !f.TD && f.I && f.Printer && f.ANYV; }},
      {{"MenuFichierEnregistrer"}, [](auto& f) { return !f.TD && f.MOD; }},
      {{"MenuFichierRetablir"}, [](auto& f) { return !f.TD && f.MOD && f.FILE; }},
      // Edit menu.
      {{"MenuEditionUndo"}, [](auto& f) { return !f.TD && f.I && f.UndoItem; }},
      {{"MenuEditionRedo"}, [](auto& f) { return !f.TD && f.I && f.RedoItem; }},
      {{"MenuEditionCollerImg"}, [](auto& f) { return !f.TD && f.CLIP; }},
      {{"MenuEditionCouper", "MenuEditionEffacer"}, [](auto& f) { return !f.TD && f.TC && f.LV && f.LB && f.S; }},
      {{"MenuEditionCopier", "MenuEditionMotif"}, [](auto& f) { return !f.TD && f.I && f.LB && f.VIS; }},
      {{"MenuEditionCopierFusion"}, [](auto& f) { return !f.TD && f.I && f.LayerCount > 1; }},
      {{"MenuEditionCollerSel", "MenuEditionCollageSpecial"}, [](auto& f) { return !f.TD && f.CLIPP && !f.BT; }},
      {{"MenuEditionHistoriques"}, [](auto& f) { return !f.TD && f.I; }},
      // Image menu.
      {{"MenuImageTaille", "MenuImageRedim"}, [](auto& f) { return f.I && !f.TD && f.L0; }},
      {{"MenuDupliquer"}, [](auto& f) { return f.I && !f.TD; }},
  };
  return rows;
}

}  // namespace

std::map<std::string, bool> CommandStates(const TCommandFacts& F) {
  std::map<std::string, bool> out;
  for (const TRuleRow& r : Rules()) {
    const bool on = r.Enabled(F);
    for (const char* n : r.Names) out[n] = on;
  }
  // The Adjust and Filter menus as a whole.
  const bool adjust = F.TC && !F.TD && F.LV && F.LB && !F.BT;
  out["MenuReglage"] = adjust;
  out["MenuFiltre"] = adjust;
  return out;
}

std::string RecentFileCaption(int Index, const std::string& FileName) {
  std::string shown;
  for (char c : FileName) {
    if (c == '&') shown += '&';
    shown += c;
  }
  return "&" + std::to_string(Index + 1) + " " + shown;
}
