// The open and save dispatcher: every road that reads or writes a picture
// file goes through here. It asks for a name when none is given, picks the
// reader or writer by the file's extension, runs it in a guard that turns
// every exception into -1, calls the file hook around each step, and reports
// failures in one message box. Results: 1 done, 0 nothing done (no name, or
// the hook vetoed), -1 error.
//
// Formats plug in from their own source files: a static TReaderRegistration
// or TWriterRegistration fills the format's place in the fixed order of
// readers and writers. A place nobody filled answers -1.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "formats/registry.h"

class TBitmap;
class TStream;

// ---------------------------------------------------------------- options

// A fact about the last open or save, or a flag for the next call, kept
// for each thread: a preview decoded on a worker never overwrites what an
// open on the interface thread reports, nor takes its flag. Assigning a
// whole options record puts back Default.
template <class T, int Slot, T Default = T{}>
class TPerThreadResult {
 public:
  TPerThreadResult() = default;
  TPerThreadResult(const TPerThreadResult&) = delete;
  TPerThreadResult& operator=(const TPerThreadResult&) {
    Value() = Default;
    return *this;
  }
  TPerThreadResult& operator=(T V) {
    Value() = V;
    return *this;
  }
  operator T() const { return Value(); }

 private:
  static T& Value() {
    thread_local T value{Default};
    return value;
  }
};

// A setting the interface thread writes (the options applied) while
// previews on workers read it: one value for the whole program, read and
// written whole.
template <class T>
class TSharedSetting {
 public:
  TSharedSetting(T V = T{}) : value_(V) {}
  TSharedSetting(const TSharedSetting& Other) : value_(T(Other)) {}
  TSharedSetting& operator=(const TSharedSetting& Other) { return *this = T(Other); }
  TSharedSetting& operator=(T V) {
    value_.store(V, std::memory_order_relaxed);
    return *this;
  }
  operator T() const { return value_.load(std::memory_order_relaxed); }

 private:
  std::atomic<T> value_;
};

// The options of the next open or save, and facts about the last one.
struct TOptionsOE {
  std::string OpenTitle;   // caption of the picture open dialogs ('' = the dialog's own)
  std::string SaveTitle;   // caption of the save dialog
  TPerThreadResult<bool, 0> Silent;  // no error message for the next call; cleared by every call with a name
  bool ShowPreview = true; // the open dialogs' preview check box
  bool NewDialogs = true;  // resizable dialogs with the extra preview lines
  TPerThreadResult<int, 1> LoadedWidth;   // size of the image the last open read (the file's own size)
  TPerThreadResult<int, 2> LoadedHeight;
  double Dpi = 0;          // resolution written by the next save; 0 = none
  bool KeepExif = false;   // carry EXIF/IPTC into a saved JPEG
  bool NewExif = false;    // a new minimal EXIF block for a JPEG from a non-JPEG source
  std::string SourceFile;  // metadata source and the date to keep
  std::string Comment;     // written by the next save (JPEG, PNG, GIF)
  bool GifPalette = true;  // optimise the GIF colour map
  bool GifInterlace = false;
  TPerThreadResult<bool, 3> MultiFrame;  // the last GIF opened had several images with pixels
  bool TargaRle = true;
  bool KeepDate = false;   // the saved file gets the date of SourceFile
  // A .zri read as a flat picture takes its first layer; false: header only.
  // Per thread: the interface thread turns it off around an open while
  // previews decode on workers.
  TPerThreadResult<bool, 4, true> ReadLayer;
  TSharedSetting<bool> ExifRotation = true;  // opening and the previews turn a picture by its EXIF orientation
};
extern TOptionsOE OptionsOE;

// A reader that kept what it could decode of a cut or damaged file says so;
// every open starts without it. LoadWarning is then the texts table's one
// message for an incomplete file, else empty. Per thread: the open dialog's
// preview decodes on its own.
void ReportIncompleteFile();
const std::string& LoadWarning();

// Stages of the file hook.
constexpr int fhBeforeRead = 0, fhAfterRead = 1, fhBeforeWrite = 2, fhAfterWrite = 3, fhError = 4;

// Graphic: the format object (null at stage 4, and at stage 0 of the road
// through the registry). Allow starts true; false at stages 0, 1 and 2 stops
// the operation with 0. Install around one operation, then reset.
using TFileHookEvent =
    std::function<void(TPersistent* Graphic, const std::string& FileName, int Stage, bool& Allow)>;
extern TFileHookEvent FileHook;

// True only while OpenImagePreview runs on this thread: a preview decoded
// on a worker never turns an open on another thread into a reduced read,
// nor silences its messages and file hook.
extern thread_local bool PreviewMode;
// True while a read on this thread must show nothing: previews and
// ReadImageFileQuietly, which run off the interface thread. A reader with a
// message box of its own (the selection file's) keeps it shut.
extern thread_local bool QuietReading;
// The DOS date-time of SourceFile taken by the last save with KeepDate, else -1.
extern int32_t SourceFileAge;

// Start values of every option and global above (tests).
void ResetOptionsOE();

// ---------------------------------------------------------------- entry points

int OpenImageFile(std::string& FileName, TBitmap& Bitmap, const std::string& InitialDir);
// No dialog, no message, no hook; formats that can decode a reduced image do.
int OpenImagePreview(std::string& FileName, TBitmap& Bitmap);
// The whole picture of FileName through the readers, for work off the
// interface thread: no dialog, no message, and no option of OptionsOE set
// or cleared (the readers note the file's own size and MultiFrame for the
// calling thread only). The file hook is called as by OpenImageFile, except
// at the error stage.
int ReadImageFileQuietly(const std::string& FileName, TBitmap& Bitmap);
// The chosen names; empty when cancelled.
std::vector<std::string> AskOpenImageFiles(const std::string& InitialDir);
int SaveImageFile(std::string& FileName, TBitmap& Graphic, const std::string& ProposedPath);
// The failed-save message: the sentence with the name, then Reason (why,
// in the program's language) on a second line when it is not empty.
std::string SaveErrorMessage(const std::string& FileName, const std::string& Reason);
// .zri names go to the layered writer with Document; others to SaveImageFile
// with Bitmap (the flattened image).
int SaveDocumentFile(std::string& FileName, TBitmap& Bitmap, TPersistent& Document,
                     const std::string& ProposedPath);
void AskSaveImageFile(const std::string& ProposedPath, std::string& FileName);
void AskOpenSingleFormatFile(const std::string& Sample, const std::string& Description,
                             const std::string& InitialDir, const std::string& Title,
                             std::string& FileName);
void AskSaveSingleFormatFile(const std::string& Sample, const std::string& Description,
                             const std::string& InitialDir, const std::string& Title,
                             std::string& FileName);

// ---------------------------------------------------------------- the dialogs

// Dialog option bits (the dialogs honour what they can).
constexpr unsigned ofHideReadOnly = 1, ofFileMustExist = 2, ofAllowMultiSelect = 4,
                   ofOverwritePrompt = 8, ofPathMustExist = 16, ofEnableSizing = 32,
                   ofExNoPlacesBar = 64;

struct TFileDialogRequest {
  std::string Title;       // '' = the dialog's own caption
  unsigned Options = 0;
  std::string Filter;      // "description|mask|description|mask..."
  int FilterIndex = 1;     // from 1
  std::string DefaultExt;  // without dot
  std::string InitialDir;
  std::string FileName;    // proposed name
  bool ShowPreview = true; // the picture dialogs' preview check box, read back
};

// What shows the file dialogs and the error box. The program installs its
// own (the Qt dialogs); tests install a fake.
class TImageFileUi {
 public:
  virtual ~TImageFileUi() = default;
  // The picture open dialog (with preview); true with Files chosen.
  virtual bool OpenPictureDialog(TFileDialogRequest& Request, std::vector<std::string>& Files) = 0;
  // The save dialog whose typed name follows the chosen type.
  virtual bool SaveImageDialog(TFileDialogRequest& Request, std::string& FileName) = 0;
  // The plain save dialog of one file type.
  virtual bool SaveFileDialog(TFileDialogRequest& Request, std::string& FileName) = 0;
  // An error message box with an OK button.
  virtual void ShowError(const std::string& Message) = 0;
  // Lets the event queue run once after a dialog closed.
  virtual void ProcessMessages() {}
};
// Installs Ui (not owned; null: no dialogs and no messages); answers the
// previous one.
TImageFileUi* SetImageFileUi(TImageFileUi* Ui);

// ---------------------------------------------------------------- readers and writers

// The readers in the order the dispatcher tries them. A file whose first
// bytes a reader (or a registry class) recognises goes to it; otherwise the
// extension decides: the readers' tests in this order, then the registry's
// classes (TFileFormatList) for any extension they know, and a name
// nothing accepts is tried as camera RAW.
enum class TReaderSlot { Png, Gif, Jpeg, Zri, Zrs, Zrv, Raw, Tiff, Count };
// The writers in their order; any other extension has no writer.
enum class TWriterSlot { Bmp, Rle, Jpeg, Gif, Targa, Png, Tiff, Count };

// A reader: the dispatcher creates the object, calls the hook (stage 0),
// Load, the hook (stage 1), then ToBitmap.
struct TImageReader {
  // The extension test that picks this reader (IsPngFileName, ...).
  bool (*Accepts)(const std::string& FileName) = nullptr;
  std::unique_ptr<TGraphic> (*Create)() = nullptr;
  // Sets the object's options for this road (PreviewMode, OptionsOE), loads
  // the file and records what the road reports (OptionsOE.LoadedWidth and
  // LoadedHeight when the format knows the file's true size, MultiFrame).
  // Null: Graphic.LoadFromFile(FileName).
  void (*Load)(TGraphic& Graphic, const std::filesystem::path& FileName) = nullptr;
  // The picture into the document's bitmap. Null: Graphic.AssignToBitmap.
  void (*ToBitmap)(TGraphic& Graphic, TBitmap& Bitmap) = nullptr;
  // Optional: true when the first bytes of a file (Size of them, at most
  // 64) are the format's signature. A file is given to the reader that
  // recognises its content before the extension tests are asked.
  bool (*Recognizes)(const uint8_t* Head, size_t Size) = nullptr;
};

// Where a writer writes: a temporary file beside the target, renamed over
// it only when everything succeeded.
struct TSaveTarget {
  TStream& Stream;                      // the temporary file, open at 0
  std::filesystem::path TempFileName;   // its name, for libraries that write by name
  std::filesystem::path FileName;       // the name the file will have
};

// A writer: the dispatcher creates the object (the hook sees it at stage 2
// and may set its options), then Write, then the hook (stage 3).
struct TImageWriter {
  bool (*Accepts)(const std::string& FileName) = nullptr;
  // The format object for this save; Image is the picture being saved.
  std::unique_ptr<TPersistent> (*Create)(TBitmap& Image) = nullptr;
  // Copies Image into Graphic, applies OptionsOE and writes to Target.
  void (*Write)(TPersistent& Graphic, TBitmap& Image, TSaveTarget& Target) = nullptr;
};

// The layered document's own writer (.zri).
using TDocumentWriter = void (*)(TPersistent& Document, TSaveTarget& Target);

// Fill a place; each answers what the place held before (tests put it back).
TImageReader SetImageReader(TReaderSlot Slot, const TImageReader& Reader);
TImageWriter SetImageWriter(TWriterSlot Slot, const TImageWriter& Writer);
TDocumentWriter SetDocumentWriter(TDocumentWriter Writer);
const TImageReader& ImageReader(TReaderSlot Slot);
const TImageWriter& ImageWriter(TWriterSlot Slot);

// Static registrations, one in each format's own source file:
//
//   static const TReaderRegistration PngReader(TReaderSlot::Png, {IsPngFileName, CreatePng});
struct TReaderRegistration {
  TReaderRegistration(TReaderSlot Slot, const TImageReader& Reader) { SetImageReader(Slot, Reader); }
};
struct TWriterRegistration {
  TWriterRegistration(TWriterSlot Slot, const TImageWriter& Writer) { SetImageWriter(Slot, Writer); }
};
struct TDocumentWriterRegistration {
  explicit TDocumentWriterRegistration(TDocumentWriter Writer) { SetDocumentWriter(Writer); }
};
