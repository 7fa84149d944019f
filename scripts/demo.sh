#!/usr/bin/env bash
# The main job: writes the built-in demo phrase and renders it through the plug-in.
set -euo pipefail
build="${1:-build}"
render="$build/vellarin-render"
artefacts="$build/VellarinFX_artefacts/Release"
mkdir -p demo

"$render" --demo-input demo/phrase.wav
"$render" --bpm 120 --capture demo/phrase-collisions.csv --capture-midi demo/phrase-collisions.mid \
    demo/phrase.wav demo/phrase-vellarin.wav

echo
echo "Listen:   demo/phrase.wav (dry) and demo/phrase-vellarin.wav (through Vellarin FX)"
echo "Collisions: demo/phrase-collisions.csv, and as MIDI notes in demo/phrase-collisions.mid"
echo "Bundles:  $artefacts/VST3/Vellarin FX.vst3"
echo "          $artefacts/LV2/Vellarin FX.lv2"
echo "          $artefacts/Standalone/Vellarin FX"
echo "Install them for your DAW with: make install"
