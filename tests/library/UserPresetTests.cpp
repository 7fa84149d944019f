// User preset files: names, the folder, the listing order, the exact file text, writing through
// a temporary file, and loading back (older root, partial geometry, freeze, bad values, bad
// files). Every test runs with HOME inside the build tree and removes the folders it creates.
#include "RenderOptions.h"
#include "RenderBinary.h"
#include "TestSupport.h"
#include "library/UserPresets.h"
#include "processor/AudioPluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using namespace Vellarin;

// Called anew each time, so it follows whatever HOME the fixture has set at that moment.
juce::File home() { return juce::File::getSpecialLocation (juce::File::userHomeDirectory); }

/** A processor with two parameters, so a whole saved file fits in a test. */
/** Two parameters are all these file tests need. */
struct TinyProcessor : TestUtil::ParamsOnlyProcessor
{
    // A float parameter (0 to 1, default 0.25) and a bool (default off).
    // ASmallFileIsWrittenExactly relies on both being written, in this order.
    TinyProcessor()
        : ParamsOnlyProcessor (
            { std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "feedback", 1 }, "Feedback",
                                                           juce::NormalisableRange<float> (0.0f, 1.0f), 0.25f),
              std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "freeze", 1 }, "Freeze", false) })
    {
    }
};

Geometry twoLineGeometry()
{
    Geometry g;
    g.numLines = 2;
    g.lines[0] = { 10.0f, 20.0f, 110.0f, 20.0f };
    g.props[0].pitchOffset = 7.0f;
    g.props[0].pan = -0.5f;
    g.props[0].channel = 3;
    g.lines[1] = { 200.0f, 150.0f, 300.0f, 170.0f };
    g.props[1].altPan = true;
    g.groupIds[1] = 4;
    g.droppers[2].enabled = true;
    g.launchAngleNorm = 0.3f;
    return g;
}

// Reads the plain (unnormalised) value from the tree's atomic, so tests can compare in parameter
// units.
float valueOf (AudioPluginProcessor& p, const char* id) { return p.getAPVTS().getRawParameterValue (id)->load(); }

// Takes a plain value and converts it to 0..1 before setting it, notifying listeners as a host
// change would.
void setValue (AudioPluginProcessor& p, const char* id, float v)
{
    auto* param = p.getAPVTS().getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (v));
}

/** Writes a preset file by hand into the folder, as another version or another program would. */
UserPresets::Entry writePresetFile (const juce::String& name, const juce::String& text)
{
    // Uses `name` as the file name unsanitised and builds the Entry directly, so load can be
    // driven with any text without going through save.
    const auto file = UserPresets::getPresetDir().getChildFile (name + ".vellarinpreset");
    file.replaceWithText (text);
    return { name, file };
}

// Gives each test its own HOME so saves, listings and deletions only ever see files that this test
// made.
class UserPresetFiles : public ::testing::Test
{
protected:
    // CTest runs tests in parallel, each in its own process but all with the same HOME, so each
    // test takes a home of its own inside that one (never anywhere near a real home directory:
    // the test main points HOME into the build).
    void SetUp() override
    {
        // Refuses to go on unless HOME already points at a folder named test-home. Without this,
        // the deleteRecursively calls below could reach into whatever HOME happened to be.
        ASSERT_TRUE (home().getFileName() == "test-home") << home().getFullPathName();
        testHome = home();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Parameterised test names contain '/', which would otherwise make nested folders. For the
        // Slash row, for example, this gives one folder named
        // "user-presets.UserPresetTable.UserPresetNames.SavesUnderTheSanitisedNameAndKeepsTheTypedOne.Slash".
        ownHome = testHome.getChildFile (("user-presets." + juce::String (info->test_suite_name()) + "." + info->name())
                                             .replaceCharacter ('/', '.'));
        // Clears leftovers from an earlier, aborted run so each test starts with an empty preset
        // folder.
        ownHome.deleteRecursively();
        ASSERT_TRUE (ownHome.createDirectory().wasOk());
        // Every later call to UserPresets sees this home, because they resolve the folder from
        // HOME at call time (see TheFolderIsUnderHomeAndIsCreated).
        setenv ("HOME", ownHome.getFullPathName().toRawUTF8(), 1);
    }

    void TearDown() override
    {
        // HOME is put back before the folder is removed, so nothing after this test resolves paths
        // into a deleted directory.
        setenv ("HOME", testHome.getFullPathName().toRawUTF8(), 1);
        ownHome.deleteRecursively();
    }

    juce::File testHome, ownHome;

    // Reads the folder again on each call, so it reflects saves and deletions made since the last
    // call.
    juce::StringArray listedNames()
    {
        juce::StringArray names;
        for (const auto& e : UserPresets::list())
            names.add (e.name);
        return names;
    }
};

// Nothing has been saved yet, so the folder existing shows that getPresetDir creates it.
TEST_F (UserPresetFiles, TheFolderIsUnderHomeAndIsCreated)
{
    const auto dir = UserPresets::getPresetDir();
    EXPECT_EQ (dir, home().getChildFile ("Library/Audio/Presets/Tarnwick/Vellarin"));
    EXPECT_TRUE (dir.isDirectory());
    EXPECT_TRUE (dir.isAChildOf (testHome));
}

// `typed` is what the user enters and `fileName` is the expected sanitised name. An empty fileName
// means the save returns false and the folder stays empty.
struct NameCase
{
    const char* label;
    juce::String typed;
    juce::String fileName; // empty: nothing is written
};

class UserPresetNames : public UserPresetFiles, public ::testing::WithParamInterface<NameCase>
{
};

// The file and the listed name use the sanitised form, while the file's name attribute keeps the
// text exactly as typed, spaces and symbols included.
TEST_P (UserPresetNames, SavesUnderTheSanitisedNameAndKeepsTheTypedOne)
{
    const auto& c = GetParam();
    TinyProcessor p;
    EXPECT_EQ (UserPresets::sanitiseName (c.typed), c.fileName);
    EXPECT_EQ (UserPresets::save (c.typed, p.tree, Geometry {}), c.fileName.isNotEmpty());

    // A non-recursive search counting folders too, so an empty-name save that left any entry
    // behind would fail here.
    const auto files = UserPresets::getPresetDir().findChildFiles (juce::File::findFilesAndDirectories, false);
    if (c.fileName.isEmpty())
    {
        EXPECT_TRUE (files.isEmpty());
        return;
    }
    ASSERT_EQ (files.size(), 1);
    EXPECT_EQ (files[0].getFileName(), c.fileName + ".vellarinpreset");
    EXPECT_EQ (listedNames(), juce::StringArray (c.fileName));

    const auto xml = juce::parseXML (files[0]);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("name"), c.typed);
}

// Rows show the rules: surrounding spaces are trimmed, each disallowed character becomes '_',
// non-ASCII letters are kept, and a multi-byte symbol becomes a single '_'. In "../../escape"
// every dot and slash is replaced, so the name cannot leave the folder. A name with nothing left
// after trimming writes nothing.
INSTANTIATE_TEST_SUITE_P (
    UserPresetTable, UserPresetNames,
    ::testing::Values (NameCase { "TrimmedAndNumberSign", "  My Pad #2  ", "My Pad _2" },
                       NameCase { "Slash", "Kick/Snare", "Kick_Snare" },
                       NameCase { "AccentedLetterKept", juce::CharPointer_UTF8 ("\xc3\x9c" "ber Dub"),
                                  juce::CharPointer_UTF8 ("\xc3\x9c" "ber Dub") },
                       NameCase { "OtherScriptsKept", juce::CharPointer_UTF8 ("\xd0\x96\xe4\xb8\xad 3"),
                                  juce::CharPointer_UTF8 ("\xd0\x96\xe4\xb8\xad 3") },
                       NameCase { "KeptPunctuation", "it's (a)-b_c", "it's (a)-b_c" },
                       NameCase { "DotsCannotClimb", "../../escape", "______escape" },
                       NameCase { "BackslashAndColon", "a\\b:c", "a_b_c" },
                       NameCase { "ControlCharacters", "a\tb\x01" "c", "a_b_c" },
                       NameCase { "SymbolCountsOnce", juce::CharPointer_UTF8 ("x\xf0\x9f\x98\x80y"), "x_y" },
                       NameCase { "OnlySpaces", "    ", "" },
                       NameCase { "Empty", "", "" }),
    [] (const auto& testInfo) { return std::string (testInfo.param.label); });

// "Same " trims to "Same", so the second save replaces the first file, and loading must give the
// second save's feedback and geometry.
TEST_F (UserPresetFiles, SavingTwiceUnderOneNameKeepsOneFileWithTheSecondContent)
{
    AudioPluginProcessor p;
    setValue (p, "feedback", 0.2f);
    ASSERT_TRUE (UserPresets::save ("Same", p.getAPVTS(), Geometry {}));
    setValue (p, "feedback", 0.6f);
    ASSERT_TRUE (UserPresets::save ("Same ", p.getAPVTS(), twoLineGeometry()));

    const auto entries = UserPresets::list();
    ASSERT_EQ (entries.size(), 1u);
    EXPECT_EQ (UserPresets::getPresetDir().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);

    AudioPluginProcessor q;
    EXPECT_TRUE (UserPresets::load (q, entries[0]));
    EXPECT_NEAR (valueOf (q, "feedback"), 0.6f, 1.0e-6f);
    EXPECT_TRUE (q.getEngine().getGeometrySnapshot() == twoLineGeometry());
}

// Sorting ignores case, and ties within one spelling come out as ALPHA, Alpha, alpha. The
// comparison is plain text, not numeric, so "delta 10" comes before "Delta 2". Files with another
// extension and subfolders are not listed.
TEST_F (UserPresetFiles, ListIsSortedIgnoringCaseWithCaseTiesInAFixedOrder)
{
    TinyProcessor p;
    for (const auto* name : { "charlie", "bravo", "Alpha", "alpha", "ALPHA", "Delta 2", "delta 10" })
        ASSERT_TRUE (UserPresets::save (name, p.tree, Geometry {}));
    // Not a preset: another extension, and a folder.
    UserPresets::getPresetDir().getChildFile ("notes.txt").replaceWithText ("x");
    UserPresets::getPresetDir().getChildFile ("sub").createDirectory();

    const juce::StringArray expected { "ALPHA", "Alpha", "alpha", "bravo", "charlie", "delta 10", "Delta 2" };
    EXPECT_EQ (listedNames(), expected);
    for (const auto& e : UserPresets::list())
        EXPECT_EQ (e.file, UserPresets::getPresetDir().getChildFile (e.name + ".vellarinpreset"));
}

// Sorted order makes entry 0 "One". Deleting its file directly, with no UserPresets call, is
// enough for the next listing to drop it.
TEST_F (UserPresetFiles, DeletingAnEntrysFileTakesItOffTheList)
{
    TinyProcessor p;
    ASSERT_TRUE (UserPresets::save ("One", p.tree, Geometry {}));
    ASSERT_TRUE (UserPresets::save ("Two", p.tree, Geometry {}));
    ASSERT_TRUE (UserPresets::list().at (0).file.deleteFile());
    EXPECT_EQ (listedNames(), juce::StringArray ("Two"));
}

// A byte-for-byte comparison, so any change in line endings (CRLF), attribute order, number
// formatting, escaping or wrapping fails here. The '&' and '"' are escaped inside the attribute
// but turned into '_' in the file name. Geometry defaults are written too: launch angle, canvas
// size and all four droppers.
TEST_F (UserPresetFiles, ASmallFileIsWrittenExactly)
{
    TinyProcessor p;
    p.tree.getParameter ("feedback")->setValueNotifyingHost (0.5f);
    Geometry g;
    g.numLines = 1;
    g.lines[0] = { 1.5f, 2.0f, 300.0f, 40.25f };
    g.props[0].pitchOffset = -5.0f;
    g.props[0].channel = 2;
    g.props[0].pan = 0.5f;
    g.props[0].altPan = true;
    g.groupIds[0] = 3;
    ASSERT_TRUE (UserPresets::save ("Tiny & \"Small\"", p.tree, g));

    juce::MemoryBlock bytes;
    ASSERT_TRUE (UserPresets::getPresetDir().getChildFile ("Tiny _ _Small_.vellarinpreset").loadFileAsData (bytes));
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "\r\n"
        "<VellarinUserPreset name=\"Tiny &amp; &quot;Small&quot;\">\r\n"
        "  <Params>\r\n"
        "    <PARAM id=\"feedback\" value=\"0.5\"/>\r\n"
        "    <PARAM id=\"freeze\" value=\"0.0\"/>\r\n"
        "  </Params>\r\n"
        "  <Geometry numLines=\"1\" launchAngleNorm=\"0.5\" canvasWidth=\"480.0\" canvasHeight=\"240.0\">\r\n"
        "    <Line x1=\"1.5\" y1=\"2.0\" x2=\"300.0\" y2=\"40.25\" pitchOffset=\"-5.0\" velocityScale=\"1.0\"\r\n"
        "          probability=\"1.0\" channel=\"2\" pan=\"0.5\" altPan=\"1\" groupId=\"3\"/>\r\n"
        "    <Droppers>\r\n"
        "      <Dropper xNorm=\"0.5\" angleNorm=\"0.5\" enabled=\"1\"/>\r\n"
        "      <Dropper xNorm=\"0.25\" angleNorm=\"0.5\" enabled=\"0\"/>\r\n"
        "      <Dropper xNorm=\"0.75\" angleNorm=\"0.5\" enabled=\"0\"/>\r\n"
        "      <Dropper xNorm=\"0.1000000014901161\" angleNorm=\"0.5\" enabled=\"0\"/>\r\n"
        "    </Droppers>\r\n"
        "  </Geometry>\r\n"
        "</VellarinUserPreset>\r\n";
    // The whole file is compared as one string, including the trailing line ending.
    EXPECT_EQ (bytes.toString().toStdString(), expected);
}

/** Makes a folder refuse new entries for as long as it lives: by its permissions, or, for a
    process that ignores permissions (root), by the file system's immutable flag. */
class UnwritableFolder
{
public:
    // Tries permissions first. If a probe file can still be created (as for root), it sets the
    // immutable flag on the directory and keeps the descriptor open to clear the flag later.
    // `works` is true only if creation actually fails afterwards.
    explicit UnwritableFolder (const juce::File& d) : dir (d)
    {
        ::chmod (dir.getFullPathName().toRawUTF8(), 0555);
        if (! canCreateIn (dir))
        {
            works = true;
            return;
        }
        fd = ::open (dir.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY);
        int flags = 0;
        if (fd >= 0 && ::ioctl (fd, FS_IOC_GETFLAGS, &flags) == 0)
        {
            flags |= FS_IMMUTABLE_FL;
            immutable = ::ioctl (fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        works = immutable && ! canCreateIn (dir);
    }

    // The immutable flag is cleared before the mode goes back to 0755, because the chmod would not
    // go through on an immutable directory. This order leaves the folder deletable for TearDown.
    ~UnwritableFolder()
    {
        if (immutable)
        {
            int flags = 0;
            if (::ioctl (fd, FS_IOC_GETFLAGS, &flags) == 0)
            {
                flags &= ~FS_IMMUTABLE_FL;
                ::ioctl (fd, FS_IOC_SETFLAGS, &flags);
            }
        }
        if (fd >= 0)
            ::close (fd);
        ::chmod (dir.getFullPathName().toRawUTF8(), 0755);
    }

    // False when neither method stopped writes. The test then skips rather than reporting a save
    // failure that never happened.
    bool works = false;

private:
    // Probes by creating and removing a file named "probe", so a successful probe leaves nothing
    // behind.
    static bool canCreateIn (const juce::File& d)
    {
        const auto probe = d.getChildFile ("probe");
        const bool created = probe.create().wasOk();
        probe.deleteFile();
        return created;
    }

    juce::File dir;
    // Stays -1 when the constructor returned after chmod alone, so the destructor closes only a
    // descriptor it actually opened.
    int fd = -1;
    bool immutable = false;
};

// A failed save must leave the old file's text untouched and add nothing, neither the new preset
// nor any temporary file. That is why the entry count is still 1.
TEST_F (UserPresetFiles, ASaveThatCannotWriteFailsAndLeavesTheOldFile)
{
    TinyProcessor p;
    ASSERT_TRUE (UserPresets::save ("Keep", p.tree, Geometry {}));
    const auto file = UserPresets::getPresetDir().getChildFile ("Keep.vellarinpreset");
    const auto before = file.loadFileAsString();

    // Changes feedback so that an overwrite which did succeed would show up as different text.
    p.tree.getParameter ("feedback")->setValueNotifyingHost (0.9f);
    {
        UnwritableFolder guard (UserPresets::getPresetDir());
        if (! guard.works)
            GTEST_SKIP() << "cannot make a folder unwritable here";
        EXPECT_FALSE (UserPresets::save ("Keep", p.tree, twoLineGeometry()));
        EXPECT_FALSE (UserPresets::save ("Other", p.tree, Geometry {}));
    }
    // Read after the guard's scope ends, once the folder is writable again.
    EXPECT_EQ (file.loadFileAsString(), before);
    EXPECT_EQ (UserPresets::getPresetDir().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

// A round trip through a full processor. The load fires the geometry-reload callback once before
// returning, records the preset name and restores each parameter's normalised value.
TEST_F (UserPresetFiles, SaveThenLoadRestoresParametersAndCanvas)
{
    AudioPluginProcessor source;
    setValue (source, "feedback", 0.33f);
    setValue (source, "scaleRoot", 5.0f);
    setValue (source, "gravity", 2222.0f);
    ASSERT_TRUE (UserPresets::save ("Round Trip", source.getAPVTS(), twoLineGeometry()));

    AudioPluginProcessor p;
    int reloads = 0;
    p.setOnGeometryReloaded ([&] { ++reloads; });
    const auto entries = UserPresets::list();
    ASSERT_EQ (entries.size(), 1u);
    EXPECT_TRUE (UserPresets::load (p, entries[0]));

    EXPECT_EQ (reloads, 1); // synchronously, not posted
    EXPECT_EQ (p.getLastPresetName(), "Round Trip");
    EXPECT_TRUE (p.getEngine().getGeometrySnapshot() == twoLineGeometry());
    // Matches parameters by ID and compares normalised values exactly, so it covers every
    // parameter the processor has, not just the three set above.
    for (auto* param : source.getParameters())
        EXPECT_EQ (param->getValue(), p.getAPVTS().getParameter (dynamic_cast<juce::RangedAudioParameter*> (param)->getParameterID())->getValue())
            << param->getName (50);
}

// A minimal file whose root element and body are chosen by the caller. The name attribute is fixed
// at "x".
juce::String presetText (const juce::String& root, const juce::String& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + root + " name=\"x\">" + body + "</" + root + ">";
}

// A file whose root is "UserPreset" must load like a current file. Attributes missing from a Line
// are simply not set, while those present (x1, y2, channel) are read.
TEST_F (UserPresetFiles, AFileWithTheOlderRootLoadsLikeACurrentOne)
{
    AudioPluginProcessor p;
    const auto entry = writePresetFile (
        "Old", presetText ("UserPreset", "<Params><PARAM id=\"feedback\" value=\"0.45\"/></Params>"
                                         "<Geometry numLines=\"1\"><Line x1=\"5\" y2=\"9\" channel=\"4\"/></Geometry>"));
    EXPECT_TRUE (UserPresets::load (p, entry));
    EXPECT_NEAR (valueOf (p, "feedback"), 0.45f, 1.0e-6f);
    const auto g = p.getEngine().getGeometrySnapshot();
    EXPECT_EQ (g.numLines, 1);
    EXPECT_EQ (g.lines[0].x1, 5.0f);
    EXPECT_EQ (g.lines[0].y2, 9.0f);
    EXPECT_EQ (g.props[0].channel, 4);
}

TEST_F (UserPresetFiles, FewerLinesThanTheCountLeavesDefaultLines)
{
    AudioPluginProcessor p;
    const auto entry = writePresetFile (
        "Five", presetText ("VellarinUserPreset", "<Geometry numLines=\"5\"><Line x1=\"1\" pitchOffset=\"3\"/>"
                                                  "<Note/><Line x1=\"2\"/><Droppers/></Geometry>"));
    EXPECT_TRUE (UserPresets::load (p, entry));
    const auto g = p.getEngine().getGeometrySnapshot();
    EXPECT_EQ (g.numLines, 5);
    EXPECT_EQ (g.lines[0].x1, 1.0f);
    EXPECT_EQ (g.props[0].pitchOffset, 3.0f);
    EXPECT_EQ (g.lines[1].x1, 2.0f);
    const Geometry fresh;
    for (size_t i = 2; i < 5; ++i)
    {
        EXPECT_TRUE (g.lines[i] == fresh.lines[i]) << i;
        EXPECT_TRUE (g.props[i] == fresh.props[i]) << i;
        EXPECT_EQ (g.groupIds[i], 0);
    }
    EXPECT_TRUE (g.droppers == fresh.droppers);
}

// The launch angle is read from the file, but without a Droppers element the droppers are the
// defaults: the first centred and enabled.
TEST_F (UserPresetFiles, AFileWithoutDroppersGetsTheDefaultDroppersWhateverItsLaunchAngle)
{
    AudioPluginProcessor p;
    const auto entry = writePresetFile (
        "NoDroppers", presetText ("VellarinUserPreset", "<Geometry numLines=\"1\" launchAngleNorm=\"0.9\"><Line/></Geometry>"));
    EXPECT_TRUE (UserPresets::load (p, entry));
    const auto g = p.getEngine().getGeometrySnapshot();
    EXPECT_EQ (g.launchAngleNorm, 0.9f);
    EXPECT_TRUE (g.droppers == Geometry {}.droppers);
    EXPECT_EQ (g.droppers[0].xNorm, 0.5f);
    EXPECT_EQ (g.droppers[0].angleNorm, 0.5f);
    EXPECT_TRUE (g.droppers[0].enabled);
}

// freeze is stored with the other parameters, so a preset saved frozen turns freeze on in a
// processor that starts unfrozen.
TEST_F (UserPresetFiles, AFileSavedWhileFrozenLoadsFrozen)
{
    AudioPluginProcessor source;
    setValue (source, "freeze", 1.0f);
    ASSERT_TRUE (UserPresets::save ("Frozen", source.getAPVTS(), twoLineGeometry()));

    AudioPluginProcessor p;
    ASSERT_EQ (valueOf (p, "freeze"), 0.0f);
    EXPECT_TRUE (UserPresets::load (p, UserPresets::list().at (0)));
    EXPECT_EQ (valueOf (p, "freeze"), 1.0f);
}

// Any parameter the file does not list goes back to its default instead of keeping its current
// value (feedback was 0.9).
TEST_F (UserPresetFiles, MissingParametersReturnToTheirDefaults)
{
    AudioPluginProcessor p;
    setValue (p, "feedback", 0.9f);
    setValue (p, "tone", 0.9f);
    const auto entry = writePresetFile (
        "Partial", presetText ("VellarinUserPreset", "<Params><PARAM id=\"tone\" value=\"0.1\"/></Params>"));
    EXPECT_TRUE (UserPresets::load (p, entry));
    auto* feedback = p.getAPVTS().getParameter ("feedback");
    EXPECT_EQ (feedback->getValue(), feedback->getDefaultValue());
    EXPECT_NEAR (valueOf (p, "tone"), 0.1f, 1.0e-6f);
}

// Values that would be undefined behaviour further on (NaN, infinities, beyond the float range,
// indices beyond any integer) take the parameter's default; readable out-of-range values land on
// the range's end, where the parameter would put them anyway.
struct BadValueCase
{
    // Names the test instance and is used only for that.
    const char* label;
    const char* id;
    const char* text;
    // True when the bad text must leave the parameter at its default. When false, the value is
    // clamped to `expected`, in plain units.
    bool takesDefault;
    float expected; // when it does not take the default
};

class UserPresetBadValues : public UserPresetFiles, public ::testing::WithParamInterface<BadValueCase>
{
};

// Each bad value must load without failing the whole file, end finite and inside the range, and
// then save back as a finite number.
TEST_P (UserPresetBadValues, NeverReachTheEngine)
{
    const auto& c = GetParam();
    AudioPluginProcessor p;
    auto* param = p.getAPVTS().getParameter (c.id);
    // Moves the parameter to the end of its range away from the default, so "took the default"
    // cannot pass just because nothing changed.
    param->setValueNotifyingHost (param->getDefaultValue() > 0.5f ? 0.0f : 1.0f); // away from the default
    const auto entry = writePresetFile (
        "Bad", presetText ("VellarinUserPreset", juce::String ("<Params><PARAM id=\"") + c.id + "\" value=\"" + c.text + "\"/></Params>"));
    EXPECT_TRUE (UserPresets::load (p, entry));

    // The plain value is checked against the range whether the default was taken or the value was
    // clamped.
    const float v = valueOf (p, c.id);
    EXPECT_TRUE (std::isfinite (v));
    const auto& range = param->getNormalisableRange();
    EXPECT_GE (v, range.start);
    EXPECT_LE (v, range.end);
    if (c.takesDefault)
    {
        // Compared as normalised values, which is the form getDefaultValue returns.
        EXPECT_EQ (param->getValue(), param->getDefaultValue());
    }
    else
    {
        EXPECT_NEAR (v, c.expected, 1.0e-6f);
    }

    // And it saves a readable, finite value again.
    ASSERT_TRUE (UserPresets::save ("Again", p.getAPVTS(), Geometry {}));
    // Reads the saved file back to check the written text parses as a finite number, not only the
    // value in memory.
    const auto xml = juce::parseXML (UserPresets::getPresetDir().getChildFile ("Again.vellarinpreset"));
    ASSERT_NE (xml, nullptr);
    const auto* entryXml = xml->getChildByName ("Params")->getChildByAttribute ("id", c.id);
    ASSERT_NE (entryXml, nullptr);
    EXPECT_TRUE (std::isfinite (entryXml->getDoubleAttribute ("value")));
}

// Rows show the split. NaN, infinities, values beyond float, unparseable or empty text, and choice
// or switch values beyond any integer take the default. Readable out-of-range values are clamped:
// scaleType 12 to 8, gravityDivision -2 to 0, freeze 3 to 1, tone 7 to 1.
INSTANTIATE_TEST_SUITE_P (
    UserPresetTable, UserPresetBadValues,
    ::testing::Values (BadValueCase { "NaN", "feedback", "nan", true, 0 },
                       BadValueCase { "Infinity", "gravity", "inf", true, 0 },
                       BadValueCase { "NegativeInfinity", "tone", "-inf", true, 0 },
                       BadValueCase { "BeyondDouble", "gravity", "1e400", true, 0 },
                       BadValueCase { "BeyondFloat", "wetMix", "1e300", true, 0 },
                       BadValueCase { "ChoiceBeyondAnyInteger", "scaleType", "1e30", true, 0 },
                       BadValueCase { "ChoiceFarNegative", "gravityDivision", "-3e9", true, 0 },
                       BadValueCase { "SwitchHuge", "freeze", "4e20", true, 0 },
                       BadValueCase { "ChoiceAboveRange", "scaleType", "12", false, 8 },
                       BadValueCase { "ChoiceBelowRange", "gravityDivision", "-2", false, 0 },
                       BadValueCase { "SwitchAboveRange", "freeze", "3", false, 1 },
                       BadValueCase { "NotANumber", "feedback", "lots", true, 0 },
                       BadValueCase { "Empty", "feedback", "", true, 0 },
                       BadValueCase { "LongExponent", "feedback", "1e99999999999", true, 0 },
                       BadValueCase { "AboveRange", "tone", "7", false, 1 }),
    [] (const auto& testInfo) { return std::string (testInfo.param.label); });

// The same rules apply to geometry. numLines is capped at 32. NaN, infinite or beyond-float
// numbers (canvas size, x1, a pitch of 1e300) take their defaults. A channel of 1e30 fits a float
// and is clamped to 16, groupId -1e30 becomes 0, and a NaN channel becomes 1.
TEST_F (UserPresetFiles, HugeGeometryNumbersAreLimitedOrTakeDefaults)
{
    AudioPluginProcessor p;
    const auto entry = writePresetFile (
        "Huge", presetText ("VellarinUserPreset",
                            "<Geometry numLines=\"1e300\" canvasWidth=\"nan\" canvasHeight=\"1e39\">"
                            "<Line x1=\"inf\" channel=\"1e30\" groupId=\"-1e30\" pitchOffset=\"1e300\"/>"
                            "<Line channel=\"nan\" groupId=\"9e18\"/></Geometry>"));
    EXPECT_TRUE (UserPresets::load (p, entry));
    const auto g = p.getEngine().getGeometrySnapshot();
    EXPECT_EQ (g.numLines, 32);
    EXPECT_EQ (g.canvasWidth, 480.0f);
    EXPECT_EQ (g.canvasHeight, 240.0f);
    EXPECT_EQ (g.lines[0].x1, 0.0f);
    EXPECT_EQ (g.props[0].pitchOffset, 0.0f);
    EXPECT_EQ (g.props[0].channel, 16);
    EXPECT_EQ (g.groupIds[0], 0);
    EXPECT_EQ (g.props[1].channel, 1);
    EXPECT_GE (g.groupIds[1], 0);
}

// `make` runs inside the test body, after SetUp has switched HOME, so every file it creates lands
// in this test's own folder.
struct BadFileCase
{
    const char* label;
    std::function<UserPresets::Entry()> make;
};

class UserPresetBadFiles : public UserPresetFiles, public ::testing::WithParamInterface<BadFileCase>
{
};

// A failed load reports false and leaves the parameters and the canvas as they were. It still
// records the entry's name as the last preset and fires the reload callback once.
TEST_P (UserPresetBadFiles, ChangeNothingButStillSetTheNameAndReload)
{
    AudioPluginProcessor p;
    setValue (p, "feedback", 0.37f);
    // Puts a known canvas in the engine, so any change by the failed load would show in the
    // snapshot comparison.
    p.getPhysicsHost().publishGeometry (twoLineGeometry());
    int reloads = 0;
    p.setOnGeometryReloaded ([&] { ++reloads; });

    const auto entry = GetParam().make();
    EXPECT_FALSE (UserPresets::load (p, entry));
    EXPECT_NEAR (valueOf (p, "feedback"), 0.37f, 1.0e-6f);
    EXPECT_TRUE (p.getEngine().getGeometrySnapshot() == twoLineGeometry());
    EXPECT_EQ (p.getLastPresetName(), entry.name);
    EXPECT_EQ (reloads, 1);
}

// Each row builds a different unreadable entry: no file, a folder with the preset extension, text
// that is not XML, XML with another root, malformed UTF-8 and XML cut off mid-element.
INSTANTIATE_TEST_SUITE_P (
    UserPresetTable, UserPresetBadFiles,
    ::testing::Values (
        BadFileCase { "Missing", [] { return UserPresets::Entry { "Gone", UserPresets::getPresetDir().getChildFile ("Gone.vellarinpreset") }; } },
        BadFileCase { "Directory",
                      []
                      {
                          // A directory named like a preset, so the list-style name matches but
                          // there is no file to read.
                          const auto d = UserPresets::getPresetDir().getChildFile ("Dir.vellarinpreset");
                          d.createDirectory();
                          return UserPresets::Entry { "Dir", d };
                      } },
        BadFileCase { "NotXml", [] { return writePresetFile ("Text", "just some words"); } },
        BadFileCase { "OtherRoot", [] { return writePresetFile ("State", presetText ("VellarinFXState", "<Params/>")); } },
        BadFileCase { "MalformedUtf8",
                      []
                      {
                          // A lead byte promising more than the file holds.
                          const auto f = UserPresets::getPresetDir().getChildFile ("Utf.vellarinpreset");
                          // sizeof - 1 leaves out the terminating NUL, so the file ends right
                          // after the incomplete character.
                          const char bytes[] = "<VellarinUserPreset name=\"\xf0\x9f";
                          f.replaceWithData (bytes, sizeof (bytes) - 1);
                          return UserPresets::Entry { "Utf", f };
                      } },
        BadFileCase { "Truncated", [] { return writePresetFile ("Cut", "<?xml version=\"1.0\"?>\n<VellarinUserPreset name=\"x\"><Params>"); } }),
    [] (const auto& testInfo) { return std::string (testInfo.param.label); });

// The renderer's two options: parsing, and a real run of the binary in a home of its own.
struct CliCase
{
    // `ok` says whether parsing succeeds. userPreset and saveName are the expected option values
    // and are checked only on success.
    const char* label;
    juce::StringArray args;
    bool ok;
    juce::String userPreset, saveName;
};

class UserPresetCliParsing : public ::testing::TestWithParam<CliCase>
{
};

// On failure parseOptions returns nothing and must fill `error`. On success both user-preset
// fields are compared, empty meaning the option was not given.
TEST_P (UserPresetCliParsing, Options)
{
    const auto& c = GetParam();
    juce::String error;
    const auto o = Cli::parseOptions (c.args, error);
    ASSERT_EQ (o.has_value(), c.ok) << error;
    if (! o)
    {
        EXPECT_TRUE (error.isNotEmpty());
        return;
    }
    EXPECT_EQ (o->userPresetPath, c.userPreset);
    EXPECT_EQ (o->saveUserPresetName, c.saveName);
}

// Rows show the rules. --user-preset needs a non-empty path plus both an input and an output file,
// unless it is paired with --save-user-preset. --save-user-preset may stand alone or come with
// both files, but not with one. Its value is kept untrimmed, a value of only spaces is rejected,
// and it may appear among other options in any order.
INSTANTIATE_TEST_SUITE_P (
    UserPresetTable, UserPresetCliParsing,
    ::testing::Values (CliCase { "LoadThenRender", { "--user-preset", "a.vellarinpreset", "in.wav", "out.wav" }, true, "a.vellarinpreset", "" },
                       CliCase { "LoadNeedsFilesToRender", { "--user-preset", "a.vellarinpreset" }, false, "", "" },
                       CliCase { "LoadMissingValue", { "--user-preset" }, false, "", "" },
                       CliCase { "LoadEmptyValue", { "--user-preset", "", "in.wav", "out.wav" }, false, "", "" },
                       CliCase { "SaveAlone", { "--save-user-preset", "  My Pad #2 " }, true, "", "  My Pad #2 " },
                       CliCase { "SaveAfterEverything", { "--set", "feedback=0.5", "--save-user-preset", "X", "--preset", "3" }, true, "", "X" },
                       CliCase { "LoadAndSave", { "--user-preset", "a.vellarinpreset", "--save-user-preset", "B" }, true, "a.vellarinpreset", "B" },
                       CliCase { "SaveWithRender", { "--save-user-preset", "B", "in.wav", "out.wav" }, true, "", "B" },
                       CliCase { "SaveOnlySpaces", { "--save-user-preset", "   " }, false, "", "" },
                       CliCase { "SaveMissingValue", { "--save-user-preset" }, false, "", "" },
                       CliCase { "SaveWithOneFile", { "--save-user-preset", "B", "in.wav" }, false, "", "" }),
    [] (const auto& testInfo) { return std::string (testInfo.param.label); });

// Runs the renderer binary three times with tempHome as its home: save a preset, load it and save
// again, then try a file that does not exist. This process's own home must stay untouched
// throughout.
TEST (UserPresetCli, TheBinarySavesAUserPresetAndLoadsItBack)
{
    // This process gets an empty home of its own too, so "the child did not write here" is a
    // statement about this test alone, whatever other tests (or earlier runs) left elsewhere.
    const auto output = juce::File (VELLARIN_TEST_OUTPUT_DIR);
    const auto ownHome = output.getChildFile ("user-preset-cli-own-home");
    const auto tempHome = output.getChildFile ("user-preset-home");
    // Both folders are emptied and recreated, so leftovers from an earlier failed run cannot
    // satisfy the checks.
    for (const auto& folder : { ownHome, tempHome })
    {
        folder.deleteRecursively();
        ASSERT_TRUE (TestUtil::makeFolder (folder).isDirectory());
    }
    const auto savedHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
    setenv ("HOME", ownHome.getFullPathName().toRawUTF8(), 1);
    // Restores HOME even when an ASSERT below returns early from the test.
    const juce::ScopeGuard restoreHome { [&] { setenv ("HOME", savedHome.toRawUTF8(), 1); } };
    const auto dir = tempHome.getChildFile ("Library/Audio/Presets/Tarnwick/Vellarin");

    auto r = TestUtil::runRenderer ({ "--preset", "3", "--set", "feedback=0.55", "--set", "freeze=on",
                                      "--save-user-preset", " Kick/Snare " },
                                    tempHome);
    ASSERT_EQ (r.exitCode, 0) << r.output;
    const auto saved = dir.getChildFile ("Kick_Snare.vellarinpreset");
    // The binary prints the saved file's full path and nothing else once trimmed.
    EXPECT_EQ (r.output.trim(), saved.getFullPathName());
    ASSERT_TRUE (saved.existsAsFile());
    const auto xml = juce::parseXML (saved);
    ASSERT_NE (xml, nullptr);
    // The file name is sanitised and trimmed, but the name attribute keeps the surrounding spaces
    // and the slash as typed.
    EXPECT_EQ (xml->getStringAttribute ("name"), " Kick/Snare ");
    EXPECT_FALSE (ownHome.getChildFile ("Library").exists()); // not in this process's home

    // Loaded into a fresh renderer and saved again under another name: the same sound.
    r = TestUtil::runRenderer ({ "--user-preset", saved.getFullPathName(), "--save-user-preset", "Again" }, tempHome);
    ASSERT_EQ (r.exitCode, 0) << r.output;
    const auto again = juce::parseXML (dir.getChildFile ("Again.vellarinpreset"));
    ASSERT_NE (again, nullptr);
    // isEquivalentTo with false also requires the same attribute order, so the reload and resave
    // must reproduce both sections exactly.
    EXPECT_TRUE (again->getChildByName ("Params")->isEquivalentTo (xml->getChildByName ("Params"), false));
    EXPECT_TRUE (again->getChildByName ("Geometry")->isEquivalentTo (xml->getChildByName ("Geometry"), false));
    // "--set freeze=on" must reach the file as the value 1.0.
    EXPECT_EQ (xml->getChildByName ("Params")->getChildByAttribute ("id", "freeze")->getDoubleAttribute ("value"), 1.0);

    // A file that is not a user preset is an error.
    r = TestUtil::runRenderer ({ "--user-preset", tempHome.getChildFile ("nothing.vellarinpreset").getFullPathName(),
                                 "--save-user-preset", "Never" },
                               tempHome);
    // A missing file must give a non-zero exit and stop the save that was asked for alongside it.
    EXPECT_NE (r.exitCode, 0);
    EXPECT_FALSE (dir.getChildFile ("Never.vellarinpreset").exists());

    // Cleanup happens only when the test reaches its end. After an ASSERT failure the folders stay
    // until the next run clears them at the start.
    tempHome.deleteRecursively();
    ownHome.deleteRecursively();
}

} // namespace
