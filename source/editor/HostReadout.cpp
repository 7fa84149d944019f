/*
 * Draws the host's tempo over the processor's sample rate, right-aligned in two half-height rows,
 * and reads both values fresh on every paint. A 250 ms timer only triggers repaints, so a change
 * in the host shows within about a quarter second. The destructor stops the timer.
 */
#include "HostReadout.h"

#include "../ui/VellarinLookAndFeel.h"

namespace Vellarin
{

HostReadout::HostReadout (VellarinProcessor& p) : processor (p)
{
    setTitle ("Host tempo and sample rate");
    // Values are read at paint time, so a steady repaint is all the refresh there is.
    startTimer (250);
}

HostReadout::~HostReadout()
{
    stopTimer();
}

juce::String HostReadout::tempoText (double bpm)
{
    return juce::String (bpm, 1) + " BPM";
}

juce::String HostReadout::sampleRateText (double sampleRate)
{
    // The negated comparison turns NaN, zero and negative rates into an empty line.
    if (! (sampleRate > 0.0))
        return {};
    const auto kHz = sampleRate / 1000.0;
    // Below 100 kHz one decimal is kept, so 44100 gives 44.1 and 96000 gives 96.0. From 100 kHz on
    // the value is rounded, so 192000 gives 192.
    return (kHz < 100.0 ? juce::String (kHz, 1) : juce::String (juce::roundToInt (kHz))) + " kHz";
}

double HostReadout::currentSampleRate() const
{
    if (const auto* audioProcessor = dynamic_cast<const juce::AudioProcessor*> (&processor))
        return audioProcessor->getSampleRate();
    return 0.0;
}

juce::String HostReadout::firstLine() const
{
    return tempoText (processor.getCurrentHostBpm());
}

juce::String HostReadout::secondLine() const
{
    return sampleRateText (currentSampleRate());
}

void HostReadout::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();
    if (w < 1 || h < 1)
        return;

    g.setColour (VellarinLookAndFeel::kTextDim.withAlpha ((juce::uint8) 0xD9));
    g.setFont (juce::Font (10.5f).withExtraKerningFactor (0.05f));
    g.drawText (firstLine(), juce::Rectangle<int> (0, 0, w, h / 2), juce::Justification::centredRight, false);
    g.drawText (secondLine(), juce::Rectangle<int> (0, h / 2, w, h - h / 2), juce::Justification::centredRight,
                false);
}

void HostReadout::timerCallback()
{
    repaint();
}

} // namespace Vellarin
