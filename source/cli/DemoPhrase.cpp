#include "DemoPhrase.h"

#include <cmath>
#include <vector>

namespace Vellarin::Cli
{
namespace
{
struct Note
{
    double beat;   // start, in beats at kDemoBpm
    int midi;      // pitch
    float level;   // 0..1
    float pan;     // -1..1
};

// Two bars of a plucked figure with rests, so echoes have room to be heard.
const Note kPhrase[] = {
    { 0.0, 60, 0.9f, -0.2f }, { 1.0, 64, 0.7f, 0.1f },  { 1.5, 67, 0.6f, 0.2f },
    { 2.0, 72, 0.8f, 0.0f },  { 4.0, 57, 0.9f, -0.1f }, { 5.0, 60, 0.7f, 0.1f },
    { 5.5, 64, 0.6f, 0.2f },  { 6.0, 69, 0.8f, 0.0f },
};

/** One Karplus-Strong pluck added into the buffer. */
void addPluck (juce::AudioBuffer<float>& out, const Note& n, juce::Random& rng)
{
    const double fs = kDemoSampleRate;
    const double freq = 440.0 * std::pow (2.0, (n.midi - 69) / 12.0);
    const int period = juce::jmax (2, (int) std::lround (fs / freq));
    const int start = (int) std::lround (n.beat * 60.0 / kDemoBpm * fs);
    const int length = juce::jmin (out.getNumSamples() - start, (int) (1.6 * fs));
    if (length <= 0)
        return;

    std::vector<float> ring ((size_t) period);
    for (auto& s : ring)
        s = rng.nextFloat() * 2.0f - 1.0f;

    const float gainL = n.level * std::sqrt (0.5f * (1.0f - n.pan));
    const float gainR = n.level * std::sqrt (0.5f * (1.0f + n.pan));
    auto* l = out.getWritePointer (0, start);
    auto* r = out.getWritePointer (1, start);

    float previous = 0.0f;
    for (int i = 0; i < length; ++i)
    {
        const size_t k = (size_t) (i % period);
        const float s = ring[k];
        ring[k] = 0.996f * 0.5f * (s + previous); // lowpassed feedback: a string that decays
        previous = s;
        const float fadeOut = i > length - 2000 ? (float) (length - i) / 2000.0f : 1.0f;
        l[i] += s * gainL * fadeOut;
        r[i] += s * gainR * fadeOut;
    }
}
} // namespace

juce::AudioBuffer<float> makeDemoPhrase()
{
    const int length = (int) (8.0 * 60.0 / kDemoBpm * kDemoSampleRate); // two bars of 4/4
    juce::AudioBuffer<float> out (2, length);
    out.clear();

    juce::Random rng (20261212); // fixed seed: the same phrase every time
    for (const auto& n : kPhrase)
        addPluck (out, n, rng);

    const float peak = out.getMagnitude (0, length);
    if (peak > 0.0f)
        out.applyGain (0.7f / peak);
    return out;
}

} // namespace Vellarin::Cli
