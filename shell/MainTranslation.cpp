// The translation tables of the main window, its popups and the image
// browser, the hint builders of the tool bars, the palette and the browser,
// and the texts derived from translated ones.
#include "shell/MainTranslation.h"

#include <QAction>
#include <QMenu>
#include <QToolButton>
#include <QWidget>

#include <algorithm>
#include <cctype>

#include "controls/FoncUtils.h"
#include "controls/MyMenu.h"
#include "document/tools/Outils.h"
#include "platform/core/TextFormat.h"
#include "platform/core/Texts.h"
#include "platform/ui/ControlUtils.h"
#include "shell/Explore.h"
#include "shell/MainForm.h"

namespace {

// ---- The tables ---------------------------------------------------------------
// (object name, key or composite, form). A key may serve several items, and a
// few items take a neighbour's key on purpose: the mirror items are named by
// the axis the picture turns about, the right-angled triangles come in the
// menu's order, the filter's ellipse is the selection shape's word.

// TranslateFileMenu
const TTranslationRow kFileMenu[] = {
    {"MenuFichier", &GetTrMnuFile, TCaptionForm::Copy},
    {"MenuFichierNouveau", &GetTrMnuNew, TCaptionForm::Dialog},
    {"MenuFichierOuvrir", &GetTrMnuOpen, TCaptionForm::Dialog},
    {"MenuFichierRetablir", &GetTrMnuRevert, TCaptionForm::Copy},
    {"MenuFichierRecents", &GetTrMnuRecentFiles, TCaptionForm::Copy},
    {"MenuFichierEnregistrer", &GetTrMnuSave, TCaptionForm::Copy},
    {"MenuFichierEnregistrerSous", &GetTrMnuSaveAs, TCaptionForm::Dialog},
    {"MenuFichierEnregistrerDans", &GetTrMnuSaveIn, TCaptionForm::Copy},
    {"MenuEnregistrerDansImage", &GetTrMnuExpCurrentDir, TCaptionForm::Dialog},
    {"MenuEnregistrerDansMasques", &GetTrMnuExpMaskDir, TCaptionForm::Dialog},
    {"MenuEnregistrerDansMotifs", &GetTrMnuExpPatternDir, TCaptionForm::Dialog},
    {"MenuEnregistrerDansTextures", &GetTrMnuExpTxtDir, TCaptionForm::Dialog},
    {"MenuEnregistrerDansPNG", &GetTrMnuFolderPNG, TCaptionForm::Dialog},
    {"MenuFichierFermer", &GetTrMnuClose, TCaptionForm::Copy},
    {"MenuFichierFermerTout", &GetTrMnuCloseAll, TCaptionForm::Copy},
    {"MenuFichierImprimer", &GetTrMnuPrint, TCaptionForm::Dialog},
    {"MenuTwain", &GetTrMnuTwain, TCaptionForm::Copy},
    {"MenuTwainSource", &GetTrMnuTwainSrc, TCaptionForm::Dialog},
    {"MenuTwainNumeriser", &GetTrMnuTwainAcquire, TCaptionForm::Dialog},
    {"MenuTwainLot", &GetTrMnuTwainBatch, TCaptionForm::Dialog},
    {"MenuFichierInfos", &GetTrMnuImageProperties, TCaptionForm::Copy},
    {"MenuPluginImport", &GetTrMnuImport, TCaptionForm::Copy},
    {"MenuPluginExport", &GetTrMnuExport, TCaptionForm::Copy},
    {"MenuFichierQuiter", &GetTrMnuExit, TCaptionForm::Copy},
};
// TranslateEditMenu
const TTranslationRow kEditMenu[] = {
    {"MenuEditionRepeter", &GetTrMnuRepeat, TCaptionForm::Copy},
    {"MenuEdition", &GetTrMnuEdit, TCaptionForm::Copy},
    {"MenuAttenuer", &GetTrMnuFade, TCaptionForm::Copy},
    {"MenuEditionUndo", &GetTrMnuUndo, TCaptionForm::Copy},
    {"MenuEditionRedo", &GetTrMnuRedo, TCaptionForm::Copy},
    {"MenuEditionCouper", &GetTrMnuCut, TCaptionForm::Copy},
    {"MenuEditionCopier", &GetTrMnuCopy, TCaptionForm::Copy},
    {"MenuEditionCopierFusion", &GetTrMnuCopyMerged, TCaptionForm::Copy},
    {"MenuEditionCollerSel", &GetTrMnuPaste, TCaptionForm::Copy},
    {"MenuEditionEffacer", &GetTrMnuClear, TCaptionForm::Copy},
    {"MenuEditionCollerImg", &GetTrMnuPasteImage, TCaptionForm::Copy},
    {"MenuEditionCollageSpecial", &GetTrMnuPastSpecial, TCaptionForm::Copy},
    {"MenuEditionAssembler", &GetTrMnuAssemblePaste, TCaptionForm::Dialog},
    {"MenuEditionCollerIn", &GetTrMnuPasteInto, TCaptionForm::Copy},
    {"MenuEditionCollerIn1", &GetTrMnuWallpaperCenter, TCaptionForm::Copy},
    {"MenuEditionCollerIn2", &GetTrLblAdjustSize, TCaptionForm::Copy},
    {"MenuEditionCollageMasque", &GetTrMnuPasteMask, TCaptionForm::Copy},
    {"MenuEditionCollageMasque2", &GetTrLblMask, TCaptionForm::Copy},
    {"MenuEditionCollageAlpha", &GetTrMnuPasteAsAlpha, TCaptionForm::Copy},
    {"MenuEditionContourRempl", &GetTrMnuStrokeFill, TCaptionForm::Dialog},
    {"MenuEditionDetourage", &GetTrMnuClipping, TCaptionForm::Dialog},
    {"MenuEditionMotif", &GetTrMnuDefinePattern, TCaptionForm::Copy},
    {"MenuEditionRemplirMotif", &GetTrMnuFillPattern, TCaptionForm::Copy},
    {"MenuEditionPurger", &GetTrMnuPurge, TCaptionForm::Copy},
    {"MenuPurgerHistorique", &GetTrMnuPurgeHistory, TCaptionForm::Copy},
    {"MenuPurgerClipboard", &GetTrMnuPurgeClipboard, TCaptionForm::Copy},
    {"MenuPurgerMotif", &GetTrMnuPurgePattern, TCaptionForm::Copy},
    {"MenuEditionHistoriques", &GetTrLblHistory, TCaptionForm::Dialog},
};
// TranslateLayerMenu
const TTranslationRow kLayerMenu[] = {
    {"MenuCalque", &GetTrMnuLayer, TCaptionForm::Copy},
    {"MenuCalqueNouveau", &GetTrMnuNew, TCaptionForm::Copy},
    {"MenuCalqueVierge", &GetTrMnuBlankLayer, TCaptionForm::Dialog},
    {"MenuCalqueCouleur", &GetTrLblColor, TCaptionForm::Dialog},
    {"MenuCalqueReglage", &GetTrMnuAdjust, TCaptionForm::Dialog},
    {"MenuCalqueOuvrir", &GetTrMnuOpenAsLayer, TCaptionForm::Dialog},
    {"MenuTexte", &GetTrMnuText, TCaptionForm::Dialog},
    {"MenuCalqueDupliquer", &GetTrMnuDuplicate, TCaptionForm::Copy},
    {"MenuCalqueSupprimer", &GetTrBtnDel, TCaptionForm::Copy},
    {"MenuCalqueTransform", &GetTrMnuTransform, TCaptionForm::Copy},
    {"MenuCalqueSymHoriz", &GetTrMnuSymVert, TCaptionForm::Copy},
    {"MenuCalqueSymVert", &GetTrMnuSymHorz, TCaptionForm::Copy},
    {"MenuCalque90h", &GetTrMnuRotate90cw, TCaptionForm::Copy},
    {"MenuCalque90a", &GetTrMnuRotate90ccw, TCaptionForm::Copy},
    {"MenuCalque180", &GetTrMnuRotate180, TCaptionForm::Copy},
    {"MenuCalqueTransformEchelle", &GetTrMnuRedimLayer, TCaptionForm::Copy},
    {"MenuCalqueTransformDistort", &GetTrMnuDistort, TCaptionForm::Copy},
    {"MenuCalqueTransformParams", &GetTrMnuTransformFree, TCaptionForm::Dialog},
    {"MenuCalqueTransp", &GetTrLblModeTransparent, TCaptionForm::Copy},
    {"MenuCalqueEffetBord", &GetTrMnuBorderEffect, TCaptionForm::Copy},
    {"MenuCalqueBordLisser", &GetTrMnuAntialias, TCaptionForm::Copy},
    {"MenuCalqueBordFlou", &GetTrMnuBlur, TCaptionForm::Copy},
    {"MenuCalqueBordProgressif", &GetTrMnuProgressiveContour, TCaptionForm::Dialog},
    {"MenuCalqueBordDispersion", &GetTrMnuDiffuse, TCaptionForm::Dialog},
    {"MenuCalqueBordDechire", &GetTrMnuTorn, TCaptionForm::Copy},
    {"MenuCalqueDegrade", &GetTrMnuGradientTransp, TCaptionForm::Copy},
    {"MenuCalqueDegrade1", &GetTrLblDirection, TCaptionForm::Dialog},
    {"MenuCalqueDegradeRadial1", &GetTrMnuGradientRadial1, TCaptionForm::Copy},
    {"MenuCalqueDegradeRadial2", &GetTrMnuGradientRadial2, TCaptionForm::Copy},
    {"MenuCalqueCouleurTrans", &GetTrMnuTransparentColor, TCaptionForm::Dialog},
    {"MenuCalqueEditAlpha", &GetTrMnuEditAlpha, TCaptionForm::Copy},
    {"MenuCalqueDelTrans", &GetTrMnuLayerDelTransp, TCaptionForm::Copy},
    {"MenuCalqueOpacite", &GetTrLblOpacity, TCaptionForm::Dialog},
    {"MenuCalqueRenommer", &GetTrMnuRenameLayer, TCaptionForm::Dialog},
    {"MenuCalqueOptions", &GetTrMnuOptions, TCaptionForm::Dialog},
    {"MenuCalqueTxtToCalque", &GetTrMnuTextToLayer, TCaptionForm::Copy},
    {"MenuCalqueFusionOmbre", &GetTrMnuMergeShadow, TCaptionForm::Copy},
    {"MenuCalqueFusionPrev", &GetTrMnuMergePrevious, TCaptionForm::Copy},
    {"MenuCalqueFusionAll", &GetTrMnuMergeAll, TCaptionForm::Copy},
    {"MenuCalqueFusionAllVisible", &GetTrMnuMergeAllVisible, TCaptionForm::Copy},
    {"MenuCalqueCentre", &GetTrMnuLayerCenter, TCaptionForm::Copy},
    {"MenuCalqueCentre1", &GetTrMnuSelCenterImg, TCaptionForm::Copy},
    {"MenuCalqueCentre2", &GetTrMnuSelCenterHorz, TCaptionForm::Copy},
    {"MenuCalqueCentre3", &GetTrMnuSelCenterVert, TCaptionForm::Copy},
    {"MenuCalqueParams", &GetTrMnuSelParams, TCaptionForm::Dialog},
    {"MenuCalqueExporter", &GetTrMnuLayerExport, TCaptionForm::Dialog},
    {"MenuCalqueCropTrans", &GetTrMnuCropTransp, TCaptionForm::Copy},
    {"MenuCalqueRecadrer", &GetTrMnuCropLayer, TCaptionForm::Copy},
    {"MenuCalqueFond", &GetTrMnuInsertBkg, TCaptionForm::Copy},
    {"MenuCalqueFond1", &GetTrMnuBlankLayer, TCaptionForm::Dialog},
    {"MenuCalqueFond2", &GetTrMnuAutoTransparency, TCaptionForm::Copy},
    {"MenuCalqueMasquerTout", &GetTrMnuLayerHideAll, TCaptionForm::Copy},
    {"MenuCalqueAfficherTout", &GetTrMnuLayerShowAll, TCaptionForm::Copy},
    {"MenuCalqueOrdre", &GetTrMnuOrder, TCaptionForm::Copy},
    {"MenuCalqueOrdre1", &GetTrMnuBringToFront, TCaptionForm::Copy},
    {"MenuCalqueOrdre2", &GetTrMnuUp, TCaptionForm::Copy},
    {"MenuCalqueOrdre3", &GetTrMnuDown, TCaptionForm::Copy},
    {"MenuCalqueOrdre4", &GetTrMnuSendToBack, TCaptionForm::Copy},
};
// TranslateSelectionMenu
const TTranslationRow kSelectionMenu[] = {
    {"MenuSelection", &GetTrMnuSelection, TCaptionForm::Copy},
    {"MenuSelSelection", &GetTrMnuSelShow, TCaptionForm::Copy},
    {"MenuSelTout", &GetTrMnuSelAll, TCaptionForm::Copy},
    {"MenuSelCalque", &GetTrMnuSelLayer, TCaptionForm::Copy},
    {"MenuSelParams", &GetTrMnuSelParams, TCaptionForm::Dialog},
    {"MenuSelAdapter", &GetTrMnuSelRatio, TCaptionForm::Copy},
    {"MenuSelAdapter0", &GetTrMnuSelRatio1, TCaptionForm::Copy},
    {"MenuSelAdapter1", &GetTrMnuSelRatio2, TCaptionForm::Copy},
    {"MenuSelAdapter2", &GetTrMnuSelRatio3, TCaptionForm::Copy},
    {"MenuSelAdapter3", &GetTrMnuSelRatio4, TCaptionForm::Copy},
    {"MenuSelAdapter4", &GetTrMnuSelRatio5, TCaptionForm::Copy},
    {"MenuSelCentre", &GetTrMnuSelCenter, TCaptionForm::Copy},
    {"MenuSelCentre1", &GetTrMnuSelCenterImg, TCaptionForm::Copy},
    {"MenuSelCentre2", &GetTrMnuSelCenterHorz, TCaptionForm::Copy},
    {"MenuSelCentre3", &GetTrMnuSelCenterVert, TCaptionForm::Copy},
    {"MenuSelContracter", &GetTrMnuSelContract, TCaptionForm::Dialog},
    {"MenuSelDilater", &GetTrMnuSelExpand, TCaptionForm::Dialog},
    {"MenuSelFrange", &GetTrMnuSelGrow, TCaptionForm::Dialog},
    {"MenuSelTransform", &GetTrMnuTransform, TCaptionForm::Copy},
    {"MenuTransformSymHoriz", &GetTrMnuSymVert, TCaptionForm::Copy},
    {"MenuTransformSymVerti", &GetTrMnuSymHorz, TCaptionForm::Copy},
    {"MenuTransform90h", &GetTrMnuRotate90cw, TCaptionForm::Copy},
    {"MenuTransform90a", &GetTrMnuRotate90ccw, TCaptionForm::Copy},
    {"MenuTransform180", &GetTrMnuRotate180, TCaptionForm::Copy},
    {"MenuSelForme", &GetTrMnuSelShape, TCaptionForm::Copy},
    {"MenuSelRect", &GetTrMnuSelRect, TCaptionForm::Copy},
    {"MenuSelEllipse", &GetTrMnuSelEllipse, TCaptionForm::Copy},
    {"MenuSelRoundRect", &GetTrMnuSelRoundRect, TCaptionForm::Copy},
    {"MenuSelLosange", &GetTrMnuSelRhombus, TCaptionForm::Copy},
    {"MenuSelTriangle1", &GetTrMnuSelTriangle1, TCaptionForm::Copy},
    {"MenuSelTriangle2", &GetTrMnuSelTriangle3, TCaptionForm::Copy},
    {"MenuSelTriangle3", &GetTrMnuSelTriangle2, TCaptionForm::Copy},
    {"MenuSelTriangle4", &GetTrMnuSelTriangle4, TCaptionForm::Copy},
    {"MenuSelPolygone", &GetTrMnuSelPolygon, TCaptionForm::Copy},
    {"MenuSelInverser", &GetTrMnuSelInvert, TCaptionForm::Copy},
    {"MenuSelReperes", &GetTrMnuSelBounds, TCaptionForm::Copy},
    {"MenuSelCopier", &GetTrMnuSelCopy, TCaptionForm::Copy},
    {"MenuSelColler", &GetTrMnuSelPaste, TCaptionForm::Copy},
    {"MenuSelEnregistrer", &GetTrMnuSelSave, TCaptionForm::Dialog},
    {"MenuSelCharger", &GetTrMnuSelLoad, TCaptionForm::Dialog},
    {"MenuSelLissage", &GetTrLblAntialiasing, TCaptionForm::Copy},
    {"MenuSelAucunLissage", &GetTrLblNone, TCaptionForm::Copy},
    {"MenuSelLisser", &GetTrLblAntialias, TCaptionForm::Copy},
    {"MenuSelContourProgressif", &GetTrMnuProgressiveContour, TCaptionForm::Copy},
    {"MenuSelAnimer", &GetTrMnuAnimateSel, TCaptionForm::Copy},
    {"MenuSelRoundRectDivisor", &GetTrMnuSelRoundRect, TCaptionForm::Copy},
    {"MenuSelRoundRectDivisor1", &GetTrLblLow, TCaptionForm::Copy},
    {"MenuSelRoundRectDivisor2", &GetTrLblMedium, TCaptionForm::Copy},
    {"MenuSelRoundRectDivisor3", &GetTrLblHigh, TCaptionForm::Copy},
};
// TranslateImageMenu
const TTranslationRow kImageMenu[] = {
    {"MenuImage", &GetTrMnuImage, TCaptionForm::Copy},
    {"MenuDupliquer", &GetTrMnuDuplicate, TCaptionForm::Copy},
    {"MenuImageMode", &GetTrMnuMode, TCaptionForm::Copy},
    {"MenuModeRGB", &GetTrMnuModeRVB, TCaptionForm::Copy},
    {"MenuModeIndex", &GetTrMnuModeIndexed, TCaptionForm::Dialog},
    {"MenuModeRGBA", &GetTrMnuModeRGBA, TCaptionForm::Copy},
    {"MenuImageTransform", &GetTrMnuTransform, TCaptionForm::Copy},
    {"MenuImageSymHoriz", &GetTrMnuSymVert, TCaptionForm::Copy},
    {"MenuImageSymHoriz1", &GetTrLblLayerBkg, TCaptionForm::Copy},
    {"MenuImageSymHoriz2", &GetTrLblAllLayers, TCaptionForm::Copy},
    {"MenuImageSymVerti", &GetTrMnuSymHorz, TCaptionForm::Copy},
    {"MenuImageSymVerti1", &GetTrLblLayerBkg, TCaptionForm::Copy},
    {"MenuImageSymVerti2", &GetTrLblAllLayers, TCaptionForm::Copy},
    {"MenuImageRot90", &GetTrMnuRotate90cw, TCaptionForm::Copy},
    {"MenuImageRot90_1", &GetTrLblLayerBkg, TCaptionForm::Copy},
    {"MenuImageRot90_2", &GetTrLblAllLayers, TCaptionForm::Copy},
    {"MenuImageRot270", &GetTrMnuRotate90ccw, TCaptionForm::Copy},
    {"MenuImageRot270_1", &GetTrLblLayerBkg, TCaptionForm::Copy},
    {"MenuImageRot270_2", &GetTrLblAllLayers, TCaptionForm::Copy},
    {"MenuImageRot180", &GetTrMnuRotate180, TCaptionForm::Copy},
    {"MenuImageRot180_1", &GetTrLblLayerBkg, TCaptionForm::Copy},
    {"MenuImageRot180_2", &GetTrLblAllLayers, TCaptionForm::Copy},
    {"MenuImageRotLibre", &GetTrMnuRotateFree, TCaptionForm::Dialog},
    {"MenuImageIncliner", &GetTrMnuSkew, TCaptionForm::Dialog},
    {"MenuImageDecaler", &GetTrMnuOffset, TCaptionForm::Dialog},
    {"MenuImageRedim", &GetTrMnuImageSize, TCaptionForm::Dialog},
    {"MenuImageZone", &GetTrMnuCanvasSize, TCaptionForm::Dialog},
    {"MenuImageAdapter", &GetTrMnuFitImage, TCaptionForm::Dialog},
    {"MenuImageRecadrer", &GetTrMnuCrop, TCaptionForm::Copy},
    {"MenuImageRecadrerAuto", &GetTrMnuAutoCrop, TCaptionForm::Copy},
    {"MenuImageEncadrerExt", &GetTrMnuOutsideFrame, TCaptionForm::Dialog},
    {"MenuImageOmbrageExt", &GetTrMnuOutsideShadow, TCaptionForm::Dialog},
    {"MenuImageCouleurTrans", &GetTrMnuTransparentColor, TCaptionForm::Dialog},
    {"MenuImageTransAuto", &GetTrMnuAutoTransparency, TCaptionForm::Copy},
    {"MenuImageTransAutoExt", &GetTrMnuOutsideSelTransp, TCaptionForm::Copy},
    {"MenuImageTransAutoIn", &GetTrMnuInsideSelTransp, TCaptionForm::Copy},
    {"MenuImageMaskTransp", &GetTrMnuTransparentMask, TCaptionForm::Dialog},
    {"MenuTexte", &GetTrMnuText, TCaptionForm::Dialog},
    {"MenuPluginImage", &GetTrMnuImagePlugin, TCaptionForm::Copy},
    {"MenuImagePerspective", &GetTrMnuPerspectiveCorrection, TCaptionForm::Dialog},
    {"MenuImageHorizon", &GetTrMnuHorizonCorrection, TCaptionForm::Dialog},
};
// TranslateAdjustMenu
const TTranslationRow kAdjustMenu[] = {
    {"MenuReglage", &GetTrMnuAdjust, TCaptionForm::Copy},
    {"MenuReglageLC", &GetTrMnuBC, TCaptionForm::Dialog},
    {"MenuReglageTS", &GetTrMnuHS, TCaptionForm::Dialog},
    {"MenuReglageRVB", &GetTrMnuRGB, TCaptionForm::Dialog},
    {"MenuReglageGamma", &GetTrMnuGamma, TCaptionForm::Dialog},
    {"MenuReglageTonsSombres", &GetTrMnuMoreShadows, TCaptionForm::Copy},
    {"MenuReglageTonsClairs", &GetTrMnuMoreHighlights, TCaptionForm::Copy},
    {"MenuReglageNiveaux", &GetTrMnuLevels, TCaptionForm::Dialog},
    {"MenuReglageInversionRVB", &GetTrMnuSwapChannel, TCaptionForm::Dialog},
    {"MenuReglageRemplacer", &GetTrMnuReplaceColor, TCaptionForm::Dialog},
    {"MenuReglageRemplacer2", &GetTrMnuReplaceColorRange, TCaptionForm::Dialog},
    {"MenuReglageBichromie", &GetTrMnuDuotone, TCaptionForm::Dialog},
    {"MenuReglageTramage", &GetTrMnuDithering, TCaptionForm::Copy},
    {"MenuReglageNegatif", &GetTrMnuNegative, TCaptionForm::Copy},
    {"MenuReglagePosteriser", &GetTrMnuPosterize, TCaptionForm::Dialog},
    {"MenuReglageVariante", &GetTrMnuVariation, TCaptionForm::Dialog},
    {"MenuReglageNivAuto", &GetTrMnuAutoLevels, TCaptionForm::Copy},
    {"MenuReglageCtrAuto", &GetTrMnuAutoCtr, TCaptionForm::Copy},
    {"MenuReglageHistog", &GetTrLblHistogramm, TCaptionForm::Dialog},
};
// TranslateFilterMenu
const TTranslationRow kFilterMenu[] = {
    {"MenuFiltre", &GetTrMnuFilter, TCaptionForm::Copy},
    {"MenuAttenuation", &GetTrMnuSoften, TCaptionForm::Copy},
    {"MenuFiltreAdoucir", &GetTrMnuSoften, TCaptionForm::Copy},
    {"MenuFiltreFlou", &GetTrMnuBlur, TCaptionForm::Copy},
    {"MenuFiltreFlouPlus", &GetTrMnuBlurMore, TCaptionForm::Dialog},
    {"MenuFiltreLisser", &GetTrMnuAntialias, TCaptionForm::Copy},
    {"MenuBruit", &GetTrMnuNoise, TCaptionForm::Copy},
    {"MenuFiltreBruit", &GetTrMnuAddNoise, TCaptionForm::Dialog},
    {"MenuFiltreAntipoussiere", &GetTrMnuDustReduction, TCaptionForm::Dialog},
    {"MenuFiltreFlouInt", &GetTrMnuEdgePreservBlur, TCaptionForm::Copy},
    {"MenuRenforcement", &GetTrMnuSharpen, TCaptionForm::Copy},
    {"MenuFiltreContoursNet", &GetTrMnuSharpenEdges, TCaptionForm::Copy},
    {"MenuFiltreDurcir", &GetTrMnuSharpen, TCaptionForm::Copy},
    {"MenuFiltreDurcirPlus", &GetTrMnuSharpenMore, TCaptionForm::Dialog},
    {"MenuFiltreRenforcement", &GetTrMnuReinforce, TCaptionForm::Dialog},
    {"MenuRelief", &GetTrMnuRelief, TCaptionForm::Copy},
    {"MenuFiltreRelief3", &GetTrMnuSoftenedRelief, TCaptionForm::Copy},
    {"MenuFiltreRelief", &GetTrMnuRelief, TCaptionForm::Copy},
    {"MenuFiltreRelief2", &GetTrMnuReliefMore, TCaptionForm::Copy},
    {"MenuFiltreVieillir", &GetTrMnuAged, TCaptionForm::Copy},
    {"MenuFiltreVieillir1", &GetTrMnuAncientBW, TCaptionForm::Copy},
    {"MenuFiltreVieillir2", &GetTrMnuSepia, TCaptionForm::Copy},
    {"MenuFiltreVieillir3", &GetTrMnuOldPhoto, TCaptionForm::Copy},
    {"MenuAplatir", &GetTrMnuFlatten, TCaptionForm::Copy},
    {"MenuFiltreEstampage", &GetTrMnuEmboss, TCaptionForm::Dialog},
    {"MenuFiltrePapier", &GetTrMnuNotePaper, TCaptionForm::Copy},
    {"MenuFiltrePhotocopie", &GetTrMnuPhotocopoy, TCaptionForm::Copy},
    {"MenuFiltrePlatre", &GetTrMnuPlaster, TCaptionForm::Copy},
    {"MenuTrace", &GetTrMnuEdges, TCaptionForm::Copy},
    {"MenuFiltreContoursCouleurs", &GetTrMnuColoredEdges, TCaptionForm::Copy},
    {"MenuFiltreContours", &GetTrMnuMonoEdges, TCaptionForm::Copy},
    {"MenuFiltreCraie", &GetTrMnuWhiteChalk, TCaptionForm::Copy},
    {"MenuTexture", &GetTrMnuTexture, TCaptionForm::Copy},
    {"MenuTextureCraquelure", &GetTrMnuTxtFissured, TCaptionForm::Copy},
    {"MenuTextureMaillageFin", &GetTrMnuTxtFineMesh, TCaptionForm::Copy},
    {"MenuTextureMailleLarge", &GetTrMnuTxtLargeMesh, TCaptionForm::Copy},
    {"MenuTexturePapier", &GetTrMnuTxtGrainedPaper, TCaptionForm::Copy},
    {"MenuTextureToile", &GetTrMnuTxtOldCanvas, TCaptionForm::Copy},
    {"MenuTextureGres", &GetTrMnuTxtSandstone, TCaptionForm::Copy},
    {"MenuTextureGrille", &GetTrMnuTxtGrid, TCaptionForm::Copy},
    {"MenuTextureZigzag", &GetTrMnuTxtZigzag, TCaptionForm::Copy},
    {"MenuTexture12", &GetTrMnuTxt1Pixel2, TCaptionForm::Copy},
    {"MenuTextureZebre", &GetTrMnuTxtZebraSkin, TCaptionForm::Copy},
    {"MenuTextureAutre", &GetTrMnuOther, TCaptionForm::Dialog},
    {"MenuEncadrement", &GetTrMnuFrame, TCaptionForm::Copy},
    {"MenuEncadrementEncadrer", &GetTrMnuSimpleFrame, TCaptionForm::Dialog},
    {"MenuEncadrementDiapositive", &GetTrMnuSlideFrame, TCaptionForm::Dialog},
    {"MenuEncadrementBouton3D", &GetTrMnuButton3D, TCaptionForm::Dialog},
    {"MenuEncadrementRelief", &GetTrMnuFrame3D, TCaptionForm::Dialog},
    {"MenuOptique", &GetTrMnuVisualEffect, TCaptionForm::Copy},
    {"MenuFiltreBrume", &GetTrMnuFog, TCaptionForm::Copy},
    {"MenuFiltreBrume2", &GetTrMnuFogWhite, TCaptionForm::Copy},
    {"MenuFiltreBrume1", &GetTrMnuFogBlack, TCaptionForm::Copy},
    {"MenuFiltreFlouArt", &GetTrMnuArtisticBlur, TCaptionForm::Copy},
    {"MenuFiltreFlouGauss", &GetTrMnuGaussianBlur, TCaptionForm::Dialog},
    {"MenuFiltreMouvement", &GetTrMnuMotionBlur, TCaptionForm::Dialog},
    {"MenuFiltreFlouRadial", &GetTrMnuRadialBlur, TCaptionForm::Dialog},
    {"MenuFiltreFlouCirculaire", &GetTrMnuCircularBlur, TCaptionForm::Dialog},
    {"MenuFiltreFragmenter", &GetTrMnuFragment, TCaptionForm::Copy},
    {"MenuDessin", &GetTrMnuArtistic, TCaptionForm::Copy},
    {"MenuFiltreArographe", &GetTrMnuSpray, TCaptionForm::Dialog},
    {"MenuFiltreAquarelle", &GetTrMnuWatercolor, TCaptionForm::Dialog},
    {"MenuFiltreBD", &GetTrMnuComics, TCaptionForm::Dialog},
    {"MenuFiltreContoursEncres", &GetTrMnuInkOutlines, TCaptionForm::Copy},
    {"MenuFiltreSpatule", &GetTrMnuPaletteKnife, TCaptionForm::Dialog},
    {"MenuFiltreCrayons", &GetTrMnuColoredPencil, TCaptionForm::Dialog},
    {"MenuFiltreCrayonNoir", &GetTrMnuBlackPencil, TCaptionForm::Dialog},
    {"MenuFiltreCristalliser", &GetTrMnyCrystallize, TCaptionForm::Dialog},
    {"MenuFiltreEncre", &GetTrMnuIndianInk, TCaptionForm::Dialog},
    {"MenuFiltreEtaler", &GetTrMnuSmudgeStick, TCaptionForm::Dialog},
    {"MenuFiltreFusain", &GetTrMnuCharcoal, TCaptionForm::Dialog, " / ", &GetTrMnuBlood},
    {"MenuFiltrePastel", &GetTrMnuPastels, TCaptionForm::Dialog},
    {"MenuFiltreHuile", &GetTrMnuOilBase, TCaptionForm::Dialog},
    {"MenuFiltrePointillisme", &GetTrMnuPointillize, TCaptionForm::Dialog},
    {"MenuCouleur", &GetTrMnuColor, TCaptionForm::Copy},
    {"MenuFiltreSaturer", &GetTrMnuRevive, TCaptionForm::Copy},
    {"MenuFiltreDesaturer", &GetTrMnuTarnish, TCaptionForm::Copy},
    {"MenuFiltreGris", &GetTrMnuGrayscale, TCaptionForm::Copy},
    {"MenuFiltreTeinteSepia", &GetTrMnuSepia, TCaptionForm::Copy},
    {"MenuColoriser", &GetTrMnuColorize, TCaptionForm::Copy},
    {"MenuFiltreTeinteBleu", &GetTrMnuBlue, TCaptionForm::Copy},
    {"MenuFiltreTeinteVert", &GetTrMnuGreen, TCaptionForm::Copy},
    {"MenuFiltreTeinteRouge", &GetTrMnuClRed, TCaptionForm::Copy},
    {"MenuFiltreTeinteViolet", &GetTrMnuClPurple, TCaptionForm::Copy},
    {"MenuFiltreTeinteJaune", &GetTrMnuYellow, TCaptionForm::Copy},
    {"MenuFiltreFiltre", &GetTrMnuColoredLayer, TCaptionForm::Dialog},
    {"MenuFiltreDegrade", &GetTrMnuGradient, TCaptionForm::Dialog},
    {"MenuFiltreNuit", &GetTrMnuNightEffect, TCaptionForm::Copy},
    {"MenuFiltreSoleil", &GetTrMnuSunsetEffect, TCaptionForm::Copy},
    {"MenuDeformation", &GetTrMnuDeform, TCaptionForm::Copy},
    {"MenuFiltreOnde", &GetTrMnuRipple, TCaptionForm::Dialog},
    {"MenuFiltreReflet", &GetTrMnuReflect, TCaptionForm::Copy},
    {"MenuFiltreSphere", &GetTrMnuSpherize, TCaptionForm::Dialog},
    {"MenuFiltreSpirale", &GetTrMnuTwirl, TCaptionForm::Dialog},
    {"MenuFiltreTapeze", &GetTrMnuTapezoid, TCaptionForm::Dialog},
    {"MenuFiltreVerre", &GetTrMnuGlass, TCaptionForm::Copy},
    {"MenuFiltreEllipse", &GetTrMnuSelEllipse, TCaptionForm::Copy},
    {"MenuEsthetique", &GetTrMnuStylize, TCaptionForm::Copy},
    {"MenuFiltreCarreaux", &GetTrMnuTiles, TCaptionForm::Dialog},
    {"MenuFiltreMosaique", &GetTrMnuMosaic, TCaptionForm::Dialog},
    {"MenuFiltreCroix", &GetTrMnuCrossPoint, TCaptionForm::Dialog},
    {"MenuFiltrePuzzle", &GetTrMnuPuzzle, TCaptionForm::Dialog},
    {"MenuFiltreDiffusion", &GetTrMnuDiffuse, TCaptionForm::Copy},
    {"MenuFiltreLignes", &GetTrMnuScanlines, TCaptionForm::Copy},
    {"MenuLignes1", &GetTrMnuScanlines1, TCaptionForm::Copy},
    {"MenuLignes2", &GetTrMnuScanlines2, TCaptionForm::Copy},
    {"MenuFiltreProgressif", &GetTrMnuProgressiveContour, TCaptionForm::Dialog},
    {"MenuFiltreOmbre", &GetTrMnuDropShadow, TCaptionForm::Dialog},
    {"MenuFiltreCtr3D", &GetTrLblContour, TCaptionForm::Dialog, " 3D", nullptr},
    {"MenuAutre", &GetTrMnuOther, TCaptionForm::Copy},
    {"MenuFiltrePerso", &GetTrMnuCustom, TCaptionForm::Dialog},
    {"MenuFiltreMinimum", &GetTrMnuMinimum, TCaptionForm::Dialog},
    {"MenuFiltreMaximum", &GetTrMnuMaximum, TCaptionForm::Dialog},
    {"MenuFiltreQuadrillage", &GetTrMnuGridGenerator, TCaptionForm::Dialog},
    {"MenuFiltreMasqueRadial", &GetTrMnuRadialMask, TCaptionForm::Dialog},
    {"MenuPluginFiltre", &GetTrMnuImagePlugin, TCaptionForm::Copy},
    {"Menu8bfFiltre", &GetTrMnuFilter, TCaptionForm::Copy, " 8BF", nullptr},
};
// TranslateToolsMenu
const TTranslationRow kToolsMenu[] = {
    {"MenuOutils", &GetTrMnuTools, TCaptionForm::Copy},
    {"MenuExplore", &GetTrMnuExplorer, TCaptionForm::Copy},
    {"MenuAutomatisation", &GetTrMnuBatch, TCaptionForm::Dialog},
    {"MenuPapierPeint", &GetTrMnuWallpaper, TCaptionForm::Copy},
    {"MenuPapierPeintCentrer", &GetTrMnuWallpaperCenter, TCaptionForm::Copy},
    {"MenuPapierPeintMosaique", &GetTrMnuWallpaperTile, TCaptionForm::Copy},
    {"MenuPapierPeintAjuster", &GetTrMnuWallpaperFit, TCaptionForm::Copy},
    {"MenuExportIcone", &GetTrMnuExportIcon, TCaptionForm::Dialog},
    {"MenuGestionImage", &GetTrMnuImageManager, TCaptionForm::Copy},
    {"MenuRenommerImage", &GetTrMnuRename, TCaptionForm::Dialog},
    {"MenuDeplacerImage", &GetTrMnuMoveTo, TCaptionForm::Dialog},
    {"MenuCopierImage", &GetTrMnuCopyTo, TCaptionForm::Dialog},
    {"MenuSupprimerImage", &GetTrMnuDelete, TCaptionForm::Copy},
    {"MenuNaviguer", &GetTrMnuNavigate, TCaptionForm::Copy},
    {"MenuNaviguerPremier", &GetTrMnuFirstImage, TCaptionForm::Copy},
    {"MenuNaviguerPrecedent", &GetTrMnuPreviousImage, TCaptionForm::Copy},
    {"MenuNaviguerSuivant", &GetTrMnuNextImage, TCaptionForm::Copy},
    {"MenuNaviguerDernier", &GetTrMnuLastImage, TCaptionForm::Copy},
    {"MenuShell", &GetTrMnuShellOpen, TCaptionForm::Copy},
    {"MenuParams", &GetTrMnuPreferences, TCaptionForm::Dialog},
    {"MenuGifAnim", &GetTrMnuAnimatedGif, TCaptionForm::Dialog},
    {"MenuPluginOutil", &GetTrMnuToolsPlugin, TCaptionForm::Copy},
    {"MenuExtensionShell", &GetTrMnuShellExt, TCaptionForm::Copy},
    {"MenuOutilsPath", &GetTrMnuPath, TCaptionForm::Copy},
    {"MenuOutilsPathNew", &GetTrMnuNew, TCaptionForm::Copy},
    {"MenuOutilsPathConvertSel", &GetTrMnuSelToPath, TCaptionForm::Copy},
    {"MenuOutilsPathOpen", &GetTrMnuOpen, TCaptionForm::Dialog},
};
// TranslateViewMenu
const TTranslationRow kViewMenu[] = {
    {"MenuAffichage", &GetTrMnuView, TCaptionForm::Copy},
    {"MenuAffichageBarreFiltres", &GetTrMnuFiltersBar, TCaptionForm::Copy},
    {"MenuAffichageBarrePlugins", &GetTrPlgBar, TCaptionForm::Copy},
    {"MenuAffichageOutils", &GetTrMnuToolsPalette, TCaptionForm::Copy},
    {"MenuAffichageMaximiser", &GetTrMnuMaximizeWindow, TCaptionForm::Copy},
    {"MenuCadreOmbre", &GetTrMnuBoundsShadow, TCaptionForm::Copy},
    {"MenuAfficherGrille", &GetTrMnuGrid, TCaptionForm::Copy},
    {"MenuAfficherMagnGrille", &GetTrMnuSnapGrid, TCaptionForm::Copy},
    {"MenuZoomAvant", &GetTrMnuZoomIn, TCaptionForm::Copy},
    {"MenuZoomArriere", &GetTrMnuZoomOut, TCaptionForm::Copy},
    {"MenuZoom100", &GetTrMnuOriginalSize, TCaptionForm::Copy},
    {"MenuZoomAuto", &GetTrMnuAutoZoom, TCaptionForm::Copy},
    {"MenuZoomPe", &GetTrMnuFullScreen, TCaptionForm::Copy, " / ", &GetTrLblDiaporama},
    {"MenuAffichageMiniature", &GetTrLblLayerThumb0, TCaptionForm::Copy},
    {"MenuAffichageMiniature1", &GetTrLblLayerThumb1, TCaptionForm::Copy},
    {"MenuAffichageMiniature2", &GetTrLblLayerThumb2, TCaptionForm::Copy},
    {"MenuAffichageMiniature3", &GetTrLblLayerThumb3, TCaptionForm::Copy},
    {"MenuAffichageMiniature4", &GetTrMnuText, TCaptionForm::Copy},
    {"MenuAfficherLisser", &GetTrLblAntialias, TCaptionForm::Copy},
};
// TranslateWindowMenu
const TTranslationRow kWindowMenu[] = {
    {"MenuFenetre", &GetTrMnuWindow, TCaptionForm::Copy},
    {"MenuFenetreCascade", &GetTrMnuArrangeAll, TCaptionForm::Copy},
    {"MenuFenetreMosaiqueH", &GetTrMnuTileHorz, TCaptionForm::Copy},
    {"MenuFenetreMosaiqueV", &GetTrMnuTileVert, TCaptionForm::Copy},
    {"MenuFenetreReduire", &GetTrMnuIconizeAll, TCaptionForm::Copy},
    {"MenuFenetreRestaure", &GetTrMnuRestoreAll, TCaptionForm::Copy},
};
// TranslateHelpMenu
const TTranslationRow kHelpMenu[] = {
    {"MenuAide", &GetTrMnuHelp, TCaptionForm::Copy},
    {"MenuAideInfos", &GetTrMnuInformations, TCaptionForm::Copy},
    {"MenuAideWeb", &GetTrMnuWeb, TCaptionForm::Copy},
    {"MenuPluginAPropos", &GetTrMnuAboutPlugins, TCaptionForm::Copy},
    {"MenuAproposBrindlewick", &GetTrMnuAboutBrindlewick, TCaptionForm::Copy},
    {"MenuAideForum", &GetTrMnuForum, TCaptionForm::Copy},
};
// TranslatePopupMenus
const TTranslationRow kPopupMenus[] = {
    {"PopFormNouveau", &GetTrMnuNew, TCaptionForm::Dialog},
    {"PopFormOuvrir", &GetTrMnuOpen, TCaptionForm::Dialog},
    {"PopFormColler", &GetTrMnuPasteImage, TCaptionForm::Copy},
    {"PopFormFermer", &GetTrMnuCloseAll, TCaptionForm::Copy},
    {"PopFormReorganiser", &GetTrMnuArrangeAll, TCaptionForm::Copy},
    {"PopFormTwain", &GetTrMnuTwainAcquire, TCaptionForm::Dialog},
    {"PopImgEnregistrer", &GetTrMnuSave, TCaptionForm::Copy},
    {"PopImgEnregistrerSous", &GetTrMnuSaveAs, TCaptionForm::Dialog},
    {"PopImgFermer", &GetTrMnuClose, TCaptionForm::Copy},
    {"PopImgCopier", &GetTrMnuCopy, TCaptionForm::Copy},
    {"PopImgCopierFusion", &GetTrMnuCopyMerged, TCaptionForm::Copy},
    {"PopImgColler", &GetTrMnuPaste, TCaptionForm::Copy},
    {"PopImgSelAll", &GetTrMnuSelAll, TCaptionForm::Copy},
    {"PopImgForme", &GetTrMnuSelShape2, TCaptionForm::Copy},
    {"PopImgRedim", &GetTrMnuImageSize, TCaptionForm::Dialog},
    {"PopImgZone", &GetTrMnuCanvasSize, TCaptionForm::Dialog},
    {"PopImgAdapter", &GetTrMnuFitImage, TCaptionForm::Dialog},
    {"PopSelInvert", &GetTrMnuSelInvert2, TCaptionForm::Copy},
    {"PopSelRecadrer", &GetTrMnuCrop, TCaptionForm::Copy},
    {"PopSelCR", &GetTrMnuStrokeFill, TCaptionForm::Dialog},
    {"PopSelCouper", &GetTrMnuCut, TCaptionForm::Copy},
    {"PopSelCopier", &GetTrMnuCopy, TCaptionForm::Copy},
    {"PopSelCopierFusion", &GetTrMnuCopyMerged, TCaptionForm::Copy},
    {"PopSelCollerIn", &GetTrMnuPasteInto, TCaptionForm::Copy},
    {"PopSelCollerIn1", &GetTrMnuWallpaperCenter, TCaptionForm::Copy},
    {"PopSelCollerIn2", &GetTrLblAdjustSize, TCaptionForm::Copy},
    {"PopSelEffacer", &GetTrMnuClear, TCaptionForm::Copy},
    {"PopSelForme", &GetTrMnuSelShape, TCaptionForm::Copy},
    {"PopSelTransform", &GetTrMnuTransform, TCaptionForm::Copy},
    {"PopSelParams", &GetTrMnuSelParams, TCaptionForm::Dialog},
    {"PopSelMasquer", &GetTrMnuSelHide, TCaptionForm::Copy},
    {"PopSelLissage", &GetTrLblAntialiasing, TCaptionForm::Copy},
    {"PopSelAucunLissage", &GetTrLblNone, TCaptionForm::Copy},
    {"PopSelLisser", &GetTrLblAntialias, TCaptionForm::Copy},
    {"PopSelContourProgressif", &GetTrMnuProgressiveContour, TCaptionForm::Copy},
    {"PopSelDupliquer", &GetTrMnuDuplicate, TCaptionForm::Copy},
    {"PopSelRatio", &GetTrLblAspectRation, TCaptionForm::Copy},
    {"PopDistorsionValider", &GetTrMnuValidate, TCaptionForm::Copy},
    {"PopDistorsionAnnuler", &GetTrBtnCancel, TCaptionForm::Copy},
    {"PopDistorsionRatio", &GetTrLblAspectRation, TCaptionForm::Copy},
    {"PopCalqueVisible", &GetTrLblVisible, TCaptionForm::Copy},
    {"PopCalqueVerrou", &GetTrLblLocked, TCaptionForm::Copy},
    {"PopCalqueRenommer", &GetTrMnuRenameLayer, TCaptionForm::Dialog},
    {"PopCalqueOptions", &GetTrMnuOptions, TCaptionForm::Dialog},
    {"PopCalqueDupliquer", &GetTrMnuDuplicate, TCaptionForm::Copy},
    {"PopCalqueSupprimer", &GetTrBtnDel, TCaptionForm::Copy},
    {"PopCalqueParams", &GetTrMnuSelParams, TCaptionForm::Dialog},
    {"PopCalqueRedim", &GetTrMnuRedimLayer, TCaptionForm::Copy},
    {"PopCalqueDistort", &GetTrMnuDistort, TCaptionForm::Copy},
    {"PopCalqueTransformParams", &GetTrMnuTransformFree, TCaptionForm::Dialog},
    {"PopCalqueFusionOmbre", &GetTrMnuMergeShadow, TCaptionForm::Copy},
    {"PopCalqueFusionPrev", &GetTrMnuMergePrevious, TCaptionForm::Copy},
    {"PopCalqueTxtToCalque", &GetTrMnuTextToLayer, TCaptionForm::Copy},
    {"PopCalqueEditAlpha", &GetTrMnuEditAlpha, TCaptionForm::Copy},
    {"PopEditionCollageAlpha", &GetTrMnuPasteAsAlpha, TCaptionForm::Copy},
    {"PopCalqueOrdre", &GetTrMnuOrder, TCaptionForm::Copy},
    {"PopZoomAuto", &GetTrLblStepAuto, TCaptionForm::Copy},
    {"PopPathAjouter", &GetTrMnuPathAdd, TCaptionForm::Copy},
    {"PopPathSupprimer", &GetTrBtnDel, TCaptionForm::Copy},
    {"PopPathModif", &GetTrMnuEdit, TCaptionForm::Copy},
    {"PopPathReset", &GetTrBtnReset, TCaptionForm::Copy},
    {"PopPathDeplacer", &GetTrMnuPathMove, TCaptionForm::Copy},
    {"PopPathClosed", &GetTrMnuPathClosed, TCaptionForm::Copy},
    {"PopPathBezier", &GetTrMnuPathBezier, TCaptionForm::Copy},
    {"PopPathSymetric", &GetTrMnuPathSymetric, TCaptionForm::Copy},
    {"PopPathResetAll", &GetTrMnuPathResetAll, TCaptionForm::Copy},
    {"PopPathAntialias", &GetTrMnuPathAntialiasAll, TCaptionForm::Copy},
    {"PopPathContourRemplir", &GetTrMnuStrokeFill, TCaptionForm::Dialog},
    {"PopPathToSel", &GetTrMnuPathToSel, TCaptionForm::Copy},
    {"PopPathClear", &GetTrMnuNew, TCaptionForm::Copy},
    {"PopPathOpen", &GetTrMnuOpen, TCaptionForm::Dialog},
    {"PopPathSave", &GetTrMnuSaveAs, TCaptionForm::Dialog},
    {"PopPathFermer", &GetTrMnuPathClose, TCaptionForm::Copy},
    {"PopPathTransform", &GetTrMnuTransform, TCaptionForm::Copy},
    {"PopPathFlipV", &GetTrMnuSymVert, TCaptionForm::Copy},
    {"PopPathFlipH", &GetTrMnuSymHorz, TCaptionForm::Copy},
    {"PopPathRotate90", &GetTrMnuRotate90cw, TCaptionForm::Copy},
    {"PopPathRotate90a", &GetTrMnuRotate90ccw, TCaptionForm::Copy},
    {"PopPathRotate180", &GetTrMnuRotate180, TCaptionForm::Copy},
    {"PopPathTransformFree", &GetTrMnuTransformFree, TCaptionForm::Dialog},
    {"PopPathGrid", &GetTrMnuGrid, TCaptionForm::Copy},
    {"PopPathGridMagnet", &GetTrMnuSnapGrid, TCaptionForm::Copy},
};
// TranslateExplorerMenus
const TTranslationRow kExplorerMenus[] = {
    {"MenuExplorer", &GetTrMnuExplore, TCaptionForm::Copy},
    {"MenuExploreDir", &GetTrMnuExpDir, TCaptionForm::Dialog},
    {"MenuExploreImage", &GetTrMnuExpCurrentDir, TCaptionForm::Copy},
    {"MenuExploreOuvrir", &GetTrMnuExpOpeningDir, TCaptionForm::Copy},
    {"MenuExploreSave", &GetTrMnuExpSavingDir, TCaptionForm::Copy},
    {"MenuExploreSel", &GetTrMnuExpSelDir, TCaptionForm::Copy},
    {"MenuExploreMasque", &GetTrMnuExpMaskDir, TCaptionForm::Copy},
    {"MenuExploreMotif", &GetTrMnuExpPatternDir, TCaptionForm::Copy},
    {"MenuExploreTexture", &GetTrMnuExpTxtDir, TCaptionForm::Copy},
    {"MenuImage", &GetTrMnuImage, TCaptionForm::Copy},
    {"MenuRename", &GetTrMnuRename, TCaptionForm::Dialog},
    {"MenuMove", &GetTrMnuMoveTo, TCaptionForm::Dialog},
    {"MenuCopy", &GetTrMnuCopyTo, TCaptionForm::Dialog},
    {"MenuDelete", &GetTrMnuDelete, TCaptionForm::Copy},
    {"MenuAction", &GetTrMnuAction, TCaptionForm::Copy},
    {"MenuActionShell", &GetTrMnuShellOpen, TCaptionForm::Copy},
    {"MenuActionZR", &GetTrMnuBrindlewickOpen, TCaptionForm::Copy},
    {"MenuActionMotif", &GetTrMnuDefinePattern, TCaptionForm::Copy},
    {"MenuActionMasque", &GetTrMnuLoadGorvane, TCaptionForm::Dialog},
    {"MenuActionCalque", &GetTrMnuOpenAsLayer, TCaptionForm::Copy},
    {"MenuActionSel", &GetTrMnuLoadSelShape, TCaptionForm::Copy},
    {"MenuActionTexture", &GetTrMnuUseTexture, TCaptionForm::Dialog},
    {"MenuActualiser", &GetTrMnuRefresh, TCaptionForm::Copy},
    {"MenuProprietes", &GetTrMnuImageProperties, TCaptionForm::Copy},
    {"MenuTrier", &GetTrMnuSort, TCaptionForm::Copy},
    {"MenuRecurssif", &GetTrMnuSubFolders, TCaptionForm::Copy},
    {"MenuFiltre", &GetTrMnuCustomFilter, TCaptionForm::Dialog},
    {"MenuVider", &GetTrMnuClearThumbs, TCaptionForm::Copy},
    {"MenuMultiline", &GetTrMnuMultiline, TCaptionForm::Copy},
};

// Rows has to be the array itself, because std::size takes the row count from its type; a plain
// pointer would not compile. The count therefore follows the table, and a row added to or removed
// from one of the arrays above needs no change here. The table refers to the rows without copying
// them, which works because the arrays live as long as the program.
#define TABLE(Routine, Rows) TTranslationTable{Routine, Rows, std::size(Rows)}

// Hints of the main tool bars: each button's hint is the plain caption of
// its item.
constexpr std::pair<const char*, const char*> kToolbarHints[] = {
    {"BtnNew", "MenuFichierNouveau"},
    {"BtnOuvrir", "MenuFichierOuvrir"},
    {"BtnEnregistrer", "MenuFichierEnregistrer"},
    {"BtnImprimer", "MenuFichierImprimer"},
    {"BtnTwain", "MenuTwainNumeriser"},
    {"BtnSelection", "MenuSelSelection"},
    {"BtnRVB", "MenuModeRGB"},
    {"BtnIndex", "MenuModeIndex"},
    {"BtnTransparent", "MenuImageCouleurTrans"},
    {"BtnRedim", "MenuImageRedim"},
    {"BtnZone", "MenuImageZone"},
    {"BtnText", "MenuTexte"},
    {"BtnExplore", "MenuExplore"},
    {"BtnAuto", "MenuAutomatisation"},
    {"BtnParams", "MenuParams"},
    {"BtnZoomPlus", "MenuZoomAvant"},
    {"BtnZoomMoins", "MenuZoomArriere"},
    {"BtnZoom100", "MenuZoom100"},
    {"BtnZoomAuto", "MenuZoomAuto"},
    {"BtnZoomPe", "MenuZoomPe"},
    {"BtnCopier", "MenuEditionCopier"},
    {"BtnCollerSel", "MenuEditionCollerSel"},
    {"BtnCollerImg", "MenuEditionCollerImg"},
    {"BtnAutoNiv", "MenuReglageNivAuto"},
    {"BtnAutoCtr", "MenuReglageCtrAuto"},
    {"BtnRGB", "MenuReglageRVB"},
    {"BtnAntipoussiere", "MenuFiltreAntipoussiere"},
    {"BtnAdoucir", "MenuFiltreAdoucir"},
    {"BtnFlou", "MenuFiltreFlou"},
    {"BtnDurcir", "MenuFiltreDurcir"},
    {"BtnReinforce", "MenuFiltreRenforcement"},
    {"BtnHistog", "MenuReglageHistog"},
    {"BtnGris", "MenuFiltreGris"},
    {"BtnSepia", "MenuFiltreTeinteSepia"},
    {"BtnPhotoAncienne", "MenuFiltreVieillir3"},
    {"BtnVariante", "MenuReglageVariante"},
    {"BtnDegrade", "MenuFiltreDegrade"},
    {"BtnGorvane", "MenuGorvane"},
    {"BtnSymVert", "MenuImageSymVerti"},
    {"BtnSymHorz", "MenuImageSymHoriz"},
    {"BtnRotation90a", "MenuImageRot270"},
    {"BtnRotation90h", "MenuImageRot90"},
};

// The quick-adjust buttons, whose hints the Adjust menu's builder makes.
constexpr const char* kQuickAdjustButtons[] = {"BtnLumMoins", "BtnLumPlus", "BtnCtrMoins", "BtnCtrPlus",
                                               "BtnColMoins", "BtnColPlus", "BtnGamMoins", "BtnGamPlus"};

// The buttons whose hint then shows their item's shortcut.
constexpr std::pair<const char*, const char*> kToolbarShortcuts[] = {
    {"BtnNew", "MenuFichierNouveau"},         {"BtnOuvrir", "MenuFichierOuvrir"},
    {"BtnEnregistrer", "MenuFichierEnregistrer"}, {"BtnImprimer", "MenuFichierImprimer"},
    {"BtnRedim", "MenuImageRedim"},           {"BtnZone", "MenuImageZone"},
    {"BtnText", "MenuTexte"},                 {"BtnExplore", "MenuExplore"},
    {"BtnZoomPe", "MenuZoomPe"},              {"BtnCopier", "MenuEditionCopier"},
    {"BtnCollerSel", "MenuEditionCollerSel"}, {"BtnCollerImg", "MenuEditionCollerImg"},
    {"BtnSelection", "MenuSelSelection"},
};
// And those whose key is a fixed text.
constexpr std::pair<const char*, const char*> kToolbarKeys[] = {
    {"BtnZoomPlus", "+"}, {"BtnZoomMoins", "-"}, {"BtnZoomAuto", "*"}, {"BtnZoom100", "="}};

// The palette's tools and their hints.
const std::pair<const char*, const std::string*> kPaletteToolHints[] = {
    {"BtnSel", &GetTrHntSelTool},
    {"BtnPipette", &GetTrHntPipetteTool},
    {"BtnScroll", &GetTrHntScrollTool},
    {"BtnLigne", &GetTrHntLineTool},
    {"BtnRemplir", &GetTrHntFillTool},
    {"BtnAero", &GetTrHntSprayTool},
    {"BtnPinceau1", &GetTrHntPaintbrushTool},
    {"BtnPinceau2", &GetTrHntPaintbrush2Tool},
    {"BtnGoutte", &GetTrHntBlurTool},
    {"BtnTampon", &GetTrHntCloneStampTool},
    {"BtnMagic", &GetTrHntWandTool},
    {"BtnDoigt", &GetTrHntFingerTool},
    {"BtnLayer", &GetTrHntLayerTool},
    {"BtnGomme", &GetTrHntEraseTool},
    {"BtnRetouche", &GetTrHntRetouchTool},
    {"BtnDeform", &GetTrHntDeformTool},
    {"BtnArt", &GetTrHntArtTool},
    {"BtnNozzle", &GetTrHntNozzlesTool},
};
// The selection option buttons and the main-menu item each is named after
// (TB5: no item, the lasso's word).
constexpr std::pair<const char*, const char*> kPaletteSelectionHints[] = {
    {"TB0", "MenuSelRect"},          {"TB1", "MenuSelEllipse"},      {"TB2", "MenuSelRoundRect"},
    {"TB3", "MenuSelLosange"},       {"TB4", "MenuSelTriangle1"},    {"TB10", "MenuSelTriangle3"},
    {"TB5", nullptr},                {"TB6", "MenuSelPolygone"},     {"TB7", "MenuSelCharger"},
    {"TB8", "MenuSelAdapter0"},      {"TB9", "MenuSelAdapter2"},     {"TB11", "MenuSelAdapter3"},
    {"TBSymHorz", "MenuImageSymVerti"}, {"TBSymVert", "MenuImageSymHoriz"}, {"TBBrushOpen", "MenuFichierOuvrir"},
};
// The keys that choose the palette's tools and selection shapes.
constexpr std::pair<const char*, const char*> kPaletteKeys[] = {
    {"BtnSel", "A..J"}, {"BtnPipette", "K"}, {"BtnScroll", "U"}, {"BtnLigne", "M"},   {"BtnRemplir", "N"},
    {"BtnAero", "O"},   {"BtnPinceau1", "P"}, {"BtnPinceau2", "Q"}, {"BtnGoutte", "R"}, {"BtnTampon", "T"},
    {"BtnMagic", "L"},  {"BtnDoigt", "S"},   {"BtnLayer", "W"},  {"BtnGomme", "V"},   {"BtnRetouche", "X"},
    {"BtnDeform", "Y"}, {"BtnArt", "Z"},     {"BtnNozzle", "0"}, {"TB0", "A"},        {"TB1", "B"},
    {"TB2", "C"},       {"TB3", "D"},        {"TB4", "E"},       {"TB10", "F"},       {"TB5", "I"},
    {"TB6", "J"},
};
// The browser's folder buttons and their items.
constexpr std::pair<const char*, const char*> kExplorerButtons[] = {
    {"BtnDir", "MenuExploreDir"},       {"BtnImg", "MenuExploreImage"},  {"BtnOuvrir", "MenuExploreOuvrir"},
    {"BtnSauve", "MenuExploreSave"},    {"BtnSel", "MenuExploreSel"},    {"BtnMask", "MenuExploreMasque"},
    {"BtnMotif", "MenuExploreMotif"},
};

// fromStdString reads the bytes as UTF-8, so accented letters of a translated text survive the
// step into Qt. Texts for display go through here, while object names go through L1 below.
QString Q(const std::string& Text) { return QString::fromStdString(Text); }
// The length is passed along because a string_view need not end with a zero byte. Latin-1 maps
// each byte to one character, which is enough for the plain ASCII object names of the tables and
// makes a key that compares equal to the objectName stored by Add.
QString L1(std::string_view Name) { return QString::fromLatin1(Name.data(), qsizetype(Name.size())); }

// The plain caption of an item (the first "&", a trailing "..." and ":"
// removed, trimmed), empty when there is none.
std::string PlainCaption(const TObjectNames& Objects, std::string_view Name) {
  // Action() also answers for a sub-menu, through its menu action, so captions of menus such as
  // "MenuExplorer" can be read here as well as those of ordinary items. The text is read at the
  // time of the call: hints built from it are in the new language only if the menus were
  // translated before.
  const QAction* a = Objects.Action(Name);
  return a ? CaptionToPlainText(a->text().toStdString()) : std::string();
}

// Text with its first occurrence of What, compared without regard to case,
// replaced by With.
std::string ReplaceFirstNoCase(const std::string& Text, std::string_view What, std::string_view With) {
  // The search works byte by byte, so the stretch it finds has exactly the length of What. That is
  // what allows the replacement below to cut What.size() bytes, even though the letters found may
  // differ in case from those asked for.
  const auto it = std::search(Text.begin(), Text.end(), What.begin(), What.end(), [](char a, char b) {
    // tolower is defined for unsigned char values and EOF. The bytes of an accented UTF-8 letter
    // are negative where char is signed, and passing them on without the cast would be undefined
    // behaviour.
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
  // std::search gives the end of the range when nothing matches. A translation that doesn't
  // contain the word thus comes back as it was, which lets callers apply the replacement to a text
  // in another language without testing it first.
  if (it == Text.end()) return Text;
  std::string s = Text;
  // The iterator belongs to Text and not to the copy, so it is turned into an offset first. With
  // Text "Keep Exif data" and What "exif" the offset is 5, four bytes are cut, and the rest of the
  // text moves up behind With.
  s.replace(size_t(it - Text.begin()), What.size(), With);
  return s;
}

// The exact-case twin of ReplaceFirstNoCase, for text such as digits where case plays no part.
// Here too a text without What is returned unchanged, and later occurrences are left alone.
std::string ReplaceFirst(const std::string& Text, std::string_view What, std::string_view With) {
  const size_t at = Text.find(What);
  if (at == std::string::npos) return Text;
  std::string s = Text;
  s.replace(at, What.size(), With);
  return s;
}

// Strips blanks at both ends but leaves tabs and line breaks, since the space is the one character
// it looks for.
std::string Trimmed(const std::string& Text) {
  const size_t first = Text.find_first_not_of(' ');
  // An empty text and one made of blanks both end here. Past this line at least one other
  // character exists, so find_last_not_of cannot fail in the length below.
  if (first == std::string::npos) return std::string();
  // The length counts both ends, hence the + 1: for "  ab " the first kept index is 2 and the last
  // is 3, giving 3 - 2 + 1 = 2 characters, "ab".
  return Text.substr(first, Text.find_last_not_of(' ') - first + 1);
}

// The label before a format's first ":", trimmed; empty without a colon.
std::string LabelBeforeColon(const std::string& Format) {
  // The label is what stands in front of the value in a format. For "Hue : %d" the colon is at
  // index 4, the part before it is "Hue " with its blank, and Trimmed makes it "Hue". A format
  // that has no colon gives an empty label and not the whole format, so a placeholder cannot slip
  // into a label.
  const size_t colon = Format.find(':');
  return colon == std::string::npos ? std::string() : Trimmed(Format.substr(0, colon));
}

}  // namespace

// ---- Tables ---------------------------------------------------------------------

const std::vector<TTranslationTable>& MainMenuTables() {
  // The order of this list is a contract: ApplyMainTable picks a table by its position, and the
  // Translate...Menu functions below pass the numbers 0 to 10. A table inserted in the middle
  // shifts the ones behind it, and those functions would then fill the wrong menus. The list is
  // built at the first call and kept, and since its rows hold pointers to the translated strings
  // rather than copies, it needs no rebuilding when another language is loaded.
  static const std::vector<TTranslationTable> tables = {
      TABLE("TranslateFileMenu", kFileMenu),           TABLE("TranslateEditMenu", kEditMenu),
      TABLE("TranslateLayerMenu", kLayerMenu),         TABLE("TranslateSelectionMenu", kSelectionMenu),
      TABLE("TranslateImageMenu", kImageMenu),         TABLE("TranslateAdjustMenu", kAdjustMenu),
      TABLE("TranslateFilterMenu", kFilterMenu),       TABLE("TranslateToolsMenu", kToolsMenu),
      TABLE("TranslateViewMenu", kViewMenu),           TABLE("TranslateWindowMenu", kWindowMenu),
      TABLE("TranslateHelpMenu", kHelpMenu)};
  return tables;
}

// Kept apart from MainMenuTables because TranslatePopupMenus has a second step after its table,
// the refreshing of the copied items, which the main menus don't have.
const TTranslationTable& PopupMenuTable() {
  static const TTranslationTable table = TABLE("TranslatePopupMenus", kPopupMenus);
  return table;
}

// The browser has its own table because its names overlap with the main window's: "MenuImage" and
// "MenuFiltre" occur in both with different meanings. It must be applied to names collected from
// the browser, as TranslateExplorerMenus does, and not to those of the main window.
const TTranslationTable& ExplorerMenuTable() {
  static const TTranslationTable table = TABLE("TranslateExplorerMenus", kExplorerMenus);
  return table;
}

// Gives the names of the buttons whose hints SetMainToolbarHints sets, first those that take an
// item's caption, then the quick-adjust ones. Because the list is drawn from the same tables the
// hints are made from, a button added there appears here without further work.
const std::vector<const char*>& MainToolbarHintButtons() {
  // The lambda is called on the spot, so the list is filled once, at the first call, and the
  // reference handed out stays good for the life of the program.
  static const std::vector<const char*> names = [] {
    std::vector<const char*> v;
    // The pointers lead to string literals, which outlive the vector, so nothing is copied. Names
    // from this list have to be compared by their characters: two equal literals need not have the
    // same address.
    for (const auto& [button, item] : kToolbarHints) v.push_back(button);
    for (const char* b : kQuickAdjustButtons) v.push_back(b);
    return v;
  }();
  return names;
}

// The palette's counterpart of the list above: the drawing tools first, then the selection
// options. The buttons of kPaletteKeys add nothing new, since each of them is already in one of
// these two tables.
const std::vector<const char*>& ToolPaletteHintButtons() {
  static const std::vector<const char*> names = [] {
    std::vector<const char*> v;
    for (const auto& [button, key] : kPaletteToolHints) v.push_back(button);
    for (const auto& [button, item] : kPaletteSelectionHints) v.push_back(button);
    return v;
  }();
  return names;
}

// The browser's folder buttons, followed by the one button that has no row in kExplorerButtons.
const std::vector<const char*>& ExplorerHintButtons() {
  static const std::vector<const char*> names = [] {
    std::vector<const char*> v;
    for (const auto& [button, item] : kExplorerButtons) v.push_back(button);
    // "BtnMenu" is added by hand because its hint is a text of its own and not the caption of an
    // item; SetExplorerButtonHints treats it separately for the same reason. The two places have
    // to be kept in step.
    v.push_back("BtnMenu");
    return v;
  }();
  return names;
}

// Builds the caption of one row from its first key, an optional joining text and an optional
// second key. The keys are followed at each call, so the result is in the language loaded at that
// moment.
std::string TranslationRowText(const TTranslationRow& Row) {
  std::string text = *Row.Key;
  // Join and Key2 are tested one by one because a row may have the first without the second.
  // "MenuFiltreCtr3D" joins " 3D" with no second key, so a first text "Contour" gives "Contour
  // 3D"; "MenuZoomPe" joins " / " and then a second text, which gives two captions with a slash
  // between them.
  if (Row.Join) text += Row.Join;
  if (Row.Key2) text += *Row.Key2;
  // The form is applied last, to the joined text, so that a composite caption is shaped as one
  // caption and not at the seam between its parts.
  return Row.Form == TCaptionForm::Dialog ? FormatCaptionText(text, 1) : text;
}

// ---- The named objects ------------------------------------------------------------

TObjectNames::TObjectNames(QObject* Root) {
  // A null root leaves the table empty. Lookups then find nothing and return null, which the
  // functions below take as an item that is not there.
  if (!Root) return;
  // Room for the many named items of the main window is set aside before the walk, which spares
  // the table repeated growing while it is filled. It is a hint about size and not a limit.
  objects_.reserve(2048);
  // The root itself is not entered, just what lies below it. For the same reason the browser and
  // the palette can be roots of their own tables although Walk passes over them when it meets them
  // as children.
  Walk(Root);
}

// The first object met under a name keeps it: later ones with the same name don't replace it,
// apart from the menu case below. As Walk enters a parent before its children, the outer of two
// nested objects with one name is the one that is found.
void TObjectNames::Add(QObject* Object) {
  const QString name = Object->objectName();
  // Most of what Qt creates for itself has no name. Entering such objects would gather them under
  // one empty key that means nothing to a lookup.
  if (name.isEmpty()) return;
  auto* menu = qobject_cast<QMenu*>(Object);
  // The subscript creates an empty entry if the name is new. The reference stays valid to the end
  // of this function because nothing else is inserted meanwhile.
  TEntry& e = objects_[name];
  // A sub-menu and its menu action may share the name: the menu is kept.
  if (menu) {
    // Menu and Object are kept side by side, since a name can belong to a menu and to something
    // else at once. Lookups by Menu() or Action() go to the menu first, while Object() returns
    // whatever holds the Object field.
    if (!e.Menu) e.Menu = menu;
    // The menu takes the place of its own menu action if that was met first, so the outcome
    // doesn't depend on which of the two the walk reaches earlier. An unrelated object already
    // there is left in place, and the menu is then found through the Menu field.
    if (!e.Object || e.Object == menu->menuAction()) e.Object = menu;
  } else if (!e.Object) {
    e.Object = Object;
  }
}

// Goes through the tree depth first. A skipped child is skipped with everything below it, because
// the continue comes before the recursive call as well as before Add.
void TObjectNames::Walk(QObject* Parent) {
  for (QObject* child : Parent->children()) {
    // Other windows keep their own names; the popup menus are part of this one.
    if (auto* w = qobject_cast<QWidget*>(child)) {
      // A QMenu is a window in Qt's sense, as it pops up on its own, so without the exception the
      // test would drop the menus along with the dialogs, and their items with them.
      if (w->isWindow() && !qobject_cast<QMenu*>(w)) continue;
      // Needed where the browser or the palette sits inside the main window and so isn't a window
      // of its own. Their names clash with the main window's: "BtnOuvrir" is a button of the tool
      // bar and also one of the browser, and "BtnSel" exists in both the palette and the browser.
      // Mixed into one table, whichever came first would receive the other's text.
      if (qobject_cast<TExplorForm*>(w) || qobject_cast<TOutilsForm*>(w)) continue;
    }
    Add(child);
    // Objects that are not widgets are followed too, since actions and layouts can have named
    // children of their own. The depth of the recursion is that of the object tree.
    Walk(child);
  }
}

// The common lookup behind Action, Menu and Object. The pointer it gives leads into the table, so
// it must not be kept past a change to the table; the three callers use it at once and return the
// Qt object instead.
const TObjectNames::TEntry* TObjectNames::Find(std::string_view Name) const {
  // constFind looks without creating an entry, unlike the subscript used in Add. A name that
  // doesn't exist therefore stays unknown however often it is asked for.
  const auto it = objects_.constFind(L1(Name));
  return it == objects_.constEnd() ? nullptr : &it.value();
}

// Finds what carries the caption and the shortcut of a name: for a menu its menu action, otherwise
// the action itself. A name held by a plain widget gives null, just like an unknown one.
QAction* TObjectNames::Action(std::string_view Name) const {
  const TEntry* e = Find(Name);
  if (!e) return nullptr;
  if (e->Menu) return e->Menu->menuAction();
  // qobject_cast answers null for an object of another class and also for a null pointer, so
  // neither case needs a test here.
  return qobject_cast<QAction*>(e->Object);
}

// Null means either that the name is unknown or that it belongs to something other than a menu.
// TranslatePopupMenus relies on this when it asks for popups that may not be there.
QMenu* TObjectNames::Menu(std::string_view Name) const {
  const TEntry* e = Find(Name);
  return e ? e->Menu : nullptr;
}

// The raw object, whatever its class. The hint functions use it because a tool bar button may be
// an action or a widget, and ButtonHint and SetButtonHint sort that out.
QObject* TObjectNames::Object(std::string_view Name) const {
  const TEntry* e = Find(Name);
  return e ? e->Object : nullptr;
}

// Returns whether an item of that name exists, not whether its caption was changed: with an empty
// text the item is left as it is and the answer is still true. ApplyTranslationTable counts on
// this to tell a missing item from a missing translation. The text may contain the "&" of a
// keyboard access key, and it is passed on with it.
bool SetItemCaption(const TObjectNames& Objects, std::string_view Name, const std::string& Text) {
  // An item without a caption cannot be reached: an empty text leaves the
  // French one.
  if (CaptionToPlainText(Text).empty()) return Objects.Action(Name) != nullptr;
  // Menus are tried first because Action() finds them as well, by their menu action. This branch
  // keeps the menu's title and the text of the action that opens it the same.
  if (QMenu* m = Objects.Menu(Name)) {
    m->setTitle(Q(Text));
    m->menuAction()->setText(Q(Text));
    return true;
  }
  if (QAction* a = Objects.Action(Name)) {
    a->setText(Q(Text));
    return true;
  }
  // Reached when the name is unknown, or when it belongs to an object that is neither a menu nor
  // an action and so has no caption to set here.
  return false;
}

// Runs through the rows in order and gives back the names for which no item was found. A missing
// item doesn't stop the run, so one wrong name in a table leaves the rest translated. Names that
// occur twice in a table are set twice and the later row wins.
std::vector<std::string> ApplyTranslationTable(const TObjectNames& Objects, const TTranslationTable& Table) {
  std::vector<std::string> missing;
  for (size_t i = 0; i < Table.Count; ++i) {
    const TTranslationRow& row = Table.Rows[i];
    // A caption built of two texts is not built of one of them alone.
    const bool whole = !CaptionToPlainText(*row.Key).empty() && (!row.Key2 || !CaptionToPlainText(*row.Key2).empty());
    // An incomplete composite is handed on as an empty text, which SetItemCaption takes as "leave
    // the caption". The keys have to be tested before joining: with an empty first text,
    // "MenuFiltreCtr3D" would otherwise become " 3D", which is not empty and would replace a good
    // caption with a fragment. A lookup still takes place, so a missing item is reported in this
    // case too.
    if (!SetItemCaption(Objects, row.Name, whole ? TranslationRowText(row) : std::string()))
      missing.emplace_back(row.Name);
  }
  // The callers in this file ignore the list; a missing item has no further effect there.
  return missing;
}

// ---- Hints --------------------------------------------------------------------------

QString ButtonHint(const QObject* Button) {
  // Both casts are needed because a button can be a QAction placed in a bar or a real widget, and
  // the two classes share no tool tip function. An action that was given no tool tip answers with
  // one made from its text, so the result can be filled even where no hint was set.
  if (const auto* a = qobject_cast<const QAction*>(Button)) return a->toolTip();
  if (const auto* w = qobject_cast<const QWidget*>(Button)) return w->toolTip();
  // A null pointer or an object of another class ends here, because the casts fail on it without
  // harm.
  return QString();
}

// The writing side of ButtonHint, with the same two kinds of button. An object that is neither is
// left alone.
void SetButtonHint(QObject* Button, const QString& Hint) {
  if (auto* a = qobject_cast<QAction*>(Button))
    a->setToolTip(Hint);
  else if (auto* w = qobject_cast<QWidget*>(Button))
    SetPlainToolTip(w, Hint);
}

// Gives the bracketed key to put behind a hint, starting with a blank so that it can be appended
// as it is: "K" becomes " [K]".
QString ShortcutHintSuffix(const QAction* Item, const QString& Text) {
  // The item has priority: once one is given, Text is not looked at, even if the item has no
  // shortcut. A fixed text is therefore passed together with a null item, as the loops over
  // kToolbarKeys and kPaletteKeys do. The shortcut is read from the item at the time of the call,
  // so a later change of key needs the hints made again.
  const QString key = Item ? ShortCutToTextLocalized(Item->shortcut()) : Text;
  // Without a key the suffix is empty rather than " []", which is also how AddShortcutToHint
  // learns that there is nothing to add.
  return key.isEmpty() ? QString() : QStringLiteral(" [") + key + QLatin1Char(']');
}

// Appends to the hint the button has now, so the plain hint must be set first. A second call on
// the same hint adds the key a second time: "Print [Ctrl+P]" would become "Print [Ctrl+P]
// [Ctrl+P]". SetMainToolbarHints avoids this by writing the plain hint anew before it adds keys.
void AddShortcutToHint(QObject* Button, const QAction* Item, const QString& Text) {
  if (!Button) return;
  const QString suffix = ShortcutHintSuffix(Item, Text);
  // With no suffix the hint isn't touched at all. For an action this matters: writing back what
  // ButtonHint returned would turn a tool tip derived from its text into a fixed one.
  if (!suffix.isEmpty()) SetButtonHint(Button, ButtonHint(Button) + suffix);
}

// ---- Derived texts -------------------------------------------------------------------

void DeriveTranslatedTexts() {
  // Without a loaded library the derived texts keep the values they already have. They are made
  // from the translated ones, so this function has to run after a library is loaded and before the
  // texts are shown.
  if (!TranslationLoaded) return;
  // The label is cut out of the format for places that show the word without its number. A
  // translation whose format has no colon leaves the label empty.
  DerivedHueLabel = LabelBeforeColon(GetTrFmtHue);
  DerivedSaturationLabel = LabelBeforeColon(GetTrFmtSaturation);
  // The doubled sign is how a format writes one percent character. A format such as "Amount : %d"
  // becomes "Amount : %d%%" and shows 50 as "Amount : 50%".
  DerivedAmountPercentFormat = GetTrFmtAmount + "%%";
  // A caption glued to a placeholder: its own "%" must stay a character.
  DerivedNoiseFormat = EscapePercent(GetTrMnuNoise) + " : %d";
  // The caption of the 256-colour Windows palette is reused for the web palette, which has 216
  // colours (6 levels for each of red, green and blue). "Windows (256)" turns into "Web (256)" in
  // the inner call and then into "Web (216)". Each replacement stands alone, so a translation
  // lacking one of the two words still gets the other changed.
  DerivedWebPaletteLabel = ReplaceFirst(ReplaceFirstNoCase(GetTrLblWindows256, "Windows", "Web"), "256", "216");
  // The sixth line of the file properties, up to its first blank.
  DerivedDateLabel.clear();
  // start is the index where the current line begins. The lines of this text are parted by a
  // single '\r', so passing five of them leads to the sixth line.
  size_t start = 0;
  // The loop stops early when a line is missing: start then holds npos, and the label stays empty
  // as cleared above. Without that test the search would go on from npos. For "a\rb\rc\rd\re\rDate
  // : %s" the breaks are at 1, 3, 5, 7 and 9, and start ends at 10, on the "D".
  for (int line = 0; line < 5 && start != std::string::npos; ++line) {
    const size_t cr = GetTrFmtExploreProperties.find('\r', start);
    // One past the break, which is at most the length of the text. A text that ends with its fifth
    // break thus gives an empty sixth line, which substr accepts.
    start = cr == std::string::npos ? std::string::npos : cr + 1;
  }
  if (start != std::string::npos) {
    const size_t end = GetTrFmtExploreProperties.find('\r', start);
    // When the sixth line is also the last there is no break behind it. npos is then passed as the
    // length, which substr takes as "to the end"; subtracting start from it would hide that
    // meaning.
    const std::string sixth = GetTrFmtExploreProperties.substr(start, end == std::string::npos ? end : end - start);
    // "Date : %s" is cut at index 4 and gives "Date". A line without a blank is taken whole,
    // because find then returns npos. A label of two words keeps its first.
    DerivedDateLabel = sixth.substr(0, sixth.find(' '));
  }
  // This one replaces the translated text itself instead of filling a separate variable, so it
  // expects a freshly loaded text. Because case is ignored, a second run would find the "EXIF" it
  // had put there and give "EXIF/IPTC/IPTC".
  GetTrLblPreserveExif = ReplaceFirstNoCase(GetTrLblPreserveExif, "exif", "EXIF/IPTC");
}

// ---- The main window ------------------------------------------------------------------

namespace {
// Ties the position of a table in MainMenuTables to the function that applies it. The test for a
// loaded library sits here so that each of the eleven functions below can also be called by
// itself, and without a library the captions the window was built with remain. Index is not
// checked: it must be below the number of tables.
void ApplyMainTable(const TObjectNames& Objects, size_t Index) {
  if (TranslationLoaded) ApplyTranslationTable(Objects, MainMenuTables()[Index]);
}
}  // namespace

// From here on the number is the position in MainMenuTables, where this table comes first. When a
// table is moved there, its number has to move here too, because the compiler cannot notice a
// mismatch.
void TranslateFileMenu(const TObjectNames& Objects) { ApplyMainTable(Objects, 0); }
void TranslateEditMenu(const TObjectNames& Objects) { ApplyMainTable(Objects, 1); }
void TranslateLayerMenu(const TObjectNames& Objects) { ApplyMainTable(Objects, 2); }
void TranslateSelectionMenu(const TObjectNames& Objects) { ApplyMainTable(Objects, 3); }
void TranslateImageMenu(const TObjectNames& Objects) { ApplyMainTable(Objects, 4); }
void TranslateAdjustMenu(const TObjectNames& Objects) { ApplyMainTable(Objects, 5); }
void TranslateFilterMenu(const TObjectNames& Objects) { ApplyMainTable(Objects, 6); }
void TranslateToolsMenu(const TObjectNames& Objects) { ApplyMainTable(Objects, 7); }
void TranslateViewMenu(const TObjectNames& Objects) { ApplyMainTable(Objects, 8); }
void TranslateWindowMenu(const TObjectNames& Objects) { ApplyMainTable(Objects, 9); }
// The last position of the list. A further menu needs its table at the end of MainMenuTables, a
// function with the next number, and a call in TranslateMainMenus.
void TranslateHelpMenu(const TObjectNames& Objects) { ApplyMainTable(Objects, 10); }

// Translates the whole menu bar from one set of names, so the object tree is walked once by the
// caller and not for each menu. It should come before the popups and the hints, which copy
// captions out of these menus. The order among the calls doesn't matter: "MenuTexte", which is in
// both the layer and the image table, has the same text in each.
void TranslateMainMenus(const TObjectNames& Objects) {
  // Saves going through the calls for nothing; ApplyMainTable would make the same test in each of
  // them.
  if (!TranslationLoaded) return;
  TranslateFileMenu(Objects);
  TranslateEditMenu(Objects);
  TranslateLayerMenu(Objects);
  TranslateSelectionMenu(Objects);
  TranslateImageMenu(Objects);
  TranslateAdjustMenu(Objects);
  TranslateFilterMenu(Objects);
  TranslateToolsMenu(Objects);
  TranslateViewMenu(Objects);
  TranslateWindowMenu(Objects);
  TranslateHelpMenu(Objects);
}

// Works in two steps: the popups' own items come from their table, then the items copied from the
// main menus take over the captions of their originals. Those are read as they stand, so
// TranslateMainMenus has to run first or the copies would show the previous language.
void TranslatePopupMenus(const TObjectNames& Objects) {
  if (!TranslationLoaded) return;
  // Covers the sub-menus named in the loop below as far as their own titles go. Their entries are
  // the copies, which have no rows in the table.
  ApplyTranslationTable(Objects, PopupMenuTable());
  // The popups' copies of main-menu items show their originals' captions.
  for (const QMenu* popup : {Objects.Menu("PopSelForme"), Objects.Menu("PopImgForme"),
                             Objects.Menu("PopSelTransform"), Objects.Menu("PopSelLissage"),
                             Objects.Menu("PopCalqueOrdre")}) {
    // A popup that isn't in this window comes back as null from Menu() and is passed over, so the
    // others are still updated.
    if (!popup) continue;
    // A copy carries a pointer to its original in a property. Entries without it, such as
    // separators, yield a null pointer and keep their text. Taking the text from the original
    // rather than from a table keeps the two the same, including the "&" of the access key.
    for (QAction* copy : popup->actions())
      if (const auto* original =
              qobject_cast<const QAction*>(copy->property(TMainForm::PopupCopyProperty).value<QObject*>()))
        copy->setText(original->text());
  }
}

// Makes the hints in three rounds: plain captions, the quick-adjust pairs, then the keys in
// brackets. It does not ask whether a library is loaded, since the captions are read from the menu
// items and are right in either case. Call it after the menus are translated, and again after a
// change of language or shortcut.
void SetMainToolbarHints(TMainForm& Main, const TObjectNames& Objects) {
  for (const auto& [button, item] : kToolbarHints)
    if (QObject* b = Objects.Object(button)) {
      // For "BtnNew" this is the caption of "MenuFichierNouveau" without its access key mark and
      // trailing dots, so "&New..." gives "New". An item that isn't found gives an empty hint.
      const QString hint = Q(PlainCaption(Objects, item));
      SetButtonHint(b, hint);
      // The bar's overflow menu lists its buttons by their text.
      if (auto* a = qobject_cast<QAction*>(b)) a->setText(hint);
    }
  // The quick-adjust pairs: made in one way with and without a library.
  Main.BuildQuickAdjustHints();
  // Comes after the first loop because the key is appended to the hint set there; the other way
  // round the plain caption would wipe it out. The button's text was set before this too, so it
  // stays free of the key.
  for (const auto& [button, item] : kToolbarShortcuts)
    if (QObject* b = Objects.Object(button))
      if (const QAction* i = Objects.Action(item)) AddShortcutToHint(b, i);
  // These zoom keys are given as fixed text, so the item is passed as null to make the text count.
  // "BtnZoomPlus" ends up with its caption followed by " [+]".
  for (const auto& [button, key] : kToolbarKeys)
    if (QObject* b = Objects.Object(button)) AddShortcutToHint(b, nullptr, QString::fromLatin1(key));
}

// ---- The tool palette -----------------------------------------------------------------

void TranslateToolPalette(TOutilsForm& Palette, const TObjectNames& MainObjects) {
  // The palette gets a table of its own because the main window's walk leaves it out. Two sets of
  // names are therefore in use here: this one finds the buttons, and MainObjects finds the menu
  // items some of them are named after.
  const TObjectNames objects(&Palette);
  // The tools' hints come straight from the library, so without one the hints the palette already
  // has are kept. The selection buttons below need no such test, as they take their words from the
  // menus.
  if (TranslationLoaded)
    for (const auto& [button, key] : kPaletteToolHints)
      if (QObject* b = objects.Object(button)) SetButtonHint(b, Q(*key));
  // The menus have to be translated before this loop. The mirror buttons look crossed but come out
  // right: "TBSymHorz" takes the caption of "MenuImageSymVerti", which kImageMenu fills from
  // GetTrMnuSymHorz. "TB5" has no item, and its null entry selects the lasso's text.
  for (const auto& [button, item] : kPaletteSelectionHints)
    if (QObject* b = objects.Object(button))
      SetButtonHint(b, Q(item ? PlainCaption(MainObjects, item) : GetTrMnuSelLasso));
  // Last, because both loops above replace whole hints and would remove the keys. Buttons without
  // a key, such as "TB7", are not in this table and keep the plain hint.
  for (const auto& [button, key] : kPaletteKeys)
    if (QObject* b = objects.Object(button)) AddShortcutToHint(b, nullptr, QString::fromLatin1(key));
}

// ---- The image browser ----------------------------------------------------------------

void TranslateExplorerMenus(TExplorForm& Browser) {
  // Without a library the names need not be collected at all, which saves the walk through the
  // browser.
  if (!TranslationLoaded) return;
  // The names are collected afresh from the browser as root, so "MenuImage" here is the browser's
  // menu and not the main window's. The temporary table lives until the call returns, which is as
  // long as it is needed.
  ApplyTranslationTable(TObjectNames(&Browser), ExplorerMenuTable());
}

// Reads the captions of the browser's own menu items, so it must follow TranslateExplorerMenus if
// the hints are to match the language. Each hint is written whole, which makes repeated calls
// harmless.
void SetExplorerButtonHints(TExplorForm& Browser) {
  const TObjectNames objects(&Browser);
  // Fetched once before the loop as it is the same first half for each folder button.
  // "MenuExplorer" is expected to be a menu or an item of the browser; otherwise this is empty and
  // the hints start with the slash.
  const std::string explorer = PlainCaption(objects, "MenuExplorer");
  // Joins the menu's caption and the item's, which shows where the same command is found in the
  // menu: "Explore" and "Saving folder" give "Explore / Saving folder".
  for (const auto& [button, item] : kExplorerButtons)
    if (QObject* b = objects.Object(button)) SetButtonHint(b, Q(explorer + " / " + PlainCaption(objects, item)));
  // This button stands for no single item, so its hint is taken directly from the options text,
  // which needs no menu lookup.
  if (QObject* b = objects.Object("BtnMenu")) SetButtonHint(b, Q(GetTrMnuOptions));
}
