#include "app/sim/sim.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "app/sim/fight_summary.h"
#include "app/sim/figures.h"
#include "app/sim/frame_loop.h"
#include "app/sim/input_script.h"
#include "app/sim/numbers.h"
#include "app/sim/run_files.h"
#include "app/sim/stop_signal.h"
#include "app/sim/trace.h"
#include "engine/audio/audio.h"
#include "engine/platform/settings_store.h"
#include "engine/scene/world.h"

namespace sim {

namespace {

namespace fs = std::filesystem;

// With --ads noreward the player closes each rewarded ad this many real seconds into it, well
// before its end.
constexpr double kRewardedClosedAfter = 2;

std::string Seconds(double s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", s);
    return buf;
}

// What a run holds from its start to its end.
struct State {
    State(const Options& given, std::ostream& o, std::ostream& e, AllocationCounter a)
        : opt(given), out(o), err(e), allocations(a) {}
    const Clock::time_point started = Clock::now();
    Options opt;
    std::ostream& out;
    std::ostream& err;
    AllocationCounter allocations;
    std::vector<Action> actions;
    std::optional<uint64_t> maxFrames;
    Output traceOutput, statsOutput;
    std::unique_ptr<Trace> trace;
    std::optional<TracingAudio> audio;
    std::unique_ptr<engine::World> world;
    int code = 0;
    std::string storeName;
    NullClient nullClient;
    FrameClient* frames = nullptr;
    bool begun = false;
    double realSeconds = 0;
    Figures figures;
    // Only a traced run carries the fight's figures, so an untraced one does none of the looking.
    std::optional<FightSummary> fight;
    std::optional<Recorder> recorder;
    std::optional<FrameLoop> loop;
    bool over = false;

    int Fail(const std::string& what) {
        err << opt.program << ": " << what << "\n";
        return 1;
    }
};

class RunSession : public Session {
public:
    explicit RunSession(std::unique_ptr<State> s) : s_(std::move(s)) {}
    ~RunSession() override {
        // Dropped without Finish, it still hands the sound device back before the world goes.
        if (s_->world) engine::Audio::SetDevice(nullptr);
    }
    bool Frame() override;
    int Finish() override;
    engine::World& World() override { return *s_->world; }

private:
    std::unique_ptr<State> s_;
};

}  // namespace

Session::~Session() = default;

std::unique_ptr<Session> Session::Start(const Options& given, std::ostream& out, std::ostream& err,
                                        int& code, AllocationCounter allocations,
                                        FrameClient* client) {
    auto state = std::make_unique<State>(given, out, err, allocations);
    State& s = *state;
    Options& opt = s.opt;
    auto refuse = [&](const std::string& what) -> std::unique_ptr<Session> {
        code = s.Fail(what);
        if (s.world) engine::Audio::SetDevice(nullptr);
        return nullptr;
    };
    code = 0;
    if (!opt.inputFile.empty()) {
        std::string text, error;
        if (!ReadInputFile(opt.inputFile, text, error)) return refuse(error);
        RecordedRun recorded;
        s.actions = ParseInputScript(text, opt.inputFile, error, &recorded);
        if (!error.empty()) return refuse(error);
        // A recorded run plays with its own seed and screen, for as many frames as it ran,
        // unless the command line says otherwise.
        if (recorded.seed && !opt.seedGiven) opt.seed = *recorded.seed;
        if (recorded.screen && !opt.screenGiven)
            std::tie(opt.screenWidth, opt.screenHeight) = *recorded.screen;
        if (recorded.frames && !opt.secondsGiven) {
            s.maxFrames = recorded.frames;
            opt.seconds = kMaxSeconds;
            if (!opt.realSeconds) opt.realSeconds = kMaxSeconds;
        }
    }

    fs::path assets;
    {
        std::string error;
        if (!CheckAssets(
                opt.assetsDir.empty() ? fs::path(IRONCOVER_ASSETS_DIR) : fs::path(opt.assetsDir),
                assets, error))
            return refuse(error);
    }
    const std::string buildFile = (assets / "scenes" / "build.json").string();

    {
        std::string error;
        if (!s.traceOutput.Open(opt.traceFile, "the trace", out, error) ||
            !s.statsOutput.Open(opt.statsFile, "the stats", out, error))
            return refuse(error);
    }

    engine::WorldConfig cfg;
    cfg.assetsDir = assets;
    cfg.storeFile = opt.storeFile;
    cfg.storage = opt.storage;
    cfg.seed = opt.seed;
    cfg.screenWidth = opt.screenWidth;
    cfg.screenHeight = opt.screenHeight;
    // The trace echoes warnings and errors itself, leaving out the store's, which the runner says
    // once in its own words.
    cfg.echoLog = false;

    // The trace must hear the store's load errors too, so it exists before the world; so does the
    // sound device, which the world holds on to until it is gone.
    s.trace = std::make_unique<Trace>(s.traceOutput.stream, s.started, err);
    cfg.observers.push_back(s.trace.get());
    s.audio.emplace(*s.trace);
    try {
        s.world = std::make_unique<engine::World>(cfg);
    } catch (const std::exception& e) {
        return refuse("cannot start with the assets folder " + assets.string() + ": " + e.what());
    }
    engine::World& world = *s.world;
    s.trace->world = &world;
    auto platform = std::make_unique<TracingPlatform>(opt.screenWidth, opt.screenHeight);
    platform->trace = s.trace.get();
    if (opt.clock) platform->SetToday(*opt.clock);
    platform->SetAndroidSdkLevel(opt.sdkLevel);
    platform->SetDeviceModel(opt.deviceModel);
    platform->SetSystemMemoryMB(opt.memoryMB);
    world.SetPlatform(std::move(platform));
    engine::Audio::SetDevice(&*s.audio);
    engine::SimulatedAdOptionsOf(world).fill = opt.ads;
    if (opt.rewardedClosedEarly)
        engine::SimulatedAdOptionsOf(world).rewardedClosedAfter = kRewardedClosedAfter;
    engine::SimulatedAnalyticsOptionsOf(world).status = opt.analytics;

    s.storeName = "the store " + world.store().File().string();
    if (world.store().OpenFailed()) {
        err << opt.program << ": " << s.storeName
            << " cannot be used: " << world.store().OpenProblem()
            << "; nothing on disk was changed and the run goes on with the store in memory\n";
        s.code = 1;
    }

    if (world.BuildList().empty()) {
        if (!world.BuildListError().empty())
            return refuse("the build list cannot be read: " + world.BuildListError());
        return refuse("the build list " + buildFile + " names no scene");
    }
    const std::string scene = opt.scene.empty() ? world.BuildList()[0] : opt.scene;
    if (world.BuildIndexOf(scene) < 0)
        return refuse("scene \"" + scene + "\" is not in the build list " + buildFile);
    // After the checks, so that a run refused at the start writes nothing to the store.
    for (const auto& [k, v] : opt.sets) world.store().SetInt(k, v);
    // A stop signal from here on still saves the store: what came before it is skipped, the
    // scene load included (one under way ends first), and the end of the run follows.
    if (!StopSignal() && !world.LoadSceneNow(scene)) return refuse(s.trace->lastError);
    s.frames = client ? client : &s.nullClient;
    if (!StopSignal()) {
        std::string error;
        if (!s.frames->Begin(world, error)) return refuse(error);
        s.begun = true;
    }

    s.realSeconds = opt.realSeconds.value_or(opt.seconds + 60);
    if (s.trace->On()) s.fight.emplace();
    if (!opt.recordFile.empty()) s.recorder.emplace(opt);
    s.loop.emplace(opt, s.realSeconds, s.maxFrames, s.actions, *s.trace, allocations,
                   s.statsOutput.stream ? &s.figures : nullptr, s.fight ? &*s.fight : nullptr,
                   *s.frames, s.recorder ? &*s.recorder : nullptr);
    s.over = !s.begun;
    return std::make_unique<RunSession>(std::move(state));
}

bool RunSession::Frame() {
    State& s = *s_;
    if (s.over) return false;
    switch (s.loop->Next(*s.world)) {
        case FrameLoop::Step::Ran:
            return true;
        case FrameLoop::Step::OutOfTime:
            s.err << s.opt.program << ": stopped after " << Seconds(s.realSeconds)
                  << " real seconds of frames at " << Seconds(s.world->time().Now()) << " of "
                  << Seconds(s.opt.seconds) << " game seconds (the game is paused or slowed)\n";
            break;
        case FrameLoop::Step::Over:
            break;
    }
    s.over = true;
    return false;
}

int RunSession::Finish() {
    State& s = *s_;
    const Options& opt = s.opt;
    std::ostream& out = s.out;
    std::ostream& err = s.err;
    Trace& trace = *s.trace;
    int code = s.code;
    // A signal up to the end of the frames stopped the run, and its trace says so last; one that
    // comes later finds the run done.
    const int stopSignal = StopSignal();
    // The fight's figures close the frames: they are the run's, however it ended.
    if (s.fight && trace.On()) trace.Line("fight", s.fight->Json());
    if (stopSignal && trace.On()) trace.Line("stop", ojson{{"signal", StopSignalName(stopSignal)}});
    if (s.recorder)
        if (const std::string error = s.recorder->Write(s.loop->Frames()); !error.empty()) {
            err << opt.program << ": cannot write the record " << opt.recordFile << ": " << error
                << "\n";
            code = 1;
        }
    engine::World& world = *s.world;
    const bool saved = world.store().Flush();
    const std::string saveProblem = world.store().SaveProblem();
    if (opt.dumpStore)
        for (const auto& [k, v] : world.store().All()) out << k << "=" << v << "\n";
    engine::Audio::SetDevice(nullptr);
    const bool traced = trace.Finish();
    const double gameSeconds = world.time().Now();
    // The trace stays an observer while the world goes, so that the store's last attempt, should
    // it fail again, is not echoed on its own; it has been said below.
    trace.world = nullptr;
    s.world.reset();

    if (!trace.sceneFailures.empty()) {
        err << opt.program << ": " << trace.sceneFailures.size()
            << (trace.sceneFailures.size() == 1 ? " scene load" : " scene loads")
            << " failed during the run; the first: " << trace.sceneFailures.front() << "\n";
        code = 1;
    }
    if (stopSignal)
        err << opt.program << ": stopped by " << StopSignalName(stopSignal) << " at "
            << Seconds(gameSeconds) << " of " << Seconds(opt.seconds) << " game seconds\n";
    if (!traced) {
        err << opt.program << ": " << s.traceOutput.name << " could not be written"
            << (trace.WriteError() ? std::string(": ") + std::strerror(trace.WriteError()) : "")
            << "; it is incomplete\n";
        code = 1;
    }
    if (!saved) {
        err << opt.program << ": " << s.storeName
            << " could not be saved, so this run's changes are lost"
            << (saveProblem.empty() ? "" : ": " + saveProblem) << "\n";
        code = 1;
    }
    // A trace on standard output that failed has said so already.
    bool outReported = opt.traceFile == "-";
    if (opt.dumpStore && !outReported) {
        out.flush();
        if (!out) {
            err << opt.program << ": the store dump could not be written to standard output\n";
            code = 1;
            outReported = true;
        }
    }
    if (std::ostream* stats = s.statsOutput.stream) {
        errno = 0;
        *stats << Dump(FiguresJson(s.figures, s.allocations.counting && s.allocations.count,
                                   gameSeconds, SecondsSince(s.started)))
               << "\n";
        stats->flush();
        if (!*stats && !(stats == &out && outReported)) {
            err << opt.program << ": " << s.statsOutput.name << " could not be written"
                << (errno ? std::string(": ") + std::strerror(errno) : "") << "\n";
            code = 1;
        }
    }
    // The shell's convention for a process that a signal ended, failures or not.
    return stopSignal ? 128 + stopSignal : code;
}

int Run(const Options& options, std::ostream& out, std::ostream& err, AllocationCounter allocations,
        FrameClient* client) {
    int code = 0;
    const std::unique_ptr<Session> session =
        Session::Start(options, out, err, code, allocations, client);
    if (!session) return code;
    while (session->Frame()) {
    }
    return session->Finish();
}

}  // namespace sim
