// The program-wide fill pattern: a colour picture and a grey mask tiled over
// rectangles from the target's origin.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/core/Types.h"
#include "platform/graphics/Bitmap.h"

// Pattern masks follow the layer-alpha convention: 0 = fully painted,
// 255 = not painted; an empty mask paints everything.
class TPattern32 {
 public:
  TBitmap Image;  // empty = no pattern
  TBitmap Mask;   // may be empty

  TPattern32();

  // Empties both bitmaps and runs OnPatternCleared (the palette unchecks its
  // two pattern boxes there).
  void Clear();
  bool IsEmpty() const { return Image.Empty(); }
  bool IsMaskEmpty() const { return Mask.Empty(); }
  bool LoadFromFile(const std::string& FileName);
  // Rect clipped to Graphic; pixel (x, y) takes pattern pixel
  // (x mod width, y mod height), blended by the mask weight.
  void FillRect(TBitmap& Graphic, TRect Rect) const;
  // Through the pattern mask into the layer and its alpha DstAlpha; a null
  // or empty DstAlpha is FillRect.
  void FillRectMasked(TBitmap& Graphic, TBitmap* DstAlpha, TRect Rect) const;
};

// The current pattern, empty at start.
TPattern32& GlobalPattern();
// The global pattern becomes the operation rectangle of the active layer
// (clipped to it), its mask the selection's mask there (smooth edge, with
// the layer's alpha kept where it is more transparent) when the selection
// needs one, else the layer's alpha there, else none. The caller refuses
// an empty selection rectangle first.
void DefinePatternFromSelection();
// Set by the palette; called by Clear.
extern std::function<void()> OnPatternCleared;

// The picture open dialog for a pattern file, started in the Patterns folder;
// answers the chosen name or '' when cancelled. Installed by the file dialogs;
// without one, the name is always ''.
using TPatternFileDialog = std::function<std::string(const std::string& InitialDir)>;
void SetPatternFileDialog(TPatternFileDialog Dialog);
void SelectPatternFile(std::string& FileName);

// <program folder>/Patterns; a test may pin it (empty path restores).
std::filesystem::path PatternsFolder();
void SetPatternsFolderForTesting(const std::filesystem::path& Folder);

// Pattern files above this size are refused unread.
constexpr std::uintmax_t MaxPatternFileSize = 256u * 1024u * 1024u;
// The file a pattern name stands for: "%zrsdir%" expanded, a relative name
// taken against the Patterns folder. Empty when it is not a regular file
// under MaxPatternFileSize (a device or FIFO could hang the reader).
std::string ResolvePatternFile(const std::string& FileName);

// Reads a picture into a 24-bit colour picture and a grey mask (a 32-bit
// picture gives 255 - alpha unless its alpha is 0 everywhere; a keyed
// picture the mask of its key colour; others an empty mask). An empty name
// asks with SelectPatternFile first. False, with Image and Mask unchanged,
// when nothing was read.
bool LoadPatternImage(const std::string& FileName, TBitmap& Image, TBitmap& Mask);
bool LoadGlobalPattern(const std::string& FileName);
void FillRectWithPatternFile(const std::string& FileName, TBitmap& Graphic, TRect Rect);
void FillRectWithPatternFileMasked(const std::string& FileName, TBitmap& Graphic, TBitmap* DstAlpha,
                                   TRect Rect);
