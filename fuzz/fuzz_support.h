#pragma once
// What the fuzz targets share: a private scratch folder, a failure that libFuzzer records as a
// crash, and a cheap nesting measure that keeps deep documents away from recursive code of ours.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace sim {
struct Options;
}

namespace fuzz {

// A fresh folder of this process under $TMPDIR (or /tmp), removed at exit; the folders that
// crashed runs of the same target left behind are removed first.
std::filesystem::path ScratchDir(const std::string& name);
// Replaces `file` with `bytes`.
void WriteFile(const std::filesystem::path& file, std::string_view bytes);
// Removes everything in `dir` but keeps the folder.
void EmptyDir(const std::filesystem::path& dir);
// Reports a broken promise of the code under test and aborts, so libFuzzer keeps the input.
[[noreturn]] void Fail(const std::string& what);
// Runs the headless runner on `options` with a fresh save in `saveDir` and the trace on; fails
// unless it exits 0, or 1 with a message.
void RunChecked(sim::Options options, const std::filesystem::path& saveDir);
// Deepest nesting of arrays and objects in JSON text (strings skipped), counted up to `limit`.
int Nesting(std::string_view text, int limit);
// The input as text.
inline std::string_view AsText(const uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

}  // namespace fuzz
