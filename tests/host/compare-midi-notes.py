#!/usr/bin/env python3
"""The notes a JACK client sent, as jack_midi_dump printed them, against the collisions an offline
render of the same input captured (vellarin-render --capture): the same keys, channels and
velocities, at the same distances from each other. Prints what differs; exits 1 if anything does.
   usage: compare-midi-notes.py RENDER_CAPTURE.csv MIDI_DUMP.txt
"""
import re, sys

# The render's collisions: time_s,sample,note,velocity,channel.
captured = []
with open(sys.argv[1]) as f:
    for row in f:
        fields = row.strip().split(",")
        if len(fields) == 5 and fields[1].lstrip("-").isdigit():
            captured.append((int(fields[1]), int(fields[4]), int(fields[2]), int(fields[3])))
captured.sort(key=lambda n: n[0])  # stable: collisions at one sample keep their order
# One voice a key: a repeat at the very sample adds nothing.
notes = []
for n in captured:
    if notes and notes[-1][:3] == n[:3]:
        continue
    notes.append(n)

played = []
pattern = re.compile(r"^\s*(\d+): 9[0-9a-f] .*note on\s+\(channel\s+(\d+)\): pitch\s+(\d+), velocity\s+(\d+)")
with open(sys.argv[2]) as f:
    for line in f:
        m = pattern.match(line)
        if m:
            played.append((int(m.group(1)), int(m.group(2)) + 1, int(m.group(3)), int(m.group(4))))

if not notes or not played:
    print(f"  {len(notes)} notes captured offline, {len(played)} played")
    sys.exit(1)
# The recording starts somewhere on the server's clock: line the first notes up, then every
# note must follow at the render's distance. The recording ends before the render's tail.
offset = played[0][0] - notes[0][0]
span = played[-1][0] - offset
expected = [n for n in notes if n[0] <= span]
got = [(t - offset, c, k, v) for t, c, k, v in played]
# Sample, channel and key exactly. A velocity is the echo's level times 100, rounded, and a chain
# of damped bounces can land it on a rounding tie (10.5): live it has been seen to round one up
# where the render rounded down, so a velocity may differ by one.
def same(g, e):
    return g[:3] == e[:3] and abs(g[3] - e[3]) <= 1
problems = [f"note {i}: played {g}, rendered {e}" for i, (g, e) in enumerate(zip(got, expected)) if not same(g, e)]
if len(got) != len(expected):
    problems.append(f"{len(got)} notes played, {len(expected)} rendered in that span")
for p in problems[:10]:
    print("  " + p)
print(f"  {len(got)} notes played; {len(expected)} rendered")
sys.exit(1 if problems else 0)
