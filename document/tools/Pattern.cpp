/*
 * Reads, holds and paints the fill pattern. A file name goes through ResolvePatternFile and
 * LoadPatternImage, which split the picture into colours and mask, either for the one shared
 * pattern or for a temporary one used by a single fill. The shared pattern can also be cut from
 * the active layer. Both fill methods clip the rectangle first and then leave the tiling to the
 * merge routines. The dialog, the folder override and the clear callback are program-wide
 * variables that stay empty until they are set.
 */
#include "document/tools/Pattern.h"

#include <sys/stat.h>

#include <system_error>
#include <utility>

#include "document/selection/SelMask.h"
#include "document/selection/SelectionControl.h"
#include "document/view/MyGraphic.h"
#include "formats/BmpOE2.h"
#include "pixel/Bitmap32.h"
#include "pixel/GeometryOps.h"
#include "pixel/GreyMask.h"
#include "pixel/LayerMerge.h"
#include "pixel/MainFormServices.h"
#include "pixel/Pixel24.h"
#include "pixel/RectUtils.h"
#include "platform/core/Folders.h"

namespace fs = std::filesystem;

std::function<void()> OnPatternCleared;

namespace {
TPatternFileDialog patternDialog;
fs::path patternsFolderOverride;
}  // namespace

TPattern32::TPattern32() {
  Image.SetSize(0, 0);
  Mask.SetSize(0, 0);
}

void TPattern32::Clear() {
  Image.SetSize(0, 0);
  Mask.SetSize(0, 0);
  // Runs last, so the callback already finds the pattern empty.
  if (OnPatternCleared) OnPatternCleared();
}

bool TPattern32::LoadFromFile(const std::string& FileName) {
  return LoadPatternImage(FileName, Image, Mask);
}

void TPattern32::FillRect(TBitmap& Graphic, TRect Rect) const {
  if (IsEmpty() || !ClipRectToGraphic(Rect, Graphic)) return;
  // The 0, 0 keeps the tiling tied to the target's origin rather than to Rect, so adjoining fills
  // join up: with a pattern 8 wide, a rectangle starting at x = 10 begins with pattern column 2.
  MergeTileBitmap24Masked(Image, Graphic, 0, 0, Rect, 100, IsMaskEmpty() ? nullptr : &Mask);
}

void TPattern32::FillRectMasked(TBitmap& Graphic, TBitmap* DstAlpha, TRect Rect) const {
  if (DstAlpha == nullptr || DstAlpha->Empty()) {
    FillRect(Graphic, Rect);
    return;
  }
  if (IsEmpty() || !ClipRectToGraphic(Rect, Graphic)) return;
  MergePatternIntoLayer(Image, IsMaskEmpty() ? nullptr : &Mask, Graphic, DstAlpha, 0, 0, Rect, 100,
                        nullptr);
}

TPattern32& GlobalPattern() {
  static TPattern32 pattern;
  return pattern;
}

void SetPatternFileDialog(TPatternFileDialog Dialog) { patternDialog = std::move(Dialog); }

void SelectPatternFile(std::string& FileName) {
  // Emptied first, so a name passed in does not survive when no dialog is installed.
  FileName.clear();
  if (patternDialog) FileName = patternDialog(PatternsFolder().string());
}

fs::path PatternsFolder() {
  if (!patternsFolderOverride.empty()) return patternsFolderOverride;
  return ProgramFolder() / "Patterns";
}

void SetPatternsFolderForTesting(const fs::path& Folder) { patternsFolderOverride = Folder; }

std::string ResolvePatternFile(const std::string& FileName) {
  if (FileName.empty()) return {};
  fs::path path(ExpandPathMacro(FileName));
  // Tested after the macro is expanded, since the expansion can turn the name into an absolute
  // path.
  if (path.is_relative()) path = PatternsFolder() / path;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  if (static_cast<std::uintmax_t>(st.st_size) > MaxPatternFileSize) return {};
  return path.string();
}

bool LoadPatternImage(const std::string& FileName, TBitmap& Image, TBitmap& Mask) {
  std::string name = FileName;
  if (name.empty()) {
    SelectPatternFile(name);
    if (name.empty()) return false;
  }
  std::string path = ResolvePatternFile(name);
  if (path.empty()) return false;
  TBitmap picture;
  // The picture is read into a local bitmap, and Image and Mask are emptied only once that has
  // succeeded.
  if (OpenImageFile(path, picture, PatternsFolder().string()) != 1 || picture.Empty()) return false;
  Image.SetSize(0, 0);
  Mask.SetSize(0, 0);
  SplitBitmapTransparency(picture, Image, Mask);
  return true;
}

bool LoadGlobalPattern(const std::string& FileName) {
  TPattern32& pattern = GlobalPattern();
  return LoadPatternImage(FileName, pattern.Image, pattern.Mask);
}

void FillRectWithPatternFile(const std::string& FileName, TBitmap& Graphic, TRect Rect) {
  TPattern32 pattern;
  if (pattern.LoadFromFile(FileName)) pattern.FillRect(Graphic, Rect);
}

void FillRectWithPatternFileMasked(const std::string& FileName, TBitmap& Graphic, TBitmap* DstAlpha,
                                   TRect Rect) {
  TPattern32 pattern;
  if (pattern.LoadFromFile(FileName)) pattern.FillRectMasked(Graphic, DstAlpha, Rect);
}

void DefinePatternFromSelection() {
  TMainFormServices* s = MainFormServices();
  TBitmap* layer = s ? s->ActiveLayerBitmap() : nullptr;
  if (!layer || layer->Empty()) return;
  TSelectionControl* sel = s->ActiveSelection();
  TMyImageLayered* view = s->ActiveImage();
  TBitmap* alpha = s->ActiveLayerAlpha();
  // An alpha without pixels means an opaque layer and is treated as none.
  if (alpha && alpha->Empty()) alpha = nullptr;
  // The operation rectangle: the selection's, the whole layer when the
  // selection is inverted or none is shown.
  TRect rect = GraphicRect(*layer);
  const bool shown = sel && view && sel->Visible();
  if (shown && !sel->Inverted()) rect = view->Document().DocumentToLayerRect(sel->SelRect());
  if (!ClipRectToGraphic(rect, *layer)) return;
  TBitmap image, mask;
  CopyBitmapRect(*layer, image, rect);
  if (IsMaskSelection(false)) {
    auto selection = SelectionMaskOfRect(rect, sel->Inverted(), true);
    if (!selection) return;
    // The mask's pixel 0, 0 is the corner of rect, hence the negative offsets below: with
    // rect.Left 40, alpha column 40 meets mask column 0.
    mask = std::move(*selection);
    // Transparent parts of the layer stay out of the pattern.
    if (alpha) MaxMergeMask24(*alpha, mask, -rect.Left, -rect.Top, GraphicRect(mask));
  } else if (alpha) {
    CopyBitmapRect(*alpha, mask, rect);
  }
  // Replaced only when both parts are ready; the early returns above leave the previous pattern
  // whole.
  TPattern32& pattern = GlobalPattern();
  pattern.Image = std::move(image);
  pattern.Mask = std::move(mask);
}
