#pragma once
// A world for the vehicle and traffic tests: the blast template and hit clip of vehicle_data,
// fixed frames, captured log lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/scene/world.h"
#include "support/world_fixture.h"

namespace vehicle_test {

inline engine::WorldConfig Config() {
    engine::WorldConfig c = testing_support::TestConfig();
    c.assetsDir = std::filesystem::path(__FILE__).parent_path() / "vehicle_data";
    return c;
}

class VehicleTest : public ::testing::Test, private testing_support::FreshProcess {
protected:
    VehicleTest() : world(Config()) { world.AddObserver(&capture); }
    ~VehicleTest() override { world.RemoveObserver(&capture); }

    static constexpr double kStep = 1.0 / 60.0;
    void Frames(int n, double step = kStep) {
        for (int i = 0; i < n; ++i) world.Frame(step);
    }
    // Frames of kStep until `seconds` more of game time have passed.
    void Run(double seconds) { Frames(static_cast<int>(seconds / kStep + 0.5)); }
    int CountLog(const std::string& text) const {
        int n = 0;
        for (const auto& l : capture.log) n += l.text == text;
        return n;
    }

    engine::World world;
    testing_support::Capture capture;
};

}  // namespace vehicle_test
