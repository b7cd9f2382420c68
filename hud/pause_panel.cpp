#include "hud/pause_panel.h"

#include "core/utils.h"
#include "engine/scene/world.h"

namespace {

engine::Toggle& Need(engine::Toggle* toggle) {
    if (!toggle) throw engine::MissingReference("the pause panel has no toggle here");
    return *toggle;
}

// Tiny but not zero: one real second moves game time by 0.00001 s.
constexpr float kPausedTimeScale = 0.00001f;

}  // namespace

void PausePanel::OnEnable() {
    // The toggles' listeners exist only from the first frame on, so the first showing stores
    // nothing.
    InitializeMusicToggleOnEnable(MusicToggle.get());
    InitializeSFXToggleOnEnable(SFXToggle.get());
    Utils::paused = true;
    world().SetTimeScale(kPausedTimeScale);
}

// The listeners go on once; every later showing of the panel finds them there.
void PausePanel::Start() {
    AddMusicAndSFXListener();
}

void PausePanel::AddMusicAndSFXListener() {
    // The listeners hold a Ref, not a bare this, and check it on each call, since the toggle may
    // fire after the panel is gone. Each call of this method adds another pair.
    engine::Ref<PausePanel> self(this);
    MusicToggle->onValueChanged.AddListener([self] {
        if (PausePanel* panel = self.get()) panel->ToggleMusic(panel->MusicToggle.get());
    });
    SFXToggle->onValueChanged.AddListener([self] {
        if (PausePanel* panel = self.get()) panel->ToggleSFX(panel->SFXToggle.get());
    });
}

// A toggle's state is the setting at once, for the run and in the store.
void PausePanel::ToggleMusic(engine::Toggle* toggle) {
    Utils::music = Need(toggle).isOn;
    Utils::IsMusic(world(), Utils::music);
}

void PausePanel::ToggleSFX(engine::Toggle* toggle) {
    Utils::sfx = Need(toggle).isOn;
    Utils::IsSFX(world(), Utils::sfx);
}

void PausePanel::InitializeMusicToggleOnEnable(engine::Toggle* toggle) {
    Need(toggle).SetIsOn(Utils::music);
}

void PausePanel::InitializeSFXToggleOnEnable(engine::Toggle* toggle) {
    Need(toggle).SetIsOn(Utils::sfx);
}

// Closing the panel resumes the game at full speed.
void PausePanel::OnDisable() {
    world().SetTimeScale(1);
    Utils::paused = false;
}

IC_REGISTER(PausePanel, t) {
    t.Field("MusicToggle", &PausePanel::MusicToggle);
    t.Field("SFXToggle", &PausePanel::SFXToggle);
    t.Op("ToggleMusic", &PausePanel::ToggleMusic);
    t.Op("ToggleSFX", &PausePanel::ToggleSFX);
    t.Op("InitializeMusicToggleOnEnable", &PausePanel::InitializeMusicToggleOnEnable);
    t.Op("InitializeSFXToggleOnEnable", &PausePanel::InitializeSFXToggleOnEnable);
    t.Op("AddMusicAndSFXListener", &PausePanel::AddMusicAndSFXListener);
}
