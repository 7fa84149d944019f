#include "UserPresets.h"

#include "../processor/CanonicalParams.h"
#include "../processor/GeometryXml.h"
#include "../processor/StateContainer.h"

#include <algorithm>
#include <cwctype>

#if ! JUCE_WINDOWS
 #include <clocale>
 #include <locale.h>
 #include <wctype.h>
#endif

namespace Vellarin::UserPresets
{
namespace
{
const juce::Identifier kRootType ("VellarinUserPreset");
const juce::Identifier kOlderRootType ("UserPreset"); // files of an earlier version
const juce::Identifier kName ("name");
const juce::Identifier kGeometry ("Geometry");
const juce::String kExtension (".vellarinpreset");

/** A letter or digit of any script. The C library's classification depends on the process's
    locale, which a host sets as it likes (the "C" locale knows only ASCII), so a Unicode-aware
    locale of our own is used where the platform needs one. */
bool isLetterOrDigit (juce::juce_wchar c)
{
    if (c < 128)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
#if JUCE_WINDOWS
    return std::iswalnum ((wint_t) c) != 0;
#else
    static const locale_t unicode = []
    {
        for (const char* localeName : { "C.UTF-8", "C.utf8", "UTF-8", "en_US.UTF-8" })
            if (auto l = newlocale (LC_CTYPE_MASK, localeName, (locale_t) nullptr))
                return l;
        return (locale_t) nullptr;
    }();
    return unicode != (locale_t) nullptr ? iswalnum_l ((wint_t) c, unicode) != 0 : std::iswalnum ((wint_t) c) != 0;
#endif
}

bool isKeptPunctuation (juce::juce_wchar c)
{
    return c == ' ' || c == '\'' || c == '(' || c == ')' || c == '-' || c == '_';
}
} // namespace

juce::File getPresetDir()
{
    // The same relative path on every platform; HOME decides where the home directory is.
    const auto dir = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                         .getChildFile ("Library/Audio/Presets/Tarnwick/Vellarin");
    if (! dir.isDirectory())
        dir.createDirectory();
    return dir;
}

juce::String sanitiseName (const juce::String& name)
{
    // One character out for every code point in, so nothing but white space can become empty,
    // and no separator, dot or control character ever reaches the file name.
    const auto trimmed = name.trim();
    juce::String result;
    for (auto p = trimmed.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        result += (isLetterOrDigit (c) || isKeptPunctuation (c)) ? c : (juce::juce_wchar) '_';
    }
    return result;
}

std::vector<Entry> list()
{
    std::vector<Entry> entries;
    const auto dir = getPresetDir();
    if (! dir.isDirectory())
        return entries;

    for (const auto& file : dir.findChildFiles (juce::File::findFiles, false, "*" + kExtension))
        entries.push_back ({ file.getFileNameWithoutExtension(), file });

    // The editor names a user preset by its index in this list, so ties in case must not fall
    // out in whatever order the folder happened to give.
    std::sort (entries.begin(), entries.end(),
               [] (const Entry& a, const Entry& b)
               {
                   if (const int c = a.name.compareIgnoreCase (b.name); c != 0)
                       return c < 0;
                   return a.name.compare (b.name) < 0;
               });
    return entries;
}

juce::File presetFile (const juce::String& name)
{
    return getPresetDir().getChildFile (sanitiseName (name) + kExtension);
}

bool save (const juce::String& name, juce::AudioProcessorValueTreeState& state, const Geometry& geometry)
{
    const auto fileName = sanitiseName (name);
    if (fileName.isEmpty())
        return false;

    juce::ValueTree root (kRootType);
    root.setProperty (kName, name, nullptr);
    root.appendChild (state.copyState(), nullptr);
    root.appendChild (GeometryXml::write (geometry, GeometryXml::LineOrder::userPreset), nullptr);
    const auto xml = root.createXml();
    if (xml == nullptr)
        return false;

    // Written beside the target and moved over it only when complete, so a failed save leaves
    // the previous file of that name as it was. The temporary file goes in every case.
    const auto target = presetFile (name);
    juce::TemporaryFile temp (target);
    {
        juce::FileOutputStream out (temp.getFile(), 16384);
        if (! out.openedOk())
            return false;
        xml->writeTo (out);
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    return temp.overwriteTargetFileWithTemporary();
}

bool load (VellarinProcessor& processor, const Entry& entry)
{
    auto& tree = processor.getAPVTS();
    bool loaded = false;

    juce::MemoryBlock data;
    if (entry.file.existsAsFile() && entry.file.loadFileAsData (data))
    {
        // Through the checked parser: the framework's own loops or over-reads on some bad text.
        const auto xml = parseCheckedXml (static_cast<const char*> (data.getData()), data.getSize());
        const auto root = xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
        if (root.isValid() && (root.hasType (kRootType) || root.hasType (kOlderRootType)))
        {
            loaded = true;

            // Unlike a restored project, a preset keeps its freeze setting as stored.
            const auto params = root.getChildWithName (tree.state.getType());
            if (params.isValid())
                tree.replaceState (canonicalParams (params, tree.processor));

            const auto geometry = root.getChildWithName (kGeometry);
            if (geometry.isValid())
                processor.getPhysicsHost().publishGeometry (
                    GeometryXml::read (geometry, GeometryXml::MissingDroppers::defaults));
        }
    }

    processor.setLastPresetName (entry.name);
    processor.callOnGeometryReloaded();
    return loaded;
}

} // namespace Vellarin::UserPresets
