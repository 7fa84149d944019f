#!/usr/bin/env bash
# The LV2 bundle in a real external host: jalv runs it on a JACK server with the dummy driver,
# jack-play feeds it a click track and jack-record captures what comes out. The recording must
# hold the same dry clicks and echoes, at the same times, as an offline render of the same input
# with the default preset at 120 BPM (the tempo the plug-in falls back to when, as here, the
# host reports none), or with a factory preset that jalv loads from the bundle's preset list.
# With pitch-shifted echoes this is the pitch voices in a real host: every shifted echo must be
# there, on time. The plug-in's MIDI output is recorded too (jack_midi_dump): its notes must be
# the collisions the offline render captures, the same keys, channels and velocities at the same
# distances from each other.
#   usage: jalv-check.sh LV2_FOLDER PLUGIN_URI RENDERER CHECKER WORK_ROOT [PRESET FIRST_ECHO]
# FIRST_ECHO is the delay, in seconds, of an echo that every click must have (default preset: 0.5).
# Exit 0: pass; 1: fail; 77: skipped because JACK or jalv cannot start on this machine. In CI
# (CI set, as CI systems set it) or with VELLARIN_REQUIRE_HOSTS=1 that is a failure instead: there
# the packages are installed by setup.sh and a server that does not come up is a broken run.
set -euo pipefail

lv2_folder="$1" uri="$2" renderer="$3" checker="$4" work_root="$5"
preset="${6:-}"
# The default preset's: one quarter note at 120 BPM, doubled as tempo-locked patterns are.
readonly first_echo="${7:-0.5}"

check=jalv-check
source "$(dirname "$0")/jack-check.sh"
jack_check_start "${preset:-default}" "$@"
command -v jalv > /dev/null || { log "FAIL: jalv is missing; run scripts/setup.sh"; exit 1; }

jalv_ports_up() { has_port vellarin:audio_in_2 && has_port vellarin:audio_out_2; }
jalv_ready_or_gone() { jalv_ports_up || finished "$jalv_pid"; }

render_args=()
jalv_args=()
if [ -n "$preset" ]; then
    # The preset as a state file of its own: the prefixes and the preset's entry, found by its
    # label, from the bundle's manifest. jalv reads the state whose subject is the file itself (<>).
    manifest="$lv2_folder/$(ls "$lv2_folder" | head -n 1)/manifest.ttl"
    {
        grep '^@prefix' "$manifest"
        awk -v label="rdfs:label \"$preset\" ;" '
            /^<.*> *$/ { block = "<>\n"; next }
            block != "" { block = block $0 "\n" }
            index($0, label) { found = 1 }
            found && / \.$/ { printf "%s", block; exit }
            / \.$/ { block = "" }' "$manifest"
    } > preset.ttl
    grep -q "a pset:Preset" preset.ttl || { log "FAIL: no preset named \"$preset\" in $manifest"; exit 1; }
    render_args+=(--preset "$preset")
    jalv_args+=(-l "$work/preset.ttl")
fi
make_click_track "$renderer" "${render_args[@]}"
start_jack_server

# jalv quits at the end of its standard input; a sleeping writer keeps it open.
mkfifo jalv.in
sleep 300 > jalv.in &
pids+=($!)
LV2_PATH="$lv2_folder" jalv -n vellarin "${jalv_args[@]}" "$uri" < jalv.in > jalv.log 2>&1 &
pids+=($!)
jalv_pid=$!
wait_for 20 jalv_ready_or_gone || true
if finished "$jalv_pid"; then
    if grep -q "Failed to connect to audio system" jalv.log; then
        cannot_start "jalv cannot connect to the JACK server on this machine"
    fi
    log "FAIL: jalv exited without running $uri"
    exit 1
fi
if ! jalv_ports_up; then
    log "FAIL: jalv did not register the plug-in's stereo ports in time"
    exit 1
fi

# The plug-in's MIDI output is its LV2 port "out".
record_through "vellarin:audio_in_%d" "vellarin:audio_out_%d" vellarin:out "$jalv_pid"
compare_with_render "$checker" "$first_echo"
