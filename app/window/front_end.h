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

// A moment to take a picture at: game seconds, or real (unscaled) seconds of frame steps since
// the run started, which go on while a paused game's time stands still.
struct ShotMark {
    double seconds = 0;
    bool real = false;
    static ShotMark Game(double s) { return {s, false}; }
    static ShotMark Real(double s) { return {s, true}; }
    bool operator==(const ShotMark&) const = default;
};
// Game marks first, then real ones, each kind by time: the order pictures are listed in.
bool ListedBefore(const ShotMark& a, const ShotMark& b);

struct AppOptions {
    sim::Options run;  // every flag of the headless runner
    bool headless = false;
    bool dev = false;                 // development-aid keys
    std::vector<ShotMark> shotTimes;  // --screenshot-at, in ListedBefore order, each once
    std::string outDir;               // --out
    std::optional<uint64_t> frames;   // --frames: pictures drawn in the window before it closes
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
    double time = 0;      // game seconds when it was taken
    double realTime = 0;  // real seconds since the run started when it was taken
    ShotMark mark;        // the moment it was asked for
    std::string scene;    // the scene showing, which names it
    int width = 0, height = 0;
    const std::vector<uint8_t>* rgba = nullptr;  // top row first
    std::filesystem::path file;                  // empty when no folder was given
};

// The file name of the picture of `scene` at `mark`: "SCENE-T.png" for game seconds,
// "SCENE-rT.png" for real seconds, T to three decimals. Only letters, digits, '_', '-' and '.'
// of the name are kept (others, and a leading '.', become '_'), so the picture stays in its
// folder whatever the scene is called.
std::string PictureName(const std::string& scene, ShotMark mark);
// Why two of `marks` (in ListedBefore order, each once) would write the same picture; empty when
// none would.
std::string TimesSharingAPicture(const std::vector<ShotMark>& marks);

using sim::ReplaceFile;

// Draws the world windowless after the first frame that reaches each mark and writes it into
// the folder, named after the scene showing then (the active one: a mission, not the "Gameplay"
// laid over it); ends the run after the last picture or the first that cannot be written.
class ScreenshotClient : public sim::FrameClient {
public:
    // A mark asked twice is drawn once; marks due in the same frame share one drawing.
    ScreenshotClient(std::vector<ShotMark> marks, std::filesystem::path outDir);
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
    // The marks whose pictures have not been taken (the run ended first), and a line saying
    // when the run ended before them; empty when every one was taken.
    std::vector<ShotMark> Missing() const;
    std::string MissingText() const;

private:
    bool Take(engine::World& world, ShotMark mark);

    std::vector<ShotMark> game_, real_;  // each by time
    std::filesystem::path outDir_;
    std::size_t nextGame_ = 0, nextReal_ = 0;
    bool drawn_ = false;                // this frame's picture is in `pixels_`
    double gameNow_ = 0, realNow_ = 0;  // at the end of the last frame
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
