#pragma once
// The run's trace: one JSON line for each thing the game did that a run is compared by, and the
// platform and sound device that tell it what the game asks of them.
#include <chrono>
#include <iosfwd>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/platform/platform.h"
#include "engine/scene/observer.h"

namespace engine {
class World;
}

namespace sim {

using ojson = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start);

// Log text may quote bytes from any file (a parse error, a path): the trace stays valid UTF-8.
std::string Dump(const nlohmann::json& j);
std::string Dump(const ojson& j);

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
    void Line(const char* kind, const ojson& payload);
    // Flushes and ends the trace; true when every line reached its target.
    bool Finish();
    int WriteError() const { return writeErrno_; }

    void OnLog(engine::LogLevel l, std::string_view text) override;
    void OnAnalyticsEvent(std::string_view e) override;
    void OnAdEvent(std::string_view what, std::string_view kind, std::string_view unit,
                   bool onServiceThread) override;
    void OnAnalyticsService(std::string_view what, std::string_view text,
                            bool onServiceThread) override;
    void OnSceneLoaded(std::string_view n) override;
    void OnSceneUnloaded(std::string_view n) override;
    void OnStoreWrite(std::string_view k, int v) override;
    // Written as the float's shortest decimal form: 1e-05, not 9.999999747378752e-06.
    void OnTimeScale(float s) override;

private:
    void Check();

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
    void SetResolution(int width, int height, bool fullScreen) override;
    void SetTargetFrameRate(int fps) override;
    void OpenURL(const std::string& url) override;
};

// Sound requests go to the trace; nothing else hears them (the silent test device would keep
// every one of them for the whole run).
class TracingAudio : public engine::AudioDevice {
public:
    explicit TracingAudio(Trace& t) : trace_(t) {}
    void Record(const engine::AudioEvent& e) override;

private:
    Trace& trace_;
};

}  // namespace sim
