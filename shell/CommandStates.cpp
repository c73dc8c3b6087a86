// The command-state rules, one row a command.
#include "shell/CommandStates.h"

#include <functional>
#include <vector>

#include "controls/FoncUtils.h"
#include "platform/core/Texts.h"

namespace {

using TRule = std::function<bool(const TCommandFacts&)>;

// One rule shared by a group of commands: CommandStates runs Enabled once for the row and writes
// the same answer under each name, so a command joins an existing rule by adding its name to that
// row.
struct TRuleRow {
  std::vector<const char*> Names;
  TRule Enabled;
};

// The table is built on the first call and kept for the life of the program, so callers may hold
// the reference. The rules read nothing but the facts passed in, which lets the same table serve
// any state. A name that a later pass of CommandStates also writes loses the value given here.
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
      // On a layer above the background they run the Layer menu's transforms.
      {{"BtnSymVert", "BtnSymHorz", "BtnRotation90h", "BtnRotation90a"},
       [](auto& f) { return f.LB && f.LV; }},
      {{"EdiZoom", "BtnZoomAuto", "BtnZoomPe"}, [](auto& f) { return f.I; }},
      {{"BtnZoomPlus"}, [](auto& f) { return f.I && f.ZoomIn; }},
      {{"BtnZoomMoins"}, [](auto& f) { return f.I && f.ZoomOut; }},
      {{"BtnZoom100"}, [](auto& f) { return f.I && !f.ZoomBoxAt100; }},
      // Clipboard buttons.
      {{"BtnCopier"}, [](auto& f) { return f.LB && f.VIS; }},
      {{"BtnCollerSel"}, [](auto& f) { return f.CLIPP && !f.BT; }},
      {{"BtnCollerImg"}, [](auto& f) { return f.CLIP; }},
  };
  return rows;
}


// These two values are compared with SelShape and must stay equal to the numbers it carries.
// SelShape counts only while S is set, so the rules below test S along with it.
constexpr int ShapeRect = 0;
constexpr int ShapeBitmap = 12;

// Sets Name's enabled state.
void En(TMenuState& M, const char* Name, bool Value) { M.Items[Name].Enabled = Value; }

// All is the fallback for items without a state of their own. When TD is set the early return
// leaves only All = false, so no single item can switch itself back on; otherwise All is true and
// the lines below narrow it item by item.
TMenuState FileMenu(const TCommandFacts& f) {
  TMenuState m;
  m.All = !f.TD;
  if (f.TD) return m;
  for (const char* n : {"MenuFichierEnregistrerSous", "MenuFichierEnregistrerDans", "MenuFichierFermer",
                        "MenuFichierFermerTout", "MenuPluginExport", "MenuFichierInfos"})
    En(m, n, f.I);
  En(m, "MenuFichierImprimer", f.I && f.Printer && f.ANYV);
  En(m, "MenuTwain", f.TWAIN);
  // Saving depends on MOD alone, while reverting also needs FILE, a stored version to go back to.
  En(m, "MenuFichierEnregistrer", f.MOD);
  En(m, "MenuFichierRetablir", f.MOD && f.FILE);
  En(m, "MenuEnregistrerDansImage", f.I && f.FILE);
  return m;
}

// Fills twelve fixed slots, numbered from 1 in the item names and from 0 in the list. With three
// recent files, MenuFichierRecent1 to 3 are shown with captions and 4 to 12 are hidden with no
// caption set; entries past the twelfth are ignored.
TMenuState RecentMenu(const TCommandFacts& f) {
  TMenuState m;
  for (int i = 0; i < 12; ++i) {
    TItemState& item = m.Items["MenuFichierRecent" + std::to_string(i + 1)];
    item.Visible = i < int(f.RecentFiles.size());
    if (*item.Visible) item.Caption = RecentFileCaption(i, f.RecentFiles[size_t(i)]);
  }
  return m;
}

TMenuState SaveInMenu(const TCommandFacts&) {
  TMenuState m;
  m.Items["MenuEnregistrerDansPNG"].Visible = false;
  return m;
}

// Works in three stages: TD turns everything off, then come the items that make sense without an
// image, and last those that need one. An item added after the second early return falls back to
// All, which is false without an image.
TMenuState EditMenu(const TCommandFacts& f) {
  TMenuState m;
  if (f.TD) {
    m.All = false;
    return m;
  }
  m.All = f.I;
  // The early return for a missing image skips the fade code at the end, so the plain caption has
  // to be restored here or the name of the last undo step would stay in the menu.
  if (!f.I) m.Items["MenuAttenuer"].Caption = GetTrMnuFade;
  // Pasting as a new image and the purge items get their own state because they must work with no
  // image open, when All is false.
  En(m, "MenuEditionCollerImg", f.CLIP);
  const bool history = f.I && f.AnyUndoSteps;
  En(m, "MenuPurgerHistorique", history);
  En(m, "MenuPurgerClipboard", f.CLIP);
  En(m, "MenuPurgerMotif", f.PAT);
  // The parent entry is on as soon as one of its three purges has something to clear, so it never
  // opens onto nothing but disabled entries.
  En(m, "MenuEditionPurger", history || f.CLIP || f.PAT);
  if (!f.I) return m;
  // Undo and redo take their state from UndoMenuState, so menu and buttons cannot disagree. The
  // prefix test keeps its "Btn" entries out of this menu. The loop may run over a member of the
  // returned temporary because the range-for keeps the whole object alive.
  for (const auto& [name, item] : UndoMenuState(f).Items)
    if (name.rfind("Menu", 0) == 0) m.Items[name] = item;
  const bool drawable = f.LV && f.LB;  // a visible, unlocked bitmap layer
  En(m, "MenuEditionCouper", f.TC && drawable && f.S);
  En(m, "MenuEditionEffacer", f.TC && drawable && f.S);
  En(m, "MenuEditionCopier", f.LB && f.VIS);
  En(m, "MenuEditionMotif", f.LB && f.VIS);
  En(m, "MenuEditionCopierFusion", f.LayerCount > 1);
  const bool paste = f.CLIPP && !f.BT;
  En(m, "MenuEditionCollerSel", paste);
  En(m, "MenuEditionCollageSpecial", paste);
  if (paste) {
    En(m, "MenuEditionAssembler", f.CurrentIsLayer0 && f.LV);
    En(m, "MenuEditionCollerIn", f.LB && f.S && f.LV);
  }
  En(m, "MenuEditionContourRempl", drawable && !f.BT);
  En(m, "MenuEditionDetourage", f.TC && f.S && drawable && !f.BT);
  En(m, "MenuEditionRemplirMotif", f.PAT && f.TC && drawable && !f.BT);
  TItemState& repeat = m.Items["MenuEditionRepeter"];
  // A step must be recorded and also be allowed on the present layer. The caption below looks only
  // at RepeatSet, so a recorded step is still named while it cannot be run.
  repeat.Enabled = f.RepeatSet && f.TC && drawable && !f.BT && f.RepeatAllowed;
  repeat.Caption = f.RepeatSet ? GetTrMnuRepeat + " " + EscapeAmpersands(f.RepeatCaption) : GetTrMnuRepeat;
  TItemState& fade = m.Items["MenuAttenuer"];
  // Only undo kinds 4 to 10 and 23 can be faded: 7 passes, 11 does not. Kind 23 shows its own
  // caption without the fade word in front; both forms end in "...".
  const bool fadeKind = (f.UndoKind >= 4 && f.UndoKind <= 10) || f.UndoKind == 23;
  fade.Enabled = f.TC && f.UndoItem && !f.UndoNoFade && fadeKind && !f.BT;
  if (*fade.Enabled)
    fade.Caption = (f.UndoKind == 23 ? EscapeAmpersands(f.UndoCaption)
                                     : GetTrMnuFade + " " + EscapeAmpersands(f.UndoCaption)) + "...";
  else
    fade.Caption = GetTrMnuFade;
  return m;
}

// When the menu is off the two check marks are cleared explicitly, because All governs only the
// enabled state and a mark would otherwise stay from the previous image.
TMenuState SelectionMenu(const TCommandFacts& f) {
  TMenuState m;
  const bool on = f.I && !f.TD;
  m.All = on;
  if (!on) {
    m.Items["MenuSelAnimer"].Checked = false;
    m.Items["MenuSelReperes"].Checked = false;
    return m;
  }
  TItemState& show = m.Items["MenuSelSelection"];
  // The caption names what the click will do, not the present state: it offers to hide while a
  // selection is shown.
  show.Caption = f.S ? GetTrMnuSelHide : GetTrMnuSelShow;
  show.Enabled = f.SelectionAvailable;
  En(m, "MenuSelCalque", !f.CurrentIsLayer0 && f.LB && f.VIS);
  for (const char* n : {"MenuSelDilater", "MenuSelContracter", "MenuSelFrange", "MenuSelTransform", "MenuSelForme",
                        "MenuSelInverser", "MenuSelCentre", "MenuSelCopier", "MenuSelEnregistrer"})
    En(m, n, f.S);
  En(m, "MenuSelAdapter", f.S && f.SelShape != ShapeBitmap);
  En(m, "MenuSelColler", f.ShapeCopied);
  En(m, "MenuSelLissage", f.TC);
  TItemState& frame = m.Items["MenuSelReperes"];
  frame.Checked = f.SelFrame;
  // The frame is refused only for an existing bitmap selection. Without a selection the option
  // stays available, whatever shape SelShape still holds.
  frame.Enabled = !(f.S && f.SelShape == ShapeBitmap);
  m.Items["MenuSelAnimer"].Checked = f.SelAnimate;
  return m;
}

TMenuState ImageMenu(const TCommandFacts& f) {
  TMenuState m;
  m.Items["MenuImagePerspective"].Visible = false;
  m.Items["MenuImageHorizon"].Visible = false;
  const bool on = f.I && !f.TD && f.L0;
  m.All = on;
  // Set before the early return because duplicating does not need L0, unlike the rest of this
  // menu.
  En(m, "MenuDupliquer", f.I && !f.TD);
  if (!on) return m;
  TItemState& indexed = m.Items["MenuModeIndex"];
  // The mode in use is checked. With TC set and A clear, RGB is checked and disabled while indexed
  // and RGBA can be chosen. Indexed differs from the other two: it stays enabled while checked and
  // is blocked only by A.
  indexed.Checked = !f.TC;
  indexed.Enabled = !f.A;
  TItemState& rgb = m.Items["MenuModeRGB"];
  rgb.Checked = f.TC && !f.A;
  rgb.Enabled = !*rgb.Checked;
  TItemState& rgba = m.Items["MenuModeRGBA"];
  rgba.Checked = f.A;
  rgba.Enabled = !f.A;
  if (!f.ANYV) {
    // Nothing to see: only what works on the whole document stays.
    m.All = false;
    for (const char* n : {"MenuImageMode", "MenuImageRedim", "MenuImageZone", "MenuImageAdapter"}) En(m, n, true);
    return m;
  }
  En(m, "MenuImageRecadrerAuto", f.Layer0Visible);
  // Without a selection cropping is offered. With one it must not be inverted, and a picture that
  // is not true colour accepts only a rectangle: an indexed image with a bitmap selection is
  // refused, with a rectangular one accepted.
  En(m, "MenuImageRecadrer", !f.S || (!f.INV && (f.TC || f.SelShape == ShapeRect)));
  En(m, "MenuImageEncadrerExt", !f.BGT);
  for (const char* n : {"MenuImageOmbrageExt", "MenuImagePerspective", "MenuImageHorizon", "MenuImageCopyright"})
    En(m, n, f.TC && !f.BGT);
  En(m, "MenuImageCouleurTrans", f.Layer0Visible && (f.LayerCount == 1 || f.Layer0HasMask));
  En(m, "MenuImageTransAuto", !f.A);
  En(m, "MenuImageMaskTransp", !f.A);
  En(m, "MenuPluginImage", f.LayerCount == 1 && !f.A);
  return m;
}

// The shared gate of the adjustment and filter menus. A change here moves both, and FilterMenu
// then narrows the result for single filters.
bool AdjustAllowed(const TCommandFacts& f) { return f.TC && !f.TD && f.LV && f.LB && !f.BT; }

TMenuState AdjustMenu(const TCommandFacts& f) {
  TMenuState m;
  m.All = AdjustAllowed(f);
  return m;
}

TMenuState FilterMenu(const TCommandFacts& f) {
  TMenuState m;
  m.Items["MenuQuessel"].Visible = false;
  const bool on = AdjustAllowed(f);
  m.All = on;
  if (!on) return m;
  En(m, "MenuEncadrement", RepeatOnRectangleAllowed(f));
  // These two filters also run without a selection and refuse only an inverted one, whereas the
  // shadow filter below requires a selection that is not inverted.
  En(m, "MenuFiltreProgressif", !(f.S && f.INV));
  En(m, "MenuFiltreCtr3D", !(f.S && f.INV));
  En(m, "MenuFiltreOmbre", f.S && !f.INV);
  En(m, "MenuGorvane", true);  // the masks folder is always set
  return m;
}

TMenuState ViewMenu(const TCommandFacts& f) {
  TMenuState m;
  // Check marks and All are set before the TD return, so the marks stay correct while the menu is
  // off.
  m.Items["MenuAffichageOutils"].Checked = f.PaletteShown;
  m.Items["MenuCadreOmbre"].Checked = f.BorderShadow;
  m.Items["MenuAfficherGrille"].Checked = f.I && f.ShowGrid;
  m.Items["MenuAfficherMagnGrille"].Checked = f.I && f.GridAlign;
  m.All = f.I && !f.TD;
  if (f.TD) return m;
  // Window furniture does not depend on an image, so these override an All that is false when none
  // is open.
  for (const char* n : {"MenuAffichageBarreFiltres", "MenuAffichageOutils", "MenuAffichageMaximiser",
                        "MenuAffichageMiniature"})
    En(m, n, true);
  En(m, "MenuAffichageBarrePlugins", f.PluginsLoaded);
  En(m, "MenuAfficherLisser", f.I && !f.A && !f.BT);
  // Without an image the zoom items get no entry and fall back to All, which is false then.
  if (f.I) {
    En(m, "MenuZoomAvant", f.ZoomIn);
    En(m, "MenuZoomArriere", f.ZoomOut);
    En(m, "MenuZoom100", !f.ZoomBoxAt100);
  }
  return m;
}

TMenuState ToolsMenu(const TCommandFacts& f) {
  TMenuState m;
  for (const char* n : {"MenuGifAnim", "N55", "MenuOutilsPath"}) m.Items[n].Visible = false;
  m.All = f.I && !f.TD;
  if (f.TD) return m;
  TItemState& browser = m.Items["MenuExplore"];
  browser.Enabled = true;
  browser.Checked = f.BrowserShown;
  // These tools work with no image open, so they are switched on over All. The entries after the
  // next return need an image, and the last group also a file on disk.
  for (const char* n : {"MenuAutomatisation", "MenuParams", "MenuPluginOutil", "MenuExtensionShell"}) En(m, n, true);
  if (!f.I) return m;
  En(m, "MenuPapierPeint", f.ANYV);
  En(m, "MenuExportIcone", f.ANYV);
  for (const char* n : {"MenuGestionImage", "MenuNaviguer", "MenuShell"}) En(m, n, f.FILE);
  return m;
}

TMenuState WindowMenu(const TCommandFacts& f) {
  TMenuState m;
  m.Items["ImgSep"].Visible = f.DocumentCount > 0;
  // Counts open documents instead of testing I, so the separator and the menu follow the same
  // fact.
  m.All = f.DocumentCount > 0 && !f.TD;
  return m;
}

TMenuState HelpMenu(const TCommandFacts& f) {
  TMenuState m;
  m.All = !f.TD;
  return m;
}

// ---- The Layer menu, its "Ordre" sub-menu and the layer panel's popup ----

// The whole Layer menu: an open true-colour document, no batch dialog, a
// background that is not in transparent-colour mode.
bool LayerMenuOn(const TCommandFacts& f) { return f.I && f.TC && !f.BatchDialog && !f.BT; }

// The rules the menu and the popup share (NB: not the background; L: locked
// or hidden; K: not a bitmap layer; T: a text layer; A: the layer has alpha).
struct TLayerRules {
  bool NB, L, K, T, A;
  explicit TLayerRules(const TCommandFacts& f)
      : NB(!f.CurrentIsLayer0), L(!f.LV), K(!f.LB), T(f.CurrentIsText), A(f.CurrentHasAlpha) {}
  // Tests CurrentLocked and not L, because L is also true for a hidden layer: a hidden layer can
  // be deleted, a locked one cannot.
  bool Delete(const TCommandFacts& f) const { return NB && !f.CurrentLocked; }
  // A text layer's options open the text dialog.
  bool Options() const { return !L && (NB || A); }
  bool TextToImage() const { return !L && T; }
  // A text layer may count as K, so T lets it through; other non-bitmap layers are refused.
  bool Params() const { return NB && !L && (!K || T); }
  bool MergeShadow(const TCommandFacts& f) const { return NB && !L && !K && f.CurrentShadow; }
  // K is not tested, so the layer itself need not be a bitmap; whether the one below can take it
  // is decided by BelowMergeable.
  bool MergeDown(const TCommandFacts& f) const { return NB && !L && f.BelowMergeable; }
};

TMenuState LayerMenu(const TCommandFacts& f) {
  TMenuState m;
  const bool on = LayerMenuOn(f);
  m.All = on;
  const TLayerRules r(f);
  // Every named item is set even when the menu is off, so that no stale
  // state leaves a shortcut running.
  const auto set = [&](const char* Name, bool Rule) { En(m, Name, on && Rule); };
  // These need nothing beyond the menu being on, yet go through set so that they are written as
  // off along with it.
  for (const char* n : {"MenuCalqueNouveau", "MenuCalqueDupliquer", "MenuCalqueFond"})
    set(n, true);
  set("MenuCalqueSupprimer", r.Delete(f));
  set("MenuCalqueRenommer", r.NB);
  set("MenuCalqueOptions", r.Options());
  set("MenuCalqueTxtToCalque", r.TextToImage());
  set("MenuCalqueTransform", r.NB && !r.L && !r.K);
  set("MenuCalqueTransp", !r.L && r.A && !r.K);
  set("MenuCalqueEffetBord", !r.L && r.A && !r.K);
  set("MenuEditionCollageAlpha", f.CLIPP);
  set("MenuCalqueCentre", r.NB && !r.L);
  set("MenuCalqueParams", r.Params());
  set("MenuCalqueFusionOmbre", r.MergeShadow(f));
  set("MenuCalqueFusionPrev", r.MergeDown(f));
  set("MenuCalqueFusionAll", f.LayerCount > 1);
  set("MenuCalqueFusionAllVisible", f.LayerCount > 1 && f.LayersPartlyHidden);
  set("MenuCalqueExporter", !r.K && r.A && f.VIS);
  set("MenuCalqueRecadrer", r.NB && !r.L && !r.K && f.S && !f.INV);
  set("MenuCalqueMasquerTout", f.LayerCount > 1);
  set("MenuCalqueAfficherTout", f.LayerCount > 1);
  set("MenuCalqueOrdre", f.LayerCount > 2 && r.NB);
  return m;
}

// The background never moves and nothing goes below it.
TMenuState LayerOrderMenu(const TCommandFacts& f) {
  TMenuState m;
  const bool on = LayerMenuOn(f) && f.LayerCount > 2 && !f.CurrentIsLayer0;
  // Index 0 is the background, so the lowest movable place is 1. With four layers, layer 1 can
  // only go up, layer 3 only down, and layer 2 both ways.
  const bool up = on && f.CurrentLayerIndex < f.LayerCount - 1, down = on && f.CurrentLayerIndex > 1;
  En(m, "MenuCalqueOrdre1", up);
  En(m, "MenuCalqueOrdre2", up);
  En(m, "MenuCalqueOrdre3", down);
  En(m, "MenuCalqueOrdre4", down);
  return m;
}

struct TMenuUpdate {
  const char* Menu;
  TMenuState (*Update)(const TCommandFacts&);
};

// The one list of menus with an update function; UpdatedMenus, MenuState and CommandStates all
// read it, so a new menu is added here only. Its order matters when two menus write the same name,
// since CommandStates lets the later one win.
const std::vector<TMenuUpdate>& MenuUpdates() {
  static const std::vector<TMenuUpdate> updates = {
      {"MenuFichier", FileMenu},     {"MenuFichierRecents", RecentMenu}, {"MenuFichierEnregistrerDans", SaveInMenu},
      {"MenuEdition", EditMenu},     {"MenuSelection", SelectionMenu},   {"MenuImage", ImageMenu},
      {"MenuReglage", AdjustMenu},   {"MenuFiltre", FilterMenu},         {"MenuAffichage", ViewMenu},
      {"MenuOutils", ToolsMenu},     {"MenuFenetre", WindowMenu},        {"MenuAide", HelpMenu},
      {"MenuCalque", LayerMenu},     {"MenuCalqueOrdre", LayerOrderMenu},
  };
  return updates;
}

}  // namespace

// Looks for the item's own state first, then All, then answers true. The test on the optional asks
// whether a state was set, not whether it is true, so an explicit false wins over All = true.
bool TMenuState::Enabled(const std::string& Name) const {
  auto it = Items.find(Name);
  if (it != Items.end() && it->second.Enabled) return *it->second.Enabled;
  return All.value_or(true);
}

const std::vector<std::string>& UpdatedMenus() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> v;
    for (const TMenuUpdate& u : MenuUpdates()) v.push_back(u.Menu);
    return v;
  }();
  return names;
}

// Compares names by content. An unlisted menu gives an empty state, for which Enabled answers true
// for whatever item is asked.
TMenuState MenuState(const std::string& Menu, const TCommandFacts& F) {
  for (const TMenuUpdate& u : MenuUpdates())
    if (Menu == u.Menu) return u.Update(F);
  return {};
}

// Serves the Edit menu, the tool buttons and CommandStates from one computation. Each item created
// here must set Enabled, because CommandStates reads it without checking that it is there.
TMenuState UndoMenuState(const TCommandFacts& F) {
  TMenuState m;
  const bool undo = F.I && F.UndoItem, redo = F.I && F.RedoItem;
  // A step without a name shows the plain word, not a trailing blank.
  const bool undoNamed = undo && !F.UndoCaption.empty(), redoNamed = redo && !F.RedoCaption.empty();
  TItemState& u = m.Items["MenuEditionUndo"];
  u.Enabled = undo;
  u.Caption = undoNamed ? GetTrMnuUndo + " " + EscapeAmpersands(F.UndoCaption) : GetTrMnuUndo;
  TItemState& r = m.Items["MenuEditionRedo"];
  r.Enabled = redo;
  r.Caption = redoNamed ? GetTrMnuRedo + " " + EscapeAmpersands(F.RedoCaption) : GetTrMnuRedo;
  TItemState& bu = m.Items["BtnUndo"];
  bu.Enabled = undo;
  // Hints take the raw step name while captions pass through EscapeAmpersands, since a menu reads
  // "&" as a shortcut mark.
  bu.Hint = undoNamed ? F.UndoCaption : GetTrMnuUndo;
  TItemState& br = m.Items["BtnRedo"];
  br.Enabled = redo;
  br.Hint = redoNamed ? F.RedoCaption : GetTrMnuRedo;
  En(m, "MenuEditionHistoriques", undo || redo);
  En(m, "BtnEnregistrer", F.MOD);
  return m;
}

// True for the whole picture or a plain rectangle. SelShape is looked at only when S is set, so a
// leftover shape does not block a picture without a selection.
bool RepeatOnRectangleAllowed(const TCommandFacts& F) {
  return F.TC && (!F.S || (F.SelShape == ShapeRect && !F.INV));
}

// Merges the sources into one map in passes, each overwriting names from the one before: button
// rules, menus, undo state, layer popup. Items that rely only on their menu's All do not appear
// under their own name; only the menu's name does.
std::map<std::string, bool> CommandStates(const TCommandFacts& F) {
  std::map<std::string, bool> out;
  for (const TRuleRow& r : Rules()) {
    const bool on = r.Enabled(F);
    for (const char* n : r.Names) out[n] = on;
  }
  // What the menus' updates name, so that their shortcuts follow too.
  for (const std::string& menu : UpdatedMenus()) {
    const TMenuState m = MenuState(menu, F);
    // Sub-menus are also items of their parent. MenuCalqueOrdre gets its state from LayerMenu, and
    // because LayerOrderMenu sets no All, that value is not overwritten here.
    if (m.All) out[menu] = *m.All;
    for (const auto& [name, item] : m.Items)
      if (item.Enabled) out[name] = *item.Enabled;
  }
  for (const auto& [name, item] : UndoMenuState(F).Items) out[name] = *item.Enabled;
  for (const auto& [name, item] : LayerPopupState(F).Items)
    if (item.Enabled) out[name] = *item.Enabled;
  return out;
}

// Index counts from 0 and is shown from 1: index 0 with "/pics/cat.png" gives "1  cat.png". The
// name is shortened before escaping, so the limit of 30 applies to the name itself and the cut
// cannot fall inside an escape.
std::string RecentFileCaption(int Index, const std::string& FileName) {
  const size_t slash = FileName.find_last_of('/');
  const std::string name = slash == std::string::npos ? FileName : FileName.substr(slash + 1);
  return std::to_string(Index + 1) + "  " + EscapeAmpersands(TruncateWithEllipsis(name, 30));
}

TMenuState LayerPopupState(const TCommandFacts& F) {
  TMenuState m;
  // Looser than LayerMenuOn, which also demands TC and no BT; items that need those, such as
  // duplicating, must test them themselves.
  const bool on = F.I && !F.BatchDialog;
  const TLayerRules r(F);
  const auto set = [&](const char* Name, bool Rule) { En(m, Name, on && Rule); };
  // The two marks show the layer's state even when the popup is off; only the enabled state
  // follows on.
  TItemState& visible = m.Items["PopCalqueVisible"];
  visible.Checked = F.VIS;
  visible.Enabled = on;
  TItemState& locked = m.Items["PopCalqueVerrou"];
  locked.Checked = F.CurrentLocked;
  locked.Enabled = on;
  set("PopCalqueRenommer", r.NB);
  set("PopCalqueOptions", r.Options());
  set("PopCalqueSupprimer", r.Delete(F));
  set("PopCalqueParams", r.Params());
  set("PopCalqueDupliquer", F.TC && !F.BT);
  set("PopCalqueTxtToCalque", r.TextToImage());
  set("PopCalqueFusionOmbre", r.MergeShadow(F));
  set("PopCalqueFusionPrev", r.MergeDown(F));
  set("PopCalqueOrdre", F.LayerCount >= 3 && F.CurrentLayerIndex > 0);
  for (const char* name : {"PopCalqueRedim", "PopCalqueDistort", "PopCalqueTransformParams"})
    set(name, r.NB && !r.L && !r.K);
  // The copies of the "Ordre" items follow that sub-menu's own rule.
  for (const auto& [name, item] : LayerOrderMenu(F).Items) m.Items["Pop" + name] = item;
  set("PopCalqueEditAlpha", !r.L && !r.K && r.A);
  set("PopEditionCollageAlpha", !r.L && !r.K && r.A && F.CLIPP);
  return m;
}
