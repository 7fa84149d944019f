// Loads the built VST3 and LV2 binaries through JUCE's own plug-in hosting, as a DAW would, and
// checks what the format wrappers expose: name, layouts, parameters, audio and state.
#include "../TestSupport.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <chrono>
#include <map>
#include <thread>

namespace
{
// One case per plug-in format the suite runs under: name becomes the test-name suffix, and isVst3
// picks the hosting format and which format-specific checks apply.
struct FormatCase
{
    const char* name;
    bool isVst3;
};

// Parameter names in host order, and the text each shows at its default where a format
// carries the plug-in's own text conversion.
const char* const kNames[] = { "Gravity", "Bounce", "Launch Speed", "Launch Angle", "Tap Length",
                               "Velocity Damping", "Ball Radius", "Collision Cooldown", "Horizontal Wrap",
                               "Min Velocity", "Scale", "Root", "Aim Sway Enable", "Aim Sway Rate",
                               "Aim Sway Depth", "Aim Sway Shape", "Aim Sway Sync", "Aim Sway Division",
                               "Dropper Mode", "Engine Mode", "Gravity Sync to BPM", "Gravity Rate",
                               "Scale Quantize", "Onset Threshold", "Wet Mix", "Feedback", "Input Gain",
                               "Duck", "Duck Release", "Tone", "Age", "High Cut", "Pan Zones", "Pan Zone L",
                               "Pan Zone R", "FB Damp", "Diffusion", "Output Trim", "Freeze" };

// A new instance starts on the first factory preset, "Quarter Echo" (bounce 1, gravity sync on).
const std::pair<int, const char*> kStartTexts[] = { { 0, "1020 ms" }, { 10, "Major" }, { 19, "Delay" }, { 21, "1/4" },
                                                    { 17, "1/4" }, { 1, "1.00" }, { 20, "On" } };

// Each test gets a fresh fixture. SetUp resolves exactly one plug-in description for the format,
// create() builds instances from it, and the static helpers filter out host-added parameters and
// drive processing the way both wrappers need.
class HostCheck : public ::testing::TestWithParam<FormatCase>
{
protected:
    void SetUp() override
    {
        // VELLARIN_ARTEFACTS_DIR is the build's output folder; the VST3 is found by its bundle
        // path there, the LV2 by scanning its folder.
        const juce::File artefacts (VELLARIN_ARTEFACTS_DIR);
        if (GetParam().isVst3)
        {
            format = std::make_unique<juce::VST3PluginFormat>();
            identifier = artefacts.getChildFile ("VST3/Vellarin FX.vst3").getFullPathName();
        }
        else
        {
            // An LV2 plug-in is identified by its URI once the folder holding the bundle is scanned.
            format = std::make_unique<juce::LV2PluginFormat>();
            format->searchPathsForPlugins (juce::FileSearchPath (artefacts.getChildFile ("LV2").getFullPathName()), true, false);
            identifier = VELLARIN_LV2_URI;
        }

        // types must hold exactly one description, so every test may use types[0]; a fatal failure
        // here stops the test before its body runs.
        format->findAllTypesForFile (types, identifier);
        ASSERT_EQ (types.size(), 1) << "no plug-in found at " << identifier;
    }

    std::unique_ptr<juce::AudioPluginInstance> create()
    {
        juce::String error;
        // The instance gets the same 48 kHz rate and 512-sample block that prepare() uses. EXPECT
        // rather than ASSERT because this function returns a value, so each caller asserts on the
        // result itself.
        auto instance = format->createInstanceFromDescription (*types[0], 48000.0, 512, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    /** The plug-in's own parameters: a wrapper may append its bypass switch. */
    static juce::Array<juce::AudioProcessorParameter*> ownParameters (juce::AudioPluginInstance& p)
    {
        // Names are read with a 100-character limit, so they are compared in full.
        juce::Array<juce::AudioProcessorParameter*> result;
        // Leaves out what the host adds: bypass, and VST3's program parameter (checked apart).
        for (auto* param : p.getParameters())
            if (param != p.getBypassParameter() && param->getName (100) != "Program")
                result.add (param);
        return result;
    }

    // The same rate and block size that create() passed.
    static void prepare (juce::AudioPluginInstance& p) { p.prepareToPlay (48000.0, 512); }

    // Processes without preparing again: JUCE's LV2 host makes a new instance in prepareToPlay,
    // keeping only the port values the plug-in has already been run with.
    static void processOneBlock (juce::AudioPluginInstance& p)
    {
        // The buffer's content does not matter: the block only has to run so that pending values
        // reach the plug-in.
        juce::AudioBuffer<float> buffer (2, 512);
        buffer.clear();
        juce::MidiBuffer midi;
        p.processBlock (buffer, midi);
    }

    static void runOneBlock (juce::AudioPluginInstance& p)
    {
        prepare (p);
        processOneBlock (p);
    }

    static juce::AudioProcessorParameter* findByName (const juce::Array<juce::AudioProcessorParameter*>& params,
                                                      const juce::String& name)
    {
        for (auto* param : params)
            if (param->getName (100) == name)
                return param;
        // A missing name is reported as a non-fatal failure, and a static dummy parameter is
        // returned so the caller can still dereference the result without crashing.
        ADD_FAILURE() << "no parameter named " << name;
        static juce::AudioParameterFloat dummy (juce::ParameterID { "dummy", 1 }, "dummy", 0.0f, 1.0f, 0.0f);
        return &dummy;
    }

    // The hosting format, the VST3 bundle path or the LV2 URI, and the descriptions found for it,
    // all set in SetUp.
    std::unique_ptr<juce::AudioPluginFormat> format;
    juce::String identifier;
    juce::OwnedArray<juce::PluginDescription> types;
};

TEST_P (HostCheck, DescribesAnAudioEffectNamedVellarinFx)
{
    // Safe to index: SetUp asserted there is exactly one description.
    const auto& d = *types[0];
    EXPECT_EQ (d.name, "Vellarin FX");
    EXPECT_EQ (d.manufacturerName, "Tarnwick");
    EXPECT_FALSE (d.isInstrument);
    EXPECT_EQ (d.numInputChannels, 2);
    EXPECT_EQ (d.numOutputChannels, 2);

    auto p = create();
    ASSERT_NE (p, nullptr);
    EXPECT_EQ (p->getName(), "Vellarin FX");
    EXPECT_FALSE (p->acceptsMidi());
    EXPECT_TRUE (p->producesMidi()) << "every collision goes out as a note";
    EXPECT_EQ (p->getLatencySamples(), 0);
    EXPECT_EQ (p->getMainBusNumInputChannels(), 2);
    EXPECT_EQ (p->getMainBusNumOutputChannels(), 2);

    // Layout and tail are only checked under VST3. A mono-in mono-out layout must be accepted,
    // mono-in stereo-out refused, and the tail must be 10 s to within 10 ms.
    if (GetParam().isVst3)
    {
        using Set = juce::AudioChannelSet;
        juce::AudioProcessor::BusesLayout mono, mixed;
        mono.inputBuses.add (Set::mono());
        mono.outputBuses.add (Set::mono());
        mixed.inputBuses.add (Set::mono());
        mixed.outputBuses.add (Set::stereo());
        EXPECT_TRUE (p->checkBusesLayoutSupported (mono));
        EXPECT_FALSE (p->checkBusesLayoutSupported (mixed));
        EXPECT_NEAR (p->getTailLengthSeconds(), 10.0, 0.01);
    }
}

TEST_P (HostCheck, ExposesTheParametersInOrderWithTheirStartingValues)
{
    auto p = create();
    ASSERT_NE (p, nullptr);
    const auto params = ownParameters (*p);
    // The count must match kNames exactly, so a parameter added or removed fails here, before the
    // index-based checks below read params[index].
    ASSERT_EQ (params.size(), (int) std::size (kNames));

    if (GetParam().isVst3)
    {
        for (int i = 0; i < params.size(); ++i)
            EXPECT_EQ (params[i]->getName (100), juce::String (kNames[i])) << "parameter " << i;

        // VST3 carries the plug-in's own text conversion, and each value's unit.
        for (const auto& [index, text] : kStartTexts)
            EXPECT_EQ (params[index]->getCurrentValueAsText(), text) << kNames[index];
        // Indices point into kNames: 0 Gravity has no unit, 4 Tap Length is in seconds, 13 Aim
        // Sway Rate in Hz, 26 Input Gain in dB, 28 Duck Release in ms, 31 High Cut in Hz, 2 Launch
        // Speed in px/s, and 24 Wet Mix has none.
        const std::pair<int, const char*> units[] = { { 0, "" }, { 4, "s" }, { 13, "Hz" }, { 26, "dB" },
                                                      { 28, "ms" }, { 31, "Hz" }, { 2, "px/s" }, { 24, "" } };
        for (const auto& [index, unit] : units)
            EXPECT_EQ (params[index]->getLabel(), unit) << kNames[index];
    }
    else
    {
        // JUCE's LV2 host lists parameters sorted by name, so the order is checked where the
        // plug-in declares it: the names of the bundle's parameter ports (control inputs that
        // are not the host's own designated ports), in file order, with their units.
        juce::StringArray hosted, expected (kNames, (int) std::size (kNames));
        for (auto* param : params)
            hosted.add (param->getName (100));
        // Both lists are sorted case-sensitively, so only the multiset of names is compared, not
        // their order.
        hosted.sort (false);
        auto sortedExpected = expected;
        sortedExpected.sort (false);
        EXPECT_EQ (hosted, sortedExpected);

        const auto ttl = juce::File (VELLARIN_ARTEFACTS_DIR).getChildFile ("LV2/Vellarin FX.lv2/dsp.ttl").loadFileAsString();
        juce::StringArray declared, declaredUnits;
        // Splitting on the brackets gives one token per bracketed Turtle block, so each port's
        // description is examined on its own; the empty quote argument means no quoting is
        // honoured while splitting.
        for (const auto& port : juce::StringArray::fromTokens (ttl, "[]", ""))
        {
            // The match is on that exact spelling of the port types, and any port with a
            // designation is dropped.
            if (! port.contains ("lv2:InputPort , lv2:ControlPort") || port.contains ("lv2:designation"))
                continue;
            // Returns the text between the first pair of double quotes after key.
            const auto quoted = [&] (const char* key)
            { return port.fromFirstOccurrenceOf (key, false, false).fromFirstOccurrenceOf ("\"", false, false).upToFirstOccurrenceOf ("\"", false, false); };
            declared.add (quoted ("lv2:name"));
            // The unit is the token after "units:unit " up to the next space. A port without a
            // unit yields an empty string, because the search returns nothing when the key is
            // absent.
            declaredUnits.add (port.fromFirstOccurrenceOf ("units:unit ", false, false).upToFirstOccurrenceOf (" ", false, false).trim());
        }
        EXPECT_EQ (declared, expected);
        // Asserted so that the index lookups into declaredUnits below stay in range.
        ASSERT_EQ (declaredUnits.size(), (int) std::size (kNames));
        // Here units are compared as the lower-case CURIEs written in the Turtle; Launch Speed has
        // no entry in this list.
        const std::pair<int, const char*> units[] = { { 0, "" }, { 4, "units:s" }, { 13, "units:hz" }, { 26, "units:db" },
                                                      { 28, "units:ms" }, { 31, "units:hz" }, { 24, "" } };
        for (const auto& [index, unit] : units)
            EXPECT_EQ (declaredUnits[index], unit) << kNames[index];
        EXPECT_TRUE (ttl.contains ("a lv2:DelayPlugin"));
    }

    // getValue() is normalised to 0..1. Engine Mode at 1.0 is the "Delay" shown in kStartTexts for
    // index 19, while 0.0 is Trigger.
    EXPECT_NEAR (findByName (params, "Wet Mix")->getValue(), 0.4f, 1e-4f);
    EXPECT_NEAR (findByName (params, "Freeze")->getValue(), 0.0f, 1e-6f);
    EXPECT_NEAR (findByName (params, "Engine Mode")->getValue(), 1.0f, 1e-6f);
}

TEST_P (HostCheck, ProcessesABlock)
{
    auto p = create();
    ASSERT_NE (p, nullptr);
    // Prepared directly, as no parameter value has to be carried through a re-preparation.
    p->prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> buffer (2, 512);
    // Seed 3 makes the noise the same on every run; each sample is uniform in [-0.5, 0.5).
    juce::Random r (3);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            buffer.setSample (ch, i, 0.5f * (r.nextFloat() * 2.0f - 1.0f));
    juce::MidiBuffer midi;
    p->processBlock (buffer, midi);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
    // Across both channels the output must be non-silent and peak at no more than 1.0 (0 dBFS).
    EXPECT_GT (buffer.getMagnitude (0, 512), 0.0f);
    EXPECT_LE (buffer.getMagnitude (0, 512), 1.0f);
    p->releaseResources();
}

TEST_P (HostCheck, StateSurvivesSaveAndRestore)
{
    // The blob outlives the source's scope, so the source instance is destroyed before the
    // restored one is created.
    juce::MemoryBlock blob;
    {
        auto source = create();
        ASSERT_NE (source, nullptr);
        prepare (*source);
        const auto params = ownParameters (*source);
        // Normalised values: Feedback at 0.75 of its range, and Engine Mode at 0.
        findByName (params, "Feedback")->setValueNotifyingHost (0.75f);
        findByName (params, "Engine Mode")->setValueNotifyingHost (0.0f); // Trigger
        processOneBlock (*source); // LV2 delivers parameter changes to the plug-in with the audio
        source->getStateInformation (blob);
    }
    // Rejects an empty or near-empty state blob.
    ASSERT_GT (blob.getSize(), 8u);

    auto restored = create();
    ASSERT_NE (restored, nullptr);
    // Prepared before the state is set: under LV2, preparing afterwards would make a new instance
    // carrying only the port values already run. The block after the restore lets LV2 hand the
    // restored values back out before they are read.
    prepare (*restored);
    restored->setStateInformation (blob.getData(), (int) blob.getSize());
    processOneBlock (*restored);
    const auto params = ownParameters (*restored);
    // A tolerance of 1e-3 allows for a float round trip through the state.
    EXPECT_NEAR (findByName (params, "Feedback")->getValue(), 0.75f, 1e-3f);
    EXPECT_NEAR (findByName (params, "Engine Mode")->getValue(), 0.0f, 1e-6f);
}

TEST_P (HostCheck, OffersTheFactoryPresetsAsNamedPrograms)
{
    auto p = create();
    ASSERT_NE (p, nullptr);
    ASSERT_EQ (p->getNumPrograms(), 31);
    juce::StringArray names;
    for (int i = 0; i < p->getNumPrograms(); ++i)
        names.add (p->getProgramName (i));
    // An empty String in the list means a program without a name.
    EXPECT_FALSE (names.contains ({}));
    for (const auto* name : { "Quarter Echo", "Wide Dub", "Tumbling Bells", "Call & Response" })
        EXPECT_TRUE (names.contains (name)) << name;
}

/** The port values ("symbol" -> value) listed in one block of LV2 Turtle text. */
std::map<juce::String, float> portValues (const juce::String& ttl)
{
    // Each bracketed block holding both a symbol and a value adds one entry; a later block with
    // the same symbol overwrites the earlier one. For example, lv2:symbol "wetMix" ; pset:value
    // 0.4 yields wetMix -> 0.4.
    std::map<juce::String, float> values;
    for (const auto& item : juce::StringArray::fromTokens (ttl, "[]", ""))
        if (item.contains ("lv2:symbol") && item.contains ("pset:value"))
            values[item.fromFirstOccurrenceOf ("lv2:symbol \"", false, false).upToFirstOccurrenceOf ("\"", false, false)]
                = item.fromFirstOccurrenceOf ("pset:value", false, false).trim().getFloatValue();
    return values;
}

// A program chosen through the host's preset interface reaches the host's own controls: the
// LV2 ports then hold exactly the values the bundle's preset lists, and VST3's program
// parameter names it.
TEST_P (HostCheck, AProgramChosenByTheHostShowsInItsControls)
{
    auto p = create();
    ASSERT_NE (p, nullptr);
    prepare (*p);
    // Normalised values before the program change, in the same order that ownParameters returns
    // after it.
    const auto before = ownParameters (*p);
    std::vector<float> startValues;
    for (auto* param : before)
        startValues.push_back (param->getValue());

    int wideDub = -1;
    // If two programs had this name, the last one would be taken.
    for (int i = 0; i < p->getNumPrograms(); ++i)
        if (p->getProgramName (i) == "Wide Dub")
            wideDub = i;
    ASSERT_GE (wideDub, 0);
    p->setCurrentProgram (wideDub);

    // VST3 hands the program to the plug-in's controller from a message-thread timer.
    const auto after = ownParameters (*p);
    // At least three parameters must move away from their start values as evidence that the
    // program arrived, since one or two could coincide with the start values by chance.
    const auto countChanged = [&]
    {
        int changed = 0;
        for (int i = 0; i < after.size(); ++i)
            changed += std::abs (after[i]->getValue() - startValues[(size_t) i]) > 1e-6f ? 1 : 0;
        return changed;
    };
    // Polls up to 100 times, with a 10 ms sleep each: every pass runs a block, which LV2 needs for
    // values to flow, and delivers posted messages, which the VST3 timer needs.
    for (int tries = 0; tries < 100 && countChanged() < 3; ++tries)
    {
        processOneBlock (*p);
        Vellarin::TestUtil::deliverPostedMessages();
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    EXPECT_GE (countChanged(), 3);

    if (GetParam().isVst3)
    {
        // Under VST3 the program is also read back through the current program index and the text
        // of the host's Program parameter.
        EXPECT_EQ (p->getCurrentProgram(), wideDub);
        for (auto* param : p->getParameters())
            if (param->getName (100) == "Program")
                EXPECT_EQ (param->getCurrentValueAsText(), "Wide Dub");
        return;
    }

    const auto manifest = juce::File (VELLARIN_ARTEFACTS_DIR).getChildFile ("LV2/Vellarin FX.lv2/manifest.ttl").loadFileAsString();
    // The preset's block in the manifest runs from its label up to its "state:state" part, and it
    // must list one value per parameter in kNames.
    const auto preset = manifest.fromFirstOccurrenceOf ("rdfs:label \"Wide Dub\"", false, false).upToFirstOccurrenceOf ("state:state", false, false);
    const auto expected = portValues (preset);
    ASSERT_EQ (expected.size(), std::size (kNames));

    juce::MemoryBlock state;
    p->getStateInformation (state);
    // The host's state text is read with the same Turtle helper, as symbol-to-value pairs.
    const auto shown = portValues (state.toString());
    for (const auto& [symbol, value] : expected)
    {
        ASSERT_TRUE (shown.count (symbol)) << symbol;
        // The tolerance is relative for large values: -12 allows 0.0012, while anything with a
        // magnitude of 1 or less allows 1e-4.
        EXPECT_NEAR (shown.at (symbol), value, 1e-4f * std::max (1.0f, std::abs (value))) << symbol;
    }
}

// The name lambda gives each test a /VST3 or /LV2 suffix.
INSTANTIATE_TEST_SUITE_P (Formats, HostCheck,
                          ::testing::Values (FormatCase { "VST3", true }, FormatCase { "LV2", false }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

} // namespace

int main (int argc, char** argv)
{
    // Sets up JUCE's message system for the whole run, which plug-in hosting and the message
    // delivery in the program test rely on.
    const juce::ScopedJuceInitialiser_GUI juceInit;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
