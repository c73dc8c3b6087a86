/*
 * Runs Qt's file dialogs from a settings record and copies the outcome back into it. Execute
 * applies Settings, shows the dialog modally and, once accepted, stores the chosen name and filter
 * index. The picture dialog adds a side panel: a change of the current file sends a numbered
 * request to a loader thread, whose answer is queued back to the interface thread and dropped if a
 * newer request has been made since. The file list's view passes from one dialog to the next
 * through the globals below, which the accepted dialog writes and the next one's first show
 * applies.
 */
#include "dialogs/MyDlgs.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QGridLayout>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QShowEvent>
#include <QToolTip>
#include <QTreeView>
#include <algorithm>
#include <filesystem>

#include "controls/DlgEx.h"
#include "controls/FoncUtils.h"
#include "document/selection/selection.h"
#include "formats/BmpOE2.h"
#include "formats/ExifUtils.h"
#include "formats/FileRoutines.h"
#include "platform/core/Texts.h"
#include "platform/ui/BitmapImage.h"
#include "platform/ui/ControlUtils.h"
#include "platform/ui/SystemColors.h"
#include "platform/core/TextFormat.h"

int DialogAlpha = 255;
bool RememberOpenDialogView = false;
int OpenDialogViewCommand = vcList;
// One flag shared by all picture dialogs: each constructor sets it from RememberOpenDialogView and
// the next showEvent clears it.
bool ViewPending = false;

namespace {

QString Q(const std::string& S) { return QString::fromStdString(S); }

// Masks "*.png;*.jpg" as Qt writes them: "*.png *.jpg".
QString QtMasks(const std::string& Mask) {
  QString m = Q(Mask);
  // simplified() also folds the double space that "*.png; *.jpg" would leave.
  m.replace(';', ' ');
  return m.simplified();
}

// The order matters: InitialDir is set first, so that a folder inside FileName can override it,
// and the name is selected last, in the folder that won. Empty settings leave Qt's own defaults.
void ApplyCommon(QFileDialog& Dialog, const TFileDialogSettings& S, QStringList& NameFilters) {
  Dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  if (!S.Title.empty()) Dialog.setWindowTitle(Q(S.Title));
  NameFilters = FilterToNameFilters(S.Filter);
  if (!NameFilters.isEmpty()) {
    Dialog.setNameFilters(NameFilters);
    // FilterIndex counts from 1 and may be out of range: with three filters, 0 selects the first
    // and 9 the third.
    const int index = std::clamp(S.FilterIndex, 1, int(NameFilters.size()));
    Dialog.selectNameFilter(NameFilters[index - 1]);
  }
  if (!S.DefaultExt.empty()) Dialog.setDefaultSuffix(Q(S.DefaultExt));
  // The error_code overloads keep a missing or unreadable folder from throwing; the dialog then
  // stays where it was.
  std::error_code ec;
  if (!S.InitialDir.empty() && std::filesystem::is_directory(S.InitialDir, ec))
    Dialog.setDirectory(Q(S.InitialDir));
  // "/home/a/x.png" opens /home/a with x.png selected; a bare "x.png" stays in the folder set
  // above.
  if (!S.FileName.empty()) {
    const std::filesystem::path p(S.FileName);
    if (p.has_parent_path() && std::filesystem::is_directory(p.parent_path(), ec))
      Dialog.setDirectory(Q(p.parent_path().string()));
    Dialog.selectFile(Q(p.filename().string()));
  }
}

// "%dx%d pixels" through the typed formatter: the format may come from a
// language library.
std::string FormatTwoNumbers(const std::string& Format, int A, int B) { return FormatText(Format, A, B); }

// Finds the filter by its text, so of two identical filters the first is reported. No match (-1)
// gives 1, which keeps the result usable as a FilterIndex.
int FilterIndexOf(const QFileDialog& Dialog) {
  const int i = int(Dialog.nameFilters().indexOf(Dialog.selectedNameFilter()));
  return i < 0 ? 1 : i + 1;
}

}  // namespace

// ---------------------------------------------------------------- helpers

int ListViewModeToCommand(int Mode) {
  switch (Mode) {
    case 1: return vcDetails;
    case 2: return vcThumbnails;
    case 3: return vcLargeIcons;
    case 4: return vcTiles;
    default: return vcList;
  }
}

int CommandToListViewMode(int Command) {
  switch (Command) {
    case vcDetails: return 1;
    case vcThumbnails: return 2;
    case vcLargeIcons: return 3;
    case vcTiles: return 4;
    default: return 0;
  }
}

// The tests run from row height to icon size. Of the grids ApplyViewCommand sets, 120 x 120 passes
// both > 103 tests (thumbnails), 96 x 72 is narrower than 104 (large icons) and 200 x 60 is wide
// but low (tiles). Items up to 32 high are rows, and only a width above 332 makes them details.
int DetectListViewCommand(bool HasItem, int W, int H) {
  if (!HasItem) return vcList;
  if (H <= 32) return W > 332 ? vcDetails : vcList;
  if (W > 103 && H > 103) return vcThumbnails;
  return W < 104 ? vcLargeIcons : vcTiles;
}

void SetWindowAlpha(QWidget* Window, int Alpha) {
  if (Alpha >= 255 || !Window) return;
  // A negative Alpha counts as 0, fully transparent. The divisor is a double because an integer
  // division would give 0 for every value below 255; 233 gives about 0.91.
  Window->setWindowOpacity(std::max(Alpha, 0) / 255.0);
}

QStringList FilterToNameFilters(const std::string& Filter) {
  QStringList result;
  if (Filter.empty()) return result;
  const QStringList fields = Q(Filter).split('|');
  // Fields are taken in pairs, so a last description without a mask is dropped: "BMP|*.bmp|All"
  // gives one filter, "BMP (*.bmp)".
  for (int i = 0; i + 1 < fields.size(); i += 2) {
    const QString masks = QtMasks(fields[i + 1].toStdString());
    // Qt reads the masks from the last parentheses and shows the name as it
    // is: a description that ends with its masks already ("BMP (*.bmp)")
    // gives them in Qt's form in their place, so each shows once.
    QString name = fields[i];
    // Only parentheses that hold a '*' count as masks: "BMP (*.bmp)" is cut to "BMP", while "Raw
    // (camera)" stays whole and gets its masks added after it.
    const qsizetype open = name.lastIndexOf('(');
    if (name.endsWith(')') && open >= 0 && name.indexOf('*', open) >= 0) name = name.left(open).trimmed();
    result << name + QStringLiteral(" (") + masks + ')';
  }
  return result;
}

int PreviewCheckBand(int T) { return (T < 0 || T >= 70) ? 33 : T; }

// A dot counts as the start of an extension only after the last slash and not as the name's first
// character. With ".jpg", "photo.png" becomes "photo.jpg", "a.b/photo" becomes "a.b/photo.jpg" and
// ".hidden" becomes ".hidden.jpg".
std::string ChangeTypedExtension(const std::string& Name, const std::string& Ext) {
  const size_t slash = Name.find_last_of('/');
  const size_t dot = Name.find_last_of('.');
  const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash) &&
                      dot > (slash == std::string::npos ? 0 : slash + 1);
  return (hasExt ? Name.substr(0, dot) : Name) + Ext;
}

// ---------------------------------------------------------------- open and save

TOpenDialogBlend::TOpenDialogBlend(QWidget* Owner) : QFileDialog(Owner) {
  // Set here and not just in ApplyCommon, because TOpenPictureDialog's constructor already needs
  // the grid layout of Qt's own dialog for its panel.
  setOption(QFileDialog::DontUseNativeDialog, true);
  setAcceptMode(QFileDialog::AcceptOpen);
}

void TOpenDialogBlend::showEvent(QShowEvent* Event) {
  QFileDialog::showEvent(Event);
  // Read at each show, so a changed DialogAlpha takes effect the next time the dialog opens.
  if (OptionsOE.NewDialogs) SetWindowAlpha(this, DialogAlpha);
}

void TOpenDialogBlend::ApplySettings() {
  setFileMode(Settings.Options & ofAllowMultiSelect ? QFileDialog::ExistingFiles
                                                    : QFileDialog::ExistingFile);
  ApplyCommon(*this, Settings, nameFilters_);
}

// Called after acceptance. The first file also becomes Settings.FileName, and the filter index is
// stored, so a second Execute starts from this choice.
void TOpenDialogBlend::ReadBack() {
  Files.clear();
  for (const QString& f : selectedFiles()) Files.push_back(f.toStdString());
  if (!Files.empty()) Settings.FileName = Files.front();
  Settings.FilterIndex = CurrentFilterIndex();
}

int TOpenDialogBlend::CurrentFilterIndex() const { return FilterIndexOf(*this); }

// A cancelled run leaves Settings alone, and Files still holds the names of an earlier run, so go
// by the return value.
bool TOpenDialogBlend::Execute() {
  ApplySettings();
  const bool ok = exec() == QDialog::Accepted;
  if (ok) ReadBack();
  return ok && !Files.empty();
}

TSaveDialogBlend::TSaveDialogBlend(QWidget* Owner) : QFileDialog(Owner) {
  setOption(QFileDialog::DontUseNativeDialog, true);
  setAcceptMode(QFileDialog::AcceptSave);
  setFileMode(QFileDialog::AnyFile);
}

void TSaveDialogBlend::showEvent(QShowEvent* Event) {
  QFileDialog::showEvent(Event);
  if (OptionsOE.NewDialogs) SetWindowAlpha(this, DialogAlpha);
}

void TSaveDialogBlend::ApplySettings() {
  // Qt asks before overwriting unless told not to, hence the negation: without ofOverwritePrompt
  // the question is switched off.
  setOption(QFileDialog::DontConfirmOverwrite, !(Settings.Options & ofOverwritePrompt));
  ApplyCommon(*this, Settings, nameFilters_);
}

int TSaveDialogBlend::CurrentFilterIndex() const { return FilterIndexOf(*this); }

bool TSaveDialogBlend::Execute() {
  ApplySettings();
  if (exec() != QDialog::Accepted) return false;
  const QStringList files = selectedFiles();
  if (files.isEmpty()) return false;
  Settings.FileName = files.front().toStdString();
  Settings.FilterIndex = CurrentFilterIndex();
  return true;
}

TPrinterSetupDialogBlend::TPrinterSetupDialogBlend(QPrinter* Printer, QWidget* Owner)
    : QPrintDialog(Printer, Owner) {}

void TPrinterSetupDialogBlend::showEvent(QShowEvent* Event) {
  QPrintDialog::showEvent(Event);
  if (OptionsOE.NewDialogs) SetWindowAlpha(this, DialogAlpha);
}

TMySaveDialog::TMySaveDialog(QWidget* Owner) : TSaveDialogBlend(Owner) {
  // Qt passes the filter's text, so its place in the list gives the index. An unknown text gives
  // -1 + 1 = 0, which TypeChanged ignores.
  connect(this, &QFileDialog::filterSelected, this,
          [this](const QString& Filter) { TypeChanged(int(nameFilters().indexOf(Filter)) + 1); });
}

void TMySaveDialog::showEvent(QShowEvent* Event) {
  TSaveDialogBlend::showEvent(Event);
  // Finds the edit by the object name Qt gives it. TypeChanged searches again if this found
  // nothing.
  EditHandle = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

// Takes the mask from Settings.Filter, whose pairs stand in the same order as the name filters. An
// empty name stays empty, so no bare extension is put in the edit.
void TMySaveDialog::TypeChanged(int Index) {
  if (!EditHandle) EditHandle = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  if (!EditHandle || Index < 1) return;
  const std::string text = EditHandle->text().toStdString();
  if (text.empty()) return;
  const std::string ext = FirstExtensionOfMask(GetFilterField(Settings.Filter, Index, true));
  // "*.*" and masks without a plain extension leave the name alone.
  if (ext.size() < 2 || ext.find_first_of("*?") != std::string::npos) return;
  // A file still selected in the list would win over the typed name when
  // the dialog is accepted.
  for (const char* view : {"listView", "treeView"})
    if (auto* v = findChild<QAbstractItemView*>(QString::fromLatin1(view))) v->clearSelection();
  EditHandle->setText(Q(ChangeTypedExtension(text, ext)));
}

// ---------------------------------------------------------------- the picture open dialog

TPreviewPaintBox::TPreviewPaintBox(QWidget* Parent, const TBitmap* Bitmap)
    : QWidget(Parent), bitmap_(Bitmap) {
  // The box keeps a pointer to the dialog's PreviewBitmap, not a copy, so new contents need just
  // an update() to show.
  setObjectName(QStringLiteral("PaintBox"));
}

void TPreviewPaintBox::paintEvent(QPaintEvent*) {
  if (!bitmap_ || bitmap_->Empty()) return;
  QPainter p(this);
  // Drawn unscaled: the loader already made the bitmap in the box's size.
  p.drawImage(0, 0, BitmapImageView(*bitmap_, true));
}

TOpenPictureDialog::TOpenPictureDialog(QWidget* Owner) : TOpenDialogBlend(Owner) {
  setViewMode(QFileDialog::List);  // the list is the view a dialog starts in
  BuildOpenFilterString(true, false, false, false, Settings.Filter);
  PicturePanel = new QFrame(this);
  PicturePanel->setObjectName(QStringLiteral("PicturePanel"));
  PicturePanel->setFrameShape(QFrame::NoFrame);
  PicturePanel->setGeometry(0, 0, 200, 169);
  PicturePanel->setFixedWidth(200);
  PicturePanel->setMinimumHeight(169);
  QFont font = PicturePanel->font();
  SetDefaultDialogFont(font);
  PicturePanel->setFont(font);

  PreviewCheck = new QCheckBox(Q(GetDlgPicturePreview), PicturePanel);
  PreviewCheck->setObjectName(QStringLiteral("PreviewCheck"));
  PreviewCheck->setChecked(OptionsOE.ShowPreview);
  // Before the first show a toggle starts no decode; showEvent requests the preview itself.
  connect(PreviewCheck, &QCheckBox::toggled, this, [this] {
    if (IsShown) UpdatePreview();
  });
  PaintBox = new TPreviewPaintBox(PicturePanel, &PreviewBitmap);
  InfoLabel = new QLabel(PicturePanel);
  InfoLabel->setObjectName(QStringLiteral("InfoLabel"));
  SetPlainLabelText(InfoLabel, Q(PictureDialogProperties));
  QFont bold = InfoLabel->font();
  bold.setBold(true);
  InfoLabel->setFont(bold);
  SepPanel = new QFrame(PicturePanel);
  SepPanel->setObjectName(QStringLiteral("SepPanel"));
  SepPanel->setAutoFillBackground(true);
  QPalette sep = SepPanel->palette();
  sep.setColor(QPalette::Window, Qt::black);
  SepPanel->setPalette(sep);
  PictureLabel = new QLabel(PicturePanel);
  PictureLabel->setObjectName(QStringLiteral("PictureLabel"));
  PictureLabel->setTextFormat(Qt::PlainText);
  PictureLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  PictureLabel->setWordWrap(true);

  // Adds a column to the right of Qt's last one, spanning all rows, so the panel takes the full
  // height of the dialog.
  if (auto* grid = qobject_cast<QGridLayout*>(layout()))
    grid->addWidget(PicturePanel, 0, grid->columnCount(), grid->rowCount(), 1);
  // The panel's children are placed by hand, so they must be laid out again at each resize.
  PicturePanel->installEventFilter(this);

  // The path is kept in current_ so that the check box and showEvent can ask for the same file
  // again.
  connect(this, &QFileDialog::currentChanged, this, [this](const QString& Path) {
    current_ = Path.toStdString();
    UpdatePreview();
  });

  // The callback runs on the loader's thread, where widgets must not be touched. The queued call
  // hands the result to the dialog's thread, and with the dialog as its context Qt drops the call
  // if the dialog is gone.
  loader_ = std::make_unique<TPreviewLoader>([this](TPreviewResult R) {
    QMetaObject::invokeMethod(this, [this, r = std::move(R)]() mutable { TakeResult(std::move(r)); },
                              Qt::QueuedConnection);
  });
  ViewPending = RememberOpenDialogView;
}

// Ending the loader joins its thread, so a decode under way is waited for.
TOpenPictureDialog::~TOpenPictureDialog() {
  // The loader's thread ends before the dialog's members go.
  loader_.reset();
}

bool TOpenPictureDialog::PreviewChecked() const { return PreviewCheck->isChecked(); }
void TOpenPictureDialog::SetPreviewChecked(bool Value) { PreviewCheck->setChecked(Value); }

bool TOpenPictureDialog::Execute() {
  ApplySettings();
  // Damaged selection files say nothing while they are only previewed.
  const bool showFileErrors = ShowFileErrors;
  ShowFileErrors = false;
  // Covers a wait cursor the caller may have set; each override needs its restore, as Qt keeps
  // them on a stack.
  QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
  const bool ok = exec() == QDialog::Accepted;
  QGuiApplication::restoreOverrideCursor();
  // Cancel drops a waiting request and WaitIdle lets a running decode finish. Both must come
  // before ShowFileErrors is restored, or that decode could still report a damaged file.
  loader_->Cancel();
  loader_->WaitIdle();
  ShowFileErrors = showFileErrors;
  IsShown = false;
  if (ok) ReadBack();
  return ok && !Files.empty();
}

// The layout comes before UpdatePreview, because the request carries the paint box's size. The
// view is also applied first, since the selection is counted in the visible view.
void TOpenPictureDialog::showEvent(QShowEvent* Event) {
  TOpenDialogBlend::showEvent(Event);
  LayoutPreviewPanel();
  IsShown = true;
  if (ViewPending) {
    ViewPending = false;
    // The constructor already chose the list, so vcList needs no call.
    if (OpenDialogViewCommand != vcList) ApplyViewCommand(OpenDialogViewCommand);
  }
  UpdatePreview();
}

void TOpenPictureDialog::done(int Result) {
  // The view is read before the base class closes the dialog. A cancelled dialog leaves the
  // remembered view as it was.
  if (Result == QDialog::Accepted && RememberOpenDialogView)
    OpenDialogViewCommand = DetectListViewCommand();
  TOpenDialogBlend::done(Result);
  QToolTip::hideText();
}

bool TOpenPictureDialog::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == PicturePanel && Event->type() == QEvent::Resize) LayoutPreviewPanel();
  return TOpenDialogBlend::eventFilter(Watched, Event);
}

void TOpenPictureDialog::LayoutPreviewPanel() {
  // The check box sits level with the band above the file list.
  int t = 33;
  // The list and the panel have different parents, so their tops are compared in global
  // coordinates.
  if (auto* list = findChild<QWidget*>(QStringLiteral("stackedWidget")))
    t = list->mapToGlobal(QPoint(0, 0)).y() - PicturePanel->mapToGlobal(QPoint(0, 0)).y();
  t = PreviewCheckBand(t);
  const int border = 6;
  const int w = PicturePanel->width() - border;
  const int checkH = PreviewCheck->sizeHint().height();
  PreviewCheck->setGeometry(border, (t - checkH) / 2, 133, checkH);
  // With the 200 wide panel, w is 194 and boxW 188, which makes the box 188 x 141, a 4:3 shape.
  const int boxW = w - border;
  PaintBox->setGeometry(border, t, boxW, boxW * 3 / 4);
  // QRect::bottom() is the last row inside, hence the + 1. With t = 33 and a height of 141 the
  // label starts at 33 + 141 + 6 = 180.
  int y = PaintBox->geometry().bottom() + 1 + 6;
  const int labelH = InfoLabel->sizeHint().height();
  InfoLabel->setGeometry(border, y, boxW, labelH);
  y += labelH + 6;
  SepPanel->setGeometry(border, y, boxW - 4, 2);
  y += 2 + 6;
  // Takes the height that is left; on a panel too short for it the label gets 0, not a negative
  // height.
  PictureLabel->setGeometry(border, y, boxW, std::max(0, PicturePanel->height() - y - border));
}

TSize TOpenPictureDialog::PreviewBoxSize() const { return TSize{PaintBox->width(), PaintBox->height()}; }

void TOpenPictureDialog::UpdatePreview() {
  // Several files chosen: no preview.
  int chosen = 0;
  // Qt's dialog holds both a list and a tree view; the hidden one is skipped so that its selection
  // does not count.
  for (const char* view : {"listView", "treeView"})
    if (auto* v = findChild<QAbstractItemView*>(QString::fromLatin1(view)); v && v->isVisible() && v->selectionModel())
      chosen = std::max(chosen, int(v->selectionModel()->selectedRows().size()));
  UpdatePreviewFor(chosen > 1 ? std::string() : current_);
}

void TOpenPictureDialog::UpdatePreviewFor(const std::string& FileName) {
  PreviewTransparency = 0;
  // 6 is the depth code PreviewInfoText shows as "24 bits".
  FileDepth = 6;
  PreviewBitmap = TBitmap();
  previewName_ = FileName;
  // Raised even when no preview is wanted: an answer still on its way then carries an old number
  // and TakeResult drops it.
  ++generation_;
  std::error_code ec;
  const bool wanted = PreviewChecked() && !FileName.empty() &&
                      !std::filesystem::is_directory(FileName, ec) &&
                      std::filesystem::exists(FileName, ec);
  result_ = TPreviewResult();
  result_.FileName = FileName;
  if (!wanted) {
    // This stops a request that has not started; a running decode goes on and is rejected by its
    // generation.
    loader_->Cancel();
    pending_ = false;
    RenderPreview(false);
    SetPlainLabelText(PictureLabel, QString());
    // Emitted here too, so a listener hears of the end of each update that no later one replaces,
    // with or without a picture.
    emit PreviewReady();
    return;
  }
  // The last picture stays blank until the new one arrives.
  RenderPreview(false);
  SetPlainLabelText(PictureLabel, QString());
  pending_ = true;
  // The box size and panel colour are read here, on the interface thread, and passed along by
  // value. A newer request replaces one still waiting in the loader.
  loader_->Request(generation_, FileName, PreviewBoxSize(), FromQColor(PicturePanel->palette().color(QPalette::Window)));
}

void TOpenPictureDialog::TakeResult(TPreviewResult Result) {
  if (Result.Generation != generation_) return;  // an older file's answer
  pending_ = false;
  result_ = std::move(Result);
  FileDepth = result_.FileDepth;
  PreviewTransparency = result_.Transparency;
  // The bitmap moves to where the paint box looks for it, and result_ keeps just the facts.
  // Resetting the moved-from bitmap leaves it in a known, empty state.
  PreviewBitmap = std::move(result_.Bitmap);
  result_.Bitmap = TBitmap();
  RenderPreview(result_.Loaded);
  std::string text;
  // The text reads the file again, which may fail by now; the picture then shows without its text,
  // and no exception reaches Qt's event loop.
  try {
    text = PreviewInfoText(result_.Loaded);
  } catch (...) {
    text.clear();
  }
  // The lines end in carriage returns; the label breaks at line feeds.
  SetPlainLabelText(PictureLabel, Q(text).replace('\r', '\n'));
  emit PreviewReady();
}

void TOpenPictureDialog::RenderPreview(bool Loaded) {
  if (!Loaded) PreviewBitmap = TBitmap();
  PaintBox->update();
}

std::string TOpenPictureDialog::PreviewInfoText(bool Loaded) const {
  if (!Loaded) return {};
  const std::string& name = result_.FileName;
  const std::string cr = "\r";
  std::string text;
  // The dimensions the loader read from the picture, not those of PreviewBitmap, which has the
  // paint box's size.
  text += FormatTwoNumbers(GetDlgPictureFmt, result_.LoadedWidth, result_.LoadedHeight) + cr;

  const std::string ext = LowerFileExt(name);
  // The file type decides first; FileDepth is consulted just for the types not named here.
  std::string kind;
  if (IsGifFileName(name))
    kind = result_.MultiFrame ? PictureInfoAnimatedGif : "8 bits";
  else if (ext == ".ico")
    kind = GetFltIconFile;
  else if (ext == ".wmf" || ext == ".emf")
    kind = "Metafile";
  else if (ext == ".zri")
    kind = FormatNameLayered;
  else if (ext == ".zrs")
    kind = FormatNameSelection;
  else if (ext == ".zrv")
    kind = FormatNamePath;
  else
    switch (FileDepth) {
      case 1: kind = "1 bit"; break;
      case 2: kind = "4 bits"; break;
      case 3: kind = "8 bits"; break;
      case 7: kind = "32 bits"; break;
      default: kind = "24 bits";
    }
  text += kind + cr;

  if (OptionsOE.NewDialogs && !result_.MultiFrame) {
    if (PreviewTransparency == 1) text += PictureInfoTransparency + cr;
    if (PreviewTransparency == 2) text += PictureInfoRgba + cr;
  }
  text += FormatByteSize(GetFileSizeBytes(name), false) + cr;
  const QDateTime modified = QFileInfo(Q(name)).lastModified();
  text += modified.toString(Q(ExifDateTimeFormat)).toStdString() + cr;
  // The extra carriage return sets the camera text apart with a blank line.
  if (OptionsOE.NewDialogs && CanHoldMetadata(name) && !result_.CameraText.empty())
    text += cr + result_.CameraText;
  return text;
}

int TOpenPictureDialog::DetectListViewCommand() const {
  if (viewMode() == QFileDialog::Detail) return vcDetails;
  auto* list = findChild<QListView*>(QStringLiteral("listView"));
  if (!list || list->viewMode() != QListView::IconMode) return vcList;
  // An icon view shows items on the grid it was given.
  const QSize grid = list->gridSize();
  // The :: is needed: without it the name would find this member, which takes no arguments. A grid
  // never set is invalid and gives vcList.
  return ::DetectListViewCommand(grid.isValid(), grid.width(), grid.height());
}

void TOpenPictureDialog::ApplyViewCommand(int Command) {
  if (Command == vcDetails) {
    setViewMode(QFileDialog::Detail);
    return;
  }
  // The icon views are modes of the list view, so a dialog in detail view has to switch back to it
  // first.
  setViewMode(QFileDialog::List);
  auto* list = findChild<QListView*>(QStringLiteral("listView"));
  if (!list) return;
  if (Command == vcList) {
    list->setViewMode(QListView::ListMode);
    // An invalid size removes the grid, which also makes DetectListViewCommand report a plain list
    // again.
    list->setGridSize(QSize());
    return;
  }
  // Icon views: the grid sizes are those DetectListViewCommand reads back.
  list->setViewMode(QListView::IconMode);
  list->setWordWrap(true);
  // A changed grid size must still fall in the same range of DetectListViewCommand, or the
  // remembered view comes back as another one.
  if (Command == vcThumbnails) {
    list->setIconSize(QSize(96, 96));
    list->setGridSize(QSize(120, 120));
  } else if (Command == vcTiles) {
    list->setIconSize(QSize(48, 48));
    list->setGridSize(QSize(200, 60));
  } else {
    // Besides vcLargeIcons, an unknown command ends here.
    list->setIconSize(QSize(32, 32));
    list->setGridSize(QSize(96, 72));
  }
}
