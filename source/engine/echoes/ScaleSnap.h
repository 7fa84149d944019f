// Musical transposition of echoes (audio thread, both engine modes): the scale table, snapping
// a note to a scale, and the semitone shift an echo of a line plays at.
#pragma once

#include <array>

namespace Vellarin
{

struct ScaleDegrees
{
    std::array<int, 12> degrees;
    int count;
};

/** Degrees within an octave of each scaleType choice: Chromatic, Major, Minor, Harm. Minor,
    Dorian, Mixolydian, Pent. Major, Pent. Minor, Blues. */
extern const std::array<ScaleDegrees, 9> kScaleNotes;

/** The note of the scale (root 0..11 = C..B, type 0..8) nearest to note, the first listed degree
    winning a tie; never wraps into the next octave. */
int snapToScale (int note, int root, int type) noexcept;

/** The shift in semitones an echo plays at for a line's pitch offset. Whole octaves are kept as
    they are; otherwise an unpitched onset moves to the nearest octave, and a pitched onset
    (note 0..127) lands on the scale, or anywhere in 0..127 when quantizing is off. */
int echoSemitones (float pitchOffset, bool pitched, int note, bool scaleEnabled, int root, int type) noexcept;

} // namespace Vellarin
