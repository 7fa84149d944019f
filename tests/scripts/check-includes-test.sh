#!/usr/bin/env bash
# The include-layer check against planted includes: each case adds one line to a copy of the
# source tree and expects the check to pass or to fail naming that file and line.
#   usage: check-includes-test.sh REPOSITORY_ROOT WORK_DIR
set -uo pipefail

root="$1"
work="$2/check-includes"
check="$root/scripts/check-includes.sh"

rm -rf "$work"
mkdir -p "$work"
cp -R "$root/source" "$work/pristine"

# file to plant in | line planted at its top | expected: pass or fail
cases=(
    'engine/AudioEngine.h|#include "../editor/PluginEditor.h"|fail'
    'engine/physics/Physics.cpp|#include "processor/ParameterLayout.h"|fail'
    'content/Presets.h|#include "ui/LabelStyle.h"|fail'
    'ui/LabelStyle.cpp|  #  include "../canvas/CanvasMath.h"|fail'
    'canvas/BeatGrid.cpp|#include "../editor/PluginEditor.h"|fail'
    'editor/Wordmark.cpp|#include "cli/Renderer.h"|fail'
    'processor/StateFormat.cpp|#include "../panel/ParamsPanel.h"|fail'
    'processor/HostPrograms.cpp|#include "../editor/PluginEditor.h"|fail'
    'extra/Stray.h|#include "../engine/core/Geometry.h"|fail'
    'engine/physics/Physics.cpp|#include "unknown/Thing.h"|fail'
    'canvas/BeatGrid.cpp|#include "../panel/ChoiceStrip.h"|pass'
    'processor/StateFormat.cpp|#include "library/UserPresets.h"|pass'
    'cli/Main.cpp|#include "../editor/PluginEditor.h"|pass'
    'engine/physics/Physics.cpp|#include "./PhysicsKernel.h"|pass'
    'engine/physics/Physics.cpp|// #include "../editor/PluginEditor.h"|pass'
    'engine/AudioEngine.h|#include <editor/PluginEditor.h>|fail'
    'content/Presets.h|  #include <../ui/LabelStyle.h>|fail'
    'processor/StateFormat.cpp|#include <panel/ParamsPanel.h>|fail'
    'cli/Main.cpp|#include <editor/PluginEditor.h>|pass'
    # The engine's rooms: down or across a level passes, up fails, a room must be listed.
    'engine/core/Geometry.h|#include "engine/echoes/EchoTaps.h"|fail'
    'engine/wet/WetChain.cpp|#include "engine/AudioEngine.h"|fail'
    'engine/physics/Physics.cpp|#include "engine/pitch/PitchVoices.h"|fail'
    'engine/physics/Physics.cpp|#include "../wet/WetChain.h"|fail'
    'engine/misc/Stray.h|#include "engine/core/Geometry.h"|fail'
    'engine/echoes/EchoTaps.cpp|#include "engine/pitch/PitchVoices.h"|pass'
    'engine/physics/Physics.cpp|#include "engine/input/InputHistory.h"|pass'
    'engine/AudioEngine.cpp|#include "engine/echoes/DelayPattern.h"|pass'
    'engine/physics/Physics.cpp|#include "BallStepper.h"|pass'
    'engine/physics/Physics.cpp|#include <juce_core/juce_core.h>|pass'
    'engine/physics/Physics.cpp|#include <lv2/core/lv2.h>|pass'
    'engine/physics/Physics.cpp|#include <vector>|pass'
)

failed=0
for entry in "${cases[@]}"; do
    IFS='|' read -r file planted expected <<< "$entry"
    tree="$work/tree"
    rm -rf "$tree"
    cp -R "$work/pristine" "$tree"
    mkdir -p "$(dirname "$tree/$file")"
    { echo "$planted"; cat "$tree/$file" 2> /dev/null; } > "$tree/$file.planted"
    mv "$tree/$file.planted" "$tree/$file"

    output="$("$check" "$tree" 2>&1)"
    status=$?
    if [[ "$expected" == pass && $status -ne 0 ]]; then
        echo "FAIL: '$planted' in $file was refused:"; echo "$output"; failed=1
    elif [[ "$expected" == fail && $status -eq 0 ]]; then
        echo "FAIL: '$planted' in $file was let through"; failed=1
    elif [[ "$expected" == fail && "$output" != *"$tree/$file:1:"* ]]; then
        echo "FAIL: '$planted' in $file was refused without naming $tree/$file:1:"; echo "$output"; failed=1
    else
        echo "ok: '$planted' in $file: $expected"
    fi
done

# The tree as it is passes.
if ! "$check" "$work/pristine"; then
    echo "FAIL: the source tree itself does not pass"
    failed=1
fi
exit $failed
