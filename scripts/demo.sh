#!/usr/bin/env bash
# The main job: writes the built-in demo phrase and renders it through a handful of factory
# presets that show the range of the plug-in, with a pattern picture per Delay preset and the
# collisions of every render as a MIDI file, then prints a summary table.
#   usage: scripts/demo.sh [BUILD_DIR] [OUT_DIR]
#   DEMO_QUICK=1 renders one preset with a short tail (the test suite runs it that way).
set -euo pipefail

build="${1:-build}"
out="${2:-demo}"
render="$build/vellarin-render"
artefacts="$build/VellarinFX_artefacts/Release"
mkdir -p "$out"

# preset | what it shows
presets=(
    "Quarter Echo|tempo-locked Delay: the first echo lands a beat after each note"
    "Cathedral Bloom|pitch voices: the phrase swells into the octave and the two octaves above it"
    "Ghost Groove|Trigger mode: every collision replays the note, some lines only sometimes"
    "Wide Dub|pan zones: dark dub echoes thrown across the stereo field"
)
tail=4
if [ "${DEMO_QUICK:-0}" = "1" ]; then
    presets=("${presets[0]}")
    tail=1
fi

"$render" --quiet --demo-input "$out/phrase.wav"

slug() { echo "$1" | tr 'A-Z' 'a-z' | tr -c 'a-z0-9\n' '-'; }

rows=()
for entry in "${presets[@]}"; do
    name="${entry%%|*}"
    s="$(slug "$name")"
    mode="$("$render" --preset "$name" --pattern | head -n 1)"
    case "$mode" in
        *"engineMode is Trigger"*) mode_name="Trigger"; taps="-"; length="-" ;;
        *)
            mode_name="Delay"
            taps="$(echo "$mode" | sed -E 's/.*: ([0-9]+) taps.*/\1/')"
            length="$(echo "$mode" | sed -E 's/.* over ([0-9.]+) ms.*/\1 ms/')"
            "$render" --quiet --preset "$name" --pattern-png "$out/$s-pattern.png"
            ;;
    esac
    "$render" --quiet --preset "$name" --editor-png "$out/$s-editor.png" "$out/phrase.wav"
    summary="$("$render" --preset "$name" --bpm 120 --tail "$tail" \
        --capture-midi "$out/$s-collisions.mid" "$out/phrase.wav" "$out/$s.wav" | grep '^rendered')"
    peak="$(echo "$summary" | sed -E 's/.*peak ([-0-9.]+) dBFS.*/\1 dBFS/')"
    speed="$(echo "$summary" | sed -E 's/.*, ([0-9]+)x real time.*/\1x/')"
    rows+=("$name|$mode_name|$taps|$length|$peak|$speed")
done

echo
printf '%-16s %-8s %5s %11s %12s %9s\n' "preset" "mode" "taps" "pattern" "peak" "speed"
for row in "${rows[@]}"; do
    IFS='|' read -r name mode_name taps length peak speed <<< "$row"
    printf '%-16s %-8s %5s %11s %12s %9s\n' "$name" "$mode_name" "$taps" "$length" "$peak" "$speed"
done

echo
echo "In $out/:"
echo "  phrase.wav                 the dry demo phrase (plucked notes at 120 BPM)"
for entry in "${presets[@]}"; do
    name="${entry%%|*}"
    printf '  %-26s %s\n' "$(slug "$name").wav" "${entry#*|}"
done
echo "  *-editor.png               the plug-in window two seconds into the phrase, balls in flight"
echo "  *-pattern.png              each Delay preset's taps: when, how loud, where in the stereo field"
echo "  *-collisions.mid           every collision as a MIDI note, to drive a synth in your DAW"
echo
echo "Bundles:  $artefacts/VST3/Vellarin FX.vst3"
echo "          $artefacts/LV2/Vellarin FX.lv2"
echo "          $artefacts/Standalone/Vellarin FX"
echo "Install them for your DAW with: make install"
