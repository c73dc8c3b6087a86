/*
 * Opens and saves picture files, with dialogs, a hook around each step and error messages. Opening
 * picks a reader by the file's content, then by its name; saving picks the first writer that
 * accepts the name and writes to a temporary file that replaces the target only when complete. The
 * formats put their readers and writers into slot tables, which the searches walk in a fixed
 * order. The open and save calls answer 1 for done, 0 for cancelled or refused by the hook, and -1
 * for failed. Options are shared by the whole program, while the preview, quiet and
 * incomplete-file flags belong to each thread.
 */
#include "formats/BmpOE2.h"

#include <array>
#include <cctype>
#include <system_error>

#include "formats/FileRoutines.h"
#include "platform/core/FailureText.h"
#include "platform/core/FileDates.h"
#include "platform/core/Stream.h"
#include "platform/core/Texts.h"
#include "platform/graphics/Bitmap.h"

// Besides settings it carries results back, such as the loaded size and the dialog's preview
// choice. Silent lasts for one attempt: the open and save functions clear it once they have tried
// a file.
TOptionsOE OptionsOE;

namespace {
// Raised by a reader during a load and cleared before the next one, so LoadWarning speaks of the
// latest read on the calling thread.
thread_local bool incompleteFile = false;
}  // namespace

void ReportIncompleteFile() { incompleteFile = true; }
const std::string& LoadWarning() {
  // Static because a reference to it is returned.
  static const std::string none;
  return incompleteFile ? GetMsgIncompleteFile : none;
}
TFileHookEvent FileHook;
// Per thread, so a preview on a worker does not switch off dialogs and hooks for the interface
// thread.
thread_local bool PreviewMode = false;
thread_local bool QuietReading = false;
// The date to give a saved file; -1 means that none is kept.
int32_t SourceFileAge = -1;

// Clears PreviewMode for the calling thread only. The registered readers and writers and the user
// interface stay in place.
void ResetOptionsOE() {
  OptionsOE = TOptionsOE();
  FileHook = nullptr;
  PreviewMode = false;
  SourceFileAge = -1;
}

namespace {

// Not owned. While it is null, dialogs count as cancelled and messages are dropped.
TImageFileUi* g_ui = nullptr;

// Zero-initialised before any registration runs, so the static
// registrations of the formats may fill them in any order.
std::array<TImageReader, static_cast<size_t>(TReaderSlot::Count)>& Readers() {
  static std::array<TImageReader, static_cast<size_t>(TReaderSlot::Count)> readers{};
  return readers;
}

// A function-local static is built on first use, so a registration in another file can run before
// this file's own globals are set up.
std::array<TImageWriter, static_cast<size_t>(TWriterSlot::Count)>& Writers() {
  static std::array<TImageWriter, static_cast<size_t>(TWriterSlot::Count)> writers{};
  return writers;
}

TDocumentWriter& DocumentWriter() {
  static TDocumentWriter writer = nullptr;
  return writer;
}

// The first match wins, both by content and by name. Raw stands before Tiff because many camera
// RAW formats are built on the TIFF structure, and Tiff could claim them.
constexpr TReaderSlot kReaderOrder[] = {TReaderSlot::Png, TReaderSlot::Gif,  TReaderSlot::Jpeg,
                                        TReaderSlot::Zri, TReaderSlot::Zrs,  TReaderSlot::Zrv,
                                        TReaderSlot::Raw, TReaderSlot::Tiff};
constexpr TWriterSlot kWriterOrder[] = {TWriterSlot::Bmp,   TWriterSlot::Rle, TWriterSlot::Jpeg,
                                        TWriterSlot::Gif,   TWriterSlot::Targa, TWriterSlot::Png,
                                        TWriterSlot::Tiff};

// The hook of one step; none in preview mode. The hook belongs to the
// interface thread, which installs and removes it around an open: a
// preview on a worker never reads it.
bool CallHook(TPersistent* graphic, const std::string& fileName, int stage) {
  // Starts as true, so a hook that leaves it alone lets the step go on, as does having no hook.
  bool allow = true;
  if (!PreviewMode && FileHook) FileHook(graphic, fileName, stage, allow);
  return allow;
}

std::string FormatMessage(const std::string& pattern, const std::string& fileName) {
  std::string text = pattern;
  // Only the first %s is replaced, and the result is not scanned again, so a percent sign in the
  // file name stays as it is.
  const size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, fileName);
  return text;
}

void ShowError(const std::string& message) {
  if (g_ui) g_ui->ShowError(message);
}

void ProcessMessages() {
  if (g_ui) g_ui->ProcessMessages();
}

unsigned DialogSizing() { return OptionsOE.NewDialogs ? ofEnableSizing : ofExNoPlacesBar; }

// The picture open dialog of OpenImageFile and AskOpenImageFiles.
bool RunOpenDialog(const std::string& initialDir, bool multi, std::vector<std::string>& files) {
  TFileDialogRequest request;
  request.Title = OptionsOE.OpenTitle;
  request.Options = ofHideReadOnly | ofFileMustExist | (multi ? ofAllowMultiSelect : 0) | DialogSizing();
  BuildOpenFilterString(true, false, true, false, request.Filter);
  request.InitialDir = initialDir;
  request.ShowPreview = OptionsOE.ShowPreview;
  files.clear();
  const bool accepted = g_ui && g_ui->OpenPictureDialog(request, files);
  // The preview choice is kept even when the user cancels the dialog.
  OptionsOE.ShowPreview = request.ShowPreview;
  ProcessMessages();
  // A cancelled dialog may have filled the list; callers can then rely on an empty list alone.
  if (!accepted) files.clear();
  return accepted && !files.empty();
}

// One reader's pattern: object, stage 0, load, stage 1, into the bitmap.
int RunReader(const TImageReader& reader, const std::string& fileName, TBitmap& bitmap) {
  if (!reader.Create) return -1;  // the format is not built into this program
  std::unique_ptr<TGraphic> graphic = reader.Create();
  // 0 rather than -1: a refusal by the hook counts as a cancel and brings no error message.
  if (!CallHook(graphic.get(), fileName, fhBeforeRead)) return 0;
  // Load and ToBitmap are optional; without them the graphic's own methods do the work.
  if (reader.Load)
    reader.Load(*graphic, fileName);
  else
    graphic->LoadFromFile(fileName);
  // A refusal here comes before the conversion, so the caller's bitmap is still unchanged.
  if (!CallHook(graphic.get(), fileName, fhAfterRead)) return 0;
  if (reader.ToBitmap)
    reader.ToBitmap(*graphic, bitmap);
  else
    graphic->AssignToBitmap(bitmap);
  return 1;
}

// The road through the registry: the class registered for the extension.
int RunRegisteredReader(TGraphicClass cls, const std::string& fileName, TBitmap& bitmap) {
  // Unlike RunReader, this asks before the object exists, so a hook must cope with a null graphic
  // at this stage.
  if (!CallHook(nullptr, fileName, fhBeforeRead)) return 0;
  if (!cls->Create) return -1;
  std::unique_ptr<TGraphic> graphic = cls->Create();
  graphic->LoadFromFile(fileName);
  if (!CallHook(graphic.get(), fileName, fhAfterRead)) return 0;
  graphic->AssignToBitmap(bitmap);
  return 1;
}

// The first bytes of the file; empty when it cannot be read.
std::vector<uint8_t> FileHead(const std::string& fileName) {
  // 64 bytes is the most that is read. A shorter file shrinks the vector to what was read, so the
  // recognisers can trust the size they are given. The stream closes before a reader opens the
  // file.
  std::vector<uint8_t> head(64);
  try {
    TFileStream stream(fileName, fmOpenRead);
    head.resize(static_cast<size_t>(stream.Read(head.data(), int64_t(head.size()))));
  } catch (const std::exception&) {
    head.clear();
  }
  return head;
}

int ReadImage(const std::string& fileName, TBitmap& bitmap) {
  try {
    // Content first: a misnamed file still reaches the reader of its format.
    const std::vector<uint8_t> head = FileHead(fileName);
    // An unreadable file gives an empty head and goes on to the search by name, where the reader's
    // own load then fails.
    if (!head.empty()) {
      for (TReaderSlot slot : kReaderOrder) {
        // A slot that no format filled has null functions and is passed over. Once a reader
        // recognises the content its answer is final: a failed load is not tried again with
        // another reader.
        const TImageReader& reader = ImageReader(slot);
        if (reader.Recognizes && reader.Recognizes(head.data(), head.size()))
          return RunReader(reader, fileName, bitmap);
      }
      const TFileFormatList& list = FileFormatList();
      for (int i = 0; i < list.ClassCount(); ++i) {
        const TGraphicClass cls = list.ClassAt(i).GraphicClass;
        if (cls->Recognizes && cls->Recognizes(head.data(), head.size()))
          return RunRegisteredReader(cls, fileName, bitmap);
      }
    }
    // Reached only when no reader knew the content, so here the name decides.
    for (TReaderSlot slot : kReaderOrder) {
      const TImageReader& reader = ImageReader(slot);
      if (reader.Accepts && reader.Accepts(fileName)) return RunReader(reader, fileName, bitmap);
    }
    const std::string ext = LowerFileExt(fileName);
    // The extension includes its dot, so a length of 1 means a name that ends in a dot and has no
    // format.
    if (TGraphicClass cls = ext.size() > 1 ? FileFormatList().GraphicClassOf(ext) : nullptr)
      return RunRegisteredReader(cls, fileName, bitmap);
    // Anything else may be a camera RAW file.
    return RunReader(ImageReader(TReaderSlot::Raw), fileName, bitmap);
  } catch (...) {
    // Every exception ends here as -1, so the callers need no handler of their own.
    return -1;
  }
}

// Gives the temporary file the kept date before it replaces the target, so
// the rename publishes a finished file.
void ApplyKeptDate(const std::filesystem::path& tempFile) {
  if (OptionsOE.KeepDate && SourceFileAge > 0) SetFileAge(tempFile.string(), SourceFileAge);
}

// Writes through the safe save: Write fills the temporary file, then the
// date, then the rename. Any exception leaves the old file as it was and
// removes the temporary file.
template <class WriteFn>
void WriteSafely(const std::string& fileName, WriteFn&& write) {
  TSafeSaveStream stream(fileName);
  // The writer gets the open stream, the temporary file's name and the final name, in that order.
  TSaveTarget target{stream, stream.FileName(), fileName};
  try {
    write(target);
  } catch (...) {
    // A writer whose library reports a failed write its own way still
    // failed for the reason the file's stream met.
    if (stream.LastSystemError() && !FailureSystemError(std::current_exception()))
      throw EWriteError("Stream write error", stream.LastSystemError());
    // Either the exception already carries a system error or the stream met none, so it goes on
    // unchanged.
    throw;
  }
  ApplyKeptDate(stream.FileName());
  stream.Commit();
}

// Reason: why the save failed, for its message (empty when the failure
// gives none).
int RunWriter(const TImageWriter& writer, const std::string& fileName, TBitmap& image, std::string& reason) {
  try {
    // A writer without its functions fails with an empty reason, so the message has only its first
    // line.
    if (!writer.Create || !writer.Write) return -1;
    std::unique_ptr<TPersistent> graphic = writer.Create(image);
    // Asked before the temporary file is created, so a refusal leaves the disk untouched.
    if (!CallHook(graphic.get(), fileName, fhBeforeWrite)) return 0;
    WriteSafely(fileName, [&](TSaveTarget& target) { writer.Write(*graphic, image, target); });
    // The target has been replaced by now, so the hook sees the finished file and its answer no
    // longer matters.
    CallHook(graphic.get(), fileName, fhAfterWrite);
    return 1;
  } catch (...) {
    reason = FailureReason(std::current_exception());
    return -1;
  }
}

// The sentence, and the reason on a second line when there is one.
void ReportSaveError(const std::string& fileName, const std::string& reason) {
  // The hook hears of the failure even when Silent holds back the message.
  CallHook(nullptr, fileName, fhError);
  if (!OptionsOE.Silent) ShowError(SaveErrorMessage(fileName, reason));
}

void TakeSourceAge() {
  // Taken before anything is written: when source and target are the same file, the save would
  // replace the date that is wanted.
  SourceFileAge = OptionsOE.KeepDate ? FileAge(OptionsOE.SourceFile) : -1;
}

// The single-format dialogs' request: the sample's extension cut to three
// characters, its description, and the sample's name when it has one.
TFileDialogRequest SingleFormatRequest(const std::string& sample, const std::string& description,
                                       const std::string& initialDir, const std::string& title,
                                       unsigned options) {
  // For "photo.jpeg" the extension goes from ".jpeg" to "jpeg" to "jpe"; without a description the
  // filter becomes "JPE|*.jpe".
  std::string ext = LowerFileExt(sample);
  if (!ext.empty()) ext.erase(0, 1);
  ext = ext.substr(0, 3);
  std::string desc = description;
  if (desc.empty())
    for (char c : ext) desc += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  TFileDialogRequest request;
  request.Title = title;
  request.Options = options | DialogSizing();
  request.Filter = desc + "|*." + ext;
  request.FilterIndex = 1;
  request.DefaultExt = ext;
  request.InitialDir = initialDir;
  // A sample such as ".png" is an extension alone and proposes no file name.
  if (!sample.starts_with('.')) request.FileName = std::filesystem::path(sample).filename().string();
  return request;
}

}  // namespace

// The previous interface is handed back so that the caller can restore it. The pointer is only
// stored, so the object must outlive its use here.
TImageFileUi* SetImageFileUi(TImageFileUi* Ui) {
  TImageFileUi* previous = g_ui;
  g_ui = Ui;
  return previous;
}

TImageReader SetImageReader(TReaderSlot Slot, const TImageReader& Reader) {
  TImageReader& place = Readers()[static_cast<size_t>(Slot)];
  // Copied before the assignment, because place refers to the table entry itself. Storing an empty
  // reader switches the format off.
  const TImageReader previous = place;
  place = Reader;
  return previous;
}

TImageWriter SetImageWriter(TWriterSlot Slot, const TImageWriter& Writer) {
  TImageWriter& place = Writers()[static_cast<size_t>(Slot)];
  const TImageWriter previous = place;
  place = Writer;
  return previous;
}

TDocumentWriter SetDocumentWriter(TDocumentWriter Writer) {
  const TDocumentWriter previous = DocumentWriter();
  DocumentWriter() = Writer;
  return previous;
}

const TImageReader& ImageReader(TReaderSlot Slot) { return Readers()[static_cast<size_t>(Slot)]; }
const TImageWriter& ImageWriter(TWriterSlot Slot) { return Writers()[static_cast<size_t>(Slot)]; }

// ---------------------------------------------------------------- opening

int OpenImageFile(std::string& FileName, TBitmap& Bitmap, const std::string& InitialDir) {
  // Cleared so that a size found after the read can only come from this read's reader.
  OptionsOE.LoadedWidth = OptionsOE.LoadedHeight = 0;
  OptionsOE.MultiFrame = false;
  incompleteFile = false;
  // A preview never asks for a name; with an empty one it ends with 0.
  if (FileName.empty() && !PreviewMode) {
    std::vector<std::string> files;
    if (RunOpenDialog(InitialDir, false, files)) FileName = files.front();
  }
  if (FileName.empty()) return 0;

  const int result = ReadImage(FileName, Bitmap);
  if (result < 0) {
    CallHook(nullptr, FileName, fhError);
    if (!OptionsOE.Silent && !PreviewMode) ShowError(FormatMessage(GetOeMsgErrorOpening, FileName));
  }
  // A reader may report its own size, for instance when it loads a picture reduced; if it reported
  // none, the bitmap's size is used.
  if (result == 1 && (OptionsOE.LoadedWidth <= 0 || OptionsOE.LoadedHeight <= 0)) {
    OptionsOE.LoadedWidth = Bitmap.Width();
    OptionsOE.LoadedHeight = Bitmap.Height();
  }
  OptionsOE.Silent = false;
  return result;
}

namespace {

// Sets a flag of this thread for one call, and puts back what it found.
struct TThreadFlagScope {
  explicit TThreadFlagScope(bool& Flag) : flag(Flag), old(Flag) { Flag = true; }
  ~TThreadFlagScope() { flag = old; }
  bool& flag;
  bool old;
};

}  // namespace

// Unlike OpenImageFile, it shows no dialog or message and does not itself touch OptionsOE, so the
// loaded size of the current picture stays.
int ReadImageFileQuietly(const std::string& FileName, TBitmap& Bitmap) {
  if (FileName.empty()) return 0;
  TThreadFlagScope quiet(QuietReading);
  incompleteFile = false;
  return ReadImage(FileName, Bitmap);
}

int OpenImagePreview(std::string& FileName, TBitmap& Bitmap) {
  PreviewMode = true;
  // The destructor clears the flag on every way out, exceptions included. It sets false rather
  // than the earlier value.
  struct TReset {
    ~TReset() { PreviewMode = false; }
  } reset;
  TThreadFlagScope quiet(QuietReading);
  return OpenImageFile(FileName, Bitmap, std::string());
}

std::vector<std::string> AskOpenImageFiles(const std::string& InitialDir) {
  std::vector<std::string> files;
  // The result can be ignored, since a cancelled dialog leaves the list empty.
  RunOpenDialog(InitialDir, true, files);
  return files;
}

// ---------------------------------------------------------------- saving

std::string SaveErrorMessage(const std::string& FileName, const std::string& Reason) {
  std::string message = FormatMessage(GetOeMsgErrorSaving, FileName);
  if (!Reason.empty()) message += "\r" + Reason;
  return message;
}

int SaveImageFile(std::string& FileName, TBitmap& Graphic, const std::string& ProposedPath) {
  if (FileName.empty()) AskSaveImageFile(ProposedPath, FileName);
  if (FileName.empty()) return 0;
  TakeSourceAge();

  // Stays -1 when no writer accepts the name, which is then reported without a reason.
  int result = -1;  // an extension without a writer
  std::string reason;
  for (TWriterSlot slot : kWriterOrder) {
    const TImageWriter& writer = ImageWriter(slot);
    if (writer.Accepts && writer.Accepts(FileName)) {
      result = RunWriter(writer, FileName, Graphic, reason);
      // The first writer that accepts the name decides; its failure does not pass the file on to
      // another.
      break;
    }
  }
  if (result < 0) ReportSaveError(FileName, reason);
  OptionsOE.Silent = false;
  return result;
}

int SaveDocumentFile(std::string& FileName, TBitmap& Bitmap, TPersistent& Document,
                     const std::string& ProposedPath) {
  if (FileName.empty()) AskSaveImageFile(ProposedPath, FileName);
  if (FileName.empty()) return 0;
  // Any other format cannot take the document, so Bitmap is saved instead. The name is known by
  // now, so the empty path is never used for a dialog.
  if (!IsZriFileName(FileName)) return SaveImageFile(FileName, Bitmap, std::string());

  TakeSourceAge();
  int result;
  std::string reason;
  try {
    const TDocumentWriter writer = DocumentWriter();
    // Thrown inside the try block so that a missing writer is reported like any other failure,
    // with this text as its reason.
    if (!writer) throw EInvalidGraphicOperation("No writer for layered documents");
    // The hook receives the document itself here, not an object made by a writer.
    if (!CallHook(&Document, FileName, fhBeforeWrite)) {
      result = 0;
    } else {
      WriteSafely(FileName, [&](TSaveTarget& target) { writer(Document, target); });
      CallHook(&Document, FileName, fhAfterWrite);
      result = 1;
    }
  } catch (...) {
    reason = FailureReason(std::current_exception());
    result = -1;
  }
  // A failed save of the user's own layered file must not pass unnoticed.
  if (result < 0) ReportSaveError(FileName, reason);
  OptionsOE.Silent = false;
  return result;
}

void AskSaveImageFile(const std::string& ProposedPath, std::string& FileName) {
  TFileDialogRequest request;
  request.Title = OptionsOE.SaveTitle;
  request.Options = ofOverwritePrompt | ofHideReadOnly | ofPathMustExist | DialogSizing();
  SaveFilterString(request.Filter);
  request.DefaultExt = SaveFormatText(0, 2);
  if (!request.DefaultExt.empty() && request.DefaultExt.front() == '.') request.DefaultExt.erase(0, 1);
  std::error_code ec;
  // The error-code form answers false for a path that cannot be examined instead of throwing.
  if (!ProposedPath.empty() && std::filesystem::is_directory(ProposedPath, ec)) {
    request.InitialDir = ProposedPath;
    request.FilterIndex = 1;
  } else {
    const int index = SaveFormatIndex(ProposedPath);
    if (index >= 0) {
      // Filters count from 1 and formats from 0: format 2 is filter 3.
      request.FilterIndex = index + 1;
      request.FileName = ProposedPath;
    } else {
      request.FilterIndex = 1;
      std::filesystem::path p(ProposedPath);
      // An unknown extension is cut off, so "scan.xyz" is proposed as "scan" and the first
      // format's extension can take its place.
      request.FileName = p.has_extension() ? p.replace_extension().string() : ProposedPath;
    }
  }
  // ProposedPath has been read in full by now, so it may be the same string as FileName. After a
  // cancel the name stays empty, which the save functions take as 0.
  FileName.clear();
  std::string chosen;
  if (g_ui && g_ui->SaveImageDialog(request, chosen)) FileName = chosen;
  ProcessMessages();
}

void AskOpenSingleFormatFile(const std::string& Sample, const std::string& Description,
                             const std::string& InitialDir, const std::string& Title,
                             std::string& FileName) {
  TFileDialogRequest request =
      SingleFormatRequest(Sample, Description, InitialDir, Title, ofHideReadOnly | ofFileMustExist);
  request.ShowPreview = OptionsOE.ShowPreview;
  std::vector<std::string> files;
  // Cleared after the request is built and before the dialog, so a cancel gives an empty name.
  FileName.clear();
  if (g_ui && g_ui->OpenPictureDialog(request, files) && !files.empty()) FileName = files.front();
  // Kept after a cancel as well, as in RunOpenDialog.
  OptionsOE.ShowPreview = request.ShowPreview;
}

void AskSaveSingleFormatFile(const std::string& Sample, const std::string& Description,
                             const std::string& InitialDir, const std::string& Title,
                             std::string& FileName) {
  TFileDialogRequest request = SingleFormatRequest(
      Sample, Description, InitialDir, Title, ofOverwritePrompt | ofHideReadOnly | ofPathMustExist);
  std::string chosen;
  FileName.clear();
  // Without a user interface, or after a cancel, FileName stays empty.
  if (g_ui && g_ui->SaveFileDialog(request, chosen)) FileName = chosen;
}
