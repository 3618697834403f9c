// The one-shot effects: interface sounds, the hero's moves, crashes, power-ups, the chaser's whistle,
// pickups and the train horn. Each is a short mono clip at 44.1 kHz.
#include <algorithm>
#include <array>

#include "tools/synth_sounds/clips.h"
#include "tools/synth_sounds/dsp.h"

namespace synth {
namespace {

// A clip of `seconds`, sample t (seconds) taken from `f`.
template <typename F>
Mono Make(double seconds, F&& f) {
    // `f` is called once per sample in rising time order. The effects rely on this: their lambdas
    // hold oscillators, filters and noise generators that move on by one sample per call. A length
    // of 0.08 s gives 3528 samples.
    Mono m(Samples(seconds));
    for (std::size_t i = 0; i < m.size(); ++i) m[i] = static_cast<float>(f(static_cast<double>(i) / kRate));
    return m;
}

// Takes a raw clip to its final form in a fixed order. The offset is removed before the peak is
// measured, so it can't distort the scaling, and the fades come last so that both ends really
// reach zero. Fading only lowers samples, so `peak` is an upper bound; a clip whose loudest sample
// lies in the first millisecond ends up below it.
engine::PcmBuffer Finish(Mono m, double peak) {
    // Block any offset (below ~20 Hz), which would waste headroom and thump at the start and end.
    double lastIn = 0.0, lastOut = 0.0;
    for (float& s : m) {
        // Outputs the change in the input plus most of the previous output, so a constant input
        // dies away. `lastIn` has to be taken before the sample is overwritten.
        const double out = s - lastIn + 0.997 * lastOut;
        lastIn = s;
        lastOut = out;
        s = static_cast<float>(out);
    }
    Normalize(m, peak);
    EdgeFades(m, 0.001, 0.006);
    engine::PcmBuffer pcm;
    pcm.channels = 1;
    pcm.sampleRate = kRate;
    pcm.samples = std::move(m);
    return pcm;
}

// A bright, nearly harmonic struck tone (celesta-like) starting at t = 0.
double Chime(double t, double hz, double tau) {
    // Silence before zero lets callers delay a note by passing t minus its start time. Without
    // this check the decay terms would grow above 1 for negative times.
    if (t < 0.0) return 0.0;
    const double attack = std::min(1.0, t / 0.002);
    // The higher partials die away sooner, with 0.5 and 0.3 of the main decay time, so the tone
    // starts bright and turns purer. The ratio 3.01 is slightly off a whole multiple, so that
    // partial drifts against the others.
    return attack * (std::sin(kTwoPi * hz * t) * std::exp(-t / tau) +
                     0.35 * std::sin(kTwoPi * 2.0 * hz * t) * std::exp(-t / (tau * 0.5)) +
                     0.12 * std::sin(kTwoPi * 3.01 * hz * t) * std::exp(-t / (tau * 0.3)));
}

// A small metal bar (glockenspiel): its overtones are not whole multiples, which makes it sparkle.
double Glock(double t, double hz, double tau) {
    if (t < 0.0) return 0.0;
    const double attack = std::min(1.0, t / 0.001);
    return attack * (std::sin(kTwoPi * hz * t) * std::exp(-t / tau) +
                     0.4 * std::sin(kTwoPi * 2.76 * hz * t) * std::exp(-t / (tau * 0.4)) +
                     0.15 * std::sin(kTwoPi * 5.40 * hz * t) * std::exp(-t / (tau * 0.2)));
}

// Random high glock sparkles, `count` of them between `from` and `to` seconds.
struct Sparkles {
    struct Grain {
        double start, hz, gain, tau;
    };
    std::vector<Grain> grains;
    // Draws every grain up front from the seed, so the same arguments give the same pattern. Later
    // grains are quieter: the last factor falls from 1 at `from` to 0.5 at `to`, which must differ
    // because their distance is a divisor.
    Sparkles(std::uint64_t seed, int count, double from, double to, double lowHz, double highHz,
             double gain) {
        Random random(seed);
        for (int i = 0; i < count; ++i) {
            const double start = random.Range(from, to);
            // The values inside the braces are evaluated from left to right, so pitch, gain and
            // decay take their random numbers in a fixed order. Reordering them would change the
            // sound.
            grains.push_back({start, random.Range(lowHz, highHz),
                              gain * random.Range(0.4, 1.0) * (1.0 - 0.5 * (start - from) / (to - from)),
                              random.Range(0.04, 0.12)});
        }
    }
    double operator()(double t) const {
        double sum = 0.0;
        for (const Grain& g : grains) {
            const double u = t - g.start;
            // After eight decay times the main partial is down to about 0.0003 of its level, so
            // the grain is skipped to save work.
            if (u >= 0.0 && u < g.tau * 8.0) sum += g.gain * Glock(u, g.hz, g.tau);
        }
        return sum;
    }
};

// An exponential glide from `from` to `to` Hz over `seconds`, then held.
double Glide(double t, double from, double to, double seconds) {
    const double u = std::clamp(t / seconds, 0.0, 1.0);
    // Equal times give equal frequency ratios, which the ear hears as an even slide. Going from
    // 220 to 70 Hz in 0.08 s passes about 124 Hz at 0.04 s, not the arithmetic middle of 145. Both
    // frequencies must be positive and `seconds` above zero.
    return from * std::pow(to / from, u);
}

// A police whistle: a high tone whose rattling pea makes it trill, with a little breath.
struct Whistle {
    Osc osc;
    Svf breath, narrow;
    Random random{77};
    // Moves the oscillator, both filters and the noise on by one sample, so it must be called for
    // every sample, even where the caller's envelope is zero. The trill bends pitch and loudness
    // together: at 2750 Hz the pitch swings by 82.5 Hz either way, and the level factor runs
    // between 0.5 and 1.
    double Next(double t, double hz, double trillHz) {
        const double trill = std::sin(kTwoPi * trillHz * t);
        const double f = hz * (1.0 + 0.03 * trill);
        const double tone = osc.Sine(f);
        // Two band-pass filters in series, both centred on the current pitch, narrow the noise so
        // that the breath follows the trill.
        const double air = narrow.Band(breath.Band(random.Bipolar(), f, 3.0), f, 3.0);
        // The square of a sine averages 0.5, so taking that off leaves just a tone an octave
        // higher and no offset.
        return (0.75 + 0.25 * trill) * (tone + 0.08 * (tone * tone - 0.5) + 0.1 * air);
    }
};

}  // namespace

engine::PcmBuffer Button() {
    Random random(1);
    Svf high;
    // Three layers with growing decay times make up the click: noise for 4 ms, a high tick for 12
    // ms and a lower body for 20 ms. At the end of the clip the body is down to about 2 percent.
    return Finish(Make(0.08,
                       [&](double t) {
                           const double click = high.High(random.Bipolar(), 3000.0) * Pluck(t, 0.0005, 0.004);
                           const double tick = std::sin(kTwoPi * 1800.0 * t) * Pluck(t, 0.001, 0.012);
                           const double body = std::sin(kTwoPi * 650.0 * t) * Pluck(t, 0.001, 0.02);
                           return 0.5 * click + 0.6 * tick + 0.4 * body;
                       }),
                  0.55);
}

engine::PcmBuffer TapPlay() {
    const Sparkles sparkles(2, 10, 0.1, 0.35, 3000.0, 6000.0, 0.15);
    return Finish(Make(0.7,
                       [&](double t) {
                           // The second note comes 0.08 s later and seven semitones higher, joined
                           // by a quieter one an octave above the first.
                           return Chime(t, Midi(79), 0.12) + 1.1 * Chime(t - 0.08, Midi(86), 0.25) +
                                  0.5 * Chime(t - 0.08, Midi(91), 0.15) + sparkles(t);
                       }),
                  0.85);
}

engine::PcmBuffer OpenBox() {
    Random random(3);
    Svf low;
    Osc thump;
    const Sparkles sparkles(4, 24, 0.3, 0.9, 2500.0, 5500.0, 0.2);
    // A rising C major chord. The notes start at 0.08, 0.15, 0.22 and 0.29 s, after the thump of
    // the lid, and the sparkles follow from 0.3 s.
    const int notes[] = {84, 88, 91, 96};
    return Finish(Make(1.3,
                       [&](double t) {
                           double v = 0.9 * thump.Sine(Glide(t, 220.0, 70.0, 0.08)) * Pluck(t, 0.001, 0.05);
                           v += 0.5 * low.Low(random.Bipolar(), 2000.0) * Pluck(t, 0.0005, 0.02);
                           for (int i = 0; i < 4; ++i)
                               v += 0.5 * Chime(t - 0.08 - 0.07 * i, Midi(notes[i]), 0.3);
                           return v + sparkles(t);
                       }),
                  0.9);
}

namespace {

// Band-passed noise whose centre glides from `from` to `to` Hz: the air of a quick movement.
engine::PcmBuffer Whoosh(std::uint64_t seed, double seconds, double from, double to, double peakAt,
                         double toneFrom, double toneTo, double toneGain) {
    Random random(seed);
    Svf band, body;
    Osc tone;
    return Finish(Make(seconds,
                       [&](double t) {
                           const double centre = Glide(t, from, to, seconds * 0.8);
                           // A quarter sine rises to exactly 1 at `peakAt`, where the exponential
                           // decay also starts from 1, so the two parts meet without a jump.
                           // `peakAt` must be above zero.
                           const double env = t < peakAt ? std::sin(0.5 * std::numbers::pi * t / peakAt)
                                                         : std::exp(-(t - peakAt) / (seconds * 0.22));
                           // Both filters share one noise sample, so the body and the moving band
                           // sound like a single rush of air.
                           const double noise = random.Bipolar();
                           double v = band.Band(noise, centre, 1.4) + 0.3 * body.Low(noise, centre * 0.5);
                           v += toneGain * tone.Sine(Glide(t, toneFrom, toneTo, seconds * 0.7)) *
                                Pluck(t, 0.01, seconds * 0.25);
                           return v * env;
                       }),
                  0.75);
}

}  // namespace

engine::PcmBuffer SwipeMove() {
    // The tone gain of zero makes this pure noise. The tone frequencies are still 1 and not 0,
    // because the glide divides by its start frequency.
    return Whoosh(5, 0.25, 700.0, 2400.0, 0.06, 1.0, 1.0, 0.0);
}
engine::PcmBuffer SwipeUp() {
    // Noise and tone both glide upwards here, and both glide downwards in SwipeDown, so the
    // direction of the move can be heard.
    return Whoosh(6, 0.32, 500.0, 3500.0, 0.08, 320.0, 760.0, 0.25);
}
engine::PcmBuffer SwipeDown() {
    return Whoosh(7, 0.32, 3000.0, 400.0, 0.05, 420.0, 150.0, 0.3);
}

engine::PcmBuffer UpSkis() {
    Osc a, b, sub;
    Svf filter;
    return Finish(Make(0.85,
                       [&](double t) {
                           const double f = Glide(t, 110.0, 220.0, 0.4);
                           // The two saws are tuned 0.4 percent above and below the pitch, so they
                           // beat slowly against each other: at 220 Hz they differ by 1.76 Hz. The
                           // sine an octave lower adds weight.
                           const double saw = a.Saw(f * 1.004) + b.Saw(f * 0.996) + 0.5 * sub.Sine(f * 0.5);
                           const double cutoff = Glide(t, 300.0, 5000.0, 0.45);
                           // The hum is gone by 0.6 s, while the chimes that enter at 0.38 s, just
                           // before the pitch glide ends, ring on alone.
                           const double hum = filter.Low(saw, cutoff, 2.5) * Fade(t, 0.6, 0.02, 0.25);
                           return 0.6 * hum + 0.6 * Chime(t - 0.38, Midi(88), 0.2) +
                                  0.4 * Chime(t - 0.38, Midi(95), 0.12);
                       }),
                  0.85);
}

engine::PcmBuffer Collider() {
    Random random(8);
    Svf low;
    Osc thud;
    return Finish(Make(0.4,
                       [&](double t) {
                           double v = thud.Sine(Glide(t, 150.0, 55.0, 0.1)) * Pluck(t, 0.001, 0.09);
                           v += 0.5 * low.Low(random.Bipolar(), 900.0) * Pluck(t, 0.0005, 0.03);
                           // The two tones are not in a whole-number ratio, which gives the knock
                           // a hard, clanging edge instead of a musical note.
                           v += 0.25 * (std::sin(kTwoPi * 430.0 * t) + std::sin(kTwoPi * 1013.0 * t)) *
                                Pluck(t, 0.001, 0.06);
                           return v;
                       }),
                  0.85);
}

engine::PcmBuffer ColliderDie() {
    Random random(9);
    Svf crunch, debrisFilter;
    Osc thud;
    const double hits[] = {0.0, 0.07, 0.15};
    const double gains[] = {1.0, 0.6, 0.4};
    // Debris: a few small knocks after the impact.
    std::vector<std::pair<double, double>> debris;
    // These draws come from the same generator as the noise below, so changing the number of
    // knocks also changes the noise of the whole clip.
    for (int i = 0; i < 14; ++i) debris.push_back({random.Range(0.12, 0.65), random.Range(0.1, 0.3)});
    const double metal[] = {310.0, 737.0, 1290.0, 1845.0};
    return Finish(Make(1.0,
                       [&](double t) {
                           double v = 1.1 * thud.Sine(Glide(t, 120.0, 38.0, 0.3)) * Pluck(t, 0.001, 0.25);
                           double grit = 0.0;
                           // Each hit contributes nothing before its start, because Pluck returns
                           // zero for negative times. The sum is one loudness curve for the shared
                           // noise, with impacts at 0, 0.07 and 0.15 s and the debris on top.
                           for (int i = 0; i < 3; ++i) grit += gains[i] * Pluck(t - hits[i], 0.0005, 0.08);
                           for (auto [at, gain] : debris) grit += gain * Pluck(t - at, 0.0005, 0.012);
                           const double noise = random.Bipolar();
                           v += 0.8 * crunch.Low(noise, Glide(t, 2500.0, 600.0, 0.4)) * grit;
                           v += 0.15 * debrisFilter.Band(noise, 3000.0, 2.0) * grit;
                           double ring = 0.0;
                           for (double hz : metal) ring += std::sin(kTwoPi * hz * t);
                           return v + 0.12 * ring * Pluck(t, 0.001, 0.25);
                       }),
                  0.95);
}

engine::PcmBuffer Surprise() {
    Osc whistle;
    Random random(10);
    Svf air;
    return Finish(
        Make(0.55,
             [&](double t) {
                 // The slide carries a slight vibrato of 1 percent at 6 Hz. The noise band below
                 // is centred on the same value, so the breath stays with the whistle.
                 const double f = Glide(t, 500.0, 1900.0, 0.35) * (1.0 + 0.01 * std::sin(kTwoPi * 6.0 * t));
                 const double tone = whistle.Sine(f);
                 const double v =
                     (tone + 0.15 * (tone * tone - 0.5) + 0.2 * air.Band(random.Bipolar(), f, 3.0)) *
                     Fade(t, 0.45, 0.02, 0.12);
                 // This short chime enters at 0.4 s, while the whistle is fading out between 0.33
                 // and 0.45 s.
                 return v + 0.6 * Chime(t - 0.4, 1200.0, 0.04);
             }),
        0.55);
}

engine::PcmBuffer ShowMessage() {
    return Finish(
        Make(0.6, [](double t) { return Chime(t, Midi(76), 0.3) + Chime(t - 0.09, Midi(81), 0.3); }), 0.6);
}

engine::PcmBuffer Rocket() {
    Random random(11);
    Svf roar, rise, crackle;
    Osc rumbleA, rumbleB;
    const double length = 1.8;
    return Finish(Make(length,
                       [&](double t) {
                           const double noise = random.Bipolar();
                           // The roar opens up from 400 Hz towards 3000 Hz, reaching about 2040 Hz
                           // after 0.15 s.
                           const double cutoff = 400.0 + 2600.0 * (1.0 - std::exp(-t / 0.15));
                           double v = roar.Low(noise, cutoff, 0.9);
                           v += 0.6 * rise.Band(noise, Glide(t, 800.0, 2500.0, 0.5), 1.5) *
                                Pluck(t, 0.05, 0.3);
                           // About 132 samples per second become single impulses, each of which
                           // makes the band-pass filter ring briefly, and this is heard as
                           // crackle. The height is drawn only when a spark occurs, so changing
                           // the chance also shifts the later noise.
                           const double spark = random.Uniform() < 0.003 ? random.Bipolar() * 6.0 : 0.0;
                           v += 0.4 * crackle.Band(spark, 3000.0, 2.0);
                           v += 0.35 * (rumbleA.Sine(55.0) + 0.5 * rumbleB.Sine(82.0));
                           return v * Fade(t, length, 0.12, 0.9);
                       }),
                  0.9);
}

engine::PcmBuffer Cable() {
    Osc saw, pulse, whine;
    Svf filter;
    const double length = 1.4;
    return Finish(Make(length,
                       [&](double t) {
                           // The pitch climbs quickly at first and then levels off towards 240 Hz:
                           // about 185 Hz at 0.4 s and 235 Hz at the end.
                           const double f = 90.0 + 150.0 * (1.0 - std::exp(-t / 0.4));
                           // The pulse runs slightly above twice the saw's pitch, so the two drift
                           // against each other instead of locking together.
                           const double raw = saw.Saw(f) + 0.6 * pulse.Pulse(f * 2.003, 0.3);
                           const double buzz = 1.0 + 0.3 * std::sin(kTwoPi * 25.0 * t);
                           // The whine is added after the filter and the 25 Hz buzz, so it stays
                           // clear and steady over the rough motor tone.
                           const double v = filter.Low(raw, 1800.0, 1.0) * buzz + 0.1 * whine.Sine(f * 8.0);
                           return v * Fade(t, length, 0.05, 0.5);
                       }),
                  0.7);
}

engine::PcmBuffer Trapoline() {
    Osc spring, thump;
    return Finish(Make(0.75,
                       [&](double t) {
                           const double wobble =
                               1.0 + 0.12 * std::sin(kTwoPi * 11.0 * t) * std::exp(-t / 0.35);
                           // The pitch leaps from 160 Hz towards 304 Hz within a few hundredths of
                           // a second, and the 11 Hz wobble dies away like a spring coming to
                           // rest.
                           const double f = 160.0 * (1.0 + 0.9 * (1.0 - std::exp(-t / 0.03))) * wobble;
                           const double tone = spring.Sine(f);
                           // Cubing the sine adds its third harmonic, which gives the spring some
                           // bite without a second oscillator.
                           return (tone + 0.3 * tone * tone * tone) * Pluck(t, 0.002, 0.25) +
                                  0.6 * thump.Sine(90.0) * Pluck(t, 0.001, 0.03);
                       }),
                  0.85);
}

engine::PcmBuffer BrokenGlass() {
    Random random(12);
    Svf crack, hiss;
    struct Shard {
        double start, hz, gain, tau;
    };
    std::vector<Shard> shards;
    for (int i = 0; i < 45; ++i) {
        const double u = random.Uniform();
        // Squaring a uniform number crowds the results near zero: 0.5 gives a start of 0.235 s, so
        // about half of the shards begin before then.
        const double start = 0.01 + 0.9 * u * u;  // most pieces fall at once, a few trickle after
        // Starts stay below 0.91 s, so the factor 1 - start stays positive and late shards are
        // simply quieter.
        shards.push_back({start, random.Range(2500.0, 7500.0), random.Range(0.15, 0.4) * (1.0 - start),
                          random.Range(0.02, 0.08)});
    }
    return Finish(Make(1.2,
                       [&](double t) {
                           const double noise = random.Bipolar();
                           double v = crack.High(noise, 2500.0) * Pluck(t, 0.0003, 0.015);
                           v += 0.4 * hiss.Band(noise, 5000.0, 1.0) * Pluck(t, 0.001, 0.12);
                           for (const Shard& s : shards) {
                               const double u = t - s.start;
                               // Skips shards that have not started or have already faded to
                               // almost nothing.
                               if (u < 0.0 || u > s.tau * 8.0) continue;
                               v += s.gain *
                                    (std::sin(kTwoPi * s.hz * u) + 0.5 * std::sin(kTwoPi * s.hz * 1.58 * u)) *
                                    Pluck(u, 0.0005, s.tau);
                           }
                           return v;
                       }),
                  0.9);
}

engine::PcmBuffer ParReborn() {
    const int notes[] = {72, 76, 79, 84, 88, 91, 96};
    const double length = 1.8;
    Osc pad[9];
    Svf padFilter;
    const Sparkles sparkles(13, 30, 0.3, 1.3, 3000.0, 7000.0, 0.12);
    Reverb room(0.8, 0.4);
    return Finish(Make(length,
                       [&](double t) {
                           double dry = 0.0;
                           for (int i = 0; i < 7; ++i) dry += 0.5 * Chime(t - 0.06 * i, Midi(notes[i]), 0.5);
                           double chord = 0.0;
                           const int padNotes[] = {60, 64, 67};
                           for (int i = 0; i < 9; ++i) {
                               // The nine saws are three detuned copies of each chord note: the
                               // quotient of i by 3 picks the note and the remainder gives -7, 0
                               // or +7 cents. For i = 5 this is note 64 raised by 7 cents, or
                               // 64.07.
                               const double cents = (i % 3 - 1) * 7.0;
                               chord += pad[i].Saw(Midi(padNotes[i / 3] + cents / 100.0));
                           }
                           dry += 0.15 * padFilter.Low(chord, 1500.0) * Fade(t, length, 0.3, 0.6);
                           dry += sparkles(t);
                           double left, right;
                           // The reverb holds its echoes in delay lines, so it is fed once per
                           // sample, silent ones included. Its two sides are then added together
                           // because the clip is mono.
                           room.Process(dry, left, right);
                           return dry + 0.35 * (left + right);
                       }),
                  0.85);
}

engine::PcmBuffer ParColSkis() {
    Random random(14);
    Osc zap;
    Svf zapFilter, poof;
    return Finish(Make(0.6,
                       [&](double t) {
                           // The pitch drops from 1460 Hz towards a floor of 60 Hz, passing about
                           // 575 Hz at 0.07 s. The filter cutoff is tied to four times this value,
                           // so the zap darkens as it falls.
                           const double f = 1400.0 * std::exp(-t / 0.07) + 60.0;
                           double v = zapFilter.Low(zap.Saw(f), f * 4.0) * Pluck(t, 0.001, 0.12);
                           v += 0.6 * poof.Low(random.Bipolar(), 1200.0) * Pluck(t, 0.01, 0.12);
                           return v;
                       }),
                  0.85);
}

engine::PcmBuffer BonusText() {
    struct Voice {
        Osc a, b;
        Svf filter;
    };
    std::array<Voice, 7> voices;
    const double notes[] = {67, 71, 74, 72, 76, 79, 84};
    Reverb room(0.6, 0.5);
    return Finish(Make(0.95,
                       [&](double t) {
                           double v = 0.0;
                           for (int i = 0; i < 7; ++i) {
                               // The first three voices play a short G major chord, the other four
                               // a longer C major chord from 0.13 s. The first chord finishes its
                               // release at 0.21 s, so the two overlap briefly.
                               const bool first = i < 3;
                               const double start = first ? 0.0 : 0.13;
                               const double hold = first ? 0.09 : 0.5;
                               const double env = Adsr(t - start, hold, 0.012, 0.08, 0.7, 0.12);
                               // Only the second chord gets vibrato; its depth is zero until 0.3 s
                               // and full from 0.5 s, so the chord starts steady.
                               const double vibrato =
                                   first ? 1.0
                                         : 1.0 + 0.006 * std::sin(kTwoPi * 5.5 * t) *
                                                     std::min(1.0, std::max(0.0, (t - 0.3) / 0.2));
                               const double f = Midi(notes[i]) * vibrato;
                               Voice& voice = voices[static_cast<std::size_t>(i)];
                               const double raw = voice.a.Saw(f * 1.003) + voice.b.Saw(f * 0.997);
                               // The cutoff follows the envelope, from 600 Hz in silence to 3600
                               // Hz at the peak, so louder also means brighter, as with brass.
                               // Each voice needs its own filter because the filter remembers its
                               // past input.
                               v += env * voice.filter.Low(raw, 600.0 + 3000.0 * env, 0.8);
                           }
                           double left, right;
                           room.Process(v, left, right);
                           return v + 0.3 * (left + right);
                       }),
                  0.85);
}

engine::PcmBuffer EatBonusBox() {
    const Sparkles sparkles(15, 14, 0.12, 0.45, 3500.0, 7000.0, 0.15);
    return Finish(Make(0.6,
                       [&](double t) {
                           // Three rising notes start 0.06 s apart; the last is the loudest and
                           // longest, and the sparkles begin with it at 0.12 s.
                           return Glock(t, Midi(88), 0.2) + Glock(t - 0.06, Midi(91), 0.2) +
                                  1.2 * Glock(t - 0.12, Midi(96), 0.3) + sparkles(t);
                       }),
                  0.8);
}

engine::PcmBuffer PoStart() {
    Whistle whistle;
    return Finish(Make(0.8,
                       [&](double t) {
                           // Fade is zero outside its own length, so the sum gives two separate
                           // blasts, from 0 to 0.16 s and from 0.24 to 0.72 s. The whistle itself
                           // keeps running through the gap.
                           const double blasts =
                               Fade(t, 0.16, 0.015, 0.04) + Fade(t - 0.24, 0.48, 0.015, 0.06);
                           return blasts * whistle.Next(t, 2750.0, 32.0);
                       }),
                  0.5);
}

engine::PcmBuffer PoNear() {
    Whistle whistle;
    return Finish(Make(0.4,
                       [&](double t) {
                           // Two quick blasts, ending at 0.12 s and 0.30 s, with a higher pitch
                           // and a faster trill than in PoStart, make this one sound more urgent.
                           const double blasts = Fade(t, 0.12, 0.01, 0.03) + Fade(t - 0.17, 0.13, 0.01, 0.04);
                           return blasts * whistle.Next(t, 2900.0, 36.0);
                       }),
                  0.5);
}

engine::PcmBuffer PoFar() {
    Whistle whistle;
    return Finish(Make(0.55,
                       [&](double t) {
                           // A single blast sinks from 2900 to 1900 Hz while it fades over its
                           // last 0.2 s, like a whistle falling behind.
                           return Fade(t, 0.5, 0.02, 0.2) *
                                  whistle.Next(t, Glide(t, 2900.0, 1900.0, 0.5), Glide(t, 34.0, 20.0, 0.5));
                       }),
                  0.5);
}

engine::PcmBuffer EatCoin() {
    Osc square, sine;
    Svf soften;
    const double step = 0.065;
    return Finish(
        Make(0.45,
             [&](double t) {
                 // The oscillators carry their phase across the change of pitch, so the waveform
                 // itself doesn't break at the step.
                 const double f = t < step ? Midi(83) : Midi(88);  // B5 then E6
                 // The first note holds its full level after a 2 ms rise; the second has its own
                 // attack and then rings out.
                 const double env = t < step ? std::min(1.0, t / 0.002) : Pluck(t - step, 0.001, 0.12);
                 const double tone = 0.6 * soften.Low(square.Pulse(f, 0.5), 7000.0) + 0.4 * sine.Sine(f);
                 return env * tone;
             }),
        0.55);
}

engine::PcmBuffer EatItem() {
    Osc pulse, sine;
    const Sparkles sparkles(16, 12, 0.15, 0.45, 3500.0, 7000.0, 0.12);
    const int notes[] = {84, 88, 91, 96};
    const double step = 0.045;
    return Finish(Make(0.55,
                       [&](double t) {
                           // Picks the note from the time: 0.10 s gives index 2, and from 0.135 s
                           // on the limit keeps the last note, which rings to the end. Without the
                           // limit the index would run past the table.
                           const int index = std::min(3, static_cast<int>(t / step));
                           const double start = index * step;
                           // A short note lasts 0.036 s plus 0.005 s of release, 0.041 s in all,
                           // so it is silent before the next begins at 0.045 s.
                           const double env = index < 3 ? Adsr(t - start, step * 0.8, 0.002, 0.02, 0.7, 0.005)
                                                        : Pluck(t - start, 0.002, 0.12);
                           const double f = Midi(notes[index]);
                           return env * (0.45 * pulse.Pulse(f, 0.25) + 0.55 * sine.Sine(f)) + sparkles(t);
                       }),
                  0.75);
}

engine::PcmBuffer Horn() {
    struct Tone {
        Osc a, b, c;
        Svf filter;
    };
    std::array<Tone, 3> tones;
    const double notes[] = {Midi(61), Midi(64), Midi(69)};  // C#4, E4, A4: the chord of a train horn
    const double length = 1.25;
    return Finish(Make(length,
                       [&](double t) {
                           // The horn starts 3 percent flat and pulls up to pitch with a time
                           // constant of 0.05 s, as if the air pressure were still building.
                           const double bend = 1.0 - 0.03 * std::exp(-t / 0.05);
                           const double drift = 1.0 + 0.002 * std::sin(kTwoPi * 4.0 * t);
                           double v = 0.0;
                           for (std::size_t i = 0; i < 3; ++i) {
                               const double f = notes[i] * bend * drift;
                               // The saws sit 0.23 percent either side of the note, so at 440 Hz
                               // they beat about twice a second.
                               const double raw = tones[i].a.Saw(f * 1.0023) + tones[i].b.Saw(f * 0.9977) +
                                                  0.5 * tones[i].c.Pulse(f, 0.4);
                               v += tones[i].filter.Low(raw, 2200.0, 0.9);
                           }
                           // The release ends at 0.9 + 0.3 = 1.2 s, inside the 1.25 s clip, so the
                           // horn isn't cut off. Raising either value means raising `length` too.
                           return v * Adsr(t, 0.9, 0.05, 0.12, 0.85, 0.3);
                       }),
                  0.9);
}

// ------------------------------------------------------------------------------------ character voices

namespace {

// Formant frequencies (Hz) of an adult's vowels; a voice scales them (children and women higher).
struct Vowel {
    double f1, f2, f3;
};
constexpr Vowel kA{730, 1090, 2440}, kE{530, 1840, 2480}, kI{270, 2290, 3010}, kO{570, 840, 2410},
    kU{300, 870, 2240}, kAe{660, 1720, 2410};

// A voiced syllable: its formants glide from `a` through `b` to `c`, its pitch from `pitchFrom` to
// `pitchTo` (times the voice's own), after `breath` seconds of an "h".
struct Syllable {
    double start, length;  // seconds
    Vowel a, b, c;
    double pitchFrom, pitchTo;
    double breath;
};

struct VoiceRecipe {
    double pitch;         // Hz
    double formantScale;  // 1 for an adult man's
    std::uint64_t seed;
    std::vector<Syllable> syllables;
};

Vowel Glide(const Syllable& s, double u) {
    auto mix = [](const Vowel& x, const Vowel& y, double f) {
        f = f * f * (3.0 - 2.0 * f);
        return Vowel{x.f1 + (y.f1 - x.f1) * f, x.f2 + (y.f2 - x.f2) * f, x.f3 + (y.f3 - x.f3) * f};
    };
    return u < 0.5 ? mix(s.a, s.b, u * 2.0) : mix(s.b, s.c, u * 2.0 - 1.0);
}

// A short exclamation: a glottal pulse (a saw with its highs rolled off, a little vibrato and jitter) and
// breath noise through three formant resonators.
engine::PcmBuffer Speak(const VoiceRecipe& v) {
    Random random(v.seed);
    Osc glottis, vibrato;
    Svf tilt, formant[3];
    const Syllable& last = v.syllables.back();
    const double length = last.start + last.length + 0.08;
    return Finish(
        Make(length,
             [&](double t) {
                 const double wobble = 1.0 + 0.012 * vibrato.Sine(5.5) + 0.004 * random.Bipolar();
                 const double noise = random.Bipolar();
                 const Syllable* s = nullptr;
                 for (const Syllable& each : v.syllables)
                     if (t >= each.start && t < each.start + each.length) s = &each;
                 if (!s) {
                     // Keep the resonators ringing down between syllables.
                     double out = 0.0;
                     for (Svf& f : formant) out += f.Band(0.0, 1000.0, 5.0);
                     tilt.Low(0.0, 3000.0);
                     return 0.1 * out;
                 }
                 const double local = t - s->start;
                 const double u = local / s->length;
                 const Vowel f = Glide(*s, u);
                 const double hz = v.pitch * (s->pitchFrom + (s->pitchTo - s->pitchFrom) * u) * wobble;
                 const double voiced = Fade(local - s->breath, s->length - s->breath, 0.025, 0.07);
                 const double breath = s->breath > 0.0 ? Fade(local, s->breath + 0.03, 0.01, 0.03) : 0.0;
                 const double source = tilt.Low(glottis.Saw(hz), 2800.0, 0.6);
                 const double excite = source * voiced + noise * (0.08 * voiced + 0.6 * breath);
                 const double bandwidth[3] = {90.0, 120.0, 170.0};
                 const double gain[3] = {1.0, 0.6, 0.3};
                 const double centre[3] = {f.f1, f.f2, f.f3};
                 double out = 0.0;
                 for (int i = 0; i < 3; ++i) {
                     const double hzf = centre[i] * v.formantScale;
                     const double q = hzf / bandwidth[i];
                     out += gain[i] * formant[i].Band(excite, hzf, q) / q;
                 }
                 return out;
             }),
        0.8);
}

}  // namespace

engine::PcmBuffer HeroVoice(int code) {
    // One exclamation for each character of the catalogue, in its order: a lively boy's "hey!", a girl's
    // "yay!", a big man's "oh yeah!", a child's "woo-hoo!", a woman's "let's go!", a laughing "ha ha!" and
    // a young man's "alright!".
    // clang-format off
    static const VoiceRecipe voices[] = {
        {165, 1.10, 31, {{0.0, 0.36, kE, kE, kI, 1.20, 0.95, 0.07}}},
        {250, 1.22, 32, {{0.0, 0.42, kI, kE, kI, 1.05, 1.30, 0.0}}},
        {105, 0.95, 33, {{0.0, 0.20, kO, kO, kU, 1.00, 0.90, 0.0}, {0.26, 0.38, kI, kE, kAe, 1.25, 0.85, 0.0}}},
        {320, 1.30, 34, {{0.0, 0.18, kU, kU, kU, 0.90, 1.10, 0.0}, {0.26, 0.36, kU, kO, kU, 1.10, 1.45, 0.06}}},
        {215, 1.15, 35, {{0.0, 0.13, kE, kE, kE, 1.10, 1.00, 0.0}, {0.22, 0.34, kO, kO, kU, 1.20, 0.90, 0.0}}},
        {135, 1.00, 36, {{0.0, 0.16, kA, kA, kA, 1.20, 1.10, 0.06}, {0.21, 0.22, kA, kA, kA, 1.10, 0.90, 0.06}}},
        {150, 1.05, 37, {{0.0, 0.14, kA, kA, kO, 1.00, 1.05, 0.0}, {0.16, 0.34, kO, kA, kI, 1.25, 0.90, 0.0}}},
    };
    // clang-format on
    const int index = std::clamp(code, 1, static_cast<int>(std::size(voices))) - 1;
    return Speak(voices[index]);
}

}  // namespace synth
