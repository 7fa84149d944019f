// One colour per dropper, A to D; the pins, the canvas and the help overlay's demos share it.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace Vellarin
{

inline const std::array<juce::Colour, 4> kDropperColours { juce::Colour (0xFFFF5A3C), juce::Colour (0xFF6EDC82),
                                                           juce::Colour (0xFF5AAAFF), juce::Colour (0xFFDC82FF) };

} // namespace Vellarin
