// The Layer menu and the layer panel's popup: their enabling rules as one
// table of document states, and the commands on a real main window,
// offscreen: each one's history step with Undo and Redo back to the byte,
// the merges against a numpy composition, the flips and turns against
// numpy's, the transparent-border crop against Pillow's bounding box.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <unistd.h>

#include "MainWindowDriving.h"
#include "controls/MyMsgDlg.h"
#include "document/layerops/LayerOps.h"
#include "document/layerops/TextRender.h"
#include "document/model/TxtData.h"
#include "document/model/LayeredDocument.h"
#include "document/selection/SelectionControl.h"
#include "document/undo/Undo.h"
#include "pixel/Pixel24.h"
#include "pixel/PpmIo.h"
#include "pixel/TestBitmaps.h"
#include "platform/core/Texts.h"
#include "shell/CommandStates.h"

namespace {

using test_bitmaps::MaskFrom;
using test_bitmaps::RandomBitmap;
using test_bitmaps::SamePixels;

// ---- The rules ------------------------------------------------------------------

// An open true-colour document of Count visible bitmap layers, the current
// one at Index, the layer below it mergeable.
TCommandFacts LayerFacts(int Count, int Index) {
  // Facts not set here keep their TCommandFacts defaults, so a table row starts from this plain
  // case and states only what differs. Index 0 sets CurrentIsLayer0 and clears BelowMergeable,
  // because the background has nothing under it to merge into.
  TCommandFacts f;
  f.I = f.TC = true;
  f.LayerCount = Count;
  f.CurrentLayerIndex = Index;
  f.CurrentIsLayer0 = Index == 0;
  f.VIS = f.LV = f.LB = f.ANYV = true;
  f.BelowMergeable = Index > 0;
  return f;
}

// The state the menu, its "Ordre" sub-menu or the popup leaves on Name.
bool EnabledIn(const TCommandFacts& F, const std::string& Name) {
  // rfind with position 0 can match at the start alone, which makes it a prefix test. It comes
  // first so that PopMenuCalqueOrdre3, for example, is looked up in the popup's state and not in
  // the sub-menu's.
  if (Name.rfind("Pop", 0) == 0) return LayerPopupState(F).Enabled(Name);
  // "MenuCalqueOrdre" is exactly 15 characters long. The bare name is the entry that opens the
  // sub-menu and belongs to the Layer menu, while "MenuCalqueOrdre1", at 16, is an item inside the
  // sub-menu.
  if (Name.rfind("MenuCalqueOrdre", 0) == 0 && Name.size() > 15) return MenuState("MenuCalqueOrdre", F).Enabled(Name);
  // Everything else goes to the Layer menu's state, including MenuTexte and
  // MenuEditionCollageAlpha, whose names do not begin with MenuCalque.
  return MenuState("MenuCalque", F).Enabled(Name);
}

// Works on plain facts without a window or document, so a rule can be checked by adding a row. The
// window tests below check that the real actions follow.
TEST(LayerMenuRules, EveryItemFollowsTheDocumentState) {
  struct Row {
    const char* Case;
    TCommandFacts Facts;
    // Lists the items the case is about. A name left out is not checked, so a new menu item gets
    // no coverage here until a row mentions it.
    std::map<std::string, bool> Expected;
  };
  // Takes the facts by value, changes that copy and returns it. Each row can therefore start from
  // LayerFacts and spell out the one difference that makes its case.
  const auto with = [](TCommandFacts f, const std::function<void(TCommandFacts&)>& Change) {
    Change(f);
    return f;
  };
  const Row rows[] = {
      {"three layers, the current at 1",
       LayerFacts(3, 1),
       {{"MenuCalqueOrdre", true}, {"MenuCalqueOrdre1", true}, {"MenuCalqueOrdre2", true},
        {"MenuCalqueOrdre3", false}, {"MenuCalqueOrdre4", false}, {"PopCalqueOrdre", true},
        {"PopMenuCalqueOrdre3", false}, {"MenuCalqueSupprimer", true}, {"MenuCalqueTransform", true},
        {"MenuCalqueFusionPrev", true}, {"MenuCalqueFusionAll", true}, {"MenuCalqueFusionAllVisible", false},
        {"MenuCalqueTransp", false}, {"MenuCalqueExporter", false}, {"MenuCalqueFusionOmbre", false},
        {"MenuCalqueTxtToCalque", false}, {"MenuCalqueRecadrer", false}, {"MenuCalqueParams", true}}},
      {"three layers, the current at 2",
       LayerFacts(3, 2),
       {{"MenuCalqueOrdre1", false}, {"MenuCalqueOrdre2", false}, {"MenuCalqueOrdre3", true},
        {"MenuCalqueOrdre4", true}, {"PopMenuCalqueOrdre1", false}}},
      {"two layers: no order",
       LayerFacts(2, 1),
       {{"MenuCalqueOrdre", false}, {"PopCalqueOrdre", false}, {"MenuCalqueMasquerTout", true}}},
      {"the background",
       LayerFacts(3, 0),
       {{"MenuCalqueSupprimer", false}, {"MenuCalqueRenommer", false}, {"MenuCalqueOptions", false},
        {"MenuCalqueTransform", false}, {"MenuCalqueCentre", false}, {"MenuCalqueParams", false},
        {"MenuCalqueFusionPrev", false}, {"MenuCalqueOrdre", false}, {"PopCalqueSupprimer", false},
        {"PopCalqueOrdre", false}, {"PopCalqueDupliquer", true}, {"MenuCalqueDupliquer", true}}},
      {"the background with alpha",
       with(LayerFacts(1, 0), [](auto& f) { f.CurrentHasAlpha = true; }),
       {{"MenuCalqueOptions", true}, {"MenuCalqueFusionAll", false}, {"MenuCalqueMasquerTout", false},
        {"MenuCalqueAfficherTout", false}, {"MenuCalqueExporter", true}}},
      {"a locked layer",
       with(LayerFacts(3, 1), [](auto& f) { f.LV = false; f.CurrentLocked = true; f.CurrentHasAlpha = true; }),
       {{"MenuCalqueSupprimer", false}, {"MenuCalqueRenommer", true}, {"MenuCalqueOptions", false},
        {"MenuCalqueTransform", false}, {"MenuCalqueTransp", false}, {"MenuCalqueCentre", false},
        {"MenuCalqueFusionPrev", false}, {"PopCalqueSupprimer", false}, {"PopCalqueEditAlpha", false},
        {"MenuCalqueExporter", true}}},
      {"a hidden layer",
       with(LayerFacts(3, 1), [](auto& f) { f.LV = f.VIS = false; f.CurrentHasAlpha = true; }),
       {{"MenuCalqueSupprimer", true}, {"MenuCalqueOptions", false}, {"MenuCalqueExporter", false},
        {"MenuCalqueTransform", false}}},
      {"a text layer",
       with(LayerFacts(3, 1), [](auto& f) { f.LB = false; f.CurrentIsText = true; f.CurrentHasAlpha = true; }),
       {{"MenuCalqueTxtToCalque", true}, {"PopCalqueTxtToCalque", true}, {"MenuCalqueParams", true},
        {"MenuCalqueOptions", true}, {"PopCalqueOptions", true}, {"MenuTexte", true},
        {"MenuCalqueTransform", false}, {"MenuCalqueTransp", false}, {"MenuCalqueExporter", false},
        {"PopCalqueEditAlpha", false}}},
      {"an adjustment or colour layer",
       with(LayerFacts(3, 1), [](auto& f) { f.LB = false; f.CurrentShadow = true; }),
       {{"MenuCalqueTxtToCalque", false}, {"MenuCalqueParams", false}, {"MenuCalqueOptions", true},
        {"MenuCalqueFusionOmbre", false}, {"MenuCalqueCentre", true}}},
      {"a layer with alpha and a shadow",
       with(LayerFacts(3, 2), [](auto& f) { f.CurrentHasAlpha = true; f.CurrentShadow = true; }),
       {{"MenuCalqueTransp", true}, {"MenuCalqueExporter", true}, {"PopCalqueEditAlpha", true},
        {"MenuCalqueFusionOmbre", true}, {"PopCalqueFusionOmbre", true}, {"PopEditionCollageAlpha", false}}},
      {"a hidden layer among visible ones",
       with(LayerFacts(3, 1), [](auto& f) { f.LayersPartlyHidden = true; }),
       {{"MenuCalqueFusionAllVisible", true}, {"MenuCalqueFusionAll", true}}},
      {"a locked layer below",
       with(LayerFacts(3, 2), [](auto& f) { f.BelowMergeable = false; }),
       {{"MenuCalqueFusionPrev", false}, {"PopCalqueFusionPrev", false}}},
      {"a selection shown",
       with(LayerFacts(2, 1), [](auto& f) { f.S = true; }),
       {{"MenuCalqueRecadrer", true}}},
      {"an inverted selection",
       with(LayerFacts(2, 1), [](auto& f) { f.S = f.INV = true; }),
       {{"MenuCalqueRecadrer", false}}},
      {"a picture in the clipboard",
       with(LayerFacts(2, 1), [](auto& f) { f.CLIP = f.CLIPP = true; f.CurrentHasAlpha = true; }),
       {{"MenuEditionCollageAlpha", true}, {"PopEditionCollageAlpha", true}}},
      {"not true colour",
       with(LayerFacts(3, 1), [](auto& f) { f.TC = false; }),
       {{"MenuCalqueDupliquer", false}, {"MenuCalqueSupprimer", false}, {"MenuCalqueFusionAll", false},
        {"MenuCalqueOrdre2", false}, {"PopCalqueDupliquer", false}}},
      {"a background in transparent-colour mode",
       with(LayerFacts(3, 1), [](auto& f) { f.BT = true; }),
       {{"MenuCalqueNouveau", false}, {"MenuCalqueFusionPrev", false}, {"PopCalqueDupliquer", false}}},
      {"the batch dialog",
       with(LayerFacts(3, 1), [](auto& f) { f.BatchDialog = true; }),
       {{"MenuCalqueSupprimer", false}, {"PopCalqueSupprimer", false}}},
      {"no document", TCommandFacts{}, {{"MenuCalqueSupprimer", false}, {"MenuCalqueFusionAll", false}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Case);
    // EXPECT rather than ASSERT, so one run reports all the wrong items of all the cases. The
    // trace gives the case and the streamed text gives the item.
    for (const auto& [name, on] : r.Expected) EXPECT_EQ(EnabledIn(r.Facts, name), on) << name;
  }
}

// CommandStates is the one map behind the shortcuts and buttons, read here instead of the per-menu
// states that EnabledIn uses. The two have to agree, or a key would run a command its menu shows
// as disabled.
TEST(LayerMenuRules, ShortcutsFollowTheRulesAndThePopupTicksTheFlags) {
  // What UpdateCommands applies: Ctrl+Del is off on the background.
  EXPECT_FALSE(CommandStates(LayerFacts(3, 0)).at("MenuCalqueSupprimer"));
  EXPECT_TRUE(CommandStates(LayerFacts(3, 1)).at("MenuCalqueSupprimer"));
  EXPECT_FALSE(CommandStates(LayerFacts(1, 0)).at("MenuCalqueFusionAll"));
  TCommandFacts f = LayerFacts(2, 1);
  // LV is cleared along with VIS, as in the table above, where a hidden layer and a locked layer
  // both have LV false.
  f.VIS = f.LV = false;
  f.CurrentLocked = true;
  const TMenuState p = LayerPopupState(f);
  // The popup's ticks mirror the flags directly: a hidden layer leaves PopCalqueVisible unticked
  // and a locked one ticks PopCalqueVerrou.
  EXPECT_EQ(p.Items.at("PopCalqueVisible").Checked, false);
  EXPECT_EQ(p.Items.at("PopCalqueVerrou").Checked, true);
  // The filter bar's flips run on any visible unlocked bitmap layer now.
  EXPECT_TRUE(CommandStates(LayerFacts(2, 1)).at("BtnSymVert"));
}

// ---- On a real window -------------------------------------------------------------

TLayeredDocument& Doc(TNewImgForm* D) { return D->Image->Document(); }

// Everything Undo and Redo must give back, layer by layer.
struct TLayerShot {
  // The field order matters, because Shot fills this struct by position. A new field has to be
  // added there and compared in ExpectShot as well.
  std::string Name;
  int Visible, Locked, Kind, Opacity;
  TPoint Offset;
  bool Shadow;
  // Copies of the pixels, so a command that writes into a layer's bitmap cannot alter a shot taken
  // before it. An empty Mask stands for a layer without one.
  TBitmap Image, Mask;
};
// Records the layers in index order, the background first, so an order move shows up as a
// difference even when no pixel has changed.
std::vector<TLayerShot> Shot(const TLayeredDocument& D) {
  std::vector<TLayerShot> s;
  for (int i = 0; i < D.Layers.Count(); ++i) {
    const TLayerItem& l = D.Layers[i];
    s.push_back({l.Name, l.Visible, l.Locked, l.Kind, l.Opacity, l.Offset, l.Shadow.Enabled != 0, CopyOfBitmap(l.Image),
                 CopyOfBitmap(l.Mask)});
  }
  return s;
}
void ExpectShot(const TLayeredDocument& D, const std::vector<TLayerShot>& S) {
  // The loop below indexes S by the document's layer number, so the counts must match first. A
  // fatal failure returns from this helper only, and the calling test carries on.
  ASSERT_EQ(D.Layers.Count(), int(S.size()));
  for (int i = 0; i < D.Layers.Count(); ++i) {
    SCOPED_TRACE("layer " + std::to_string(i));
    const TLayerItem& l = D.Layers[i];
    EXPECT_EQ(l.Name, S[i].Name);
    EXPECT_EQ(l.Visible, S[i].Visible);
    EXPECT_EQ(l.Locked, S[i].Locked);
    EXPECT_EQ(l.Kind, S[i].Kind);
    EXPECT_EQ(l.Opacity, S[i].Opacity);
    EXPECT_EQ(l.Offset, S[i].Offset);
    EXPECT_EQ(l.Shadow.Enabled != 0, S[i].Shadow);
    EXPECT_TRUE(SamePixels(l.Image, S[i].Image));
    // A layer that gains or loses its mask is a difference in itself. Once both sides agree, the
    // pixels are compared only where there is a mask to compare.
    ASSERT_EQ(l.Mask.Empty(), S[i].Mask.Empty());
    if (!S[i].Mask.Empty()) {
      EXPECT_TRUE(SamePixels(l.Mask, S[i].Mask));
    }
  }
}

// A 40 x 30 picture with "#1" (12 x 10 at (5, 3), opaque) and "#2" (14 x 12
// at (20, 10), a transparent border round an opaque 6 x 5 core at (4, 3)),
// "#2" current.
struct TLayeredWindow : TPictureWindow {
  // The sizes and offsets are what the expected numbers in the tests rest on. Both layers lie
  // wholly inside the picture: "#1" ends at (17, 13) and "#2" at (34, 22).
  TLayeredWindow() : TPictureWindow(QImageOfBitmap(RandomBitmap(40, 30, 11)), "layers.png") {
    // A constructor cannot hold a fatal gtest assertion, so it just stops here. That is why the
    // tests assert that doc is not null before they touch a layer.
    if (!doc) return;
    AddImageLayer("#1", RandomBitmap(12, 10, 12), nullptr, 5, 3);
    // Mask values run opposite to alpha: 0 is opaque and 255 fully transparent. Columns 4 to 9 and
    // rows 3 to 7 are 0, which gives the 6 x 5 core.
    const TBitmap mask = MaskFrom(14, 12, [](int x, int y) { return x >= 4 && x < 10 && y >= 3 && y < 8 ? 0 : 255; });
    AddImageLayer("#2", RandomBitmap(14, 12, 13), &mask, 20, 10);
    // Brings the command states up to date with "#2" as the current layer. The stale-state test
    // depends on starting from exactly these states.
    form.UpdateCommands();
  }
};

// A text layer "#3" above the current one, rendered.
void AddTextLayer() {
  // The layer has to be rendered from real text data, since the conversion rows turn its text into
  // an image and compare the pixels after Undo and Redo.
  auto data = std::make_unique<TTextData>();
  data->FontName = "DejaVu Sans";
  data->FontSize = 12;
  data->Opacity = 100;
  data->Smooth = 1;
  data->Lines = {"Ab"};
  // Ownership of the data passes to the callee, so data is null after this call. The rectangle
  // covers the whole 40 x 30 picture.
  CreateOrUpdateTextLayer("#3", std::move(data), true, TRect{0, 0, 40, 30});
}

// A menu item chosen as a user does: its menus drop down first, then the
// item, which must be enabled.
void Choose(TMainForm& Form, const char* Item) {
  // Looks the action up by its object name, the same name the rules table uses. A renamed or
  // missing item fails the next assertion instead of crashing. The assertions in here end Choose
  // but not the test that called it.
  QAction* a = Form.findChild<QAction*>(QString::fromLatin1(Item));
  ASSERT_NE(a, nullptr) << Item;
  if (std::string(Item).rfind("Pop", 0) == 0) {
    // Emitting the signal runs the connected slots without opening a menu, which would otherwise
    // wait for input.
    emit Form.PopCalque->aboutToShow();
  } else {
    emit Form.MenuCalque->aboutToShow();
    // Climbs from the item out to the window and gives the signal to the menus on the way. Their
    // own entries must be enabled too, because a user cannot reach an enabled item inside a
    // disabled sub-menu.
    for (QObject* p = a->parent(); p; p = p->parent())
      if (auto* m = qobject_cast<QMenu*>(p)) {
        emit m->aboutToShow();
        ASSERT_TRUE(m->menuAction()->isEnabled()) << m->objectName().toStdString();
      }
  }
  // Checked before triggering, so a wrong enabling rule is reported as such and not as a command
  // that had no effect.
  ASSERT_TRUE(a->isEnabled()) << Item;
  a->trigger();
}

// Each row gets a window of its own, so no command sees the history or the layers another one
// left. The row gives the undo kind, the caption and the layer count to expect after the command.
TEST(LayerMenu, EachCommandIsOneNamedStepThatUndoesAndRedoesToTheByte) {
  struct Row {
    const char* Item;
    std::function<void(TLayeredDocument&)> Setup;
    int Kind;
    std::string Caption;
    // Counted from the fixture's three layers, background included. Duplicating gives 4 and
    // merging all gives 1. With "#1" hidden, merging the visible layers gives 2: the merged
    // background and "#1". The text rows start at 4 because their Setup adds "#3", and converting
    // it keeps 4.
    int LayersAfter;
  };
  // SelectLayer acts on the active document and needs no argument for it. The lambda still takes
  // one to fit Setup's signature, and the cast to void keeps the compiler from warning about it.
  const auto current = [](int Index) { return [Index](TLayeredDocument& d) { SelectLayer(Index); (void)d; }; };
  // Leaves "#2", the top layer, current. It can move down but not up, which is why the upward
  // order rows select layer 1 instead.
  const auto none = [](TLayeredDocument&) {};
  // Item names and captions run crosswise for the flips: MenuCalqueSymHoriz swaps top and bottom
  // and is recorded as "Symétrie verticale", and MenuCalqueSymVert the other way round. The numpy
  // test below pins the same directions.
  const Row rows[] = {
      {"MenuCalqueDupliquer", none, 17, "Dupliquer", 4},
      {"MenuCalqueSupprimer", none, 18, "Supprimer", 2},
      {"PopCalqueSupprimer", current(1), 18, "Supprimer", 2},
      {"MenuCalqueSymHoriz", none, 2, "Symétrie verticale", 3},
      {"MenuCalqueSymVert", none, 2, "Symétrie horizontale", 3},
      {"MenuCalque90h", none, 2, "Rotation 90° horaire", 3},
      {"MenuCalque90a", none, 2, "Rotation 90° antihoraire", 3},
      {"MenuCalque180", none, 2, "Rotation 180°", 3},
      {"MenuCalqueCropTrans", none, 2, "Rogner les bords transparents", 3},
      {"MenuCalqueDelTrans", none, 3, "Désactiver la transparence Alpha", 3},
      {"MenuCalqueBordDechire", none, 8, "Effet de bord", 3},
      {"MenuCalqueCentre1", none, 11, GetTrLblMoveLayer, 3},
      {"MenuCalqueCentre2", none, 11, GetTrLblMoveLayer, 3},
      {"MenuCalqueOrdre3", none, 12, GetTrLblMoveLayer, 3},
      {"MenuCalqueOrdre1", current(1), 12, GetTrLblMoveLayer, 3},
      {"PopMenuCalqueOrdre2", current(1), 12, GetTrLblMoveLayer, 3},
      {"MenuCalqueMasquerTout", none, 22, "Masquer tous les calques", 3},
      {"MenuCalqueAfficherTout", [](TLayeredDocument& d) { d.Layers[1].Visible = 0; }, 22,
       "Afficher tous les calques", 3},
      {"PopCalqueVisible", none, 13, "Calque > Options", 3},
      {"PopCalqueVerrou", none, 13, "Calque > Options", 3},
      {"MenuCalqueFusionOmbre", [](TLayeredDocument& d) { d.Layers[2].Shadow.Enabled = 1; }, 2,
       "Fusionner l'ombre", 3},
      {"MenuCalqueFusionPrev", none, 20, "Fusionner avec le calque inférieur", 2},
      {"PopCalqueFusionPrev", current(1), 20, "Fusionner avec le calque inférieur", 2},
      {"MenuCalqueFusionAll", none, 21, "Fusionner tous les calques", 1},
      {"MenuCalqueFusionAllVisible", [](TLayeredDocument& d) { d.Layers[1].Visible = 0; }, 21,
       "Fusionner tous les calques", 2},
      {"MenuCalqueFond2", none, 19, "Insérer un nouveau fond", 4},
      {"MenuCalqueTxtToCalque", [](TLayeredDocument&) { AddTextLayer(); }, 14, "Convertir le texte en calque image", 4},
      {"PopCalqueTxtToCalque", [](TLayeredDocument&) { AddTextLayer(); }, 14, "Convertir le texte en calque image", 4},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Item);
    TLayeredWindow w;
    ASSERT_NE(w.doc, nullptr);
    TLayeredDocument& d = Doc(w.doc);
    r.Setup(d);
    // Setup may write straight into a layer, as in Visible = 0, or change the current one. The
    // states have to be worked out again before an item is chosen.
    w.form.UpdateCommands();
    // Taken after Setup, together with the step count, so that whatever Setup did to the layers or
    // the history is not attributed to the command.
    const auto before = Shot(d);
    const int steps = w.form.ActiveUndoList()->Count();
    Choose(w.form, r.Item);
    // A message would mean that the command refused or reported something instead of just running.
    // The streamed text is evaluated only on failure, when the list has a last element to read.
    ASSERT_TRUE(w.program.ui.Messages.empty()) << w.program.ui.Messages.back().Msg;
    // Exactly one more: none would leave the user without a way back, and two would need two Undos
    // for one command.
    EXPECT_EQ(w.form.ActiveUndoList()->Count(), steps + 1);
    const TUndoItem* item = w.form.ActiveUndoList()->Current();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetParam(upUndoKind), r.Kind);
    EXPECT_EQ(item->Caption, r.Caption);
    EXPECT_EQ(d.Layers.Count(), r.LayersAfter);
    // Must be taken before Undo. Redo is then held to what the command itself produced, while the
    // cross-checks below judge whether some of those results are right.
    const auto after = Shot(d);
    w.form.Undo();
    ExpectShot(d, before);
    w.form.Redo();
    ExpectShot(d, after);
  }
}

// One window runs through the whole sequence, so each part builds on the one before it. Inserting
// or moving a command changes the offsets, names and current layer that later lines expect.
TEST(LayerMenu, CommandsGiveTheResultsTheirItemsName) {
  TLayeredWindow w;
  ASSERT_NE(w.doc, nullptr);
  TLayeredDocument& d = Doc(w.doc);
  // Centring horizontally keeps the vertical offset.
  Choose(w.form, "MenuCalqueCentre2");
  // "#2" is 14 wide in a picture of 40, so x becomes (40 - 14) / 2 = 13, and y stays at 10.
  EXPECT_EQ(d.Layers[2].Offset, (TPoint{13, 10}));
  Choose(w.form, "MenuCalqueCentre1");
  // "#2" is 12 high in a picture of 30, so y becomes (30 - 12) / 2 = 9. The 13 from the previous
  // step has to survive.
  EXPECT_EQ(d.Layers[2].Offset, (TPoint{13, 9}));
  // Hiding all leaves the background visible.
  Choose(w.form, "MenuCalqueMasquerTout");
  EXPECT_EQ(d.Layers[0].Visible, 1);
  EXPECT_EQ(d.Layers[1].Visible, 0);
  EXPECT_EQ(d.Layers[2].Visible, 0);
  Choose(w.form, "MenuCalqueAfficherTout");
  EXPECT_EQ(d.Layers[1].Visible, 1);
  // Both leave the background current, as every whole-document step does.
  EXPECT_EQ(d.CurrentLayerIndex, 0);
  // Renaming is disabled on the background, so "#2" must be made current again before the next
  // command can be chosen.
  SelectLayer(2);
  w.form.UpdateCommands();
  // An empty name is a name.
  w.program.ui.InputAnswers.push_back("");
  // The answer is queued beforehand because the command asks for the name while Choose is still
  // running.
  Choose(w.form, "MenuCalqueRenommer");
  EXPECT_EQ(d.Layers[2].Name, "");
  EXPECT_EQ(w.form.ActiveUndoList()->Current()->GetParam(upUndoKind), 15);
  // The order moves: "#2" to just above the background, then to the top.
  const std::string second = d.Layers[1].Name;
  // "#2" sits at index 2 and goes to 1, which pushes the old layer 1 up to index 2. The names tell
  // them apart, as the moved layer's name is now empty and second's is not.
  Choose(w.form, "MenuCalqueOrdre4");
  EXPECT_EQ(d.CurrentLayerIndex, 1);
  EXPECT_EQ(d.Layers[2].Name, second);
  Choose(w.form, "MenuCalqueOrdre1");
  EXPECT_EQ(d.CurrentLayerIndex, 2);
  // Opening the popup selects the layer tool.
  ASSERT_NE(OutilsForm, nullptr);
  OutilsForm->SelectTool(0);
  emit w.form.PopCalque->aboutToShow();
  EXPECT_TRUE(w.form.CurrentToolState().LayerToolActive);
}

// The rules decide which sub-menus open. This reads the real actions instead, because an item with
// no command behind it must be disabled even where the layer would allow it.
TEST(LayerMenu, EdgeAndGradientItemsWithoutACommandStayDisabledInTheirEnabledSubMenus) {
  TLayeredWindow w;
  ASSERT_NE(w.doc, nullptr);
  emit w.form.MenuCalque->aboutToShow();
  // "#2" has an alpha plane: both sub-menus open.
  for (const char* sub : {"MenuCalqueTransp", "MenuCalqueEffetBord", "MenuCalqueDegrade"}) {
    QMenu* m = w.form.findChild<QMenu*>(QString::fromLatin1(sub));
    ASSERT_NE(m, nullptr) << sub;
    // Sends the sub-menu its own signal, as a user opening it would, so the items are read in the
    // state they would be shown in.
    emit m->aboutToShow();
    EXPECT_TRUE(m->menuAction()->isEnabled()) << sub;
  }
  const std::pair<const char*, bool> items[] = {
      {"MenuCalqueBordLisser", false},     {"MenuCalqueBordFlou", false},
      {"MenuCalqueBordProgressif", true},  {"MenuCalqueBordDispersion", true},
      {"MenuCalqueBordDechire", true},     {"MenuCalqueDegrade1", true},
      {"MenuCalqueDegradeRadial1", false}, {"MenuCalqueDegradeRadial2", false},
  };
  for (const auto& [name, enabled] : items) {
    QAction* a = w.form.findChild<QAction*>(QString::fromLatin1(name));
    ASSERT_NE(a, nullptr) << name;
    EXPECT_EQ(a->isEnabled(), enabled) << name;
  }
}

// The commands must check the document themselves, since a shortcut can arrive before the item
// states have caught up with a change of layer.
TEST(LayerMenu, StaleStatesNeverDeleteTheBackgroundOrMergeIntoNothing) {
  TLayeredWindow w;
  ASSERT_NE(w.doc, nullptr);
  TLayeredDocument& d = Doc(w.doc);
  // No UpdateCommands after this, on purpose: refreshing would disable the items and the commands'
  // own checks would go untested.
  SelectLayer(0);
  // The items still carry the state of "#2" as current: the key runs anyway.
  const int steps = w.form.ActiveUndoList()->Count();
  // Triggers directly and not through Choose, which would first send the menu signals and then
  // insist that the item is enabled.
  for (const char* name : {"MenuCalqueSupprimer", "MenuCalqueFusionPrev", "MenuCalqueParams", "MenuCalqueSymHoriz"})
    w.form.findChild<QAction*>(QString::fromLatin1(name))->trigger();
  EXPECT_EQ(d.Layers.Count(), 3);
  // A command that declines must not leave an empty step behind, or one Undo would appear to do
  // nothing.
  EXPECT_EQ(w.form.ActiveUndoList()->Count(), steps);
  // A single layer: nothing to merge.
  SelectLayer(2);
  // The first deletion takes the layers from 3 to 2, the second from 2 to 1. Only the background
  // is left for the checks below.
  w.form.findChild<QAction*>(QStringLiteral("MenuCalqueSupprimer"))->trigger();
  w.form.findChild<QAction*>(QStringLiteral("MenuCalqueSupprimer"))->trigger();
  ASSERT_EQ(d.Layers.Count(), 1);
  // Counted after both deletions, which are real steps, so that the comparison covers just the two
  // commands that follow.
  const int one = w.form.ActiveUndoList()->Count();
  w.form.findChild<QAction*>(QStringLiteral("MenuCalqueFusionAll"))->trigger();
  w.form.findChild<QAction*>(QStringLiteral("MenuCalqueSupprimer"))->trigger();
  EXPECT_EQ(w.form.ActiveUndoList()->Count(), one);
  EXPECT_EQ(d.Layers.Count(), 1);
}

TEST(LayerMenu, CroppingAnOpaqueOrEmptyLayerSaysSoAndChangesNothing) {
  // With 0 the layer is opaque to its edges and there is no border to remove. With 255 no pixel is
  // visible, so there is no area to keep. Both must end in the same message.
  for (int value : {0, 255}) {
    SCOPED_TRACE(value);
    TLayeredWindow w;
    ASSERT_NE(w.doc, nullptr);
    TLayeredDocument& d = Doc(w.doc);
    // Keeps the layer's own 14 x 12 size, so that the values alone decide the outcome and not a
    // mismatch between mask and image.
    d.Layers[2].Mask = MaskFrom(14, 12, [value](int, int) { return value; });
    w.form.UpdateCommands();
    const int steps = w.form.ActiveUndoList()->Count();
    Choose(w.form, "MenuCalqueCropTrans");
    ASSERT_EQ(w.program.ui.Messages.size(), 1u);
    EXPECT_EQ(w.program.ui.Messages[0].Msg, GetTrDlgMain3);
    EXPECT_EQ(w.form.ActiveUndoList()->Count(), steps);
    // The image still has its full width, so the layer was not cropped before the message
    // appeared.
    EXPECT_EQ(d.Layers[2].Image.Width(), 14);
  }
}

TEST(LayerMenu, OpeningAFileAsALayerPlacesItInTheViewAndABadFileAddsNothing) {
  TLayeredWindow w;
  ASSERT_NE(w.doc, nullptr);
  // The new layer is centred in the view, not in the picture. Showing the whole picture makes the
  // two centres coincide, so the expected offset does not depend on zoom or scrolling.
  ShowWholePicture(w.form, *w.doc);
  TLayeredDocument& d = Doc(w.doc);
  const std::string file = w.program.path + "small.png";
  ASSERT_TRUE(PlainPicture(10, 8, Qt::red).save(QString::fromStdString(file), "PNG"));
  ASSERT_TRUE(w.form.OpenFileAsLayer(file, w.program.path));
  ASSERT_EQ(d.Layers.Count(), 4);
  EXPECT_EQ(d.CurrentLayerIndex, 3);
  // The name comes from the layer numbering and not from small.png.
  EXPECT_EQ(d.Layers[3].Name, "#3");
  // Centred in the view showing the whole picture.
  EXPECT_EQ(d.Layers[3].Offset, (TPoint{15, 11}));
  // Duplicating a layer is recorded with kind 17 as well, so the caption is what tells the two
  // steps apart in the history.
  EXPECT_EQ(w.form.ActiveUndoList()->Current()->GetParam(upUndoKind), 17);
  EXPECT_EQ(w.form.ActiveUndoList()->Current()->Caption, "Ouvrir en tant que calque");
  const std::string bad = w.program.path + "bad.png";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before it is opened as a layer. The extension says PNG but the content cannot be decoded.
  std::ofstream(bad) << "not a picture";
  const int steps = w.form.ActiveUndoList()->Count();
  EXPECT_FALSE(w.form.OpenFileAsLayer(bad, w.program.path));
  EXPECT_EQ(d.Layers.Count(), 4);
  EXPECT_EQ(w.form.ActiveUndoList()->Count(), steps);
}

// ---- Cross-checks -----------------------------------------------------------------

bool NumpyAndPillow() {
  // Tries the real imports and discards their output. Any non-zero status, a missing interpreter
  // included, makes the cross-checks skip instead of fail.
  return std::system("/usr/bin/python3 -c 'import numpy; from PIL import Image' >/dev/null 2>&1") == 0;
}

std::filesystem::path TestDir(const std::string& Name) {
  // The process id keeps test processes running at the same time out of each other's files, and
  // Name separates the cases within one process.
  const auto dir = std::filesystem::temp_directory_path() / ("brw-layermenu-" + Name + "-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  return dir;
}

bool RunPython(const std::string& Script, const std::filesystem::path& Dir) {
  const auto file = Dir / "check.py";
  // Written and closed in one statement, so the script is complete on disk before the interpreter
  // starts.
  std::ofstream(file) << Script;
  // The quotes allow spaces in the paths. The script receives the directory as sys.argv[1] and
  // reports its verdict through the exit status, where 0 means a match.
  const std::string cmd = "/usr/bin/python3 '" + file.string() + "' '" + Dir.string() + "'";
  return std::system(cmd.c_str()) == 0;
}

TEST(LayerMenuCrossCheck, MergingAllOrTheVisibleLayersMatchesANumpyComposition) {
  if (!NumpyAndPillow()) GTEST_SKIP() << "numpy or Pillow for /usr/bin/python3 is not installed";
  for (bool visibleOnly : {false, true}) {
    SCOPED_TRACE(visibleOnly);
    TLayeredWindow w;
    ASSERT_NE(w.doc, nullptr);
    TLayeredDocument& d = Doc(w.doc);
    // Normal mode at several opacities; a third layer hidden.
    d.Layers[1].Opacity = 60;
    // Together with the graded mask this gives "#2" partial coverage from two sources at once, so
    // a merge that ignored either of them would differ from numpy's result.
    d.Layers[2].Opacity = 35;
    d.Layers[2].Mask = MaskFrom(14, 12, [](int x, int y) { return (x * 19 + y * 7) % 256; });
    AddImageLayer("#3", RandomBitmap(8, 8, 14), nullptr, 2, 2);
    d.Layers[3].Visible = 0;
    w.form.UpdateCommands();
    const auto dir = TestDir(visibleOnly ? "visible" : "all");
    std::ofstream params(dir / "layers.txt");
    // Leaves out the hidden layer 3. The background gets a line too, although the script does not
    // use it, so that a line's number in layers.txt equals its layer's index.
    for (int i = 0; i < 3; ++i) {
      const TLayerItem& l = d.Layers[i];
      ASSERT_TRUE(WritePpm(dir / ("l" + std::to_string(i) + ".ppm"), l.Image));
      // A layer without a mask is written with one full of zeros, meaning opaque, so the script
      // can treat all the layers alike.
      TBitmap mask = l.Mask.Empty() ? MaskFrom(l.Image.Width(), l.Image.Height(), [](int, int) { return 0; }) : CopyOfBitmap(l.Mask);
      ASSERT_TRUE(WritePpm(dir / ("m" + std::to_string(i) + ".ppm"), mask));
      params << l.Offset.X << " " << l.Offset.Y << " " << int(l.Opacity) << "\n";
    }
    // Flushes the text for the script, which opens the same file. The layers have to be saved
    // before the merge below, since it replaces or removes them.
    params.close();
    Choose(w.form, visibleOnly ? "MenuCalqueFusionAllVisible" : "MenuCalqueFusionAll");
    // The hidden layer is dropped by the one and kept above the merged
    // background by the other.
    ASSERT_EQ(d.Layers.Count(), visibleOnly ? 2 : 1);
    if (visibleOnly) {
      EXPECT_EQ(d.Layers[1].Name, "#3");
    }
    ASSERT_TRUE(WritePpm(dir / "merged.ppm", d.Layers[0].Image));
    // Coverage is (255 - mask) / 255 * opacity / 100. With mask 0 and opacity 60 that is 0.6, so
    // 200 over 100 gives 100 + 100 * 0.6 = 160. The slices are not clipped, so a layer reaching
    // past the picture's edge would make the shapes disagree.
    const std::string script = R"(
import sys, numpy as np
from PIL import Image
d = sys.argv[1]
rows = [list(map(int, l.split())) for l in open(d + '/layers.txt')]
out = np.asarray(Image.open(d + '/l0.ppm').convert('RGB')).astype(np.float64)
for i in (1, 2):
    x, y, op = rows[i]
    img = np.asarray(Image.open(d + '/l%d.ppm' % i).convert('RGB')).astype(np.float64)
    a = (255 - np.asarray(Image.open(d + '/m%d.ppm' % i).convert('L')).astype(np.float64)) / 255 * op / 100
    h, w = a.shape
    part = out[y:y + h, x:x + w]
    out[y:y + h, x:x + w] = part + (img - part) * a[:, :, None]
got = np.asarray(Image.open(d + '/merged.ppm').convert('RGB')).astype(np.float64)
diff = np.abs(got - out).max()
print('largest difference', diff)
# Each of the two layers' compositions gives whole values: a level each.
sys.exit(0 if diff <= 2 else 1)
)";
    // Not fatal, so that the Undo check and the removal of the directory still happen after a
    // mismatch.
    EXPECT_TRUE(RunPython(script, dir));
    // Undo gives every layer back.
    w.form.Undo();
    EXPECT_EQ(d.Layers.Count(), 4);
    EXPECT_EQ(d.Layers[3].Visible, 0);
    std::filesystem::remove_all(dir);
  }
}

TEST(LayerMenuCrossCheck, FlipsAndTurnsMatchNumpyOnImageAndMask) {
  if (!NumpyAndPillow()) GTEST_SKIP() << "numpy or Pillow for /usr/bin/python3 is not installed";
  // np.rot90 turns anticlockwise for a positive count, so -1 is the clockwise quarter turn. All
  // five expressions work on the first two axes, so they hold whether or not the file has a colour
  // axis.
  const std::pair<const char*, const char*> items[] = {{"MenuCalqueSymHoriz", "np.flipud(a)"},
                                                       {"MenuCalqueSymVert", "np.fliplr(a)"},
                                                       {"MenuCalque90h", "np.rot90(a, -1)"},
                                                       {"MenuCalque90a", "np.rot90(a, 1)"},
                                                       {"MenuCalque180", "np.rot90(a, 2)"}};
  for (const auto& [item, expression] : items) {
    SCOPED_TRACE(item);
    TLayeredWindow w;
    ASSERT_NE(w.doc, nullptr);
    TLayeredDocument& d = Doc(w.doc);
    // Values that vary in both directions without symmetry, so a turn the wrong way or a mask left
    // unturned cannot pass by chance.
    d.Layers[2].Mask = MaskFrom(14, 12, [](int x, int y) { return (x * 17 + y * 5) % 256; });
    const auto dir = TestDir(item);
    ASSERT_TRUE(WritePpm(dir / "image.ppm", d.Layers[2].Image));
    ASSERT_TRUE(WritePpm(dir / "mask.ppm", d.Layers[2].Mask));
    Choose(w.form, item);
    ASSERT_TRUE(WritePpm(dir / "image-after.ppm", d.Layers[2].Image));
    ASSERT_TRUE(WritePpm(dir / "mask-after.ppm", d.Layers[2].Mask));
    // The numpy expression is spliced in as source code after "e = ". The shapes are compared
    // before the values, because a quarter turn makes the 14 x 12 layer 12 x 14.
    const std::string script = std::string(R"(
import sys, numpy as np
from PIL import Image
d = sys.argv[1]
ok = True
for n in ('image', 'mask'):
    a = np.asarray(Image.open(d + '/' + n + '.ppm'))
    b = np.asarray(Image.open(d + '/' + n + '-after.ppm'))
    e = )") + expression + R"(
    ok = ok and e.shape == b.shape and (e == b).all()
sys.exit(0 if ok else 1)
)";
    EXPECT_TRUE(RunPython(script, dir));
    std::filesystem::remove_all(dir);
  }
}

TEST(LayerMenuCrossCheck, TheTransparentBorderCropMatchesPillowsBoundingBoxOfTheAlpha) {
  if (!NumpyAndPillow()) GTEST_SKIP() << "numpy or Pillow for /usr/bin/python3 is not installed";
  TLayeredWindow w;
  ASSERT_NE(w.doc, nullptr);
  TLayeredDocument& d = Doc(w.doc);
  // An irregular opaque area with partly transparent pixels at its edges.
  d.Layers[2].Mask = MaskFrom(14, 12, [](int x, int y) {
    // Alpha 55, well outside the core, which pulls the box out to the left and down.
    if (x == 2 && y == 9) return 200;
    // Alpha 1, the faintest pixel there is, which still counts as content. The box becomes (2, 1,
    // 12, 10), so the crop must give 10 x 9 pixels and move the layer from (20, 10) to (22, 11).
    if (x == 11 && y == 1) return 254;
    return x >= 5 && x < 9 && y >= 4 && y < 7 ? 0 : 255;
  });
  const auto dir = TestDir("bbox");
  ASSERT_TRUE(WritePpm(dir / "mask.ppm", d.Layers[2].Mask));
  // getbbox bounds the non-zero pixels, so the mask is inverted into alpha first. The assertion is
  // fatal because the numbers read below come from the file this script writes.
  ASSERT_TRUE(RunPython(R"(
import sys
from PIL import Image, ImageOps
d = sys.argv[1]
alpha = ImageOps.invert(Image.open(d + '/mask.ppm').convert('L'))
open(d + '/bbox.txt', 'w').write(' '.join(map(str, alpha.getbbox())))
)",
                        dir));
  int l = 0, t = 0, r = 0, b = 0;
  std::ifstream(dir / "bbox.txt") >> l >> t >> r >> b;
  // Read before the crop, which moves the layer.
  const TPoint offset = d.Layers[2].Offset;
  Choose(w.form, "MenuCalqueCropTrans");
  // Pillow's right and bottom edges are exclusive, so the differences are the size without adding
  // one.
  EXPECT_EQ(d.Layers[2].Image.Width(), r - l);
  EXPECT_EQ(d.Layers[2].Image.Height(), b - t);
  // The offset moves by what was cut off at the left and top, so the remaining pixels stay where
  // they were in the picture.
  EXPECT_EQ(d.Layers[2].Offset, (TPoint{offset.X + l, offset.Y + t}));
  std::filesystem::remove_all(dir);
}

}  // namespace
