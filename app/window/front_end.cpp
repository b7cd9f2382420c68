/*
 * Turns the command line into options for a window or a windowless screenshot run, and carries out
 * the windowless one. ParseAppArgs takes the window's own flags, hands the rest to the runner's
 * parser, then checks that the two sets fit together. In the screenshot mode sim::Run drives a
 * ScreenshotClient: Begin prepares the folder, the context and the renderer, and AfterFrame
 * compares both clocks with two time-sorted lists of marks. Two cursors into those lists hold the
 * progress, so what lies beyond them at the end is what was not taken. RunHeadless turns a write
 * failure or an untaken mark into a failing exit code.
 */
#include "app/window/front_end.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdio>
#include <ostream>
#include <string_view>
#include <system_error>

#include "app/sim/flags.h"
#include "core/resolution_scaler.h"
#include "engine/gfx/gl_renderer.h"
#include "engine/gfx/headless_context.h"
#include "engine/scene/world.h"

namespace front {

namespace fs = std::filesystem;

namespace {

// Serves both as the latest time a mark may name and as the end given to a window run without one.
// The flag hints below spell this limit and kMaxFrames out as text, so a change here must be made
// there too.
constexpr double kMaxSeconds = 1'000'000;
constexpr uint64_t kMaxFrames = 100'000'000;
// Game time is a sum of frame steps; this absorbs its rounding.
constexpr double kTimeEpsilon = 1e-9;
// A picture's scene name is cut here; the build list takes no longer name anyway.
constexpr std::size_t kMaxPictureScene = 128;

// The time part of a picture's name: "-T.png" or, for real seconds, "-rT.png", T to three
// decimals.
std::string TimeSuffix(ShotMark m) {
    // The largest parsed time, 1000000, gives "-r1000000.000.png", well within the buffer;
    // snprintf would cut a longer text, not overrun it.
    char text[48];
    std::snprintf(text, sizeof text, "-%s%.3f.png", m.real ? "r" : "", m.seconds);
    return text;
}

// A time as the user would have typed it: 1.0001, not 1.000100000000000.
std::string Typed(double t) {
    char text[64];
    // Without a precision, to_chars writes the fewest digits that read back as the same double,
    // and reports an error if they do not fit.
    const auto r = std::to_chars(text, text + sizeof text, t, std::chars_format::fixed);
    if (r.ec == std::errc()) return std::string(text, r.ptr);
    // Typed with hundreds of zeros after the point, it is too long for the fixed form.
    std::snprintf(text, sizeof text, "%g", t);
    return text;
}

std::string Typed(ShotMark m) {
    return (m.real ? "r" : "") + Typed(m.seconds);
}

// Sorted and each once, so that a mark asked twice is one picture.
void Tidy(std::vector<ShotMark>& marks) {
    // unique drops only neighbours that are equal, so the sort has to come first.
    std::sort(marks.begin(), marks.end(), ListedBefore);
    marks.erase(std::unique(marks.begin(), marks.end()), marks.end());
}

// "3,r12.5": game seconds, and real seconds after an "r".
bool ParseTimes(const std::string& text, std::vector<ShotMark>& out) {
    std::size_t at = 0;
    for (;;) {
        const std::size_t comma = text.find(',', at);
        std::string_view part(text);
        // After a trailing comma `at` equals the text's length, which substr accepts; the part is
        // then empty and goes to the number parser like any other.
        part = part.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        ShotMark m;
        if (part.starts_with('r')) {
            m.real = true;
            part.remove_prefix(1);
        }
        if (!sim::ParsePlainNumber(part, 0, kMaxSeconds, m.seconds)) return false;
        out.push_back(m);
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    // "3,r12.5,3" is read as three marks and leaves here as two: 3 and r12.5. On a refusal above,
    // `out` keeps the marks read so far, unsorted, so callers must not use it.
    Tidy(out);
    return true;
}

// The latest mark of one kind; empty when there is none.
std::optional<double> Last(const std::vector<ShotMark>& marks, bool real) {
    std::optional<double> last;
    for (const ShotMark& m : marks)
        if (m.real == real) last = std::max(last.value_or(m.seconds), m.seconds);
    return last;
}

// The window's own flags, in the order the usage lists them; the runner's follow them.
constexpr sim::CommandFlag<AppOptions> kAppFlags[] = {
    {"--dev", "", "",
     [](AppOptions& o, const std::string&, std::string&) {
         o.dev = true;
         return true;
     },
     "development-aid keys (letters and digits) reach the game"},
    {"--frames", "N", "a count of pictures from 1 to 100000000",
     [](AppOptions& o, const std::string& v, std::string&) {
         uint64_t n = 0;
         if (!sim::ParsePlainCount(v, 1, kMaxFrames, n)) return false;
         o.frames = n;
         return true;
     },
     "draw N pictures in the window, then close it"},
    {"--headless", "", "",
     [](AppOptions& o, const std::string&, std::string&) {
         o.headless = true;
         return true;
     },
     "no window: draw offscreen and write pictures"},
    {"--screenshot-at", "T",
     "game seconds, or real seconds after an r (r12.5), plain decimals from 0 to 1000000 "
     "separated by commas",
     [](AppOptions& o, const std::string& v, std::string& error) {
         // Times from an earlier use of the flag would otherwise be mixed with these.
         o.shotTimes.clear();
         if (!ParseTimes(v, o.shotTimes)) return false;
         if (const std::string shared = TimesSharingAPicture(o.shotTimes); !shared.empty()) {
             error = "--screenshot-at " + shared;
             return false;
         }
         return true;
     },
     "when to take them, comma-separated: game seconds, or real\n"
     "seconds after an r (r12.5, for a paused screen); plain decimals"},
    {"--out", "DIR", "a folder for the pictures",
     [](AppOptions& o, const std::string& v, std::string&) {
         // An empty folder name has to be refused here, because ParseAppArgs reads an empty outDir
         // as the flag not having been given.
         if (v.empty()) return false;
         o.outDir = v;
         return true;
     },
     "folder the pictures go to (made if missing)"},
};

}  // namespace

std::string AppUsage() {
    return "usage: ironcover [--dev] [--frames N] [runner flags]\n"
           "       ironcover --headless --screenshot-at T1,T2,... --out DIR [runner flags]\n" +
           sim::FlagList<AppOptions>(kAppFlags) + "runner flags, as ironcover-sim takes them:\n" +
           sim::Usage();
}

AppParseResult ParseAppArgs(int argc, const char* const* argv) {
    AppParseResult r;
    AppOptions o;
    // The window's flags first, wherever they stand; what they leave is the runner's. Their
    // values are taken as typed: a folder and times, none of which reaches the trace.
    sim::CommandLine read;
    // The runner's parser gets an argv of its own, so a program name goes first even when argc is
    // 0.
    read.rest.push_back(argc > 0 && argv ? argv[0] : "ironcover");
    if (!sim::ReadCommandLine<AppOptions>(argc, argv, kAppFlags,
                                          {.refuseControlCharacters = false, .passOnTheRest = true},
                                          o, read)) {
        r.error = read.error;
        return r;
    }
    const std::vector<const char*>& rest = read.rest;
    sim::ParseResult base = sim::ParseArgs(static_cast<int>(rest.size()), rest.data());
    // Help leaves `options` empty, as an error does, so a caller has to look at `help` before it
    // treats empty options as a failure.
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
        // Marks "3,r12.5" give 3 and 12.5 here. Without --seconds the run then lasts 12.5 + 1/60,
        // about 12.517 s, and real time may go on to about 72.517 s.
        const std::optional<double> lastGame = Last(o.shotTimes, false);
        const std::optional<double> lastReal = Last(o.shotTimes, true);
        if (!o.run.secondsGiven) {
            // Game time never runs ahead of real time (the time scale is at most 1), so a run
            // that lasts to the last mark of either kind reaches every one it can.
            o.run.seconds = std::max(lastGame.value_or(0), lastReal.value_or(0)) + 1.0 / 60;
        } else if (lastGame && o.run.seconds + kTimeEpsilon < *lastGame) {
            r.error = "--screenshot-at asks for a picture after the run's --seconds ends";
            return r;
        }
        // With --seconds 5 and no --real-seconds this is 65, so a mark at r70 is refused and one
        // at r65 is accepted.
        const double realEnd = o.run.realSeconds.value_or(o.run.seconds + 60);
        if (lastReal && realEnd + kTimeEpsilon < *lastReal) {
            r.error = "--screenshot-at asks for a picture at r" + Typed(*lastReal) +
                      ", after the run's --real-seconds ends (by default 60 s after its --seconds)";
            return r;
        }
        // This can only fail when --real-seconds was given, as the default end lies 60 s past a
        // game end already checked: --seconds 10 --real-seconds 4 with a mark at 5 stops here.
        if (lastGame && realEnd + kTimeEpsilon < *lastGame) {
            r.error = "--screenshot-at asks for a picture at " + Typed(*lastGame) +
                      ", after the run's --real-seconds ends: game time never runs ahead of real "
                      "time";
            return r;
        }
    } else {
        if (!o.shotTimes.empty() || !o.outDir.empty()) {
            r.error = "--screenshot-at and --out belong to --headless";
            return r;
        }
        // A window plays until it is closed unless the run is given an end.
        if (!o.run.secondsGiven) o.run.seconds = kMaxSeconds;
        // Set even when --seconds was given, so that a long pause in the window does not run into
        // the default limit of 60 s more.
        if (!o.run.realSeconds) o.run.realSeconds = kMaxSeconds;
    }
    // The one place `options` is filled, so each early return above leaves it empty.
    r.options = std::move(o);
    return r;
}

bool ListedBefore(const ShotMark& a, const ShotMark& b) {
    // Of two kinds the game mark goes first whatever the times: 100 comes before r1. Equal marks
    // give false both ways, as std::sort requires.
    return a.real != b.real ? b.real : a.seconds < b.seconds;
}

std::string PictureName(const std::string& scene, ShotMark mark) {
    // The cut and the cleaning work on bytes, so a letter of two UTF-8 bytes becomes two
    // underscores. "Level 2/a" at r12.5 becomes "Level_2_a-r12.500.png".
    std::string name = scene.substr(0, kMaxPictureScene);
    // Must come before the look at front(), which an empty string does not have.
    if (name.empty()) name = "scene";
    for (char& c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '-' || c == '.'))
            c = '_';
    // A dot first would hide the picture, and alone it would name the folder itself.
    if (name.front() == '.') name.front() = '_';
    return name + TimeSuffix(mark);
}

std::string TimesSharingAPicture(const std::vector<ShotMark>& marks) {
    // Neighbours are enough because the marks are sorted and rounding keeps their order; the "r"
    // keeps the two kinds apart. 1.0001 and 1.0004 both give "-1.000.png" and are refused. An
    // empty list or a single mark skips the loop.
    for (std::size_t i = 1; i < marks.size(); ++i)
        if (TimeSuffix(marks[i - 1]) == TimeSuffix(marks[i]))
            return "asks for pictures at " + Typed(marks[i - 1]) + " and " + Typed(marks[i]) +
                   " s, which would both be named SCENE" + TimeSuffix(marks[i]) +
                   "; give times at least a millisecond apart";
    return {};
}

void EnsureResolutionScaler(engine::World& world) {
    // A scaler that already exists is kept, so calling this again once `instance` is set adds no
    // second one.
    if (ResolutionScaler::instance) return;
    world.CreateObject("ResolutionScaler")->AddBehaviour<ResolutionScaler>();
}

ScreenshotClient::ScreenshotClient(std::vector<ShotMark> marks, fs::path outDir)
    : outDir_(std::move(outDir)) {
    // Tidying before the split leaves each list sorted by time, which the cursors in AfterFrame
    // depend on.
    Tidy(marks);
    for (const ShotMark& m : marks) (m.real ? real_ : game_).push_back(m);
}

// Defined here because the header only declares the context and renderer types, and unique_ptr
// needs them complete to delete them. The renderer is declared after the context, so it is
// destroyed first, while its context still exists.
ScreenshotClient::~ScreenshotClient() = default;

bool ScreenshotClient::Begin(engine::World& world, std::string& error) {
    EnsureResolutionScaler(world);
    if (!outDir_.empty()) {
        // Game marks followed by real ones restore the ListedBefore order the check needs. A
        // client can be built without ParseAppArgs, so the check is repeated here; without a
        // folder no names can clash.
        std::vector<ShotMark> marks = game_;
        marks.insert(marks.end(), real_.begin(), real_.end());
        if (const std::string shared = TimesSharingAPicture(marks); !shared.empty()) {
            error = "the screenshot mode " + shared;
            return false;
        }
        std::error_code ec;
        // A folder that exists already is not an error, so a run can write into one used before.
        fs::create_directories(outDir_, ec);
        if (ec || !fs::is_directory(outDir_)) {
            error = "cannot make the picture folder " + outDir_.string() + ": " +
                    (ec ? ec.message() : "it is not a folder");
            return false;
        }
    }
    const int w = world.platform().ScreenWidth(), h = world.platform().ScreenHeight();
    // The context comes before the renderer, since OpenGL calls need a current context.
    context_ = engine::gfx::HeadlessContext::Create(w, h, &error);
    if (!context_) {
        error = "no windowless OpenGL ES 3 context: " + error;
        return false;
    }
    renderer_ = engine::gfx::GlRenderer::Create(world.config().assetsDir, &error);
    if (!renderer_) return false;
    // `overlay` is handed over once, so it has to be set before Begin.
    renderer_->SetOverlay(overlay);
    return true;
}

bool ScreenshotClient::AfterFrame(engine::World& world) {
    drawn_ = false;
    gameNow_ = world.time().Now();
    realNow_ = world.time().RealNow();
    // A frame takes each mark it has reached: at a step of 1/60 and full speed, marks 1.001 and
    // 1.01 both fall due at 1.0167. When Take fails, the cursor stays on that mark, so Missing
    // still lists it.
    for (; nextGame_ < game_.size() && gameNow_ + kTimeEpsilon >= game_[nextGame_].seconds;
         ++nextGame_)
        if (!Take(world, game_[nextGame_])) return false;
    for (; nextReal_ < real_.size() && realNow_ + kTimeEpsilon >= real_[nextReal_].seconds;
         ++nextReal_)
        if (!Take(world, real_[nextReal_])) return false;
    // False ends the run, as soon as both lists are used up.
    return nextGame_ < game_.size() || nextReal_ < real_.size();
}

bool ScreenshotClient::Take(engine::World& world, ShotMark mark) {
    const int w = world.platform().ScreenWidth(), h = world.platform().ScreenHeight();
    // Marks due in the same frame reuse these pixels; AfterFrame clears the flag for the next
    // frame.
    if (!drawn_) {
        // The game's resolution can change during a run, so the size is compared again at each
        // drawing.
        if (w != context_->Width() || h != context_->Height()) context_->Resize(w, h);
        renderer_->RenderFrame(world, {context_->Framebuffer(), w, h});
        pixels_ = context_->ReadPixels();
        drawn_ = true;
    }
    Shot shot;
    shot.time = gameNow_;
    shot.realTime = realNow_;
    shot.mark = mark;
    if (const engine::Scene* scene = world.ActiveScene()) shot.scene = scene->Name();
    shot.width = w;
    shot.height = h;
    // Points at the client's own buffer, which the next drawing replaces; a receiver that keeps
    // the picture must copy it.
    shot.rgba = &pixels_;
    if (!outDir_.empty()) {
        const std::string name = PictureName(shot.scene, mark);
        shot.file = outDir_ / name;
        std::string error;
        // A failed encoding leaves its reason in `error`; otherwise `error` takes the result of
        // the file write, where empty means success.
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
    // Reached only after the file is written, or when there is no folder to write to.
    if (onShot) onShot(world, shot);
    return true;
}

std::vector<ShotMark> ScreenshotClient::Missing() const {
    // Everything from the cursor on is untaken; before the first frame that is the whole list.
    std::vector<ShotMark> missing(game_.begin() + static_cast<std::ptrdiff_t>(nextGame_),
                                  game_.end());
    missing.insert(missing.end(), real_.begin() + static_cast<std::ptrdiff_t>(nextReal_),
                   real_.end());
    return missing;
}

std::string ScreenshotClient::MissingText() const {
    const std::vector<ShotMark> missing = Missing();
    if (missing.empty()) return {};
    std::string marks;
    bool game = false;
    for (const ShotMark& m : missing) {
        marks += (marks.empty() ? "" : ",") + Typed(m);
        // The hint about paused games is added only if a game mark is left over, as real marks go
        // on through a pause.
        game |= !m.real;
    }
    char when[96];
    std::snprintf(when, sizeof when, "%.3f game seconds (r%.3f)", gameNow_, realNow_);
    return "the run ended at " + std::string(when) + " before the pictures at " + marks +
           " were taken" +
           (game ? "; a paused game's time stands still, so a real-time mark (r12.5) takes a "
                   "paused screen"
                 : "");
}

int RunHeadless(const AppOptions& options, std::ostream& out, std::ostream& err,
                sim::AllocationCounter allocations) {
    ScreenshotClient client(options.shotTimes, options.outDir);
    int code = sim::Run(options.run, out, err, allocations, &client);
    // A write failure is reported first and alone: it ends the run early, so the marks left over
    // are only its consequence. If the run itself failed, its own code stands and the untaken
    // marks are not mentioned.
    if (!client.WriteError().empty()) {
        err << "ironcover: " << client.WriteError() << "\n";
        code = 1;
    } else if (const std::string missing = client.MissingText(); code == 0 && !missing.empty()) {
        // Asked for and never taken is as much a failure as a picture that could not be written.
        err << "ironcover: " << missing << "\n";
        code = 1;
    }
    return code;
}

}  // namespace front
