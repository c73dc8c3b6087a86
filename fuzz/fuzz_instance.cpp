// Feeds arbitrary bytes to the single-instance message reader, which reads
// what another process sent: it may refuse them, never crash or overrun,
// and what it accepts stays within the message's bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QByteArray>
#include <QStringList>

#include "shell/OneInstance.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray message(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  QStringList params;
  bool complete = false;
  if (!DecodeInstanceMessage(message, params, complete)) return 0;
  if (!complete && !params.isEmpty()) std::abort();
  if (params.size() > MaxInstanceEntries) std::abort();
  for (const QString& p : params)
    if (p.toUtf8().size() > 3 * MaxInstanceEntryBytes) std::abort();  // replacement characters may grow it
  return 0;
}
