#pragma once
// SIGTERM, SIGINT and SIGHUP (a session logout, a kill, Ctrl+C in a terminal) turned into an ordinary
// event, so that the window closes through its normal close step and saves the settings. The handler
// only writes a byte to a pipe; the event loop reads it. Each handler is one-shot: a second signal of the
// same kind ends the program at once, should the close itself hang.

#include <QObject>

class QSocketNotifier;

namespace darvick::app {

class TerminationSignals : public QObject {
    Q_OBJECT
public:
    // Installs the handlers; one object per process. The destructor restores the handlers found.
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    // True once a signal has arrived (also before anyone was connected to received).
    bool pending() const { return signalNumber_ != 0; }
    int signalNumber() const { return signalNumber_; }

signals:
    void received(int signalNumber);

private:
    void readPipe();

    QSocketNotifier* notifier_ = nullptr;
    int signalNumber_ = 0;
};

} // namespace darvick::app
