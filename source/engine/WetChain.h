// The wet chain (audio thread): tape age modulation, diffusion, feedback with damping written
// back into the history, ducking under the dry signal, the dry/wet law, the freeze looper and
// the output stage (trim, soft clip, DC blocker, peak metering). Each stage lives in its own
// file; this class owns them so the engine prepares and resets them together.
//
// Per block the engine calls, in this order:
//   tapeAge.process                   delay offsets for the tap readers (age per sample)
//   the mode's taps, then the feedback path:
//     Trigger: feedback.processTriggerBlock after the taps
//     Delay:   feedback.beginDelayBlock, then feedback.processDelayBlock after each span
//   diffusion.process                 with the diffusion value at the block start
//   ducking.process and fillDryWetLevels, applied to the wet and the dry
//   freeze.process                    on the finished wet, before the dry is added
//   output.process                    trim, dry, clip, DC blocker, meters
#pragma once

#include "Diffusion.h"
#include "DryWetLaw.h"
#include "Ducking.h"
#include "FeedbackPath.h"
#include "FreezeLooper.h"
#include "OutputPeaks.h"
#include "OutputStage.h"
#include "TapeAge.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace Vellarin
{

class WetChain
{
public:
    /** Message side: sizes every stage (allocates), then resets. */
    void prepare (double sampleRate, int maxBlock);
    void reset() noexcept;


    TapeAge tapeAge;
    Diffusion diffusion;
    Ducking ducking;
    FeedbackPath feedback;
    FreezeLooper freeze;
    OutputStage output;
};

} // namespace Vellarin
