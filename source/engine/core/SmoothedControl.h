// A linear ramp for continuous engine controls (audio thread).
//
// Each control has a fixed ramp length in samples. A new target starts a ramp of that length
// from wherever the value is now; advancing steps once per sample and lands exactly on the
// target at the last step. A length of 0 jumps at once.
#pragma once

#include <cmath>

namespace Vellarin
{

class SmoothedControl
{
public:
    void setLengthSamples (int samples) noexcept { length = samples > 0 ? samples : 0; }
    int getLengthSamples() const noexcept { return length; }

    /** Sets current and target to v with no ramp running. */
    void jumpTo (float v) noexcept
    {
        current = target = v;
        remaining = 0;
        step = 0.0f;
    }

    /** Starts a ramp when v differs from the current target. */
    void setTarget (float v) noexcept
    {
        if (std::abs (v - target) <= 1.0e-7f * (1.0f + std::abs (v)))
            return;

        target = v;
        if (length == 0)
        {
            jumpTo (v);
            return;
        }
        remaining = length;
        step = (target - current) / (float) length;
    }

    /** Moves one sample toward the target and returns the new value. */
    float next() noexcept
    {
        if (remaining > 0)
        {
            if (--remaining == 0)
                current = target;
            else
                current += step;
        }
        return current;
    }

    /** Moves n samples toward the target at once and returns the new value. */
    float skip (int n) noexcept
    {
        if (remaining <= 0 || n <= 0)
            return current;
        if (n >= remaining)
        {
            remaining = 0;
            current = target;
        }
        else
        {
            remaining -= n;
            current += step * (float) n;
        }
        return current;
    }

    float getCurrent() const noexcept { return current; }
    float getTarget() const noexcept { return target; }
    bool isRamping() const noexcept { return remaining > 0; }

private:
    float current = 0.0f, target = 0.0f, step = 0.0f;
    int remaining = 0, length = 0;
};

} // namespace Vellarin
