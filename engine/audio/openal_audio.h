#pragma once
// Sound out: an audio device that plays what the audio sources ask, through OpenAL.
//
// The window app does, once, while its world is current:
//
//     auto sound = engine::OpenALAudio::Open(assetsDir);   // never null
//     engine::Audio::SetDevice(sound.get());
//     ... frames ...
//     engine::Audio::SetDevice(nullptr);                   // before `sound` goes away
//
// Nothing else is needed per frame: sources report their levels as they update. Without a sound
// device the result is silent (Silent() is true) and said once in the log; the game runs on.
// Clips are decoded on first use (Ogg Vorbis, from assetsDir/audio/) and kept; a clip file that
// is missing or cannot be decoded is one log line naming it, and that clip stays silent. One
// device at a time: it owns the thread's current sound context.
//
// It lives in its own library (ironcover_openal) so that the headless runner and the tests that
// only need the recording device do not link OpenAL.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/audio/audio.h"

namespace engine {

// A decoded sound file: interleaved 16-bit samples.
struct DecodedSound {
    int channels = 0;
    int rate = 0;
    std::vector<std::int16_t> samples;
    double Seconds() const {
        return channels && rate ? static_cast<double>(samples.size()) / channels / rate : 0;
    }
};

// Decodes an Ogg Vorbis file; on failure nothing, and `error` (if given) says why.
std::optional<DecodedSound> DecodeOggVorbis(const std::filesystem::path& file,
                                            std::string* error = nullptr);

class OpenALAudio : public AudioDevice {
public:
    // Opens the system's default sound device (or the one named).
    static std::unique_ptr<OpenALAudio> Open(const std::filesystem::path& assetsDir,
                                             const char* deviceName = nullptr);
    // A device that mixes only when asked to (Render), in mono floats at `sampleRate`: tests and
    // offline tools hear exactly what would have played.
    static std::unique_ptr<OpenALAudio> OpenLoopback(const std::filesystem::path& assetsDir,
                                                     int sampleRate);
    ~OpenALAudio() override;
    OpenALAudio(const OpenALAudio&) = delete;
    OpenALAudio& operator=(const OpenALAudio&) = delete;

    // True when there is no sound device: every request is ignored.
    bool Silent() const;
    // Loopback only: mixes the next `frames` samples into `out`. False on any other device.
    bool Render(float* out, int frames);
    // Sources playing at once across all audio sources (the clip and the one-shots).
    static constexpr int kVoices = 32;

    void Record(const AudioEvent& e) override;
    void Follow(const AudioSource& source) override;
    void Forget(const AudioSource& source) override;
    void Detached() override;

private:
    struct Impl;
    explicit OpenALAudio(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine
