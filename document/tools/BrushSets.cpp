/*
 * Resolves brush-set names to PNG files and turns such files into list entries. A file passes a
 * header check, is decoded and cut into square frames, and each frame ends in AddBrush, which
 * whitens, crops and stores a full-size copy with its thumbnail. The folder is one value shared by
 * the whole program, so SetBrushesFolder has to run before names are looked up or listed.
 * Unsuitable pictures are dropped quietly and leave the list as it was.
 */
#include "document/tools/BrushSets.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <system_error>

#include "formats/BmpOE2.h"
#include "pixel/GeometryOps.h"
#include "pixel/StretchEx.h"
#include "pixel/Thumbnails.h"
#include "platform/core/FoncUtils.h"
#include "platform/graphics/Bitmap.h"

namespace {

// A local static is built on the first call, so the folder can be used even while other static
// objects are being initialised. It is empty until set.
std::filesystem::path& BrushesFolderRef() {
  static std::filesystem::path folder;
  return folder;
}

// Folds a alone, byte by byte; b must already be lower case or nothing with a letter in it can
// match.
bool ToLowerEquals(const std::string& a, const char* b) {
  const size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
  return true;
}

}  // namespace

void ClearBrushList(TBrushList& List) { List.clear(); }

void AddBrush(TBrushList& List, const TBitmap& Bitmap, int ItemHeight) {
  if (static_cast<int>(List.size()) >= MaxBrushCount) return;
  const int w = Bitmap.Width(), h = Bitmap.Height();
  // The shorter side is held to the minimum and the longer to the maximum: 2 x 50 is refused, 400
  // x 3 is taken.
  if (std::min(w, h) < MinBrushSide || std::max(w, h) > MaxBrushSide) return;
  TBitmap picture;
  picture.Assign(Bitmap);
  picture.SetPixelFormat(TPixelFormat::pf24bit);
  // Near-white (within 7 in every channel) counts as no paint.
  for (int y = 0; y < h; ++y) {
    // Must run before the content search, which looks for pure white: a stray 250, 250, 250 pixel
    // would otherwise count as content and widen the crop. The step of 3 bytes relies on the
    // conversion to 24 bits.
    uint8_t* p = picture.ScanLine(y);
    for (int x = 0; x < w; ++x, p += 3)
      if (p[0] >= 248 && p[1] >= 248 && p[2] >= 248) p[0] = p[1] = p[2] = 255;
  }
  TRect content{};
  FindContentRect(picture, 0, clWhite, content);
  if (content.Width() <= 0 || content.Height() <= 0) return;
  if (!(content == TRect{0, 0, w, h})) CropBitmap(picture, content);
  // Read again after the crop, and the side limits are not applied a second time: a 20 x 20 frame
  // holding one dark pixel becomes a 1 x 1 brush captioned "1".
  const int pw = picture.Width(), ph = picture.Height();
  int tw = pw, th = ph;
  const int box = std::max(2, ItemHeight - 4);
  FitSizeInBox(tw, th, box, box);
  tw = std::max(tw, 2);
  th = std::max(th, 2);
  // A thumbnail is not enlarged past its brush. The 1 x 1 brush above is raised to 2 x 2 by the
  // floor and set back to 1 x 1 here.
  if (tw > pw || th > ph) {
    tw = pw;
    th = ph;
  }
  auto item = std::make_unique<TBmpListItem>();
  // The brush is captured before the resize below, which overwrites picture. If either capture
  // fails, item is freed and the list stays unchanged.
  if (!item->Brush.Capture(&picture)) return;
  item->Caption = std::to_string(std::max(pw, ph));
  if (tw < pw) ResizeBitmapInPlace(tw, th, 2, picture);
  if (!item->Thumbnail.Capture(&picture)) return;
  List.push_back(std::move(item));
}

// The height test comes first and so keeps a zero height away from the remainder. 1200 x 400
// passes with three frames; 100 x 60 fails, as 40 pixels are left over.
bool BrushStripSizeAccepted(int Width, int Height) {
  return Height > 2 && Height <= MaxBrushSide && Width <= MaxBrushStripWidth && Width >= Height &&
         Width % Height == 0;
}

void AddBrushStrip(TBrushList& List, const TBitmap& Bitmap, int ItemHeight) {
  if (static_cast<int>(List.size()) >= MaxBrushCount) return;
  const int w = Bitmap.Width(), h = Bitmap.Height();
  if (!BrushStripSizeAccepted(w, h)) return;
  // As the width is a multiple of the height, less than twice the height means exactly one square.
  if (w < 2 * h) {
    AddBrush(List, Bitmap, ItemHeight);
    return;
  }
  TBitmap source;
  source.Assign(Bitmap);
  source.SetPixelFormat(TPixelFormat::pf24bit);
  // The list size is tested again per frame because AddBrush may skip one: with 39 entries and a
  // white first frame, the second frame still gets the last place.
  for (int k = 0; k < w / h && static_cast<int>(List.size()) < MaxBrushCount; ++k) {
    TBitmap frame(h, h, TPixelFormat::pf24bit);
    // With h = 32 and k = 2, each row copies 96 bytes starting at byte 192.
    for (int y = 0; y < h; ++y)
      std::memcpy(frame.ScanLine(y), source.ScanLine(y) + int64_t(k) * h * 3, size_t(h) * 3);
    AddBrush(List, frame, ItemHeight);
  }
}

// Width and Height are written on success only. The 24 bytes hold the signature, the length and
// type of the first chunk, then the two sizes.
bool ReadPngHeaderSize(const std::filesystem::path& FileName, int& Width, int& Height) {
  std::ifstream in(FileName, std::ios::binary);
  unsigned char b[24];
  if (!in.read(reinterpret_cast<char*>(b), sizeof b)) return false;
  static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (std::memcmp(b, signature, 8) != 0 || std::memcmp(b + 12, "IHDR", 4) != 0) return false;
  // PNG stores numbers with the high byte first; building them from single bytes works on any host
  // byte order.
  auto be = [&](int o) {
    return uint32_t(b[o]) << 24 | uint32_t(b[o + 1]) << 16 | uint32_t(b[o + 2]) << 8 | uint32_t(b[o + 3]);
  };
  const uint32_t w = be(16), h = be(20);
  if (w > 0x7FFFFFFF || h > 0x7FFFFFFF) return false;
  Width = static_cast<int>(w);
  Height = static_cast<int>(h);
  return true;
}

// True means the picture was decoded and handed on, not that the list grew: a wholly white strip
// also gives true.
bool AddBrushFile(TBrushList& List, const std::filesystem::path& FileName, int ItemHeight) {
  if (static_cast<int>(List.size()) >= MaxBrushCount) return false;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(FileName, ec)) return false;
  // The header's sizes decide before any pixel is decoded: a huge picture
  // in the Brushes folder costs nothing.
  int w = 0, h = 0;
  if (!ReadPngHeaderSize(FileName, w, h) || !BrushStripSizeAccepted(w, h)) return false;
  TBitmap picture;
  std::string name = FileName.string();
  OptionsOE.Silent = true;
  int result = -1;
  try {
    result = OpenImageFile(name, picture, std::string());
  } catch (...) {
    result = -1;
  }
  if (result != 1 || picture.Empty()) return false;
  picture.SetPixelFormat(TPixelFormat::pf24bit);
  AddBrushStrip(List, picture, ItemHeight);
  return true;
}

// Bytes from 0x80 up pass, so UTF-8 names are accepted. Two dots are refused anywhere, even inside
// "a..b".
bool IsBareBrushSetName(const std::string& Name) {
  if (Name.empty() || Name == "." || Name.find("..") != std::string::npos) return false;
  for (unsigned char c : Name)
    if (c == '/' || c == '\\' || c < 0x20 || c == ':') return false;
  return true;
}

std::filesystem::path BrushSetFile(const std::string& Name) {
  if (!IsBareBrushSetName(Name)) return {};
  return BrushesFolder() / std::filesystem::path(Name + ".png");
}

std::filesystem::path FindBrushSetFile(const std::string& Name) {
  const std::filesystem::path exact = BrushSetFile(Name);
  std::error_code ec;
  if (exact.empty() || std::filesystem::is_regular_file(exact, ec)) return exact;
  // Sets copied from another system may differ in letter case only.
  std::vector<std::filesystem::path> matches;
  std::string lower = Name + ".png";
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (std::filesystem::directory_iterator it(BrushesFolder(), ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code ec2;
    if (ToLowerEquals(it->path().filename().string(), lower.c_str()) && it->is_regular_file(ec2))
      matches.push_back(it->path());
  }
  if (matches.empty()) return {};
  // Directory order is unspecified, so sorting makes the choice repeatable: for "soft", SOFT.png
  // wins over Soft.png because capitals sort first.
  std::sort(matches.begin(), matches.end());
  return matches.front();
}

std::vector<std::string> ListBrushSets() {
  std::vector<std::string> names;
  std::error_code ec;
  const auto folder = BrushesFolder();
  if (folder.empty()) return names;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const auto& p = it->path();
    std::string ext = p.extension().string();
    if (!ToLowerEquals(ext, ".png")) continue;
    std::error_code ec2;
    if (!it->is_regular_file(ec2)) continue;
    std::string stem = p.stem().string();
    // Names that BrushSetFile would refuse are left out, so a listed name can be resolved again.
    if (ToLowerEquals(stem, "default") || !IsBareBrushSetName(stem)) continue;
    names.push_back(stem);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::filesystem::path BrushesFolder() { return BrushesFolderRef(); }
void SetBrushesFolder(const std::filesystem::path& Folder) { BrushesFolderRef() = Folder; }

void BrushToBitmap(const TBmp8& Brush, TBitmap& Bitmap) {
  Bitmap.SetPixelFormat(TPixelFormat::pf24bit);
  Bitmap.SetSize(Brush.Width(), Brush.Height());
  if (!Brush.Empty()) Brush.PutAll(Bitmap);
}

// Brush and thumbnail are mirrored alike so that the list keeps matching the brush. The caption
// stays valid because the sizes do not change.
void MirrorBrush(TBmpListItem& Item, bool Horizontal) {
  for (TBmp8* b : {&Item.Brush, &Item.Thumbnail}) {
    if (b->Empty()) continue;
    TBitmap bitmap;
    BrushToBitmap(*b, bitmap);
    const int w = bitmap.Width(), h = bitmap.Height();
    TBitmap mirrored(w, h, TPixelFormat::pf24bit);
    for (int y = 0; y < h; ++y) {
      // Rows are read from a separate bitmap, as mirroring within one would overwrite rows still
      // needed. Upside down with h = 5, row 0 takes row 4 and row 2 stays.
      const uint8_t* s = bitmap.ScanLine(Horizontal ? y : h - 1 - y);
      uint8_t* d = mirrored.ScanLine(y);
      if (Horizontal)
        for (int x = 0; x < w; ++x) std::memcpy(d + x * 3, s + (w - 1 - x) * 3, 3);
      else
        std::memcpy(d, s, size_t(w) * 3);
    }
    b->Capture(&mirrored);
  }
}
