// A real-time stereo pitch shifter with a fixed latency, over Rubber Band (audio thread after
// configure). The pitch voices no longer use it (SpectralShifter does their work): it stays so
// the benchmark can set the old shifter beside the new one in one run.
//
// Rubber Band shifts pitch by stretching time and resampling; its resampler allocates whenever
// the ratio changes, which a re-pitch on the audio thread would do. So the stretcher (R3 engine,
// short window) only stretches time, by the transposition factor, and we resample its output
// ourselves: reading the stretched stream `factor` samples per output sample, band-limited as
// the live taps read (a windowed sinc, from a half- or quarter-rate copy of the stream at two or
// four times), gives the input back at its own length, transposed, with nothing folded back from
// above the band. Changing the time ratio does not allocate.
//
// The stretched stream is not where an ideal stretch would put it: an onset comes out early when
// stretching and late (and smeared) when squeezing, by up to tens of milliseconds at two octaves.
// So configure measures, across the whole semitones, where a tone's onset lands after our own
// resampling and how close to the newest stretched sample the read position may get, then picks
// the one latency every factor can meet and a read lag per semitone that puts each factor's
// onsets there. The stretcher is fed exactly kChunk samples at a time and warmed up at configure,
// so process() returns exactly N samples per call and getLatency() is the same for every factor.
#pragma once

#include "engine/dsp/HalfBandLevels.h"
#include "engine/dsp/SincReader.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace RubberBand
{
class RubberBandStretcher;
}

namespace Vellarin
{

class PitchShifter
{
public:
    static constexpr int kChunk = 128;
    static constexpr double kMinFactor = 0.25, kMaxFactor = 4.0; // two octaves either way

    PitchShifter();
    ~PitchShifter();

    /** Message side: builds the stretcher. blockLength and interval are the analysis block and
        hop the caller asks for; Rubber Band chooses its own frames, so they only select the short
        window when the block is short. maxBlock is the largest N process() will get. */
    void configure (int channels, int blockLength, int interval, float sampleRate, int maxBlock);

    bool isConfigured() const noexcept { return stretcher != nullptr; }

    /** Transposition as a frequency factor, limited to kMinFactor..kMaxFactor. Whole semitones
        get their measured read lag, others one interpolated between the nearest two. Call reset()
        after a change: the read position starts over from it. */
    void setTransposeFactor (double factor) noexcept;

    /** Where in its first chunk the stretcher starts after a reset (0..kChunk - 1). Shifters that
        run side by side get different phases so their chunks fall in different host blocks. */
    void setChunkPhase (int samples) noexcept;

    /** Forgets all audio in flight; the output restarts with getLatency() samples of silence. */
    void reset() noexcept;

    /** Exactly n samples in and n out per channel (n at most maxBlock). Non-finite output is 0. */
    void process (const float* const* input, float* const* output, int n) noexcept;

    /** Samples from an input onset to its shifted copy at the output; the same for every factor.
        That is where onsets land on average: a single one lands earlier or later with where the
        stretcher's frames fall on it, by a few milliseconds, up to about ten for shifts of an
        octave or more (and a noisy attack differs from a tone's by a few more at the extremes). */
    int getLatency() const noexcept { return latency; }

private:
    static constexpr int kMinSemitone = -24, kMaxSemitone = 24;
    static constexpr int kSemitones = kMaxSemitone - kMinSemitone + 1;

    /** What configure measures once per rate and options. */
    struct Calibration
    {
        int latency = 0;
        std::array<double, kSemitones> readLag {}; // output sample t reads input t - readLag
        double leastLag = 0.0;                     // enough for any factor's backlog
    };

    static Calibration calibrate (double sampleRate, int options);
    void runChunk() noexcept;

    /** The stretched stream's level a read at this factor takes, and how many stretched samples
        past its position it needs (the level's lag included). */
    static int levelOf (double factor) noexcept;
    static double readReach (double factor) noexcept;

    std::unique_ptr<RubberBand::RubberBandStretcher> stretcher;
    int numChannels = 2;
    double sampleRate = 48000.0;
    double factor = 1.0;
    int latency = 0;
    std::array<double, kSemitones> readLags {};
    double leastLag = 0.0;
    double readLag = 0.0; // for the current factor
    int level = 0;        // of the stretched stream, for the current factor
    double reach = 0.0;   // for the current factor

    std::vector<std::vector<float>> chunkIn; // gathered input, kChunk per channel
    int gathered = 0;
    int chunkPhase = 0;

    std::vector<std::vector<float>> stretched; // ring of the stretched stream per channel
    int ringSize = 0;
    int64_t produced = 0;  // stretched samples received since reset
    int64_t outCount = 0;  // output samples given since reset
    std::vector<std::vector<float>> scratch;
    std::array<HalfBandLevels, 2> levels; // of the stretched stream, per channel
    SincReader reader;
};

} // namespace Vellarin
