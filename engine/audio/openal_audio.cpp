/*
 * Turns the events of audio sources into OpenAL playback. Record sends a clip or one-shot through
 * BufferFor, which decodes its file once, then to a voice from a fixed pool, which Begin starts.
 * Follow passes later changes of level, pitch and looping on to the voices a source owns; Stop,
 * Forget and Detached give voices back. Voices are tied to sources by address, so a source has to
 * be forgotten before it dies. Without a context the requests return early and nothing sounds.
 */
#include "engine/audio/openal_audio.h"

#include <AL/al.h>
#include <AL/alc.h>
#ifndef __EMSCRIPTEN__
#include <AL/alext.h>
#else
// The browser's OpenAL mixes into the page's audio context and has no loopback device.
using LPALCRENDERSAMPLESSOFT = void (*)(ALCdevice*, ALCvoid*, ALCsizei);
#endif

#include <algorithm>
#include <array>
#include <cstdlib>
#include <unordered_map>

#include "engine/scene/log.h"

// libstb already holds the decoder; only its declarations are wanted here.
#define STB_VORBIS_HEADER_ONLY
#include <stb/stb_vorbis.h>

namespace engine {

std::optional<DecodedSound> DecodeOggVorbis(const std::filesystem::path& file, std::string* error) {
    const auto fail = [error](std::string why) -> std::optional<DecodedSound> {
        if (error) *error = std::move(why);
        return std::nullopt;
    };
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return fail("there is no such file");
    int channels = 0, rate = 0;
    short* data = nullptr;
    const int frames = stb_vorbis_decode_filename(file.c_str(), &channels, &rate, &data);
    if (frames < 0 || !data || channels <= 0 || rate <= 0) {
        // The decoder allocates with malloc, so free matches it; a null pointer is fine here.
        std::free(data);
        return fail("it is not an Ogg Vorbis stream that can be decoded");
    }
    DecodedSound out;
    out.channels = channels;
    out.rate = rate;
    // The decoder counts frames per channel: 1000 stereo frames are 2000 interleaved values.
    out.samples.assign(data, data + static_cast<std::size_t>(frames) * channels);
    std::free(data);
    return out;
}

namespace {

// Mute wins over both factors, and negative ones count as 0 because OpenAL rejects a negative
// gain. Volume 0.5 with scale 0.5 gives 0.25.
float GainOf(const AudioSource& s, float scale) {
    return s.mute ? 0.0f : std::max(0.0f, s.volume) * std::max(0.0f, scale);
}

}  // namespace

// A null context is the silent state: Start fails without one, and Open and OpenLoopback fall back
// to a fresh Impl that has none.
struct OpenALAudio::Impl {
    // One OpenAL source of the pool: the clip of an audio source (`main`) or one of its one-shots.
    struct Voice {
        ALuint id = 0;
        const AudioSource* owner = nullptr;  // nullptr: free
        bool main = false;
        float scale = 1;  // a one-shot's volume scale
        // A serial number taken from `starts`, not a time; the lower one began earlier.
        std::uint64_t started = 0;
        // What was last given to OpenAL, so that an unchanged source costs no calls.
        float gain = -1, pitch = -1;
        bool loop = false;
    };

    std::filesystem::path audioDir;
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    LPALCRENDERSAMPLESSOFT renderSamples = nullptr;  // loopback only
    std::array<Voice, kVoices> voices{};
    std::uint64_t starts = 0;
    // Per clip file; 0 for a file that failed (said once) or holds nothing.
    std::unordered_map<std::string, ALuint> buffers;
    bool saidPoolFull = false;

    bool Live() const { return context != nullptr; }

    ~Impl() {
        if (context) {
            // Another device may have been opened since: its context is current again after.
            ALCcontext* const current = alcGetCurrentContext();
            alcMakeContextCurrent(context);
            // Sources go before buffers, since OpenAL refuses to delete a buffer that is still
            // attached to a source.
            for (Voice& v : voices) {
                if (!v.id) continue;
                alSourceStop(v.id);
                alDeleteSources(1, &v.id);
            }
            for (auto& [file, buffer] : buffers)
                if (buffer) alDeleteBuffers(1, &buffer);
            alcMakeContextCurrent(current == context ? nullptr : current);
            alcDestroyContext(context);
        }
        if (device) alcCloseDevice(device);
    }

    // Makes the pool; false when OpenAL refuses (the device then stays silent).
    bool Start() {
        // The calls below act on the current context, so it is made current first. When a source
        // cannot be created, its id stays 0 and the destructor frees the ones made before it.
        if (!context || !alcMakeContextCurrent(context)) return false;
        alDistanceModel(AL_NONE);  // the game's sounds are not placed in space
        for (Voice& v : voices) {
            alGenSources(1, &v.id);
            if (alGetError() != AL_NO_ERROR) {
                v.id = 0;
                return false;
            }
            alSourcei(v.id, AL_SOURCE_RELATIVE, AL_TRUE);
            alSource3f(v.id, AL_POSITION, 0, 0, 0);
        }
        return true;
    }

    // Clips that name the same file share one buffer. Failures are stored as 0 as well, so a bad
    // file is neither decoded nor logged again.
    ALuint BufferFor(const AudioClip& clip) {
        if (clip.file.empty()) return 0;  // a silent clip by design
        auto it = buffers.find(clip.file);
        if (it != buffers.end()) return it->second;
        ALuint buffer = 0;
        const std::filesystem::path file = audioDir / clip.file;
        std::string why;
        if (std::optional<DecodedSound> sound = DecodeOggVorbis(file, &why)) {
            if (sound->channels > 2) {
                why = "it has " + std::to_string(sound->channels) + " channels (1 or 2 play)";
            } else {
                alGenBuffers(1, &buffer);
                // OpenAL copies the samples, so the decoded sound may go away afterwards. The size
                // is in bytes: 2000 values are 4000.
                alBufferData(buffer, sound->channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16,
                             sound->samples.data(),
                             static_cast<ALsizei>(sound->samples.size() * sizeof(std::int16_t)),
                             sound->rate);
                if (alGetError() != AL_NO_ERROR) {
                    alDeleteBuffers(1, &buffer);
                    buffer = 0;
                    why = "the sound device refused its samples";
                }
            }
        }
        if (!buffer)
            Log::Warn("sound file " + file.string() + " cannot be played (" + why + "); clip \"" +
                      clip.name + "\" stays silent");
        buffers.emplace(clip.file, buffer);
        return buffer;
    }

    // A source that has not been started counts as finished too, as does one whose state cannot be
    // read, because `state` starts as stopped.
    bool Finished(const Voice& v) const {
        ALint state = AL_STOPPED;
        alGetSourcei(v.id, AL_SOURCE_STATE, &state);
        return state != AL_PLAYING && state != AL_PAUSED;
    }

    void Release(Voice& v) {
        // Stopped first, because OpenAL does not let the buffer of a playing source change. The
        // OpenAL source itself is kept for the next sound.
        alSourceStop(v.id);
        alSourcei(v.id, AL_BUFFER, 0);
        v.owner = nullptr;
        v.main = false;
    }

    // A free voice, else the one-shot that has played longest; nullptr if only clips play.
    Voice* Acquire() {
        Voice* oldest = nullptr;
        for (Voice& v : voices) {
            if (!v.id) continue;
            if (!v.owner) return &v;
            // A sound that ran out still has its owner until a search comes by here; nothing else
            // looks for ended voices.
            if (Finished(v)) {
                Release(v);
                return &v;
            }
            // Only remembered for now, as a later voice may still be free. With one-shots started
            // as 5, 9 and 7, number 5 is the one cut.
            if (!v.main && (!oldest || v.started < oldest->started)) oldest = &v;
        }
        if (oldest) Release(*oldest);
        return oldest;
    }

    Voice* MainOf(const AudioSource* s) {
        for (Voice& v : voices)
            if (v.owner == s && v.main) return &v;
        return nullptr;
    }

    // Relies on the voice's cached values matching OpenAL. A one-shot does not loop even if its
    // source's clip does.
    void Apply(Voice& v, const AudioSource& s) {
        const float gain = GainOf(s, v.scale);
        const float pitch = std::max(0.0f, s.pitch);
        if (gain != v.gain) alSourcef(v.id, AL_GAIN, v.gain = gain);
        if (pitch != v.pitch) alSourcef(v.id, AL_PITCH, v.pitch = pitch);
        const bool loop = v.main && s.loop;
        if (loop != v.loop) alSourcei(v.id, AL_LOOPING, (v.loop = loop) ? AL_TRUE : AL_FALSE);
    }

    void Begin(Voice& v, const AudioSource& s, ALuint buffer, bool main, float scale) {
        v.owner = &s;
        v.main = main;
        v.scale = scale;
        v.started = ++starts;
        // Clamped levels are at least 0, so -1 differs from both and makes Apply write them,
        // whatever the voice's last user left.
        v.gain = v.pitch = -1;
        // Written every time: the voice may come from a clip that looped.
        v.loop = main && s.loop;
        alSourcei(v.id, AL_LOOPING, v.loop ? AL_TRUE : AL_FALSE);
        alSourcei(v.id, AL_BUFFER, static_cast<ALint>(buffer));
        // Levels are set before playback starts, so the first samples are not heard at the
        // previous sound's gain.
        Apply(v, s);
        alSourcePlay(v.id);
    }

    void StopAllOf(const AudioSource* s) {
        for (Voice& v : voices)
            if (s && v.owner == s) Release(v);
    }

    // Reuses the source's own main voice if it has one, which keeps it to one clip at a time and
    // spares other sources' one-shots. A clip without a buffer still ends the previous one.
    void Play(const AudioEvent& e) {
        Voice* v = MainOf(e.sender);
        const ALuint buffer = e.asset ? BufferFor(*e.asset) : 0;
        if (!buffer) {
            if (v) Release(*v);
            return;
        }
        if (v)
            Release(*v);
        else
            v = Acquire();
        if (!v) return NoVoice();
        Begin(*v, *e.sender, buffer, true, 1);
    }

    void OneShot(const AudioEvent& e) {
        const ALuint buffer = e.asset ? BufferFor(*e.asset) : 0;
        // Checked before Acquire, so a silent clip does not cut another sound short.
        if (!buffer) return;
        Voice* v = Acquire();
        if (!v) return NoVoice();
        Begin(*v, *e.sender, buffer, false, e.volumeScale);
    }

    // Reached when each usable voice holds an unfinished main clip; logged once per device so that
    // a busy scene does not flood the log.
    void NoVoice() {
        if (saidPoolFull) return;
        saidPoolFull = true;
        Log::Warn("sound: " + std::to_string(kVoices) +
                  " clips already loop at once; a further sound is dropped");
    }
};

OpenALAudio::OpenALAudio(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here because destroying the unique_ptr needs the complete Impl.
OpenALAudio::~OpenALAudio() = default;

std::unique_ptr<OpenALAudio> OpenALAudio::Open(const std::filesystem::path& assetsDir,
                                               const char* deviceName) {
    auto impl = std::make_unique<Impl>();
    impl->audioDir = assetsDir / "audio";
    impl->device = alcOpenDevice(deviceName);
    if (impl->device) impl->context = alcCreateContext(impl->device, nullptr);
    if (!impl->Start()) {
        Log::Warn(std::string("no sound device") +
                  (deviceName ? std::string(" \"") + deviceName + "\"" : std::string()) +
                  " can be opened; the game runs silent");
        // Replacing the Impl runs the old one's destructor, which closes whatever had been opened.
        impl = std::make_unique<Impl>();
    }
    return std::unique_ptr<OpenALAudio>(new OpenALAudio(std::move(impl)));
}

std::unique_ptr<OpenALAudio> OpenALAudio::OpenLoopback(const std::filesystem::path& assetsDir,
                                                       int sampleRate) {
    auto impl = std::make_unique<Impl>();
    impl->audioDir = assetsDir / "audio";
#ifndef __EMSCRIPTEN__
    auto openLoopback = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
        alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    impl->renderSamples = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(
        alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    // Both extension functions are needed: a loopback device that cannot be rendered from would be
    // of no use.
    if (openLoopback && impl->renderSamples) impl->device = openLoopback(nullptr);
    if (impl->device) {
        // Name and value pairs ended by 0. They fix the format Render writes: one float per frame,
        // so 480 frames need room for 480 floats.
        const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT,
                                     ALC_MONO_SOFT,
                                     ALC_FORMAT_TYPE_SOFT,
                                     ALC_FLOAT_SOFT,
                                     ALC_FREQUENCY,
                                     sampleRate,
                                     0};
        impl->context = alcCreateContext(impl->device, attributes);
    }
#else
    (void)sampleRate;
#endif
    if (!impl->Start()) {
        Log::Warn("the sound loopback device cannot be opened; nothing is mixed");
        impl = std::make_unique<Impl>();
    }
    return std::unique_ptr<OpenALAudio>(new OpenALAudio(std::move(impl)));
}

bool OpenALAudio::Silent() const {
    return !impl_->Live();
}

bool OpenALAudio::Render(float* out, int frames) {
    // A device from Open has no renderSamples and ends here. Zero frames are accepted.
    if (!impl_->Live() || !impl_->renderSamples || frames < 0) return false;
    impl_->renderSamples(impl_->device, out, frames);
    return true;
}

// The event's `muted` is not consulted: a muted sound starts at gain 0 from its sender's own flag,
// so unmuting midway lets the rest be heard.
void OpenALAudio::Record(const AudioEvent& e) {
    if (!impl_->Live() || !e.sender) return;
    switch (e.kind) {
        case AudioEvent::Kind::Play:
            impl_->Play(e);
            break;
        case AudioEvent::Kind::OneShot:
            impl_->OneShot(e);
            break;
        case AudioEvent::Kind::Stop:
            impl_->StopAllOf(e.sender);
            break;
    }
}

void OpenALAudio::Follow(const AudioSource& source) {
    if (!impl_->Live()) return;
    for (Impl::Voice& v : impl_->voices)
        if (v.owner == &source) impl_->Apply(v, source);
}

// Without this a voice would keep a dangling owner, and a new source at the same address would be
// taken for the old one.
void OpenALAudio::Forget(const AudioSource& source) {
    if (impl_->Live()) impl_->StopAllOf(&source);
}

// Voices and decoded buffers stay, so the device can be installed again and play at once.
void OpenALAudio::Detached() {
    if (!impl_->Live()) return;
    for (Impl::Voice& v : impl_->voices)
        if (v.owner) impl_->Release(v);
}

}  // namespace engine
