// libFuzzer target: restoring a project state from arbitrary bytes, as a host does when it opens
// a project. Beyond "no crash, no sanitizer report", every input must leave the processor in a
// state it could have saved: either exactly the state it had (the bytes were not a Vellarin FX
// state), or one with every value in range that saves, restores and saves again unchanged. One
// audio block is then processed with whatever was restored.
#include "processor/AudioPluginProcessor.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace juce
{
// The Linux message loop's dispatch step; delivers the reload messages each restore posts.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
using namespace Vellarin;

constexpr int kBlock = 64;

void require (bool condition, const char* what)
{
    if (! condition)
    {
        std::fprintf (stderr, "state fuzz: %s\n", what);
        std::abort();
    }
}

juce::MemoryBlock save (AudioPluginProcessor& p)
{
    juce::MemoryBlock blob;
    p.getStateInformation (blob);
    return blob;
}

struct Harness
{
    Harness()
    {
        processor.prepareToPlay (48000.0, kBlock);
        baseline = save (processor);
    }

    juce::ScopedJuceInitialiser_GUI juceInit;
    AudioPluginProcessor processor;
    juce::MemoryBlock baseline;
    juce::AudioBuffer<float> buffer { 2, kBlock };
    juce::MidiBuffer midi;
};

Harness& harness()
{
    // Never destroyed: libFuzzer ends the process without unwinding.
    static auto* h = new Harness();
    return *h;
}

bool finite (float v) { return std::isfinite (v); }

void checkRestoredValues (AudioPluginProcessor& p)
{
    for (auto* param : p.getParameters())
        require (finite (param->getValue()) && param->getValue() >= 0.0f && param->getValue() <= 1.0f,
                 "a parameter outside 0..1");
    require (p.getAPVTS().getRawParameterValue ("freeze")->load() == 0.0f, "restored frozen");

    const auto g = p.getPhysicsHost().getGeometrySnapshot();
    require (g.numLines >= 0 && g.numLines <= Geometry::kMaxLines, "line count out of range");
    require (finite (g.canvasWidth) && finite (g.canvasHeight) && finite (g.launchAngleNorm), "non-finite canvas");
    for (size_t i = 0; i < (size_t) Geometry::kMaxLines; ++i)
    {
        const auto& l = g.lines[i];
        const auto& props = g.props[i];
        require (finite (l.x1) && finite (l.y1) && finite (l.x2) && finite (l.y2), "non-finite line");
        require (finite (props.pitchOffset) && finite (props.velocityScale) && finite (props.probability)
                     && finite (props.pan),
                 "non-finite line property");
        require (props.channel >= 1 && props.channel <= 16, "channel out of range");
        require (g.groupIds[i] >= 0, "negative group id");
    }
    for (const auto& d : g.droppers)
        require (finite (d.xNorm) && finite (d.angleNorm), "non-finite dropper");

    const int anchor = p.getPhysicsHost().getDivAnchor();
    require (anchor >= 0 && anchor <= 15, "anchor out of range");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& h = harness();
    auto& p = h.processor;

    // Every input starts from the same state, so a finding reproduces from its bytes alone.
    p.setStateInformation (h.baseline.getData(), (int) h.baseline.getSize());
    const auto before = save (p);
    p.stateRestored = false;

    p.setStateInformation (data, (int) juce::jmin (size, (size_t) std::numeric_limits<int>::max()));

    if (! p.stateRestored.load())
    {
        require (save (p) == before, "rejected input changed the state");
    }
    else
    {
        checkRestoredValues (p);
        const auto first = save (p);
        p.setStateInformation (first.getData(), (int) first.getSize());
        require (save (p) == first, "a restored state does not save, restore and save again unchanged");
    }

    h.buffer.clear();
    for (int i = 0; i < kBlock; ++i)
        h.buffer.setSample (0, i, 0.5f * std::sin (0.3f * (float) i));
    p.processBlock (h.buffer, h.midi);
    for (int ch = 0; ch < h.buffer.getNumChannels(); ++ch)
        for (int i = 0; i < kBlock; ++i)
            require (finite (h.buffer.getSample (ch, i)), "non-finite output");

    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
    return 0;
}
