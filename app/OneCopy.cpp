// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/OneCopy.h"

#include "platform/file/AtomicFile.h"
#include "platform/registry/RegistryTree.h"
#include "platform/text/Log.h"
#include "platform/ui/Connect.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>

#include <memory>
#include <optional>

#include <cerrno>
#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A later start waits this long for the running copy, which may still be
// building its window or saving its values as it ends.
constexpr int kAnswerMs = 20000;
constexpr int kConnectMs = 2000;
constexpr int kLockMs = 5000;
// Longer than any line a start sends.
constexpr qint64 kMaxLine = 256;

// The folder the sockets lie in, made when missing; empty when there is
// none that only the user can enter, and then *why says why.
QString socketFolder(QString *why)
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString folder = QDir::isAbsolutePath(runtime)
                               ? QDir(runtime).filePath(QStringLiteral("quadview"))
                               : QDir(QDir::tempPath()).filePath(QStringLiteral("quadview-%1").arg(::geteuid()));
    if (!files::makePrivateFolder(folder, why)) {
        *why = QStringLiteral("%1 cannot be made: %2").arg(folder, *why);
        return QString();
    }
    const QByteArray name = QFile::encodeName(folder);
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        *why = QStringLiteral("%1 is no folder").arg(folder);
        return QString();
    }
    if (st.st_uid != ::geteuid()) {
        *why = QStringLiteral("%1 is another user's").arg(folder);
        return QString();
    }
    if ((st.st_mode & 077) != 0 && ::chmod(name.constData(), 0700) != 0) {
        *why = QStringLiteral("%1 is open to others and cannot be closed: %2")
                   .arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
        return QString();
    }
    return folder;
}

// The socket of a profile of a settings file in that folder: copies with
// other settings files overwrite nothing of each other's. A profile's name
// may hold anything a file name cannot, and be as long as the user likes.
QString socketName(const QString &profile, const QString &settingsFile)
{
    const QFileInfo file(settingsFile);
    const QString folder = QFileInfo(file.path()).canonicalFilePath();
    const QString settings = folder.isEmpty() ? file.absoluteFilePath() : folder + u'/' + file.fileName();
    const QByteArray key = settings.toUtf8() + '\0' + regtree::fold(profile).toUtf8();
    const QByteArray digest = QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(32);
    return (profile.isEmpty() ? QStringLiteral("default-%1.socket") : QStringLiteral("profile-%1.socket"))
        .arg(QString::fromLatin1(digest));
}

// Whether the process at the other end of a local socket is the user's.
bool isUsersOwn(qintptr socket)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(int(socket), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::geteuid();
}

// The line a later start sends, and what the running copy reads from it
// (nothing when it is no such line).
QByteArray encodeStartViews(const StartViews &views)
{
    return QStringLiteral("show wall=%1 pane=%2 screen=%3\n")
        .arg(views.wall ? 1 : 0)
        .arg(views.fullScreenPane)
        .arg(views.screen)
        .toLatin1();
}

std::optional<StartViews> decodeStartViews(const QByteArray &line)
{
    const QList<QByteArray> words = line.trimmed().split(' ');
    if (words.value(0) != "show")
        return std::nullopt;
    StartViews views;
    for (const QByteArray &word : words.mid(1)) {
        const qsizetype equals = word.indexOf('=');
        bool number = false;
        const int value = word.mid(equals + 1).toInt(&number);
        const QByteArray key = word.left(equals);
        if (equals < 0 || !number)
            return std::nullopt;
        if (key == "wall")
            views.wall = value != 0;
        else if (key == "pane" && value >= -1 && value < 4)
            views.fullScreenPane = value;
        else if (key == "screen" && value >= -1)
            views.screen = value;
        else
            return std::nullopt;
    }
    return views;
}

} // namespace

OneCopy::OneCopy(const QString &profile, const QString &settingsFile)
{
    QString why;
    const QString folder = socketFolder(&why);
    if (folder.isEmpty())
        m_message = why;
    else
        m_socketPath = QDir(folder).filePath(socketName(profile, settingsFile));
}

OneCopy::~OneCopy()
{
    if (m_server)
        m_server->close();
}

OneCopy::Start OneCopy::start(const StartViews &views)
{
    if (m_socketPath.isEmpty())
        return Start::Unknown;
    const QDeadlineTimer deadline(kAnswerMs);
    for (;;) {
        // Connecting, and listening when nobody answers, are one step: two
        // starts at once find one listening, never both.
        QLockFile lock(m_socketPath + QStringLiteral(".lock"));
        if (!lock.tryLock(kLockMs)) {
            m_message = QStringLiteral("%1 cannot be locked").arg(lock.fileName());
            return Start::Unknown;
        }
        QLocalSocket socket;
        socket.connectToServer(m_socketPath);
        if (socket.waitForConnected(kConnectMs)) {
            lock.unlock();
            if (!isUsersOwn(socket.socketDescriptor())) {
                m_message = QStringLiteral("%1 is held by another user's program").arg(m_socketPath);
                return Start::Unknown;
            }
            qCDebug(lcApp).noquote() << "a copy runs on" << m_socketPath << "already: handing over";
            socket.write(encodeStartViews(views));
            while (!socket.canReadLine() && socket.state() == QLocalSocket::ConnectedState && !deadline.hasExpired())
                socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
            if (socket.canReadLine()) {
                const QByteArray line = socket.readLine(kMaxLine).trimmed();
                if (line == "ok" || line.startsWith("ok ")) {
                    m_message = QString::fromUtf8(line.mid(3));
                    return Start::HandedOver;
                }
            }
            if (deadline.hasExpired()) {
                m_message = QStringLiteral("Quadview runs already for this profile, and did not answer in %1 s.")
                                .arg(kAnswerMs / 1000);
                return Start::NoAnswer;
            }
            // Gone without an answer: it was ending. Once its socket has
            // gone too, this copy is the first.
            continue;
        }
        switch (socket.error()) {
        case QLocalSocket::ServerNotFoundError: break;
        case QLocalSocket::ConnectionRefusedError:
            // Left by a copy that crashed (or is ending right now).
            qCDebug(lcApp).noquote() << "removing" << m_socketPath << "that nobody listens on";
            QLocalServer::removeServer(m_socketPath);
            break;
        default: m_message = QStringLiteral("%1: %2").arg(m_socketPath, socket.errorString()); return Start::Unknown;
        }
        return listen() ? Start::First : Start::Unknown;
    }
}

bool OneCopy::listen()
{
    auto server = std::make_unique<QLocalServer>(this);
    if (!server->listen(m_socketPath)) {
        m_message = QStringLiteral("%1: %2").arg(m_socketPath, server->errorString());
        return false;
    }
    m_server = server.release();
    ui::connect(m_server, &QLocalServer::newConnection, this, &OneCopy::takeConnections);
    qCDebug(lcApp).noquote() << "listening on" << m_socketPath;
    return true;
}

void OneCopy::setHandler(Handler handler)
{
    m_handler = std::move(handler);
    if (!m_server)
        return;
    for (QLocalSocket *socket : m_server->findChildren<QLocalSocket *>())
        answer(socket);
}

void OneCopy::takeConnections()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        if (!isUsersOwn(socket->socketDescriptor())) {
            qCWarning(lcApp).noquote() << "Another user's program connected to" << m_socketPath << "and was not heard.";
            socket->abort();
            socket->deleteLater();
            continue;
        }
        QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        ui::connect(socket, &QLocalSocket::readyRead, this, &OneCopy::answerSender);
        answer(socket);
    }
}

void OneCopy::answerSender()
{
    if (auto *socket = qobject_cast<QLocalSocket *>(sender()))
        answer(socket);
}

void OneCopy::answer(QLocalSocket *socket)
{
    if (!m_handler || socket->state() != QLocalSocket::ConnectedState)
        return;
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > kMaxLine) {
            socket->abort();
            socket->deleteLater();
        }
        return;
    }
    const std::optional<StartViews> views = decodeStartViews(socket->readLine(kMaxLine));
    if (!views) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    qCDebug(lcApp).noquote() << "a later start handed over:" << encodeStartViews(*views).trimmed();
    QString said;
    ui::guarded([&] { said = m_handler(*views); });
    socket->write("ok " + said.simplified().toUtf8() + '\n');
    socket->disconnectFromServer();
}
