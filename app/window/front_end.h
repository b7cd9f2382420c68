#pragma once
// The game's front end, `ironcover`: the runner's world and flags, drawn in a window with the
// mouse as a finger, or windowless into screenshots at chosen game times.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/sim/replace_file.h"
#include "app/sim/sim.h"

namespace engine::gfx {
class HeadlessContext;
class GlRenderer;
}  // namespace engine::gfx

namespace front {

struct AppOptions {
    sim::Options run;  // every flag of the headless runner
    bool headless = false;
    bool dev = false;                // development-aid keys
    std::vector<double> shotTimes;   // --screenshot-at, ascending game seconds, each once
    std::string outDir;              // --out
    std::optional<uint64_t> frames;  // --frames: pictures drawn in the window before it closes
};

struct AppParseResult {
    std::optional<AppOptions> options;
    std::string error;
    bool help = false;
};

AppParseResult ParseAppArgs(int argc, const char* const* argv);
std::string AppUsage();

// A picture taken in the screenshot mode.
struct Shot {
    double time = 0;  // game seconds when it was taken
    int width = 0, height = 0;
    const std::vector<uint8_t>* rgba = nullptr;  // top row first
    std::filesystem::path file;                  // empty when no folder was given
};

// The file name of the picture of `scene` at `t` game seconds: "SCENE-T.png", T to three
// decimals. Only letters, digits, '_', '-' and '.' of the name are kept (others, and a leading
// '.', become '_'), so the picture stays in its folder whatever the scene is called.
std::string PictureName(const std::string& scene, double t);
// Why two of `times` (ascending, each once) would write the same picture; empty when none would.
std::string TimesSharingAPicture(const std::vector<double>& times);

using sim::ReplaceFile;

// Draws the world windowless after the first frame that reaches each time and writes
// PictureName(scene, T) into the folder; ends the run after the last picture or the first that
// cannot be written.
class ScreenshotClient : public sim::FrameClient {
public:
    // `scene` names the pictures; empty: the scene the run starts in. A time asked twice is
    // drawn once.
    ScreenshotClient(std::vector<double> times, std::filesystem::path outDir, std::string scene);
    ~ScreenshotClient() override;
    // Called with each picture, while the world is as it was drawn (tests read both).
    std::function<void(engine::World&, const Shot&)> onShot;
    // Draw without the widget overlay.
    bool overlay = true;

    bool Begin(engine::World& world, std::string& error) override;
    bool BeforeFrame(engine::World&) override { return true; }
    bool AfterFrame(engine::World& world) override;
    // Why a picture could not be written; empty when all were.
    const std::string& WriteError() const { return writeError_; }

private:
    std::vector<double> times_;
    std::filesystem::path outDir_;
    std::string scene_;
    std::size_t next_ = 0;
    std::unique_ptr<engine::gfx::HeadlessContext> context_;
    std::unique_ptr<engine::gfx::GlRenderer> renderer_;
    std::vector<uint8_t> pixels_;
    std::vector<uint8_t> png_;
    std::string writeError_;
};

// A mission started on its own (no boot scene) gets the resolution scaler the boot scene would
// have made, so its pictures have the size the game renders at.
void EnsureResolutionScaler(engine::World& world);

// Runs the screenshot mode; returns the exit code.
int RunHeadless(const AppOptions& options, std::ostream& out, std::ostream& err,
                sim::AllocationCounter allocations = {});
// Opens the window and plays until it closes; returns the exit code.
int RunWindow(const AppOptions& options, std::ostream& out, std::ostream& err,
              sim::AllocationCounter allocations = {});

}  // namespace front
