// What the fuzz targets share: the leak suppressions of the system's font
// libraries (fuzz/lsan-fonts.supp, taken by every run without options) and
// the font warm-up of the targets that draw text.
#pragma once

// Loads the font database and the fallback fonts of common scripts once,
// so that their first use is not counted against one input. Needs the GUI
// application.
void WarmUpFonts();
