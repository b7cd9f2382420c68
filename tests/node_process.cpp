// What the tests need of a process under node. Every program of the browser build has process id
// 42 there, so the tests' scratch names (named after their process) would collide when ctest runs
// several at once: they get node's own. And popen runs its command through node's child_process,
// so the tests that drive the runner as a user would (through its launcher, which starts the
// browser build's runner under node) run here too.
#include <emscripten.h>
#include <sys/types.h>

#include <cstdio>
#include <map>
#include <string>

// JavaScript, which clang-format would take apart.
// clang-format off
EM_JS(int, NodeProcessId, (), { return typeof process === 'object' ? process.pid : 42; });

// Runs `command` with /bin/sh, its output into the file `outPath`; returns the wait status.
EM_JS(int, NodeRunCommand, (const char* command, const char* outPath), {
    const cp = require('child_process');
    const fs = require('fs');
    const os = require('os');
    const out = fs.openSync(UTF8ToString(outPath), 'w');
    const r = cp.spawnSync('/bin/sh', ['-c', UTF8ToString(command)],
                           {stdio: ['ignore', out, 'inherit']});
    fs.closeSync(out);
    if (r.status !== null) return (r.status & 0xff) << 8;
    return r.signal ? os.constants.signals[r.signal] : 0x7f;
});
// clang-format on

namespace {
std::map<FILE*, std::pair<std::string, int>>& Opened() {
    static std::map<FILE*, std::pair<std::string, int>> opened;
    return opened;
}
}  // namespace

extern "C" pid_t getpid(void) {
    return NodeProcessId();
}

// In place of the C library's stubs (linked with --wrap): only reading is asked for, and the
// command runs to its end first, then its output is read.
extern "C" FILE* __wrap_popen(const char* command, const char* mode) {
    if (!mode || mode[0] != 'r') return nullptr;
    static int count = 0;
    const std::string out =
        "/tmp/ironcover-popen-" + std::to_string(NodeProcessId()) + "-" + std::to_string(++count);
    const int status = NodeRunCommand(command, out.c_str());
    FILE* f = std::fopen(out.c_str(), "r");
    if (f) Opened()[f] = {out, status};
    return f;
}

extern "C" int __wrap_pclose(FILE* f) {
    const auto it = Opened().find(f);
    if (it == Opened().end()) return -1;
    const auto [out, status] = it->second;
    Opened().erase(it);
    std::fclose(f);
    std::remove(out.c_str());
    return status;
}
