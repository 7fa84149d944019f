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
# Ardour missing altogether is a skip on a developer's machine but a failure in CI (CI set, or
# VELLARIN_REQUIRE_HOSTS=1), where setup.sh has installed it. A session its headless tools cannot
# start stays a skip everywhere: that depends on the machine's audio backend, not on this project.
set -euo pipefail

build="$(cd "$1" && pwd)"
format="$2"
here="$(cd "$(dirname "$0")" && pwd)"
artefacts="$build/VellarinFX_artefacts/Release"
render="$build/vellarin-render"
work="$build/test-output/ardour-$format"
uri="https://tarnwick.audio/plugins/vellarin-fx"

required=0
if [ "${VELLARIN_REQUIRE_HOSTS:-0}" = 1 ] || { [ -n "${CI:-}" ] && [ "${CI:-}" != false ] && [ "${CI:-}" != 0 ]; }; then
    required=1
fi
if ! command -v ardour7-lua > /dev/null || ! command -v ardour7-export > /dev/null; then
    [ "$required" = 1 ] && { echo "ardour-check: FAIL: no Ardour (required here: CI or VELLARIN_REQUIRE_HOSTS=1)"; exit 1; }
    echo "ardour-check: no Ardour"
    exit 77
fi

rm -rf "$work"
mkdir -p "$work/home"
export HOME="$work/home"            # Ardour's configuration and plug-in caches stay in here
export LV2_PATH="$artefacts/LV2:/usr/lib/lv2"
cd "$work"

lua () { timeout 60 ardour7-lua "$@" > "$work/lua.log" 2>&1 || { cat "$work/lua.log"; return 1; }; }

# Ardour's headless tools find VST3 plug-ins on the VST3 path and read them only from the
# scanner's cache.
if [ "$format" = VST3 ]; then
    mkdir -p "$HOME/.vst3"
    ln -s "$artefacts/VST3/Vellarin FX.vst3" "$HOME/.vst3/Vellarin FX.vst3"
    id="$HOME/.vst3/Vellarin FX.vst3"
    LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 60 /usr/lib/ardour7/ardour-vst3-scanner -f "$id" > scan.log 2>&1 \
        || { cat scan.log; echo "ardour-check: the VST3 scanner failed"; exit 1; }
    id="Vellarin FX"
else
    id="$uri"
fi

# A take of silence, long enough for the phrase, recorded by the dummy backend.
if ! timeout 60 ardour7-lua "$here/ardour/record-take.lua" "$work/session" demo 5.5 > take.log 2>&1; then
    cat take.log
    if grep -q "could not create the session\|Cannot start\|backend" take.log; then exit 77; fi
    exit 1
fi
takes=( "$work"/session/interchange/*/audiofiles/Take1_In-1%L.wav )
length=$(soxi -s "${takes[0]}" 2> /dev/null)

# The input: the demo phrase after 0.1 s of silence (Ardour fades a region in over its first 64
# samples), as long as the take. Ardour's take files are overwritten with its two channels.
"$render" --demo-input phrase.wav > /dev/null
sox -V1 phrase.wav -e floating-point -b 32 input.wav pad 0.1 10 trim 0 "${length}s"
sox input.wav -e floating-point -b 32 "${takes[0]}" remix 1
sox input.wav -e floating-point -b 32 "${takes[0]/\%L/%R}" remix 2

# Exports the saved session and compares it with vellarin-render given OPTIONS.
compare () # name, vellarin-render options...
{
    local name="$1"; shift
    # Ardour 7's exporter now and then aborts on a heap error of its own while the machine is
    # busy: its MIDI name loader thread frees XML while the export channels are torn down (no
    # plug-in code on either stack). An abort (134) is tried again, up to twice; anything else fails.
    # An export takes some 10 s alone, but several times that while the rest of the suite runs
    # beside it on two cores, so the limit only catches a hang.
    local attempt status
    for attempt in 1 2 3; do
        status=0
        timeout 120 ardour7-export -b float -o "$work/$name-ardour.wav" "$work/session" demo > "export-$name.log" 2>&1 \
            || status=$?
        [ "$status" -eq 134 ] || break
        echo "ardour-check: Ardour's exporter aborted ($name, attempt $attempt)"
    done
    [ "$status" -eq 0 ] || { cat "export-$name.log"; echo "ardour-check: export failed ($name, status $status)"; return 1; }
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
