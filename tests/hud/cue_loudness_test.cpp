// The spoken cues against the gunfire they are heard over, measured on the committed clips the
// way scripts/make-sounds levels them: the RMS of the loudest tenth of a second.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

#include "engine/audio/openal_audio.h"

namespace {

double LoudnessDb(const std::string& clip) {
    std::string why;
    const auto d = engine::DecodeOggVorbis(
        std::filesystem::path(IRONCOVER_ASSETS_DIR) / "audio" / (clip + ".ogg"), &why);
    EXPECT_TRUE(d) << clip << ": " << why;
    if (!d || d->samples.empty() || d->channels != 1) return -120;
    const std::size_t window = static_cast<std::size_t>(d->rate / 10);
    std::vector<double> x(std::max(window, d->samples.size()), 0.0);
    for (std::size_t i = 0; i < d->samples.size(); ++i) x[i] = d->samples[i] / 32767.0;
    double power = 0;
    for (std::size_t i = 0; i < window; ++i) power += x[i] * x[i];
    double best = power;
    for (std::size_t i = window; i < x.size(); ++i) {
        power += x[i] * x[i] - x[i - window] * x[i - window];
        best = std::max(best, power);
    }
    return 10 * std::log10(std::max(best / static_cast<double>(window), 1e-12));
}

TEST(CueLoudness, EverySpokenCueIsWithinThreeDecibelsOfThePistolAndTheRifles) {
    const double pistol = LoudnessDb("pistol_shot"), rifle = LoudnessDb("rifle_shot");
    // The yardstick itself is loud gunfire, not a near-silent clip.
    EXPECT_GT(pistol, -12);
    EXPECT_GT(rifle, -12);
    for (const char* cue : {"gogogo", "headshot_1", "headshot_2", "superkill_1", "superkill_2"}) {
        const double level = LoudnessDb(cue);
        EXPECT_NEAR(level, pistol, 3) << cue;
        EXPECT_NEAR(level, rifle, 3) << cue;
    }
}

}  // namespace
