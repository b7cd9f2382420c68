// The save file: parses the input as the text of a store file. Promises checked: what parses
// holds only valid keys, and writing it out again gives a file that parses to the same values
// and is written the same way a second time.
//
// Random bytes almost never carry a correct end line, so the mutator edits lines (extreme values,
// repeated, reordered and odd keys) and then mostly writes the end line the file's own lines
// call for: count and checksum right, so the parser's later checks are reached.
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "engine/platform/settings_store.h"
#include "fuzz/fuzz_support.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace {

using engine::SettingsStore;
using Rng = std::mt19937;

constexpr std::string_view kHeader = "ironcover-store 1";

// The file format's checksum (32-bit FNV-1a), written independently of the store's own.
std::string Checksum(std::string_view bytes) {
    uint32_t hash = 2166136261u;
    for (unsigned char c : bytes) hash = (hash ^ c) * 16777619u;
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(hash));
    return hex;
}

std::vector<std::string> Lines(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        lines.emplace_back(text.substr(0, nl));
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return lines;
}

std::string Join(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& l : lines) text += l + "\n";
    return text;
}

// Rewrites (or adds) the first end line after the header so that its count and checksum match
// the lines before it; what follows the end line stays.
std::string FixEndLine(const std::vector<std::string>& lines) {
    std::string text;
    std::size_t i = 0, keys = 0;
    if (!lines.empty()) text = lines[i++] + "\n";
    for (; i < lines.size() && !lines[i].starts_with("end "); ++i, ++keys) text += lines[i] + "\n";
    const std::string end = "end " + std::to_string(keys) + " " + Checksum(text);
    text += end + "\n";
    for (++i; i < lines.size(); ++i) text += lines[i] + "\n";
    return text;
}

const char* const kValues[] = {"0",          "-0",
                               "1",          "-1",
                               "2147483647", "-2147483648",
                               "2147483648", "-2147483649",
                               "4294967296", "00000000001",
                               "",           "-",
                               "+1",         " 1",
                               "1 ",         "1e3",
                               "0x10",       "99999999999999999999999999999999"};

std::string OddKey(Rng& rng) {
    static const char* const kKeys[] = {"A", "a=b", "a b",     "\x7f",           "\t",
                                        "",  "~",   "COINS\r", "LEVEL_STATUS-1", "\xc3\xa9"};
    if (rng() % 4 == 0) return std::string(1 + rng() % 5000, 'K');
    return kKeys[rng() % std::size(kKeys)];
}

// One line-level change; keys are mostly borrowed from the file itself.
void EditLines(std::vector<std::string>& lines, Rng& rng) {
    if (lines.empty()) lines.emplace_back(kHeader);
    std::vector<std::string> keys;
    for (std::size_t i = 1; i < lines.size(); ++i)
        if (auto eq = lines[i].find('='); eq != std::string::npos)
            keys.push_back(lines[i].substr(0, eq));
    const std::size_t at = 1 + rng() % lines.size();  // insertion point after the header
    const std::size_t pick = lines.size() > 1 ? 1 + rng() % (lines.size() - 1) : 0;
    switch (rng() % 6) {
        case 0: {  // a value at the edge of 32 bits or not a plain decimal
            std::string key =
                keys.empty() || rng() % 4 == 0 ? OddKey(rng) : keys[rng() % keys.size()];
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at),
                         key + "=" + kValues[rng() % std::size(kValues)]);
            break;
        }
        case 1:  // a line twice
            if (pick) lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(pick), lines[pick]);
            break;
        case 2:  // a line gone
            if (pick) lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(pick));
            break;
        case 3:  // two lines swapped
            if (pick && pick + 1 < lines.size()) std::swap(lines[pick], lines[pick + 1]);
            break;
        case 4:  // a value changed in place
            if (pick) {
                auto eq = lines[pick].find('=');
                if (eq != std::string::npos)
                    lines[pick] =
                        lines[pick].substr(0, eq + 1) + kValues[rng() % std::size(kValues)];
            }
            break;
        default:  // many keys, in order
            for (int i = 0, n = 1 + static_cast<int>(rng() % 2000); i < n; ++i) {
                char key[16];
                std::snprintf(key, sizeof key, "K%06d", i);
                lines.insert(
                    lines.begin() + static_cast<std::ptrdiff_t>(at + static_cast<std::size_t>(i)),
                    std::string(key) + "=" + std::to_string(i));
            }
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SettingsStore::Values values;
    if (!SettingsStore::ParseText(fuzz::AsText(data, size), values).empty()) return 0;
    for (const auto& [key, value] : values)
        if (!SettingsStore::IsValidKey(key)) fuzz::Fail("a parsed store holds an invalid key");
    const std::string written = SettingsStore::FormatText(values);
    SettingsStore::Values again;
    const std::string error = SettingsStore::ParseText(written, again);
    if (!error.empty()) fuzz::Fail("a written store does not parse: " + error);
    if (again != values) fuzz::Fail("a written store parses to other values");
    if (SettingsStore::FormatText(again) != written) fuzz::Fail("a store is written two ways");
    return 0;
}

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize,
                                          unsigned int seed) {
    Rng rng(seed);
    std::vector<std::string> lines;
    if (rng() % 2 == 0) {
        size = LLVMFuzzerMutate(data, size, maxSize);
        lines = Lines(fuzz::AsText(data, size));
    } else {
        lines = Lines(fuzz::AsText(data, size));
        EditLines(lines, rng);
    }
    const std::string out = rng() % 4 == 0 ? Join(lines) : FixEndLine(lines);
    if (out.size() > maxSize) return LLVMFuzzerMutate(data, size, maxSize);
    std::memcpy(data, out.data(), out.size());
    return out.size();
}
