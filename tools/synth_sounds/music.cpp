// The two music loops: the menu and run music and the faster bonus-road tune. Each is a little song
// (drums, bass, chords, an arpeggio and a melody) written as note lists, rendered in stereo so that it
// repeats without a seam: every note and echo that rings past the end is folded back onto the start,
// and the reverb runs over the loop twice so that its tail at the start is the one the end leaves.
#include <algorithm>
#include <cassert>
#include <functional>
#include <memory>
#include <string_view>

#include "tools/synth_sounds/clips.h"
#include "tools/synth_sounds/dsp.h"

namespace synth {
namespace {

struct Chord {
    double beat;             ///< from the start of the loop
    int bass;                ///< MIDI note of the bass root
    std::vector<int> tones;  ///< MIDI notes of the chord, lowest first
};

struct Note {
    int midi;  ///< -1 is a rest
    double beats;
};

struct Song {
    double bpm;
    int bars;  ///< of four beats
    std::vector<Chord> chords;
    std::vector<Note> melody;  ///< back to back from beat 0
    bool bellLead;             ///< the melody on a bell instead of the square lead
    int arpSteps;              ///< arpeggio notes per beat in the first half (the second half doubles it)
    std::uint64_t seed;
};

class Mix {
public:
    explicit Mix(const Song& song) : song(song), beat(60.0 / song.bpm), loop(Samples(song.bars * 4 * beat)) {
        for (Stereo* bus : {&drums, &ducked, &lead, &send}) *bus = Stereo(loop);
        duck.assign(loop, 0.0f);
    }

    double Beat() const { return beat; }
    std::size_t Loop() const { return loop; }

    // Renders `seconds` of `voice` (a function of time since the note's start) from `startBeat`, panned
    // -1 (left) .. 1 (right), onto `bus`; `reverb` of it also goes to the reverb send.
    void Add(Stereo& bus, double startBeat, double seconds, double pan, double reverb,
             const std::function<double(double)>& voice) {
        const std::size_t start = Samples(startBeat * beat);
        const std::size_t count = Samples(seconds);
        const double angle = (pan + 1.0) * std::numbers::pi / 4.0;
        const double gl = std::cos(angle) * std::numbers::sqrt2, gr = std::sin(angle) * std::numbers::sqrt2;
        for (std::size_t i = 0; i < count; ++i) {
            const double v = voice(static_cast<double>(i) / kRate);
            AddWrapped(bus.left, start + i, v * gl);
            AddWrapped(bus.right, start + i, v * gr);
            if (reverb > 0.0) {
                AddWrapped(send.left, start + i, v * reverb * gl);
                AddWrapped(send.right, start + i, v * reverb * gr);
            }
        }
    }

    const Song& song;
    Stereo drums, ducked, lead, send;
    Mono duck;  // how hard the kick pushes the chords, bass and arpeggio down, 0..1

private:
    double beat;
    std::size_t loop;
};

// --- Instruments: each a function of the time since its note began --------------------------------

void Kick(Mix& mix, double at, double gain) {
    Osc osc;
    Random random(static_cast<std::uint64_t>(at * 1000.0) + 1);
    mix.Add(mix.drums, at, 0.4, 0.0, 0.0, [=](double t) mutable {
        const double f = 45.0 + 110.0 * std::exp(-t / 0.03);
        return gain * (osc.Sine(f) * std::exp(-t / 0.18) + 0.3 * random.Bipolar() * std::exp(-t / 0.002));
    });
    const std::size_t start = Samples(at * mix.Beat());
    for (std::size_t i = 0; i < Samples(0.25); ++i) {
        const double t = static_cast<double>(i) / kRate;
        float& d = mix.duck[(start + i) % mix.duck.size()];
        d = std::max(d, static_cast<float>(std::exp(-t / 0.09)));
    }
}

void Snare(Mix& mix, double at, double gain, std::uint64_t seed) {
    Osc body;
    Svf filter;
    Random random(seed);
    mix.Add(mix.drums, at, 0.3, 0.05, 0.25, [=](double t) mutable {
        return gain * (0.5 * body.Sine(185.0) * std::exp(-t / 0.05) +
                       filter.Band(random.Bipolar(), 2000.0, 0.8) * 1.6 * std::exp(-t / 0.11));
    });
}

void Hat(Mix& mix, double at, double gain, bool open, std::uint64_t seed) {
    Svf high, low;
    Random random(seed);
    const double tau = open ? 0.12 : 0.025;
    mix.Add(mix.drums, at, open ? 0.45 : 0.1, 0.25, 0.05, [=](double t) mutable {
        // Noise between about 6 and 12 kHz: bright, without fizz at the top.
        return gain * 1.4 * low.Low(high.High(random.Bipolar(), 6000.0), 12000.0) * std::exp(-t / tau);
    });
}

void Crash(Mix& mix, double at, double gain, std::uint64_t seed) {
    Svf high, band;
    Random random(seed);
    mix.Add(mix.drums, at, 2.0, -0.3, 0.2, [=](double t) mutable {
        const double n = random.Bipolar();
        return gain * (high.High(n, 5000.0) + 0.5 * band.Band(n, 7000.0, 2.0)) * Pluck(t, 0.002, 0.7);
    });
}

void Bass(Mix& mix, double at, double beats, int midi, double gain) {
    Osc tri, sine, saw;
    Svf filter;
    const double f = Midi(midi);
    const double length = beats * mix.Beat() * 0.9;
    mix.Add(mix.ducked, at, length + 0.05, 0.0, 0.0, [=](double t) mutable {
        const double tone = 0.7 * tri.Triangle(f) + 0.5 * sine.Sine(f) + 0.3 * filter.Low(saw.Saw(f), 700.0);
        return gain * tone * Adsr(t, length, 0.004, 0.12, 0.6, 0.04);
    });
}

void Pad(Mix& mix, double at, double beats, const std::vector<int>& tones, double gain) {
    const double length = beats * mix.Beat();
    for (std::size_t k = 0; k < tones.size(); ++k) {
        const double f = Midi(tones[k]);
        for (int side = 0; side < 2; ++side) {
            Osc osc(0.37 * static_cast<double>(k) + 0.5 * side);
            Svf filter;
            const double detune = side == 0 ? 0.996 : 1.004;
            mix.Add(mix.ducked, at, length + 0.4, side == 0 ? -0.7 : 0.7, 0.5, [=](double t) mutable {
                return gain * filter.Low(osc.Saw(f * detune), 1400.0) * Adsr(t, length, 0.25, 0.3, 0.8, 0.4);
            });
        }
    }
}

void Arp(Mix& mix, double at, int midi, double gain, double pan, Random& random) {
    auto string = std::make_shared<PluckedString>(Midi(midi), 0.55, random);
    mix.Add(mix.ducked, at, 0.6, pan, 0.35,
            [=](double t) { return gain * string->Next() * Fade(t, 0.6, 0.0, 0.2); });
}

// The melody voice: a soft square lead, or a bell; `echo` repeats come after 3/4 and 3/2 beats.
void Lead(Mix& mix, double at, double beats, int midi, double gain, bool bell) {
    const double f0 = Midi(midi);
    const double length = beats * mix.Beat();
    const double ring = bell ? 0.8 : 0.15;
    const struct { double delay, gain, pan; } taps[] = {{0.0, 1.0, 0.0}, {0.75, 0.3, -0.6}, {1.5, 0.12, 0.6}};
    for (const auto& tap : taps) {
        Osc a, b, c;
        Svf filter;
        const double tapGain = gain * tap.gain;
        mix.Add(mix.lead, at + tap.delay, length + ring, tap.pan, 0.3, [=](double t) mutable {
            if (bell) {
                const double env = Pluck(t, 0.002, 0.35) * Fade(t, length + ring, 0.0, 0.1);
                return tapGain * env *
                       (std::sin(kTwoPi * f0 * t) +
                        0.3 * std::sin(kTwoPi * 2.0 * f0 * t) * std::exp(-t / 0.15) +
                        0.2 * std::sin(kTwoPi * 3.0 * f0 * t) * std::exp(-t / 0.05));
            }
            const double vibrato =
                1.0 + 0.004 * std::sin(kTwoPi * 5.5 * t) * std::clamp((t - 0.15) / 0.2, 0.0, 1.0);
            const double f = f0 * vibrato;
            const double env = Adsr(t, length, 0.005, 0.1, 0.65, 0.08);
            const double raw = 0.55 * a.Pulse(f, 0.25) + 0.35 * b.Pulse(f * 1.003, 0.5) + 0.3 * c.Sine(f);
            return tapGain * env * filter.Low(raw, 1200.0 + 3000.0 * env);
        });
    }
}

// --- The song -------------------------------------------------------------------------------------

engine::PcmBuffer Render(const Song& song) {
    Mix mix(song);
    const double beats = song.bars * 4.0;
    Random random(song.seed);

    // Drums: four on the floor, snare on 2 and 4, off-beat hats, an open hat every second bar, a crash
    // at the top and halfway, and a snare run into the loop point.
    std::uint64_t seed = song.seed * 1000;
    for (int bar = 0; bar < song.bars; ++bar) {
        const double b = bar * 4.0;
        for (int k = 0; k < 4; ++k) Kick(mix, b + k, 0.75);
        Snare(mix, b + 1, 0.45, ++seed);
        const bool last = bar == song.bars - 1;
        if (!last) Snare(mix, b + 3, 0.45, ++seed);
        const int hatsPerBeat = song.arpSteps >= 4 ? 4 : 2;
        for (int k = 0; k < 4 * hatsPerBeat; ++k) {
            const double at = b + static_cast<double>(k) / hatsPerBeat;
            const bool offBeat = (k % hatsPerBeat) != 0;
            const bool open = bar % 2 == 1 && k == 4 * hatsPerBeat - hatsPerBeat / 2;
            if (offBeat) Hat(mix, at, open ? 0.5 : (k % 2 == 1 ? 0.6 : 0.35), open, ++seed);
        }
        if (last) {
            for (int k = 0; k < 4; ++k) Snare(mix, b + 3 + 0.25 * k, 0.2 + 0.08 * k, ++seed);
        }
        if (bar == 0 || bar == song.bars / 2) Crash(mix, b, 0.12, ++seed);
    }

    // Bass (octave eighths), pad and arpeggio from the chords.
    for (std::size_t c = 0; c < song.chords.size(); ++c) {
        const Chord& chord = song.chords[c];
        const double end = c + 1 < song.chords.size() ? song.chords[c + 1].beat : beats;
        for (double at = chord.beat; at < end - 1e-9; at += 0.5) {
            const bool up = static_cast<int>(std::lround(at * 2.0)) % 2 == 1;
            Bass(mix, at, 0.5, chord.bass + (up ? 12 : 0), 0.32);
        }
        Pad(mix, chord.beat, end - chord.beat, chord.tones, 0.1);
        std::vector<int> arp = chord.tones;
        arp.push_back(chord.tones.front() + 12);
        const int order[] = {0, 1, 2, 3, 2, 1, 0, 2};
        const int steps = chord.beat < beats / 2 ? song.arpSteps : std::min(song.arpSteps * 2, 4);
        int n = 0;
        for (double at = chord.beat; at < end - 1e-9; at += 1.0 / steps, ++n) {
            const int midi = arp[static_cast<std::size_t>(order[n % 8])] + 12;
            Arp(mix, at, midi, n % 2 == 0 ? 0.3 : 0.22, n % 2 == 0 ? -0.35 : 0.35, random);
        }
    }

    // Melody.
    double at = 0.0;
    for (const Note& note : song.melody) {
        if (note.midi >= 0) Lead(mix, at, note.beats, note.midi, 0.5, song.bellLead);
        at += note.beats;
    }
    assert(std::fabs(at - beats) < 1e-9 && "the melody fills the loop exactly");

    // Reverb over two rounds of the send: the second round is what a repeating loop sounds like.
    const std::size_t loop = mix.Loop();
    Stereo wet(loop);
    Reverb room(0.82, 0.35);
    for (int round = 0; round < 2; ++round) {
        for (std::size_t i = 0; i < loop; ++i) {
            double l, r;
            room.Process(0.5 * (mix.send.left[i] + mix.send.right[i]), l, r);
            if (round == 1) {
                wet.left[i] = static_cast<float>(l);
                wet.right[i] = static_cast<float>(r);
            }
        }
    }

    Stereo out(loop);
    for (std::size_t i = 0; i < loop; ++i) {
        const double duck = 1.0 - 0.35 * mix.duck[i];
        out.left[i] = static_cast<float>(mix.drums.left[i] + duck * mix.ducked.left[i] + mix.lead.left[i] +
                                         0.9 * wet.left[i]);
        out.right[i] = static_cast<float>(mix.drums.right[i] + duck * mix.ducked.right[i] +
                                          mix.lead.right[i] + 0.9 * wet.right[i]);
    }
    Normalize(out, 0.95);
    SoftLimit(out.left, 0.6);
    SoftLimit(out.right, 0.6);
    Normalize(out, 0.7);  // under the effects, which play over it

    engine::PcmBuffer pcm;
    pcm.channels = 2;
    pcm.sampleRate = kRate;
    pcm.samples.resize(loop * 2);
    for (std::size_t i = 0; i < loop; ++i) {
        pcm.samples[2 * i] = out.left[i];
        pcm.samples[2 * i + 1] = out.right[i];
    }
    return pcm;
}

// Note names for the melodies.
enum : int {
    G4 = 67,
    A4 = 69,
    B4 = 71,
    C5 = 72,
    D5 = 74,
    E5 = 76,
    F5 = 77,
    Fs5 = 78,
    G5 = 79,
    A5 = 81,
    B5 = 83,
    C6 = 84,
    D6 = 86,
    E6 = 88,
    F6 = 89,
    Fs6 = 90,
    G6 = 91,
    Rest = -1
};

}  // namespace

engine::PcmBuffer BackgroundMusic() {
    // 16 bars at 128 beats a minute: 30 s. C G Am F twice, then F G Em Am F G C (C G).
    const std::vector<int> C = {60, 64, 67}, G = {59, 62, 67}, Am = {57, 60, 64}, F = {57, 60, 65},
                           Em = {55, 59, 64};
    Song song;
    song.bpm = 128.0;
    song.bars = 16;
    song.bellLead = false;
    song.arpSteps = 2;
    song.seed = 21;
    const std::vector<int>* bars[] = {&C, &G, &Am, &F, &C, &G, &Am, &F, &F, &G, &Em, &Am, &F, &G, &C, &C};
    const int roots[] = {36, 43, 45, 41, 36, 43, 45, 41, 41, 43, 40, 45, 41, 43, 36, 36};
    for (int bar = 0; bar < 16; ++bar) {
        if (bar == 15) {
            song.chords.push_back({bar * 4.0, 36, C});
            song.chords.push_back({bar * 4.0 + 2.0, 43, G});
        } else {
            song.chords.push_back({bar * 4.0, roots[bar], *bars[bar]});
        }
    }
    song.melody = {
        // bars 1-4
        {E5, .5},
        {G5, .5},
        {C6, 1},
        {B5, .5},
        {G5, .5},
        {E5, 1},
        {D5, .5},
        {G5, .5},
        {B5, 1},
        {A5, .5},
        {G5, .5},
        {D5, 1},
        {C5, .5},
        {E5, .5},
        {A5, 1},
        {G5, .5},
        {E5, .5},
        {C5, 1},
        {A4, .5},
        {C5, .5},
        {F5, 1},
        {E5, .5},
        {D5, .5},
        {C5, .5},
        {D5, .5},
        // bars 5-8
        {E5, .5},
        {G5, .5},
        {C6, 1},
        {D6, .5},
        {C6, .5},
        {G5, 1},
        {B5, .5},
        {A5, .5},
        {G5, 1},
        {D5, .5},
        {G5, .5},
        {B5, 1},
        {C6, .5},
        {B5, .5},
        {A5, 1},
        {E5, .5},
        {A5, .5},
        {C6, 1},
        {A5, 1},
        {G5, .5},
        {F5, .5},
        {E5, 1},
        {D5, 1},
        // bars 9-12
        {C6, 1.5},
        {A5, .5},
        {F5, 1},
        {A5, 1},
        {B5, 1.5},
        {G5, .5},
        {D5, 1},
        {G5, 1},
        {B5, .5},
        {G5, .5},
        {E5, 1},
        {G5, .5},
        {B5, .5},
        {E6, 1},
        {C6, 1.5},
        {B5, .5},
        {A5, 1},
        {E5, 1},
        // bars 13-16, ending on D to lead back into the first E
        {F5, .5},
        {A5, .5},
        {C6, 1},
        {A5, .5},
        {C6, .5},
        {F6, 1},
        {D6, 1.5},
        {C6, .5},
        {B5, 1},
        {G5, 1},
        {C6, .5},
        {D6, .5},
        {E6, 1},
        {D6, .5},
        {C6, .5},
        {G5, 1},
        {C6, 1.5},
        {Rest, .5},
        {G5, .5},
        {F5, .5},
        {D5, 1},
    };
    return Render(song);
}

engine::PcmBuffer BonusRoadMusic() {
    // 8 bars at 140 beats a minute: about 13.7 s, brighter: G D Em C G D C D, a bell melody.
    const std::vector<int> G = {59, 62, 67}, D = {57, 62, 66}, Em = {59, 64, 67}, C = {60, 64, 67};
    Song song;
    song.bpm = 140.0;
    song.bars = 8;
    song.bellLead = true;
    song.arpSteps = 4;
    song.seed = 22;
    const std::vector<int>* bars[] = {&G, &D, &Em, &C, &G, &D, &C, &D};
    const int roots[] = {43, 38, 40, 36, 43, 38, 36, 38};
    for (int bar = 0; bar < 8; ++bar) song.chords.push_back({bar * 4.0, roots[bar], *bars[bar]});
    song.melody = {
        {G5, .5}, {B5, .5}, {D6, .5},  {B5, .5},  {G5, .5},  {B5, .5},   {D6, 1},  {Fs5, .5}, {A5, .5},
        {D6, .5}, {A5, .5}, {Fs5, .5}, {A5, .5},  {D6, 1},   {E5, .5},   {G5, .5}, {B5, .5},  {G5, .5},
        {E5, .5}, {G5, .5}, {B5, 1},   {C6, 1},   {B5, .5},  {A5, .5},   {G5, 1},  {E5, 1},   {G5, .5},
        {B5, .5}, {D6, .5}, {G6, .5},  {Fs6, .5}, {D6, .5},  {B5, 1},    {A5, .5}, {D6, .5},  {Fs6, .5},
        {D6, .5}, {A5, .5}, {Fs5, .5}, {A5, 1},   {G5, .5},  {C6, .5},   {E6, .5}, {C6, .5},  {G5, .5},
        {E5, .5}, {G5, 1},  {Fs5, 1},  {A5, 1},   {D6, 1.5}, {Rest, .5},
    };
    return Render(song);
}

}  // namespace synth
