// Single instance: the first start listens on a local socket of the user's
// desktop; a second start on the same desktop hands it its file names and
// quits. The socket lives in $XDG_RUNTIME_DIR (a folder only the user may
// enter), or in a private folder of the user under the temporary folder;
// its name carries the user id and the display, so the same user logged in
// twice (or on a remote desktop) gets one instance per desktop, and it
// admits only connections of the same user. A message holds
// at most 20 file names, each made absolute by the sender and bounded in
// length, as is the whole message.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;
class QLocalSocket;

inline constexpr int MaxInstanceEntries = 20;
inline constexpr int MaxInstanceEntryBytes = 4096;     // one path
inline constexpr int MaxInstanceMessageBytes = 96 * 1024;

class TOneInstance : public QObject {
  Q_OBJECT
 public:
  // Name: the socket's file name; empty gives "brindlewick-<uid>-<key>",
  // the key made from InstanceDesktopKey().
  explicit TOneInstance(QObject* Parent = nullptr, const QString& Name = QString());
  ~TOneInstance() override;

  // True when this is the first instance (now listening), or when no
  // private folder for the socket exists (then the program runs alone).
  // False when a running instance took Params (already made absolute by
  // MakeInstanceParams); this process then quits.
  bool FirstInstance(const QStringList& Params);

  // The socket's full path; empty when no private folder was found.
  QString ServerPath() const { return path_; }

 signals:
  // The running instance received a second start's entries.
  void OnInstanceStarted(const QStringList& Params);

 private:
  void OnNewConnection();
  enum TSendResult { srHandedOver, srNoAnswer, srNobody };
  TSendResult SendTo(const QStringList& Params);

  QString path_;
  QLocalServer* server_ = nullptr;
};

// The entries a second start sends: its first 20 arguments, the file names
// made absolute against the current folder; switches as they are.
QStringList MakeInstanceParams(const QStringList& Arguments, const QString& CurrentFolder);

// The message format: "BRW1", a count, then each entry as a 32-bit length
// and UTF-8 bytes (all integers big-endian). Decode answers false for a
// message that breaks a bound or is not complete.
QByteArray EncodeInstanceMessage(const QStringList& Params);
bool DecodeInstanceMessage(const QByteArray& Message, QStringList& Params, bool& Complete);

// The private runtime folder: $XDG_RUNTIME_DIR when it is a folder owned by
// the user with mode 0700; else the user's own private folder under the
// temporary folder; empty when neither can be trusted.
QString PrivateRuntimeFolder();

// What tells one desktop of the user from another: the X display without
// its screen number ($DISPLAY ":1.0" and ":1" are one display), the Wayland
// display and $XDG_RUNTIME_DIR, as the session set them.
QString InstanceDesktopKey();
