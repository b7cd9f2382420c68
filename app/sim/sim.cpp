#include "app/sim/sim.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/audio.h"
#include "engine/event_hook.h"
#include "engine/registry.h"
#include "engine/scene_loader.h"
#include "engine/settings_store.h"
#include "engine/world.h"

namespace sim {

namespace {

using ojson = nlohmann::ordered_json;

bool ParseDouble(const std::string& s, double& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(s.c_str(), &end);
    if (errno != 0 || *end != '\0' || !std::isfinite(v)) return false;
    out = v;
    return true;
}

bool ParseInt64(const std::string& s, int64_t lo, int64_t hi, int64_t& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(s.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < lo || v > hi) return false;
    out = v;
    return true;
}

bool ParseUint64(const std::string& s, uint64_t& out) {
    if (s.empty() || s[0] == '-') return false;
    char* end = nullptr;
    errno = 0;
    unsigned long long v = std::strtoull(s.c_str(), &end, 10);
    if (errno != 0 || *end != '\0') return false;
    out = v;
    return true;
}

// A watch target: "@Type" (the published instance, else the first live one) or an object path,
// followed by ".field" ("@Type.field") or ".Type.field" for a path.
struct Watch {
    std::string desc, target, type, field;
    const engine::TypeInfo* info = nullptr;  // resolved once, when parsed
    const engine::FieldInfo* fieldInfo = nullptr;
    bool first = true;
    nlohmann::json last;
};

bool ParseWatch(const std::string& desc, Watch& w) {
    auto dot = desc.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == desc.size()) return false;
    w.desc = desc;
    w.field = desc.substr(dot + 1);
    std::string rest = desc.substr(0, dot);
    if (rest[0] == '@') {
        w.target = rest;
        w.type = rest.substr(1);
        return !w.type.empty();
    }
    auto dot2 = rest.rfind('.');
    if (dot2 == std::string::npos || dot2 == 0 || dot2 + 1 == rest.size()) return false;
    w.target = rest.substr(0, dot2);
    w.type = rest.substr(dot2 + 1);
    return true;
}

// Splits and resolves a watch; an unknown type or field is an error naming it.
bool ResolveWatch(const std::string& desc, Watch& w, std::string& error) {
    if (!ParseWatch(desc, w)) {
        error = "--watch needs @Type.field or path.Type.field, got \"" + desc + "\"";
        return false;
    }
    w.info = engine::Registry::Get().Find(w.type);
    if (!w.info) {
        error = "--watch " + desc + ": unknown behaviour type \"" + w.type + "\"";
        return false;
    }
    w.fieldInfo = w.info->FindField(w.field);
    if (!w.fieldInfo) {
        error = "--watch " + desc + ": " + w.type + " has no field \"" + w.field + "\"";
        return false;
    }
    return true;
}

engine::Behaviour* Published(engine::World& world, const engine::TypeInfo& type) {
    if (type.published)
        if (engine::Behaviour* b = type.published()) return b;
    return world.Find(type, true);
}

// Formats one trace line: {"t": <game seconds, 3 decimals>, "kind": ..., payload...}.
class Trace : public engine::EngineObserver {
public:
    explicit Trace(std::ostream* out) : out_(out) {}
    engine::World* world = nullptr;
    std::string lastError;

    void Line(const char* kind, ojson payload) {
        if (!out_) return;
        char t[32];
        std::snprintf(t, sizeof t, "%.3f", world ? world->time().Now() : 0.0);
        std::string body = payload.dump();
        *out_ << "{\"t\":" << t << ",\"kind\":\"" << kind << "\"";
        if (body.size() > 2)
            *out_ << "," << body.substr(1, body.size() - 1);
        else
            *out_ << "}";
        *out_ << "\n";
    }

    void OnLog(engine::LogLevel l, std::string_view text) override {
        if (l == engine::LogLevel::Error) lastError = text;
        const char* kind = l == engine::LogLevel::Info      ? "log.info"
                           : l == engine::LogLevel::Warning ? "log.warn"
                                                            : "log.error";
        Line(kind, ojson{{"text", text}});
    }
    void OnAnalyticsEvent(std::string_view e) override { Line("event", ojson{{"text", e}}); }
    void OnSceneLoaded(std::string_view n) override { Line("scene.load", ojson{{"name", n}}); }
    void OnSceneUnloaded(std::string_view n) override { Line("scene.unload", ojson{{"name", n}}); }
    void OnStoreWrite(std::string_view k, int v) override {
        Line("store", ojson{{"key", k}, {"value", v}});
    }
    // Written as the float's shortest decimal form: 1e-05, not 9.999999747378752e-06.
    void OnTimeScale(float s) override {
        char buf[32];
        auto r = std::to_chars(buf, buf + sizeof buf, s);
        Line("timescale", ojson{{"value", std::strtod(std::string(buf, r.ptr).c_str(), nullptr)}});
    }

private:
    std::ostream* out_;
};

// The headless platform, telling the trace what the game asks of the screen.
class TracingPlatform : public engine::HeadlessPlatform {
public:
    TracingPlatform(int w, int h) : HeadlessPlatform(w, h) {}
    Trace* trace = nullptr;
    void SetResolution(int width, int height, bool fullScreen) override {
        HeadlessPlatform::SetResolution(width, height, fullScreen);
        if (trace)
            trace->Line("screen",
                        ojson{{"width", width}, {"height", height}, {"fullScreen", fullScreen}});
    }
    void SetTargetFrameRate(int fps) override {
        HeadlessPlatform::SetTargetFrameRate(fps);
        if (trace) trace->Line("framerate", ojson{{"value", fps}});
    }
    void OpenURL(const std::string& url) override {
        HeadlessPlatform::OpenURL(url);
        if (trace) trace->Line("url", ojson{{"url", url}});
    }
};

// Sound requests go to the trace as well as to the silent device.
class TracingAudio : public engine::AudioDevice {
public:
    explicit TracingAudio(Trace& t) : trace_(t) {}
    void Record(const engine::AudioEvent& e) override {
        engine::Audio::NullDevice().Record(e);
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

struct Action {
    double t = 0;
    std::size_t index = 0;
    nlohmann::json desc;
};

// Reads and checks the input script. Throws std::runtime_error naming the file and the entry.
std::vector<Action> ReadInput(const std::string& file) {
    nlohmann::json doc;
    try {
        doc = engine::SceneLoader::ReadFile(file);
    } catch (const engine::SceneDataError& e) {
        throw std::runtime_error(e.what());
    }
    auto bad = [&](std::size_t i, const std::string& what) {
        return std::runtime_error(file + ": action " + std::to_string(i) + ": " + what);
    };
    if (!doc.is_array())
        throw std::runtime_error(file + ": expected a JSON array of timed actions");
    std::vector<Action> out;
    for (std::size_t i = 0; i < doc.size(); ++i) {
        const auto& a = doc[i];
        if (!a.is_object()) throw bad(i, "expected an object");
        if (!a.contains("t") || !a["t"].is_number() || !std::isfinite(a["t"].get<double>()) ||
            a["t"].get<double>() < 0)
            throw bad(i, "needs \"t\": seconds of game time (a number >= 0)");
        int kinds = 0;
        for (const char* k : {"press", "drag", "release", "call", "network"})
            kinds += a.contains(k);
        if (kinds != 1)
            throw bad(
                i, "needs exactly one of \"press\", \"drag\", \"release\", \"call\", \"network\"");
        for (const char* k : {"press", "drag", "release"})
            if (a.contains(k)) {
                const auto& p = a[k];
                if (!p.is_array() || p.size() != 2 || !p[0].is_number() || !p[1].is_number() ||
                    !std::isfinite(p[0].get<double>()) || !std::isfinite(p[1].get<double>()))
                    throw bad(i, std::string("\"") + k + "\" needs [x, y] in screen pixels");
            }
        if (a.contains("call")) {
            if (!a["call"].is_string() || a["call"].get<std::string>().empty())
                throw bad(i, "\"call\" needs a target: an object path or \"@Type\"");
            if (!a.contains("op") || !a["op"].is_string())
                throw bad(i, "\"call\" needs \"op\": \"Type.Operation\"");
        }
        if (a.contains("network")) {
            const auto& n = a["network"];
            if (!n.is_string() || (n != "none" && n != "carrier" && n != "lan"))
                throw bad(i, "\"network\" is \"none\", \"carrier\" or \"lan\"");
        }
        for (auto it = a.begin(); it != a.end(); ++it) {
            const std::string& k = it.key();
            if (k != "t" && k != "press" && k != "drag" && k != "release" && k != "call" &&
                k != "op" && k != "arg" && k != "network")
                throw bad(i, "unknown key \"" + k + "\"");
        }
        out.push_back({a["t"].get<double>(), i, a});
    }
    // Actions at the same time keep their order in the file.
    std::stable_sort(out.begin(), out.end(),
                     [](const Action& x, const Action& y) { return x.t < y.t; });
    return out;
}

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
            if (arg.is_number_integer() &&
                arg.get<int64_t>() >= std::numeric_limits<int32_t>::min() &&
                arg.get<int64_t>() <= std::numeric_limits<int32_t>::max())
                return static_cast<int32_t>(arg.get<int64_t>());
            break;
        case ArgKind::Float:
            if (arg.is_number() && std::abs(arg.get<double>()) <= std::numeric_limits<float>::max())
                return static_cast<float>(arg.get<double>());
            break;
        case ArgKind::Bool:
            if (arg.is_boolean()) return arg.get<bool>();
            break;
        case ArgKind::Text:
            if (arg.is_string()) return arg.get<std::string>();
            break;
        case ArgKind::Object:
            if (arg.is_string()) {
                engine::SceneObject* o = world.FindByPath(arg.get<std::string>());
                if (!o)
                    throw std::invalid_argument("no object at \"" + arg.get<std::string>() + "\"");
                return engine::Ref<engine::SceneObject>(o);
            }
            break;
    }
    throw std::invalid_argument(std::string("expects ") + engine::ArgKindName(want) +
                                " as \"arg\", found " + arg.dump());
}

void Perform(const Action& a, engine::World& world) {
    const auto& s = a.desc;
    auto pointer = [&](const char* key, engine::PointerEvent::Kind kind) {
        const auto& p = s[key];
        world.QueuePointer({kind, {p[0].get<float>(), p[1].get<float>()}, 0});
    };
    if (s.contains("press")) return pointer("press", engine::PointerEvent::Kind::Press);
    if (s.contains("drag")) return pointer("drag", engine::PointerEvent::Kind::Drag);
    if (s.contains("release")) return pointer("release", engine::PointerEvent::Kind::Release);
    if (s.contains("network")) {
        const std::string n = s["network"];
        auto* p = world.headless();
        if (p)
            p->SetReachability(n == "none"      ? engine::NetworkReachability::NotReachable
                               : n == "carrier" ? engine::NetworkReachability::ViaCarrier
                                                : engine::NetworkReachability::ViaLocalArea);
        return;
    }
    const std::string target = s["call"], op = s["op"];
    const std::string where =
        "input action " + std::to_string(a.index) + " (" + target + " " + op + ")";
    try {
        engine::ArgKind want = engine::OperationArgKind(op);
        engine::HookArg arg = ArgFor(s.value("arg", nlohmann::json()), want, world);
        engine::SceneObject* obj = nullptr;
        if (target[0] == '@') {
            const engine::TypeInfo* t = engine::Registry::Get().Find(target.substr(1));
            if (!t)
                throw std::invalid_argument("unknown behaviour type \"" + target.substr(1) + "\"");
            engine::Behaviour* b = Published(world, *t);
            if (!b) throw std::invalid_argument("no live " + t->name);
            obj = &b->object();
        } else {
            obj = world.FindByPath(target);
            if (!obj) throw std::invalid_argument("no object at \"" + target + "\"");
        }
        engine::InvokeOperation(*obj, op, arg);
    } catch (const engine::MissingReference& e) {
        engine::Log::Error(where + " stopped: " + e.what());
    } catch (const std::exception& e) {
        engine::Log::Error(where + " could not be carried out: " + e.what());
    }
}

nlohmann::json ReadWatch(const Watch& w, engine::World& world) {
    engine::Behaviour* b = nullptr;
    if (w.target[0] == '@') {
        b = Published(world, *w.info);
    } else if (engine::SceneObject* o = world.FindByPath(w.target)) {
        b = o->Get(*w.info);
    }
    return b ? w.fieldInfo->save(*b) : nlohmann::json();
}

}  // namespace

std::string Usage() {
    return "usage: ironcover-sim [--scene NAME] [--seconds S] [--step DT] [--input FILE] [--bot]\n"
           "                     [--store FILE] [--set KEY=INT]... [--seed N] [--trace FILE|-] "
           "[--dump-store]\n"
           "                     [--watch TARGET.FIELD]... [--screen WxH] [--assets DIR]\n";
}

ParseResult ParseArgs(int argc, const char* const* argv) {
    ParseResult r;
    Options o;
    auto fail = [&](const std::string& e) {
        r.error = e;
        return r;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](std::string& out) -> bool {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        if (a == "--help" || a == "-h") {
            r.help = true;
            return r;
        } else if (a == "--bot") {
            o.bot = true;
        } else if (a == "--dump-store") {
            o.dumpStore = true;
        } else if (a == "--scene") {
            if (!value(v) || v.empty()) return fail("--scene needs a scene name");
            o.scene = v;
        } else if (a == "--seconds") {
            if (!value(v) || !ParseDouble(v, o.seconds) || o.seconds < 0)
                return fail("--seconds needs a number >= 0");
        } else if (a == "--step") {
            if (!value(v) || !ParseDouble(v, o.step) || o.step <= 0 || o.step > 1)
                return fail("--step needs a number of seconds in (0, 1]");
        } else if (a == "--input") {
            if (!value(v) || v.empty()) return fail("--input needs a file");
            o.inputFile = v;
        } else if (a == "--store") {
            if (!value(v) || v.empty()) return fail("--store needs a file");
            o.storeFile = v;
        } else if (a == "--assets") {
            if (!value(v) || v.empty()) return fail("--assets needs a folder");
            o.assetsDir = v;
        } else if (a == "--set") {
            if (!value(v)) return fail("--set needs KEY=INT");
            auto eq = v.find('=');
            int64_t n = 0;
            if (eq == std::string::npos || eq == 0 ||
                !engine::SettingsStore::IsValidKey(v.substr(0, eq)) ||
                !ParseInt64(v.substr(eq + 1), std::numeric_limits<int32_t>::min(),
                            std::numeric_limits<int32_t>::max(), n))
                return fail("--set needs KEY=INT with a 32-bit integer, got \"" + v + "\"");
            o.sets.emplace_back(v.substr(0, eq), static_cast<int>(n));
        } else if (a == "--seed") {
            if (!value(v) || !ParseUint64(v, o.seed))
                return fail("--seed needs a non-negative integer");
        } else if (a == "--trace") {
            if (!value(v) || v.empty()) return fail("--trace needs a file or -");
            o.traceFile = v;
        } else if (a == "--watch") {
            Watch w;
            std::string why;
            if (!value(v)) return fail("--watch needs @Type.field or path.Type.field");
            if (!ResolveWatch(v, w, why)) return fail(why);
            o.watches.push_back(v);
        } else if (a == "--screen") {
            if (!value(v)) return fail("--screen needs WxH");
            auto x = v.find('x');
            int64_t w = 0, h = 0;
            if (x == std::string::npos || !ParseInt64(v.substr(0, x), 1, 16384, w) ||
                !ParseInt64(v.substr(x + 1), 1, 16384, h))
                return fail("--screen needs WxH in pixels, e.g. 1080x2400");
            o.screenWidth = static_cast<int>(w);
            o.screenHeight = static_cast<int>(h);
        } else {
            return fail("unknown argument \"" + a + "\"");
        }
    }
    r.options = o;
    return r;
}

int Run(const Options& opt, std::ostream& out, std::ostream& err) {
    std::vector<Action> actions;
    if (!opt.inputFile.empty()) {
        try {
            actions = ReadInput(opt.inputFile);
        } catch (const std::exception& e) {
            err << "ironcover-sim: " << e.what() << "\n";
            return 1;
        }
    }
    std::unique_ptr<std::ofstream> traceFile;
    std::ostream* traceOut = nullptr;
    if (opt.traceFile == "-") {
        traceOut = &out;
    } else if (!opt.traceFile.empty()) {
        traceFile = std::make_unique<std::ofstream>(opt.traceFile);
        if (!*traceFile) {
            err << "ironcover-sim: cannot write the trace file " << opt.traceFile << "\n";
            return 1;
        }
        traceOut = traceFile.get();
    }

    engine::WorldConfig cfg;
    if (!opt.assetsDir.empty()) cfg.assetsDir = opt.assetsDir;
    cfg.storeFile = opt.storeFile;
    cfg.seed = opt.seed;
    cfg.screenWidth = opt.screenWidth;
    cfg.screenHeight = opt.screenHeight;
    cfg.echoLog = traceOut == nullptr;

    // The trace must hear the store's load errors too, so it exists before the world.
    auto trace = std::make_unique<Trace>(traceOut);
    cfg.observers.push_back(trace.get());
    auto world = std::make_unique<engine::World>(cfg);
    trace->world = world.get();
    auto platform = std::make_unique<TracingPlatform>(opt.screenWidth, opt.screenHeight);
    platform->trace = trace.get();
    world->SetPlatform(std::move(platform));
    TracingAudio audio(*trace);
    engine::Audio::SetDevice(&audio);

    for (const auto& [k, v] : opt.sets) world->store().SetInt(k, v);

    const std::string scene =
        opt.scene.empty() ? (world->BuildList().empty() ? std::string() : world->BuildList()[0])
                          : opt.scene;
    if (scene.empty()) {
        err << "ironcover-sim: the build list (assets/scenes/build.json) names no scene\n";
        return 1;
    }
    if (world->BuildIndexOf(scene) < 0) {
        err << "ironcover-sim: scene \"" << scene << "\" is not in the build list\n";
        return 1;
    }
    if (!world->LoadSceneNow(scene)) {
        err << "ironcover-sim: " << trace->lastError << "\n";
        return 1;
    }

    std::vector<Watch> watches;
    for (const auto& w : opt.watches) {
        Watch x;
        std::string unused;
        ResolveWatch(w, x, unused);  // checked when the arguments were parsed
        watches.push_back(std::move(x));
    }

    std::size_t next = 0;
    const double end = opt.seconds - 1e-9;
    for (uint64_t frame = 0; frame < kMaxFrames && world->time().Now() < end; ++frame) {
        while (next < actions.size() && actions[next].t <= world->time().Now() + 1e-9)
            Perform(actions[next++], *world);
        world->Frame(opt.step);
        for (auto& w : watches) {
            nlohmann::json v = ReadWatch(w, *world);
            if (w.first || v != w.last) {
                trace->Line("watch", ojson{{"target", w.target}, {"field", w.field}, {"value", v}});
                w.first = false;
                w.last = std::move(v);
            }
        }
        if (world->platform().QuitRequested()) break;
    }

    world->store().Flush();
    if (opt.dumpStore)
        for (const auto& [k, v] : world->store().All()) out << k << "=" << v << "\n";
    world->RemoveObserver(trace.get());
    engine::Audio::SetDevice(nullptr);
    world.reset();
    return 0;
}

}  // namespace sim
