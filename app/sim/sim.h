#pragma once
// The headless runner: runs a scene deterministically with an input script, watches and a trace.
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sim {

struct Options {
    std::string scene;         // empty: the boot scene (build index 0)
    double seconds = 10;       // game time to run
    double step = 1.0 / 60.0;  // real seconds per frame
    std::string inputFile;
    bool bot = false;
    std::string storeFile;  // empty: the user's save file
    std::vector<std::pair<std::string, int>> sets;
    uint64_t seed = 1;
    std::string traceFile;  // "-" for standard output; empty: no trace
    bool dumpStore = false;
    std::vector<std::string> watches;
    int screenWidth = 1080, screenHeight = 2400;
    std::string assetsDir;  // empty: the built-in assets folder
};

struct ParseResult {
    std::optional<Options> options;  // empty on error or --help
    std::string error;               // set on a bad argument
    bool help = false;
};

// Parses the command line (argv[0] is skipped).
ParseResult ParseArgs(int argc, const char* const* argv);
// The usage text.
std::string Usage();
// Runs the simulation. Returns the process exit code: 0 done, 1 a bad file.
int Run(const Options& options, std::ostream& out, std::ostream& err);

// The maximum number of frames of one run, so that a paused game cannot hang it.
constexpr uint64_t kMaxFrames = 10'000'000;

}  // namespace sim
