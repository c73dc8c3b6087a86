/*
 * Expands the single text list three times: into the string variables with their built-in values,
 * into a constant table that describes each key and points at its variable, and into the
 * assignments that restore those values. Lookup scans that table by name, so the names, the
 * variables and the table come from one source and cannot drift apart. The table stores addresses,
 * not copies: a text changed through an entry is changed for whoever reads the global, and nothing
 * here locks that access.
 */
#include "platform/core/Texts.h"

#include <algorithm>

bool TranslationLoaded = false;
std::int32_t LanguagePrintUnit = 0;

#define BRW_DEFINE_TEXT(key, use, table, builtin, signature) \
  BRW_TEXT_IF_VARIABLE(use, std::string key = builtin;)
BRW_TEXT_KEYS(BRW_DEFINE_TEXT)
#undef BRW_DEFINE_TEXT

namespace {

// BRW_TEXT_ENTRY pastes the use onto this prefix to pick one of these seven. The uses that give
// nullptr must be the same ones for which BRW_TEXT_IF_VARIABLE drops its code; otherwise &key
// would name a variable that was not defined and the table would not compile.
#define BRW_TEXT_ADDRESS_Text(key) &key
#define BRW_TEXT_ADDRESS_Unexported(key) &key
#define BRW_TEXT_ADDRESS_Keyless(key) &key
#define BRW_TEXT_ADDRESS_Derived(key) &key
#define BRW_TEXT_ADDRESS_Version(key) nullptr
#define BRW_TEXT_ADDRESS_Unused(key) nullptr
#define BRW_TEXT_ADDRESS_Number(key) nullptr
#define BRW_TEXT_ENTRY(key, use, table, builtin, signature) \
  TTextKeyInfo{#key, TTextUse::use, TTextTable::table, builtin, signature, BRW_TEXT_ADDRESS_##use(key)},

const TTextKeyInfo TextKeys[] = {BRW_TEXT_KEYS(BRW_TEXT_ENTRY)};

#undef BRW_TEXT_ENTRY

}  // namespace

std::span<const TTextKeyInfo> TextKeyTable() { return TextKeys; }

const TTextKeyInfo* FindTextKey(std::string_view Name) {
  // A linear scan that compares whole names with case and stops at the first match, so of two rows
  // with one name the later could not be found. An empty name matches no row.
  const auto it = std::find_if(std::begin(TextKeys), std::end(TextKeys),
                               [Name](const TTextKeyInfo& info) { return Name == info.Name; });
  // The end test comes before the dereference. The pointer leads into the static table, so it
  // stays valid for the whole run and the caller must not free it.
  return it == std::end(TextKeys) ? nullptr : &*it;
}

void ResetTextsForTesting() {
  TranslationLoaded = false;
  LanguagePrintUnit = 0;
// Assigns in place, so each string keeps its address and the pointers held in TextKeys stay valid.
// Keyless and derived texts are restored as well, because they have variables too.
#define BRW_RESET_TEXT(key, use, table, builtin, signature) BRW_TEXT_IF_VARIABLE(use, key = builtin;)
  BRW_TEXT_KEYS(BRW_RESET_TEXT)
#undef BRW_RESET_TEXT
}

