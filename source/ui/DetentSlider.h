// A knob with an optional detent: a drag that passes close to the detent value rests on it, so
// a centre once left can be found again by hand. Typed values and the arrow keys are not caught.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace Vellarin
{

class DetentSlider : public juce::Slider
{
public:
    /** Half the detent's width, as a share of the knob's travel. */
    static constexpr double kDetentHalfWidth = 0.012;

    void setDetent (std::optional<double> value) noexcept { detent = value; }
    std::optional<double> getDetent() const noexcept { return detent; }

    double snapValue (double attemptedValue, DragMode) override;

private:
    std::optional<double> detent;
};

} // namespace Vellarin
