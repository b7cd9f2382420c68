/*
 * Mutes the audio source on its own object from one of two switches in Utils, SFX choosing between
 * effects and music. Update copies the flag to the source every frame, while CheckSettings asks
 * Utils through the world and logs as well.
 */
#include "hud/audio_source_general_settings.h"

#include <string>

#include "core/utils.h"
#include "engine/scene/log.h"

namespace {
const char* Flag(bool b) {
    return b ? "True" : "False";
}
}  // namespace

void AudioSourceGeneralSettings::Start() {
    _audioSource = object().Get<engine::AudioSource>();
}

void AudioSourceGeneralSettings::Update() {
    // The pointer is fetched anew each frame, so a source that is missing simply skips the frame.
    engine::AudioSource* source = _audioSource.get();
    if (!source) return;
    source->mute = SFX ? !Utils::sfx : !Utils::music;
}

void AudioSourceGeneralSettings::CheckSettings() {
    engine::AudioSource* source = _audioSource.get();
    if (SFX) {
        engine::Log::Info(std::string("Music Var: ") + Flag(Utils::music));
        engine::Log::Info(std::string("SFX Var: ") + Flag(Utils::sfx));
        engine::Log::Info(std::string("Music Val: ") + Flag(Utils::music));
        engine::Log::Info(std::string("SFX Val: ") + Flag(Utils::sfx));
        if (source) source->mute = !Utils::IsSFX(world());
    } else {
        // The log line below reads the source's mute, so this branch leaves first; the effects
        // branch logs its flags even without a source.
        if (!source) return;
        source->mute = !Utils::IsMusic(world());
        engine::Log::Info(std::string("Music source : ") + Flag(source->mute));
    }
}

IC_REGISTER(AudioSourceGeneralSettings, t) {
    t.Field("_audioSource", &AudioSourceGeneralSettings::_audioSource);
    t.Field("SFX", &AudioSourceGeneralSettings::SFX);
    t.Op("CheckSettings", &AudioSourceGeneralSettings::CheckSettings);
}
