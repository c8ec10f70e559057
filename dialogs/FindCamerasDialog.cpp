// SPDX-License-Identifier: GPL-2.0-or-later
#include "dialogs/FindCamerasDialog.h"

#include "platform/text/Text.h"
#include "platform/ui/Connect.h"

#include <limits>

namespace {

// Finds cameras on the network, reads one and turns it into a channel. Search answers and typed
// addresses both become rows through addCamera(); chooseCamera() picks a row, readCamera() logs in
// and asks for its profiles, and showReading() or showFailure() takes the outcome. finish() checks
// the name before closing, after which the caller fetches channel(). Row i of m_list is entry i of
// m_cameras, and m_chosen indexes both. dropReading() takes the form back to the state before a
// reading, so whatever makes a reading stale has to call it.
constexpr int kWidth = 400;
constexpr int kMargin = 8;
constexpr int kLabelWidth = 52; // the captions left of the boxes
constexpr int kButtonWidth = 57;
constexpr int kButtonHeight = 22;
constexpr int kBoxHeight = 21;

// "Door · ACME X1 · 192.168.1.20:8080": what the camera says it is and
// where it is, the login left out.
QString cameraRow(const onvif::FoundCamera &camera)
{
    // Blank parts are left out along with their separator, so a camera added by address alone
    // shows just host and port.
    QStringList parts;
    for (const QString &part : {camera.name, camera.hardware}) {
        if (!text::trimBlanks(part).isEmpty())
            parts << text::trimBlanks(part);
    }
    QUrl where = camera.device;
    where.setUserInfo(QString());
    // With the user info cleared, the authority is only the host and, if the URL has one, the
    // port.
    parts << where.authority();
    return parts.join(QStringLiteral(" \u00b7 "));
}

// "Main · H264 · 1280x720 · 25 fps".
QString profileRow(const onvif::Profile &profile)
{
    // The token stands in for a missing name, so the row never starts with an empty part.
    QStringList parts{profile.name.isEmpty() ? profile.token : profile.name};
    if (!profile.encoding.isEmpty())
        parts << profile.encoding;
    if (profile.resolution.isValid())
        parts << QStringLiteral("%1x%2").arg(profile.resolution.width()).arg(profile.resolution.height());
    // Four significant digits, without trailing zeros: 25 gives "25 fps", 29.97003 gives "29.97
    // fps". A rate of 0 is left out.
    if (profile.frameRate > 0)
        parts << QStringLiteral("%1 fps").arg(profile.frameRate, 0, 'g', 4);
    return parts.join(QStringLiteral(" \u00b7 "));
}

// Returns the label already sized to its text, so that the caller can lay out other controls by
// its width.
ui::Label *caption(QWidget *parent, const char *name, const char *text, int x, int y)
{
    auto *label = new ui::Label(parent, QString::fromLatin1(name), QString::fromLatin1(text));
    label->move(x, y);
    label->adjustSize();
    return label;
}

// A line of words as wide as the dialog allows; plain text, since a
// camera's own words are shown in it.
ui::Label *statusLine(QWidget *parent, const char *name, int y)
{
    auto *label = new ui::Label(parent, QString::fromLatin1(name), QString());
    label->setTextFormat(Qt::PlainText);
    label->move(kMargin, y);
    label->adjustSize();
    // The label is still empty, so its height comes from the font and its width is fixed at 400 -
    // 2 * 8 = 384. Later texts don't resize it.
    label->resize(kWidth - 2 * kMargin, label->fontMetrics().height() + 2);
    return label;
}

} // namespace

FindCamerasDialog::FindCamerasDialog(QWidget *parent, const std::optional<ProbeTarget> &target, ChannelList channels)
    : ui::Dialog(parent, QStringLiteral("findCamerasDialog"), QStringLiteral("Find cameras"), kWidth, 330),
      m_discovery(new onvif::Discovery(this)), m_channels(std::move(channels))
{
    const int boxLeft = kMargin + kLabelWidth;
    const int buttonLeft = kWidth - kMargin - kButtonWidth;
    const auto button = [this](const char *name, const char *text, int x, int y) {
        auto *b = new ui::FlatButton(this, QString::fromLatin1(name), QString::fromLatin1(text));
        b->setGeometry(x, y, kButtonWidth, kButtonHeight);
        return b;
    };

    caption(this, "camerasLabel", "Cameras:", kMargin, 6);
    m_list = new ui::ListBox(this, QStringLiteral("cameras"));
    m_list->setGeometry(kMargin, 21, kWidth - 2 * kMargin, 80);
    m_list->setItemHeight(13);
    ui::connect(m_list, &ui::ListBox::chosen, this, &FindCamerasDialog::chooseCamera);
    m_searchStatus = statusLine(this, "searchStatus", 104);

    caption(this, "addressLabel", "Address:", kMargin, 128);
    m_address = new ui::Edit(this, QStringLiteral("address"));
    m_address->setGeometry(boxLeft, 125, buttonLeft - 8 - boxLeft, kBoxHeight);
    auto *use = button("useAddress", "Use", buttonLeft, 124);
    ui::connect(use, &ui::FlatButton::activated, this, &FindCamerasDialog::useAddress);

    caption(this, "userLabel", "User:", kMargin, 156);
    // Placed at 0 only to be measured: the width of the boxes depends on it, and its real place
    // depends on the user box.
    ui::Label *passwordLabel = caption(this, "passwordLabel", "Password:", 0, 156);
    // The two boxes alike, the password's caption between them.
    const int boxWidth = (buttonLeft - 8 - boxLeft - passwordLabel->width() - 12) / 2;
    m_user = new ui::Edit(this, QStringLiteral("user"));
    m_user->setGeometry(boxLeft, 153, boxWidth, kBoxHeight);
    // right() is the last pixel inside, so + 7 leaves 6 free. With a caption 50 wide, both boxes
    // get (335 - 8 - 60 - 50 - 12) / 2 = 102: the user box ends at 161, the caption runs from 168
    // to 217 and the password box from 222 to 323, short of the button at 335.
    passwordLabel->move(m_user->geometry().right() + 7, 156);
    m_password = new ui::Edit(this, QStringLiteral("password"));
    m_password->setGeometry(passwordLabel->geometry().right() + 5, 153, boxWidth, kBoxHeight);
    // Never shown: typed blind, as in any login.
    m_password->setEchoMode(QLineEdit::Password);
    m_read = button("read", "Read", buttonLeft, 152);
    ui::connect(m_read, &ui::FlatButton::activated, this, &FindCamerasDialog::readCamera);
    m_readStatus = statusLine(this, "readStatus", 180);

    caption(this, "profilesLabel", "Profiles:", kMargin, 200);
    m_profiles = new ui::ListBox(this, QStringLiteral("profiles"));
    m_profiles->setGeometry(kMargin, 215, kWidth - 2 * kMargin, 54);
    m_profiles->setItemHeight(13);

    caption(this, "nameLabel", "Name:", kMargin, 280);
    m_name = new ui::Edit(this, QStringLiteral("name"));
    m_name->setGeometry(boxLeft, 277, kWidth - kMargin - boxLeft, kBoxHeight);
    m_name->setMaxLength(std::numeric_limits<int>::max());

    auto *cancel = button("cancel", "Cancel", buttonLeft - kButtonWidth - 10, 304);
    ui::connect(cancel, &ui::FlatButton::activated, static_cast<QDialog *>(this), &QDialog::reject);
    m_ok = button("ok", "OK", buttonLeft, 304);
    // Not straight to accept() as in the other dialogs: finish() may refuse the name and keep the
    // dialog open.
    ui::connect(m_ok, &ui::FlatButton::activated, this, &FindCamerasDialog::finish);

    setTabOrder(m_list, m_address);
    setTabOrder(m_address, m_user);
    setTabOrder(m_user, m_password);
    setTabOrder(m_password, m_name);
    // Needs m_profiles, m_name, m_ok and m_read, so it can't move above the lines that make them.
    dropReading();

    // Connected before start(), so that no answer and no end of the search is missed.
    ui::connect(m_discovery, &onvif::Discovery::found, this, &FindCamerasDialog::addCamera);
    ui::connect(m_discovery, &onvif::Discovery::finished, this, &FindCamerasDialog::searchEnded);
    if (target)
        m_discovery->setTarget(target->address, target->port);
    // Set before start(), so that it can't overwrite what searchEnded() writes.
    m_searchStatus->setText(QStringLiteral("Searching..."));
    m_discovery->start();
    m_list->setFocus();
}

void FindCamerasDialog::addCamera(const onvif::FoundCamera &camera)
{
    // The list and m_cameras must grow together, since a row number is used as the index into
    // both. Duplicates aren't checked here, and the selection stays as it is.
    m_cameras.append(camera);
    m_list->addItem(cameraRow(camera));
}

void FindCamerasDialog::searchEnded()
{
    // Cameras added by address count too, so this text can appear although the search itself found
    // none.
    if (!m_cameras.isEmpty()) {
        m_searchStatus->setText(QStringLiteral("Choose a camera, then log in and read it."));
        return;
    }
    m_searchStatus->setText(QStringLiteral("No camera answered. Type its address below."));
    // Nothing to choose in the list: typing goes where the words point.
    if (m_list->hasFocus())
        m_address->setFocus();
}

void FindCamerasDialog::chooseCamera()
{
    const int row = m_list->itemIndex();
    // Choosing the same row again keeps its reading and the name typed for it.
    if (row == m_chosen)
        return;
    // Set before dropReading(), which enables the Read button according to m_chosen.
    m_chosen = row;
    dropReading();
    m_readStatus->setText(QString());
    m_user->setFocus();
}

void FindCamerasDialog::useAddress()
{
    // After an earlier use the box may hold a masked password; unmasking lets the same text be
    // used again.
    const QString text = m_typedAddress.unmask(m_address->text());
    const std::optional<QUrl> typed = onvif::deviceAddress(text);
    if (!typed) {
        m_readStatus->setText(QStringLiteral("Type a host, host:port or the camera's device address."));
        return;
    }
    QUrl device = *typed;
    // A login typed with the address goes into its boxes.
    if (!device.userName().isEmpty()) {
        m_user->setText(device.userName());
        m_password->setText(device.password());
        // The login is taken off before the comparison below, so that the address can match a
        // camera listed without one.
        device.setUserInfo(QString());
        m_address->setText(m_typedAddress.mask(text));
    }
    int row = -1;
    // Whole URLs are compared, so another port or path makes another camera. The loop runs on
    // after a match: among equal entries the last row wins.
    for (int i = 0; i < m_cameras.size(); ++i) {
        if (m_cameras.at(i).device == device)
            row = i;
    }
    if (row < 0) {
        addCamera(onvif::FoundCamera{device, QString(), QString()});
        row = int(m_cameras.size()) - 1;
    }
    // Selected first, because chooseCamera() takes its row from the list. If that row was chosen
    // already, its reading stays.
    m_list->setItemIndex(row);
    chooseCamera();
}

void FindCamerasDialog::readCamera()
{
    if (m_chosen < 0) {
        m_readStatus->setText(QStringLiteral("Choose a camera first."));
        return;
    }
    // Must come first: it lets go of an earlier camera before m_camera is overwritten, and it
    // clears the two login fields filled next.
    dropReading();
    // Kept apart from the boxes, so that channel() uses the login the camera was read with, even
    // if the boxes are edited later.
    m_readUser = m_user->text();
    m_readPassword = m_password->text();
    m_camera = new onvif::Camera(m_cameras.at(m_chosen).device, m_readUser, m_readPassword, this);
    ui::connect(m_camera, &onvif::Camera::readingDone, this, &FindCamerasDialog::showReading);
    ui::connect(m_camera, &onvif::Camera::failed, this, &FindCamerasDialog::showFailure);
    // Stays off until the reading ends or fails, or until another row is chosen and dropReading()
    // turns it on again.
    m_read->setEnabled(false);
    m_readStatus->setText(QStringLiteral("Reading the camera..."));
    m_camera->read();
}

void FindCamerasDialog::showReading(const onvif::CameraReading &reading)
{
    m_reading = reading;
    m_read->setEnabled(true);
    m_readStatus->setText(reading.profiles.isEmpty() ? QStringLiteral("The camera has no profile to watch.")
                                                     : QString());
    for (const onvif::Profile &profile : reading.profiles)
        m_profiles->addItem(profileRow(profile));
    if (m_profiles->count() > 0)
        m_profiles->setItemIndex(0);
    // Still the camera that was read: choosing another row disconnects m_camera, so its answer
    // wouldn't get here.
    const onvif::FoundCamera &camera = m_cameras.at(m_chosen);
    // The name it answered the search with, else what its reading makes.
    QString name = ChannelList::nameFrom(camera.name);
    if (name.isEmpty())
        name = ChannelList::nameFrom(onvif::channelFor(reading, camera.device, QString(), QString()).name);
    // Only the name is taken from the channel made above, hence its empty login; channel() builds
    // the real one.
    m_name->setText(m_channels.freeName(name));
    const bool usable = !reading.profiles.isEmpty();
    m_name->setEnabled(usable);
    m_ok->setEnabled(usable);
    if (usable)
        m_name->setFocus();
}

void FindCamerasDialog::showFailure(const QString &reason)
{
    // Read can be tried again at once. readCamera() has already dropped the former reading, so OK
    // stays disabled.
    m_read->setEnabled(true);
    m_readStatus->setText(reason);
    // A camera's own words may be longer than the line.
    m_readStatus->setToolTip(reason);
}

void FindCamerasDialog::finish()
{
    // Holds the rule for channel(): the dialog isn't accepted through here without a reading that
    // has at least one profile.
    if (!m_reading || m_reading->profiles.isEmpty())
        return;
    const QString problem = m_channels.nameProblem(m_name->text());
    if (!problem.isEmpty()) {
        m_readStatus->setText(problem);
        return;
    }
    accept();
}

onvif::CameraChannel FindCamerasDialog::channel() const
{
    // Without a reading there may be no chosen row either, so an empty channel is returned before
    // m_chosen is used as an index.
    if (!m_reading)
        return {};
    onvif::CameraChannel out = onvif::channelFor(*m_reading, m_cameras.at(m_chosen).device, m_readUser, m_readPassword);
    out.name = text::trimBlanks(m_name->text());
    return out;
}

void FindCamerasDialog::dropReading()
{
    if (m_camera) {
        // deleteLater() leaves the camera alive until control is back in the event loop. Without
        // the disconnect, a late answer could still fill the form for a camera no longer chosen.
        disconnect(m_camera, nullptr, this, nullptr);
        m_camera->deleteLater();
        m_camera = nullptr;
    }
    m_reading.reset();
    m_readUser.clear();
    m_readPassword.clear();
    m_profiles->clearItems();
    m_name->clear();
    m_name->setEnabled(false);
    m_ok->setEnabled(false);
    m_read->setEnabled(m_chosen >= 0);
}
