// libFuzzer target: loading a user preset file from arbitrary bytes, as the editor does when the
// user picks one. Beyond "no crash, no sanitizer report": a file that is not a readable preset
// changes neither the parameters nor the canvas; one that is leaves every value in range, and
// saving it as a preset and loading that back gives the same sound. One audio block is then
// processed with whatever was loaded.
#include "FuzzSupport.h"
#include "library/UserPresets.h"
#include "processor/AudioPluginProcessor.h"

#include <cmath>
#include <vector>

const char* const Vellarin::Fuzz::kTargetName = "user preset fuzz";

namespace
{
using namespace Vellarin;
using namespace Vellarin::Fuzz;

constexpr int kBlock = 64;

struct Sound
{
    std::vector<float> values; // every parameter, normalised
    Geometry geometry;

    bool operator== (const Sound& other) const { return values == other.values && geometry == other.geometry; }
};

Sound soundOf (AudioPluginProcessor& p)
{
    Sound s;
    for (auto* param : p.getParameters())
        s.values.push_back (param->getValue());
    s.geometry = p.getPhysicsHost().getGeometrySnapshot();
    return s;
}

void checkValues (const Sound& s)
{
    for (const auto v : s.values)
        require (finite (v) && v >= 0.0f && v <= 1.0f, "a parameter outside 0..1");

    requireSaneGeometry (s.geometry);
}

struct Harness
{
    Harness()
    {
        processor.prepareToPlay (48000.0, kBlock);
        processor.getStateInformation (baseline);
    }

    juce::ScopedJuceInitialiser_GUI juceInit;
    AudioPluginProcessor processor;
    juce::MemoryBlock baseline;
    juce::AudioBuffer<float> buffer { 2, kBlock };
    juce::MidiBuffer midi;
    const juce::File file = UserPresets::getPresetDir().getChildFile ("fuzz input.vellarinpreset");
};

Harness& harness()
{
    // Never destroyed: libFuzzer ends the process without unwinding.
    static auto* h = new Harness();
    return *h;
}
} // namespace

// The same instrumented build carries the editor teardown check, run with
// VELLARIN_EDITOR_TEARDOWN_CHECK set instead of fuzzing.
extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    if (std::getenv ("VELLARIN_EDITOR_TEARDOWN_CHECK") != nullptr)
        std::exit (Vellarin::Fuzz::runEditorTeardownCheck());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& h = harness();
    auto& p = h.processor;

    // Every input starts from the same sound, so a finding reproduces from its bytes alone.
    p.setStateInformation (h.baseline.getData(), (int) h.baseline.getSize());
    const auto before = soundOf (p);

    require (h.file.replaceWithData (data, size), "cannot write the input file");
    int reloads = 0;
    p.setOnGeometryReloaded ([&reloads] { ++reloads; });
    const bool loaded = UserPresets::load (p, { "fuzz input", h.file });
    require (reloads == 1, "the reload callback did not run exactly once");
    require (p.getLastPresetName() == "fuzz input", "the preset name was not set");

    const auto after = soundOf (p);
    if (! loaded)
    {
        require (after == before, "an unreadable file changed the sound");
    }
    else
    {
        checkValues (after);
        require (UserPresets::save ("fuzz round trip", p.getAPVTS(), after.geometry), "cannot save the loaded sound");
        const auto list = UserPresets::list();
        bool found = false;
        for (const auto& e : list)
            if (e.name == "fuzz round trip")
                found = UserPresets::load (p, e);
        require (found, "the saved sound does not load back");
        require (soundOf (p) == after, "a loaded sound does not save and load back unchanged");
    }
    p.setOnGeometryReloaded (nullptr);

    requireFiniteBlock (p, h.buffer, h.midi);
    deliverPostedMessages();
    return 0;
}
