// Audio playback: clips made from PCM samples, sources that play them with pitch, volume and loop, one
// listener, and a fixed pool of sources for one-shot sounds.
//
//   engine::AudioSystem audio({});                       // the sound card, or silence when there is none
//   auto clip = audio.LoadClip("content/sounds/EatCoin.wav");
//   engine::AudioPool pool(audio, 8);
//   if (auto source = pool.FirstFree()) {
//       audio.SetClip(source, clip);
//       audio.SetPitch(source, 0.75f);
//       audio.Play(source);
//   }
//   audio.Update(frameSeconds);                          // once per frame, unscaled time
//
// Backends: the output device (OpenAL Soft), `Null` (no output; sources still run their course in time
// given to Update, so "playing" means the same as with a sound card) and `Loopback` (samples rendered on
// request, for tests). A device that cannot be opened never stops the game: one log line, then the null
// backend. Clips and sources are addressed by ids; an id that was destroyed, or was never made, is ignored
// by every call and reads as the documented default. Everything runs on the game thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class AudioBackend {
    Device,    ///< the system's output device through OpenAL Soft
    Null,      ///< no output at all
    Loopback,  ///< OpenAL Soft mixing into memory, read with AudioSystem::Render (float samples)
};

/// "device", "null", "loopback"; none for any other text.
std::optional<AudioBackend> AudioBackendFromName(std::string_view name);
std::string_view AudioBackendName(AudioBackend backend);

struct AudioSettings {
    AudioBackend backend = AudioBackend::Device;  ///< wanted backend; falls back to Null when it fails
    std::string deviceName;                       ///< output device name; empty = the system default
    int loopbackSampleRate = 48000;               ///< Hz, Loopback only
    int loopbackChannels = 2;                     ///< 1 (mono) or 2 (stereo, interleaved), Loopback only
    float listenerVolume = 1.0f;                  ///< overall volume, 0..1
};

/// A clip id; 0 is none.
struct AudioClipId {
    std::uint32_t value = 0;
    explicit operator bool() const { return value != 0; }
    friend bool operator==(AudioClipId, AudioClipId) = default;
};

/// A source id; 0 is none.
struct AudioSourceId {
    std::uint32_t value = 0;
    explicit operator bool() const { return value != 0; }
    friend bool operator==(AudioSourceId, AudioSourceId) = default;
};

/// Interleaved PCM samples in -1..1.
struct PcmBuffer {
    int channels = 1;        ///< 1 or 2
    int sampleRate = 44100;  ///< Hz
    std::vector<float> samples;

    int Frames() const { return channels > 0 ? static_cast<int>(samples.size()) / channels : 0; }
    double Seconds() const { return sampleRate > 0 ? static_cast<double>(Frames()) / sampleRate : 0.0; }
};

/// Reads a RIFF/WAVE file image: integer PCM of 8, 16, 24 or 32 bits or 32-bit float, mono or stereo
/// (plain or extensible header). None for anything else or a damaged file.
std::optional<PcmBuffer> ReadWav(std::span<const std::uint8_t> bytes);
/// Reads a WAV file from disk; none (with a log line) when it cannot be read or parsed.
std::optional<PcmBuffer> ReadWavFile(const std::filesystem::path& path);
/// The file image of `pcm` as 16-bit PCM WAV (samples clamped to -1..1). Empty for an invalid buffer.
std::vector<std::uint8_t> EncodeWav16(const PcmBuffer& pcm);
/// Writes `pcm` as a 16-bit PCM WAV file; false (with a log line) on failure.
bool WriteWavFile(const std::filesystem::path& path, const PcmBuffer& pcm);

class AudioSystem {
public:
    explicit AudioSystem(const AudioSettings& settings = {});
    ~AudioSystem();
    AudioSystem(const AudioSystem&) = delete;
    AudioSystem& operator=(const AudioSystem&) = delete;

    /// The backend in use: the wanted one, or Null after a fallback.
    AudioBackend Backend() const;
    /// Sample rate and channel count of Render's output (Loopback only; 0 otherwise).
    int OutputSampleRate() const;
    int OutputChannels() const;

    // Clips. Names are free text ("EatCoin"); a clip made from a file is named after the file's stem.
    /// Copies `samples` (interleaved, `channels` 1 or 2, `sampleRate` 1000..384000 Hz) and keeps them as
    /// 16-bit samples (floats clamped to -1..1); none for bad input.
    AudioClipId CreateClip(std::string_view name, std::span<const float> samples, int channels,
                           int sampleRate);
    AudioClipId CreateClip(std::string_view name, std::span<const std::int16_t> samples, int channels,
                           int sampleRate);
    AudioClipId CreateClip(std::string_view name, const PcmBuffer& pcm);
    /// A clip from a WAV file; none (with a log line) when the file is missing or damaged.
    AudioClipId LoadClip(const std::filesystem::path& path);
    /// Stops and detaches it from every source that holds it, then frees it.
    void DestroyClip(AudioClipId clip);
    bool IsClip(AudioClipId clip) const;
    /// Empty for none.
    std::string ClipName(AudioClipId clip) const;
    /// Length in seconds at pitch 1; 0 for none.
    double ClipLength(AudioClipId clip) const;

    // Sources. Fresh source: no clip, pitch 1, volume 1, no loop, stopped. Sources play without position
    // (all game sounds are flat, not placed in 3D).
    /// None when the backend has no more sources (logged).
    AudioSourceId CreateSource();
    void DestroySource(AudioSourceId source);
    bool IsSource(AudioSourceId source) const;
    /// Stops the source and gives it `clip` (none detaches it).
    void SetClip(AudioSourceId source, AudioClipId clip);
    AudioClipId Clip(AudioSourceId source) const;
    /// Playback rate factor: 0.75 plays 1/0.75 times as long and that much lower. Clamped to 0.01..8.
    void SetPitch(AudioSourceId source, float pitch);
    float Pitch(AudioSourceId source) const;
    /// Clamped to 0..1.
    void SetVolume(AudioSourceId source, float volume);
    float Volume(AudioSourceId source) const;
    void SetLoop(AudioSourceId source, bool loop);
    bool Loop(AudioSourceId source) const;
    /// Plays the clip from its start (restarts a playing source). Nothing without a clip.
    void Play(AudioSourceId source);
    void Stop(AudioSourceId source);
    /// True from Play until the clip has run out (never, when looping) or Stop.
    bool IsPlaying(AudioSourceId source) const;

    // Listener.
    /// Overall volume, clamped to 0..1.
    void SetListenerVolume(float volume);
    float ListenerVolume() const;

    /// Once per frame with the real (unscaled) frame time in seconds: runs the null backend's clock and
    /// notices a lost output device (one log line; silence from then on).
    void Update(double seconds);
    /// Loopback only: mixes the next `frames` frames into `out` (interleaved floats,
    /// frames × OutputChannels() values) and advances every source by that time. False on any other
    /// backend or when `out` is too small.
    bool Render(std::span<float> out, int frames);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

/// A fixed list of sources for one-shot sounds, made and owned by the pool. The system must outlive it.
class AudioPool {
public:
    AudioPool(AudioSystem& audio, int count);
    ~AudioPool();
    AudioPool(const AudioPool&) = delete;
    AudioPool& operator=(const AudioPool&) = delete;

    int Size() const { return static_cast<int>(sources.size()); }
    /// The source at `index` in list order; none out of range.
    AudioSourceId Source(int index) const;
    bool IsBusy(int index) const;
    int BusyCount() const;
    /// The first source in list order that is not playing; none when all are busy.
    AudioSourceId FirstFree() const;

private:
    AudioSystem& audio;
    std::vector<AudioSourceId> sources;
};

}  // namespace engine
