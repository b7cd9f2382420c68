// The runner's command line.
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>

#include "app/sim/flags.h"
#include "app/sim/numbers.h"
#include "app/sim/sim.h"
#include "app/sim/watch_target.h"
#include "engine/platform/settings_store.h"

namespace sim {

namespace {

using RunnerFlag = CommandFlag<Options>;

// A name, a file or a folder: anything but nothing.
bool TakeText(std::string& field, const std::string& v) {
    // On a refusal the field keeps what it held before.
    if (v.empty()) return false;
    field = v;
    return true;
}

// Splits at the first '=', so lives=3 gives the key lives and the number 3, while a=b=3 leaves b=3
// to be read as a number and is refused.
bool TakeSet(Options& o, const std::string& v, std::string&) {
    const auto eq = v.find('=');
    int32_t n = 0;
    // The npos test has to come first: npos + 1 wraps to 0, and the whole text would then be read
    // as the number.
    if (eq == std::string::npos || !engine::SettingsStore::IsValidKey(v.substr(0, eq)) ||
        !ParseInteger<int32_t>(std::string_view(v).substr(eq + 1),
                               std::numeric_limits<int32_t>::min(),
                               std::numeric_limits<int32_t>::max(), n))
        return false;
    // Pairs are appended in the order given, so a repeated key keeps both entries.
    o.sets.emplace_back(v.substr(0, eq), n);
    return true;
}

// Resolves the watch only to check it, so that a bad one fails at the command line with
// ResolveWatch's message. The resolved form is dropped and the text is kept.
bool TakeWatch(Options& o, const std::string& v, std::string& error) {
    Watch w;
    if (!ResolveWatch(v, w, error)) return false;
    o.watches.push_back(v);
    return true;
}

bool TakeDevice(Options& o, const std::string& v, std::string&) {
    // Cutting at the first and the last colon lets a model name contain colons: 34:a:b:4096 gives
    // level 34, model a:b and memory 4096.
    const auto first = v.find(':'), last = v.rfind(':');
    int64_t level = 0, memory = 0;
    // A single colon makes first equal last. In 34::4096 the colons stand at 2 and 3, a distance
    // below 2, so the empty model is refused.
    if (first == std::string::npos || first == last || last - first < 2 ||
        !ParseInteger<int64_t>(std::string_view(v).substr(0, first), 1, 1000, level) ||
        !ParseInteger<int64_t>(std::string_view(v).substr(last + 1), 1, 1048576, memory))
        return false;
    // The fields are written only once both numbers have parsed, and the ranges above fit an int,
    // so the casts lose nothing.
    o.sdkLevel = static_cast<int>(level);
    o.deviceModel = v.substr(first + 1, last - first - 1);
    o.memoryMB = static_cast<int>(memory);
    return true;
}

bool TakeAds(Options& o, const std::string& v, std::string&) {
    // Assigned for any value rather than only set for noreward, so the flag agrees with the latest
    // text. Apart from it, noreward fills ads just as fill does.
    o.rewardedClosedEarly = v == "noreward";
    if (v == "fill" || v == "noreward")
        o.ads = engine::AdFill::Fill;
    else if (v == "nofill")
        o.ads = engine::AdFill::NoFill;
    else if (v == "fail")
        o.ads = engine::AdFill::Fail;
    else
        return false;
    return true;
}

bool TakeAnalytics(Options& o, const std::string& v, std::string&) {
    if (v == "available")
        o.analytics = engine::DependencyStatus::Available;
    else if (v == "unavailable")
        o.analytics = engine::DependencyStatus::UnavailableOther;
    else
        return false;
    return true;
}

bool TakeScreen(Options& o, const std::string& v, std::string&) {
    // 1080x2400 splits into 1080 and 2400; in 1080x2400x3 the height would be 2400x3, which is not
    // a number.
    const auto x = v.find('x');
    int64_t w = 0, h = 0;
    if (x == std::string::npos ||
        !ParseInteger<int64_t>(std::string_view(v).substr(0, x), 1, kMaxScreenSide, w) ||
        !ParseInteger<int64_t>(std::string_view(v).substr(x + 1), 1, kMaxScreenSide, h))
        return false;
    o.screenWidth = static_cast<int>(w);
    o.screenHeight = static_cast<int>(h);
    // Tells a size that was asked for from one left alone, which the two numbers cannot show.
    o.screenGiven = true;
    return true;
}

// The runner's flags, in the order the usage lists them, each usage line opened by the first
// of a kind: the run, its input and store, what it starts with, what it writes, what it looks
// at, the device and the services.
constexpr RunnerFlag kRunnerFlags[] = {
    {"--scene", "NAME", "a scene name",
     [](Options& o, const std::string& v, std::string&) { return TakeText(o.scene, v); }},
    {"--seconds", "S", "game seconds, a plain decimal from 0 to 1000000",
     [](Options& o, const std::string& v, std::string&) {
         if (!ParseNumber(v, 0, kMaxSeconds, o.seconds)) return false;
         // Zero is an accepted length, so this flag, not the value, tells whether --seconds was
         // given.
         o.secondsGiven = true;
         return true;
     }},
    {"--real-seconds", "R", "real seconds, a plain decimal from 0 to 1000000",
     [](Options& o, const std::string& v, std::string&) {
         double s = 0;
         // Parsed into a local, so a refused text leaves realSeconds untouched.
         if (!ParseNumber(v, 0, kMaxSeconds, s)) return false;
         o.realSeconds = s;
         return true;
     }},
    {"--step", "DT", "real seconds per frame, a plain decimal from 0.0001 to 1",
     [](Options& o, const std::string& v, std::string&) {
         // A step of zero is refused, since frames would then pass without time moving.
         return ParseNumber(v, kMinStep, kMaxStep, o.step);
     }},
    {"--input",
     "FILE",
     "an input script file",
     [](Options& o, const std::string& v, std::string&) { return TakeText(o.inputFile, v); },
     {},
     false,
     true},
    {"--record", "FILE", "a file to record the run into",
     [](Options& o, const std::string& v, std::string&) { return TakeText(o.recordFile, v); }},
    {"--bot", "", "",
     [](Options& o, const std::string&, std::string&) {
         o.bot = true;
         return true;
     }},
    {"--store", "FILE", "a store file",
     [](Options& o, const std::string& v, std::string&) { return TakeText(o.storeFile, v); }},
    {"--set", "KEY=INT", "KEY=INT with a 32-bit plain decimal integer", TakeSet, {}, true, true},
    {"--seed", "N", "a non-negative plain decimal integer",
     [](Options& o, const std::string& v, std::string&) {
         if (!ParseInteger<uint64_t>(v, 0, std::numeric_limits<uint64_t>::max(), o.seed))
             return false;
         // Any 64-bit value, 0 included, is a valid seed, so none is left over to mean that no
         // seed was given.
         o.seedGiven = true;
         return true;
     }},
    {"--trace",
     "FILE|-",
     "a file, or - for standard output",
     [](Options& o, const std::string& v, std::string&) { return TakeText(o.traceFile, v); },
     {},
     false,
     true},
    {"--stats", "FILE|-", "a file, or - for standard output",
     [](Options& o, const std::string& v, std::string&) { return TakeText(o.statsFile, v); }},
    {"--dump-store", "", "",
     [](Options& o, const std::string&, std::string&) {
         o.dumpStore = true;
         return true;
     }},
    {"--watch",
     "TARGET.FIELD",
     "a watch: @Type.field, Path/To/Object.Type.field, .active, .position or Utils.FLAG",
     TakeWatch,
     {},
     true,
     true},
    {"--screen", "WxH", "WxH in pixels from 1 to 16384, e.g. 1080x2400", TakeScreen},
    {"--assets", "DIR", "an assets folder",
     [](Options& o, const std::string& v, std::string&) { return TakeText(o.assetsDir, v); }},
    {"--clock",
     "YYYY-MM-DD",
     "a calendar date YYYY-MM-DD, e.g. 2025-03-14",
     [](Options& o, const std::string& v, std::string&) {
         // A failed parse stores an empty date, which the next line turns into a refusal.
         o.clock = ParseDate(v);
         return o.clock.has_value();
     },
     {},
     false,
     true},
    {"--device", "LEVEL:MODEL:MEMORY_MB",
     "LEVEL:MODEL:MEMORY_MB, an SDK level from 1 to 1000, a model name and megabytes from 1 to "
     "1048576, e.g. 34:headless:4096",
     TakeDevice},
    {"--ads",
     "fill|nofill|fail|noreward",
     "fill, nofill, fail or noreward",
     TakeAds,
     {},
     false,
     true},
    {"--analytics",
     "available|unavailable",
     "available or unavailable",
     TakeAnalytics,
     {},
     false,
     true},
};

// Reads the whole line through the flag table. ReadCommandLine returns false for a help request as
// well as for an error, so callers look at help first and then at whether options is set.
ParseResult ParseArgsOrThrow(int argc, const char* const* argv) {
    ParseResult r;
    Options o;
    CommandLine read;
    // Options are collected in a local and handed over only on success, so a half-read set never
    // gets out.
    if (!ReadCommandLine<Options>(argc, argv, kRunnerFlags, {}, o, read)) {
        r.help = read.help;
        r.error = read.error;
        return r;
    }
    r.options = o;
    return r;
}

}  // namespace

// Accepts only the fixed ten-character form: 2025-03-14 is read as 2025, 3 and 14, while 2025-3-14
// has nine characters and is refused. Whether the day exists is left to Valid.
std::optional<engine::CalendarDate> ParseDate(std::string_view v) {
    // The length is tested first because the dash tests and the digit reads below index without
    // checking bounds.
    if (v.size() != 10 || v[4] != '-' || v[7] != '-') return std::nullopt;
    auto digits = [&](std::size_t from, std::size_t n, int& out) {
        out = 0;
        for (std::size_t i = from; i < from + n; ++i) {
            // Signs and spaces fail here too, as anything outside 0 to 9 does.
            if (v[i] < '0' || v[i] > '9') return false;
            // For 03 the value goes 0, then 0 * 10 + 3 = 3; with at most four digits it cannot
            // overflow.
            out = out * 10 + (v[i] - '0');
        }
        return true;
    };
    engine::CalendarDate d;
    // Evaluation stops at the first part that fails, so Valid is asked only once all three are
    // filled in.
    if (!digits(0, 4, d.year) || !digits(5, 2, d.month) || !digits(8, 2, d.day) || !d.Valid())
        return std::nullopt;
    return d;
}

std::string Usage() {
    // Built from the table the parser reads, so a flag added there is both accepted and listed.
    return Synopsis<Options>("ironcover-sim", kRunnerFlags);
}

// Turns an exception into an ordinary error result. The program's main calls this outside its try
// block, so one that escaped would end the process instead of printing the usage.
ParseResult ParseArgs(int argc, const char* const* argv) {
    try {
        return ParseArgsOrThrow(argc, argv);
    } catch (const std::exception& e) {
        ParseResult r;
        r.error = std::string("the arguments could not be read: ") + e.what();
        return r;
    } catch (...) {
        // A thrown object need not derive from std::exception, and then there is no text to add.
        ParseResult r;
        r.error = "the arguments could not be read";
        return r;
    }
}

}  // namespace sim
