// The tool palette's translated words: its option pages' labels, check
// boxes and radio buttons, and its popup entries, taken from the text
// variables when a language library was loaded.
#pragma once

#include <string>
#include <vector>

class TOutilsForm;

// One design caption of the palette and the text that replaces it.
struct TPaletteWord {
  const char* Design;        // the French caption of the form (UTF-8)
  const std::string* Text;   // the text variable a translation puts there
};

// The option pages' controls, found by their design caption.
const std::vector<TPaletteWord>& PaletteControlWords();
// The entries of the popups named, in their order (null: the entry keeps its text).
const std::vector<const std::string*>& PalettePopupWords(const char* PopupName);

// Applies both tables to the palette, only when TranslationLoaded is set.
void TranslatePaletteTexts(TOutilsForm& Palette);
