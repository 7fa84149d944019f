#include "ChaosPulse.h"

#include "../library/Tame.h"

#include <cmath>

namespace Vellarin
{

ChaosPulse::~ChaosPulse()
{
    stopTimer();
}

void ChaosPulse::timerCallback()
{
    // The report walks the whole rule table, so it is not worth taking at frame rate.
    const int previous = tickCount++;
    if (previous >= kCheckEvery - 1)
    {
        tickCount = 0;
        // Only runaway parameters pulse; line pitches and an empty canvas wait for a click.
        chaotic = state != nullptr && ! Tame::computeChaosReport (*state, nullptr).params.empty();
    }

    if (chaotic)
    {
        phase += 1.0f / 30.0f;
        // The level only depends on the fractional part; keeping it small keeps float steps even
        // however long the patch stays chaotic.
        if (phase >= 1.0f)
            phase -= 1.0f;
        if (onPulse)
            onPulse (true, 0.5f + 0.5f * std::sin (juce::MathConstants<float>::twoPi * phase));
    }
    else
    {
        phase = 0.0f;
        if (onPulse)
            onPulse (false, 0.0f);
    }
}

} // namespace Vellarin
