#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

// The media player a pane embeds: exactly the operations and events the pane
// uses. A call that fails throws AppError whose message is the player's
// description of the failure, with trailing control characters, blanks and
// full stops removed. Events are plain handlers that the pane attaches and
// may clear again; an event with no handler attached is dropped.
class MediaPlayer : public QWidget {
public:
    // The play state values the pane looks at (2 = playing).
    enum PlayState { Stopped = 0, Paused = 1, Playing = 2, Waiting = 3, Closed = 6 };

    using QWidget::QWidget;
    ~MediaPlayer() override = default;

    // Stops an open that has not been loaded yet; a playing stream stays.
    virtual void cancel() = 0;
    // Opens a file name or URL and starts playing it when it is loaded.
    virtual void open(const QString &url) = 0;
    virtual void stop() = 0;
    virtual int playState() = 0;
    virtual void setEnableContextMenu(bool enable) = 0;
    virtual void setMute(bool mute) = 0;

    // A line of text over the picture ("Reconnecting in 4 s"); the empty text
    // hides it. The player sets its own lines while connecting and on failure.
    virtual void setStatusText(const QString &text) = 0;
    virtual QString statusText() const = 0;
    // The message of the last error event, passwords stripped.
    virtual QString errorMessage() const = 0;

    // The stream ended by itself (argument: a result code the pane ignores).
    std::function<void(MediaPlayer *sender, int result)> OnEndOfStream;
    // The stream could not be opened or failed while playing.
    std::function<void(MediaPlayer *sender)> OnError;
    std::function<void(MediaPlayer *sender, int state)> OnReadyStateChange;
    // The current open has shown its first frame, or started playing sound.
    std::function<void(MediaPlayer *sender)> OnPlaybackStarted;
};

// Makes the player of a pane; throws AppError when no player can be made.
class PlayerFactory {
public:
    virtual ~PlayerFactory() = default;
    virtual MediaPlayer *create(QWidget *parent, bool initialMute) = 0;
};
