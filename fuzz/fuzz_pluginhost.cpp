// Feeds arbitrary bytes to what the plug-in host checks of a plug-in's
// hands: its bitmap buffers (sizes, rows and tokens it may forge or reuse
// after freeing), the text fields of its header and the texts it copies
// back, and the files and folders it would be loaded from (made with the
// modes the input picks in a private folder). Never a crash, an overrun or a
// leak; what the host hands back stays inside what it allocated.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <QImage>

#include "plugins/PluginCallbacks.h"
#include "plugins/Plugins.h"

namespace {

namespace fs = std::filesystem;

class TInput {
 public:
  TInput(const uint8_t* Data, size_t Size) : p_(Data), n_(Size) {}
  bool More() const { return at_ < n_; }
  uint8_t Byte() { return at_ < n_ ? p_[at_++] : 0; }
  int32_t Int() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(Byte()) << (8 * i);
    return int32_t(v);
  }
  std::string Text() {
    const size_t n = Byte();
    std::string s;
    while (s.size() < n && More()) s += char(Byte());
    return s;
  }

 private:
  const uint8_t* p_;
  size_t n_, at_ = 0;
};

// A side of a buffer: small (negative and zero too), or huge; a huge side
// with a small one is made large enough that the host must refuse the
// buffer, so no run allocates beyond a few megabytes.
int32_t Side(TInput& In, bool& Huge) {
  const uint8_t b = In.Byte();
  static const int32_t huge[] = {INT32_MAX, INT32_MIN, 1 << 30, 46341, 65536, 1 << 20, 16385, -65536};
  Huge = (b & 0x80) != 0;
  return Huge ? huge[b & 7] : int32_t(int8_t(b << 1)) / 2;
}

// The private folder of this process where the file checks look.
const fs::path& Folder() {
  static const fs::path folder = [] {
    char name[] = "/tmp/fuzz_pluginhost.XXXXXX";
    if (!mkdtemp(name)) std::abort();
    return fs::path(name);
  }();
  return folder;
}

void FileChecks(TInput& In) {
  static const mode_t modes[] = {0600, 0644, 0620, 0602, 0755, 0777, 0700, 01777};
  const fs::path dir = Folder() / "d";
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directory(dir, ec);
  std::string name = In.Text();
  for (char& c : name)
    if (c == '/' || c == 0) c = '_';
  if (name.empty() || name == "." || name == "..") name = "p";
  const fs::path file = dir / name;
  if (In.Byte() & 1) {
    std::ofstream(file) << "x";
    ::chmod(file.c_str(), modes[In.Byte() & 7]);
  } else {
    fs::create_directory(file, ec);
  }
  ::chmod(dir.c_str(), modes[In.Byte() & 7]);
  const bool trusted = PluginFileTrusted(file.string());
  struct stat st {};
  // A file others may write is never trusted, nor one in such a folder.
  if (trusted && (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & 022))) std::abort();
  (void)Is8bfHostPresent(dir.string());
  (void)PluginFileTrusted(In.Text());  // any path: only looked at
  ::chmod(dir.c_str(), 0700);
}

void TextChecks(TInput& In) {
  const std::string field = In.Text();
  const std::string text = PluginFieldText(field.data(), field.size());
  if (text.size() > field.size() || text.find('\0') != std::string::npos) std::abort();
  std::string plain, caption;
  SplitPluginTitle(In.Text(), plain, caption);
  const int32_t max = int32_t(In.Byte()) - 8;
  std::vector<char> dest(size_t(std::max(max, 0)) + 1, '\x7F');
  const std::string source = In.Text();
  CopyPluginText(max < 0 ? nullptr : dest.data(), max, source);
  if (max >= 0) {
    const size_t n = std::strlen(dest.data());
    if (n > size_t(max) || source.compare(0, n, dest.data(), n) != 0) std::abort();
    // Never a character cut in two (a text may start with a stray
    // continuation byte: then nothing is copied).
    if (n > 0 && n < source.size() && (uint8_t(source[n]) & 0xC0) == 0x80) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TInput in(data, size);
  TPluginBitmapBuffer held[4] = {};
  std::vector<void*> tokens;        // every token the host gave, freed or not
  std::map<void*, int32_t> rowBytes;  // and the row length of its buffer
  for (int step = 0; step < 64 && in.More(); ++step) {
    const uint8_t op = in.Byte();
    TPluginBitmapBuffer& b = held[(op >> 4) & 3];
    switch (op & 15) {
      case 0: {
        bool hugeW = false, hugeH = false;
        b.Width = Side(in, hugeW);
        b.Height = Side(in, hugeH);
        if (hugeW != hugeH) (hugeW ? b.Height : b.Width) = 32768;
        if (HostCreateBitmapBuffer(&b)) {
          if (b.Bitmap == nullptr || b.RowBytes != b.Width * 3 || b.Stride < b.RowBytes || b.Stride % 4 ||
              int64_t(b.ImageSize) != int64_t(b.Stride) * b.Height)
            std::abort();
          tokens.push_back(b.Bitmap);
          rowBytes[b.Bitmap] = b.RowBytes;
          std::memset(b.Bits, 0x5A, size_t(b.RowBytes));
        }
        break;
      }
      case 1: HostFreeBitmapBuffer(&b); break;
      case 2: {
        const int32_t row = in.Byte() & 1 ? in.Int() : int32_t(in.Byte()) - 4;
        // A row the host answers holds the whole row of the buffer it named.
        if (uint8_t* p = HostGetBufferRow(&b, row)) std::memset(p, 0xA5, size_t(rowBytes.at(b.Bitmap)));
        break;
      }
      case 3:
        if (TPluginBitmap handle = HostReleaseBitmapHandle(&b)) {
          auto* image = static_cast<QImage*>(handle);
          if (int64_t(image->width()) * 3 != rowBytes.at(b.Bitmap)) std::abort();
          delete image;
        }
        break;
      case 4: {  // a forged token: another slot's, a freed one, or any value
        const uint8_t how = in.Byte();
        if (how & 1 && !tokens.empty()) b.Bitmap = tokens[in.Byte() % tokens.size()];
        else b.Bitmap = reinterpret_cast<void*>(uintptr_t(uint32_t(in.Int())));
        break;
      }
      case 5: b = held[in.Byte() & 3]; break;  // a copy of another slot's struct
      case 6: HostFreeBitmapBuffer(nullptr), HostGetBufferRow(nullptr, 0), HostReleaseBitmapHandle(nullptr); break;
      case 7: {
        const int w = in.Byte() % 8, h = in.Byte() % 8;
        const QImage image(w, h, in.Byte() & 1 ? QImage::Format_BGR888 : QImage::Format_RGB32);
        const bool accepted = PluginBitmapAccepted(&image, in.Byte() % 8, in.Byte() % 8);
        if (accepted && image.format() != QImage::Format_BGR888) std::abort();
        (void)PluginBitmapAccepted(nullptr, 0, 0);
        break;
      }
      case 8: TextChecks(in); break;
      case 9: FileChecks(in); break;
      default: break;
    }
  }
  // Every buffer left is freed for the next input.
  for (void* token : tokens) {
    TPluginBitmapBuffer b{};
    b.Bitmap = token;
    HostFreeBitmapBuffer(&b);
  }
  return 0;
}
