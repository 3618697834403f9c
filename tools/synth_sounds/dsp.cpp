/*
 * Implements the sample-by-sample building blocks of the clips and the whole-buffer steps that
 * finish them. Oscillators, filters, strings and reverbs keep their state between calls, so each
 * instance must serve one signal and be called once per output sample, in order. Envelopes depend
 * only on the time passed in. The buffer helpers work in place on finished samples.
 */
#include "tools/synth_sounds/dsp.h"

#include <algorithm>

namespace synth {
namespace {

// Correction around a step of a naive waveform, which removes most of its aliasing.
double PolyBlep(double t, double dt) {
    // Here t is the phase and dt the phase advance per sample. The result runs from -1 just after
    // the wrap up to 0, and from 0 to +1 just before it, so at phase 0 a saw gives 2*0 - 1 + 1 =
    // 0, the middle of its jump.
    if (dt <= 0.0) return 0.0;
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

}  // namespace

double Osc::Saw(double hz) {
    // Step must run first, since it also sets the increment that the correction reads.
    const double p = Step(hz);
    return 2.0 * p - 1.0 - PolyBlep(p, increment);
}

double Osc::Pulse(double hz, double duty) {
    const double p = Step(hz);
    double value = p < duty ? 1.0 : -1.0;
    value += PolyBlep(p, increment);
    // Moves the falling edge to phase 0 so that the same correction fits it; it is subtracted
    // because this edge goes down.
    double shifted = p + 1.0 - duty;
    shifted -= std::floor(shifted);
    value -= PolyBlep(shifted, increment);
    return value - (2.0 * duty - 1.0);  // centred on zero whatever the duty
}

double Adsr(double t, double length, double attack, double decay, double sustain, double release) {
    if (t < 0.0) return 0.0;
    auto held = [&](double u) {
        if (u < attack) return u / attack;
        if (u < attack + decay) return 1.0 - (1.0 - sustain) * (u - attack) / decay;
        return sustain;
    };
    if (t < length) return held(t);
    const double after = t - length;
    if (after >= release) return 0.0;
    // The release starts from the level reached at `length`, so a note let go during its attack or
    // decay doesn't jump. With attack 0.012, decay 0.08, sustain 0.7 and length 0.09 it starts
    // near 0.71.
    return held(length) * (1.0 - after / release);
}

double Fade(double t, double length, double in, double out) {
    if (t < 0.0 || t > length) return 0.0;
    double gain = 1.0;
    if (in > 0.0 && t < in) gain *= 0.5 - 0.5 * std::cos(std::numbers::pi * t / in);
    if (out > 0.0 && t > length - out) gain *= 0.5 - 0.5 * std::cos(std::numbers::pi * (length - t) / out);
    return gain;
}

Svf::Out Svf::Process(double x, double cutoffHz, double resonance) {
    // The upper bound of 19845 Hz keeps the tangent below away from its pole at half the sample
    // rate.
    const double hz = std::clamp(cutoffHz, 10.0, kRate * 0.45);
    if (hz != lastHz) {
        lastHz = hz;
        g = std::tan(std::numbers::pi * hz / kRate);
    }
    const double k = 1.0 / std::max(resonance, 0.05);
    const double a1 = 1.0 / (1.0 + g * (g + k));
    const double a2 = g * a1;
    const double a3 = g * a2;
    const double v3 = x - s2;
    const double v1 = a1 * s1 + a2 * v3;
    const double v2 = s2 + a2 * s1 + a3 * v3;
    s1 = 2.0 * v1 - s1;
    s2 = 2.0 * v2 - s2;
    return {v2, v1, x - k * v1 - v2};
}

PluckedString::PluckedString(double hz, double brightness, Random& random) {
    // The loop is the delay line, half a sample in the averaging filter and the all-pass's fraction.
    const double period = kRate / hz;
    // Taking off the extra 0.1 keeps the all-pass fraction from nearing zero, where its
    // coefficient would approach 1. At 440 Hz the period is 100.23 samples, giving 99 whole
    // samples, a fraction of 0.73 and a coefficient of about 0.16.
    const auto whole = static_cast<std::size_t>(std::max(2.0, std::floor(period - 0.5 - 0.1)));
    const double fraction = period - 0.5 - static_cast<double>(whole);
    allpassCoefficient = (1.0 - fraction) / (1.0 + fraction);
    line.resize(whole);
    double smooth = 0.0;
    for (double& v : line) {
        smooth += brightness * (random.Bipolar() - smooth);
        v = smooth;
    }
    // Longer strings (low notes) lose less per round trip so every note rings for a similar time.
    damping = std::pow(0.5, 1.0 / (hz * 0.9));
}

double PluckedString::Next() {
    const double out = line[at];
    const double averaged = 0.5 * (out + last);
    last = out;
    const double shifted = allpassCoefficient * averaged + allpassIn - allpassCoefficient * allpassOut;
    allpassIn = averaged;
    allpassOut = shifted;
    line[at] = shifted * damping;
    at = (at + 1) % line.size();
    return out;
}

Reverb::Reverb(double roomSize, double damping) : feedback(roomSize * 0.28 + 0.7), damp(damping * 0.4) {
    const int combLengths[] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
    const int allpassLengths[] = {556, 441, 341, 225};
    for (int side = 0; side < 2; ++side) {
        const int spread = side * 23;  // a little different per side: width
        for (int length : combLengths) combs[side].push_back(Comb{std::vector<double>(length + spread, 0.0)});
        for (int length : allpassLengths) {
            allpasses[side].push_back(Allpass{std::vector<double>(length + spread, 0.0)});
        }
    }
}

double Reverb::Run(Comb& comb, double in, double feedbackGain, double dampGain) {
    const double out = comb.line[comb.at];
    // The low-pass sits inside the feedback path, so high frequencies fade faster with every trip
    // round the line. The default room gives a feedback of 0.8 * 0.28 + 0.7 = 0.924; it must stay
    // below 1 or the tail would grow.
    comb.store = out * (1.0 - dampGain) + comb.store * dampGain;
    comb.line[comb.at] = in + comb.store * feedbackGain;
    comb.at = (comb.at + 1) % comb.line.size();
    return out;
}

double Reverb::Run(Allpass& allpass, double in) {
    const double delayed = allpass.line[allpass.at];
    allpass.line[allpass.at] = in + delayed * 0.5;
    allpass.at = (allpass.at + 1) % allpass.line.size();
    return delayed - in;
}

void Reverb::Process(double in, double& left, double& right) {
    double* outs[2] = {&left, &right};
    const double input = in * 0.015;
    for (int side = 0; side < 2; ++side) {
        double sum = 0.0;
        for (Comb& comb : combs[side]) sum += Run(comb, input, feedback, damp);
        for (Allpass& allpass : allpasses[side]) sum = Run(allpass, sum);
        *outs[side] = sum;
    }
}

void Normalize(Mono& buffer, double peak) {
    float highest = 0.0f;
    for (float s : buffer) highest = std::max(highest, std::fabs(s));
    // Silence is left as it is, which also avoids dividing by zero.
    if (highest <= 0.0f) return;
    const auto gain = static_cast<float>(peak / highest);
    for (float& s : buffer) s *= gain;
}

void Normalize(Stereo& buffer, double peak) {
    float highest = 0.0f;
    for (float s : buffer.left) highest = std::max(highest, std::fabs(s));
    for (float s : buffer.right) highest = std::max(highest, std::fabs(s));
    if (highest <= 0.0f) return;
    // One gain serves both channels, so the balance between them is kept.
    const auto gain = static_cast<float>(peak / highest);
    for (float& s : buffer.left) s *= gain;
    for (float& s : buffer.right) s *= gain;
}

void SoftLimit(Mono& buffer, double threshold) {
    const double room = 1.0 - threshold;
    for (float& s : buffer) {
        const double a = std::fabs(s);
        if (a <= threshold) continue;
        // The curve joins the straight part with the same slope. With threshold 0.8 a sample of
        // 1.0 becomes 0.8 + 0.2 * tanh(1), about 0.95. The threshold must be below 1, since `room`
        // is a divisor.
        const double bent = threshold + room * std::tanh((a - threshold) / room);
        s = static_cast<float>(s < 0 ? -bent : bent);
    }
}

void EdgeFades(Mono& buffer, double inSeconds, double outSeconds) {
    // Clamped so that a clip shorter than a fade isn't indexed out of range.
    const std::size_t in = std::min(buffer.size(), Samples(inSeconds));
    const std::size_t out = std::min(buffer.size(), Samples(outSeconds));
    for (std::size_t i = 0; i < in; ++i) buffer[i] *= static_cast<float>(static_cast<double>(i) / in);
    for (std::size_t i = 0; i < out; ++i) {
        buffer[buffer.size() - 1 - i] *= static_cast<float>(static_cast<double>(i) / out);
    }
}

double Rms(const Mono& buffer) {
    if (buffer.empty()) return 0.0;
    double sum = 0.0;
    for (float s : buffer) sum += static_cast<double>(s) * s;
    return std::sqrt(sum / static_cast<double>(buffer.size()));
}

}  // namespace synth
