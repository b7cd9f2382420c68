#pragma once
// One reader for the command lines of the runner and the window: each names its flags in a table,
// and the reading, the error lines and the usage all come from that table.
#include <algorithm>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sim {

// One flag of a command line. A flag with a value takes the argument after it, which never
// starts with "--" (nor is "-h"): a forgotten value must not swallow the next flag.
template <class Target>
struct CommandFlag {
    std::string_view name;   // "--scene"
    std::string_view value;  // the value as the usage writes it ("NAME"); empty for a switch
    std::string_view what;   // the value as error lines describe it ("a scene name")
    // Takes the value (empty for a switch) into `target`. False refuses it: with `error` left
    // empty, the error line says what the flag needs and quotes what it got.
    bool (*take)(Target& target, const std::string& value, std::string& error);
    std::string_view help = {};  // the usage's line about it; a "\n" goes on under itself
    bool repeats = false;        // every use adds one, which the usage shows with "..."
    bool opensLine = false;      // the usage's synopsis starts a new line with it
};

// How a table reads its command line.
struct CommandLineRules {
    // A value that holds a control character (a newline, a tab, an escape) is refused: it would
    // break the lines it is written into (the trace, the log, the messages).
    bool refuseControlCharacters = true;
    // What the table does not name, --help among it, is passed on for another table to read;
    // otherwise --help or -h asks for the usage and anything else is an error.
    bool passOnTheRest = false;
};

// What reading a command line came to.
struct CommandLine {
    bool help = false;
    std::string error;              // the first bad argument, said in a line
    std::vector<const char*> rest;  // what was passed on, in order
};

// The reader's own parts, the same for every table.
// The argument at `i`; empty where argv has a hole.
std::string ArgumentAt(const char* const* argv, int i);
// "--anything" or "-h": never a value.
bool StartsLikeAFlag(std::string_view text);
bool HasControlCharacter(std::string_view text);
// `text` with its control characters written \xHH, for quoting it in a message.
std::string Printable(std::string_view text);
// The error lines.
std::string UnknownArgument(std::string_view arg);
std::string MissingValue(std::string_view flag, std::string_view what);
std::string ValueWithAControlCharacter(std::string_view flag, std::string_view what,
                                       std::string_view value);
std::string RefusedValue(std::string_view flag, std::string_view what, std::string_view value);
// "usage: PROGRAM " before the first line, and every later line under it.
std::string WriteSynopsis(std::string_view program, const std::vector<std::string>& lines);
// Each flag with its value in a column of its own and its help beside it.
std::string WriteFlagList(const std::vector<std::pair<std::string, std::string_view>>& entries);

// Reads argv[1] to argv[argc - 1] against `flags` into `target`. False at --help (`read.help`)
// or at the first bad argument (`read.error`).
template <class Target>
bool ReadCommandLine(int argc, const char* const* argv, std::span<const CommandFlag<Target>> flags,
                     CommandLineRules rules, Target& target, CommandLine& read) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = ArgumentAt(argv, i);
        const auto flag = std::find_if(flags.begin(), flags.end(),
                                       [&](const CommandFlag<Target>& f) { return f.name == a; });
        if (flag == flags.end()) {
            if (rules.passOnTheRest) {
                read.rest.push_back(argv ? argv[i] : nullptr);
                continue;
            }
            if (a == "--help" || a == "-h") {
                read.help = true;
                return false;
            }
            read.error = UnknownArgument(a);
            return false;
        }
        std::string v;
        if (!flag->value.empty()) {
            if (i + 1 >= argc || StartsLikeAFlag(ArgumentAt(argv, i + 1))) {
                read.error = MissingValue(a, flag->what);
                return false;
            }
            v = ArgumentAt(argv, ++i);
            if (rules.refuseControlCharacters && HasControlCharacter(v)) {
                read.error = ValueWithAControlCharacter(a, flag->what, v);
                return false;
            }
        }
        std::string error;
        if (!flag->take(target, v, error)) {
            read.error = error.empty() ? RefusedValue(a, flag->what, v) : error;
            return false;
        }
    }
    return true;
}

// The usage's synopsis: every flag as "[--flag VALUE]", "..." after one that repeats.
template <class Target>
std::string Synopsis(std::string_view program, std::span<const CommandFlag<Target>> flags) {
    std::vector<std::string> lines(1);
    for (const CommandFlag<Target>& f : flags) {
        if (f.opensLine && !lines.back().empty()) lines.emplace_back();
        std::string& line = lines.back();
        line += std::string(line.empty() ? "" : " ") + "[" + std::string(f.name) +
                (f.value.empty() ? "" : " " + std::string(f.value)) + "]" +
                (f.repeats ? "..." : "");
    }
    return WriteSynopsis(program, lines);
}

// The usage's list of flags and their help.
template <class Target>
std::string FlagList(std::span<const CommandFlag<Target>> flags) {
    std::vector<std::pair<std::string, std::string_view>> entries;
    for (const CommandFlag<Target>& f : flags)
        entries.emplace_back(
            std::string(f.name) + (f.value.empty() ? "" : " " + std::string(f.value)), f.help);
    return WriteFlagList(entries);
}

}  // namespace sim
