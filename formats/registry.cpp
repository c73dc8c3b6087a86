/*
 * Maps file extensions to graphic classes and turns that map, plus a fixed table of writable
 * formats, into file-dialog filter strings. Static registration objects put their own addresses
 * into one shared state while the program starts. The first call that needs the list or the save
 * table applies them under a lock, which resolves their description texts into the entries. Since
 * those texts are copied at that moment, a later change of language takes effect in the entries
 * when the formats concerned are removed and applied again. The filter builders read the resulting
 * lists, while the closing predicates judge a target format by its file name alone.
 */
#include "formats/registry.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <mutex>

#include "formats/FileRoutines.h"
#include "formats/PngUtils.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Stream.h"
#include "platform/core/Texts.h"
#include "platform/graphics/Bitmap.h"

// ---------------------------------------------------------------- objects

void TGraphic::LoadFromFile(const std::filesystem::path& FileName) {
  // The stream lives until LoadFromStream returns, so a format has to take what it needs during
  // that call. An exception from opening or reading passes on to the caller.
  TFileStream stream(FileName, fmOpenRead);
  LoadFromStream(stream);
}

void TGraphic::SaveToStream(TStream&) const {
  throw EInvalidGraphicOperation("This image format cannot be written");
}

void TGraphic::SaveToFile(const std::filesystem::path& FileName) const {
  // SaveToStream is virtual, so a format that can write overrides just that method and gets the
  // safe save with it. For a format that only reads, the exception is raised inside this callback.
  SaveFileSafely(FileName, [this](TStream& stream) { SaveToStream(stream); });
}

// ---------------------------------------------------------------- texts

namespace {

constexpr std::array<const char*, FormatDescriptionCount> kBuiltinDescriptions = {
    "Toutes les images", "BMP", "RLE", "DIB", "Metafile", "Metafile", "Icône", "EPS",
    "JPEG", "JPEG", "JPEG", "JPEG", "Targa", "TIFF", "TIFF", "TIFF", "TIFF", "SGI", "SGI",
    "SGI", "SGI", "Paintbrush", "Paintbrush", "Alias/Wavefront", "Photoshop", "Portable map",
    "Portable map", "Portable map", "Portable images", "Autodesk", "Photo-CD", "GIF",
    "Dr. Halo", "Paintshop Pro", "PNG"};

// A function-local static is built on first call, so the texts are usable even from static
// initialisers in other source files. Callers get the live array and may overwrite its entries.
std::array<std::string, FormatDescriptionCount>& Descriptions() {
  static std::array<std::string, FormatDescriptionCount> texts = [] {
    std::array<std::string, FormatDescriptionCount> t;
    for (int i = 0; i < FormatDescriptionCount; ++i) t[i] = kBuiltinDescriptions[i];
    return t;
  }();
  return texts;
}

// Case-insensitive order of the sorted lists (bytes beyond ASCII compare as
// they stand, which keeps the program's descriptions in dictionary order).
int CompareText(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    // The cast matters: tolower is undefined for negative values, which a plain char above 127 can
    // be.
    const int ca = std::tolower(static_cast<unsigned char>(a[i]));
    const int cb = std::tolower(static_cast<unsigned char>(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  // When one text is the start of the other, the shorter sorts first, so "tif" comes before
  // "tiff".
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// A sorted list that ignores duplicates, or a plain list.
template <class T>
void AddToList(std::vector<T>& list, T item, bool sorted, const std::string& (*key)(const T&)) {
  if (!sorted) {
    list.push_back(std::move(item));
    return;
  }
  // lower_bound finds the first place whose key is not less than the new one, so an equal key can
  // only stand exactly there. The comparison sees the key alone: the first item with a given key
  // stays and a later one is dropped, whatever its other fields hold. This relies on the list
  // having been filled with sorted set from the start.
  auto it = std::lower_bound(list.begin(), list.end(), item, [key](const T& x, const T& y) {
    return CompareText(key(x), key(y)) < 0;
  });
  if (it != list.end() && CompareText(key(*it), key(item)) == 0) return;
  list.insert(it, std::move(item));
}

const std::string& SelfKey(const std::string& s) { return s; }

std::string Join(const std::vector<std::string>& items, const char* sep) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += sep;
    out += items[i];
  }
  return out;
}

void ReplaceAll(std::string& s, const std::string& from, const std::string& to) {
  if (from.empty()) return;
  // The search resumes after the inserted text, so a replacement that contains the searched text
  // does not loop for ever: "." to "*." turns ".tif;.tiff" into "*.tif;*.tiff".
  for (size_t pos = 0; (pos = s.find(from, pos)) != std::string::npos; pos += to.size())
    s.replace(pos, from.size(), to);
}

}  // namespace

std::string& FormatDescription(int Index) {
  if (Index < 0 || Index >= FormatDescriptionCount)
    throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
  return Descriptions()[Index];
}

void ResetFormatDescriptions() {
  for (int i = 0; i < FormatDescriptionCount; ++i) Descriptions()[i] = kBuiltinDescriptions[i];
}

// A program text goes before a literal, and a literal before an index. The result is a copy, so an
// entry registered with it does not follow later changes of the source text. A default-constructed
// value gives an empty string, which the registry takes as no description.
std::string TFormatText::Resolve() const {
  if (Text) return *Text;
  if (Literal) return Literal;
  if (Index >= 0) return FormatDescription(Index);
  return {};
}

// ---------------------------------------------------------------- registry

void TFileFormatList::Clear() {
  // Extension entries hold raw pointers to class entries owned by classes_, so they go first and
  // none is left pointing at a freed class.
  extensions_.clear();
  classes_.clear();
}

int TFileFormatList::FindExtension(const std::string& Extension) const {
  if (Extension.empty()) return -1;
  for (int i = 0; i < ExtensionCount(); ++i)
    if (CompareText(extensions_[i]->Extension, Extension) == 0) return i;
  return -1;
}

// Classes are matched by address, not by name, so a format must pass the same TGraphicClassInfo
// object every time.
int TFileFormatList::FindClassIndex(TGraphicClass GraphicClass) const {
  for (int i = 0; i < ClassCount(); ++i)
    if (classes_[i]->GraphicClass == GraphicClass) return i;
  return -1;
}

TGraphicClass TFileFormatList::GraphicClassOf(const std::string& Extension) const {
  std::string ext = Extension;
  // "tif", ".tif" and "photo.tif" all look up "tif". The cut is at the first dot, so "a.b.tif"
  // looks up "b.tif".
  const size_t dot = ext.find('.');
  if (dot != std::string::npos) ext.erase(0, dot + 1);
  const int i = FindExtension(ext);
  return i < 0 ? nullptr : extensions_[i]->ClassEntry->GraphicClass;
}

void TFileFormatList::RegisterFormat(const std::string& Extension,
                                     const std::string& ClassDescription,
                                     const std::string& ExtensionDescription, uint8_t FileTypes,
                                     bool Replace, TGraphicClass GraphicClass) {
  if (Extension.empty()) return;
  // Finds the class entry or creates it, and is called just where an extension is about to be
  // attached. A refused registration therefore leaves no class without extensions behind. An empty
  // ClassDescription keeps the description set earlier.
  auto classEntryFor = [&]() -> TClassEntry* {
    const int c = FindClassIndex(GraphicClass);
    TClassEntry* entry;
    if (c >= 0) {
      entry = classes_[c].get();
    } else {
      classes_.push_back(std::make_unique<TClassEntry>());
      entry = classes_.back().get();
      entry->GraphicClass = GraphicClass;
    }
    if (!ClassDescription.empty()) entry->Description = ClassDescription;
    return entry;
  };

  const int known = FindExtension(Extension);
  if (known < 0) {
    auto ext = std::make_unique<TExtensionEntry>();
    ext->Extension = Extension;
    ext->Description = ExtensionDescription;
    ext->FileTypes = FileTypes;
    ext->ClassEntry = classEntryFor();
    // Count is the number of extension entries that point at the class. Each attach and detach
    // must adjust it, because the class is erased when it falls to zero.
    ++ext->ClassEntry->Count;
    extensions_.push_back(std::move(ext));
    return;
  }
  if (!Replace) throw EInvalidGraphic("Attempt to register " + Extension + " twice.");
  TExtensionEntry& ext = *extensions_[known];
  if (ext.ClassEntry->GraphicClass == GraphicClass) {
    if (!ClassDescription.empty()) ext.ClassEntry->Description = ClassDescription;
    return;
  }
  // The extension moves to the new class before the old one is released. Adding a class may
  // reallocate the vector, but the entries are separate heap objects, so the old pointer stays
  // valid. If the old class had just this extension, its Count goes from 1 to 0 and it is erased.
  TClassEntry* old = ext.ClassEntry;
  ext.ClassEntry = classEntryFor();
  ++ext.ClassEntry->Count;
  if (--old->Count <= 0) {
    const int o = FindClassIndex(old->GraphicClass);
    classes_.erase(classes_.begin() + o);
  }
}

void TFileFormatList::RemoveFormat(const std::string& Extension, TGraphicClass GraphicClass) {
  if (Extension.empty()) {
    const int c = FindClassIndex(GraphicClass);
    if (c < 0) throw EListError("List index out of bounds (-1)");
    TClassEntry* entry = classes_[c].get();
    // Going backwards keeps the indexes still to be visited valid after an erase, and the loop
    // stops early once the class has no extensions left. Only extensions_ shrinks here, so the
    // class index c still holds afterwards.
    for (int i = ExtensionCount() - 1; i >= 0 && entry->Count > 0; --i) {
      if (extensions_[i]->ClassEntry != entry) continue;
      extensions_.erase(extensions_.begin() + i);
      --entry->Count;
    }
    classes_.erase(classes_.begin() + c);
    return;
  }
  const int i = FindExtension(Extension);
  if (i < 0) return;
  // The class pointer is fetched before the erase frees the extension entry that holds it. For a
  // named extension the GraphicClass argument is not consulted.
  TClassEntry* entry = extensions_[i]->ClassEntry;
  extensions_.erase(extensions_.begin() + i);
  if (--entry->Count <= 0) classes_.erase(classes_.begin() + FindClassIndex(entry->GraphicClass));
}

// Collects entries first and writes the text last, because sorting and the all-images list need
// the complete set. With foCompact and foIncludeExtension, a class "TIFF" with tif and tiff
// becomes "TIFF (*.tif; *.tiff)|*.tif; *.tiff".
void TFileFormatList::BuildFilter(uint8_t TypeMask, uint8_t SortKind, uint8_t Options,
                                  TGraphicClass GraphicClass, std::string& Filter) const {
  // 31 is 1 + 2 + 4 + 8 + 16, all the ft type bits together.
  if (TypeMask == 0) TypeMask = 31;
  const bool sortDescriptions = SortKind == 1 || SortKind == 2;
  const bool sortMasks = SortKind == 1 || SortKind == 3;

  struct TEntry {
    std::string Description, Masks;
  };
  // The unary plus turns the lambda into a plain function pointer. Without it the compiler could
  // not deduce T for AddToList.
  auto entryKey = +[](const TEntry& e) -> const std::string& { return e.Description; };
  std::vector<TEntry> entries;
  std::vector<std::string> allImages;

  auto wanted = [&](const TExtensionEntry& ext) {
    return (ext.FileTypes & TypeMask) != 0 &&
           (GraphicClass == nullptr || ext.ClassEntry->GraphicClass == GraphicClass);
  };

  if (Options & foCompact) {
    for (const auto& cls : classes_) {
      if (GraphicClass != nullptr && cls->GraphicClass != GraphicClass) continue;
      std::vector<std::string> masks;
      for (const auto& ext : extensions_) {
        if (ext->ClassEntry != cls.get() || !wanted(*ext)) continue;
        const std::string mask = "*." + ext->Extension;
        AddToList(masks, mask, sortMasks, &SelfKey);
        if (Options & foIncludeAll) AddToList(allImages, mask, sortMasks, &SelfKey);
      }
      // A class whose extensions were all ruled out by the type mask gets no line, which would
      // otherwise have an empty mask.
      if (masks.empty()) continue;
      AddToList(entries, TEntry{cls->Description, Join(masks, "; ")}, sortDescriptions, entryKey);
    }
  } else {
    for (const auto& ext : extensions_) {
      if (!wanted(*ext)) continue;
      const std::string mask = "*." + ext->Extension;
      if (Options & foIncludeAll) AddToList(allImages, mask, sortMasks, &SelfKey);
      const std::string& description =
          ext->Description.empty() ? ext->ClassEntry->Description : ext->Description;
      AddToList(entries, TEntry{description, mask}, sortDescriptions, entryKey);
    }
  }

  Filter.clear();
  // The all-images text is read at each call, so a translated FormatDescription(0) shows without
  // registering anything again.
  if ((Options & foIncludeAll) && !allImages.empty())
    Filter = FormatDescription(0) + "|" + Join(allImages, "; ") + "|";
  for (const TEntry& e : entries) {
    Filter += e.Description;
    if (Options & foIncludeExtension) Filter += " (" + e.Masks + ")";
    Filter += "|" + e.Masks + "|";
  }
  // Each entry was closed with "|", and the last one is taken off so that the filter ends with a
  // mask.
  if (!Filter.empty() && Filter.back() == '|') Filter.pop_back();
}

// ---------------------------------------------------------------- registration

namespace {

struct TRegistryState {
  TFileFormatList List;
  std::vector<const TFormatRegistration*> Registrations;
  std::vector<TFiltres> SaveFormats;
  bool Applied = false;
};

TRegistryState& State() {
  static TRegistryState state;
  return state;
}

void FillSaveFormats() {
  State().SaveFormats.clear();
  AddSaveFormat(".bmp", FormatNameBmp);
  AddSaveFormat(".gif", FormatNameGif);
  AddSaveFormat(".jpg;.jpeg;.jpe;.jfif", FormatNameJpeg);
  AddSaveFormat(".zri", "Brindlewick");
  AddSaveFormat(".png", FormatNamePng);
  AddSaveFormat(".rle", FormatNameRle);
  AddSaveFormat(".tga", FormatNameTarga);
  AddSaveFormat(".tif;.tiff", FormatNameTiff);
}

// Registrations run in the order their static objects were constructed, which C++ leaves open
// between source files. Nothing should depend on the unsorted order of the list.
void ApplyAll() {
  TRegistryState& s = State();
  s.Applied = true;
  for (const TFormatRegistration* r : s.Registrations) r->Apply(s.List);
  FillSaveFormats();
}

}  // namespace

TFormatRegistration::TFormatRegistration(TGraphicClass GraphicClass,
                                         std::initializer_list<TExtensionRegistration> Extensions,
                                         bool Translated)
    : class_(GraphicClass), extensions_(Extensions), translated_(Translated) {
  TRegistryState& s = State();
  // The address is kept and never withdrawn, so the object must live as long as the registry is
  // used, as a static one does. One constructed after the first use is applied at once, since
  // ApplyAll has already run.
  s.Registrations.push_back(this);
  if (s.Applied) Apply(s.List);
}

// Replace is false, so an extension that is already in List raises EInvalidGraphic. Anyone
// applying a registration a second time must remove its extensions first.
void TFormatRegistration::Apply(TFileFormatList& List) const {
  for (const TExtensionRegistration& e : extensions_)
    List.RegisterFormat(e.Extension, e.ClassDescription.Resolve(), e.ExtensionDescription.Resolve(),
                        e.FileTypes, false, class_);
}

namespace {

// The list is filled on first use, which may come from any thread (the
// browser's decoding workers); afterwards it is only read, the translated
// names being put in once at start-up.
void EnsureApplied() {
  // The flag is set at the start of ApplyAll but tested under this lock, so a second thread waits
  // until the lists are complete. The mutex is not recursive: nothing ApplyAll calls may go
  // through FileFormatList or SaveFormats, which is why AddSaveFormat uses State directly.
  static std::mutex lock;
  std::lock_guard<std::mutex> guard(lock);
  if (!State().Applied) ApplyAll();
}

}  // namespace

TFileFormatList& FileFormatList() {
  EnsureApplied();
  return State().List;
}

void RegisterImageFormats() { EnsureApplied(); }

void RegisterTranslatedFormatNames() {
  TFileFormatList& list = FileFormatList();
  FormatDescription(0) = GetOeAll;
  FormatDescription(6) = GetFltIconFile;
  for (const TFormatRegistration* r : State().Registrations) {
    if (!r->Translated()) continue;
    // The class is removed because Apply would raise on its known extensions. The test is needed
    // since RemoveFormat raises for a class that is not in the list.
    if (list.FindClassIndex(r->GraphicClass()) >= 0) list.RemoveFormat("", r->GraphicClass());
    r->Apply(list);
  }
}

void ResetImageFormatsForTesting() {
  // The list must be empty before ApplyAll, or the first extension would count as registered
  // twice. The built-in texts must be back by then too, as the entries copy them.
  State().List.Clear();
  ResetFormatDescriptions();
  ApplyAll();
}

// ---------------------------------------------------------------- save formats

void AddSaveFormat(const std::string& Extensions, const std::string& Description) {
  State().SaveFormats.push_back({Extensions.substr(0, 40), Description.substr(0, 100)});
}

const std::vector<TFiltres>& SaveFormats() {
  RegisterImageFormats();
  return State().SaveFormats;
}

int SaveFormatCount() { return static_cast<int>(SaveFormats().size()); }

int SaveFormatIndex(const std::string& FileName) {
  // The substring rule (".jp" is JPEG, ".t" is TIFF) is the table's own; an
  // empty extension would match everywhere, so it matches nothing.
  const std::string ext = LowerFileExt(FileName);
  if (ext.empty()) return -1;
  const auto& table = SaveFormats();
  // Searching from the end settles ambiguous pieces: ".t" occurs in both ".tga" (entry 6) and
  // ".tif;.tiff" (entry 7), and 7 is returned.
  for (int i = static_cast<int>(table.size()) - 1; i >= 0; --i)
    if (table[i].Extensions.find(ext) != std::string::npos) return i;
  return -1;
}

std::string SaveFormatText(int Index, int Part) {
  const auto& table = SaveFormats();
  if (Index < 0 || Index >= static_cast<int>(table.size())) return {};
  const TFiltres& f = table[Index];
  // With a single extension find gives npos, and substr then takes the whole text. For
  // ".jpg;.jpeg;.jpe;.jfif" the result is ".jpg".
  const std::string first = f.Extensions.substr(0, f.Extensions.find(';'));
  switch (Part) {
    case 0: return f.Description + " (*" + first + ")";
    case 1: return f.Description;
    case 2: return first;
    default: return {};
  }
}

void BuildSaveFilterString(bool WithAllImages, std::string& Filter) {
  std::vector<std::string> masks, entries;
  for (const TFiltres& f : SaveFormats()) {
    std::string m = f.Extensions;
    ReplaceAll(m, ".", "*.");
    masks.push_back(m);
    entries.push_back(f.Description + " (" + m + ")|" + m);
  }
  Filter.clear();
  if (WithAllImages) Filter = GetOeAll + "|" + Join(masks, ";") + "|";
  Filter += Join(entries, "|");
}

// ---------------------------------------------------------------- filters

void BuildOpenFilterString(bool AllFiles, bool AllImagesLine, bool MostCommon, bool DropDuplicates,
                           std::string& Filter) {
  uint8_t options = foCompact | foIncludeExtension;
  if (AllImagesLine) options |= foIncludeAll;
  FileFormatList().BuildFilter(0, 1, options, nullptr, Filter);
  // BuildFilter joins masks with "; ". The space goes first because the patterns removed below
  // begin with ";*" and would not match otherwise.
  ReplaceAll(Filter, "; *", ";*");
  // The leading ";" leaves a mask that heads its list in place, so no mask field ends up empty.
  // This step runs before the common-images line is added, so the *.jpeg and *.tiff in that line
  // stay.
  if (DropDuplicates)
    for (const char* dup : {";*.jpeg", ";*.tiff", ";*.rgba"}) ReplaceAll(Filter, dup, "");
  if (AllFiles) Filter = GetOeAll + "|*.*|" + Filter;
  // Each line is put in front of what is there, so the order in the dialog is common images, all
  // files, all images, then the single formats.
  if (MostCommon)
    Filter = GetTrLblCommonImages + "|*.png;*.jpg;*.jpeg;*.tif;*.tiff;*.tga;*.bmp;*.gif;*.zri|" + Filter;
}

void ImageFileMaskList(std::string& Masks) {
  std::string filter;
  // Only the all-images line is asked for, so it is the first entry and its masks lie between the
  // first two bars. In "All|*.bmp|BMP" these are at 3 and 9, giving the 5 characters from 4. An
  // empty registry gives no bar and thus empty Masks.
  BuildOpenFilterString(false, true, false, false, filter);
  // The mask field of the first entry.
  const size_t a = filter.find('|');
  if (a == std::string::npos) {
    Masks.clear();
    return;
  }
  const size_t b = filter.find('|', a + 1);
  Masks = filter.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1);
}

// ---------------------------------------------------------------- predicates

namespace {
// ".fax" counts as TIFF for the alpha and palette predicates, although the save table lists just
// .tif and .tiff.
bool IsTiffName(const std::string& n) { return HasFileExt(n, {".tif", ".tiff", ".fax"}); }
}  // namespace

bool FormatKeepsTransparency(const std::string& FileName) {
  return IsGifFileName(FileName) || IsPngFileName(FileName) || IsZriFileName(FileName);
}

bool FormatKeepsLayers(const std::string& FileName) { return IsZriFileName(FileName); }

bool FormatKeepsAlpha(const std::string& FileName) {
  return IsZriFileName(FileName) || IsPngFileName(FileName) || IsTiffName(FileName) ||
         IsBmpFileName(FileName) || IsTgaFileName(FileName);
}

bool FormatKeepsPalette(const std::string& FileName) {
  return IsPngFileName(FileName) || IsTiffName(FileName) || IsBmpFileName(FileName) ||
         IsGifFileName(FileName);
}

bool FormatNeeds256Colors(const std::string& FileName) {
  return IsRleFileName(FileName) || IsTgaFileName(FileName);
}
