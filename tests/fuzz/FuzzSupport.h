// What the fuzz targets share: the failure report, the geometry and output checks, and the
// message-loop step that delivers what a restore or a load posts.
#pragma once

#include "engine/core/Geometry.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace juce
{
// The Linux message loop's dispatch step.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace Vellarin::Fuzz
{

/** Closes the editor 40 times with work in flight; 0 when the sanitizers found nothing (they
    end the process otherwise). */
int runEditorTeardownCheck();

/** Each target's name, printed before a failure. */
extern const char* const kTargetName;

inline void require (bool condition, const char* what)
{
    if (! condition)
    {
        std::fprintf (stderr, "%s: %s\n", kTargetName, what);
        std::abort();
    }
}

inline bool finite (float v) { return std::isfinite (v); }

/** Every geometry value finite, and the counted ones within their limits. */
inline void requireSaneGeometry (const Geometry& g)
{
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
}

/** One block of a tone through the processor, with whatever was restored: the output is finite. */
inline void requireFiniteBlock (juce::AudioProcessor& p, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    buffer.clear();
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        buffer.setSample (0, i, 0.5f * std::sin (0.3f * (float) i));
    p.processBlock (buffer, midi);
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            require (finite (buffer.getSample (ch, i)), "non-finite output");
}

inline void deliverPostedMessages()
{
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
}

} // namespace Vellarin::Fuzz
