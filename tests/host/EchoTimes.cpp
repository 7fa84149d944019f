// vellarin_echo_times: compares a live recording of the plug-in with an offline render of the same
// input, by the times of their envelope peaks. jalv-check.sh runs it on what jalv recorded.
//
//   usage: vellarin_echo_times INPUT REFERENCE RECORDING FIRST_ECHO_SECONDS
//
// The recording starts at an arbitrary moment, so both files are aligned on their first sound
// (the first dry click). Passes (exit 0) when every reference peak above -40 dBFS that falls
// inside the recording is in it within 10 ms and 6 dB, every recording peak above -40 dBFS has
// the reference as loud (within 6 dB) within 10 ms of it (no echo the render lacks), and every
// click of INPUT has an echo FIRST_ECHO_SECONDS after it in both the reference and the
// recording. Exit 1 on a mismatch, 2 on bad arguments or unreadable files.
#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

namespace
{
constexpr float kPeakFloorDb = -40.0f;
// A faint reference peak may come out a little quieter live and must still be found.
constexpr float kLevelToleranceDb = 6.0f;
constexpr double kTimeTolerance = 0.010;
// A peak is the loudest point within this distance either side; the echoes compared here are
// more than that apart, and a click smeared by diffusion still counts once.
constexpr double kPeakSpacing = 0.020;
constexpr double kHop = 0.001;

float toDb (float gain)
{
    return 20.0f * std::log10 (std::max (gain, 1.0e-9f));
}

struct Envelope
{
    std::vector<float> level; // per sample, the larger magnitude of the channels
    double rate = 0.0;
    juce::int64 onset = -1; // first sample above the peak floor

    double seconds() const { return (double) level.size() / rate; }
};

std::optional<Envelope> load (const juce::String& path)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (juce::File (path)));
    if (reader == nullptr)
    {
        std::printf ("cannot read %s\n", path.toRawUTF8());
        return std::nullopt;
    }

    juce::AudioBuffer<float> samples ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&samples, 0, samples.getNumSamples(), 0, true, true);

    Envelope e;
    e.rate = reader->sampleRate;
    e.level.assign ((size_t) samples.getNumSamples(), 0.0f);
    for (int ch = 0; ch < samples.getNumChannels(); ++ch)
        for (int i = 0; i < samples.getNumSamples(); ++i)
            e.level[(size_t) i] = std::max (e.level[(size_t) i], std::abs (samples.getSample (ch, i)));

    const float floor = juce::Decibels::decibelsToGain (kPeakFloorDb);
    for (size_t i = 0; i < e.level.size(); ++i)
        if (e.level[i] > floor)
        {
            e.onset = (juce::int64) i;
            break;
        }
    if (e.onset < 0)
        std::printf ("%s is silent\n", path.toRawUTF8());
    return e;
}

struct Peak
{
    double time; // seconds after the onset
    float db;
};

/** Local maxima of the envelope above floorDb, on a 1 ms grid that starts at the onset so that
    both files are cut into the same hops. */
std::vector<Peak> findPeaks (const Envelope& e, float floorDb)
{
    const auto hop = (size_t) std::lround (kHop * e.rate);
    std::vector<float> hops;
    std::vector<size_t> where;
    for (auto start = (size_t) e.onset; start < e.level.size(); start += hop)
    {
        const auto end = std::min (start + hop, e.level.size());
        const auto it = std::max_element (e.level.begin() + (long) start, e.level.begin() + (long) end);
        hops.push_back (*it);
        where.push_back ((size_t) (it - e.level.begin()));
    }

    const float floor = juce::Decibels::decibelsToGain (floorDb);
    const auto reach = (size_t) std::lround (kPeakSpacing / kHop);
    std::vector<Peak> peaks;
    for (size_t i = 0; i < hops.size(); ++i)
    {
        if (hops[i] < floor)
            continue;
        bool highest = true;
        // Strictly above the hops before and not below those after: a flat top counts once.
        for (size_t j = i > reach ? i - reach : 0; j < i && highest; ++j)
            highest = hops[j] < hops[i];
        for (size_t j = i + 1; j <= i + reach && j < hops.size() && highest; ++j)
            highest = hops[j] <= hops[i];
        if (highest)
            peaks.push_back ({ (double) ((juce::int64) where[i] - e.onset) / e.rate, toDb (hops[i]) });
    }
    return peaks;
}

/** The envelope's loudest point within the time tolerance of time (seconds after the onset), in
    dBFS. Read from the envelope rather than from its peaks, so a peak that the other file splits
    or merges differently is still found. */
float loudestNear (const Envelope& e, double time)
{
    const auto centre = (double) e.onset + time * e.rate;
    const auto from = (size_t) std::clamp (centre - kTimeTolerance * e.rate, 0.0, (double) e.level.size());
    const auto to = (size_t) std::clamp (centre + kTimeTolerance * e.rate + 1.0, 0.0, (double) e.level.size());
    if (from >= to)
        return toDb (0.0f);
    return toDb (*std::max_element (e.level.begin() + (long) from, e.level.begin() + (long) to));
}

const Peak* nearest (const std::vector<Peak>& peaks, double time)
{
    const Peak* best = nullptr;
    for (const auto& p : peaks)
        if (std::abs (p.time - time) <= kTimeTolerance
            && (best == nullptr || std::abs (p.time - time) < std::abs (best->time - time)))
            best = &p;
    return best;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 5)
    {
        std::printf ("usage: vellarin_echo_times INPUT REFERENCE RECORDING FIRST_ECHO_SECONDS\n");
        return 2;
    }
    const auto input = load (argv[1]);
    const auto reference = load (argv[2]);
    const auto recording = load (argv[3]);
    const double firstEcho = std::atof (argv[4]);
    if (! input || ! reference || ! recording || input->onset < 0 || reference->onset < 0 || recording->onset < 0
        || firstEcho <= 0.0)
        return 2;

    const double offset = (double) (recording->onset - reference->onset) / recording->rate;
    std::printf ("first click: %.4f s into the input, %.4f s into the render, %.4f s into the recording\n",
                 (double) input->onset / input->rate, (double) reference->onset / reference->rate,
                 (double) recording->onset / recording->rate);
    std::printf ("recording offset: %.4f s (%lld samples)\n", offset,
                 (long long) (recording->onset - reference->onset));

    // Only what the recording can hold is compared: it stops before the render's tail does.
    const double recordedSpan = recording->seconds() - (double) recording->onset / recording->rate - 0.05;
    const auto refPeaks = findPeaks (*reference, kPeakFloorDb);
    const auto recPeaks = findPeaks (*recording, kPeakFloorDb - kLevelToleranceDb);

    int failures = 0, compared = 0;
    std::printf ("reference peak            recording\n");
    for (const auto& r : refPeaks)
    {
        if (r.time > recordedSpan)
            break;
        ++compared;
        const auto* found = nearest (recPeaks, r.time);
        const bool ok = found != nullptr && std::abs (found->db - r.db) <= kLevelToleranceDb;
        if (found != nullptr)
            std::printf ("  %7.4f s %6.1f dB   %7.4f s %6.1f dB  %+5.1f ms%s\n", r.time, r.db, found->time, found->db,
                         1000.0 * (found->time - r.time), ok ? "" : "  LEVEL MISMATCH");
        else
            std::printf ("  %7.4f s %6.1f dB   MISSING\n", r.time, r.db);
        failures += ok ? 0 : 1;
    }

    // Nothing the render does not have: an echo played live that the render lacks, or one far
    // louder than the render's, is a mismatch too.
    int extra = 0, live = 0;
    for (const auto& p : recPeaks)
    {
        if (p.time > recordedSpan)
            break;
        if (p.db < kPeakFloorDb)
            continue;
        ++live;
        const float inReference = loudestNear (*reference, p.time);
        if (inReference >= p.db - kLevelToleranceDb)
            continue;
        std::printf ("  recording %7.4f s %6.1f dB: EXTRA, the render has %.1f dB there\n", p.time, p.db, inReference);
        ++extra;
    }
    failures += extra;

    // The dry clicks, and the first echo of each at its expected delay.
    const auto clicks = findPeaks (*input, kPeakFloorDb);
    int echoes = 0;
    for (const auto& c : clicks)
    {
        const double echoTime = c.time + firstEcho;
        if (echoTime > recordedSpan)
            continue;
        const auto* inRef = nearest (refPeaks, echoTime);
        const auto* inRec = nearest (recPeaks, echoTime);
        std::printf ("click at %.4f s: echo expected at %.4f s, render %s, recording %s\n", c.time, echoTime,
                     inRef != nullptr ? juce::String (inRef->time, 4).toRawUTF8() : "none",
                     inRec != nullptr ? juce::String (inRec->time, 4).toRawUTF8() : "none");
        if (inRef == nullptr || inRec == nullptr)
            ++failures;
        else
            ++echoes;
    }

    // A recording cut short or an input without clicks must not pass for lack of anything to compare.
    if (compared < 10 || echoes < 3)
    {
        std::printf ("too little to compare: %d reference peaks, %d echoes\n", compared, echoes);
        ++failures;
    }

    std::printf ("%d reference peaks compared, %d recording peaks of which the render lacks %d, %d clicks with their "
                 "first echo, %d mismatches\n", compared, live, extra, echoes, failures);
    return failures == 0 ? 0 : 1;
}
