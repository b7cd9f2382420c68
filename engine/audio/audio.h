#pragma once
// Audio sources play clips in real time (the time scale does not slow them). The device behind
// them is replaceable; the headless null device keeps time and records what played, a real one
// (engine/audio/openal_audio.h) makes the sound.
#include <string>
#include <vector>

#include "engine/scene/assets.h"
#include "engine/scene/registry.h"

namespace engine {

class AudioSource;

// What a source asked of the device, in order (the null device's record).
struct AudioEvent {
    enum class Kind { Play, OneShot, Stop } kind;
    std::string clip;
    std::string source;  // object path
    double realTime;
    bool loop = false;
    bool muted = false;
    // For a device that plays: who asks, the clip itself, and a one-shot's volume scale.
    const AudioSource* sender = nullptr;
    const AudioClip* asset = nullptr;
    float volumeScale = 1;
};

class AudioDevice {
public:
    virtual ~AudioDevice() = default;
    virtual void Record(const AudioEvent& e) = 0;
    // Every frame, for each source with something playing: mute, volume, pitch and loop may
    // have changed since it asked.
    virtual void Follow(const AudioSource& /*source*/) {}
    // The source is being destroyed: what it still plays ends, and its address means nothing.
    virtual void Forget(const AudioSource& /*source*/) {}
    // No source will speak to this device again (replaced, or its world ended without running
    // any hooks): everything still playing ends.
    virtual void Detached() {}
};

// Keeps every event in memory; the default device of a world without sound.
class NullAudioDevice : public AudioDevice {
public:
    void Record(const AudioEvent& e) override { events.push_back(e); }
    std::vector<AudioEvent> events;
};

namespace Audio {
// The device that sources report to (a NullAudioDevice unless replaced).
AudioDevice& Device();
// nullptr: back to the built-in null device. The device must outlive the current world or be
// replaced first; the one it replaces, and the one installed when the world ends, are Detached.
void SetDevice(AudioDevice* device);
NullAudioDevice& NullDevice();
}  // namespace Audio

// Clip positions advance in real time times `pitch`, while playing (muted or not).
class AudioSource : public Behaviour {
    IC_BEHAVIOUR(AudioSource)
public:
    AssetRef<AudioClip> clip;
    bool loop = false;
    bool mute = false;
    bool playOnAwake = false;
    float volume = 1;
    float pitch = 1;

    void SetClip(const AudioClip* c) { clip.asset = c; }
    // Plays `clip` from its start (cuts what it was playing, not the one-shots).
    void Play();
    // Stops the clip and every one-shot.
    void Stop();
    // Plays `c` once on top of whatever plays; one-shots overlap.
    void PlayOneShot(const AudioClip* c, float volumeScale = 1);
    bool IsPlaying() const;  // the clip (not counting one-shots)
    float Position() const { return static_cast<float>(position_); }  // seconds into the clip
    std::size_t OneShotsPlaying() const { return oneShots_.size(); }
    // Whether anything of this source is audible now (playing, not muted).
    bool Audible() const;

    void OnEnable() override;
    // A switched-off source falls silent (clip and one-shots), as Stop.
    void OnDisable() override;
    void OnDestroy() override;
    void Update() override;

private:
    void Joined(World& world) override;
    void Record(AudioEvent::Kind kind, const AudioClip* c, bool looping) const;
    void Record(AudioEvent::Kind kind, const AudioClip* c, bool looping, float volumeScale) const;
    bool playing_ = false;
    bool enabledOnce_ = false;
    double position_ = 0;
    struct OneShot {
        const AudioClip* clip;
        double position;
    };
    std::vector<OneShot> oneShots_;
    mutable AudioEvent event_{};  // what Record hands the device, reused
};

}  // namespace engine
