#include "app/window/front_end.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ostream>
#include <string_view>
#include <system_error>

#include "core/resolution_scaler.h"
#include "engine/gfx/gl_renderer.h"
#include "engine/gfx/headless_context.h"
#include "engine/world.h"

namespace front {

namespace fs = std::filesystem;

namespace {

constexpr double kMaxSeconds = 1'000'000;
constexpr uint64_t kMaxFrames = 100'000'000;
// Game time is a sum of frame steps; this absorbs its rounding.
constexpr double kTimeEpsilon = 1e-9;
// A picture's scene name is cut here; the build list takes no longer name anyway.
constexpr std::size_t kMaxPictureScene = 128;

// The time part of a picture's name: "-T.png", T to three decimals.
std::string TimeSuffix(double t) {
    char text[48];
    std::snprintf(text, sizeof text, "-%.3f.png", t);
    return text;
}

// A time as the user would have typed it: 1.0001, not 1.000100000000000.
std::string Typed(double t) {
    char text[64];
    const auto r = std::to_chars(text, text + sizeof text, t, std::chars_format::fixed);
    if (r.ec == std::errc()) return std::string(text, r.ptr);
    // Typed with hundreds of zeros after the point, it is too long for the fixed form.
    std::snprintf(text, sizeof text, "%g", t);
    return text;
}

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
    out.erase(std::unique(out.begin(), out.end()), out.end());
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
    std::vector<const char*> rest{argc > 0 && argv ? argv[0] : "ironcover"};
    bool seconds = false;
    auto arg = [&](int i) { return std::string(argv && argv[i] ? argv[i] : ""); };
    auto isFlag = [](const std::string& s) { return s.starts_with("--") || s == "-h"; };
    for (int i = 1; i < argc; ++i) {
        const std::string a = arg(i);
        std::string v;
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
            o.shotTimes.clear();
            if (!ParseTimes(v, o.shotTimes)) {
                r.error = a + " needs " + what + ", got \"" + v + "\"";
                return r;
            }
            if (const std::string shared = TimesSharingAPicture(o.shotTimes); !shared.empty()) {
                r.error = a + " " + shared;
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
            if (a == "--seconds") seconds = true;
            rest.push_back(argv[i]);
        }
    }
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
        if (!o.run.realSeconds) o.run.realSeconds = kMaxSeconds;
    }
    r.options = std::move(o);
    return r;
}

std::string PictureName(const std::string& scene, double t) {
    std::string name = scene.substr(0, kMaxPictureScene);
    if (name.empty()) name = "scene";
    for (char& c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '-' || c == '.'))
            c = '_';
    // A dot first would hide the picture, and alone it would name the folder itself.
    if (name.front() == '.') name.front() = '_';
    return name + TimeSuffix(t);
}

std::string TimesSharingAPicture(const std::vector<double>& times) {
    for (std::size_t i = 1; i < times.size(); ++i)
        if (TimeSuffix(times[i - 1]) == TimeSuffix(times[i]))
            return "asks for pictures at " + Typed(times[i - 1]) + " and " + Typed(times[i]) +
                   " s, which would both be named SCENE" + TimeSuffix(times[i]) +
                   "; give times at least a millisecond apart";
    return {};
}

void EnsureResolutionScaler(engine::World& world) {
    if (ResolutionScaler::instance) return;
    world.CreateObject("ResolutionScaler")->AddBehaviour<ResolutionScaler>();
}

ScreenshotClient::ScreenshotClient(std::vector<double> times, fs::path outDir, std::string scene)
    : times_(std::move(times)), outDir_(std::move(outDir)), scene_(std::move(scene)) {
    std::sort(times_.begin(), times_.end());
    times_.erase(std::unique(times_.begin(), times_.end()), times_.end());
}

ScreenshotClient::~ScreenshotClient() = default;

bool ScreenshotClient::Begin(engine::World& world, std::string& error) {
    EnsureResolutionScaler(world);
    if (scene_.empty() && world.ActiveScene()) scene_ = world.ActiveScene()->Name();
    if (!outDir_.empty()) {
        if (const std::string shared = TimesSharingAPicture(times_); !shared.empty()) {
            error = "the screenshot mode " + shared;
            return false;
        }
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
    renderer_->SetOverlay(overlay);
    return true;
}

bool ScreenshotClient::AfterFrame(engine::World& world) {
    while (next_ < times_.size() && world.time().Now() + kTimeEpsilon >= times_[next_]) {
        const int w = world.platform().ScreenWidth(), h = world.platform().ScreenHeight();
        if (w != context_->Width() || h != context_->Height()) context_->Resize(w, h);
        renderer_->RenderFrame(world, {context_->Framebuffer(), w, h});
        pixels_ = context_->ReadPixels();
        Shot shot;
        shot.time = world.time().Now();
        shot.width = w;
        shot.height = h;
        shot.rgba = &pixels_;
        if (!outDir_.empty()) {
            const std::string name = PictureName(scene_, times_[next_]);
            shot.file = outDir_ / name;
            std::string error;
            if (engine::gfx::EncodePng(w, h, pixels_, png_, &error))
                error = ReplaceFile(
                    outDir_, name,
                    std::string_view(reinterpret_cast<const char*>(png_.data()), png_.size()));
            if (!error.empty()) {
                // One picture lost is the run's failure: the later ones would say the same.
                writeError_ = "cannot write " + shot.file.string() + ": " + error;
                return false;
            }
        }
        if (onShot) onShot(world, shot);
        ++next_;
    }
    return next_ < times_.size();
}

int RunHeadless(const AppOptions& options, std::ostream& out, std::ostream& err,
                sim::AllocationCounter allocations) {
    ScreenshotClient client(options.shotTimes, options.outDir, options.run.scene);
    int code = sim::Run(options.run, out, err, allocations, &client);
    if (!client.WriteError().empty()) {
        err << "ironcover: " << client.WriteError() << "\n";
        code = 1;
    }
    return code;
}

}  // namespace front
