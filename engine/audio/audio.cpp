#include "engine/audio/audio.h"

#include <algorithm>
#include <cmath>

#include "engine/scene/log.h"
#include "engine/scene/process_state.h"
#include "engine/scene/time.h"
#include "engine/scene/world.h"

namespace engine {

namespace {

// The audio device of one world.
struct AudioService {
    AudioService() = default;  // the device of tools that run no world
    explicit AudioService(World&) {}
    AudioService(const AudioService&) = delete;
    AudioService& operator=(const AudioService&) = delete;
    // The world tears down without hooks, so a playing device would otherwise ring on forever.
    ~AudioService() {
        if (device) device->Detached();
    }
    NullAudioDevice null;
    AudioDevice* device = nullptr;  // not owned; nullptr: the null device
};

AudioService& AudioOutsideWorlds() {
    static AudioService outside;  // no world running (tools)
    return outside;
}

AudioService& Service() {
    if (World* w = World::CurrentOrNull()) return w->Service<AudioService>();
    return AudioOutsideWorlds();
}

}  // namespace

void detail::ResetAudioOutsideWorlds() {
    AudioService& s = AudioOutsideWorlds();
    // Not told it is detached: a device a tool installed may be gone by now.
    s.device = nullptr;
    s.null.events.clear();
}

namespace Audio {
AudioDevice& Device() {
    AudioService& s = Service();
    return s.device ? *s.device : s.null;
}
void SetDevice(AudioDevice* device) {
    AudioService& s = Service();
    if (s.device && s.device != device) s.device->Detached();
    s.device = device;
}
NullAudioDevice& NullDevice() {
    return Service().null;
}
}  // namespace Audio

void AudioSource::Record(AudioEvent::Kind kind, const AudioClip* c, bool looping) const {
    Record(kind, c, looping, 1);
}

void AudioSource::Record(AudioEvent::Kind kind, const AudioClip* c, bool looping,
                         float volumeScale) const {
    // One event, rewritten in place: its texts keep their buffers from shot to shot.
    AudioEvent& e = event_;
    e.kind = kind;
    if (c)
        e.clip.assign(c->name);
    else
        e.clip.clear();
    object().PathInto(e.source);
    e.realTime = world().time().RealNow();
    e.loop = looping;
    e.muted = mute;
    e.sender = this;
    e.asset = c;
    e.volumeScale = volumeScale;
    Audio::Device().Record(e);
}

// Room for a few overlapping one-shots from the start: a pooled object's first sound is often
// played mid-fight.
void AudioSource::Joined(World&) {
    oneShots_.reserve(4);
}

void AudioSource::Play() {
    if (!clip) {
        Log::Warn("AudioSource on \"" + object().Path() + "\": Play without a clip; nothing plays");
        return;
    }
    playing_ = true;
    position_ = 0;
    Record(AudioEvent::Kind::Play, clip.get(), loop);
}

void AudioSource::Stop() {
    playing_ = false;
    position_ = 0;
    oneShots_.clear();
    Record(AudioEvent::Kind::Stop, clip.get(), false);
}

void AudioSource::PlayOneShot(const AudioClip* c, float volumeScale) {
    if (!c) {
        Log::Warn("AudioSource on \"" + object().Path() +
                  "\": PlayOneShot without a clip; nothing plays");
        return;
    }
    oneShots_.push_back({c, 0});
    Record(AudioEvent::Kind::OneShot, c, false, volumeScale);
}

bool AudioSource::IsPlaying() const {
    return playing_;
}

bool AudioSource::Audible() const {
    return !mute && (playing_ || !oneShots_.empty());
}

void AudioSource::OnEnable() {
    if (enabledOnce_) return;
    enabledOnce_ = true;
    if (playOnAwake) Play();
}

void AudioSource::OnDisable() {
    if (playing_ || !oneShots_.empty()) Stop();
}

void AudioSource::OnDestroy() {
    Audio::Device().Forget(*this);
}

void AudioSource::Update() {
    // Real time: a paused game does not slow its sounds; pitch speeds playback up or down.
    const double step =
        static_cast<double>(world().time().UnscaledDeltaTime()) * std::max(0.0f, pitch);
    if (playing_) {
        const AudioClip* c = clip.get();
        const double length = c ? c->length : 0;
        position_ += step;
        if (!c || length <= 0) {
            playing_ = false;
            position_ = 0;
        } else if (TimeAtLeast(position_, length)) {
            // Reached within the shared tolerance: frame steps sum a hair short of a clip's
            // length, and the clip must not play one frame longer for it.
            if (loop) {
                position_ = std::fmod(position_, length);
                if (TimeAtLeast(position_, length)) position_ = 0;
            } else {
                playing_ = false;
                position_ = 0;
            }
        }
    }
    for (OneShot& s : oneShots_) s.position += step;
    std::erase_if(oneShots_,
                  [](const OneShot& s) { return TimeAtLeast(s.position, s.clip->length); });
    if (playing_ || !oneShots_.empty()) Audio::Device().Follow(*this);
}

IC_REGISTER(AudioSource, t) {
    t.Field("clip", &AudioSource::clip);
    t.Field("loop", &AudioSource::loop);
    t.Field("mute", &AudioSource::mute);
    t.Field("playOnAwake", &AudioSource::playOnAwake);
    t.Field("volume", &AudioSource::volume);
    t.Field("pitch", &AudioSource::pitch);
    t.Op("Play", &AudioSource::Play);
    t.Op("Stop", &AudioSource::Stop);
}

}  // namespace engine
