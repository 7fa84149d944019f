// Tempo and sample rate as the host reports them, in two small lines in the toolbar row.
#pragma once

#include "../processor/VellarinProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace Vellarin
{

class HostReadout : public juce::Component, public juce::SettableTooltipClient, public juce::Timer
{
public:
    explicit HostReadout (VellarinProcessor& processor);
    ~HostReadout() override;

    void paint (juce::Graphics&) override;
    void timerCallback() override;

    /** "120.0 BPM": one decimal. */
    static juce::String tempoText (double bpm);

    /** "44.1 kHz", "48.0 kHz", "192 kHz" (no decimal from 100 kHz on); empty when the rate is unknown. */
    static juce::String sampleRateText (double sampleRate);

    /** The sample rate of the audio processor behind the interface, 0 when there is none. */
    double currentSampleRate() const;

    /** The two lines as painted now. */
    juce::String firstLine() const;
    juce::String secondLine() const;

private:
    VellarinProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HostReadout)
};

} // namespace Vellarin
