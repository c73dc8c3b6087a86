// The format registry: which extensions the program reads, which graphic
// class reads each one and how each is described; the fixed table of the
// formats it writes; the file-dialog filters built from both; and the
// predicates that tell what a target format keeps.
//
// A format registers itself in its own source file with a static
// TFormatRegistration (see the end of this header); nothing central lists
// the formats. The registrations are applied the first time the registry is
// used, in RegisterImageFormats.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

class TBitmap;
class TStream;

// ---------------------------------------------------------------- objects

// What the file hook receives: any object of a format, or the document.
class TPersistent {
 public:
  virtual ~TPersistent() = default;
};

// A picture read from or written to a file by one format.
class TGraphic : public TPersistent {
 public:
  // Reads the picture; a bad file raises (the dispatcher's guard turns any
  // exception into -1).
  virtual void LoadFromStream(TStream& Stream) = 0;
  // Opens the file for reading and calls LoadFromStream.
  virtual void LoadFromFile(const std::filesystem::path& FileName);
  // The default raises EInvalidGraphicOperation: most formats only read.
  virtual void SaveToStream(TStream& Stream) const;
  // Safe save (temporary file, then rename) through SaveToStream.
  virtual void SaveToFile(const std::filesystem::path& FileName) const;
  // The picture as a working bitmap (a vector picture renders itself into
  // a 24-bit bitmap).
  virtual void AssignToBitmap(TBitmap& Dest) const = 0;
};

// A graphic class: its name and a factory. Formats define one constant
// object per class and pass its address.
struct TGraphicClassInfo {
  const char* Name;
  std::unique_ptr<TGraphic> (*Create)();
  // Optional: true when the first bytes of a file (Size of them, at most
  // 64) are this class's own signature, so a misnamed file still opens.
  bool (*Recognizes)(const uint8_t* Head, size_t Size) = nullptr;
};
using TGraphicClass = const TGraphicClassInfo*;

template <class T>
std::unique_ptr<TGraphic> CreateGraphicOf() {
  return std::make_unique<T>();
}

// ---------------------------------------------------------------- texts

// The 35 format descriptions, index: text: 0 "Toutes les images", 1 "BMP",
// 2 "RLE", 3 "DIB", 4 and 5 "Metafile", 6 "Icône", 7 "EPS", 8-11 "JPEG",
// 12 "Targa", 13-16 "TIFF", 17-20 "SGI", 21-22 "Paintbrush",
// 23 "Alias/Wavefront", 24 "Photoshop", 25-27 "Portable map",
// 28 "Portable images", 29 "Autodesk", 30 "Photo-CD", 31 "GIF",
// 32 "Dr. Halo", 33 "Paintshop Pro", 34 "PNG".
constexpr int FormatDescriptionCount = 35;
std::string& FormatDescription(int Index);
// Back to the built-in texts (tests).
void ResetFormatDescriptions();

// A description given to a registration: one of the texts above, a program
// text (read when the registration is applied, so a translation counts), or
// none.
struct TFormatText {
  constexpr TFormatText() = default;
  constexpr TFormatText(int DescriptionIndex) : Index(DescriptionIndex) {}
  constexpr TFormatText(const std::string* ProgramText) : Text(ProgramText) {}
  constexpr TFormatText(const char* Literal) : Literal(Literal) {}
  std::string Resolve() const;

  int Index = -1;
  const std::string* Text = nullptr;
  const char* Literal = nullptr;
};

// ---------------------------------------------------------------- registry

// Type bits of an extension.
constexpr uint8_t ftAnimated = 1, ftLayered = 2, ftMultiImage = 4, ftRaster = 8, ftVector = 16;

// Option bits of BuildFilter.
constexpr uint8_t foCompact = 1,        // one entry per class (else one per extension)
    foIncludeAll = 2,                   // an all-images entry first
    foIncludeExtension = 4;             // the masks repeated in each description

struct TClassEntry {
  TGraphicClass GraphicClass = nullptr;
  std::string Description;
  int Count = 0;
};

struct TExtensionEntry {
  std::string Extension;  // without dot, matched case-insensitively
  std::string Description;
  uint8_t FileTypes = 0;
  TClassEntry* ClassEntry = nullptr;
};

class TFileFormatList {
 public:
  TFileFormatList() = default;
  ~TFileFormatList() { Clear(); }
  TFileFormatList(const TFileFormatList&) = delete;
  TFileFormatList& operator=(const TFileFormatList&) = delete;

  void Clear();
  // Index in the extension list, -1 when absent or empty.
  int FindExtension(const std::string& Extension) const;
  int FindClassIndex(TGraphicClass GraphicClass) const;
  // The class of an extension given bare, with its dot or as a file name
  // (the text up to the first "." is dropped); null when unknown.
  TGraphicClass GraphicClassOf(const std::string& Extension) const;
  // Raises EInvalidGraphic "Attempt to register %s twice." for a known
  // extension without Replace. An empty extension does nothing.
  void RegisterFormat(const std::string& Extension, const std::string& ClassDescription,
                      const std::string& ExtensionDescription, uint8_t FileTypes, bool Replace,
                      TGraphicClass GraphicClass);
  // One extension, or with an empty Extension the whole class.
  void RemoveFormat(const std::string& Extension, TGraphicClass GraphicClass);
  // TypeMask 0 means every type. SortKind: descriptions sorted for 1 and 2,
  // the masks of an entry and the all-images list for 1 and 3. Options:
  // the fo... bits. A non-null GraphicClass keeps only that class.
  void BuildFilter(uint8_t TypeMask, uint8_t SortKind, uint8_t Options, TGraphicClass GraphicClass,
                   std::string& Filter) const;

  int ClassCount() const { return static_cast<int>(classes_.size()); }
  const TClassEntry& ClassAt(int Index) const { return *classes_[Index]; }
  int ExtensionCount() const { return static_cast<int>(extensions_.size()); }
  const TExtensionEntry& ExtensionAt(int Index) const { return *extensions_[Index]; }

 private:
  std::vector<std::unique_ptr<TClassEntry>> classes_;
  std::vector<std::unique_ptr<TExtensionEntry>> extensions_;
};

// The program's registry, with every format's registration applied.
TFileFormatList& FileFormatList();

// ---------------------------------------------------------------- registration

// One extension of a format's registration.
struct TExtensionRegistration {
  const char* Extension;
  TFormatText ClassDescription;      // the class's description (the last one given wins)
  TFormatText ExtensionDescription;  // this extension's own, or none
  uint8_t FileTypes;
};

// A format's registration: a static object in the format's own source file,
//
//   static const TFormatRegistration PngRegistration(
//       &TPngImageClass, {{"png", 34, {}, ftRaster}});
//
// With Translated, RegisterTranslatedFormatNames registers the class again
// after a language library was loaded, so descriptions taken from program
// texts follow the translation.
class TFormatRegistration {
 public:
  TFormatRegistration(TGraphicClass GraphicClass,
                      std::initializer_list<TExtensionRegistration> Extensions,
                      bool Translated = false);
  TGraphicClass GraphicClass() const { return class_; }
  const std::vector<TExtensionRegistration>& Extensions() const { return extensions_; }
  bool Translated() const { return translated_; }
  // Registers every extension into List.
  void Apply(TFileFormatList& List) const;

 private:
  TGraphicClass class_;
  std::vector<TExtensionRegistration> extensions_;
  bool translated_;
};

// Applies every registration once (the first use of FileFormatList does it)
// and fills the save-format table.
void RegisterImageFormats();
// After a language library was read: the all-images and icon texts, then the
// translated registrations again.
void RegisterTranslatedFormatNames();
// Empties the registry and applies every registration again (tests).
void ResetImageFormatsForTesting();

// ---------------------------------------------------------------- save formats

// The fixed table of written formats behind the save dialog, in this order:
// .bmp, .gif, JPEG, .zri, .png, .rle, .tga, .tif;.tiff.
struct TFiltres {
  std::string Extensions;   // ";"-separated, with dots; at most 40 characters
  std::string Description;  // at most 100 characters
};

void AddSaveFormat(const std::string& Extensions, const std::string& Description);
const std::vector<TFiltres>& SaveFormats();
// The entry whose Extensions hold the file's lower-cased extension (with
// its dot) as a substring, searched from the last entry; -1 when none or for
// a name without extension.
int SaveFormatIndex(const std::string& FileName);
inline bool IsSaveFormatFileName(const std::string& FileName) { return SaveFormatIndex(FileName) >= 0; }
int SaveFormatCount();
// Part 0 "Description (*.ext)", 1 the description, 2 the first extension;
// '' outside the table or for another Part.
std::string SaveFormatText(int Index, int Part);
void BuildSaveFilterString(bool WithAllImages, std::string& Filter);
inline void SaveFilterString(std::string& Filter) { BuildSaveFilterString(false, Filter); }

// ---------------------------------------------------------------- filters

void BuildOpenFilterString(bool AllFiles, bool AllImagesLine, bool MostCommon, bool DropDuplicates,
                           std::string& Filter);
// The ";"-separated masks of every registered extension.
void ImageFileMaskList(std::string& Masks);

// ---------------------------------------------------------------- predicates

bool FormatKeepsTransparency(const std::string& FileName);  // GIF, PNG, .zri
bool FormatKeepsLayers(const std::string& FileName);        // .zri
bool FormatKeepsAlpha(const std::string& FileName);         // .zri, PNG, TIFF, BMP/DIB, Targa
bool FormatKeepsPalette(const std::string& FileName);       // PNG, TIFF, BMP/DIB, GIF
bool FormatNeeds256Colors(const std::string& FileName);     // RLE, Targa
