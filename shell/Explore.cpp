// The image browser: the strip, its list and its thumbnails, the scan, the
// popup's commands, the Action items and the drag of a thumbnail onto the
// document area.
#include "shell/Explore.h"

#include <QApplication>
#include <QCollator>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "controls/FoncUtils.h"
#include "controls/MainImages.h"
#include "controls/MyMsgDlg.h"
#include "dialogs/PreviewLoader.h"
#include "document/model/LayeredDocument.h"
#include "document/tools/Pattern.h"
#include "document/view/MyGraphic.h"
#include "document/window/ImgForm.h"
#include "formats/ExifUtils.h"
#include "formats/FileRoutines.h"
#include "formats/PngUtils.h"
#include "formats/registry.h"
#include "platform/core/DateFormat.h"
#include "platform/core/IniFile.h"
#include "platform/core/TextFormat.h"
#include "platform/core/Texts.h"
#include "platform/ui/BitmapImage.h"
#include "shell/MainForm.h"
#include "shell/MainTranslation.h"
#include "shell/UiServices.h"

namespace fs = std::filesystem;

namespace {

// kThumb is both the box the decoder is asked to fill and the square the delegate draws in. A cell
// of 84 x 88 leaves 10 pixels on either side of the thumbnail and a 19 pixel high strip for the
// caption.
constexpr int kThumb = 64;
constexpr int kCellW = 84, kCellH = 88;
// The file dialogs' filter grows without bound; longer masks are not offered
// back as the input box's default.
constexpr size_t kFilterDefaultLimit = 32;
const QColor kFrameOrange(255, 153, 0);
const QColor kCaptionBlue(18, 60, 222);

// The browser's own captions: the language library's menu translation
// replaces them when one is loaded.
struct TItemText {
  const char* Name;
  const char* Caption;
};

std::string Canonical(const std::string& FileName) {
  // The rule of the open documents: the canonical path of an existing file,
  // else its absolute path; names are compared exactly.
  std::error_code ec;
  // Symbolic links in the existing part of the path are resolved, so two routes to one file
  // compare equal. When that fails the name is used as it was given.
  fs::path p = fs::weakly_canonical(fs::absolute(FileName, ec), ec);
  return ec ? FileName : p.string();
}

// An empty folder stays empty; a delimiter added to it would turn "not set" into the root.
std::string WithDelimiter(const std::string& Folder) { return Folder.empty() ? Folder : AddTrailingBackslash(Folder); }

// Goes through Qt so that accented letters are lowered too, which a byte by byte conversion would
// miss.
std::string Lower(const std::string& S) { return QString::fromStdString(S).toLower().toStdString(); }

}  // namespace

// ---- Free routines -------------------------------------------------------------

std::string ThumbnailCaption(const std::string& FileName) {
  const fs::path p(FileName);
  std::string name = p.filename().string();
  // Counts characters, not bytes: an "é" takes two bytes in UTF-8 but one place here.
  const auto chars = [](const std::string& s) { return QString::fromStdString(s).toUcs4().size(); };
  // The extension goes first, then the end of the name. "sunset.jpg" has 10 characters and stays
  // whole; "mountain.jpeg" has 13 and becomes "mountain"; a stem that is still above 11 is cut
  // with an ellipsis.
  if (chars(name) > 11) name = p.stem().string();
  if (chars(name) > 11) name = TruncateWithEllipsis(name, 10);
  return name;
}

std::string ImageDataDateText(const TImageData& Data) {
  if (!Data.FileDate.isValid()) return std::string();
  const QDateTime t = Data.FileDate.toLocalTime();
  TDateTimeParts parts;
  parts.Year = t.date().year();
  parts.Month = t.date().month();
  parts.Day = t.date().day();
  parts.Hour = t.time().hour();
  parts.Minute = t.time().minute();
  parts.Second = t.time().second();
  return FormatDateTime("", parts);
}

// " *.jpg ; ;*.png" gives "*.jpg;*.png". One mask with a path in it empties the whole answer, and
// SetFilter takes an empty answer as a refusal.
std::string CleanFilterMasks(const std::string& Typed) {
  std::string out;
  for (const QString& m : QString::fromStdString(Typed).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
    const QString mask = m.trimmed();
    if (mask.isEmpty()) continue;
    // A mask names files of the explored folder, never a path.
    if (mask.contains(QLatin1Char('/')) || mask.contains(QLatin1Char('\\')) || mask.contains(QStringLiteral("..")))
      return std::string();
    if (!out.empty()) out += ';';
    out += mask.toStdString();
  }
  return out;
}

// Several answers can be true together; RunFirstAction settles which one wins. A selection shape
// just needs an open document, while the others also need true colour and an opaque background.
// Layer is the one that does not depend on the explored folder.
TExploreActions ExploreActionsFor(const TExploreActionFacts& F) {
  TExploreActions a;
  const bool editable = F.DocumentOpen && F.TrueColor && !F.TransparentBackground;
  a.Selection = F.DocumentOpen && F.InSelections;
  a.Mask = editable && F.InMasks && F.HaveMaskTool;
  a.Pattern = editable && F.InPatterns;
  a.Texture = editable && F.InTextures && F.HaveTexture;
  a.Layer = editable && F.HaveLayer;
  return a;
}

void DrawStateIcons(QImage& Thumbnail, bool Exif, bool Iptc, bool Comment) {
  // Three 9 x 11 marks: EXIF (green), IPTC (blue), comment (yellow), each
  // one pixel after the previous one.
  struct TMark {
    bool On;
    QColor Fill;
  };
  const TMark marks[] = {{Exif, QColor(40, 160, 60)}, {Iptc, QColor(40, 90, 200)}, {Comment, QColor(250, 210, 40)}};
  QPainter p(&Thumbnail);
  int x = 3;
  for (const TMark& m : marks) {
    // A mark that is off leaves no gap: EXIF and comment without IPTC stand at x = 3 and x = 13,
    // where all three would stand at 3, 13 and 23.
    if (!m.On) continue;
    p.fillRect(QRect(x, 3, 9, 11), Qt::black);
    p.fillRect(QRect(x + 1, 4, 7, 9), m.Fill);
    x += 9 + 1;
  }
}

// Runs on a scan worker, so it must not touch widgets; the list's colour comes in as Back for that
// reason. Every early return leaves Loaded unset, which marks the file as giving no thumbnail.
TThumbnailResult DecodeThumbnail(const std::string& FileName, QRgb Back, const std::function<bool()>& Cancelled) {
  TThumbnailResult r;
  r.FileName = FileName;
  std::error_code ec;
  // Only regular files: a pipe or a device would block the worker.
  if (!fs::is_regular_file(fs::symlink_status(FileName, ec)) && !fs::is_regular_file(FileName, ec)) return r;
  if (!fs::is_regular_file(FileName, ec)) return r;
  // Several of these run at once on the scan's workers: the preview road
  // keeps what it reads per call or per thread (the size read, the depths,
  // the preview mode, the progress), takes the RAW library in turn, and the
  // metadata probe below leaves the interface thread's hook alone.
  if (Cancelled && Cancelled()) return r;
  // QRgb keeps red in the high byte and TColor in the low one, hence the rebuild: (255, 153, 0)
  // becomes 0x0099FF.
  const TPreviewResult preview =
      LoadPreview(FileName, TSize{kThumb, kThumb}, TColor(qRed(Back) | qGreen(Back) << 8 | qBlue(Back) << 16));
  if (!preview.Loaded || preview.Bitmap.Empty()) return r;
  r.Thumbnail = BitmapToImage(preview.Bitmap).convertToFormat(QImage::Format_RGB32);
  // These are the dimensions of the picture, not of the thumbnail; the properties text shows them.
  r.Width = preview.LoadedWidth;
  r.Height = preview.LoadedHeight;
  bool exif = false, iptc = false;
  std::string comment;
  // The marks are an extra. If reading them fails, they are all cleared, so that no half-read
  // state is drawn, and the thumbnail is kept.
  try {
    if (CanHoldMetadata(FileName))
      ProbeFileMetadataMarks(FileName, exif, iptc, comment);
    else if (IsZriFileName(FileName))
      ReadZriComment(FileName, comment);
    else if (Lower(fs::path(FileName).extension().string()) == ".png")
      ReadPngComment(FileName, comment);
  } catch (...) {
    exif = iptc = false;
    comment.clear();
  }
  DrawStateIcons(r.Thumbnail, exif, iptc, !comment.empty());
  r.HasMetadata = exif || iptc;
  r.HasComment = !comment.empty();
  r.FileDate = QFileInfo(QString::fromStdString(FileName)).lastModified();
  // Set last, once every field is filled.
  r.Loaded = true;
  return r;
}

// ---- Model -------------------------------------------------------------------

int TExplorModel::rowCount(const QModelIndex& Parent) const { return Parent.isValid() ? 0 : int(rows_.size()); }

QVariant TExplorModel::data(const QModelIndex& Index, int Role) const {
  if (!Index.isValid() || Index.row() >= int(rows_.size())) return {};
  const TImageData& d = rows_[size_t(Index.row())];
  if (Role == Qt::DisplayRole) return QString::fromStdString(d.Caption);
  if (Role == Qt::DecorationRole) return d.Thumbnail;
  if (Role == Qt::ToolTipRole) return QString::fromStdString(fs::path(d.FileName).filename().string());
  return {};
}

int TExplorModel::SortedPlace(const std::string& Caption) const {
  // The list control's comparison: locale-aware and case-sensitive; equal
  // captions keep the order they came in.
  const QString c = QString::fromStdString(Caption);
  // Searches by halves, so rows_ must already be in the order of this same collator; SetSorted
  // sees to that when sorting is turned on. upper_bound lands after equal captions, which keeps
  // their order of arrival.
  auto it = std::upper_bound(rows_.begin(), rows_.end(), c, [this](const QString& a, const TImageData& b) {
    return collator_.compare(a, QString::fromStdString(b.Caption)) < 0;
  });
  return int(it - rows_.begin());
}

void TExplorModel::Add(TImageData Data) {
  // The place is worked out before the view is told, because beginInsertRows must announce the
  // final row before rows_ changes.
  const int row = sorted_ ? SortedPlace(Data.Caption) : int(rows_.size());
  beginInsertRows(QModelIndex(), row, row);
  rows_.insert(rows_.begin() + row, std::move(Data));
  endInsertRows();
}

void TExplorModel::AddRun(std::vector<TImageData> Run) {
  if (Run.empty()) return;
  if (sorted_) {
    // Each in its place; the list lays itself out once afterwards.
    for (TImageData& d : Run) Add(std::move(d));
    return;
  }
  const int first = int(rows_.size());
  // The last row announced is inclusive: five thumbnails added to ten rows are rows 10 to 14.
  beginInsertRows(QModelIndex(), first, first + int(Run.size()) - 1);
  rows_.insert(rows_.end(), std::make_move_iterator(Run.begin()), std::make_move_iterator(Run.end()));
  endInsertRows();
}

void TExplorModel::Clear() {
  beginResetModel();
  rows_.clear();
  endResetModel();
}

void TExplorModel::RemoveRow(int Row) {
  // A row of -1 is simply ignored, and ForgetFile relies on this when the file is not in the list.
  if (Row < 0 || Row >= int(rows_.size())) return;
  beginRemoveRows(QModelIndex(), Row, Row);
  rows_.erase(rows_.begin() + Row);
  endRemoveRows();
}

void TExplorModel::SetSorted(bool Sorted) {
  sorted_ = Sorted;
  // Turning the sort off leaves the rows as they stand; the order of arrival is not restored, and
  // later thumbnails go to the end.
  if (!Sorted) return;
  // A reset tells the view to forget what it knew of the rows, the selection included.
  beginResetModel();
  std::stable_sort(rows_.begin(), rows_.end(), [this](const TImageData& a, const TImageData& b) {
    return collator_.compare(QString::fromStdString(a.Caption), QString::fromStdString(b.Caption)) < 0;
  });
  endResetModel();
}

void TExplorModel::RenameRow(int Row, const std::string& FileName, const std::string& Caption) {
  if (Row < 0 || Row >= int(rows_.size())) return;
  // A copy, because the sorted road removes the row before adding it again. The thumbnail, sizes
  // and marks are carried over with it.
  TImageData d = rows_[size_t(Row)];
  d.FileName = FileName;
  d.Caption = Caption;
  if (!sorted_) {
    rows_[size_t(Row)] = std::move(d);
    emit dataChanged(index(Row), index(Row));
    return;
  }
  // The new caption may belong elsewhere in the order, so the view sees a removal and an insertion
  // instead of a changed row.
  RemoveRow(Row);
  Add(std::move(d));
}

// ---- List and delegate -------------------------------------------------------

void TExplorList::mousePressEvent(QMouseEvent* Event) {
  // The list goes first so that the selection is up to date when OnPress runs: ListPress asks for
  // the selected file to decide whether a drag may begin.
  QListView::mousePressEvent(Event);
  if (OnPress) OnPress(Event);
}
void TExplorList::mouseMoveEvent(QMouseEvent* Event) {
  // The list's own rubber band and drag stay off: the browser drags itself.
  if (OnMove) OnMove(Event);
}
void TExplorList::mouseReleaseEvent(QMouseEvent* Event) {
  // The end of a thumbnail's drag is the browser's alone: the list would
  // take the release far from any item as a click on nothing and drop the
  // selection the drag carries.
  if (OnRelease && OnRelease(Event)) return;
  QListView::mouseReleaseEvent(Event);
}
void TExplorList::mouseDoubleClickEvent(QMouseEvent* Event) {
  QListView::mouseDoubleClickEvent(Event);
  // The base class selects the item before this test. A double click on the empty part of the list
  // opens nothing, even if a thumbnail is selected.
  if (Event->button() == Qt::LeftButton && indexAt(Event->position().toPoint()).isValid() && OnDoubleClick)
    OnDoubleClick();
}
void TExplorList::keyPressEvent(QKeyEvent* Event) {
  // Returning here keeps the key from the list's own handling, so one press opens the file once.
  if ((Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) && OnEnter) {
    OnEnter();
    return;
  }
  QListView::keyPressEvent(Event);
}
bool TExplorList::event(QEvent* Event) {
  // The keys that move in the list are the list's while it has the
  // keyboard: the folder navigation's shortcuts on the same keys would
  // replace the active document instead.
  if (Event->type() == QEvent::ShortcutOverride) {
    auto* k = static_cast<QKeyEvent*>(Event);
    const bool moveKey = k->key() == Qt::Key_Home || k->key() == Qt::Key_End || k->key() == Qt::Key_PageUp ||
                         k->key() == Qt::Key_PageDown;
    // Accepting the override makes Qt deliver the key to the list as an ordinary key press. Shift
    // and the keypad flag are let through; with Ctrl or Alt the key remains available as a
    // shortcut.
    if (moveKey && (k->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) == 0) {
      Event->accept();
      return true;
    }
  }
  return QListView::event(Event);
}

QSize TExplorDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const { return {kCellW, kCellH}; }

void TExplorDelegate::paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const {
  const QRect r = Option.rect;
  const QImage thumb = Index.data(Qt::DecorationRole).value<QImage>();
  const QString caption = Index.data(Qt::DisplayRole).toString();
  const bool selected = Option.state & QStyle::State_Selected;
  // In a cell of the standard width this is 10 pixels from the left and 2 from the top. The label
  // takes what is left below the thumbnail.
  const QPoint at(r.left() + (r.width() - kThumb) / 2, r.top() + 2);
  const QRect label(r.left(), at.y() + kThumb + 2, r.width(), r.bottom() - at.y() - kThumb - 2);
  Painter->save();
  if (selected && Advanced) {
    // The thumbnail on a 60 x 60 square of the list's colour, framed in orange.
    QImage square(kThumb - 4, kThumb - 4, QImage::Format_RGB32);
    square.fill(Option.palette.color(QPalette::Base));
    {
      // The inner block ends this painter before the square is itself drawn. The 64 pixel
      // thumbnail is cut to 60 by the square, and a 2 pixel pen centred 1 pixel inside the edge
      // keeps the whole frame visible.
      QPainter q(&square);
      q.drawImage(0, 0, thumb);
      q.setPen(QPen(kFrameOrange, 2));
      q.setBrush(Qt::NoBrush);
      q.drawRect(QRectF(1, 1, square.width() - 2, square.height() - 2));
    }
    // The offset of 2 centres the 60 pixel square where the 64 pixel thumbnail would have been, so
    // selecting an item does not shift it.
    Painter->drawImage(at + QPoint(2, 2), square);
    Painter->setPen(kCaptionBlue);
    Painter->drawText(label.adjusted(2, 0, 0, 0), Qt::AlignHCenter | Qt::AlignTop, caption);
  } else {
    Painter->drawImage(at, thumb);
    if (selected) {
      Painter->fillRect(label, Option.palette.color(QPalette::Highlight));
      Painter->setPen(Option.palette.color(QPalette::HighlightedText));
    } else {
      Painter->setPen(Option.palette.color(QPalette::Text));
    }
    Painter->drawText(label, Qt::AlignHCenter | Qt::AlignTop, caption);
  }
  Painter->restore();
}

// ---- The form ------------------------------------------------------------------

TExplorForm::TExplorForm(TMainForm& Main, int Workers) : TDialogFormEx(&Main), main_(Main) {
  // A strip inside the main window, not a window of its own.
  setWindowFlags(Qt::Widget);
  setObjectName(QStringLiteral("ExplorForm"));
  setWindowTitle(QStringLiteral("Explorateur d'images"));
  // Held as a function so that it can be replaced; ChooseFolder asks it whether Ctrl is down.
  Modifiers = [] { return QApplication::keyboardModifiers(); };

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  bevel_ = new QFrame(this);
  bevel_->setObjectName(QStringLiteral("BvlExplore"));
  outer->addWidget(bevel_);
  auto* row = new QHBoxLayout();
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  outer->addLayout(row);
  pnlBtn_ = new QWidget(this);
  pnlBtn_->setObjectName(QStringLiteral("PnlBtn"));
  row->addWidget(pnlBtn_);

  model_ = new TExplorModel(this);
  list_ = new TExplorList(this);
  list_->setObjectName(QStringLiteral("ListView"));
  list_->setViewMode(QListView::IconMode);
  // Items fill a column from top to bottom and then start the next one to the right. The fixed
  // height set by UpdateLayout therefore decides how many lines of thumbnails show, and scrolling
  // is horizontal.
  list_->setFlow(QListView::TopToBottom);
  list_->setWrapping(true);
  list_->setResizeMode(QListView::Adjust);
  list_->setMovement(QListView::Static);
  list_->setUniformItemSizes(true);
  list_->setGridSize(QSize(kCellW, kCellH));
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setDragEnabled(false);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  list_->setModel(model_);
  delegate_ = new TExplorDelegate(list_);
  delegate_->Advanced = Main.AdvancedDisplay();
  list_->setItemDelegate(delegate_);
  row->addWidget(list_, 1);
  list_->OnDoubleClick = [this] { OpenChosen(); };
  list_->OnEnter = [this] {
    if (!SelectedFileName().empty()) OpenChosen();
  };
  list_->OnPress = [this](QMouseEvent* e) { ListPress(e); };
  list_->OnMove = [this](QMouseEvent* e) { ListMove(e); };
  list_->OnRelease = [this](QMouseEvent* e) { return ListRelease(e); };
  connect(list_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) {
            PopLstPopup();
            popLst_->popup(list_->viewport()->mapToGlobal(p));
          });

  // The workers read this copy through load(), since the palette belongs to the interface thread.
  // Explore refreshes it before each scan.
  listColour_ = list_->palette().color(QPalette::Base).rgb();
  // At least one worker is made, whatever number is passed. The decoder uses this form's colour,
  // so the scan has to be gone before the form is.
  scan_ = std::make_unique<TExploreScan>(std::max(1, Workers), [this](const std::string& f) {
    return DecodeThumbnail(f, listColour_.load(), [] { return ExploreScanStopping(); });
  });
  scan_->OnFailure = [](const std::string& Message) { Ui().MessageBox(Message, MsgError, MsgBtnOk); };

  // The order counts. The buttons look up the popup's items, the translation needs both to exist,
  // and the settings tick popup items, one of which decides the height that UpdateLayout then
  // applies.
  BuildPopup();
  BuildButtons();
  TranslateExplorerMenus(*this);
  SetExplorerButtonHints(*this);
  SetFilter(false);
  DetectFolders();
  LoadSettings();
  UpdateLayout();
}

TExplorForm::~TExplorForm() {
  // The scan goes first, while the list, the model and the waiting thumbnails its callbacks use
  // are still there.
  scan_.reset();
  ClearThumbnails();
}

// Finds items in the submenus as well. An unknown name gives null, and the callers use the result
// without a test, so a name changed in BuildPopup must be changed wherever it is asked for.
QAction* TExplorForm::Item(const char* Name) const { return popLst_->findChild<QAction*>(QString::fromLatin1(Name)); }
QToolButton* TExplorForm::Button(const char* Name) const {
  return pnlBtn_->findChild<QToolButton*>(QString::fromLatin1(Name));
}

void TExplorForm::BuildPopup() {
  popLst_ = new QMenu(this);
  popLst_->setObjectName(QStringLiteral("PopLst"));
  auto add = [](QMenu* m, const char* name, const char* caption) {
    QAction* a = m->addAction(QString::fromUtf8(caption));
    a->setObjectName(QString::fromLatin1(name));
    return a;
  };
  auto sub = [](QMenu* m, const char* name, const char* caption) {
    QMenu* s = m->addMenu(QString::fromUtf8(caption));
    s->setObjectName(QString::fromLatin1(name));
    // The submenu's action takes the same name because Item looks for actions, not menus:
    // PopLstPopup greys the Image and Action submenus this way.
    s->menuAction()->setObjectName(QString::fromLatin1(name));
    return s;
  };
  QMenu* explorer = sub(popLst_, "MenuExplorer", "Explorer");
  // ChooseFolder recognises the folder by these object names, not by the captions, which a
  // translation may replace.
  const std::pair<const char*, const char*> folders[] = {
      {"MenuExploreDir", "Un dossier..."},
      {"MenuExploreImage", "Le dossier de l'image en cours"},
      {"MenuExploreOuvrir", "Le dossier d'ouverture"},
      {"MenuExploreSave", "Le dossier d'enregistrement"},
      {"MenuExploreSel", "Le dossier des sélections"},
      {"MenuExploreMasque", "Le dossier des masques"},
      {"MenuExploreMotif", "Le dossier des motifs"},
      {"MenuExploreTexture", "Le dossier des textures"}};
  for (const auto& [n, c] : folders) {
    QAction* a = add(explorer, n, c);
    connect(a, &QAction::triggered, this, [this, a] { ChooseFolder(a); });
  }
  connect(explorer, &QMenu::aboutToShow, this, [this] { UpdateFolderButtons(true); });
  QMenu* image = sub(popLst_, "MenuImage", "Image");
  // The number is the action code handed to FileAction: 1 copies, 2 moves, 3 renames and 4
  // deletes.
  const std::tuple<const char*, const char*, int> files[] = {{"MenuRename", "Renommer l'image...", 3},
                                                             {"MenuMove", "Déplacer l'image vers...", 2},
                                                             {"MenuCopy", "Copier  l'image vers...", 1},
                                                             {"MenuDelete", "Supprimer l'image", 4}};
  for (const auto& [n, c, action] : files) {
    QAction* a = add(image, n, c);
    // A plain copy, since C++ before C++20 does not let a lambda capture a structured binding.
    const int act = action;
    connect(a, &QAction::triggered, this, [this, a, act] { FileCommand(a, act); });
  }
  QMenu* action = sub(popLst_, "MenuAction", "Action");
  // Which actions apply depends on the active document and the explored folder, both of which may
  // have changed since the last opening.
  connect(action, &QMenu::aboutToShow, this, [this] { MenuActionClick(); });
  connect(add(action, "MenuActionSel", "Charger cette forme"), &QAction::triggered, this, [this] {
    const std::string f = SelectedFileName();
    if (!f.empty()) main_.LoadSelectionShape(f);
  });
  connect(add(action, "MenuActionMasque", "Lancer Gorvone avec ce masque..."), &QAction::triggered, this, [this] {
    const std::string f = SelectedFileName();
    if (!f.empty() && main_.BrowserMaskTool) main_.BrowserMaskTool(f);
  });
  connect(add(action, "MenuActionMotif", "Utiliser comme motif"), &QAction::triggered, this,
          [this] { UseAsPattern(false); });
  connect(add(action, "MenuActionTexture", "Utiliser comme texture..."), &QAction::triggered, this, [this] {
    const std::string f = SelectedFileName();
    if (!f.empty() && main_.BrowserTexture) main_.BrowserTexture(f);
  });
  action->addSeparator()->setObjectName(QStringLiteral("MenuSepAction"));
  connect(add(action, "MenuActionZR", "Ouvrir en tant que nouvelle image"), &QAction::triggered, this, [this] {
    const std::string f = SelectedFileName();
    if (!f.empty()) main_.OpenFile(f, true, false);
  });
  connect(add(action, "MenuActionCalque", "Ouvrir en tant que calque"), &QAction::triggered, this, [this] {
    const std::string f = SelectedFileName();
    if (!f.empty() && main_.BrowserOpenAsLayer) main_.BrowserOpenAsLayer(f);
  });
  connect(add(action, "MenuActionShell", "Ouvrir avec le programme associé"), &QAction::triggered, this, [this] {
    const std::string f = SelectedFileName();
    if (!f.empty() && CheckNotOpen()) main_.FileAction(std::string(), f, 0);
  });
  connect(add(popLst_, "MenuActualiser", "Actualiser"), &QAction::triggered, this, [this] { Refresh(); });
  connect(add(popLst_, "MenuProprietes", "Propriétés de l'image"), &QAction::triggered, this,
          [this] { ShowProperties(); });
  popLst_->addSeparator();
  QAction* sort = add(popLst_, "MenuTrier", "Trier");
  sort->setCheckable(true);
  sort->setChecked(true);
  // Also fires when LoadSettings changes the tick, so the model follows the stored setting without
  // a call of its own.
  connect(sort, &QAction::toggled, this, [this](bool on) { model_->SetSorted(on); });
  // No handler is needed: Explore reads the tick when a scan starts, so a change takes effect with
  // the next one.
  QAction* rec = add(popLst_, "MenuRecurssif", "Inclure les sous-dossiers");
  rec->setCheckable(true);
  connect(add(popLst_, "MenuFiltre", "Filtre personnalisé..."), &QAction::triggered, this, [this] { SetFilter(true); });
  QAction* multi = add(popLst_, "MenuMultiline", "Afficher les miniatures sur plusieurs lignes");
  multi->setCheckable(true);
  // The strip grows when several lines are shown, which leaves less room for the documents; they
  // are fitted again in that case and not when it shrinks.
  connect(multi, &QAction::toggled, this, [this](bool on) {
    UpdateLayout();
    if (on) FitAllDocumentsInClient();
  });
  popLst_->addSeparator();
  connect(add(popLst_, "MenuVider", "Vider la liste des miniatures"), &QAction::triggered, this,
          [this] { ClearThumbnails(); });
  connect(popLst_, &QMenu::aboutToShow, this, [this] { PopLstPopup(); });
}

void TExplorForm::BuildButtons() {
  auto* col = new QVBoxLayout(pnlBtn_);
  col->setContentsMargins(1, 1, 1, 1);
  col->setSpacing(1);
  auto* grid = new QWidget(pnlBtn_);
  grid->setObjectName(QStringLiteral("TbrExplore"));
  col->addWidget(grid);
  col->addStretch();
  // Each folder button shows its picture of the main image list; the menu
  // button its arrow.
  const std::tuple<const char*, const char*, int> buttons[] = {
      {"BtnDir", "MenuExploreDir", MainImage::FolderChoose},
      {"BtnImg", "MenuExploreImage", MainImage::FolderImage},
      {"BtnOuvrir", "MenuExploreOuvrir", MainImage::FolderOpen},
      {"BtnSauve", "MenuExploreSave", MainImage::FolderSave},
      {"BtnSel", "MenuExploreSel", MainImage::FolderSelection},
      {"BtnMask", "MenuExploreMasque", MainImage::FolderMask},
      {"BtnMotif", "MenuExploreMotif", MainImage::FolderPattern},
      {"BtnMenu", nullptr, -1}};
  auto* layout = new QGridLayout(grid);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(1);
  int i = 0;
  for (const auto& [name, item, picture] : buttons) {
    auto* b = new QToolButton(grid);
    b->setObjectName(QString::fromLatin1(name));
    if (picture >= 0)
      SetButtonGlyph(picture, b);
    else
      b->setText(QStringLiteral("\u25BE"));
    b->setAutoRaise(true);
    if (item) {
      QAction* a = Item(item);
      // "Un dossier..." becomes the hint "Un dossier": the dots announce a dialog in a menu but
      // mean nothing in a hint.
      b->setToolTip(a->text().remove(QStringLiteral("...")));
      connect(b, &QToolButton::clicked, this, [this, a] { ChooseFolder(a); });
    } else {
      b->setToolTip(QString::fromStdString(GetTrLblMenu));
      connect(b, &QToolButton::clicked, this, [this] { ShowMenuAtButton(); });
    }
    // Fills rows of two from left to right: button 5 goes to row 2, column 1. UpdateLayout places
    // the buttons again later.
    layout->addWidget(b, i / 2, i % 2);
    ++i;
  }
}

// ---- Layout, folders, settings ---------------------------------------------------

void TExplorForm::UpdateLayout() {
  const bool multi = Item("MenuMultiline")->isChecked();
  const int scroll = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  const bool advanced = main_.AdvancedDisplay();
  bevel_->setFrameShape(advanced ? QFrame::NoFrame : QFrame::HLine);
  bevel_->setFrameShadow(QFrame::Sunken);
  bevel_->setFixedHeight(advanced ? 1 : 2);
  if (advanced) {
    bevel_->setAutoFillBackground(true);
    QPalette p = bevel_->palette();
    p.setColor(QPalette::Window, palette().color(QPalette::Mid));
    bevel_->setPalette(p);
  }
  // One line of 88 pixel cells fits in the 97, with 9 to spare; the 91 more make 188, enough for
  // two lines of 176. The scroll bar and the bevel are added on top because they take their height
  // from the same strip.
  setFixedHeight(scroll + (multi ? 91 : 0) + bevel_->height() + 97);
  pnlBtn_->setFixedWidth(multi ? 30 : 56);
  const int side = multi ? 25 : 27;
  auto* grid = pnlBtn_->findChild<QWidget*>(QStringLiteral("TbrExplore"));
  auto* layout = static_cast<QGridLayout*>(grid->layout());
  int i = 0;
  for (QToolButton* b : grid->findChildren<QToolButton*>()) {
    b->setFixedSize(side, side);
    // A widget has to leave its old cell before it takes a new one. The buttons come in the order
    // of their creation, so i gives each one the same rank as in BuildButtons.
    layout->removeWidget(b);
    // One row of buttons a pair wide; two rows a single column.
    if (multi)
      layout->addWidget(b, i, 0);
    else
      layout->addWidget(b, i / 2, i % 2);
    ++i;
  }
  UpdateFolderButtons(true);
}

std::string TExplorForm::FolderOf(int Bit) const {
  switch (Bit) {
    case efOpen: return main_.OpenFolder;
    // Without a save folder of its own the program saves in the open folder, and the browser
    // follows.
    case efSave: return main_.SaveFolder.empty() ? main_.OpenFolder : main_.SaveFolder;
    case efSelections: return main_.SelectionsFolder;
    case efMasks: return main_.MasksFolder;
    case efPatterns: return main_.PatternsFolder;
    case efTextures: return main_.TexturesFolder;
  }
  return std::string();
}

void TExplorForm::DetectFolders() {
  // folders_ is a set of bits, one per folder that can be offered; UpdateFolderButtons and
  // InFolder read it. The open folder is in it without any test, and the save folder is left out
  // when the settings use one folder for both.
  folders_ = efOpen;
  if (!main_.Settings.UniqueDir) folders_ |= efSave;
  // A missing data folder is the program folder in the main window.
  const auto exists = [this](const std::string& f) {
    return !f.empty() && WithDelimiter(f) != WithDelimiter(main_.ProgramFolder) && fs::is_directory(f);
  };
  for (int bit : {efSelections, efMasks, efPatterns, efTextures})
    if (exists(FolderOf(bit))) folders_ |= bit;
}

void TExplorForm::UpdateFolderButtons(bool All) {
  const bool hasFile = main_.HasActiveImage() && !main_.GetActiveFileName().empty() &&
                       fs::is_regular_file(main_.GetActiveFileName());
  Button("BtnImg")->setEnabled(hasFile);
  Item("MenuExploreImage")->setEnabled(hasFile);
  // With All false just the current image's button and item are refreshed, the pair that depends
  // on the active document.
  if (!All) return;
  const std::pair<const char*, const char*> pairs[] = {{"BtnOuvrir", "MenuExploreOuvrir"},
                                                       {"BtnSauve", "MenuExploreSave"},
                                                       {"BtnSel", "MenuExploreSel"},
                                                       {"BtnMask", "MenuExploreMasque"},
                                                       {"BtnMotif", "MenuExploreMotif"},
                                                       {nullptr, "MenuExploreTexture"}};
  // The bit is shifted once per pair, so the ef values must be successive powers of two in the
  // order of this table. The texture folder has a menu item but no button, hence the null name,
  // which still has to take its turn.
  int bit = efOpen;
  for (const auto& [b, m] : pairs) {
    const bool on = folders_ & bit;
    if (b) Button(b)->setEnabled(on);
    Item(m)->setEnabled(on);
    bit <<= 1;
  }
  Button("BtnDir")->setEnabled(true);
}

bool TExplorForm::InFolder(int Bit, const std::string& Folder) const {
  if (!(folders_ & Bit) || Folder.empty()) return false;
  // The delimiter at the end keeps "/data/masks2/" from passing as part of "/data/masks/", while a
  // subfolder such as "/data/masks/round/" does count. Case is ignored.
  const std::string f = Lower(WithDelimiter(FolderOf(Bit)));
  return Lower(Folder).rfind(f, 0) == 0;
}
bool TExplorForm::InSelectionsFolder() const { return InFolder(efSelections, folder_); }
bool TExplorForm::InMasksFolder() const { return InFolder(efMasks, folder_); }
bool TExplorForm::InPatternsFolder() const { return InFolder(efPatterns, folder_); }
bool TExplorForm::InTexturesFolder() const { return InFolder(efTextures, folder_); }

void TExplorForm::LoadSettings() {
  try {
    const TIniFile ini(main_.IniFileName);
    // "ERR!" stands for a missing key. With nothing stored, subfolders and several lines are off
    // but sorting is on, which is why Sort is compared with "0" and the other two with "1".
    const std::string dir = ini.ReadString("Explorer", "Dir", "ERR!");
    std::error_code ec;
    if (dir != "ERR!" && !dir.empty() && fs::is_directory(dir, ec)) {
      folder_ = WithDelimiter(dir);
      // The stored folder counts as explored, so Actualiser is available at once, although nothing
      // is scanned until it is asked for.
      explored_ = true;
    }
    Item("MenuRecurssif")->setChecked(ini.ReadString("Explorer", "SubDirs", "ERR!") == "1");
    Item("MenuTrier")->setChecked(ini.ReadString("Explorer", "Sort", "ERR!") != "0");
    Item("MenuMultiline")->setChecked(ini.ReadString("Explorer", "Multiline", "ERR!") == "1");
  } catch (...) {
  }
}

// Called when the strip is hidden, and showEvent reads the values back. A settings file that
// cannot be written is passed over in silence.
void TExplorForm::SaveSettings() {
  try {
    TIniFile ini(main_.IniFileName);
    ini.WriteString("Explorer", "Dir", folder_);
    ini.WriteString("Explorer", "SubDirs", Item("MenuRecurssif")->isChecked() ? "1" : "0");
    ini.WriteString("Explorer", "Sort", Item("MenuTrier")->isChecked() ? "1" : "0");
    ini.WriteString("Explorer", "Multiline", Item("MenuMultiline")->isChecked() ? "1" : "0");
    ini.UpdateFile();
  } catch (...) {
  }
}

void TExplorForm::showEvent(QShowEvent* Event) {
  TDialogFormEx::showEvent(Event);
  LoadSettings();
  UpdateLayout();
}

void TExplorForm::hideEvent(QHideEvent* Event) {
  // The drag ends first, since a hidden list must not go on holding the mouse; then the scan
  // stops, so that no thumbnails are prepared for a strip nobody sees.
  CancelDrag();
  StopScan();
  SaveSettings();
  TDialogFormEx::hideEvent(Event);
}

// ---- The scan ------------------------------------------------------------------

bool TExplorForm::AskFolder(const std::string& Initial) {
  const std::string start = Initial.empty() ? main_.OpenFolder : Initial;
  // Must be matched by ModalLevelDown on every way out, which is why an exception from the dialog
  // is turned into a plain refusal.
  main_.ModalLevelUp();
  std::string chosen;
  bool ok = false;
  try {
    const std::string title = CaptionToPlainText(Item("MenuExplorer")->text().toStdString()) + " :";
    ok = Ui().BrowseForFolder(title, start, chosen) && !chosen.empty();
  } catch (...) {
    ok = false;
  }
  main_.ModalLevelDown();
  // folder_ changes on a real choice alone; after a cancel the previous folder can still be
  // refreshed.
  if (ok) folder_ = WithDelimiter(chosen);
  return ok;
}

void TExplorForm::Explore(const std::string& Folder, const std::string& InitialFolder) {
  // A call during a scan is taken as a request to stop and starts nothing, so the same command
  // works as a start and stop switch. The folder passed is then ignored.
  if (scanning_) {
    StopScan();
    return;
  }
  if (Folder.empty()) {
    if (!AskFolder(InitialFolder)) return;
  } else {
    folder_ = WithDelimiter(Folder);
  }
  // Set after the folder question: a cancelled question returns above and leaves the browser idle.
  scanning_ = true;
  main_.BeginProgress(GetTrStaExploring, false);
  ClearThumbnails();
  // The test reads folder_, so it has to follow the assignment above. In the selections folder the
  // user's filter is set aside for the selection files.
  const std::string masks = InSelectionsFolder() ? std::string("*.zrs") : masks_;
  listColour_ = list_->palette().color(QPalette::Base).rgb();
  explored_ = true;
  // The first callback takes one result, the second ends the scan and the third passes a run of
  // waiting thumbnails to the list.
  scan_->Start(
      this, folder_, masks, Item("MenuRecurssif")->isChecked(), [this](TThumbnailResult& r) { return AddThumbnail(r); },
      [this] { EndScan(); }, [this] { FlushThumbnails(); });
}

void TExplorForm::Refresh() { Explore(folder_); }

void TExplorForm::StopScan() {
  // scan_ is null until the constructor has made it and again once the destructor has released it.
  if (scan_) scan_->Stop();
}

void TExplorForm::EndScan() {
  // The last run may still be waiting; without this its thumbnails would be missing from the list.
  FlushThumbnails();
  scanning_ = false;
  main_.EndProgress();
}

bool TExplorForm::AddThumbnail(TThumbnailResult& R) {
  // The thumbnails of one run wait here and join the list together
  // (FlushThumbnails): one insertion and one layout of the list per run,
  // not one per thumbnail.
  const int count = model_->Count() + int(pending_.size());
  TImageData d;
  d.FileName = R.FileName;
  d.Width = R.Width;
  d.Height = R.Height;
  d.Index = count;
  d.FileDate = R.FileDate;
  d.HasMetadata = R.HasMetadata;
  d.HasComment = R.HasComment;
  // The image is taken out of R to spare a copy, so R no longer holds it after this call.
  d.Thumbnail = std::move(R.Thumbnail);
  d.Caption = ThumbnailCaption(R.FileName);
  pending_.push_back(std::move(d));
  // The thumbnail is already kept when the limit is tested: with Maximum at 1000, the thousandth
  // still answers true and the next one is the first to answer false.
  return count + 1 <= Maximum && !QCoreApplication::closingDown();
}

void TExplorForm::FlushThumbnails() {
  if (pending_.empty()) return;
  std::vector<TImageData> run = std::move(pending_);
  // A vector that has been moved from has no guaranteed content; clearing it makes sure that the
  // next run starts empty.
  pending_.clear();
  model_->AddRun(std::move(run));
  // The count as the status text is written, painted with the list on the
  // event loop's coming turn: painting it at once here would cost a frame
  // for every run.
  if (QLabel* status = main_.StatusPanels[0])
    status->setText(QString::fromStdString(FormatCaptionText(FormatText(GetTrStaFmtExploring, model_->Count()), 1)));
}

void TExplorForm::ClearThumbnails() {
  // The waiting thumbnails are dropped with the rows, otherwise those of the old folder would join
  // the new list at the next flush.
  pending_.clear();
  if (model_) model_->Clear();
}

int TExplorForm::FindThumbnail(const std::string& FileName) const {
  const std::string name = Canonical(FileName);
  // The plain comparison comes first and spares a look at the disk; the canonical form then
  // catches the same file under another spelling. -1 means that it is not in the list.
  for (int i = 0; i < model_->Count(); ++i)
    if (model_->Row(i).FileName == FileName || Canonical(model_->Row(i).FileName) == name) return i;
  return -1;
}

void TExplorForm::ForgetFile(const std::string& FileName) { model_->RemoveRow(FindThumbnail(FileName)); }

void TExplorForm::RenameFile(const std::string& OldName, const std::string& NewName) {
  const int row = FindThumbnail(OldName);
  if (row >= 0) model_->RenameRow(row, NewName, ThumbnailCaption(NewName));
}

// ---- Commands ------------------------------------------------------------------

std::string TExplorForm::SelectedFileName() const {
  const QModelIndexList sel = list_->selectionModel()->selectedIndexes();
  if (sel.isEmpty() || sel.front().row() >= model_->Count()) return std::string();
  return model_->Row(sel.front().row()).FileName;
}

bool TExplorForm::CheckNotOpen() {
  const std::string name = Canonical(SelectedFileName());
  // Documents without a file are skipped, as they have no path to compare. On a match the user is
  // told and the answer is false, so callers simply give up.
  for (TNewImgForm* f : DocumentList())
    if (!f->FileName.empty() && Canonical(f->FileName) == name) {
      Ui().MessageBox(GetTrDlgExplore1, MsgWarning, MsgBtnOk);
      return false;
    }
  return true;
}

void TExplorForm::FileCommand(QAction* Item, int Action) {
  const std::string f = SelectedFileName();
  if (f.empty() || !CheckNotOpen()) return;
  // The file action calls the browser back (rename, move, delete).
  main_.FileAction(CaptionToPlainText(Item->text().toStdString()), f, Action);
}

void TExplorForm::UseAsPattern(bool Ask) {
  const std::string f = SelectedFileName();
  if (f.empty()) return;
  // The menu item calls with Ask false because the user has named the action; a double click or a
  // drop asks first, since there the pattern was merely inferred from the folder.
  if (Ask && Ui().MessageBox(GetTrDlgExplore2, MsgConfirmation, MsgBtnYes | MsgBtnNo) != mrYes) return;
  LoadGlobalPattern(f);
}

std::string TExplorForm::PropertiesText() const {
  const QModelIndexList sel = list_->selectionModel()->selectedIndexes();
  if (sel.isEmpty()) return std::string();
  const TImageData& d = model_->Row(sel.front().row());
  const fs::path p(d.FileName);
  std::error_code ec;
  // The size is read now, while the dimensions and the date come from the scan. A file that has
  // gone since then shows a size of 0 instead of raising an error.
  const auto size = fs::file_size(p, ec);
  const std::string dims = FormatText("%d x %d %s", d.Width, d.Height, GetTrLblPixels);
  return FormatText(GetTrFmtExploreProperties, p.filename().string(), WithDelimiter(p.parent_path().string()), dims,
                    FormatByteSize(ec ? 0 : int64_t(size), false), ImageDataDateText(d) + std::string(33, ' '),
                    model_->Count()) +
         "\r";
}

void TExplorForm::ShowProperties() {
  const QModelIndexList sel = list_->selectionModel()->selectedIndexes();
  if (sel.isEmpty()) return;
  // A copy instead of a reference: it stays valid even if the rows change while the information is
  // shown.
  const TImageData d = model_->Row(sel.front().row());
  main_.ShowBrowserFileInfo(PropertiesText(), d.FileName, d.HasComment, d.HasMetadata);
}

void TExplorForm::SetFilter(bool Ask) {
  if (Ask) {
    // A long list of masks would be awkward to edit in the input box, so the box then opens empty.
    std::string value = masks_.size() < kFilterDefaultLimit ? masks_ : std::string();
    if (Ui().InputQuery(GetTrLblFilter1, GetTrLblFilter2 + std::string(" :"), value)) {
      const std::string clean = CleanFilterMasks(value);
      if (!clean.empty()) {
        masks_ = clean;
        return;
      }
    }
  }
  // Reached when nothing was asked, and also when the question was cancelled or its answer
  // refused: the filter goes back to the full list of image masks, not to the previous filter.
  ImageFileMaskList(masks_);
}

void TExplorForm::ShowMenuAtButton() {
  PopLstPopup();
  const QPoint bottomLeft = list_->mapToGlobal(QPoint(0, list_->height() - 4));
  // The menu opens upwards: its top is placed its own height above a point 4 pixels over the
  // bottom edge of the list, as the strip leaves little room beneath.
  popLst_->popup(bottomLeft - QPoint(0, popLst_->sizeHint().height()));
}

void TExplorForm::PopLstPopup() {
  const bool any = model_->Count() > 0;
  // A selected thumbnail is needed for the commands on one file, whereas emptying the list just
  // needs rows and refreshing a folder explored before.
  const bool chosen = any && !SelectedFileName().empty();
  for (const char* n : {"MenuImage", "MenuAction", "MenuProprietes"}) Item(n)->setEnabled(chosen);
  Item("MenuVider")->setEnabled(any);
  Item("MenuActualiser")->setEnabled(explored_);
}

void TExplorForm::MenuActionClick() {
  TExploreActionFacts f;
  f.DocumentOpen = main_.HasActiveImage();
  f.TrueColor = f.DocumentOpen && main_.IsTrueColor();
  // DocumentOpen is tested first because there is no active image to ask otherwise. The layer at
  // index 0 stands for the background.
  f.TransparentBackground = f.DocumentOpen && main_.ActiveImage()->Document().Layers[0].Image.Transparent();
  f.InSelections = InSelectionsFolder();
  f.InMasks = InMasksFolder();
  f.InPatterns = InPatternsFolder();
  f.InTextures = InTexturesFolder();
  f.HaveMaskTool = bool(main_.BrowserMaskTool);
  f.HaveTexture = bool(main_.BrowserTexture);
  f.HaveLayer = bool(main_.BrowserOpenAsLayer);
  // Kept in actions_ so that RunFirstAction decides on the same answers as the menu shows.
  actions_ = ExploreActionsFor(f);
  Item("MenuActionSel")->setVisible(actions_.Selection);
  Item("MenuActionMasque")->setVisible(actions_.Mask);
  Item("MenuActionMotif")->setVisible(actions_.Pattern);
  Item("MenuActionTexture")->setVisible(actions_.Texture);
  // The separator shows when something stands above it; Layer is below it and does not count.
  Item("MenuSepAction")->setVisible(actions_.Selection || actions_.Mask || actions_.Pattern || actions_.Texture);
  Item("MenuActionCalque")->setVisible(actions_.Layer);
}

void TExplorForm::RunFirstAction(bool Drop) {
  // Brings actions_ up to date, since a double click or a drop comes without the menu having been
  // opened.
  MenuActionClick();
  const std::string f = SelectedFileName();
  if (f.empty()) return;
  // The first match wins. With a true colour document open, a double click in the patterns folder
  // offers the file as a pattern; with no document it opens as a new image.
  if (actions_.Selection) {
    main_.LoadSelectionShape(f);
  } else if (actions_.Mask) {
    // No test of the callback is needed here or for the texture and the layer: ExploreActionsFor
    // gives true for them only when the callback is set.
    main_.BrowserMaskTool(f);
  } else if (actions_.Texture) {
    main_.BrowserTexture(f);
  } else if (actions_.Pattern) {
    UseAsPattern(true);
  } else if (Drop && actions_.Layer) {
    main_.BrowserOpenAsLayer(f);
  } else {
    main_.OpenFile(f, true, false);
  }
}

void TExplorForm::OpenChosen() { RunFirstAction(false); }

void TExplorForm::ChooseFolder(QAction* Item) {
  // During a scan any folder button stops it, and the folder of that button is not explored until
  // it is pressed again.
  if (scanning_) {
    StopScan();
    return;
  }
  const QString n = Item->objectName();
  const bool ctrl = Modifiers && (Modifiers() & Qt::ControlModifier);
  // Used for the four data folders. The open, save and current image folders are explored
  // directly, whether Ctrl is down or not.
  auto go = [this, ctrl](int Bit) {
    // Ctrl asks a folder starting in that one.
    if (ctrl)
      Explore(std::string(), FolderOf(Bit));
    else
      Explore(FolderOf(Bit));
  };
  if (n == QLatin1String("MenuExploreDir")) {
    Explore(std::string(), main_.OpenFolder);
  } else if (n == QLatin1String("MenuExploreImage")) {
    const std::string f = main_.GetActiveFileName();
    if (!f.empty()) Explore(fs::path(f).parent_path().string());
  } else if (n == QLatin1String("MenuExploreOuvrir")) {
    Explore(FolderOf(efOpen));
  } else if (n == QLatin1String("MenuExploreSave")) {
    Explore(FolderOf(efSave));
  } else if (n == QLatin1String("MenuExploreSel")) {
    go(efSelections);
  } else if (n == QLatin1String("MenuExploreMasque")) {
    go(efMasks);
  } else if (n == QLatin1String("MenuExploreMotif")) {
    go(efPatterns);
  } else if (n == QLatin1String("MenuExploreTexture")) {
    go(efTextures);
  }
}

// ---- Drag and drop ------------------------------------------------------------

// The browser drags a thumbnail itself: past 3 pixels the list's viewport
// takes the mouse, every move shows over what the thumbnail would land, and
// the release drops it there.

void TExplorForm::CancelDrag() {
  QWidget* vp = list_->viewport();
  // dragState_ is 0 at rest, 1 with the button down on a thumbnail and 2 while dragging. The mouse
  // and the cursor were taken in state 2, so they are given back from that state alone.
  if (dragState_ == 2) {
    // The grab may already have passed to another widget, and releasing is right only while the
    // viewport is the holder.
    if (QWidget::mouseGrabber() == vp) vp->releaseMouse();
    vp->unsetCursor();
  }
  dragState_ = 0;
}

void TExplorForm::ListPress(QMouseEvent* Event) {
  // Clears what is left of a drag whose release never arrived, and a press of another button ends
  // one as well.
  CancelDrag();
  // Both tests are needed: a thumbnail can be selected while the press itself falls on the empty
  // part of the list.
  if (Event->button() == Qt::LeftButton && !SelectedFileName().empty() &&
      list_->indexAt(Event->position().toPoint()).isValid()) {
    dragState_ = 1;
    pressPoint_ = Event->position().toPoint();
  }
}

void TExplorForm::ListMove(QMouseEvent* Event) {
  const QPoint p = Event->position().toPoint();
  if (dragState_ == 1) {
    // The button was let go where the list did not see it, so the waiting press is dropped instead
    // of becoming a drag.
    if (!(Event->buttons() & Qt::LeftButton)) {
      dragState_ = 0;
      return;
    }
    // A move of 3 pixels across and 2 down is still a click; a fourth pixel in either direction
    // starts the drag. pressPoint_ stays fixed, so slow moves add up.
    if (std::abs(p.x() - pressPoint_.x()) <= 3 && std::abs(p.y() - pressPoint_.y()) <= 3) return;
    dragState_ = 2;
    list_->viewport()->grabMouse();
  }
  // Not an else: the move that starts the drag already shows the cursor for the place beneath it.
  if (dragState_ == 2) DropTargetAt(list_->viewport()->mapToGlobal(p));
}

bool TExplorForm::ListRelease(QMouseEvent* Event) {
  // False lets the list handle the release as a normal click; true, after a drag, keeps it away
  // from the list.
  if (dragState_ != 2) {
    dragState_ = 0;
    return false;
  }
  // The target is read before CancelDrag, because DropTargetAt sets the viewport's cursor and
  // CancelDrag has to be the one that clears it.
  const int target = DropTargetAt(list_->viewport()->mapToGlobal(Event->position().toPoint()));
  CancelDrag();
  // Once the mouse is free: the action may ask questions or open windows.
  DropThumbnail(target);
  return true;
}

int TExplorForm::DropTargetAt(QPoint Global) {
  // 0 is a place that takes no drop, 1 the document area and 2 the active document's window. A
  // document window that is not active counts as 1, even with the pointer over it.
  int target = 0;
  if (QWidget* area = main_.MdiArea ? main_.MdiArea->viewport() : nullptr) {
    if (area->isVisible() && area->rect().contains(area->mapFromGlobal(Global))) {
      target = 1;
      if (main_.HasActiveImage()) {
        // The cast gives null when the active form is of another kind, and the target then stays
        // 1.
        auto* doc = dynamic_cast<TNewImgForm*>(main_.ActiveDocument().Form);
        QWidget* w = doc && doc->SubWindow() ? static_cast<QWidget*>(doc->SubWindow()) : nullptr;
        if (w && w->isVisible() && w->rect().contains(w->mapFromGlobal(Global))) target = 2;
      }
    }
  }
  // At once, wherever the pointer is: the viewport holds the mouse.
  list_->viewport()->setCursor(target == 0 ? Qt::ForbiddenCursor : Qt::DragCopyCursor);
  return target;
}

void TExplorForm::DropThumbnail(int Target) {
  // On the active document the thumbnail does what the folder suggests, or becomes a layer.
  // Anywhere else in the area it opens as a new image, and a target of 0 does nothing.
  if (Target == 2) {
    RunFirstAction(true);
  } else if (Target == 1) {
    const std::string f = SelectedFileName();
    if (!f.empty()) main_.OpenFile(f, true, false);
  }
}
