/*
 * Runs a world one frame at a time and writes down what went into each frame and what came out.
 * Next performs the due actions, gives the bot and then the client their turn, steps the world,
 * and afterwards takes the allocations, the frame time, the watches, the overlay and the fight.
 * Touches and actions go to the recorder under the number of the frame they precede, the same
 * number Next compares on a replay. That number moves on only when Next returns Ran.
 */
#include "app/sim/frame_loop.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string_view>
#include <utility>

#include "app/sim/actions.h"
#include "app/sim/replace_file.h"
#include "app/sim/stop_signal.h"
#include "engine/scene/world.h"

namespace sim {

namespace {

namespace fs = std::filesystem;

// Game and real time are sums of frame steps; this absorbs their rounding in comparisons.
constexpr double kTimeEpsilon = 1e-9;

const char* TouchName(engine::PointerEvent::Kind k) {
    switch (k) {
        case engine::PointerEvent::Kind::Press:
            return "press";
        case engine::PointerEvent::Kind::Drag:
            return "drag";
        case engine::PointerEvent::Kind::Release:
            break;
    }
    return "release";
}

// Everything but Press and Drag becomes Release, so only pointer kinds may be passed in;
// Recorder::Add sorts out the others first.
engine::PointerEvent::Kind TouchKind(Action::Kind k) {
    return k == Action::Kind::Press  ? engine::PointerEvent::Kind::Press
           : k == Action::Kind::Drag ? engine::PointerEvent::Kind::Drag
                                     : engine::PointerEvent::Kind::Release;
}

void TraceTouch(Trace& trace, const engine::PointerEvent& touch) {
    trace.Line("bot", ojson{{"what", TouchName(touch.kind)},
                            {"x", Shortest(touch.position.x)},
                            {"y", Shortest(touch.position.y)}});
}

}  // namespace

// The action is turned into text at once, so nothing of it is kept. Pointer kinds leave through
// AddTouch, which gives scripted, bot and device touches the same form.
void Recorder::Add(uint64_t frame, const Action& a) {
    ojson line = {{"frame", frame}};
    switch (a.kind) {
        case Action::Kind::Press:
        case Action::Kind::Drag:
        case Action::Kind::Release:
            return AddTouch(frame, {TouchKind(a.kind), {a.x, a.y}, 0}, a.bot);
        case Action::Kind::Call:
            line["call"] = a.target;
            line["op"] = a.op;
            // A null argument is left out, and the script parser reads a missing "arg" as null, so
            // the entry plays back the same.
            if (!a.arg.is_null()) line["arg"] = a.arg;
            break;
        case Action::Kind::Network:
            line["network"] = a.network == engine::NetworkReachability::ViaCarrier     ? "carrier"
                              : a.network == engine::NetworkReachability::ViaLocalArea ? "lan"
                                                                                       : "none";
            break;
    }
    lines_.push_back(Dump(line));
}

// The kind is the key and the position its value: a press at (100, 50) before frame 12 gives
// "frame" 12 and "press" [100, 50].
void Recorder::AddTouch(uint64_t frame, const engine::PointerEvent& e, bool bot) {
    ojson line = {{"frame", frame}, {TouchName(e.kind), {e.position.x, e.position.y}}};
    if (bot) line["bot"] = true;
    lines_.push_back(Dump(line));
}

std::string Recorder::Write(uint64_t frames) const {
    const ojson head = {{"replay",
                         {{"seed", opt_.seed},
                          {"screen", {opt_.screenWidth, opt_.screenHeight}},
                          {"frames", frames}}}};
    std::string text = "[" + Dump(head);
    // The head is always there, so each entry can bring its own leading comma; without entries the
    // text is still a valid array.
    for (const std::string& l : lines_) text += ",\n" + l;
    text += "]\n";
    // A bare file name has an empty parent path; made absolute, it has a folder to hand on.
    const fs::path file = fs::absolute(opt_.recordFile);
    return ReplaceFile(file.parent_path(), file.filename().string(), text);
}

bool NullClient::AfterFrame(engine::World& world) {
    renderer_.RenderFrame(world,
                          {0, world.platform().ScreenWidth(), world.platform().ScreenHeight()});
    return true;
}

// last_ holds the rectangles of the last line written and starts empty. An overlay that is empty
// from the start writes nothing, and one that disappears writes a single empty list.
void OverlayTrace::After(engine::World& world, Trace& trace) {
    if (!trace.On()) return;
    const auto& rects = engine::OverlayOf(world).Rects();
    const float sh = static_cast<float>(world.platform().ScreenHeight());
    bool same = rects.size() == last_.size();
    // The sizes are compared first, which keeps last_[i] in range.
    for (std::size_t i = 0; same && i < rects.size(); ++i) same = Equal(rects[i], last_[i], sh);
    if (same) return;
    last_.clear();
    ojson list = ojson::array();
    for (const engine::OverlayRect& r : rects) {
        // Turns the top edge measured downwards into the bottom edge measured upwards: on a screen
        // 1000 high, y 100 with height 200 becomes 700.
        Seen s{r.x, sh - r.y - r.h, r.w, r.h, r.title};
        list.push_back(ojson{{"x", Shortest(s.x)},
                             {"y", Shortest(s.y)},
                             {"w", Shortest(s.w)},
                             {"h", Shortest(s.h)},
                             {"label", s.label}});
        last_.push_back(std::move(s));
    }
    trace.Line("overlay", ojson{{"rects", std::move(list)}});
}

// Exact float comparison works because y is flipped by the same expression as in After; another
// form could round differently and write a line every frame.
bool OverlayTrace::Equal(const engine::OverlayRect& r, const Seen& s, float sh) {
    return r.x == s.x && sh - r.y - r.h == s.y && r.w == s.w && r.h == s.h &&
           s.label == std::string_view(r.title);
}

// The options, actions, trace and client are held by reference and must outlive the loop.
// Allocations are counted only with figures, flag and counter all present, so Next uses them
// unchecked while counting.
FrameLoop::FrameLoop(const Options& opt, double realSeconds, std::optional<uint64_t> maxFrames,
                     const std::vector<Action>& actions, Trace& trace, AllocationCounter allocs,
                     Figures* figures, FightSummary* fight, FrameClient& client, Recorder* recorder)
    : opt_(opt),
      realSeconds_(realSeconds),
      maxFrames_(maxFrames),
      actions_(actions),
      trace_(trace),
      allocs_(allocs),
      figures_(figures),
      fight_(fight),
      client_(client),
      recorder_(recorder),
      countAllocations_(figures && allocs.counting && allocs.count),
      end_(opt.seconds - kTimeEpsilon) {
    for (const auto& w : opt.watches) {
        Watch x;
        std::string unused;
        ResolveWatch(w, x, unused);  // checked when the arguments were parsed
        watches_.push_back(std::move(x));
    }
    if (opt.bot) bot_.emplace(opt.seed);
}

// The end conditions come before any action is taken, so a run that stops there leaves the
// remaining actions untouched. The bound on frame steps also ends a run whose game time stands
// still: with a step of 0.02 and 60 real seconds it stops before frame 3000.
FrameLoop::Step FrameLoop::Next(engine::World& world) {
    if (world.time().Now() >= end_ || (maxFrames_ && frame_ >= *maxFrames_)) return Step::Over;
    // A signal that came during the last frame (or before the first) stops here, between
    // frames, where the world is whole and can be saved.
    if (StopSignal()) return Step::Over;
    // Counted in frames, not summed, so the bound does not drift with the step's rounding.
    if (static_cast<double>(frame_) * opt_.step >= realSeconds_ - kTimeEpsilon)
        return Step::OutOfTime;
    if (frame_ == 0) trace_.Line("timescale", ojson{{"value", Shortest(world.time().TimeScale())}});
    // Actions due before a frame of their own number come after the timed ones.
    auto due = [&](const Action& a) {
        // Ten steps of 0.1 sum to just under 1, so without the tolerance an action at t = 1 would
        // come a frame late.
        return a.frame ? *a.frame <= frame_ : a.t <= world.time().Now() + kTimeEpsilon;
    };
    // The bot's touches, a recorded bot's among them, are traced once their frame runs.
    botTouches_.clear();
    // Stops at the first action not yet due, so the list must be sorted as ParseInputScript leaves
    // it. A numbered action waits behind the timed ones, and the <= above still takes it when its
    // frame has passed.
    while (next_ < actions_.size() && due(actions_[next_])) {
        const Action& a = actions_[next_++];
        // Perform runs in the initialiser, so the action happens with the trace off too.
        if (const auto result = Perform(a, world); result && trace_.On())
            trace_.Line("call", ojson{{"target", a.target}, {"op", a.op}, {"value", *result}});
        // Counts on Perform leaving the touch at the back of the queue, which is why the parser
        // allows "bot" on pointer actions only.
        if (a.bot) botTouches_.push_back(world.QueuedPointers().back());
        if (recorder_) recorder_->Add(frame_, a);
    }
    if (bot_)
        if (const auto touch = bot_->Step(world)) {
            botTouches_.push_back(*touch);
            if (recorder_) recorder_->AddTouch(frame_, *touch, true);
        }
    // Taken after the actions and before the client, so that only touches queued by BeforeFrame
    // lie beyond it; taken earlier, scripted touches would be recorded twice.
    const std::size_t queued = world.QueuedPointers().size();
    if (!client_.BeforeFrame(world)) return Step::Over;
    for (const engine::PointerEvent& touch : botTouches_) TraceTouch(trace_, touch);
    // The device's touches (the window's mouse) came in just now.
    if (recorder_)
        for (std::size_t i = queued; i < world.QueuedPointers().size(); ++i)
            recorder_->AddTouch(frame_, world.QueuedPointers()[i], false);
    const bool count = countAllocations_ && world.time().Now() >= kSettleSeconds - kTimeEpsilon;
    const uint64_t before = count ? allocs_.count->load(std::memory_order_relaxed) : 0;
    Clock::time_point start, stop;
    {
        // Off again even if the frame throws, so the runner's own work is never counted.
        struct Counting {
            std::atomic<bool>* on;
            ~Counting() {
                if (on) on->store(false, std::memory_order_relaxed);
            }
        } counting{count ? allocs_.counting : nullptr};
        if (count) allocs_.counting->store(true, std::memory_order_relaxed);
        // Both clock readings sit directly around the frame, so neither the flag nor the
        // bookkeeping is timed.
        start = Clock::now();
        world.Frame(opt_.step);
        stop = Clock::now();
    }
    if (count) {
        const uint64_t n = allocs_.count->load(std::memory_order_relaxed) - before;
        figures_->allocations += n;
        // Adds one for a frame that allocated at all: frames with 0, 3, 0 and 5 allocations give a
        // total of 8 and 2 such frames.
        figures_->allocFrames += n > 0;
    }
    if (figures_)
        figures_->frameTimes.Add(static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(stop - start).count()));
    for (auto& w : watches_) {
        nlohmann::json v = ReadWatch(w, world);
        // The first reading is written whatever it is, later ones only on a change: 3, 3, 4 gives
        // two lines.
        if (w.first || v != w.last) {
            trace_.Line("watch", ojson{{"target", w.target}, {"field", w.field}, {"value", v}});
            w.first = false;
            w.last = std::move(v);
        }
    }
    overlay_.After(world, trace_);
    if (fight_) fight_->After(world);
    // A frame that ends the run here has been measured and traced but is not counted in frame_.
    if (!client_.AfterFrame(world)) return Step::Over;
    if (world.platform().QuitRequested()) return Step::Over;
    ++frame_;
    return Step::Ran;
}

}  // namespace sim
