"""The instrument after the plug-in plays the collisions: compares an export of ACE Reasonable
Synth, fed by the plug-in's MIDI, with the collisions the renderer captured for the same input.

    python3 synth-notes.py NAME EXPORT.wav CAPTURE.csv

The synth (Ardour's libs/plugins/reasonablesynth.lv2) plays each key as a few harmonics, the
fundamental strongest, at a level proportional to the velocity, under a 5 ms linear attack, an
800 ms decay and a 100 ms release after the note-off; a released key is exact digital silence.
It writes both outputs, so Ardour passes none of the track's own audio on past it: the export
holds the synth alone. The input and the canvas are chosen so that every note has ended before
the next collision (checked below), so each collision must be one stretch of sound after exact
silence, and nothing else may sound:
  - it starts within 64 samples (1.3 ms) of the collision's sample, before or after: the synth
    renders in 64-sample fragments and starts a note at a fragment's boundary, the one after the
    event, or the one before when the event comes within a fragment of where its rendering stands
    (lv2.c's run); its linear attack makes the very first sample of a note non-zero;
  - its fundamental is the captured key's, within 25 cents (an octave away fails too);
  - its level follows the captured velocity.
"""
import array
import csv
import math
import subprocess
import sys

RATE = 48000
FRAGMENT = 64               # samples a note may start before or after its collision
GAP = int(0.2 * RATE)       # collisions at least this far apart: each note has ended (50 ms + 100 ms)
QUIET = int(0.01 * RATE)    # this much exact silence ends a note
SILENT = 1e-9
WINDOW = int(0.1 * RATE)    # the span of a note whose pitch is measured

name, export_path, capture_path = sys.argv[1:4]


def fail(message):
    sys.exit(f"ardour-synth: {name}: {message}")


raw = subprocess.run(["sox", export_path, "-t", "raw", "-e", "floating-point", "-b", "32", "-"],
                     check=True, capture_output=True).stdout
left = array.array("f", raw)[0::2]

with open(capture_path) as f:
    hits = sorted((int(row["sample"]), int(row["note"]), int(row["velocity"])) for row in csv.DictReader(f))
collisions = []
for hit in hits:
    if not collisions or collisions[-1] != hit:       # one key struck twice at one sample is one note
        collisions.append(hit)
if len(collisions) < 4:
    fail(f"the render captured only {len(collisions)} collisions; the check needs a few")
for (a, _, _), (b, _, _) in zip(collisions, collisions[1:]):
    if b - a < GAP:
        fail(f"collisions at samples {a} and {b} are closer than {GAP} samples: the notes would overlap")
if collisions[-1][0] + WINDOW > len(left):
    fail("the last collision is too close to the end of the export to measure its note")

# Stretches of sound, each preceded and followed by at least QUIET samples of silence.
stretches = []
last_sound = None
for i, x in enumerate(left):
    if abs(x) > SILENT:
        if last_sound is None or i - last_sound > QUIET:
            stretches.append([i, i])
        stretches[-1][1] = i
        last_sound = i
if len(stretches) != len(collisions):
    starts = ", ".join(str(s) for s, _ in stretches[:12])
    fail(f"{len(stretches)} stretches of sound (starting at {starts}) for {len(collisions)} collisions")


def magnitude(start, frequency):
    """The Hann-windowed spectrum's magnitude at one frequency (Goertzel)."""
    coefficient = 2 * math.cos(2 * math.pi * frequency / RATE)
    s1 = s2 = 0.0
    for n in range(WINDOW):
        w = 0.5 - 0.5 * math.cos(2 * math.pi * n / WINDOW)
        s1, s2 = left[start + n] * w + coefficient * s1 - s2, s1
    return math.sqrt(max(s1 * s1 + s2 * s2 - coefficient * s1 * s2, 0.0))


def key_frequency(key):
    return 440.0 * 2 ** ((key - 69) / 12)


problems = []
offsets, cents_off, levels = [], [], []
for (sample, key, velocity), (start, end) in zip(collisions, stretches):
    offset = start - sample
    offsets.append(offset)
    if abs(offset) > FRAGMENT:
        problems.append(f"the note of the collision at sample {sample} (key {key}) starts {offset:+d} samples from it")
        continue
    # Pitch: the spectrum's peak within 1.5 semitones of the key, on a 10-cent grid refined by a
    # parabola through the peak and its neighbours; the fundamental must also outweigh the
    # octaves either side, or a note an octave off would pass.
    f0 = key_frequency(key)
    grid = [c * 10 for c in range(-15, 16)]
    mags = [magnitude(sample, f0 * 2 ** (c / 1200)) for c in grid]
    peak = max(range(len(grid)), key=lambda i: mags[i])
    cents = float(grid[peak])
    if 0 < peak < len(grid) - 1:
        a, b, c = mags[peak - 1], mags[peak], mags[peak + 1]
        if a - 2 * b + c != 0:
            cents += 5 * (a - c) / (a - 2 * b + c)
    cents_off.append(cents)
    octave_up, octave_down = magnitude(sample, 2 * f0), magnitude(sample, f0 / 2)
    if abs(cents) > 25 or mags[peak] < 2 * max(octave_up, octave_down):
        problems.append(f"the note at sample {sample} sounds {cents:+.0f} cents from key {key} "
                        f"(fundamental {mags[peak]:.3g}, octave above {octave_up:.3g}, below {octave_down:.3g})")
    # Level: the first 50 ms, which every note holds before its note-off.
    span = left[start:start + RATE // 20]
    levels.append((math.sqrt(sum(x * x for x in span) / len(span)), velocity, sample))

# The synth's level is proportional to the velocity (measured: level / velocity the same within
# 0.2 % for every key); the loud notes' median sets the scale. A velocity on a rounding tie may
# come out one off in a host, so each may be one step away.
loud = [level / velocity for level, velocity, _ in levels if velocity >= 20]
if not loud:
    problems.append("no note on time is loud enough (velocity 20 or more) to measure the others' levels against")
scale = sorted(loud)[len(loud) // 2] if loud else 0.0
worst_velocity = 0.0
for level, velocity, sample in levels if loud else []:
    heard = level / scale
    worst_velocity = max(worst_velocity, abs(heard - velocity))
    if abs(heard - velocity) > 1:
        problems.append(f"the note at sample {sample} sounds at velocity {heard:.1f}, captured {velocity}")

for p in problems[:10]:
    print("  " + p)
print(f"ardour-synth: {name}: {len(collisions)} notes, onsets {min(offsets):+d}..{max(offsets):+d} samples from "
      f"their collisions, pitch within {max(map(abs, cents_off), default=0):.2f} cents of their keys, "
      f"velocities {min(collisions, key=lambda c: c[2])[2]}..{max(collisions, key=lambda c: c[2])[2]} "
      f"heard within {worst_velocity:.2f}")
if problems:
    fail(f"the notes do not match their collisions ({len(problems)} problems)")
