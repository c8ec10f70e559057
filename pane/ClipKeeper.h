// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "pane/MediaPlayer.h"
#include "platform/media/MpvHandle.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <deque>
#include <optional>
#include <vector>

// The last seconds of a player's stream, kept in libmpv's cache behind what
// is shown, and the clips and recordings written from it as the stream sent
// them (libmpv's dump-cache, on its own threads). The cache keeps as many
// bytes as media::kKeptSeconds of the stream take, measured as it plays.
// libmpv writes one file at a time, and a new one ends the one under way:
// a clip asked for while another is written waits for it, and a recording
// asked for while a clip is written starts once it is done; a clip asked
// for while recording ends that file (Interrupted).
class ClipKeeper final : public QObject {
    Q_OBJECT
public:
    ClipKeeper(MpvHandle &core, QObject *parent);

    // What the player hears of the stream.
    void opened();
    // Playback (re)starts: the first time in an open, at its first picture.
    void started();
    void position(double seconds);
    void cache(const MpvHandle::CacheState &state);
    // One of libmpv's own lines; true when it was the writer's (and is
    // no concern of the open's).
    bool logLine(const QString &prefix, const QString &text);

    // As MediaPlayer's. Each throws AppError when there is nothing to write.
    // A clip asked for before the player has told what it holds waits for
    // that word a moment, and is answered by saved() either way.
    quint64 save(const QString &path, double seconds);
    void startRecording(const QString &path);
    void stopRecording();
    // A recording of this open is written or waits to be.
    bool isRecording() const;

signals:
    void saved(quint64 request, double seconds, const QString &error);
    void recordingEnded(RecordingEnd end);

private:
    struct Dump {
        quint64 tag = 0;
        QString path;
        double start = 0;
        std::optional<double> end; // none: a recording
        bool writeFailed = false;  // libmpv could not write a packet
        bool headerFailed = false; // the file refused the stream's description
        quint64 open = 0;          // the open it was asked in
    };

    struct PendingClip {
        quint64 tag = 0;
        QString path;
        double seconds = 0;
    };

    Dump clipDump(quint64 tag, const QString &path, double seconds) const;
    void queueClip(Dump dump);
    // A clip (not a recording) is being written.
    bool clipUnderWay() const;
    void savePending();
    void giveUpPending();
    void send(Dump dump);
    void sendNext();
    void ended(quint64 tag, int error);
    void resize(const MpvHandle::CacheState &state);
    // Why a file could not be written, as far as can be told.
    static bool diskFull(const QString &path);

    MpvHandle &m_core;
    double m_position = -1;
    double m_firstShown = -1; // the open's first frame shown (-1: not yet)
    bool m_starting = false;  // the next position told is that frame
    MpvHandle::CacheState m_cache;
    // A keyframe's time and the shortest step between keyframes seen, from
    // where the range held starts as the oldest packets go (0: none yet).
    double m_keyframe = 0;
    double m_keyframeStep = 0;
    qint64 m_backBytes = 0; // what the cache is told to keep behind
    // Sent, not yet answered: the last one is libmpv's writer.
    std::vector<Dump> m_writing;
    std::deque<Dump> m_waiting;
    bool m_stopAsked = false; // the recording written was asked to stop
    std::optional<PendingClip> m_pending;
    QTimer m_pendingLimit;
    quint64 m_serial = 0;
    quint64 m_open = 0; // opens so far
};
