#pragma once
// Cutscenes: a timeline asset (an object with a TimelineAsset behaviour) has a duration and
// tracks that switch objects on and off and move them at keyed times; a timeline player plays
// one asset in game time.
#include <vector>

#include <glm/glm.hpp>

#include "engine/scene/registry.h"

namespace engine {

struct ActivationKey {
    float time = 0;  // seconds from the start
    bool active = true;
    static void Describe(RecordBuilder<ActivationKey>& r);
};

struct MoveKey {
    float time = 0;         // seconds from the start
    glm::vec3 position{0};  // local position
    glm::vec3 rotation{0};  // local Euler angles, degrees
    static void Describe(RecordBuilder<MoveKey>& r);
};

struct TimelineTrack {
    Ref<SceneObject> target;
    std::vector<ActivationKey> activation;  // the latest key at or before the time decides
    std::vector<MoveKey> motion;            // interpolated linearly between keys
    static void Describe(RecordBuilder<TimelineTrack>& r);
};

class TimelineAsset : public Behaviour {
    IC_BEHAVIOUR(TimelineAsset)
public:
    float duration = 1;  // seconds
    std::vector<TimelineTrack> tracks;
};

class TimelinePlayer : public Behaviour {
    IC_BEHAVIOUR(TimelinePlayer)
public:
    Ref<TimelineAsset> playableAsset;
    bool playOnAwake = false;  // plays on the first activation

    // Takes `asset` for the next Play; a playback in progress ends where it is.
    void SetAsset(TimelineAsset* asset);
    // Plays the asset from its start; the player is playing until the asset's duration is over.
    void Play();
    // Ends playback at once.
    void Stop();
    bool IsPlaying() const { return playing_; }
    double Time() const { return time_; }  // seconds into the asset

    void OnEnable() override;
    void Start() override;
    void Update() override;

private:
    void Apply(double t);
    bool playing_ = false;
    bool enabledOnce_ = false;
    double time_ = 0;
};

}  // namespace engine
