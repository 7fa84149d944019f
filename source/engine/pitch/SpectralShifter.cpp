#include "SpectralShifter.h"

#include "engine/dsp/Interpolation.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Vellarin
{
namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr float kTwoPi = (float) (2.0 * kPi);

/** A phase brought into -pi..pi. */
inline float wrapPhase (float x) noexcept
{
    return x - kTwoPi * std::nearbyint (x / kTwoPi);
}

// Peaks quieter than this below the frame's loudest are not tracked (power ratio, -100 dB).
constexpr float kPeakFloor = 1e-10f;
// Spectral flux (magnitude rises over the frame's total magnitude) above which a frame counts
// as an onset.
constexpr float kOnsetFlux = 0.25f;
// A transposed peak must stay this far below the top bin: the rest of its main lobe fits below
// the band's edge, so nothing reaches past it.
constexpr int kTopGuardBins = 3;
constexpr double kGlideSeconds = 0.04;
} // namespace

int SpectralShifter::frameSizeFor (double sampleRate) noexcept
{
    // 2048 at 48 kHz; elsewhere the same duration, as near as a size made of 2, 3 and 5 (which the
    // transforms take as fast) divisible by 4 (the hop) gets, without the latency passing 45 ms.
    const double rate = std::max (sampleRate, 8000.0);
    const double wanted = 2048.0 * rate / 48000.0;
    const double longest = std::min (0.045 * rate - 3.0, 16384.0);
    int best = 256;
    for (int n = 256; n <= (int) longest; n += 4)
    {
        int rest = n;
        for (const int p : { 2, 3, 5 })
            while (rest % p == 0)
                rest /= p;
        if (rest == 1 && std::abs (n - wanted) < std::abs (best - wanted))
            best = n;
    }
    return best;
}

void SpectralShifter::prepare (double sampleRate)
{
    rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    size = frameSizeFor (rate);
    bins = size / 2 + 1;
    fft.prepare (size);
    window.resize ((size_t) size);
    for (int i = 0; i < size; ++i)
        window[(size_t) i] = (float) (0.5 - 0.5 * std::cos (2.0 * kPi * i / size)); // periodic
    for (auto& ch : input)
        ch.assign ((size_t) size, 0.0f);
    for (auto& s : spectrum)
        s.assign ((size_t) bins, {});
    prevSum.assign ((size_t) bins, {});
    prevDiff.assign ((size_t) bins, {});
    magnitude.assign ((size_t) bins, 0.0f);
    prevMagnitude.assign ((size_t) bins, 0.0f);
    peaks.assign ((size_t) bins / 2 + 1, {});
    rightOut.assign ((size_t) bins, {});
    for (auto& v : voices)
        v.peakPhase.assign ((size_t) bins, 0.0f);
    glideLength = std::max (1, (int) std::lround (kGlideSeconds * rate / hop()));
    reset();
}

void SpectralShifter::reset() noexcept
{
    for (auto& ch : input)
        std::fill (ch.begin(), ch.end(), 0.0f);
    nextClock = kNever;
    lastSound = kNever;
    std::fill (prevMagnitude.begin(), prevMagnitude.end(), 0.0f);
    wasRising = false;
    analysedFrame = previousAnalysed = kNever;
    peakCount = 0;
    for (auto& v : voices)
    {
        v.current = v.target;
        v.glideFrames = 0;
        v.lastFrame = kNever;
        v.writtenUntil = v.idleFrom = kNever;
    }
}

void SpectralShifter::restartVoice (int index) noexcept
{
    if (index < 0 || index >= kMaxVoices)
        return;
    auto& v = voices[(size_t) index];
    v.lastFrame = kNever;
    v.writtenUntil = v.idleFrom = kNever;
    v.current = v.target;
    v.glideFrames = 0;
}

void SpectralShifter::idle (int index, const Ring& ring, int64_t clock, int n) noexcept
{
    if (index < 0 || index >= kMaxVoices || ring.left == nullptr || ring.length <= 0)
        return;
    auto& v = voices[(size_t) index];
    v.lastFrame = kNever;
    if (v.writtenUntil == kNever || v.writtenUntil >= clock + n)
        return;
    // Up to the block's end; once a whole ring has gone by so, the ring is silent throughout.
    if (v.idleFrom == kNever)
        v.idleFrom = v.writtenUntil;
    clearRing (ring, v.writtenUntil, clock + n);
    v.writtenUntil = clock + n;
    if (v.writtenUntil - v.idleFrom >= ring.length)
        v.writtenUntil = v.idleFrom = kNever;
}

void SpectralShifter::setAnchor (int64_t clock) noexcept
{
    anchor = clock;
}

void SpectralShifter::setShift (int index, double semitones) noexcept
{
    if (index < 0 || index >= kMaxVoices)
        return;
    auto& v = voices[(size_t) index];
    const double s = std::isfinite (semitones) ? std::clamp (semitones, -kMaxSemitones, kMaxSemitones) : 0.0;
    if (s == v.target)
        return;
    v.target = s;
    if (v.lastFrame == kNever)
    {
        v.current = s;
        v.glideFrames = 0;
        return;
    }
    v.glideFrames = glideLength;
    v.step = (s - v.current) / glideLength;
}

size_t SpectralShifter::memoryBytes() const noexcept
{
    size_t bytes = fft.bufferBytes() + window.size() * sizeof (float);
    for (const auto& ch : input)
        bytes += ch.size() * sizeof (float);
    for (const auto& s : spectrum)
        bytes += s.size() * sizeof (std::complex<float>);
    bytes += (prevSum.size() + prevDiff.size() + rightOut.size()) * sizeof (std::complex<float>);
    bytes += (magnitude.size() + prevMagnitude.size()) * sizeof (float) + peaks.size() * sizeof (Peak);
    for (const auto& v : voices)
        bytes += v.peakPhase.size() * sizeof (float);
    return bytes;
}

void SpectralShifter::clearRing (const Ring& ring, int64_t from, int64_t to) noexcept
{
    const int64_t count = std::min (to - from, (int64_t) ring.length);
    if (count <= 0)
        return;
    int i = ringIndexOf (to - count, ring.length);
    for (int64_t done = 0; done < count;)
    {
        const int run = (int) std::min (count - done, (int64_t) (ring.length - i));
        std::fill_n (ring.left + i, run, 0.0f);
        std::fill_n (ring.right + i, run, 0.0f);
        done += run;
        i = 0;
    }
}

void SpectralShifter::catchUp (Voice& v, const Ring& ring, int64_t end) noexcept
{
    // From where the ring was last summed (a frame back, or further after a pause: older audio
    // there must not be heard); a fresh voice's ring is silent but for the frame's span.
    clearRing (ring, v.writtenUntil == kNever ? end - size : v.writtenUntil, end);
    v.writtenUntil = end;
    v.idleFrom = kNever;
}

void SpectralShifter::process (const float* left, const float* right, int n, int64_t clock, const Rings& rings) noexcept
{
    if (size == 0 || n <= 0)
        return;
    if (clock != nextClock)
    {
        // Input not seen: silence, and nothing before it carries over.
        for (auto& ch : input)
            std::fill (ch.begin(), ch.end(), 0.0f);
        lastSound = kNever;
    }

    const int h = hop();
    for (int i = 0; i < n;)
    {
        const int64_t now = clock + i;
        const int intoHop = ringIndexOf (now - anchor, h);
        const int take = std::min (n - i, h - intoHop);
        for (int j = 0, at = ringIndexOf (now, size); j < take; ++j, at = at + 1 == size ? 0 : at + 1)
        {
            const float l = left != nullptr && std::isfinite (left[i + j]) ? left[i + j] : 0.0f;
            const float r = right != nullptr && std::isfinite (right[i + j]) ? right[i + j] : 0.0f;
            input[0][(size_t) at] = l;
            input[1][(size_t) at] = r;
            if (l != 0.0f || r != 0.0f)
                lastSound = now + j;
        }
        i += take;
        if (intoHop + take == h)
            runFrame (clock + i, rings);
    }
    nextClock = clock + n;
}

void SpectralShifter::runFrame (int64_t end, const Rings& rings) noexcept
{
    bool any = false;
    for (size_t v = 0; v < voices.size(); ++v)
    {
        if (rings[v].left != nullptr && rings[v].length > 0)
            any = true;
        else
            voices[v].lastFrame = kNever;
    }
    if (! any)
        return;

    // A frame of silence: nothing to add, and what follows starts afresh.
    if (lastSound < end - size)
    {
        for (size_t v = 0; v < voices.size(); ++v)
        {
            const auto& ring = rings[v];
            if (ring.left == nullptr || ring.length <= 0)
                continue;
            auto& voice = voices[v];
            catchUp (voice, ring, end);
            voice.lastFrame = kNever;
            voice.current = voice.target;
            voice.glideFrames = 0;
        }
        // What came before the silence must not weigh on the next onset: the same sound after
        // a second of silence or after an hour of it comes out the same.
        if (analysedFrame != kNever)
            std::fill (prevMagnitude.begin(), prevMagnitude.end(), 0.0f);
        analysedFrame = kNever;
        wasRising = false;
        return;
    }

    analyse (end);
    for (size_t v = 0; v < voices.size(); ++v)
        if (rings[v].left != nullptr && rings[v].length > 0)
            synthesise (voices[v], rings[v], end);
}

void SpectralShifter::analyse (int64_t end) noexcept
{
    previousAnalysed = analysedFrame;
    analysedFrame = end;
    const bool continuous = previousAnalysed == end - hop();

    // Zero-phase frames: input sample end - size + m goes to (m + size / 2) mod size.
    const int half = size / 2;
    const int first = ringIndexOf (end - size, size); // the input ring's oldest sample
    // Both channels alike (a mono source): one transform serves both, here and in every voice,
    // with the very samples two would give.
    mono = std::memcmp (input[0].data(), input[1].data(), sizeof (float) * (size_t) size) == 0;
    for (size_t ch = 0; ch < (mono ? 1u : 2u); ++ch)
    {
        float* t = fft.time();
        const float* in = input[ch].data();
        for (int m = 0, i = first; m < size; ++m, i = i + 1 == size ? 0 : i + 1)
            t[m < half ? m + half : m - half] = in[i] * window[(size_t) m];
        fft.forward();
        std::copy_n (fft.spectrum(), bins, spectrum[ch].begin());
    }
    if (mono)
        std::copy (spectrum[0].begin(), spectrum[0].end(), spectrum[1].begin());

    const auto* xl = spectrum[0].data();
    const auto* xr = spectrum[1].data();
    float loudest = 0.0f, flux = 0.0f, total = 0.0f;
    for (int k = 0; k < bins; ++k)
    {
        const float p = std::norm (xl[k]) + std::norm (xr[k]);
        magnitude[(size_t) k] = p;
        loudest = std::max (loudest, p);
    }
    for (int k = 0; k < bins; ++k)
    {
        const float m = std::sqrt (magnitude[(size_t) k]);
        total += m;
        flux += std::max (0.0f, m - prevMagnitude[(size_t) k]);
        prevMagnitude[(size_t) k] = m;
    }
    // Only the first frame of a rise restarts the phases: every frame after it carries them on,
    // so the frames that see the attack pass by agree about it and it stays sharp (restarting in
    // each would make them disagree by the shift times the hop).
    const bool rising = total > 0.0f && flux > kOnsetFlux * total;
    onset = ! continuous || (rising && ! wasRising);
    wasRising = rising;

    // Peaks: greater than the two bins either side (a plateau counts at its first bin).
    peakCount = 0;
    const float floor = std::max (loudest * kPeakFloor, 1e-24f);
    const float* mag = magnitude.data();
    for (int k = 0; k < bins; ++k)
    {
        const float p = mag[k];
        if (p <= floor)
            continue;
        if ((k >= 1 && mag[k - 1] >= p) || (k >= 2 && mag[k - 2] >= p) || (k + 1 < bins && mag[k + 1] > p)
            || (k + 2 < bins && mag[k + 2] > p))
            continue;
        peaks[(size_t) peakCount++].bin = k;
    }

    // Regions: each boundary at the lowest bin between two peaks (which goes to the upper one).
    for (int i = 0; i < peakCount; ++i)
    {
        auto& pk = peaks[(size_t) i];
        pk.lo = i == 0 ? 0 : peaks[(size_t) i - 1].hi + 1;
        if (i + 1 == peakCount)
            pk.hi = bins - 1;
        else
        {
            const int next = peaks[(size_t) i + 1].bin;
            int lowest = pk.bin + 1;
            for (int k = pk.bin + 2; k < next; ++k)
                if (mag[k] < mag[lowest])
                    lowest = k;
            pk.hi = lowest - 1;
        }
    }

    // Each peak's phase and frequency. The reference is the sum of the channels, or their
    // difference where the sum cancels; the frequency is the phase advance over the hop (where
    // the previous frame was analysed), else the peak's place between bins on the log magnitude.
    const float binOmega = kTwoPi / (float) size;
    const float h = (float) hop();
    for (int i = 0; i < peakCount; ++i)
    {
        auto& pk = peaks[(size_t) i];
        const int k = pk.bin;
        const auto sum = xl[k] + xr[k], diff = xl[k] - xr[k];
        pk.fromSum = std::norm (sum) >= 0.25f * mag[k];
        const auto ref = pk.fromSum ? sum : diff;
        const auto prev = pk.fromSum ? prevSum[(size_t) k] : prevDiff[(size_t) k];
        pk.phase = std::arg (ref);
        if (continuous && std::norm (prev) > 0.0f)
        {
            const float advance = std::arg (ref * std::conj (prev));
            pk.omega = binOmega * (float) k + wrapPhase (advance - binOmega * (float) k * h) / h;
        }
        else
        {
            float offset = 0.0f;
            if (k > 0 && k + 1 < bins)
            {
                const float a = std::log (mag[k - 1] + 1e-30f), b = std::log (mag[k] + 1e-30f),
                            c = std::log (mag[k + 1] + 1e-30f);
                const float d = a - 2.0f * b + c;
                if (d < 0.0f)
                    offset = std::clamp (0.5f * (a - c) / d, -0.5f, 0.5f);
            }
            pk.omega = binOmega * ((float) k + offset);
        }
        pk.omega = std::clamp (pk.omega, 0.0f, (float) kPi);
    }
    for (int k = 0; k < bins; ++k)
    {
        prevSum[(size_t) k] = xl[k] + xr[k];
        prevDiff[(size_t) k] = xl[k] - xr[k];
    }
}

void SpectralShifter::synthesise (Voice& v, const Ring& ring, int64_t end) noexcept
{
    const double before = v.current;
    if (v.glideFrames > 0)
    {
        v.current = --v.glideFrames == 0 ? v.target : v.current + v.step;
    }
    const bool continuous = v.lastFrame == end - hop() && ! onset;
    // The phase advance over the hop follows the factor across it.
    const float advanceFactor = (float) (0.5 * (std::exp2 (before / 12.0) + std::exp2 (v.current / 12.0)));
    const float factor = (float) std::exp2 (v.current / 12.0);

    auto* outL = fft.spectrum();
    auto* outR = rightOut.data();
    std::fill_n (outL, bins, std::complex<float> {});
    std::fill_n (outR, bins, std::complex<float> {});

    const auto* xl = spectrum[0].data();
    const auto* xr = spectrum[1].data();
    const float binsPerOmega = (float) size / kTwoPi;
    const float h = (float) hop();
    const int top = bins - 1 - kTopGuardBins;
    float* phases = v.peakPhase.data();
    for (int i = 0; i < peakCount; ++i)
    {
        const auto& pk = peaks[(size_t) i];
        const float peakBin = pk.omega * binsPerOmega;
        const float targetBin = factor * peakBin;
        const float phase = continuous ? wrapPhase (phases[pk.bin] + advanceFactor * pk.omega * h) : pk.phase;
        for (int k = pk.lo; k <= pk.hi; ++k)
            phases[k] = phase;
        if (targetBin > (float) top)
            continue;

        // The region moves by the exact distance from the peak to its target, a fraction of a
        // bin included: whole bins would leave each frame's tone up to half a bin off the
        // frequency its phase advances at, and overlapping frames that disagree lose level.
        // Output bin j reads the region at j - shift, four-point Lagrange between bins.
        const float shift = targetBin - peakBin;
        const float whole = std::floor (shift);
        const int wholeShift = (int) whole;
        const float t = 1.0f - (shift - whole); // the read's place from bin j - wholeShift - 1
        const float w0 = -t * (t - 1.0f) * (t - 2.0f) / 6.0f, w1 = (t + 1.0f) * (t - 1.0f) * (t - 2.0f) / 2.0f,
                    w2 = -(t + 1.0f) * t * (t - 2.0f) / 2.0f, w3 = (t + 1.0f) * t * (t - 1.0f) / 6.0f;
        const float turn = phase - pk.phase;
        const std::complex<float> rot (std::cos (turn), std::sin (turn));
        const std::complex<float> r0 = rot * w0, r1 = rot * w1, r2 = rot * w2, r3 = rot * w3;
        // Output bins whose read falls inside the region (at lo - 1 + t .. hi - 1 + t).
        const int first = std::max (pk.lo + wholeShift + (t >= 1.0f ? 0 : 1), 0);
        const int last = std::min (pk.hi + wholeShift, bins - 1);
        for (int j = first; j <= last; ++j)
        {
            const int k = j - wholeShift; // taps at k - 2 .. k + 1
            const int a = std::max (k - 2, 0), b = std::max (k - 1, 0), c = std::min (k, bins - 1),
                      d = std::min (k + 1, bins - 1);
            outL[j] += xl[a] * r0 + xl[b] * r1 + xl[c] * r2 + xl[d] * r3;
            if (! mono)
                outR[j] += xr[a] * r0 + xr[b] * r1 + xr[c] * r2 + xr[d] * r3;
        }
    }
    v.lastFrame = peakCount > 0 ? end : kNever;

    catchUp (v, ring, end);

    fft.inverse();
    overlapAdd (ring.left, ring.length, end);
    if (! mono)
    {
        std::copy_n (outR, bins, fft.spectrum());
        fft.inverse();
    }
    overlapAdd (ring.right, ring.length, end);
}

void SpectralShifter::overlapAdd (float* out, int length, int64_t end) noexcept
{
    // Hann twice at a quarter-frame hop sums to 1.5; the inverse transform scales by size.
    const float gain = 1.0f / (1.5f * (float) size);
    const int half = size / 2;
    const float* t = fft.time();
    int i = ringIndexOf (end - size, length);
    for (int m = 0; m < size; ++m)
    {
        out[i] += t[m < half ? m + half : m - half] * window[(size_t) m] * gain;
        if (++i == length)
            i = 0;
    }
}

} // namespace Vellarin
