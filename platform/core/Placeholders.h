// The placeholders of a format text, as the program's formatter reads them:
// shared by the language loader's check and the language library generator.
#pragma once

#include <string>
#include <string_view>

// In order, one letter each: d, s, f (%.2f included), "?" for any other
// conversion; "%%" and a "%" not followed by a conversion are no placeholder.
std::string FormatPlaceholders(std::string_view Text);
