// A session in the window, recorded with --record and stopped by a signal, plays back headless
// through the runner to the same trace. It runs on a virtual display of its own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "support/signal_process.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ChildProcess;
using testing_support::ReadText;

// The trace without its real-time stamps and without the sound lines, which only the runner's
// own sound device writes (the window plays them, or says once that it cannot).
std::string Comparable(const std::string& trace) {
    std::istringstream in(trace);
    std::string out;
    for (std::string line; std::getline(in, line);) {
        nlohmann::json l = nlohmann::json::parse(line);
        if (l["kind"] == "audio" ||
            l.value("text", "").starts_with("no sound device can be opened"))
            continue;
        l.erase("rt");
        out += l.dump() + "\n";
    }
    return out;
}

TEST(WindowRecordTest, AWindowSessionStoppedByASignalReplaysHeadlessToTheSameTrace) {
    if (std::system("command -v Xvfb > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
    const fs::path dir =
        fs::temp_directory_path() / ("ironcover-window-record-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    testing_support::VirtualDisplay display(dir);
    ASSERT_TRUE(display.Ready()) << display.Log();

    // The script's finger and the built-in player both touch the window's world.
    const fs::path input = dir / "input.json", record = dir / "record.json";
    {
        std::ofstream(input)
            << R"([{"t": 1, "press": [200, 300]}, {"t": 1.5, "release": [200, 300]}])";
    }
    const fs::path store = dir / "window.txt", trace = dir / "window.jsonl";
    ChildProcess window(
        {IRONCOVER_WINDOW_BINARY, "--scene", "FightDemo", "--bot", "--seed", "3", "--input",
         input.string(), "--record", record.string(), "--store", store.string(), "--trace",
         trace.string(), "--watch", "@PlayerHealth.health"},
        {display.Variable(), "ASAN_OPTIONS=detect_leaks=0"}, dir / "window.out");
    ASSERT_TRUE(window.Started());
    // A few seconds into the fight: the bot has risen at the first cover.
    auto fighting = [&] { return ReadText(trace).find("\"kind\":\"bot\"") != std::string::npos; };
    ASSERT_TRUE(testing_support::WaitFor(
        fighting, [&] { return window.Running(); }, std::chrono::seconds(60)))
        << ReadText(dir / "window.out");
    window.Signal(SIGTERM);
    EXPECT_EQ(window.Wait(std::chrono::seconds(30)), 128 + SIGTERM) << ReadText(dir / "window.out");
    ASSERT_TRUE(fs::exists(record)) << ReadText(dir / "window.out");

    const fs::path replay = dir / "replay.jsonl";
    const std::string cmd = std::string(IRONCOVER_SIM_BINARY) + " --scene FightDemo --input '" +
                            record.string() + "' --store '" + (dir / "replay.txt").string() +
                            "' --trace '" + replay.string() + "' --watch @PlayerHealth.health";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    // The replay runs the frames the window ran; the window's last line says why it stopped.
    std::string windowTrace = Comparable(ReadText(trace));
    const auto lastLine = windowTrace.rfind("{", windowTrace.size() - 2);
    EXPECT_NE(windowTrace.find("\"kind\":\"stop\"", lastLine), std::string::npos);
    windowTrace.erase(lastLine);
    EXPECT_EQ(Comparable(ReadText(replay)), windowTrace);
    fs::remove_all(dir);
}

}  // namespace
