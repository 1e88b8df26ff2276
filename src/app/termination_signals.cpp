/*
 * Turns termination signals into a Qt signal through a self-pipe. The constructor makes a
 * non-blocking pipe, watches its read end with a QSocketNotifier and installs a one-shot handler
 * for each signal not already ignored. The handler only writes the signal number as one byte;
 * readPipe runs later in the event loop, drains the pipe and emits received for the last byte. The
 * pipe and the handlers found are file-level state shared by handler and object, which is why only
 * one object may exist per process.
 */
#include "app/termination_signals.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <iterator>
#include <unistd.h>

namespace darvick::app {
namespace {

// Indexes match previous[], so each saved handler is put back on its own signal.
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
int pipeFds[2] = {-1, -1};
struct sigaction previous[std::size(kSignals)];

// Only write is called here, and errno is saved and restored so the code the signal interrupted
// finds its own errno unchanged.
extern "C" void onTerminationSignal(int signalNumber) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // A full pipe already holds a pending request; nothing is lost by dropping this byte.
    [[maybe_unused]] ssize_t n = ::write(pipeFds[1], &byte, 1);
    errno = saved;
}

} // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    // On failure neither notifier nor handlers exist: pending() stays false and the destructor
    // does nothing. O_NONBLOCK keeps the handler from blocking on a full pipe and lets readPipe's
    // loop stop once the pipe is empty.
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    notifier_ = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::readPipe);
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (size_t i = 0; i < std::size(kSignals); ++i) {
        ::sigaction(kSignals[i], nullptr, &previous[i]);
        // A signal ignored at start (nohup) stays ignored.
        if (previous[i].sa_handler != SIG_IGN)
            ::sigaction(kSignals[i], &action, nullptr);
    }
}

TerminationSignals::~TerminationSignals() {
    if (!notifier_)
        return;
    // Handlers are restored before the pipe closes, so none of them can write to a closed
    // descriptor.
    for (size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &previous[i], nullptr);
    delete notifier_;
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    pipeFds[0] = pipeFds[1] = -1;
}

void TerminationSignals::readPipe() {
    unsigned char bytes[16];
    ssize_t n;
    int last = 0;
    // Only the last byte counts: SIGTERM then SIGINT leaves bytes {15, 2} and reports 2. A signal
    // number is never 0, so 0 means nothing was read.
    while ((n = ::read(pipeFds[0], bytes, sizeof bytes)) > 0)
        last = bytes[n - 1];
    if (last == 0)
        return;
    // Stored before the emit, so pending() is already true inside any slot and for objects
    // connected later.
    signalNumber_ = last;
    emit received(last);
}

} // namespace darvick::app
