#pragma once
// The files and folders named on the command line, checked or made before a run begins.
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace sim {

// Checks the assets folder and its build list before the world reads them, so that a mistyped
// --assets says so, with the absolute path, instead of reading as an empty build list.
bool CheckAssets(const std::filesystem::path& dir, std::filesystem::path& absolute,
                 std::string& error);

// A result named on the command line as FILE or "-": standard output, or a file made at the
// start so that a bad path refuses the run before it begins.
struct Output {
    std::unique_ptr<std::ofstream> file;
    std::ostream* stream = nullptr;  // null: not asked for
    std::string name;                // for messages: "the trace file x.jsonl"

    bool Open(const std::string& arg, const std::string& what, std::ostream& out,
              std::string& error);
};

}  // namespace sim
