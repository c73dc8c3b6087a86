// Feeds arbitrary bytes to the checks of a language library's answers, as the
// reading child hands them over: either the child's reply itself (the first
// byte's top bit set), or the answers of a fake library whose exports answer
// pieces of the input (split at zero bytes, cut at 1000 bytes as a library's
// buffer cuts them), the first byte picking the version and code page it
// claims. Whatever it answers, the texts the program keeps are valid UTF-8
// whose placeholders fit the ones the program passes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <QString>

#include "localisation/LibraryReader.h"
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
  TLibraryAnswers answers;
  if (flags & 0x80) {
    if (!DecodeLibraryAnswers(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1), answers))
      return 0;
  } else {
    std::vector<std::string> pieces(1);
    for (size_t i = 1; i < size; ++i) {
      if (data[i] == 0) pieces.emplace_back();
      else pieces.back() += char(data[i]);
    }
    static const char* const versions[] = {"1.7", "1.8", "1.6", nullptr};
    static const char* const charsets[] = {"", "UTF-8", "CP1250", "CP1254", "ISO-8859-1", "UTF-16", "KOI8-R"};
    answers.Outcome = TReaderOutcome::Answered;
    const auto table = TextKeyTable();
    size_t next = 0;
    for (size_t key = 0; key < table.size(); ++key) {
      const TTextKeyInfo& info = table[key];
      TExportAnswer a;
      a.Key = static_cast<std::uint16_t>(key);
      a.ReturnedDest = a.Terminated = true;
      if (info.Use == TTextUse::Version) {
        if (!versions[flags & 3]) continue;
        a.Text = versions[flags & 3];
        answers.Answers.push_back(a);
        answers.Answers.push_back(a);
        continue;
      }
      if (!info.ReadByProgram()) continue;
      if (std::string_view(info.Name) == "GetTrCharset" && (flags & 4)) {
        a.Text = charsets[(flags >> 3) % 7];
        answers.Answers.push_back(a);
        continue;
      }
      const std::string& piece = pieces[next++ % pieces.size()];
      // A piece starting with 0x01 stands for a missing export, 0x02 for one
      // that answers another pointer, 0x03 for one that leaves no zero.
      if (!piece.empty() && piece[0] == '\x01') continue;
      if (!piece.empty() && piece[0] == '\x02') a.ReturnedDest = false;
      if (!piece.empty() && piece[0] == '\x03') a.Terminated = false;
      a.Text = piece.substr(0, 1000);
      answers.Answers.push_back(std::move(a));
    }
  }
  ResetTextsForTesting();
  if (AcceptLibraryAnswers(answers) == TLibraryVerdict::Accepted) {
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
