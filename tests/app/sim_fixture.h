#pragma once
// Runs the ironcover-sim binary as a user would and reads what it printed.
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
    int exitCode;
    std::string out;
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
