// The host-facing shell: buses, fixed answers, tempo, peaks, the reload notification and state.
#include "TestSupport.h"

#include "processor/AudioPluginProcessor.h"
#include "processor/StateContainer.h"
#include "engine/core/PhysicsHost.h"
#include "engine/core/CaptureSink.h"

#include <gtest/gtest.h>

namespace
{
using namespace Vellarin;
using Set = juce::AudioChannelSet;

/** A play head whose tempo a test can set or withdraw. */
struct TestPlayHead : juce::AudioPlayHead
{
    // Reports no position at all when hasPosition is false, and sets a tempo only when bpm is
    // positive, so bpm 0 stands for a host that reports a position but no tempo.
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! hasPosition)
            return {};
        PositionInfo info;
        if (bpm > 0.0)
            info.setBpm (bpm);
        return info;
    }

    bool hasPosition = true;
    double bpm = 0.0;
};

// Runs a single block from TestUtil::noiseBlock with the given channel count, length and level,
// with a fresh empty MIDI buffer each time, so the tests below only observe side effects such as
// the stored tempo.
void processOneBlock (AudioPluginProcessor& p, int channels = 2, int n = 256, float level = 0.0f)
{
    auto buffer = TestUtil::noiseBlock (channels, n, level);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
}

TEST (Processor, FixedHostAnswers)
{
    AudioPluginProcessor p;
    EXPECT_EQ (p.getName(), "Vellarin FX");
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_TRUE (p.producesMidi()); // every collision as a note
    EXPECT_FALSE (p.isMidiEffect());
    // Ten seconds of tail is what the processor reports to hosts.
    EXPECT_DOUBLE_EQ (p.getTailLengthSeconds(), 10.0);
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getMainBusNumInputChannels(), 2);
    EXPECT_EQ (p.getMainBusNumOutputChannels(), 2);

    // Latency is read only after prepareToPlay at 48 kHz with 512-sample blocks, and it must still
    // be zero then.
    p.prepareToPlay (48000.0, 512);
    EXPECT_EQ (p.getLatencySamples(), 0);
}

// The name becomes the gtest parameter name through the generator at the end of
// INSTANTIATE_TEST_SUITE_P; accepted is the expected answer of checkBusesLayoutSupported.
struct LayoutCase
{
    const char* name;
    Set in, out;
    bool accepted;
};

class BusLayouts : public ::testing::TestWithParam<LayoutCase> {};

// Each layout holds exactly one input and one output bus. The cases expect acceptance only when
// both buses are the same set and that set is mono or stereo: mismatches, a disabled bus and
// matching 5.1 are all refused.
TEST_P (BusLayouts, OnlyMatchingMonoOrStereo)
{
    AudioPluginProcessor p;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (GetParam().in);
    layout.outputBuses.add (GetParam().out);
    EXPECT_EQ (p.checkBusesLayoutSupported (layout), GetParam().accepted);
}

INSTANTIATE_TEST_SUITE_P (
    Cases, BusLayouts,
    ::testing::Values (LayoutCase { "MonoMono", Set::mono(), Set::mono(), true },
                       LayoutCase { "StereoStereo", Set::stereo(), Set::stereo(), true },
                       LayoutCase { "MonoToStereo", Set::mono(), Set::stereo(), false },
                       LayoutCase { "StereoToMono", Set::stereo(), Set::mono(), false },
                       LayoutCase { "OutputDisabled", Set::stereo(), Set::disabled(), false },
                       LayoutCase { "InputDisabled", Set::disabled(), Set::stereo(), false },
                       LayoutCase { "Surround", Set::create5point1(), Set::create5point1(), false }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// With no play head yet, 120 BPM is the value after prepareToPlay. After that, a block only
// replaces the stored tempo when the host supplies a positive one.
TEST (Processor, TempoIsKeptWhenTheHostStopsReportingIt)
{
    AudioPluginProcessor p;
    p.prepareToPlay (48000.0, 256);
    EXPECT_DOUBLE_EQ (p.getCurrentHostBpm(), 120.0);

    processOneBlock (p); // no play head at all
    EXPECT_DOUBLE_EQ (p.getCurrentHostBpm(), 120.0);

    TestPlayHead head;
    p.setPlayHead (&head);
    head.bpm = 93.5;
    processOneBlock (p);
    EXPECT_DOUBLE_EQ (p.getCurrentHostBpm(), 93.5);

    head.bpm = 0.0; // a position without tempo
    processOneBlock (p);
    // The position carried no BPM, so the earlier 93.5 survives.
    EXPECT_DOUBLE_EQ (p.getCurrentHostBpm(), 93.5);

    head.hasPosition = false; // no position at all
    processOneBlock (p);
    EXPECT_DOUBLE_EQ (p.getCurrentHostBpm(), 93.5);
    // The play head is detached here because head was declared after p and is destroyed first,
    // which would leave p pointing at a dead object.
    p.setPlayHead (nullptr);
}

// takeOutputPeaks reports the absolute peak of each output channel since the last read, then
// resets both to zero.
TEST (Processor, PeaksAreReadAndReset)
{
    AudioPluginProcessor p;
    p.prepareToPlay (48000.0, 256);

    // Starting from -1 shows that the call writes zero, rather than leaving the values untouched.
    float l = -1.0f, r = -1.0f;
    EXPECT_TRUE (p.takeOutputPeaks (l, r));
    EXPECT_EQ (l, 0.0f);
    EXPECT_EQ (r, 0.0f);

    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    // One nonzero sample per channel: 0.25 on the left at sample 10, -0.5 on the right at sample
    // 20. The right peak is expected as 0.5, its magnitude.
    buffer.setSample (0, 10, 0.25f);
    buffer.setSample (1, 20, -0.5f);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);

    EXPECT_TRUE (p.takeOutputPeaks (l, r));
    EXPECT_NEAR (l, 0.25f, 1e-6f);
    EXPECT_NEAR (r, 0.5f, 1e-6f);

    // Nothing processed since: both read 0.
    EXPECT_TRUE (p.takeOutputPeaks (l, r));
    EXPECT_EQ (l, 0.0f);
    EXPECT_EQ (r, 0.0f);

    // The interface's own default reports no meter.
    struct Bare : VellarinProcessor
    {
        juce::AudioProcessorValueTreeState& getAPVTS() override { std::abort(); }
        PhysicsHost& getPhysicsHost() override { return engine; }
        CaptureSink& getCaptureSink() override { return engine; }
        void loadPreset (int) override {}
        double getCurrentHostBpm() const override { return 120.0; }
        AudioEngine engine;
    } bare;
    l = r = 1.0f;
    EXPECT_FALSE (bare.takeOutputPeaks (l, r));
    EXPECT_EQ (l, 0.0f);
    EXPECT_EQ (r, 0.0f);
}

TEST (Processor, GeometryReloadedCallback)
{
    AudioPluginProcessor p;
    // Constructing the processor posts a reload notice; delivering it here keeps it from counting
    // against a callback installed later.
    TestUtil::deliverPostedMessages(); // the construction's own reload notice

    p.callOnGeometryReloaded(); // nothing installed: nothing happens

    int calls = 0;
    // The callback uninstalls itself during its first run, so the second callOnGeometryReloaded
    // finds nothing and the count stays at 1.
    p.setOnGeometryReloaded ([&]
    {
        ++calls;
        // The callback runs outside the lock, so it may clear itself.
        p.setOnGeometryReloaded (nullptr);
    });
    p.callOnGeometryReloaded();
    EXPECT_EQ (calls, 1);
    p.callOnGeometryReloaded();
    EXPECT_EQ (calls, 1);
}

TEST (Processor, PostedReloadRunsOnTheMessageThreadAndNotAfterTheProcessorIsGone)
{
    // calls is declared outside the block so it outlives the processor whose callback captures it.
    int calls = 0;
    {
        AudioPluginProcessor p;
        TestUtil::deliverPostedMessages();
        p.setOnGeometryReloaded ([&] { ++calls; });

        p.loadPreset (-1); // posts a reload even for an invalid index
        // The reload is posted, not run inside loadPreset, so the count only changes once posted
        // messages are delivered.
        EXPECT_EQ (calls, 0);
        TestUtil::deliverPostedMessages();
        EXPECT_EQ (calls, 1);

        p.loadPreset (-1); // posted, then the processor goes away before delivery
    }
    // This delivers the notice posted just before p was destroyed; it must be dropped, so the
    // count stays at 1.
    TestUtil::deliverPostedMessages();
    EXPECT_EQ (calls, 1);
}

TEST (Processor, InvalidPresetIndexRederivesTheAnchorOnly)
{
    AudioPluginProcessor p;
    auto* division = p.getAPVTS().getParameter ("gravityDivision");
    // setValueNotifyingHost takes a normalised value, so the division 9 is converted through the
    // parameter's range first.
    division->setValueNotifyingHost (division->convertTo0to1 (9.0f));
    const auto before = p.getPhysicsHost().getGeometrySnapshot();

    // An invalid index leaves the parameter at 9 and the geometry equal to the snapshot taken
    // before; the anchor read back is 9.
    p.loadPreset (-1);
    EXPECT_EQ (p.getPhysicsHost().getDivAnchor(), 9);
    EXPECT_FLOAT_EQ (p.getAPVTS().getRawParameterValue ("gravityDivision")->load(), 9.0f);
    EXPECT_TRUE (p.getPhysicsHost().getGeometrySnapshot() == before);
    // Delivers the posted reload while p still exists.
    TestUtil::deliverPostedMessages();
}

TEST (Processor, StateRoundTripRestoresParametersAndNeverStartsFrozen)
{
    juce::MemoryBlock blob;
    {
        AudioPluginProcessor source;
        auto& tree = source.getAPVTS();
        tree.getParameter ("feedback")->setValueNotifyingHost (tree.getParameter ("feedback")->convertTo0to1 (0.45f));
        tree.getParameter ("engineMode")->setValueNotifyingHost (0.0f);
        // Freeze is switched on before saving so the test can show that a restored processor comes
        // back with freeze at 0 anyway.
        tree.getParameter ("freeze")->setValueNotifyingHost (1.0f);
        source.getStateInformation (blob);
        TestUtil::deliverPostedMessages();
    }

    AudioPluginProcessor restored;
    // stateRestored stays false on a fresh processor and turns true only after a successful
    // setStateInformation.
    EXPECT_FALSE (restored.stateRestored.load());
    restored.setStateInformation (blob.getData(), (int) blob.getSize());
    auto& tree = restored.getAPVTS();
    EXPECT_NEAR (tree.getRawParameterValue ("feedback")->load(), 0.45f, 1e-6f);
    EXPECT_EQ (tree.getRawParameterValue ("engineMode")->load(), 0.0f);
    EXPECT_EQ (tree.getRawParameterValue ("freeze")->load(), 0.0f);
    EXPECT_TRUE (restored.stateRestored.load());
    TestUtil::deliverPostedMessages();
}

TEST (Processor, MalformedStateChangesNothing)
{
    AudioPluginProcessor p;
    TestUtil::deliverPostedMessages();
    auto& tree = p.getAPVTS();
    // wetMix and the default preset name are the markers: if any malformed input below were
    // accepted, one of them would be expected to change.
    tree.getParameter ("wetMix")->setValueNotifyingHost (0.9f);
    int reloads = 0;
    p.setOnGeometryReloaded ([&] { ++reloads; });

    juce::MemoryBlock wrongRoot;
    // Well-formed binary XML whose root element has some other name.
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("SomethingElse"), wrongRoot);
    const char garbage[] = "VC2!\xff\xff\xff\x7fnot xml at all";

    // The container by hand: magic, a length field, the text and its zero byte.
    auto container = [] (const std::string& text, juce::uint32 lengthField, juce::uint32 magic = 0x21324356)
    {
        juce::MemoryOutputStream out;
        out.writeInt ((int) magic);
        out.writeInt ((int) lengthField);
        out.write (text.data(), text.size());
        out.writeByte (0);
        return out.getMemoryBlock();
    };
    const std::string state = "<?xml version=\"1.0\"?><VellarinFXState lastPreset=\"Changed\"/>";
    // Every one of these must be rejected: bad length fields, a wrong magic, malformed UTF-8,
    // empty text, and XML the parser cannot handle.
    const juce::MemoryBlock blocks[] = {
        container (state, 0),                                   // zero length
        container (state, 0x80000000u),                         // negative length
        container (state, (juce::uint32) state.size() + 1, 0x21324357), // wrong magic
        container (state.substr (0, 30), 5000),                 // oversized length, truncated text
        container ("<VellarinFXState lastPreset=\"\xff\xfe\xfd\"/>", 60),  // not UTF-8
        container ("<VellarinFXState lastPreset=\"\xc0\xaf\"/>", 60),       // overlong UTF-8
        container ("<VellarinFXState lastPreset=\"\xe2\x82\"/>", 60),       // truncated sequence
        container ("", 1),                                      // no text
        // A processing instruction followed by text inside an element (the framework's parser
        // would loop forever on it).
        container ("<?xml version=\"1.0\"?><VellarinFXState><Geometry><?pi x?>text</Geometry></VellarinFXState>", 200),
    };

    // Also covered: a null pointer with size 0, and the raw bytes cut at 3, at 8 and at full
    // length.
    std::vector<std::pair<const void*, int>> inputs = {
        { nullptr, 0 },
        { garbage, 3 },
        { garbage, 8 },
        { garbage, (int) sizeof (garbage) },
        { wrongRoot.getData(), (int) wrongRoot.getSize() },
    };
    for (const auto& b : blocks)
        inputs.emplace_back (b.getData(), (int) b.getSize());
    for (const auto& [data, size] : inputs)
        p.setStateInformation (data, size);

    EXPECT_NEAR (tree.getRawParameterValue ("wetMix")->load(), 0.9f, 1e-6f);
    // The preset name, the restored flag and the reload count must all be unchanged after every
    // rejected input.
    EXPECT_EQ (p.getLastPresetName(), "Quarter Echo");
    EXPECT_FALSE (p.stateRestored.load());
    TestUtil::deliverPostedMessages();
    EXPECT_EQ (reloads, 0);

    // A length field larger than the data reads what is there, and well-formed UTF-8 is kept.
    const auto name = std::string ("Caf\xc3\xa9 \xe2\x80\x93 \xf0\x9f\x8e\xb5");
    // The length field of 100000 exceeds the data actually present, yet the container is accepted
    // and multi-byte characters survive intact.
    const auto whole = container ("<VellarinFXState lastPreset=\"" + name + "\"/>", 100000);
    p.setStateInformation (whole.getData(), (int) whole.getSize());
    EXPECT_TRUE (p.stateRestored.load());
    EXPECT_EQ (p.getLastPresetName(), juce::String::fromUTF8 (name.c_str()));
    TestUtil::deliverPostedMessages();
}

TEST (StateContainer, Utf8Check)
{
    // The cases cover empty input, plain ASCII, valid sequences of two, three and four bytes, and
    // each kind of malformed sequence, with one expected result per case.
    const std::pair<std::string, bool> cases[] = {
        { "", true },
        { "plain <xml/>", true },
        { "\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb5", true }, // e-acute, euro, a four-byte note
        { "\x80", false },                               // stray continuation
        { "\xc3", false },                               // truncated
        { "\xc3(", false },                              // bad continuation
        { "\xc0\xaf", false },                           // overlong slash
        { "\xe0\x80\xaf", false },                       // overlong, three bytes
        { "\xed\xa0\x80", false },                       // surrogate
        { "\xf4\x90\x80\x80", false },                   // above U+10FFFF
        { "\xff", false },
    };
    for (const auto& [bytes, ok] : cases)
        EXPECT_EQ (isWellFormedUtf8 (bytes.data(), bytes.size()), ok) << juce::String::toHexString (bytes.data(), (int) bytes.size());
}

} // namespace

namespace
{
// Indices below and above the preset list must not start any host-visible parameter change
// gesture.
TEST (Processor, InvalidPresetIndexMakesNoParameterGestures)
{
    Vellarin::AudioPluginProcessor p;
    struct Recorder : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor* proc, int index) override
        {
            // Each begun gesture is recorded by parameter name, truncated to 100 characters.
            begun.push_back (proc->getParameters()[index]->getName (100));
        }
        std::vector<juce::String> begun;
    } recorder;
    p.addListener (&recorder);
    p.loadPreset (-1);
    p.loadPreset (100000);
    // The listener is removed before recorder, which was declared after p, is destroyed.
    p.removeListener (&recorder);
    EXPECT_TRUE (recorder.begun.empty());
    Vellarin::TestUtil::deliverPostedMessages();
}
} // namespace
