// SPDX-License-Identifier: GPL-2.0-or-later
#include "TestHttpServer.h"

#include <QFile>
#include <QRegularExpression>
#include <QUrlQuery>

#include <memory>

namespace {

// Answers one request per connection according to its path, and keeps the paths and Basic
// passwords that came for a test to read. Bytes are gathered until the blank line that ends the
// request head, then the paths are tried in turn; a file that cannot be opened falls through to
// the 404. Replies end by closing the connection, except where a path is meant to leave the client
// waiting.
QByteArray contentType(const QString &name)
{
    if (name.endsWith(".m3u"))
        return "audio/x-mpegurl";
    if (name.endsWith(".mp4"))
        return "video/mp4";
    if (name.endsWith(".ts"))
        return "video/mp2t";
    if (name.endsWith(".png"))
        return "image/png";
    if (name.endsWith(".m4a"))
        return "audio/mp4";
    return "application/octet-stream";
}

} // namespace

TestHttpServer::TestHttpServer(const QString &root, QObject *parent) : QObject(parent), m_root(root)
{
    QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] { accept(); });
}

bool TestHttpServer::listen()
{
    // Port 0 lets the system pick a free one, so a URL is only good after this has succeeded.
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QString TestHttpServer::url(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path);
}

void TestHttpServer::accept()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        // Shared with the readyRead handler, since a head may come in several pieces.
        auto head = std::make_shared<QByteArray>();
        ++openConnections;
        QObject::connect(socket, &QTcpSocket::disconnected, this, [this] { --openConnections; });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket, head] {
            if (head->endsWith("\r\n\r\n"))
                return; // answered already
            head->append(socket->readAll());
            const qsizetype end = head->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            // Cutting off whatever followed the blank line makes the check above hold from now on,
            // so later bytes cannot bring a second answer.
            head->truncate(end + 4);
            answer(socket, *head);
        });
    }
}

void TestHttpServer::answer(QTcpSocket *socket, const QByteArray &head)
{
    // "GET /files/a.ts?x=1 HTTP/1.1" gives the target "/files/a.ts?x=1" and the path
    // "/files/a.ts". A line with no second word gives an empty path, which ends in the 404.
    const QList<QByteArray> words = head.left(head.indexOf("\r\n")).split(' ');
    const QString target = words.size() > 1 ? QString::fromLatin1(words.at(1)) : QString();
    const QString path = target.section('?', 0, 0);
    requests << path;

    if (path == "/hang")
        return;

    static const QRegularExpression basic(QStringLiteral("\\r\\nAuthorization: *Basic +([A-Za-z0-9+/=]+)"),
                                          QRegularExpression::CaseInsensitiveOption);
    const auto authorization = basic.match(QString::fromLatin1(head));
    if (authorization.hasMatch())
        authorizations << QByteArray::fromBase64(authorization.captured(1).toLatin1());
    // constLast() is reached only after a match, which has just added an entry, so the list is not
    // empty there.
    const bool authorized = authorization.hasMatch() && !password.isEmpty() && authorizations.constLast() == password;
    if (path.startsWith("/auth/") && !authorized) {
        socket->write(
            "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"camera\"\r\nContent-Length: 0\r\n"
            "Connection: close\r\n\r\n");
        // Unlike abort(), this lets the bytes already written go out before the socket closes.
        socket->disconnectFromHost();
        return;
    }

    if (path == "/loop") {
        socket->write("HTTP/1.1 302 Found\r\nLocation: /loop\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        socket->disconnectFromHost();
        return;
    }

    if (path.startsWith("/partial/")) {
        QFile file(m_root + "/" + path.mid(9));
        if (file.open(QIODevice::ReadOnly)) {
            // Without `bytes` in the query this is 0: the client gets the header and no body.
            const qint64 bytes = QUrlQuery(target.section('?', 1)).queryItemValue("bytes").toLongLong();
            // No Content-Length is sent, so the client cannot tell that the body stops short and
            // goes on waiting.
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: " + contentType(path) + "\r\nConnection: close\r\n\r\n");
            socket->write(file.read(bytes));
            return; // held open with nothing more to come
        }
    }

    if (path.startsWith("/files/") || path.startsWith("/auth/")) {
        // The leading slash makes field 0 empty and "files" or "auth" field 1, so "/files/a/b.ts"
        // gives "a/b.ts".
        QFile file(m_root + "/" + path.section('/', 2));
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray data = file.readAll();
            qint64 from = 0;
            // Only the start of a range is read, and the reply runs to the end of the file:
            // "bytes=100-199" of 1000 bytes gives 100-999/1000 and a length of 900. A range
            // without a start does not match and gets the whole file with a 200.
            static const QRegularExpression range(QStringLiteral("\\r\\nRange: *bytes=(\\d+)-"),
                                                  QRegularExpression::CaseInsensitiveOption);
            const auto m = range.match(QString::fromLatin1(head));
            if (m.hasMatch())
                from = qMin<qint64>(m.captured(1).toLongLong(), data.size());
            QByteArray reply = m.hasMatch() ? "HTTP/1.1 206 Partial Content\r\n" : "HTTP/1.1 200 OK\r\n";
            if (m.hasMatch())
                reply += "Content-Range: bytes " + QByteArray::number(from) + "-" + QByteArray::number(data.size() - 1)
                         + "/" + QByteArray::number(data.size()) + "\r\n";
            reply += "Content-Type: " + contentType(path) + "\r\nAccept-Ranges: bytes\r\nContent-Length: "
                     + QByteArray::number(data.size() - from) + "\r\nConnection: close\r\n\r\n";
            socket->write(reply);
            socket->write(data.mid(from));
            socket->disconnectFromHost();
            return;
        }
    }

    socket->write(
        "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\nContent-Length: 9\r\n"
        "Connection: close\r\n\r\nNot found");
    socket->disconnectFromHost();
}
