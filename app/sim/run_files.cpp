/*
 * Turns a bad path into false plus a message in `error`, so the caller can refuse the run before
 * any frame; on success the results are left in `absolute` or in the Output's own fields.
 */
#include "app/sim/run_files.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

namespace sim {

namespace {
namespace fs = std::filesystem;
}

bool CheckAssets(const fs::path& dir, fs::path& absolute, std::string& error) {
    std::error_code ec;
    absolute = fs::absolute(dir, ec).lexically_normal();
    if (ec) absolute = dir;
    const std::string name = "the assets folder " + absolute.string();
    auto examine = [&](const fs::path& p, const std::string& what, fs::file_status& st) {
        st = fs::status(p, ec);
        // A missing path passes with its not-found status, so that the caller can word that case
        // itself; other errors, such as a denied permission, end the check here.
        if (ec && ec != std::errc::no_such_file_or_directory) {
            error = what + " cannot be examined: " + ec.message();
            return false;
        }
        return true;
    };
    fs::file_status st;
    if (!examine(absolute, name, st)) return false;
    if (!fs::exists(st)) {
        error = name + " does not exist";
        return false;
    }
    if (!fs::is_directory(st)) {
        error = name + " is not a folder";
        return false;
    }
    const fs::path build = absolute / "scenes" / "build.json";
    if (!examine(build, "the build list " + build.string(), st)) return false;
    if (!fs::exists(st)) {
        error = name + " has no scenes/build.json (the build list)";
        return false;
    }
    return true;
}

bool Output::Open(const std::string& arg, const std::string& what, std::ostream& out,
                  std::string& error) {
    // With "the trace" and "x.jsonl" this gives "the trace file x.jsonl". An empty `arg` matches
    // neither branch below: `stream` stays null and the call still succeeds.
    name = arg == "-" ? what + " on standard output" : what + " file " + arg;
    if (arg == "-") {
        stream = &out;
    } else if (!arg.empty()) {
        // Opening empties a file already there. `file` owns the stream and `stream` only points to
        // it; for "-" it borrows the caller's.
        file = std::make_unique<std::ofstream>(arg, std::ios::binary);
        if (!*file) {
            error = "cannot write " + name + ": " + std::strerror(errno);
            return false;
        }
        stream = file.get();
    }
    return true;
}

}  // namespace sim
