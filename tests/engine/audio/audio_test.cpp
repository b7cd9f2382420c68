/*
 * Checks when clips and one-shots start, end, loop and fall silent, and which events reach the
 * audio device. Most tests play one of two short clips on a single source, advance the world, and
 * compare the source's state with the clip lengths. The event list of the null device shows what
 * was requested, while position and playing state show how time moved it on. Playback follows real
 * time, so the game's time scale has no part in the expected numbers.
 */
#include "engine/audio/audio.h"

#include <gtest/gtest.h>

#include "tests/support/world_fixture.h"

namespace {

using engine::AudioClip;
using engine::AudioEvent;
using engine::AudioSource;

class AudioTest : public testing_support::WorldTest {
protected:
    // The clips are built in code, so the expected times rest on 2 s and 0.5 s here and not on the
    // shipped table.
    AudioTest() {
        source = world.CreateObject("Sound")->AddBehaviour<AudioSource>();
        music.name = "track";
        music.length = 2;
        coin.name = "coin";
        coin.length = 0.5f;
    }
    const std::vector<AudioEvent>& Events() { return engine::Audio::NullDevice().events; }
    AudioSource* source;
    AudioClip music, coin;
};

// The coins start at 0 and 0.2 s and last 0.5 s, so they end at 0.5 and 0.7 s: two are playing at
// 0.2 s, one at 0.5 s and none at 0.7 s.
TEST_F(AudioTest, OneShotsOverlapAndExpireAtTheirLength) {
    source->PlayOneShot(&coin);
    Run(0.2);
    source->PlayOneShot(&coin);
    EXPECT_EQ(source->OneShotsPlaying(), 2u);
    EXPECT_TRUE(source->Audible());
    Run(0.3);  // the first has run 0.5 s
    EXPECT_EQ(source->OneShotsPlaying(), 1u);
    Run(0.2);
    EXPECT_EQ(source->OneShotsPlaying(), 0u);
    EXPECT_FALSE(source->Audible());
    ASSERT_EQ(Events().size(), 2u);
    EXPECT_EQ(Events()[1].kind, AudioEvent::Kind::OneShot);
    EXPECT_EQ(Events()[1].clip, "coin");
    EXPECT_EQ(Events()[1].source, "Sound");
    EXPECT_NEAR(Events()[1].realTime, 0.2, 1e-6);
}

TEST_F(AudioTest, MuteKeepsTheClipPlayingAndItsPositionMoving) {
    source->SetClip(&music);
    source->loop = true;
    source->mute = true;
    source->Play();
    EXPECT_TRUE(Events().back().muted);
    EXPECT_TRUE(Events().back().loop);
    Run(1.5);
    EXPECT_TRUE(source->IsPlaying());
    EXPECT_FALSE(source->Audible());
    EXPECT_NEAR(source->Position(), 1.5, 1e-4);
    source->mute = false;
    EXPECT_TRUE(source->Audible());
    Run(1);  // wraps past the end of the 2 s track
    EXPECT_TRUE(source->IsPlaying());
    // 1.5 s + 1 s = 2.5 s, and one pass of the 2 s track taken off leaves 0.5 s. The muted stretch
    // counts in full.
    EXPECT_NEAR(source->Position(), 0.5, 1e-4);
}

TEST_F(AudioTest, AClipStopsAtItsLengthUnlessLooping) {
    source->SetClip(&music);
    source->Play();
    Frames(119);
    EXPECT_TRUE(source->IsPlaying());
    Frames(1);
    EXPECT_FALSE(source->IsPlaying());
}

// 100 frames of 1/50 s sum a hair short of 2 s: the clip ends on the frame that reaches its
// length, not one later, and so does a one-shot.
TEST_F(AudioTest, AClipEndsOnTheFrameThatReachesItsLengthAtCommonFrameRates) {
    for (const int rate : {50, 60}) {
        SCOPED_TRACE(rate);
        const double step = 1.0 / rate;
        source->SetClip(&music);
        source->Play();
        source->PlayOneShot(&coin);
        // At 50 frames a second the coin is gone from frame 25 and the track still plays on frame
        // 99; the step after the loop is frame 100. At 60 the same points are frames 30, 119 and
        // 120.
        for (int f = 1; f < 2 * rate; ++f) {
            world.Frame(step);
            ASSERT_TRUE(source->IsPlaying()) << "frame " << f;
            ASSERT_EQ(source->OneShotsPlaying(), f < rate / 2 ? 1u : 0u) << "frame " << f;
        }
        world.Frame(step);
        EXPECT_FALSE(source->IsPlaying());
    }
}

TEST_F(AudioTest, PlaysInRealTimeWhileTheGameIsPaused) {
    // At this scale one real second is 0.00001 s of game time, so a position of 1 can only come
    // from the real clock.
    world.SetTimeScale(1e-5f);
    source->SetClip(&music);
    source->Play();
    Run(1);
    EXPECT_NEAR(source->Position(), 1, 1e-4);
}

TEST_F(AudioTest, PlayRestartsTheClipAndStopSilencesEverything) {
    source->SetClip(&music);
    source->Play();
    source->PlayOneShot(&coin);
    Run(0.25);
    source->Play();
    EXPECT_EQ(source->Position(), 0);
    EXPECT_EQ(source->OneShotsPlaying(), 1u);  // Play does not cut one-shots
    source->Stop();
    EXPECT_FALSE(source->IsPlaying());
    EXPECT_EQ(source->OneShotsPlaying(), 0u);
    EXPECT_EQ(Events().back().kind, AudioEvent::Kind::Stop);
    Run(0.5);
    EXPECT_EQ(source->Position(), 0);
}

TEST_F(AudioTest, PitchScalesTheRateOfPlayback) {
    source->SetClip(&music);
    source->pitch = 2;
    source->Play();
    Run(0.5);
    // 0.5 s at pitch 2 covers 1 s of the clip.
    EXPECT_NEAR(source->Position(), 1, 1e-4);
}

TEST_F(AudioTest, SwitchingTheObjectOffSilencesIt) {
    source->SetClip(&music);
    source->Play();
    source->PlayOneShot(&coin);
    source->object().SetActive(false);
    EXPECT_FALSE(source->IsPlaying());
    EXPECT_EQ(source->OneShotsPlaying(), 0u);
}

TEST_F(AudioTest, ADeviceSetInPlaceOfTheNullOneGetsTheEvents) {
    engine::NullAudioDevice mine;
    engine::Audio::SetDevice(&mine);
    source->PlayOneShot(&coin);
    // Passing null brings the null device back. It has to happen before `mine`, a local handed
    // over by address, goes out of scope.
    engine::Audio::SetDevice(nullptr);
    source->PlayOneShot(&coin);
    EXPECT_EQ(mine.events.size(), 1u);
    EXPECT_EQ(Events().size(), 1u);
}

TEST_F(AudioTest, SceneDataPlaysOnTheFirstActivationWithANamedClip) {
    world.LoadSceneFromText("Level", R"({"objects": [
        {"name": "Music", "behaviours": [{"type": "AudioSource", "clip": "music_level", "loop": true,
                                           "playOnAwake": true, "volume": 0.5}]}
    ]})");
    ASSERT_EQ(Events().size(), 1u);
    EXPECT_EQ(Events()[0].kind, AudioEvent::Kind::Play);
    EXPECT_EQ(Events()[0].clip, "music_level");
    EXPECT_EQ(Events()[0].source, "Music");
    EXPECT_TRUE(Events()[0].loop);
    // Switching off logs a Stop. Switching on again must not repeat playOnAwake, so that Stop
    // remains the last event.
    engine::SceneObject* o = world.FindByPath("Level:Music");
    o->SetActive(false);
    o->SetActive(true);
    EXPECT_FALSE(o->Get<AudioSource>()->IsPlaying());
    EXPECT_EQ(Events().back().kind, AudioEvent::Kind::Stop);

    // An unknown clip name fails the load itself, and does not wait until something tries to play
    // it.
    EXPECT_THROW(world.LoadSceneFromText("Bad", R"({"objects": [
        {"name": "S", "behaviours": [{"type": "AudioSource", "clip": "no_such_clip"}]}]})"),
                 engine::SceneDataError);
}

TEST_F(AudioTest, PlayWithoutAClipWarns) {
    // The refused call leaves no event on the device; the warning is its only trace.
    source->Play();
    EXPECT_FALSE(source->IsPlaying());
    EXPECT_TRUE(Events().empty());
    EXPECT_TRUE(capture.HasLogContaining("without a clip", engine::LogLevel::Warning));
}

}  // namespace
