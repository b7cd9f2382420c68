#include "hud/audio_manager.h"

#include <string>

#include "engine/scene/log.h"
#include "engine/scene/range_checks.h"
#include "engine/scene/world.h"

void AudioManager::Awake() {
    // The first manager to wake keeps the slot; a later one does not replace it while it is set.
    if (!Instance) Instance = this;
}

void AudioManager::Start() {
    _audioSource = object().Get<engine::AudioSource>();
}

void AudioManager::LevelStarted() {
    BGMusic(0);
}

void AudioManager::LevelComplete() {
    // A level without a music source has nothing to stop, so ending it is no error. BGMusic does
    // need BGM_AS to be set.
    if (BGM_AS) BGM_AS->Stop();
}

void AudioManager::LevelFail() {
    if (BGM_AS) BGM_AS->Stop();
}

void AudioManager::BGMusic(int index) {
    const engine::AudioClip* track = engine::ElementAt(BGM_Clip, index, "BGM_Clip").operator->();
    // Clip and loop flag are in place before Play, so playback begins with the new track.
    BGM_AS->SetClip(track);
    BGM_AS->loop = true;
    BGM_AS->Play();
}

void AudioManager::OneShot(const engine::AssetRef<engine::AudioClip>& clip) {
    _audioSource->PlayOneShot(clip.operator->());
}

void AudioManager::IsHeadShot() {
    OneShot(engine::ElementAt(headShotSound, world().random().Range(0, 2), "headShotSound"));
}

void AudioManager::SuperKill() {
    OneShot(engine::ElementAt(normalKill, world().random().Range(0, 2), "normalKill"));
}

void AudioManager::GoGoGo() {
    OneShot(gogogoSound);
}

void AudioManager::EnemyDeath() {
    OneShot(enemyDeathSound);
}

void AudioManager::CollectCoin() {
    OneShot(coinsCollect);
}

// The cut comes before anything that can fail: a clip that cannot be played still silences
// what is ringing on the effects source.
void AudioManager::PlayOneShotAudio(const engine::AudioClip* clip) {
    _audioSource->Stop();
    if (!clip) throw engine::MissingReference("PlayOneShotAudio was given no clip");
    _audioSource->PlayOneShot(clip);
}

// Scene data cannot hold a clip, so the clip travels by name and is looked up in the audio table.
void AudioManager::PlayOneShotAudio(const std::string& clipName) {
    _audioSource->Stop();
    const engine::AudioClip* clip = engine::Assets::FindClip(clipName);
    // An unknown name is only logged, while the pointer form above throws when it gets no clip.
    if (!clip) {
        engine::Log::Warn("PlayOneShotAudio: no audio clip named \"" + clipName + "\"");
        return;
    }
    _audioSource->PlayOneShot(clip);
}

IC_REGISTER(AudioManager, t) {
    t.Instance(&AudioManager::Instance);
    t.Field("BGM_AS", &AudioManager::BGM_AS);
    t.Field("BGM_Clip", &AudioManager::BGM_Clip);
    t.Field("headShotSound", &AudioManager::headShotSound);
    t.Field("normalKill", &AudioManager::normalKill);
    t.Field("enemyDeathSound", &AudioManager::enemyDeathSound);
    t.Field("gogogoSound", &AudioManager::gogogoSound);
    t.Field("coinsCollect", &AudioManager::coinsCollect);
    t.Op("LevelStarted", &AudioManager::LevelStarted);
    t.Op("LevelComplete", &AudioManager::LevelComplete);
    t.Op("LevelFail", &AudioManager::LevelFail);
    t.Op("BGMusic", &AudioManager::BGMusic);
    t.Op("IsHeadShot", &AudioManager::IsHeadShot);
    t.Op("SuperKill", &AudioManager::SuperKill);
    t.Op("GoGoGo", &AudioManager::GoGoGo);
    t.Op("EnemyDeath", &AudioManager::EnemyDeath);
    t.Op("CollectCoin", &AudioManager::CollectCoin);
    // The clip travels by name: scene data gives the name from the audio table.
    t.Op("PlayOneShotAudio",
         static_cast<void (AudioManager::*)(const std::string&)>(&AudioManager::PlayOneShotAudio));
}
