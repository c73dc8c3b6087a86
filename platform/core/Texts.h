// The program's translatable texts: one global per text, named by the key
// under which a language library exports its replacement. Each holds its
// built-in French value (UTF-8) until the language loader overwrites it.
#pragma once

#include <string>

// Every text with its built-in value, in one list so that the definitions and
// the reset cannot drift apart.
#define BRW_TRANSLATABLE_TEXTS(TEXT)       \
  /* byte-size units */                    \
  TEXT(GetDlgByte, "octet")                \
  TEXT(GetDlgBytes, "octets")              \
  TEXT(GetDlgKb, "Ko")                     \
  TEXT(GetDlgMb, "Mo")                     \
  TEXT(GetDlgGb, "Go")                     \
  /* message box buttons and headings */   \
  TEXT(GetDlgYes, "&Oui")                  \
  TEXT(GetDlgNo, "&Non")                   \
  TEXT(GetDlgOk, "Ok")                     \
  TEXT(GetDlgCancel, "Annuler")            \
  TEXT(GetDlgWarning, "Avertissement")     \
  TEXT(GetDlgError, "Erreur")              \
  TEXT(GetDlgInformation, "Information")   \
  TEXT(GetDlgConfirmation, "Confirmation") \
  TEXT(GetDlgInput, "Saisie")              \
  /* dialog font as "Name,Size" */         \
  TEXT(GetTrDefaultFont, "")               \
  /* colour pickers */                     \
  TEXT(GetDlgOtherColors, "Autre couleur") \
  /* key names of shortcut texts */        \
  TEXT(GetMnuBkSp, "RetArr")               \
  TEXT(GetMnuTab, "Tab")                   \
  TEXT(GetMnuEnter, "Entrée")              \
  TEXT(GetMnuEsc, "Echap")                 \
  TEXT(GetMnuSpace, "Espace")              \
  TEXT(GetMnuPgUp, "PagePréc")             \
  TEXT(GetMnuPgDn, "PageSuiv")             \
  TEXT(GetMnuEnd, "Fin")                   \
  TEXT(GetMnuHome, "Origine")              \
  TEXT(GetMnuLeft, "Gauche")               \
  TEXT(GetMnuUp, "Haut")                   \
  TEXT(GetMnuRight, "Droite")              \
  TEXT(GetMnuDown, "Bas")                  \
  TEXT(GetMnuIns, "Ins")                   \
  TEXT(GetMnuDel, "Suppr")                 \
  TEXT(GetMnuShift, "Maj+")                \
  TEXT(GetMnuCtrl, "Ctrl+")                \
  TEXT(GetMnuAlt, "Alt+")                  \
  /* unreadable data files */              \
  TEXT(GetShpMsgStreamError, "Fichier de données invalide !") \
  /* image files: filters and messages */  \
  TEXT(GetOeAll, "Toutes les images")      \
  TEXT(GetTrLblCommonImages, "Images les plus courantes") \
  TEXT(GetOeMsgErrorOpening, "Impossible d'ouvrir l'image dans le fichier \"%s\" !") \
  TEXT(GetOeMsgErrorSaving, "Impossible d'enregistrer l'image dans le fichier \"%s\" !") \
  TEXT(GetFltIconFile, "Icône")            \
  /* the picture open dialog's preview panel */ \
  TEXT(GetOdPreview, "Aperçu")             \
  TEXT(GetOdPictureProperties, "Propriétés de l'image") \
  TEXT(GetOdPixelSize, "%dx%d pixels")     \
  TEXT(GetOdAnimatedGif, "Gif animé")      \
  TEXT(GetOdTransparency, "Transparence")  \
  TEXT(GetOdAlphaChannel, "RVBA (couche Alpha)") \
  /* format names (set by the loader, not exported) */ \
  TEXT(FormatNameBmp, "BMP")               \
  TEXT(FormatNameRle, "RLE")               \
  TEXT(FormatNameGif, "GIF")               \
  TEXT(FormatNameJpeg, "JPEG")             \
  TEXT(FormatNamePng, "PNG")               \
  TEXT(FormatNameTarga, "Targa")           \
  TEXT(FormatNameTiff, "TIFF")             \
  TEXT(FormatNameSelection, "Brindlewick Sélection") \
  TEXT(FormatNameLayered, "Brindlewick Image") \
  TEXT(FormatNamePath, "Brindlewick Tracé vectoriel") \
  /* added for the filter dialogs */       \
  TEXT(GetTrBtnOk, "Ok")                   \
  TEXT(GetTrBtnCancel, "Annuler")          \
  TEXT(GetTrBtnPreview, "Aperçu")          \
  TEXT(GetTrLblDirectPreview, "Aperçu direct") \
  TEXT(GetTrBtnReset, "Réinitialiser")     \
  TEXT(GetTrDldGlb1, "Renseignez tous les champs avant de continuer !") \
  TEXT(GetTrDldGlb2, "La sélection ou l'image est trop petite par rapport\raux valeurs actuelles !") \
  TEXT(GetTrFmtRadius, "Rayon : %d pixels") \
  TEXT(GetTrFmtLevel2, "Niveau : %d")      \
  TEXT(GetTrFmtThreshold, "Seuil : %d")    \
  TEXT(GetTrLblShadows, "Tons sombres")    \
  TEXT(GetTrLblHighlights, "Tons clairs")  \
  TEXT(GetTrMnuCharcoal, "Fusain")         \
  TEXT(GetTrMnuBlood, "Sanguine")          \
  TEXT(GetTrLblLayerBkg, "Fond")           \
  TEXT(GetTrLblMergeLuminosity, "Luminosité") \
  TEXT(GetTrLblColor, "Couleur :")         \
  TEXT(GetTrLblWidth, "Epaisseur :")

#define BRW_DECLARE_TEXT(key, builtin) extern std::string key;
BRW_TRANSLATABLE_TEXTS(BRW_DECLARE_TEXT)
#undef BRW_DECLARE_TEXT

// Set once at start-up when a language library was loaded; forms copy the
// texts onto their controls only then.
extern bool TranslationLoaded;

// Puts every text back to its built-in value and clears TranslationLoaded.
void ResetTextsForTesting();
