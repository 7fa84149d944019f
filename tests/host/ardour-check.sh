#!/usr/bin/env bash
# The plug-in in a real DAW: Ardour, headless on its dummy backend. A session gets one stereo
# track holding the demo phrase; the plug-in (VST3 or LV2) is inserted, the session exported by
# Ardour's own exporter and compared with vellarin-render on the same input: the same length,
# no offset, a peak difference below -90 dBFS. Then two parameters are set through Ardour's
# controls and, last, a factory preset is loaded through Ardour's preset interface; each time the
# session is saved, exported from disk (so the plug-in is restored from the project) and compared
# with vellarin-render given the same settings. Ardour's controls must show the plug-in's values,
# and Ardour must see the plug-in's MIDI output (the collisions as notes).
#   usage: tests/host/ardour-check.sh BUILD_DIR VST3|LV2     (exit 77: Ardour cannot start)
# The session, the skip rules and the export are shared with the other Ardour checks
# (tests/host/ardour/session.sh).
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
source "$here/ardour/session.sh"
ardour_start "$1" "$2" "ardour-$2"
lua () { ardour_lua "$@"; }

# The input: the demo phrase after 0.1 s of silence (Ardour fades a region in over its first 64
# samples), in a take of about 5.5 s.
"$render" --demo-input phrase.wav > /dev/null
sox -V1 phrase.wav phrase-padded.wav pad 0.1
ardour_session phrase-padded.wav 5.5

# Exports the saved session and compares it with vellarin-render given OPTIONS.
compare () # name, vellarin-render options...
{
    local name="$1"; shift
    ardour_export "$name"
    "$render" --tail 0 "$@" input.wav "$name-render.wav" > /dev/null
    python3 - "$name" "$work/$name-ardour.wav" "$work/$name-render.wav" "$length" <<'PY'
import array, math, subprocess, sys
name, ardour, rendered, length = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
def samples(path):
    raw = subprocess.run(["sox", path, "-t", "raw", "-e", "floating-point", "-b", "32", "-"],
                         check=True, capture_output=True).stdout
    return array.array("f", raw)
a, r = samples(ardour), samples(rendered)
frames = len(a) // 2
if frames != length or len(r) // 2 != length:
    sys.exit(f"ardour-check: {name}: Ardour exported {frames} frames, the renderer {len(r) // 2}, the input has {length}")
peak_ref = max(abs(x) for x in r)
peak_diff = max(abs(x - y) for x, y in zip(a, r))
diff_db = 20 * math.log10(max(peak_diff, 1e-12))
print(f"ardour-check: {name}: {frames} frames, peak {20 * math.log10(peak_ref):.1f} dBFS, difference {diff_db:.1f} dBFS")
if peak_ref < 0.01:
    sys.exit(f"ardour-check: {name}: the render is silent")
if diff_db > -90.0:
    sys.exit(f"ardour-check: {name}: Ardour's export differs from the renderer by {diff_db:.1f} dBFS")
PY
}

# Inserted: the host's controls show the first preset's values, it offers the collisions' MIDI
# output, and it sounds as rendered.
lua "$here/ardour/plugin-step.lua" "$work/session" demo insert "$format" "$id" \
    "check Wet Mix=0.4" "check Gravity Sync to BPM=1" "check Engine Mode=1" "check MIDI out"
compare inserted

# Two parameters set from the host, saved, and restored by the export. Ardour's VST3 controls
# run 0..1 (feedback 0.45 of 0.6 is 0.75); LV2 controls carry the values themselves.
feedback=0.45; [ "$format" = VST3 ] && feedback=0.75
lua "$here/ardour/plugin-step.lua" "$work/session" demo set "Feedback=$feedback" "Wet Mix=0.7" \
    "check Feedback=$feedback" "check Wet Mix=0.7"
compare parameters --set feedback=0.45 --set wetMix=0.7
# Reopened, Ardour's controls still show them.
lua "$here/ardour/plugin-step.lua" "$work/session" demo show "check Feedback=$feedback" "check Wet Mix=0.7"

# A factory preset through the host's preset interface.
lua "$here/ardour/plugin-step.lua" "$work/session" demo preset "Dotted Slap"
compare preset --preset "Dotted Slap"
# Reopened after the preset, Ardour's controls show the preset's values (feedback 0.2, wet 0.4).
preset_feedback=0.2; [ "$format" = VST3 ] && preset_feedback=0.333333
lua "$here/ardour/plugin-step.lua" "$work/session" demo show "check Feedback=$preset_feedback" "check Wet Mix=0.4"

echo "ardour-check: $format passed"
