// The runner's command line: the input is the arguments after the program name, separated by NUL
// bytes. Promises checked: a command line is help, options in their ranges, or an error to print;
// and a command line that parses runs (half a second at most, every file replaced by a private
// one, so no fuzzed path is ever opened) to exit 0, or 1 with a message.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "app/sim/sim.h"
#include "engine/platform/settings_store.h"
#include "fuzz/fuzz_support.h"

namespace {

// Real command lines are a dozen words; more only slows the fuzzer down.
constexpr std::size_t kMaxArgs = 64;

std::filesystem::path* g_save = nullptr;

void CheckRanges(const sim::Options& o) {
    if (!std::isfinite(o.seconds) || o.seconds < 0) fuzz::Fail("--seconds out of range");
    if (!(o.step > 0 && o.step <= 1)) fuzz::Fail("--step out of range");
    if (o.screenWidth < 1 || o.screenWidth > 16384 || o.screenHeight < 1 || o.screenHeight > 16384)
        fuzz::Fail("--screen out of range");
    for (const auto& [key, value] : o.sets)
        if (!engine::SettingsStore::IsValidKey(key)) fuzz::Fail("--set with an invalid key");
    // Text arguments reach the trace, the log and messages whole: no control character gets in.
    auto holdsControl = [](const std::string& text) {
        return std::any_of(text.begin(), text.end(), [](char c) {
            return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
        });
    };
    for (const std::string* text : {&o.scene, &o.inputFile, &o.storeFile, &o.traceFile,
                                    &o.statsFile, &o.recordFile, &o.assetsDir, &o.deviceModel})
        if (holdsControl(*text)) fuzz::Fail("a text argument holds a control character");
    if (std::any_of(o.watches.begin(), o.watches.end(), holdsControl))
        fuzz::Fail("--watch holds a control character");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_save = new std::filesystem::path(fuzz::ScratchDir("args") / "save");
    std::filesystem::create_directories(*g_save);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> args{"ironcover-sim"};
    if (size > 0) {
        std::string_view rest = fuzz::AsText(data, size);
        for (;;) {
            const std::size_t nul = rest.find('\0');
            args.emplace_back(rest.substr(0, nul));
            if (nul == std::string_view::npos || args.size() == kMaxArgs) break;
            rest.remove_prefix(nul + 1);
        }
    }
    std::vector<const char*> argv;
    for (const auto& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    const sim::ParseResult r = sim::ParseArgs(static_cast<int>(args.size()), argv.data());
    if (r.help) {
        if (r.options) fuzz::Fail("--help also gave options");
        return 0;
    }
    if (!r.options) {
        if (r.error.empty()) fuzz::Fail("a refused command line says nothing");
        return 0;
    }
    CheckRanges(*r.options);
    sim::Options o = *r.options;
    o.seconds = std::min(o.seconds, 0.5);
    // A paused game must not spend the fuzzer's time budget on frames that barely move.
    o.realSeconds = std::min(o.realSeconds.value_or(1.0), 1.0);
    o.step = std::max(o.step, 1.0 / 60);
    o.inputFile.clear();
    o.assetsDir.clear();
    // The figures are still gathered and printed, but into the run's own output, not a fuzzed path.
    if (!o.statsFile.empty()) o.statsFile = "-";
    // A recording is written, but into the scratch folder, never to the fuzzed path.
    if (!o.recordFile.empty()) o.recordFile = (g_save->parent_path() / "record.json").string();
    fuzz::RunChecked(o, *g_save);
    return 0;
}
