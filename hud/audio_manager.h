#pragma once
// The level's background music and the voice and effect one-shots of play.
#include <string>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/scene/assets.h"
#include "engine/scene/registry.h"

class AudioManager : public engine::Behaviour {
    IC_BEHAVIOUR(AudioManager)
public:
    static inline engine::Ref<AudioManager> Instance;

    engine::Ref<engine::AudioSource> BGM_AS;
    std::vector<engine::AssetRef<engine::AudioClip>> BGM_Clip;
    std::vector<engine::AssetRef<engine::AudioClip>> headShotSound;
    std::vector<engine::AssetRef<engine::AudioClip>> normalKill;
    engine::AssetRef<engine::AudioClip> enemyDeathSound;
    engine::AssetRef<engine::AudioClip> gogogoSound;
    engine::AssetRef<engine::AudioClip> coinsCollect;

    void LevelStarted();
    void LevelComplete();
    void LevelFail();
    // Loops track `index` from its start on the music source.
    void BGMusic(int index);
    void IsHeadShot();
    void SuperKill();
    void GoGoGo();
    void EnemyDeath();
    void CollectCoin();
    // Cuts every sound on the effects source, then plays `clip` once.
    void PlayOneShotAudio(const engine::AudioClip* clip);
    // The same with a clip named in the audio table, the form scene data calls; an unknown name
    // still cuts the source, then plays nothing.
    void PlayOneShotAudio(const std::string& clipName);

    void Awake() override;
    void Start() override;

private:
    void OneShot(const engine::AssetRef<engine::AudioClip>& clip);
    engine::Ref<engine::AudioSource> _audioSource;
};
