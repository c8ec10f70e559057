// SPDX-License-Identifier: GPL-2.0-or-later
#include "onvif/Discovery.h"

#include "onvif/Soap.h"
#include "platform/text/Log.h"

#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QUdpSocket>
#include <QUuid>

namespace onvif {

namespace {

const QHostAddress kGroup(QStringLiteral("239.255.255.250"));
constexpr quint16 kDiscoveryPort = 3702;
// A ProbeMatches is a few kilobytes; anything much larger is no camera's.
constexpr qint64 kMaxDatagram = qint64(32) << 10;
// UDP may lose the first probe; a second one a second later costs nothing,
// as every camera is reported once.
constexpr int kRepeatMs = 1000;
// Longer than any camera's address, short enough to show.
constexpr qsizetype kMaxAddress = 2048;

} // namespace

Discovery::Discovery(QObject *parent) : QObject(parent), m_address(kGroup), m_port(kDiscoveryPort)
{
    m_timer.setSingleShot(true);
    m_repeat.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &Discovery::end);
    connect(&m_repeat, &QTimer::timeout, this, &Discovery::sendProbes);
}

Discovery::~Discovery() = default;

void Discovery::setTarget(const QHostAddress &address, quint16 port)
{
    m_address = address;
    m_port = port;
}

void Discovery::start(int milliseconds)
{
    qDeleteAll(m_sockets);
    m_sockets.clear();
    m_seen.clear();
    m_messageId = QStringLiteral("urn:uuid:") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_probe = soap::probe(m_messageId);

    const auto open = [this](const QHostAddress &from) {
        auto *socket = new QUdpSocket(this);
        if (!socket->bind(from, 0)) {
            delete socket;
            return static_cast<QUdpSocket *>(nullptr);
        }
        connect(socket, &QUdpSocket::readyRead, this, [this, socket] { readAnswers(socket); });
        m_sockets.append(socket);
        return socket;
    };
    if (m_address.isMulticast()) {
        // One socket per interface: the group is reached on each network,
        // and each answer comes back to the socket its probe left from.
        for (const QNetworkInterface &iface : QNetworkInterface::allInterfaces()) {
            const auto flags = iface.flags();
            if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::CanMulticast))
                continue;
            for (const QNetworkAddressEntry &entry : iface.addressEntries()) {
                if (entry.ip().protocol() != QAbstractSocket::IPv4Protocol)
                    continue;
                if (QUdpSocket *socket = open(entry.ip())) {
                    socket->setMulticastInterface(iface);
                    // Cameras answer from the same network.
                    socket->setSocketOption(QAbstractSocket::MulticastTtlOption, 1);
                    socket->setSocketOption(QAbstractSocket::MulticastLoopbackOption, 1);
                }
            }
        }
    } else {
        open(m_address.protocol() == QAbstractSocket::IPv6Protocol ? QHostAddress(QHostAddress::AnyIPv6)
                                                                   : QHostAddress(QHostAddress::AnyIPv4));
    }
    QStringList from;
    for (const QUdpSocket *socket : std::as_const(m_sockets))
        from.append(socket->localAddress().toString());
    qCDebug(lcOnvif).noquote()
        << QStringLiteral("probe to %1:%2 from %3").arg(m_address.toString()).arg(m_port).arg(from.join(u", "));
    sendProbes();
    if (milliseconds > 2 * kRepeatMs)
        m_repeat.start(kRepeatMs);
    m_timer.start(qMax(0, milliseconds));
}

void Discovery::sendProbes()
{
    for (QUdpSocket *socket : std::as_const(m_sockets))
        socket->writeDatagram(m_probe, m_address, m_port);
}

void Discovery::readAnswers(QUdpSocket *socket)
{
    while (socket->hasPendingDatagrams()) {
        if (socket->pendingDatagramSize() > kMaxDatagram) {
            const QNetworkDatagram dropped = socket->receiveDatagram(0); // unread
            qCDebug(lcOnvif).noquote() << "a datagram too large from" << dropped.senderAddress().toString();
            continue;
        }
        const QNetworkDatagram datagram = socket->receiveDatagram(kMaxDatagram);
        for (const soap::ProbeMatch &match : soap::readProbeMatches(datagram.data())) {
            const QString key = match.endpoint.isEmpty() ? match.camera.device.toString() : match.endpoint;
            if (m_seen.contains(key))
                continue;
            m_seen.insert(key);
            qCDebug(lcOnvif).noquote() << "found" << match.camera.device.toString(QUrl::RemoveUserInfo)
                                       << match.camera.name << match.camera.hardware;
            emit found(match.camera);
        }
    }
}

void Discovery::end()
{
    m_repeat.stop();
    qDeleteAll(m_sockets);
    m_sockets.clear();
    emit finished();
}

std::optional<QUrl> deviceAddress(const QString &typed)
{
    const QString text = typed.trimmed();
    if (text.isEmpty() || text.size() > kMaxAddress)
        return std::nullopt;
    for (const QChar c : text) {
        if (c.unicode() <= 0x20 || c.unicode() == 0x7f)
            return std::nullopt;
    }
    const bool whole = text.contains(u"://");
    QUrl url(whole ? text : QStringLiteral("http://") + text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // A fragment never reaches a server: it is no part of an address.
    if (!url.isValid() || url.host().isEmpty() || (scheme != u"http" && scheme != u"https") || url.hasFragment())
        return std::nullopt;
    if (!whole) {
        // A host or host:port only: a path, query or login belongs in a URL.
        if (!url.path().isEmpty() || url.hasQuery() || !url.userInfo().isEmpty())
            return std::nullopt;
        url.setPath(QStringLiteral("/onvif/device_service"));
    } else if (url.path().isEmpty() || url.path() == u"/") {
        url.setPath(QStringLiteral("/onvif/device_service"));
    }
    url.setScheme(scheme);
    // What is handed on is written down and read back (the channel file):
    // an address that does not read back as itself, or grows too long
    // encoded, is refused now.
    const QString encoded = url.toString(QUrl::FullyEncoded);
    if (encoded.size() > kMaxAddress || QUrl(encoded, QUrl::StrictMode) != url)
        return std::nullopt;
    return url;
}

} // namespace onvif
