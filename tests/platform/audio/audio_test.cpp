/*
 * Tests AudioSystem and AudioPool by playing generated sine tones and checking what comes out and
 * when. On the loopback backend the tests pull samples with Render and measure start, length,
 * pitch and peak; on the null backend there is no sound, so they move time with Update and ask
 * whether sources still play. Time therefore moves only when a test asks for it, and results don't
 * depend on the speed of the machine. The usual order is to create a clip and a source, join them
 * with SetClip, adjust the source, call Play and then advance. The device tests at the end cover a
 * missing device and the default one.
 */
#include "platform/audio/audio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

#include "platform/log/log.h"

namespace engine {
namespace {

constexpr int kClipRate = 44100;  // the rate of the game's own sound files
// Differs from the clip rate on purpose of the measurements: clips played in the loopback tests
// have to be resampled, so a mix-up of the two rates would show as a wrong length and frequency.
constexpr int kOutputRate = 48000;

std::vector<float> Sine(double frequency, double seconds, int rate = kClipRate, float amplitude = 0.5f) {
    // Rounded, not truncated, so that a product just below a whole number doesn't lose a sample:
    // 0.5 s at 44100 Hz gives 22050 samples.
    std::vector<float> samples(static_cast<std::size_t>(std::lround(seconds * rate)));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * frequency * i / rate));
    }
    return samples;
}

AudioSettings LoopbackSettings() {
    AudioSettings settings;
    settings.backend = AudioBackend::Loopback;
    settings.loopbackSampleRate = kOutputRate;
    // Mono makes one sample equal one frame, which RenderSeconds relies on when it sizes its
    // buffer. The stereo test overrides this and calls Render itself.
    settings.loopbackChannels = 1;
    return settings;
}

AudioSettings NullSettings() {
    AudioSettings settings;
    settings.backend = AudioBackend::Null;
    return settings;
}

// Renders `seconds` of mono loopback output.
std::vector<float> RenderSeconds(AudioSystem& audio, double seconds) {
    // The buffer size doubles as the frame count, which holds for one channel only: 0.1 s at 48000
    // Hz is 4800 samples and 4800 frames. Each call continues where the last one stopped, so
    // rendered time adds up across calls.
    std::vector<float> out(static_cast<std::size_t>(std::lround(seconds * audio.OutputSampleRate())));
    EXPECT_TRUE(audio.Render(out, static_cast<int>(out.size())));
    return out;
}

// Moves the clock of either backend on by `seconds`.
void Advance(AudioSystem& audio, double seconds) {
    // Loopback time passes by rendering, so the samples are made and thrown away here. A test that
    // wants to hear a stretch must render it itself rather than advance over it.
    if (audio.Backend() == AudioBackend::Loopback) {
        RenderSeconds(audio, seconds);
    } else {
        audio.Update(seconds);
    }
}

// The zeros are what a silent signal reports for start, duration and frequency; the peak is filled
// in even when it stays below the threshold.
struct Sounding {
    double start = 0;      // seconds
    double duration = 0;   // seconds from the first to the last sample above the threshold
    double frequency = 0;  // Hz, from rising zero crossings inside the sounding part
    float peak = 0;
};

// Takes one channel only, since interleaved samples would spoil both the times and the crossings.
// It finds the sounding part by threshold first and then measures the frequency inside it.
Sounding Measure(const std::vector<float>& samples, int rate) {
    Sounding m;
    // first starts past the end and last at 0, so if no sample is loud enough, first stays above
    // last and the check after the loop catches it.
    std::size_t first = samples.size(), last = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const float a = std::fabs(samples[i]);
        m.peak = std::max(m.peak, a);
        if (a > 0.02f) {
            first = std::min(first, i);
            last = i;
        }
    }
    // Leaves for silence and for a single loud sample. The peak is already set, which is all the
    // silence checks read.
    if (first >= last) return m;
    m.start = static_cast<double>(first) / rate;
    m.duration = static_cast<double>(last - first + 1) / rate;
    // Count whole periods between the first and the last rising crossing of the inner 80 %, away from the
    // edges where the resampler fades in and out.
    const std::size_t from = first + (last - first) / 10, to = last - (last - first) / 10;
    std::size_t firstCrossing = 0, lastCrossing = 0;
    int crossings = 0;
    for (std::size_t i = from + 1; i < to; ++i) {
        // Counts a crossing on the step from below zero to zero or above, so a sample that is
        // exactly zero is counted once and not twice.
        if (samples[i - 1] < 0.0f && samples[i] >= 0.0f) {
            if (crossings == 0) firstCrossing = i;
            lastCrossing = i;
            ++crossings;
        }
    }
    // n crossings enclose n - 1 periods, so at least two are needed, which also keeps the divisor
    // above zero. For 1000 Hz at 48000 Hz a period is 48 samples: 400 crossings span 399 * 48 =
    // 19152 samples, and 399 * 48000 / 19152 = 1000.
    if (crossings > 1)
        m.frequency = (crossings - 1) * static_cast<double>(rate) / (lastCrossing - firstCrossing);
    return m;
}

// --- Pitch, measured from rendered samples ------------------------------------------------------------

class PitchTest : public testing::TestWithParam<float> {};

// Pitch works as playback speed. At 0.75 the half second tone must last 0.5 / 0.75 = 0.667 s and
// sound at 750 Hz; a pitch shift that kept the length would fail the duration check.
TEST_P(PitchTest, PitchStretchesLengthAndLowersFrequencyByTheSameFactor) {
    const float pitch = GetParam();
    AudioSystem audio(LoopbackSettings());
    ASSERT_EQ(audio.Backend(), AudioBackend::Loopback);
    const std::vector<float> tone = Sine(1000.0, 0.5);
    const AudioClipId clip = audio.CreateClip("tone", std::span<const float>(tone), 1, kClipRate);
    ASSERT_TRUE(clip);
    EXPECT_NEAR(audio.ClipLength(clip), 0.5, 1e-9);

    const AudioSourceId source = audio.CreateSource();
    audio.SetClip(source, clip);
    audio.SetPitch(source, pitch);
    audio.Play(source);
    // Rendered in two pieces so that IsPlaying can be asked in the middle of the tone. The pieces
    // are joined again before measuring, so a gap or a jump between two Render calls would show up
    // too.
    std::vector<float> out = RenderSeconds(audio, 0.1);
    EXPECT_TRUE(audio.IsPlaying(source));
    // Together with the first 0.1 s this runs 0.2 s past the expected end, leaving room for a tone
    // that lasts too long to be seen as such.
    const std::vector<float> rest = RenderSeconds(audio, 0.5 / pitch + 0.1);
    out.insert(out.end(), rest.begin(), rest.end());
    EXPECT_FALSE(audio.IsPlaying(source)) << "a one-shot source stops when its clip has run out";

    const Sounding m = Measure(out, kOutputRate);
    EXPECT_LT(m.start, 0.005);
    EXPECT_NEAR(m.duration, 0.5 / pitch, 0.003);
    // The tolerance is 0.2 %, so 1.5 Hz at a pitch of 0.75, far less than the distance between the
    // tested pitches.
    EXPECT_NEAR(m.frequency, 1000.0 * pitch, 1000.0 * pitch * 0.002);
}

// 1 and the range of the coin sound: 0.75 after a pause up to 0.95 in a quick run of coins.
INSTANTIATE_TEST_SUITE_P(CoinPitches, PitchTest, testing::Values(1.0f, 0.95f, 0.79f, 0.75f));

// --- Behaviour shared by the silent and the loopback backend ----------------------------------------

class BackendTest : public testing::TestWithParam<AudioBackend> {
protected:
    // Built from the test parameter, and anew for each test, so no sources, clips or volumes carry
    // over from one test to the next.
    AudioSystem audio{GetParam() == AudioBackend::Null ? NullSettings() : LoopbackSettings()};

    // The sample vector ends with this call, so the tests play clips whose source buffer no longer
    // exists. Clips made here share one name, which is fine because they are addressed by id.
    AudioClipId Tone(double seconds) {
        const std::vector<float> tone = Sine(440.0, seconds);
        return audio.CreateClip("tone", std::span<const float>(tone), 1, kClipRate);
    }
};

TEST_P(BackendTest, RunsOnTheWantedBackend) {
    EXPECT_EQ(audio.Backend(), GetParam());
}

// Both sources share one clip but differ in their loop flag, which shows that looping belongs to
// the source and not to the clip.
TEST_P(BackendTest, LoopingSourceKeepsPlayingAndOneShotStops) {
    const AudioClipId clip = Tone(0.1);
    const AudioSourceId looping = audio.CreateSource();
    const AudioSourceId once = audio.CreateSource();
    for (AudioSourceId source : {looping, once}) audio.SetClip(source, clip);
    audio.SetLoop(looping, true);
    EXPECT_TRUE(audio.Loop(looping));
    audio.Play(looping);
    audio.Play(once);

    // Ends in the middle of a pass, not on the seam between two, so the looping source is checked
    // at a point where it should clearly be sounding.
    Advance(audio, 1.05);  // ten and a half times the clip
    EXPECT_TRUE(audio.IsPlaying(looping));
    EXPECT_FALSE(audio.IsPlaying(once));
    if (audio.Backend() == AudioBackend::Loopback) {
        EXPECT_GT(Measure(RenderSeconds(audio, 0.05), kOutputRate).peak, 0.2f) << "the loop is still heard";
    }

    audio.Stop(looping);
    EXPECT_FALSE(audio.IsPlaying(looping));
    if (audio.Backend() == AudioBackend::Loopback) {
        RenderSeconds(audio, 0.02);  // the stop fades out over a few samples
        EXPECT_LT(Measure(RenderSeconds(audio, 0.05), kOutputRate).peak, 1e-4f);
    }
}

// The pool keeps no bookkeeping that the test has to update: a source turns busy by playing and
// free again by running out. That is why each round of the loop gets the next source in the list.
TEST_P(BackendTest, PoolReportsBusySourcesAndHandsOutTheFirstFreeInListOrder) {
    AudioPool pool(audio, 3);
    ASSERT_EQ(pool.Size(), 3);
    EXPECT_EQ(pool.BusyCount(), 0);
    const AudioClipId lengths[] = {Tone(0.3), Tone(0.1), Tone(0.5)};
    for (int i = 0; i < 3; ++i) {
        const AudioSourceId free = pool.FirstFree();
        ASSERT_EQ(free, pool.Source(i));
        audio.SetClip(free, lengths[i]);
        audio.Play(free);
        EXPECT_TRUE(pool.IsBusy(i));
    }
    EXPECT_EQ(pool.BusyCount(), 3);
    EXPECT_FALSE(pool.FirstFree()) << "every source busy: the next sound is dropped";

    // At 0.2 s the clips of 0.3 s and 0.5 s are still running. The further 0.4 s below brings the
    // time to 0.6 s, past the end of both.
    Advance(audio, 0.2);  // the 0.1 s clip in the middle has ended
    EXPECT_EQ(pool.BusyCount(), 2);
    EXPECT_TRUE(pool.IsBusy(0));
    EXPECT_FALSE(pool.IsBusy(1));
    EXPECT_EQ(pool.FirstFree(), pool.Source(1));

    Advance(audio, 0.4);
    EXPECT_EQ(pool.BusyCount(), 0);
    EXPECT_EQ(pool.FirstFree(), pool.Source(0));
    // An index outside 0 to 2 gives an empty id, and IsBusy answers false for it.
    EXPECT_FALSE(pool.Source(3));
    EXPECT_FALSE(pool.IsBusy(-1));
}

TEST_P(BackendTest, PlayRestartsAPlayingSourceAndPitchSetsHowLongItRuns) {
    const AudioClipId clip = Tone(0.3);
    const AudioSourceId source = audio.CreateSource();
    audio.SetClip(source, clip);
    audio.SetPitch(source, 0.75f);  // 0.4 s
    audio.Play(source);
    Advance(audio, 0.25);
    // At 0.25 s of 0.4 s. The check 0.3 s later, at 0.55 s, would fail if Play left a running
    // source alone, because the first run ends at 0.4 s. The last check, 0.45 s after the restart,
    // is past the end of the second run.
    audio.Play(source);  // from the start again: 0.4 s from now
    Advance(audio, 0.3);
    EXPECT_TRUE(audio.IsPlaying(source));
    Advance(audio, 0.15);
    EXPECT_FALSE(audio.IsPlaying(source));
}

TEST_P(BackendTest, DestroyedAndUnknownIdsAreIgnored) {
    const AudioClipId clip = Tone(0.5);
    const AudioSourceId source = audio.CreateSource();
    audio.SetClip(source, clip);
    audio.Play(source);
    // Destroying a clip also takes it off the source that plays it: the source stops and has no
    // clip, but it remains a valid source until it is destroyed itself.
    audio.DestroyClip(clip);  // while it plays
    EXPECT_FALSE(audio.IsClip(clip));
    EXPECT_FALSE(audio.Clip(source));
    EXPECT_FALSE(audio.IsPlaying(source));
    audio.Play(source);  // no clip: nothing happens
    EXPECT_FALSE(audio.IsPlaying(source));

    audio.DestroySource(source);
    const AudioSourceId gone = source;
    const AudioSourceId never{12345};
    // Three kinds of bad id: one whose source was destroyed, one that was never handed out, and an
    // empty one. Setters must leave no trace, and getters must answer with the defaults, pitch 1,
    // volume 1 and no loop.
    for (AudioSourceId id : {gone, never, AudioSourceId{}}) {
        // The clip is a real one, so the source id is the only thing wrong with this call.
        audio.SetClip(id, Tone(0.1));
        audio.SetPitch(id, 2.0f);
        audio.SetVolume(id, 0.5f);
        audio.SetLoop(id, true);
        audio.Play(id);
        EXPECT_FALSE(audio.IsPlaying(id));
        EXPECT_FALSE(audio.IsSource(id));
        EXPECT_EQ(audio.Pitch(id), 1.0f);
        EXPECT_EQ(audio.Volume(id), 1.0f);
        EXPECT_FALSE(audio.Loop(id));
    }
    EXPECT_EQ(audio.ClipName(clip), "");
    EXPECT_EQ(audio.ClipLength(clip), 0.0);
    // Both were destroyed above, so this checks that destroying something a second time is
    // accepted.
    audio.DestroyClip(clip);
    audio.DestroySource(source);
}

// Pitch is held between 0.01 and 8 and volume between 0 and 1. The lower pitch limit matters
// because playing time is clip length divided by pitch, so zero would never end. NaN gets a fixed
// value as well: pitch 1 and volume 0.
TEST_P(BackendTest, SettingsAreClampedToWhatCanPlay) {
    const AudioSourceId source = audio.CreateSource();
    struct Case {
        float pitch, wantPitch, volume, wantVolume;
    };
    const Case cases[] = {
        {0.75f, 0.75f, 0.5f, 0.5f}, {0.0f, 0.01f, -1.0f, 0.0f}, {-2.0f, 0.01f, 3.0f, 1.0f},
        {100.0f, 8.0f, NAN, 0.0f},  {NAN, 1.0f, 1.0f, 1.0f},
    };
    // The same source is used throughout, so a value left over from the previous case would be
    // noticed: pitch is 8 before the NaN case and has to become 1, not stay at 8.
    for (const Case& c : cases) {
        audio.SetPitch(source, c.pitch);
        audio.SetVolume(source, c.volume);
        EXPECT_EQ(audio.Pitch(source), c.wantPitch) << c.pitch;
        EXPECT_EQ(audio.Volume(source), c.wantVolume) << c.volume;
    }
    audio.SetListenerVolume(1.5f);
    EXPECT_EQ(audio.ListenerVolume(), 1.0f);
    audio.SetListenerVolume(-0.5f);
    EXPECT_EQ(audio.ListenerVolume(), 0.0f);
}

// Covers channel counts of 0 and 3, rates that are zero, negative or far too high, three samples
// that don't fill whole stereo frames, and no samples at all. Each must give an empty id.
TEST_P(BackendTest, BadSampleDataMakesNoClip) {
    LogCapture log;
    const std::vector<float> four(4, 0.1f), three(3, 0.1f), none;
    struct Case {
        const std::vector<float>* samples;
        int channels, rate;
    };
    const Case cases[] = {{&four, 0, kClipRate}, {&four, 3, kClipRate}, {&four, 1, 0},
                          {&four, 1, -44100},    {&four, 1, 10000000},  {&three, 2, kClipRate},
                          {&none, 1, kClipRate}};
    for (const Case& c : cases) {
        EXPECT_FALSE(audio.CreateClip("bad", std::span<const float>(*c.samples), c.channels, c.rate))
            << c.samples->size() << " samples, " << c.channels << " channels, " << c.rate << " Hz";
    }
    // One log line for each refused clip, no more and no fewer, so seven for the seven cases.
    EXPECT_EQ(log.Entries().size(), std::size(cases)) << log.Text();

    const std::vector<std::int16_t> pcm16 = {0, 1000, -1000, 0};
    const AudioClipId stereo = audio.CreateClip("pcm16", std::span<const std::int16_t>(pcm16), 2, 8000);
    ASSERT_TRUE(stereo);
    EXPECT_EQ(audio.ClipName(stereo), "pcm16");
    // Length counts frames, not samples: 4 samples in 2 channels are 2 frames, and 2 / 8000 s is
    // 0.00025 s.
    EXPECT_NEAR(audio.ClipLength(stereo), 2.0 / 8000, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Backends, BackendTest, testing::Values(AudioBackend::Null, AudioBackend::Loopback),
                         [](const testing::TestParamInfo<AudioBackend>& info) {
                             // The name becomes part of the test name, and GoogleTest accepts only
                             // letters, digits and underscores there, so a backend name with a
                             // space or a hyphen would break this suite.
                             return std::string(AudioBackendName(info.param));
                         });

// --- Loopback levels --------------------------------------------------------------------------------

TEST(AudioLoopbackTest, SourceAndListenerVolumesScaleTheOutput) {
    struct Case {
        float source, listener, factor;
    };
    const Case cases[] = {{1.0f, 1.0f, 1.0f},
                          {0.5f, 1.0f, 0.5f},
                          {1.0f, 0.25f, 0.25f},
                          {0.5f, 0.5f, 0.25f},
                          {0.0f, 1.0f, 0.0f}};
    // Set by the first case, which plays at full volume, and used by the others. That case must
    // stay first, or the check that the reference is above 0.1 fails.
    float reference = 0;
    for (const Case& c : cases) {
        // A new system for each case, so neither the listener volume nor a tail of the previous
        // tone reaches the next measurement.
        AudioSystem audio(LoopbackSettings());
        const std::vector<float> tone = Sine(500.0, 0.2);
        const AudioClipId clip = audio.CreateClip("tone", std::span<const float>(tone), 1, kClipRate);
        const AudioSourceId source = audio.CreateSource();
        audio.SetClip(source, clip);
        audio.SetVolume(source, c.source);
        audio.SetListenerVolume(c.listener);
        audio.Play(source);
        const float peak = Measure(RenderSeconds(audio, 0.3), kOutputRate).peak;
        if (c.factor == 1.0f) reference = peak;
        ASSERT_GT(reference, 0.1f);
        // The two volumes multiply: 0.5 and 0.5 must give a quarter of the reference. With a
        // factor of 0 the peak has to stay within 0.01 of silence.
        EXPECT_NEAR(peak, reference * c.factor, 0.01f)
            << "source " << c.source << ", listener " << c.listener;
    }
}

TEST(AudioLoopbackTest, StereoOutputCarriesAStereoClipOnItsOwnSides) {
    AudioSettings settings = LoopbackSettings();
    settings.loopbackChannels = 2;
    AudioSystem audio(settings);
    ASSERT_EQ(audio.OutputChannels(), 2);
    // Left: 600 Hz, right: silent.
    const std::vector<float> left = Sine(600.0, 0.2);
    std::vector<float> interleaved;
    // Puts a zero after each left sample, giving the left, right, left, right order of stereo
    // data.
    for (float s : left) interleaved.insert(interleaved.end(), {s, 0.0f});
    const AudioClipId clip = audio.CreateClip("left", std::span<const float>(interleaved), 2, kClipRate);
    const AudioSourceId source = audio.CreateSource();
    audio.SetClip(source, clip);
    audio.Play(source);
    // 48000 * 3 / 10 frames of two floats each: 28800 floats for 14400 frames, or 0.3 s. Render
    // takes the count in frames, hence the division by 2 in the call below.
    std::vector<float> out(static_cast<std::size_t>(kOutputRate) * 3 / 10 * 2);
    ASSERT_TRUE(audio.Render(out, static_cast<int>(out.size() / 2)));
    std::vector<float> l, r;
    for (std::size_t i = 0; i < out.size(); i += 2) {
        l.push_back(out[i]);
        r.push_back(out[i + 1]);
    }
    EXPECT_NEAR(Measure(l, kOutputRate).frequency, 600.0, 1.5);
    // A small spill to the right is tolerated: the limit of 0.05 is a tenth of the 0.5 amplitude
    // on the left.
    EXPECT_LT(Measure(r, kOutputRate).peak, 0.05f);

    // Six stereo frames need 12 floats and the span offers 10, so Render has to refuse instead of
    // writing past the end.
    EXPECT_FALSE(audio.Render(std::span<float>(out.data(), 10), 6)) << "buffer too small for 6 stereo frames";
}

// --- Devices ------------------------------------------------------------------------------------------

TEST(AudioDeviceTest, MissingDeviceFallsBackToSilenceWithOneLogLine) {
    // Must exist before the AudioSystem, because the warning it is to catch is logged while the
    // system is being constructed.
    LogCapture log;
    AudioSettings settings;
    settings.deviceName = "Quindle Test Speaker That Is Not There";
    AudioSystem audio(settings);
    EXPECT_EQ(audio.Backend(), AudioBackend::Null);
    ASSERT_EQ(log.Entries().size(), 1u) << log.Text();
    EXPECT_EQ(log.Entries()[0].level, LogLevel::Warning);
    EXPECT_EQ(log.Count("sound is off"), 1);

    // The game goes on as usual, only silent.
    AudioPool pool(audio, 2);
    const std::vector<float> tone = Sine(440.0, 0.25);
    const AudioClipId clip = audio.CreateClip("tone", std::span<const float>(tone), 1, kClipRate);
    audio.SetClip(pool.FirstFree(), clip);
    // The pool is new, so FirstFree in the line above returned this same source 0, which now has
    // the clip.
    audio.Play(pool.Source(0));
    EXPECT_EQ(pool.BusyCount(), 1);
    std::vector<float> out(64);
    // There are no samples to fetch from the null backend, so Render reports false although a
    // source counts as playing.
    EXPECT_FALSE(audio.Render(out, 32));
    // The clip lasts 0.25 s, so after 0.3 s the source is free again: sources run out on time even
    // with no sound.
    audio.Update(0.3);
    EXPECT_EQ(pool.BusyCount(), 0);
    EXPECT_EQ(log.Entries().size(), 1u) << "nothing more is logged while silent";
}

TEST(AudioDeviceTest, DefaultDeviceOpensOrFallsBack) {
    // Headless runs and tests use OpenAL Soft's own "no output" driver, which is a real device to us.
    const char* drivers = std::getenv("ALSOFT_DRIVERS");
    AudioSystem audio;
    // Only with the null driver is the outcome known beforehand. On other machines a device may or
    // may not open, so the backend isn't checked, and the steps below have to hold either way.
    if (drivers != nullptr && std::string(drivers) == "null") {
        EXPECT_EQ(audio.Backend(), AudioBackend::Device);
    }
    const std::vector<float> tone = Sine(440.0, 1.0);
    const AudioClipId clip = audio.CreateClip("tone", std::span<const float>(tone), 1, kClipRate);
    const AudioSourceId source = audio.CreateSource();
    audio.SetClip(source, clip);
    audio.Play(source);
    EXPECT_TRUE(audio.IsPlaying(source));
    // One frame of a 60 Hz game. The tone lasts a full second, so it is Stop that ends it below
    // and not the end of the clip.
    audio.Update(1.0 / 60);
    audio.Stop(source);
    EXPECT_FALSE(audio.IsPlaying(source));
}

TEST(AudioSettingsTest, BackendNames) {
    for (AudioBackend b : {AudioBackend::Device, AudioBackend::Null, AudioBackend::Loopback}) {
        // A round trip: the text for each backend has to lead back to the same backend, so the two
        // functions can't drift apart when a name changes. A text that names no backend gives an
        // empty result.
        EXPECT_EQ(AudioBackendFromName(AudioBackendName(b)), b);
    }
    EXPECT_FALSE(AudioBackendFromName("pulse"));
    EXPECT_FALSE(AudioBackendFromName(""));
}

}  // namespace
}  // namespace engine
