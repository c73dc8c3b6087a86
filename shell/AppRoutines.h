// Plain routines the main window, the dialogs, the tools and the image
// browser share: caption and hint texts, channel spreading for colour
// adjustments, small control helpers, the neighbour file in a folder, the
// file actions on an image file and the image-properties text. They keep no
// state. The refusal checks and the layer undo helpers, which need the
// active document, are members of TMainForm (MainForm.h).
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>
#include "controls/FoncUtils.h"

#include "pixel/PixelFilters.h"
#include "controls/FontCombo.h"

class QComboBox;
class QWidget;
class TLayeredDocument;

// ---- Texts -----------------------------------------------------------------

// FormatCaptionText: controls/FoncUtils.h (the dialogs use it too).
// "image" for a count of 1 or less, "images" above; "pixel" / "pixels".
std::string ImageWord(int64_t Count);
std::string PixelWord(int64_t Count);
// A plug-in title "Caption|Short name": with a "|" after the first
// character the parts before and after it, else the text without its first
// "|" for both; each cut to 32 characters, the caption made plain.
void SplitPipeTitle(const std::string& Text, std::string& Caption, std::string& ShortName);
// Width x Height x 3 bytes (64-bit) as FormatByteSize writes it.
std::string FormatImageMemory(int Width, int Height);

// ---- Colour adjustments ----------------------------------------------------
// SplitChannelValue and SplitChannelFactor live with the pixel filters
// (pixel/PixelFilters.h), so that the dialogs reach them too.

// ---- Controls --------------------------------------------------------------

// The height of a one-line edit box in the font of Reference (the
// application font without one).
int EditBoxHeight(const QWidget* Reference = nullptr);
// FillFontCombo and EnsureFontSelected: controls/FontCombo.h.

// ---- Resolution ------------------------------------------------------------

// Where a resolution divides: none (0 or less, or not a number) counts as
// the program's default of 72 dots per inch.
double UsableResolution(double Dpi);

// ---- Files -----------------------------------------------------------------

// The name by which two paths are compared (the recent list, the "already
// open" checks): the canonical absolute path when the file exists, else the
// absolute, normalised path. Compared exactly: "A.jpg" and "a.jpg" are two
// files.
std::string ComparableFileName(const std::string& FileName);
bool SameFileName(const std::string& A, const std::string& B);

// The files of Folder (not its sub-folders) whose extension is one the
// registered image formats read, sorted (without regard to case, then
// exactly). Unreadable folders give an empty list.
std::vector<std::string> ListImageFiles(const std::filesystem::path& Folder);
// The neighbour of FileName in Files (sorted, as ListImageFiles gives):
// Direction 0 the first, 1 the previous, 2 the next, 3 the last. Empty with
// fewer than two files, at the ends (the first asked from the first, the
// last from the last) and when FileName is not listed.
std::string NeighbourInList(const std::vector<std::string>& Files, const std::string& FileName,
                            int Direction);

// A name typed for a rename: not empty, no "/" nor NUL, not "." nor "..".
bool IsValidNewFileName(const std::string& Name);
// Copies Source to Target; fails when Target exists (also a dangling
// link). Never replaces anything.
bool CopyImageFile(const std::string& Source, const std::string& Target);
// Moves or renames Source to Target; fails when Target exists, instead of
// replacing it as POSIX rename would. Across file systems the file is
// copied, the copy checked byte for byte, and only then the source
// removed; a failed copy is removed and the source stays.
bool MoveImageFile(const std::string& Source, const std::string& Target);

// What the file actions ask of the program around them: the boxes, the
// desktop, and the windows that show a file. The main window implements it
// over its UI services; tests fake it.
class TFileActionHost {
 public:
  virtual ~TFileActionHost() = default;
  // The program's message box (type, button bits): the modal result.
  virtual int MessageBox(const std::string& Msg, int DlgType, unsigned Buttons) = 0;
  // The copy-to-folder dialog: a chosen folder, or false.
  virtual bool ChooseFolder(const std::string& Title, const std::string& Message, std::string& Folder) = 0;
  // The input box preset with Value: true with the typed text on OK.
  virtual bool InputQuery(const std::string& Heading, const std::string& Prompt, std::string& Value) = 0;
  // Opens a regular file with its associated program (a file URL, never a
  // command line); false when no program took it.
  virtual bool OpenWithAssociatedProgram(const std::string& CanonicalFile) = 0;
  // Moves the file into the user's trash; false when it could not.
  virtual bool MoveToTrash(const std::string& FileName) = 0;
  // The image browser is scanning a folder.
  virtual bool BrowserScanning() { return false; }
  // After a move or rename: the document window that shows the file, its
  // recent entry and the browser's thumbnail follow.
  virtual void FileRenamed(const std::string& /*OldName*/, const std::string& /*NewName*/) {}
  // After recycling: the window that showed the file shows Next instead
  // (empty: it closes without a save question and the name leaves the
  // recent list); the browser drops the thumbnail.
  virtual void FileRecycled(const std::string& /*FileName*/, const std::string& /*Next*/) {}
};

// The neighbour of FileName among the image files of its folder (Direction
// as NeighbourInList); refused with a message while the browser scans.
std::string NeighbourImageFile(TFileActionHost& Host, const std::string& FileName, int Direction);

// Action on FileName: 0 open with the associated program, 1 copy to a
// folder, 2 move to a folder, 3 rename, 4 send to the trash. Each asks its
// question first and goes on only on Yes. Answers the resulting file name
// (the target of a copy, move or rename; FileName for 0 and 4), empty when
// nothing was done.
std::string FileAction(TFileActionHost& Host, const std::string& Caption, const std::string& FileName,
                       int Action);

// ---- Image properties ------------------------------------------------------

struct TImagePropertiesFacts {
  std::string FileName;     // the document's name (untitled name without a file)
  bool HasFile = false;     // saved in a file of its own
  int64_t HistoryBytes = 0;  // the undo list's memory
  int PrintUnit = 0;        // 0 centimetres, 1 inches
  std::time_t Now = 0;      // the date shown for a document without a file
};
// The text of the image-properties box (lines separated by "\r"). Flattens
// the document into its picture to count the colours.
std::string ImagePropertiesText(TLayeredDocument& Document, const TImagePropertiesFacts& Facts);
