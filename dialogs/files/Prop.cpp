// The image-properties dialog.
#include "dialogs/files/Prop.h"

#include <QApplication>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>

#include "controls/FormTexts.h"
#include "controls/MyMsgDlg.h"
#include "formats/BmpOE2.h"
#include "formats/ExifUtils.h"
#include "formats/FileRoutines.h"
#include "formats/PngUtils.h"
#include "formats/dEXIF.h"
#include "formats/dIPTC.h"
#include "platform/core/Stream.h"
#include "platform/core/Texts.h"

namespace {

// Shows what is known of one image on up to four tabs and writes the visible ones to a text file.
// ShowFileInfo starts each display: it resets the tabs, takes the comment from the open document
// or the file, then reads the file's metadata if asked and shows a tab for what it finds. Tab
// visibility is shared state, since ExportContents collects a section only when its tab is
// visible. PropertiesExportLines turns that collection into lines without touching widgets. Hiding
// the dialog empties the grids and memos for the next image.
QString U(const std::string& Text) { return QString::fromStdString(Text); }

constexpr const char* kUnknown = "Unknown";
constexpr const char* kExportFailed = "Le fichier texte n'a pas pu être écrit :\r%1";

// Judged by the extension alone, in either case; the file's content is not looked at.
bool IsLayeredName(const std::string& FileName) {
  const QString n = QString::fromStdString(FileName).toLower();
  return n.endsWith(QStringLiteral(".zri"));
}
bool IsPngName(const std::string& FileName) {
  return QString::fromStdString(FileName).toLower().endsWith(QStringLiteral(".png"));
}

// CR ends a line and swallows an LF right after it, so CR LF counts once. With CrOnly a lone LF
// stays inside its line as text. "a\r\rb\r" gives "a", an empty line and "b".
std::vector<std::string> SplitLines(const std::string& Text, bool CrOnly) {
  // A text list's lines: the last line end makes no empty line of its own.
  std::vector<std::string> lines;
  std::string cur;
  // True while characters have been collected since the last line end, so text without a final
  // line end still yields its last line.
  bool pending = false;
  for (size_t i = 0; i < Text.size(); ++i) {
    const char c = Text[i];
    if (c == '\r' || (!CrOnly && c == '\n')) {
      lines.push_back(cur);
      cur.clear();
      pending = false;
      if (c == '\r' && i + 1 < Text.size() && Text[i + 1] == '\n') ++i;
    } else {
      cur += c;
      pending = true;
    }
  }
  if (pending) lines.push_back(cur);
  return lines;
}

// The striped grids: odd rows light blue, the text 2 pixels in.
class TStripedDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // Draws the whole cell itself without calling the base class, so only the text role appears:
  // icons, check boxes and a focus frame would not show. Selection colours win over the stripes.
  void paint(QPainter* P, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
    const bool selected = Option.state & QStyle::State_Selected;
    const QPalette& pal = Option.palette;
    QColor back = selected ? pal.color(QPalette::Highlight)
                           : (Index.row() % 2 ? QColor(238, 238, 255) : pal.color(QPalette::Base));
    QColor fore = selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text);
    P->fillRect(Option.rect, back);
    P->setPen(fore);
    P->setFont(Option.font);
    const QRect r = Option.rect.adjusted(2, 2, -1, 0);
    P->drawText(r, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, Index.data().toString());
  }
};

QTableWidget* NewGrid(QWidget* Parent, const char* Name, QRect R) {
  auto* g = new QTableWidget(1, 2, Parent);
  g->setObjectName(QString::fromLatin1(Name));
  g->setGeometry(R);
  g->horizontalHeader()->hide();
  g->verticalHeader()->hide();
  g->setSelectionBehavior(QAbstractItemView::SelectRows);
  g->setSelectionMode(QAbstractItemView::SingleSelection);
  g->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // The view does not take ownership of a delegate; the grid is passed as its parent so that it is
  // deleted along with the grid.
  g->setItemDelegate(new TStripedDelegate(g));
  g->setWordWrap(false);
  const QScreen* s = QGuiApplication::primaryScreen();
  const int dpi = s ? static_cast<int>(s->logicalDotsPerInch()) : 96;
  // Rows are 18 pixels high at 96 dpi and scale in whole pixels: 144 dpi gives 27, and 120 dpi
  // gives 22, as the division drops the half. Without a screen, 96 is assumed.
  g->verticalHeader()->setDefaultSectionSize(dpi != 96 && dpi > 0 ? dpi * 18 / 96 : 18);
  return g;
}

// The table takes ownership of the new item and deletes the one it replaces. The row must already
// exist, so callers set the row count first.
void SetCell(QTableWidget* G, int Row, int Col, const std::string& Text) {
  G->setItem(Row, Col, new QTableWidgetItem(U(Text)));
}

// Returns to the state NewGrid creates: one row without items, which GridText reads as empty
// strings.
void ClearGrid(QTableWidget* G) {
  G->clearContents();
  G->setRowCount(1);
}

QPlainTextEdit* NewMemo(QWidget* Parent, const char* Name, QRect R, bool ReadOnly) {
  auto* m = new QPlainTextEdit(Parent);
  m->setObjectName(QString::fromLatin1(Name));
  m->setGeometry(R);
  m->setReadOnly(ReadOnly);
  m->setLineWrapMode(QPlainTextEdit::NoWrap);
  return m;
}

std::string GridText(const QTableWidget* G, int Row, int Col) {
  const QTableWidgetItem* it = G->item(Row, Col);
  return it ? it->text().toStdString() : std::string();
}

}  // namespace

// ---- Texts --------------------------------------------------------------------

std::string CleanPropertyText(const std::string& Text) {
  std::string s = Text;
  // The cast to unsigned keeps the bytes of accented UTF-8 letters, which are negative where char
  // is signed and would otherwise pass the test and be blanked.
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 32) c = ' ';
  const size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return std::string();
  const size_t e = s.find_last_not_of(' ');
  return s.substr(b, e - b + 1);
}

// Splits before cleaning, because CleanPropertyText would turn the line ends into spaces. Lines
// are rejoined with LF and empty ones are kept, except that a final line end is dropped: "a
// \r\nb\r" becomes "a\nb".
std::string CleanCommentLines(const std::string& Text) {
  std::string out;
  const std::vector<std::string> lines = SplitLines(Text, false);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) out += '\n';
    out += CleanPropertyText(lines[i]);
  }
  return out;
}

// FileSource and SceneType are decided by the first raw byte, not by the tag's text; an empty Raw
// or another byte gives kUnknown. Other tags show their cleaned text, or kUnknown when nothing is
// left of it.
void ExifRowTexts(const TTagEntry& Tag, std::string& Name, std::string& Value) {
  Name = SpaceCamelCaseName(Tag.Name);
  if (Tag.Name == "FileSource") {
    Value = !Tag.Raw.empty() && static_cast<uint8_t>(Tag.Raw[0]) == 3 ? "Digital Still Camera" : kUnknown;
    return;
  }
  if (Tag.Name == "SceneType") {
    Value = !Tag.Raw.empty() && static_cast<uint8_t>(Tag.Raw[0]) == 1 ? "Directly Photographed" : kUnknown;
    return;
  }
  std::string v = Tag.Value;
  // Quotes go only as a pair, and the length test keeps a single quote character from counting as
  // both ends. This comes before the cleaning so that spaces just inside the quotes are trimmed
  // too.
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
  v = CleanPropertyText(v);
  Value = v.empty() ? kUnknown : v;
}

// Traced with the lines A, B, empty, C, D, empty, E: the cut after the last empty line removes E,
// the caption goes in front, the trailing empty line is popped, and the one between B and C is
// erased. The result is caption, A, B, C, D, followed by the optional sections.
std::vector<std::string> PropertiesExportLines(const TPropertiesExport& E) {
  // Split at CR only, the separator of the info text, so an LF standing alone does not start a new
  // line.
  std::vector<std::string> lines = SplitLines(E.InfoText, true);
  // The last block (memory sizes, or the browser's image count) goes, up to
  // the empty line before it; a text without one keeps its lines.
  size_t lastEmpty = lines.size();
  for (size_t i = lines.size(); i-- > 0;)
    if (lines[i].empty()) {
      lastEmpty = i;
      break;
    }
  // The empty line itself survives this cut and is popped once the caption is in place. When none
  // was found, lastEmpty equals the line count and nothing is cut.
  if (lastEmpty < lines.size()) lines.resize(lastEmpty + 1);
  lines.insert(lines.begin(), E.Caption);
  if (lastEmpty < lines.size() && lines.size() > 1 && lines.back().empty()) lines.pop_back();
  // The empty line between the first two blocks.
  if (lines.size() >= 3 && lines[lines.size() - 3].empty()) lines.erase(lines.end() - 3);
  if (E.Exif) {
    lines.emplace_back();
    lines.emplace_back("EXIF");
    for (const auto& [n, v] : E.ExifRows) lines.push_back(n + "=" + v);
    if (!E.UserComment.empty()) lines.push_back("UserComment=" + E.UserComment);
  }
  if (E.Iptc) {
    lines.emplace_back();
    lines.emplace_back("IPTC");
    for (const auto& [n, v] : E.IptcRows) lines.push_back(n + "=" + v);
  }
  if (E.Comment) {
    lines.emplace_back();
    lines.push_back(E.CommentCaption);
    for (const std::string& l : SplitLines(E.CommentText, false)) lines.push_back(l);
  }
  return lines;
}

// ---- The dialog ---------------------------------------------------------------

TPropForm::TPropForm(QWidget* Owner) : TMainDialogForm(Owner) {
  setObjectName(QStringLiteral("PropForm"));
  setWindowTitle(QString::fromUtf8("Propriétés de l'image"));
  setFixedSize(480, 344);
  StorageFlags = dsfPosition;
  PlacementMode = 1;

  PgControl = new QTabWidget(this);
  PgControl->setObjectName(QStringLiteral("PgControl"));
  PgControl->setGeometry(8, 8, 464, 292);
  TshInfos = new QWidget;
  TshInfos->setObjectName(QStringLiteral("TshInfos"));
  TshExif = new QWidget;
  TshExif->setObjectName(QStringLiteral("TshExif"));
  TshIPTC = new QWidget;
  TshIPTC->setObjectName(QStringLiteral("TshIPTC"));
  TshComment = new QWidget;
  TshComment->setObjectName(QStringLiteral("TshComment"));
  // addTab makes the tab widget the parent and owner of the pages, which were created without one.
  // The order fixes the indexes: 0 and 3 are used below for the translated captions.
  PgControl->addTab(TshInfos, QStringLiteral("Image"));
  PgControl->addTab(TshExif, QStringLiteral("EXIF"));
  PgControl->addTab(TshIPTC, QStringLiteral("IPTC"));
  PgControl->addTab(TshComment, QStringLiteral("Commentaire"));

  ResIcon = new QLabel(TshInfos);
  ResIcon->setObjectName(QStringLiteral("ResIcon"));
  ResIcon->setGeometry(12, 12, 32, 32);
  ResIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
  LblImage = new QLabel(TshInfos);
  LblImage->setObjectName(QStringLiteral("LblImage"));
  LblImage->setGeometry(56, 12, 392, 240);
  LblImage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // File and folder names are shown as they are: plain text, no mnemonic.
  LblImage->setTextFormat(Qt::PlainText);
  LblImage->setTextInteractionFlags(Qt::TextSelectableByMouse);
  LblImage->setWordWrap(true);

  ExifGrid = NewGrid(TshExif, "ExifGrid", QRect(6, 6, 448, 180));
  LblUserComment = new QLabel(QStringLiteral("User Comment :"), TshExif);
  LblUserComment->setGeometry(6, 192, 200, 16);
  MemoExif = NewMemo(TshExif, "MemoExif", QRect(6, 210, 448, 50), true);

  IptcGrid = NewGrid(TshIPTC, "IptcGrid", QRect(6, 6, 448, 160));
  EdtName = new QLineEdit(TshIPTC);
  EdtName->setObjectName(QStringLiteral("EdtName"));
  EdtName->setGeometry(6, 172, 448, 22);
  EdtName->setReadOnly(true);
  MemData = NewMemo(TshIPTC, "MemData", QRect(6, 198, 448, 62), true);

  MemComment = NewMemo(TshComment, "MemComment", QRect(6, 6, 448, 204), false);
  BSave = new QPushButton(QStringLiteral("Valider"), TshComment);
  BSave->setObjectName(QStringLiteral("BSave"));
  BSave->setGeometry(12, 222, 88, 26);

  BOk = new QPushButton(QStringLiteral("Ok"), this);
  BOk->setObjectName(QStringLiteral("BOk"));
  BOk->setGeometry(384, 310, 88, 26);
  BExport = new QPushButton(QStringLiteral("Exporter"), this);
  BExport->setObjectName(QStringLiteral("BExport"));
  BExport->setGeometry(8, 310, 88, 26);
  // One button serves as both OK and Cancel, since closing neither saves nor reverts anything; an
  // edited comment is stored only through BSave.
  OkButton = BOk;
  CancelButton = BOk;
  KeyHandling = true;

  ApplyFormTexts({FormCaption(PgControl->widget(0), GetTrMnuImage), FormCaption(BExport, GetTrBtnExport),
                  FormCaption(BSave, GetTrMnuValidate), FormCaption(PgControl->widget(3), GetTrLblComment)});
  // Tab captions are the tab widget's, not the pages' window titles.
  if (TranslationLoaded) {
    PgControl->setTabText(0, U(CaptionText(GetTrMnuImage)));
    PgControl->setTabText(3, U(CaptionText(GetTrLblComment)));
  }

  connect(BOk, &QPushButton::clicked, this, [this] { close(); });
  connect(BExport, &QPushButton::clicked, this, [this] { BExportClick(); });
  connect(BSave, &QPushButton::clicked, this, [this] { BSaveClick(); });
  // textChanged also fires when code fills the memo, which is why the places that do so block its
  // signals first.
  connect(MemComment, &QPlainTextEdit::textChanged, this, [this] { MemCommentChange(); });
  connect(IptcGrid, &QTableWidget::currentCellChanged, this, [this](int Row, int, int, int) {
    IptcGridSelectCell(Row);
  });
  connect(this, &TMainDialogForm::OnHide, this, [this] { FormHide(); });
}

// Tells whether the tab is offered, not whether it is the current one, so export includes pages
// the user has not opened.
bool TPropForm::PageVisible(QWidget* Page) const { return PgControl->isTabVisible(PgControl->indexOf(Page)); }

void TPropForm::SetPageVisible(QWidget* Page, bool Visible) {
  PgControl->setTabVisible(PgControl->indexOf(Page), Visible);
}

// Editable means the comment is that of the open document, passed in DocumentComment, and the
// file's own comment is never used. Otherwise the comment comes from the file when ReadComment is
// set. ReadMetadata governs the EXIF and IPTC tabs. The early returns leave those two tabs hidden.
void TPropForm::ShowFileInfo(const std::string& InfoText, const std::string& FileName, bool Editable,
                             bool ReadComment, bool ReadMetadata, const std::string& DocumentComment) {
  fileName_ = FileName;
  infoText_ = InfoText;
  PgControl->setCurrentIndex(0);
  std::string shown = InfoText;
  // The label needs LF for its line breaks. Only this copy is converted, because infoText_ must
  // keep its CRs for the export to split.
  for (char& c : shown)
    if (c == '\r') c = '\n';
  LblImage->setText(U(shown));
  SetPageVisible(TshExif, false);
  SetPageVisible(TshIPTC, false);
  iptcRows_.clear();

  MemComment->setReadOnly(!Editable);
  SetPageVisible(TshComment, Editable);
  BSave->setVisible(Editable);
  {
    // Filling the memo must not count as an edit, which would enable BSave through
    // MemCommentChange.
    const QSignalBlocker block(MemComment);
    MemComment->clear();
    if (Editable) SetCommentText(DocumentComment);
  }
  BSave->setEnabled(false);

  if (!ReadMetadata && !ReadComment) return;
  // The document's comment is already in the memo, so without metadata to show there is no reason
  // to open the file.
  if (Editable && !ReadMetadata) return;
  // A request for the comment alone is served by the format's own reader and ends here. The
  // comment tab then appears even if the comment is empty or unreadable, unlike the general route
  // below, which needs a comment section.
  if (!Editable && ReadComment && !ReadMetadata && (IsLayeredName(FileName) || IsPngName(FileName))) {
    std::string comment;
    try {
      if (IsLayeredName(FileName))
        ReadZriComment(FileName, comment);
      else
        ReadPngComment(FileName, comment);
    } catch (const std::exception&) {
      comment.clear();  // an unreadable file shows no comment
    }
    const QSignalBlocker block(MemComment);
    SetCommentText(comment);
    SetPageVisible(TshComment, true);
    return;
  }
  TimgData data;
  bool read = false;
  try {
    read = data.ReadMetadataFromFile(FileName) && data.HasAnyMetadata();
  } catch (const std::exception&) {
    read = false;
  }
  // A failed read, an exception and a file without metadata all end alike: the tabs stay as set so
  // far and no message appears.
  if (!read) return;
  if (!Editable && ReadComment && data.HasCommentSection()) {
    const QSignalBlocker block(MemComment);
    SetCommentText(data.CommentText());
    SetPageVisible(TshComment, true);
  }
  if (!ReadMetadata) return;
  if (data.HasExifSection() && data.ExifInfo) {
    FillExifGrid(*data.ExifInfo);
    SetPageVisible(TshExif, true);
  }
  if (data.HasIptcSection()) {
    FillIptcGrid(data);
    // An IPTC section that yields no entries keeps its tab hidden, and so out of the export.
    if (!iptcRows_.empty()) SetPageVisible(TshIPTC, true);
  }
}

// An empty text leaves the memo untouched, so it must have been cleared beforehand, as
// ShowFileInfo does near its start.
void TPropForm::SetCommentText(const std::string& Text) {
  if (Text.empty()) return;
  MemComment->setPlainText(U(CleanCommentLines(Text)));
}

// UserComment goes to the memo below the grid, with its value as it stands rather than through
// ExifRowTexts. If the tag occurs more than once, the last one is shown.
void TPropForm::FillExifGrid(TImageInfo& Info) {
  const int count = Info.TagCount();
  ExifGrid->setColumnWidth(0, 160);
  ExifGrid->setColumnWidth(1, count > 10 ? 211 : 228);
  // Counts the rows without UserComment before filling: 12 tags with one UserComment give 11 rows.
  // At least one blank row remains.
  int rows = count;
  for (int i = 0; i < count; ++i)
    if (Info.TagEntryAt(i).Name == "UserComment") --rows;
  ExifGrid->setRowCount(std::max(rows, 1));
  MemoExif->clear();
  // Advances separately from the tag index, so a skipped UserComment leaves no gap in the grid.
  int row = 0;
  for (int i = 0; i < count; ++i) {
    const TTagEntry tag = Info.TagEntryAt(i);
    if (tag.Name == "UserComment") {
      MemoExif->setPlainText(U(tag.Value));
      continue;
    }
    SetExifRow(row++, tag);
  }
}

void TPropForm::SetExifRow(int Row, const TTagEntry& Tag) {
  std::string name, value;
  ExifRowTexts(Tag, name, value);
  SetCell(ExifGrid, Row, 0, name);
  SetCell(ExifGrid, Row, 1, value);
}

void TPropForm::FillIptcGrid(TimgData& Data) {
  TIPTCdata iptc(&Data);
  // Parsing comes before the count and the entries are read.
  iptc.ParseOwnerSection();
  const int count = iptc.TagCount();
  IptcGrid->setColumnWidth(0, 160);
  IptcGrid->setColumnWidth(1, count > 10 ? 211 : 228);
  IptcGrid->setRowCount(std::max(count, 1));
  iptcRows_.clear();
  for (int i = 0; i < count; ++i) {
    const TTagEntry t = iptc.TagEntryAt(i);
    // Entry i matches grid row i. IptcGridSelectCell relies on this to find the full name and
    // value of a selected row, and the export reads this list instead of the grid.
    iptcRows_.emplace_back(t.Description, t.Value);
    SetCell(IptcGrid, i, 0, t.Description);
    SetCell(IptcGrid, i, 1, t.Value);
  }
  // Shows the first entry at once, without waiting for a selection; with no entries the call does
  // nothing.
  IptcGridSelectCell(0);
}

void TPropForm::IptcGridSelectCell(int Row) {
  // The grid can report row -1 when no cell is current, and its blank row 0 has no entry behind it
  // when the list is empty.
  if (Row < 0 || Row >= static_cast<int>(iptcRows_.size())) return;
  EdtName->setText(U(iptcRows_[Row].first));
  MemData->setPlainText(U(iptcRows_[Row].second));
}

void TPropForm::MemCommentChange() {
  if (!MemComment->isReadOnly()) BSave->setEnabled(true);
}

// The button is disabled only once the handler returns true. After a refusal it stays enabled, so
// the user can try again with the text still in the memo.
void TPropForm::BSaveClick() {
  if (!OnSaveComment) return;
  if (!OnSaveComment(MemComment->toPlainText().toStdString())) return;
  BSave->setEnabled(false);
}

// Takes the comment as it stands in the memo, including edits not yet saved.
TPropertiesExport TPropForm::ExportContents() const {
  TPropertiesExport e;
  e.Caption = windowTitle().toStdString();
  e.InfoText = infoText_;
  e.Exif = PageVisible(TshExif);
  if (e.Exif) {
    for (int r = 0; r < ExifGrid->rowCount(); ++r)
      if (ExifGrid->item(r, 0)) e.ExifRows.emplace_back(GridText(ExifGrid, r, 0), GridText(ExifGrid, r, 1));
    e.UserComment = MemoExif->toPlainText().toStdString();
  }
  e.Iptc = PageVisible(TshIPTC);
  if (e.Iptc) e.IptcRows = iptcRows_;
  e.Comment = PageVisible(TshComment);
  if (e.Comment) {
    e.CommentCaption = PgControl->tabText(PgControl->indexOf(TshComment)).toStdString();
    e.CommentText = MemComment->toPlainText().toStdString();
  }
  return e;
}

void TPropForm::BExportClick() {
  // Drops the folder and the last extension only: "photo.v2.jpg" proposes "photo.v2.txt". A name
  // with nothing before its last dot, such as ".png", proposes "image.txt".
  std::string proposed = QFileInfo(QString::fromStdString(fileName_)).completeBaseName().toStdString();
  proposed = (proposed.empty() ? std::string("image") : proposed) + ".txt";
  std::string chosen;
  if (OnAskExportFile)
    OnAskExportFile(proposed, chosen);
  else
    AskSaveSingleFormatFile(proposed, std::string(), SaveFolder, windowTitle().toStdString(), chosen);
  // An empty name after asking means there is nothing to write to, and the export ends silently.
  if (chosen.empty()) return;
  std::string text;
  for (const std::string& l : PropertiesExportLines(ExportContents())) text += l + "\n";
  try {
    // The text is written as UTF-8 bytes with LF line ends. A failure is reported in the handler
    // below and leaves the dialog open.
    SaveFileSafely(chosen, [&](TStream& S) { S.WriteBuffer(text.data(), static_cast<int64_t>(text.size())); });
  } catch (const std::exception& e) {
    const std::string msg = QString::fromUtf8(kExportFailed).arg(U(chosen)).toStdString();
    if (OnMessage)
      OnMessage(msg);
    else
      ShowMessageBox(msg, MsgError, MsgBtnOk);
  }
}

void TPropForm::FormHide() {
  ClearGrid(ExifGrid);
  // Must run before the name and value fields are cleared: removing rows can move the current
  // cell, and IptcGridSelectCell would then write an entry back into them while iptcRows_ is still
  // filled.
  ClearGrid(IptcGrid);
  MemoExif->clear();
  EdtName->clear();
  MemData->clear();
  // Clearing an editable memo would otherwise enable BSave for an empty comment.
  const QSignalBlocker block(MemComment);
  MemComment->clear();
  iptcRows_.clear();
}
