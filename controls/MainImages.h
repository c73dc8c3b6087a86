// The main image list: the program's own pictures for the tool bars, the
// menu items that show one and the small picture buttons of the dialogs
// (browse, folder, pipette, the anchor grid, alignment). The pictures are
// a Qt resource drawn by scripts/draw-toolbar-icons.py, one strip per size;
// their indexes are in MainImageIndex.h.
//
// What the bars show is derived from that list by the pixel routines: with
// the advanced display the highlighted pictures (a soft shadow) and the
// disabled ones (grey, tinted, blurred); without it the plain pictures and
// a disabled list tinted toward the band colour.
#pragma once

#include <QIcon>

#include "controls/MainImageIndex.h"
#include "pixel/Thumbnails.h"

class QAbstractButton;

// The source list at one of MainImageSizes (another size answers the 16
// pixel list). Loaded once from the resource.
const TImageList32& MainImageList(int Size = MainImageSizes[0]);

// The advanced display's lists: highlighted pictures (shadow opacity 37,
// blur 77) as the enabled ones and disabled pictures tinted toward
// TintColor by TintAmount percent (blur 77).
void BuildThemedImageLists(TColor TintColor, int TintAmount);
// Without the advanced display: the plain pictures, and disabled ones
// tinted toward BandColor by 57 percent. This is also the look before
// either has run (dialogs built in tests).
void BuildPlainDisabledImages(TColor BandColor);
// True after BuildThemedImageLists, until BuildPlainDisabledImages.
bool ThemedImageListsBuilt();

// Picture Index of the derived lists at every size: the enabled picture in
// the Normal and Active modes, the disabled one in the Disabled mode. A
// null icon outside the list or for an index without a picture.
QIcon MainImageIcon(int Index);
// The same as one pixmap of the given size in the given mode.
QPixmap MainImagePixmap(int Index, int Size, QIcon::Mode Mode = QIcon::Normal);

// Puts picture ImageIndex on a small picture button (its text cleared, the
// icon at the list's 16 pixels; the button greys it when disabled).
void SetButtonGlyph(int ImageIndex, QAbstractButton* Button);
void SetBrowseFileGlyph(QAbstractButton* Button);    // picture 1
void SetBrowseFolderGlyph(QAbstractButton* Button);  // picture 3
void SetPipetteGlyph(QAbstractButton* Button);       // picture 52
