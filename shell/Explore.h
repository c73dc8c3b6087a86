// The image browser: a strip along the bottom of the main window showing
// the thumbnails of one folder's pictures, with folder buttons on its left
// and a popup of folder, file and action commands. Created once by the main
// window and kept; the scan runs off the interface thread (ExploreScan.h).
#pragma once

#include <QAbstractListModel>
#include <QCollator>
#include <QImage>
#include <QListView>
#include <QPoint>
#include <QPointer>
#include <QStyledItemDelegate>
#include <memory>
#include <string>
#include <vector>

#include "controls/DlgEx.h"
#include "shell/ExploreScan.h"

class QMenu;
class QAction;
class QToolButton;
class QFrame;
class TMainForm;

// One thumbnail of the list.
struct TImageData {
  std::string FileName;  // full path
  int Width = 0;         // the picture's own size, not the thumbnail's
  int Height = 0;
  int Index = 0;         // place in the list when it was added
  QDateTime FileDate;    // the file's modification time
  bool HasMetadata = false;  // EXIF tags or IPTC records
  bool HasComment = false;
  QImage Thumbnail;      // 64 x 64
  std::string Caption;
};

// The list's rows; sorted by caption (locale-aware, case-sensitive) or in
// the order they were added.
class TExplorModel : public QAbstractListModel {
  Q_OBJECT
 public:
  using QAbstractListModel::QAbstractListModel;
  int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& Index, int Role) const override;

  void Add(TImageData Data);
  // Rows in the order they came, as Add one by one would place them.
  void AddRun(std::vector<TImageData> Run);
  void Clear();
  void RemoveRow(int Row);
  void SetSorted(bool Sorted);
  bool Sorted() const { return sorted_; }
  const TImageData& Row(int Row) const { return rows_[size_t(Row)]; }
  TImageData& Row(int Row) { return rows_[size_t(Row)]; }
  // Changes a row's name and caption, moving it where sorting wants it.
  void RenameRow(int Row, const std::string& FileName, const std::string& Caption);
  int Count() const { return int(rows_.size()); }

 private:
  int SortedPlace(const std::string& Caption) const;
  // Made once: a collator costs far more to make than to use.
  QCollator collator_ = [] {
    QCollator c;
    c.setCaseSensitivity(Qt::CaseSensitive);
    return c;
  }();
  std::vector<TImageData> rows_;
  bool sorted_ = true;
};

// The thumbnail list with the browser's own mouse and key handling.
class TExplorList : public QListView {
  Q_OBJECT
 public:
  using QListView::QListView;
  std::function<void()> OnDoubleClick, OnEnter;
  std::function<void(QMouseEvent*)> OnPress, OnMove;
  // True when the browser took the release (a drag ended).
  std::function<bool(QMouseEvent*)> OnRelease;

 protected:
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void mouseDoubleClickEvent(QMouseEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  bool event(QEvent* Event) override;
};

// The advanced display's look: the selected thumbnail framed in orange with
// a blue caption.
class TExplorDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  bool Advanced = false;
  void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
  QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
};

// The folders the buttons and the popup offer.
enum TExploreFolderBit { efOpen = 1, efSave = 2, efSelections = 4, efMasks = 8, efPatterns = 16, efTextures = 32 };

// The Action items a chosen file offers.
struct TExploreActions {
  bool Selection = false, Mask = false, Pattern = false, Texture = false, Layer = false;
  // The new-image and associated-program items are always offered.
};
// Which Action items show: Editable is a true-colour document whose
// background is not marked transparent; each item also needs its command.
struct TExploreActionFacts {
  bool DocumentOpen = false, TrueColor = false, TransparentBackground = false;
  bool InSelections = false, InMasks = false, InPatterns = false, InTextures = false;
  bool HaveMaskTool = false, HaveTexture = false, HaveLayer = false;
};
TExploreActions ExploreActionsFor(const TExploreActionFacts& Facts);

// The caption of a thumbnail: the name without folder; longer than 11
// characters, without its extension; still longer, its first 10 characters
// and "...". Characters, not bytes.
std::string ThumbnailCaption(const std::string& FileName);
// The file date as the program writes dates and times.
std::string ImageDataDateText(const TImageData& Data);
// A typed filter ("*.jpg; *.bmp") as masks; empty when a mask would reach
// outside the folder (holds "/" or "\") or none is left.
std::string CleanFilterMasks(const std::string& Typed);
// A thumbnail decoded on a worker: the preview road into 64 x 64 on Back,
// the state marks drawn at y = 3 from x = 3. Several may run at once, on
// any threads, beside an open on the interface thread; Cancelled, asked
// before the file is read, gives up at once (a stopped scan then waits only
// for the decodes already running).
TThumbnailResult DecodeThumbnail(const std::string& FileName, QRgb Back,
                                 const std::function<bool()>& Cancelled = nullptr);
// The state marks (EXIF, IPTC, comment) on Thumbnail.
void DrawStateIcons(QImage& Thumbnail, bool Exif, bool Iptc, bool Comment);

class TExplorForm : public TDialogFormEx {
  Q_OBJECT
 public:
  explicit TExplorForm(TMainForm& Main, int Workers = ExploreWorkerCount());
  ~TExplorForm() override;

  // Scans Folder (empty: asks one, starting at InitialFolder); during a
  // scan it only stops the scan.
  void Explore(const std::string& Folder, const std::string& InitialFolder = std::string());
  void Refresh();
  void StopScan();
  bool Scanning() const { return scanning_; }
  bool Explored() const { return explored_; }
  const std::string& ExploredFolder() const { return folder_; }
  const std::string& Masks() const { return masks_; }

  void ForgetFile(const std::string& FileName);
  void RenameFile(const std::string& OldName, const std::string& NewName);
  int FindThumbnail(const std::string& FileName) const;
  void ClearThumbnails();
  void UpdateLayout();
  void DetectFolders();
  void UpdateFolderButtons(bool All);
  bool InSelectionsFolder() const;
  bool InMasksFolder() const;
  bool InPatternsFolder() const;
  bool InTexturesFolder() const;
  void LoadSettings();
  void SaveSettings();

  // Commands.
  std::string SelectedFileName() const;
  bool CheckNotOpen();
  void UseAsPattern(bool Ask);
  std::string PropertiesText() const;
  void ShowProperties();
  void SetFilter(bool Ask);
  void ShowMenuAtButton();
  int DropTargetAt(QPoint Global);
  void DropThumbnail(int Target);
  void PopLstPopup();
  void MenuActionClick();
  void ChooseFolder(QAction* Item);
  void OpenChosen();  // double click and Enter

  TExplorModel* Model() const { return model_; }
  TExploreScan& Scan() const { return *scan_; }
  TExplorList* ListView() const { return list_; }
  QMenu* PopLst() const { return popLst_; }
  QAction* Item(const char* Name) const;
  QToolButton* Button(const char* Name) const;
  int AvailableFolders() const { return folders_; }
  int DragState() const { return dragState_; }
  // How many thumbnails a scan adds at most, less one (the scan stops after
  // the one past it).
  int Maximum = 1000;
  // Modifiers a folder command sees (tests set them; else the keyboard's).
  std::function<Qt::KeyboardModifiers()> Modifiers;

 protected:
  void showEvent(QShowEvent* Event) override;
  void hideEvent(QHideEvent* Event) override;

 private:
  void BuildPopup();
  void BuildButtons();
  bool AskFolder(const std::string& Initial);
  bool AddThumbnail(TThumbnailResult& Result);
  void FlushThumbnails();
  void EndScan();
  bool InFolder(int Bit, const std::string& Folder) const;
  std::string FolderOf(int Bit) const;
  void FileCommand(QAction* Item, int Action);
  void RunFirstAction(bool Drop);
  void ListPress(QMouseEvent* Event);
  void ListMove(QMouseEvent* Event);
  bool ListRelease(QMouseEvent* Event);
  void CancelDrag();

  TMainForm& main_;
  TExplorModel* model_ = nullptr;
  TExplorList* list_ = nullptr;
  TExplorDelegate* delegate_ = nullptr;
  QWidget* pnlBtn_ = nullptr;
  QFrame* bevel_ = nullptr;
  QMenu* popLst_ = nullptr;
  std::unique_ptr<TExploreScan> scan_;
  std::vector<TImageData> pending_;  // added, not yet in the list
  std::string folder_;
  std::string masks_;
  int folders_ = efOpen;
  bool explored_ = false;
  bool scanning_ = false;
  int dragState_ = 0;
  QPoint pressPoint_;
  TExploreActions actions_;
  std::atomic<QRgb> listColour_{0xffffffff};  // read by the decoding workers
};
