// libFuzzer target: restoring a project state from arbitrary bytes, as a host does when it opens
// a project. Beyond "no crash, no sanitizer report", every input must leave the processor in a
// state it could have saved: either exactly the state it had (the bytes were not a Vellarin FX
// state), or one with every value in range that saves, restores and saves again unchanged. One
// audio block is then processed with whatever was restored.
#include "FuzzSupport.h"
#include "processor/AudioPluginProcessor.h"

#include <cmath>

const char* const Vellarin::Fuzz::kTargetName = "state fuzz";

namespace
{
using namespace Vellarin;
using namespace Vellarin::Fuzz;

constexpr int kBlock = 64;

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

void checkRestoredValues (AudioPluginProcessor& p)
{
    for (auto* param : p.getParameters())
        require (finite (param->getValue()) && param->getValue() >= 0.0f && param->getValue() <= 1.0f,
                 "a parameter outside 0..1");
    require (p.getAPVTS().getRawParameterValue ("freeze")->load() == 0.0f, "restored frozen");

    requireSaneGeometry (p.getPhysicsHost().getGeometrySnapshot());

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

    requireFiniteBlock (p, h.buffer, h.midi);
    deliverPostedMessages();
    return 0;
}
