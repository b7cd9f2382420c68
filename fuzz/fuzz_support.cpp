/*
 * Gives fuzz targets their file handling, their failure path and a guarded way to run the
 * simulation. A target gets a folder from ScratchDir and hands it to RunChecked, which empties it
 * before each run and judges the exit code and error text. Broken expectations end in Fail, which
 * aborts the process. Nesting stands apart and scans text without recursion or allocation.
 */
#include "fuzz/fuzz_support.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include "app/sim/sim.h"
#include "core/utils.h"

namespace fuzz {

namespace {

// Folders to remove when the process ends normally; a crash leaves them for the post-mortem.
struct Scratch {
    std::vector<std::filesystem::path> dirs;
    // Deletion errors land in `ec` and are ignored, because an exception leaving a destructor
    // would terminate the process.
    ~Scratch() {
        std::error_code ec;
        for (const auto& d : dirs) std::filesystem::remove_all(d, ec);
    }
};
Scratch& Folders() {
    static Scratch s;
    return s;
}

}  // namespace

std::filesystem::path ScratchDir(const std::string& name) {
    const char* tmp = std::getenv("TMPDIR");
    const std::filesystem::path parent = tmp && *tmp ? tmp : "/tmp";
    const std::string prefix = "ironcover-fuzz-" + name + "-";
    // A crash skips the clean-up at exit; the folders of processes that are gone go now.
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(parent, ec)) {
        const std::string entry = e.path().filename().string();
        if (entry.rfind(prefix, 0) != 0) continue;
        // Text that is not a number gives 0 and is skipped: for name "a", the entry
        // "ironcover-fuzz-a-b-12" matches the prefix but parses "b-12" as 0.
        const long pid = std::strtol(entry.c_str() + prefix.size(), nullptr, 10);
        // Signal 0 only tests for existence. ESRCH means no such process; EPERM means a live one
        // of another user, whose folder stays.
        if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
            std::filesystem::remove_all(e.path(), ec);
    }
    const std::filesystem::path dir = parent / (prefix + std::to_string(::getpid()));
    // The loop above spares a leftover with our own reused pid, since that pid is alive. It must
    // go here, as create_directories returns false for an existing folder.
    std::filesystem::remove_all(dir, ec);
    if (!std::filesystem::create_directories(dir, ec))
        Fail("cannot create the scratch folder " + dir.string());
    Folders().dirs.push_back(dir);
    return dir;
}

void WriteFile(const std::filesystem::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) Fail("cannot write " + file.string());
}

void EmptyDir(const std::filesystem::path& dir) {
    // The folder must exist, or the iterator throws.
    for (const auto& e : std::filesystem::directory_iterator(dir))
        std::filesystem::remove_all(e.path());
}

void Fail(const std::string& what) {
    std::fprintf(stderr, "fuzz target: %s\n", what.c_str());
    std::abort();
}

void RunChecked(sim::Options options, const std::filesystem::path& saveDir) {
    EmptyDir(saveDir);
    options.storeFile = (saveDir / "settings.txt").string();
    options.traceFile = "-";
    // The game-wide flags outlive a run in one process; a real run starts with them clear.
    Utils::ResetFlags();
    std::ostringstream out, err;
    const int code = sim::Run(options, out, err);
    if (code == 1 && err.str().empty()) Fail("the runner exits 1 without saying why");
    if (code != 0 && code != 1) Fail("the runner exits " + std::to_string(code));
}

int Nesting(std::string_view text, int limit) {
    int depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // Stops at the first level past the limit, so the result is at most limit + 1: with
            // limit 2, "[[[[" returns 3.
            if (++depth > deepest && (deepest = depth) > limit) return deepest;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

}  // namespace fuzz
