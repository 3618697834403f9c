// OpenAL Soft: the output device, or a loopback device that mixes into memory with float samples.
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/audio/detail/backend.h"
#include "platform/log/log.h"

namespace engine::detail {
namespace {

// OpenAL has one current context per process; several systems (a test may open two) take turns.
ALCcontext* currentContext = nullptr;

// alcGetError also clears the stored error, so this has to be called once, right after the failing
// call and while the device is still open.
std::string AlcErrorText(ALCdevice* device) {
    const ALCenum error = alcGetError(device);
    const ALCchar* text = alcGetString(device, error);
    return text != nullptr ? std::string(text) : std::string("error ") + std::to_string(error);
}

class OpenAlBackend final : public AudioBackendImpl {
public:
    OpenAlBackend(ALCdevice* device, ALCcontext* context, bool loopback, int rate, int channels,
                  LPALCRENDERSAMPLESSOFT render)
        : device(device),
          context(context),
          loopback(loopback),
          rate(rate),
          channels(channels),
          render(render) {
        // Has to come first: the al calls below need a current context.
        Bind();
        // Both extension checks are kept as flags, so that CreateVoice and Update use the extra
        // enums only where the library knows them.
        spatializeControl = alIsExtensionPresent("AL_SOFT_source_spatialize") == AL_TRUE;
        canSeeDisconnect = alcIsExtensionPresent(device, "ALC_EXT_disconnect") == ALC_TRUE;
        // Sources sit on the listener and are heard at their own volume whatever the distance.
        alDistanceModel(AL_NONE);
        alGetError();
    }

    ~OpenAlBackend() override {
        Bind();
        // Sources go before buffers, because OpenAL refuses to delete a buffer that a source still
        // holds.
        for (ALuint voice : liveVoices) alDeleteSources(1, &voice);
        for (ALuint buffer : liveBuffers) alDeleteBuffers(1, &buffer);
        // The context is released before it is destroyed, and the device is closed last. Resetting
        // currentContext matters as well: a later context could be created at the same address,
        // and Bind would then take it for current and skip the switch.
        alcMakeContextCurrent(nullptr);
        currentContext = nullptr;
        alcDestroyContext(context);
        alcCloseDevice(device);
    }

    AudioBackend Kind() const override { return loopback ? AudioBackend::Loopback : AudioBackend::Device; }
    int OutputSampleRate() const override { return loopback ? rate : 0; }
    int OutputChannels() const override { return loopback ? channels : 0; }

    std::uint32_t CreateBuffer(const void* data, SampleType type, const ClipFormat& format) override {
        Bind();
        // Clips are kept as 16-bit samples: half the memory of floats, and as much as a game sound needs.
        const std::size_t count = static_cast<std::size_t>(format.frames) * format.channels;
        // Declared outside the branch because `bytes` may point into it until alBufferData has
        // run.
        std::vector<std::int16_t> converted;
        const void* bytes = data;
        if (type == SampleType::Float32) {
            const auto* in = static_cast<const float*>(data);
            converted.resize(count);
            for (std::size_t i = 0; i < count; ++i) {
                // NaN would pass through clamp, and lround has no defined result for it, so
                // non-finite samples become silence.
                const float s = std::isfinite(in[i]) ? std::clamp(in[i], -1.0f, 1.0f) : 0.0f;
                // Scaled by 32768, so -1 gives -32768 and 0.5 gives 16384. A sample of 1 would
                // give 32768, one more than 16 bits hold, hence the cap at 32767.
                converted[i] = static_cast<std::int16_t>(std::lround(std::min(s * 32768.0f, 32767.0f)));
            }
            bytes = converted.data();
        }
        const ALenum alFormat = format.channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
        const std::size_t size = count * sizeof(std::int16_t);
        // Drops an error left by an earlier call, such as a setter that does not read its own, so
        // the checks below judge only this buffer.
        alGetError();
        ALuint buffer = 0;
        alGenBuffers(1, &buffer);
        if (alGetError() != AL_NO_ERROR) {
            LogWarning("audio: cannot make a sound buffer");
            return 0;
        }
        // OpenAL copies the samples during this call, so neither `data` nor `converted` is needed
        // afterwards.
        alBufferData(buffer, alFormat, bytes, static_cast<ALsizei>(size), format.sampleRate);
        if (alGetError() != AL_NO_ERROR) {
            // The buffer id already exists when filling it fails, and it is not in liveBuffers
            // yet, so it has to be given back here.
            alDeleteBuffers(1, &buffer);
            LogWarning("audio: cannot load ", format.frames, " frames into a sound buffer");
            return 0;
        }
        liveBuffers.push_back(buffer);
        return buffer;
    }

    // Voices that hold the buffer must be detached first, with SetVoiceBuffer and 0, since OpenAL
    // does not delete an attached buffer.
    void DeleteBuffer(std::uint32_t buffer) override {
        Bind();
        const ALuint id = buffer;
        alDeleteBuffers(1, &id);
        alGetError();
        Forget(liveBuffers, buffer);
    }

    std::uint32_t CreateVoice() override {
        Bind();
        alGetError();
        ALuint voice = 0;
        alGenSources(1, &voice);
        if (alGetError() != AL_NO_ERROR) {
            LogWarning("audio: no more sound sources");
            return 0;
        }
        // The position is read as an offset from the listener, so zero keeps the voice on it
        // wherever the listener is.
        alSourcei(voice, AL_SOURCE_RELATIVE, AL_TRUE);
        alSource3f(voice, AL_POSITION, 0.0f, 0.0f, 0.0f);
        // By default OpenAL Soft treats mono clips as points in space and leaves stereo ones
        // alone; this makes both play flat.
        if (spatializeControl) alSourcei(voice, AL_SOURCE_SPATIALIZE_SOFT, AL_FALSE);
        alGetError();
        liveVoices.push_back(voice);
        return voice;
    }

    void DeleteVoice(std::uint32_t voice) override {
        Bind();
        const ALuint id = voice;
        alSourceStop(id);
        alDeleteSources(1, &id);
        alGetError();
        Forget(liveVoices, voice);
    }

    void SetVoiceBuffer(std::uint32_t voice, std::uint32_t buffer) override {
        Bind();
        // OpenAL rejects a change of AL_BUFFER on a playing or paused source, so the stop has to
        // come first.
        alSourceStop(voice);
        alSourcei(voice, AL_BUFFER, static_cast<ALint>(buffer));
        alGetError();
    }

    void SetVoicePitch(std::uint32_t voice, float pitch) override {
        Bind();
        alSourcef(voice, AL_PITCH, pitch);
    }

    void SetVoiceGain(std::uint32_t voice, float gain) override {
        Bind();
        alSourcef(voice, AL_GAIN, gain);
    }

    void SetVoiceLoop(std::uint32_t voice, bool loop) override {
        Bind();
        alSourcei(voice, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    }

    void PlayVoice(std::uint32_t voice) override {
        Bind();
        // On a source that is already playing, this starts again from the beginning.
        alSourcePlay(voice);
        alGetError();
    }

    void StopVoice(std::uint32_t voice) override {
        Bind();
        alSourceStop(voice);
        alGetError();
    }

    bool VoicePlaying(std::uint32_t voice) const override {
        Bind();
        // Preset so that a failed query, which leaves the variable untouched, reads as not
        // playing.
        ALint state = AL_STOPPED;
        alGetSourcei(voice, AL_SOURCE_STATE, &state);
        return state == AL_PLAYING;
    }

    void SetListenerGain(float gain) override {
        Bind();
        alListenerf(AL_GAIN, gain);
    }

    void Update(double) override {
        // Once `lost` is set it stays set, which limits the warning to one line.
        if (!canSeeDisconnect || lost) return;
        ALCint connected = ALC_TRUE;
        alcGetIntegerv(device, ALC_CONNECTED, 1, &connected);
        if (connected == ALC_FALSE) {
            // The library stops every source of a lost device, so the game goes on in silence.
            lost = true;
            LogWarning("audio: the output device was lost; sound is off");
        }
    }

    bool Render(float* out, int frames) override {
        if (!loopback || render == nullptr) return false;
        Bind();
        // `out` must have room for frames × channels floats. This call is what moves loopback
        // time: sources advance by the frames rendered here, not by the seconds given to Update.
        render(device, out, frames);
        return true;
    }

private:
    void Bind() const {
        // Skips the switch when this context is already current. That holds only while every
        // context change in the process also updates currentContext.
        if (currentContext != context) {
            alcMakeContextCurrent(context);
            currentContext = context;
        }
    }

    static void Forget(std::vector<ALuint>& list, ALuint id) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (list[i] == id) {
                // Order does not matter, so the last entry fills the gap: removing 5 from {5, 7,
                // 9} leaves {9, 7}.
                list[i] = list.back();
                list.pop_back();
                return;
            }
        }
    }

    ALCdevice* device;
    ALCcontext* context;
    bool loopback;
    int rate;
    int channels;
    // Null for an output device; Render checks it before use.
    LPALCRENDERSAMPLESSOFT render;
    bool spatializeControl = false;
    bool canSeeDisconnect = false;
    bool lost = false;
    std::vector<ALuint> liveBuffers;
    std::vector<ALuint> liveVoices;
};

#ifndef __EMSCRIPTEN__
// ALSA's error handler type: file, line, function, error number, printf format and its arguments.
using AlsaErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);

void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}
#endif

// Opening the output device on a machine without a sound card makes ALSA and OpenAL Soft print several
// lines of their own to stderr. Their logs are quietened (unless the user asked for OpenAL Soft's log), so
// that the one warning below says it all. ALSA is reached only when its library is there; it stays loaded,
// so the handler set here is the one OpenAL Soft's ALSA backend meets.
void QuietLibraryLogs() {
    static bool done = false;
    if (done) return;
    done = true;
    setenv("ALSOFT_LOGLEVEL", "0", 0);
#ifndef __EMSCRIPTEN__  // the browser's OpenAL has no ALSA underneath and no libraries to load
    void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
    if (alsa == nullptr) return;
    using SetHandler = int (*)(AlsaErrorHandler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler")))
        set(&IgnoreAlsaError);
#endif
}

// Attributes common to both kinds of device, closed by the caller with 0.
void AddCommonAttributes(ALCdevice* device, std::vector<ALCint>& attributes) {
    // Plain stereo: no head-related filtering, which would colour every sound.
    if (alcIsExtensionPresent(device, "ALC_SOFT_HRTF") == ALC_TRUE) {
        attributes.insert(attributes.end(), {ALC_HRTF_SOFT, ALC_FALSE});
    }
}

std::unique_ptr<AudioBackendImpl> OpenDevice(const AudioSettings& settings) {
    const char* name = settings.deviceName.empty() ? nullptr : settings.deviceName.c_str();
    QuietLibraryLogs();
    ALCdevice* device = alcOpenDevice(name);
    if (device == nullptr) {
        LogWarning("audio: no sound device", name != nullptr ? " \"" + settings.deviceName + "\"" : "",
                   "; sound is off");
        return nullptr;
    }
    std::vector<ALCint> attributes;
    AddCommonAttributes(device, attributes);
    attributes.push_back(0);
    ALCcontext* context = alcCreateContext(device, attributes.data());
    if (context == nullptr) {
        LogWarning("audio: the output device does not start (", AlcErrorText(device), "); sound is off");
        alcCloseDevice(device);
        return nullptr;
    }
    return std::make_unique<OpenAlBackend>(device, context, false, 0, 0, nullptr);
}

std::unique_ptr<AudioBackendImpl> OpenLoopback(const AudioSettings& settings) {
    // Loopback belongs to the library rather than to one device, so it is looked up with a null
    // device before anything is opened.
    if (alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback") != ALC_TRUE) {
        LogWarning("audio: loopback rendering is not available; sound is off");
        return nullptr;
    }
    auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
        alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    auto supported = reinterpret_cast<LPALCISRENDERFORMATSUPPORTEDSOFT>(
        alcGetProcAddress(nullptr, "alcIsRenderFormatSupportedSOFT"));
    auto render =
        reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    if (open == nullptr || supported == nullptr || render == nullptr) {
        LogWarning("audio: loopback rendering is not available; sound is off");
        return nullptr;
    }
    // Any value other than 1 becomes stereo, so `channels` and `layout` always agree.
    const int channels = settings.loopbackChannels == 1 ? 1 : 2;
    const ALCenum layout = channels == 1 ? ALC_MONO_SOFT : ALC_STEREO_SOFT;
    const int rate = settings.loopbackSampleRate;
    ALCdevice* device = open(nullptr);
    if (device == nullptr) {
        LogWarning("audio: cannot open a loopback device; sound is off");
        return nullptr;
    }
    // The rate is tested first, so zero or a negative value never reaches the library. The format
    // query needs an open device, which is why a refusal has to close it again.
    if (rate <= 0 || supported(device, rate, layout, ALC_FLOAT_SOFT) != ALC_TRUE) {
        LogWarning("audio: loopback rendering at ", rate, " Hz, ", channels,
                   " channels is not supported; sound is off");
        alcCloseDevice(device);
        return nullptr;
    }
    // Key and value pairs. A loopback context has no hardware to take a format from, so all three
    // parts are stated; float matches the samples Render writes.
    std::vector<ALCint> attributes = {ALC_FORMAT_CHANNELS_SOFT, layout,        ALC_FORMAT_TYPE_SOFT,
                                      ALC_FLOAT_SOFT,           ALC_FREQUENCY, rate};
    AddCommonAttributes(device, attributes);
    // Rendered samples are measured in tests: no limiter bending the levels.
    if (alcIsExtensionPresent(device, "ALC_SOFT_output_limiter") == ALC_TRUE) {
        attributes.insert(attributes.end(), {ALC_OUTPUT_LIMITER_SOFT, ALC_FALSE});
    }
    attributes.push_back(0);
    ALCcontext* context = alcCreateContext(device, attributes.data());
    if (context == nullptr) {
        LogWarning("audio: the loopback device does not start (", AlcErrorText(device), "); sound is off");
        alcCloseDevice(device);
        return nullptr;
    }
    return std::make_unique<OpenAlBackend>(device, context, true, rate, channels, render);
}

}  // namespace

// Every value except Loopback opens the output device, Null included, so a caller that wants
// silence has to use MakeNullBackend instead.
std::unique_ptr<AudioBackendImpl> OpenOpenAlBackend(const AudioSettings& settings) {
    return settings.backend == AudioBackend::Loopback ? OpenLoopback(settings) : OpenDevice(settings);
}

}  // namespace engine::detail
