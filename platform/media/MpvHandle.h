#pragma once

#include "stream/StreamTuning.h"
#include <QImage>

#include <QList>
#include <QObject>

#include <mpv/client.h>
#include <mpv/render.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>

// The value of a key in a libmpv map node (null: no map, or no such key).
const mpv_node *mpvMapValue(const mpv_node &map, const char *key);

// One libmpv core with the options every pane's player uses and a software
// render context, its requests and its events. Throws AppError when libmpv
// cannot be started.
//
// The GUI thread draws for libmpv, so it never waits on libmpv: requests
// are asynchronous and go out one at a time, each once the one before has
// been answered (libmpv may reorder requests that are under way together);
// the state comes from events and observed properties. libmpv's own
// threads only post a wakeup to the GUI thread.
class MpvHandle final : public QObject {
    Q_OBJECT
public:
    explicit MpvHandle(bool initialMute, QObject *parent = nullptr);
    ~MpvHandle() override;
    MpvHandle(const MpvHandle &) = delete;
    MpvHandle &operator=(const MpvHandle &) = delete;

    mpv_handle *handle() const { return m_mpv; }
    mpv_render_context *renderContext() const { return m_render; }

    // Loads an address in place of whatever plays; `open` tags the request
    // so that its answer can be told apart from an earlier load's.
    // Each returns libmpv's answer when sent at once (negative: refused),
    // 0 when queued.
    int loadFile(const QByteArray &target, const stream::MpvOptions &options, quint64 open);
    int stopPlayback();
    // A command with text arguments ("seek", "10", "absolute+exact").
    int command(const QList<QByteArray> &args);
    int setFlag(const char *name, bool value);
    int setString(const char *name, const QString &value);
    // Asks for the current video frame at the stream's own size; the answer
    // comes as snapshotReplied with the same tag (not 0).
    int takeSnapshot(quint64 tag);
    // No request is under way or waiting.
    bool idle() const { return m_inFlight == 0 && m_requests.empty(); }

    // libmpv's description of an error code, tidied up.
    static QString errorText(int code);

signals:
    // Every event but the answers to requests, in libmpv's order.
    void eventArrived(const mpv_event *event);
    // The answer to a load (entry -1 when libmpv named none).
    void loadReplied(quint64 open, int error, qint64 entry);
    // The answer to a snapshot: the image, or a null image and the error
    // (libmpv's code, or 0 when the image came in a form we cannot read).
    void snapshotReplied(quint64 tag, int error, const QImage &image);
    // All events of one wakeup have been handed out.
    void drained();
    // libmpv has a new frame to draw.
    void frameReady();

private:
    struct Request {
        std::function<int(uint64_t id)> send;
        quint64 open = 0;
        quint64 snapshot = 0;
    };

    static void onWakeup(void *self);
    static void onRenderUpdate(void *self);

    void drainEvents();
    // False when a receiver deleted this handle.
    bool handleReply(const mpv_event &event);
    int request(Request r);
    int send(Request &r);
    void sendQueued();
    // False when a receiver deleted this handle.
    bool answer(const Request &r, const mpv_event *reply, int error);

    mpv_handle *m_mpv = nullptr;
    mpv_render_context *m_render = nullptr;
    std::atomic<bool> m_wakeupPosted{false};
    std::atomic<bool> m_renderPosted{false};

    std::deque<Request> m_requests;
    uint64_t m_lastRequest = 0;
    uint64_t m_inFlight = 0; // the request awaiting its answer
    quint64 m_inFlightOpen = 0;
    quint64 m_inFlightSnapshot = 0;
};
