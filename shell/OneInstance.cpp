// The single-instance socket and its message.
#include "shell/OneInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>
#include <QtEndian>
#include <memory>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kMagic[4] = {'B', 'R', 'W', '1'};
constexpr int kConnectMs = 1000;
constexpr int kReplyMs = 3000;
// A client that does not finish its message in this time is dropped.
constexpr int kClientMs = 5000;

void AppendU32(QByteArray& out, quint32 v) {
  char b[4];
  qToBigEndian(v, b);
  out.append(b, 4);
}

quint32 U32At(const QByteArray& in, qsizetype pos) { return qFromBigEndian<quint32>(in.constData() + pos); }

bool PrivateFolder(const QString& folder) {
  struct stat st;
  const QByteArray f = QFile::encodeName(folder);
  if (f.isEmpty() || lstat(f.constData(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 0077) == 0;
}

// The socket's connection comes from this user.
bool PeerIsThisUser(qintptr fd) {
  struct ucred cred;
  socklen_t len = sizeof(cred);
  if (getsockopt(int(fd), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  return cred.uid == getuid();
}

}  // namespace

QString PrivateRuntimeFolder() {
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && PrivateFolder(runtime)) return runtime;
  // No runtime folder: a folder of our own under the temporary folder,
  // trusted only when it is ours, private and not a link.
  const QString own = QDir::tempPath() + QStringLiteral("/brindlewick-%1").arg(getuid());
  mkdir(QFile::encodeName(own).constData(), 0700);
  return PrivateFolder(own) ? own : QString();
}

QString InstanceDesktopKey() {
  QString display = qEnvironmentVariable("DISPLAY");
  // host:display.screen: every screen of a display is the same desktop.
  const qsizetype colon = display.lastIndexOf(QLatin1Char(':'));
  const qsizetype dot = display.indexOf(QLatin1Char('.'), colon + 1);
  if (colon >= 0 && dot > colon) display.truncate(dot);
  return QStringLiteral("x11=%1\nwayland=%2\nruntime=%3")
      .arg(display, qEnvironmentVariable("WAYLAND_DISPLAY"), qEnvironmentVariable("XDG_RUNTIME_DIR"));
}

QStringList MakeInstanceParams(const QStringList& Arguments, const QString& CurrentFolder) {
  QStringList out;
  const QDir current(CurrentFolder);
  for (qsizetype i = 0; i < Arguments.size() && i < MaxInstanceEntries; ++i) {
    const QString& a = Arguments[i];
    if (a.isEmpty()) continue;
    if (a.startsWith(QLatin1Char('-')))
      out << a;
    else
      out << QDir::cleanPath(current.absoluteFilePath(a));
  }
  return out;
}

QByteArray EncodeInstanceMessage(const QStringList& Params) {
  QByteArray out(kMagic, 4);
  QList<QByteArray> entries;
  // The first 20 arguments, as the running instance would have counted them.
  for (qsizetype i = 0; i < Params.size() && i < MaxInstanceEntries; ++i) {
    QByteArray e = Params[i].toUtf8();
    if (e.size() > MaxInstanceEntryBytes) continue;  // never cut a name: a cut one may name another file
    entries << e;
  }
  AppendU32(out, quint32(entries.size()));
  for (const QByteArray& e : entries) {
    if (out.size() + 4 + e.size() > MaxInstanceMessageBytes) break;
    AppendU32(out, quint32(e.size()));
    out.append(e);
  }
  // The count must match what fitted.
  qsizetype pos = 8;
  quint32 n = 0;
  while (pos + 4 <= out.size()) {
    pos += 4 + U32At(out, pos);
    ++n;
  }
  qToBigEndian(n, out.data() + 4);
  return out;
}

bool DecodeInstanceMessage(const QByteArray& Message, QStringList& Params, bool& Complete) {
  Params.clear();
  Complete = false;
  if (Message.size() > MaxInstanceMessageBytes) return false;
  if (Message.size() < 4) return QByteArray(kMagic, Message.size()) == Message;
  if (Message.left(4) != QByteArray(kMagic, 4)) return false;
  if (Message.size() < 8) return true;
  const quint32 count = U32At(Message, 4);
  if (count > quint32(MaxInstanceEntries)) return false;
  qsizetype pos = 8;
  QStringList entries;
  for (quint32 i = 0; i < count; ++i) {
    if (pos + 4 > Message.size()) return true;
    const quint32 len = U32At(Message, pos);
    if (len > quint32(MaxInstanceEntryBytes)) return false;
    pos += 4;
    if (pos + qsizetype(len) > Message.size()) return true;
    entries << QString::fromUtf8(Message.constData() + pos, qsizetype(len));
    pos += len;
  }
  if (pos != Message.size()) return false;
  Params = entries;
  Complete = true;
  return true;
}

TOneInstance::TOneInstance(QObject* Parent, const QString& Name) : QObject(Parent) {
  const QString folder = PrivateRuntimeFolder();
  if (folder.isEmpty()) return;
  QString name = Name;
  if (name.isEmpty()) {
    // A digest keeps any display name short and safe as a file name (a
    // socket path has about 100 bytes).
    const QByteArray key =
        QCryptographicHash::hash(InstanceDesktopKey().toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    name = QStringLiteral("brindlewick-%1-%2").arg(getuid()).arg(QString::fromLatin1(key));
  }
  path_ = folder + QLatin1Char('/') + name;
}

TOneInstance::~TOneInstance() = default;

TOneInstance::TSendResult TOneInstance::SendTo(const QStringList& Params) {
  QLocalSocket socket;
  socket.connectToServer(path_);
  if (!socket.waitForConnected(kConnectMs)) return srNobody;
  // A socket of another user is never handed anything.
  if (!PeerIsThisUser(socket.socketDescriptor())) return srNoAnswer;
  socket.write(EncodeInstanceMessage(Params));
  if (!socket.waitForBytesWritten(kReplyMs) || !socket.waitForReadyRead(kReplyMs)) return srNoAnswer;
  return socket.readAll().startsWith("OK") ? srHandedOver : srNoAnswer;
}

bool TOneInstance::FirstInstance(const QStringList& Params) {
  if (path_.isEmpty()) return true;
  switch (SendTo(Params)) {
    case srHandedOver:
      return false;
    case srNoAnswer:
      // Someone listens but did not take the files (busy or not ours): run
      // alone and leave its socket in place.
      return true;
    case srNobody:
      break;
  }
  // Nobody listens: a socket file left by a program that ended is removed.
  QLocalServer::removeServer(path_);
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  server_->setMaxPendingConnections(4);
  connect(server_, &QLocalServer::newConnection, this, &TOneInstance::OnNewConnection);
  if (!server_->listen(path_)) {
    delete server_;
    server_ = nullptr;
  }
  return true;
}

void TOneInstance::OnNewConnection() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    if (!PeerIsThisUser(socket->socketDescriptor())) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    auto buffer = std::make_shared<QByteArray>();
    QPointer<QLocalSocket> guard(socket);
    QTimer::singleShot(kClientMs, socket, [guard] {
      if (guard) guard->abort();
    });
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] {
      buffer->append(socket->read(MaxInstanceMessageBytes + 1 - buffer->size()));
      QStringList params;
      bool complete = false;
      if (!DecodeInstanceMessage(*buffer, params, complete)) {
        socket->abort();
        return;
      }
      if (!complete) return;
      socket->write("OK");
      socket->flush();
      socket->disconnectFromServer();
      emit OnInstanceStarted(params);
    });
  }
}
