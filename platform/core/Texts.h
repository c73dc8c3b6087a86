// The program's translatable texts: one global per text, named by the key
// under which a language library exports its replacement. Each holds its
// built-in French value (UTF-8) until the language loader overwrites it.
// Every text of the program is listed once below; the variables, their reset,
// the loader's lookup and the libraries' exports are all expanded from it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// KEY(Name, Use, Table, BuiltIn, Signature)
//   Use:   Text        a text the program reads, exported by language libraries
//          Unexported  a text no library exports: it keeps its built-in value
//          Keyless     a text without an export of its own
//          Derived     a text computed from other texts once a library is loaded
//          Version     the library's format version, read by the loader only
//          Unused      exported by the libraries, read by nothing here
//          Number      a number, not a text (GetTrPrnUnit gives LanguagePrintUnit)
//   Table: App (the application's texts), Shared (the shared dialogs' texts), None
//   BuiltIn: the value at start; "\r" is a line break inside a message.
//   Signature: the placeholders of a format text in order, one letter each:
//              d an integer, s a text, f a real.
// The first 902 entries are in the order the libraries export them; a library
// made for an older program exports a leading part of them.
#define BRW_TEXT_KEYS(KEY) \
  /* the keys in the order language libraries export them */ \
  KEY(GetCompatibility, Version, None, "", "") \
  KEY(GetTrLanguage, Text, App, "French/Français", "") \
  KEY(GetTrCode, Text, App, "FR", "") \
  KEY(GetTrTranslation, Text, App, "Textes français : l'équipe Brindlewick", "") \
  KEY(GetTrDate, Text, App, "10/12/2009", "") \
  KEY(GetTrVersion, Text, App, "1.13", "") \
  KEY(GetTrCharset, Text, App, "", "") \
  KEY(GetTrDefaultFont, Text, App, "", "") \
  KEY(GetTrBtnOk, Text, App, "", "") \
  KEY(GetTrBtnCancel, Text, App, "", "") \
  KEY(GetTrBtnPreview, Text, App, "", "") \
  KEY(GetTrBtnPrint, Text, App, "", "") \
  KEY(GetTrBtnSetup, Text, App, "", "") \
  KEY(GetTrBtnDel, Text, App, "", "") \
  KEY(GetTrBtnNewText, Text, App, "", "") \
  KEY(GetTrBtnEraseText, Text, App, "", "") \
  KEY(GetTrBtnSaveSettings, Text, App, "", "") \
  KEY(GetTrBtnExport, Text, App, "", "") \
  KEY(GetTrStaReady, Text, App, "Prêt", "") \
  KEY(GetTrStaProcessing, Text, App, "Traitement en cours", "") \
  KEY(GetTrStaSaving, Text, App, "Enregistrement", "") \
  KEY(GetTrStaPreparingColor, Text, App, "Preparation des couleurs", "") \
  KEY(GetTrStaOpening, Text, App, "Ouverture", "") \
  KEY(GetTrStaTwain, Text, App, "Twain", "") \
  KEY(GetTrStaAutomation, Text, App, "Automatisation", "") \
  KEY(GetTrStaExploring, Text, App, "Exploration", "") \
  KEY(GetTrStaFmtExploring, Text, App, "Exploration : %d image(s)", "d") \
  KEY(GetTrStaFlagRVB, Text, App, "16M", "") \
  KEY(GetTrMnuFile, Text, App, "", "") \
  KEY(GetTrMnuNew, Text, App, "Nouveau", "") \
  KEY(GetTrMnuOpen, Text, App, "", "") \
  KEY(GetTrMnuRevert, Text, App, "Rétablir", "") \
  KEY(GetTrMnuSave, Text, App, "", "") \
  KEY(GetTrMnuSaveAs, Text, App, "", "") \
  KEY(GetTrMnuClose, Text, App, "", "") \
  KEY(GetTrMnuCloseAll, Text, App, "", "") \
  KEY(GetTrMnuPrint, Text, App, "", "") \
  KEY(GetTrMnuTwain, Text, App, "", "") \
  KEY(GetTrMnuTwainSrc, Text, App, "", "") \
  KEY(GetTrMnuTwainAcquire, Text, App, "", "") \
  KEY(GetTrMnuTwainBatch, Text, App, "", "") \
  KEY(GetTrMnuImageProperties, Text, App, "", "") \
  KEY(GetTrMnuImport, Text, App, "", "") \
  KEY(GetTrMnuExport, Text, App, "", "") \
  KEY(GetTrMnuExit, Text, App, "", "") \
  KEY(GetTrMnuRecentFiles, Text, App, "", "") \
  KEY(GetTrMnuEdit, Text, App, "", "") \
  KEY(GetTrMnuFade, Text, App, "Atténuer", "") \
  KEY(GetTrMnuUndo, Text, App, "Défaire", "") \
  KEY(GetTrMnuRedo, Text, App, "Refaire", "") \
  KEY(GetTrMnuCut, Text, App, "", "") \
  KEY(GetTrMnuCopy, Text, App, "", "") \
  KEY(GetTrMnuPaste, Text, App, "", "") \
  KEY(GetTrMnuClear, Text, App, "", "") \
  KEY(GetTrMnuPasteImage, Text, App, "", "") \
  KEY(GetTrMnuPastSpecial, Text, App, "", "") \
  KEY(GetTrMnuAssemblePaste, Text, App, "", "") \
  KEY(GetTrMnuPasteInto, Text, App, "", "") \
  KEY(GetTrMnuPasteMask, Text, App, "", "") \
  KEY(GetTrMnuStrokeFill, Text, App, "", "") \
  KEY(GetTrMnuClipping, Text, App, "", "") \
  KEY(GetTrMnuDefinePattern, Text, App, "", "") \
  KEY(GetTrMnuFillPattern, Text, App, "", "") \
  KEY(GetTrMnuValidate, Text, App, "Valider", "") \
  KEY(GetTrMnuValidatePaste, Text, App, "Valider le collage", "") \
  KEY(GetTrMnuValidateText, Text, App, "Valider le texte", "") \
  KEY(GetTrMnuOptions, Text, App, "Options", "") \
  KEY(GetTrMnuPasteOptions, Text, App, "Options de collage", "") \
  KEY(GetTrMnuTextOptions, Text, App, "Options de texte", "") \
  KEY(GetTrMnuTransform, Text, App, "", "") \
  KEY(GetTrMnuSymHorz, Text, App, "", "") \
  KEY(GetTrMnuSymVert, Text, App, "", "") \
  KEY(GetTrMnuRotate90cw, Text, App, "", "") \
  KEY(GetTrMnuRotate90ccw, Text, App, "", "") \
  KEY(GetTrMnuRotate180, Text, App, "", "") \
  KEY(GetTrMnuDistort, Text, App, "", "") \
  KEY(GetTrMnuPurge, Text, App, "", "") \
  KEY(GetTrMnuPurgeHistory, Text, App, "", "") \
  KEY(GetTrMnuPurgeClipboard, Text, App, "", "") \
  KEY(GetTrMnuPurgePattern, Text, App, "", "") \
  KEY(GetTrMnuSelection, Text, App, "", "") \
  KEY(GetTrMnuSelShow, Text, App, "Afficher la sélection", "") \
  KEY(GetTrMnuSelHide, Text, App, "Masquer la sélection", "") \
  KEY(GetTrMnuSelAll, Text, App, "", "") \
  KEY(GetTrMnuSelParams, Text, App, "", "") \
  KEY(GetTrMnuSelRatio, Text, App, "", "") \
  KEY(GetTrMnuSelRatio1, Text, App, "", "") \
  KEY(GetTrMnuSelRatio2, Text, App, "", "") \
  KEY(GetTrMnuSelRatio3, Text, App, "", "") \
  KEY(GetTrMnuSelRatio4, Text, App, "", "") \
  KEY(GetTrMnuSelRatio5, Text, App, "", "") \
  KEY(GetTrMnuSelCenter, Text, App, "", "") \
  KEY(GetTrMnuSelCenterImg, Text, App, "", "") \
  KEY(GetTrMnuSelCenterHorz, Text, App, "", "") \
  KEY(GetTrMnuSelCenterVert, Text, App, "", "") \
  KEY(GetTrMnuSelContract, Text, App, "", "") \
  KEY(GetTrMnuSelExpand, Text, App, "", "") \
  KEY(GetTrMnuSelShape, Text, App, "", "") \
  KEY(GetTrMnuSelShape2, Text, App, "", "") \
  KEY(GetTrMnuSelRect, Text, App, "", "") \
  KEY(GetTrMnuSelEllipse, Text, App, "", "") \
  KEY(GetTrMnuSelRoundRect, Text, App, "", "") \
  KEY(GetTrMnuSelRhombus, Text, App, "", "") \
  KEY(GetTrMnuSelTriangle1, Text, App, "", "") \
  KEY(GetTrMnuSelTriangle2, Text, App, "", "") \
  KEY(GetTrMnuSelTriangle3, Text, App, "", "") \
  KEY(GetTrMnuSelTriangle4, Text, App, "", "") \
  KEY(GetTrMnuSelLasso, Text, App, "Lasso", "") \
  KEY(GetTrMnuSelPolygon, Text, App, "", "") \
  KEY(GetTrMnuSelInvert, Text, App, "", "") \
  KEY(GetTrMnuSelInvert2, Text, App, "", "") \
  KEY(GetTrMnuSelSmooth, Text, App, "", "") \
  KEY(GetTrMnuSelBounds, Text, App, "", "") \
  KEY(GetTrMnuSelPastBounds, Text, App, "", "") \
  KEY(GetTrMnuSelCopy, Text, App, "", "") \
  KEY(GetTrMnuSelPaste, Text, App, "", "") \
  KEY(GetTrMnuSelSave, Text, App, "", "") \
  KEY(GetTrMnuSelLoad, Text, App, "", "") \
  KEY(GetTrMnuImage, Text, App, "", "") \
  KEY(GetTrMnuDuplicate, Text, App, "", "") \
  KEY(GetTrMnuMode, Text, App, "", "") \
  KEY(GetTrMnuModeRVB, Text, App, "", "") \
  KEY(GetTrMnuModeIndexed, Text, App, "", "") \
  KEY(GetTrMnuRotate, Text, App, "Rotation", "") \
  KEY(GetTrMnuRotateFree, Text, App, "", "") \
  KEY(GetTrMnuSkew, Text, App, "", "") \
  KEY(GetTrMnuOffset, Text, App, "", "") \
  KEY(GetTrMnuImageSize, Text, App, "", "") \
  KEY(GetTrMnuCanvasSize, Text, App, "", "") \
  KEY(GetTrMnuFitImage, Text, App, "", "") \
  KEY(GetTrMnuCrop, Text, App, "", "") \
  KEY(GetTrMnuAutoCrop, Text, App, "", "") \
  KEY(GetTrMnuOutsideFrame, Text, App, "", "") \
  KEY(GetTrMnuOutsideShadow, Text, App, "", "") \
  KEY(GetTrMnuTransparentColor, Text, App, "", "") \
  KEY(GetTrMnuAutoTransparency, Text, App, "", "") \
  KEY(GetTrMnuOutsideSelTransp, Text, App, "", "") \
  KEY(GetTrMnuInsideSelTransp, Text, App, "", "") \
  KEY(GetTrMnuTransparentMask, Text, App, "", "") \
  KEY(GetTrMnuText, Text, App, "", "") \
  KEY(GetTrMnuImagePlugin, Text, App, "", "") \
  KEY(GetTrMnuAdjust, Text, App, "", "") \
  KEY(GetTrMnuBC, Text, App, "", "") \
  KEY(GetTrMnuHS, Text, App, "", "") \
  KEY(GetTrMnuRGB, Text, App, "", "") \
  KEY(GetTrMnuGamma, Text, App, "", "") \
  KEY(GetTrMnuMoreShadows, Text, App, "", "") \
  KEY(GetTrMnuMoreHighlights, Text, App, "", "") \
  KEY(GetTrMnuLevels, Text, App, "", "") \
  KEY(GetTrMnuSwapChannel, Text, App, "", "") \
  KEY(GetTrMnuReplaceColor, Text, App, "", "") \
  KEY(GetTrMnuReplaceColorRange, Text, App, "", "") \
  KEY(GetTrMnuDuotone, Text, App, "", "") \
  KEY(GetTrMnuDithering, Text, App, "", "") \
  KEY(GetTrMnuNegative, Text, App, "", "") \
  KEY(GetTrMnuPosterize, Text, App, "", "") \
  KEY(GetTrMnuVariation, Text, App, "", "") \
  KEY(GetTrMnuAutoLevels, Text, App, "", "") \
  KEY(GetTrMnuAutoCtr, Text, App, "", "") \
  KEY(GetTrMnuFilter, Text, App, "", "") \
  KEY(GetTrMnuRepeat, Text, App, "Répéter", "") \
  KEY(GetTrMnuSoften, Text, App, "", "") \
  KEY(GetTrMnuBlur, Text, App, "", "") \
  KEY(GetTrMnuBlurMore, Text, App, "", "") \
  KEY(GetTrMnuAntialias, Text, App, "", "") \
  KEY(GetTrMnuNoise, Text, App, "", "") \
  KEY(GetTrMnuAddNoise, Text, App, "", "") \
  KEY(GetTrMnuDustReduction, Text, App, "", "") \
  KEY(GetTrMnuEdgePreservBlur, Text, App, "", "") \
  KEY(GetTrMnuSharpen, Text, App, "", "") \
  KEY(GetTrMnuSharpenEdges, Text, App, "", "") \
  KEY(GetTrMnuSharpenMore, Text, App, "", "") \
  KEY(GetTrMnuReinforce, Text, App, "", "") \
  KEY(GetTrMnuRelief, Text, App, "", "") \
  KEY(GetTrMnuReliefMore, Text, App, "", "") \
  KEY(GetTrMnuSoftenedRelief, Text, App, "", "") \
  KEY(GetTrMnuAged, Text, App, "", "") \
  KEY(GetTrMnuAncientBW, Text, App, "", "") \
  KEY(GetTrMnuSepia, Text, App, "", "") \
  KEY(GetTrMnuOldPhoto, Text, App, "", "") \
  KEY(GetTrMnuFlatten, Text, App, "", "") \
  KEY(GetTrMnuEmboss, Text, App, "", "") \
  KEY(GetTrMnuNotePaper, Text, App, "", "") \
  KEY(GetTrMnuPlaster, Text, App, "", "") \
  KEY(GetTrMnuPhotocopoy, Text, App, "", "") \
  KEY(GetTrMnuEdges, Text, App, "", "") \
  KEY(GetTrMnuMonoEdges, Text, App, "", "") \
  KEY(GetTrMnuColoredEdges, Text, App, "", "") \
  KEY(GetTrMnuWhiteChalk, Text, App, "", "") \
  KEY(GetTrMnuBlackPencil, Text, App, "", "") \
  KEY(GetTrMnuTexture, Text, App, "", "") \
  KEY(GetTrMnuTxtFissured, Text, App, "", "") \
  KEY(GetTrMnuTxtFineMesh, Text, App, "", "") \
  KEY(GetTrMnuTxtLargeMesh, Text, App, "", "") \
  KEY(GetTrMnuTxtGrainedPaper, Text, App, "", "") \
  KEY(GetTrMnuTxtOldCanvas, Text, App, "", "") \
  KEY(GetTrMnuTxtBrick, Text, App, "", "") \
  KEY(GetTrMnuTxtSandstone, Text, App, "", "") \
  KEY(GetTrMnuTxtGrid, Text, App, "", "") \
  KEY(GetTrMnuTxtSand, Text, App, "", "") \
  KEY(GetTrMnuTxtZigzag, Text, App, "", "") \
  KEY(GetTrMnuTxt1Pixel2, Text, App, "", "") \
  KEY(GetTrMnuTxtBubble, Text, App, "", "") \
  KEY(GetTrMnuTxtCircle, Text, App, "", "") \
  KEY(GetTrMnuTxtChessboard, Text, App, "", "") \
  KEY(GetTrMnuTxtZebraSkin, Text, App, "", "") \
  KEY(GetTrMnuFrame, Text, App, "", "") \
  KEY(GetTrMnuSimpleFrame, Text, App, "", "") \
  KEY(GetTrMnuSlideFrame, Text, App, "", "") \
  KEY(GetTrMnuButton3D, Text, App, "", "") \
  KEY(GetTrMnuLargeButton3D, Text, App, "", "") \
  KEY(GetTrMnuSingleBevel, Text, App, "Relief simple", "") \
  KEY(GetTrMnuDoubleBevel, Text, App, "Relief double", "") \
  KEY(GetTrMnuFrame3D, Text, App, "", "") \
  KEY(GetTrMnuSmoothedFrame3D, Text, App, "", "") \
  KEY(GetTrMnuVisualEffect, Text, App, "", "") \
  KEY(GetTrMnuGaussianBlur, Text, App, "", "") \
  KEY(GetTrMnuFog, Text, App, "", "") \
  KEY(GetTrMnuFogBlack, Text, App, "", "") \
  KEY(GetTrMnuFogWhite, Text, App, "", "") \
  KEY(GetTrMnuMotionBlur, Text, App, "", "") \
  KEY(GetTrMnuRadialBlur, Text, App, "", "") \
  KEY(GetTrMnuArtisticBlur, Text, App, "", "") \
  KEY(GetTrMnuFragment, Text, App, "", "") \
  KEY(GetTrMnuOther, Text, App, "", "") \
  KEY(GetTrMnuCustom, Text, App, "", "") \
  KEY(GetTrMnuMinimum, Text, App, "", "") \
  KEY(GetTrMnuMaximum, Text, App, "", "") \
  KEY(GetTrMnuGridGenerator, Text, App, "", "") \
  KEY(GetTrMnuArtistic, Text, App, "", "") \
  KEY(GetTrMnuSpray, Text, App, "", "") \
  KEY(GetTrMnuWatercolor, Text, App, "", "") \
  KEY(GetTrMnuWatercolor1, Text, App, "Méthode 1", "") \
  KEY(GetTrMnuWatercolor2, Text, App, "Méthode 2", "") \
  KEY(GetTrMnuComics, Text, App, "", "") \
  KEY(GetTrMnuInkOutlines, Text, App, "", "") \
  KEY(GetTrMnuPaletteKnife, Text, App, "", "") \
  KEY(GetTrMnuColoredPencil, Text, App, "", "") \
  KEY(GetTrMnyCrystallize, Text, App, "", "") \
  KEY(GetTrMnuIndianInk, Text, App, "", "") \
  KEY(GetTrMnuSmudgeStick, Text, App, "", "") \
  KEY(GetTrMnuCharcoal, Text, App, "Fusain", "") \
  KEY(GetTrMnuPastels, Text, App, "", "") \
  KEY(GetTrMnuPastels1, Text, App, "", "") \
  KEY(GetTrMnuPastels2, Text, App, "", "") \
  KEY(GetTrMnuOilBase, Text, App, "", "") \
  KEY(GetTrMnuPointillize, Text, App, "", "") \
  KEY(GetTrMnuBlood, Text, App, "Sanguine", "") \
  KEY(GetTrMnuColor, Text, App, "", "") \
  KEY(GetTrMnuGrayscale, Text, App, "", "") \
  KEY(GetTrMnuColorize, Text, App, "", "") \
  KEY(GetTrMnuBlue, Text, App, "", "") \
  KEY(GetTrMnuGreen, Text, App, "", "") \
  KEY(GetTrMnuClRed, Text, App, "", "") \
  KEY(GetTrMnuClPurple, Text, App, "", "") \
  KEY(GetTrMnuYellow, Text, App, "", "") \
  KEY(GetTrMnuGradient, Text, App, "", "") \
  KEY(GetTrMnuColoredLayer, Text, App, "", "") \
  KEY(GetTrMnuRevive, Text, App, "", "") \
  KEY(GetTrMnuTarnish, Text, App, "", "") \
  KEY(GetTrMnuNightEffect, Text, App, "", "") \
  KEY(GetTrMnuSunsetEffect, Text, App, "", "") \
  KEY(GetTrMnuDeform, Text, App, "", "") \
  KEY(GetTrMnuRipple, Text, App, "", "") \
  KEY(GetTrMnuGlass, Text, App, "", "") \
  KEY(GetTrMnuSpherize, Text, App, "", "") \
  KEY(GetTrMnuTwirl, Text, App, "", "") \
  KEY(GetTrMnuReflect, Text, App, "", "") \
  KEY(GetTrMnuTapezoid, Text, App, "", "") \
  KEY(GetTrMnuStylize, Text, App, "", "") \
  KEY(GetTrMnuTiles, Text, App, "", "") \
  KEY(GetTrMnuPuzzle, Text, App, "", "") \
  KEY(GetTrMnuMosaic, Text, App, "", "") \
  KEY(GetTrMnuCrossPoint, Text, App, "", "") \
  KEY(GetTrMnuDiffuse, Text, App, "", "") \
  KEY(GetTrMnuScanlines, Text, App, "", "") \
  KEY(GetTrMnuScanlines1, Text, App, "", "") \
  KEY(GetTrMnuScanlines2, Text, App, "", "") \
  KEY(GetTrMnuProgressiveContour, Text, App, "", "") \
  KEY(GetTrMnuDropShadow, Text, App, "", "") \
  KEY(GetTrMnuTools, Text, App, "", "") \
  KEY(GetTrMnuExplorer, Text, App, "", "") \
  KEY(GetTrMnuBatch, Text, App, "", "") \
  KEY(GetTrMnuWallpaper, Text, App, "", "") \
  KEY(GetTrMnuWallpaperCenter, Text, App, "", "") \
  KEY(GetTrMnuWallpaperTile, Text, App, "", "") \
  KEY(GetTrMnuWallpaperFit, Text, App, "", "") \
  KEY(GetTrMnuExportIcon, Text, App, "", "") \
  KEY(GetTrMnuImageManager, Text, App, "", "") \
  KEY(GetTrMnuRename, Text, App, "", "") \
  KEY(GetTrMnuMoveTo, Text, App, "", "") \
  KEY(GetTrMnuCopyTo, Text, App, "", "") \
  KEY(GetTrMnuDelete, Text, App, "", "") \
  KEY(GetTrMnuNavigate, Text, App, "", "") \
  KEY(GetTrMnuFirstImage, Text, App, "", "") \
  KEY(GetTrMnuPreviousImage, Text, App, "", "") \
  KEY(GetTrMnuNextImage, Text, App, "", "") \
  KEY(GetTrMnuLastImage, Text, App, "", "") \
  KEY(GetTrMnuShellOpen, Text, App, "", "") \
  KEY(GetTrMnuPreferences, Text, App, "", "") \
  KEY(GetTrMnuToolsPlugin, Text, App, "", "") \
  KEY(GetTrMnuView, Text, App, "", "") \
  KEY(GetTrMnuFiltersBar, Text, App, "", "") \
  KEY(GetTrMnuToolsPalette, Text, App, "", "") \
  KEY(GetTrMnuMaximizeWindow, Text, App, "", "") \
  KEY(GetTrMnuBoundsShadow, Text, App, "", "") \
  KEY(GetTrMnuGrid, Text, App, "", "") \
  KEY(GetTrMnuSnapGrid, Text, App, "", "") \
  KEY(GetTrMnuZoomIn, Text, App, "", "") \
  KEY(GetTrMnuZoomOut, Text, App, "", "") \
  KEY(GetTrMnuOriginalSize, Text, App, "", "") \
  KEY(GetTrMnuAutoZoom, Text, App, "", "") \
  KEY(GetTrMnuFullScreen, Text, App, "", "") \
  KEY(GetTrMnuWindow, Text, App, "", "") \
  KEY(GetTrMnuArrangeAll, Text, App, "", "") \
  KEY(GetTrMnuTileHorz, Text, App, "", "") \
  KEY(GetTrMnuTileVert, Text, App, "", "") \
  KEY(GetTrMnuIconizeAll, Text, App, "", "") \
  KEY(GetTrMnuRestoreAll, Text, App, "", "") \
  KEY(GetTrMnuHelp, Text, App, "", "") \
  KEY(GetTrMnuInformations, Text, App, "", "") \
  KEY(GetTrMnuWeb, Text, App, "", "") \
  KEY(GetTrMnuAboutPlugins, Text, App, "", "") \
  KEY(GetTrMnuAboutBrindlewick, Text, App, "", "") \
  KEY(GetTrMnuExplore, Text, App, "", "") \
  KEY(GetTrMnuExpDir, Text, App, "", "") \
  KEY(GetTrMnuExpCurrentDir, Text, App, "", "") \
  KEY(GetTrMnuExpOpeningDir, Text, App, "", "") \
  KEY(GetTrMnuExpSavingDir, Text, App, "", "") \
  KEY(GetTrMnuExpSelDir, Text, App, "", "") \
  KEY(GetTrMnuExpMaskDir, Text, App, "", "") \
  KEY(GetTrMnuExpPatternDir, Text, App, "", "") \
  KEY(GetTrMnuAction, Text, App, "", "") \
  KEY(GetTrMnuBrindlewickOpen, Text, App, "", "") \
  KEY(GetTrMnuLoadSelShape, Text, App, "", "") \
  KEY(GetTrMnuLoadGorvane, Text, App, "", "") \
  KEY(GetTrMnuRefresh, Text, App, "", "") \
  KEY(GetTrMnuSort, Text, App, "", "") \
  KEY(GetTrMnuSubFolders, Text, App, "", "") \
  KEY(GetTrMnuClearThumbs, Text, App, "", "") \
  KEY(GetTrMnuCustomFilter, Text, App, "", "") \
  KEY(GetTrLblBkg, Text, App, "Fond", "") \
  KEY(GetTrLblWidth, Text, App, "Epaisseur :", "") \
  KEY(GetTrLblHeight, Text, App, "", "") \
  KEY(GetTrLblColor, Text, App, "Couleur :", "") \
  KEY(GetTrLblColor1, Text, App, "Couleur 1 :", "") \
  KEY(GetTrLblColor2, Text, App, "Couleur 2 :", "") \
  KEY(GetTrLblStyle, Text, App, "Style :", "") \
  KEY(GetTrLblAngle, Text, App, "", "") \
  KEY(GetTrLblOpacity, Text, App, "Opacité :", "") \
  KEY(GetTrLblBkgPattern, Text, App, "", "") \
  KEY(GetTrLblFillPattern, Text, App, "", "") \
  KEY(GetTrLblMatrix, Text, App, "", "") \
  KEY(GetTrLblDivisor, Text, App, "", "") \
  KEY(GetTrLblPaperTexture, Text, App, "", "") \
  KEY(GetTrLblSequence, Text, App, "", "") \
  KEY(GetTrLblPercent, Text, App, "", "") \
  KEY(GetTrLblCellSize, Text, App, "", "") \
  KEY(GetTrLblSourceDir, Text, App, "", "") \
  KEY(GetTrLblSourceFormat, Text, App, "", "") \
  KEY(GetTrLblOutputDir, Text, App, "", "") \
  KEY(GetTrLblOutputFormat, Text, App, "", "") \
  KEY(GetTrLblUnit, Text, App, "", "") \
  KEY(GetTrLblChannel, Text, App, "Couche :", "") \
  KEY(GetTrLblFont, Text, App, "", "") \
  KEY(GetTrLblAlignment, Text, App, "", "") \
  KEY(GetTrLblTextInput, Text, App, "", "") \
  KEY(GetTrLblNewPos, Text, App, "", "") \
  KEY(GetTrLblShadow, Text, App, "", "") \
  KEY(GetTrLblMargin, Text, App, "", "") \
  KEY(GetTrLblCopies, Text, App, "", "") \
  KEY(GetTrLblColorCount, Text, App, "", "") \
  KEY(GetTrLblResolution, Text, App, "", "") \
  KEY(GetTrLblMemory, Text, App, "", "") \
  KEY(GetTrFmtOpacity, Text, App, "Opacité : %d%%", "d") \
  KEY(GetTrFmtIntensity, Text, App, "Intensité : %d%%", "d") \
  KEY(GetTrFmtThreshold, Text, App, "Seuil : %d", "d") \
  KEY(GetTrFmtTolerance, Text, App, "Tolérance : %d", "d") \
  KEY(GetTrFmtLevel, Text, App, "Niveau : %.2f", "f") \
  KEY(GetTrFmtLevel2, Text, App, "Niveau : %d", "d") \
  KEY(GetTrFmtGamma, Text, App, "Correction gamma : %.2f", "f") \
  KEY(GetTrFmtBrightness, Text, App, "Luminosité : %d%%", "d") \
  KEY(GetTrFmtHue, Text, App, "Teinte : %d°", "d") \
  KEY(GetTrFmtSaturation, Text, App, "Saturation : %d%%", "d") \
  KEY(GetTrFmtContrast, Text, App, "Contraste : %d%%", "d") \
  KEY(GetTrFmtAmount, Text, App, "Quantité : %d", "d") \
  KEY(GetTrFmtWidth, Text, App, "Largeur : %d", "d") \
  KEY(GetTrFmtCellSize, Text, App, "Taille des cellules : %d pixels", "d") \
  KEY(GetTrFmtRadius, Text, App, "Rayon : %d pixels", "d") \
  KEY(GetTrFmtPointLength, Text, App, "Longueur du point : %d pixels", "d") \
  KEY(GetTrFmtPiecesSize, Text, App, "Taille des pièces : %d pixels", "d") \
  KEY(GetTrFmtPeriod, Text, App, "Période : %d", "d") \
  KEY(GetTrFmtAmplitude, Text, App, "Amplitude : %d", "d") \
  KEY(GetTrFmtTopDistort, Text, App, "Déformation haut : %d%%", "d") \
  KEY(GetTrFmtBottomDistort, Text, App, "Déformation bas : %d%%", "d") \
  KEY(GetTrFmtLeftDistort, Text, App, "Déformation gauche : %d%%", "d") \
  KEY(GetTrFmtRightDistort, Text, App, "Déformation droite : %d%%", "d") \
  KEY(GetTrFmtScale, Text, App, "Echelle : %d%%", "d") \
  KEY(GetTrFmtCompress, Text, App, "Compression : %d", "d") \
  KEY(GetTrFmtFileSize, Text, App, "Taille du fichier : %s", "s") \
  KEY(GetTrFmtSkewLeftRight, Text, App, "Inclinaison gauche/droite : %d%%", "d") \
  KEY(GetTrFmtSkewTopBootom, Text, App, "Inclinaison haut/bas : %d%%", "d") \
  KEY(GetTrFmtHistory, Text, App, "Historiques par image : %d", "d") \
  KEY(GetTrFmtResolution, Text, App, "%.2f dpi", "f") \
  KEY(GetTrFmtResolution2, Text, App, "Résolution relative : %.2f dpi", "f") \
  KEY(GetTrFmtInfoSel, Text, App, "%d:%d => %d:%d (L=%d  H=%d  L/H=%s)", "dddddds") \
  KEY(GetTrFmtInfoSel2, Text, App, "%d:%d => %d:%d (L=%d  H=%d)", "dddddd") \
  KEY(GetTrFmtUntitled, Text, App, "Sans titre %d", "d") \
  KEY(GetTrFmtDuplicate, Text, App, "Copie de %s", "s") \
  KEY(GetTrFmtSequenceExample, Text, App, "Exemple : %s", "s") \
  KEY(GetTrLblChannelAlls, Text, App, "<Toutes>", "") \
  KEY(GetTrLblChannelRed, Text, App, "Rouge", "") \
  KEY(GetTrLblChannelGreen, Text, App, "Vert", "") \
  KEY(GetTrLblChannelBlue, Text, App, "Bleu", "") \
  KEY(GetTrLblChannelCyan, Text, App, "Cyan", "") \
  KEY(GetTrLblChannelMagenta, Text, App, "Magenta", "") \
  KEY(GetTrLblChannelYellow, Text, App, "Jaune", "") \
  KEY(GetTrLblPixel, Text, App, "pixel", "") \
  KEY(GetTrLblPixels, Text, App, "pixels", "") \
  KEY(GetTrLblPct, Text, App, "", "") \
  KEY(GetTrLblCm, Text, App, "cm", "") \
  KEY(GetTrLblInches, Text, App, "pouces", "") \
  KEY(GetTrLblInch, Text, App, "pouce", "") \
  KEY(GetTrLblTop, Text, App, "Haut", "") \
  KEY(GetTrLblLeft, Text, App, "Gauche", "") \
  KEY(GetTrLblRight, Text, App, "Droite", "") \
  KEY(GetTrLblBottom, Text, App, "Bas", "") \
  KEY(GetTrLblLow, Text, App, "Léger", "") \
  KEY(GetTrLblMedium, Text, App, "", "") \
  KEY(GetTrLblHigh, Text, App, "Elevé", "") \
  KEY(GetTrLblRadius, Text, App, "", "") \
  KEY(GetTrLblDiagonal, Text, App, "", "") \
  KEY(GetTrLblHorz, Text, App, "", "") \
  KEY(GetTrLblVert, Text, App, "", "") \
  KEY(GetTrLblHorzAxis, Text, App, "Axe horizontal", "") \
  KEY(GetTrLblVertAxis, Text, App, "Axe vertical", "") \
  KEY(GetTrLblUniform, Text, App, "Uniforme", "") \
  KEY(GetTrLblAdjust, Text, App, "Ajuster", "") \
  KEY(GetTrLblVertLines, Text, App, "Lignes verticales", "") \
  KEY(GetTrLblHorzLines, Text, App, "Lignes horizontales", "") \
  KEY(GetTrLblContour, Text, App, "Contours", "") \
  KEY(GetTrLblRounded, Text, App, "Arrondi", "") \
  KEY(GetTrLblFineGrain, Text, App, "", "") \
  KEY(GetTrLblLargeGrain, Text, App, "", "") \
  KEY(GetTrLblDirection, Text, App, "", "") \
  KEY(GetTrLblLeftToRight, Text, App, "", "") \
  KEY(GetTrLblRightToLeft, Text, App, "", "") \
  KEY(GetTrLblTopToBottom, Text, App, "", "") \
  KEY(GetTrLblBottomToTop, Text, App, "", "") \
  KEY(GetTrLblClockwise, Text, App, "", "") \
  KEY(GetTrLblCounterClockwise, Text, App, "", "") \
  KEY(GetTrLblOutside, Text, App, "Extérieur", "") \
  KEY(GetTrLblAntialias, Text, App, "", "") \
  KEY(GetTrLblAntialiased, Text, App, "", "") \
  KEY(GetTrLblAntialiasing, Text, App, "", "") \
  KEY(GetTrLblShadows, Text, App, "Tons sombres", "") \
  KEY(GetTrLblHighlights, Text, App, "Tons clairs", "") \
  KEY(GetTrLblPortrait, Text, App, "", "") \
  KEY(GetTrLblLandscape, Text, App, "", "") \
  KEY(GetTrLblCustomSize, Text, App, "", "") \
  KEY(GetTrLblAdjustSize, Text, App, "", "") \
  KEY(GetTrLblOptimize, Text, App, "", "") \
  KEY(GetTrLblAspectRation, Text, App, "", "") \
  KEY(GetTrLblCurrentSize, Text, App, "", "") \
  KEY(GetTrLblSizeMemory, Text, App, "", "") \
  KEY(GetTrLblNewSize, Text, App, "", "") \
  KEY(GetTrLblLimits, Text, App, "", "") \
  KEY(GetTrLblLimitList, Text, App, "", "") \
  KEY(GetTrLblSizeList, Text, App, "", "") \
  KEY(GetTrLblAcceptDeform, Text, App, "", "") \
  KEY(GetTrLblPostcard, Text, App, "", "") \
  KEY(GetTrLblJacketCD1, Text, App, "", "") \
  KEY(GetTrLblJacketCD2, Text, App, "", "") \
  KEY(GetTrLblJacketDVD, Text, App, "", "") \
  KEY(GetTrLblStroke, Text, App, "", "") \
  KEY(GetTrLblFill, Text, App, "", "") \
  KEY(GetTrLblStrkeOptions, Text, App, "", "") \
  KEY(GetTrLblFillOptions, Text, App, "", "") \
  KEY(GetTrLblFade, Text, App, "", "") \
  KEY(GetTrLblFindEdges, Text, App, "", "") \
  KEY(GetTrLblBoth, Text, App, "", "") \
  KEY(GetTrLblEffect, Text, App, "Effet", "") \
  KEY(GetTrLblNone, Text, App, "Aucun", "") \
  KEY(GetTrLblSmooth, Text, App, "", "") \
  KEY(GetTrLblResult, Text, App, "", "") \
  KEY(GetTrLblSendToClipboard, Text, App, "", "") \
  KEY(GetTrLblNewImage, Text, App, "", "") \
  KEY(GetTrLblAssemblePos, Text, App, "", "") \
  KEY(GetTrLblTransparent, Text, App, "", "") \
  KEY(GetTrLblResetSize, Text, App, "", "") \
  KEY(GetTrLblAutoAntialias, Text, App, "", "") \
  KEY(GetTrLblMergeTransColor, Text, App, "", "") \
  KEY(GetTrLblReplaceTranspColor, Text, App, "", "") \
  KEY(GetTrLblDisableTrans, Text, App, "", "") \
  KEY(GetTrLblEffects, Text, App, "", "") \
  KEY(GetTrLblFontBold, Text, App, "", "") \
  KEY(GetTrLblFontItalic, Text, App, "", "") \
  KEY(GetTrLblFontStrikeOut, Text, App, "", "") \
  KEY(GetTrLblFontUnderline, Text, App, "", "") \
  KEY(GetTrLblOuterBevel, Text, App, "", "") \
  KEY(GetTrLblNegativeMode, Text, App, "", "") \
  KEY(GetTrPrnPageCenter, Text, App, "", "") \
  KEY(GetTrPrnFitPage, Text, App, "", "") \
  KEY(GetTrPrnOriginalSize, Text, App, "", "") \
  KEY(GetTrPrnBox, Text, App, "", "") \
  KEY(GetTrPrnCropMarks, Text, App, "", "") \
  KEY(GetTrPrnSpool, Text, App, "", "") \
  KEY(GetTrPrnUnit, Number, None, "", "") \
  KEY(GetTrLblPosition, Text, App, "Position", "") \
  KEY(GetTrLblAuto, Text, App, "", "") \
  KEY(GetTrLblManual, Text, App, "", "") \
  KEY(GetTrLblSize, Text, App, "", "") \
  KEY(GetTrLblScale, Text, App, "", "") \
  KEY(GetTrLblIncrease, Text, App, "", "") \
  KEY(GetTrLblDecrease, Text, App, "", "") \
  KEY(GetTrLblShape, Text, App, "", "") \
  KEY(GetTrLblOptimizedMode, Text, App, "", "") \
  KEY(GetTrLblSystemMode, Text, App, "", "") \
  KEY(GetTrLblOptimizedPalette, Text, App, "", "") \
  KEY(GetTrLblSystemPalette, Text, App, "", "") \
  KEY(GetTrLblDiffusion, Text, App, "", "") \
  KEY(GetTrLblColor8, Text, App, "", "") \
  KEY(GetTrLblColor16, Text, App, "", "") \
  KEY(GetTrLblColor32, Text, App, "", "") \
  KEY(GetTrLblColor64, Text, App, "", "") \
  KEY(GetTrLblColor128, Text, App, "", "") \
  KEY(GetTrLblColor256, Text, App, "", "") \
  KEY(GetTrLblMonochrom, Text, App, "", "") \
  KEY(GetTrLblDithering, Text, App, "", "") \
  KEY(GetTrLblGray4, Text, App, "", "") \
  KEY(GetTrLblGray16, Text, App, "", "") \
  KEY(GetTrLblGray256, Text, App, "", "") \
  KEY(GetTrLblWindows20, Text, App, "", "") \
  KEY(GetTrLblWindows256, Text, App, "", "") \
  KEY(GetTrLblFlat, Text, App, "Plat", "") \
  KEY(GetTrLblTopLeft, Text, App, "Haut / Gauche", "") \
  KEY(GetTrLblBottomLeft, Text, App, "Bas / Gauche", "") \
  KEY(GetTrLblTopRight, Text, App, "Haut / Droite", "") \
  KEY(GetTrLblBottomRight, Text, App, "Bas / Droite", "") \
  KEY(GetTrLblDirectPreview, Text, App, "", "") \
  KEY(GetTrLblRGB_RBG, Text, App, "RVB ==> RBV", "") \
  KEY(GetTrLblRGB_GRB, Text, App, "RVB ==> VRB", "") \
  KEY(GetTrLblRGB_GBR, Text, App, "RVB ==> VBR", "") \
  KEY(GetTrLblRGB_BRG, Text, App, "RVB ==> BRV", "") \
  KEY(GetTrLblRGB_BGR, Text, App, "RVB ==> BVR", "") \
  KEY(GetTrLblJpegTitle, Text, App, "", "") \
  KEY(GetTrlLblCompressLow, Text, App, "", "") \
  KEY(GetTrlLblCompressHigh, Text, App, "", "") \
  KEY(GetTrLblStandard, Text, App, "", "") \
  KEY(GetTrLblProgressive, Text, App, "", "") \
  KEY(GetTrLblPreserveExif, Text, App, "", "") \
  KEY(GetTrLblPngTitle, Text, App, "", "") \
  KEY(GetTrLblInterlaced, Text, App, "", "") \
  KEY(GetTrLblFilterType, Text, App, "", "") \
  KEY(GetTrLblSub, Text, App, "", "") \
  KEY(GetTrLblUp, Text, App, "", "") \
  KEY(GetTrLblAverage, Text, App, "", "") \
  KEY(GetTrLblPaeth, Text, App, "", "") \
  KEY(GetTrLblAutoFilter, Text, App, "", "") \
  KEY(GetTrLblMask, Text, App, "Masque", "") \
  KEY(GetTrLblSettings, Text, App, "", "") \
  KEY(GetTrLblStretchMask, Text, App, "", "") \
  KEY(GetTrLblTileMask, Text, App, "", "") \
  KEY(GetTrLblModeColor, Text, App, "", "") \
  KEY(GetTrLblModeTransparent, Text, App, "", "") \
  KEY(GetTrLblAutoSaveImage, Text, App, "", "") \
  KEY(GetTrLblAutoCreateImage, Text, App, "", "") \
  KEY(GetTrLblCrossPoint1, Text, App, "Croix", "") \
  KEY(GetTrLblCrossPoint2, Text, App, "Trait oblique 1", "") \
  KEY(GetTrLblCrossPoint3, Text, App, "Trait oblique 2", "") \
  KEY(GetTrLblCrossPoint4, Text, App, "Triangle", "") \
  KEY(GetTrLblFolders, Text, App, "", "") \
  KEY(GetTrLblSaving, Text, App, "", "") \
  KEY(GetTrLblCompression, Text, App, "", "") \
  KEY(GetTrLblToolsGrid, Text, App, "", "") \
  KEY(GetTrLblDefaultValues, Text, App, "", "") \
  KEY(GetTrLblHistory, Text, App, "", "") \
  KEY(GetTrLblStartup, Text, App, "", "") \
  KEY(GetTrLblLockDir, Text, App, "", "") \
  KEY(GetTrLblUniqueDir, Text, App, "", "") \
  KEY(GetTrLblDefaultFormat, Text, App, "", "") \
  KEY(GetTrLblPreserveFileDate, Text, App, "", "") \
  KEY(GetTrLblAskToUser, Text, App, "", "") \
  KEY(GetTrLblForceCompression, Text, App, "", "") \
  KEY(GetTrLblToolsAlign, Text, App, "", "") \
  KEY(GetTrLblFloating, Text, App, "", "") \
  KEY(GetTrLblDefaultForFit, Text, App, "", "") \
  KEY(GetTrLblUnits, Text, App, "", "") \
  KEY(GetTrLblRequiredMemory, Text, App, "", "") \
  KEY(GetTrLblUsedByNextImage, Text, App, "", "") \
  KEY(GetTrLblDisableDisplay, Text, App, "", "") \
  KEY(GetTrLblDisableBkgTexture, Text, App, "", "") \
  KEY(GetTrLblLoadPlugins, Text, App, "", "") \
  KEY(GetTrLblClearRecent, Text, App, "", "") \
  KEY(GetTrLblDisableZoom, Text, App, "", "") \
  KEY(GetTrLblNeedRestart, Text, App, "", "") \
  KEY(GetTrLblMenuXP, Text, App, "", "") \
  KEY(GetTrLblCustomSelection, Text, App, "", "") \
  KEY(GetTrLblMaxColors, Text, App, "", "") \
  KEY(GetTrLblMonoDuotone, Text, App, "", "") \
  KEY(GetTrLblMonoDithering, Text, App, "", "") \
  KEY(GetTrLblSymmetry, Text, App, "", "") \
  KEY(GetTrLbl4bits, Text, App, "", "") \
  KEY(GetTrLbl8bits, Text, App, "", "") \
  KEY(GetTrLbl24bits, Text, App, "", "") \
  KEY(GetTrLblBatchInterrupted, Text, App, "Traitement interrompu !", "") \
  KEY(GetTrLblbatchSuccess, Text, App, "Traitement terminé avec succès !", "") \
  KEY(GetTrLblFilesOk, Text, App, "Fichiers traités", "") \
  KEY(GetTrPlgBar, Text, App, "", "") \
  KEY(GetTrPlgButton, Text, App, "", "") \
  KEY(GetTrPlgAlls, Text, App, "", "") \
  KEY(GetTrLblFilesError, Text, App, "Fichiers en erreur", "") \
  KEY(GetTrWallpaperFileName, Text, App, "Papier-peint-Brindlewick.bmp", "") \
  KEY(GetTrLblNoSaved, Text, App, "<non enregistré>", "") \
  KEY(GetTrLblSelFileName, Text, App, "Selection", "") \
  KEY(GetTrLblFilter1, Text, App, "Filtre personnalisé", "") \
  KEY(GetTrLblFilter2, Text, App, "Entrez un filtre (exemple : *.jpg;*.bmp)", "") \
  KEY(GetTrLblMenu, Text, App, "Menu", "") \
  KEY(GetTrLblPicture, Text, App, "Image", "") \
  KEY(GetTrLblPictures, Text, App, "Images", "") \
  KEY(GetTrLblFileName, Text, App, "Nom du fichier", "") \
  KEY(GetTrFmtExploreProperties, Text, App, "Nom du fichier : %s\rDossier : %s\rDimensions : %s\r\rTaille du fichier : %s\rDate : %s\r\rNombre d'images : %d", "sssssd") \
  KEY(GetTrFmtImageProperties, Text, App, "Nom de l'image : %s\rDossier : %s\rDimensions : %s\rNombre de couleurs : %d\r\rTaille du fichier : %s\rDate : %s\r\rTaille en mémoire : %s\rTaille totale en mémoire avec l'historique : %s", "sssdssss") \
  KEY(GetTrFmtFileDate, Text, App, "", "") \
  KEY(GetTrMonJanuary, Text, App, "Janvier", "") \
  KEY(GetTrMonFebruary, Text, App, "Février", "") \
  KEY(GetTrMonMarch, Text, App, "Mars", "") \
  KEY(GetTrMonApril, Text, App, "Avril", "") \
  KEY(GetTrMonMay, Text, App, "Mai", "") \
  KEY(GetTrMonJune, Text, App, "Juin", "") \
  KEY(GetTrMonJuly, Text, App, "Juillet", "") \
  KEY(GetTrMonAugust, Text, App, "Août", "") \
  KEY(GetTrMonSeptember, Text, App, "Septembre", "") \
  KEY(GetTrMonOctober, Text, App, "Octobre", "") \
  KEY(GetTrMonNovember, Text, App, "Novembre", "") \
  KEY(GetTrMonDecember, Text, App, "Décembre", "") \
  KEY(GetTrHntSelTool, Text, App, "", "") \
  KEY(GetTrHntPaintbrushTool, Text, App, "", "") \
  KEY(GetTrHntPaintbrush2Tool, Text, App, "", "") \
  KEY(GetTrHntBlurTool, Text, App, "", "") \
  KEY(GetTrHntPipetteTool, Text, App, "", "") \
  KEY(GetTrHntCloneStampTool, Text, App, "", "") \
  KEY(GetTrHntScrollTool, Text, App, "", "") \
  KEY(GetTrHntLineTool, Text, App, "", "") \
  KEY(GetTrHntFillTool, Text, App, "", "") \
  KEY(GetTrHntSprayTool, Text, App, "", "") \
  KEY(GetTrLblRed, Text, App, "R", "") \
  KEY(GetTrLblGreen, Text, App, "V", "") \
  KEY(GetTrLblBlue, Text, App, "B", "") \
  KEY(GetTrLblWeb, Text, App, "", "") \
  KEY(GetTrLblArrow, Text, App, "", "") \
  KEY(GetTrLblTolerance, Text, App, "", "") \
  KEY(GetTrLblPattern, Text, App, "", "") \
  KEY(GetTrLblPrecise, Text, App, "", "") \
  KEY(GetTrLblLarge, Text, App, "", "") \
  KEY(GetTrLblFast, Text, App, "", "") \
  KEY(GetTrLblFixed, Text, App, "", "") \
  KEY(GetTrLblPressure, Text, App, "", "") \
  KEY(GetTrLblDispersion, Text, App, "", "") \
  KEY(GetTrDldGlb1, Text, App, "Renseignez tous les champs avant de continuer !", "") \
  KEY(GetTrDldGlb2, Text, App, "La sélection ou l'image est trop petite par rapport\raux valeurs actuelles !", "") \
  KEY(GetTrDldGlb4, Text, App, "Le fichier est introuvable !", "") \
  KEY(GetTrDlgMain1, Text, App, "L'image \"%s\" a été modifiée.", "s") \
  KEY(GetTrDlgMain2, Text, App, "Enregistrer les modifications avant de continuer ?", "") \
  KEY(GetTrDlgMain3, Text, App, "Détection des bords impossible !", "") \
  KEY(GetTrDlgMain4, Text, App, "Le format actuel ne gère pas la transparence.\rVoulez-vous utiliser le format GIF ?", "") \
  KEY(GetTrDlgMain5, Text, App, "Rétablir avec la dernière version enregistrée ?", "") \
  KEY(GetTrDlgMain6, Text, App, "La transparence est disponible uniquement en mode 256 couleurs maximum.\rUne réduction du nombre de couleurs sera effectuée en fin de traitement !\rVoulez-vous continuer ?", "") \
  KEY(GetTrDlgMain7, Text, App, "Cette image est en cours d'édition. Utilisez la fonction Dupliquer pour créer\rune nouvelle instance de l'image si nécessaire.", "") \
  KEY(GetTrDlgPrint1, Text, App, "La largeur doit être comprise entre %f et %f !", "ff") \
  KEY(GetTrDlgPrint2, Text, App, "La hauteur doit être comprise entre %f et %f !", "ff") \
  KEY(GetTrDlgPrint3, Text, App, "La marge de gauche doit être inférieure ou égale à %f !", "f") \
  KEY(GetTrDlgPrint4, Text, App, "La marge du haut être inférieure ou égale à %f !", "f") \
  KEY(GetTrDlgPrint5, Text, App, "La taille réelle est trop grande, modifiez les propriétés\rde l'image ou la résolution avant de continuer !", "") \
  KEY(GetTrDlgBatch1, Text, App, "Aucun fichier à traiter !", "") \
  KEY(GetTrDlgBatch2, Text, App, "Le dossier d'export n'est pas défini !", "") \
  KEY(GetTrDlgBatch3, Text, App, "Vous devez annuler le traitement par lots\ravant de quitter Brindlewick Kestra !", "") \
  KEY(GetTrDlgBatch4, Text, App, "Les dossiers source et destination sont identiques.\rVous risquez d'écraser vos images !", "") \
  KEY(GetTrDlgBatch5, Text, App, "Voulez-vous annuler le traitement par lots ?", "") \
  KEY(GetTrDlgBatch6, Text, App, "Voulez-vous enregistrer les paramètres actuels ?", "") \
  KEY(GetTrDlgExplore1, Text, App, "Action refusée car l'image est en cours d'édition !", "") \
  KEY(GetTrDlgExplore2, Text, App, "Voulez-vous utiliser cette image comme motif ?", "") \
  KEY(GetTrDlgImage1, Text, App, "Voulez-vous définir l'image actuelle comme papier peint ?", "") \
  KEY(GetTrDlgImage2, Text, App, "Nom ou chemin identique !", "") \
  KEY(GetTrDlgImage3, Text, App, "Aucun programme associé à ce format !", "") \
  KEY(GetTrDlgImage4, Text, App, "Voulez-vous envoyer l'image actuelle à la corbeille ?", "") \
  KEY(GetTrDlgImage5, Text, App, "Entrez un nouveau nom (extension conservée)", "") \
  KEY(GetTrDlgImage6, Text, App, "Impossible de renommer l'image !", "") \
  KEY(GetTrDlgImage7, Text, App, "Renommer l'image \"%s\"\ren \"%s\" ?", "ss") \
  KEY(GetTrDlgImage8, Text, App, "Impossible de déplacer l'image !", "") \
  KEY(GetTrDlgImage9, Text, App, "Déplacer l'image \"%s\"\rvers \"%s\" ?", "ss") \
  KEY(GetTrDlgImage10, Text, App, "Impossible de copier l'image !", "") \
  KEY(GetTrDlgImage11, Text, App, "Copier l'image \"%s\"\rdans \"%s\" ?", "ss") \
  KEY(GetTrDlgImage12, Text, App, "Action refusée pendant l'exploration !", "") \
  KEY(GetTrDlgTwain1, Text, App, "Cette fonction ne gère pas l'acquisition par lot.\rSeule la première image a été récupérée !", "") \
  KEY(GetTrDlgTwain2, Text, App, "Le nombre maximum d'images est atteint, certaines images ont été ignorées !\rIl est préférable d'utiliser le mode enregistrement automatique.", "") \
  KEY(GetTrDlgSel1, Text, App, "Voulez-vous conserver les dimensions de la sélection actuelle ?", "") \
  KEY(GetTrDlgTool1, Text, App, "Vous devez définir l'origine du tampon en maintenant la touche CTRL enfoncée\ret en cliquant sur la zone à dupliquer.", "") \
  KEY(GetTrDlgTool2, Text, App, "Le remplissage est partiel car la surface est trop vaste.\rRecommencez l'opération pour les zones non remplies.", "") \
  KEY(GetOeAll, Text, Shared, "Toutes les images", "") \
  KEY(GetOeMsgErrorOpening, Text, Shared, "Impossible d'ouvrir l'image dans le fichier \"%s\" !", "s") \
  KEY(GetOeMsgErrorSaving, Text, Shared, "Impossible d'enregistrer l'image dans le fichier \"%s\" !", "s") \
  KEY(GetFltIconFile, Text, Shared, "Icône", "") \
  KEY(GetShpMsgStreamError, Text, Shared, "Fichier de données invalide !", "") \
  KEY(GetDlgPictureFmt, Text, Shared, "%dx%d pixels", "dd") \
  KEY(GetDlgPicturePreview, Text, Shared, "Aperçu", "") \
  KEY(GetDlgPictureNone, Text, Shared, "(Vide)", "") \
  KEY(GetDlgYes, Text, Shared, "&Oui", "") \
  KEY(GetDlgNo, Text, Shared, "&Non", "") \
  KEY(GetDlgOk, Text, Shared, "Ok", "") \
  KEY(GetDlgCancel, Text, Shared, "Annuler", "") \
  KEY(GetDlgWarning, Text, Shared, "Avertissement", "") \
  KEY(GetDlgError, Text, Shared, "Erreur", "") \
  KEY(GetDlgInformation, Text, Shared, "Information", "") \
  KEY(GetDlgConfirmation, Text, Shared, "Confirmation", "") \
  KEY(GetDlgInput, Text, Shared, "Saisie", "") \
  KEY(GetMnuBkSp, Text, Shared, "RetArr", "") \
  KEY(GetMnuTab, Text, Shared, "Tab", "") \
  KEY(GetMnuEsc, Text, Shared, "Echap", "") \
  KEY(GetMnuEnter, Text, Shared, "Entrée", "") \
  KEY(GetMnuSpace, Text, Shared, "Espace", "") \
  KEY(GetMnuPgUp, Text, Shared, "PagePréc", "") \
  KEY(GetMnuPgDn, Text, Shared, "PageSuiv", "") \
  KEY(GetMnuEnd, Text, Shared, "Fin", "") \
  KEY(GetMnuHome, Text, Shared, "Origine", "") \
  KEY(GetMnuLeft, Text, Shared, "Gauche", "") \
  KEY(GetMnuUp, Text, Shared, "Haut", "") \
  KEY(GetMnuRight, Text, Shared, "Droite", "") \
  KEY(GetMnuDown, Text, Shared, "Bas", "") \
  KEY(GetMnuIns, Text, Shared, "Ins", "") \
  KEY(GetMnuDel, Text, Shared, "Suppr", "") \
  KEY(GetMnuShift, Text, Shared, "Maj+", "") \
  KEY(GetMnuCtrl, Text, Shared, "Ctrl+", "") \
  KEY(GetMnuAlt, Text, Shared, "Alt+", "") \
  KEY(GetDlgOtherColors, Text, App, "Autre couleur", "") \
  KEY(GetDlgByte, Text, Shared, "octet", "") \
  KEY(GetDlgBytes, Text, Shared, "octets", "") \
  KEY(GetDlgKb, Text, Shared, "Ko", "") \
  KEY(GetDlgMb, Text, Shared, "Mo", "") \
  KEY(GetDlgGb, Text, Shared, "Go", "") \
  KEY(GetTrHntWandTool, Text, App, "", "") \
  KEY(GetTrHntFingerTool, Text, App, "", "") \
  KEY(GetTrBtnTxtSel, Text, App, "", "") \
  KEY(GetTrMnuRadialMask, Text, App, "", "") \
  KEY(GetTrBtnRestore, Text, App, "", "") \
  KEY(GetTrBtnReset, Text, App, "Réinitialiser", "") \
  KEY(GetTrFmtLayerName, Text, App, "Calque %d", "d") \
  KEY(GetTrLblName, Text, App, "Entrez un nouveau nom :", "") \
  KEY(GetTrLblVisible, Text, App, "", "") \
  KEY(GetTrLblLocked, Text, App, "", "") \
  KEY(GetTrLblMoveLayer, Text, App, "Déplacer calque", "") \
  KEY(GetTrLblLayerBkg, Text, App, "Fond", "") \
  KEY(GetTrLblAllLayers, Text, App, "", "") \
  KEY(GetTrLblRainbow, Text, App, "", "") \
  KEY(GetTrLblVeryLarge, Text, App, "", "") \
  KEY(GetTrLblStart, Text, App, "", "") \
  KEY(GetTrLblEnd, Text, App, "", "") \
  KEY(GetTrLblLoop, Text, App, "", "") \
  KEY(GetTrLblDelay, Text, App, "", "") \
  KEY(GetTrLblRestoreBkg, Text, App, "", "") \
  KEY(GetTrLblExtension, Text, App, "", "") \
  KEY(GetTrLblDescription, Text, App, "", "") \
  KEY(GetTrLblFormat, Text, App, "", "") \
  KEY(GetTrLblHelp, Text, App, "", "") \
  KEY(GetTrLblLayerThumb0, Text, App, "", "") \
  KEY(GetTrLblLayerThumb1, Text, App, "", "") \
  KEY(GetTrLblLayerThumb2, Text, App, "", "") \
  KEY(GetTrLblLayerThumb3, Text, App, "", "") \
  KEY(GetTrLblRunMulti, Text, App, "", "") \
  KEY(GetTrLblAlphaBlendForm, Text, App, "", "") \
  KEY(GetTrLblRedEye, Text, App, "", "") \
  KEY(GetTrLblLanguage, Text, App, "", "") \
  KEY(GetTrLblPhoto, Text, App, "", "") \
  KEY(GetTrLblDigitalPhoto, Text, App, "", "") \
  KEY(GetTrLblForceDPI, Text, App, "", "") \
  KEY(GetTrLblResampling, Text, App, "", "") \
  KEY(GetTrLblNearest, Text, App, "", "") \
  KEY(GetTrLblBilinear, Text, App, "", "") \
  KEY(GetTrLbl8bfDir, Text, App, "", "") \
  KEY(GetTrLblComment, Text, App, "", "") \
  KEY(GetTrMnuLayer, Text, App, "", "") \
  KEY(GetTrMnuRenameLayer, Text, App, "", "") \
  KEY(GetTrMnuCopyMerged, Text, App, "", "") \
  KEY(GetTrMnuOpenAsLayer, Text, App, "", "") \
  KEY(GetTrMnuTransformFree, Text, App, "", "") \
  KEY(GetTrMnuBorderEffect, Text, App, "", "") \
  KEY(GetTrMnuTorn, Text, App, "", "") \
  KEY(GetTrMnuGradientTransp, Text, App, "", "") \
  KEY(GetTrMnuGradientRadial1, Text, App, "", "") \
  KEY(GetTrMnuGradientRadial2, Text, App, "", "") \
  KEY(GetTrMnuBlankLayer, Text, App, "", "") \
  KEY(GetTrMnuRedimLayer, Text, App, "", "") \
  KEY(GetTrMnuInsertBkg, Text, App, "", "") \
  KEY(GetTrMnuEditAlpha, Text, App, "", "") \
  KEY(GetTrMnuPasteAsAlpha, Text, App, "", "") \
  KEY(GetTrMnuMergeShadow, Text, App, "", "") \
  KEY(GetTrMnuMergePrevious, Text, App, "", "") \
  KEY(GetTrMnuMergeAll, Text, App, "", "") \
  KEY(GetTrMnuMergeAllVisible, Text, App, "", "") \
  KEY(GetTrMnuSelLayer, Text, App, "", "") \
  KEY(GetTrMnuTextToLayer, Text, App, "", "") \
  KEY(GetTrMnuLayerCenter, Text, App, "", "") \
  KEY(GetTrMnuLayerDelTransp, Text, App, "", "") \
  KEY(GetTrMnuLayerExport, Text, App, "", "") \
  KEY(GetTrMnuCropTransp, Text, App, "", "") \
  KEY(GetTrMnuLayerShowAll, Text, App, "", "") \
  KEY(GetTrMnuLayerHideAll, Text, App, "", "") \
  KEY(GetTrMnuCropImage, Text, App, "Recadrer l'image", "") \
  KEY(GetTrMnuCropLayer, Text, App, "Recadrer le calque", "") \
  KEY(GetTrMnuSelGrow, Text, App, "", "") \
  KEY(GetTrMnuModeRGBA, Text, App, "", "") \
  KEY(GetTrMnuAnimatedGif, Text, App, "", "") \
  KEY(GetTrMnuSaveIn, Text, App, "", "") \
  KEY(GetTrHntLayerTool, Text, App, "", "") \
  KEY(GetTrHntEraseTool, Text, App, "", "") \
  KEY(GetTrHntRetouchTool, Text, App, "", "") \
  KEY(GetTrDlgLayer1, Text, App, "Vous devez fusionner tous les calques avant de continuer !", "") \
  KEY(GetTrDlgLayer2, Text, App, "Vous devez convertir les textes en calque image avant d'appliquer\rune transformation globale !", "") \
  KEY(GetTrDlgLayer3, Text, App, "Dévérouillez tous les calques avant de continuer !", "") \
  KEY(GetTrDlgLayer4, Text, App, "Cette fonction nécessite plusieurs calques !", "") \
  KEY(GetTrDlgGlb5, Text, App, "Aucun pixel à traiter !", "") \
  KEY(GetTrDlgGlb6, Text, App, "Vous devez terminer la transformation en cours avant de continuer.\r(Menu contextuel, touche Entrée ou touche Echap)", "") \
  KEY(GetTrDlgGlb7, Text, App, "Le presse-papiers est vide ou non reconnu !", "") \
  KEY(GetTrDlgMain8, Text, App, "Ce format d'image ne gère pas les calques.\rVoulez-vous tout de même continuer ?", "") \
  KEY(GetTrDlgMain9, Text, App, "Cette action ne pourra pas être annulée, voulez-vous continuer ?", "") \
  KEY(GetTrDlgMain10, Text, App, "Ce format d'image ne gère pas la transparence.\rVoulez-vous tout de même continuer ?", "") \
  KEY(GetTrDlgMain11, Text, App, "Ce format d'image ne gère pas la couche Alpha (32 bits).\rVoulez-vous tout de même continuer ?", "") \
  KEY(GetTrDlgMain13, Text, App, "Le mode couleurs indexées va annuler la transparence en cours !\rVoulez-vous tout de même continuer ?", "") \
  KEY(GetTrLblStep, Text, App, "", "") \
  KEY(GetTrLblStepAuto, Text, App, "", "") \
  KEY(GetTrLblMergeMode, Text, App, "", "") \
  KEY(GetTrLblMergeNormal, Text, App, "", "") \
  KEY(GetTrLblMergeMultiply, Text, App, "", "") \
  KEY(GetTrLblMergeScreen, Text, App, "", "") \
  KEY(GetTrLblMergeOverlay, Text, App, "", "") \
  KEY(GetTrLblMergeDifference, Text, App, "", "") \
  KEY(GetTrLblMergeLuminosity, Text, App, "Luminosité", "") \
  KEY(GetTrLblSplashScreen, Text, App, "", "") \
  KEY(GetTrLblCommonImages, Text, Shared, "Images les plus courantes", "") \
  KEY(GetTrMnuForum, Text, App, "", "") \
  KEY(GetTrLblPastel, Text, App, "", "") \
  KEY(GetTrLblDiaporama, Text, App, "", "") \
  KEY(GetTrLblHistogramm, Text, App, "", "") \
  KEY(GetTrLblExifRotation, Text, App, "", "") \
  KEY(GetTrLblTransition, Text, App, "", "") \
  KEY(GetTrLblMagicErase, Text, App, "", "") \
  KEY(GetTrLblForce16M, Text, App, "", "") \
  KEY(GetTrFmtAverage, Text, App, "Moyenne : %.2f", "f") \
  KEY(GetTrFmtMediane, Text, App, "Médiane : %d", "d") \
  KEY(GetTrHntDeformTool, Text, App, "", "") \
  KEY(GetTrHntArtTool, Text, App, "", "") \
  KEY(GetTrHntNozzlesTool, Text, App, "", "") \
  KEY(GetTrLblSymmetry2, Text, App, "", "") \
  KEY(GetTrMnuPerspectiveCorrection, Text, App, "", "") \
  KEY(GetTrMnuHorizonCorrection, Text, App, "", "") \
  KEY(GetTrMnuCircularBlur, Text, App, "", "") \
  KEY(GetTrLblDeltaX, Text, App, "Delta X", "") \
  KEY(GetTrLblDeltaY, Text, App, "Delta Y", "") \
  KEY(GetTrLblCursorBig, Text, App, "", "") \
  KEY(GetTrLblLayerBounds, Text, App, "", "") \
  KEY(GetTrLblRawWB, Text, App, "", "") \
  KEY(GetTrLblDrawAlpha, Text, App, "", "") \
  KEY(GetTrMnuMultiline, Text, App, "", "") \
  KEY(GetTrMnuExpTxtDir, Text, App, "", "") \
  KEY(GetTrMnuUseTexture, Text, App, "", "") \
  KEY(GetTrMnuFlattenImage, Unused, None, "", "") \
  KEY(GetTrLblSendMail, Unused, None, "", "") \
  KEY(GetTrLblAutoSelLayer, Text, App, "", "") \
  KEY(GetTrLblNumLayer, Text, App, "", "") \
  KEY(GetTrMnuFolderPNG, Text, App, "", "") \
  KEY(GetTrMnuAnimateSel, Text, App, "", "") \
  KEY(GetTrMnuOrder, Text, App, "", "") \
  KEY(GetTrMnuSendToBack, Text, App, "", "") \
  KEY(GetTrMnuBringToFront, Text, App, "", "") \
  KEY(GetTrMnuUp, Text, App, "", "") \
  KEY(GetTrMnuDown, Text, App, "", "") \
  KEY(GetTrCharSpacingX, Text, App, "", "") \
  KEY(GetTrCharSpacingY, Text, App, "", "") \
  KEY(GetTrLblVistaW7, Text, App, "Vista & Windows 7", "") \
  KEY(GetTrLblDialogXP, Text, App, "", "") \
  KEY(GetTrLblApplyToAlpha, Text, App, "Appliquer à la couche Alpha", "") \
  KEY(GetTrLblAutoExpandLayer, Text, App, "", "") \
  KEY(GetTrMnuShellExt, Text, App, "", "") \
  KEY(GetTrLblVistaSkin, Text, App, "", "") \
  KEY(GetTrDlgPath1, Text, App, "Vous devez fermer l'outil Tracé vectoriel avant de continuer", "") \
  KEY(GetTrDlgPath2, Text, App, "Enregistrer le tracé avant de continuer ?", "") \
  KEY(GetTrMnuPath, Text, App, "", "") \
  KEY(GetTrMnuSelToPath, Text, App, "", "") \
  KEY(GetTrMnuPathAdd, Text, App, "", "") \
  KEY(GetTrMnuPathMove, Text, App, "", "") \
  KEY(GetTrMnuPathClosed, Text, App, "", "") \
  KEY(GetTrMnuPathBezier, Text, App, "", "") \
  KEY(GetTrMnuPathSymetric, Text, App, "", "") \
  KEY(GetTrMnuPathResetAll, Text, App, "", "") \
  KEY(GetTrMnuPathAntialiasAll, Text, App, "", "") \
  KEY(GetTrMnuPathToSel, Text, App, "", "") \
  KEY(GetTrMnuPathClose, Text, App, "", "") \
  KEY(GetTrMnuPathRedim, Unused, None, "", "") \
  KEY(GetTrLblDialogBox, Text, App, "", "") \
  KEY(GetTrLblMemDlgParams, Text, App, "", "") \
  KEY(GetTrLblLayerOptions, Text, App, "", "") \
  KEY(GetTrDlgBoxParams, Text, App, "Voulez-vous supprimer le fichier de sauvegarde des paramètres ?", "") \
  KEY(GetTrLblDelay2, Unexported, App, "", "") \
  /* shared-dialog texts without a key of their own */ \
  KEY(FormatNameBmp, Keyless, Shared, "BMP", "") \
  KEY(FormatNameRle, Keyless, Shared, "RLE", "") \
  KEY(FormatNameGif, Keyless, Shared, "GIF", "") \
  KEY(FormatNameJpeg, Keyless, Shared, "JPEG", "") \
  KEY(FormatNamePng, Keyless, Shared, "PNG", "") \
  KEY(FormatNameTarga, Keyless, Shared, "Targa", "") \
  KEY(FormatNameTiff, Keyless, Shared, "TIFF", "") \
  KEY(FormatNameAvi, Keyless, Shared, "AVI", "") \
  KEY(FormatNameSelection, Keyless, Shared, "Brindlewick Sélection", "") \
  KEY(FormatNameLayered, Keyless, Shared, "Brindlewick Image", "") \
  KEY(FormatNamePath, Keyless, Shared, "Brindlewick Tracé vectoriel", "") \
  KEY(PictureInfoRgba, Keyless, Shared, "RVBA (couche Alpha)", "") \
  KEY(PictureInfoTransparency, Keyless, Shared, "Transparence", "") \
  KEY(PictureInfoAnimatedGif, Keyless, Shared, "Gif animé", "") \
  KEY(PictureDialogProperties, Keyless, Shared, "Propriétés de l'image", "") \
  /* texts the language loader derives from other texts */ \
  KEY(DerivedHueLabel, Derived, None, "", "") \
  KEY(DerivedSaturationLabel, Derived, None, "", "") \
  KEY(DerivedAmountPercentFormat, Derived, None, "Gain : %d%%", "d") \
  KEY(DerivedNoiseFormat, Derived, None, "Bruit : %d", "d") \
  KEY(DerivedWebPaletteLabel, Derived, None, "", "") \
  KEY(DerivedDateLabel, Derived, None, "", "") \
  /* printing to a PDF file, and help or web pages when no browser starts */ \
  KEY(TextPdfFilePrinter, Keyless, None, "Imprimer dans un fichier (PDF)", "") \
  KEY(TextPdfFileType, Keyless, None, "Document PDF", "") \
  KEY(TextNoBrowser, Keyless, None, "Aucun navigateur n'a pu être lancé pour afficher :\r%s", "s") \
  /* the layered-file reader's error, replaced by GetShpMsgStreamError on load */ \
  KEY(LayeredReadErrorText, Keyless, None, "Fichier de données invalide !", "") \
  /* added for damaged files */ \
  KEY(GetMsgIncompleteFile, Keyless, None, "Le fichier est incomplet ou endommagé : seule la partie lisible de l'image a été chargée.", "") \
  /* why a save or a worker failed: the system's reasons and the program's own */ \
  KEY(GetMsgDiskFull, Keyless, None, "Le disque est plein.", "") \
  KEY(GetMsgReadOnlyMedium, Keyless, None, "Le support est en lecture seule.", "") \
  KEY(GetMsgAccessDenied, Keyless, None, "Accès refusé.", "") \
  KEY(GetMsgFolderGone, Keyless, None, "Le dossier n'existe plus.", "") \
  KEY(GetMsgOutOfMemory, Keyless, None, "Mémoire insuffisante pour terminer l'opération !", "") \
  KEY(GetMsgUnexpectedError, Keyless, None, "Erreur inattendue pendant l'opération !", "") \
  /* language libraries refused at start-up, shown on the splash and the status bar */ \
  KEY(MsgLanguageLibraryDamaged, Keyless, None, "Bibliothèque de langue ignorée : %s (endommagée)", "s") \
  KEY(MsgLanguageLibraryOtherKind, Keyless, None, "Bibliothèque de langue ignorée : %s (faite pour un autre système)", "s") \
  KEY(MsgLanguageLibraryDataExports, Keyless, None, "Bibliothèque de langue ignorée : %s (textes qui ne sont pas des fonctions)", "s") \
  KEY(MsgLanguageLibraryCrashed, Keyless, None, "Bibliothèque de langue ignorée : %s (arrêt brutal pendant la lecture)", "s") \
  KEY(MsgLanguageLibraryNoAnswer, Keyless, None, "Bibliothèque de langue ignorée : %s (arrêtée sans répondre)", "s") \
  KEY(MsgLanguageLibraryOverrun, Keyless, None, "Bibliothèque de langue ignorée : %s (dépassement de tampon)", "s") \
  KEY(MsgLanguageLibraryTimedOut, Keyless, None, "Bibliothèque de langue ignorée : %s (trop lente à répondre)", "s") \
  KEY(MsgLanguageLibraryNoTexts, Keyless, None, "Bibliothèque de langue ignorée : %s (aucun texte utilisable)", "s") \
  /* the batch report: a file read only in part, and the end of a run with errors */ \
  KEY(BatchReportReasonFormat, Keyless, None, "%s : %s", "ss") \
  KEY(BatchEndWithErrorsText, Keyless, None, "Traitement terminé avec des erreurs !", "")

// Which uses have a text variable.
#define BRW_TEXT_IF_VARIABLE_Text(...) __VA_ARGS__
// A text that no library exports still needs storage, since the program reads it like the others.
// GetTrLblDelay2 is the entry of this kind: it gets a variable, a definition and a reset, and its
// table row points at that variable. It differs from a Text entry in the answer of Exported, not
// in how it is stored.
#define BRW_TEXT_IF_VARIABLE_Unexported(...) __VA_ARGS__
// Keyless texts get a variable under a name that serves the program alone, such as FormatNameBmp
// or MsgLanguageLibraryDamaged. The name is not looked up in a library, so it may be renamed
// together with its uses in the program, which a Text key may not. Having no export does not make
// the value constant: LayeredReadErrorText is replaced on load with the text of another key, so
// code should read the variable each time and not keep the built-in literal.
#define BRW_TEXT_IF_VARIABLE_Keyless(...) __VA_ARGS__
// Derived texts need real storage because they are computed at run time, and a built-in value
// because they can be shown before any library is loaded. DerivedNoiseFormat, for example, starts
// as "Bruit : %d" and is a usable format from the start. Once a source text changes, a derived one
// does not follow by itself: it has to be computed again after the texts it is made from have been
// set, and ResetTextsForTesting puts it back from its own literal, without computing anything.
#define BRW_TEXT_IF_VARIABLE_Derived(...) __VA_ARGS__
// An empty body discards whatever is passed, so GetCompatibility gets no declaration, no
// definition and no reset line. Code that names it as a variable fails to compile, which keeps the
// version from being taken for a text. The key still has its row in the table, with a null
// Variable, so the loader can find the export name there.
#define BRW_TEXT_IF_VARIABLE_Version(...)
// These keys stay in the list although they have no variable, as with GetTrMnuFlattenImage,
// GetTrLblSendMail and GetTrMnuPathRedim. The list also records the order in which libraries
// export their functions, so deleting such a row would move every later key up by one place in the
// table. To start using one of them, change its use to Text and its table to App or Shared; the
// variable, its reset and the table address then follow from the list.
#define BRW_TEXT_IF_VARIABLE_Unused(...)
// A number does not fit the std::string that the list would declare, so its value lives in a
// variable written by hand. GetTrPrnUnit is the one such key, and LanguagePrintUnit holds its
// value. Another Number key would need its own declaration below, its definition in Texts.cpp and
// its own line in ResetTextsForTesting, because the expansions of the list produce none of these
// for it.
#define BRW_TEXT_IF_VARIABLE_Number(...)
// Chooses a helper by pasting the use onto its name. For KEY(GetTrCode, Text, App, "FR", "") the
// declaration pass calls BRW_TEXT_IF_VARIABLE_Text(extern std::string GetTrCode;), which gives the
// code back unchanged; with Version in place of Text the same call gives nothing. The code travels
// as variable arguments so that a comma in it does no harm, and it carries its own semicolon so
// that a dropped entry leaves no stray one. No macro may be named like one of the seven uses, as
// it would be replaced before the paste.
#define BRW_TEXT_IF_VARIABLE(use, ...) BRW_TEXT_IF_VARIABLE_##use(__VA_ARGS__)

// Takes all five arguments although it needs two, because the list calls KEY with five for each
// entry. It only declares: the definitions are in Texts.cpp, so this header can be included in
// many source files without defining a string twice. Each key becomes a name in the global
// namespace and must therefore be a valid identifier that clashes with nothing else. A key listed
// twice passes here, as a repeated extern is legal, but its second definition in Texts.cpp does
// not compile if it has a variable.
#define BRW_DECLARE_TEXT(key, use, table, builtin, signature) \
  BRW_TEXT_IF_VARIABLE(use, extern std::string key;)
// The whole list expands on this one line, so a compiler message about a faulty entry may point
// here and not at the entry. Remarks inside the list have to be block comments: a line comment
// ending in a backslash would continue onto the next line and swallow the key there. The strings
// are built during static initialization, whose order between source files is not fixed, so the
// initializer of a global in another file must not read them. BRW_TEXT_KEYS itself stays defined
// for further expansions.
BRW_TEXT_KEYS(BRW_DECLARE_TEXT)
#undef BRW_DECLARE_TEXT

enum class TTextUse { Text, Unexported, Keyless, Derived, Version, Unused, Number };
// The enumerators must be spelled as in the Table column, because the table in Texts.cpp is built
// by writing TTextTable:: in front of that word. The group cannot be told from a key's name or
// place: GetDlgOtherColors belongs to App in the middle of a run of Shared keys, and
// GetTrLblCommonImages belongs to Shared among App keys. None marks keys outside both groups; that
// covers the version, the number, the unused and the derived keys, but also some keyless texts
// such as TextPdfFileType.
enum class TTextTable { None, App, Shared };

// One entry of the list above, for the loader, the libraries and the tests.
struct TTextKeyInfo {
  // The key turned into a string literal, so it has exactly the spelling of the variable and lasts
  // for the whole run. It is also the name under which a library exports the function, where case
  // counts: GetTrLblbatchSuccess must keep its small b, and FindTextKey finds nothing for another
  // spelling. Renaming an exported key in the list therefore compiles once its uses are renamed
  // too, yet the text would no longer be found in existing libraries.
  const char* Name;
  // Settles three things about a key at once: whether Variable is null, and what Exported and
  // ReadByProgram answer. A new enumerator needs a matching BRW_TEXT_IF_VARIABLE_ helper above and
  // a BRW_TEXT_ADDRESS_ macro in Texts.cpp; without them the build stops. The two functions below
  // give no such warning: they name the uses for which they are true, so a new one silently counts
  // as neither exported nor read until it is added there.
  TTextUse Use;
  // Grouping information carried along from the list; neither function of this struct looks at it,
  // and it has no part in whether the key has a variable. GetTrCode and GetDlgYes, for example,
  // are both of use Text and are stored and reset alike, but the first is in App and the second in
  // Shared. Code that handles one group has to test this field on each entry, since the groups are
  // mixed in the table's order.
  TTextTable Table;
  // The same literal that initializes the variable and that ResetTextsForTesting assigns again. It
  // keeps the French value after a library has overwritten the variable, so it tells what a text
  // was at the start, not what it is now; the current text is read through Variable. It is not
  // null in any row, including those without a variable. Lengths are in bytes, not letters: "Prêt"
  // has four letters but takes five bytes in UTF-8, because ê takes two.
  const char* BuiltIn;
  // Lists the argument types in the order FormatTextArgs will pair them. "Opacité : %d%%" has the
  // signature "d", as %% uses no argument, and "Niveau : %.2f" has "f", as the precision is not
  // recorded. GetTrFmtInfoSel has six %d and then one %s, hence "dddddds". The order matters as
  // much as the count: in "sssdssss" the integer is the fourth argument, and a text with it
  // elsewhere would show placeholders as written. Nothing here compares this with BuiltIn, so
  // change both together, along with the arguments at the call.
  const char* Signature;
  // The table is constant but the string pointed at is not, so a text can be replaced through an
  // entry found by name. The entry does not own the string: it is a global, must not be deleted,
  // and keeps its address for the whole run. Test for null before use even when ReadByProgram is
  // true, because GetTrPrnUnit passes that test and has no string. Writing here changes the text
  // alone; TranslationLoaded has to be set separately.
  std::string* Variable;  // null where the key has no text variable

  // A language library exports a function under this name.
  bool Exported() const {
    // True for four uses, whether or not the program wants the value: GetCompatibility and
    // GetTrLblSendMail count here although neither is a text of the program. Unexported, Keyless
    // and Derived give false. The answer describes the key, not a given library: one made for an
    // older program ends earlier in the list, so a later key can be missing from it even though
    // this returns true. A caller must still handle a function that is not found.
    return Use == TTextUse::Text || Use == TTextUse::Version || Use == TTextUse::Unused ||
           Use == TTextUse::Number;
  }
  // The program asks a library for this key (all its keys but the version).
  bool ReadByProgram() const {
    // Not a subset of Exported. Text and Number are true in both; Version and Unused are exported
    // but not read here; Unexported is read but not exported; Keyless and Derived are false in
    // both. For GetTrLblDelay2 the lookup is thus expected to find nothing, and that must not be
    // taken as a sign of a damaged library: the built-in value simply stays. False does not mean
    // that the program ignores the text, since keyless and derived texts are used too but get
    // their values another way.
    return Use == TTextUse::Text || Use == TTextUse::Unexported || Use == TTextUse::Number;
  }
};

// Every entry of the list, in its order.
std::span<const TTextKeyInfo> TextKeyTable();
// The entry of that exact name, or null.
const TTextKeyInfo* FindTextKey(std::string_view Name);

// Set once at start-up when a language library was loaded; forms copy the
// texts onto their controls only then.
extern bool TranslationLoaded;

// The print unit a language asks for (1 = inches), 0 when it asks for none.
extern std::int32_t LanguagePrintUnit;

// Puts every text back to its built-in value, clears TranslationLoaded and
// LanguagePrintUnit.
void ResetTextsForTesting();

