// The interface behind AudioSystem: one implementation on OpenAL Soft (device and loopback), one silent.
// Ids handed out here are the backend's own (0 = failed / none); AudioSystem maps its public ids to them
// and checks every argument before a call reaches a backend.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/audio/audio.h"

namespace engine::detail {

enum class SampleType { Int16, Float32 };

struct ClipFormat {
    int frames = 0;
    int channels = 1;
    int sampleRate = 44100;  ///< Hz
    double Seconds() const { return static_cast<double>(frames) / sampleRate; }
};

class AudioBackendImpl {
public:
    virtual ~AudioBackendImpl() = default;

    virtual AudioBackend Kind() const = 0;
    virtual int OutputSampleRate() const { return 0; }
    virtual int OutputChannels() const { return 0; }

    /// `data` holds format.frames × format.channels samples of `type`.
    virtual std::uint32_t CreateBuffer(const void* data, SampleType type, const ClipFormat& format) = 0;
    virtual void DeleteBuffer(std::uint32_t buffer) = 0;

    virtual std::uint32_t CreateVoice() = 0;
    virtual void DeleteVoice(std::uint32_t voice) = 0;
    /// The voice is stopped before; `buffer` 0 detaches.
    virtual void SetVoiceBuffer(std::uint32_t voice, std::uint32_t buffer) = 0;
    virtual void SetVoicePitch(std::uint32_t voice, float pitch) = 0;
    virtual void SetVoiceGain(std::uint32_t voice, float gain) = 0;
    virtual void SetVoiceLoop(std::uint32_t voice, bool loop) = 0;
    virtual void PlayVoice(std::uint32_t voice) = 0;
    virtual void StopVoice(std::uint32_t voice) = 0;
    virtual bool VoicePlaying(std::uint32_t voice) const = 0;

    virtual void SetListenerGain(float gain) = 0;
    virtual void Update(double seconds) = 0;
    virtual bool Render(float* out, int frames) = 0;
};

/// Opens the device (or a loopback device) on OpenAL Soft; none, after one log line, when that fails.
std::unique_ptr<AudioBackendImpl> OpenOpenAlBackend(const AudioSettings& settings);
std::unique_ptr<AudioBackendImpl> MakeNullBackend();

}  // namespace engine::detail
