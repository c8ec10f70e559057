// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "dialogs/MaskedAddress.h"
#include "onvif/Camera.h"
#include "onvif/Discovery.h"
#include "platform/ui/Controls.h"
#include "stream/ChannelList.h"

#include <QHostAddress>
#include <QList>
#include <QUrl>

#include <optional>

// Where the camera search sends its probes instead of the usual multicast
// group; only tests set one, to reach a camera on 127.0.0.1.
struct ProbeTarget {
    QHostAddress address;
    quint16 port = 0;
};

// Finds the cameras on the network and reads one: the search starts as the
// dialog is made, each camera listed as it answers; a camera that ignores
// the search is reached by its address. Chosen and logged in to, the
// camera's profiles are read (the window going on meanwhile) and shown, and
// OK gives the channel they make under the name in the name box.
class FindCamerasDialog final : public ui::Dialog {
    Q_OBJECT
public:
    // `channels`: the channels there are, whose names the new one may not
    // have.
    explicit FindCamerasDialog(QWidget *parent = nullptr, const std::optional<ProbeTarget> &target = {},
                               ChannelList channels = {});

    // The channel to add, once accepted: its name as typed, its addresses
    // with the login in them.
    onvif::CameraChannel channel() const;

private:
    void addCamera(const onvif::FoundCamera &camera);
    void searchEnded();
    void chooseCamera();
    void useAddress();
    void readCamera();
    void showReading(const onvif::CameraReading &reading);
    void showFailure(const QString &reason);
    void finish();
    // Forgets what was read: a camera chosen afresh is read afresh.
    void dropReading();

    onvif::Discovery *m_discovery;
    QList<onvif::FoundCamera> m_cameras; // one for each row
    ChannelList m_channels;

    ui::ListBox *m_list;
    ui::Label *m_searchStatus;
    ui::Edit *m_address;
    MaskedAddress m_typedAddress; // the address box's password, shown masked
    ui::Edit *m_user;
    ui::Edit *m_password;
    ui::FlatButton *m_read;
    ui::Label *m_readStatus;
    ui::ListBox *m_profiles;
    ui::Edit *m_name;
    ui::FlatButton *m_ok;

    int m_chosen = -1;                 // the row being read or read
    onvif::Camera *m_camera = nullptr; // the reading under way, or done
    std::optional<onvif::CameraReading> m_reading;
    QString m_readUser; // the login the reading was made with
    QString m_readPassword;
};
