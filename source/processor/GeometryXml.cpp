/*
 * Converts a Geometry to and from a juce::ValueTree element. The writer sets four canvas
 * attributes, appends one Line child per counted line and then a Droppers child. The reader takes
 * each attribute by name through small helpers that fall back to a default for a missing or
 * non-finite value and clamp integers to a range. Line children fill slots in document order, and
 * a missing Droppers child is handled as the caller asks.
 */
#include "GeometryXml.h"

#include "XmlNumbers.h"

#include <cmath>
#include <limits>
#include <optional>

namespace Vellarin::GeometryXml
{
namespace
{
namespace Id
{
const juce::Identifier geometry ("Geometry"), line ("Line"), droppers ("Droppers"), dropper ("Dropper");
const juce::Identifier numLines ("numLines"), launchAngleNorm ("launchAngleNorm"),
    canvasWidth ("canvasWidth"), canvasHeight ("canvasHeight");
const juce::Identifier x1 ("x1"), y1 ("y1"), x2 ("x2"), y2 ("y2"), pitchOffset ("pitchOffset"),
    velocityScale ("velocityScale"), pan ("pan"), altPan ("altPan"), probability ("probability"),
    channel ("channel"), groupId ("groupId");
const juce::Identifier xNorm ("xNorm"), angleNorm ("angleNorm"), enabled ("enabled");
} // namespace Id

// Gives nothing when the attribute is absent, so finiteNumber is only asked about properties that
// exist.
std::optional<double> number (const juce::ValueTree& t, const juce::Identifier& id)
{
    return t.hasProperty (id) ? finiteNumber (t[id]) : std::nullopt;
}

float readFloat (const juce::ValueTree& t, const juce::Identifier& id, float fallback)
{
    return (t.hasProperty (id) ? finiteFloat (t[id]) : std::nullopt).value_or (fallback);
}

// Truncates toward zero, then clamps in double so a huge value cannot overflow the int cast: for a
// channel, 40 gives 16 and 0.7 gives 1.
int readInt (const juce::ValueTree& t, const juce::Identifier& id, int fallback, int lo, int hi)
{
    const auto d = number (t, id);
    return d ? (int) juce::jlimit ((double) lo, (double) hi, std::trunc (*d)) : fallback;
}

// Text is checked first, ignoring case and surrounding spaces, so "TRUE" and " false " read as
// words. Anything else is taken as a number, with nonzero meaning true, and unreadable text gives
// the fallback.
bool readBool (const juce::ValueTree& t, const juce::Identifier& id, bool fallback)
{
    if (! t.hasProperty (id))
        return fallback;
    const auto text = t[id].toString().trim().toLowerCase();
    if (text == "true")
        return true;
    if (text == "false")
        return false;
    const auto d = number (t, id);
    return d ? *d != 0.0 : fallback;
}

juce::ValueTree writeLine (const Line& l, const LineProps& p, int group, LineOrder order)
{
    juce::ValueTree t (Id::line);
    auto set = [&t] (const juce::Identifier& id, const juce::var& v) { t.setProperty (id, v, nullptr); };
    set (Id::x1, (double) l.x1);
    set (Id::y1, (double) l.y1);
    set (Id::x2, (double) l.x2);
    set (Id::y2, (double) l.y2);
    set (Id::pitchOffset, (double) p.pitchOffset);
    set (Id::velocityScale, (double) p.velocityScale);
    // Both branches set the same four properties, and only their order differs. That order shows
    // in the written text, not in what reads back.
    if (order == LineOrder::projectState)
    {
        set (Id::pan, (double) p.pan);
        set (Id::altPan, p.altPan);
        set (Id::probability, (double) p.probability);
        set (Id::channel, (int) p.channel);
    }
    else
    {
        set (Id::probability, (double) p.probability);
        set (Id::channel, (int) p.channel);
        set (Id::pan, (double) p.pan);
        set (Id::altPan, p.altPan);
    }
    set (Id::groupId, group);
    return t;
}
} // namespace

juce::ValueTree write (const Geometry& g, LineOrder order)
{
    juce::ValueTree t (Id::geometry);
    // Clamped so the loop never indexes past the fixed line arrays; a negative count writes no
    // lines.
    const int count = juce::jlimit (0, Geometry::kMaxLines, (int) g.numLines);
    t.setProperty (Id::numLines, count, nullptr);
    t.setProperty (Id::launchAngleNorm, (double) g.launchAngleNorm, nullptr);
    t.setProperty (Id::canvasWidth, (double) g.canvasWidth, nullptr);
    t.setProperty (Id::canvasHeight, (double) g.canvasHeight, nullptr);

    for (int i = 0; i < count; ++i)
        t.appendChild (writeLine (g.lines[(size_t) i], g.props[(size_t) i], g.groupIds[(size_t) i], order), nullptr);

    juce::ValueTree droppers (Id::droppers);
    for (const auto& d : g.droppers)
    {
        juce::ValueTree e (Id::dropper);
        e.setProperty (Id::xNorm, (double) d.xNorm, nullptr);
        e.setProperty (Id::angleNorm, (double) d.angleNorm, nullptr);
        e.setProperty (Id::enabled, d.enabled, nullptr);
        droppers.appendChild (e, nullptr);
    }
    t.appendChild (droppers, nullptr);
    return t;
}

Geometry read (const juce::ValueTree& element, MissingDroppers missingDroppers)
{
    Geometry g;
    g.canvasWidth = readFloat (element, Id::canvasWidth, 480.0f);
    g.canvasHeight = readFloat (element, Id::canvasHeight, 240.0f);
    g.launchAngleNorm = readFloat (element, Id::launchAngleNorm, 0.5f);
    g.numLines = readInt (element, Id::numLines, 0, 0, Geometry::kMaxLines);

    // Slots no Line child fills keep the default line; the count stays what the file says.
    int slot = 0;
    // slot advances only on Line children, so other children are skipped without using a slot, and
    // Line children beyond numLines are ignored.
    for (int c = 0; c < element.getNumChildren() && slot < g.numLines; ++c)
    {
        const auto child = element.getChild (c);
        if (! child.hasType (Id::line))
            continue;

        const auto i = (size_t) slot++;
        g.lines[i] = { readFloat (child, Id::x1, 0.0f), readFloat (child, Id::y1, 0.0f),
                       readFloat (child, Id::x2, 0.0f), readFloat (child, Id::y2, 0.0f) };
        auto& p = g.props[i];
        p.pitchOffset = readFloat (child, Id::pitchOffset, 0.0f);
        p.velocityScale = readFloat (child, Id::velocityScale, 1.0f);
        p.pan = readFloat (child, Id::pan, 0.0f);
        p.altPan = readBool (child, Id::altPan, false);
        p.probability = readFloat (child, Id::probability, 1.0f);
        p.channel = readInt (child, Id::channel, 1, 1, 16);
        // Group ids are only kept non-negative; there is no upper limit beyond the int range.
        g.groupIds[i] = readInt (child, Id::groupId, 0, 0, std::numeric_limits<int>::max());
    }

    const auto droppers = element.getChildWithName (Id::droppers);
    if (droppers.isValid())
    {
        // Dropper children are taken by position. Any beyond kNumDroppers are ignored, and slots
        // without a child keep their defaults.
        const int n = juce::jmin (droppers.getNumChildren(), Geometry::kNumDroppers);
        for (int d = 0; d < n; ++d)
        {
            const auto e = droppers.getChild (d);
            g.droppers[(size_t) d] = { readFloat (e, Id::xNorm, 0.5f), readFloat (e, Id::angleNorm, 0.5f),
                                       readBool (e, Id::enabled, false) };
        }
    }
    else if (missingDroppers == MissingDroppers::aimFromLaunchAngle)
    {
        // Only dropper 0 is enabled, placed at the centre and aimed at the launch angle clamped to
        // 0..1. When defaults are requested, the droppers stay as constructed.
        g.droppers[0] = { 0.5f, juce::jlimit (0.0f, 1.0f, g.launchAngleNorm), true };
    }

    return g;
}

} // namespace Vellarin::GeometryXml
