// The band-limited reads and the decimated levels' upkeep on the audio thread: once the kernels
// are built and the levels prepared, neither allocates (the allocator is the counting one of this
// binary).
#include "AllocationCounter.h"

#include "engine/dsp/HalfBandLevels.h"
#include "engine/dsp/SincKernel.h"
#include "engine/dsp/SincReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
using namespace Vellarin;
namespace AllocationCounter = TestUtil::AllocationCounter;

TEST (BandLimitedRealtime, ReadingAndUpkeepNeverAllocate)
{
    // The source is 48000 frames per channel, two different sinusoids, so both rings hold distinct
    // content.
    const int h = 48000;
    std::vector<float> left ((size_t) h), right ((size_t) h);
    for (int i = 0; i < h; ++i)
    {
        left[(size_t) i] = (float) std::sin (0.05 * i);
        right[(size_t) i] = (float) std::cos (0.07 * i);
    }
    // The kernel and both levels are set up before any counting window opens; only the per-block
    // upkeep and reads are measured.
    SincKernel::build();
    HalfBandLevels levelsL, levelsR;
    levelsL.prepare (h);
    levelsR.prepare (h);
    SincReader reader;
    float outL[64], outR[64];
    float* outs[] = { outL, outR };

    long worst = 0;
    int64_t clock = 0;
    // Each of the 200 blocks advances the clock by 64 frames, the size of the output buffers.
    for (int block = 0; block < 200; ++block, clock += 64)
    {
        // Allocations are counted per block and only the worst block is kept, so one allocating
        // block fails the test.
        AllocationCounter::begin();
        levelsL.update (left.data(), h, clock + 64);
        levelsR.update (right.data(), h, clock + 64);
        for (const double speed : { 0.25, 0.5, 1.0, 1.06, 1.5, 2.0, 3.0, 4.0 })
        {
            // The read sits 20000 frames behind the clock; level 0 reads the full-rate buffers
            // directly, while higher levels read each channel's decimated ring with that ring's
            // length.
            const auto r = HalfBandLevels::levelFor (clock - 20000, 0.3, speed);
            const float* rings[] = { r.level == 0 ? left.data() : levelsL.ring (r.level),
                                     r.level == 0 ? right.data() : levelsR.ring (r.level) };
            reader.setDecimatedSource (r.level > 0);
            reader.readRun (rings, 2, r.level == 0 ? h : levelsL.length (r.level), r.base, r.offset, r.speed, outs, 64);
        }
        worst = std::max (worst, AllocationCounter::end());
    }
    EXPECT_EQ (worst, 0) << "allocations in one block's upkeep and reads";
}

} // namespace
