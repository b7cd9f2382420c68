// The ads the network has on the screen and the controller's backdrop behind them, in real
// pictures of the game: the menu's banner at the bottom centre at its measured size with its
// label inside it, the backdrop around it with its padding, and a launched mission's first
// interstitial over the whole screen.
#include <gtest/gtest.h>
#include <stb_image.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace ad_overlay {
namespace {

namespace fs = std::filesystem;

// The runner's default screen, 1080x2400, at the game's render scale.
constexpr int kW = 810, kH = 1800;

struct Rgb {
    int r, g, b;
};

class AdOverlayPictureTest : public testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("ironcover_ad_overlay_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        if (px_) stbi_image_free(px_);
        fs::remove_all(dir_);
    }

    // One picture of the game at `seconds`, run with `flags`.
    void Shoot(double seconds, const std::string& flags) {
        const std::string command = std::string(IRONCOVER_WINDOW_BINARY) +
                                    " --headless --seconds " + std::to_string(seconds + 1) +
                                    " --screenshot-at " + std::to_string(seconds) + " --store '" +
                                    (dir_ / "settings.txt").string() + "' --out '" + dir_.string() +
                                    "' " + flags + " > /dev/null 2>&1";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
        fs::path shot;
        for (const auto& e : fs::directory_iterator(dir_))
            if (e.path().extension() == ".png") shot = e.path();
        ASSERT_FALSE(shot.empty());
        int w = 0, h = 0, n = 0;
        px_ = stbi_load(shot.c_str(), &w, &h, &n, 4);
        ASSERT_NE(px_, nullptr);
        ASSERT_EQ(w, kW);
        ASSERT_EQ(h, kH);
    }

    bool Is(int x, int y, Rgb c) const {
        const unsigned char* p = px_ + (static_cast<size_t>(y) * kW + x) * 4;
        return std::abs(p[0] - c.r) <= 3 && std::abs(p[1] - c.g) <= 3 && std::abs(p[2] - c.b) <= 3;
    }
    // Label ink: brighter than anything else the ads draw (their frames and tags included).
    bool Ink(int x, int y) const {
        const unsigned char* p = px_ + (static_cast<size_t>(y) * kW + x) * 4;
        return p[0] > 215 && p[1] > 215 && p[2] > 215;
    }

    fs::path dir_;
    unsigned char* px_ = nullptr;
};

TEST_F(AdOverlayPictureTest, TheMenusBannerSitsInItsBackdropAtTheBottomCentreWithItsLabelInside) {
    Shoot(5, "");
    // 320x50 units of a screen 360 units wide: 720x112.5 pixels, centred on the bottom edge; the
    // backdrop 30 wider and 15 higher, in the backdrop picture's colour.
    const int bannerLeft = 45, bannerRight = 765, bannerTop = kH - 113, backdropTop = kH - 128;
    const Rgb banner{38, 46, 59}, backdrop{31, 31, 36};
    for (int x : {50, 405, 760}) {
        SCOPED_TRACE(x);
        EXPECT_TRUE(Is(x, bannerTop + 5, banner));
        EXPECT_TRUE(Is(x, kH - 5, banner));
        EXPECT_TRUE(Is(x, backdropTop + 3, backdrop));
    }
    for (int y : {backdropTop + 3, 1750, kH - 5}) {
        EXPECT_TRUE(Is(33, y, backdrop)) << y;
        EXPECT_TRUE(Is(776, y, backdrop)) << y;
        EXPECT_FALSE(Is(20, y, backdrop)) << y;
        EXPECT_FALSE(Is(790, y, backdrop)) << y;
    }
    EXPECT_FALSE(Is(405, backdropTop - 10, backdrop));
    // The label's ink, searched for well beyond the banner: all of it lies inside the banner's
    // frame, and there is a line's worth of it.
    int count = 0, x0 = kW, x1 = -1, y0 = kH, y1 = -1;
    for (int y = backdropTop - 40; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if (Ink(x, y)) {
                ++count;
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
    EXPECT_GT(count, 500);
    EXPECT_GT(x0, bannerLeft + 3);
    EXPECT_LT(x1, bannerRight - 3);
    EXPECT_GT(y0, bannerTop + 3);
    EXPECT_LT(y1, kH - 3);
}

TEST_F(AdOverlayPictureTest, ALaunchedMissionsInterstitialCoversTheWholeScreen) {
    // The first interstitial shows 2 s after LAUNCH (pressed at 5 s) and lasts 3 s.
    Shoot(8.5, std::string("--input '") + IRONCOVER_ASSETS_DIR + "/demo/menu_flow_input.json'");
    const Rgb background{15, 18, 23};
    // Whole rows above and below the label, and whole columns beside it: nothing of the menu,
    // the loading cover or the mission shows through.
    for (int y : {0, kH / 10, kH / 3, 2 * kH / 3, kH - 1})
        for (int x = 0; x < kW; ++x) ASSERT_TRUE(Is(x, y, background)) << x << ", " << y;
    for (int x : {0, 40, kW - 41, kW - 1})
        for (int y = kH / 10; y < kH; ++y) ASSERT_TRUE(Is(x, y, background)) << x << ", " << y;
    int ink = 0;
    for (int y = kH / 3; y < 2 * kH / 3; ++y)
        for (int x = 0; x < kW; ++x) ink += Ink(x, y);
    EXPECT_GT(ink, 1000);
}

}  // namespace
}  // namespace ad_overlay
