/*
 * Turns what the engine reports during a run into JSON lines on one stream. Observer callbacks,
 * the platform overrides and the audio device each build a small payload and hand it to Line,
 * which stamps it with both clocks, writes it and calls Check. A failed write or a call to Finish
 * closes the trace for good, because On() then stays false and later lines are dropped. OnLog does
 * more than trace: it also keeps errors for the runner and can print to the error stream.
 */
#include "app/sim/trace.h"

#include <cerrno>
#include <cstdio>
#include <ostream>

#include "app/sim/watch_target.h"
#include "engine/scene/log.h"
#include "engine/scene/world.h"

namespace sim {

namespace {

// True for the store's lines about a file it cannot use or save: the runner says those itself,
// once, on stderr.
bool IsStoreFileProblem(std::string_view text) {
    // Matching is by prefix, so it depends on the store's exact wording. It only silences the
    // error stream in OnLog; an open trace still gets these lines.
    return text.starts_with("settings store: cannot use ") ||
           text.starts_with("settings store: cannot write ");
}

// True for the error lines the world writes when a scene it was asked for does not load.
bool IsSceneLoadFailure(std::string_view text) {
    // The first form has the scene's name in the middle, so both its start and the text after the
    // closing quote are tested: scene "A" not loaded: ... matches, while scene "A" loaded does
    // not.
    return (text.starts_with("scene \"") && text.find("\" not loaded: ") != std::string::npos) ||
           text.starts_with("cannot load scene \"") || text.starts_with("cannot load the scene: ");
}

}  // namespace

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string Dump(const nlohmann::json& j) {
    // Indent -1 keeps the result on one line, which the one-record-per-line format needs. The
    // replace handler puts U+FFFD in place of invalid UTF-8, where the default handler would
    // throw.
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}
std::string Dump(const ojson& j) {
    return j.dump(-1, ' ', false, ojson::error_handler_t::replace);
}

void Trace::Line(const char* kind, const ojson& payload) {
    if (!On()) return;
    char t[64];
    // The buffer holds a fragment, not just a number: game time 1.5 and real time 2.25 give
    // 1.500,"rt":2.250, which completes the "t" field and adds the next. Without a world yet, game
    // time is 0.
    std::snprintf(t, sizeof t, "%.3f,\"rt\":%.3f", world ? world->time().Now() : 0.0,
                  SecondsSince(start_));
    std::string body = Dump(payload);
    *out_ << "{\"t\":" << t << ",\"kind\":\"" << kind << "\"";
    // The payload's own opening brace is dropped and its closing brace ends the whole line:
    // {"value":60} becomes ,"value":60}. An empty payload dumps as {}, two characters, and needs
    // the brace alone, without a comma.
    if (body.size() > 2)
        *out_ << "," << std::string_view(body).substr(1);
    else
        *out_ << "}";
    *out_ << "\n";
    Check();
}

// The flush brings out write errors still hidden by buffering, so the result is not known before
// it. Calling again leaves the stream alone and returns the same answer; without a stream the
// answer is true.
bool Trace::Finish() {
    if (out_ && !failed_ && !finished_) {
        out_->flush();
        Check();
    }
    finished_ = true;
    return !failed_;
}

void Trace::OnLog(engine::LogLevel l, std::string_view text) {
    if (l == engine::LogLevel::Error) {
        // Both records are kept before any test of the trace, so they are filled whether or not
        // one is being written.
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

void Trace::OnAnalyticsEvent(std::string_view e) {
    if (On()) Line("event", ojson{{"text", e}});
}

// An "init" line is about the ad service as a whole, so `kind` and `unit` are left out of it.
void Trace::OnAdEvent(std::string_view what, std::string_view kind, std::string_view unit,
                      bool onServiceThread) {
    if (!On()) return;
    const char* thread = onServiceThread ? "sdk" : "main";
    // The ad's kind is its "format": "kind" already names the line's kind.
    if (what == "init")
        Line("ad.sdk", ojson{{"what", what}, {"thread", thread}});
    else
        Line("ad", ojson{{"what", what}, {"format", kind}, {"unit", unit}, {"thread", thread}});
}

void Trace::OnAnalyticsService(std::string_view what, std::string_view text, bool onServiceThread) {
    if (On())
        Line("analytics.sdk",
             ojson{{"what", what}, {"text", text}, {"thread", onServiceThread ? "sdk" : "main"}});
}

void Trace::OnSceneLoaded(std::string_view n) {
    if (On()) Line("scene.load", ojson{{"name", n}});
}

void Trace::OnSceneUnloaded(std::string_view n) {
    if (On()) Line("scene.unload", ojson{{"name", n}});
}

void Trace::OnStoreWrite(std::string_view k, int v) {
    if (On()) Line("store", ojson{{"key", k}, {"value", v}});
}

void Trace::OnTimeScale(float s) {
    if (On()) Line("timescale", ojson{{"value", Shortest(s)}});
}

// Needs a non-null stream, which both callers have tested. It must directly follow the write or
// flush, before another call can change errno.
void Trace::Check() {
    if (*out_) return;
    // The stream fails on the write(2) that failed, so errno still says why.
    failed_ = true;
    writeErrno_ = errno;
}

void TracingPlatform::SetResolution(int width, int height, bool fullScreen) {
    // The base call comes first and does not depend on the trace, so the platform takes the
    // setting even when nothing is recorded.
    HeadlessPlatform::SetResolution(width, height, fullScreen);
    if (trace && trace->On())
        trace->Line("screen",
                    ojson{{"width", width}, {"height", height}, {"fullScreen", fullScreen}});
}

void TracingPlatform::SetTargetFrameRate(int fps) {
    HeadlessPlatform::SetTargetFrameRate(fps);
    if (trace && trace->On()) trace->Line("framerate", ojson{{"value", fps}});
}

void TracingPlatform::OpenURL(const std::string& url) {
    HeadlessPlatform::OpenURL(url);
    if (trace && trace->On()) trace->Line("url", ojson{{"url", url}});
}

void TracingAudio::Record(const engine::AudioEvent& e) {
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

}  // namespace sim
