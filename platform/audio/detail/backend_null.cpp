// The silent backend: keeps only clip lengths and runs each playing voice on the clock given to Update,
// so sources stop when their clip would have ended and a pool fills and empties as with a sound card.
#include <cmath>
#include <unordered_map>

#include "platform/audio/detail/backend.h"

namespace engine::detail {
namespace {

// Simulates playback with arithmetic alone. CreateBuffer reduces a clip to its length in seconds,
// SetVoiceBuffer copies that length into a voice, PlayVoice starts the voice at position 0, and
// Update moves it forward until the length is reached. Because the length is copied, a voice does
// not look at its buffer again once attached. Time passes only in Update, so a started voice stays
// playing until Update runs it out or another call stops it. Calls with an unknown voice id do
// nothing.
class NullBackend final : public AudioBackendImpl {
public:
    AudioBackend Kind() const override { return AudioBackend::Null; }

    std::uint32_t CreateBuffer(const void*, SampleType, const ClipFormat& format) override {
        // Buffers and voices draw ids from one counter that starts at 1, which leaves 0 free as
        // the "none" id.
        const std::uint32_t id = nextId++;
        bufferSeconds[id] = format.Seconds();
        return id;
    }

    void DeleteBuffer(std::uint32_t buffer) override { bufferSeconds.erase(buffer); }

    std::uint32_t CreateVoice() override {
        const std::uint32_t id = nextId++;
        voices[id] = Voice{};
        return id;
    }

    void DeleteVoice(std::uint32_t voice) override { voices.erase(voice); }

    void SetVoiceBuffer(std::uint32_t voice, std::uint32_t buffer) override {
        if (Voice* v = Find(voice)) {
            auto it = bufferSeconds.find(buffer);
            // Buffer 0 or an unknown id gives length 0, which PlayVoice will not start.
            v->length = it != bufferSeconds.end() ? it->second : 0.0;
            v->playing = false;
            v->position = 0.0;
        }
    }

    void SetVoicePitch(std::uint32_t voice, float pitch) override {
        if (Voice* v = Find(voice)) v->pitch = pitch;
    }

    void SetVoiceGain(std::uint32_t, float) override {}

    void SetVoiceLoop(std::uint32_t voice, bool loop) override {
        if (Voice* v = Find(voice)) v->loop = loop;
    }

    void PlayVoice(std::uint32_t voice) override {
        if (Voice* v = Find(voice)) {
            // A voice of zero length never counts as playing, which also keeps a zero divisor out
            // of the fmod in Update.
            v->playing = v->length > 0.0;
            v->position = 0.0;
        }
    }

    void StopVoice(std::uint32_t voice) override {
        if (Voice* v = Find(voice)) {
            v->playing = false;
            v->position = 0.0;
        }
    }

    bool VoicePlaying(std::uint32_t voice) const override {
        auto it = voices.find(voice);
        return it != voices.end() && it->second.playing;
    }

    void SetListenerGain(float) override {}

    void Update(double seconds) override {
        // Written as a negation so that NaN is turned away too; it would stick in the positions.
        if (!(seconds > 0.0)) return;
        for (auto& [id, v] : voices) {
            if (!v.playing) continue;
            // Pitch scales the clock: at 0.75 a 3 s clip takes 4 s of updates.
            v.position += seconds * v.pitch;
            if (v.position < v.length) continue;
            if (v.loop) {
                // Keeps the overshoot: position 2.5 in a 1 s loop goes on at 0.5.
                v.position = std::fmod(v.position, v.length);
            } else {
                v.playing = false;
                v.position = 0.0;
            }
        }
    }

    bool Render(float*, int) override { return false; }

private:
    struct Voice {
        double length = 0.0;    // seconds of the attached clip at pitch 1
        double position = 0.0;  // seconds into the clip
        float pitch = 1.0f;
        bool loop = false;
        bool playing = false;
    };

    Voice* Find(std::uint32_t voice) {
        auto it = voices.find(voice);
        return it != voices.end() ? &it->second : nullptr;
    }

    std::uint32_t nextId = 1;
    std::unordered_map<std::uint32_t, double> bufferSeconds;
    std::unordered_map<std::uint32_t, Voice> voices;
};

}  // namespace

std::unique_ptr<AudioBackendImpl> MakeNullBackend() {
    return std::make_unique<NullBackend>();
}

}  // namespace engine::detail
