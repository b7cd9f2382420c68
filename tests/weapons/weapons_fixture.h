#pragma once
// A world for the weapon tests: the test templates and clips of tests/weapons/data, fixed
// 1/60 s frames, captured log lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/utils.h"
#include "engine/world.h"
#include "support/world_fixture.h"

namespace weapons_test {

inline engine::WorldConfig Config() {
    engine::WorldConfig c = testing_support::TestConfig();
    c.assetsDir = std::filesystem::path(__FILE__).parent_path() / "data";
    c.screenWidth = 1000;
    c.screenHeight = 500;
    return c;
}

class WeaponsTest : public ::testing::Test {
protected:
    WeaponsTest() : world(Config()) {
        world.AddObserver(&capture);
        Utils::playerIsDead = false;
    }
    ~WeaponsTest() override { world.RemoveObserver(&capture); }

    static constexpr double kStep = 1.0 / 60.0;
    void Frames(int n) {
        for (int i = 0; i < n; ++i) world.Frame(kStep);
    }
    // Log lines that contain `part`, at any level.
    int CountLog(const std::string& part) const {
        int n = 0;
        for (const auto& l : capture.log) n += l.text.find(part) != std::string::npos;
        return n;
    }
    int CountExact(const std::string& text) const {
        int n = 0;
        for (const auto& l : capture.log) n += l.text == text;
        return n;
    }

    engine::World world;
    testing_support::Capture capture;
};

}  // namespace weapons_test
