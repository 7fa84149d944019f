/*
 * Snaps notes to scale degrees and works out the semitone shift an echo plays at. The scale table
 * feeds snapToScale, and echoSemitones uses snapToScale only for pitched notes with quantizing on
 * and a non-chromatic scale.
 */
#include "ScaleSnap.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Vellarin
{

const std::array<ScaleDegrees, 9> kScaleNotes { {
    { { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 }, 12 },
    { { 0, 2, 4, 5, 7, 9, 11 }, 7 },
    { { 0, 2, 3, 5, 7, 8, 10 }, 7 },
    { { 0, 2, 3, 5, 7, 8, 11 }, 7 },
    { { 0, 2, 3, 5, 7, 9, 10 }, 7 },
    { { 0, 2, 4, 5, 7, 9, 10 }, 7 },
    { { 0, 2, 4, 7, 9 }, 5 },
    { { 0, 3, 5, 7, 10 }, 5 },
    { { 0, 3, 5, 6, 7, 10 }, 6 },
} };

int snapToScale (int note, int root, int type) noexcept
{
    const auto& scale = kScaleNotes[(size_t) std::clamp (type, 0, 8)];
    const int d = note - root;
    // Floor division keeps the pitch class in 0..11 below the root too: note 58, root 62 gives d
    // -4, octave -1, class 8.
    const int octave = (int) std::floor ((double) d / 12.0);
    const int pitchClass = d - 12 * octave;

    int best = scale.degrees[0];
    // No degree can be 12 away, so the first one always replaces this; the strict less-than keeps
    // the first degree on a tie (class 1 in Major goes to 0, not 2).
    int bestDistance = 12;
    for (int i = 0; i < scale.count; ++i)
    {
        const int distance = std::abs (pitchClass - scale.degrees[(size_t) i]);
        if (distance < bestDistance)
        {
            bestDistance = distance;
            best = scale.degrees[(size_t) i];
        }
    }
    return root + 12 * octave + best;
}

int echoSemitones (float pitchOffset, bool pitched, int note, bool scaleEnabled, int root, int type) noexcept
{
    // The clamp keeps lround within int range; NaN or infinity gives no shift.
    int s = std::isfinite (pitchOffset) ? (int) std::lround (std::clamp (pitchOffset, -1000.0f, 1000.0f)) : 0;
    if (s % 12 == 0)
        return s;

    if (! pitched)
        return 12 * (int) std::lround ((double) s / 12.0);

    const int target = note + s;
    if (! scaleEnabled)
        return s;
    if (type == 0)
        return std::clamp (target, 0, 127) - note;
    return std::clamp (snapToScale (target, root, type), 0, 127) - note;
}

} // namespace Vellarin
