/*
 * Holds the parts of the command-line reader that do not depend on the table's target type, so the
 * templates in the header can share them. ReadCommandLine uses the tests and the error lines;
 * Synopsis and FlagList collect strings from the table and leave the layout to the two writers at
 * the end.
 */
#include "app/sim/flags.h"

#include <algorithm>
#include <cstdio>

namespace sim {

namespace {

bool IsControlCharacter(char c) {
    // Where char is signed, the bytes of a UTF-8 letter are negative and would pass as below 0x20;
    // the cast prevents that.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
}

// The list's first column, and where a help line that goes on starts.
constexpr std::size_t kFlagColumn = 20;
constexpr std::string_view kListIndent = "  ";

}  // namespace

// A std::string must not be built from a null pointer, hence both tests. The index is not checked
// here: the caller keeps it below argc.
std::string ArgumentAt(const char* const* argv, int i) {
    return std::string(argv && argv[i] ? argv[i] : "");
}

// A single dash does not count, so "-5" or "-" can still be a value.
bool StartsLikeAFlag(std::string_view text) {
    return text.starts_with("--") || text == "-h";
}

bool HasControlCharacter(std::string_view text) {
    return std::any_of(text.begin(), text.end(), IsControlCharacter);
}

std::string Printable(std::string_view text) {
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (IsControlCharacter(c)) {
            // Room for the backslash, the x, two digits and the closing zero: a tab becomes \x09.
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

std::string UnknownArgument(std::string_view arg) {
    return "unknown argument \"" + Printable(arg) + "\"";
}

std::string MissingValue(std::string_view flag, std::string_view what) {
    return std::string(flag) + " is missing its value: " + std::string(what);
}

std::string ValueWithAControlCharacter(std::string_view flag, std::string_view what,
                                       std::string_view value) {
    return std::string(flag) + " needs " + std::string(what) + ", got \"" + Printable(value) +
           "\", which holds a control character";
}

std::string RefusedValue(std::string_view flag, std::string_view what, std::string_view value) {
    return std::string(flag) + " needs " + std::string(what) + ", got \"" + std::string(value) +
           "\"";
}

// For a program named "run" the head is 11 characters long, so later lines start with 11 spaces.
// An empty `out` marks the first line.
std::string WriteSynopsis(std::string_view program, const std::vector<std::string>& lines) {
    const std::string head = "usage: " + std::string(program) + " ";
    std::string out;
    for (const std::string& line : lines)
        out += (out.empty() ? head : std::string(head.size(), ' ')) + line + "\n";
    return out;
}

std::string WriteFlagList(const std::vector<std::pair<std::string, std::string_view>>& entries) {
    const std::string under(kListIndent.size() + kFlagColumn, ' ');
    std::string out;
    for (const auto& [flag, help] : entries) {
        std::string line = std::string(kListIndent) + flag;
        // Help starts at column 22, the indent of 2 plus 20: "--scene NAME" makes 14 characters
        // and gets 8 spaces. A line of 27 is too long for that and gets a single space. Without
        // help no padding is added, which avoids trailing spaces.
        if (!help.empty()) line.resize(std::max(line.size() + 1, under.size()), ' ');
        for (const char c : help) line += c == '\n' ? "\n" + under : std::string(1, c);
        out += line + "\n";
    }
    return out;
}

}  // namespace sim
