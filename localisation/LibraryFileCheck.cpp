/*
 * Decides from a library file's bytes alone whether it may be loaded, before any of its code can
 * run. The file is read into memory, its headers are compared with the program's own, and its
 * dynamic section gives the addresses of the symbol, string and hash tables. FileOffset turns
 * those addresses into file offsets, and TSymbols then looks up the text exports through a hash
 * table. Reads go through TImage, which answers nullopt outside the bytes. One of the hash tables
 * must be accepted before a name is looked up.
 */
#include "localisation/LibraryFileCheck.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/core/Texts.h"

// The program's own ELF header, put there by the linker: the kind a library
// must be of to be loaded into it.
extern "C" const ElfW(Ehdr) __ehdr_start;

namespace {

using TEhdr = ElfW(Ehdr);
using TPhdr = ElfW(Phdr);
using TShdr = ElfW(Shdr);
using TDyn = ElfW(Dyn);
using TSym = ElfW(Sym);

// A language library holds a few hundred kilobytes; anything far larger is
// not one.
constexpr std::uint64_t MaxLibrarySize = 64u << 20;

// A bounds-checked view of the file. It owns nothing, so the bytes must outlive it and the
// TSymbols that refers to it.
class TImage {
 public:
  explicit TImage(std::string_view Bytes) : bytes_(Bytes) {}
  std::uint64_t Size() const { return bytes_.size(); }
  bool Holds(std::uint64_t Offset, std::uint64_t Length) const {
    // Subtracting after the first test keeps huge values from wrapping, as Offset + Length could.
    // With 100 bytes, offset 96 and length 8 fail because only 4 remain.
    return Offset <= bytes_.size() && Length <= bytes_.size() - Offset;
  }
  template <typename T>
  std::optional<T> Read(std::uint64_t Offset) const {
    if (!Holds(Offset, sizeof(T))) return std::nullopt;
    T value;
    // Copied rather than cast, since an offset taken from the file need not be aligned for T.
    std::memcpy(&value, bytes_.data() + Offset, sizeof(T));
    return value;
  }
  // The zero-terminated name at Offset within a string table of Size bytes.
  std::optional<std::string_view> Name(std::uint64_t Table, std::uint64_t TableSize, std::uint64_t Offset) const {
    if (!Holds(Table, TableSize) || Offset >= TableSize) return std::nullopt;
    const std::string_view table = bytes_.substr(Table, TableSize);
    // The terminating zero must lie inside the table; a name running past its end gives nullopt.
    const size_t end = table.find('\0', Offset);
    if (end == std::string_view::npos) return std::nullopt;
    return table.substr(Offset, end - Offset);
  }

 private:
  std::string_view bytes_;
};

// The file offset of a run of Length bytes at the virtual address Address,
// inside the file part of one loadable segment.
std::optional<std::uint64_t> FileOffset(const std::vector<TPhdr>& Loads, std::uint64_t Address, std::uint64_t Length) {
  // A segment with p_vaddr 0x2000, p_offset 0x1000 and p_filesz 0x300 maps address 0x2010 to
  // offset 0x1010. Addresses in the zero-filled part beyond p_filesz have no bytes in the file and
  // are not found.
  for (const TPhdr& p : Loads) {
    if (Address < p.p_vaddr) continue;
    const std::uint64_t within = Address - p.p_vaddr;
    if (within > p.p_filesz || Length > p.p_filesz - within) continue;
    return p.p_offset + within;
  }
  return std::nullopt;
}

// Must match the hash stored in DT_GNU_HASH tables, wrapping at 32 bits and taking bytes as
// unsigned. "a" gives 5381 * 33 + 97 = 177670.
std::uint32_t GnuHash(std::string_view Name) {
  std::uint32_t h = 5381;
  for (unsigned char c : Name) h = h * 33 + c;
  return h;
}

// The DT_HASH function: the top four bits are folded back and cleared at each step, so the result
// fits in 28 bits. "ab" gives 0x61, then 0x610 + 0x62 = 0x672.
std::uint32_t SysvHash(std::string_view Name) {
  std::uint32_t h = 0;
  for (unsigned char c : Name) {
    h = (h << 4) + c;
    const std::uint32_t g = h & 0xf0000000u;
    if (g) h ^= g >> 24;
    h &= ~g;
  }
  return h;
}

// The dynamic symbols as the dynamic loader looks names up in them.
class TSymbols {
 public:
  TSymbols(const TImage& Image, std::uint64_t SymTab, std::uint64_t StrTab, std::uint64_t StrSize)
      : image_(Image), symTab_(SymTab), strTab_(StrTab), strSize_(StrSize) {}

  bool UseGnuHash(std::uint64_t Offset) {
    const auto n = image_.Read<std::uint32_t>(Offset);
    const auto first = image_.Read<std::uint32_t>(Offset + 4);
    const auto bloom = image_.Read<std::uint32_t>(Offset + 8);
    if (!n || !first || !bloom || *n == 0) return false;
    // Four 32-bit header words come first, then the Bloom filter in address-sized words, the
    // buckets and the chains. With 8-byte addresses, one filter word and 3 buckets, the buckets
    // start at Offset + 24 and the chains at Offset + 36. The filter is skipped, as it only speeds
    // up misses.
    gnuBuckets_ = Offset + 16 + std::uint64_t(*bloom) * sizeof(ElfW(Addr));
    gnuChains_ = gnuBuckets_ + std::uint64_t(*n) * 4;
    if (!image_.Holds(gnuBuckets_, std::uint64_t(*n) * 4)) return false;
    gnuCount_ = *n;
    gnuFirst_ = *first;
    return true;
  }
  bool UseSysvHash(std::uint64_t Offset) {
    const auto n = image_.Read<std::uint32_t>(Offset);
    const auto chains = image_.Read<std::uint32_t>(Offset + 4);
    if (!n || !chains || *n == 0 || !image_.Holds(Offset + 8, (std::uint64_t(*n) + *chains) * 4)) return false;
    sysvBuckets_ = Offset + 8;
    sysvCount_ = *n;
    sysvChains_ = *chains;
    return true;
  }

  // The symbol of that name; nullopt when it is not there, false in Sound
  // when the tables cannot be walked.
  std::optional<TSym> Find(std::string_view Name, bool& Sound) const {
    // A non-zero gnuCount_ marks an accepted GNU table. The lookups only ever clear Sound, so the
    // caller sets it to true first.
    if (gnuCount_) return FindGnu(Name, Sound);
    return FindSysv(Name, Sound);
  }

 private:
  std::optional<TSym> SymbolNamed(std::uint32_t Index, std::string_view Name, bool& Sound) const {
    const auto sym = image_.Read<TSym>(symTab_ + std::uint64_t(Index) * sizeof(TSym));
    if (!sym) {
      Sound = false;
      return std::nullopt;
    }
    const auto name = image_.Name(strTab_, strSize_, sym->st_name);
    if (!name) {
      Sound = false;
      return std::nullopt;
    }
    // An undefined symbol is a name the library imports, so it does not count as an export.
    if (*name == Name && sym->st_shndx != SHN_UNDEF) return sym;
    return std::nullopt;
  }

  std::optional<TSym> FindGnu(std::string_view Name, bool& Sound) const {
    const std::uint32_t h = GnuHash(Name);
    const auto start = image_.Read<std::uint32_t>(gnuBuckets_ + std::uint64_t(h % gnuCount_) * 4);
    if (!start) {
      Sound = false;
      return std::nullopt;
    }
    if (*start == 0) return std::nullopt;
    // Symbols below gnuFirst_ are not in the hash table, and i - gnuFirst_ would wrap for them.
    if (*start < gnuFirst_) {
      Sound = false;
      return std::nullopt;
    }
    // A chain ends at an entry with its low bit set; a damaged one is cut
    // off after as many entries as the table could hold.
    for (std::uint32_t i = *start; i - *start < (1u << 20); ++i) {
      const auto entry = image_.Read<std::uint32_t>(gnuChains_ + std::uint64_t(i - gnuFirst_) * 4);
      if (!entry) {
        Sound = false;
        return std::nullopt;
      }
      // The low bit is the end mark, not part of the hash, so it is left out: entry 0x1234 matches
      // hash 0x1235. Different names can share a hash, so SymbolNamed compares the text.
      if ((*entry | 1u) == (h | 1u))
        if (auto sym = SymbolNamed(i, Name, Sound)) return sym;
      if (!Sound || (*entry & 1u)) return std::nullopt;
    }
    Sound = false;
    return std::nullopt;
  }

  std::optional<TSym> FindSysv(std::string_view Name, bool& Sound) const {
    if (!sysvCount_) {
      Sound = false;
      return std::nullopt;
    }
    auto index = image_.Read<std::uint32_t>(sysvBuckets_ + std::uint64_t(SysvHash(Name) % sysvCount_) * 4);
    for (std::uint32_t steps = 0; index && *index != STN_UNDEF; ++steps) {
      // The step limit ends a chain that loops back on itself.
      if (*index >= sysvChains_ || steps > sysvChains_) {
        Sound = false;
        return std::nullopt;
      }
      if (auto sym = SymbolNamed(*index, Name, Sound)) return sym;
      if (!Sound) return std::nullopt;
      // Chain words follow the buckets: with 3 buckets, the link of symbol 5 is word 8, 32 bytes
      // after sysvBuckets_.
      index = image_.Read<std::uint32_t>(sysvBuckets_ + (std::uint64_t(sysvCount_) + *index) * 4);
    }
    // An empty index means a link could not be read; STN_UNDEF is the normal end of a chain and
    // leaves Sound alone.
    if (!index) Sound = false;
    return std::nullopt;
  }

  const TImage& image_;
  std::uint64_t symTab_, strTab_, strSize_;
  std::uint64_t gnuBuckets_ = 0, gnuChains_ = 0;
  std::uint32_t gnuCount_ = 0, gnuFirst_ = 0;
  std::uint64_t sysvBuckets_ = 0;
  std::uint32_t sysvCount_ = 0, sysvChains_ = 0;
};

}  // namespace

TLibraryFileCheck CheckLibraryImage(std::string_view Bytes) {
  const TImage image(Bytes);
  const auto header = image.Read<TEhdr>(0);
  if (Bytes.size() < SELFMAG || std::memcmp(Bytes.data(), ELFMAG, SELFMAG) != 0) return TLibraryFileCheck::Damaged;
  if (!header) return TLibraryFileCheck::Damaged;
  const TEhdr& own = __ehdr_start;
  // Tested before the entry sizes, which differ between word sizes; otherwise a library of the
  // other word size would be reported as Damaged.
  if (header->e_ident[EI_CLASS] != own.e_ident[EI_CLASS] || header->e_ident[EI_DATA] != own.e_ident[EI_DATA] ||
      header->e_machine != own.e_machine || header->e_type != ET_DYN)
    return TLibraryFileCheck::OtherKind;
  if (header->e_ident[EI_VERSION] != EV_CURRENT || header->e_phentsize != sizeof(TPhdr) || header->e_phnum == 0)
    return TLibraryFileCheck::Damaged;
  if (!image.Holds(header->e_phoff, std::uint64_t(header->e_phnum) * sizeof(TPhdr)))
    return TLibraryFileCheck::Damaged;
  if (header->e_shnum != 0 &&
      (header->e_shentsize != sizeof(TShdr) ||
       !image.Holds(header->e_shoff, std::uint64_t(header->e_shnum) * sizeof(TShdr))))
    return TLibraryFileCheck::Damaged;

  std::vector<TPhdr> loads;
  std::optional<TPhdr> dynamic;
  for (std::uint16_t i = 0; i < header->e_phnum; ++i) {
    // The whole table was checked against the file above, so this Read has a value.
    const TPhdr p = *image.Read<TPhdr>(header->e_phoff + std::uint64_t(i) * sizeof(TPhdr));
    // A segment the file does not hold whole is where a cut-off copy would
    // fault once mapped.
    if ((p.p_type == PT_LOAD || p.p_type == PT_DYNAMIC) &&
        (!image.Holds(p.p_offset, p.p_filesz) || p.p_filesz > p.p_memsz))
      return TLibraryFileCheck::Damaged;
    if (p.p_type == PT_LOAD) loads.push_back(p);
    if (p.p_type == PT_DYNAMIC) dynamic = p;
  }
  if (loads.empty() || !dynamic) return TLibraryFileCheck::Damaged;

  std::uint64_t symTab = 0, strTab = 0, strSize = 0, gnuHash = 0, sysvHash = 0, symEnt = sizeof(TSym);
  bool ended = false;
  for (std::uint64_t at = dynamic->p_offset; at + sizeof(TDyn) <= dynamic->p_offset + dynamic->p_filesz;
       at += sizeof(TDyn)) {
    const TDyn d = *image.Read<TDyn>(at);
    if (d.d_tag == DT_NULL) {
      ended = true;
      break;
    }
    switch (d.d_tag) {
      case DT_SYMTAB: symTab = d.d_un.d_ptr; break;
      case DT_STRTAB: strTab = d.d_un.d_ptr; break;
      case DT_STRSZ: strSize = d.d_un.d_val; break;
      case DT_SYMENT: symEnt = d.d_un.d_val; break;
      case DT_GNU_HASH: gnuHash = d.d_un.d_ptr; break;
      case DT_HASH: sysvHash = d.d_un.d_ptr; break;
      default: break;
    }
  }
  if (!ended || !symTab || !strTab || symEnt != sizeof(TSym) || (!gnuHash && !sysvHash))
    return TLibraryFileCheck::Damaged;
  // The symbol count is not known here, so only the first entry is checked; SymbolNamed checks
  // each later one as it reads it.
  const auto symOffset = FileOffset(loads, symTab, sizeof(TSym));
  const auto strOffset = FileOffset(loads, strTab, strSize);
  if (!symOffset || !strOffset) return TLibraryFileCheck::Damaged;
  TSymbols symbols(image, *symOffset, *strOffset, strSize);
  bool tables = false;
  if (gnuHash)
    if (const auto at = FileOffset(loads, gnuHash, 16)) tables = symbols.UseGnuHash(*at);
  // DT_HASH is the fallback when the GNU table is absent or refused.
  if (!tables && sysvHash)
    if (const auto at = FileOffset(loads, sysvHash, 8)) tables = symbols.UseSysvHash(*at);
  if (!tables) return TLibraryFileCheck::Damaged;

  for (const TTextKeyInfo& info : TextKeyTable()) {
    if (!info.ReadByProgram() && info.Use != TTextUse::Version) continue;
    bool sound = true;
    const auto sym = symbols.Find(info.Name, sound);
    if (!sound) return TLibraryFileCheck::Damaged;
    // A missing export is accepted. The type is the low four bits of st_info: 0x12 is a global
    // function and passes, 0x11 is a global data object and does not. The reader calls these
    // symbols as functions, so data must not get through.
    if (sym && ELF64_ST_TYPE(sym->st_info) != STT_FUNC) return TLibraryFileCheck::DataExports;
  }
  return TLibraryFileCheck::Sound;
}

TLibraryFileCheck CheckLibraryFile(const std::string& FileName) {
  // O_NONBLOCK keeps the open from waiting for a writer if the name is a FIFO; the S_ISREG test
  // then turns it away.
  const int fd = open(FileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return TLibraryFileCheck::Damaged;
  struct stat st {};
  std::string bytes;
  // The size is tested before the buffer is allocated.
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && std::uint64_t(st.st_size) <= MaxLibrarySize) {
    bytes.resize(size_t(st.st_size));
    size_t got = 0;
    while (got < bytes.size()) {
      const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
      if (n <= 0) break;
      got += size_t(n);
    }
    // If the file ended early, only the bytes really read are judged.
    bytes.resize(got);
  }
  close(fd);
  if (bytes.empty()) return TLibraryFileCheck::Damaged;
  return CheckLibraryImage(bytes);
}
