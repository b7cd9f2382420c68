/*
 * Checks the game's sound logic through the engine's null device, which records plays, stops and
 * one-shots as events. A test calls AudioManager or AudioSourceGeneralSettings, advances the
 * simulated world with Frames or Run, then reads the source's state or its recorded events. The
 * music and sfx flags in Utils are static, so both fixtures reset them before they build anything.
 */
#include "hud/audio_manager.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/utils.h"
#include "engine/audio/audio.h"
#include "hud/audio_source_general_settings.h"
#include "hud_scene.h"

namespace {

using engine::AudioEvent;
using engine::AudioSource;

// An unknown name is reported and a null reference returned, so the fixture goes on. ASSERT_NE
// cannot be used in a function that returns a value.
engine::AssetRef<engine::AudioClip> Clip(const std::string& name) {
    const engine::AudioClip* c = engine::Assets::FindClip(name);
    EXPECT_NE(c, nullptr) << name;
    return {c};
}

// The effects source shares the manager's object and is not assigned to it; the music source sits
// on another object and is handed over as BGM_AS. Their different paths let EventsOf tell them
// apart.
class AudioTest : public testing_support::WorldTest {
protected:
    AudioTest() {
        Utils::ResetFlags();
        engine::SceneObject* o = world.CreateObject("Audio");
        effects = o->AddBehaviour<AudioSource>();
        audio = o->AddBehaviour<AudioManager>();
        music = world.CreateObject("Music")->AddBehaviour<AudioSource>();
        audio->BGM_AS = music;
        audio->BGM_Clip = {Clip("music_level")};
        // The third clip in each list is bait: VoicePicksUseOnlyTheFirstTwoClips fails if it is
        // ever played.
        audio->headShotSound = {Clip("headshot_1"), Clip("headshot_2"), Clip("gogogo")};
        audio->normalKill = {Clip("superkill_1"), Clip("superkill_2"), Clip("gogogo")};
        audio->enemyDeathSound = Clip("enemy_death");
        audio->gogogoSound = Clip("gogogo");
        audio->coinsCollect = Clip("coins_collect");
        Frames(1);
    }
    // Keeps the order in which the device recorded the events, so tests can index into the result.
    std::vector<AudioEvent> EventsOf(const AudioSource* s) const {
        std::vector<AudioEvent> out;
        for (const auto& e : engine::Audio::NullDevice().events)
            if (e.source == s->object().Path()) out.push_back(e);
        return out;
    }

    AudioSource* effects = nullptr;
    AudioSource* music = nullptr;
    AudioManager* audio = nullptr;
};

TEST_F(AudioTest, LevelMusicLoopsTrackZeroAndStopsForGood) {
    EXPECT_EQ(AudioManager::Instance.get(), audio);
    audio->LevelStarted();
    EXPECT_TRUE(music->IsPlaying());
    EXPECT_TRUE(music->loop);
    EXPECT_EQ(music->clip.get(), engine::Assets::FindClip("music_level"));
    Run(1);
    audio->LevelComplete();
    EXPECT_FALSE(music->IsPlaying());
    Run(5);  // on the victory panel the music stays stopped
    EXPECT_FALSE(music->IsPlaying());
    // Exactly two events also rules out a stop and restart between the checks, which IsPlaying
    // alone would not show.
    const auto events = EventsOf(music);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, AudioEvent::Kind::Play);
    EXPECT_TRUE(events[0].loop);
    EXPECT_EQ(events[1].kind, AudioEvent::Kind::Stop);
}

TEST_F(AudioTest, OutcomesTolerateAMissingMusicSourceButTheMusicDoesNot) {
    audio->BGM_AS = nullptr;
    audio->LevelComplete();
    audio->LevelFail();
    EXPECT_THROW(audio->LevelStarted(), engine::MissingReference);
}

TEST_F(AudioTest, OneShotsOverlapAndPlayOneShotAudioCutsThem) {
    audio->CollectCoin();
    Run(0.1);
    audio->CollectCoin();
    // The second coin starts 0.1 s into the first, so both sound. The cut below stops them with
    // one event, so the log reads one-shot, one-shot, stop, one-shot.
    EXPECT_EQ(effects->OneShotsPlaying(), 2u);
    audio->PlayOneShotAudio("enemy_death");
    EXPECT_EQ(effects->OneShotsPlaying(), 1u);
    const auto events = EventsOf(effects);
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[2].kind, AudioEvent::Kind::Stop);
    EXPECT_EQ(events[3].kind, AudioEvent::Kind::OneShot);
    EXPECT_EQ(events[3].clip, "enemy_death");
}

TEST_F(AudioTest, PlayOneShotAudioCutsTheRingingSoundsEvenWhenItsClipCannotPlay) {
    audio->CollectCoin();
    audio->CollectCoin();
    ASSERT_EQ(effects->OneShotsPlaying(), 2u);
    // The stop comes before the clip is needed: an unknown name is only logged, yet both coins are
    // already silent.
    audio->PlayOneShotAudio("no_such_clip");
    EXPECT_EQ(effects->OneShotsPlaying(), 0u);
    EXPECT_EQ(EventsOf(effects).back().kind, AudioEvent::Kind::Stop);
    EXPECT_TRUE(capture.HasLog("PlayOneShotAudio: no audio clip named \"no_such_clip\""));

    audio->CollectCoin();
    // The cast selects the overload that takes a clip, not a name. It throws on null, but only
    // after cutting the coin.
    EXPECT_THROW(audio->PlayOneShotAudio(static_cast<const engine::AudioClip*>(nullptr)),
                 engine::MissingReference);
    EXPECT_EQ(effects->OneShotsPlaying(), 0u);
}

TEST_F(AudioTest, NamedOneShotsPlayTheirClip) {
    struct Case {
        void (AudioManager::*op)();
        const char* clip;
    };
    for (const Case& c : std::vector<Case>{{&AudioManager::GoGoGo, "gogogo"},
                                           {&AudioManager::EnemyDeath, "enemy_death"},
                                           {&AudioManager::CollectCoin, "coins_collect"}}) {
        SCOPED_TRACE(c.clip);
        std::invoke(c.op, *audio);
        EXPECT_EQ(EventsOf(effects).back().clip, c.clip);
        EXPECT_EQ(EventsOf(effects).back().kind, AudioEvent::Kind::OneShot);
    }
}

TEST_F(AudioTest, VoicePicksUseOnlyTheFirstTwoClips) {
    struct Case {
        void (AudioManager::*op)();
        std::set<std::string> expected;
    };
    for (const Case& c :
         std::vector<Case>{{&AudioManager::IsHeadShot, {"headshot_1", "headshot_2"}},
                           {&AudioManager::SuperKill, {"superkill_1", "superkill_2"}}}) {
        // Without this the headshot clips of the first case would count among the second case's.
        engine::Audio::NullDevice().events.clear();
        // The sets match only if both clips were played and the third was not. If the picks are
        // even, 200 calls miss one of the two with a chance of 2 in 2^200.
        for (int i = 0; i < 200; ++i) std::invoke(c.op, *audio);
        std::set<std::string> played;
        for (const auto& e : EventsOf(effects)) played.insert(e.clip);
        EXPECT_EQ(played, c.expected);
    }
}

TEST_F(AudioTest, MutedMusicStartsSilentlyAndIsHeardFromWhereItGot) {
    auto* follower = music->object().AddBehaviour<AudioSourceGeneralSettings>();
    follower->SFX = false;
    // The follower mutes the source on this frame, before the music starts: with SFX false it
    // reads the music flag, which the reset left off.
    Frames(1);
    audio->LevelStarted();
    Run(3);
    EXPECT_TRUE(music->IsPlaying());
    EXPECT_FALSE(music->Audible());
    Utils::music = true;
    Frames(1);
    EXPECT_TRUE(music->Audible());
    // Playback advanced through the three muted seconds. The tolerance covers the extra frame that
    // unmuted the source, about 0.017 s.
    EXPECT_NEAR(music->Position(), 3.0, 0.05);
}

class SettingsFollowerTest : public testing_support::WorldTest {
protected:
    SettingsFollowerTest() { Utils::ResetFlags(); }
    // A source with a follower; the follower's field starts on another source, as scene data might.
    AudioSourceGeneralSettings* Follower(bool sfx, AudioSource** source) {
        AudioSource* decoy = world.CreateObject("Decoy")->AddBehaviour<AudioSource>();
        engine::SceneObject* o = world.CreateObject("Source");
        *source = o->AddBehaviour<AudioSource>();
        auto* f = o->AddBehaviour<AudioSourceGeneralSettings>();
        f->SFX = sfx;
        // Set before the first frame, because the follower is expected to replace it with its own
        // object's source by the end of that frame.
        f->_audioSource = decoy;
        return f;
    }
};

TEST_F(SettingsFollowerTest, MutesItsOwnSourceFromTheFlagItFollowsEveryFrame) {
    struct Case {
        bool followsSfx, music, sfx, muted;
    };
    // Muted is the opposite of the followed flag. In the last four rows the two flags differ, so
    // reading the wrong one fails: in the second, music is on but sfx is off, and the sfx follower
    // must mute.
    for (const Case& c : std::vector<Case>{{true, true, true, false},
                                           {true, true, false, true},
                                           {true, false, true, false},
                                           {false, true, false, false},
                                           {false, false, true, true}}) {
        SCOPED_TRACE(testing::Message() << c.followsSfx << c.music << c.sfx);
        AudioSource* source = nullptr;
        auto* f = Follower(c.followsSfx, &source);
        Utils::music = c.music;
        Utils::sfx = c.sfx;
        Frames(1);
        EXPECT_EQ(f->_audioSource.get(), source);
        EXPECT_EQ(source->mute, c.muted);
        // Flip the followed flag: the next frame follows.
        (c.followsSfx ? Utils::sfx : Utils::music) = !(c.followsSfx ? c.sfx : c.music);
        Frames(1);
        EXPECT_EQ(source->mute, !c.muted);
    }
}

TEST_F(SettingsFollowerTest, CheckSettingsReadsTheStoreAndLogs) {
    AudioSource* effectsSource = nullptr;
    auto* effects = Follower(true, &effectsSource);
    AudioSource* musicSource = nullptr;
    auto* music = Follower(false, &musicSource);
    Frames(1);
    // Flags and stored values are set to opposites, so each result shows which was read: the Var
    // lines print the flags, the Val lines the store, and the mute follows the store.
    Utils::music = true;
    Utils::sfx = false;
    Utils::IsSFX(world, true);
    Utils::IsMusic(world, false);

    effects->CheckSettings();
    std::vector<std::string> lines;
    for (const auto& l : capture.log) lines.push_back(l.text);
    EXPECT_EQ(lines, (std::vector<std::string>{"Music Var: True", "SFX Var: False",
                                               "Music Val: True", "SFX Val: False"}));
    EXPECT_FALSE(effectsSource->mute);  // stored "SFX" is 1

    music->CheckSettings();
    EXPECT_TRUE(musicSource->mute);  // stored "MUSIC" is 0
    EXPECT_EQ(capture.log.back().text, "Music source : True");

    Frames(1);  // the flags win again
    EXPECT_TRUE(effectsSource->mute);
    EXPECT_FALSE(musicSource->mute);
}

TEST_F(SettingsFollowerTest, WithoutASourceItControlsNothing) {
    auto* f = world.CreateObject("Silent")->AddBehaviour<AudioSourceGeneralSettings>();
    Frames(2);
    f->CheckSettings();
    f->SFX = true;
    f->CheckSettings();
    EXPECT_EQ(f->_audioSource.get(), nullptr);
}

}  // namespace
