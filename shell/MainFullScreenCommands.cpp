// TMainForm: View > "Plein écran / Diaporama" and the slideshow's states.
#include <QAction>

#include "shell/MainForm.h"
#include "shell/PeForm.h"

// Opens the full-screen window modally from its command; the slideshow's state is asked of that
// window, not kept here.
void TMainForm::BuildFullScreenCommands() {
  MenuZoomPe = WireCommand("MenuZoomPe", [this](QAction*) { MenuZoomPeClick(); });
  BuildWallpaperCommands();
}

void TMainForm::MenuZoomPeClick() {
  if (!CanRunCommand(MenuZoomPe) || !HasActiveImage()) return;
  // Created on first use, then reused by later openings.
  if (!PeForm) PeForm = new TPeForm(this);
  ShowModalDialog(PeForm);
}

bool TMainForm::FullScreenShown() const { return PeForm && PeForm->isVisible(); }

// FullScreenShown() must come first: it is false while PeForm is null, which guards the
// dereference.
bool TMainForm::SlideshowRunning() const { return FullScreenShown() && PeForm->SlideshowChecked(); }

void TMainForm::StopSlideshow() {
  if (SlideshowRunning()) PeForm->StopSlideshow();
}
