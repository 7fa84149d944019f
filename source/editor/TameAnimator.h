// Tame's glide: moves a set of parameters from where they are to their safe values over 18 ticks
// of a 33 ms timer, as one host-visible edit per parameter. Message thread only.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <utility>
#include <vector>

namespace Vellarin
{

class TameAnimator : public juce::Timer
{
public:
    /** A parameter ID and its (from, to) values in the parameter's own units. */
    using Item = std::pair<juce::String, std::pair<float, float>>;

    static constexpr int kTicks = 18;
    static constexpr int kIntervalMs = 33;

    TameAnimator() = default;
    ~TameAnimator() override;

    /** Starts a glide over the items. Gestures a previous glide still holds are ended first; an
        item whose ID names no parameter is skipped. An empty list starts nothing. */
    void start (juce::AudioProcessorValueTreeState& state, std::vector<Item> newItems);

    /** Ends the gestures of the glide in progress and drops it; the parameters stay where the
        last tick put them. */
    void cancel();

    void timerCallback() override;

    /** The eased position (0..1) after the given number of ticks: an ease-out cubic. */
    static float easeAt (int ticksDone);

    const std::vector<Item>& getItems() const noexcept { return items; }
    int getTick() const noexcept { return tick; }

private:
    void endGestures();

    juce::AudioProcessorValueTreeState* state = nullptr;
    std::vector<Item> items;
    int tick = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TameAnimator)
};

} // namespace Vellarin
