// TAssemblerForm: Edit > Collage spécial > "Assembler le collage...", the
// clipboard image joined to a side of the document: the canvas grows to the
// right, below, to the left or above, the clipboard image fills the new
// part and the rest of the new area takes the palette's background colour.
// The other layers keep their place relative to the old image.
#pragma once

#include "controls/DlgMain.h"
#include "platform/core/Types.h"
#include "platform/graphics/Bitmap.h"

class QPushButton;

// Where things go for one side (0 right, 1 below, 2 left, 3 above) of a
// document of DocW x DocH and a clipboard image of ClipW x ClipH.
struct TAssembleLayout {
  int Width = 0, Height = 0;  // the new canvas
  uint8_t Anchor = 0;         // of the old image in it (0 top-left, 2 top-right, 6 bottom-left)
  TPoint ClipAt{};            // the clipboard image's top-left
  TPoint LayerShift{};        // what the layers above the background move by
};
TAssembleLayout AssembleLayout(int Side, int DocW, int DocH, int ClipW, int ClipH);

// The background (and its Alpha, when not null) grown as Side says, with
// Clip copied into the new part. Alpha's new area is transparent and takes
// ClipMask there (opaque when ClipMask is empty); without Alpha the parts
// ClipMask makes transparent take BackColour.
void AssembleImage(TBitmap& Background, TBitmap* Alpha, TBitmap Clip, TBitmap ClipMask, int Side,
                   TColor BackColour);

class TAssemblerForm : public TMainDialogForm {
  Q_OBJECT
 public:
  explicit TAssemblerForm(QWidget* Owner = nullptr);

  TRadioGroup* RGPos = nullptr;
  QPushButton* BOk = nullptr;
  QPushButton* BAnnuler = nullptr;

  // False when the dialog stayed open (no image on the clipboard, or the
  // canvas would pass the bitmap cap): nothing recorded then.
  bool BOkClick();
};
