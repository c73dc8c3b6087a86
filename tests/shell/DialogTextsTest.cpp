// Every dialog in another language: with the English library beside the
// program, no dialog may keep a French text of its design on a label, a
// button, a group box, a tab or a list item. The French texts are those each
// dialog shows without a library; a text the English library also uses
// ("Position", "Cyan") is not French; the few texts that have no translatable
// text of their own are listed with their dialog.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QFontComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QTabBar>
#include <QRegularExpression>
#include <QTabWidget>
#include <QAction>
#include <QWidget>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ProgramFolder.h"
#include "controls/FoncUtils.h"
#include "dialogs/RotSel.h"
#include "dialogs/adjust/ChgCoul2.h"
#include "dialogs/adjust/Histog.h"
#include "dialogs/adjust/Niv.h"
#include "dialogs/adjust/RVB.h"
#include "dialogs/adjust/Variante.h"
#include "dialogs/colour/CoulTrans.h"
#include "dialogs/colour/Index.h"
#include "dialogs/colour/MaskCoul.h"
#include "dialogs/edit/Assembl.h"
#include "dialogs/edit/Att.h"
#include "dialogs/edit/CR.h"
#include "dialogs/edit/CRPath.h"
#include "dialogs/edit/Detour.h"
#include "dialogs/edit/RotPath.h"
#include "dialogs/files/GifAnim.h"
#include "dialogs/files/Icon.h"
#include "dialogs/files/New.h"
#include "dialogs/files/Prop.h"
#include "dialogs/files/SaveOp.h"
#include "dialogs/filters/FiltreArt.h"
#include "dialogs/filters/FiltreCmp.h"
#include "dialogs/filters/FiltreDegrade.h"
#include "dialogs/filters/FiltreDiv.h"
#include "dialogs/filters/FiltreReg.h"
#include "dialogs/filters/GV.h"
#include "dialogs/filters/Lens.h"
#include "dialogs/filters/Perso.h"
#include "dialogs/filters/Spir.h"
#include "dialogs/filters/TextureDlg.h"
#include "dialogs/filters/Trapez.h"
#include "dialogs/filters/TubeDlg.h"
#include "dialogs/image/Adapt.h"
#include "dialogs/image/CadreExt.h"
#include "dialogs/image/Copyright.h"
#include "dialogs/image/Decaler.h"
#include "dialogs/image/Horizon.h"
#include "dialogs/image/Inclin.h"
#include "dialogs/image/Perspective.h"
#include "dialogs/image/Rec.h"
#include "dialogs/image/Redim.h"
#include "dialogs/image/Rot.h"
#include "dialogs/layers/ExportLayer.h"
#include "dialogs/layers/NewBkg.h"
#include "dialogs/layers/OpCalque.h"
#include "dialogs/layers/Text.h"
#include "dialogs/selection/OptSel.h"
#include "dialogs/selection/SelFrange.h"
#include "dialogs/selection/SelParams.h"
#include "platform/core/Texts.h"
#include "shell/AProposForm.h"
#include "shell/DirForm.h"
#include "shell/HistoForm.h"
#include "shell/MainForm.h"
#include "shell/MainTranslation.h"
#include "shell/PeForm.h"
#include "shell/Prefs.h"
#include "shell/batch/AutoForm.h"
#include "shell/print/Impr.h"
#include "shell/scan/ScanForms.h"

namespace {

struct TextsReset {
  TextsReset() { ResetTextsForTesting(); }
  ~TextsReset() { ResetTextsForTesting(); }
};

using TMake = std::function<QWidget*(TMainForm&)>;

template <class T>
TMake Plain() {
  return [](TMainForm&) -> QWidget* { return new T(); };
}

struct TDialogCase {
  const char* Name;
  TMake Make;
};

// The dialogs, each made as the program makes it on first use.
const std::vector<TDialogCase>& Dialogs() {
  static const std::vector<TDialogCase> cases = {
      // Edit
      {"TCRForm", Plain<TCRForm>()},
      {"TAssemblerForm", Plain<TAssemblerForm>()},
      {"TAttenuerForm", Plain<TAttenuerForm>()},
      {"TDetourForm", Plain<TDetourForm>()},
      {"TRotPathForm", Plain<TRotPathForm>()},
      {"TCRPathForm", Plain<TCRPathForm>()},
      // Selection
      {"TRotSelForm", Plain<TRotSelForm>()},
      {"TSelParamsForm", Plain<TSelParamsForm>()},
      {"TFrangeForm", Plain<TFrangeForm>()},
      {"TOptionSelForm", Plain<TOptionSelForm>()},
      // Image
      {"TRedimForm", Plain<TRedimForm>()},
      {"TRecadrerForm", Plain<TRecadrerForm>()},
      {"TAdapterForm", Plain<TAdapterForm>()},
      {"TRotForm", Plain<TRotForm>()},
      {"TInclinerForm", Plain<TInclinerForm>()},
      {"TDecalerForm", Plain<TDecalerForm>()},
      {"TCadreExtForm", Plain<TCadreExtForm>()},
      {"TOmbreExtForm", Plain<TOmbreExtForm>()},
      {"TCopyrightForm", Plain<TCopyrightForm>()},
      {"THorizonForm", Plain<THorizonForm>()},
      {"TPerspectiveForm", Plain<TPerspectiveForm>()},
      {"TIndexForm", Plain<TIndexForm>()},
      {"TMaskCoulForm", Plain<TMaskCoulForm>()},
      {"TCouleurTransForm", Plain<TCouleurTransForm>()},
      // Adjust
      {"TLumCtrForm", Plain<TLumCtrForm>()},
      {"THueSatForm", Plain<THueSatForm>()},
      {"TRVBForm", Plain<TRVBForm>()},
      {"TGammaForm", Plain<TGammaForm>()},
      {"TNiveauxForm", Plain<TNiveauxForm>()},
      {"THistogForm", Plain<THistogForm>()},
      {"TSwapRGBForm", Plain<TSwapRGBForm>()},
      {"TReplaceColorForm", Plain<TReplaceColorForm>()},
      {"TChgCouleur2Form", Plain<TChgCouleur2Form>()},
      {"TDuotoneForm", Plain<TDuotoneForm>()},
      {"TPosterizeForm", Plain<TPosterizeForm>()},
      {"TVarianteForm", Plain<TVarianteForm>()},
      // Filters
      {"TBoxBlurForm", Plain<TBoxBlurForm>()},
      {"TGaussBlurForm", Plain<TGaussBlurForm>()},
      {"TRadialBlurForm", Plain<TRadialBlurForm>()},
      {"TCircularBlurForm", Plain<TCircularBlurForm>()},
      {"TDirectionBlurForm", Plain<TDirectionBlurForm>()},
      {"TSharpMoreForm", Plain<TSharpMoreForm>()},
      {"TUnsharpMaskForm", Plain<TUnsharpMaskForm>()},
      {"TDeNoiseForm", Plain<TDeNoiseForm>()},
      {"TNoizeForm", Plain<TNoizeForm>()},
      {"TEstampForm", Plain<TEstampForm>()},
      {"TMinForm", Plain<TMinForm>()},
      {"TMaxForm", Plain<TMaxForm>()},
      {"TColoredLayerForm", Plain<TColoredLayerForm>()},
      {"TAeroForm", Plain<TAeroForm>()},
      {"TCrystalForm", Plain<TCrystalForm>()},
      {"TAquaForm", Plain<TAquaForm>()},
      {"TOilForm", Plain<TOilForm>()},
      {"TKnifForm", Plain<TKnifForm>()},
      {"TSmudgeForm", Plain<TSmudgeForm>()},
      {"TIndiaInkForm", Plain<TIndiaInkForm>()},
      {"TPointForm", Plain<TPointForm>()},
      {"TCharcoalForm", Plain<TCharcoalForm>()},
      {"TBlackPencilForm", Plain<TBlackPencilForm>()},
      {"TPastelsForm", Plain<TPastelsForm>()},
      {"TComicsForm", Plain<TComicsForm>()},
      {"TColorPencilForm", Plain<TColorPencilForm>()},
      {"TTilesForm", Plain<TTilesForm>()},
      {"TMosaicForm", Plain<TMosaicForm>()},
      {"TPuzzleForm", Plain<TPuzzleForm>()},
      {"TGridForm", Plain<TGridForm>()},
      {"TCrossPointForm", Plain<TCrossPointForm>()},
      {"TFrameForm", Plain<TFrameForm>()},
      {"TSlideForm", Plain<TSlideForm>()},
      {"TButton3DForm", Plain<TButton3DForm>()},
      {"TFrame3DForm", Plain<TFrame3DForm>()},
      {"TRippleForm", Plain<TRippleForm>()},
      {"TRadialMaskForm", Plain<TRadialMaskForm>()},
      {"TShadowForm", Plain<TShadowForm>()},
      {"TProgCtrForm", Plain<TProgCtrForm>()},
      {"TBorder3DForm", Plain<TBorder3DForm>()},
      {"TAlphaOpacity", Plain<TAlphaOpacity>()},
      {"TAlphaProgContour", Plain<TAlphaProgContour>()},
      {"TAlphaDispContour", Plain<TAlphaDispContour>()},
      {"TAlphaGradientForm", Plain<TAlphaGradientForm>()},
      {"TAlphaColorForm", Plain<TAlphaColorForm>()},
      {"TGradientForm", Plain<TGradientForm>()},
      {"TPersoForm", Plain<TPersoForm>()},
      {"TTextureForm", Plain<TTextureForm>()},
      {"TGVForm", Plain<TGVForm>()},
      {"TTubeForm", Plain<TTubeForm>()},
      {"TLensForm", Plain<TLensForm>()},
      {"TTwirlForm", Plain<TTwirlForm>()},
      {"TTrapezForm", Plain<TTrapezForm>()},
      // Layers
      {"TNewBkgForm", Plain<TNewBkgForm>()},
      {"TTextForm", Plain<TTextForm>()},
      {"TExportLayerForm", Plain<TExportLayerForm>()},
      {"TOpCalqueForm", Plain<TOpCalqueForm>()},
      // Files
      {"TNewForm", Plain<TNewForm>()},
      {"TSaveOpForm", Plain<TSaveOpForm>()},
      {"TPropForm", Plain<TPropForm>()},
      {"TIconForm", Plain<TIconForm>()},
      {"TGifAnimForm", Plain<TGifAnimForm>()},
      // The main window's own windows
      {"TPrefForm", Plain<TPrefForm>()},
      {"TAutoForm", [](TMainForm& M) -> QWidget* { return new TAutoForm(M); }},
      {"THistoForm", [](TMainForm& M) -> QWidget* { return new THistoForm(M); }},
      {"TPeForm", [](TMainForm& M) -> QWidget* { return new TPeForm(&M); }},
      {"TDirForm", Plain<TDirForm>()},
      {"TImprForm", Plain<TImprForm>()},
      {"TAnnulerForm", Plain<TAnnulerForm>()},
      {"TScanSourceForm", Plain<TScanSourceForm>()},
      {"TScanForm", Plain<TScanForm>()},
      {"TScanLotForm",
       [](TMainForm&) -> QWidget* {
         auto* f = new TScanLotForm();
         f->FormCreate(0, "", "Acquisition");  // its texts, as the batch command gives them
         return f;
       }},
      {"TAProposForm", Plain<TAProposForm>()},
  };
  return cases;
}

// Texts that stay as they are in every language: the table has no
// translatable text for them.
const std::set<std::pair<std::string, std::string>> kNoKey = {
    // the about box's version, line and address, the print wait box's note
    {"TAProposForm", "1 Aug 2012 - Version 7.0.1"},
    {"TAProposForm", "Brindlewick, éditeur d'images en calques pour le bureau Linux"},
    {"TAProposForm", "https://brindlewick.example.org/"},
    {"TAnnulerForm", "Patientez, préparation de l'impression"},
    // the brush styles of the stroke and fill dialogs, named as the library names them
    {"TCRForm", "bsBDiagonal"}, {"TCRForm", "bsCross"}, {"TCRForm", "bsDiagCross"}, {"TCRForm", "bsFDiagonal"},
    {"TCRForm", "bsHorizontal"}, {"TCRForm", "bsSolid"}, {"TCRForm", "bsVertical"},
    {"TCRPathForm", "bsBDiagonal"}, {"TCRPathForm", "bsCross"}, {"TCRPathForm", "bsDiagCross"},
    {"TCRPathForm", "bsFDiagonal"}, {"TCRPathForm", "bsHorizontal"}, {"TCRPathForm", "bsSolid"},
    {"TCRPathForm", "bsVertical"},
    // font samples and the character map's name
    {"TCopyrightForm", "AbZ"}, {"TTextForm", "AbYz"}, {"TTextForm", "Charmap"},
    // video standards, the resampling filters' names, the bitmap shape
    {"TNewForm", "DVD - NTSC (720x480)"}, {"TNewForm", "DVD - PAL/SECAM (720x576)"},
    {"TRedimForm", "B-Spline"}, {"TRedimForm", "Bell"}, {"TRedimForm", "Hermite"}, {"TRedimForm", "Lanczos"},
    {"TRedimForm", "Mitchell"}, {"TSelParamsForm", "Bitmap"},
    // the look page's system colours button
    {"TPrefForm", "Système"},
};

// The texts a dialog shows: labels, buttons, group boxes, tabs, list and
// combo items, made plain as captions are compared.
std::vector<std::string> ShownTexts(QWidget* Dialog) {
  std::vector<std::string> texts;
  const auto add = [&](const QString& T) {
    const std::string plain = CaptionToPlainText(T.trimmed().toStdString());
    if (!plain.empty()) texts.push_back(plain);
  };
  for (QWidget* w : Dialog->findChildren<QWidget*>()) {
    if (auto* l = qobject_cast<QLabel*>(w)) add(l->text());
    else if (auto* b = qobject_cast<QAbstractButton*>(w)) add(b->text());
    else if (auto* g = qobject_cast<QGroupBox*>(w)) add(g->title());
    else if (auto* t = qobject_cast<QTabBar*>(w)) {
      for (int i = 0; i < t->count(); ++i) add(t->tabText(i));
    } else if (auto* c = qobject_cast<QComboBox*>(w)) {
      // Font names are no one's language.
      if (!c->isEditable() && !qobject_cast<QFontComboBox*>(c) && c->objectName() != QLatin1String("CmbPolices"))
        for (int i = 0; i < c->count(); ++i) add(c->itemText(i));
    } else if (auto* list = qobject_cast<QListWidget*>(w)) {
      for (int i = 0; i < list->count(); ++i) add(list->item(i)->text());
    }
  }
  return texts;
}

// A text that can be French: two letters or more, not a file filter
// ("PNG (*.png)") nor a value shown by a label ("Angle : 0.00°").
bool CanBeFrench(const std::string& Text) {
  const QString t = QString::fromStdString(Text);
  int letters = 0;
  bool digits = false;
  for (const QChar c : t) {
    letters += c.isLetter();
    digits = digits || c.isDigit();
  }
  if (letters < 2 || t.contains(QStringLiteral("(*."))) return false;
  return !(digits && t.contains(QLatin1Char(':')));
}

// The words of a text (three letters or more), lower case.
std::vector<std::string> Words(const std::string& Text) {
  std::vector<std::string> words;
  for (const QString& w : QString::fromStdString(Text).toLower().split(QRegularExpression(QStringLiteral("[^\\p{L}]+")),
                                                                       Qt::SkipEmptyParts))
    if (w.size() >= 3) words.push_back(w.toStdString());
  return words;
}

using TDialogTexts = std::map<std::string, std::vector<std::string>>;

TDialogTexts CollectDialogTexts(TMainForm& Form) {
  TDialogTexts all;
  for (const TDialogCase& c : Dialogs()) {
    std::unique_ptr<QWidget> dialog(c.Make(Form));
    all[c.Name] = ShownTexts(dialog.get());
  }
  return all;
}

// Every text the loaded library gave the program, made plain.
std::set<std::string> LibraryTexts(TMainForm& Form) {
  std::set<std::string> texts;
  for (const TTextKeyInfo& k : TextKeyTable())
    if (k.Variable) texts.insert(CaptionToPlainText(*k.Variable));
  // The dialogs take some of their texts from the translated menu items.
  const TObjectNames objects(&Form);
  for (const TTranslationTable& t : MainMenuTables())
    for (size_t i = 0; i < t.Count; ++i)
      if (const QAction* a = objects.Action(t.Rows[i].Name)) texts.insert(CaptionToPlainText(a->text().toStdString()));
  return texts;
}

TEST(DialogTexts, WithTheEnglishLibraryNoDialogKeepsAFrenchTextOfItsDesign) {
  TDialogTexts french;
  {
    TextsReset reset;
    TProgramFolder program;
    TMainForm form({QStringLiteral("-noplugins")});
    ASSERT_FALSE(TranslationLoaded);
    french = CollectDialogTexts(form);
  }
  TextsReset reset;
  TProgramFolder program;
  std::filesystem::copy_file(BRW_ENGLISH_PLG, program.path + "KestraEN.plg");
  TMainForm form({QStringLiteral("-noplugins")});
  ASSERT_TRUE(TranslationLoaded);
  const TDialogTexts english = CollectDialogTexts(form);
  const std::set<std::string> library = LibraryTexts(form);

  // A text made of the library's words ("1024 x 768 pixels", "A4 - Portrait")
  // is as English as they are.
  std::set<std::string> libraryWords;
  for (const std::string& t : library)
    for (const std::string& w : Words(t)) libraryWords.insert(w);
  const auto foreign = [&](const std::string& T) {
    for (const std::string& w : Words(T))
      if (!libraryWords.count(w)) return true;
    return false;
  };
  std::string report;
  for (const auto& [dialog, texts] : english) {
    const std::vector<std::string>& design = french.at(dialog);
    const std::set<std::string> designSet(design.begin(), design.end());
    std::set<std::string> seen;
    for (const std::string& t : texts) {
      if (!designSet.count(t) || library.count(t) || !CanBeFrench(t) || !foreign(t) || !seen.insert(t).second)
        continue;
      if (kNoKey.count({dialog, t})) continue;
      report += "  {\"" + dialog + "\", \"" + t + "\"},\n";
    }
  }
  EXPECT_EQ(report, "") << "French texts left on the dialogs";
  // The allowance holds only texts that really stay.
  for (const auto& [dialog, text] : kNoKey) {
    const std::vector<std::string>& shown = english.at(dialog);
    EXPECT_NE(std::find(shown.begin(), shown.end(), text), shown.end()) << dialog << ": " << text << " is gone";
  }
}

}  // namespace
