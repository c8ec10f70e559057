// SPDX-License-Identifier: GPL-2.0-or-later
#include "pane/Snapshots.h"

#include "pane/MediaPlayer.h"
#include "platform/text/AppError.h"
#include "platform/ui/Connect.h"
#include "platform/ui/Snapshot.h"

#include <iterator>

// Pairs each snapshot request with an answer that comes later. Asking files the use, channel and
// time under the player and its request number; the answer looks that entry up, removes it, and
// copies the image or starts a writer that reports back by signal. An answer without an entry, as
// after the player was forgotten, is dropped in silence.
Snapshots::Snapshots(QObject *parent) : QObject(parent) {}

void Snapshots::take(MediaPlayer *player, Use use, const QString &channel)
{
    if (!player->hasPicture())
        return;
    const quint64 request = player->takeSnapshot();
    m_pending[{player, request}] = {use, channel, QDateTime::currentDateTime()};
}

void Snapshots::taken(MediaPlayer *sender, quint64 request, const QImage &image, const QString &error)
{
    const auto it = m_pending.find({sender, request});
    if (it == m_pending.end())
        return;
    // Copied out because the erase below frees the entry; erasing before the checks means that a
    // failed answer leaves nothing pending either.
    const Pending asked = it->second;
    m_pending.erase(it);
    if (image.isNull())
        throw AppError(QStringLiteral("Cannot take a snapshot: %1").arg(error));
    if (asked.use == Use::Copy) {
        ui::copyImage(image);
        return;
    }
    auto *writer = ui::SnapshotWriter::start(image, ui::snapshotFolder(), asked.channel, asked.asked, this);
    ui::connect(writer, &ui::SnapshotWriter::written, this, &Snapshots::written);
}

void Snapshots::written(const QString &path, const QString &error)
{
    if (path.isEmpty())
        throw AppError(error);
    emit saved(path);
}

void Snapshots::forget(const MediaPlayer *player)
{
    std::erase_if(m_pending, [player](const auto &pending) { return pending.first.first == player; });
}

void Snapshots::forgetAll()
{
    m_pending.clear();
    for (ui::SnapshotWriter *writer : findChildren<ui::SnapshotWriter *>(Qt::FindDirectChildrenOnly))
        disconnect(writer, nullptr, this, nullptr);
}
