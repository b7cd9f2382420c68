/*
 * Turns the command line into options for the game's front end and carries out its windowless
 * mode. ParseAppArgs keeps the flags it knows, hands the rest to the headless runner's parser and
 * then checks that the two sets fit together. RunHeadless gives the result to sim::Run with a
 * ScreenshotClient, which the run calls back: Begin prepares folder, context and renderer, then
 * AfterFrame draws whichever requested times have been reached. A picture that cannot be written
 * does not stop the run; the error is held until the end and becomes exit code 1.
 */
#include "app/window/front_end.h"

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <system_error>

#include "core/resolution_scaler.h"
#include "engine/gfx/gl_renderer.h"
#include "engine/gfx/headless_context.h"
#include "engine/world.h"

namespace front {

namespace fs = std::filesystem;

namespace {

// Doubles as "no end" for a window: a million seconds is over eleven days.
constexpr double kMaxSeconds = 1'000'000;
constexpr uint64_t kMaxFrames = 100'000'000;
// Game time is a sum of frame steps; this absorbs its rounding.
constexpr double kTimeEpsilon = 1e-9;

// Order and duplicates in the text don't matter: "3,1.5,3" gives 1.5, 3, 3. On false, `out` may
// already hold the times before the bad one.
bool ParseTimes(const std::string& text, std::vector<double>& out) {
    std::size_t at = 0;
    for (;;) {
        const std::size_t comma = text.find(',', at);
        const std::string part =
            text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        double t = 0;
        if (!sim::ParsePlainNumber(part, 0, kMaxSeconds, t)) return false;
        out.push_back(t);
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    std::sort(out.begin(), out.end());
    return true;
}

}  // namespace

std::string AppUsage() {
    return "usage: ironcover [--dev] [--frames N] [runner flags]\n"
           "       ironcover --headless --screenshot-at T1,T2,... --out DIR [runner flags]\n"
           "  --dev               development-aid keys (letters and digits) reach the game\n"
           "  --frames N          draw N pictures in the window, then close it\n"
           "  --headless          no window: draw offscreen and write pictures\n"
           "  --screenshot-at T   game seconds (plain decimals, comma-separated) to take them at\n"
           "  --out DIR           folder the pictures go to (made if missing)\n"
           "runner flags, as ironcover-sim takes them:\n" +
           sim::Usage();
}

AppParseResult ParseAppArgs(int argc, const char* const* argv) {
    AppParseResult r;
    AppOptions o;
    // The runner's parser skips argv[0], so the list must start with a program name. The pointers
    // are borrowed from argv, not copied.
    std::vector<const char*> rest{argc > 0 && argv ? argv[0] : "ironcover"};
    bool seconds = false;
    auto arg = [&](int i) { return std::string(argv && argv[i] ? argv[i] : ""); };
    auto isFlag = [](const std::string& s) { return s.starts_with("--") || s == "-h"; };
    for (int i = 1; i < argc; ++i) {
        const std::string a = arg(i);
        std::string v;
        // Takes the next argument as the value and moves `i` past it. Anything starting with "--",
        // or "-h", counts as the next flag, so "--out --dev" is a missing value, while "-5" gets
        // through to the number check.
        auto need = [&](const char* what) {
            if (i + 1 < argc && !isFlag(arg(i + 1))) {
                v = arg(++i);
                return true;
            }
            r.error = a + " is missing its value: " + what;
            return false;
        };
        if (a == "--headless") {
            o.headless = true;
        } else if (a == "--dev") {
            o.dev = true;
        } else if (a == "--screenshot-at") {
            constexpr const char* what =
                "game seconds, plain decimals from 0 to 1000000 separated by commas";
            if (!need(what)) return r;
            // A repeated flag replaces the earlier list instead of adding to it.
            o.shotTimes.clear();
            if (!ParseTimes(v, o.shotTimes)) {
                r.error = a + " needs " + what + ", got \"" + v + "\"";
                return r;
            }
        } else if (a == "--out") {
            if (!need("a folder for the pictures")) return r;
            if (v.empty()) {
                r.error = a + " needs a folder for the pictures, got \"\"";
                return r;
            }
            o.outDir = v;
        } else if (a == "--frames") {
            constexpr const char* what = "a count of pictures from 1 to 100000000";
            uint64_t n = 0;
            if (!need(what)) return r;
            if (!sim::ParsePlainCount(v, 1, kMaxFrames, n)) {
                r.error = a + " needs " + what + ", got \"" + v + "\"";
                return r;
            }
            o.frames = n;
        } else {
            // Noted but still passed on: the parsed options hold a default of 10, so they can't
            // show whether the flag was given.
            if (a == "--seconds") seconds = true;
            rest.push_back(argv[i]);
        }
    }
    // Runs after the loop, so a bad front-end flag is reported even when --help is also present.
    sim::ParseResult base = sim::ParseArgs(static_cast<int>(rest.size()), rest.data());
    if (base.help) {
        r.help = true;
        return r;
    }
    if (!base.options) {
        r.error = base.error;
        return r;
    }
    o.run = *base.options;
    o.run.program = "ironcover";
    if (o.headless) {
        if (o.shotTimes.empty() || o.outDir.empty()) {
            r.error = "--headless needs --screenshot-at and --out";
            return r;
        }
        if (o.frames) {
            r.error = "--frames counts pictures in a window; --headless has none";
            return r;
        }
        if (!seconds) {
            // One sixtieth past the last picture, so the run isn't over before the frame that
            // reaches it: for times 2 and 5 it may last about 5.017 s.
            o.run.seconds = o.shotTimes.back() + 1.0 / 60;
        } else if (o.run.seconds + kTimeEpsilon < o.shotTimes.back()) {
            r.error = "--screenshot-at asks for a picture after the run's --seconds ends";
            return r;
        }
    } else {
        if (!o.shotTimes.empty() || !o.outDir.empty()) {
            r.error = "--screenshot-at and --out belong to --headless";
            return r;
        }
        // A window plays until it is closed unless the run is given an end.
        if (!seconds) o.run.seconds = kMaxSeconds;
        // Left empty, the limit would be `seconds` + 60, and a window with --seconds 10 left
        // paused would close after 70 real seconds.
        if (!o.run.realSeconds) o.run.realSeconds = kMaxSeconds;
    }
    r.options = std::move(o);
    return r;
}

void EnsureResolutionScaler(engine::World& world) {
    if (ResolutionScaler::instance) return;
    world.CreateObject("ResolutionScaler")->AddBehaviour<ResolutionScaler>();
}

ScreenshotClient::ScreenshotClient(std::vector<double> times, fs::path outDir, std::string scene)
    : times_(std::move(times)), outDir_(std::move(outDir)), scene_(std::move(scene)) {
    // AfterFrame walks the times with a single index, so they must ascend whoever constructs the
    // client.
    std::sort(times_.begin(), times_.end());
}

// Defined here because the header only forward-declares the context and renderer, and unique_ptr
// needs complete types to delete them. Members go in reverse order, so the renderer is destroyed
// before its context.
ScreenshotClient::~ScreenshotClient() = default;

bool ScreenshotClient::Begin(engine::World& world, std::string& error) {
    EnsureResolutionScaler(world);
    if (!outDir_.empty()) {
        std::error_code ec;
        fs::create_directories(outDir_, ec);
        if (ec || !fs::is_directory(outDir_)) {
            error = "cannot make the picture folder " + outDir_.string() + ": " +
                    (ec ? ec.message() : "it is not a folder");
            return false;
        }
    }
    const int w = world.platform().ScreenWidth(), h = world.platform().ScreenHeight();
    context_ = engine::gfx::HeadlessContext::Create(w, h, &error);
    if (!context_) {
        error = "no windowless OpenGL ES 3 context: " + error;
        return false;
    }
    renderer_ = engine::gfx::GlRenderer::Create(world.config().assetsDir, &error);
    if (!renderer_) return false;
    // `overlay` is read only here; set it before the run starts.
    renderer_->SetOverlay(overlay);
    return true;
}

bool ScreenshotClient::AfterFrame(engine::World& world) {
    // A loop, because one frame can reach several times: with 1/60 s steps, the frame at about
    // 1.017 serves both 1.005 and 1.01.
    while (next_ < times_.size() && world.time().Now() + kTimeEpsilon >= times_[next_]) {
        const int w = world.platform().ScreenWidth(), h = world.platform().ScreenHeight();
        // The game's screen size can differ from the one Begin saw, so the target follows it
        // before each picture.
        if (w != context_->Width() || h != context_->Height()) context_->Resize(w, h);
        renderer_->RenderFrame(world, {context_->Framebuffer(), w, h});
        pixels_ = context_->ReadPixels();
        Shot shot;
        shot.time = world.time().Now();
        shot.width = w;
        shot.height = h;
        // Points at the client's own buffer, which the next picture overwrites; a callback that
        // needs the pixels later must copy them.
        shot.rgba = &pixels_;
        if (!outDir_.empty()) {
            char name[64];
            // Named by the time asked for, not the frame's time in `shot.time`: 1.5 in the boot
            // scene gives "Boot-1.500.png".
            std::snprintf(name, sizeof name, "-%.3f.png", times_[next_]);
            shot.file = outDir_ / (scene_ + name);
            std::string error;
            // Only the first failure is kept; later pictures are still tried.
            if (!engine::gfx::WritePng(shot.file, w, h, pixels_, &error) && writeError_.empty())
                writeError_ = "cannot write " + shot.file.string() + ": " + error;
        }
        if (onShot) onShot(world, shot);
        ++next_;
    }
    // False after the last picture ends the run early, whatever game time is left.
    return next_ < times_.size();
}

int RunHeadless(const AppOptions& options, std::ostream& out, std::ostream& err,
                sim::AllocationCounter allocations) {
    ScreenshotClient client(options.shotTimes, options.outDir,
                            options.run.scene.empty() ? "Boot" : options.run.scene);
    int code = sim::Run(options.run, out, err, allocations, &client);
    // Overrides the run's own code, so a run that finished with 0 still returns 1 when a picture
    // is missing.
    if (!client.WriteError().empty()) {
        err << "ironcover: " << client.WriteError() << "\n";
        code = 1;
    }
    return code;
}

}  // namespace front
