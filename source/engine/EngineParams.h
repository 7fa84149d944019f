// The engine's view of the parameters: 39 pointers to the parameter tree's live values.
//
// Bound once on the message thread; read on the audio thread without locks or listeners.
// Values are in each parameter's own units (a choice is its index, a bool 0 or 1). A pointer
// that could not be bound stays null and every read of it returns the caller's fallback.
#pragma once

#include <array>
#include <atomic>
#include <cmath>
#include <functional>

namespace Vellarin
{

class EngineParams
{
public:
    // Binding order of the engine (not the host's parameter order).
    enum Id
    {
        gravity, bounce, launchSpeed, launchAngle, velocityDamping, minVelocity, ballRadius,
        cooldown, wrap, noteLength, scaleType, scaleRoot, lfoEnabled, lfoRate, lfoDepth,
        lfoShape, lfoSync, lfoDivision, dropperMode, engineMode, gravitySync, gravityDivision,
        scaleEnabled, threshold, wetMix, feedback, inputGain, duckAmount, duckRelease, tone,
        age, highCut, outputTrim, diffusion, fbDamp, freeze, panZones, panZoneL, panZoneR,
        count
    };

    /** The string ID bound to each slot. */
    static const char* idOf (Id) noexcept;

    /** Binds every slot to lookup(id); a null result leaves that slot unbound. */
    void bind (const std::function<std::atomic<float>* (const char* id)>& lookup);

    bool isBound (Id p) const noexcept { return values[(size_t) p] != nullptr; }

    /** The live value, or fallback when unbound. */
    float get (Id p, float fallback) const noexcept
    {
        const auto* v = values[(size_t) p];
        return v != nullptr ? v->load (std::memory_order_relaxed) : fallback;
    }

    /** A boolean parameter is on above 0.5. */
    bool isOn (Id p, bool fallback) const noexcept
    {
        const auto* v = values[(size_t) p];
        return v != nullptr ? v->load (std::memory_order_relaxed) > 0.5f : fallback;
    }

    /** A choice index: rounded (halves away from zero) and clamped to 0..numChoices - 1. */
    int choice (Id p, int numChoices, int fallback) const noexcept
    {
        const auto* v = values[(size_t) p];
        if (v == nullptr)
            return fallback;
        return roundedIndex (v->load (std::memory_order_relaxed), numChoices);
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
