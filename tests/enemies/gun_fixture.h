/*
 * Builds a world with an object pooler and a player, then lets tests step it by frames and count
 * results: rounds active in a pool and one-shots recorded by the null audio device. The
 * dead-player flag and the recorded events are reached statically, not through the world, so the
 * constructor clears both for each test.
 */
#pragma once
// Hostile guns next to a pool of plain rounds (tests/enemies/data): pools 0 and 1 hold four and
// two rounds, pool 2 one. Frames are 1/60 s.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/utils.h"
#include "engine/audio/audio.h"
#include "engine/scene/world.h"
#include "support/world_fixture.h"
#include "weapons/object_pooler.h"

namespace enemy_test {

inline engine::WorldConfig GunConfig() {
    engine::WorldConfig c = testing_support::TestConfig();
    c.assetsDir = std::filesystem::path(__FILE__).parent_path() / "data";
    return c;
}

// Being a base, FreshProcess is set up before the world is built and torn down after it is gone.
class GunTest : public ::testing::Test, private testing_support::FreshProcess {
protected:
    GunTest() : world(GunConfig()) {
        world.AddObserver(&capture);
        Utils::playerIsDead = false;
        engine::Audio::NullDevice().events.clear();
        engine::Scene* s = world.LoadSceneFromText("Gameplay", R"({"objects": [
            {"name": "Pool", "behaviours": [{"type": "ObjectPooler", "poolObjectParams": [
                {"ObjectToPool": "Round", "poolAmount": 4},
                {"ObjectToPool": "Round", "poolAmount": 2},
                {"ObjectToPool": "Round", "poolAmount": 1}]}]}]})");
        pooler = s->Find("Pool")->Get<ObjectPooler>();
        player = world.CreateObject("Player");
        player->transform().SetPosition({0, 1.5f, -20});
    }
    // Members die in reverse order, capture before world, so the observer comes off here while
    // both still exist.
    ~GunTest() override { world.RemoveObserver(&capture); }

    static constexpr double kStep = 1.0 / 60.0;
    void Frames(int n) {
        for (int i = 0; i < n; ++i) world.Frame(kStep);
    }
    // The 0.5 rounds to the nearest frame: 0.2 s is 12 frames even if the division lands just
    // under 12.
    void Run(double seconds) { Frames(static_cast<int>(seconds / kStep + 0.5)); }
    // One-shots of `clip` the audio device has heard.
    static int Heard(const std::string& clip) {
        int n = 0;
        for (const auto& e : engine::Audio::NullDevice().events)
            n += e.kind == engine::AudioEvent::Kind::OneShot && e.clip == clip;
        return n;
    }
    // Rounds of pool `index` out in the world.
    int Flying(int index) const {
        int n = 0;
        for (const auto& r : pooler->poolObjectParams[static_cast<std::size_t>(index)].poolList)
            n += r->ActiveSelf();
        return n;
    }

    engine::World world;
    testing_support::Capture capture;
    ObjectPooler* pooler = nullptr;
    engine::SceneObject* player = nullptr;
};

}  // namespace enemy_test
