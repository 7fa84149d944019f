// The square icon buttons: the toolbar's draw, select and erase tools, duplicate and beat grid, and
// the header's previous and next preset arrows.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Vellarin
{

class IconButton : public juce::Button
{
public:
    enum class Glyph
    {
        draw = 0,
        select = 1,
        erase = 2,
        duplicate = 3,
        beatGrid = 4,
        previous = 5,
        next = 6
    };

    IconButton (Glyph glyph, const juce::String& tooltip);

    /** Public so a picture of any state can be drawn without a mouse. */
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    Glyph getGlyph() const noexcept { return glyph; }

    /** The accessible name of a glyph's button. */
    static juce::String titleFor (Glyph glyph);

private:
    void paintGlyph (juce::Graphics&, juce::Colour colour) const;

    Glyph glyph;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IconButton)
};

} // namespace Vellarin
