#pragma once
// Every JSON file the game reads (scenes, templates, the build list, asset tables, input scripts)
// goes through here, so they all share one set of limits: nesting at most kMaxJsonDepth deep, no
// key twice in one object, numbers within the range of a double. Whatever is wrong comes back as
// one JsonFileError that names the file.
#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <stdexcept>
#include <string>
#include <string_view>

namespace engine {

// Arrays and objects nested deeper than this are refused: every reader of the data recurses.
inline constexpr int kMaxJsonDepth = 256;

// A JSON file that cannot be used: what() is "<file>: <problem>".
class JsonFileError : public std::runtime_error {
public:
    JsonFileError(std::string file, std::string problem);
    const std::string file, problem;
};

// Parses `text`, the contents of `fileForMessages`. Throws JsonFileError for bad syntax, a number
// out of range, nesting beyond kMaxJsonDepth or a duplicate key (each naming where it is).
nlohmann::json ParseJsonFile(std::string_view text, const std::string& fileForMessages);
// Reads and parses a regular file. A missing, unreadable or special file (a directory, a FIFO,
// a device) throws JsonFileError without blocking on it.
nlohmann::json ReadJsonFile(const std::filesystem::path& file);

}  // namespace engine
