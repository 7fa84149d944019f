// The project state and the Geometry element: round trips, states from older versions, and
// malformed input that must change nothing.
#include "TestSupport.h"

#include "processor/AudioPluginProcessor.h"
#include "processor/GeometryXml.h"

#include <gtest/gtest.h>

namespace
{
using namespace Vellarin;

// Three lines, each with coordinates set, plus props, a group, a dropper, the launch angle and the
// canvas set away from Geometry {}. Values such as 0.123456789f must survive to the last float
// bit, since the tests compare with ==.
Geometry sampleGeometry()
{
    Geometry g;
    g.numLines = 3;
    g.lines[0] = { 10.5f, 100.25f, 470.0f, 100.25f };
    g.lines[1] = { 0.1f, 0.2f, 0.3f, 0.4f };
    g.lines[2] = { -20.0f, 300.0f, 500.0f, -1.0f };
    g.props[1] = { 7.0f, 1.5f, 0.35f, 16, -0.8f, true };
    g.props[2].probability = 0.123456789f;
    g.groupIds[1] = 4;
    g.launchAngleNorm = 0.3f;
    g.canvasWidth = 733.0f;
    g.canvasHeight = 311.5f;
    g.droppers[2] = { 0.7f, 0.9f, true };
    return g;
}

TEST (GeometryXml, BothLineOrdersReadBackExactly)
{
    const auto g = sampleGeometry();
    for (const auto order : { GeometryXml::LineOrder::projectState, GeometryXml::LineOrder::userPreset })
    {
        const auto tree = GeometryXml::write (g, order);
        // Through XML text, as files carry it.
        const auto reparsed = juce::ValueTree::fromXml (tree.toXmlString());
        EXPECT_TRUE (GeometryXml::read (reparsed, GeometryXml::MissingDroppers::defaults) == g);
    }

    // The two orders write the same attributes in different sequences. At index 6 the project
    // state has pan and the user preset has probability, and index 10 of the project state is
    // groupId.
    const auto state = GeometryXml::write (g, GeometryXml::LineOrder::projectState).getChild (0);
    const auto preset = GeometryXml::write (g, GeometryXml::LineOrder::userPreset).getChild (0);
    EXPECT_EQ (state.getPropertyName (6).toString(), "pan");
    EXPECT_EQ (preset.getPropertyName (6).toString(), "probability");
    EXPECT_EQ (state.getPropertyName (10).toString(), "groupId");
}

// Holds one legacy XML text and the checks on what reading it gives. name becomes the test's name
// through the lambda at the end of the instantiation.
struct LegacyCase
{
    const char* name;
    std::string xml;
    std::function<void (const Geometry&)> check;
};

class GeometryXmlReading : public ::testing::TestWithParam<LegacyCase> {};

TEST_P (GeometryXmlReading, AppliesDefaultsAndLimits)
{
    // Every case is read with aimFromLaunchAngle, the mode the NoDroppers case relies on to aim
    // dropper 0 from the launch angle.
    const auto tree = juce::ValueTree::fromXml (juce::String (GetParam().xml));
    ASSERT_TRUE (tree.isValid());
    GetParam().check (GeometryXml::read (tree, GeometryXml::MissingDroppers::aimFromLaunchAngle));
}

// Builds count copies of one self-closing Line element; for example, lines (2) gives two <Line
// x1="1"/> elements.
juce::String lines (int count, const char* attributes = "x1=\"1\"")
{
    juce::String s;
    for (int i = 0; i < count; ++i)
        s << "<Line " << attributes << "/>";
    return s;
}

// The cases pin how numLines and the Line children interact. The count is capped at 32. It is kept
// when fewer Lines are written, with the rest taking defaults, and kept when more are written,
// with the extras ignored. Only Line children take slots, so a Note or Droppers between them
// shifts nothing.
INSTANTIATE_TEST_SUITE_P (
    Cases, GeometryXmlReading,
    ::testing::Values (
        LegacyCase { "FortyLinesLoadThirtyTwo",
                     ("<Geometry numLines=\"40\">" + lines (40) + "</Geometry>").toStdString(),
                     [] (const Geometry& g) { EXPECT_EQ (g.numLines, 32); EXPECT_EQ (g.lines[31].x1, 1.0f); } },
        LegacyCase { "FiveCountedThreeWritten",
                     ("<Geometry numLines=\"5\">" + lines (3) + "<Droppers/></Geometry>").toStdString(),
                     [] (const Geometry& g)
                     {
                         // Five lines are counted but three written, so the unwritten slots take
                         // defaults: lines[3].x1 is 0, and props[4] has velocityScale 1 and
                         // channel 1.
                         EXPECT_EQ (g.numLines, 5);
                         EXPECT_EQ (g.lines[2].x1, 1.0f);
                         EXPECT_EQ (g.lines[3].x1, 0.0f);
                         EXPECT_EQ (g.props[4].velocityScale, 1.0f);
                         EXPECT_EQ (g.props[4].channel, 1);
                     } },
        LegacyCase { "ThreeCountedFiveWritten",
                     ("<Geometry numLines=\"3\">" + lines (5, "x1=\"2\"") + "</Geometry>").toStdString(),
                     [] (const Geometry& g) { EXPECT_EQ (g.numLines, 3); EXPECT_EQ (g.lines[3].x1, 0.0f); } },
        LegacyCase { "OtherChildrenUseNoSlot",
                     "<Geometry numLines=\"2\"><Note/><Line x1=\"5\"/><Droppers/><Line x1=\"6\"/></Geometry>",
                     [] (const Geometry& g) { EXPECT_EQ (g.lines[0].x1, 5.0f); EXPECT_EQ (g.lines[1].x1, 6.0f); } },
        LegacyCase { "ChannelAndGroupLimits",
                     "<Geometry numLines=\"3\"><Line channel=\"0\" groupId=\"-3\"/><Line channel=\"99\"/>"
                     "<Line channel=\"-7\" groupId=\"12\"/><Droppers/></Geometry>",
                     [] (const Geometry& g)
                     {
                         // Channels are held to 1..16: 0 and -7 become 1, and 99 becomes 16. A
                         // negative groupId becomes 0, while 12 is kept.
                         EXPECT_EQ (g.props[0].channel, 1);
                         EXPECT_EQ (g.groupIds[0], 0);
                         EXPECT_EQ (g.props[1].channel, 16);
                         EXPECT_EQ (g.props[2].channel, 1);
                         EXPECT_EQ (g.groupIds[2], 12);
                     } },
        LegacyCase { "NoDroppersAimsDropperZeroFromTheLaunchAngle",
                     "<Geometry numLines=\"0\" launchAngleNorm=\"1.4\"/>",
                     [] (const Geometry& g)
                     {
                         // Dropper 0 takes the launch angle limited to 1.0 and is enabled, while
                         // launchAngleNorm itself keeps 1.4. The other droppers get x positions
                         // 0.25, 0.75 and 0.1 and stay off.
                         EXPECT_EQ (g.droppers[0].angleNorm, 1.0f);
                         EXPECT_TRUE (g.droppers[0].enabled);
                         EXPECT_EQ (g.droppers[1].xNorm, 0.25f);
                         EXPECT_EQ (g.droppers[2].xNorm, 0.75f);
                         EXPECT_EQ (g.droppers[3].xNorm, 0.1f);
                         EXPECT_FALSE (g.droppers[1].enabled || g.droppers[2].enabled || g.droppers[3].enabled);
                         EXPECT_FLOAT_EQ (g.launchAngleNorm, 1.4f);
                     } },
        LegacyCase { "TwoDroppersReadTheRestKeepDefaults",
                     "<Geometry><Droppers><Dropper xNorm=\"0.9\" enabled=\"0\"/><Anything angleNorm=\"0.1\" enabled=\"1\"/>"
                     "</Droppers></Geometry>",
                     [] (const Geometry& g)
                     {
                         // Droppers children are taken in order whatever their tag. Each reads
                         // only the attributes it has, so dropper 1 keeps xNorm 0.5 and dropper 2
                         // stays at 0.75.
                         EXPECT_EQ (g.droppers[0].xNorm, 0.9f);
                         EXPECT_FALSE (g.droppers[0].enabled);
                         EXPECT_EQ (g.droppers[1].angleNorm, 0.1f);
                         EXPECT_EQ (g.droppers[1].xNorm, 0.5f);
                         EXPECT_TRUE (g.droppers[1].enabled);
                         EXPECT_EQ (g.droppers[2].xNorm, 0.75f);
                     } },
        LegacyCase { "MissingAttributesTakeDefaults", "<Geometry/>",
                     [] (const Geometry& g) { EXPECT_TRUE (g == Geometry {}); } },
        LegacyCase { "UnreadableValuesTakeDefaults",
                     "<Geometry numLines=\"lots\" canvasWidth=\"nan\" canvasHeight=\"inf\" launchAngleNorm=\"\"/>",
                     [] (const Geometry& g) { EXPECT_TRUE (g == Geometry {}); } },
        LegacyCase { "HugeAndNegativeCounts",
                     ("<Geometry numLines=\"1e300\">" + lines (2, "x1=\"abc\" y1=\"NaN\" velocityScale=\"x\" probability=\"-inf\" altPan=\"maybe\"") + "</Geometry>").toStdString(),
                     [] (const Geometry& g)
                     {
                         // A count of 1e300 caps at 32. Every unreadable or infinite line value
                         // falls back to its default: coordinates become 0, velocityScale and
                         // probability 1, and altPan false.
                         EXPECT_EQ (g.numLines, 32);
                         EXPECT_EQ (g.lines[0].x1, 0.0f);
                         EXPECT_EQ (g.lines[1].y1, 0.0f);
                         EXPECT_EQ (g.props[0].velocityScale, 1.0f);
                         EXPECT_EQ (g.props[0].probability, 1.0f);
                         EXPECT_FALSE (g.props[0].altPan);
                     } },
        LegacyCase { "BeyondTheFloatRangeTakesDefaults",
                     "<Geometry numLines=\"1\" canvasWidth=\"1e300\"><Line x2=\"-1e39\" pan=\"1e-50\"/></Geometry>",
                     [] (const Geometry& g)
                     {
                         // canvasWidth 1e300 and x2 -1e39 lie beyond the float range and take
                         // their defaults, 480 and 0. pan 1e-50 also ends as 0.
                         EXPECT_EQ (g.canvasWidth, 480.0f);
                         EXPECT_EQ (g.lines[0].x2, 0.0f);
                         EXPECT_EQ (g.props[0].pan, 0.0f);
                     } },
        LegacyCase { "OutOfRangeCoordinatesAreKept",
                     "<Geometry numLines=\"1\"><Line x1=\"-5000\" pan=\"9\" probability=\"3\" pitchOffset=\"-48\"/></Geometry>",
                     [] (const Geometry& g)
                     {
                         // Finite values are kept as written, with no clamping of coordinates,
                         // pan, probability or pitchOffset.
                         EXPECT_EQ (g.lines[0].x1, -5000.0f);
                         EXPECT_EQ (g.props[0].pan, 9.0f);
                         EXPECT_EQ (g.props[0].probability, 3.0f);
                         EXPECT_EQ (g.props[0].pitchOffset, -48.0f);
                     } }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// Saves a state with every kind of content set, restores it into a second processor and saves
// again. freeze is the one value expected to change.
TEST (ProjectState, WriteRestoreWriteGivesTheSameXmlExceptFreeze)
{
    AudioPluginProcessor source;
    auto& tree = source.getAPVTS();
    tree.getParameter ("feedback")->setValueNotifyingHost (0.3f);
    // convertTo0to1 (7.0f) gives the normalised value whose plain value is 7.
    tree.getParameter ("scaleRoot")->setValueNotifyingHost (tree.getParameter ("scaleRoot")->convertTo0to1 (7.0f));
    tree.getParameter ("freeze")->setValueNotifyingHost (1.0f);
    source.getPhysicsHost().publishGeometry (sampleGeometry());
    source.getEngine().setDivAnchor (11);
    source.setLastPresetName ("My Pad #2");
    const auto first = TestUtil::stateXml (source);
    EXPECT_TRUE (first.startsWith ("<?xml"));
    // The root carries the version, the anchor and the preset name as attributes, in exactly this
    // order, ahead of the Params child.
    EXPECT_TRUE (first.contains ("<VellarinFXState version=\"2\" divAnchor=\"11\" lastPreset=\"My Pad #2\" program=\"0\"><Params>"));

    AudioPluginProcessor restored;
    TestUtil::setStateXml (restored, first);
    EXPECT_TRUE (restored.getPhysicsHost().getGeometrySnapshot() == sampleGeometry());
    EXPECT_EQ (restored.getPhysicsHost().getDivAnchor(), 11);
    EXPECT_EQ (restored.getLastPresetName(), "My Pad #2");
    // freeze was saved as 1 but comes back off.
    EXPECT_EQ (restored.getAPVTS().getRawParameterValue ("freeze")->load(), 0.0f);

    const auto second = TestUtil::stateXml (restored);
    EXPECT_NE (first, second);
    // Apart from freeze's value, the second save is identical text, so every other field
    // round-trips exactly.
    EXPECT_EQ (first.replace ("id=\"freeze\" value=\"1.0\"", "id=\"freeze\" value=\"0.0\""), second);
    // Posted messages are delivered before the processors go out of scope.
    TestUtil::deliverPostedMessages();
}

// Restores states that lack Geometry, divAnchor or lastPreset, and checks what each absence leads
// to.
TEST (ProjectState, OlderStatesAreRecognisedByWhatTheyLack)
{
    AudioPluginProcessor p;
    // Messages pending from construction are delivered before the reload counter is attached.
    TestUtil::deliverPostedMessages();
    const auto before = sampleGeometry();
    p.getPhysicsHost().publishGeometry (before);
    p.setLastPresetName ("Old");
    int reloads = 0;
    p.setOnGeometryReloaded ([&] { ++reloads; });

    // No Geometry, no anchor, no name; the parameters set freeze and gravityDivision 9.
    TestUtil::setStateXml (p, "<VellarinFXState version=\"1\"><Params><PARAM id=\"gravityDivision\" value=\"9\"/>"
                    "<PARAM id=\"freeze\" value=\"1\"/></Params></VellarinFXState>");
    // Without a Geometry element the published geometry stays. The anchor is derived from
    // gravityDivision 9, and the preset name is cleared rather than kept.
    EXPECT_TRUE (p.getPhysicsHost().getGeometrySnapshot() == before);
    EXPECT_EQ (p.getPhysicsHost().getDivAnchor(), 9);
    EXPECT_EQ (p.getAPVTS().getRawParameterValue ("freeze")->load(), 0.0f);
    EXPECT_EQ (p.getAPVTS().getRawParameterValue ("wetMix")->load(), 0.4f); // missing entry: default
    EXPECT_EQ (p.getLastPresetName(), "");
    // stateRestored is already set on return. The reload callback is counted after posted messages
    // are delivered, and it fires exactly once.
    EXPECT_TRUE (p.stateRestored.load());
    TestUtil::deliverPostedMessages();
    EXPECT_EQ (reloads, 1);

    TestUtil::setStateXml (p, "<VellarinFXState divAnchor=\"22\"/>");
    // An explicit anchor of 22 is limited to 15.
    EXPECT_EQ (p.getPhysicsHost().getDivAnchor(), 15);

    // An anchor that is not a number counts as missing: derived from the restored division.
    for (const char* anchor : { "abc", "nan", "1e99999", "" })
    {
        // 1e99999 overflows a double; like abc and nan, it leaves the anchor to follow
        // gravityDivision 3.
        TestUtil::setStateXml (p, juce::String ("<VellarinFXState divAnchor=\"") + anchor
                                      + "\"><Params><PARAM id=\"gravityDivision\" value=\"3\"/></Params></VellarinFXState>");
        EXPECT_EQ (p.getPhysicsHost().getDivAnchor(), 3) << anchor;
    }
    TestUtil::deliverPostedMessages();
}

TEST (ProjectState, ParameterEntriesThatAreNotNumbersTakeDefaults)
{
    AudioPluginProcessor p;
    // Each tuple holds an ID, the text saved as its value and the plain value expected after
    // restore. 2e+2 shows that exponent notation reads as 200, and age 0.25 shows that an ordinary
    // value passes unchanged.
    const std::tuple<const char*, const char*, float> cases[] = {
        { "feedback", "nan", 0.2f },  { "wetMix", "abc", 0.4f },  { "gravity", "1e999", 1500.0f },
        { "tone", "", 0.2f },         { "bounce", "5", 1.2f },    { "engineMode", "-3", 0.0f },
        { "cooldown", "1e99999999999", 0.04f }, { "launchSpeed", "2e+2", 200.0f },
        { "age", "0.25", 0.25f },
    };
    juce::String xml ("<VellarinFXState><Params>");
    for (const auto& [id, value, expected] : cases)
        xml << "<PARAM id=\"" << id << "\" value=\"" << value << "\"/>";
    TestUtil::setStateXml (p, xml + "</Params></VellarinFXState>");

    for (const auto& [id, value, expected] : cases)
        EXPECT_FLOAT_EQ (p.getAPVTS().getRawParameterValue (id)->load(), expected) << id << "=" << value;
    // Every parameter, listed or not, must end with a finite normalised value.
    for (auto* param : p.getParameters())
        EXPECT_TRUE (std::isfinite (param->getValue())) << param->getName (100);
    TestUtil::deliverPostedMessages();
}

TEST (ProjectState, MessyParameterEntriesRestoreToACleanTree)
{
    AudioPluginProcessor p;
    TestUtil::setStateXml (p, "<VellarinFXState><Params>"
                              "<PARAM id=\"wetMix\" value=\"0.7\"/>"
                              "<PARAM id=\"wetMix\" value=\"0.1\"/>"      // duplicate: the first wins
                              "<PARAM id=\"feedback\"/>"                    // no value: default
                              "<PARAM id=\"retired\" value=\"3\"/>"        // unknown
                              "<PARAM value=\"1\"/><Other/>"                // no id, not a PARAM
                              "<PARAM id=\"age\" value=\"0.3\"/>"          // out of order
                              "</Params></VellarinFXState>");
    // EXPECT_NEAR allows for the conversion to and from the normalised range.
    EXPECT_NEAR (p.getAPVTS().getRawParameterValue ("wetMix")->load(), 0.7f, 1e-6f);
    EXPECT_NEAR (p.getAPVTS().getRawParameterValue ("feedback")->load(), 0.2f, 1e-6f);
    EXPECT_NEAR (p.getAPVTS().getRawParameterValue ("age")->load(), 0.3f, 1e-6f);

    // One entry per parameter, sorted by ID as a fresh instance writes them, each with a value.
    const auto saved = TestUtil::stateXml (p);
    const auto xml = juce::parseXML (saved);
    ASSERT_NE (xml, nullptr);
    const auto* params = xml->getChildByName ("Params");
    ASSERT_NE (params, nullptr);
    juce::StringArray ids;
    for (const auto* entry : params->getChildIterator())
    {
        EXPECT_TRUE (entry->hasTagName ("PARAM"));
        EXPECT_TRUE (entry->hasAttribute ("value")) << entry->getStringAttribute ("id");
        ids.add (entry->getStringAttribute ("id"));
    }
    // There are 39 entries, and the IDs also equal a fresh instance's list below, so the
    // duplicate, the unknown and the id-less entries leave nothing behind.
    EXPECT_EQ (ids.size(), 39);
    auto sorted = ids;
    // sort (false) compares case-sensitively, so the check is on the exact ID order.
    sorted.sort (false);
    EXPECT_EQ (ids, sorted);
    AudioPluginProcessor fresh;
    const auto freshXml = juce::parseXML (TestUtil::stateXml (fresh));
    juce::StringArray freshIds;
    for (const auto* entry : freshXml->getChildByName ("Params")->getChildIterator())
        freshIds.add (entry->getStringAttribute ("id"));
    EXPECT_EQ (ids, freshIds) << "the order a fresh instance saves";

    AudioPluginProcessor again;
    TestUtil::setStateXml (again, saved);
    // A second restore of the cleaned text saves it back unchanged.
    EXPECT_EQ (TestUtil::stateXml (again), saved);
    TestUtil::deliverPostedMessages();
}

// After restoring a state saved with freeze on, the last parameter change the listener hears must
// be freeze going to 0.
TEST (ProjectState, RestoringTellsTheHostThatFreezeWentOff)
{
    struct Listener : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
        {
            changes.emplace_back (index, value);
        }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        // Records each notification's parameter index and new value, in arrival order.
        std::vector<std::pair<int, float>> changes;
    } listener;

    AudioPluginProcessor p;
    p.getAPVTS().getParameter ("freeze")->setValueNotifyingHost (1.0f);
    juce::MemoryBlock blob;
    p.getStateInformation (blob);

    // The listener is attached only around setStateInformation, so only changes made by the
    // restore are recorded.
    p.addListener (&listener);
    p.setStateInformation (blob.getData(), (int) blob.getSize());
    p.removeListener (&listener);

    const int freezeIndex = p.getAPVTS().getParameter ("freeze")->getParameterIndex();
    ASSERT_FALSE (listener.changes.empty());
    EXPECT_EQ (listener.changes.back(), std::make_pair (freezeIndex, 0.0f));
    TestUtil::deliverPostedMessages();
}

} // namespace
