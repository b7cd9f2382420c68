#pragma once
// The headless runner: runs a scene deterministically with an input script, watches and a trace.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/platform/platform.h"
#include "engine/services/ad_network.h"
#include "engine/services/analytics_sdk.h"

namespace engine {
class StorageBackend;
class World;
}  // namespace engine

namespace sim {

struct Options {
    std::string scene;    // empty: the boot scene (build index 0)
    double seconds = 10;  // game time to run
    // Real (unscaled) seconds of frame steps after which the run ends even if game time has not
    // reached `seconds` (a paused game); empty: seconds + 60.
    std::optional<double> realSeconds;
    double step = 1.0 / 60.0;  // real seconds per frame
    std::string inputFile;
    bool bot = false;
    std::string storeFile;  // empty: the user's save file
    // Where the save lives instead of a file (the browser's storage); empty: the file.
    std::function<std::unique_ptr<engine::StorageBackend>()> storage;
    std::vector<std::pair<std::string, int>> sets;
    uint64_t seed = 1;
    std::string recordFile;  // empty: the run is not recorded
    // Given on the command line, so a recorded run's own seed, screen and length give way.
    bool seedGiven = false, screenGiven = false, secondsGiven = false;
    std::string traceFile;  // "-" for standard output; empty: no trace
    std::string statsFile;  // "-" for standard output; empty: no figures
    bool dumpStore = false;
    std::vector<std::string> watches;
    int screenWidth = 1080, screenHeight = 2400;
    std::string assetsDir;                  // empty: the built-in assets folder
    std::string program = "ironcover-sim";  // names the executable in error lines
    // The platform's date; empty: the headless platform's fixed one.
    std::optional<engine::CalendarDate> clock;
    // The device: Android SDK level, model and memory; a recent one on which ads run.
    int sdkLevel = 34;
    std::string deviceModel = "headless";
    int memoryMB = 4096;
    engine::AdFill ads = engine::AdFill::Fill;  // how the simulated ad network answers loads
    bool rewardedClosedEarly = false;           // every rewarded ad is closed before its reward
    // What the analytics service's dependency check finds.
    engine::DependencyStatus analytics = engine::DependencyStatus::Available;
};

struct ParseResult {
    std::optional<Options> options;  // empty on error or --help
    std::string error;               // set on a bad argument
    bool help = false;
};

// One timed action of an input script, checked when the script was read.
struct Action {
    enum class Kind { Press, Drag, Release, Call, Network };
    double t = 0;           // game seconds
    std::size_t index = 0;  // position in the file, for error lines
    Kind kind = Kind::Press;
    float x = 0, y = 0;      // press, drag, release: screen pixels, origin bottom left
    std::string target, op;  // call: an object path or "@Type", and "Type.Operation"
    nlohmann::json arg;      // call: null when the action has none
    engine::NetworkReachability network = engine::NetworkReachability::NotReachable;
    // Applied before this frame (counted from 0) instead of by `t`: a recorded run's actions.
    std::optional<uint64_t> frame;
    bool bot = false;  // a touch the built-in player made in the recorded run
};

// The first entry of a recorded run: what it ran with, and how many frames it ran.
struct RecordedRun {
    std::optional<uint64_t> seed;
    std::optional<std::pair<int, int>> screen;
    std::optional<uint64_t> frames;
};

// The limits an input script is read with.
constexpr int kMaxInputDepth = 256;                       // nesting levels of JSON
constexpr std::size_t kMaxInputBytes = 64 * 1024 * 1024;  // file size

// The heap allocations the executable counts in its own operator new while `counting` is set.
// The library never replaces operator new: the counter comes from app/counting_new.h.
struct AllocationCounter {
    std::atomic<bool>* counting = nullptr;
    std::atomic<uint64_t>* count = nullptr;
};

// What a front end adds to a run: a picture of each frame and input from a device. The runner's
// own (without one) draws with a null renderer.
class FrameClient {
public:
    virtual ~FrameClient() = default;
    // Once the first scene has loaded, before the first frame; false with `error` set refuses
    // the run (exit code 1).
    virtual bool Begin(engine::World& world, std::string& error) = 0;
    // Before each frame, after the input script's and the bot's touches are queued; false ends
    // the run after the frames so far.
    virtual bool BeforeFrame(engine::World& world) = 0;
    // After each frame; false ends the run.
    virtual bool AfterFrame(engine::World& world) = 0;
};

// Parses the command line (argv[0] is skipped). Never throws and never exits.
ParseResult ParseArgs(int argc, const char* const* argv);
// Parses an input script, sorted by time (ties keep file order). On a bad script returns nothing
// and sets `error` to a line naming `fileName`, the action and the key. Never throws.
std::vector<Action> ParseInputScript(std::string_view text, const std::string& fileName,
                                     std::string& error, RecordedRun* recorded = nullptr);
// Reads a date written YYYY-MM-DD (four, two and two digits) that the calendar has.
std::optional<engine::CalendarDate> ParseDate(std::string_view text);
// The usage text.
std::string Usage();
// The command line's numbers: plain decimals (no exponent, '+', spaces or hex) within a range.
bool ParsePlainNumber(std::string_view text, double lo, double hi, double& out);
bool ParsePlainCount(std::string_view text, uint64_t lo, uint64_t hi, uint64_t& out);
// Runs the simulation. Returns the process exit code: 0 done; 1 a bad file, a scene that failed
// to load, a trace or figures that could not be written or a store that could not be used or
// saved; 128 + N when signal N (see stop_signal.h) stopped it, after the store was saved and the
// trace finished. Without `allocations` the figures report the allocations as null.
int Run(const Options& options, std::ostream& out, std::ostream& err,
        AllocationCounter allocations = {}, FrameClient* client = nullptr);

// Run in three calls, for a host that owns the loop (the browser calls back once a picture):
// Start does all that comes before the first frame, Frame runs one, Finish all that comes after
// the last. Run is Start, Frame until it says no, and Finish.
class Session {
public:
    // Nothing, with `code` set and the reason written to `err`, when the run is refused.
    static std::unique_ptr<Session> Start(const Options& options, std::ostream& out,
                                          std::ostream& err, int& code,
                                          AllocationCounter allocations = {},
                                          FrameClient* client = nullptr);
    virtual ~Session();
    // Runs one frame; false once the run is over (its time is up, the game quit, the client or
    // a stop signal ended it), and from then on.
    virtual bool Frame() = 0;
    // Ends the run (the trace, the record, the store, the figures) and returns its exit code, as
    // Run does; called once.
    virtual int Finish() = 0;
    virtual engine::World& World() = 0;
};

}  // namespace sim
