#pragma once
// Runs the headless runner as a user would and hands back what it printed.
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace testing_support {

struct SimResult {
    int exitCode;     // -1 when the runner did not exit normally (a signal, an abort)
    std::string out;  // stdout, and stderr too when asked for
};

// `args` are passed through a shell: quote them where needed.
inline SimResult RunSim(const std::string& args, bool withStderr = true) {
    const std::string cmd =
        std::string(IRONCOVER_SIM_BINARY) + " " + args + (withStderr ? " 2>&1" : " 2>/dev/null");
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return {-1, "cannot start " + cmd};
    std::string out;
    std::array<char, 4096> buf;
    while (std::size_t n = fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
    const int status = pclose(p);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

}  // namespace testing_support
