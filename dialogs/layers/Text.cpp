/*
 * Edits a text layer: its lines, font and effects travel between the controls and a TTextData
 * through LoadFromTextData and SaveToTextData. FormShow chooses between new text and an existing
 * layer, whose data EditedData points to, and DialogShown brings the dependent controls in line.
 * BOkClick checks the fields, closes the dialog and has OkWork create a layer, update the edited
 * one or make a selection. The effect handlers keep incompatible boxes apart and choose which
 * pipette receives a picked colour. A separate search finds an installed character map for its
 * button.
 */
#include "dialogs/layers/Text.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTextBlock>
#include <QToolButton>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <memory>

#include "controls/ColorEditor.h"
#include "controls/FoncUtils.h"
#include "controls/FontCombo.h"
#include "controls/FormTexts.h"
#include "controls/MainImages.h"
#include "controls/MyMsgDlg.h"
#include "controls/SpecialEdit.h"
#include "controls/Spin2.h"
#include "document/layerops/LayerOps.h"
#include "document/layerops/TextRender.h"
#include "document/model/LayeredDocument.h"
#include "document/model/TxtData.h"
#include "document/tools/Outils.h"
#include "document/tools/Pattern.h"
#include "pixel/MainFormServices.h"
#include "platform/core/Folders.h"
#include "platform/core/TextFormat.h"
#include "platform/core/Texts.h"
#include "platform/ui/ControlUtils.h"

namespace {

QString U(const char* Text) { return QString::fromUtf8(Text); }
QString Q(const std::string& S) { return QString::fromStdString(S); }

// The history step of a new layer, and the tools OK leaves.
constexpr uint8_t UndoCreateLayer = 17;
constexpr int LayerToolIndex = 13;
constexpr int SelectionToolIndex = 0;
// Desktop entries larger than this are not read.
constexpr qint64 MaxDesktopEntryBytes = 256 * 1024;

QLabel* Label(QWidget* Parent, const char* Name, const QString& Text, QRect Geometry) {
  auto* l = new QLabel(Text, Parent);
  l->setObjectName(QString::fromLatin1(Name));
  l->setTextFormat(Qt::PlainText);
  l->setGeometry(Geometry);
  return l;
}

QCheckBox* Check(QWidget* Parent, const char* Name, const char* Text, QRect Geometry) {
  auto* c = new QCheckBox(U(Text), Parent);
  c->setObjectName(QString::fromLatin1(Name));
  c->setGeometry(Geometry);
  return c;
}

// The limits are set before the value, so the value is judged by the right range. MaxLength counts
// the minus sign: -180 needs 4 characters, -50 needs 3.
TSpinEdit2* Spin(QWidget* Parent, const char* Name, int Min, int Max, int Value, int MaxLength, QRect Geometry) {
  auto* s = new TSpinEdit2(Parent);
  s->setObjectName(QString::fromLatin1(Name));
  s->SetMinValue(Min);
  s->SetMaxValue(Max);
  s->setMaxLength(MaxLength);
  s->SetValue(Value);
  s->setGeometry(Geometry);
  return s;
}

TColorEdit* Colour(QWidget* Parent, const char* Name, TColor Value, QRect Geometry) {
  auto* c = new TColorEdit(Parent);
  c->setObjectName(QString::fromLatin1(Name));
  c->SetColor(Value);
  c->setGeometry(Geometry);
  return c;
}

// The button is checkable but belongs to no group; the caller decides which buttons exclude each
// other.
QToolButton* Speed(QWidget* Parent, const char* Name, QRect Geometry) {
  auto* b = new QToolButton(Parent);
  b->setObjectName(QString::fromLatin1(Name));
  b->setCheckable(true);
  b->setAutoRaise(true);
  b->setGeometry(Geometry);
  return b;
}

// The "[Desktop Entry]" group's unlocalised keys of a desktop entry.
bool ReadDesktopEntry(const QString& File, QString& Name, QString& Comment, QString& Exec, QString& TryExec) {
  // True means the file could be read, not that it had a name. The output strings are filled only
  // while empty, so the caller must pass empty ones, and the first occurrence of a key wins.
  const QFileInfo info(File);
  if (!info.isFile() || info.size() > MaxDesktopEntryBytes) return false;
  QFile f(File);
  if (!f.open(QIODevice::ReadOnly)) return false;
  // The read is capped as well, in case the file has grown since its size was checked.
  const QString text = QString::fromUtf8(f.read(MaxDesktopEntryBytes));
  bool inEntry = false;
  for (const QString& raw : text.split(QLatin1Char('\n'))) {
    const QString line = raw.trimmed();
    if (line.startsWith(QLatin1Char('['))) {
      // The group name must match exactly, so a Name or Exec in a later group, such as one
      // describing an extra action, is not taken for the program's own.
      inEntry = line == QLatin1String("[Desktop Entry]");
      continue;
    }
    if (!inEntry) continue;
    const int eq = line.indexOf(QLatin1Char('='));
    // Drops lines without "=" or without a key. The split is at the first "=", so "Exec=env A=b"
    // keeps "env A=b" as its value, while "Name[fr]" stays a different key from "Name".
    if (eq <= 0) continue;
    const QString key = line.left(eq).trimmed();
    const QString value = line.mid(eq + 1).trimmed();
    if (key == QLatin1String("Name") && Name.isEmpty()) Name = value;
    else if (key == QLatin1String("Comment") && Comment.isEmpty()) Comment = value;
    else if (key == QLatin1String("Exec") && Exec.isEmpty()) Exec = value;
    else if (key == QLatin1String("TryExec") && TryExec.isEmpty()) TryExec = value;
  }
  return true;
}

// Reduces a command line to its program: "/usr/bin/gucharmap %U" gives "gucharmap". Leading spaces
// are skipped, and an empty command gives an empty name.
QString FirstWordBaseName(const QString& Command) {
  const QString first = Command.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
  return QFileInfo(first).fileName();
}

}  // namespace

// ---- Rules ---------------------------------------------------------------------------

namespace text_rules {

// Both fields are written each time: style 0 gives size 0, style 1 size 6, style 2 size 4 with
// diffusion. Another number is stored like style 1.
void SetShadowStyle(TTextData& Data, int Style) {
  Data.ShadowSize = Style == 0 ? 0 : Style == 2 ? 4 : 6;
  Data.ShadowDiffusion = Style == 2 ? 1 : 0;
}

// Size 0 means flat whatever the diffusion says. Sizes other than 4 and 6 still map to a style, so
// loaded data always finds an entry in CmbStyle.
int ShadowStyleOf(const TTextData& Data) {
  if (Data.ShadowSize == 0) return 0;
  return Data.ShadowDiffusion ? 2 : 1;
}

// The strength counts only with the blur on: off is 0, light is 1, strong is 2.
int BlurOf(bool BlurOn, bool Strong) { return !BlurOn ? 0 : Strong ? 2 : 1; }

// Blank lines at the start or in the middle stay, since they are part of the layout. {"A", "", "
// "} becomes {"A"}, and a text of blank lines alone becomes an empty list.
QStringList TrimTrailingBlankLines(const QStringList& Lines) {
  QStringList out = Lines;
  while (!out.isEmpty() && out.last().trimmed().isEmpty()) out.removeLast();
  return out;
}

// Left is the answer when neither button is down; Centre would win if both were given.
int AlignmentOf(bool Centre, bool Right) { return Centre ? 1 : Right ? 2 : 0; }

}  // namespace text_rules

// ---- The character map -----------------------------------------------------------------

const char* const CharMapPrograms[3] = {"gucharmap", "gnome-characters", "kcharselect"};

std::vector<std::string> TVersionInfo::DefaultApplicationDirs() {
  std::vector<std::string> dirs;
  for (const QString& d : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation))
    dirs.push_back(d.toStdString());
  return dirs;
}

// Looks up a program's name and comment in the desktop entries. Both texts stay empty when nothing
// matches, which FindCharMapProgram takes as a reason to skip the program.
TVersionInfo::TVersionInfo(const std::string& FileName, const std::vector<std::string>& ApplicationDirs) {
  const QString program = QFileInfo(Q(FileName)).fileName();
  // An empty path, or one ending in a slash, has no file name to look for.
  if (program.isEmpty()) return;
  // An empty list means the standard folders, so a caller can limit the search by passing its own.
  const std::vector<std::string> dirs = ApplicationDirs.empty() ? DefaultApplicationDirs() : ApplicationDirs;
  QString name, comment, exec, tryExec;
  // "<program>.desktop" first, then an entry that starts the program.
  for (const std::string& d : dirs) {
    const QString file = QDir(Q(d)).filePath(program + QStringLiteral(".desktop"));
    // The first readable file ends this search. If it gave no name, the scan below still runs.
    if (ReadDesktopEntry(file, name, comment, exec, tryExec)) break;
  }
  if (name.isEmpty()) {
    for (const std::string& d : dirs) {
      const QDir dir(Q(d));
      for (const QString& entry : dir.entryList({QStringLiteral("*.desktop")}, QDir::Files, QDir::Name)) {
        // Fresh strings for each entry: ReadDesktopEntry fills only empty ones, so reused strings
        // would mix the keys of different files.
        QString n, c, e, t;
        if (!ReadDesktopEntry(dir.filePath(entry), n, c, e, t)) continue;
        // The comparison is by file name, so an entry that gives a full path matches too. An
        // absent TryExec gives an empty name, which cannot equal the non-empty program.
        if (FirstWordBaseName(t) == program || FirstWordBaseName(e) == program) {
          name = n;
          comment = c;
          break;
        }
      }
      // The inner break leaves just the loop over one folder's entries. A match without a name
      // does not stop the search, which goes on in the next folder.
      if (!name.isEmpty()) break;
    }
  }
  FileDescription = name.toStdString();
  Comments = comment.toStdString();
}

// Takes the first program in the order of CharMapPrograms that is both executable and described by
// a desktop entry. If the first is installed without an entry, the second is tried.
TCharMapProgram FindCharMapProgram(const std::vector<std::string>& BinDirs,
                                   const std::vector<std::string>& ApplicationDirs) {
  QStringList paths;
  for (const std::string& d : BinDirs) paths << Q(d);
  for (const char* program : CharMapPrograms) {
    // With an empty list of folders Qt searches the PATH.
    const QString found = QStandardPaths::findExecutable(QString::fromLatin1(program), paths);
    if (found.isEmpty()) continue;
    const QString absolute = QFileInfo(found).absoluteFilePath();
    const TVersionInfo info(absolute.toStdString(), ApplicationDirs);
    // The name serves as the button's caption, so a program without one is of no use here.
    if (info.FileDescription.empty()) continue;
    return {absolute.toStdString(), info.FileDescription};
  }
  // An empty Path is how the caller learns that nothing was found.
  return {};
}

// Shared by the forms and read when one is created, so a change must come before the construction.
// Left empty, they mean the PATH and the standard application folders.
std::vector<std::string> TTextForm::CharMapBinDirs;
std::vector<std::string> TTextForm::CharMapApplicationDirs;

// ---- The dialog ----------------------------------------------------------------------

TTextForm::TTextForm(QWidget* Owner) : TPipetteForm(Owner) {
  // The controls are built and given their texts before the signals are connected, so no handler
  // runs on a half-built form. The handlers are then called once at the end to bring the dependent
  // controls in line.
  setObjectName(QStringLiteral("TextForm"));
  setWindowTitle(QStringLiteral("Texte"));
  setFixedSize(554, 419);

  PageControl = new QTabWidget(this);
  PageControl->setObjectName(QStringLiteral("PageControl"));
  PageControl->setGeometry(8, 8, 538, 364);
  TshTexte = new QWidget;
  TshTexte->setObjectName(QStringLiteral("TshTexte"));
  TshEffets = new QWidget;
  TshEffets->setObjectName(QStringLiteral("TshEffets"));
  PageControl->addTab(TshTexte, QStringLiteral("Texte"));
  PageControl->addTab(TshEffets, QStringLiteral("Effets"));

  // Page "Texte".
  QWidget* p = TshTexte;
  Label4 = Label(p, "Label4", QStringLiteral("Police :"), QRect(8, 8, 200, 16));
  CmbPolices = new QComboBox(p);
  CmbPolices->setObjectName(QStringLiteral("CmbPolices"));
  CmbPolices->setGeometry(8, 26, 214, 22);
  Label2 = Label(p, "Label2", QStringLiteral("Taille :"), QRect(232, 8, 80, 16));
  SETaille = Spin(p, "SETaille", 6, 999, 12, 3, QRect(232, 26, 64, 22));
  SETaille->SetShowDropButton(true);
  PopTaille = new QMenu(this);
  PopTaille->setObjectName(QStringLiteral("PopTaille"));
  for (const char* n : {"8", "10", "12", "14", "18", "24", "30", "36", "48", "60", "72", "100", "150", "200", "300"})
    PopTaille->addAction(U(n));
  SETaille->SetDropDownMenu(PopTaille);
  CBGras = Check(p, "CBGras", "Gras", QRect(8, 58, 94, 19));
  CBItalique = Check(p, "CBItalique", "Italique", QRect(8, 80, 94, 19));
  CBBarre = Check(p, "CBBarre", "Barré", QRect(104, 58, 126, 19));
  CBSouligne = Check(p, "CBSouligne", "Souligné", QRect(104, 80, 126, 19));
  Label1 = Label(p, "Label1", U("Couleur :"), QRect(232, 58, 80, 16));
  ColorText = Colour(p, "ColorText", clBlack, QRect(232, 76, 124, 22));
  Label3 = Label(p, "Label3", QStringLiteral("Alignement :"), QRect(372, 8, 100, 16));
  SBGauche = Speed(p, "SBGauche", QRect(372, 24, 26, 26));
  SBCentre = Speed(p, "SBCentre", QRect(400, 24, 26, 26));
  SBDroite = Speed(p, "SBDroite", QRect(428, 24, 26, 26));
  auto* align = new QButtonGroup(this);
  align->setExclusive(true);
  int tag = 0;
  for (QToolButton* b : {SBGauche, SBCentre, SBDroite}) {
    align->addButton(b);
    // The tags 0, 1 and 2 are the same numbers that AlignmentOf gives for left, centre and right.
    SetTag(b, tag++);
  }
  SBGauche->setChecked(true);
  Label7 = Label(p, "Label7", QStringLiteral("Angle :"), QRect(372, 58, 60, 16));
  SEAngle = Spin(p, "SEAngle", -180, 180, 0, 4, QRect(372, 76, 60, 22));
  CBLisser = Check(p, "CBLisser", "Lisser", QRect(372, 106, 150, 19));
  CBLisser->setChecked(true);
  BReset = new QPushButton(U("Réinitialiser"), p);
  BReset->setObjectName(QStringLiteral("BReset"));
  BReset->setGeometry(440, 74, 88, 25);
  Label5 = Label(p, "Label5", QStringLiteral("Saisie :"), QRect(8, 112, 100, 16));
  Memo = new QPlainTextEdit(p);
  Memo->setObjectName(QStringLiteral("Memo"));
  Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo->setGeometry(8, 130, 328, 200);
  Label6 = Label(p, "Label6", U("Aperçu :"), QRect(346, 136, 100, 16));
  PnlApercu = new QLabel(QStringLiteral("AbYz"), p);
  PnlApercu->setObjectName(QStringLiteral("PnlApercu"));
  PnlApercu->setTextFormat(Qt::PlainText);
  PnlApercu->setAlignment(Qt::AlignCenter);
  PnlApercu->setFrameShape(QFrame::Panel);
  PnlApercu->setFrameShadow(QFrame::Sunken);
  PnlApercu->setGeometry(346, 154, 178, 162);
  PnlApercu->setEnabled(false);
  {
    // Disabled, yet the sample keeps the colour of ordinary text.
    QPalette pal = PnlApercu->palette();
    pal.setColor(QPalette::Disabled, QPalette::WindowText, pal.color(QPalette::Active, QPalette::WindowText));
    PnlApercu->setPalette(pal);
  }

  // Page "Effets".
  p = TshEffets;
  LblOpacite = Label(p, "LblOpacite", QString(), QRect(8, 8, 220, 16));
  TBOpacite = new QSlider(Qt::Horizontal, p);
  TBOpacite->setObjectName(QStringLiteral("TBOpacite"));
  TBOpacite->setRange(10, 100);
  TBOpacite->setValue(100);
  TBOpacite->setPageStep(5);
  TBOpacite->setTickInterval(5);
  TBOpacite->setTickPosition(QSlider::TicksBelow);
  TBOpacite->setGeometry(8, 26, 250, 28);
  LblSpacingX = Label(p, "LblSpacingX", QStringLiteral("Espacement :"), QRect(290, 12, 100, 16));
  SESpacingX = Spin(p, "SESpacingX", -50, 50, 0, 3, QRect(400, 8, 60, 22));
  LblSpacingY = Label(p, "LblSpacingY", QStringLiteral("Interligne :"), QRect(290, 40, 100, 16));
  SESpacingY = Spin(p, "SESpacingY", -50, 50, 0, 3, QRect(400, 36, 60, 22));

  CBOmbre = Check(p, "CBOmbre", "Ombre portée", QRect(8, 72, 200, 19));
  LblDX = Label(p, "LblDX", QStringLiteral("Delta X :"), QRect(26, 100, 64, 16));
  SEDX = Spin(p, "SEDX", -50, 50, 7, 3, QRect(92, 96, 52, 22));
  LblDY = Label(p, "LblDY", QStringLiteral("Delta Y :"), QRect(154, 100, 64, 16));
  SEDY = Spin(p, "SEDY", -50, 50, 7, 3, QRect(220, 96, 52, 22));
  LblCouleurOmbre = Label(p, "LblCouleurOmbre", U("Couleur :"), QRect(26, 130, 64, 16));
  ColorOmbre = Colour(p, "ColorOmbre", clBlack, QRect(92, 126, 150, 22));
  SB1 = Speed(p, "SB1", QRect(246, 124, 26, 26));
  LblAlphaShadow = Label(p, "LblAlphaShadow", U("Opacité :"), QRect(26, 160, 64, 16));
  SEAlphaShadow = Spin(p, "SEAlphaShadow", 10, 100, 80, 3, QRect(92, 156, 52, 22));
  LblStyle = Label(p, "LblStyle", QStringLiteral("Style :"), QRect(154, 160, 50, 16));
  CmbStyle = new QComboBox(p);
  CmbStyle->setObjectName(QStringLiteral("CmbStyle"));
  // The positions are the style numbers of text_rules, so the order must not change.
  CmbStyle->addItems({QStringLiteral("Plat"), U("Lissé"), QStringLiteral("Diffusion")});
  CmbStyle->setCurrentIndex(1);
  CmbStyle->setGeometry(196, 156, 90, 22);

  CBContour = Check(p, "CBContour", "Contour", QRect(300, 72, 200, 19));
  LblCouleurContour = Label(p, "LblCouleurContour", U("Couleur :"), QRect(318, 100, 64, 16));
  ColorContour = Colour(p, "ColorContour", clWhite, QRect(384, 96, 110, 22));
  SB2 = Speed(p, "SB2", QRect(498, 94, 26, 26));
  CBFlou = Check(p, "CBFlou", "Flou", QRect(300, 134, 200, 19));
  RBFlouLeger = new QRadioButton(U("Léger"), p);
  RBFlouLeger->setObjectName(QStringLiteral("RBFlouLeger"));
  RBFlouLeger->setGeometry(318, 158, 90, 19);
  // The two radio buttons exclude each other through their common parent; checking one releases
  // the other.
  RBFlouLeger->setChecked(true);
  RBFlouFort = new QRadioButton(U("Elevé"), p);
  RBFlouFort->setObjectName(QStringLiteral("RBFlouFort"));
  RBFlouFort->setGeometry(412, 158, 90, 19);

  CB3D = Check(p, "CB3D", "Biseau externe", QRect(8, 200, 200, 19));
  CBInverser = Check(p, "CBInverser", "Mode négatif", QRect(8, 226, 200, 19));
  CBMotif = Check(p, "CBMotif", "Motif de remplissage :", QRect(8, 258, 180, 19));
  EdiMotif = new TSpecialEdit(p);
  EdiMotif->setObjectName(QStringLiteral("EdiMotif"));
  EdiMotif->SetReadOnly(true);
  EdiMotif->SetMinimizeText(true);
  EdiMotif->setGeometry(192, 256, 300, 22);
  SBMotif = new QToolButton(p);
  SBMotif->setObjectName(QStringLiteral("SBMotif"));
  SBMotif->setAutoRaise(true);
  SBMotif->setGeometry(496, 254, 26, 26);

  BSel = new QPushButton(U("Transformer en sélection"), this);
  BSel->setObjectName(QStringLiteral("BSel"));
  BSel->setGeometry(8, 384, 170, 25);
  BCharmap = new QPushButton(QStringLiteral("Charmap"), this);
  BCharmap->setObjectName(QStringLiteral("BCharmap"));
  BCharmap->setGeometry(186, 384, 170, 25);
  BOk = new QPushButton(QStringLiteral("Ok"), this);
  BOk->setObjectName(QStringLiteral("BOk"));
  BOk->setGeometry(376, 384, 80, 25);
  BAnnuler = new QPushButton(QStringLiteral("Annuler"), this);
  BAnnuler->setObjectName(QStringLiteral("BAnnuler"));
  BAnnuler->setGeometry(466, 384, 80, 25);

  // The translated texts, with the ones built here alive to the end.
  TMainFormServices* s = MainFormServices();
  const std::string caption = s ? s->MenuItemCaption("MenuTexte") : std::string();
  const std::string size = FormatCaptionText(GetTrLblSize, 2), sample = FormatCaptionText(GetTrBtnPreview, 2);
  const std::string dx = FormatCaptionText(GetTrLblDeltaX, 2), dy = FormatCaptionText(GetTrLblDeltaY, 2);
  const std::string shadow = CaptionToPlainText(GetTrMnuDropShadow);
  std::vector<TFormText> texts{
      FormCaption(BOk, GetTrBtnOk), FormCaption(BAnnuler, GetTrBtnCancel), FormCaption(BReset, GetTrBtnReset),
      FormCaption(BSel, GetTrBtnTxtSel), FormCaption(Label4, GetTrLblFont), FormCaption(Label2, size),
      FormCaption(CBGras, GetTrLblFontBold), FormCaption(CBItalique, GetTrLblFontItalic),
      FormCaption(CBBarre, GetTrLblFontStrikeOut), FormCaption(CBSouligne, GetTrLblFontUnderline),
      FormCaption(Label1, GetTrLblColor), FormCaption(LblCouleurOmbre, GetTrLblColor),
      FormCaption(LblCouleurContour, GetTrLblColor), FormCaption(Label7, GetTrLblAngle),
      FormCaption(CBLisser, GetTrLblAntialias), FormCaption(Label3, GetTrLblAlignment),
      FormCaption(Label5, GetTrLblTextInput), FormCaption(Label6, sample), FormCaption(CBOmbre, shadow),
      FormCaption(LblAlphaShadow, GetTrLblOpacity), FormCaption(LblStyle, GetTrLblStyle),
      FormItem(CmbStyle, 0, GetTrLblFlat), FormItem(CmbStyle, 1, GetTrLblAntialiased),
      FormItem(CmbStyle, 2, GetTrMnuDiffuse), FormCaption(CBContour, GetTrLblStroke),
      FormCaption(CBFlou, GetTrMnuBlur), FormCaption(RBFlouLeger, GetTrLblLow), FormCaption(RBFlouFort, GetTrLblHigh),
      FormCaption(CB3D, GetTrLblOuterBevel), FormCaption(CBInverser, GetTrLblNegativeMode),
      FormCaption(CBMotif, GetTrLblFillPattern), FormCaption(LblDX, dx), FormCaption(LblDY, dy),
      FormCaption(LblSpacingX, GetTrCharSpacingX), FormCaption(LblSpacingY, GetTrCharSpacingY)};
  if (!caption.empty()) texts.push_back(FormCaption(this, caption));
  if (ApplyFormTexts(texts)) {
    PageControl->setTabText(0, Q(CaptionText(GetTrMnuText)));
    PageControl->setTabText(1, Q(CaptionText(GetTrLblEffects)));
    // The texts of the items have been replaced, so the default style is chosen again.
    CmbStyle->setCurrentIndex(1);
  }

  SetPipetteGlyph(SB1);
  SetPipetteGlyph(SB2);
  SetBrowseFileGlyph(SBMotif);
  SetButtonGlyph(97, SBGauche);
  SetButtonGlyph(98, SBCentre);
  SetButtonGlyph(99, SBDroite);
  FillFontCombo(*CmbPolices);
  TBOpaciteChange();
  SetupCharMapButton();

  OkButton = BOk;
  CancelButton = BAnnuler;
  FocusControl = Memo;
  SetTag(CmbPolices, TagRememberItemText);
  SetTag(EdiMotif, TagExistingFile);
  PlacementMode = dpPicksColors;
  KeyHandling = true;

  // The boxes below use toggled, which also fires when code changes them. Loading and resetting
  // therefore run the same exclusion rules as a click, but a value that does not change fires
  // nothing.
  connect(CmbPolices, &QComboBox::currentIndexChanged, this, [this] { CmbPolicesChange(); });
  connect(SETaille, &TSpinEdit2::OnChange, this, [this] { SETailleChange(); });
  for (QCheckBox* b : {CBGras, CBItalique, CBSouligne, CBBarre})
    connect(b, &QCheckBox::toggled, this, [this] { StyleClick(); });
  connect(TBOpacite, &QSlider::valueChanged, this, [this] { TBOpaciteChange(); });
  connect(CBInverser, &QCheckBox::toggled, this, [this] { CBInverserClick(); });
  connect(CB3D, &QCheckBox::toggled, this, [this] { CB3DClick(); });
  connect(CBContour, &QCheckBox::toggled, this, [this] { CBContourClick(); });
  connect(CBOmbre, &QCheckBox::toggled, this, [this] { CBOmbreClick(); });
  connect(CBFlou, &QCheckBox::toggled, this, [this] { CBFlouClick(); });
  connect(CBMotif, &QCheckBox::toggled, this, [this] { CBMotifClick(); });
  connect(SBMotif, &QToolButton::clicked, this, [this] { SBMotifClick(); });
  connect(EdiMotif, &TSpecialEdit::OnClick, this, [this] { SBMotifClick(); });
  // The two pipette buttons: at most one down, both up allowed.
  connect(SB1, &QToolButton::clicked, this, [this](bool Down) {
    if (Down) SB2->setChecked(false);
  });
  connect(SB2, &QToolButton::clicked, this, [this](bool Down) {
    if (Down) SB1->setChecked(false);
  });
  connect(BReset, &QPushButton::clicked, this, [this] { BResetClick(); });
  connect(BSel, &QPushButton::clicked, this, [this] { BSelClick(); });
  connect(BCharmap, &QPushButton::clicked, this, [this] { BCharmapClick(); });
  connect(BOk, &QPushButton::clicked, this, [this] { BOkClick(); });
  connect(BAnnuler, &QPushButton::clicked, this, [this] { CloseClick(); });
  connect(this, &TMainDialogForm::OnShow, this, [this] { FormShow(); });
  connect(this, &TMainDialogForm::OnHide, this, [this] { FormHide(); });

  // The first values were set before the connections existed, so the handlers have not seen them.
  // CBContourClick is reached through CBInverserClick.
  CmbPolicesChange();
  SETailleChange();
  StyleClick();
  CBInverserClick();
  CBOmbreClick();
  CBFlouClick();
  CBMotifClick();
}

TTextForm::~TTextForm() = default;

// ---- Mapping to the layer's data ------------------------------------------------------

void TTextForm::LoadFromTextData(const TTextData& Data) {
  // Choosing the font must not run CmbPolicesChange with the other fields still half loaded;
  // DialogShown runs it later.
  const QSignalBlocker block(CmbPolices);
  QStringList lines;
  for (const std::string& l : Data.Lines) lines << Q(l);
  Memo->setPlainText(lines.join(QLatin1Char('\n')));
  // The search ignores case. A font that is not installed gives -1, hence no selection, and
  // EnsureFontSelected deals with that in DialogShown.
  CmbPolices->setCurrentIndex(CmbPolices->findText(Q(Data.FontName), Qt::MatchFixedString));
  SETaille->SetValue(Data.FontSize);
  ColorText->SetColor(Data.TextColour);
  SetAlignmentButton(Data.Alignment);
  // The style is a set of bits, 1 bold, 2 italic, 4 underlined and 8 struck out, so 5 is bold and
  // underlined. SaveToTextData packs them the same way.
  CBGras->setChecked(Data.FontStyle & 1);
  CBItalique->setChecked(Data.FontStyle & 2);
  CBSouligne->setChecked(Data.FontStyle & 4);
  CBBarre->setChecked(Data.FontStyle & 8);
  CBLisser->setChecked(Data.Smooth != 0);
  SEAngle->SetValue(Data.Angle);
  TBOpacite->setValue(Data.Opacity);
  SESpacingX->SetValue(Data.SpacingX);
  SESpacingY->SetValue(Data.SpacingY);
  CBOmbre->setChecked(Data.Shadow != 0);
  ColorOmbre->SetColor(Data.ShadowColour);
  SEDX->SetValue(Data.ShadowDX);
  SEDY->SetValue(Data.ShadowDY);
  SEAlphaShadow->SetValue(Data.ShadowOpacity);
  CmbStyle->setCurrentIndex(text_rules::ShadowStyleOf(Data));
  // The outline is set before the bevel and the negative mode because ticking either of those
  // clears it. For data that holds both an outline and a bevel, the bevel wins.
  CBContour->setChecked(Data.Outline != 0);
  ColorContour->SetColor(Data.OutlineColour);
  CBFlou->setChecked(Data.Blur > 0);
  (Data.Blur == 2 ? RBFlouFort : RBFlouLeger)->setChecked(true);
  CB3D->setChecked(Data.Bevel != 0);
  // Ticking this unticks the shadow, outline and bevel loaded above, so it has to come after them.
  CBInverser->setChecked(Data.Negative != 0);
  // The pattern's name before its box, so the box finds its file.
  EdiMotif->SetText(Q(ExpandPathMacro(Data.PatternFile)));
  CBMotif->setChecked(Data.PatternFill != 0);
}

// The reverse of LoadFromTextData. It replaces the fields the dialog shows and reads nothing but
// the controls, so it also works after the dialog has closed.
void TTextForm::SaveToTextData(TTextData& Data) const {
  Data.Lines.clear();
  const QStringList lines = Memo->toPlainText().split(QLatin1Char('\n'));
  // Splitting an empty text gives one empty string; the test makes empty input yield no lines at
  // all.
  if (!Memo->toPlainText().isEmpty())
    for (const QString& l : lines) Data.Lines.push_back(l.toStdString());
  Data.FontName = CmbPolices->currentText().toStdString();
  Data.FontType = int16_t(FontTypeOfEntry(*CmbPolices, CmbPolices->currentIndex()));
  Data.FontSize = uint16_t(SETaille->Value());
  Data.TextColour = ColorText->Color();
  Data.Alignment = int16_t(text_rules::AlignmentOf(SBCentre->isChecked(), SBDroite->isChecked()));
  Data.FontStyle = uint8_t((CBGras->isChecked() ? 1 : 0) | (CBItalique->isChecked() ? 2 : 0) |
                           (CBSouligne->isChecked() ? 4 : 0) | (CBBarre->isChecked() ? 8 : 0));
  Data.Smooth = CBLisser->isChecked() ? 1 : 0;
  Data.Angle = int16_t(SEAngle->Value());
  Data.Opacity = TBOpacite->value();
  Data.SpacingX = int16_t(SESpacingX->Value());
  Data.SpacingY = int16_t(SESpacingY->Value());
  Data.Shadow = CBOmbre->isChecked() ? 1 : 0;
  Data.ShadowColour = ColorOmbre->Color();
  Data.ShadowDX = SEDX->Value();
  Data.ShadowDY = SEDY->Value();
  Data.ShadowOpacity = SEAlphaShadow->Value();
  // No selection, -1, is stored as flat.
  text_rules::SetShadowStyle(Data, std::max(CmbStyle->currentIndex(), 0));
  Data.Outline = CBContour->isChecked() ? 1 : 0;
  Data.OutlineColour = ColorContour->Color();
  Data.Blur = text_rules::BlurOf(CBFlou->isChecked(), RBFlouFort->isChecked());
  Data.Bevel = CB3D->isChecked() ? 1 : 0;
  Data.Negative = CBInverser->isChecked() ? 1 : 0;
  Data.PatternFill = CBMotif->isChecked() ? 1 : 0;
  // The path is stored in macro form, which LoadFromTextData expands again before showing it.
  Data.PatternFile = StorePathMacro(EdiMotif->Text().toStdString());
}

void TTextForm::TrimTrailingBlankLines() {
  const QString text = Memo->toPlainText();
  const QStringList lines = text_rules::TrimTrailingBlankLines(text.split(QLatin1Char('\n')));
  const QString trimmed = lines.join(QLatin1Char('\n'));
  // The memo is rewritten only when something was cut, because setPlainText also resets its cursor
  // and its undo history.
  if (trimmed != text) Memo->setPlainText(trimmed);
}

void TTextForm::SetAlignmentButton(int Alignment) {
  (Alignment == 1 ? SBCentre : Alignment == 2 ? SBDroite : SBGauche)->setChecked(true);
}

// ---- Showing and hiding ----------------------------------------------------------------

void TTextForm::FormShow() {
  // The form can be shown again, so a selection request from an earlier showing must not carry
  // over.
  ToSelection = false;
  QFont f = Memo->font();
  // The memo stays at 12 points whatever size is chosen; the size shows in the sample instead.
  f.setPointSize(12);
  Memo->setFont(f);
  PageControl->setCurrentWidget(TshTexte);
  // Cleared before the lookup, so a pointer from an earlier showing cannot survive when no text
  // layer is found.
  EditedData = nullptr;
  // New text: the last lines, then the remembered values; editing: the
  // layer's own values, nothing read from the memory.
  RememberSettings = NewTextMode;
  StorageFlags = NewTextMode ? dsfDefault : uint8_t(dsfPosition);
  if (NewTextMode) {
    Memo->setPlainText(LastNewLines.join(QLatin1Char('\n')));
  } else {
    TLayeredDocument* d = ActiveDocument();
    TLayerItem* layer = d ? d->CurrentLayer() : nullptr;
    // The pointer is borrowed: the layer goes on owning the data. It stays null if the layer's
    // data is of another type, and OkWork then refuses to update.
    if (layer && layer->Kind == lkText) EditedData = dynamic_cast<TTextData*>(layer->LayerData.get());
    if (EditedData) LoadFromTextData(*EditedData);
  }
}

// Runs the handlers whatever was loaded. A box that already had the loaded state sent no signal,
// so the enabled state of its controls could otherwise be out of date.
void TTextForm::DialogShown() {
  EnsureFontSelected(*CmbPolices);
  if (EdiMotif->Text().isEmpty()) {
    // Unticks a fill that has no file without running the handler; CBMotifClick is called below in
    // any case.
    const QSignalBlocker block(CBMotif);
    CBMotif->setChecked(false);
  }
  CmbPolicesChange();
  SETailleChange();
  StyleClick();
  CBInverserClick();
  CBContourClick();
  // Comes after CBContourClick on purpose or not, the order matters: with both effects on, the
  // last of the two called leaves its own pipette pressed, here the shadow's.
  CBOmbreClick();
  CBFlouClick();
  CB3DClick();
  CBMotifClick();
  Memo->setFocus();
  Memo->moveCursor(QTextCursor::End);
}

// The flags are put back because FormShow narrows them to the position when a layer is edited.
void TTextForm::FormHide() {
  // "Transformer en sélection" keeps the remembered values as they were.
  if (ToSelection) SaveOnHide = false;
  StorageFlags = dsfDefault;
  RememberSettings = true;
}

// These buttons are explicitly included in the stored controls, so that the alignment and the
// pressed pipette come back with the other remembered values.
void TTextForm::FilterStoredControl(QWidget* Component, bool& Store) {
  for (QToolButton* b : {SBGauche, SBCentre, SBDroite, SB1, SB2, SBMotif})
    if (Component == b) Store = true;
}

// ---- Handlers --------------------------------------------------------------------------

void TTextForm::CmbPolicesChange() {
  // Just the family changes in each font: the memo keeps its 12 points, the sample its size and
  // style.
  const QString face = CmbPolices->currentText();
  QFont memo = Memo->font();
  memo.setFamily(face);
  Memo->setFont(memo);
  QFont sample = PnlApercu->font();
  sample.setFamily(face);
  PnlApercu->setFont(sample);
  // Smoothing is offered for scalable fonts alone; choosing another kind turns it off as well as
  // greying it.
  const bool scalable = FontTypeOfEntry(*CmbPolices, CmbPolices->currentIndex()) == FontTypeScalable;
  CBLisser->setEnabled(scalable);
  // While the dialog is being shown the check stays as loaded.
  if (!InShow) CBLisser->setChecked(scalable);
}

void TTextForm::SETailleChange() {
  QFont f = PnlApercu->font();
  // A font needs a positive point size, so the value is held at 1 or more.
  f.setPointSize(std::max(1, SETaille->Value()));
  PnlApercu->setFont(f);
}

// Rereads the four boxes each time, so one handler serves them all.
void TTextForm::StyleClick() {
  QFont f = PnlApercu->font();
  f.setBold(CBGras->isChecked());
  f.setItalic(CBItalique->isChecked());
  f.setUnderline(CBSouligne->isChecked());
  f.setStrikeOut(CBBarre->isChecked());
  PnlApercu->setFont(f);
}

void TTextForm::TBOpaciteChange() { LblOpacite->setText(Q(FormatText(GetTrFmtOpacity, TBOpacite->value()))); }

// Negative mode excludes the shadow, bevel and outline. With a shadow on, ticking it clears and
// greys CBOmbre; unticking it makes the box available again but does not restore the tick.
void TTextForm::CBInverserClick() {
  const bool negative = CBInverser->isChecked();
  if (negative) {
    CB3D->setChecked(false);
    CBOmbre->setChecked(false);
    CBContour->setChecked(false);
  }
  CBOmbre->setEnabled(!negative);
  CB3D->setEnabled(!negative);
  // The outline has two opponents, so leaving negative mode must not free it while a bevel is on.
  CBContour->setEnabled(!CB3D->isChecked() && !negative);
  // Called directly because a box that was already unticked sent no signal.
  CBOmbreClick();
  CBContourClick();
}

// A bevel and an outline exclude each other. Unticking the outline runs CBContourClick, which also
// moves the pressed pipette; the enabling follows the same condition as in CBInverserClick.
void TTextForm::CB3DClick() {
  if (CB3D->isChecked()) CBContour->setChecked(false);
  CBContour->setEnabled(!CB3D->isChecked() && !CBInverser->isChecked());
}

// Presses one pipette and releases the other; setChecked does not send clicked, so the handlers
// that react to the user stay out of it.
void TTextForm::PressPipette(QToolButton* Button) {
  SB1->setChecked(Button == SB1);
  SB2->setChecked(Button == SB2);
}

void TTextForm::CBContourClick() {
  const bool on = CBContour->isChecked();
  for (QWidget* w : std::initializer_list<QWidget*>{LblCouleurContour, ColorContour, SB2}) w->setEnabled(on);
  // Tested after the enabling above, on which it depends. The effect just switched on takes the
  // pipette; when it is switched off, the pipette passes to the shadow if that is on.
  if (SB2->isEnabled()) PressPipette(SB2);
  else if (SB1->isEnabled()) PressPipette(SB1);
}

void TTextForm::CBOmbreClick() {
  const bool on = CBOmbre->isChecked();
  for (QWidget* w : std::initializer_list<QWidget*>{LblDX, SEDX, LblDY, SEDY, LblCouleurOmbre, ColorOmbre,
                                                   LblAlphaShadow, SEAlphaShadow, LblStyle, CmbStyle, SB1})
    w->setEnabled(on);
  // The mirror of CBContourClick, with the shadow's pipette preferred. If neither effect is on,
  // the buttons keep their state, and ColorPicked ignores them because they are disabled.
  if (SB1->isEnabled()) PressPipette(SB1);
  else if (SB2->isEnabled()) PressPipette(SB2);
}

// The chosen strength is kept while greyed, so it is back when the blur is ticked again.
void TTextForm::CBFlouClick() {
  RBFlouLeger->setEnabled(CBFlou->isChecked());
  RBFlouFort->setEnabled(CBFlou->isChecked());
}

// Keeps the rule that a ticked fill has a file. The file is asked for only when the dialog is
// visible and no longer being shown, so loading stored values never opens the choice.
void TTextForm::CBMotifClick() {
  if (CBMotif->isChecked() && EdiMotif->Text().isEmpty() && isVisible() && !InShow) {
    std::string file;
    SelectPatternFile(file);
    if (file.empty()) {
      CBMotif->setChecked(false);  // runs this handler again
      return;
    }
    EdiMotif->SetText(Q(file));
  }
  if (CBMotif->isChecked() && EdiMotif->Text().isEmpty()) {
    // Reached when no question could be asked. The signal is blocked because the lines below
    // already do the rest of the handler's work.
    const QSignalBlocker block(CBMotif);
    CBMotif->setChecked(false);
  }
  EdiMotif->setEnabled(CBMotif->isChecked());
  SBMotif->setEnabled(CBMotif->isChecked());
}

void TTextForm::SBMotifClick() {
  // The present file is handed over as the starting value, and an empty answer leaves the field
  // unchanged.
  std::string file = EdiMotif->Text().toStdString();
  SelectPatternFile(file);
  if (!file.empty()) EdiMotif->SetText(Q(file));
}

void TTextForm::BResetClick() {
  Memo->clear();
  // The selection is dropped first, so EnsureFontSelected picks a font instead of keeping the
  // user's.
  CmbPolices->setCurrentIndex(-1);
  EnsureFontSelected(*CmbPolices);
  SETaille->SetValue(12);
  for (QCheckBox* b : {CBGras, CBItalique, CBSouligne, CBBarre}) b->setChecked(false);
  ColorText->SetColor(clBlack);
  SBGauche->setChecked(true);
  SEAngle->SetValue(0);
  TBOpacite->setValue(100);
  SESpacingX->SetValue(0);
  SESpacingY->SetValue(0);
  CBOmbre->setChecked(false);
  SEDX->SetValue(7);
  SEDY->SetValue(7);
  ColorOmbre->SetColor(clBlack);
  SEAlphaShadow->SetValue(80);
  CmbStyle->setCurrentIndex(1);
  CBContour->setChecked(false);
  ColorContour->SetColor(clWhite);
  CBFlou->setChecked(false);
  RBFlouLeger->setChecked(true);
  CB3D->setChecked(false);
  CBInverser->setChecked(false);
  // The name goes before the tick, so a fill without a file cannot remain.
  EdiMotif->SetText(QString());
  CBMotif->setChecked(false);
  // This also resets CBLisser, which has no line of its own above: outside the showing it is
  // ticked for a scalable font. The other calls cover the boxes that were already in their reset
  // state and sent no signal.
  CmbPolicesChange();
  CBInverserClick();
  CBContourClick();
  CBOmbreClick();
  CBFlouClick();
  CB3DClick();
  CBMotifClick();
}

void TTextForm::ColorPicked(TColor Color) {
  // The flag works for one pick: it is cleared, the colour is dropped and typing goes on in the
  // memo.
  if (IgnoreNextPick) {
    IgnoreNextPick = false;
    Memo->setFocus();
    return;
  }
  if (PageControl->currentWidget() == TshTexte) {
    ColorText->SetColor(Color);
  } else if (PageControl->currentWidget() == TshEffets) {
    // On this page a picked colour needs a pipette that is both enabled and down; otherwise it is
    // ignored.
    if (SB1->isEnabled() && SB1->isChecked()) ColorOmbre->SetColor(Color);
    else if (SB2->isEnabled() && SB2->isChecked()) ColorContour->SetColor(Color);
  }
}

void TTextForm::SetupCharMapButton() {
  // Hidden first and shown again only after a find, so the button never appears without a path to
  // start.
  BCharmap->hide();
  CharMapPath.clear();
  const TCharMapProgram found = FindCharMapProgram(CharMapBinDirs, CharMapApplicationDirs);
  if (found.Path.empty()) return;
  CharMapPath = found.Path;
  // The desktop's name as written: an "&" in it is no mnemonic.
  BCharmap->setText(Q(found.Caption).replace(QLatin1Char('&'), QStringLiteral("&&")));
  BCharmap->show();
}

void TTextForm::BCharmapClick() {
  // The absolute path found at creation, started without a shell.
  if (CharMapPath.empty() || !QFileInfo(Q(CharMapPath)).isAbsolute()) return;
  // The program and its arguments are passed apart, so a space in the path does not split it.
  QProcess::startDetached(Q(CharMapPath), {});
}

void TTextForm::BSelClick() {
  // Set before BOkClick, because FormHide and OkWork both read it; BOkClick clears it again when
  // it gives up early.
  ToSelection = true;
  BOkClick();
}

void TTextForm::BOkClick() {
  for (TSpinEdit2* e : {SEAngle, SEDX, SEDY, SETaille})
    if (e->text().trimmed().isEmpty()) {
      if (TMainFormServices* s = MainFormServices()) s->DialogMessage(GetTrDldGlb1, MsgWarning, MsgBtnOk);
      // The dialog stays open here. Without the reset, a later plain OK would make a selection
      // instead of a layer.
      ToSelection = false;
      return;
    }
  // Comes before the test for an empty text, so a memo holding just blank lines counts as empty
  // too.
  TrimTrailingBlankLines();
  if (Memo->toPlainText().isEmpty()) {
    // Nothing to draw: closed as cancelled, nothing remembered.
    ToSelection = false;
    CloseClick();
    return;
  }
  // The dialog closes before the work starts, and OkWork still reads its controls, so the form
  // must outlive its closing.
  CloseAccepted();
  TMainFormServices* s = MainFormServices();
  if (!s) return;
  s->BeginProgress(std::string(), true);
  try {
    OkWork();
  } catch (const std::exception& e) {
    // Ended before the message is shown; the return avoids ending it a second time below.
    s->EndProgress();
    s->ShowErrorMessage(e.what());
    return;
  }
  s->EndProgress();
}

bool TTextForm::OkWork() {
  TMainFormServices* s = MainFormServices();
  TLayeredDocument* d = ActiveDocument();
  if (!s || !d) return false;
  if (ToSelection) {
    // A temporary object is filled, so making a selection from an existing text layer leaves that
    // layer's own data as it was. Blur and bevel are then left out.
    auto data = std::make_unique<TTextData>();
    SaveToTextData(*data);
    data->Blur = 0;
    data->Bevel = 0;
    TextToSelection(*data, NewTextMode);
    if (OutilsForm) OutilsForm->SelectTool(SelectionToolIndex);
    return true;
  }
  if (NewTextMode) {
    // Kept for the next new text. The selection branch has already returned, so it does not change
    // these lines.
    LastNewLines = Memo->toPlainText().split(QLatin1Char('\n'));
    auto data = std::make_unique<TTextData>();
    SaveToTextData(*data);
    // Taken before the move, which leaves data empty.
    EditedData = data.get();
    CreateOrUpdateTextLayer(NextLayerName(d->Layers), std::move(data), true, TargetRect);
    s->PushUndo(UndoCreateLayer, s->MenuItemCaption("MenuCalqueNouveau") + " > " + s->MenuItemCaption("MenuTexte"));
  } else {
    // The layer must still be the one the dialog was opened on.
    TLayerItem* layer = d->CurrentLayer();
    // Comparing the pointers catches a change of current layer since the dialog opened. The test
    // comes before the undo step, so a refusal leaves no step behind.
    if (!EditedData || !layer || layer->Kind != lkText || layer->LayerData.get() != EditedData) return false;
    // Pushed before the data is overwritten, so the step can still record the old text. A new
    // layer is the other way round: it is created first and recorded after.
    s->PushTextLayerUndo();
    SaveToTextData(*EditedData);
    // The layer's data was changed in place above, so no new name, data or rectangle is passed.
    CreateOrUpdateTextLayer(std::string(), nullptr, false, TRect{});
  }
  if (OutilsForm) OutilsForm->SelectTool(LayerToolIndex);
  s->UpdateCommandStates();
  return true;
}
