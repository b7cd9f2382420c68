/*
 * Sends log lines and analytics events to the observers of the current world. The level helpers
 * and Once all end in Write, which looks up the world on each call and falls back to stderr when
 * there is none. An analytics event without a world is dropped.
 */
#include "engine/log.h"

#include <cstdio>
#include <set>
#include <string>

#include "engine/world.h"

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

namespace Log {
void Write(LogLevel level, std::string_view text) {
    World* w = World::CurrentOrNull();
    if (!w) {
        // The explicit length is needed because a string_view need not end in a null character.
        std::fprintf(stderr, "[%s] %.*s\n", LogLevelName(level), static_cast<int>(text.size()),
                     text.data());
        return;
    }
    // Warnings and errors still reach stderr when nobody observes; an Info line then appears
    // nowhere.
    if ((w->config().echoLog || w->ObserverCount() == 0) && level != LogLevel::Info)
        std::fprintf(stderr, "[%s] %.*s\n", LogLevelName(level), static_cast<int>(text.size()),
                     text.data());
    w->Emit([&](EngineObserver& o) { o.OnLog(level, text); });
}
namespace {
struct LoggedOnce {
    std::set<std::string, std::less<>> keys;
};
}  // namespace

void Once(LogLevel level, std::string_view key, std::string_view text) {
    static LoggedOnce outside;  // no world running (tools)
    World* w = World::CurrentOrNull();
    LoggedOnce& once = w ? w->Service<LoggedOnce>() : outside;
    // The key alone decides, so a repeat with another text or level is dropped too.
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

namespace Analytics {
void CustomEvent(std::string_view name) {
    if (World* w = World::CurrentOrNull())
        w->Emit([&](EngineObserver& o) { o.OnAnalyticsEvent(name); });
}
}  // namespace Analytics

}  // namespace engine
