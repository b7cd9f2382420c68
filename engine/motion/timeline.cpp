#include "engine/motion/timeline.h"

#include <algorithm>

#include "engine/scene/log.h"
#include "engine/scene/time.h"
#include "engine/scene/world.h"

namespace engine {

void ActivationKey::Describe(RecordBuilder<ActivationKey>& r) {
    r.Field("time", &ActivationKey::time).Field("active", &ActivationKey::active);
}

void MoveKey::Describe(RecordBuilder<MoveKey>& r) {
    r.Field("time", &MoveKey::time)
        .Field("position", &MoveKey::position)
        .Field("rotation", &MoveKey::rotation);
}

void TimelineTrack::Describe(RecordBuilder<TimelineTrack>& r) {
    r.Field("target", &TimelineTrack::target)
        .Field("activation", &TimelineTrack::activation)
        .Field("motion", &TimelineTrack::motion);
}

void TimelinePlayer::SetAsset(TimelineAsset* asset) {
    playing_ = false;
    time_ = 0;
    playableAsset = asset;
}

void TimelinePlayer::Play() {
    TimelineAsset* asset = playableAsset.get();
    if (!asset) {
        Log::Warn("TimelinePlayer on \"" + object().Path() + "\": no timeline asset to play");
        playing_ = false;
        return;
    }
    time_ = 0;
    playing_ = true;
    if (asset->duration <= 0) {
        // Nothing to wait for: the end values hold at once.
        playing_ = false;
    }
    Apply(0);
}

void TimelinePlayer::Stop() {
    playing_ = false;
}

void TimelinePlayer::OnEnable() {
    if (enabledOnce_) return;
    enabledOnce_ = true;
    if (playOnAwake) Play();
}

// Nothing waits for the first frame: playback starts in Play or on the first activation.
void TimelinePlayer::Start() {}

void TimelinePlayer::Update() {
    if (!playing_) return;
    TimelineAsset* asset = playableAsset.get();
    if (!asset) {
        playing_ = false;
        return;
    }
    time_ += world().time().DeltaTime();
    const double duration = std::max(0.0f, asset->duration);
    if (TimeAtLeast(time_, duration)) {
        time_ = duration;
        playing_ = false;
    }
    Apply(time_);
}

void TimelinePlayer::Apply(double t) {
    TimelineAsset* asset = playableAsset.get();
    if (!asset) return;
    for (const TimelineTrack& track : asset->tracks) {
        SceneObject* target = track.target.get();
        if (!target) continue;
        // The latest key at or before t decides; of keys at the same time the later one in the
        // list. t is a sum of frame steps, so a key is reached within the shared tolerance.
        const ActivationKey* decide = nullptr;
        for (const ActivationKey& k : track.activation)
            if (TimeAtLeast(t, k.time) && (!decide || k.time >= decide->time)) decide = &k;
        if (decide) target->SetActive(decide->active);

        if (track.motion.empty()) continue;
        const MoveKey* before = nullptr;
        const MoveKey* after = nullptr;
        for (const MoveKey& k : track.motion) {
            if (TimeAtLeast(t, k.time)) {
                if (!before || k.time >= before->time) before = &k;
            } else if (!after || k.time < after->time) {
                after = &k;
            }
        }
        glm::vec3 position, rotation;
        if (before && after) {
            // Clamped: a key reached within the tolerance may lie a hair after t.
            const float f = std::clamp(
                static_cast<float>((t - before->time) / (after->time - before->time)), 0.0f, 1.0f);
            position = glm::mix(before->position, after->position, f);
            rotation = glm::mix(before->rotation, after->rotation, f);
        } else {
            const MoveKey* k = before ? before : after;
            position = k->position;
            rotation = k->rotation;
        }
        target->transform().SetLocalPosition(position);
        target->transform().SetLocalEulerAngles(rotation);
    }
}

IC_REGISTER(TimelineAsset, t) {
    t.Field("duration", &TimelineAsset::duration);
    t.Field("tracks", &TimelineAsset::tracks);
}

IC_REGISTER(TimelinePlayer, t) {
    t.Field("playableAsset", &TimelinePlayer::playableAsset);
    t.Field("playOnAwake", &TimelinePlayer::playOnAwake);
    t.Op("Play", &TimelinePlayer::Play);
    t.Op("Stop", &TimelinePlayer::Stop);
}

}  // namespace engine
