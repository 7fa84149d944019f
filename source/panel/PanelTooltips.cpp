/*
 * Looks up a control's hover text in the shared parameter table by parameter ID; an unknown ID
 * gives empty text.
 */
#include "PanelTooltips.h"

#include "engine/core/ParameterTable.h"

namespace Vellarin::PanelTooltips
{

juce::String forParameter (const juce::String& paramID)
{
    if (const auto* row = findParamSpec (paramID))
        return row->tooltip;
    return {};
}

} // namespace Vellarin::PanelTooltips
