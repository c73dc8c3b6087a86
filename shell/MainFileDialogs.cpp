// TMainForm: the File menu's dialogs: the save options asked during a
// save, and the new image.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QToolBar>

#include "dialogs/files/New.h"
#include "document/model/layers.h"
#include "document/selection/SelectionControl.h"
#include "controls/DlgEx.h"
#include "dialogs/files/SaveOp.h"
#include "document/model/LayeredDocument.h"
#include "document/view/MyGraphic.h"
#include "document/window/ImgForm.h"
#include "formats/registry.h"
#include "shell/MainForm.h"

// Carries the choices made in two dialogs to the rest of the form and back. During a save,
// AskSaveOptionsDialog fills the save form's context from the caller's values, shows the page for
// the format and copies back that page's controls, while SavedTiffKind works out which kind of
// TIFF the open image calls for. For a new image, the menu command shows a form kept between
// openings, whose callback hands the request to NewImageFromRequest. BuildFileDialogCommands wires
// that command, then runs the other groups' builders.
int TMainForm::SavedTiffKind(const std::string& FileName) {
  if (!HasActiveImage()) return 6;
  const TLayeredDocument& doc = ActiveImage()->Document();
  const bool alpha = ImageHasAlpha(true) && FormatKeepsAlpha(FileName);
  const int colours = doc.ColorCount;
  return TiffImageKind(alpha, colours <= 0 || colours > 256, colours);
}

bool TMainForm::AskSaveOptionsDialog(int Page, TSaveOptionsValues& Values) {
  CreateFormOnce(SaveOpForm);
  TSaveOpContext& c = SaveOpForm->Context;
  // The form outlives the save, so its context is reset first: without an open image, the Image
  // and Comment of an earlier save would otherwise remain.
  c = TSaveOpContext{};
  c.TiffKind = Values.TiffKind;
  c.ExifOffered = Values.ExifOffered;
  c.GifInterlaced = Values.GifInterlace;
  c.GifOptimizedPalette = Values.GifPalette;
  c.TargaRle = Values.TargaRle;
  c.LayeredCompressed = Values.LayeredCompressed;
  if (HasActiveImage()) {
    c.Image = ActiveImage();
    c.Comment = ActiveImage()->Document().Comment;
  }
  if (TNewImgForm* f = ActiveDocumentForm()) c.SourceFileName = f->FileName;
  // A refusal leaves Values as the caller gave them, since nothing is copied back before this
  // point.
  if (!SaveOpForm->ShowForFormat(Page)) return false;
  TSaveOpForm& f = *SaveOpForm;
  switch (Page) {
    case sokJpeg:
      Values.JpegQuality = f.JpegQuality();
      Values.JpegProgressive = f.RBProgressif->isChecked();
      Values.JpegGrayscale = f.CBGrayscale->isChecked();
      // KeepExif is written when the choice was offered; otherwise the caller's value stands.
      if (Values.ExifOffered) Values.KeepExif = f.CBExif->isChecked();
      break;
    case sokPng:
      Values.PngInterlaced = f.InterlaceChecked();
      Values.PngDeflateLevel = 9;
      Values.PngFilterSet = static_cast<uint8_t>(f.PngFilterSet());
      break;
    case sokGif:
      Values.GifInterlace = f.CBEntrelacer2->isChecked();
      Values.GifPalette = f.CBPalette->isChecked();
      break;
    case sokTarga: Values.TargaRle = f.CBTargaRLE->isChecked(); break;
    case sokTiff:
      Values.TiffAutoCompression = false;
      Values.TiffCompression = static_cast<uint8_t>(f.TiffCompression());
      Values.TiffJpegQuality = f.TiffJpegQuality();
      break;
    case sokLayered: Values.LayeredCompressed = f.CBCompressZRI->isChecked(); break;
    default: break;
  }
  return true;
}

void TMainForm::BuildFileDialogCommands() {
  MenuFichierNouveau = findChild<QAction*>(QStringLiteral("MenuFichierNouveau"));
  if (MenuFichierNouveau) {
    MenuFichierNouveau->setProperty(CommandPendingProperty, false);
    MenuFichierNouveau->setEnabled(true);
    connect(MenuFichierNouveau, &QAction::triggered, this, [this] { MenuFichierNouveauClick(); });
    // The tool button: the menu's own action, first on the file bar.
    if (ToolBar1 && MenuFichierOuvrir) ToolBar1->insertAction(MenuFichierOuvrir, MenuFichierNouveau);
  }
  BuildToolsCommands();
  BuildWindowCommands();
  BuildPropertiesCommand();
  BuildExplorerCommands();
  BuildFullScreenCommands();
}

void TMainForm::MenuFichierNouveauClick() {
  if (!CanRunCommand(MenuFichierNouveau)) return;
  const bool first = NewForm == nullptr;
  CreateFormOnce(NewForm);
  if (first) {
    NewForm->OnAccepted = [this](const TNewImageRequest& r) {
      try {
        NewImageFromRequest(r);
      } catch (const std::exception& e) {
        ShowErrorMessage(e.what());
      }
    };
    // The unit is taken from the settings at the first opening; later openings keep the one last
    // chosen in the form. PrintUnit, below, is refreshed at each opening.
    NewForm->ImageUnit = Settings.ImageUnit;
    // Signals are held back while the index is set, and CmbUnitChange is then called by hand, so
    // it runs once even if the index was already right.
    const QSignalBlocker block(NewForm->CmbUnit);
    NewForm->CmbUnit->setCurrentIndex(std::clamp(Settings.ImageUnit, 0, 2));
    NewForm->CmbUnitChange();
  }
  NewForm->PrintUnit = Settings.PrintUnit;
  HideSelection();
  NewForm->show();
}

TNewImgForm* TMainForm::NewImageFromRequest(const TNewImageRequest& Request) {
  // The window can come back null or without an image; both cases return before the document is
  // touched.
  TNewImgForm* form = NewImageWindow(RenderNewImage(Request), std::string(), 1, 16777216);
  if (!form || !form->Image) return form;
  TLayeredDocument& doc = form->Image->Document();
  if (Request.Transparent && doc.Layers.Count() > 0) {
    // An all-white mask: every pixel transparent.
    doc.Layers[0].EnsureMask(true);
    form->Image->Invalidate();
    UpdateCommands();
    UpdateStatusBar();
  }
  doc.ResolutionX = Request.Dpi;
  return form;
}
