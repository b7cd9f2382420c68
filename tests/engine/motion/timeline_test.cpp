/*
 * Builds a two-second timeline with one track on a door object, plays it in a test world and
 * checks the door's active flag and local transform as frames pass. Starting playback applies the
 * keys at time 0 at once; each later frame moves the player's time on by scaled game time and
 * applies the keys for it. When time reaches the duration, playback ends and the last values stay.
 * One test builds the same arrangement from scene text instead, to cover playback that starts by
 * itself.
 */
#include "engine/motion/timeline.h"

#include <gtest/gtest.h>

#include "tests/support/world_fixture.h"

namespace {

using engine::SceneObject;
using engine::TimelineAsset;
using engine::TimelinePlayer;

class TimelineTest : public testing_support::WorldTest {
protected:
    TimelineTest() {
        target = world.CreateObject("Door");
        asset = world.CreateObject("Cutscene")->AddBehaviour<TimelineAsset>();
        asset->duration = 2;
        engine::TimelineTrack track;
        track.target = target;
        // Listed out of order on purpose: the times decide, not the list.
        track.activation = {{1.0f, true}, {0.0f, false}};
        // Two keys over 2 s make the values easy to foresee: x is 5 per second and the yaw 45
        // degrees per second, so 0.5 s gives 2.5 and 22.5.
        track.motion = {{0.0f, {0, 0, 0}, {0, 0, 0}}, {2.0f, {10, 0, 0}, {0, 90, 0}}};
        // The list takes a copy of the track, so a test that changes keys must go through
        // asset->tracks[0].
        asset->tracks.push_back(track);
        player = world.CreateObject("Director")->AddBehaviour<TimelinePlayer>();
        player->SetAsset(asset);
    }
    SceneObject* target;
    TimelineAsset* asset;
    TimelinePlayer* player;
};

TEST_F(TimelineTest, PlaysForTheDurationAndAppliesTheKeys) {
    player->Play();
    EXPECT_TRUE(player->IsPlaying());
    EXPECT_FALSE(target->ActiveSelf());  // the key at 0 applies at once
    Run(0.5);
    EXPECT_NEAR(player->Time(), 0.5, 1e-5);
    EXPECT_NEAR(target->transform().LocalPosition().x, 2.5, 1e-3);
    EXPECT_NEAR(target->transform().LocalEulerAngles().y, 22.5, 1e-2);
    EXPECT_FALSE(target->ActiveSelf());
    Run(0.5);
    EXPECT_TRUE(target->ActiveSelf());
    // The two half seconds were 60 frames of 1/60 s. With 59 more the time is about 1.983 s, one
    // frame short of the end.
    Frames(59);
    EXPECT_TRUE(player->IsPlaying());
    Frames(1);  // 120 frames: 2 s
    EXPECT_FALSE(player->IsPlaying());
    EXPECT_DOUBLE_EQ(player->Time(), 2.0);
    EXPECT_EQ(target->transform().LocalPosition(), glm::vec3(10, 0, 0));
    EXPECT_NEAR(target->transform().LocalEulerAngles().y, 90, 1e-3);
    Run(1);
    EXPECT_EQ(target->transform().LocalPosition(), glm::vec3(10, 0, 0));
}

// Frame steps of 1/50 s sum a hair short of whole seconds: the key at 1 s and the end at 2 s come
// on the frames that reach them, not one frame later.
TEST_F(TimelineTest, KeysAndTheEndComeOnTheFrameThatReachesThemAtCommonFrameRates) {
    for (const int rate : {50, 60}) {
        SCOPED_TRACE(rate);
        const double step = 1.0 / rate;
        // The second rate replays the same player. Its key at 0 must switch the door off again, or
        // the first check of the loop below would fail on the state left by the first rate.
        player->Play();
        for (int f = 1; f < rate; ++f) {
            world.Frame(step);
            ASSERT_FALSE(target->ActiveSelf()) << "frame " << f;
        }
        world.Frame(step);
        EXPECT_TRUE(target->ActiveSelf()) << "the key at 1 s";
        for (int f = rate + 1; f < 2 * rate; ++f) {
            world.Frame(step);
            ASSERT_TRUE(player->IsPlaying()) << "frame " << f;
        }
        world.Frame(step);
        EXPECT_FALSE(player->IsPlaying());
        EXPECT_DOUBLE_EQ(player->Time(), 2.0);
        EXPECT_EQ(target->transform().LocalPosition(), glm::vec3(10, 0, 0));
    }
}

TEST_F(TimelineTest, StopEndsAtOnceAndLeavesTheValues) {
    player->Play();
    Run(0.5);
    player->Stop();
    EXPECT_FALSE(player->IsPlaying());
    const glm::vec3 at = target->transform().LocalPosition();
    Run(2);
    EXPECT_EQ(target->transform().LocalPosition(), at);
    // Play rewinds and applies the keys at 0 before a frame has run, so x drops from about 2.5 to
    // 0 here.
    player->Play();  // from the start again
    EXPECT_EQ(target->transform().LocalPosition(), glm::vec3(0));
    EXPECT_TRUE(player->IsPlaying());
}

TEST_F(TimelineTest, RunsOnScaledGameTime) {
    player->Play();
    world.SetTimeScale(1e-5f);
    // Five seconds at this scale are 0.00005 s of timeline; the two seconds at half speed below
    // then add 1 s.
    Run(5);
    EXPECT_TRUE(player->IsPlaying());
    EXPECT_LT(player->Time(), 1e-3);
    world.SetTimeScale(0.5f);
    Run(2);
    EXPECT_NEAR(player->Time(), 1.0, 1e-3);
}

TEST_F(TimelineTest, WithoutAnAssetNothingPlays) {
    player->SetAsset(nullptr);
    player->Play();
    EXPECT_FALSE(player->IsPlaying());
    EXPECT_TRUE(capture.HasLogContaining("no timeline asset", engine::LogLevel::Warning));
}

TEST_F(TimelineTest, ZeroDurationAppliesTheEndAndIsNotPlaying) {
    asset->duration = 0;
    asset->tracks[0].activation = {{0, false}};
    asset->tracks[0].motion = {{0, {3, 0, 0}, {0, 0, 0}}};
    // No frame is run in this test: with a duration of 0, Play itself applies the end state and
    // finishes.
    player->Play();
    EXPECT_FALSE(player->IsPlaying());
    EXPECT_FALSE(target->ActiveSelf());
    EXPECT_EQ(target->transform().LocalPosition(), glm::vec3(3, 0, 0));
}

TEST_F(TimelineTest, SceneDataPlaysOnTheFirstActivationOnly) {
    world.LoadSceneFromText("Intro", R"({"objects": [
        {"name": "Actor"},
        {"name": "Clip", "behaviours": [{"type": "TimelineAsset", "duration": 1, "tracks": [
            {"target": "Actor", "activation": [{"time": 0.5, "active": false}],
             "motion": [{"time": 0, "position": [0, 0, 0]}, {"time": 1, "position": [0, 4, 0]}]}]}]},
        {"name": "Director", "behaviours": [{"type": "TimelinePlayer", "playableAsset": "Clip",
                                              "playOnAwake": true}]}
    ]})");
    SceneObject* director = world.FindByPath("Intro:Director");
    auto* p = director->Get<TimelinePlayer>();
    SceneObject* actor = world.FindByPath("Intro:Actor");
    EXPECT_TRUE(p->IsPlaying());
    Run(1);
    EXPECT_FALSE(p->IsPlaying());
    EXPECT_FALSE(actor->ActiveSelf());
    EXPECT_EQ(actor->transform().LocalPosition(), glm::vec3(0, 4, 0));
    // Switching the object off and on activates the player a second time. playOnAwake must not
    // start it again, or re-enabling the director would replay the whole clip.
    director->SetActive(false);
    director->SetActive(true);
    EXPECT_FALSE(p->IsPlaying());
}

}  // namespace
