/*
 * Puts the loaded translation on the tool palette's controls and popup menus. Labels and buttons
 * are found by the French caption they carry, popup entries by their position in a named menu.
 * Both tables hold pointers to the text strings, so building a table does not copy the wording.
 * The pairs of widget and text are collected first and applied in one call at the end.
 */
#include "document/tools/OutilsTexts.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <cstring>
#include <map>

#include "controls/FormTexts.h"
#include "document/tools/Outils.h"
#include "platform/core/Texts.h"

// Each key must match the designed caption exactly, accents and case included. Several captions
// may share one text, as "Mode" and "Mode de fusion" do.
const std::vector<TPaletteWord>& PaletteControlWords() {
  static const std::vector<TPaletteWord> words = {
      {"Rayon", &GetTrLblRadius},
      {"Pression", &GetTrLblPressure},
      {"Opacité", &GetTrLblOpacity},
      {"Tolérance", &GetTrLblTolerance},
      {"Epaisseur", &GetTrLblWidth},
      {"Couleur", &GetTrLblColor},
      {"Motif", &GetTrLblPattern},
      {"Contour", &GetTrLblStroke},
      {"Remplir", &GetTrLblFill},
      {"Web", &GetTrLblWeb},
      {"Lisser", &GetTrLblSmooth},
      {"Bichromie", &GetTrLblMonoDuotone},
      {"Flèche", &GetTrLblArrow},
      {"Echelle (%)", &GetTrLblScale},
      {"Pas", &GetTrLblStep},
      {"Atténuer", &GetTrMnuFade},
      {"Précis", &GetTrLblPrecise},
      {"Moyen", &GetTrLblMedium},
      {"Saccadé", &GetTrLblFast},
      {"Dispersion", &GetTrLblDispersion},
      {"Arc-en-ciel", &GetTrLblRainbow},
      {"Fixe", &GetTrLblFixed},
      {"Visible", &GetTrLblVisible},
      {"Verrou", &GetTrLblLocked},
      {"Mode", &GetTrLblMergeMode},
      {"Mode de fusion", &GetTrLblMergeMode},
  };
  return words;
}

// A text's index in the list is the index of its menu entry, so the order here must follow the
// menu. A null keeps a slot without translating it: in PopDessin, index 4 ("3D") keeps its
// caption. The returned reference stays valid because the lists are static.
const std::vector<const std::string*>& PalettePopupWords(const char* PopupName) {
  static const std::map<std::string, std::vector<const std::string*>> popups = {
      // "Couleur", "Arc-en-ciel", "Pastel", "Fusain", "3D"
      {"PopDessin", {&GetTrMnuColor, &GetTrLblRainbow, &GetTrLblPastel, &GetTrMnuCharcoal, nullptr}},
      // "Pointillisme" ... "Bichromie"
      {"PopArt",
       {&GetTrMnuPointillize, &GetTrMnuSpray, &GetTrMnuSmudgeStick, &GetTrMnuOilBase, &GetTrMnuPaletteKnife,
        &GetTrMnuWatercolor, &GetTrMnuPastels, &GetTrMnuGlass, &DerivedHueLabel, &GetTrMnuGrayscale,
        &GetTrMnuSepia, &GetTrLblMonoDuotone}},
      // The blend modes, in their order.
      {"PopLayerMode",
       {&GetTrLblMergeNormal, &GetTrLblDiffusion, &GetTrMnuMinimum, &GetTrMnuMaximum, &GetTrLblMergeScreen,
        &GetTrLblMergeDifference, &GetTrLblMergeMultiply, &GetTrLblMergeOverlay, &DerivedHueLabel,
        &DerivedSaturationLabel, &GetTrLblMergeLuminosity, &GetTrMnuColor}},
      {"PopFileBrush", {&GetTrBtnReset}},
  };
  // An unknown popup name yields this empty list, so the caller's loop does nothing.
  static const std::vector<const std::string*> none;
  const auto it = popups.find(PopupName);
  return it == popups.end() ? none : it->second;
}

void TranslatePaletteTexts(TOutilsForm& Palette) {
  if (!TranslationLoaded) return;
  std::vector<TFormText> pairs;
  const auto& words = PaletteControlWords();
  // Compares UTF-8 bytes with the caption shown now, so the controls must still carry their
  // designed words. Null means no match, and the control is left alone.
  const auto wordOf = [&](const QString& caption) -> const std::string* {
    const QByteArray utf8 = caption.toUtf8();
    for (const TPaletteWord& w : words)
      if (std::strcmp(w.Design, utf8.constData()) == 0) return w.Text;
    return nullptr;
  };
  for (QWidget* page : {Palette.Page(pgSel), Palette.Page(pgPipette), Palette.Page(pgLigne),
                        Palette.Page(pgRemplir), Palette.Page(pgDessin), Palette.Page(pgDessin2),
                        Palette.Page(pgGoutte), Palette.Page(pgScroll), Palette.Page(pgAero),
                        Palette.Page(pgTampon), Palette.Page(pgMagic), Palette.Page(pgDoigt),
                        Palette.Page(pgCalque), Palette.Page(pgArt)}) {
    if (!page) continue;
    // findChildren searches recursively, so labels nested in inner containers are reached too.
    for (QLabel* label : page->findChildren<QLabel*>())
      if (const std::string* t = wordOf(label->text())) pairs.push_back(FormCaption(label, *t));
    for (QAbstractButton* button : page->findChildren<QAbstractButton*>())
      if (const std::string* t = wordOf(button->text())) pairs.push_back(FormCaption(button, *t));
  }
  for (QMenu* popup : {Palette.PopDessin, Palette.PopArt, Palette.PopLayerMode, Palette.PopFileBrush}) {
    if (!popup) continue;
    // The list is chosen by the menu's object name, which must equal the table key.
    const auto& entries = PalettePopupWords(popup->objectName().toLatin1().constData());
    for (size_t i = 0; i < entries.size(); ++i)
      if (entries[i]) pairs.push_back(FormItem(popup, int(i), *entries[i]));
  }
  // The mode fields draw their entry's caption from the popup, so they follow.
  ApplyFormTexts(pairs);
}
