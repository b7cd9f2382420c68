#pragma once
// A run's frames: the actions and the bot's touches before each, the watches, the overlay and the
// figures after it, and the record of what reached the world.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/sim/bot.h"
#include "app/sim/fight_summary.h"
#include "app/sim/figures.h"
#include "app/sim/sim.h"
#include "app/sim/trace.h"
#include "app/sim/watch_target.h"
#include "engine/gfx/renderer.h"
#include "engine/ui/overlay.h"

namespace sim {

// What a recorded run writes: every action that reached the world with the frame it reached it
// before, behind a first entry with the seed, the screen and the number of frames, so that
// --input plays the run back line by line. Written at the end of the run, also one a signal
// stopped, into a temporary file renamed onto the name.
class Recorder {
public:
    explicit Recorder(const Options& opt) : opt_(opt) {}
    void Add(uint64_t frame, const Action& a);
    void AddTouch(uint64_t frame, const engine::PointerEvent& e, bool bot);
    // Why the file could not be written; empty when it was.
    std::string Write(uint64_t frames) const;

private:
    const Options& opt_;
    std::vector<std::string> lines_;
};

// The runner's picture: nothing drawn, as fast as the machine steps.
class NullClient : public FrameClient {
public:
    bool Begin(engine::World&, std::string&) override { return true; }
    bool BeforeFrame(engine::World&) override { return true; }
    bool AfterFrame(engine::World& world) override;

private:
    engine::NullRenderer renderer_;
};

// What the overlay shows (the ads and the backdrops behind banners), written to the trace as an
// "overlay" line whenever it differs from the frame before: each rectangle in screen pixels with
// its origin at the bottom left, as the input script's touches are, and its title. A countdown
// under a title is not part of it, so a full-screen ad is one line, not one a second.
class OverlayTrace {
public:
    void After(engine::World& world, Trace& trace);

private:
    struct Seen {
        float x, y, w, h;
        std::string label;
    };
    static bool Equal(const engine::OverlayRect& r, const Seen& s, float sh);
    std::vector<Seen> last_;
};

// One frame at a time of a run: until `opt.seconds` of game time, a quit, a stop signal, or
// `realSeconds` of frame steps. `figures`, when given, gathers the frame times and, with a
// counter, the allocations.
class FrameLoop {
public:
    enum class Step { Ran, Over, OutOfTime };

    FrameLoop(const Options& opt, double realSeconds, std::optional<uint64_t> maxFrames,
              const std::vector<Action>& actions, Trace& trace, AllocationCounter allocs,
              Figures* figures, FightSummary* fight, FrameClient& client, Recorder* recorder);

    // The frames that ran to their end and let the run go on: a recorded run replays as many.
    uint64_t Frames() const { return frame_; }

    Step Next(engine::World& world);

private:
    const Options& opt_;
    const double realSeconds_;
    const std::optional<uint64_t> maxFrames_;
    const std::vector<Action>& actions_;
    Trace& trace_;
    const AllocationCounter allocs_;
    Figures* const figures_;
    FightSummary* const fight_;
    FrameClient& client_;
    Recorder* const recorder_;
    const bool countAllocations_;
    const double end_;
    std::vector<Watch> watches_;
    std::optional<Bot> bot_;
    std::size_t next_ = 0;
    OverlayTrace overlay_;
    std::vector<engine::PointerEvent> botTouches_;
    uint64_t frame_ = 0;
};

}  // namespace sim
