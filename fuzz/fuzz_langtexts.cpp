// Feeds arbitrary bytes to the checks of a language library's texts, read
// from a fake library whose exports answer pieces of the input (split at
// zero bytes, cut at 1000 bytes as a library's buffer cuts them). The first
// byte picks the version and code page it claims. Whatever it answers, the
// texts the program keeps are valid UTF-8 whose placeholders fit the ones
// the program passes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <QString>

#include "localisation/LoadDLLTranslation.h"
#include "platform/core/Placeholders.h"
#include "platform/core/Texts.h"

namespace {

bool ValidUtf8(const std::string& Text) {
  const QByteArray bytes = QByteArray::fromStdString(Text);
  return QString::fromUtf8(bytes).toUtf8() == bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t flags = data[0];
  std::vector<std::string> pieces(1);
  for (size_t i = 1; i < size; ++i) {
    if (data[i] == 0) pieces.emplace_back();
    else pieces.back() += char(data[i]);
  }
  static const char* const versions[] = {"1.7", "1.8", "1.6", nullptr};
  static const char* const charsets[] = {"", "UTF-8", "CP1250", "CP1254", "ISO-8859-1", "UTF-16", "KOI8-R"};
  size_t next = 0;
  const TTranslationTextReader read = [&](const char* Name, std::string& Text) {
    const std::string name = Name;
    if (name == "GetCompatibility") {
      if (!versions[flags & 3]) return false;
      Text = versions[flags & 3];
      return true;
    }
    if (name == "GetTrCharset" && (flags & 4)) {
      Text = charsets[(flags >> 3) % 7];
      return true;
    }
    const std::string& piece = pieces[next++ % pieces.size()];
    // A piece starting with 0x01 stands for a missing export.
    if (!piece.empty() && piece[0] == '\x01') return false;
    Text = piece.substr(0, 1000);
    return true;
  };
  ResetTextsForTesting();
  if (AcceptTranslationTexts(read)) {
    for (const TTextKeyInfo& info : TextKeyTable()) {
      if (!info.Variable || !info.ReadByProgram() || info.Use != TTextUse::Text) continue;
      if (!ValidUtf8(*info.Variable)) std::abort();
      const std::string sig = FormatPlaceholders(*info.Variable);
      if (std::string_view(info.Signature).substr(0, sig.size()) != sig) std::abort();
    }
  }
  ResetTextsForTesting();
  return 0;
}
