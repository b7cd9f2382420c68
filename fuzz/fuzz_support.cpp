#include "fuzz/fuzz_support.h"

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
    std::string pattern =
        std::string(tmp && *tmp ? tmp : "/tmp") + "/ironcover-fuzz-" + name + "-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data())) Fail("cannot create a scratch folder from " + pattern);
    std::filesystem::path dir(buf.data());
    Folders().dirs.push_back(dir);
    return dir;
}

void WriteFile(const std::filesystem::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) Fail("cannot write " + file.string());
}

void EmptyDir(const std::filesystem::path& dir) {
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
            if (++depth > deepest && (deepest = depth) > limit) return deepest;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

}  // namespace fuzz
