#pragma once
// Runs the ironcover-sim binary as a user would and reads what it printed. (The tests that stop
// a run from outside start it with support/signal_process.h instead.)
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace sim_test {

namespace fs = std::filesystem;

struct Result {
    int exitCode;     // -1 when the runner did not exit normally (a signal, an abort)
    std::string out;  // stdout, and after it stderr when asked for
};

// Runs the simulator with `args` (already shell-quoted where needed), capturing stdout; stderr
// is appended when `withStderr`. Any sanitizer report on stderr fails the calling test, since a
// sanitizer's exit code can look like an ordinary error exit.
inline Result Sim(const std::string& args, bool withStderr = false) {
    static int calls = 0;
    const fs::path errFile =
        fs::temp_directory_path() /
        ("ironcover-sim-stderr-" + std::to_string(::getpid()) + "-" + std::to_string(++calls));
    std::string cmd =
        std::string(IRONCOVER_SIM_BINARY) + " " + args + " 2>'" + errFile.string() + "'";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) {
        ADD_FAILURE() << "cannot start " << cmd;
        return {-1, ""};
    }
    std::string out;
    std::array<char, 4096> buf;
    while (size_t n = fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
    int status = pclose(p);
    std::string err;
    {
        std::ifstream in(errFile, std::ios::binary);
        err.assign(std::istreambuf_iterator<char>(in), {});
    }
    fs::remove(errFile);
    for (const char* report : {"Sanitizer", "runtime error:"})
        EXPECT_EQ(err.find(report), std::string::npos) << args << "\n" << err;
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, withStderr ? out + err : out};
}

// The trace without its real-time stamps, which differ from run to run by nature.
inline std::string WithoutRealTime(std::string trace) {
    static const std::string key = ",\"rt\":";
    for (auto at = trace.find(key); at != std::string::npos; at = trace.find(key, at)) {
        auto end = at + key.size();
        while (end < trace.size() &&
               (std::isdigit(static_cast<unsigned char>(trace[end])) || trace[end] == '.'))
            ++end;
        trace.erase(at, end - at);
    }
    return trace;
}

inline std::vector<nlohmann::json> Lines(const std::string& out) {
    std::vector<nlohmann::json> v;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] == '{') v.push_back(nlohmann::json::parse(line));
    return v;
}

struct Sample {
    double t;
    nlohmann::json value;
};

// One run's trace, read back.
struct Trace {
    std::vector<nlohmann::json> lines;

    std::vector<Sample> Watch(const std::string& target, const std::string& field) const {
        std::vector<Sample> out;
        for (const nlohmann::json& l : lines)
            if (l["kind"] == "watch" && l["target"] == target && l["field"] == field)
                out.push_back({l["t"].get<double>(), l["value"]});
        return out;
    }
    // Times of the sound requests of `what` ("oneshot", "play") for `clip`, from `source` when
    // given.
    std::vector<double> Sounds(const std::string& what, const std::string& clip,
                               const std::string& source = "") const {
        std::vector<double> out;
        for (const nlohmann::json& l : lines)
            if (l["kind"] == "audio" && l["what"] == what && l["clip"] == clip &&
                (source.empty() || l["source"] == source))
                out.push_back(l["t"].get<double>());
        return out;
    }
    int Count(const std::string& kind, const std::string& text) const {
        int n = 0;
        for (const nlohmann::json& l : lines) n += l["kind"] == kind && l.value("text", "") == text;
        return n;
    }
    std::vector<Sample> StoreWrites(const std::string& key) const {
        std::vector<Sample> out;
        for (const nlohmann::json& l : lines)
            if (l["kind"] == "store" && l["key"] == key)
                out.push_back({l["t"].get<double>(), l["value"]});
        return out;
    }
    // The network's `ad` lines of `what`, of one format when given.
    std::vector<nlohmann::json> Ads(const std::string& what, const std::string& format = "") const {
        std::vector<nlohmann::json> out;
        for (const nlohmann::json& l : lines)
            if (l["kind"] == "ad" && l["what"] == what && (format.empty() || l["format"] == format))
                out.push_back(l);
        return out;
    }
    std::vector<std::string> Problems() const {
        std::vector<std::string> out;
        for (const nlohmann::json& l : lines)
            if (l["kind"] == "log.warn" || l["kind"] == "log.error")
                out.push_back(l["text"].get<std::string>());
        return out;
    }
};

// The last value a watch showed at or before `t`.
inline nlohmann::json LastAt(const std::vector<Sample>& s, double t) {
    nlohmann::json v;
    for (const Sample& x : s)
        if (x.t <= t) v = x.value;
    return v;
}

class SimTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("ironcover-sim-test-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string Path(const std::string& name) const { return (dir / name).string(); }
    std::string Write(const std::string& name, const std::string& text) const {
        std::ofstream(Path(name)) << text;
        return Path(name);
    }
    fs::path dir;
};
}  // namespace sim_test
