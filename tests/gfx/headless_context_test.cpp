/*
 * Checks that pixels read from a small offscreen GL context come back top row first, and that a
 * PNG written from raw RGBA bytes decodes to the same size and value, while a buffer that doesn't
 * fit the stated size is refused with a message.
 */
#include "engine/gfx/headless_context.h"

#include <GLES3/gl3.h>
#include <gtest/gtest.h>
#include <stb_image.h>
#include <unistd.h>

#include <filesystem>

namespace {

using engine::gfx::HeadlessContext;

// A scissored clear paints one known rectangle; reading back must find it the right way up.
TEST(HeadlessContextTest, ReadsBackWhatWasDrawnTopRowFirst) {
    std::string error;
    auto ctx = HeadlessContext::Create(64, 32, &error);
    ASSERT_TRUE(ctx) << error;
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // glClear obeys the scissor box, so the second clear reddens only 16x8 pixels: rows 24 to 31
    // once read back.
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 16, 8);  // GL's origin: bottom left
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    std::vector<uint8_t> px = ctx->ReadPixels();
    ASSERT_EQ(px.size(), 64u * 32u * 4u);
    // Four bytes a pixel: at(2, 31) starts at byte (31 * 64 + 2) * 4 = 7944.
    auto at = [&](int x, int yFromTop) {
        return &px[(static_cast<size_t>(yFromTop) * 64 + x) * 4];
    };
    EXPECT_EQ(at(2, 31)[0], 255);  // bottom-left corner is red
    EXPECT_EQ(at(2, 31)[2], 0);
    EXPECT_EQ(at(2, 0)[0], 0);  // top-left is blue
    EXPECT_EQ(at(2, 0)[2], 255);
}

TEST(HeadlessContextTest, WritesAPngThatReadsBackAndRefusesAMismatchedBuffer) {
    std::string error;
    std::vector<uint8_t> px(4 * 3 * 4, 200);
    const auto file = std::filesystem::temp_directory_path() /
                      ("ironcover_png_test-" + std::to_string(::getpid()) + ".png");
    ASSERT_TRUE(engine::gfx::WritePng(file, 4, 3, px, &error)) << error;
    int w = 0, h = 0, n = 0;
    unsigned char* back = stbi_load(file.c_str(), &w, &h, &n, 4);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 3);
    // Byte 5 is the second pixel's green.
    EXPECT_EQ(back[5], 200);
    stbi_image_free(back);
    std::filesystem::remove(file);
    // 5x3 needs 60 bytes; px holds 48.
    EXPECT_FALSE(engine::gfx::WritePng(file, 5, 3, px, &error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
