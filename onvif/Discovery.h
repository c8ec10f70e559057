// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <optional>

class QUdpSocket;

namespace onvif {

// A camera that answered a probe: its device service address (the first
// HTTP address it gave) and what its scopes say it is, percent-decoded.
struct FoundCamera {
    QUrl device;
    QString name;
    QString hardware;
};

// WS-Discovery: a Probe for network video transmitters, and each camera
// reported once, as its answer comes.
class Discovery final : public QObject {
    Q_OBJECT
public:
    explicit Discovery(QObject *parent = nullptr);
    ~Discovery() override;

    // Where probes go: by default 239.255.255.250:3702 from every IPv4
    // interface that is up and can multicast (loopback included); tests
    // point it at the unicast probe port of a camera on 127.0.0.1.
    void setTarget(const QHostAddress &address, quint16 port);
    // Probes and listens for `milliseconds`; each camera is reported once
    // (by its endpoint address, else its addresses).
    void start(int milliseconds = 3000);

signals:
    void found(const onvif::FoundCamera &camera);
    void finished(); // after `milliseconds`

private:
    void sendProbes();
    void readAnswers(QUdpSocket *socket);
    void end();

    QHostAddress m_address;
    quint16 m_port;
    QList<QUdpSocket *> m_sockets;
    QTimer m_timer;
    QTimer m_repeat;
    QByteArray m_probe;
    QString m_messageId;
    QSet<QString> m_seen;
};

// What the user typed in the address box (host, host:port or a device
// service URL) as a device service URL, http://host[:port]/onvif/device_service
// for a bare host; nullopt when it is no address.
std::optional<QUrl> deviceAddress(const QString &typed);

} // namespace onvif
