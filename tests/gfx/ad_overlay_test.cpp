// The ads the network has on the screen and the controller's backdrop behind them, in a real
// picture of the menu: the banner at the bottom centre at its measured size, the backdrop around
// it with its padding, and nothing of either elsewhere.
#include <gtest/gtest.h>
#include <stb_image.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(AdOverlayPictureTest, TheMenusBannerSitsInItsBackdropAtTheBottomCentre) {
    const fs::path dir =
        fs::temp_directory_path() / ("ironcover_ad_overlay_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string command = std::string(IRONCOVER_WINDOW_BINARY) +
                                " --headless --seconds 6 --screenshot-at 5 --store '" +
                                (dir / "settings.txt").string() + "' --out '" + dir.string() +
                                "' > /dev/null 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
    fs::path shot;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == ".png") shot = e.path();
    ASSERT_FALSE(shot.empty());
    int w = 0, h = 0, n = 0;
    unsigned char* px = stbi_load(shot.c_str(), &w, &h, &n, 4);
    ASSERT_NE(px, nullptr);
    // The runner's default screen, 1080x2400, at the game's render scale.
    ASSERT_EQ(w, 810);
    ASSERT_EQ(h, 1800);
    auto at = [&](int x, int y) { return px + (static_cast<size_t>(y) * w + x) * 4; };
    auto is = [&](int x, int y, int r, int g, int b) {
        const unsigned char* p = at(x, y);
        return std::abs(p[0] - r) <= 3 && std::abs(p[1] - g) <= 3 && std::abs(p[2] - b) <= 3;
    };
    // 320x50 units of a screen 360 units wide: 720x112.5 pixels, centred on the bottom edge; the
    // backdrop 30 wider and 15 higher, in the backdrop picture's colour.
    const int bannerTop = 1800 - 113, backdropTop = 1800 - 128;
    const int banner[3] = {242, 204, 76}, backdrop[3] = {31, 31, 36};
    for (int x : {50, 405, 760}) {
        SCOPED_TRACE(x);
        EXPECT_TRUE(is(x, bannerTop + 5, banner[0], banner[1], banner[2]));
        EXPECT_TRUE(is(x, 1795, banner[0], banner[1], banner[2]));
        EXPECT_TRUE(is(x, backdropTop + 3, backdrop[0], backdrop[1], backdrop[2]));
    }
    for (int y : {backdropTop + 3, 1750, 1795}) {
        EXPECT_TRUE(is(33, y, backdrop[0], backdrop[1], backdrop[2])) << y;
        EXPECT_TRUE(is(776, y, backdrop[0], backdrop[1], backdrop[2])) << y;
        EXPECT_FALSE(is(20, y, backdrop[0], backdrop[1], backdrop[2])) << y;
        EXPECT_FALSE(is(790, y, backdrop[0], backdrop[1], backdrop[2])) << y;
    }
    EXPECT_FALSE(is(405, backdropTop - 10, backdrop[0], backdrop[1], backdrop[2]));
    stbi_image_free(px);
    fs::remove_all(dir);
}

}  // namespace
