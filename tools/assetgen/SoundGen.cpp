/*
 * Synthesises sound effects, ambient beds and music by arithmetic alone and writes them as WAV and
 * MP3 files. Each sample function layers tones and filtered noise into a mono buffer at 22050 Hz,
 * loops or fades it where needed, and normalises it last. MusicMaker mixes a Song bar by bar into
 * a stereo buffer at 44100 Hz and folds the ringing tail back onto the start. GenerateSounds lists
 * the jobs, runs the samples on one thread and each track on another, and succeeds only if every
 * file was written. Random generators are local to a sample or a track, so the threads share none.
 */
#include "SoundGen.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "Generators.h"
#include "platform/Files.h"
#include "platform/audio/SoundFileWriter.h"

namespace {

constexpr double kTau = 6.283185307179586;
constexpr int kSampleRate = 22050;
constexpr int kMusicRate = 44100;

using Buffer = std::vector<float>;

// A small fixed generator, so every run writes the same files.
class Rng {
public:
    // A state of zero would stay zero under the shifts and give constant output, so seed 0 is
    // replaced.
    explicit Rng(std::uint32_t seed) : m_state(seed ? seed : 0x9E3779B9u) {}
    std::uint32_t NextU()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return m_state;
    }
    // -1 .. 1
    float Noise() { return static_cast<float>(NextU() >> 8) / 8388608.0f - 1.0f; }
    // 0 .. 1
    float Unit() { return static_cast<float>(NextU() >> 8) / 16777216.0f; }

private:
    // Not zero at any time: the constructor rules it out, and the xorshift steps turn a nonzero
    // state into another nonzero one.
    std::uint32_t m_state;
};

// The state-variable filter: low, band and high outputs from one input, cutoff per sample.
struct Svf {
    float low = 0.0f;
    float band = 0.0f;
    float high = 0.0f;
    void Run(float input, float cutoff, float rate, float damping)
    {
        // 2 sin(pi fc / rate), by its series: the filters run per sample with moving cutoffs.
        const float x = static_cast<float>(M_PI) * std::min(cutoff, rate * 0.24f) / rate;
        // The cutoff is capped at 0.24 of the rate, so x stays below 0.76, where the short series
        // is accurate, and f below 1.37. At 22050 Hz the cap is 5292 Hz, at 44100 Hz it is 10584
        // Hz.
        const float f = 2.0f * x * (1.0f - x * x / 6.0f + x * x * x * x / 120.0f);
        // The order matters: low takes the band of the previous sample, high takes the new low,
        // and band takes the new high. low and band are the memory between samples, so one Svf
        // must serve one signal. A smaller damping makes the filter ring more around the cutoff.
        low += f * band;
        high = input - low - damping * band;
        band += f * high;
    }
};

struct OnePole {
    // The last output, carried to the next sample; sharing one filter between two signals would
    // mix them.
    float z = 0.0f;
    float Low(float input, float cutoff, float rate)
    {
        // 1 - exp(-w), closely enough for cutoffs well below the rate.
        const float w = static_cast<float>(kTau) * cutoff / rate;
        // For a positive cutoff this lies between 0 and 1, so z moves towards the input without
        // overshooting. A cutoff of 160 Hz at 22050 Hz gives w = 0.0456 and a = 0.0436.
        const float a = w / (1.0f + w);
        z += a * (input - z);
        return z;
    }
};

Buffer Make(double seconds, int rate = kSampleRate)
{
    // The length is cut to whole samples: 1.25 s gives 27562. The zeros let the Add functions mix
    // straight into the buffer.
    return Buffer(static_cast<std::size_t>(seconds * rate), 0.0f);
}

double Time(std::size_t i, int rate = kSampleRate)
{
    return static_cast<double>(i) / rate;
}

void Normalize(Buffer& b, float peak)
{
    float most = 0.0f;
    for (float v : b) most = std::max(most, std::fabs(v));
    // A silent buffer stays as it is, since the scale would divide by zero.
    if (most <= 0.0f) return;
    const float scale = peak / most;
    for (float& v : b) v *= scale;
}

// Short fades so a one-shot neither starts nor ends with a click.
void Fade(Buffer& b, double inSeconds, double outSeconds, int rate = kSampleRate)
{
    // Both lengths are held to the buffer. A fade of 0 seconds runs no steps, so the division by
    // its length does not happen.
    const std::size_t in = std::min(b.size(), static_cast<std::size_t>(inSeconds * rate));
    const std::size_t out = std::min(b.size(), static_cast<std::size_t>(outSeconds * rate));
    for (std::size_t i = 0; i < in; ++i) b[i] *= static_cast<float>(i) / static_cast<float>(in);
    // Counts back from the end, so the very last sample is multiplied by 0.
    for (std::size_t i = 0; i < out; ++i) b[b.size() - 1 - i] *= static_cast<float>(i) / static_cast<float>(out);
}

// A seamless loop: the last part is cross-faded into the start and cut off.
Buffer MakeLoop(const Buffer& b, std::size_t crossfade)
{
    // At most half the buffer is blended, so the loop keeps at least as many samples as the fade
    // needs.
    crossfade = std::min(crossfade, b.size() / 2);
    Buffer loop(b.begin(), b.end() - static_cast<std::ptrdiff_t>(crossfade));
    const std::size_t tail = b.size() - crossfade;
    for (std::size_t i = 0; i < crossfade; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(crossfade);
        // The first sample becomes b[tail], the one that followed the loop's last sample b[tail -
        // 1], so the wrap continues the original signal. The weight then moves over to the
        // buffer's own start.
        loop[i] = loop[i] * t + b[tail + i] * (1.0f - t);
    }
    return loop;
}

float SoftClip(float v, float drive)
{
    // tanh keeps the result within -1 and 1, and a larger drive squashes more: v = 1 with drive
    // 1.4 gives about 0.885.
    return static_cast<float>(std::tanh(v * drive));
}

// Struck metal: inharmonic partials, each with its own decay.
void AddMetal(Buffer& b, double start, double base, double decay, float amplitude)
{
    static constexpr double kRatios[] = {1.0, 1.58, 2.31, 3.07, 4.2, 5.41};
    const std::size_t from = static_cast<std::size_t>(start * kSampleRate);
    for (std::size_t p = 0; p < std::size(kRatios); ++p) {
        const double f = base * kRatios[p];
        // Partials close to half the sample rate are left out. The ratios rise, so the first one
        // too high ends the loop: with a base of 2200 Hz, 4.2 gives 9240 Hz and stays, 5.41 gives
        // 11902 Hz and is dropped.
        if (f > kSampleRate * 0.45) break;
        // Higher partials die sooner and start quieter: the third, p = 2, has half the decay time
        // and 1 / 2.2 of the amplitude.
        const double tau = decay / (1.0 + 0.5 * static_cast<double>(p));
        const float a = amplitude / static_cast<float>(1.0 + 0.6 * static_cast<double>(p));
        for (std::size_t i = from; i < b.size(); ++i) {
            const double t = Time(i - from);
            // After eight time constants the envelope is down to about 0.0003, so the rest of the
            // buffer is skipped.
            if (t > tau * 8.0) break;
            // The phase offset of p radians keeps the partials from starting in step.
            b[i] += a * static_cast<float>(std::exp(-t / tau) * std::sin(kTau * f * t + static_cast<double>(p)));
        }
    }
}

// A falling sine: the body of thumps and kicks.
void AddThump(Buffer& b, double start, double fromHz, double toHz, double decay, float amplitude,
              int rate = kSampleRate)
{
    const std::size_t first = static_cast<std::size_t>(start * rate);
    double phase = 0.0;
    for (std::size_t i = first; i < b.size(); ++i) {
        const double t = Time(i - first, rate);
        if (t > decay * 8.0) break;
        // The pitch falls twice as fast as the loudness. From 110 to 45 Hz with a decay of 0.06 s,
        // it is at about 69 Hz after 0.03 s.
        const double f = toHz + (fromHz - toHz) * std::exp(-t / (decay * 0.5));
        // Phase is summed in cycles because f changes; multiplying the current f by t would bend
        // the pitch wrongly.
        phase += f / rate;
        b[i] += amplitude * static_cast<float>(std::exp(-t / decay) * std::sin(kTau * phase));
    }
}

void AddNoiseBurst(Buffer& b, Rng& rng, double start, double decay, float cutoff, float amplitude)
{
    const std::size_t first = static_cast<std::size_t>(start * kSampleRate);
    OnePole lp;
    for (std::size_t i = first; i < b.size(); ++i) {
        const double t = Time(i - first);
        // The number of random values drawn depends on the decay, so changing it also changes what
        // later layers get from the same rng.
        if (t > decay * 8.0) break;
        b[i] += amplitude * static_cast<float>(std::exp(-t / decay)) * lp.Low(rng.Noise(), cutoff, kSampleRate);
    }
}

// ---- samples ------------------------------------------------------------------------------

// A diesel idling: firing pulses at 40 Hz (an exact number per second, so the one-second loop
// has no seam), harmonics that follow the pitch the engine is played at, a four-cylinder lope
// and a breath of combustion noise in every cycle.
Buffer Engine()
{
    Rng rng(11);
    const double f0 = 40.0;
    Buffer warm = Make(2.0);
    Svf noiseFilter;
    // Slot 0 stays unused, so that the index is the harmonic number.
    double weights[15];
    for (int k = 1; k <= 14; ++k) weights[k] = 1.0 / std::pow(k, 0.85);
    for (std::size_t i = 0; i < warm.size(); ++i) {
        const double t = Time(i);
        double tone = 0.0;
        // The k * k phase offset spreads the harmonics, which would otherwise peak together in one
        // sharp spike. The highest is 14 * 40 = 560 Hz.
        for (int k = 1; k <= 14; ++k) tone += std::sin(kTau * k * f0 * t + 0.7 * k * k) * weights[k];
        // Position within the current firing cycle, from 0 up to 1.
        const double cycle = f0 * t - std::floor(f0 * t);
        // 10 and 20 Hz also fit whole cycles into one second, which the loop needs.
        const double lope = 1.0 + 0.3 * std::sin(kTau * 10.0 * t) + 0.1 * std::sin(kTau * 20.0 * t + 1.0);
        noiseFilter.Run(rng.Noise(), 900.0f, kSampleRate, 0.8f);
        // The puff opens over the first 4% of a cycle, 1 ms, and then dies away. It is 0 where a
        // cycle starts and about 0.001 of full strength where it ends, so the noise, which does
        // not repeat, is almost silent at the seam.
        const double puff = noiseFilter.band * std::min(1.0, cycle / 0.04) * std::exp(-cycle * 7.0) * 1.6;
        warm[i] = SoftClip(static_cast<float>((tone * 0.35 + puff) * lope), 1.4f);
    }
    // The second second: the filter has settled, and its end meets its start.
    Buffer loop(warm.begin() + kSampleRate, warm.end());
    Normalize(loop, 0.7f);
    return loop;
}

// Tyre squeal: a wavering high tone over hissing band noise.
Buffer Screech()
{
    Rng rng(23);
    Buffer b = Make(1.25);
    Svf hiss;
    double phase = 0.0;
    for (std::size_t i = 0; i < b.size(); ++i) {
        const double t = Time(i);
        // Wavers between 1035 and 1265 Hz at most. Both wobbles repeat within a second and 1150 is
        // whole, so the phase is back in step after one second.
        const double f = 1150.0 + 45.0 * std::sin(kTau * 7.0 * t) + 70.0 * std::sin(kTau * 2.0 * t + 0.5);
        phase += f / kSampleRate;
        const double tone = std::sin(kTau * phase) + 0.35 * std::sin(2.0 * kTau * phase) +
                            0.15 * std::sin(3.0 * kTau * phase + 1.0);
        hiss.Run(rng.Noise(), 2600.0f, kSampleRate, 0.5f);
        const double scrub = 0.75 + 0.25 * std::sin(kTau * 13.0 * t);
        b[i] = static_cast<float>((tone * 0.6 + hiss.band * 0.9) * scrub);
    }
    // The noise does not repeat, so the seam needs a cross-fade: 27562 samples less 5512 leave
    // 22050, exactly one second. The tone a second later is in phase with itself and blends
    // cleanly.
    Buffer loop = MakeLoop(b, static_cast<std::size_t>(0.25 * kSampleRate));
    Normalize(loop, 0.6f);
    return loop;
}

// The shield's hum: beating sines with a shimmer on top, periodic over two seconds.
Buffer Shield()
{
    Buffer b = Make(2.0);
    for (std::size_t i = 0; i < b.size(); ++i) {
        const double t = Time(i);
        // Each frequency here completes whole cycles in the two seconds, and no noise is used, so
        // the buffer loops without a cross-fade; 220.3 Hz, say, would click. The pair 220 and 221
        // Hz beats once a second, 440 and 442 Hz twice.
        const double hum = std::sin(kTau * 220.0 * t) + std::sin(kTau * 221.0 * t + 0.3) +
                           0.6 * std::sin(kTau * 330.0 * t) + 0.5 * std::sin(kTau * 440.0 * t) +
                           0.5 * std::sin(kTau * 442.0 * t + 1.1);
        // The bracket swings between 0 and 1, so the shimmer comes and goes three times a second.
        const double shimmer = 0.35 * std::sin(kTau * 1760.0 * t) * (0.5 + 0.5 * std::sin(kTau * 3.0 * t));
        const double tremolo = 0.8 + 0.2 * std::sin(kTau * 4.0 * t);
        b[i] = static_cast<float>((hum * 0.3 + shimmer) * tremolo);
    }
    Normalize(b, 0.55f);
    return b;
}

// A buzzing whine for the stinger in flight.
Buffer Stinger()
{
    Rng rng(31);
    Buffer b = Make(1.2);
    OnePole hiss;
    for (std::size_t i = 0; i < b.size(); ++i) {
        const double t = Time(i);
        double saw = 0.0;
        // Harmonics weighted 1 / k approximate a sawtooth. The fifteenth is 9000 Hz, still below
        // half the sample rate, so none folds back as a false tone.
        for (int k = 1; k <= 15; ++k) saw += std::sin(kTau * k * 600.0 * t) / k;
        // Swings the loudness between 0.1 and 1, thirty times a second.
        const double buzz = 0.55 + 0.45 * std::sin(kTau * 30.0 * t);
        b[i] = static_cast<float>(saw * 0.45 * buzz + hiss.Low(rng.Noise(), 3000.0f, kSampleRate) * 0.35);
    }
    // One second remains. 600 and 30 Hz fit it in whole cycles, so the cross-fade blends the tone
    // in phase and evens out just the hiss.
    Buffer loop = MakeLoop(b, static_cast<std::size_t>(0.2 * kSampleRate));
    Normalize(loop, 0.6f);
    return loop;
}

// A warbling seeker tone for the homing rocket.
Buffer HomingFly()
{
    Rng rng(37);
    Buffer b = Make(1.2);
    OnePole hiss;
    double phase = 0.0;
    for (std::size_t i = 0; i < b.size(); ++i) {
        const double t = Time(i);
        // Summed phase again, as the pitch sweeps between 820 and 980 Hz six times a second.
        phase += (900.0 + 80.0 * std::sin(kTau * 6.0 * t)) / kSampleRate;
        const double tone = std::sin(kTau * phase) + 0.3 * std::sin(2.0 * kTau * phase);
        b[i] = static_cast<float>(tone * 0.5 + hiss.Low(rng.Noise(), 1800.0f, kSampleRate) * 0.4);
    }
    Buffer loop = MakeLoop(b, static_cast<std::size_t>(0.2 * kSampleRate));
    Normalize(loop, 0.6f);
    return loop;
}

// A decaying noise burst whose brightness falls away, over a low thump and early crackle.
Buffer Explosion(int variant)
{
    Rng rng(100u + static_cast<std::uint32_t>(variant));
    // Called with variants 1 to 5; a higher one is longer, decays more slowly and has a higher
    // thump. Variant 5 lasts 2.6 s with a decay of 0.6 s.
    const double length = 1.6 + 0.2 * variant;
    const double decay = 0.35 + 0.05 * variant;
    // Variants 1 to 5 start at 2900, 3400, 2400, 2900 and 3400 Hz.
    const float startCutoff = 2400.0f + 500.0f * static_cast<float>(variant % 3);
    Buffer b = Make(length);
    Svf body;
    for (std::size_t i = 0; i < b.size(); ++i) {
        const double t = Time(i);
        // Brightness falls from startCutoff towards 120 Hz a little faster than the loudness does.
        const float cutoff = 120.0f + (startCutoff - 120.0f) * static_cast<float>(std::exp(-t / (decay * 0.8)));
        body.Run(rng.Noise(), cutoff, kSampleRate, 0.9f);
        // A 4 ms rise avoids a click, which is why the Fade below needs no fade-in.
        const double attack = std::min(1.0, t / 0.004);
        b[i] = static_cast<float>(attack * std::exp(-t / decay)) * body.low * 2.5f;
        // Sparse crackle in the first half second.
        if (t < 0.5 && rng.Unit() < 0.004f * static_cast<float>(1 + variant % 2))
            b[i] += rng.Noise() * static_cast<float>(std::exp(-t / 0.25));
    }
    AddThump(b, 0.0, 70.0 + 6.0 * variant, 28.0, 0.28 + 0.03 * variant, 0.9f);
    // Clipping comes after the thump is mixed in, so noise and thump are squashed together; it has
    // to precede Normalize, which sets the final peak.
    for (float& v : b) v = SoftClip(v, 1.6f);
    Fade(b, 0.0, 0.2);
    Normalize(b, 0.9f);
    return b;
}

// A pitched ping gliding down, after the click of the strike.
Buffer Ricochet(int variant)
{
    Rng rng(200u + static_cast<std::uint32_t>(variant));
    const double length = 0.35 + 0.04 * variant;
    const double f0 = 1700.0 + 330.0 * variant;
    // The share of the starting pitch that the glide heads for. Variant 1 starts at 2030 Hz with
    // 0.6 and falls towards 1218 Hz.
    const double glide = 0.55 + 0.05 * (variant % 4);
    Buffer b = Make(length);
    double phase = 0.0;
    for (std::size_t i = 0; i < b.size(); ++i) {
        const double t = Time(i);
        const double f = f0 * (glide + (1.0 - glide) * std::exp(-t / (length * 0.5)));
        phase += f / kSampleRate;
        // The overtone at 2.76 times the pitch is off the harmonic series, which makes the ping
        // sound metallic.
        const double ping = std::sin(kTau * phase) + 0.25 * std::sin(2.76 * kTau * phase);
        b[i] = static_cast<float>(ping * std::exp(-t / (length * 0.35)) * std::min(1.0, t / 0.003));
    }
    // With a 4 ms decay this is just the click at the front.
    AddNoiseBurst(b, rng, 0.0, 0.004, 6000.0f, 0.8f);
    Fade(b, 0.0, 0.03);
    Normalize(b, 0.8f);
    return b;
}

Buffer BulletFire()
{
    Rng rng(41);
    Buffer b = Make(0.2);
    Svf crack;
    for (std::size_t i = 0; i < b.size(); ++i) {
        const double t = Time(i);
        crack.Run(rng.Noise(), 3500.0f, kSampleRate, 0.7f);
        // Leaves out the filter's low output; the low end comes from the thump added below.
        b[i] = static_cast<float>(std::exp(-t / 0.022)) * (crack.high * 0.6f + crack.band * 0.8f);
    }
    AddThump(b, 0.0, 160.0, 60.0, 0.035, 0.7f);
    Fade(b, 0.0, 0.02);
    Normalize(b, 0.85f);
    return b;
}

// The rocket leaving: an ignition thump and a rising, then fading whoosh.
Buffer RocketFire()
{
    Rng rng(43);
    Buffer b = Make(0.9);
    Svf whoosh;
    for (std::size_t i = 0; i < b.size(); ++i) {
        const double t = Time(i);
        // The filter opens from 400 to 2500 Hz in the first quarter second, then closes towards
        // 300 Hz.
        const float cutoff = static_cast<float>(t < 0.25 ? 400.0 + 2100.0 * (t / 0.25) : 2500.0 * std::exp(-(t - 0.25) / 0.3) + 300.0);
        whoosh.Run(rng.Noise(), cutoff, kSampleRate, 0.6f);
        const double env = std::min(1.0, t / 0.02) * std::exp(-t / 0.32);
        b[i] = static_cast<float>(env) * whoosh.band * 1.5f;
    }
    AddThump(b, 0.0, 120.0, 45.0, 0.08, 0.8f);
    Fade(b, 0.0, 0.05);
    Normalize(b, 0.85f);
    return b;
}

// A hollow launcher thoomp with a small metallic tink.
Buffer GrenadeFire()
{
    Rng rng(47);
    Buffer b = Make(0.4);
    AddThump(b, 0.0, 210.0, 90.0, 0.09, 1.0f);
    AddNoiseBurst(b, rng, 0.0, 0.02, 1500.0f, 0.7f);
    // The tink starts 10 ms late, so it stands apart from the thump's onset.
    AddMetal(b, 0.01, 2200.0, 0.05, 0.15f);
    Fade(b, 0.0, 0.03);
    Normalize(b, 0.85f);
    return b;
}

Buffer Hit()
{
    Rng rng(53);
    Buffer b = Make(0.3);
    AddThump(b, 0.0, 110.0, 45.0, 0.06, 1.0f);
    // Almost steady in pitch and quieter: a knock on top of the deep falling thump.
    AddThump(b, 0.0, 330.0, 300.0, 0.04, 0.35f);
    AddNoiseBurst(b, rng, 0.0, 0.015, 2500.0f, 0.6f);
    Fade(b, 0.0, 0.03);
    Normalize(b, 0.85f);
    return b;
}

// Body damage: a light knock, a crunch, a crash with rattling parts.
Buffer Damage(int level)
{
    Rng rng(60u + static_cast<std::uint32_t>(level));
    // Indexed directly by level, here and in bases, so level must be 0, 1 or 2.
    const double lengths[3] = {0.35, 0.55, 1.0};
    Buffer b = Make(lengths[level]);
    const double bases[3] = {720.0, 430.0, 260.0};
    // A higher level lowers the pitch and lengthens the ring: 720 Hz with 0.09 s at level 0, 260
    // Hz with 0.21 s at level 2.
    AddMetal(b, 0.0, bases[level], 0.09 + 0.06 * level, 0.6f);
    AddThump(b, 0.0, 140.0 - 25.0 * level, 50.0, 0.05 + 0.03 * level, 0.5f + 0.2f * static_cast<float>(level));
    AddNoiseBurst(b, rng, 0.0, 0.02 + 0.05 * level, 3000.0f, 0.4f + 0.3f * static_cast<float>(level));
    // Crunching grains, and for the worst a rattle of loose parts.
    const int grains = level == 0 ? 0 : 8 * level;
    // Level 0 has no grains, level 1 has 8 and level 2 has 16. They start within the first 0.12 s
    // per level, so within 0.24 s at level 2.
    for (int g = 0; g < grains; ++g) {
        const double at = rng.Unit() * 0.12 * level;
        AddMetal(b, at, bases[level] * (1.5 + rng.Unit()), 0.02, 0.15f);
    }
    // Nine rattles come 75 ms apart from 0.15 s on. The last starts before 0.78 s, inside the
    // one-second buffer, at exp(-2.4) or about 9% of the first one's strength.
    if (level == 2)
        for (int r = 0; r < 9; ++r)
            AddMetal(b, 0.15 + r * 0.075 + rng.Unit() * 0.02, 900.0 + rng.Unit() * 900.0, 0.03,
                     0.25f * static_cast<float>(std::exp(-r * 0.3)));
    for (float& v : b) v = SoftClip(v, 1.3f);
    Fade(b, 0.0, 0.05);
    Normalize(b, 0.85f);
    return b;
}

void AddBell(Buffer& b, double start, double f, double decay, float amplitude)
{
    const std::size_t first = static_cast<std::size_t>(start * kSampleRate);
    for (std::size_t i = first; i < b.size(); ++i) {
        const double t = Time(i - first);
        // The 2 ms rise keeps the strike from clicking.
        const double env = std::exp(-t / decay) * std::min(1.0, t / 0.002);
        // The overtones at two and three times the pitch have an extra, faster decay, so a bell
        // starts bright and ends as a nearly pure tone.
        b[i] += amplitude * static_cast<float>(env * (std::sin(kTau * f * t) + 0.4 * std::sin(kTau * 2.0 * f * t) * std::exp(-t / (decay * 0.4)) +
                                                     0.2 * std::sin(kTau * 3.0 * f * t) * std::exp(-t / (decay * 0.25))));
    }
}

// The checkpoint chime: two bright notes, a fifth apart.
Buffer CheckHit()
{
    Buffer b = Make(0.9);
    AddBell(b, 0.0, 1318.5, 0.22, 0.7f);
    // Enters 90 ms later, while the first note still rings.
    AddBell(b, 0.09, 1975.5, 0.3, 0.6f);
    Fade(b, 0.0, 0.08);
    Normalize(b, 0.8f);
    return b;
}

Buffer MenuClick()
{
    Rng rng(71);
    Buffer b = Make(0.06);
    // An 8 ms decay turns the bell into a tick that fits the 60 ms buffer.
    AddBell(b, 0.0, 2500.0, 0.008, 0.8f);
    AddNoiseBurst(b, rng, 0.0, 0.002, 5000.0f, 0.4f);
    Fade(b, 0.0, 0.01);
    Normalize(b, 0.6f);
    return b;
}

// Wind: band noise whose colour and strength drift slowly.
void AddWind(Buffer& b, Rng& rng, float amplitude, double speed)
{
    Svf wind;
    for (std::size_t i = 0; i < b.size(); ++i) {
        const double t = Time(i);
        // Stays between 0 and 1. At speed 1 the slower wave takes about 7.7 s.
        const double drift = 0.5 + 0.3 * std::sin(kTau * 0.13 * speed * t) + 0.2 * std::sin(kTau * 0.31 * speed * t + 2.0);
        // The same drift moves the cutoff between 250 and 950 Hz and the strength between 0.4 and
        // 1, so stronger wind is also brighter. The low damping gives it a whistling edge.
        wind.Run(rng.Noise(), static_cast<float>(250.0 + 700.0 * drift), kSampleRate, 0.35f);
        b[i] += amplitude * static_cast<float>(0.4 + 0.6 * drift) * wind.band;
    }
}

Buffer Ambient(int which)
{
    Rng rng(300u + static_cast<std::uint32_t>(which));
    Buffer b = Make(8.0);
    // GenerateSounds asks for 1 to 5; 5 takes the default branch.
    switch (which) {
    case 1:  // wind over open ground
        AddWind(b, rng, 1.0f, 1.0);
        break;
    case 2:  // birds far off, a breeze under them
        AddWind(b, rng, 0.25f, 0.7);
        for (int call = 0; call < 9; ++call) {
            // Calls come about 0.8 s apart with up to 0.4 s of jitter, the last starting by 7.1 s.
            const double at = 0.3 + call * 0.8 + rng.Unit() * 0.4;
            // Unit stays below 1, so this gives 3, 4 or 5 notes.
            const int notes = 3 + static_cast<int>(rng.Unit() * 3.0f);
            const double pitch = 2600.0 + rng.Unit() * 1200.0;
            for (int n = 0; n < notes; ++n) {
                const std::size_t first = static_cast<std::size_t>((at + n * 0.085) * kSampleRate);
                double phase = 0.0;
                // A note lasts 1378 samples, about 62 ms, less than the 85 ms between notes, so
                // they stay separate.
                for (std::size_t i = first; i < b.size() && i < first + kSampleRate / 16; ++i) {
                    const double t = Time(i - first);
                    phase += (pitch + 1400.0 * t / 0.0625) / kSampleRate;
                    // The half-sine envelope is zero at both ends of the note, which avoids
                    // clicks; the pitch climbs by 1400 Hz meanwhile.
                    b[i] += 0.25f * static_cast<float>(std::sin(M_PI * t / 0.0625) * std::sin(kTau * phase));
                }
            }
        }
        break;
    case 3:  // crickets in the grass
        AddWind(b, rng, 0.15f, 0.5);
        // Trains of four pulses start 0.45 to 0.6 s apart. The bound of 7.8 s leaves room for the
        // last train to finish.
        for (double train = 0.1; train < 7.8; train += 0.45 + rng.Unit() * 0.15) {
            for (int pulse = 0; pulse < 4; ++pulse) {
                const std::size_t first = static_cast<std::size_t>((train + pulse * 0.03) * kSampleRate);
                // 330 samples, or 15 ms, half the spacing between pulses.
                for (std::size_t i = first; i < b.size() && i < first + kSampleRate * 15 / 1000; ++i) {
                    const double t = Time(i - first);
                    b[i] += 0.3f * static_cast<float>(std::sin(M_PI * t / 0.015) * std::sin(kTau * 4600.0 * t));
                }
            }
        }
        break;
    case 4: {  // thunder rolling in the distance
        OnePole rumble;
        OnePole rumble2;
        for (std::size_t i = 0; i < b.size(); ++i) {
            const double t = Time(i);
            // Two bell-shaped swells, a full one around 1.5 s and a broader, weaker one around 5
            // s.
            const double swell = std::exp(-std::pow((t - 1.5) / 0.9, 2.0)) + 0.7 * std::exp(-std::pow((t - 5.0) / 1.3, 2.0));
            // Two filters in series cut the highs more steeply than one; the factor 6 below makes
            // up for the level they lose.
            const float low = rumble2.Low(rumble.Low(rng.Noise(), 220.0f, kSampleRate), 160.0f, kSampleRate);
            // This assigns rather than adds, so the wind must be mixed in after the loop.
            b[i] = static_cast<float>(0.15 + swell) * low * 6.0f;
        }
        AddWind(b, rng, 0.12f, 0.6);
        break;
    }
    default: {  // a works in the distance: mains hum, hiss, the odd clank
        OnePole hiss;
        for (std::size_t i = 0; i < b.size(); ++i) {
            const double t = Time(i);
            // Assigns too, so the clanks have to come afterwards. The hum is 50 Hz with its second
            // and third harmonics.
            b[i] = static_cast<float>(0.2 * std::sin(kTau * 50.0 * t) + 0.12 * std::sin(kTau * 100.0 * t) +
                                      0.06 * std::sin(kTau * 150.0 * t)) +
                   0.08f * hiss.Low(rng.Noise(), 2000.0f, kSampleRate);
        }
        for (int clank = 0; clank < 5; ++clank) AddMetal(b, 0.6 + clank * 1.5 + rng.Unit() * 0.5, 320.0 + rng.Unit() * 200.0, 0.25, 0.4f);
        break;
    }
    }
    // The bed starts and ends in silence, so a repeat dips instead of clicking.
    Fade(b, 0.5, 0.5);
    Normalize(b, 0.5f);
    return b;
}

// ---- music --------------------------------------------------------------------------------

double Midi(int note)
{
    // Note 69 is 440 Hz and twelve steps double the frequency: note 45 is 110 Hz.
    return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

struct Chord {
    int root;      // MIDI note of the bass
    bool minor;
};

struct Song {
    double bpm;
    int bars;
    // Must not be empty, since the bar number is reduced modulo its size.
    std::vector<Chord> chords;  // one a bar, repeated
    // Seeds the track's Rng, which picks the skipped lead notes and makes the snare and hat noise.
    std::uint32_t seed;
    // At 0 or below the kit is left out altogether.
    float drums;                // level of the kit
    float lead;                 // level of the arpeggio
    float padLevel;
    bool fourOnTheFloor;
    bool syncopatedBass;
    // Passed to SoftClip as its drive: higher gives a rougher bass.
    float bassDrive;
};

struct Stereo {
    Buffer left;
    Buffer right;
};

// Renders one Song into a stereo loop. The instruments add into m_out, which has two seconds
// beyond the loop's end, and Make folds that tail back. Make does not clear m_out, so a second
// call would stack another take on the first; use one object per track.
class MusicMaker {
public:
    // At 96 beats a minute a beat is 0.625 s, so 8 bars last 8 * 4 * 0.625 = 20 s, or 882000
    // frames.
    explicit MusicMaker(const Song& song)
        : m_song(song),
          m_beat(60.0 / song.bpm),
          m_frames(static_cast<std::size_t>(song.bars * 4 * (60.0 / song.bpm) * kMusicRate)),
          m_rng(song.seed)
    {
        // Room for the last notes to ring out; their tails are folded back onto the start.
        const std::size_t total = m_frames + static_cast<std::size_t>(2.0 * kMusicRate);
        m_out.left.assign(total, 0.0f);
        m_out.right.assign(total, 0.0f);
    }

    Stereo Make()
    {
        for (int bar = 0; bar < m_song.bars; ++bar) {
            // Eight bars over four chords play the progression twice.
            const Chord chord = m_song.chords[static_cast<std::size_t>(bar) % m_song.chords.size()];
            const double barStart = bar * 4 * m_beat;
            Pad(barStart, chord);
            Bass(barStart, chord);
            // Arpeggio and Drums draw from the same generator, so swapping these calls would
            // change the lead and the drum noise.
            Arpeggio(barStart, chord, bar);
            Drums(barStart, bar);
        }
        Stereo loop;
        loop.left.assign(m_out.left.begin(), m_out.left.begin() + static_cast<std::ptrdiff_t>(m_frames));
        loop.right.assign(m_out.right.begin(), m_out.right.begin() + static_cast<std::ptrdiff_t>(m_frames));
        // Adds what rang past the end to the start, as if the previous pass were still sounding.
        // The modulo also covers a loop shorter than the tail.
        for (std::size_t i = m_frames; i < m_out.left.size(); ++i) {
            loop.left[i % m_frames] += m_out.left[i];
            loop.right[i % m_frames] += m_out.right[i];
        }
        float most = 0.0f;
        // One peak is taken over both sides and one scale applied, which keeps the stereo balance.
        for (std::size_t i = 0; i < m_frames; ++i) most = std::max({most, std::fabs(loop.left[i]), std::fabs(loop.right[i])});
        const float scale = most > 0.0f ? 0.89f / most : 1.0f;
        for (std::size_t i = 0; i < m_frames; ++i) {
            loop.left[i] *= scale;
            loop.right[i] *= scale;
        }
        return loop;
    }

private:
    void Put(std::size_t i, float value, float pan)
    {
        if (i >= m_out.left.size()) return;
        // A pan of 0 gives each side the full value; 0.35 gives the left 0.65 and the right 1.35.
        // Frames past the end are dropped above.
        m_out.left[i] += value * (1.0f - pan) * 0.5f * 2.0f;
        m_out.right[i] += value * (1.0f + pan) * 0.5f * 2.0f;
    }

    // Detuned saws, slowly opened, wide across the two sides.
    void Pad(double start, const Chord& chord)
    {
        const int third = chord.minor ? 3 : 4;
        // The triad sits two octaves above the bass: a minor chord on 45 gives 69, 72 and 76.
        const int notes[3] = {chord.root + 24, chord.root + 24 + third, chord.root + 24 + 7};
        const double length = 4 * m_beat;
        const std::size_t first = static_cast<std::size_t>(start * kMusicRate);
        // Runs 0.6 s past the bar, so the release overlaps the next chord.
        const std::size_t count = static_cast<std::size_t>((length + 0.6) * kMusicRate);
        // Each side has its own filter and phases; sharing them would lose the width.
        for (int side = 0; side < 2; ++side) {
            OnePole filter;
            std::vector<double> phases(9, 0.0);
            double steps[9];
            // Three notes in three tunings, 0.4% apart, make nine saws. The sides are shifted a
            // further 0.15% in opposite directions.
            for (int n = 0; n < 3; ++n)
                for (int d = 0; d < 3; ++d)
                    steps[n * 3 + d] = Midi(notes[n]) * (1.0 + (d - 1) * 0.004 + (side ? 0.0015 : -0.0015)) / kMusicRate;
            for (std::size_t k = 0; k < count; ++k) {
                const double t = Time(k, kMusicRate);
                double sum = 0.0;
                for (std::size_t v = 0; v < 9; ++v) {
                    double& p = phases[v];
                    p += steps[v];
                    // One subtraction is enough, as a step is far below one cycle.
                    if (p >= 1.0) p -= 1.0;
                    sum += 2.0 * p - 1.0;
                }
                // Rises over 0.35 s, holds to the end of the bar, then falls; after the extra 0.6
                // s it is at exp(-4), about 2%.
                const double env = std::min(1.0, t / 0.35) * (t > length ? std::exp(-(t - length) / 0.15) : 1.0);
                // Opens from 700 to 1200 Hz by mid-bar and closes again; the min keeps it at 700
                // Hz during the release.
                const float cutoff = static_cast<float>(700.0 + 500.0 * std::sin(M_PI * std::min(t / length, 1.0)));
                const float v = filter.Low(static_cast<float>(sum / 9.0 * env), cutoff, kMusicRate) * m_song.padLevel;
                const std::size_t i = first + k;
                // Put would feed both sides from one value, so the pad writes to its own side and
                // checks the bound itself.
                if (i >= m_out.left.size()) break;
                (side ? m_out.right : m_out.left)[i] += v;
            }
        }
    }

    void Bass(double start, const Chord& chord)
    {
        // Semitones above the root for eight half-beat steps: 12 is the octave, 7 the fifth. A
        // negative entry is a rest.
        static constexpr int kStraight[8] = {0, 0, 12, 0, 0, 12, 0, 7};
        static constexpr int kSyncopated[8] = {0, -1, 0, 12, -1, 0, 10, 12};
        const int* pattern = m_song.syncopatedBass ? kSyncopated : kStraight;
        for (int step = 0; step < 8; ++step) {
            if (pattern[step] < 0) continue;
            const double at = start + step * m_beat / 2.0;
            const double f = Midi(chord.root + pattern[step]);
            const double length = m_beat / 2.0 * 0.9;
            const std::size_t first = static_cast<std::size_t>(at * kMusicRate);
            // A fresh filter and phase per note make each one start alike.
            OnePole filter;
            double phase = 0.0;
            for (std::size_t k = 0; k < static_cast<std::size_t>((length + 0.05) * kMusicRate); ++k) {
                const double t = Time(k, kMusicRate);
                phase += f / kMusicRate;
                phase -= std::floor(phase);
                // After a 4 ms attack the note decays; past its length a 10 ms release closes it
                // within the extra 50 ms.
                const double env = std::min(1.0, t / 0.004) * std::exp(-t / (length * 0.8)) * (t > length ? std::exp(-(t - length) / 0.01) : 1.0);
                // The cutoff drops from 1800 towards 300 Hz, which gives a plucked start.
                const float cutoff = static_cast<float>(300.0 + 1500.0 * std::exp(-t / 0.06));
                float v = filter.Low(static_cast<float>((2.0 * phase - 1.0) * env), cutoff, kMusicRate);
                // Clipping comes before the halving, so a bass note stays within 0.5 whatever the
                // drive.
                v = SoftClip(v, m_song.bassDrive) * 0.5f;
                Put(first + k, v, 0.0f);
            }
        }
    }

    void Arpeggio(double start, const Chord& chord, int bar)
    {
        if (m_song.lead <= 0.0f) return;
        const int third = chord.minor ? 3 : 4;
        const int tones[4] = {0, third, 7, 12};
        // The lead rests in the first two bars and enters on the third.
        if (bar < 2) return;
        for (int step = 0; step < 16; ++step) {
            // Rests on about 15% of the steps, using one draw per step whether or not it sounds.
            if (m_rng.Unit() < 0.15f) continue;
            // Goes up and down the chord in turn: steps 0 to 3 give 0, 1, 2, 3 and steps 4 to 7
            // give 3, 2, 1, 0.
            const int up = (step / 4) % 2 == 0 ? step % 4 : 3 - step % 4;
            const double f = Midi(chord.root + 36 + tones[up]);
            const double at = start + step * m_beat / 4.0;
            const double length = m_beat / 4.0;
            const std::size_t first = static_cast<std::size_t>(at * kMusicRate);
            const float pan = (step % 2 == 0) ? 0.35f : -0.15f;
            double phase = 0.0;
            // A note rings for two and a half steps and so overlaps the next ones.
            for (std::size_t k = 0; k < static_cast<std::size_t>(length * 2.5 * kMusicRate); ++k) {
                const double t = Time(k, kMusicRate);
                phase += f / kMusicRate;
                phase -= std::floor(phase);
                // The low level balances the 30% high part: 0.3 * 1 - 0.7 * 0.43 is nearly 0, so
                // the pulse adds almost no constant offset.
                const double pulse = phase < 0.3 ? 1.0 : -0.43;
                const double env = std::min(1.0, t / 0.003) * std::exp(-t / (length * 0.7));
                Put(first + k, static_cast<float>(pulse * env * 0.18) * m_song.lead, pan);
                // A quieter echo a dotted eighth later, on the other side.
                const std::size_t echo = first + k + static_cast<std::size_t>(m_beat * 0.75 * kMusicRate);
                Put(echo, static_cast<float>(pulse * env * 0.07) * m_song.lead, -pan);
            }
        }
    }

    void Kick(double at)
    {
        const std::size_t first = static_cast<std::size_t>(at * kMusicRate);
        double phase = 0.0;
        for (std::size_t k = 0; k < static_cast<std::size_t>(0.35 * kMusicRate); ++k) {
            const double t = Time(k, kMusicRate);
            // The pitch drops from 155 towards 45 Hz within a few hundredths of a second, which
            // gives the kick its punch.
            phase += (45.0 + 110.0 * std::exp(-t / 0.03)) / kMusicRate;
            Put(first + k, static_cast<float>(std::sin(kTau * phase) * std::exp(-t / 0.12) * 0.9) * m_song.drums, 0.0f);
        }
    }

    void Snare(double at)
    {
        const std::size_t first = static_cast<std::size_t>(at * kMusicRate);
        Svf noise;
        for (std::size_t k = 0; k < static_cast<std::size_t>(0.25 * kMusicRate); ++k) {
            const double t = Time(k, kMusicRate);
            noise.Run(m_rng.Noise(), 4000.0f, kMusicRate, 0.8f);
            const double body = std::sin(kTau * 190.0 * t) * std::exp(-t / 0.03) * 0.5;
            // Noise gives the rattle, while the shorter 190 Hz tone gives the hit its body.
            Put(first + k, static_cast<float>((noise.band * 0.8 * std::exp(-t / 0.07) + body) * 0.6) * m_song.drums, 0.05f);
        }
    }

    void Hat(double at, float level)
    {
        const std::size_t first = static_cast<std::size_t>(at * kMusicRate);
        Svf noise;
        for (std::size_t k = 0; k < static_cast<std::size_t>(0.06 * kMusicRate); ++k) {
            const double t = Time(k, kMusicRate);
            noise.Run(m_rng.Noise(), 9000.0f, kMusicRate, 0.5f);
            Put(first + k, static_cast<float>(noise.high * std::exp(-t / 0.015) * 0.3) * level * m_song.drums, -0.4f);
        }
    }

    void Drums(double start, int bar)
    {
        if (m_song.drums <= 0.0f) return;
        for (int beat = 0; beat < 4; ++beat) {
            const double at = start + beat * m_beat;
            if (m_song.fourOnTheFloor || beat % 2 == 0) Kick(at);
            // Without four on the floor, odd-numbered bars (counting from 0) get an extra kick
            // half a beat after the third beat.
            if (!m_song.fourOnTheFloor && beat == 2 && bar % 2 == 1) Kick(at + m_beat / 2.0);
            // In a bar with a fill, the fill's first snare falls on the same instant as the last
            // of these, which doubles it.
            if (beat % 2 == 1) Snare(at);
            // Four on the floor plays sixteenths with the in-between ones softer; otherwise only
            // eighths sound.
            for (int sixteenth = 0; sixteenth < 4; ++sixteenth)
                if (m_song.fourOnTheFloor || sixteenth % 2 == 0)
                    Hat(at + sixteenth * m_beat / 4.0, sixteenth % 2 == 0 ? 1.0f : 0.55f);
        }
        // A fill closes every fourth bar.
        if (bar % 4 == 3)
            for (int k = 0; k < 4; ++k) Snare(start + 3 * m_beat + k * m_beat / 4.0);
    }

    Song m_song;
    double m_beat;
    std::size_t m_frames;
    // Shared by the lead, snare and hat: one draw more or less changes the random values of
    // everything after it.
    Rng m_rng;
    Stereo m_out;
};

// ---- files --------------------------------------------------------------------------------

struct SampleJob {
    const char* path;
    // Held as a function, so the synthesis runs on the worker thread and not while the list is
    // built.
    std::function<Buffer()> make;
};

struct MusicJob {
    const char* path;
    Song song;
};

bool WriteFile(const std::filesystem::path& path, const std::vector<float>& interleaved, int channels, int rate,
               platform::audio::SoundFileFormat format)
{
    // Through the resolver, so the files land in the staged folders whatever their case.
    platform::CreateDirectories(path.parent_path().string());
    std::string error;
    if (!platform::audio::WriteSoundFile(platform::ResolvePathForWrite(path.string()), interleaved, channels, rate,
                                         format, error)) {
        std::fprintf(stderr, "assetgen: cannot write %s: %s\n", path.string().c_str(), error.c_str());
        return false;
    }
    return true;
}

}  // namespace

bool GenerateSounds(const std::string& dataDir)
{
    const std::filesystem::path root = std::filesystem::path(dataDir) / "Sounds";
    std::vector<SampleJob> samples = {
        {"Engine/dieselengine.wav", Engine},
        {"misc/screech.wav", Screech},
        {"misc/shield.wav", Shield},
        {"misc/LowDamage.wav", [] { return Damage(0); }},
        {"misc/Meddamage.wav", [] { return Damage(1); }},
        {"misc/HighDamage.wav", [] { return Damage(2); }},
        {"misc/hit.wav", Hit},
        {"misc/checkhit.wav", CheckHit},
        {"Weapons/bulletfire.wav", BulletFire},
        {"Weapons/rockfire.wav", RocketFire},
        {"Weapons/grenfire.wav", GrenadeFire},
        {"Weapons/stinger.wav", Stinger},
        {"Weapons/homingfly.wav", HomingFly},
        {"Menu/MenuClick.wav", MenuClick},
    };
    static const char* const kExplosions[] = {"Weapons/Explosion1.wav", "Weapons/Explosion2.wav",
                                              "Weapons/Explosion3.wav", "Weapons/Explosion4.wav",
                                              "Weapons/Explosion5.wav"};
    // i is captured by value because the function runs long after this loop has ended. Adding 1
    // matches the variant to the number in the file name.
    for (int i = 0; i < 5; ++i) samples.push_back({kExplosions[i], [i] { return Explosion(i + 1); }});
    static const char* const kRicochets[] = {"Weapons/ricochet1.wav", "Weapons/ricochet2.wav",
                                             "Weapons/ricochet3.wav", "Weapons/ricochet4.wav",
                                             "Weapons/ricochet5.wav", "Weapons/ricochet6.wav",
                                             "Weapons/ricochet7.wav"};
    for (int i = 0; i < 7; ++i) samples.push_back({kRicochets[i], [i] { return Ricochet(i + 1); }});
    static const char* const kAmbient[] = {"Ambient/amb1.wav", "Ambient/amb2.wav", "Ambient/amb3.wav",
                                           "Ambient/amb4.wav", "Ambient/amb5.wav"};
    for (int i = 0; i < 5; ++i) samples.push_back({kAmbient[i], [i] { return Ambient(i + 1); }});

    const std::vector<MusicJob> music = {
        // The menus: unhurried, a wide pad with a soft lead.
        {"Menu/MenuMusic.mp3", Song{96.0, 8, {{45, true}, {41, false}, {48, false}, {43, false}}, 1u, 0.55f, 0.7f, 1.0f, false, false, 1.2f}},
        // The quick race and the time trial: driving, four to the floor.
        {"Music/(RACE1)destruct-dome.mp3", Song{128.0, 8, {{40, true}, {36, false}, {38, false}, {35, false}}, 2u, 1.0f, 1.0f, 0.6f, true, false, 2.0f}},
        // The career: a syncopated groove.
        {"Music/music2.mp3", Song{120.0, 8, {{38, true}, {43, false}, {45, true}, {36, false}}, 3u, 0.9f, 0.9f, 0.7f, false, true, 1.6f}},
        // The deathmatch: hard and fast.
        {"Music/battle.mp3", Song{140.0, 8, {{36, true}, {44, false}, {46, false}, {43, false}}, 4u, 1.0f, 0.8f, 0.5f, true, true, 3.0f}},
    };

    // Each file is made on its own thread; each depends only on its own seed.
    std::vector<char> ok(samples.size() + music.size(), 0);
    // Each worker writes its own elements of ok, which keeps its size while they run. With
    // vector<bool> neighbouring flags could share a byte, and the threads would race.
    std::vector<std::thread> workers;
    // The samples share this one worker and are made one after another.
    workers.emplace_back([&] {
        for (std::size_t i = 0; i < samples.size(); ++i)
            ok[i] = WriteFile(root / samples[i].path, samples[i].make(), 1, kSampleRate,
                              platform::audio::SoundFileFormat::Wav16);
    });
    for (std::size_t m = 0; m < music.size(); ++m) {
        // m is copied because the loop moves on while the thread runs. The references stay valid,
        // as the function joins the threads before it returns.
        workers.emplace_back([&, m] {
            const Stereo track = MusicMaker(music[m].song).Make();
            // The writer takes left and right samples in turn, so the array is twice the track's
            // length.
            std::vector<float> interleaved(track.left.size() * 2);
            for (std::size_t i = 0; i < track.left.size(); ++i) {
                interleaved[2 * i] = track.left[i];
                interleaved[2 * i + 1] = track.right[i];
            }
            ok[samples.size() + m] = WriteFile(root / music[m].path, interleaved, 2, kMusicRate,
                                               platform::audio::SoundFileFormat::Mp3);
        });
    }
    // The join must come before ok is read. A failed file does not stop the others; it just makes
    // the final result false.
    for (std::thread& worker : workers) worker.join();
    return std::all_of(ok.begin(), ok.end(), [](char v) { return v != 0; });
}
