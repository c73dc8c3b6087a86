// The file manager's knowledge of the program's own files (.zri, .zrs,
// .zrv): a shared-mime-info package with their types and signatures, a
// desktop entry that offers the program for them ("Open with"), and a
// thumbnailer entry that runs the program's thumbnail mode on a .zri. All
// three are declarative files under the user's data folder; no code is
// loaded and no shell is involved (update-mime-database runs from an
// argument list).
//
// The thumbnail mode, `brindlewick -thumbnail SIZE INPUT OUTPUT`, runs
// before any window, setting or single-instance hand-over: it reads INPUT
// as the program reads any picture (the .zri through its flattened
// preview), fits it into SIZE x SIZE (never above the picture's own size)
// and writes a PNG through the safe save, a key colour or alpha plane kept
// as alpha. An unreadable or cut file gives exit code 1 and no file. It runs
// on an offscreen GUI application: a metafile's text needs the fonts.
#pragma once

#include <QStringList>
#include <filesystem>
#include <functional>
#include <string>

// The three types the program writes.
extern const char* const ZriMimeType;  // application/x-brindlewick-image
extern const char* const ZrsMimeType;  // application/x-brindlewick-selection
extern const char* const ZrvMimeType;  // application/x-brindlewick-path

class TDesktopIntegration {
 public:
  // ProgramPath: the program the entries run; DataFolder: the user's data
  // folder ($XDG_DATA_HOME).
  TDesktopIntegration(std::string ProgramPath, std::filesystem::path DataFolder);
  // The running program and the user's data folder.
  static TDesktopIntegration ForThisProgram();

  // The program's path is absolute (and fit for a desktop entry) and the
  // data folder can be written.
  bool Present() const;
  // The three files exist.
  bool Registered() const;
  // A registered file that runs another program than ProgramPath (the
  // program was moved): the files should be written again.
  bool NamesAnotherProgram() const;
  // Writes the three files (each through a temporary file renamed), then
  // updates the user's MIME database; false when a file could not be
  // written (nothing is left half written).
  bool Register();
  // Removes what Register wrote and updates the MIME database; false when
  // a file stays.
  bool Unregister();

  std::filesystem::path MimePackageFile() const;  // mime/packages/brindlewick.xml
  std::filesystem::path DesktopFile() const;      // applications/brindlewick.desktop
  std::filesystem::path ThumbnailerFile() const;  // thumbnailers/brindlewick.thumbnailer

  std::string MimePackageText() const;
  std::string DesktopEntryText() const;
  std::string ThumbnailerText() const;

  // Runs a program with its arguments (no shell); true when it ran and
  // exited with 0. Tests replace it.
  std::function<bool(const QString& Program, const QStringList& Arguments)> RunCommand;

  const std::string& ProgramPath() const { return program_; }

 private:
  void UpdateMimeDatabase() const;
  std::string program_;
  std::filesystem::path data_;
};

// One argument of a desktop entry's Exec line, quoted by the entry rules
// (reserved characters inside double quotes with `"`, `` ` ``, `$` and `\`
// escaped, "%" doubled, then the string-value escape of "\").
std::string DesktopExecArgument(const std::string& Argument);

// -1 when Arguments (without the program's name) are not the thumbnail
// command; else its exit code (0 written, 1 refused or unreadable, 2 wrong
// arguments).
int RunThumbnailCommand(const QStringList& Arguments);
// The thumbnail of Input into Size x Size as a PNG at Output; 0 written.
int WriteThumbnail(int Size, const std::string& Input, const std::string& Output);
