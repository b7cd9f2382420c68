#include "app/sim/sim.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <charconv>
#include <chrono>
#include <cmath>
#include <concepts>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <ostream>
#include <set>
#include <system_error>
#include <tuple>
#include <utility>

#include <sys/resource.h>

#include "app/sim/bot.h"
#include "app/sim/fight_summary.h"
#include "app/sim/frame_times.h"
#include "app/sim/replace_file.h"
#include "app/sim/stop_signal.h"
#include "app/sim/watch_target.h"
#include "core/utils.h"
#include "engine/audio.h"
#include "engine/event_hook.h"
#include "engine/float_chars.h"
#include "engine/log.h"
#include "engine/overlay.h"
#include "engine/registry.h"
#include "engine/renderer.h"
#include "engine/settings_store.h"
#include "engine/world.h"

namespace sim {

namespace {

namespace fs = std::filesystem;
using ojson = nlohmann::ordered_json;

// Ranges of the command line's numbers. A run may be long, but not days of game time; a step is
// a frame, so it lies between a very fast and a very slow one.
constexpr double kMaxSeconds = 1'000'000;
constexpr double kMinStep = 0.0001, kMaxStep = 1;
constexpr int kMaxScreenSide = 16384;
// Game and real time are sums of frame steps; this absorbs their rounding in comparisons.
constexpr double kTimeEpsilon = 1e-9;
// With --ads noreward the player closes each rewarded ad this many real seconds into it, well
// before its end.
constexpr double kRewardedClosedAfter = 2;

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// ---- Command-line numbers ----

// Digits, optionally a point and more digits, and a leading '-' only where `negative` allows it:
// no exponent, no '+', no spaces, no hex, so what the user typed is the number that runs.
bool IsPlainDecimal(std::string_view s, bool fraction, bool negative) {
    if (negative && !s.empty() && s.front() == '-') s.remove_prefix(1);
    auto digits = [&s] {
        std::size_t n = 0;
        while (n < s.size() && s[n] >= '0' && s[n] <= '9') ++n;
        s.remove_prefix(n);
        return n > 0;
    };
    if (!digits()) return false;
    if (fraction && !s.empty() && s.front() == '.') {
        s.remove_prefix(1);
        if (!digits()) return false;
    }
    return s.empty();
}

bool ParseNumber(std::string_view s, double lo, double hi, double& out) {
    if (!IsPlainDecimal(s, true, false)) return false;
    double v = 0;
    auto r = engine::FloatFromChars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v) || v < lo ||
        v > hi)
        return false;
    out = v;
    return true;
}

template <std::integral Int>
bool ParseInteger(std::string_view s, Int lo, Int hi, Int& out) {
    if (!IsPlainDecimal(s, false, std::cmp_less(lo, 0))) return false;
    Int v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || v < lo || v > hi) return false;
    out = v;
    return true;
}

// ---- The trace ----

// Log text may quote bytes from any file (a parse error, a path): the trace stays valid UTF-8.
std::string Dump(const nlohmann::json& j) {
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}
std::string Dump(const ojson& j) {
    return j.dump(-1, ' ', false, ojson::error_handler_t::replace);
}

// True for the store's lines about a file it cannot use or save: the runner says those itself,
// once, on stderr.
bool IsStoreFileProblem(std::string_view text) {
    return text.starts_with("settings store: cannot use ") ||
           text.starts_with("settings store: cannot write ");
}

// True for the error lines the world writes when a scene it was asked for does not load.
bool IsSceneLoadFailure(std::string_view text) {
    return (text.starts_with("scene \"") && text.find("\" not loaded: ") != std::string::npos) ||
           text.starts_with("cannot load scene \"") || text.starts_with("cannot load the scene: ");
}

// Formats one trace line: {"t": <game seconds>, "rt": <real seconds since the run started>,
// "kind": ..., payload...}, both to 3 decimals. A failed write is remembered with its cause and
// ends the writing; the run goes on. Without a trace, and once it is finished, warnings and
// errors go to `err` instead.
class Trace : public engine::EngineObserver {
public:
    Trace(std::ostream* out, Clock::time_point start, std::ostream& err)
        : out_(out), start_(start), err_(err) {}
    engine::World* world = nullptr;
    std::string lastError;
    std::vector<std::string> sceneFailures;

    // False without a trace or after a failed write: callers skip building the line, so a run
    // without --trace allocates nothing for it inside frames.
    bool On() const { return out_ && !failed_ && !finished_; }
    void Line(const char* kind, const ojson& payload) {
        if (!On()) return;
        char t[64];
        std::snprintf(t, sizeof t, "%.3f,\"rt\":%.3f", world ? world->time().Now() : 0.0,
                      SecondsSince(start_));
        std::string body = Dump(payload);
        *out_ << "{\"t\":" << t << ",\"kind\":\"" << kind << "\"";
        if (body.size() > 2)
            *out_ << "," << std::string_view(body).substr(1);
        else
            *out_ << "}";
        *out_ << "\n";
        Check();
    }
    // Flushes and ends the trace; true when every line reached its target.
    bool Finish() {
        if (out_ && !failed_ && !finished_) {
            out_->flush();
            Check();
        }
        finished_ = true;
        return !failed_;
    }
    int WriteError() const { return writeErrno_; }

    void OnLog(engine::LogLevel l, std::string_view text) override {
        if (l == engine::LogLevel::Error) {
            lastError = text;
            if (IsSceneLoadFailure(text)) sceneFailures.emplace_back(text);
        }
        if ((!out_ || finished_) && l != engine::LogLevel::Info && !IsStoreFileProblem(text))
            err_ << "[" << engine::LogLevelName(l) << "] " << text << "\n";
        if (!On()) return;
        const char* kind = l == engine::LogLevel::Info      ? "log.info"
                           : l == engine::LogLevel::Warning ? "log.warn"
                                                            : "log.error";
        Line(kind, ojson{{"text", text}});
    }
    void OnAnalyticsEvent(std::string_view e) override {
        if (On()) Line("event", ojson{{"text", e}});
    }
    void OnAdEvent(std::string_view what, std::string_view kind, std::string_view unit,
                   bool onServiceThread) override {
        if (!On()) return;
        const char* thread = onServiceThread ? "sdk" : "main";
        // The ad's kind is its "format": "kind" already names the line's kind.
        if (what == "init")
            Line("ad.sdk", ojson{{"what", what}, {"thread", thread}});
        else
            Line("ad", ojson{{"what", what}, {"format", kind}, {"unit", unit}, {"thread", thread}});
    }
    void OnAnalyticsService(std::string_view what, std::string_view text,
                            bool onServiceThread) override {
        if (On())
            Line("analytics.sdk",
                 ojson{
                     {"what", what}, {"text", text}, {"thread", onServiceThread ? "sdk" : "main"}});
    }
    void OnSceneLoaded(std::string_view n) override {
        if (On()) Line("scene.load", ojson{{"name", n}});
    }
    void OnSceneUnloaded(std::string_view n) override {
        if (On()) Line("scene.unload", ojson{{"name", n}});
    }
    void OnStoreWrite(std::string_view k, int v) override {
        if (On()) Line("store", ojson{{"key", k}, {"value", v}});
    }
    // Written as the float's shortest decimal form: 1e-05, not 9.999999747378752e-06.
    void OnTimeScale(float s) override {
        if (On()) Line("timescale", ojson{{"value", Shortest(s)}});
    }

private:
    void Check() {
        if (*out_) return;
        // The stream fails on the write(2) that failed, so errno still says why.
        failed_ = true;
        writeErrno_ = errno;
    }

    std::ostream* out_;
    Clock::time_point start_;
    std::ostream& err_;
    bool failed_ = false;
    bool finished_ = false;
    int writeErrno_ = 0;
};

// The headless platform, telling the trace what the game asks of the screen.
class TracingPlatform : public engine::HeadlessPlatform {
public:
    TracingPlatform(int w, int h) : HeadlessPlatform(w, h) {}
    Trace* trace = nullptr;
    void SetResolution(int width, int height, bool fullScreen) override {
        HeadlessPlatform::SetResolution(width, height, fullScreen);
        if (trace && trace->On())
            trace->Line("screen",
                        ojson{{"width", width}, {"height", height}, {"fullScreen", fullScreen}});
    }
    void SetTargetFrameRate(int fps) override {
        HeadlessPlatform::SetTargetFrameRate(fps);
        if (trace && trace->On()) trace->Line("framerate", ojson{{"value", fps}});
    }
    void OpenURL(const std::string& url) override {
        HeadlessPlatform::OpenURL(url);
        if (trace && trace->On()) trace->Line("url", ojson{{"url", url}});
    }
};

// Sound requests go to the trace; nothing else hears them (the silent test device would keep
// every one of them for the whole run).
class TracingAudio : public engine::AudioDevice {
public:
    explicit TracingAudio(Trace& t) : trace_(t) {}
    void Record(const engine::AudioEvent& e) override {
        if (!trace_.On()) return;
        const char* what = e.kind == engine::AudioEvent::Kind::Play      ? "play"
                           : e.kind == engine::AudioEvent::Kind::OneShot ? "oneshot"
                                                                         : "stop";
        trace_.Line("audio", ojson{{"what", what},
                                   {"clip", e.clip},
                                   {"source", e.source},
                                   {"loop", e.loop},
                                   {"muted", e.muted}});
    }

private:
    Trace& trace_;
};

// ---- Input scripts ----

// A bad input script; the message names the file and, where there is one, the action.
class InputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "[json.exception.parse_error.101] parse error at ..." reads better without the bracket.
std::string WithoutJsonPrefix(const char* what) {
    std::string_view s = what;
    if (s.starts_with("[json.exception.")) {
        auto close = s.find("] ");
        if (close != std::string_view::npos) s.remove_prefix(close + 2);
    }
    return std::string(s);
}

// The first pass over an input script: catches what the JSON parser lets through but the runner
// must not. Nesting deeper than kMaxInputDepth would recurse once a level wherever the tree is
// copied or printed, and the parser keeps the last of two equal keys without a word.
class ScriptChecker : public nlohmann::json_sax<nlohmann::json> {
public:
    ScriptChecker(std::string_view text, const std::string& file) : text_(text), file_(file) {}
    std::string error;

    bool null() override { return Value(); }
    bool boolean(bool) override { return Value(); }
    bool number_integer(number_integer_t) override { return Value(); }
    bool number_unsigned(number_unsigned_t) override { return Value(); }
    bool number_float(number_float_t, const string_t&) override { return Value(); }
    bool string(string_t&) override { return Value(); }
    bool binary(binary_t&) override { return Value(); }
    bool start_object(std::size_t) override {
        keys_.emplace_back();
        return Open();
    }
    bool key(string_t& k) override {
        if (!keys_.back().insert(k).second)
            return Fail("the key " + Dump(nlohmann::json(k)) + " appears twice");
        return true;
    }
    bool end_object() override {
        keys_.pop_back();
        return Close();
    }
    bool start_array(std::size_t) override {
        if (depth_ == 0) topIsArray_ = true;
        return Open();
    }
    bool end_array() override { return Close(); }
    bool parse_error(std::size_t position, const std::string&,
                     const nlohmann::json::exception& ex) override {
        const std::string what = WithoutJsonPrefix(ex.what());
        if (dynamic_cast<const nlohmann::json::parse_error*>(&ex)) {
            error = file_ + ": not valid JSON: " + what;
        } else {
            error = file_ + ": " + Where(position) + what;
        }
        return false;
    }

private:
    bool Open() {
        if (++depth_ > kMaxInputDepth)
            return Fail("nested deeper than " + std::to_string(kMaxInputDepth) + " levels");
        return true;
    }
    bool Close() {
        --depth_;
        return Value();
    }
    // A value has ended at the current depth; one that ends inside the top array is an action.
    bool Value() {
        if (depth_ == 1 && topIsArray_) ++action_;
        return true;
    }
    bool Fail(const std::string& what) {
        error = file_ + ": " +
                (topIsArray_ && depth_ >= 2 ? "action " + std::to_string(action_) + ": " : "") +
                what;
        return false;
    }
    std::string Where(std::size_t position) const {
        position = std::min(position, text_.size());
        std::size_t line = 1, column = 1;
        for (std::size_t i = 0; i < position; ++i, ++column)
            if (text_[i] == '\n') {
                ++line;
                column = 0;
            }
        return "at line " + std::to_string(line) + ", column " + std::to_string(column) + ": ";
    }

    std::string_view text_;
    const std::string& file_;
    std::vector<std::set<std::string, std::less<>>> keys_;  // one set per open object
    int depth_ = 0;
    bool topIsArray_ = false;
    std::size_t action_ = 0;
};

bool IsFiniteFloat(const nlohmann::json& v) {
    return v.is_number() && std::abs(v.get<double>()) <= FLT_MAX;
}

// Reads a non-negative whole number that fits 64 bits.
bool IsCount(const nlohmann::json& v) {
    return v.is_number_unsigned() || (v.is_number_integer() && v.get<int64_t>() >= 0);
}

// The first entry of a recorded run: {"replay": {"seed": N, "screen": [W, H], "frames": N}}.
RecordedRun ReadRecordedRun(const nlohmann::json& a, const std::string& file) {
    auto bad = [&](const std::string& what) { return InputError(file + ": action 0: " + what); };
    for (auto it = a.begin(); it != a.end(); ++it)
        if (it.key() != "replay")
            throw bad("unknown key " + Dump(nlohmann::json(it.key())) +
                      " beside \"replay\", which stands alone");
    const auto& r = a["replay"];
    if (!r.is_object()) throw bad("\"replay\" needs {\"seed\", \"screen\", \"frames\"}");
    RecordedRun run;
    for (auto it = r.begin(); it != r.end(); ++it) {
        const std::string& k = it.key();
        const auto& v = it.value();
        if (k == "seed" || k == "frames") {
            if (!IsCount(v)) throw bad("\"" + k + "\" needs a whole number >= 0");
            (k == "seed" ? run.seed : run.frames) = v.get<uint64_t>();
        } else if (k == "screen") {
            if (!v.is_array() || v.size() != 2 || !IsCount(v[0]) || !IsCount(v[1]) ||
                v[0].get<uint64_t>() < 1 || v[0].get<uint64_t>() > uint64_t{kMaxScreenSide} ||
                v[1].get<uint64_t>() < 1 || v[1].get<uint64_t>() > uint64_t{kMaxScreenSide})
                throw bad("\"screen\" needs [width, height] in pixels from 1 to 16384");
            run.screen = {v[0].get<int>(), v[1].get<int>()};
        } else {
            throw bad("unknown key " + Dump(nlohmann::json(k)) +
                      " in \"replay\" (it has \"seed\", \"screen\", \"frames\")");
        }
    }
    return run;
}

// Reads and checks the input script. Throws InputError naming the file and the entry.
std::vector<Action> ReadActions(std::string_view text, const std::string& file,
                                RecordedRun* recorded) {
    ScriptChecker checker(text, file);
    if (!nlohmann::json::sax_parse(text.begin(), text.end(), &checker)) {
        if (checker.error.empty()) checker.error = file + ": not valid JSON";
        throw InputError(checker.error);
    }
    const nlohmann::json doc = nlohmann::json::parse(text.begin(), text.end());
    auto bad = [&](std::size_t i, const std::string& what) {
        return InputError(file + ": action " + std::to_string(i) + ": " + what);
    };
    if (!doc.is_array()) throw InputError(file + ": expected a JSON array of timed actions");
    static const char* const kKinds[] = {"press", "drag", "release", "call", "network"};
    std::vector<Action> out;
    out.reserve(doc.size());
    for (std::size_t i = 0; i < doc.size(); ++i) {
        const auto& a = doc[i];
        if (!a.is_object()) throw bad(i, "expected an object {\"t\": <game seconds>, ...}");
        if (i == 0 && a.contains("replay")) {
            const RecordedRun run = ReadRecordedRun(a, file);
            if (recorded) *recorded = run;
            continue;
        }
        for (auto it = a.begin(); it != a.end(); ++it) {
            const std::string& k = it.key();
            if (k != "t" && k != "frame" && k != "press" && k != "drag" && k != "release" &&
                k != "call" && k != "op" && k != "arg" && k != "network" && k != "bot")
                throw bad(i, "unknown key " + Dump(nlohmann::json(k)) +
                                 " (an action has \"t\" or \"frame\" and one of \"press\", "
                                 "\"drag\", \"release\", \"call\" with \"op\" and \"arg\", "
                                 "\"network\"; \"replay\" opens a recorded run)");
        }
        if (a.contains("t") == a.contains("frame"))
            throw bad(i, "needs \"t\": seconds of game time (a number >= 0), or \"frame\"");
        if (a.contains("t") && (!a["t"].is_number() || a["t"].get<double>() < 0))
            throw bad(i, "needs \"t\": seconds of game time (a number >= 0)");
        if (a.contains("frame") && !IsCount(a["frame"]))
            throw bad(i, "\"frame\" needs a frame number (a whole number >= 0)");
        int kinds = 0;
        for (const char* k : kKinds) kinds += a.contains(k);
        if (kinds != 1)
            throw bad(
                i, "needs exactly one of \"press\", \"drag\", \"release\", \"call\", \"network\"");

        Action act;
        if (a.contains("t"))
            act.t = a["t"].get<double>();
        else
            act.frame = a["frame"].get<uint64_t>();
        act.index = i;
        if (a.contains("bot")) {
            if (!a["bot"].is_boolean()) throw bad(i, "\"bot\" is true or false");
            if (!a.contains("press") && !a.contains("drag") && !a.contains("release"))
                throw bad(i, "\"bot\" belongs to \"press\", \"drag\" and \"release\" only");
            act.bot = a["bot"].get<bool>();
        }
        if (!a.contains("call"))
            for (const char* k : {"op", "arg"})
                if (a.contains(k))
                    throw bad(i, std::string("\"") + k + "\" belongs to \"call\" actions only");
        const std::pair<const char*, Action::Kind> pointers[] = {
            {"press", Action::Kind::Press},
            {"drag", Action::Kind::Drag},
            {"release", Action::Kind::Release}};
        for (const auto& [k, kind] : pointers)
            if (a.contains(k)) {
                const auto& p = a[k];
                if (!p.is_array() || p.size() != 2 || !IsFiniteFloat(p[0]) || !IsFiniteFloat(p[1]))
                    throw bad(i, std::string("\"") + k + "\" needs [x, y] in screen pixels");
                act.kind = kind;
                act.x = static_cast<float>(p[0].get<double>());
                act.y = static_cast<float>(p[1].get<double>());
            }
        if (a.contains("call")) {
            if (!a["call"].is_string() || a["call"].get<std::string>().empty())
                throw bad(i, "\"call\" needs a target: an object path or \"@Type\"");
            if (!a.contains("op") || !a["op"].is_string() || a["op"].get<std::string>().empty())
                throw bad(i, "\"call\" needs \"op\": \"Type.Operation\"");
            act.kind = Action::Kind::Call;
            act.target = a["call"].get<std::string>();
            act.op = a["op"].get<std::string>();
            act.arg = a.value("arg", nlohmann::json());
        }
        if (a.contains("network")) {
            const auto& n = a["network"];
            act.kind = Action::Kind::Network;
            if (n == "none")
                act.network = engine::NetworkReachability::NotReachable;
            else if (n == "carrier")
                act.network = engine::NetworkReachability::ViaCarrier;
            else if (n == "lan")
                act.network = engine::NetworkReachability::ViaLocalArea;
            else
                throw bad(i, "\"network\" is \"none\", \"carrier\" or \"lan\", not " + Dump(n));
        }
        out.push_back(std::move(act));
    }
    // Actions at the same time or frame keep their order in the file; timed ones come first.
    std::stable_sort(out.begin(), out.end(), [](const Action& x, const Action& y) {
        if (x.frame.has_value() != y.frame.has_value()) return !x.frame.has_value();
        return x.frame ? *x.frame < *y.frame : x.t < y.t;
    });
    return out;
}

// Reads the script file whole; a folder, an unreadable or an oversized file is an error.
bool ReadInputFile(const std::string& file, std::string& text, std::string& error) {
    std::error_code ec;
    if (fs::is_directory(file, ec)) {
        error = file + " is a folder, not an input script";
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = "cannot open the input script " + file + ": " + std::strerror(errno);
        return false;
    }
    char chunk[65536];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        text.append(chunk, static_cast<std::size_t>(in.gcount()));
        if (text.size() > kMaxInputBytes) {
            error = file + " is larger than " + std::to_string(kMaxInputBytes >> 20) +
                    " MiB; an input script is a small JSON file";
            return false;
        }
    }
    if (in.bad()) {
        error = "cannot read the input script " + file + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// ---- Performing actions ----

engine::HookArg ArgFor(const nlohmann::json& arg, engine::ArgKind want, engine::World& world) {
    using engine::ArgKind;
    if (arg.is_null()) {
        if (want == ArgKind::None || want == ArgKind::Object) return {};
        throw std::invalid_argument(std::string("expects ") + engine::ArgKindName(want) +
                                    " as \"arg\"");
    }
    switch (want) {
        case ArgKind::None:
            throw std::invalid_argument("takes no \"arg\"");
        case ArgKind::Int:
            // Unsigned first: a huge unsigned read as signed would wrap into range.
            if (arg.is_number_unsigned()) {
                if (arg.get<uint64_t>() <= uint64_t{std::numeric_limits<int32_t>::max()})
                    return static_cast<int32_t>(arg.get<uint64_t>());
            } else if (arg.is_number_integer() &&
                       arg.get<int64_t>() >= std::numeric_limits<int32_t>::min() &&
                       arg.get<int64_t>() <= std::numeric_limits<int32_t>::max()) {
                return static_cast<int32_t>(arg.get<int64_t>());
            }
            break;
        case ArgKind::Float:
            if (IsFiniteFloat(arg)) return static_cast<float>(arg.get<double>());
            break;
        case ArgKind::Bool:
            if (arg.is_boolean()) return arg.get<bool>();
            break;
        case ArgKind::Text:
            if (arg.is_string()) return arg.get<std::string>();
            break;
        case ArgKind::Object:
            if (arg.is_string()) {
                std::string error;
                engine::SceneObject* o = FindTarget(world, arg.get<std::string>(), error);
                if (!error.empty()) throw std::invalid_argument(error);
                if (!o)
                    throw std::invalid_argument("no object at \"" + arg.get<std::string>() + "\"");
                return engine::Ref<engine::SceneObject>(o);
            }
            break;
    }
    throw std::invalid_argument(std::string("expects ") + engine::ArgKindName(want) +
                                " as \"arg\", found " + Dump(arg));
}

// The arguments of a call: its "arg", or for an operation of several parameters an array of
// one value each.
std::vector<engine::HookArg> ArgsFor(const nlohmann::json& arg,
                                     const std::vector<engine::ArgKind>& params,
                                     engine::World& world) {
    if (params.size() <= 1)
        return {ArgFor(arg, params.empty() ? engine::ArgKind::None : params[0], world)};
    std::string kinds;
    for (const engine::ArgKind k : params)
        kinds += std::string(kinds.empty() ? "" : ", ") + engine::ArgKindName(k);
    if (!arg.is_array() || arg.size() != params.size())
        throw std::invalid_argument("expects an array of " + std::to_string(params.size()) +
                                    " arguments (" + kinds + ") as \"arg\", found " + Dump(arg));
    std::vector<engine::HookArg> out;
    for (std::size_t i = 0; i < params.size(); ++i) {
        try {
            out.push_back(ArgFor(arg[i], params[i], world));
        } catch (const std::invalid_argument& e) {
            throw std::invalid_argument("argument " + std::to_string(i) + " " + e.what());
        }
    }
    return out;
}

// Carries out an action; for a call whose operation returns a value, that value.
std::optional<nlohmann::json> Perform(const Action& a, engine::World& world) {
    switch (a.kind) {
        case Action::Kind::Press:
            Touch(world, engine::PointerEvent::Kind::Press, {a.x, a.y});
            return std::nullopt;
        case Action::Kind::Drag:
            Touch(world, engine::PointerEvent::Kind::Drag, {a.x, a.y});
            return std::nullopt;
        case Action::Kind::Release:
            Touch(world, engine::PointerEvent::Kind::Release, {a.x, a.y});
            return std::nullopt;
        case Action::Kind::Network:
            if (auto* p = world.headless()) p->SetReachability(a.network);
            return std::nullopt;
        case Action::Kind::Call:
            break;
    }
    const std::string where =
        "input action " + std::to_string(a.index) + " (" + a.target + " " + a.op + ")";
    try {
        const engine::Operation op = engine::Operation::Resolve(a.op);
        std::vector<engine::HookArg> args = ArgsFor(a.arg, op.Params(), world);
        if (args.size() == 1 && engine::KindOf(args[0]) == engine::ArgKind::None) args.clear();
        engine::SceneObject* obj = nullptr;
        if (a.target[0] == '@') {
            const engine::TypeInfo* t = engine::Registry::Get().Find(a.target.substr(1));
            if (!t)
                throw std::invalid_argument("unknown behaviour type \"" + a.target.substr(1) +
                                            "\"");
            engine::Behaviour* b = Published(world, *t);
            if (!b) throw std::invalid_argument("no live " + t->name);
            obj = &b->object();
        } else {
            std::string error;
            obj = FindTarget(world, a.target, error);
            if (!error.empty()) throw std::invalid_argument(error);
            if (!obj) throw std::invalid_argument("no object at \"" + a.target + "\"");
        }
        nlohmann::json result = op.Call(*obj, args);
        if (op.ReturnsValue()) return result;
    } catch (const engine::MissingReference& e) {
        engine::Log::Error(where + " stopped: " + e.what());
    } catch (const std::exception& e) {
        engine::Log::Error(where + " could not be carried out: " + e.what());
    }
    return std::nullopt;
}

// ---- Figures ----

// Allocations count only after this much game time: loading and the first frames' set-up
// allocate by design, the steady play after them should not.
constexpr double kSettleSeconds = 2;

// What --stats reports, gathered around every World::Frame.
struct Figures {
    FrameTimes frameTimes;     // wall time of each frame, in a record of fixed size
    uint64_t allocations = 0;  // in frames after kSettleSeconds
    uint64_t allocFrames = 0;  // frames after kSettleSeconds with at least one
};

// To `decimals` places, printed as short as that: 0.009, not 0.009000000000000001.
double Rounded(double v, int decimals) {
    const double scale = std::pow(10.0, decimals);
    return std::round(v * scale) / scale;
}

double PeakRssMib() {
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0) return 0;
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // KiB on Linux
}

ojson FiguresJson(const Figures& f, bool counted, double gameSeconds, double wallSeconds) {
    ojson frameUs = {{"mean", nullptr}, {"p50", nullptr}, {"p99", nullptr}, {"max", nullptr}};
    const FrameTimes& t = f.frameTimes;
    if (t.Count() > 0) {
        frameUs = {{"mean", Rounded(t.MeanMicros(), 1)},
                   {"p50", Rounded(t.PercentileMicros(0.5), 1)},
                   {"p99", Rounded(t.PercentileMicros(0.99), 1)},
                   {"max", Rounded(t.MaxMicros(), 1)}};
    }
    return ojson{{"frames", t.Count()},
                 {"game_seconds", Rounded(gameSeconds, 3)},
                 {"wall_seconds", Rounded(wallSeconds, 3)},
                 {"frame_us", frameUs},
                 {"allocations", counted ? ojson(f.allocations) : ojson()},
                 {"alloc_frames", counted ? ojson(f.allocFrames) : ojson()},
                 {"peak_rss_mib", Rounded(PeakRssMib(), 1)}};
}

// ---- Frames ----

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

// What a recorded run writes: every action that reached the world with the frame it reached it
// before, behind a first entry with the seed, the screen and the number of frames, so that
// --input plays the run back line by line. Written at the end of the run, also one a signal
// stopped, into a temporary file renamed onto the name.
class Recorder {
public:
    explicit Recorder(const Options& opt) : opt_(opt) {}
    void Add(uint64_t frame, const Action& a) {
        ojson line = {{"frame", frame}};
        switch (a.kind) {
            case Action::Kind::Press:
            case Action::Kind::Drag:
            case Action::Kind::Release:
                return AddTouch(frame, {TouchKind(a.kind), {a.x, a.y}, 0}, a.bot);
            case Action::Kind::Call:
                line["call"] = a.target;
                line["op"] = a.op;
                if (!a.arg.is_null()) line["arg"] = a.arg;
                break;
            case Action::Kind::Network:
                line["network"] = a.network == engine::NetworkReachability::ViaCarrier ? "carrier"
                                  : a.network == engine::NetworkReachability::ViaLocalArea ? "lan"
                                                                                           : "none";
                break;
        }
        lines_.push_back(Dump(line));
    }
    void AddTouch(uint64_t frame, const engine::PointerEvent& e, bool bot) {
        ojson line = {{"frame", frame}, {TouchName(e.kind), {e.position.x, e.position.y}}};
        if (bot) line["bot"] = true;
        lines_.push_back(Dump(line));
    }
    // Why the file could not be written; empty when it was.
    std::string Write(uint64_t frames) const {
        const ojson head = {{"replay",
                             {{"seed", opt_.seed},
                              {"screen", {opt_.screenWidth, opt_.screenHeight}},
                              {"frames", frames}}}};
        std::string text = "[" + Dump(head);
        for (const std::string& l : lines_) text += ",\n" + l;
        text += "]\n";
        const fs::path file = fs::absolute(opt_.recordFile);
        return ReplaceFile(file.parent_path(), file.filename().string(), text);
    }

private:
    static engine::PointerEvent::Kind TouchKind(Action::Kind k) {
        return k == Action::Kind::Press  ? engine::PointerEvent::Kind::Press
               : k == Action::Kind::Drag ? engine::PointerEvent::Kind::Drag
                                         : engine::PointerEvent::Kind::Release;
    }
    const Options& opt_;
    std::vector<std::string> lines_;
};

void TraceTouch(Trace& trace, const engine::PointerEvent& touch) {
    trace.Line("bot", ojson{{"what", TouchName(touch.kind)},
                            {"x", Shortest(touch.position.x)},
                            {"y", Shortest(touch.position.y)}});
}

// Runs frames until `opt.seconds` of game time, a quit, a stop signal, or `realSeconds` of frame
// steps; false when the real-time bound ended the run. `figures`, when given, gathers the frame
// times and, with a counter, the allocations. The runner's picture: nothing drawn, as fast as the
// machine steps.
class NullClient : public FrameClient {
public:
    bool Begin(engine::World&, std::string&) override { return true; }
    bool BeforeFrame(engine::World&) override { return true; }
    bool AfterFrame(engine::World& world) override {
        renderer_.RenderFrame(world,
                              {0, world.platform().ScreenWidth(), world.platform().ScreenHeight()});
        return true;
    }

private:
    engine::NullRenderer renderer_;
};

// What the overlay shows (the ads and the backdrops behind banners), written to the trace as an
// "overlay" line whenever it differs from the frame before: each rectangle in screen pixels with
// its origin at the bottom left, as the input script's touches are, and its title. A countdown
// under a title is not part of it, so a full-screen ad is one line, not one a second.
class OverlayTrace {
public:
    void After(engine::World& world, Trace& trace) {
        if (!trace.On()) return;
        const auto& rects = engine::OverlayOf(world).Rects();
        const float sh = static_cast<float>(world.platform().ScreenHeight());
        bool same = rects.size() == last_.size();
        for (std::size_t i = 0; same && i < rects.size(); ++i) same = Equal(rects[i], last_[i], sh);
        if (same) return;
        last_.clear();
        ojson list = ojson::array();
        for (const engine::OverlayRect& r : rects) {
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

private:
    struct Seen {
        float x, y, w, h;
        std::string label;
    };
    static bool Equal(const engine::OverlayRect& r, const Seen& s, float sh) {
        return r.x == s.x && sh - r.y - r.h == s.y && r.w == s.w && r.h == s.h &&
               s.label == std::string_view(r.title);
    }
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

    // The frames that ran to their end and let the run go on: a recorded run replays as many.
    uint64_t Frames() const { return frame_; }

    Step Next(engine::World& world) {
        if (world.time().Now() >= end_ || (maxFrames_ && frame_ >= *maxFrames_)) return Step::Over;
        // A signal that came during the last frame (or before the first) stops here, between
        // frames, where the world is whole and can be saved.
        if (StopSignal()) return Step::Over;
        // Counted in frames, not summed, so the bound does not drift with the step's rounding.
        if (static_cast<double>(frame_) * opt_.step >= realSeconds_ - kTimeEpsilon)
            return Step::OutOfTime;
        if (frame_ == 0)
            trace_.Line("timescale", ojson{{"value", Shortest(world.time().TimeScale())}});
        // Actions due before a frame of their own number come after the timed ones.
        auto due = [&](const Action& a) {
            return a.frame ? *a.frame <= frame_ : a.t <= world.time().Now() + kTimeEpsilon;
        };
        // The bot's touches, a recorded bot's among them, are traced once their frame runs.
        botTouches_.clear();
        while (next_ < actions_.size() && due(actions_[next_])) {
            const Action& a = actions_[next_++];
            if (const auto result = Perform(a, world); result && trace_.On())
                trace_.Line("call", ojson{{"target", a.target}, {"op", a.op}, {"value", *result}});
            if (a.bot) botTouches_.push_back(world.QueuedPointers().back());
            if (recorder_) recorder_->Add(frame_, a);
        }
        if (bot_)
            if (const auto touch = bot_->Step(world)) {
                botTouches_.push_back(*touch);
                if (recorder_) recorder_->AddTouch(frame_, *touch, true);
            }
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
            start = Clock::now();
            world.Frame(opt_.step);
            stop = Clock::now();
        }
        if (count) {
            const uint64_t n = allocs_.count->load(std::memory_order_relaxed) - before;
            figures_->allocations += n;
            figures_->allocFrames += n > 0;
        }
        if (figures_)
            figures_->frameTimes.Add(static_cast<uint64_t>(
                std::chrono::duration_cast<std::chrono::nanoseconds>(stop - start).count()));
        for (auto& w : watches_) {
            nlohmann::json v = ReadWatch(w, world);
            if (w.first || v != w.last) {
                trace_.Line("watch", ojson{{"target", w.target}, {"field", w.field}, {"value", v}});
                w.first = false;
                w.last = std::move(v);
            }
        }
        overlay_.After(world, trace_);
        if (fight_) fight_->After(world);
        if (!client_.AfterFrame(world)) return Step::Over;
        if (world.platform().QuitRequested()) return Step::Over;
        ++frame_;
        return Step::Ran;
    }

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

// ---- Files named on the command line ----

// Checks the assets folder and its build list before the world reads them, so that a mistyped
// --assets says so, with the absolute path, instead of reading as an empty build list.
bool CheckAssets(const fs::path& dir, fs::path& absolute, std::string& error) {
    std::error_code ec;
    absolute = fs::absolute(dir, ec).lexically_normal();
    if (ec) absolute = dir;
    const std::string name = "the assets folder " + absolute.string();
    auto examine = [&](const fs::path& p, const std::string& what, fs::file_status& st) {
        st = fs::status(p, ec);
        if (ec && ec != std::errc::no_such_file_or_directory) {
            error = what + " cannot be examined: " + ec.message();
            return false;
        }
        return true;
    };
    fs::file_status st;
    if (!examine(absolute, name, st)) return false;
    if (!fs::exists(st)) {
        error = name + " does not exist";
        return false;
    }
    if (!fs::is_directory(st)) {
        error = name + " is not a folder";
        return false;
    }
    const fs::path build = absolute / "scenes" / "build.json";
    if (!examine(build, "the build list " + build.string(), st)) return false;
    if (!fs::exists(st)) {
        error = name + " has no scenes/build.json (the build list)";
        return false;
    }
    return true;
}

// A result named on the command line as FILE or "-": standard output, or a file made at the
// start so that a bad path refuses the run before it begins.
struct Output {
    std::unique_ptr<std::ofstream> file;
    std::ostream* stream = nullptr;  // null: not asked for
    std::string name;                // for messages: "the trace file x.jsonl"

    bool Open(const std::string& arg, const std::string& what, std::ostream& out,
              std::string& error) {
        name = arg == "-" ? what + " on standard output" : what + " file " + arg;
        if (arg == "-") {
            stream = &out;
        } else if (!arg.empty()) {
            file = std::make_unique<std::ofstream>(arg, std::ios::binary);
            if (!*file) {
                error = "cannot write " + name + ": " + std::strerror(errno);
                return false;
            }
            stream = file.get();
        }
        return true;
    }
};

std::string Seconds(double s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", s);
    return buf;
}

bool IsControlCharacter(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
}

// A newline, a tab, an escape...: an argument carrying one would break the lines it is written
// into (the trace, the log, the runner's messages), so none is taken.
bool HasControlCharacter(std::string_view text) {
    return std::any_of(text.begin(), text.end(), IsControlCharacter);
}

// `text` with its control characters written \xHH, for quoting it in a message.
std::string Printable(std::string_view text) {
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (IsControlCharacter(c)) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

ParseResult ParseArgsOrThrow(int argc, const char* const* argv) {
    ParseResult r;
    Options o;
    auto arg = [&](int i) { return std::string(argv && argv[i] ? argv[i] : ""); };
    // A flag's value never starts with "--": a forgotten value must not swallow the next flag.
    auto isFlag = [](const std::string& s) { return s.starts_with("--") || s == "-h"; };
    for (int i = 1; i < argc; ++i) {
        const std::string a = arg(i);
        std::string v;
        auto need = [&](const char* what) {
            if (i + 1 < argc && !isFlag(arg(i + 1))) {
                v = arg(++i);
                if (HasControlCharacter(v)) {
                    r.error = a + " needs " + what + ", got \"" + Printable(v) +
                              "\", which holds a control character";
                    return false;
                }
                return true;
            }
            r.error = a + " is missing its value: " + what;
            return false;
        };
        auto bad = [&](const char* what) {
            r.error = a + " needs " + what + ", got \"" + Printable(v) + "\"";
            return r;
        };
        if (a == "--help" || a == "-h") {
            r.help = true;
            return r;
        } else if (a == "--bot") {
            o.bot = true;
        } else if (a == "--dump-store") {
            o.dumpStore = true;
        } else if (a == "--scene") {
            constexpr const char* what = "a scene name";
            if (!need(what)) return r;
            if (v.empty()) return bad(what);
            o.scene = v;
        } else if (a == "--seconds") {
            constexpr const char* what = "game seconds, a plain decimal from 0 to 1000000";
            if (!need(what)) return r;
            if (!ParseNumber(v, 0, kMaxSeconds, o.seconds)) return bad(what);
            o.secondsGiven = true;
        } else if (a == "--real-seconds") {
            constexpr const char* what = "real seconds, a plain decimal from 0 to 1000000";
            double s = 0;
            if (!need(what)) return r;
            if (!ParseNumber(v, 0, kMaxSeconds, s)) return bad(what);
            o.realSeconds = s;
        } else if (a == "--step") {
            constexpr const char* what = "real seconds per frame, a plain decimal from 0.0001 to 1";
            if (!need(what)) return r;
            if (!ParseNumber(v, kMinStep, kMaxStep, o.step)) return bad(what);
        } else if (a == "--input") {
            constexpr const char* what = "an input script file";
            if (!need(what)) return r;
            if (v.empty()) return bad(what);
            o.inputFile = v;
        } else if (a == "--record") {
            constexpr const char* what = "a file to record the run into";
            if (!need(what)) return r;
            if (v.empty()) return bad(what);
            o.recordFile = v;
        } else if (a == "--store") {
            constexpr const char* what = "a store file";
            if (!need(what)) return r;
            if (v.empty()) return bad(what);
            o.storeFile = v;
        } else if (a == "--assets") {
            constexpr const char* what = "an assets folder";
            if (!need(what)) return r;
            if (v.empty()) return bad(what);
            o.assetsDir = v;
        } else if (a == "--set") {
            constexpr const char* what = "KEY=INT with a 32-bit plain decimal integer";
            if (!need(what)) return r;
            auto eq = v.find('=');
            int32_t n = 0;
            if (eq == std::string::npos || !engine::SettingsStore::IsValidKey(v.substr(0, eq)) ||
                !ParseInteger<int32_t>(std::string_view(v).substr(eq + 1),
                                       std::numeric_limits<int32_t>::min(),
                                       std::numeric_limits<int32_t>::max(), n))
                return bad(what);
            o.sets.emplace_back(v.substr(0, eq), n);
        } else if (a == "--seed") {
            constexpr const char* what = "a non-negative plain decimal integer";
            if (!need(what)) return r;
            if (!ParseInteger<uint64_t>(v, 0, std::numeric_limits<uint64_t>::max(), o.seed))
                return bad(what);
            o.seedGiven = true;
        } else if (a == "--trace") {
            constexpr const char* what = "a file, or - for standard output";
            if (!need(what)) return r;
            if (v.empty()) return bad(what);
            o.traceFile = v;
        } else if (a == "--stats") {
            constexpr const char* what = "a file, or - for standard output";
            if (!need(what)) return r;
            if (v.empty()) return bad(what);
            o.statsFile = v;
        } else if (a == "--watch") {
            Watch w;
            if (!need("a watch: @Type.field, Path/To/Object.Type.field, .active, .position or "
                      "Utils.FLAG"))
                return r;
            if (!ResolveWatch(v, w, r.error)) return r;
            o.watches.push_back(v);
        } else if (a == "--device") {
            constexpr const char* what =
                "LEVEL:MODEL:MEMORY_MB, an SDK level from 1 to 1000, a model name and megabytes "
                "from 1 to 1048576, e.g. 34:headless:4096";
            if (!need(what)) return r;
            const auto first = v.find(':'), last = v.rfind(':');
            int64_t level = 0, memory = 0;
            if (first == std::string::npos || first == last || last - first < 2 ||
                !ParseInteger<int64_t>(std::string_view(v).substr(0, first), 1, 1000, level) ||
                !ParseInteger<int64_t>(std::string_view(v).substr(last + 1), 1, 1048576, memory))
                return bad(what);
            o.sdkLevel = static_cast<int>(level);
            o.deviceModel = v.substr(first + 1, last - first - 1);
            o.memoryMB = static_cast<int>(memory);
        } else if (a == "--ads") {
            constexpr const char* what = "fill, nofill, fail or noreward";
            if (!need(what)) return r;
            o.rewardedClosedEarly = v == "noreward";
            if (v == "fill" || v == "noreward")
                o.ads = engine::AdFill::Fill;
            else if (v == "nofill")
                o.ads = engine::AdFill::NoFill;
            else if (v == "fail")
                o.ads = engine::AdFill::Fail;
            else
                return bad(what);
        } else if (a == "--analytics") {
            constexpr const char* what = "available or unavailable";
            if (!need(what)) return r;
            if (v == "available")
                o.analytics = engine::DependencyStatus::Available;
            else if (v == "unavailable")
                o.analytics = engine::DependencyStatus::UnavailableOther;
            else
                return bad(what);
        } else if (a == "--screen") {
            constexpr const char* what = "WxH in pixels from 1 to 16384, e.g. 1080x2400";
            if (!need(what)) return r;
            auto x = v.find('x');
            int64_t w = 0, h = 0;
            if (x == std::string::npos ||
                !ParseInteger<int64_t>(std::string_view(v).substr(0, x), 1, kMaxScreenSide, w) ||
                !ParseInteger<int64_t>(std::string_view(v).substr(x + 1), 1, kMaxScreenSide, h))
                return bad(what);
            o.screenWidth = static_cast<int>(w);
            o.screenHeight = static_cast<int>(h);
            o.screenGiven = true;
        } else if (a == "--clock") {
            constexpr const char* what = "a calendar date YYYY-MM-DD, e.g. 2025-03-14";
            if (!need(what)) return r;
            o.clock = ParseDate(v);
            if (!o.clock) return bad(what);
        } else {
            r.error = "unknown argument \"" + Printable(a) + "\"";
            return r;
        }
    }
    r.options = o;
    return r;
}

}  // namespace

std::optional<engine::CalendarDate> ParseDate(std::string_view v) {
    if (v.size() != 10 || v[4] != '-' || v[7] != '-') return std::nullopt;
    auto digits = [&](std::size_t from, std::size_t n, int& out) {
        out = 0;
        for (std::size_t i = from; i < from + n; ++i) {
            if (v[i] < '0' || v[i] > '9') return false;
            out = out * 10 + (v[i] - '0');
        }
        return true;
    };
    engine::CalendarDate d;
    if (!digits(0, 4, d.year) || !digits(5, 2, d.month) || !digits(8, 2, d.day) || !d.Valid())
        return std::nullopt;
    return d;
}

std::string Usage() {
    return "usage: ironcover-sim [--scene NAME] [--seconds S] [--real-seconds R] [--step DT]\n"
           "                     [--input FILE] [--record FILE] [--bot] [--store FILE]\n"
           "                     [--set KEY=INT]... [--seed N]\n"
           "                     [--trace FILE|-] [--stats FILE|-] [--dump-store]\n"
           "                     [--watch TARGET.FIELD]... [--screen WxH] [--assets DIR]\n"
           "                     [--clock YYYY-MM-DD] [--device LEVEL:MODEL:MEMORY_MB]\n"
           "                     [--ads fill|nofill|fail|noreward]\n"
           "                     [--analytics available|unavailable]\n";
}

bool ParsePlainNumber(std::string_view text, double lo, double hi, double& out) {
    return ParseNumber(text, lo, hi, out);
}

bool ParsePlainCount(std::string_view text, uint64_t lo, uint64_t hi, uint64_t& out) {
    return ParseInteger<uint64_t>(text, lo, hi, out);
}

ParseResult ParseArgs(int argc, const char* const* argv) {
    try {
        return ParseArgsOrThrow(argc, argv);
    } catch (const std::exception& e) {
        ParseResult r;
        r.error = std::string("the arguments could not be read: ") + e.what();
        return r;
    } catch (...) {
        ParseResult r;
        r.error = "the arguments could not be read";
        return r;
    }
}

std::vector<Action> ParseInputScript(std::string_view text, const std::string& fileName,
                                     std::string& error, RecordedRun* recorded) {
    error.clear();
    try {
        return ReadActions(text, fileName, recorded);
    } catch (const InputError& e) {
        error = e.what();
    } catch (const std::exception& e) {
        error = fileName + ": cannot be read: " + WithoutJsonPrefix(e.what());
    } catch (...) {
        error = fileName + ": cannot be read";
    }
    return {};
}

namespace {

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
