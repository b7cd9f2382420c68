#pragma once
// SIGTERM, SIGINT and SIGHUP ask a run to stop: at the end of its frame, with the store saved and
// the trace complete, and the process exits 128 + the signal's number, as a shell expects.

namespace sim {

// Catches the three signals for as long as it lives, then puts back what was there before; one
// that the process was started ignoring stays ignored (nohup). The handler only notes the
// signal; the runner looks at the note between frames and loads.
class StopSignals {
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;
};

// The signal that asked the run to stop, 0 while none has.
int StopSignal();
// "SIGTERM" for 15 and so on, for the three signals caught.
const char* StopSignalName(int signal);
// Forgets a signal noted earlier (each run of a test starts without one).
void ClearStopSignal();

}  // namespace sim
