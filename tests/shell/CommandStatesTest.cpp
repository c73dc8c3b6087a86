// The command-state rules over snapshots of the document's state.
#include <gtest/gtest.h>

#include <optional>

#include "shell/CommandStates.h"

namespace {

// An open true-colour picture with a visible, unlocked bitmap layer.
TCommandFacts Photo() {
  // The fields not named here keep their defaults. Nearly all the snapshots below are copies of
  // this one with a few fields changed, so a change here shifts the meaning of most rows in the
  // tables.
  TCommandFacts f;
  f.I = f.TC = f.LV = f.LB = f.VIS = f.L0 = f.ANYV = f.FILE = true;
  f.Layer0Visible = true;
  f.LayerCount = 1;
  f.CurrentIsLayer0 = true;
  f.DocumentCount = 1;
  f.ZoomIn = f.ZoomOut = true;
  return f;
}

// Pairs of rows ask for the same command under different snapshots and expect opposite answers.
// BtnFlou is off for the text layer and on for the photo; BtnRVB is off for the photo and on for
// the indexed picture. A state that ignored the facts would fail one row of each pair.
TEST(CommandStates, SnapshotsGiveThePartsStates) {
  TCommandFacts text = Photo();
  text.LB = false;  // a text layer is current
  text.LayerCount = 2;
  TCommandFacts indexed = Photo();
  indexed.TC = false;
  // Starts from blank facts, not from Photo(), so none of the values that stand for an open
  // picture are set.
  TCommandFacts empty;  // no image, a picture on the clipboard
  empty.CLIP = true;
  TCommandFacts locked = Photo();
  locked.L0 = false;
  TCommandFacts dialog = Photo();
  dialog.TD = true;
  TCommandFacts largest = Photo();
  largest.ZoomIn = false;
  TCommandFacts at100 = Photo();
  at100.ZoomBoxAt100 = true;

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
      {"locked background", locked, "MenuImage", false},
      {"locked background", locked, "BtnRedim", false},
      {"locked background", locked, "MenuDupliquer", true},
      {"photo", Photo(), "BtnZoomPlus", true},
      {"photo", Photo(), "BtnZoom100", true},
      {"largest zoom", largest, "BtnZoomPlus", false},
      {"largest zoom", largest, "BtnZoomMoins", true},
      {"at 100 %", at100, "BtnZoom100", false},
      {"no image", empty, "BtnZoomMoins", false},
      {"tool dialog", dialog, "MenuFichier", false},
      {"tool dialog", dialog, "MenuReglage", false},
  };
  for (const auto& c : cases) {
    const auto states = CommandStates(c.Facts);
    // Looks for the name first, because at() throws for a missing key. The assertion ends the test
    // with the command's name instead.
    ASSERT_TRUE(states.count(c.Command)) << c.Command;
    EXPECT_EQ(states.at(c.Command), c.Enabled) << c.Case << ": " << c.Command;
  }
}

// One expectation on one item of a menu's update; an unset field is not
// looked at. Menu "" is the undo items' update.
struct TMenuCase {
  const char* Case;
  // Held by value, so a row can be filled from a temporary such as Photo() or the result of a
  // lambda.
  TCommandFacts Facts;
  const char* Menu;
  const char* Item;
  // The tables fill these fields by position, and {} leaves one unset. A row ending in {}, {},
  // false therefore checks Visible alone, and true, false checks Enabled and Checked. Moving or
  // inserting a field would silently change what the rows mean.
  std::optional<bool> Enabled = {}, Checked = {}, Visible = {};
  // Caption comes after three flags and Hint after Caption, so a row for a button's hint reads
  // true, {}, {}, {}, "Pinceau".
  std::optional<std::string> Caption = {}, Hint = {};
};

// An ASSERT in here returns from Check only, so the calling loop goes on with the next row; the
// trace tells which row failed.
void Check(const TMenuCase& c) {
  SCOPED_TRACE(std::string(c.Case) + ": " + c.Menu + " > " + c.Item);
  // *c.Menu is the first character of the name. It is zero for "", which sends the row to
  // UndoMenuState.
  const TMenuState m = *c.Menu ? MenuState(c.Menu, c.Facts) : UndoMenuState(c.Facts);
  const auto it = m.Items.find(c.Item);
  // An item the update does not mention becomes a blank state. It then fails a check on Checked,
  // Caption or Hint, but counts as visible.
  const TItemState item = it == m.Items.end() ? TItemState{} : it->second;
  if (c.Enabled) {
    // Asked of the menu state by the item's name, whereas the other properties are read from the
    // copied item.
    EXPECT_EQ(m.Enabled(c.Item), *c.Enabled);
  }
  if (c.Checked) {
    // The value must be known to exist before it is read; dereferencing an empty optional is
    // undefined. The caption and hint checks keep the same order.
    ASSERT_TRUE(item.Checked.has_value());
    EXPECT_EQ(*item.Checked, *c.Checked);
  }
  if (c.Visible) {
    // No word on visibility counts as visible. A row expecting true also passes when the update
    // leaves the item alone, while one expecting false needs an explicit false.
    EXPECT_EQ(item.Visible.value_or(true), *c.Visible);
  }
  if (c.Caption) {
    ASSERT_TRUE(item.Caption.has_value());
    EXPECT_EQ(*item.Caption, *c.Caption);
  }
  if (c.Hint) {
    ASSERT_TRUE(item.Hint.has_value());
    EXPECT_EQ(*item.Hint, *c.Hint);
  }
}

// The table sets snapshots against each other: an item that one kind of document allows is asked
// again for a kind that forbids it.
TEST(CommandStates, MenusOfTheDocumentsKinds) {
  TCommandFacts text = Photo();
  text.LB = false;
  text.S = true;  // a selection would let the drop shadow run on a bitmap layer
  TCommandFacts indexed = Photo();
  indexed.TC = false;
  indexed.S = true;
  // Copied after indexed has received all its changes. The two differ in SelShape alone, and that
  // decides MenuImageRecadrer: on for indexed, off here.
  TCommandFacts indexedEllipse = indexed;
  indexedEllipse.SelShape = 1;
  // The current mode is checked but disabled for the photo and the alpha picture, whereas the
  // indexed picture expects its own mode both checked and enabled.
  TCommandFacts alpha = Photo();
  alpha.A = true;
  // With a picture on the clipboard and no document, pasting as an image and purging stay on, but
  // purging the history is off.
  TCommandFacts empty;
  empty.CLIP = true;
  // Resizing goes off with the locked background while duplicating stays on, so the lock must not
  // disable the whole Image menu.
  TCommandFacts locked = Photo();
  locked.L0 = false;
  TCommandFacts hidden = Photo();  // no layer visible
  hidden.VIS = hidden.LV = hidden.ANYV = hidden.Layer0Visible = false;
  hidden.S = true;
  // Framing and drop shadow are asked under three snapshots. The photo allows only framing, the
  // ellipse only the shadow, and the inverted selection neither. One shared condition for both
  // items can't satisfy all the rows.
  TCommandFacts inverted = Photo();
  inverted.S = inverted.INV = true;
  TCommandFacts ellipse = Photo();
  ellipse.S = true;
  ellipse.SelShape = 1;
  TCommandFacts traced = Photo();
  traced.S = true;
  // Adapting is on for the ellipse, shape 1, and off for this shape. MenuSelReperes is disabled
  // here yet still shown checked, as SelFrame is set: a disabled item keeps its check mark.
  traced.SelShape = 12;
  traced.SelFrame = true;
  TCommandFacts untitled = Photo();
  untitled.FILE = false;
  // Even items that need no picture go off. MenuExplore and MenuFichierOuvrir are on in the
  // snapshot without an image, but off here.
  TCommandFacts dialog = Photo();
  dialog.TD = true;
  TCommandFacts largest = Photo();
  largest.ZoomIn = false;
  // A row without an image sets ShowGrid too and expects the item neither enabled nor checked. The
  // flag alone is not enough for the check mark.
  largest.ShowGrid = true;

  const TMenuCase cases[] = {
      // A text layer: nothing of Adjust and Filter, whatever else holds.
      {"text layer", text, "MenuReglage", "MenuReglageLC", false},
      {"text layer", text, "MenuFiltre", "MenuFiltreOmbre", false},
      {"text layer", text, "MenuFiltre", "MenuEncadrement", false},
      {"text layer", text, "MenuFiltre", "MenuQuessel", {}, {}, false},
      {"text layer", text, "MenuEdition", "MenuEditionCouper", false},
      {"text layer", text, "MenuEdition", "MenuEditionCopier", false},
      // Filters by the selection.
      {"photo", Photo(), "MenuFiltre", "MenuEncadrement", true},
      {"photo", Photo(), "MenuFiltre", "MenuFiltreOmbre", false},
      {"inverted", inverted, "MenuFiltre", "MenuEncadrement", false},
      {"inverted", inverted, "MenuFiltre", "MenuFiltreProgressif", false},
      {"inverted", inverted, "MenuFiltre", "MenuFiltreCtr3D", false},
      {"inverted", inverted, "MenuFiltre", "MenuFiltreOmbre", false},
      {"ellipse", ellipse, "MenuFiltre", "MenuEncadrement", false},
      {"ellipse", ellipse, "MenuFiltre", "MenuFiltreOmbre", true},
      {"ellipse", ellipse, "MenuFiltre", "MenuGorvane", true},
      // Indexed colours.
      {"indexed", indexed, "MenuImage", "MenuModeIndex", true, true},
      {"indexed", indexed, "MenuImage", "MenuModeRGB", true, false},
      {"indexed", indexed, "MenuReglage", "MenuReglageNegatif", false},
      {"indexed", indexed, "MenuSelection", "MenuSelLissage", false},
      {"indexed", indexed, "MenuEdition", "MenuEditionCouper", false},
      {"indexed", indexed, "MenuEdition", "MenuEditionCopier", true},
      {"indexed", indexed, "MenuImage", "MenuImageRecadrer", true},
      {"indexed ellipse", indexedEllipse, "MenuImage", "MenuImageRecadrer", false},
      {"photo", Photo(), "MenuImage", "MenuModeRGB", false, true},
      {"alpha", alpha, "MenuImage", "MenuModeRGBA", false, true},
      {"alpha", alpha, "MenuImage", "MenuModeIndex", false, false},
      {"alpha", alpha, "MenuImage", "MenuImageTransAuto", false},
      {"alpha", alpha, "MenuAffichage", "MenuAfficherLisser", false},
      // No image, a picture on the clipboard.
      {"no image", empty, "MenuEdition", "MenuEditionCollerImg", true},
      {"no image", empty, "MenuEdition", "MenuEditionCopier", false},
      {"no image", empty, "MenuEdition", "MenuEditionPurger", true},
      {"no image", empty, "MenuEdition", "MenuPurgerHistorique", false},
      {"no image", empty, "MenuEdition", "MenuAttenuer", false, {}, {}, "Atténuer"},
      {"no image", empty, "MenuSelection", "MenuSelAnimer", false, false},
      {"no image", empty, "MenuAffichage", "MenuAffichageOutils", true},
      {"no image", empty, "MenuAffichage", "MenuCadreOmbre", false},
      {"no image", empty, "MenuAffichage", "MenuZoomAvant", false},
      {"no image", empty, "MenuOutils", "MenuExplore", true, false},
      {"no image", empty, "MenuOutils", "MenuParams", true},
      {"no image", empty, "MenuOutils", "MenuPapierPeint", false},
      {"no image", empty, "MenuFenetre", "MenuFenetreCascade", false},
      {"no image", empty, "MenuFenetre", "ImgSep", {}, {}, false},
      {"no image", empty, "MenuAide", "MenuAideInfos", true},
      {"no image", empty, "MenuFichier", "MenuFichierOuvrir", true},
      {"no image", empty, "MenuFichier", "MenuFichierFermer", false},
      // A locked background.
      {"locked background", locked, "MenuImage", "MenuImageRedim", false},
      {"locked background", locked, "MenuImage", "MenuDupliquer", true},
      // No layer visible: only the whole-document items.
      {"hidden layers", hidden, "MenuImage", "MenuImageRedim", true},
      {"hidden layers", hidden, "MenuImage", "MenuImageMode", true},
      {"hidden layers", hidden, "MenuImage", "MenuImageRecadrer", false},
      {"hidden layers", hidden, "MenuImage", "MenuImageRotLibre", false},
      {"hidden layers", hidden, "MenuOutils", "MenuExportIcone", false},
      {"photo", Photo(), "MenuImage", "MenuImageRotLibre", true},
      {"photo", Photo(), "MenuImage", "MenuImagePerspective", {}, {}, false},
      {"photo", Photo(), "MenuImage", "MenuImageHorizon", {}, {}, false},
      // The selection menu.
      {"photo", Photo(), "MenuSelection", "MenuSelSelection", false, {}, {}, "Afficher la sélection"},
      {"ellipse", ellipse, "MenuSelection", "MenuSelSelection", {}, {}, {}, "Masquer la sélection"},
      {"photo", Photo(), "MenuSelection", "MenuSelInverser", false},
      {"ellipse", ellipse, "MenuSelection", "MenuSelInverser", true},
      {"ellipse", ellipse, "MenuSelection", "MenuSelAdapter", true},
      {"traced", traced, "MenuSelection", "MenuSelAdapter", false},
      {"traced", traced, "MenuSelection", "MenuSelReperes", false, true},
      {"ellipse", ellipse, "MenuSelection", "MenuSelReperes", true, false},
      {"photo", Photo(), "MenuSelection", "MenuSelColler", false},
      {"photo", Photo(), "MenuSelection", "MenuSelTout", true},
      // View and Tools.
      {"largest zoom", largest, "MenuAffichage", "MenuZoomAvant", false},
      {"largest zoom", largest, "MenuAffichage", "MenuZoomArriere", true},
      {"largest zoom", largest, "MenuAffichage", "MenuAfficherGrille", true, true},
      {"no image", [] { TCommandFacts f; f.ShowGrid = true; return f; }(), "MenuAffichage", "MenuAfficherGrille",
       false, false},
      {"photo", Photo(), "MenuOutils", "MenuGifAnim", {}, {}, false},
      {"photo", Photo(), "MenuOutils", "N55", {}, {}, false},
      {"photo", Photo(), "MenuOutils", "MenuOutilsPath", {}, {}, false},
      {"photo", Photo(), "MenuOutils", "MenuGestionImage", true},
      {"untitled", untitled, "MenuOutils", "MenuGestionImage", false},
      {"untitled", untitled, "MenuOutils", "MenuShell", false},
      {"photo", Photo(), "MenuFenetre", "ImgSep", {}, {}, true},
      {"photo", Photo(), "MenuFenetre", "MenuFenetreReduire", true},
      // A tool dialog owns the image.
      {"tool dialog", dialog, "MenuFichier", "MenuFichierOuvrir", false},
      {"tool dialog", dialog, "MenuOutils", "MenuExplore", false},
      {"tool dialog", dialog, "MenuFenetre", "MenuFenetreCascade", false},
      {"tool dialog", dialog, "MenuAide", "MenuAproposBrindlewick", false},
      {"tool dialog", dialog, "MenuAffichage", "MenuAffichageOutils", false},
      {"tool dialog", dialog, "MenuOutils", "MenuGifAnim", {}, {}, false},
  };
  for (const TMenuCase& c : cases) Check(c);
}

// Covers the undo items in both places they are updated. The stroke snapshot expects "Défaire
// Pinceau" from UndoMenuState and from the Edit menu alike, so the two must agree.
TEST(CommandStates, UndoAndRepeatCaptionsNameTheirSteps) {
  TCommandFacts stroke = Photo();  // after a brush stroke
  stroke.UndoItem = true;
  stroke.UndoCaption = "Pinceau";
  // The kind decides whether the step can be faded: 6 gives an enabled "Atténuer Pinceau...", and
  // 12, used further down, a disabled "Atténuer" without the step's name.
  stroke.UndoKind = 6;
  // Built from Photo(), not from stroke, so there is nothing left to undo: undo is disabled with a
  // bare "Défaire" while redo names the step. The history item stays on, because either direction
  // is enough for it.
  TCommandFacts undone = Photo();  // ... and its undo
  undone.RedoItem = true;
  undone.RedoCaption = "Pinceau";
  TCommandFacts layerName = Photo();
  layerName.UndoItem = true;
  // In a menu caption a single ampersand marks the shortcut letter, so it has to be doubled to be
  // seen. The button's hint keeps it single, and the rows check both forms of this one name.
  layerName.UndoCaption = "Renommer Noir & blanc";
  layerName.UndoKind = 12;
  TCommandFacts fade23 = stroke;
  // For kind 23 the fade item shows the step's own caption with dots, "Fondu...", without
  // "Atténuer" in front.
  fade23.UndoKind = 23;
  fade23.UndoCaption = "Fondu";
  TCommandFacts noFade = stroke;
  // The kind is still 6, so this flag alone must disable fading and take the name off the caption.
  noFade.UndoNoFade = true;
  TCommandFacts repeat = Photo();
  repeat.RepeatSet = repeat.RepeatAllowed = true;
  repeat.RepeatCaption = "Noir & blanc";
  TCommandFacts repeatText = repeat;
  // The repeat item goes off on a text layer but keeps its full caption. It shrinks to "Répéter"
  // only when there is nothing to repeat.
  repeatText.LB = false;

  const TMenuCase cases[] = {
      {"stroke", stroke, "", "MenuEditionUndo", true, {}, {}, "Défaire Pinceau"},
      {"stroke", stroke, "", "MenuEditionRedo", false, {}, {}, "Refaire"},
      {"stroke", stroke, "", "BtnUndo", true, {}, {}, {}, "Pinceau"},
      {"stroke", stroke, "", "BtnRedo", false, {}, {}, {}, "Refaire"},
      {"stroke", stroke, "", "MenuEditionHistoriques", true},
      {"stroke", stroke, "MenuEdition", "MenuEditionUndo", true, {}, {}, "Défaire Pinceau"},
      {"stroke", stroke, "MenuEdition", "MenuAttenuer", true, {}, {}, "Atténuer Pinceau..."},
      {"undone", undone, "", "MenuEditionUndo", false, {}, {}, "Défaire"},
      {"undone", undone, "", "MenuEditionRedo", true, {}, {}, "Refaire Pinceau"},
      {"undone", undone, "", "BtnRedo", true, {}, {}, {}, "Pinceau"},
      {"undone", undone, "", "MenuEditionHistoriques", true},
      {"undone", undone, "MenuEdition", "MenuAttenuer", false, {}, {}, "Atténuer"},
      {"photo", Photo(), "", "MenuEditionHistoriques", false},
      {"ampersand", layerName, "", "MenuEditionUndo", true, {}, {}, "Défaire Renommer Noir && blanc"},
      {"ampersand", layerName, "", "BtnUndo", true, {}, {}, {}, "Renommer Noir & blanc"},
      {"not a pixel step", layerName, "MenuEdition", "MenuAttenuer", false, {}, {}, "Atténuer"},
      {"fade step", fade23, "MenuEdition", "MenuAttenuer", true, {}, {}, "Fondu..."},
      {"cannot fade", noFade, "MenuEdition", "MenuAttenuer", false, {}, {}, "Atténuer"},
      {"no image", [] { TCommandFacts f; f.UndoItem = true; return f; }(), "", "MenuEditionUndo", false},
      {"repeat", repeat, "MenuEdition", "MenuEditionRepeter", true, {}, {}, "Répéter Noir && blanc"},
      {"repeat on text", repeatText, "MenuEdition", "MenuEditionRepeter", false, {}, {}, "Répéter Noir && blanc"},
      {"nothing to repeat", Photo(), "MenuEdition", "MenuEditionRepeter", false, {}, {}, "Répéter"},
      {"modified", [] { TCommandFacts f = Photo(); f.MOD = true; return f; }(), "", "BtnEnregistrer", true},
      {"photo", Photo(), "", "BtnEnregistrer", false},
  };
  for (const TMenuCase& c : cases) Check(c);
}

TEST(CommandStates, RecentItemsShowTheListsNames) {
  // No picture is open in these facts: the recent items depend on the list and not on a document.
  TCommandFacts f;
  // The third name is cut first and doubled afterwards. Its first 30 characters end in "promenade
  // & re"; doubling first would make the ampersand count twice and lose the "e". Counting UTF-8
  // bytes would lose it too, as "è" takes two.
  f.RecentFiles = {"/home/u/Tom & Jerry.png", "/home/u/a.jpg",
                   "/photos/Une très longue promenade & retour.jpg"};
  // The list holds three names, so items 4 and 12 must be hidden explicitly; Check takes silence
  // for visible.
  const TMenuCase cases[] = {
      {"recent", f, "MenuFichierRecents", "MenuFichierRecent1", {}, {}, true, "1  Tom && Jerry.png"},
      {"recent", f, "MenuFichierRecents", "MenuFichierRecent2", {}, {}, true, "2  a.jpg"},
      // Cut to 30 characters (the "é" is one), the ampersand still doubled.
      {"recent", f, "MenuFichierRecents", "MenuFichierRecent3", {}, {}, true, "3  Une très longue promenade && re..."},
      {"recent", f, "MenuFichierRecents", "MenuFichierRecent4", {}, {}, false},
      {"recent", f, "MenuFichierRecents", "MenuFichierRecent12", {}, {}, false},
      {"recent", f, "MenuFichierEnregistrerDans", "MenuEnregistrerDansPNG", {}, {}, false},
  };
  for (const TMenuCase& c : cases) Check(c);
  // The index counts from 0 and the caption from 1, so 11 gives "12".
  EXPECT_EQ(RecentFileCaption(11, "a.jpg"), "12  a.jpg");
}

// From the allowed row with a plain rectangle, the rows after it change one input each: inverting
// it or giving it shape 1 is enough to refuse the repeat.
TEST(CommandStates, RepeatOnRectangle) {
  struct {
    bool TC, S, INV;
    int Shape;
    bool Allowed;
  } cases[] = {
      {true, false, false, 0, true},  {true, true, false, 0, true},  {true, true, true, 0, false},
      {true, true, false, 1, false},  {false, false, false, 0, false},
      {true, false, false, 1, true},  // a hidden ellipse counts as no selection
  };
  for (const auto& c : cases) {
    TCommandFacts f = Photo();
    f.TC = c.TC;
    f.S = c.S;
    f.INV = c.INV;
    f.SelShape = c.Shape;
    // The inputs are printed without separators, flags as 0 or 1. The ellipse row that must be
    // refused reads 1101.
    EXPECT_EQ(RepeatOnRectangleAllowed(f), c.Allowed) << c.TC << c.S << c.INV << c.Shape;
  }
}

}  // namespace
