// The window stops on SIGTERM, SIGINT and SIGHUP as the runner does: at the end of its frame,
// with the store saved, the trace ended and the exit code 128 + the signal's number. It runs on
// a virtual display of its own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "engine/platform/settings_store.h"
#include "support/signal_process.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ChildProcess;
using testing_support::ReadText;

TEST(WindowSignalTest, EachSignalSavesTheStoreEndsTheTraceAndExitsWithItsCode) {
    if (std::system("command -v Xvfb > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
    const fs::path dir =
        fs::temp_directory_path() / ("ironcover-window-signal-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    testing_support::VirtualDisplay display(dir);
    ASSERT_TRUE(display.Ready()) << display.Log();

    struct Case {
        int signal;
        bool framesRunning;  // else as soon as the window catches it, before its world exists
    };
    const Case cases[] = {{SIGTERM, false}, {SIGINT, true}, {SIGHUP, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "signal " << c.signal
                                        << (c.framesRunning ? " while frames run" : " at once"));
        const std::string tag = std::to_string(c.signal);
        const fs::path store = dir / (tag + ".txt"), trace = dir / (tag + ".jsonl");
        // The display's client libraries leave allocations behind that the leak check cannot
        // name (see the window's smoke test).
        ChildProcess window({IRONCOVER_WINDOW_BINARY, "--set", "COINS=5", "--store", store.string(),
                             "--trace", trace.string()},
                            {display.Variable(), "ASAN_OPTIONS=detect_leaks=0"},
                            dir / (tag + ".out"));
        ASSERT_TRUE(window.Started());
        // Frames have run once the first timed save is on disk, a second of them after the start.
        auto ready = [&] { return c.framesRunning ? fs::exists(store) : window.Catches(c.signal); };
        ASSERT_TRUE(testing_support::WaitFor(
            ready, [&] { return window.Running(); }, std::chrono::seconds(30)))
            << ReadText(dir / (tag + ".out"));
        window.Signal(c.signal);
        EXPECT_EQ(window.Wait(std::chrono::seconds(30)), 128 + c.signal)
            << ReadText(dir / (tag + ".out"));
        EXPECT_EQ(engine::SettingsStore(store).GetInt("COINS"), 5);
        std::istringstream lines(ReadText(trace));
        nlohmann::json last;
        for (std::string line; std::getline(lines, line);) last = nlohmann::json::parse(line);
        EXPECT_EQ(last.value("kind", ""), "stop");
    }
    fs::remove_all(dir);
}

}  // namespace
