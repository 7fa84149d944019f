// Loads the built VST3 and LV2 binaries through JUCE's own plug-in hosting, as a DAW would, and
// checks what the format wrappers expose: name, layouts, parameters, audio and state.
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdlib>

namespace
{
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

const std::pair<int, const char*> kDefaultTexts[] = { { 0, "1020 ms" }, { 10, "Major" }, { 19, "Delay" },
                                                      { 21, "1/4" }, { 17, "1/4" }, { 1, "0.82" } };

class HostCheck : public ::testing::TestWithParam<FormatCase>
{
protected:
    void SetUp() override
    {
        const juce::File artefacts (VELLARIN_ARTEFACTS_DIR);
        if (GetParam().isVst3)
        {
            format = std::make_unique<juce::VST3PluginFormat>();
            identifier = artefacts.getChildFile ("VST3/Vellarin FX.vst3").getFullPathName();
        }
        else
        {
            // The LV2 host finds bundles through LV2_PATH when its world is created.
            setenv ("LV2_PATH", artefacts.getChildFile ("LV2").getFullPathName().toRawUTF8(), 1);
            format = std::make_unique<juce::LV2PluginFormat>();
            identifier = VELLARIN_LV2_URI;
        }

        format->findAllTypesForFile (types, identifier);
        ASSERT_EQ (types.size(), 1) << "no plug-in found at " << identifier;
    }

    std::unique_ptr<juce::AudioPluginInstance> create()
    {
        juce::String error;
        auto instance = format->createInstanceFromDescription (*types[0], 48000.0, 512, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    /** The plug-in's own parameters: a wrapper may append its bypass switch. */
    static juce::Array<juce::AudioProcessorParameter*> ownParameters (juce::AudioPluginInstance& p)
    {
        juce::Array<juce::AudioProcessorParameter*> result;
        for (auto* param : p.getParameters())
            if (param != p.getBypassParameter())
                result.add (param);
        return result;
    }

    std::unique_ptr<juce::AudioPluginFormat> format;
    juce::String identifier;
    juce::OwnedArray<juce::PluginDescription> types;
};

TEST_P (HostCheck, DescribesAnAudioEffectNamedVellarinFx)
{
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
    EXPECT_FALSE (p->producesMidi());
    EXPECT_EQ (p->getLatencySamples(), 0);
    EXPECT_EQ (p->getMainBusNumInputChannels(), 2);
    EXPECT_EQ (p->getMainBusNumOutputChannels(), 2);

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

TEST_P (HostCheck, ExposesTheParametersInOrderWithTheirDefaults)
{
    auto p = create();
    ASSERT_NE (p, nullptr);
    const auto params = ownParameters (*p);
    ASSERT_EQ (params.size(), (int) std::size (kNames));
    for (int i = 0; i < params.size(); ++i)
        EXPECT_EQ (params[i]->getName (100), kNames[i]) << "parameter " << i;

    // Default texts come from the plug-in's own conversion where the format carries it (VST3);
    // LV2 hosts format numbers themselves, so there only the normalised defaults are checked.
    if (GetParam().isVst3)
        for (const auto& [index, text] : kDefaultTexts)
            EXPECT_EQ (params[index]->getCurrentValueAsText(), text) << kNames[index];

    EXPECT_NEAR (params[24]->getValue(), 0.4f, 1e-4f); // Wet Mix 0.4 of 0..1
    EXPECT_NEAR (params[38]->getValue(), 0.0f, 1e-6f); // Freeze off
}

TEST_P (HostCheck, ProcessesABlock)
{
    auto p = create();
    ASSERT_NE (p, nullptr);
    p->prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::Random r (3);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            buffer.setSample (ch, i, 0.5f * (r.nextFloat() * 2.0f - 1.0f));
    juce::MidiBuffer midi;
    p->processBlock (buffer, midi);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
    EXPECT_GT (buffer.getMagnitude (0, 512), 0.0f);
    EXPECT_LE (buffer.getMagnitude (0, 512), 1.0f);
    p->releaseResources();
}

TEST_P (HostCheck, StateSurvivesSaveAndRestore)
{
    juce::MemoryBlock blob;
    {
        auto source = create();
        ASSERT_NE (source, nullptr);
        auto params = ownParameters (*source);
        params[25]->setValueNotifyingHost (0.75f); // Feedback
        params[19]->setValueNotifyingHost (0.0f);  // Engine Mode: Trigger
        source->getStateInformation (blob);
    }
    ASSERT_GT (blob.getSize(), 8u);

    auto restored = create();
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (blob.getData(), (int) blob.getSize());
    auto params = ownParameters (*restored);
    EXPECT_NEAR (params[25]->getValue(), 0.75f, 1e-3f);
    EXPECT_NEAR (params[19]->getValue(), 0.0f, 1e-6f);
}

INSTANTIATE_TEST_SUITE_P (Formats, HostCheck,
                          ::testing::Values (FormatCase { "VST3", true }, FormatCase { "LV2", false }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juceInit;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
