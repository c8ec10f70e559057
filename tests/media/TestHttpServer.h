// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

// A small HTTP/1.1 server on 127.0.0.1 for the player tests.
//   /files/<name>                 the file from the root folder (ranges too)
//   /partial/<name>?bytes=<n>     the first n bytes, then the socket is held
//                                 open without sending more
//   /hang                         never answered
//   /auth/<name>                  the file, given the Basic password set in
//                                 `password`; else 401, asking for it
//   /loop                         302 to itself
//   anything else                 404
class TestHttpServer : public QObject {
public:
    explicit TestHttpServer(const QString &root, QObject *parent = nullptr);

    bool listen();
    quint16 port() const { return m_server.serverPort(); }
    QString url(const QString &path) const;

    // Request paths, in the order they came.
    QStringList requests;
    // Connections the client has not closed yet.
    int openConnections = 0;
    // "user:password" that /auth/ takes; empty: none is right.
    QByteArray password;
    // The "user:password" of every Basic authorization that came, decoded.
    QList<QByteArray> authorizations;

private:
    void accept();
    void answer(QTcpSocket *socket, const QByteArray &head);

    QTcpServer m_server;
    QString m_root;
};
