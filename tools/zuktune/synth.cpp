// The instrument synthesizer: turns an instrument's settings into an unsigned 8-bit sample.
//
// Tones (with a period) are periodic over their looped part and centred on zero: every voice
// completes a whole number of cycles in it, and filters run in their steady state, so the loop has
// no seam. The head before the loop is the same waveform under an attack/decay envelope that ends
// exactly at the sustain level. One-shot sounds (drums) run an oscillator with an optional pitch
// sweep, mixed with noise, under an attack and an exponential decay.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "tools/zuktune/tune.h"

namespace zuktune {
namespace {

constexpr double kMiddleC = 261.6255653;  // Hz of C-4

double Wave(const Instrument& ins, double phase) {  // phase in [0, 1)
    const double twoPi = 2 * std::numbers::pi;
    if (ins.tone == "sine") return std::sin(twoPi * phase);
    if (ins.tone == "triangle") return phase < 0.5 ? 4 * phase - 1 : 3 - 4 * phase;
    if (ins.tone == "saw") return 2 * phase - 1;
    if (ins.tone == "square") return phase < 0.5 ? 1 : -1;
    if (ins.tone == "pulse") return phase < ins.duty ? 1 : -1;
    if (ins.tone == "organ") {
        double v = 0;
        for (std::size_t h = 0; h < ins.partials.size(); ++h)
            v += ins.partials[h] * std::sin(twoPi * phase * static_cast<double>(h + 1));
        return v;
    }
    return 0;  // noise: only the noise generator sounds
}

// A deterministic white-noise source in [-1, 1].
struct Noise {
    std::uint32_t state;
    double Next() {
        state = state * 1664525u + 1013904223u;
        return static_cast<double>(state >> 8) / static_cast<double>(1u << 23) - 1.0;
    }
};

double Fraction(double x) {
    return x - std::floor(x);
}

// One-pole low-pass then high-pass over `x`; with `circular` the filters start from the state they
// have at the end, so a periodic input gives a periodic output.
void Filter(std::vector<double>& x, double lowpass, double highpass, bool circular) {
    const int passes = circular ? 6 : 1;  // a few turns settle a circular filter
    if (lowpass < 1) {
        double y = circular ? 0 : x.front();
        std::vector<double> out(x.size());
        for (int pass = 0; pass < passes; ++pass)
            for (std::size_t i = 0; i < x.size(); ++i) out[i] = y += lowpass * (x[i] - y);
        x = out;
    }
    if (highpass > 0) {
        double low = circular ? 0 : x.front();
        const double a = 1 - highpass;
        std::vector<double> out(x.size());
        for (int pass = 0; pass < passes; ++pass)
            for (std::size_t i = 0; i < x.size(); ++i) {
                low += a * (x[i] - low);
                out[i] = x[i] - low;
            }
        x = out;
    }
}

void Drive(std::vector<double>& x, double drive) {
    if (drive <= 0) return;
    for (double& v : x) v = std::tanh(v * (1 + drive)) / std::tanh(1 + drive);
}

std::vector<std::uint8_t> Quantize(const std::vector<double>& x) {
    double peak = 1e-9;
    for (const double v : x) peak = std::max(peak, std::abs(v));
    std::vector<std::uint8_t> out(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        const long q = std::lround(x[i] / peak * 120.0) + 128;
        out[i] = static_cast<std::uint8_t>(std::clamp(q, 0L, 255L));
    }
    return out;
}

Sample Tone(const Instrument& ins) {
    const int loopLength = ins.period * ins.cycles;
    const int headLength = ins.period * ins.head;
    const double rate = ins.period * kMiddleC;
    // One loop of the waveform.
    std::vector<double> loop(static_cast<std::size_t>(loopLength));
    Noise noise{ins.seed};
    for (int i = 0; i < loopLength; ++i) {
        const double t = static_cast<double>(i) / loopLength;
        double v = Wave(ins, Fraction(ins.cycles * t));
        if (ins.chorus > 0) v = 0.5 * (v + Wave(ins, Fraction((ins.cycles + ins.chorus) * t)));
        if (ins.sub > 0) v += ins.sub * (Fraction(ins.cycles / 2 * t) < 0.5 ? 1 : -1);
        if (ins.noise > 0) v += ins.noise * noise.Next();
        loop[i] = v;
    }
    Filter(loop, ins.lowpass, ins.highpass, true);
    Drive(loop, ins.drive);
    // No offset: a pulse narrower than half its cycle (and drive over an uneven wave) leaves the
    // loop off centre, which wastes headroom in the mix and thumps when notes start and stop.
    double mean = 0;
    for (const double v : loop) mean += v;
    mean /= loopLength;
    for (double& v : loop) v -= mean;
    // The head: the same waveform under the envelope, arriving at the sustain level.
    std::vector<double> x(static_cast<std::size_t>(headLength + loopLength));
    const double headSeconds = headLength / rate;
    const double endDecay = ins.decay > 0 ? std::exp(-headSeconds / ins.decay) : 0;
    for (int i = 0; i < headLength + loopLength; ++i) {
        const double v = loop[static_cast<std::size_t>(
            ((i - headLength) % loopLength + loopLength) % loopLength)];
        double level = ins.sustain;
        if (i < headLength) {
            const double t = i / rate;
            const double attack = ins.attack > 0 ? std::min(1.0, t / ins.attack) : 1.0;
            const double fall =
                ins.decay > 0 ? (std::exp(-t / ins.decay) - endDecay) / (1 - endDecay) : 0;
            level = attack * (ins.sustain + (1 - ins.sustain) * fall);
        }
        x[i] = v * level;
    }
    Sample s;
    s.name = ins.name;
    s.data = Quantize(x);
    s.loop = true;
    s.loopBegin = static_cast<std::uint32_t>(headLength);
    s.loopEnd = static_cast<std::uint32_t>(headLength + loopLength);
    s.c4Rate = static_cast<std::uint16_t>(std::lround(rate));
    s.volume = static_cast<std::uint8_t>(ins.volume);
    return s;
}

Sample OneShot(const Instrument& ins) {
    std::vector<double> x(static_cast<std::size_t>(ins.length));
    Noise noise{ins.seed};
    double phase = 0;
    for (int i = 0; i < ins.length; ++i) {
        const double t = static_cast<double>(i) / ins.rate;
        double f = ins.pitch;
        if (ins.sweepTime > 0)
            f = ins.sweepTo + (ins.sweepFrom - ins.sweepTo) * std::exp(-t / ins.sweepTime);
        double v = ins.tone == "noise" ? 0 : Wave(ins, phase);
        phase = Fraction(phase + f / ins.rate);
        if (ins.noise > 0 || ins.tone == "noise")
            v = v * (1 - ins.noise) + (ins.tone == "noise" ? 1.0 : ins.noise) * noise.Next();
        const double attack = ins.attack > 0 ? std::min(1.0, t / ins.attack) : 1.0;
        const double fall = ins.decay > 0 ? std::exp(-t / ins.decay) : 1.0;
        x[i] = v * attack * fall;
    }
    Filter(x, ins.lowpass, ins.highpass, false);
    Drive(x, ins.drive);
    // A short fade at the end so the sound stops without a click.
    const int fade = std::min(64, ins.length / 4);
    for (int i = 0; i < fade; ++i) x[ins.length - 1 - i] *= static_cast<double>(i) / fade;
    Sample s;
    s.name = ins.name;
    s.data = Quantize(x);
    s.c4Rate = static_cast<std::uint16_t>(ins.rate);
    s.volume = static_cast<std::uint8_t>(ins.volume);
    return s;
}

}  // namespace

Sample Synthesize(const Instrument& instrument) {
    return instrument.period > 0 ? Tone(instrument) : OneShot(instrument);
}

}  // namespace zuktune
