#pragma once

#include <QObject>

namespace ui {

// Emits received() from the event loop when the process gets SIGTERM, SIGINT
// or SIGHUP (the signal handler only writes to a pipe). The default actions
// come back when it is destroyed.
class TerminationSignals final : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

signals:
    void received();
};

} // namespace ui
