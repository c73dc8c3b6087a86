// TMainForm: the Filter menu's commands as one table, a row per item, and
// the filter tool bar. A direct row runs its recipe of pixel routines on the
// current layer through the operation road (one history step, confined to
// the selection, repeatable); rows whose dialogs are not built yet stay
// present and disabled.
#include <QAction>
#include <QFile>
#include <QMenu>
#include <QPointer>
#include <QToolBar>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "controls/DlgEx.h"
#include "dialogs/filters/FiltreArt.h"
#include "dialogs/filters/FiltreCmp.h"
#include "dialogs/filters/FiltreDiv.h"
#include "dialogs/filters/FiltreDegrade.h"
#include "dialogs/filters/Lens.h"
#include "dialogs/filters/Perso.h"
#include "dialogs/filters/Spir.h"
#include "dialogs/filters/TextureDlg.h"
#include "dialogs/filters/Trapez.h"
#include "dialogs/filters/TubeDlg.h"
#include "dialogs/filters/FiltreReg.h"
#include "dialogs/filters/GV.h"
#include "document/model/LayerUtils.h"
#include "document/model/LayeredDocument.h"
#include "document/undo/Undo.h"
#include "document/view/MyGraphic.h"
#include "pixel/ArtisticFilters.h"
#include "pixel/Blurs.h"
#include "pixel/Convolution.h"
#include "pixel/Distortions.h"
#include "pixel/NoiseTextures.h"
#include "pixel/Pixel24.h"
#include "pixel/PixelFilters.h"
#include "pixel/Progress.h"
#include "platform/core/Stream.h"
#include "controls/MyMsgDlg.h"
#include "shell/DialogOnce.h"
#include "shell/MainForm.h"
#include "shell/UiServices.h"

namespace {

// Where a row's history caption comes from.
enum class TCaptionRule {
  Item,           // the row's own menu item
  Other,          // the item named in CaptionItem
  Parent,         // the sub-menu named in CaptionItem
  ParentAndItem,  // that sub-menu's caption, a blank, the item's caption
};

using TRecipe = void (*)(TMainForm& Form, TBitmap& Layer, const TRect& Rect);

// One filter that runs without a dialog. RowOf finds the row by its item or button name, and
// FilterCommandClick turns it into a call of RunDirectCommand. A new filter of this sort needs a
// row here and a menu item of the same object name; a button also needs its place in ToolBarOrder.
struct TDirectRow {
  const char* Item;    // the menu item's object name
  const char* Button;  // its filter tool-bar button, or nullptr
  // Passed on to RunDirectCommand with the caption. The ellipse has 9, the other rows 7.
  TUndoKind Kind;
  // The three relief rows ask as well, though they have no button.
  bool Asks;  // CanRunCommand first (the rows that also have a button)
  TCaptionRule Rule;
  // Null goes with the Item rule alone. The other rules look the name up, and findChild given a
  // null name would answer with the first child of the right type, whatever it is called.
  const char* CaptionItem;
  // A plain function pointer, so the lambdas in the table must capture nothing; what they need of
  // the form comes in through their first parameter.
  TRecipe Recipe;
};

// Throws instead of answering null, so a recipe can use the result directly in an expression. The
// reference is to the operation's own image: use it during the recipe and do not keep it.
const TBitmap& Copy(TMainForm& F) {
  const TBitmap* c = F.OperationImage();
  if (!c || c->Empty()) throw std::runtime_error("Copie de l'image indisponible !");
  return *c;
}

// Right and bottom lie one past the last pixel: a 640 by 480 bitmap gives 0, 0, 640, 480, while
// its last pixel is at 639, 479.
TRect Whole(const TBitmap& B) { return TRect{0, 0, B.Width(), B.Height()}; }

void Kernel(TBitmap& L, const TKernelConst3x3& K, int Strength, const TRect& R) { ApplyKernel3x3(&L, K, Strength, R); }

void Grey(TBitmap& L, const TRect& R) { GrayscaleRect24(L, R); }

// Greying first makes the three channels equal in each pixel, so the unequal gammas alone make the
// tint and the picture's former colours have no part in it.
void Sepia(TBitmap& L, const TRect& R) {
  GrayscaleRect24(L, R);
  ChannelGammaRect24(L, R, 1.2, 1.0, 0.5);
}

// The same idea as Sepia, with brightness amounts in place of gammas. The blue tint passes -5, -5,
// 30: from a grey pixel, blue is pushed up while red and green are pulled slightly down.
void Colorise(TBitmap& L, const TRect& R, int Red, int Green, int Blue) {
  GrayscaleRect24(L, R);
  ChannelBrightnessRect24(L, Red, Green, Blue, R);
}

// The order shapes the result. The grain goes in before the relief kernel, so the kernel embosses
// the grain along with the picture; added afterwards, it would lie flat on top. Contrast is raised
// by 20 before the grain and lowered by 10 at the end.
void Age(TBitmap& L, const TRect& R, bool WithSepia) {
  if (WithSepia)
    Sepia(L, R);
  else
    GrayscaleRect24(L, R);
  ContrastRect24(L, 20, R);
  AddGrayNoise24(L, 15, R);
  ApplyKernel3x3(&L, KernelReliefSoft, 100, R);
  ContrastRect24(L, -10, R);
}

// The layer's copy merged back over the filtered layer at Percent.
void MergeCopyBack(TMainForm& F, TBitmap& L, const TRect& R, int Percent) {
  const TBitmap& c = Copy(F);
  // Placed at 0, 0 so that each pixel of the copy falls on the layer pixel it came from, with R as
  // the limit of what is written.
  MergeBitmap24(c, Whole(c), L, 0, 0, R, Percent);
}

void Ellipse(TMainForm& F, TBitmap& L, const TRect& R) {
  // The result is not made by blending: it cannot be faded.
  if (TUndoItem* item = F.ActiveDocument().UndoList->Current()) item->SetParam(upNoFade, 1);
  const TBitmap& c = Copy(F);
  // The mask is reshaped with the colours only if the layer has one and the operation kept a copy
  // of it, both with pixels in them. Otherwise the ellipse is drawn on the tool's background
  // colour.
  TBitmap* alpha = F.LayerHasAlpha() ? F.ActiveLayerAlpha() : nullptr;
  const TBitmap* alphaCopy = F.OperationAlpha();
  if (alpha && !alpha->Empty() && alphaCopy && !alphaCopy->Empty()) {
    // Matches the three FilterEllipse calls of this branch; a pass added or taken out here needs
    // the figure changed too.
    SetFilterPasses(3);
    // The mask takes the shape first, with white as its outside colour; in a mask, white means
    // transparent.
    FilterEllipse(*alphaCopy, *alpha, clWhite, R, ikBilinear);
    // Nearest-neighbour sampling mixes no colours, so the white outside the shape stays exactly
    // white and the next step can recognise it as the key. A smoothing mode would leave near-white
    // pixels at the edge.
    FilterEllipse(c, L, clWhite, R, ikNearest);
    // The colours outside the new shape spread into it, so that the
    // smoothed pass below has no white fringe.
    BleedIntoKeyColor(L, 1, clWhite, R);
    // The bicubic pass repeats the shape from the untouched copy, this time with clNone as the
    // outside colour instead of white, so that the spread colours are there for the edge to blend
    // with.
    FilterEllipse(c, L, clNone, R, ikBicubic);
  } else {
    FilterEllipse(c, L, F.ToolBackgroundColor(), R, ikBicubic);
  }
}

void OnePixelOfTwo(TBitmap& L, const TRect& R) {
  // A tile of two by two pixels, three bytes each, hence the 6 bytes filled per row. It starts all
  // white; the two calls after the loop then blacken one pixel in each row.
  TBitmap pattern(2, 2, TPixelFormat::pf24bit);
  for (int y = 0; y < 2; ++y) std::memset(pattern.ScanLine(y), 255, 6);
  // Row 0 becomes black, white and row 1, by the offset of 3 bytes, white, black: a checkerboard.
  // White is the key colour of the merge, so the black half of the tile is what darkens the
  // picture, at 55 percent.
  std::memset(pattern.ScanLine(0), 0, 3);
  std::memset(pattern.ScanLine(1) + 3, 0, 3);
  MergeTileBitmap24ColorKey(pattern, L, 0, 0, R, 55, clWhite, 7);
}

constexpr auto C = TCaptionRule::Item;

// Built at the first call and kept for the life of the program. RowOf hands out pointers into it,
// so the vector must stay unchanged once built.
const std::vector<TDirectRow>& DirectRows() {
  static const std::vector<TDirectRow> rows = {
      // Atténuation
      {"MenuFiltreAdoucir", "BtnAdoucir", 7, true, TCaptionRule::Other, "MenuFiltreAdoucir",
       [](TMainForm&, TBitmap& L, const TRect& R) { Kernel(L, KernelSoften, 100, R); }},
      {"MenuFiltreFlou", "BtnFlou", 7, true, C, nullptr, [](TMainForm&, TBitmap& L, const TRect& R) { Blur3x3(&L, R); }},
      {"MenuFiltreLisser", nullptr, 7, false, C, nullptr,
       [](TMainForm&, TBitmap& L, const TRect& R) { SmoothRect24(&L, 100, R); }},
      // Netteté
      {"MenuFiltreContoursNet", nullptr, 7, false, C, nullptr,
       [](TMainForm& F, TBitmap& L, const TRect& R) { FilterSharperEdges(L, Copy(F), R); }},
      {"MenuFiltreDurcir", "BtnDurcir", 7, true, C, nullptr,
       [](TMainForm&, TBitmap& L, const TRect& R) { Kernel(L, KernelSharpen, 100, R); }},
      // Bruit
      {"MenuFiltreFlouInt", nullptr, 7, false, C, nullptr,
       [](TMainForm& F, TBitmap& L, const TRect& R) { FilterInnerBlur(L, Copy(F), R); }},
      // Relief
      {"MenuFiltreRelief3", nullptr, 7, true, C, nullptr,
       [](TMainForm&, TBitmap& L, const TRect& R) { Kernel(L, KernelReliefSoft, 100, R); }},
      {"MenuFiltreRelief", nullptr, 7, true, C, nullptr,
       [](TMainForm&, TBitmap& L, const TRect& R) { Kernel(L, KernelRelief, 100, R); }},
      {"MenuFiltreRelief2", nullptr, 7, true, C, nullptr,
       [](TMainForm&, TBitmap& L, const TRect& R) { Kernel(L, KernelReliefStrong, 77, R); }},
      // Couleur
      {"MenuFiltreSaturer", nullptr, 7, false, C, nullptr,
       [](TMainForm&, TBitmap& L, const TRect& R) { SaturationRect24(L, 50, R); }},
      {"MenuFiltreDesaturer", nullptr, 7, false, C, nullptr,
       [](TMainForm&, TBitmap& L, const TRect& R) { SaturationRect24(L, -70, R); }},
      {"MenuFiltreGris", "BtnGris", 7, true, C, nullptr, [](TMainForm&, TBitmap& L, const TRect& R) { Grey(L, R); }},
      {"MenuFiltreTeinteSepia", "BtnSepia", 7, true, C, nullptr,
       [](TMainForm&, TBitmap& L, const TRect& R) { Sepia(L, R); }},
      {"MenuFiltreNuit", nullptr, 7, false, C, nullptr,
       [](TMainForm&, TBitmap& L, const TRect& R) {
         GammaRect24(L, R, 0.5);
         ChannelGammaRect24(L, R, 0.6, 0.6, 1.1);
       }},
      {"MenuFiltreSoleil", nullptr, 7, false, C, nullptr,
       [](TMainForm&, TBitmap& L, const TRect& R) {
         // The same overall gamma as the row before it; the channel gammas make the difference,
         // here 3.0 for one channel against 0.9 for the other two.
         GammaRect24(L, R, 0.5);
         ChannelGammaRect24(L, R, 3.0, 0.9, 0.9);
       }},
      {"MenuFiltreTeinteBleu", nullptr, 7, false, TCaptionRule::ParentAndItem, "MenuColoriser",
       [](TMainForm&, TBitmap& L, const TRect& R) { Colorise(L, R, -5, -5, 30); }},
      {"MenuFiltreTeinteVert", nullptr, 7, false, TCaptionRule::ParentAndItem, "MenuColoriser",
       [](TMainForm&, TBitmap& L, const TRect& R) { Colorise(L, R, -5, 20, -5); }},
      {"MenuFiltreTeinteRouge", nullptr, 7, false, TCaptionRule::ParentAndItem, "MenuColoriser",
       [](TMainForm&, TBitmap& L, const TRect& R) { Colorise(L, R, 30, -5, -5); }},
      {"MenuFiltreTeinteViolet", nullptr, 7, false, TCaptionRule::ParentAndItem, "MenuColoriser",
       [](TMainForm&, TBitmap& L, const TRect& R) { Colorise(L, R, 20, -5, 20); }},
      {"MenuFiltreTeinteJaune", nullptr, 7, false, TCaptionRule::ParentAndItem, "MenuColoriser",
       [](TMainForm&, TBitmap& L, const TRect& R) { Colorise(L, R, 10, 10, -88); }},
      // Artistique
      {"MenuFiltreContoursEncres", nullptr, 7, false, C, nullptr,
       [](TMainForm&, TBitmap& L, const TRect& R) { FilterInkedOutlines(L, R); }},
      // Effet d'optique
      {"MenuFiltreBrume1", nullptr, 7, false, TCaptionRule::Parent, "MenuFiltreBrume",
       [](TMainForm&, TBitmap& L, const TRect& R) { FilterMist(L, clBlack, 50, R); }},
      {"MenuFiltreBrume2", nullptr, 7, false, TCaptionRule::Parent, "MenuFiltreBrume",
       [](TMainForm&, TBitmap& L, const TRect& R) { FilterMist(L, clWhite, 50, R); }},
      {"MenuFiltreFlouArt", nullptr, 7, false, C, nullptr,
       [](TMainForm& F, TBitmap& L, const TRect& R) {
         // The blur replaces the layer, then a third of the sharp copy returns over it. Where the
         // copy has 200 and the blur 100, the result is about 133, so outlines stay readable
         // inside the haze.
         GaussianBlur(&L, R, 7.0);
         MergeCopyBack(F, L, R, 33);
       }},
      {"MenuFiltreFragmenter", nullptr, 7, false, C, nullptr,
       [](TMainForm& F, TBitmap& L, const TRect& R) { FilterFragment(L, Copy(F), R); }},
      // Déformation
      {"MenuFiltreEllipse", nullptr, 9, false, C, nullptr, Ellipse},
      {"MenuFiltreVerre", nullptr, 7, false, C, nullptr,
       [](TMainForm& F, TBitmap& L, const TRect& R) { FilterGlass(L, Copy(F), 7, R); }},
      {"MenuFiltreReflet", nullptr, 7, false, C, nullptr,
       [](TMainForm& F, TBitmap& L, const TRect& R) { FilterReflection(Copy(F), L, 6, 10, clWhite, R); }},
      // Esthétique
      {"MenuFiltreDiffusion", nullptr, 7, false, C, nullptr,
       [](TMainForm&, TBitmap& L, const TRect& R) { ScatterPixels24(L, 1, 0, R); }},
      {"MenuLignes1", nullptr, 7, false, TCaptionRule::Parent, "MenuFiltreLignes",
       [](TMainForm&, TBitmap& L, const TRect& R) { PaintStripes24(L, 1, 1, clBlack, 40, R); }},
      {"MenuLignes2", nullptr, 7, false, TCaptionRule::Parent, "MenuFiltreLignes",
       [](TMainForm&, TBitmap& L, const TRect& R) { PaintStripes24(L, 1, 1, clWhite, 40, R); }},
      // Vieillir
      {"MenuFiltreVieillir1", nullptr, 7, false, TCaptionRule::ParentAndItem, "MenuFiltreVieillir",
       [](TMainForm&, TBitmap& L, const TRect& R) { Age(L, R, false); }},
      {"MenuFiltreVieillir2", nullptr, 7, false, TCaptionRule::ParentAndItem, "MenuFiltreVieillir",
       [](TMainForm&, TBitmap& L, const TRect& R) { Age(L, R, true); }},
      {"MenuFiltreVieillir3", "BtnPhotoAncienne", 7, true, C, nullptr,
       [](TMainForm&, TBitmap& L, const TRect& R) { FilterOldPhoto(L, R); }},
      // Aplatir
      {"MenuFiltrePapier", nullptr, 7, false, C, nullptr,
       [](TMainForm&, TBitmap& L, const TRect& R) { FilterEmbossedPaper(L, R); }},
      {"MenuFiltrePhotocopie", nullptr, 7, false, C, nullptr,
       [](TMainForm&, TBitmap& L, const TRect& R) { FilterPhotocopy(L, R); }},
      {"MenuFiltrePlatre", nullptr, 7, false, C, nullptr,
       [](TMainForm&, TBitmap& L, const TRect& R) {
         // The kernel works on the colour picture, and the grey comes last to remove the colours
         // it leaves at the edges. Inverting between the two swaps the light and dark sides of the
         // relief.
         Kernel(L, KernelPlaster, 100, R);
         InvertRect24(L, R);
         GrayscaleRect24(L, R);
       }},
      // Contours
      {"MenuFiltreContoursCouleurs", nullptr, 7, false, C, nullptr,
       [](TMainForm& F, TBitmap& L, const TRect& R) { FilterColorOutlines(L, Copy(F), R); }},
      {"MenuFiltreContours", nullptr, 7, false, C, nullptr,
       [](TMainForm&, TBitmap& L, const TRect& R) { FilterBlackOutlines(L, 7, R, true); }},
      {"MenuFiltreCraie", nullptr, 7, false, C, nullptr,
       [](TMainForm&, TBitmap& L, const TRect& R) { FilterWhiteChalk(L, R); }},
      // Texture
      {"MenuTextureCraquelure", nullptr, 7, false, C, nullptr,
       [](TMainForm& F, TBitmap& L, const TRect& R) {
         // The texture is laid before the relief kernel, so the kernel embosses its pattern
         // together with the picture. The canvas, paper and sandstone rows rely on the same order.
         F.ApplyTextureResource(L, "TXT3", 12, false, R);
         Kernel(L, KernelRelief, 77, R);
       }},
      {"MenuTextureMaillageFin", nullptr, 7, false, C, nullptr,
       [](TMainForm& F, TBitmap& L, const TRect& R) { F.ApplyTextureResource(L, "TXT5", 22, true, R); }},
      {"MenuTextureMailleLarge", nullptr, 7, false, C, nullptr,
       [](TMainForm& F, TBitmap& L, const TRect& R) { F.ApplyTextureResource(L, "TXT6", 22, true, R); }},
      {"MenuTextureToile", nullptr, 7, false, C, nullptr,
       [](TMainForm& F, TBitmap& L, const TRect& R) {
         // Two textures in turn, the first colour-keyed and the second not; the second works on
         // the result of the first, and the kernel then sees both.
         F.ApplyTextureResource(L, "TXT5", 17, true, R);
         F.ApplyTextureResource(L, "TXT8", 15, false, R);
         Kernel(L, KernelRelief, 77, R);
       }},
      {"MenuTexturePapier", nullptr, 7, false, C, nullptr,
       [](TMainForm& F, TBitmap& L, const TRect& R) {
         F.ApplyTextureResource(L, "TXT1", 10, false, R);
         Kernel(L, KernelRelief, 100, R);
         // The untouched copy returns at 77 percent, which leaves about 23 percent of the embossed
         // result. The next row runs the same two steps without this merge and so shows them at
         // full strength.
         MergeCopyBack(F, L, R, 77);
       }},
      {"MenuTextureGres", nullptr, 7, false, C, nullptr,
       [](TMainForm& F, TBitmap& L, const TRect& R) {
         F.ApplyTextureResource(L, "TXT1", 10, false, R);
         Kernel(L, KernelRelief, 100, R);
       }},
      {"MenuTextureZebre", nullptr, 7, false, C, nullptr,
       [](TMainForm& F, TBitmap& L, const TRect& R) { F.ApplyTextureResource(L, "TXT2", 12, false, R); }},
      {"MenuTexture12", nullptr, 7, false, C, nullptr,
       [](TMainForm&, TBitmap& L, const TRect& R) { OnePixelOfTwo(L, R); }},
      {"MenuTextureGrille", nullptr, 7, false, C, nullptr,
       [](TMainForm& F, TBitmap& L, const TRect& R) { F.ApplyTextureResource(L, "TXT7", 33, false, R); }},
      {"MenuTextureZigzag", nullptr, 7, false, C, nullptr,
       [](TMainForm& F, TBitmap& L, const TRect& R) { F.ApplyTextureResource(L, "TXT4", 33, false, R); }},
  };
  return rows;
}

// A dialog row: the item opens its dialog, created once, on an operation
// whose undo item (Kind, the item's caption) is pushed first; Prepare, when
// given, runs before and may stop the command (it answers false).
struct TDialogRow {
  const char* Item;
  bool Asks;
  // A pointer to an instance of Once, which names the form class and the global that holds the
  // form. The table itself creates no form: that waits for the command.
  TFilterNForm* (*Open)();
  // The defaults let most rows stop after Open. A row that needs Prepare must write its Kind too,
  // even when it is 7, as the 3D contour does.
  uint8_t Kind = 7;
  bool (*Prepare)(TMainForm& Form) = nullptr;
};


// The contours work on a selection: without a shown one, the layer (or on
// the background, for the 3D contour, the whole picture) is selected first.
bool SelectionShownNow(TMainForm& F) { return F.ActiveSelectionState().Shown; }
// Answers true whatever happens, so the command also goes on without a selection: on the
// background, index 0, nothing is selected and the dialog still opens.
bool SelectLayerFirst(TMainForm& F) {
  if (!SelectionShownNow(F) && F.ActiveDocument().View->Document().CurrentLayerIndex > 0) F.MenuSelCalqueClick();
  return true;
}
// Stricter than SelectLayerFirst: a shown selection is kept, otherwise the layer or, at index 0,
// the whole picture is selected.
bool SelectSomethingFirst(TMainForm& F) {
  if (SelectionShownNow(F)) return true;
  if (F.ActiveDocument().View->Document().CurrentLayerIndex > 0)
    F.MenuSelCalqueClick();
  else
    F.MenuSelToutClick();
  // Looked up again, since the select commands may have left nothing shown. False stops the
  // command before an undo item is pushed.
  return SelectionShownNow(F);
}

const std::vector<TDialogRow>& DialogRows() {
  static const std::vector<TDialogRow> rows = {
      {"MenuFiltreFlouPlus", false, Once<TBoxBlurForm, &BoxBlurForm>},
      {"MenuFiltreDurcirPlus", false, Once<TSharpMoreForm, &SharpMoreForm>},
      {"MenuFiltreRenforcement", true, Once<TUnsharpMaskForm, &UnsharpMaskForm>},
      {"MenuFiltreAntipoussiere", true, Once<TDeNoiseForm, &DeNoiseForm>},
      {"MenuFiltreEstampage", false, Once<TEstampForm, &EstampForm>},
      {"MenuFiltreFlouGauss", false, Once<TGaussBlurForm, &GaussBlurForm>},
      {"MenuFiltreMouvement", false, Once<TDirectionBlurForm, &DirectionBlurForm>},
      {"MenuFiltreFlouRadial", false, Once<TRadialBlurForm, &RadialBlurForm>},
      {"MenuFiltreFlouCirculaire", false, Once<TCircularBlurForm, &CircularBlurForm>},
      {"MenuFiltreMinimum", false, Once<TMinForm, &MinForm>},
      {"MenuFiltreMaximum", false, Once<TMaxForm, &MaxForm>},
      {"MenuFiltreArographe", false, Once<TAeroForm, &AeroForm>},
      {"MenuFiltreAquarelle", false, Once<TAquaForm, &AquaForm>},
      {"MenuFiltreBD", false, Once<TComicsForm, &ComicsForm>},
      {"MenuFiltreSpatule", false, Once<TKnifForm, &KnifForm>},
      {"MenuFiltreCrayons", false, Once<TColorPencilForm, &ColorPencilForm>},
      {"MenuFiltreCrayonNoir", false, Once<TBlackPencilForm, &BlackPencilForm>},
      {"MenuFiltreCristalliser", false, Once<TCrystalForm, &CrystalForm>},
      {"MenuFiltreEncre", false, Once<TIndiaInkForm, &IndiaInkForm>},
      {"MenuFiltreEtaler", false, Once<TSmudgeForm, &SmudgeForm>},
      {"MenuFiltreFusain", false, Once<TCharcoalForm, &CharcoalForm>},
      {"MenuFiltrePastel", false, Once<TPastelsForm, &PastelsForm>},
      {"MenuFiltreHuile", false, Once<TOilForm, &OilForm>},
      {"MenuFiltrePointillisme", false, Once<TPointForm, &PointForm>},
      // Patterns, frames, shadows and contours
      {"MenuFiltreCarreaux", false, Once<TTilesForm, &TilesForm>},
      {"MenuFiltreMosaique", false, Once<TMosaicForm, &MosaicForm>},
      {"MenuFiltrePuzzle", false, Once<TPuzzleForm, &PuzzleForm>},
      {"MenuFiltreQuadrillage", false, Once<TGridForm, &GridForm>, 10},
      {"MenuFiltreCroix", false, Once<TCrossPointForm, &CrossPointForm>},
      {"MenuEncadrementEncadrer", false, Once<TFrameForm, &FrameForm>, 10},
      {"MenuEncadrementDiapositive", false, Once<TSlideForm, &SlideForm>, 10},
      {"MenuEncadrementBouton3D", false, Once<TButton3DForm, &Button3DForm>},
      {"MenuEncadrementRelief", false, Once<TFrame3DForm, &Frame3DForm>},
      {"MenuFiltreOnde", false, Once<TRippleForm, &RippleForm>},
      {"MenuFiltreMasqueRadial", false, Once<TRadialMaskForm, &RadialMaskForm>},
      {"MenuFiltreOmbre", false, Once<TShadowForm, &ShadowForm>, 10},
      {"MenuFiltreProgressif", false, Once<TProgCtrForm, &ProgCtrForm>, 10, SelectLayerFirst},
      {"MenuFiltreCtr3D", false, Once<TBorder3DForm, &Border3DForm>, 7, SelectSomethingFirst},
  };
  return rows;
}

// The order of the filter buttons on ToolBar3; a null entry is a separator.
// The adjustment buttons go in front of them, the flip buttons after.
constexpr const char* ToolBarOrder[] = {"BtnAdoucir", "BtnFlou",  "BtnDurcir", "BtnReinforce", "BtnAntipoussiere",
                                        nullptr,      "BtnGris", "BtnSepia",  "BtnPhotoAncienne"};

// Buttons whose item opens a dialog (built with their dialogs).
struct TDialogButton {
  const char* Button;
  const char* Item;
};
// DialogRows has no button column, so this table links the two names: FilterDialogClick changes a
// button's name into its item's before it searches. The button names must also match those in
// ToolBarOrder.
constexpr TDialogButton DialogButtons[] = {{"BtnReinforce", "MenuFiltreRenforcement"},
                                           {"BtnAntipoussiere", "MenuFiltreAntipoussiere"}};

// Matches by object name, so a menu item and its tool button lead to the same row. An unknown or
// null sender gives null, which FilterCommandClick takes as nothing to do.
const TDirectRow* RowOf(const QObject* Sender) {
  if (!Sender) return nullptr;
  const QString name = Sender->objectName();
  for (const TDirectRow& row : DirectRows())
    if (name == QLatin1String(row.Item) || (row.Button && name == QLatin1String(row.Button))) return &row;
  return nullptr;
}

// The sub-menus holding Item lose their pending mark, so that they open.
void MarkParentsReady(QAction* Item) {
  // Climbs by object parent, not by where the action is shown, so the item must be a child of its
  // menu. The climb ends at the first parent that is not a menu, and each nested menu on the way
  // is cleared.
  for (QObject* o = Item ? Item->parent() : nullptr; o; o = o->parent()) {
    auto* menu = qobject_cast<QMenu*>(o);
    if (!menu) break;
    menu->menuAction()->setProperty(TMainForm::CommandPendingProperty, false);
  }
}

}  // namespace

// The pictures live in this static library: their registration is called
// for, or the linker would leave it out.
static void InitTextureResources() { Q_INIT_RESOURCE(textures); }

// Lays a built-in picture over Rect of Graphic. ResourceName is the bare name: "TXT3" opens
// ":/textures/TXT3.bmp". The picture is read and decoded again at each call, so a recipe with two
// textures loads two files.
void TMainForm::ApplyTextureResource(TBitmap& Graphic, const std::string& ResourceName, int Percent,
                                     bool ColorKeyed, const TRect& Rect) {
  // A static initialiser runs once, at the first call, which is enough for the registration. The
  // comma expression is there because InitTextureResources returns nothing and the variable needs
  // a value.
  static const bool registered = (InitTextureResources(), true);
  (void)registered;
  QFile file(QStringLiteral(":/textures/%1.bmp").arg(QString::fromStdString(ResourceName)));
  if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("Texture introuvable : " + ResourceName);
  const QByteArray bytes = file.readAll();
  TMemoryStream stream(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  TBitmap texture;
  texture.LoadFromStream(stream);
  // Brought to 24 bits whatever depth the file has, because the merge below works on 24-bit
  // pixels.
  texture.SetPixelFormat(TPixelFormat::pf24bit);
  // Keyed textures leave the picture alone where the tile is red. The others go through the black
  // and white routine, which takes no key colour.
  if (ColorKeyed)
    MergeTileBitmap24ColorKey(texture, Graphic, 0, 0, Rect, Percent, clRed, 7);
  else
    ApplyBlackWhiteTexture(texture, Graphic, Rect, Percent);
}

// Serves the menu item, the tool button and the repeat: the last argument to RunDirectCommand is a
// callback into this method, so a repeated filter goes through the same row lookup and caption
// rules as a click.
void TMainForm::FilterCommandClick(QObject* Sender) {
  const TDirectRow* row = RowOf(Sender);
  if (!row) return;
  QAction* item = findChild<QAction*>(QString::fromLatin1(row->Item));
  // The tool button of "Flou" stands for its menu item, for the caption and
  // for Edit > Repeat alike.
  if (Sender && Sender->objectName() == QLatin1String("BtnFlou")) Sender = item;
  std::string caption;
  switch (row->Rule) {
    case TCaptionRule::Item: caption = MenuCaptionText(item); break;
    case TCaptionRule::Other:
      caption = MenuCaptionText(findChild<QAction*>(QString::fromLatin1(row->CaptionItem)));
      break;
    case TCaptionRule::Parent:
    // The two mist rows use Parent, so both appear in the history under their sub-menu's caption
    // alone. The tint rows use ParentAndItem, since an item that only names a colour would say too
    // little.
    case TCaptionRule::ParentAndItem: {
      const QMenu* parent = findChild<QMenu*>(QString::fromLatin1(row->CaptionItem));
      caption = MenuCaptionText(parent ? parent->menuAction() : nullptr);
      if (row->Rule == TCaptionRule::ParentAndItem) caption += " " + MenuCaptionText(item);
      break;
    }
  }
  // Copied out of the row so that the callback holds the function pointer itself, with no
  // reference to the local variables of this call.
  const TRecipe recipe = row->Recipe;
  RunDirectCommand(
      caption, row->Kind, [this, recipe](TBitmap& Layer, const TRect& Rect) { recipe(*this, Layer, Rect); }, 1, 0,
      Sender, row->Asks, [this](QObject* S) { FilterCommandClick(S); });
}

// Meant to run once, after the menus and ToolBar3 exist: a second run would connect the handlers
// twice and add the buttons again. The order inside matters too. The own-shape dialogs come first
// because their buttons are made there and placed by the last call, and the menu items are marked
// ready before the buttons read that mark.
void TMainForm::BuildFilterCommands() {
  BuildKernelGradientDistortCommands();
  for (const TDirectRow& row : DirectRows()) {
    QAction* item = findChild<QAction*>(QString::fromLatin1(row.Item));
    if (!item) continue;
    item->setProperty(CommandPendingProperty, false);
    MarkParentsReady(item);
    connect(item, &QAction::triggered, this, [this, item] { FilterCommandClick(item); });
  }

  for (const TDialogRow& row : DialogRows()) {
    QAction* item = findChild<QAction*>(QString::fromLatin1(row.Item));
    if (!item) continue;
    item->setProperty(CommandPendingProperty, false);
    MarkParentsReady(item);
    connect(item, &QAction::triggered, this, [this, item] { FilterDialogClick(item); });
  }

  // The Filter menu's rule holds in its sub-menus too: they are brought up
  // to date as they drop down, as the menu itself is.
  for (QMenu* sub : MenuFiltre->findChildren<QMenu*>())
    connect(sub, &QMenu::aboutToShow, this,
            [this, sub] { ApplyMenuState(sub, MenuState("MenuFiltre", CommandFacts())); });

  // The filter tool bar: each button carries its item's caption as text
  // and hint and runs the item's handler with itself as Sender.
  std::map<std::string, QAction*> buttons;
  // The buttons are gathered by name first and placed later, because the order on the bar comes
  // from ToolBarOrder and not from the order of the rows.
  for (const TDirectRow& row : DirectRows())
    if (row.Button) {
      const QAction* item = findChild<QAction*>(QString::fromLatin1(row.Item));
      // A missing menu item gives a button without text but still a button, so the at() lookups
      // further down find their entry.
      auto* b = new QAction(item ? item->text() : QString(), this);
      b->setObjectName(QString::fromLatin1(row.Button));
      connect(b, &QAction::triggered, this, [this, b] { FilterCommandClick(b); });
      buttons[row.Button] = b;
    }
  for (const TDialogButton& d : DialogButtons) {
    const QAction* item = findChild<QAction*>(QString::fromLatin1(d.Item));
    auto* b = new QAction(item ? item->text() : QString(), this);
    // Under this name FilterDialogClick recognises the button and finds its item.
    b->setObjectName(QString::fromLatin1(d.Button));
    // Its dialog comes with the dialog's own command; until then it waits.
    b->setProperty(CommandPendingProperty, !item || CommandPending(item));
    connect(b, &QAction::triggered, this, [this, b] { FilterDialogClick(b); });
    buttons[d.Button] = b;
  }
  for (auto& [name, b] : buttons) {
    // Strips what only makes sense in a menu: "&Blur..." loses its accelerator mark and its three
    // dots and becomes "Blur".
    QString hint = b->text();
    hint.remove(QLatin1Char('&'));
    if (hint.endsWith(QLatin1String("..."))) hint.chop(3);
    b->setText(hint);
    b->setToolTip(hint);
    b->setStatusTip(hint);
  }
  for (const char* name : ToolBarOrder) {
    if (!name) {
      ToolBar3->addSeparator();
      continue;
    }
    // at() throws on an unknown name, so each name in ToolBarOrder needs a button from DirectRows
    // or DialogButtons.
    ToolBar3->addAction(buttons.at(name));
  }
  BtnAdoucir = buttons.at("BtnAdoucir");
  BtnFlou = buttons.at("BtnFlou");
  BtnDurcir = buttons.at("BtnDurcir");
  BtnReinforce = buttons.at("BtnReinforce");
  BtnAntipoussiere = buttons.at("BtnAntipoussiere");
  BtnGris = buttons.at("BtnGris");
  BtnSepia = buttons.at("BtnSepia");
  BtnPhotoAncienne = buttons.at("BtnPhotoAncienne");
  // Last, so that the gradient and distortion buttons stand after the filter buttons just added.
  AddKernelGradientDistortButtons();
}

// Both halves go together: the callback and the sender it would be called with.
void TMainForm::ClearRepeatLast() {
  LastFilter.Callback = nullptr;
  LastFilter.Target = nullptr;
}

// Looks for an action first, then for a sub-menu, whose caption sits on its menuAction. A
// CaptionItem can therefore name either kind. An unknown name gives an empty caption.
std::string TMainForm::MenuItemCaption(const std::string& Name) const {
  const QString name = QString::fromStdString(Name);
  if (const QAction* a = findChild<QAction*>(name)) return MenuCaptionText(a);
  if (const QMenu* m = findChild<QMenu*>(name)) return MenuCaptionText(m->menuAction());
  return {};
}

// Opens the dialog of a DialogRows entry for its menu item or its tool button. The steps run from
// the cheapest refusal to the real work: image and permission, preparation, undo item, then the
// form.
void TMainForm::FilterDialogClick(QObject* Sender) {
  if (!Sender) return;
  QString name = Sender->objectName();
  for (const TDialogButton& d : DialogButtons)
    if (name == QLatin1String(d.Button)) name = QLatin1String(d.Item);
  for (const TDialogRow& row : DialogRows()) {
    if (name != QLatin1String(row.Item)) continue;
    if (!HasActiveImage() || (row.Asks && !CanRunCommand(Sender))) return;
    // Taken from the item even when the button was clicked, because name has been changed to the
    // item's by now. The history reads the same either way.
    const std::string caption = MenuCaptionText(findChild<QAction*>(name));
    try {
      if (row.Prepare && !row.Prepare(*this)) return;
      // The undo item must exist before the dialog opens, as the dialog works inside that
      // operation. If it cannot be pushed, no dialog is shown.
      if (!PushUndo(row.Kind, caption)) return;
      row.Open()->show();
    } catch (const std::exception& e) {
      // The form may fail to be created or shown after the undo item was pushed. The operation is
      // cancelled before the message appears, so the user does not read it over a half-started
      // step.
      CancelOperation(true);
      Ui().MessageBox(e.what(), MsgError, MsgBtnOk);
    }
    return;
  }
}

// ---- The custom kernel, gradient, texture and distortion dialogs ----------

namespace {

// A dialog of its own shape: the undo item it pushes at opening (kind 0:
// none, the dialog pushes its own when it applies), the item whose caption
// names the step, and whether CanRunCommand is asked.
struct TOwnDialogRow {
  const char* Item;
  const char* Button;  // its tool-bar button, or nullptr
  bool Asks;
  uint8_t Kind;
  const char* CaptionItem;  // nullptr: the row's own item
  // Returns the base class TMainDialogForm, because these dialogs are not handled as TFilterNForm;
  // the third argument of Once in the table gives this return type.
  TMainDialogForm* (*Open)();
};

// Three rows have kind 0: trapezium, sphere and spiral. For them OwnFilterDialogClick pushes no
// undo item and has none to cancel on failure.
const std::vector<TOwnDialogRow>& OwnDialogRows() {
  static const std::vector<TOwnDialogRow> rows = {
      {"MenuFiltrePerso", nullptr, false, 7, nullptr, Once<TPersoForm, &PersoForm, TMainDialogForm>},
      {"MenuFiltreDegrade", "BtnDegrade", true, 10, nullptr, Once<TGradientForm, &GradientForm, TMainDialogForm>},
      {"MenuTextureAutre", nullptr, false, 7, "MenuTexture", Once<TTextureForm, &TextureForm, TMainDialogForm>},
      // The tube's item is hidden whenever the Filter menu opens: only its
      // handler runs it.
      {"MenuQuessel", nullptr, true, 9, nullptr, Once<TTubeForm, &TubeForm, TMainDialogForm>},
      {"MenuFiltreTapeze", nullptr, false, 0, nullptr, Once<TTrapezForm, &TrapezForm, TMainDialogForm>},
      {"MenuFiltreSphere", nullptr, false, 0, nullptr, Once<TLensForm, &LensForm, TMainDialogForm>},
      {"MenuFiltreSpirale", nullptr, false, 0, nullptr, Once<TTwirlForm, &TwirlForm, TMainDialogForm>},
      {"MenuGorvane", "BtnGorvane", true, 9, nullptr, Once<TGVForm, &GVForm, TMainDialogForm>},
  };
  return rows;
}

const TOwnDialogRow* OwnRowOf(const QObject* Sender) {
  if (!Sender) return nullptr;
  const QString name = Sender->objectName();
  for (const TOwnDialogRow& row : OwnDialogRows())
    if (name == QLatin1String(row.Item) || (row.Button && name == QLatin1String(row.Button))) return &row;
  return nullptr;
}

}  // namespace

// Wires the items and makes the buttons, but puts none on the bar: AddKernelGradientDistortButtons
// does that once the filter buttons are in place.
void TMainForm::BuildKernelGradientDistortCommands() {
  for (const TOwnDialogRow& row : OwnDialogRows()) {
    QAction* item = findChild<QAction*>(QString::fromLatin1(row.Item));
    if (!item) continue;
    item->setProperty(CommandPendingProperty, false);
    MarkParentsReady(item);
    connect(item, &QAction::triggered, this, [this, item] { OwnFilterDialogClick(item); });
    if (!row.Button) continue;
    QString hint = item->text();
    hint.remove(QLatin1Char('&'));
    if (hint.endsWith(QLatin1String("..."))) hint.chop(3);
    // The form is the parent, which lets findChild find the button again by its object name.
    auto* b = new QAction(hint, this);
    b->setObjectName(QString::fromLatin1(row.Button));
    b->setToolTip(hint);
    b->setStatusTip(hint);
    connect(b, &QAction::triggered, this, [this, b] { OwnFilterDialogClick(b); });
    // The gradient button is kept in a member. The other one, BtnGorvane, is looked up by name
    // when the bar is filled.
    if (std::strcmp(row.Button, "BtnDegrade") == 0) BtnDegrade = b;
  }
}

void TMainForm::AddKernelGradientDistortButtons() {
  // Beside the colour filters' buttons.
  if (BtnDegrade) ToolBar3->addAction(BtnDegrade);
  if (QAction* b = findChild<QAction*>(QStringLiteral("BtnGorvane"))) ToolBar3->addAction(b);
}

// The counterpart of FilterDialogClick for dialogs that differ in their undo handling: the row
// decides whether a step is pushed here or left to the dialog.
void TMainForm::OwnFilterDialogClick(QObject* Sender) {
  const TOwnDialogRow* row = OwnRowOf(Sender);
  if (!row || !HasActiveImage() || (row->Asks && !CanRunCommand(Sender))) return;
  try {
    if (row->Kind != 0) {
      // The caption follows the row and not the sender, so a button and its item give the same
      // history text. MenuTextureAutre borrows the caption of MenuTexture; the other rows use
      // their own item.
      const QString captionItem = QString::fromLatin1(row->CaptionItem ? row->CaptionItem : row->Item);
      if (!PushUndo(row->Kind, MenuItemCaption(captionItem.toStdString()))) return;
    } else {
      RepaintDocumentsIfTranslucent();
    }
    row->Open()->show();
  } catch (const std::exception& e) {
    // Cancels only where this method pushes a step. With kind 0 it has opened no operation, so
    // there is none of its own to take back.
    if (row->Kind != 0) CancelOperation(true);
    Ui().MessageBox(e.what(), MsgError, MsgBtnOk);
  }
}

// These handlers pass the menu item as sender, so a call from code takes the same path as a click,
// with the same checks. If the item does not exist, the null sender finds no row and nothing
// happens.
void TMainForm::MenuTextureAutreClick() {
  OwnFilterDialogClick(findChild<QAction*>(QStringLiteral("MenuTextureAutre")));
}
void TMainForm::MenuGorvaneClick() { OwnFilterDialogClick(findChild<QAction*>(QStringLiteral("MenuGorvane"))); }
// The row has Asks set, so CanRunCommand is still consulted here, with the hidden item as its
// sender.
void TMainForm::MenuQuesselClick() { OwnFilterDialogClick(findChild<QAction*>(QStringLiteral("MenuQuessel"))); }
void TMainForm::MenuFiltrePersoClick() { OwnFilterDialogClick(findChild<QAction*>(QStringLiteral("MenuFiltrePerso"))); }
void TMainForm::MenuFiltreDegradeClick() {
  OwnFilterDialogClick(findChild<QAction*>(QStringLiteral("MenuFiltreDegrade")));
}
// A row of kind 0, like the sphere and the spiral below: opening the dialog adds nothing to the
// history by itself.
void TMainForm::MenuFiltreTapezeClick() {
  OwnFilterDialogClick(findChild<QAction*>(QStringLiteral("MenuFiltreTapeze")));
}
void TMainForm::MenuFiltreSphereClick() {
  OwnFilterDialogClick(findChild<QAction*>(QStringLiteral("MenuFiltreSphere")));
}
void TMainForm::MenuFiltreSpiraleClick() {
  OwnFilterDialogClick(findChild<QAction*>(QStringLiteral("MenuFiltreSpirale")));
}
