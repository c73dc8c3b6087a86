// TMainForm: opening image files into document windows and saving
// documents (File > Open, dropped files, Save, Save as, Save in), the file
// hook around each dispatcher call, and the document-window services that
// lead here.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QToolBar>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMdiArea>
#include <QMenu>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "controls/FoncUtils.h"
#include "controls/MyMsgDlg.h"
#include "controls/SpecialEdit.h"
#include "document/model/LayeredDocument.h"
#include "document/model/LayeredFile.h"
#include "document/selection/SelectionControl.h"
#include "document/undo/Undo.h"
#include "document/view/MyGraphic.h"
#include "document/window/ImgForm.h"
#include "document/window/LayerNavigator.h"
#include "formats/BitmapConversions.h"
#include "formats/BmpOE2.h"
#include "formats/ExifUtils.h"
#include "formats/dEXIF.h"
#include "formats/FileRoutines.h"
#include "formats/JpegUtils.h"
#include "formats/PngUtils.h"
#include "formats/TiffUtils.h"
#include "formats/registry.h"
#include "pixel/ColorCount.h"
#include "pixel/ThreadPool.h"
#include "pixel/GeometryOps.h"
#include "pixel/GreyMask.h"
#include "platform/graphics/JpegImage.h"
#include "shell/AppRoutines.h"
#include "shell/HistoForm.h"
#include "shell/MainForm.h"
#include "shell/UiServices.h"
#include "platform/core/Texts.h"

namespace fs = std::filesystem;

namespace {

std::string LowerExt(const std::string& Name) {
  std::string e = fs::path(Name).extension().string();
  for (char& c : e) c = char(std::tolower(static_cast<unsigned char>(c)));
  return e;
}

bool IsZri(const std::string& Name) { return LowerExt(Name) == ".zri"; }

std::string FolderOf(const std::string& Name) {
  std::string f = fs::path(Name).parent_path().string();
  if (!f.empty() && f.back() != '/') f += '/';
  return f;
}

std::string WithExt(const std::string& Name, const std::string& Ext) {
  fs::path p(Name);
  p.replace_extension(Ext);
  return p.string();
}

// "XResolution" of the EXIF block in dots per inch (0 when missing or
// unreadable), taken from centimetres when "ResolutionUnit" says so.
double ExifResolutionDpi(TimgData& Data) {
  if (!Data.ExifInfo) return 0;
  const std::string text = Data.ExifInfo->TagValueByName("XResolution");
  const size_t a = text.find_first_not_of(' ');
  if (a == std::string::npos) return 0;
  double v = 0;
  // Not the locale's number format: the tag's text always has a point.
  const auto r = std::from_chars(text.data() + a, text.data() + text.size(), v);
  if (r.ec != std::errc()) v = 0;
  if (!std::isfinite(v) || v < 0) return 0;
  if (Data.ExifInfo->TagValueByName("ResolutionUnit") == "Centimeter") v *= 2.54;
  return v;
}

// The program's save-options step: the dialog.
class TDialogSaveOptions : public TSaveOptionsStep {
 public:
  bool Ask(int Page, TSaveOptionsValues& Values) override {
    TMainForm* form = MainForm();
    return form && form->AskSaveOptionsDialog(Page, Values);
  }
};

}  // namespace

TSaveOptionsStep& TMainForm::SaveOptions() {
  static TDialogSaveOptions dialog;
  if (SaveOptionsSource) return *SaveOptionsSource;
  if (TSaveOptionsStep* step = Ui().SaveOptionsOverride()) return *step;
  return dialog;
}

std::string TMainForm::AbsoluteFileName(const std::string& Name) {
  if (Name.empty()) return Name;
  std::error_code ec;
  fs::path p = fs::absolute(fs::path(Name), ec);
  if (ec) return Name;
  fs::path c = fs::weakly_canonical(p, ec);
  return (ec ? p.lexically_normal() : c).string();
}

// ---- The frame's file commands ---------------------------------------------

void TMainForm::BuildFileCommands() {
  setAcceptDrops(true);
  connect(MenuFichierOuvrir, &QAction::triggered, this, [this] { MenuFichierOuvrirClick(); });
  MenuFichierEnregistrer = new QAction(QStringLiteral("&Enregistrer"), this);
  MenuFichierEnregistrer->setObjectName(QStringLiteral("MenuFichierEnregistrer"));
  MenuFichierEnregistrer->setShortcut(QKeySequence(QStringLiteral("Ctrl+S")));
  MenuFichier->insertAction(MenuFichierEnregistrerSous, MenuFichierEnregistrer);
  connect(MenuFichierEnregistrer, &QAction::triggered, this, [this] { MenuFichierEnregistrerClick(); });
  connect(MenuFichierEnregistrerSous, &QAction::triggered, this, [this] { MenuFichierEnregistrerSousClick(); });
  MenuFichierEnregistrerDans = new QMenu(QStringLiteral("Enregistrer &dans"), this);
  MenuFichierEnregistrerDans->setObjectName(QStringLiteral("MenuFichierEnregistrerDans"));
  const char* names[5] = {"MenuEnregistrerDansImage", "MenuEnregistrerDansMasques", "MenuEnregistrerDansMotifs",
                          "MenuEnregistrerDansTextures", "MenuEnregistrerDansPNG"};
  const QString captions[5] = {QStringLiteral("Dossier de l'image"), QStringLiteral("Dossier des masques"),
                               QStringLiteral("Dossier des motifs"), QStringLiteral("Dossier des textures"),
                               QStringLiteral("Dossier des données PNG")};
  for (int i = 0; i < 5; ++i) {
    QAction* a = MenuFichierEnregistrerDans->addAction(captions[i]);
    a->setObjectName(QString::fromLatin1(names[i]));
    a->setData(i);  // the folder's tag
    connect(a, &QAction::triggered, this, [this, i] { MenuEnregistrerDansClick(i); });
    MenuEnregistrerDansItems[size_t(i)] = a;
  }
  MenuFichier->insertMenu(MenuFichierEnregistrerSous, MenuFichierEnregistrerDans)->setObjectName(
      QStringLiteral("MenuFichierEnregistrerDansItem"));
  ToolBar1->insertAction(MenuFichierEnregistrerSous, MenuFichierEnregistrer);

  BuildLayerPopup();

  MenuEditionHistoriques = MenuEdition->addAction(QStringLiteral("&Historiques..."));
  MenuEditionHistoriques->setObjectName(QStringLiteral("MenuEditionHistoriques"));
  connect(MenuEditionHistoriques, &QAction::triggered, this, [this] { MenuEditionHistoriquesClick(); });
  BuildFileDialogCommands();
}

void TMainForm::MenuEditionHistoriquesClick() {
  if (!CanRunCommand(MenuEditionHistoriques) || !HasActiveImage()) return;
  if (!HistoForm) {
    HistoForm = new THistoForm(*this, this);
    connect(HistoForm, &QDialog::finished, this, [this] { SetToolDialog(nullptr); });
  }
  SetToolDialog(HistoForm);
  HistoForm->show();
  HistoForm->FormShow();
}

// ---- Open ------------------------------------------------------------------

void TMainForm::MenuFichierOuvrirClick() {
  try {
    if (!CanRunCommand(MenuFichierOuvrir)) return;
    BeginProgress(GetTrStaOpening, false);
    std::vector<std::string> files = AskOpenImageFiles(OpenFolder);
    EndProgress();
    OpenFiles(files);
  } catch (const std::exception& e) {
    EndProgress();
    Ui().MessageBox(e.what(), MsgError, MsgBtnOk);
  }
}

void TMainForm::OpenFiles(const std::vector<std::string>& Files) {
  if (Files.empty()) return;
  ModalLevelUp();
  try {
    for (size_t i = 0; i < Files.size() && i < size_t(MaxOpenFiles); ++i)
      OpenFile(AbsoluteFileName(Files[i]), true, true);
  } catch (...) {
    ModalLevelDown();
    throw;
  }
  ModalLevelDown();
}

void TMainForm::DropFiles(const std::vector<std::string>& Files) {
  if (!CanRunCommand(MenuFichierOuvrir)) return;
  OpenFiles(Files);
}

void TMainForm::dragEnterEvent(QDragEnterEvent* Event) {
  if (Event->mimeData()->hasUrls()) Event->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent* Event) {
  std::vector<std::string> files;
  for (const QUrl& u : Event->mimeData()->urls())
    if (u.isLocalFile()) files.push_back(u.toLocalFile().toStdString());
  Event->acceptProposedAction();
  try {
    DropFiles(files);
  } catch (const std::exception& e) {
    Ui().MessageBox(e.what(), MsgError, MsgBtnOk);
  }
}

bool TMainForm::CheckNotOpen(const std::string& FileName) {
  if (ReplacingDocument) return true;
  const std::string wanted = AbsoluteFileName(FileName);
  for (TNewImgForm* f : DocumentList()) {
    if (f->NoFile || AbsoluteFileName(f->FileName) != wanted) continue;
    f->BringToFront();
    f->update();
    Ui().MessageBox(GetTrDlgMain7, MsgWarning, MsgBtnOk);
    return false;
  }
  return true;
}

void TMainForm::TakeLoadedColorCount(const std::string& FileName, TBitmap& Bitmap, TLayeredDocument& Temp) {
  if (IsZri(FileName)) {
    Temp.LoadFromFile(FileName);
    LoadedColorCount = Temp.ColorCount > 0 ? Temp.ColorCount : 16777216;
  } else if (LoadedColorCount == -1) {
    // Only the count's class matters (2, 16, 256 or more), so counting stops
    // past 256. 24- and 32-bit pictures are counted in place (alpha left
    // out); others on a 24-bit copy.
    int colours = 0;
    if (Bitmap.PixelFormat() == TPixelFormat::pf24bit || Bitmap.PixelFormat() == TPixelFormat::pf32bit) {
      colours = CountColorsUpTo(Bitmap, 256);
    } else {
      TBitmap copy;
      copy.Assign(Bitmap);
      copy.SetPixelFormat(TPixelFormat::pf24bit);
      colours = CountColorsUpTo(copy, 256);
    }
    LoadedColorCount = PixelFormatColorCount(PixelFormatForColorCount(colours));
  }
}

void TMainForm::ApplyExifRotation(const std::string& FileName, TBitmap& Bitmap) {
  LoadedOrientation = 0;
  if (!Settings.ExifRotation) return;
  LoadedOrientation = ReadExifOrientation(FileName);
  ApplyExifOrientation(LoadedOrientation, Bitmap);
}

// A JPEG's size is in its frame header: the white document picture of its
// window is filled on a thread of its own while the main thread decodes.
// Not when the picture in place already has the size (it stays).
void TMainForm::PrepareDocumentPicture(const std::string& FileName) {
  int w = 0, h = 0;
  ReadJpegSize(FileName, w, h);
  if (w <= 0 || h <= 0) return;
  if (Settings.ExifRotation) {
    const int orientation = ReadExifOrientation(FileName);
    if (orientation == 6 || orientation == 8) std::swap(w, h);
  }
  if (!OpeningInNewWindow && HasActiveImage()) {
    const TBitmap& picture = ActiveImage()->Document().Picture;
    if (picture.Width() == w && picture.Height() == h) return;
  }
  TLayeredDocument::PreparePicture(w, h);
}

void TMainForm::MetadataRead(TimgData& Data, bool HasExif) {
  if (!HasExif || !ResolutionPending) return;
  double dpi = ExifResolutionDpi(Data);
  if (dpi != 0 && HasActiveImage()) {
    ActiveImage()->Document().ResolutionX = dpi;
    ActiveImage()->Document().ResolutionY = dpi;
    ResolutionPending = false;
  }
}

namespace {

// A JPEG save that keeps the file's EXIF turns the pixels back by these
// orientations.
bool TurnsBackOnSave(const TNewImgForm* Form) {
  return Form && Form->HasExif &&
         (Form->ExifOrientation == 3 || Form->ExifOrientation == 6 || Form->ExifOrientation == 8);
}

}  // namespace

void TMainForm::FileHookHandler(TPersistent* Graphic, const std::string& FileName, int Stage, bool& Allow) {
  switch (Stage) {
    case fhBeforeRead:
      Allow = Reverting || CheckNotOpen(FileName);
      if (Allow) PrepareDocumentPicture(FileName);
      break;
    case fhAfterRead: LoadedColorCount = -1; break;
    case fhBeforeWrite: {
      Allow = !SaveOptionsStep || ConfirmSaveFormat(FileName);
      if (!Allow) return;
      PrepareSaveBitmap(FileName);
      TSaveOptionsValues values;
      if (auto* jpeg = dynamic_cast<TJPEGImage*>(Graphic)) {
        values.KeepExif = OptionsOE.KeepExif;
        if (Settings.JpgCompression == -1) {
          TNewImgForm* source = ::ActiveDocumentForm();
          values.ExifOffered = Settings.PreserveExif && source && source->HasExif &&
                               IsJpegFileName(source->FileName);
          Allow = SaveOptions().Ask(0, values);
          if (!Allow) return;
          BeginProgress(GetTrStaSaving, true);
        } else {
          values.JpegQuality = Settings.JpgCompression;
        }
        jpeg->CompressionQuality = values.JpegQuality;
        jpeg->ProgressiveEncoding = values.JpegProgressive;
        jpeg->Grayscale = values.JpegGrayscale;
        OptionsOE.KeepExif = values.KeepExif;
        TNewImgForm* form = ::ActiveDocumentForm();
        if (OptionsOE.KeepExif && TurnsBackOnSave(form) && SaveBitmap) {
          // The saved EXIF keeps the file's orientation: the pixels go back.
          switch (form->ExifOrientation) {
            case 3:
              Rotate90(*SaveBitmap, true);
              Rotate90(*SaveBitmap, true);
              break;
            case 6: Rotate90(*SaveBitmap, false); break;
            case 8: Rotate90(*SaveBitmap, true); break;
            default: break;
          }
        }
      } else if (Graphic && !IsZri(FileName)) {
        const std::string e = LowerExt(FileName);
        const int page = e == ".png" ? 1 : e == ".gif" ? 2 : e == ".tga" ? 3 : (e == ".tif" || e == ".tiff") ? 4 : -1;
        if (page < 0) break;
        values.GifInterlace = OptionsOE.GifInterlace;
        values.GifPalette = OptionsOE.GifPalette;
        values.TargaRle = OptionsOE.TargaRle;
        if (page == 4) values.TiffKind = SavedTiffKind(FileName);
        Allow = SaveOptions().Ask(page, values);
        if (!Allow) return;
        if (auto* png = dynamic_cast<TPngImage*>(Graphic)) {
          png->Interlace = values.PngInterlaced ? 1 : 0;
          png->DeflateLevel = values.PngDeflateLevel;
          png->FilterSet = values.PngFilterSet;
        } else if (auto* tiff = dynamic_cast<TTiffImage*>(Graphic)) {
          tiff->AutoCompression = values.TiffAutoCompression;
          tiff->Compression = values.TiffCompression;
          tiff->JpegQuality = static_cast<uint16_t>(values.TiffJpegQuality);
        }
        if (page == 2) {
          OptionsOE.GifInterlace = values.GifInterlace;
          OptionsOE.GifPalette = values.GifPalette;
        }
        if (page == 3) OptionsOE.TargaRle = values.TargaRle;
      } else if (IsZri(FileName)) {
        values.LayeredCompressed = LayeredFileCompression != 0;
        Allow = SaveOptions().Ask(5, values);
        if (Allow) LayeredFileCompression = values.LayeredCompressed ? 1 : 0;
      }
      break;
    }
    // An unreadable file ends a running slideshow; the picture shown stays.
    case fhError: StopSlideshow(); break;
    default: break;
  }
}

bool TMainForm::OpenFile(const std::string& FileName, bool NewWindow, bool AddToRecent) {
  PendingOpenFiles.push_back(FileName);
  BeginProgress(GetTrStaOpening, true);
  RepaintAllDocuments();
  bool done = false;
  FileHook = [this](TPersistent* g, const std::string& n, int s, bool& a) { FileHookHandler(g, n, s, a); };
  MetadataHook = [this](const fs::path&, TimgData& Data, bool HasExif, bool, bool) { MetadataRead(Data, HasExif); };
  OptionsOE.ReadLayer = false;
  auto temp = std::make_unique<TMyImageLayered>();
  OpeningInNewWindow = NewWindow || !::ActiveDocumentForm();
  try {
    TBitmap bitmap;
    // The window, the recent list and the settings keep the name: a name
    // relative to the folder the program started in means nothing later.
    std::string name = AbsoluteFileName(FileName);
    LoadedColorCount = -1;
    if (OpenImageFile(name, bitmap, OpenFolder) > 0) {
      // What a save of this file cut short left beside it goes now.
      RemoveStaleSaveFiles(name);
      // A cut or damaged file opens with what could be decoded of it.
      const std::string damaged = LoadWarning();
      TakeLoadedColorCount(name, bitmap, temp->Document());
      ApplyExifRotation(name, bitmap);
      const bool layered = temp->Document().Layers.Count() > 0;
      TNewImgForm* form = nullptr;
      if (NewWindow || !::ActiveDocumentForm()) {
        // The file's document and picture move into the window: no copies.
        form = layered ? NewDocumentWindow(std::move(*temp), name, LoadedColorCount)
                       : NewDocumentWindow(std::move(bitmap), name, LoadedColorCount);
      } else {
        form = ::ActiveDocumentForm();
        // Another file in the same window (revert, folder steps): the old
        // picture's history would undo onto the new one, so it goes.
        if (form->Selection && form->Selection->Visible()) form->Selection->Hide();
        form->UndoList->Clear();
        if (layered) form->Image->TakeLayered(*temp);
        // A 32-bit picture brings its alpha as the layer's mask.
        else if (bitmap.PixelFormat() == TPixelFormat::pf32bit) form->LayerPanel->SetSingleLayer32(bitmap, "#0");
        else form->LayerPanel->SetSingleLayer(&bitmap, nullptr, "#0");
        form->Image->Document().ColorCount = LoadedColorCount;
        form->SetFileName(name);
        ResetDocumentState();
        form->MarkSaved();
        if (ReplacingDocument) {
          // The folder's next picture is shown as opening it shows it: the
          // window's room fitted, at most 100 %, whatever the last one had.
          form->PlaceWindow(0, true, true, false, false);
          if (EdiZoom) EdiZoom->SetItemIndex(0);
        }
      }
      form->ExifOrientation = LoadedOrientation;
      TLayeredDocument& doc = form->Image->Document();
      if (Settings.Force16M) {
        doc.ColorCount = 16777216;
        TLayerItem& bg = doc.Layers[0];
        if (bg.Image.Transparent()) {
          const TColor key = bg.Image.TransparentColor();
          bg.EnsureMask(false);
          ExcludeColorFromMask(bg.Image, bg.Mask, key, 0, TRect{0, 0, bg.Image.Width(), bg.Image.Height()});
          bg.Image.SetTransparent(false);
          doc.Invalidate();
        }
      }
      ResolutionPending = !IsZri(name);
      std::string comment;
      if (CanHoldMetadata(name)) {
        form->HasExif = FileMetadataAndComment(name, comment);
        doc.Comment = comment;
      } else {
        form->HasExif = false;
        if (!IsZri(name)) {
          ReadImageComment(name, comment);
          doc.Comment = comment;
        }
      }
      if (ResolutionPending) {
        const double dpi = ReadImageDpi(name);
        doc.ResolutionX = doc.ResolutionY = dpi > 0 ? dpi : 72.0;
        ResolutionPending = false;
      }
      if (AddToRecent) {
        if (!Settings.LockDir) {
          OpenFolder = FolderOf(name);
          if (Settings.UniqueDir || SaveFolder.empty()) SaveFolder = OpenFolder;
        }
        AddRecentFile(name);
      }
      UpdateCommands();
      UpdateStatusBar();
      done = true;
      if (!damaged.empty()) Ui().MessageBox(damaged, MsgWarning, MsgBtnOk);
    }
  } catch (const std::exception& e) {
    Ui().MessageBox(e.what(), MsgError, MsgBtnOk);
  }
  temp.reset();
  // A picture filled ahead and not taken (a failed or refused open, another
  // size) goes.
  TLayeredDocument::DropPreparedPicture();
  OpeningInNewWindow = false;
  FileHook = nullptr;
  MetadataHook = nullptr;
  OptionsOE.ReadLayer = true;
  EndProgress();
  return done;
}

TNewImgForm* TMainForm::NewDocumentWindow(const TMyImageLayered* Layered, const TBitmap* Bitmap,
                                          const std::string& FileName, int ColorCount) {
  return NewImageWindow(Bitmap, Layered, FileName, FileName.empty() ? 1 : 0, ColorCount);
}

// The opened picture moves into the new window's layer: no copy of it.
TNewImgForm* TMainForm::NewDocumentWindow(TBitmap&& Bitmap, const std::string& FileName, int ColorCount) {
  return NewImageWindow(std::move(Bitmap), FileName, FileName.empty() ? 1 : 0, ColorCount);
}

TNewImgForm* TMainForm::NewDocumentWindow(TMyImageLayered&& Layered, const std::string& FileName, int ColorCount) {
  return NewImageWindow(std::move(Layered), FileName, FileName.empty() ? 1 : 0, ColorCount);
}

// ---- Save ------------------------------------------------------------------

void TMainForm::PrepareSaveName(std::string& SuggestedName) {
  if (!HasActiveImage()) return;
  if (fs::path(SuggestedName).parent_path().empty())
    SuggestedName = ((Settings.UniqueDir || SaveFolder.empty()) ? OpenFolder : SaveFolder) + SuggestedName;
  if (Settings.DefaultFormat >= 0) {
    std::string first = SaveFormatText(Settings.DefaultFormat, 2);
    if (const size_t semi = first.find(';'); semi != std::string::npos) first.resize(semi);
    if (const size_t dot = first.rfind('.'); dot != std::string::npos)
      SuggestedName = WithExt(SuggestedName, first.substr(dot));
  }
  TLayeredDocument& doc = ActiveImage()->Document();
  if (doc.Layers.Count() >= 2 && !FormatKeepsLayers(SuggestedName)) {
    SuggestedName = WithExt(SuggestedName, ".zri");
  } else if (!ImageHasAlpha(true) || FormatKeepsAlpha(SuggestedName)) {
    if (doc.Layers[0].Image.Transparent() && !FormatKeepsTransparency(SuggestedName))
      SuggestedName = WithExt(SuggestedName, doc.ColorCount > 256 ? ".png" : ".gif");
  } else {
    SuggestedName = WithExt(SuggestedName, ".png");
  }
}

namespace {

// The layer's picture as the save's own bitmap, by Assign. For a
// photo-sized picture the rows of the new buffer are first written in
// bands on the pool: the copy itself is cheap, but the first touch of fresh
// memory is what the save would otherwise wait for on one thread; Assign
// then copies into the buffer already in place, with everything else a
// copy carries.
void CopyLayerForSave(const TBitmap& Source, TBitmap& Dest) {
  if (Dest.Empty() && int64_t(Source.Width()) * Source.Height() >= (int64_t(1) << 20) && Source.Stride() > 0) {
    Dest.SetPixelFormat(Source.PixelFormat());
    Dest.SetSizeUnfilled(Source.Width(), Source.Height());
    if (Dest.Stride() == Source.Stride()) {
      const size_t stride = size_t(Source.Stride());
      ParallelRows(0, Source.Height(), 64, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) std::memcpy(Dest.ScanLine(y), Source.ScanLine(y), stride);
      });
    }
  }
  Dest.Assign(Source);
}

}  // namespace

// One layer without mask, shown at full opacity, not in transparent-colour
// mode, in true colour, and no orientation to turn back: the copy would be
// neither flattened, nor left out of transparent-colour mode, nor reduced,
// nor turned. No writer changes the picture it is given.
bool TMainForm::SavesBackgroundAsIs() const {
  if (!HasActiveImage() || ImageHasAlpha(true)) return false;
  const TLayeredDocument& doc = ActiveImage()->Document();
  return doc.Layers.Count() == 1 && !doc.Layers[0].Image.Transparent() && doc.ColorCount > 256 &&
         !TurnsBackOnSave(::ActiveDocumentForm());
}

void TMainForm::PrepareSaveBitmap(const std::string& FileName) {
  if (!SaveBitmap || IsZri(FileName) || !HasActiveImage()) return;
  if (SaveReadsBackground) {
    // Decided before the name was asked for; the dialogs between are modal,
    // but a document changed meanwhile must not be written as it was.
    if (!SavesBackgroundAsIs()) throw EInvalidGraphicOperation("The document changed during its save");
    return;
  }
  TLayeredDocument& doc = ActiveImage()->Document();
  if (ImageHasAlpha(true) && (FormatKeepsAlpha(FileName) || LowerExt(FileName) == ".gif")) {
    doc.GetFlattenedWithAlpha(*SaveBitmap);
  } else if (doc.Layers.Count() == 1) {
    CopyLayerForSave(doc.Layers[0].Image, *SaveBitmap);
    if (SaveBitmap->Transparent() && !FormatKeepsTransparency(FileName)) SaveBitmap->SetTransparent(false);
    if (doc.ColorCount <= 256) {
      if (FormatKeepsPalette(FileName)) ReduceBitmapToColorCount(SaveBitmap, doc.ColorCount, false, false);
      else if (FormatNeeds256Colors(FileName)) ReduceBitmapToColorCount(SaveBitmap, 256, false, false);
    }
  } else {
    doc.FlattenToPicture(false);
    SaveBitmap->Assign(doc.Picture);
  }
}

int TMainForm::SaveDocument(const std::string& FileName, const std::string& SuggestedName, bool UpdateFolders,
                            bool OptionsStep) {
  if (!HasActiveImage()) return 0;
  TNewImgForm* form = ::ActiveDocumentForm();
  auto bitmap = std::make_unique<TBitmap>();
  SaveBitmap = bitmap.get();
  ModalLevelUp();
  BeginProgress(GetTrStaSaving, true);
  int result = 0;
  try {
    std::string suggested = SuggestedName;
    if (FileName.empty()) PrepareSaveName(suggested);
    FileHook = [this](TPersistent* g, const std::string& n, int s, bool& a) { FileHookHandler(g, n, s, a); };
    TLayeredDocument& doc = ActiveImage()->Document();
    OptionsOE.KeepExif = Settings.PreserveExif;
    OptionsOE.NewExif = true;
    OptionsOE.Comment = doc.Comment;
    OptionsOE.SourceFile = GetActiveFileName();
    OptionsOE.Dpi = doc.ResolutionX;
    OptionsOE.KeepDate = Settings.PreserveFileDate;
    SaveOptionsStep = OptionsStep;
    CropLayersOnSave = true;
    std::string name = FileName;
    // Where the save's copy of the background would be the background
    // itself, the writer reads the layer: no copy of the whole picture.
    SaveReadsBackground = SavesBackgroundAsIs();
    TBitmap& source = SaveReadsBackground ? doc.Layers[0].Image : *SaveBitmap;
    if (SaveDocumentFile(name, source, doc, suggested) > 0) {
      result = 1;
      if (form) form->MarkSaved();
      if (MenuFichierEnregistrer) MenuFichierEnregistrer->setEnabled(false);
      if (form) form->SetFileName(name);
      SetActiveFileName(name);
      if (FileName.empty() && !Settings.LockDir && UpdateFolders) {
        SaveFolder = FolderOf(name);
        if (Settings.UniqueDir) OpenFolder = SaveFolder;
      }
      if (form) {
        form->NoFile = false;
        form->HasExif = OptionsOE.KeepExif && IsJpegFileName(name) && FileHasExifOrIptc(name);
        // The saved pixels are upright again once the orientation was not kept.
        if (!form->HasExif) form->ExifOrientation = 0;
      }
      if (FileName.empty() && UpdateFolders) AddRecentFile(name);
      UpdateStatusBar();
    }
  } catch (const std::exception& e) {
    Ui().MessageBox(e.what(), MsgError, MsgBtnOk);
    result = 0;
  }
  SaveBitmap = nullptr;
  SaveReadsBackground = false;
  SaveOptionsStep = false;
  FileHook = nullptr;
  EndProgress();
  ModalLevelDown();
  return result;
}

void TMainForm::MenuFichierEnregistrerClick() {
  if (!CanRunCommand(MenuFichierEnregistrer) || !HasActiveImage()) return;
  TNewImgForm* form = ::ActiveDocumentForm();
  const std::string name = GetActiveFileName();
  if (form && !form->NoFile && IsSaveFormatFileName(name)) SaveDocument(name, std::string(), true, true);
  else SaveDocument(std::string(), fs::path(name).filename().string(), true, true);
}

void TMainForm::MenuFichierEnregistrerSousClick() {
  if (!CanRunCommand(MenuFichierEnregistrerSous) || !HasActiveImage()) return;
  SaveDocument(std::string(), fs::path(GetActiveFileName()).filename().string(), true, true);
}

void TMainForm::MenuEnregistrerDansClick(int Tag) {
  if (!HasActiveImage()) return;
  std::string name = GetActiveFileName();
  std::string folder;
  switch (Tag) {
    case 1: folder = MasksFolder; break;
    case 2: folder = PatternsFolder; break;
    case 3: folder = TexturesFolder; break;
    case 4:
      folder = PngDataFolder;
      name = WithExt(name, ".png");
      break;
    default: folder = FolderOf(name); break;
  }
  SaveDocument(std::string(), folder.empty() ? name : ReplaceFileFolder(name, folder), false, false);
}

int TMainForm::SaveDocument(TNewImgForm* Form, const std::string& FileName) {
  if (!Form) return 0;
  if (Form != ::ActiveDocumentForm()) Form->ActivateDocument();
  return SaveDocument(FileName, std::string(), true, false);
}

int TMainForm::SaveDocumentAs(TNewImgForm* Form, const std::string& SuggestedName) {
  if (!Form) return 0;
  if (Form != ::ActiveDocumentForm()) Form->ActivateDocument();
  return SaveDocument(std::string(), SuggestedName, true, true);
}
