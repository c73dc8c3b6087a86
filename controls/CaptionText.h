// Captions made from the texts of the table: a menu or button caption made
// plain (CaptionToPlainText) and dressed for a label or a group box.
#pragma once

#include <string>

// The plain caption with its first letter upper-cased, then by Style: 0 a
// blank on each side, 1 "..." appended, 2 " :" appended, 3 "- " put in
// front. An empty plain caption stays empty.
std::string FormatCaptionText(const std::string& Text, int Style);
