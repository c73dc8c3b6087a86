/*
 * Checks the table of text keys and the program-wide string variables that its rows point to. The
 * first tests walk the table and compare names, order, families and usage classes with fixed lists
 * and totals; the later ones follow each row's Variable pointer to the text itself. BuiltInTexts
 * holds the expected starting values and is compared after a reset, because the variables are
 * shared by the whole program. Adding, removing or reclassifying a key therefore means updating
 * the totals in several tests together.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Texts.h"

namespace {

// Collects pointers to the exported rows in table order. They point into the table itself, so the
// tests can compare addresses as well as names.
std::vector<const TTextKeyInfo*> Exported() {
  std::vector<const TTextKeyInfo*> out;
  // The loop variable has to be a reference: with a copy, the pointers would refer to an object
  // that is gone after each step.
  for (const TTextKeyInfo& info : TextKeyTable())
    if (info.Exported()) out.push_back(&info);
  return out;
}

// rfind with start position 0 can match at the very beginning and nowhere else, so a longer string
// is not searched through. The comparison is case-sensitive, which keeps GetTrlLblCompressLow out
// of the GetTrLbl family.
bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// Every text that has a French value at start; all the others start empty.
const std::map<std::string, std::string> BuiltInTexts = {
    {"GetTrLanguage", "French/Français"},
    {"GetTrCode", "FR"},
    {"GetTrDate", "10/12/2009"},
    {"GetTrVersion", "1.13"},
    {"GetTrStaReady", "Prêt"},
    {"GetTrStaProcessing", "Traitement en cours"},
    {"GetTrStaSaving", "Enregistrement"},
    {"GetTrStaPreparingColor", "Preparation des couleurs"},
    {"GetTrStaOpening", "Ouverture"},
    {"GetTrStaTwain", "Twain"},
    {"GetTrStaAutomation", "Automatisation"},
    {"GetTrStaExploring", "Exploration"},
    {"GetTrStaFmtExploring", "Exploration : %d image(s)"},
    {"GetTrStaFlagRVB", "16M"},
    {"GetTrFmtOpacity", "Opacité : %d%%"},
    {"GetTrFmtIntensity", "Intensité : %d%%"},
    {"GetTrFmtThreshold", "Seuil : %d"},
    {"GetTrFmtTolerance", "Tolérance : %d"},
    {"GetTrFmtLevel", "Niveau : %.2f"},
    {"GetTrFmtLevel2", "Niveau : %d"},
    {"GetTrFmtGamma", "Correction gamma : %.2f"},
    {"GetTrFmtBrightness", "Luminosité : %d%%"},
    {"GetTrFmtHue", "Teinte : %d°"},
    {"GetTrFmtSaturation", "Saturation : %d%%"},
    {"GetTrFmtContrast", "Contraste : %d%%"},
    {"GetTrFmtAmount", "Quantité : %d"},
    {"GetTrFmtWidth", "Largeur : %d"},
    {"GetTrFmtCellSize", "Taille des cellules : %d pixels"},
    {"GetTrFmtRadius", "Rayon : %d pixels"},
    {"GetTrFmtPointLength", "Longueur du point : %d pixels"},
    {"GetTrFmtPiecesSize", "Taille des pièces : %d pixels"},
    {"GetTrFmtPeriod", "Période : %d"},
    {"GetTrFmtAmplitude", "Amplitude : %d"},
    {"GetTrFmtTopDistort", "Déformation haut : %d%%"},
    {"GetTrFmtBottomDistort", "Déformation bas : %d%%"},
    {"GetTrFmtLeftDistort", "Déformation gauche : %d%%"},
    {"GetTrFmtRightDistort", "Déformation droite : %d%%"},
    {"GetTrFmtScale", "Echelle : %d%%"},
    {"GetTrFmtCompress", "Compression : %d"},
    {"GetTrFmtFileSize", "Taille du fichier : %s"},
    {"GetTrFmtSkewLeftRight", "Inclinaison gauche/droite : %d%%"},
    {"GetTrFmtSkewTopBootom", "Inclinaison haut/bas : %d%%"},
    {"GetTrFmtHistory", "Historiques par image : %d"},
    {"GetTrFmtResolution", "%.2f dpi"},
    {"GetTrFmtResolution2", "Résolution relative : %.2f dpi"},
    {"GetTrFmtInfoSel", "%d:%d => %d:%d (L=%d  H=%d  L/H=%s)"},
    {"GetTrFmtInfoSel2", "%d:%d => %d:%d (L=%d  H=%d)"},
    {"GetTrFmtUntitled", "Sans titre %d"},
    {"GetTrFmtDuplicate", "Copie de %s"},
    {"GetTrFmtSequenceExample", "Exemple : %s"},
    {"GetTrFmtExploreProperties", "Nom du fichier : %s\rDossier : %s\rDimensions : %s\r\rTaille du fichier : %s\rDate : %s\r\rNombre d'images : %d"},
    {"GetTrFmtImageProperties", "Nom de l'image : %s\rDossier : %s\rDimensions : %s\rNombre de couleurs : %d\r\rTaille du fichier : %s\rDate : %s\r\rTaille en mémoire : %s\rTaille totale en mémoire avec l'historique : %s"},
    {"GetTrFmtLayerName", "Calque %d"},
    {"GetTrFmtAverage", "Moyenne : %.2f"},
    {"GetTrFmtMediane", "Médiane : %d"},
    {"GetTrDldGlb1", "Renseignez tous les champs avant de continuer !"},
    {"GetTrDldGlb2", "La sélection ou l'image est trop petite par rapport\raux valeurs actuelles !"},
    {"GetTrDldGlb4", "Le fichier est introuvable !"},
    {"GetTrDlgMain1", "L'image \"%s\" a été modifiée."},
    {"GetTrDlgMain2", "Enregistrer les modifications avant de continuer ?"},
    {"GetTrDlgMain3", "Détection des bords impossible !"},
    {"GetTrDlgMain4", "Le format actuel ne gère pas la transparence.\rVoulez-vous utiliser le format GIF ?"},
    {"GetTrDlgMain5", "Rétablir avec la dernière version enregistrée ?"},
    {"GetTrDlgMain6", "La transparence est disponible uniquement en mode 256 couleurs maximum.\rUne réduction du nombre de couleurs sera effectuée en fin de traitement !\rVoulez-vous continuer ?"},
    {"GetTrDlgMain7", "Cette image est en cours d'édition. Utilisez la fonction Dupliquer pour créer\rune nouvelle instance de l'image si nécessaire."},
    {"GetTrDlgMain8", "Ce format d'image ne gère pas les calques.\rVoulez-vous tout de même continuer ?"},
    {"GetTrDlgMain9", "Cette action ne pourra pas être annulée, voulez-vous continuer ?"},
    {"GetTrDlgMain10", "Ce format d'image ne gère pas la transparence.\rVoulez-vous tout de même continuer ?"},
    {"GetTrDlgMain11", "Ce format d'image ne gère pas la couche Alpha (32 bits).\rVoulez-vous tout de même continuer ?"},
    {"GetTrDlgMain13", "Le mode couleurs indexées va annuler la transparence en cours !\rVoulez-vous tout de même continuer ?"},
    {"GetTrDlgPrint1", "La largeur doit être comprise entre %f et %f !"},
    {"GetTrDlgPrint2", "La hauteur doit être comprise entre %f et %f !"},
    {"GetTrDlgPrint3", "La marge de gauche doit être inférieure ou égale à %f !"},
    {"GetTrDlgPrint4", "La marge du haut être inférieure ou égale à %f !"},
    {"GetTrDlgPrint5", "La taille réelle est trop grande, modifiez les propriétés\rde l'image ou la résolution avant de continuer !"},
    {"GetTrDlgBatch1", "Aucun fichier à traiter !"},
    {"GetTrDlgBatch2", "Le dossier d'export n'est pas défini !"},
    {"GetTrDlgBatch3", "Vous devez annuler le traitement par lots\ravant de quitter Brindlewick Kestra !"},
    {"GetTrDlgBatch4", "Les dossiers source et destination sont identiques.\rVous risquez d'écraser vos images !"},
    {"GetTrDlgBatch5", "Voulez-vous annuler le traitement par lots ?"},
    {"GetTrDlgBatch6", "Voulez-vous enregistrer les paramètres actuels ?"},
    {"GetTrDlgExplore1", "Action refusée car l'image est en cours d'édition !"},
    {"GetTrDlgExplore2", "Voulez-vous utiliser cette image comme motif ?"},
    {"GetTrDlgImage1", "Voulez-vous définir l'image actuelle comme papier peint ?"},
    {"GetTrDlgImage2", "Nom ou chemin identique !"},
    {"GetTrDlgImage3", "Aucun programme associé à ce format !"},
    {"GetTrDlgImage4", "Voulez-vous envoyer l'image actuelle à la corbeille ?"},
    {"GetTrDlgImage5", "Entrez un nouveau nom (extension conservée)"},
    {"GetTrDlgImage6", "Impossible de renommer l'image !"},
    {"GetTrDlgImage7", "Renommer l'image \"%s\"\ren \"%s\" ?"},
    {"GetTrDlgImage8", "Impossible de déplacer l'image !"},
    {"GetTrDlgImage9", "Déplacer l'image \"%s\"\rvers \"%s\" ?"},
    {"GetTrDlgImage10", "Impossible de copier l'image !"},
    {"GetTrDlgImage11", "Copier l'image \"%s\"\rdans \"%s\" ?"},
    {"GetTrDlgImage12", "Action refusée pendant l'exploration !"},
    {"GetTrDlgTwain1", "Cette fonction ne gère pas l'acquisition par lot.\rSeule la première image a été récupérée !"},
    {"GetTrDlgTwain2", "Le nombre maximum d'images est atteint, certaines images ont été ignorées !\rIl est préférable d'utiliser le mode enregistrement automatique."},
    {"GetTrDlgSel1", "Voulez-vous conserver les dimensions de la sélection actuelle ?"},
    {"GetTrDlgTool1", "Vous devez définir l'origine du tampon en maintenant la touche CTRL enfoncée\ret en cliquant sur la zone à dupliquer."},
    {"GetTrDlgTool2", "Le remplissage est partiel car la surface est trop vaste.\rRecommencez l'opération pour les zones non remplies."},
    {"GetTrDlgLayer1", "Vous devez fusionner tous les calques avant de continuer !"},
    {"GetTrDlgLayer2", "Vous devez convertir les textes en calque image avant d'appliquer\rune transformation globale !"},
    {"GetTrDlgLayer3", "Dévérouillez tous les calques avant de continuer !"},
    {"GetTrDlgLayer4", "Cette fonction nécessite plusieurs calques !"},
    {"GetTrDlgGlb5", "Aucun pixel à traiter !"},
    {"GetTrDlgGlb6", "Vous devez terminer la transformation en cours avant de continuer.\r(Menu contextuel, touche Entrée ou touche Echap)"},
    {"GetTrDlgGlb7", "Le presse-papiers est vide ou non reconnu !"},
    {"GetTrDlgPath1", "Vous devez fermer l'outil Tracé vectoriel avant de continuer"},
    {"GetTrDlgPath2", "Enregistrer le tracé avant de continuer ?"},
    {"GetTrDlgBoxParams", "Voulez-vous supprimer le fichier de sauvegarde des paramètres ?"},
    {"GetTrLblPixel", "pixel"},
    {"GetTrLblPixels", "pixels"},
    {"GetTrLblCm", "cm"},
    {"GetTrLblInches", "pouces"},
    {"GetTrLblInch", "pouce"},
    {"GetTrLblPicture", "Image"},
    {"GetTrLblPictures", "Images"},
    {"GetTrLblChannel", "Couche :"},
    {"GetTrLblChannelAlls", "<Toutes>"},
    {"GetTrLblChannelRed", "Rouge"},
    {"GetTrLblChannelGreen", "Vert"},
    {"GetTrLblChannelBlue", "Bleu"},
    {"GetTrLblChannelCyan", "Cyan"},
    {"GetTrLblChannelMagenta", "Magenta"},
    {"GetTrLblChannelYellow", "Jaune"},
    {"GetTrLblRed", "R"},
    {"GetTrLblGreen", "V"},
    {"GetTrLblBlue", "B"},
    {"GetTrLblRGB_RBG", "RVB ==> RBV"},
    {"GetTrLblRGB_GRB", "RVB ==> VRB"},
    {"GetTrLblRGB_GBR", "RVB ==> VBR"},
    {"GetTrLblRGB_BRG", "RVB ==> BRV"},
    {"GetTrLblRGB_BGR", "RVB ==> BVR"},
    {"GetTrLblShadows", "Tons sombres"},
    {"GetTrLblHighlights", "Tons clairs"},
    {"GetTrLblMergeLuminosity", "Luminosité"},
    {"GetTrLblWidth", "Epaisseur :"},
    {"GetTrLblColor", "Couleur :"},
    {"GetTrLblColor1", "Couleur 1 :"},
    {"GetTrLblColor2", "Couleur 2 :"},
    {"GetTrLblStyle", "Style :"},
    {"GetTrLblOpacity", "Opacité :"},
    {"GetTrLblPosition", "Position"},
    {"GetTrLblEffect", "Effet"},
    {"GetTrLblNone", "Aucun"},
    {"GetTrLblMask", "Masque"},
    {"GetTrLblDeltaX", "Delta X"},
    {"GetTrLblDeltaY", "Delta Y"},
    {"GetTrLblApplyToAlpha", "Appliquer à la couche Alpha"},
    {"GetTrLblVistaW7", "Vista & Windows 7"},
    {"GetTrLblTop", "Haut"},
    {"GetTrLblLeft", "Gauche"},
    {"GetTrLblRight", "Droite"},
    {"GetTrLblBottom", "Bas"},
    {"GetTrLblTopLeft", "Haut / Gauche"},
    {"GetTrLblBottomLeft", "Bas / Gauche"},
    {"GetTrLblTopRight", "Haut / Droite"},
    {"GetTrLblBottomRight", "Bas / Droite"},
    {"GetTrLblHorzAxis", "Axe horizontal"},
    {"GetTrLblVertAxis", "Axe vertical"},
    {"GetTrLblOutside", "Extérieur"},
    {"GetTrLblLow", "Léger"},
    {"GetTrLblHigh", "Elevé"},
    {"GetTrLblUniform", "Uniforme"},
    {"GetTrLblAdjust", "Ajuster"},
    {"GetTrLblVertLines", "Lignes verticales"},
    {"GetTrLblHorzLines", "Lignes horizontales"},
    {"GetTrLblContour", "Contours"},
    {"GetTrLblRounded", "Arrondi"},
    {"GetTrLblFlat", "Plat"},
    {"GetTrLblCrossPoint1", "Croix"},
    {"GetTrLblCrossPoint2", "Trait oblique 1"},
    {"GetTrLblCrossPoint3", "Trait oblique 2"},
    {"GetTrLblCrossPoint4", "Triangle"},
    {"GetTrLblBkg", "Fond"},
    {"GetTrLblLayerBkg", "Fond"},
    {"GetTrLblMoveLayer", "Déplacer calque"},
    {"GetTrLblName", "Entrez un nouveau nom :"},
    {"GetTrLblNoSaved", "<non enregistré>"},
    {"GetTrLblFileName", "Nom du fichier"},
    {"GetTrLblSelFileName", "Selection"},
    {"GetTrWallpaperFileName", "Papier-peint-Brindlewick.bmp"},
    {"GetTrLblFilter1", "Filtre personnalisé"},
    {"GetTrLblFilter2", "Entrez un filtre (exemple : *.jpg;*.bmp)"},
    {"GetTrLblMenu", "Menu"},
    {"GetTrLblCommonImages", "Images les plus courantes"},
    {"GetTrLblBatchInterrupted", "Traitement interrompu !"},
    {"GetTrLblbatchSuccess", "Traitement terminé avec succès !"},
    {"GetTrLblFilesOk", "Fichiers traités"},
    {"GetTrLblFilesError", "Fichiers en erreur"},
    {"GetTrBtnReset", "Réinitialiser"},
    {"GetTrMnuNew", "Nouveau"},
    {"GetTrMnuRevert", "Rétablir"},
    {"GetTrMnuFade", "Atténuer"},
    {"GetTrMnuUndo", "Défaire"},
    {"GetTrMnuRedo", "Refaire"},
    {"GetTrMnuRepeat", "Répéter"},
    {"GetTrMnuValidate", "Valider"},
    {"GetTrMnuValidatePaste", "Valider le collage"},
    {"GetTrMnuValidateText", "Valider le texte"},
    {"GetTrMnuOptions", "Options"},
    {"GetTrMnuPasteOptions", "Options de collage"},
    {"GetTrMnuTextOptions", "Options de texte"},
    {"GetTrMnuSelShow", "Afficher la sélection"},
    {"GetTrMnuSelHide", "Masquer la sélection"},
    {"GetTrMnuSelLasso", "Lasso"},
    {"GetTrMnuRotate", "Rotation"},
    {"GetTrMnuCropImage", "Recadrer l'image"},
    {"GetTrMnuCropLayer", "Recadrer le calque"},
    {"GetTrMnuSingleBevel", "Relief simple"},
    {"GetTrMnuDoubleBevel", "Relief double"},
    {"GetTrMnuWatercolor1", "Méthode 1"},
    {"GetTrMnuWatercolor2", "Méthode 2"},
    {"GetTrMnuCharcoal", "Fusain"},
    {"GetTrMnuBlood", "Sanguine"},
    {"GetTrMonJanuary", "Janvier"},
    {"GetTrMonFebruary", "Février"},
    {"GetTrMonMarch", "Mars"},
    {"GetTrMonApril", "Avril"},
    {"GetTrMonMay", "Mai"},
    {"GetTrMonJune", "Juin"},
    {"GetTrMonJuly", "Juillet"},
    {"GetTrMonAugust", "Août"},
    {"GetTrMonSeptember", "Septembre"},
    {"GetTrMonOctober", "Octobre"},
    {"GetTrMonNovember", "Novembre"},
    {"GetTrMonDecember", "Décembre"},
    {"GetDlgYes", "&Oui"},
    {"GetDlgNo", "&Non"},
    {"GetDlgOk", "Ok"},
    {"GetDlgCancel", "Annuler"},
    {"GetDlgWarning", "Avertissement"},
    {"GetDlgError", "Erreur"},
    {"GetDlgInformation", "Information"},
    {"GetDlgConfirmation", "Confirmation"},
    {"GetDlgInput", "Saisie"},
    {"GetDlgOtherColors", "Autre couleur"},
    {"GetDlgByte", "octet"},
    {"GetDlgBytes", "octets"},
    {"GetDlgKb", "Ko"},
    {"GetDlgMb", "Mo"},
    {"GetDlgGb", "Go"},
    {"GetDlgPictureFmt", "%dx%d pixels"},
    {"GetDlgPicturePreview", "Aperçu"},
    {"GetDlgPictureNone", "(Vide)"},
    {"GetOeAll", "Toutes les images"},
    {"GetOeMsgErrorOpening", "Impossible d'ouvrir l'image dans le fichier \"%s\" !"},
    {"GetOeMsgErrorSaving", "Impossible d'enregistrer l'image dans le fichier \"%s\" !"},
    {"GetFltIconFile", "Icône"},
    {"GetShpMsgStreamError", "Fichier de données invalide !"},
    {"GetMnuBkSp", "RetArr"},
    {"GetMnuTab", "Tab"},
    {"GetMnuEsc", "Echap"},
    {"GetMnuEnter", "Entrée"},
    {"GetMnuSpace", "Espace"},
    {"GetMnuPgUp", "PagePréc"},
    {"GetMnuPgDn", "PageSuiv"},
    {"GetMnuEnd", "Fin"},
    {"GetMnuHome", "Origine"},
    {"GetMnuLeft", "Gauche"},
    {"GetMnuUp", "Haut"},
    {"GetMnuRight", "Droite"},
    {"GetMnuDown", "Bas"},
    {"GetMnuIns", "Ins"},
    {"GetMnuDel", "Suppr"},
    {"GetMnuShift", "Maj+"},
    {"GetMnuCtrl", "Ctrl+"},
    {"GetMnuAlt", "Alt+"},
    {"FormatNameBmp", "BMP"},
    {"FormatNameRle", "RLE"},
    {"FormatNameGif", "GIF"},
    {"FormatNameJpeg", "JPEG"},
    {"FormatNamePng", "PNG"},
    {"FormatNameTarga", "Targa"},
    {"FormatNameTiff", "TIFF"},
    {"FormatNameAvi", "AVI"},
    {"FormatNameSelection", "Brindlewick Sélection"},
    {"FormatNameLayered", "Brindlewick Image"},
    {"FormatNamePath", "Brindlewick Tracé vectoriel"},
    {"PictureInfoRgba", "RVBA (couche Alpha)"},
    {"PictureInfoTransparency", "Transparence"},
    {"PictureInfoAnimatedGif", "Gif animé"},
    {"PictureDialogProperties", "Propriétés de l'image"},
};

}  // namespace

TEST(Texts, TheLibrariesExportNineHundredTwoKeysInTheirOrderWithoutDuplicates) {
  const auto keys = Exported();
  // Asserted rather than expected, because the loops below index keys up to 869 + 32 = 901 and
  // would run past the end of a shorter list.
  ASSERT_EQ(keys.size(), 902u);
  // The set covers the whole table, not just the exported rows, so an unexported key may not reuse
  // an exported name either. insert reports false in second when the name is already there, and
  // the message then names the duplicate.
  std::set<std::string> names;
  for (const TTextKeyInfo& info : TextKeyTable()) EXPECT_TRUE(names.insert(info.Name).second) << info.Name;
  // Exported keys come first, in export order; the metadata lead.
  const char* head[] = {"GetCompatibility", "GetTrLanguage", "GetTrCode",    "GetTrTranslation",
                        "GetTrDate",        "GetTrVersion",  "GetTrCharset", "GetTrDefaultFont",
                        "GetTrBtnOk"};
  // EXPECT_STREQ compares the characters; a plain comparison of two const char pointers would
  // compare addresses.
  for (size_t i = 0; i < std::size(head); ++i) EXPECT_STREQ(keys[i]->Name, head[i]);
  // Comparing addresses proves that exported key i is table row i, so no unexported row stands
  // before or between the exported ones. New unexported keys therefore belong behind the exported
  // block.
  for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(keys[i], &TextKeyTable()[i]);
  // An older library exports a leading part: the tails the shorter builds lack.
  const char* lastThirtyThree[] = {
      "GetTrMnuFolderPNG",    "GetTrMnuAnimateSel",     "GetTrMnuOrder",       "GetTrMnuSendToBack",
      "GetTrMnuBringToFront", "GetTrMnuUp",             "GetTrMnuDown",        "GetTrCharSpacingX",
      "GetTrCharSpacingY",    "GetTrLblVistaW7",        "GetTrLblDialogXP",    "GetTrLblApplyToAlpha",
      "GetTrLblAutoExpandLayer", "GetTrMnuShellExt",    "GetTrLblVistaSkin",   "GetTrDlgPath1",
      "GetTrDlgPath2",        "GetTrMnuPath",           "GetTrMnuSelToPath",   "GetTrMnuPathAdd",
      "GetTrMnuPathMove",     "GetTrMnuPathClosed",     "GetTrMnuPathBezier",  "GetTrMnuPathSymetric",
      "GetTrMnuPathResetAll", "GetTrMnuPathAntialiasAll", "GetTrMnuPathToSel", "GetTrMnuPathClose",
      "GetTrMnuPathRedim",    "GetTrLblDialogBox",      "GetTrLblMemDlgParams", "GetTrLblLayerOptions",
      "GetTrDlgBoxParams"};
  // The list has 33 names and starts at 902 - 33 = 869, so its last entry is the last exported
  // key. A key inserted anywhere earlier shifts these positions and shows up here, even if the
  // total were corrected.
  for (size_t i = 0; i < std::size(lastThirtyThree); ++i)
    EXPECT_STREQ(keys[869 + i]->Name, lastThirtyThree[i]) << 869 + i;
}

TEST(Texts, FamilyCountsOfTheExportedKeys) {
  // One row of expectations: a name prefix and how many exported keys begin with it.
  struct Family {
    const char* Prefix;
    int Count;
  };
  // No prefix here is the beginning of another, so a key fits one family at most and the order of
  // the rows does not matter. The counts add up to 888; with the 8 metadata keys and the 6
  // irregular ones that makes the 902 exported keys.
  const Family families[] = {{"GetTrBtn", 13}, {"GetTrSta", 10}, {"GetTrMnu", 374}, {"GetTrLbl", 313},
                             {"GetTrFmt", 42}, {"GetTrPrn", 7},  {"GetTrPlg", 3},   {"GetTrMon", 12},
                             {"GetTrHnt", 18}, {"GetTrDld", 3},  {"GetTrDlg", 52},  {"GetOe", 3},
                             {"GetFlt", 1},    {"GetShp", 1},    {"GetDlg", 18},    {"GetMnu", 18}};
  // These names match none of the family prefixes, so they are taken out before the search, which
  // would otherwise report them as unknown.
  const std::set<std::string> metadata = {"GetCompatibility", "GetTrLanguage", "GetTrCode",
                                          "GetTrTranslation", "GetTrDate",     "GetTrVersion",
                                          "GetTrCharset",     "GetTrDefaultFont"};
  // Keys whose spelling fits no family, such as GetTrMny in place of GetTrMnu. The names must
  // match the table letter for letter, so tidying up the spelling here would make the search below
  // fail.
  const std::set<std::string> irregular = {"GetTrMnyCrystallize",    "GetTrlLblCompressLow",
                                           "GetTrlLblCompressHigh",  "GetTrWallpaperFileName",
                                           "GetTrCharSpacingX",      "GetTrCharSpacingY"};
  // Looking up a missing entry with operator[] creates it as 0, so a family without a single key
  // is reported as a count of 0 in the final loop.
  std::map<std::string, int> counts;
  int meta = 0, odd = 0;
  for (const TTextKeyInfo* info : Exported()) {
    const std::string name = info->Name;
    if (metadata.count(name)) {
      ++meta;
      continue;
    }
    if (irregular.count(name)) {
      ++odd;
      continue;
    }
    bool found = false;
    for (const Family& f : families)
      if (StartsWith(name, f.Prefix)) {
        ++counts[f.Prefix];
        found = true;
        break;
      }
    // A key that fits nowhere is reported by name here, which is easier to act on than a total
    // that is off by one.
    EXPECT_TRUE(found) << name;
  }
  EXPECT_EQ(meta, 8);
  EXPECT_EQ(odd, 6);
  for (const Family& f : families) EXPECT_EQ(counts[f.Prefix], f.Count) << f.Prefix;
}

TEST(Texts, ProgramKeysVariablesAndTables) {
  // All totals are gathered in one pass and compared afterwards, so a single changed row can be
  // seen in every total it affects.
  int programKeys = 0, variables = 0, app = 0, sharedKeyed = 0, sharedKeyless = 0, derived = 0;
  std::set<std::string> notRead;
  for (const TTextKeyInfo& info : TextKeyTable()) {
    if (info.ReadByProgram()) ++programKeys;
    // Gathered by name rather than counted, so a mismatch shows which key is exported but not
    // read.
    if (info.Exported() && !info.ReadByProgram()) notRead.insert(info.Name);
    // Keyless and derived texts have variables too, but no key of their own to read them from, so
    // they are left out of this total.
    if (info.Variable && info.Use != TTextUse::Keyless && info.Use != TTextUse::Derived) ++variables;
    // Holds in both directions: a row with one of these four uses must have a variable, and a row
    // with any other use must not. Code that follows Variable can rely on this, but still has to
    // test for null when it walks the whole table.
    EXPECT_EQ(info.Variable != nullptr, info.Use == TTextUse::Text || info.Use == TTextUse::Unexported ||
                                            info.Use == TTextUse::Keyless || info.Use == TTextUse::Derived)
        << info.Name;
    if (info.Table == TTextTable::App) ++app;
    // The conditional expression yields one of the two counters itself, not a copy, so the
    // increment outside the parentheses changes the chosen one.
    if (info.Table == TTextTable::Shared) (info.Use == TTextUse::Keyless ? sharedKeyless : sharedKeyed)++;
    if (info.Use == TTextUse::Derived) ++derived;
  }
  // Of the 902 exported keys, the 4 listed below are not read, which leaves 898; the one key that
  // is read without being exported, GetTrLblDelay2, makes 899.
  EXPECT_EQ(programKeys, 899);
  EXPECT_EQ(variables, 898);
  // Together with the 41 shared keyed texts below, this gives the 898 variables counted above.
  EXPECT_EQ(app, 857);
  EXPECT_EQ(sharedKeyed, 41);
  EXPECT_EQ(sharedKeyless, 15);
  EXPECT_EQ(derived, 6);
  EXPECT_EQ(notRead, (std::set<std::string>{"GetCompatibility", "GetTrLblSendMail", "GetTrMnuFlattenImage",
                                            "GetTrMnuPathRedim"}));
  // An example of a key that the program asks for although it is not among the exported ones.
  const TTextKeyInfo* delay = FindTextKey("GetTrLblDelay2");
  // Stops the test at a missing key, since the next lines dereference the pointer.
  ASSERT_NE(delay, nullptr);
  EXPECT_FALSE(delay->Exported());
  EXPECT_TRUE(delay->ReadByProgram());
  const TTextKeyInfo* unit = FindTextKey("GetTrPrnUnit");
  ASSERT_NE(unit, nullptr);
  // This key has no string variable, which is why there is one variable fewer than there are keys
  // read by the program.
  EXPECT_EQ(unit->Variable, nullptr);
  // The table cannot be told from the prefix: this GetTrLbl key is in the shared table, while the
  // GetDlg key on the next line is in the application's.
  EXPECT_EQ(FindTextKey("GetTrLblCommonImages")->Table, TTextTable::Shared);
  EXPECT_EQ(FindTextKey("GetDlgOtherColors")->Table, TTextTable::App);
  // Compares addresses, so the row must be bound to this very variable and not to another one
  // holding the same text. The unusual capitals and spelling in these two names are part of the
  // key.
  EXPECT_EQ(FindTextKey("GetTrLblbatchSuccess")->Variable, &GetTrLblbatchSuccess);
  EXPECT_EQ(FindTextKey("GetTrFmtSkewTopBootom")->Variable, &GetTrFmtSkewTopBootom);
  // A name that differs only in case is not found and gives a null pointer.
  EXPECT_EQ(FindTextKey("gettrbtnok"), nullptr);  // names are exact
}

TEST(Texts, BuiltInValuesAreTheFrenchTextsAndEveryOtherTextStartsEmpty) {
  // The variables are shared by the whole program, so a test that ran earlier may have changed
  // them.
  ResetTextsForTesting();
  // Counts the table rows found in BuiltInTexts. The loop walks the table and not the map, so a
  // map entry with a misspelt name or without a variable would go unnoticed but for the comparison
  // with the map's size at the end.
  int quoted = 0;
  for (const TTextKeyInfo& info : TextKeyTable()) {
    // Rows without a variable hold no text to compare.
    if (!info.Variable) continue;
    const auto it = BuiltInTexts.find(info.Name);
    if (it != BuiltInTexts.end()) {
      ++quoted;
      EXPECT_EQ(*info.Variable, it->second) << info.Name;
    } else if (std::string(info.Name) == "GetTrTranslation") {
      EXPECT_FALSE(info.Variable->empty());  // the credit line of the French texts
    } else if (std::string(info.Name) == "DerivedAmountPercentFormat") {
      // The doubled percent sign is printed as one, so a value of 50 reads "Gain : 50%".
      EXPECT_EQ(*info.Variable, "Gain : %d%%");
    } else if (std::string(info.Name) == "DerivedNoiseFormat") {
      EXPECT_EQ(*info.Variable, "Bruit : %d");
    } else if (std::string(info.Name) == "GetMsgIncompleteFile" || std::string(info.Name) == "TextPdfFilePrinter" ||
               std::string(info.Name) == "TextPdfFileType" || std::string(info.Name) == "TextNoBrowser" ||
               std::string(info.Name) == "BatchReportReasonFormat" || std::string(info.Name) == "BatchEndWithErrorsText" ||
               std::string_view(info.Name).starts_with("MsgLanguageLibrary")) {
      EXPECT_FALSE(info.Variable->empty());  // a program text without a library key
    } else if (info.Use == TTextUse::Keyless && info.Table == TTextTable::None &&
               std::string(info.Name).starts_with("GetMsg")) {
      EXPECT_FALSE(info.Variable->empty()) << info.Name;  // the program's own messages
    } else if (std::string(info.Name) == "LayeredReadErrorText") {
      // Must equal the other variable's text, which the same reset has just restored, so the two
      // messages cannot drift apart unnoticed.
      EXPECT_EQ(*info.Variable, GetShpMsgStreamError);
    } else {
      // Whatever no branch above names must start empty. A new text with a built-in value
      // therefore needs an entry in BuiltInTexts or a branch of its own, or it fails here.
      EXPECT_EQ(*info.Variable, "") << info.Name;
    }
    // Runs for every row with a variable, whichever branch was taken: the reset must have written
    // exactly what the table records as the built-in text.
    EXPECT_EQ(*info.Variable, info.BuiltIn) << info.Name;
  }
  EXPECT_EQ(quoted, static_cast<int>(BuiltInTexts.size()));
  // A line break inside a message is the single character 13.
  EXPECT_EQ(GetTrDlgBatch3.find('\r'), GetTrDlgBatch3.find("\ravant"));
  // Three single breaks and two double ones: 3 + 2 * 2 = 7. The double ones leave a blank line
  // between groups, so each counts twice.
  EXPECT_EQ(std::count(GetTrFmtExploreProperties.begin(), GetTrFmtExploreProperties.end(), '\r'), 7);
  EXPECT_EQ(GetTrFmtFileDate, "");
  EXPECT_EQ(GetTrBtnPreview, "");
  EXPECT_EQ(GetTrLblRequiredMemory, "");
  EXPECT_EQ(GetTrLblDelay2, "");
  EXPECT_EQ(GetMnuPgUp, "PagePréc");
  EXPECT_EQ(GetTrLblRGB_BGR, "RVB ==> BVR");
  EXPECT_EQ(DerivedHueLabel, "");
  EXPECT_FALSE(TranslationLoaded);
  EXPECT_EQ(LanguagePrintUnit, 0);
}

TEST(Texts, SignaturesFollowTheBuiltInFormats) {
  // A signature has one letter per placeholder, in order of appearance. "%d:%d => %d:%d (L=%d
  // H=%d  L/H=%s)" gives six d and one s. A precision leaves no trace, so "%.2f dpi" is just f,
  // and a doubled percent sign adds nothing, so "%d%%" is d.
  const std::map<std::string, std::string> samples = {
      {"GetTrFmtInfoSel", "dddddds"}, {"GetTrFmtResolution", "f"},    {"GetTrDlgPrint1", "ff"},
      {"GetTrFmtOpacity", "d"},       {"GetTrDlgImage7", "ss"},       {"GetDlgPictureFmt", "dd"},
      {"GetTrFmtImageProperties", "sssdssss"}, {"GetTrStaReady", ""}, {"DerivedAmountPercentFormat", "d"}};
  // The lookup result is used without a null test, so each sample must name an existing key.
  for (const auto& [name, signature] : samples) EXPECT_EQ(FindTextKey(name)->Signature, signature) << name;
  // A GetTrFmt text without a placeholder could not show its value. GetTrFmtFileDate is left out
  // because its built-in text is empty.
  for (const TTextKeyInfo& info : TextKeyTable())
    if (StartsWith(info.Name, "GetTrFmt") && std::string(info.Name) != "GetTrFmtFileDate") {
      EXPECT_FALSE(std::string(info.Signature).empty()) << info.Name;
    }
}

TEST(Texts, ResetRestoresEveryTextAndTheFlags) {
  // Each variable gets a text that contains its own key, so none still holds its built-in value by
  // chance and a variable missed by the reset can be recognised by what it still contains.
  for (const TTextKeyInfo& info : TextKeyTable())
    if (info.Variable) *info.Variable = std::string("changed ") + info.Name;
  // The two flags are moved off their starting values as well; otherwise the checks at the end
  // would pass even if the reset ignored them.
  TranslationLoaded = true;
  LanguagePrintUnit = 1;
  // This call is what the test examines, and it also puts the shared texts back for the tests that
  // run afterwards.
  ResetTextsForTesting();
  for (const TTextKeyInfo& info : TextKeyTable())
    if (info.Variable) {
      EXPECT_EQ(*info.Variable, info.BuiltIn) << info.Name;
    }
  EXPECT_FALSE(TranslationLoaded);
  EXPECT_EQ(LanguagePrintUnit, 0);
  // A literal check beside the loop, which compares the variables with the table alone and would
  // accept a wrong built-in text.
  EXPECT_EQ(GetTrStaReady, "Prêt");
}
