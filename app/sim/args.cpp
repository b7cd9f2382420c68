// The runner's command line.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>

#include "app/sim/numbers.h"
#include "app/sim/sim.h"
#include "app/sim/watch_target.h"
#include "engine/settings_store.h"

namespace sim {

namespace {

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

}  // namespace sim
