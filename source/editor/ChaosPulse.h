// Watches the parameters for runaway settings about twice a second and, while there are any,
// drives a one-cycle-per-second glow on the Tame button. Message thread only (33 ms timer).
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace Vellarin
{

class ChaosPulse : public juce::Timer
{
public:
    static constexpr int kIntervalMs = 33;
    /** The report is taken on every 15th tick. */
    static constexpr int kCheckEvery = 15;

    ChaosPulse() = default;
    ~ChaosPulse() override;

    /** Called on every tick: whether the patch is chaotic, and the glow level 0..1 (0 when calm). */
    std::function<void (bool chaotic, float level)> onPulse;

    void setState (juce::AudioProcessorValueTreeState& newState) noexcept { state = &newState; }
    bool hasState() const noexcept { return state != nullptr; }

    /** Starts the glow cycle from its beginning next time (the editor calls it while hidden). */
    void resetPhase() noexcept { phase = 0.0f; }

    void timerCallback() override;

    bool isChaotic() const noexcept { return chaotic; }
    float getPhase() const noexcept { return phase; }
    int getTickCount() const noexcept { return tickCount; }

private:
    juce::AudioProcessorValueTreeState* state = nullptr;
    float phase = 0.0f;
    int tickCount = 0;
    bool chaotic = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChaosPulse)
};

} // namespace Vellarin
