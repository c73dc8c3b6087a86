#include "platform/core/Texts.h"

bool TranslationLoaded = false;

#define BRW_DEFINE_TEXT(key, builtin) std::string key = builtin;
BRW_TRANSLATABLE_TEXTS(BRW_DEFINE_TEXT)
#undef BRW_DEFINE_TEXT

void ResetTextsForTesting() {
  TranslationLoaded = false;
#define BRW_RESET_TEXT(key, builtin) key = builtin;
  BRW_TRANSLATABLE_TEXTS(BRW_RESET_TEXT)
#undef BRW_RESET_TEXT
}
