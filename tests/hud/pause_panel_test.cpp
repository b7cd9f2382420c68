/*
 * Checks how showing and hiding the pause panel drives the time scale, the Utils flags, two
 * toggles and the settings store. The fixture leaves the panel hidden, so the first
 * SetActive(true) in a test is its first showing. Values travel both ways: a showing copies the
 * flags into the toggles, and a later toggle change writes the flag and the store.
 */
#include "hud/pause_panel.h"

#include <gtest/gtest.h>

#include "core/utils.h"
#include "engine/audio/audio.h"
#include "engine/platform/settings_store.h"
#include "hud/audio_source_general_settings.h"
#include "hud_scene.h"

namespace {

class PausePanelTest : public testing_support::WorldTest {
protected:
    PausePanelTest() {
        Utils::ResetFlags();
        musicToggle = world.CreateObject("MusicToggle")->AddBehaviour<engine::Toggle>();
        sfxToggle = world.CreateObject("SFXToggle")->AddBehaviour<engine::Toggle>();
        panelObject = world.CreateObject("PausePanel");
        // Hidden before the behaviour is added, so adding it does not count as a showing.
        panelObject->SetActive(false);
        panel = panelObject->AddBehaviour<PausePanel>();
        panel->MusicToggle = musicToggle;
        panel->SFXToggle = sfxToggle;
        Frames(1);
    }
    float TimeScale() { return world.time().TimeScale(); }

    engine::Toggle* musicToggle = nullptr;
    engine::Toggle* sfxToggle = nullptr;
    engine::SceneObject* panelObject = nullptr;
    PausePanel* panel = nullptr;
};

TEST_F(PausePanelTest, ShowingFreezesTimeAndHidingRestoresIt) {
    panelObject->SetActive(true);
    EXPECT_TRUE(Utils::paused);
    EXPECT_FLOAT_EQ(TimeScale(), 0.00001f);
    // Further frames must not put the scale back while the panel is up.
    Frames(3);
    EXPECT_FLOAT_EQ(TimeScale(), 0.00001f);
    panelObject->SetActive(false);
    EXPECT_FALSE(Utils::paused);
    EXPECT_EQ(TimeScale(), 1.0f);
}

TEST_F(PausePanelTest, FirstShowingSetsTheTogglesButStoresNothing) {
    Utils::music = true;
    Utils::sfx = false;
    // Both toggles start opposite to their flags, so the showing has to change each of them.
    musicToggle->isOn = false;
    sfxToggle->isOn = true;
    panelObject->SetActive(true);
    EXPECT_TRUE(musicToggle->isOn);
    EXPECT_FALSE(sfxToggle->isOn);
    Frames(1);
    EXPECT_TRUE(capture.storeWrites.empty());
}

TEST_F(PausePanelTest, TogglesWriteTheFlagsAndTheStoreAndSourcesFollowWhilePaused) {
    engine::SceneObject* effectsObject = world.CreateObject("Effects");
    auto* effects = effectsObject->AddBehaviour<engine::AudioSource>();
    effectsObject->AddBehaviour<AudioSourceGeneralSettings>()->SFX = true;
    Utils::sfx = true;
    panelObject->SetActive(true);
    Frames(1);  // the listeners are added on the panel's first frame
    EXPECT_FALSE(effects->mute);

    sfxToggle->SetIsOn(false);
    EXPECT_FALSE(Utils::sfx);
    EXPECT_EQ(world.store().GetInt("SFX"), 0);
    Frames(1);
    EXPECT_TRUE(effects->mute);  // while the game is still paused

    musicToggle->SetIsOn(true);
    EXPECT_TRUE(Utils::music);
    EXPECT_EQ(world.store().GetInt("MUSIC"), 1);
    // Comparing the whole list also proves that the showing itself wrote nothing and that each
    // toggle wrote once.
    EXPECT_EQ(capture.storeWrites,
              (std::vector<std::pair<std::string, int>>{{"SFX", 0}, {"MUSIC", 1}}));
}

TEST_F(PausePanelTest, LaterShowingsWriteBackAFlagThatChangedMeanwhile) {
    Utils::music = true;
    panelObject->SetActive(true);
    Frames(1);
    panelObject->SetActive(false);
    capture.storeWrites.clear();

    Utils::music = false;  // changed elsewhere (the main menu) while the panel was hidden
    // The music toggle goes from on to off with the listeners already in place, so this showing
    // stores MUSIC as 0. The other toggle does not change and adds no write.
    panelObject->SetActive(true);
    EXPECT_FALSE(musicToggle->isOn);
    EXPECT_EQ(capture.storeWrites, (std::vector<std::pair<std::string, int>>{{"MUSIC", 0}}));
}

}  // namespace
