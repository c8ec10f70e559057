#pragma once

#include <QObject>

#include <functional>

namespace ui {

// Runs `onSignal` from the event loop when the process gets SIGTERM, SIGINT
// or SIGHUP (the signal handler only writes to a pipe).
class TerminationSignals : public QObject {
public:
    explicit TerminationSignals(std::function<void()> onSignal, QObject *parent = nullptr);
    ~TerminationSignals() override;

private:
    std::function<void()> m_onSignal;
};

} // namespace ui
