/*
 * Cleans log lines and analytics names to well-formed UTF-8 and hands them to the current world's
 * observers. Info, Warn, Error and Once all end in Write, which prints to stderr when there is no
 * world. Once first consults a set of used keys, held per world or in a static for lines outside
 * one. An analytics event with no world is dropped.
 */
#include "engine/scene/log.h"

#include <cstdio>
#include <set>
#include <string>

#include "engine/scene/process_state.h"
#include "engine/scene/world.h"

namespace engine {

const char* LogLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Info:
            return "info";
        case LogLevel::Warning:
            return "warn";
        case LogLevel::Error:
            return "error";
    }
    return "?";
}

namespace {
// Length of the well-formed UTF-8 sequence at the start of `s`, 0 when there is none.
std::size_t SequenceLength(std::string_view s) {
    // Plain char may be signed, which would make bytes from 0x80 up compare as negative.
    const auto b = [&s](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    // The bounds test comes first, so a sequence cut off by the end of the text counts as
    // malformed.
    const auto cont = [&](std::size_t i, unsigned lo = 0x80, unsigned hi = 0xBF) {
        return i < s.size() && b(i) >= lo && b(i) <= hi;
    };
    const unsigned c = b(0);
    if (c < 0x80) return 1;
    // Leads 0xC0 and 0xC1 could only begin overlong forms, so they fall through to 0, as stray
    // continuation bytes do.
    if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        // No overlong forms (E0 80..9F) and no surrogates (ED A0..BF).
        const unsigned lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
        return cont(1, lo, hi) && cont(2) ? 3 : 0;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        // After F0 a lower second byte would be overlong; after F4 a higher one would pass
        // U+10FFFF.
        const unsigned lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
        return cont(1, lo, hi) && cont(2) && cont(3) ? 4 : 0;
    }
    return 0;
}
}  // namespace

std::string ValidUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const std::size_t n = SequenceLength(text);
        if (n) {
            out.append(text.substr(0, n));
            text.remove_prefix(n);
            continue;
        }
        char hex[5];
        std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(text[0]));
        out += hex;
        // Skips one byte only, so what follows a bad lead survives: C3 41 becomes "\xC3" and then
        // "A".
        text.remove_prefix(1);
    }
    return out;
}

namespace Log {
void Write(LogLevel level, std::string_view raw) {
    const std::string valid = ValidUtf8(raw);
    // Points into `valid`, so the view handed to observers ends with this call.
    const std::string_view text = valid;
    World* w = World::CurrentOrNull();
    if (w) IC_ASSERT_MAIN_THREAD(*w, "a line was logged");
    if (!w) {
        std::fprintf(stderr, "[%s] %.*s\n", LogLevelName(level), static_cast<int>(text.size()),
                     text.data());
        return;
    }
    // With no observers, warnings and errors still reach stderr; information lines do not, even
    // with echoLog set.
    if ((w->config().echoLog || w->ObserverCount() == 0) && level != LogLevel::Info)
        std::fprintf(stderr, "[%s] %.*s\n", LogLevelName(level), static_cast<int>(text.size()),
                     text.data());
    w->Emit([&](EngineObserver& o) { o.OnLog(level, text); });
}
namespace {
struct LoggedOnce {
    explicit LoggedOnce(World&) {}
    LoggedOnce() = default;  // the one for lines logged with no world running
    std::set<std::string, std::less<>> keys;
};
LoggedOnce& LoggedOnceOutsideWorlds() {
    static LoggedOnce outside;  // no world running (tools)
    return outside;
}
}  // namespace

void Once(LogLevel level, std::string_view key, std::string_view text) {
    World* w = World::CurrentOrNull();
    LoggedOnce& once = w ? w->Service<LoggedOnce>() : LoggedOnceOutsideWorlds();
    // The key alone decides: a repeat with another level or text is dropped too.
    if (!once.keys.emplace(key).second) return;
    Write(level, text);
}
void Info(std::string_view text) {
    Write(LogLevel::Info, text);
}
void Warn(std::string_view text) {
    Write(LogLevel::Warning, text);
}
void Error(std::string_view text) {
    Write(LogLevel::Error, text);
}
}  // namespace Log

// Keys held by a world are not touched.
void detail::ResetLoggedOnceOutsideWorlds() {
    Log::LoggedOnceOutsideWorlds().keys.clear();
}

namespace Analytics {
void CustomEvent(std::string_view raw) {
    const std::string name = ValidUtf8(raw);
    if (World* w = World::CurrentOrNull())
        w->Emit([&](EngineObserver& o) { o.OnAnalyticsEvent(name); });
}
}  // namespace Analytics

}  // namespace engine
