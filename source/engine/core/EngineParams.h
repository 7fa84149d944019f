// The engine's view of the parameters: one pointer per table row to the parameter tree's live
// value.
//
// Bound once on the message thread; read on the audio thread without locks or listeners.
// Values are in each parameter's own units (a choice is its index, a bool 0 or 1). A pointer
// that could not be bound stays null and every read of it returns the table's unbound value.
#pragma once

#include "ParameterTable.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <functional>

namespace Vellarin
{

class EngineParams
{
public:
    // A slot is the parameter's row in the table; each name is looked up there when compiled.
    enum Id
    {
        gravity = rowOf (ParamIds::gravity),
        bounce = rowOf (ParamIds::bounce),
        launchSpeed = rowOf (ParamIds::launchSpeed),
        launchAngle = rowOf (ParamIds::launchAngle),
        noteLength = rowOf (ParamIds::noteLength),
        velocityDamping = rowOf (ParamIds::velocityDamping),
        ballRadius = rowOf (ParamIds::ballRadius),
        cooldown = rowOf (ParamIds::cooldown),
        wrap = rowOf (ParamIds::wrap),
        minVelocity = rowOf (ParamIds::minVelocity),
        scaleType = rowOf (ParamIds::scaleType),
        scaleRoot = rowOf (ParamIds::scaleRoot),
        lfoEnabled = rowOf (ParamIds::lfoEnabled),
        lfoRate = rowOf (ParamIds::lfoRate),
        lfoDepth = rowOf (ParamIds::lfoDepth),
        lfoShape = rowOf (ParamIds::lfoShape),
        lfoSync = rowOf (ParamIds::lfoSync),
        lfoDivision = rowOf (ParamIds::lfoDivision),
        dropperMode = rowOf (ParamIds::dropperMode),
        engineMode = rowOf (ParamIds::engineMode),
        gravitySync = rowOf (ParamIds::gravitySync),
        gravityDivision = rowOf (ParamIds::gravityDivision),
        scaleEnabled = rowOf (ParamIds::scaleEnabled),
        threshold = rowOf (ParamIds::threshold),
        wetMix = rowOf (ParamIds::wetMix),
        feedback = rowOf (ParamIds::feedback),
        inputGain = rowOf (ParamIds::inputGain),
        duckAmount = rowOf (ParamIds::duckAmount),
        duckRelease = rowOf (ParamIds::duckRelease),
        tone = rowOf (ParamIds::tone),
        age = rowOf (ParamIds::age),
        highCut = rowOf (ParamIds::highCut),
        panZones = rowOf (ParamIds::panZones),
        panZoneL = rowOf (ParamIds::panZoneL),
        panZoneR = rowOf (ParamIds::panZoneR),
        fbDamp = rowOf (ParamIds::fbDamp),
        diffusion = rowOf (ParamIds::diffusion),
        outputTrim = rowOf (ParamIds::outputTrim),
        freeze = rowOf (ParamIds::freeze),
        count = kNumParameters
    };

    /** The string ID bound to each slot. */
    static const char* idOf (Id) noexcept;

    /** Binds every slot to lookup(id); a null result leaves that slot unbound. */
    void bind (const std::function<std::atomic<float>* (const char* id)>& lookup);

    bool isBound (Id p) const noexcept { return values[(size_t) p] != nullptr; }

    /** The live value, or the table's unbound value. */
    float get (Id p) const noexcept
    {
        const auto* v = values[(size_t) p];
        return v != nullptr ? v->load (std::memory_order_relaxed) : kParameters[(size_t) p].unboundValue;
    }

    /** The live value held to the row's engine limits (its host range unless the row widens
        it); a NaN stays NaN, as std::clamp leaves it. For a float row. */
    float clamped (Id p) const noexcept
    {
        const auto& row = kParameters[(size_t) p];
        return std::clamp (get (p), row.engineMin, row.engineMax);
    }

    /** A boolean parameter is on above 0.5. */
    bool isOn (Id p) const noexcept { return get (p) > 0.5f; }

    /** A choice index: rounded (halves away from zero) and clamped to the row's choices. */
    int choice (Id p) const noexcept
    {
        const auto& row = kParameters[(size_t) p];
        const auto* v = values[(size_t) p];
        return v != nullptr ? roundedIndex (v->load (std::memory_order_relaxed), row.numChoices)
                            : (int) row.unboundValue;
    }

    static int roundedIndex (float value, int numChoices) noexcept
    {
        if (! std::isfinite (value))
            return 0;
        const long r = std::lround (value);
        return (int) (r < 0 ? 0 : (r > numChoices - 1 ? numChoices - 1 : r));
    }

private:
    std::array<std::atomic<float>*, count> values {};
};

} // namespace Vellarin
