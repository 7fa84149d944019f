// The engine's smoothed continuous controls: each parameter that must not jump (a jump clicks)
// reaches the audio through one of these ramps. The engine sets their targets once per block;
// the stages that use them advance them.
#pragma once

#include "SmoothedControl.h"

namespace Vellarin
{

struct EngineControls
{
    SmoothedControl wetMix, feedback, inputGain, outputTrim, tone, age, diffusion, highCut, fbDamp, freezeGain;
};

} // namespace Vellarin
