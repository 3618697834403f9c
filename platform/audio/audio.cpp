#include "platform/audio/audio.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <unordered_map>

#include "platform/audio/detail/backend.h"
#include "platform/log/log.h"

namespace engine {

// Matching is exact and case-sensitive; other names give nullopt, which leaves the choice of a
// default to the caller.
std::optional<AudioBackend> AudioBackendFromName(std::string_view name) {
    if (name == "device") return AudioBackend::Device;
    if (name == "null") return AudioBackend::Null;
    if (name == "loopback") return AudioBackend::Loopback;
    return std::nullopt;
}

std::string_view AudioBackendName(AudioBackend backend) {
    switch (backend) {
        case AudioBackend::Device:
            return "device";
        case AudioBackend::Null:
            return "null";
        case AudioBackend::Loopback:
            return "loopback";
    }
    // Reached only by a value outside the enum, such as one cast from a bad integer.
    return "null";
}

namespace {

// The lower bound stays above zero, so a pitch of 0 or less becomes very slow playback rather than
// a stop or a reversal.
constexpr float kMinPitch = 0.01f;
constexpr float kMaxPitch = 8.0f;
constexpr int kMinSampleRate = 1000;
constexpr int kMaxSampleRate = 384000;
constexpr std::size_t kMaxSamples = std::size_t{1} << 29;  // an hour and more of stereo; 1 GiB as 16-bit

// NaN needs its own test because std::clamp would hand it through: both of its comparisons are
// false.
float Clamp01(float value) {
    return std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
}

}  // namespace

// The ids given to callers are the map keys, while buffer and voice are the backend's own handles.
// The two number ranges are separate and must not be mixed. A handle of 0 means none.
struct AudioSystem::Impl {
    struct Clip {
        std::string name;
        detail::ClipFormat format;
        std::uint32_t buffer = 0;
    };
    struct Source {
        std::uint32_t voice = 0;
        // Refers to the clip by id and does not own it; DestroyClip resets this field in each
        // source that uses the clip.
        AudioClipId clip;
        float pitch = 1.0f;
        float volume = 1.0f;
        bool loop = false;
    };

    std::unique_ptr<detail::AudioBackendImpl> backend;
    std::unordered_map<std::uint32_t, Clip> clips;
    std::unordered_map<std::uint32_t, Source> sources;
    std::uint32_t nextClip = 1;  // ids are never reused, so a stale id can never name a newer object
    std::uint32_t nextSource = 1;
    float listenerVolume = 1.0f;

    Source* FindSource(AudioSourceId id) {
        auto it = sources.find(id.value);
        return it != sources.end() ? &it->second : nullptr;
    }
    const Source* FindSource(AudioSourceId id) const {
        auto it = sources.find(id.value);
        return it != sources.end() ? &it->second : nullptr;
    }
    const Clip* FindClip(AudioClipId id) const {
        auto it = clips.find(id.value);
        return it != clips.end() ? &it->second : nullptr;
    }

    // All CreateClip overloads end here. The count is in samples over all channels, not frames,
    // and a rejected clip gives an empty id after a warning.
    AudioClipId AddClip(std::string_view name, const void* data, detail::SampleType type, std::size_t count,
                        int channels, int sampleRate) {
        if (channels != 1 && channels != 2) {
            LogWarning("audio: clip \"", name, "\" has ", channels, " channels; only 1 or 2 play");
            return {};
        }
        if (sampleRate < kMinSampleRate || sampleRate > kMaxSampleRate) {
            LogWarning("audio: clip \"", name, "\" has an unusable sample rate of ", sampleRate, " Hz");
            return {};
        }
        const std::size_t frames = count / static_cast<std::size_t>(channels);
        // Interleaved data must fill whole frames: 7 samples in stereo make 3 frames with 1 left
        // over and are refused. The length is capped at an hour, so at 1000 Hz at most 3,600,000
        // frames pass.
        if (frames == 0 || count % static_cast<std::size_t>(channels) != 0 ||
            frames > static_cast<std::size_t>(sampleRate) * 3600 || count > kMaxSamples) {
            LogWarning("audio: clip \"", name, "\" has ", count, " samples for ", channels,
                       " channels; not a playable length");
            return {};
        }
        // The narrowing to int cannot overflow, as kMaxSamples holds the frame count to 2^29.
        detail::ClipFormat format{static_cast<int>(frames), channels, sampleRate};
        const std::uint32_t buffer = backend->CreateBuffer(data, type, format);
        // Leaving before nextClip moves means a failed upload uses up no id and leaves no entry
        // behind.
        if (buffer == 0) return {};
        const AudioClipId id{nextClip++};
        clips[id.value] = Clip{std::string(name), format, buffer};
        return id;
    }
};

// A backend exists from here on, so the other methods use it without a null check.
AudioSystem::AudioSystem(const AudioSettings& settings) : impl(std::make_unique<Impl>()) {
    if (settings.backend != AudioBackend::Null) impl->backend = detail::OpenOpenAlBackend(settings);
    // Also covers an OpenAL backend that could not be opened: the game runs on without sound, and
    // Backend() tells which kind is in use.
    if (!impl->backend) impl->backend = detail::MakeNullBackend();
    SetListenerVolume(settings.listenerVolume);
}

AudioSystem::~AudioSystem() {
    // Sources first: a buffer cannot be freed while a source holds it.
    for (auto& [id, source] : impl->sources) impl->backend->DeleteVoice(source.voice);
    for (auto& [id, clip] : impl->clips) impl->backend->DeleteBuffer(clip.buffer);
}

AudioBackend AudioSystem::Backend() const {
    return impl->backend->Kind();
}
int AudioSystem::OutputSampleRate() const {
    return impl->backend->OutputSampleRate();
}
int AudioSystem::OutputChannels() const {
    return impl->backend->OutputChannels();
}

AudioClipId AudioSystem::CreateClip(std::string_view name, std::span<const float> samples, int channels,
                                    int sampleRate) {
    return impl->AddClip(name, samples.data(), detail::SampleType::Float32, samples.size(), channels,
                         sampleRate);
}

AudioClipId AudioSystem::CreateClip(std::string_view name, std::span<const std::int16_t> samples,
                                    int channels, int sampleRate) {
    return impl->AddClip(name, samples.data(), detail::SampleType::Int16, samples.size(), channels,
                         sampleRate);
}

AudioClipId AudioSystem::CreateClip(std::string_view name, const PcmBuffer& pcm) {
    return CreateClip(name, std::span<const float>(pcm.samples), pcm.channels, pcm.sampleRate);
}

// The clip is named after the file without folder or extension, so sounds/door.wav becomes "door".
// A file that cannot be read gives an empty id.
AudioClipId AudioSystem::LoadClip(const std::filesystem::path& path) {
    std::optional<PcmBuffer> pcm = ReadWavFile(path);
    if (!pcm) return {};
    return CreateClip(path.stem().string(), *pcm);
}

void AudioSystem::DestroyClip(AudioClipId clip) {
    auto it = impl->clips.find(clip.value);
    if (it == impl->clips.end()) return;
    // Sources are detached before the buffer is deleted, for the same reason as in the destructor.
    // They stay valid and can be given another clip.
    for (auto& [id, source] : impl->sources) {
        if (source.clip == clip) {
            impl->backend->SetVoiceBuffer(source.voice, 0);
            source.clip = {};
        }
    }
    impl->backend->DeleteBuffer(it->second.buffer);
    impl->clips.erase(it);
}

bool AudioSystem::IsClip(AudioClipId clip) const {
    return impl->FindClip(clip) != nullptr;
}

std::string AudioSystem::ClipName(AudioClipId clip) const {
    const Impl::Clip* c = impl->FindClip(clip);
    return c != nullptr ? c->name : std::string();
}

double AudioSystem::ClipLength(AudioClipId clip) const {
    const Impl::Clip* c = impl->FindClip(clip);
    return c != nullptr ? c->format.Seconds() : 0.0;
}

// The backend may run out of voices, in which case the result is an empty id and no id is spent.
AudioSourceId AudioSystem::CreateSource() {
    const std::uint32_t voice = impl->backend->CreateVoice();
    if (voice == 0) return {};
    const AudioSourceId id{impl->nextSource++};
    Impl::Source source;
    source.voice = voice;
    impl->sources[id.value] = source;
    return id;
}

void AudioSystem::DestroySource(AudioSourceId source) {
    auto it = impl->sources.find(source.value);
    if (it == impl->sources.end()) return;
    impl->backend->DeleteVoice(it->second.voice);
    impl->sources.erase(it);
}

bool AudioSystem::IsSource(AudioSourceId source) const {
    return impl->FindSource(source) != nullptr;
}

// Stops playback even when the same clip is set again. An unknown or empty clip id leaves the
// source without a clip.
void AudioSystem::SetClip(AudioSourceId source, AudioClipId clip) {
    Impl::Source* s = impl->FindSource(source);
    if (s == nullptr) return;
    const Impl::Clip* c = impl->FindClip(clip);
    // The voice is stopped before its buffer is exchanged, as OpenAL refuses a new buffer on a
    // playing source.
    impl->backend->StopVoice(s->voice);
    impl->backend->SetVoiceBuffer(s->voice, c != nullptr ? c->buffer : 0);
    s->clip = c != nullptr ? clip : AudioClipId{};
}

AudioClipId AudioSystem::Clip(AudioSourceId source) const {
    const Impl::Source* s = impl->FindSource(source);
    return s != nullptr ? s->clip : AudioClipId{};
}

void AudioSystem::SetPitch(AudioSourceId source, float pitch) {
    Impl::Source* s = impl->FindSource(source);
    if (s == nullptr) return;
    // NaN falls back to normal speed and the rest is clamped, so Pitch may return a different
    // value than was set: 20 reads back as 8.
    s->pitch = std::isnan(pitch) ? 1.0f : std::clamp(pitch, kMinPitch, kMaxPitch);
    impl->backend->SetVoicePitch(s->voice, s->pitch);
}

float AudioSystem::Pitch(AudioSourceId source) const {
    const Impl::Source* s = impl->FindSource(source);
    return s != nullptr ? s->pitch : 1.0f;
}

// The value is held to 0 to 1, with NaN taken as silence, so a source can be made quieter but not
// amplified.
void AudioSystem::SetVolume(AudioSourceId source, float volume) {
    Impl::Source* s = impl->FindSource(source);
    if (s == nullptr) return;
    s->volume = Clamp01(volume);
    impl->backend->SetVoiceGain(s->voice, s->volume);
}

float AudioSystem::Volume(AudioSourceId source) const {
    const Impl::Source* s = impl->FindSource(source);
    return s != nullptr ? s->volume : 1.0f;
}

void AudioSystem::SetLoop(AudioSourceId source, bool loop) {
    Impl::Source* s = impl->FindSource(source);
    if (s == nullptr) return;
    s->loop = loop;
    impl->backend->SetVoiceLoop(s->voice, loop);
}

bool AudioSystem::Loop(AudioSourceId source) const {
    const Impl::Source* s = impl->FindSource(source);
    return s != nullptr && s->loop;
}

// A source without a clip is left alone, including one whose clip has since been destroyed.
void AudioSystem::Play(AudioSourceId source) {
    Impl::Source* s = impl->FindSource(source);
    if (s == nullptr || !s->clip) return;
    impl->backend->PlayVoice(s->voice);
}

void AudioSystem::Stop(AudioSourceId source) {
    if (Impl::Source* s = impl->FindSource(source)) impl->backend->StopVoice(s->voice);
}

bool AudioSystem::IsPlaying(AudioSourceId source) const {
    const Impl::Source* s = impl->FindSource(source);
    return s != nullptr && impl->backend->VoicePlaying(s->voice);
}

// The constructor also goes through here, so the volume from the settings gets the same clamping.
void AudioSystem::SetListenerVolume(float volume) {
    impl->listenerVolume = Clamp01(volume);
    impl->backend->SetListenerGain(impl->listenerVolume);
}

float AudioSystem::ListenerVolume() const {
    return impl->listenerVolume;
}

void AudioSystem::Update(double seconds) {
    impl->backend->Update(seconds);
}

// The size of out is in floats, not frames: 256 frames in stereo need at least 512. False is also
// returned when the backend has no output channels.
bool AudioSystem::Render(std::span<float> out, int frames) {
    const int channels = impl->backend->OutputChannels();
    // The negative test comes first because the cast would turn -1 into a huge size.
    if (frames < 0 || channels == 0 || out.size() < static_cast<std::size_t>(frames) * channels) return false;
    if (frames == 0) return true;
    return impl->backend->Render(out.data(), frames);
}

// Takes all its sources up front, so later use creates none. The pool keeps a reference to the
// audio system and must be destroyed before it.
AudioPool::AudioPool(AudioSystem& audio, int count) : audio(audio) {
    assert(count >= 0);
    sources.reserve(static_cast<std::size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
        const AudioSourceId source = audio.CreateSource();
        if (!source) break;  // the backend ran out; the pool is smaller (logged by the backend)
        sources.push_back(source);
    }
}

AudioPool::~AudioPool() {
    for (AudioSourceId source : sources) audio.DestroySource(source);
}

// An index out of range gives an empty id, which the AudioSystem calls then ignore.
AudioSourceId AudioPool::Source(int index) const {
    return index >= 0 && index < Size() ? sources[static_cast<std::size_t>(index)] : AudioSourceId{};
}

bool AudioPool::IsBusy(int index) const {
    const AudioSourceId source = Source(index);
    return source && audio.IsPlaying(source);
}

// Asks the backend about each source on every call, so a sound that has ended drops out by itself.
int AudioPool::BusyCount() const {
    return static_cast<int>(std::count_if(sources.begin(), sources.end(),
                                          [this](AudioSourceId s) { return audio.IsPlaying(s); }));
}

// The source is not reserved: until Play is called on it, a second call returns the same one. An
// empty id means that all are busy or the pool is empty.
AudioSourceId AudioPool::FirstFree() const {
    for (AudioSourceId source : sources) {
        if (!audio.IsPlaying(source)) return source;
    }
    return {};
}

}  // namespace engine
