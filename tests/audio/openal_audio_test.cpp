// What the player hears: the level's mix rendered through OpenAL's loopback device and compared
// with the decoded clips.
#include "engine/audio/openal_audio.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/utils.h"
#include "engine/scene/assets.h"
#include "hud/audio_manager.h"
#include "hud/audio_source_general_settings.h"
#include "support/allocation_counter.h"
#include "support/world_fixture.h"

namespace {

using engine::AudioSource;
using engine::OpenALAudio;

constexpr int kRate = 22050;

// A real-time device without a sound card, for the one test that opens the default device.
// OpenAL reads the driver list when first used, which is after this.
const bool kNullDriver = ::setenv("ALSOFT_DRIVERS", "null", 0) ==
                         0;  // the clips' own rate: the mix holds their samples unresampled

std::vector<float> Mono(const engine::DecodedSound& d) {
    std::vector<float> out(d.samples.size() / d.channels);
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = d.samples[i * d.channels] / 32768.0f;
    return out;
}

std::vector<float> Decoded(const std::string& clip) {
    const engine::AudioClip* c = engine::Assets::FindClip(clip);
    EXPECT_NE(c, nullptr) << clip;
    if (!c) return {};
    std::string why;
    auto d = engine::DecodeOggVorbis(
        std::filesystem::path(IRONCOVER_ASSETS_DIR) / "audio" / c->file, &why);
    EXPECT_TRUE(d) << c->file << ": " << why;
    if (!d) return {};
    EXPECT_EQ(d->rate, kRate) << c->file;
    EXPECT_NEAR(d->Seconds(), c->length, 0.01) << "the table's length of " << clip;
    return Mono(*d);
}

double Rms(const std::vector<float>& s, double from, double to) {
    const auto a = static_cast<std::size_t>(from * kRate), b = static_cast<std::size_t>(to * kRate);
    double sum = 0;
    for (std::size_t i = a; i < b && i < s.size(); ++i) sum += double(s[i]) * s[i];
    return b > a ? std::sqrt(sum / double(b - a)) : 0;
}

// Where `clip` (from its start) best matches the mix within `lags` samples after `at` seconds:
// the normalised correlation over `seconds`, and the lag and gain of the best match.
struct Match {
    double correlation = 0, gain = 0;
    std::size_t start = 0;
};
Match Find(const std::vector<float>& mix, const std::vector<float>& clip, double at, double seconds,
           std::size_t lags = 2048) {
    Match best;
    const auto n = static_cast<std::size_t>(seconds * kRate);
    const auto first = static_cast<std::size_t>(at * kRate);
    for (std::size_t lag = 0; lag < lags; ++lag) {
        const std::size_t s = first + lag;
        if (s + n > mix.size() || n > clip.size()) break;
        double xy = 0, xx = 0, yy = 0;
        for (std::size_t i = 0; i < n; ++i) {
            xy += double(mix[s + i]) * clip[i];
            xx += double(mix[s + i]) * mix[s + i];
            yy += double(clip[i]) * clip[i];
        }
        const double c = xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0;
        if (c > best.correlation) best = {c, xy / yy, s};
    }
    return best;
}

// The mix with the clip removed where Find placed it.
std::vector<float> Without(std::vector<float> mix, const std::vector<float>& clip, Match m,
                           bool looping) {
    for (std::size_t i = m.start, j = 0; i < mix.size(); ++i, ++j) {
        if (j >= clip.size()) {
            if (!looping) break;
            j = 0;
        }
        mix[i] -= static_cast<float>(m.gain * clip[j]);
    }
    return mix;
}

class OpenALTest : public testing_support::WorldTest {
protected:
    OpenALTest() {
        Utils::ResetFlags();
        sound = OpenALAudio::OpenLoopback(IRONCOVER_ASSETS_DIR, kRate);
        engine::Audio::SetDevice(sound.get());
    }
    ~OpenALTest() override {
        engine::Audio::SetDevice(nullptr);
        Utils::ResetFlags();
    }

    // The level's sound as the play scene sets it up: an effects source with the manager, and a
    // music source, each obeying its switch.
    void BuildLevel() {
        engine::SceneObject* o = world.CreateObject("Audio");
        effects = o->AddBehaviour<AudioSource>();
        o->AddBehaviour<AudioSourceGeneralSettings>()->SFX = true;
        manager = o->AddBehaviour<AudioManager>();
        engine::SceneObject* m = world.CreateObject("Music");
        music = m->AddBehaviour<AudioSource>();
        m->AddBehaviour<AudioSourceGeneralSettings>()->SFX = false;
        manager->BGM_AS = music;
        manager->BGM_Clip = {{engine::Assets::FindClip("music_level")}};
        Frames(1);
    }

    // Runs frames for `seconds`, mixing each frame's share of samples after it.
    void Play(double seconds) {
        const int frames = static_cast<int>(seconds / kStep + 0.5);
        for (int i = 0; i < frames; ++i) {
            world.Frame(kStep);
            ++frame;
            const auto due = static_cast<std::size_t>(std::llround(frame * kStep * kRate));
            const std::size_t n = due - mix.size();
            mix.resize(due);
            ASSERT_TRUE(sound->Render(mix.data() + (due - n), static_cast<int>(n)));
        }
    }
    double Now() const { return static_cast<double>(mix.size()) / kRate; }

    std::unique_ptr<OpenALAudio> sound;
    AudioSource *effects = nullptr, *music = nullptr;
    AudioManager* manager = nullptr;
    std::vector<float> mix;
    long frame = 0;
};

// The music from the level's start and a rifle shot a second later, under each setting of the
// two switches: what is on is in the mix, sample for sample; what is off is not there at all.
TEST_F(OpenALTest, MusicAndShotAreInTheMixExactlyWhenTheirSwitchIsOn) {
    ASSERT_FALSE(sound->Silent());
    const std::vector<float> track = Decoded("music_level"), shot = Decoded("rifle_shot");
    ASSERT_FALSE(track.empty());
    ASSERT_FALSE(shot.empty());
    BuildLevel();
    struct Case {
        bool music, sfx;
    };
    for (Case c : {Case{true, true}, Case{true, false}, Case{false, true}, Case{false, false}}) {
        SCOPED_TRACE(std::string("music ") + (c.music ? "on" : "off") + ", sfx " +
                     (c.sfx ? "on" : "off"));
        Utils::music = c.music;
        Utils::sfx = c.sfx;
        Frames(1);  // the settings followers apply the switches
        const double start = Now();
        manager->LevelStarted();
        Play(1.0);
        const double shotAt = Now();
        manager->PlayOneShotAudio("rifle_shot");
        Play(1.0);

        std::vector<float> rest = mix;
        if (c.music) {
            const Match m = Find(mix, track, start, 0.9);
            EXPECT_GT(m.correlation, 0.99);
            EXPECT_LT(m.start - static_cast<std::size_t>(start * kRate), 1024u);
            EXPECT_GT(m.gain, 0.3);
            rest = Without(mix, track, m, true);
        } else {
            EXPECT_LT(Rms(mix, start, shotAt), 1e-6);
        }
        if (c.sfx) {
            const Match m = Find(rest, shot, shotAt, 0.35);
            EXPECT_GT(m.correlation, 0.99);
            EXPECT_LT(m.start - static_cast<std::size_t>(shotAt * kRate), 1024u);
            rest = Without(rest, shot, m, false);
        }
        // Nothing else sounds: no shot where the switch is off, no music muted yet audible.
        EXPECT_LT(Rms(rest, start, Now()), 1e-3);
        manager->LevelComplete();
        Play(0.1);
        mix.clear();
        frame = 0;
    }
}

// With music off the level's track still starts, silently; switched on, it is heard at once from
// the position it has reached, not from its start.
TEST_F(OpenALTest, MusicSwitchedOnLaterIsHeardWhereTheTrackHasGot) {
    ASSERT_FALSE(sound->Silent());
    const std::vector<float> track = Decoded("music_level");
    ASSERT_FALSE(track.empty());
    BuildLevel();
    manager->LevelStarted();
    Play(1.0);
    EXPECT_LT(Rms(mix, 0, 1.0), 1e-6);
    Utils::music = true;
    Play(1.0);
    const double from = 1.05;
    const std::vector<float> later(track.begin() + static_cast<long>(from * kRate), track.end());
    const Match resumed = Find(mix, later, from, 0.5);
    EXPECT_GT(resumed.correlation, 0.99);
    EXPECT_LT(resumed.start - static_cast<std::size_t>(from * kRate), 1024u);
    EXPECT_LT(Find(mix, track, from, 0.5).correlation, 0.5);  // not started again
}

// Sources that go away take their sound with them, as does the device being taken out.
TEST_F(OpenALTest, SoundEndsWithItsSourceOrItsDevice) {
    ASSERT_FALSE(sound->Silent());
    BuildLevel();
    Utils::music = Utils::sfx = true;
    Frames(1);
    manager->LevelStarted();
    Play(0.3);
    EXPECT_GT(Rms(mix, 0.05, 0.3), 0.01);
    world.Destroy(&music->object());
    Play(0.3);
    EXPECT_LT(Rms(mix, 0.35, 0.6), 1e-6);

    effects->loop = true;
    effects->SetClip(engine::Assets::FindClip("music_level"));
    effects->Play();
    Play(0.3);
    EXPECT_GT(Rms(mix, 0.65, 0.9), 0.01);
    engine::Audio::SetDevice(nullptr);
    Play(0.3);
    EXPECT_LT(Rms(mix, 0.95, 1.2), 1e-6);
}

// A source's volume and a one-shot's scale multiply; pitch plays the clip faster.
TEST_F(OpenALTest, VolumeAndPitchReachTheMix) {
    ASSERT_FALSE(sound->Silent());
    const std::vector<float> shot = Decoded("rifle_shot"), track = Decoded("music_level");
    ASSERT_FALSE(shot.empty());
    ASSERT_FALSE(track.empty());
    BuildLevel();
    Utils::sfx = true;
    Frames(1);
    const engine::AudioClip* rifle = engine::Assets::FindClip("rifle_shot");
    effects->PlayOneShot(rifle);
    Play(0.5);
    const Match full = Find(mix, shot, 0, 0.35);
    effects->volume = 0.5f;
    effects->PlayOneShot(rifle, 0.5f);
    Play(0.5);
    const Match quarter = Find(mix, shot, 0.5, 0.35);
    ASSERT_GT(full.correlation, 0.99);
    ASSERT_GT(quarter.correlation, 0.99);
    EXPECT_NEAR(quarter.gain / full.gain, 0.25, 0.01);

    effects->volume = 1;
    effects->pitch = 2;
    effects->SetClip(engine::Assets::FindClip("music_level"));
    effects->Play();
    Play(1.0);
    std::vector<float> twiceAsFast(track.size() / 2);
    for (std::size_t i = 0; i < twiceAsFast.size(); ++i) twiceAsFast[i] = track[2 * i];
    EXPECT_GT(Find(mix, twiceAsFast, 1.0, 0.8).correlation, 0.9);
    EXPECT_LT(Find(mix, track, 1.0, 0.8).correlation, 0.5);
}

// Voices are reused: a clip that does not loop ends, whatever its voice played before.
TEST_F(OpenALTest, AClipThatDoesNotLoopEndsOnAVoiceThatLooped) {
    ASSERT_FALSE(sound->Silent());
    BuildLevel();
    Utils::sfx = true;
    Frames(1);
    effects->loop = true;
    effects->SetClip(engine::Assets::FindClip("music_level"));
    effects->Play();
    Play(0.2);
    effects->Stop();
    effects->loop = false;
    effects->SetClip(engine::Assets::FindClip("rifle_shot"));  // 0.4 s
    effects->Play();
    Play(1.0);
    EXPECT_GT(Rms(mix, 0.2, 0.4), 0.01);
    EXPECT_LT(Rms(mix, 0.7, 1.2), 1e-6);
}

// More one-shots than voices: the newest is heard and the oldest gives way, even when all of
// them still play (muted, here); and once a clip is loaded, a shot costs no allocation.
TEST_F(OpenALTest, OneShotsShareAFixedPoolOfVoices) {
    ASSERT_FALSE(sound->Silent());
    const std::vector<float> shot = Decoded("rifle_shot");
    ASSERT_FALSE(shot.empty());
    BuildLevel();
    Utils::sfx = true;
    Frames(1);
    AudioSource* filler = world.CreateObject("Filler")->AddBehaviour<AudioSource>();
    filler->mute = true;
    const engine::AudioClip* track = engine::Assets::FindClip("music_level");
    for (int i = 0; i < OpenALAudio::kVoices + 3; ++i) filler->PlayOneShot(track);
    Play(0.1);
    EXPECT_LT(Rms(mix, 0, Now()), 1e-9);
    const double at = Now();
    effects->PlayOneShot(engine::Assets::FindClip("rifle_shot"));
    Play(0.5);
    EXPECT_GT(Find(mix, shot, at, 0.35).correlation, 0.99);

    const engine::AudioClip* heavy = engine::Assets::FindClip("heavy_shot");
    effects->PlayOneShot(heavy);  // loads the clip
    engine::AudioEvent e{engine::AudioEvent::Kind::OneShot,
                         heavy->name,
                         "Audio",
                         0,
                         false,
                         false,
                         effects,
                         heavy,
                         0.2f};
    testing_support::AllocationCounter allocations;
    for (int i = 0; i < 200; ++i) {
        sound->Record(e);
        sound->Follow(*effects);
        float out[64];
        sound->Render(out, 64);
    }
    EXPECT_EQ(allocations.Count(), 0);
}

// A clip whose file is missing or broken is silence and one log line naming the file, however
// often it is played.
TEST_F(OpenALTest, AnUnplayableClipIsSilenceAndOneLogLine) {
    const std::filesystem::path assets =
        std::filesystem::temp_directory_path() / ("ironcover-sound-" + std::to_string(::getpid()));
    std::filesystem::create_directories(assets / "audio");
    std::ofstream(assets / "audio" / "broken.ogg") << "OggS but not really a sound file";
    engine::Audio::SetDevice(nullptr);
    sound = OpenALAudio::OpenLoopback(assets, kRate);
    engine::Audio::SetDevice(sound.get());
    ASSERT_FALSE(sound->Silent());
    BuildLevel();
    Utils::sfx = Utils::music = true;
    Frames(1);
    for (const char* file : {"absent.ogg", "broken.ogg"}) {
        SCOPED_TRACE(file);
        engine::Assets::AddClip({std::string("clip-") + file, file, 0.5f});
        const engine::AudioClip* c = engine::Assets::FindClip(std::string("clip-") + file);
        const std::size_t before = capture.log.size();
        effects->PlayOneShot(c);
        music->SetClip(c);
        music->Play();
        Play(0.2);
        effects->PlayOneShot(c);
        Play(0.2);
        EXPECT_LT(Rms(mix, 0, Now()), 1e-9);
        int lines = 0;
        for (std::size_t i = before; i < capture.log.size(); ++i)
            lines +=
                capture.log[i].text.find((assets / "audio" / file).string()) != std::string::npos;
        EXPECT_EQ(lines, 1);
        EXPECT_EQ(capture.log.size(), before + 1);
    }
    engine::Audio::SetDevice(nullptr);
    sound.reset();
    std::filesystem::remove_all(assets);
}

// The committed clips are what the table says: each decodes, mono at the game's rate, as long
// as its entry (the one-shots' bookkeeping relies on that length).
TEST(OpenALDevice, EveryShippedClipDecodesToItsTableLength) {
    std::ifstream in(std::filesystem::path(IRONCOVER_ASSETS_DIR) / "audio" / "clips.json");
    const nlohmann::json table = nlohmann::json::parse(in);
    int clips = 0;
    for (const auto& [name, entry] : table.at("clips").items()) {
        SCOPED_TRACE(name);
        const std::string file = entry.at("file").get<std::string>();
        ASSERT_FALSE(file.empty());
        std::string why;
        const auto d = engine::DecodeOggVorbis(
            std::filesystem::path(IRONCOVER_ASSETS_DIR) / "audio" / file, &why);
        ASSERT_TRUE(d) << why;
        EXPECT_EQ(d->channels, 1);
        EXPECT_EQ(d->rate, kRate);
        EXPECT_NEAR(d->Seconds(), entry.at("length").get<double>(), 1e-3);
        double peak = 0;
        for (std::int16_t v : d->samples) peak = std::max(peak, std::abs(v) / 32768.0);
        EXPECT_GT(peak, 0.3);  // not a silent placeholder
        ++clips;
    }
    EXPECT_GE(clips, 18);
}

TEST(OpenALDevice, TheDefaultDeviceTakesTheSourcesRequests) {
    ASSERT_TRUE(kNullDriver);
    testing_support::Capture capture;
    engine::World world(testing_support::TestConfig());
    world.AddObserver(&capture);
    auto sound = OpenALAudio::Open(IRONCOVER_ASSETS_DIR);
    if (sound->Silent()) GTEST_SKIP() << "OpenAL offers no null driver here";
    engine::Audio::SetDevice(sound.get());
    AudioSource* s = world.CreateObject("Sound")->AddBehaviour<AudioSource>();
    s->SetClip(engine::Assets::FindClip("music_level"));
    s->loop = true;
    s->Play();
    for (int i = 0; i < 10; ++i) {
        s->PlayOneShot(engine::Assets::FindClip("rifle_shot"));
        s->mute = i % 2;
        world.Frame(1.0 / 60);
    }
    s->Stop();
    float out[16];
    EXPECT_FALSE(sound->Render(out, 16));  // only the loopback device mixes on demand
    engine::Audio::SetDevice(nullptr);
    EXPECT_TRUE(capture.log.empty());
    world.RemoveObserver(&capture);
}

TEST(OpenALDevice, WithoutASoundDeviceTheGameRunsSilentAndSaysSoOnce) {
    testing_support::Capture capture;
    engine::World world(testing_support::TestConfig());
    world.AddObserver(&capture);
    auto sound = OpenALAudio::Open(IRONCOVER_ASSETS_DIR, "no such sound device");
    EXPECT_TRUE(sound->Silent());
    engine::Audio::SetDevice(sound.get());
    AudioSource* s = world.CreateObject("Sound")->AddBehaviour<AudioSource>();
    s->SetClip(engine::Assets::FindClip("music_level"));
    s->Play();
    s->PlayOneShot(engine::Assets::FindClip("rifle_shot"));
    for (int i = 0; i < 10; ++i) world.Frame(1.0 / 60);
    s->Stop();
    float out[16];
    EXPECT_FALSE(sound->Render(out, 16));
    engine::Audio::SetDevice(nullptr);
    int lines = 0;
    for (const auto& l : capture.log) lines += l.text.find("no sound device") != std::string::npos;
    EXPECT_EQ(lines, 1);
    world.RemoveObserver(&capture);
}

}  // namespace
