/* A language library broken in one way, chosen by a definition at build
 * time: every way a library's exports or its loading can misbehave. It
 * answers the version "1.7" and exports the captions of the main menus. */
#include <signal.h>
#include <string.h>
#include <unistd.h>

#define EXPORT __attribute__((visibility("default")))

EXPORT char* GetCompatibility(char* Dest, int MaxLen) {
  (void)MaxLen;
  strcpy(Dest, "1.7");
  return Dest;
}

#if defined(CRASHING_CONSTRUCTOR)
__attribute__((constructor)) static void Start(void) { raise(SIGSEGV); }
#elif defined(EXITING_CONSTRUCTOR)
__attribute__((constructor)) static void Start(void) { _exit(7); }
#elif defined(SLEEPING_CONSTRUCTOR)
__attribute__((constructor)) static void Start(void) { sleep(60); }
#endif

#if defined(UTF16_TEXTS)
EXPORT char* GetTrCharset(char* Dest, int MaxLen) {
  (void)MaxLen;
  strcpy(Dest, "UTF-16");
  return Dest;
}
#endif

static char* Answer(char* Dest, unsigned MaxLen, const char* Text) {
#if defined(NULL_POINTERS)
  (void)Dest, (void)MaxLen, (void)Text;
  return 0;
#elif defined(WILD_POINTERS)
  /* Somewhere else than the buffer, which is left as it was. */
  (void)Dest, (void)Text;
  return (char*)16 + MaxLen;
#elif defined(NO_TERMINATOR)
  (void)Text;
  memset(Dest, 'x', MaxLen + 1);
  return Dest;
#elif defined(OVERRUN)
  (void)Text;
  memset(Dest, 'x', MaxLen + 1 + OVERRUN);
  return Dest;
#elif defined(CRASHING_EXPORT)
  (void)Dest, (void)MaxLen, (void)Text;
  raise(SIGSEGV);
  return 0;
#elif defined(BAD_PLACEHOLDERS)
  strcpy(Dest, "%s %d ");
  strncat(Dest, Text, MaxLen - 6);
  return Dest;
#elif defined(BAD_CODE_PAGE)
  /* 0x81 has no character in Windows-1252. */
  strcpy(Dest, "\x81");
  strncat(Dest, Text, MaxLen - 1);
  return Dest;
#elif defined(UTF16_TEXTS)
  /* The first character of the text in UTF-16: one byte and a zero. */
  (void)MaxLen;
  Dest[0] = Text[0];
  Dest[1] = 0;
  return Dest;
#else
  strncpy(Dest, Text, MaxLen);
  Dest[MaxLen < strlen(Text) ? MaxLen : strlen(Text)] = 0;
  return Dest;
#endif
}

#if defined(DATA_EXPORTS)
#define TEXT(Key, Text) EXPORT const char Key[] = Text;
#elif defined(ONLY_COMPATIBILITY)
#define TEXT(Key, Text)
#else
#define TEXT(Key, Text) \
  EXPORT char* Key(char* Dest, int MaxLen) { return Answer(Dest, (unsigned)MaxLen, Text); }
#endif

TEXT(GetTrMnuFile, "&File")
TEXT(GetTrMnuEdit, "&Edit")
TEXT(GetTrMnuLayer, "&Layer")
TEXT(GetTrMnuSelection, "&Selection")
TEXT(GetTrMnuImage, "&Image")
TEXT(GetTrMnuAdjust, "&Adjust")
TEXT(GetTrMnuFilter, "Filte&r")
TEXT(GetTrMnuTools, "&Tools")
TEXT(GetTrMnuView, "&View")
TEXT(GetTrMnuWindow, "&Window")
TEXT(GetTrMnuHelp, "&Help")
TEXT(GetTrStaReady, "Ready")
