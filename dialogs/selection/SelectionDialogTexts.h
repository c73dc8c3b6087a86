// Texts of the selection dialogs that the text table does not hold, and the
// filling of their "%d" format texts.
#pragma once

#include <initializer_list>
#include <string>

inline constexpr const char* TextFmtWidth = "Largeur : %d";
inline constexpr const char* TextFmtInfoSel2 = "%d:%d => %d:%d (L=%d  H=%d)";
inline constexpr const char* TextFillAllFields = "Renseignez tous les champs avant de continuer !";

// Fmt with each "%d" replaced by the next of Values, in order ("%%" gives
// "%"); a "%d" without a value is left out. No printf-style call sees Fmt,
// which may come from a language library.
std::string FillIntegerFormat(const std::string& Fmt, std::initializer_list<long long> Values);
