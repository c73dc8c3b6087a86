// Texts of the selection dialogs that the text table does not hold. The
// format texts are filled by FormatText (platform/core/TextFormat.h) only.
#pragma once


inline constexpr const char* TextFmtWidth = "Largeur : %d";
inline constexpr const char* TextFmtInfoSel2 = "%d:%d => %d:%d (L=%d  H=%d)";
inline constexpr const char* TextFillAllFields = "Renseignez tous les champs avant de continuer !";
