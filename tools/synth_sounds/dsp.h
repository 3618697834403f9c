// Small sound-synthesis kit for the game's clips: oscillators, envelopes, noise, filters, a reverb and
// mixing helpers. Everything is deterministic: noise comes from seeded generators, never from a clock.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace synth {

constexpr int kRate = 44100;  ///< Hz, the rate of every clip
constexpr double kTwoPi = 2.0 * std::numbers::pi;

using Mono = std::vector<float>;

struct Stereo {
    Mono left, right;
    explicit Stereo(std::size_t frames = 0) : left(frames, 0.0f), right(frames, 0.0f) {}
    std::size_t Frames() const { return left.size(); }
};

/// Frequency in Hz of a MIDI note number (69 = A4 = 440 Hz).
inline double Midi(double note) {
    return 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
}

inline std::size_t Samples(double seconds) {
    return static_cast<std::size_t>(std::lround(seconds * kRate));
}

/// xorshift64*: the same seed always gives the same noise.
class Random {
public:
    explicit Random(std::uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 1) {}
    std::uint64_t Next() {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return state * 0x2545F4914F6CDD1Dull;
    }
    double Uniform() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }  ///< 0..1
    double Bipolar() { return Uniform() * 2.0 - 1.0; }                                           ///< -1..1
    double Range(double low, double high) { return low + (high - low) * Uniform(); }

private:
    std::uint64_t state;
};

/// A phase accumulator with band-limited (polyBLEP) saw and pulse, plus sine and triangle.
class Osc {
public:
    explicit Osc(double phase = 0.0) : phase(phase) {}
    double Sine(double hz) { return std::sin(kTwoPi * Step(hz)); }
    double Triangle(double hz) {
        const double p = Step(hz);
        return 1.0 - 4.0 * std::fabs(p - 0.5);
    }
    double Saw(double hz);
    double Pulse(double hz, double duty);
    double Phase() const { return phase; }

private:
    // Returns the phase before advancing (0..1).
    double Step(double hz) {
        const double p = phase;
        increment = hz / kRate;
        phase += increment;
        phase -= std::floor(phase);
        return p;
    }
    double phase;
    double increment = 0.0;
};

/// Attack then exponential decay with time constant `tau` (seconds).
inline double Pluck(double t, double attack, double tau) {
    if (t < 0.0) return 0.0;
    if (t < attack) return t / attack;
    return std::exp(-(t - attack) / tau);
}

/// Linear attack, hold at 1, linear release, over a note of `length` seconds (release after it).
double Adsr(double t, double length, double attack, double decay, double sustain, double release);

/// Raised-cosine fade in over `in` seconds and out over the last `out` seconds of `length`.
double Fade(double t, double length, double in, double out);

/// Topology-preserving state-variable filter (stable while its cutoff sweeps).
class Svf {
public:
    struct Out {
        double low, band, high;
    };
    Out Process(double x, double cutoffHz, double resonance = 0.7);
    double Low(double x, double hz, double q = 0.7) { return Process(x, hz, q).low; }
    double Band(double x, double hz, double q = 0.7) { return Process(x, hz, q).band; }
    double High(double x, double hz, double q = 0.7) { return Process(x, hz, q).high; }

private:
    double s1 = 0.0, s2 = 0.0;
    double lastHz = -1.0, g = 0.0;  // tan() is dear: kept while the cutoff stays
};

/// Plucked string (Karplus-Strong) with a fractional delay so that it is in tune.
class PluckedString {
public:
    PluckedString(double hz, double brightness, Random& random);
    double Next();

private:
    std::vector<double> line;
    std::size_t at = 0;
    double allpassCoefficient = 0.0, allpassIn = 0.0, allpassOut = 0.0;
    double damping;
    double last = 0.0;
};

/// A small stereo room (parallel combs into series all-passes per side).
class Reverb {
public:
    explicit Reverb(double roomSize = 0.8, double damping = 0.3);
    void Process(double in, double& left, double& right);

private:
    struct Comb {
        std::vector<double> line;
        std::size_t at = 0;
        double store = 0.0;
    };
    struct Allpass {
        std::vector<double> line;
        std::size_t at = 0;
    };
    static double Run(Comb& comb, double in, double feedback, double damp);
    static double Run(Allpass& allpass, double in);
    std::vector<Comb> combs[2];
    std::vector<Allpass> allpasses[2];
    double feedback, damp;
};

/// Adds `sample` at `index`, wrapping around the end (for loops whose notes ring past the loop point).
inline void AddWrapped(Mono& buffer, std::size_t index, double sample) {
    buffer[index % buffer.size()] += static_cast<float>(sample);
}

/// Scales so that the highest absolute sample is `peak`.
void Normalize(Mono& buffer, double peak);
void Normalize(Stereo& buffer, double peak);
/// Leaves samples below `threshold` alone and bends the rest smoothly so that none reaches 1.
void SoftLimit(Mono& buffer, double threshold);
/// Short fades at both ends so that a clip never starts or stops with a click.
void EdgeFades(Mono& buffer, double inSeconds, double outSeconds);
/// Root mean square of the samples.
double Rms(const Mono& buffer);

}  // namespace synth
