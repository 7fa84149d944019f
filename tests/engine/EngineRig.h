// An engine with parameters a test can set, a geometry, a capture log that collects every
// fired collision, and helpers to run it over silence or a given input.
#pragma once

#include "TestParameters.h"

#include "engine/AudioEngine.h"
#include "engine/core/ParamIds.h"
#include "engine/core/CaptureSink.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <vector>

namespace Vellarin::TestUtil
{

inline constexpr double kRate = 48000.0;

struct EngineRig
{
    explicit EngineRig (int blockSize = 256, double rate = kRate) : block (blockSize), sampleRate (rate)
    {
        params.bindTo (engine);
        engine.prepare (sampleRate, block);
        engine.setRandomSeed (7);
        engine.setCaptureArmed (true);
    }

    void set (const char* id, float v) { params.set (id, v); }

    void useGeometry (const Geometry& g)
    {
        engine.publishGeometry (g);
        run (1); // the working copy is refreshed at the start of a block
    }

    /** Processes blocks of silence for at least this many seconds. */
    void runSeconds (double seconds) { run ((int) std::ceil (seconds * sampleRate / block)); }

    void run (int blocks)
    {
        juce::AudioBuffer<float> buffer (2, block);
        for (int i = 0; i < blocks; ++i)
        {
            buffer.clear();
            process (buffer);
        }
    }

    /** Processes one block in place and collects its collisions. */
    void process (juce::AudioBuffer<float>& buffer)
    {
        engine.processAudio (buffer);
        std::vector<CapturedEvent> drained;
        engine.drainCapture (drained);
        events.insert (events.end(), drained.begin(), drained.end());
        engine.setCaptureArmed (true);
    }

    /** Runs input followed by tailSeconds of silence; returns the output, same channel count. */
    juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& input, double tailSeconds)
    {
        const int total = input.getNumSamples() + (int) (tailSeconds * sampleRate);
        juce::AudioBuffer<float> out (input.getNumChannels(), total);
        out.clear();
        for (int start = 0; start < total; start += block)
        {
            const int n = std::min (block, total - start);
            juce::AudioBuffer<float> b (input.getNumChannels(), n);
            b.clear();
            for (int ch = 0; ch < input.getNumChannels(); ++ch)
                if (start < input.getNumSamples())
                    b.copyFrom (ch, 0, input, ch, start, std::min (n, input.getNumSamples() - start));
            process (b);
            for (int ch = 0; ch < input.getNumChannels(); ++ch)
                out.copyFrom (ch, start, b, ch, 0, n);
        }
        return out;
    }

    double now() const { return (double) engine.getSampleClock() / sampleRate; }
    const Ball& ball (int slot = 0) const { return engine.getBallPool().slots()[(size_t) slot]; }

    int block;
    double sampleRate;
    // The host defaults, except: Trigger mode (no pattern length limits the balls' lives), balls
    // that fall from rest, a dry wet path (no feedback, no tone), a Chromatic scale, the sway at
    // rest and the engine's narrower pan zones.
    TestParameters params { TestParameters::Start::defaults,
                            { { ParamIds::engineMode, 0.0f },
                              { ParamIds::launchSpeed, 0.0f },
                              { ParamIds::feedback, 0.0f },
                              { ParamIds::tone, 0.0f },
                              { ParamIds::scaleType, 0.0f },
                              { ParamIds::lfoRate, 0.0f },
                              { ParamIds::lfoDepth, 0.0f },
                              { ParamIds::lfoDivision, 0.0f },
                              { ParamIds::panZoneL, 0.25f },
                              { ParamIds::panZoneR, 0.25f } } };
    AudioEngine engine;
    std::vector<CapturedEvent> events;
};

} // namespace Vellarin::TestUtil
