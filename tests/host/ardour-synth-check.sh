#!/usr/bin/env bash
# The plug-in's MIDI played by an instrument in a real DAW: Ardour, headless on its dummy backend,
# with the plug-in (VST3 or LV2) on a stereo track and Ardour's own General-MIDI synth, ACE
# Reasonable Synth, right after it on the same track. The session is exported by Ardour's own
# exporter, and every collision vellarin-render captures for the same input must sound in the
# export as a note of its key, at its sample (give or take the synth's 64-sample grid), at its
# velocity's level, with nothing else sounding (tests/host/ardour/synth-notes.py says how that is
# measured). Both ways Ardour routes a plug-in's MIDI are played: a track without Strict I/O
# passes it down the chain by itself; with Strict I/O (Ardour's default for new tracks) the
# plug-in's MIDI pin must be connected in its pin dialog first, as the README tells users.
#   usage: tests/host/ardour-synth-check.sh BUILD_DIR VST3|LV2     (exit 77: Ardour cannot start)
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
source "$here/ardour/session.sh"
ardour_start "$1" "$2" "ardour-synth-$2"
synth="https://community.ardour.org/node/7596"
[ -e /usr/lib/lv2/reasonablesynth.lv2/manifest.ttl ] || ardour_missing "ACE Reasonable Synth (package ardour-lv2-plugins)"
# The synth plays a carol instead of the keys it gets when ITSXMAS is set (Debian's 7.3 build),
# and newer builds also on 25 December unless HEATHEN is set.
unset ITSXMAS
export HEATHEN=1
step () { ardour_lua "$here/ardour/plugin-step.lua" "$work/session" demo "$@"; }

# Sparse notes, so that each can be heard on its own: four plucked tones (A3, E4, A4, D5: the
# keys the plug-in gives the balls), 1.2 s apart. With "Slapback" and its bounce raised to 0.82
# each tone makes a train of five collisions some 230 ms apart that ends before the next tone's,
# and a tap length of 50 ms ends each note (and, 100 ms later, the synth's release) well before
# the next collision: 20 notes, each after silence.
for f in 220 330 440 587; do
    sox -D -n -r 48000 -c 2 -b 24 "tone-$f.wav" synth 0.08 pluck "$f" fade 0 0.08 0.06 pad 0 1.12
done
sox tone-220.wav tone-330.wav tone-440.wav tone-587.wav tones.wav pad 0.3 1.5
ardour_session tones.wav 8
"$render" --tail 0 --preset Slapback --set bounce=0.82 --set noteLength=0.05 --capture collisions.csv \
    input.wav render.wav > /dev/null

# Ardour's VST3 controls run 0..1 (bounce 0.82 of 1.2; tap length 0.05 s of 0.01..2, skewed 0.4);
# LV2 controls carry the values themselves.
bounce=0.82 tap=0.05
[ "$format" = VST3 ] && bounce=0.683333 tap=0.209548
# Without Strict I/O first (a track made from Lua has none); the preset before the parameters it
# changes.
step insert "$format" "$id" preset Slapback set "Bounce=$bounce" "Tap Length=$tap" instrument "$synth" \
    strict-io off "check MIDI out" "check Bounce=$bounce" "check Tap Length=$tap" "check MIDI reaches the instrument"
ardour_export loose
python3 "$here/ardour/synth-notes.py" "$format without Strict I/O" loose-ardour.wav collisions.csv

# Strict I/O on, then the MIDI pin connected: in two starts of Ardour (see plugin-step.lua).
step strict-io on
step midi-pin "check MIDI reaches the instrument"
ardour_export strict
python3 "$here/ardour/synth-notes.py" "$format with Strict I/O" strict-ardour.wav collisions.csv

echo "ardour-synth: $format passed"
