#pragma once
// The engine's log and analytics sink. Both reach every EngineObserver of the current world
// (tests capture them, the headless runner traces them).
#include <string>
#include <string_view>

namespace engine {

enum class LogLevel { Info, Warning, Error };

namespace Log {
// An information line.
void Info(std::string_view text);
// A warning line.
void Warn(std::string_view text);
// An error line.
void Error(std::string_view text);
// A line at the given level.
void Write(LogLevel level, std::string_view text);
// A line written only the first time `key` is used in the current world (that is, once a run):
// for a condition that would otherwise repeat every time it is met.
void Once(LogLevel level, std::string_view key, std::string_view text);
}  // namespace Log

namespace Analytics {
// Sends a custom analytics event by name.
void CustomEvent(std::string_view name);
}  // namespace Analytics

const char* LogLevelName(LogLevel level);

// `text` with every byte that is not part of well-formed UTF-8 written as "\xHH". Log lines and
// event names pass through it, so that a parse error quoting bad bytes, or a path, stays text
// that a JSON trace can hold.
std::string ValidUtf8(std::string_view text);

}  // namespace engine
