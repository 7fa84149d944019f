// The wet chain (audio thread): tape age modulation, diffusion, feedback with damping written
// back into the history, ducking under the dry signal, the dry/wet law, the freeze looper and
// the output stage (trim, soft clip, DC blocker, peak metering). Each stage lives in its own
// file; this class owns them so the engine prepares and resets them together.
//
// Per block:
//   tapeAge.process        first: the delay offsets the mode's taps read with
//   the mode's taps, each span followed by its feedback into the history
//     Trigger: feedback.processTriggerBlock after each span
//     Delay:   feedback.beginDelayBlock, then feedback.processDelayBlock after each span
//   process                the rest, in its fixed order: diffusion, ducking and the dry/wet
//                          law, the freeze looper on the finished wet, the output stage
#pragma once

#include "Diffusion.h"
#include "DryWetLaw.h"
#include "Ducking.h"
#include "engine/core/EngineControls.h"
#include "FeedbackPath.h"
#include "FreezeLooper.h"
#include "OutputPeaks.h"
#include "OutputStage.h"
#include "TapeAge.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace Vellarin
{

/** One block for the chain after the echoes. */
struct WetBlock
{
    int length = 0;
    int channels = 1;        // 1 or 2
    bool delayMode = false;  // Delay mode ducks by its own law, and its mono wet is its left side
    float wetNorm = 1.0f;    // scales the wet once more on its way into the mix
    float* wetL = nullptr;   // the echoes, changed in place
    float* wetR = nullptr;
    const float* dryL = nullptr; // the input as it came
    const float* dryR = nullptr;
    float duckAmount = 0.0f, duckReleaseMs = 0.0f, freezeAmount = 0.0f, gravity = 0.0f;
};

class WetChain
{
public:
    /** Message side: sizes every stage and its work arrays (allocates), then resets. */
    void prepare (double sampleRate, int maxBlock);
    void reset() noexcept;

    /** Diffusion, ducking and the dry/wet law, the freeze looper on the finished wet, then the
        output stage, into the block's first channels of buffer. Returns whether the block came
        out quiet both before Freeze and after the output stage (what the rest gate counts). */
    bool process (const WetBlock& block, EngineControls& controls, juce::AudioBuffer<float>& buffer,
                  OutputPeaks& peaks) noexcept;


    TapeAge tapeAge;
    Diffusion diffusion;
    Ducking ducking;
    FeedbackPath feedback;
    FreezeLooper freeze;
    OutputStage output;

private:
    juce::HeapBlock<float> duckGains, dryLevels, wetLevels, freezeGains;
    juce::AudioBuffer<float> dryMix;
};

} // namespace Vellarin
