// The image-properties dialog: the information text of a document or of a
// file on disk, the EXIF tags and IPTC records of its file (each page only
// when the file has them) and its comment, which can be edited and written
// back into the active document. Everything shown can be exported to a
// text file.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "controls/DlgMain.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;
struct TTagEntry;

// ---- Texts without widgets ----------------------------------------------------

// An EXIF tag as a grid row: the name spaced at its capitals, the value
// ("FileSource" 3 "Digital Still Camera", "SceneType" 1 "Directly
// Photographed", else the value text unquoted, cleaned and trimmed;
// "Unknown" when nothing is left).
void ExifRowTexts(const TTagEntry& Tag, std::string& Name, std::string& Value);
// Control characters made blanks, then trimmed.
std::string CleanPropertyText(const std::string& Text);
// Each line of Text cleaned (a comment as the memo shows it).
std::string CleanCommentLines(const std::string& Text);

// What the export writes, gathered from the visible pages.
struct TPropertiesExport {
  std::string Caption;   // the dialog's caption, first line
  std::string InfoText;  // as ShowFileInfo received it (lines split at "\r")
  bool Exif = false;
  std::vector<std::pair<std::string, std::string>> ExifRows;
  std::string UserComment;
  bool Iptc = false;
  std::vector<std::pair<std::string, std::string>> IptcRows;
  bool Comment = false;
  std::string CommentCaption, CommentText;
};
// The export's lines: the information lines without their last block
// (memory, or the browser's image count) and without the empty line
// between the first two blocks, then the EXIF, IPTC and comment blocks.
std::vector<std::string> PropertiesExportLines(const TPropertiesExport& Export);

class TPropForm : public TMainDialogForm {
  Q_OBJECT
 public:
  explicit TPropForm(QWidget* Owner = nullptr);

  // Fills the dialog; the caller shows it. Editable: the active document,
  // whose comment (DocumentComment) can be changed.
  void ShowFileInfo(const std::string& InfoText, const std::string& FileName, bool Editable, bool ReadComment,
                    bool ReadMetadata, const std::string& DocumentComment = std::string());
  void SetCommentText(const std::string& Text);
  void FillExifGrid(class TImageInfo& Info);
  void SetExifRow(int Row, const TTagEntry& Tag);
  void FillIptcGrid(class TimgData& Data);

  // "Valider": hands the comment to the document shown; false when that
  // document is gone (the button then stays disabled).
  std::function<bool(const std::string& Comment)> OnSaveComment;
  // The export's file (default: the program's save dialog in SaveFolder).
  std::function<void(const std::string& Proposed, std::string& FileName)> OnAskExportFile;
  // Where a failed export is told (default: the program's message box).
  std::function<void(const std::string& Text)> OnMessage;
  std::string SaveFolder;

  void BSaveClick();
  void BExportClick();
  void MemCommentChange();
  void IptcGridSelectCell(int Row);
  // The export text of what is shown now.
  TPropertiesExport ExportContents() const;
  // The information text as received (not escaped for display).
  const std::string& InfoText() const { return infoText_; }
  const std::string& ShownFileName() const { return fileName_; }

  QTabWidget* PgControl = nullptr;
  QWidget* TshInfos = nullptr;
  QWidget* TshExif = nullptr;
  QWidget* TshIPTC = nullptr;
  QWidget* TshComment = nullptr;
  QLabel* ResIcon = nullptr;
  QLabel* LblImage = nullptr;
  QTableWidget* ExifGrid = nullptr;
  QLabel* LblUserComment = nullptr;
  QPlainTextEdit* MemoExif = nullptr;
  QTableWidget* IptcGrid = nullptr;
  QLineEdit* EdtName = nullptr;
  QPlainTextEdit* MemData = nullptr;
  QPlainTextEdit* MemComment = nullptr;
  QPushButton* BOk = nullptr;
  QPushButton* BExport = nullptr;
  QPushButton* BSave = nullptr;

  bool PageVisible(QWidget* Page) const;

 private:
  void SetPageVisible(QWidget* Page, bool Visible);
  void FormHide();
  std::string fileName_;
  std::string infoText_;
  std::vector<std::pair<std::string, std::string>> iptcRows_;
};
