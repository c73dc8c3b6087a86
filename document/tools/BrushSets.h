// Brush sets of the advanced brush: PNG files in the Brushes folder, each one
// square brush or a horizontal strip of square brushes (white no paint,
// black full paint), read into a list of at most 40 brushes.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "document/undo/BmpMem8.h"

class TBitmap;

// One brush: its grey picture and the thumbnail the list shows.
class TBmpListItem {
 public:
  TBmp8 Thumbnail;
  TBmp8 Brush;
  std::string Caption;  // the larger side of the brush, in pixels
};

constexpr int MaxBrushCount = 40;
// Frame sides from 3 to 400 pixels, strips at most 2400 pixels wide.
constexpr int MinBrushSide = 3;
constexpr int MaxBrushSide = 400;
constexpr int MaxBrushStripWidth = 2400;
// The list's item height; thumbnails fit into this minus 4.
constexpr int BrushItemHeight = 31;

using TBrushList = std::vector<std::unique_ptr<TBmpListItem>>;

void ClearBrushList(TBrushList& List);
// The steps of AddBrush: nothing when the list is full or the picture's
// sides are out of bounds or it is white all over. Bitmap stays the caller's.
void AddBrush(TBrushList& List, const TBitmap& Bitmap, int ItemHeight = BrushItemHeight);
// One square brush, or each frame of a strip (W a multiple of H).
void AddBrushStrip(TBrushList& List, const TBitmap& Bitmap, int ItemHeight = BrushItemHeight);
// Reads a PNG brush file; its header sizes are checked first, so a file
// past the limits is skipped unread. False when nothing could be read.
bool AddBrushFile(TBrushList& List, const std::filesystem::path& FileName,
                  int ItemHeight = BrushItemHeight);
// The width and height of a PNG file's header; false when it is none.
bool ReadPngHeaderSize(const std::filesystem::path& FileName, int& Width, int& Height);
// A strip of these sizes could give at least one brush.
bool BrushStripSizeAccepted(int Width, int Height);

// A brush-set name is a bare file name: no folder part ("/" or "\"), no
// "..", not empty, no control characters.
bool IsBareBrushSetName(const std::string& Name);
// The file of a brush set: the Brushes folder joined with Name + ".png";
// empty when Name is not a bare name.
std::filesystem::path BrushSetFile(const std::string& Name);
// The existing file of a brush set: BrushSetFile, or else the folder's
// ".png" file whose name matches Name in another letter case; empty when
// there is none.
std::filesystem::path FindBrushSetFile(const std::string& Name);
// The brush-set names of the Brushes folder, sorted, without "default" in
// any letter case.
std::vector<std::string> ListBrushSets();

// The Brushes folder (the main window resolves it at start).
std::filesystem::path BrushesFolder();
void SetBrushesFolder(const std::filesystem::path& Folder);

// Mirrors a brush in place, left-right or upside down.
void MirrorBrush(TBmpListItem& Item, bool Horizontal);
// The brush as a 24-bit grey bitmap.
void BrushToBitmap(const TBmp8& Brush, TBitmap& Bitmap);
