#include "app/sim/stop_signal.h"

#include <csignal>

namespace sim {

namespace {

// Written by the handler, read between frames: the only thing a handler may safely touch.
volatile std::sig_atomic_t g_stopSignal = 0;

constexpr int kCaught[] = {SIGTERM, SIGINT, SIGHUP};
// What each signal did before, put back when the runner no longer catches it.
struct sigaction g_before[3];

void NoteStopSignal(int signal) {
    g_stopSignal = signal;
}

}  // namespace

StopSignals::StopSignals() {
    g_stopSignal = 0;
    struct sigaction action {};
    action.sa_handler = NoteStopSignal;
    sigemptyset(&action.sa_mask);
    // Restarted calls: a write under way when the signal comes finishes instead of failing.
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < 3; ++i) {
        sigaction(kCaught[i], nullptr, &g_before[i]);
        // A signal ignored from the start stays ignored: nohup's SIGHUP, a background job's SIGINT.
        if (g_before[i].sa_handler != SIG_IGN) sigaction(kCaught[i], &action, nullptr);
    }
}

StopSignals::~StopSignals() {
    for (int i = 0; i < 3; ++i) sigaction(kCaught[i], &g_before[i], nullptr);
}

int StopSignal() {
    return g_stopSignal;
}

const char* StopSignalName(int signal) {
    switch (signal) {
        case SIGTERM:
            return "SIGTERM";
        case SIGINT:
            return "SIGINT";
        case SIGHUP:
            return "SIGHUP";
    }
    return "a signal";
}

void ClearStopSignal() {
    g_stopSignal = 0;
}

}  // namespace sim
