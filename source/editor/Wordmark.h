// The header's wordmark: a ball resting on a slanted line, then VELLARIN in the accent colour.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Vellarin
{

class Wordmark : public juce::Component
{
public:
    Wordmark();

    void paint (juce::Graphics&) override;

    /** The wordmark's font (the underline is measured with it). */
    static juce::Font font();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Wordmark)
};

} // namespace Vellarin
