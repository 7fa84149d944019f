#!/usr/bin/env bash
# The Standalone on JACK, as a musician runs it beside a DAW: the app, on a virtual display with a
# fresh home whose saved settings choose the JACK device type (input muting off), must first start
# and stay up with no JACK server running. Then, on a JACK server of the check's own, it must
# register "Vellarin FX" with in_1/in_2, out_1/out_2 (connected to the server's system ports as it
# opens) and midi_out; jack-play plays a click track into it while jack-record records its audio
# and jack_midi_dump its MIDI port. The audio must hold the clicks and echoes of an offline render
# of the same click track at the same times, and the notes must be the collisions the render
# captured, each at its own sample: the same keys, channels and velocities at the same distances.
# Last, the server stops under it, and the app must stay up.
# A first launch (a fresh home) opens on "Octave Sparkle", so that is what the render plays: echoes
# pitched an octave up, from four droppers.
#   usage: standalone-jack-check.sh STANDALONE_BINARY RENDERER CHECKER WORK_ROOT
# Exit 0: pass; 1: fail; 77: skipped because JACK cannot start on this machine (a failure in CI or
# with VELLARIN_REQUIRE_HOSTS=1; see jack-check.sh).
set -euo pipefail

app="$1" renderer="$2" checker="$3" work_root="$4"
readonly client="Vellarin FX"
readonly first_run_preset="Octave Sparkle"
readonly first_echo=0.5 # every click's echo one quarter note later, at 120 BPM

check=standalone-jack-check
source "$(dirname "$0")/jack-check.sh"
jack_check_start standalone "$@"
for tool in Xvfb xdotool; do
    command -v "$tool" > /dev/null || { log "FAIL: $tool is missing; run scripts/setup.sh"; exit 1; }
done
[ -x "$app" ] || { log "FAIL: no Standalone binary at $app; build the VellarinFX_Standalone target"; exit 1; }

# A display of our own: Xvfb picks a free number and reports it once it accepts connections.
: > display
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3> display > xvfb.log 2>&1 &
pids+=($!)
xvfb_pid=$!
display_ready() { [ -s display ] || finished "$xvfb_pid"; }
wait_for 10 display_ready || true
[ -s display ] || { log "FAIL: Xvfb did not start"; exit 1; }
export DISPLAY=":$(head -n 1 display)"

# The settings JUCE's Standalone keeps in ~/.config: the JACK device type, its ports connected to
# the server's "system" client, and the input not muted.
export HOME="$work/home"
mkdir -p "$HOME/.config"
cat > "$HOME/.config/$client.settings" << 'XML'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"/>
  </VALUE>
  <VALUE name="shouldMuteInput" val="0"/>
</PROPERTIES>
XML

# Starts the app (its output in $1, `env` options after it); its window must appear.
start_app() {
    local output="$1"
    shift
    env "$@" "$app" > "$output" 2>&1 &
    pids+=($!)
    app_pid=$!
    if ! timeout 30 xdotool search --sync --onlyvisible --name "^$client\$" > /dev/null; then
        log "FAIL: the Standalone's window did not appear ($(running "$app_pid" && echo running || echo exited))"
        exit 1
    fi
}

# Without JACK_NO_START_SERVER: the app itself must not start a server.
log "starting the Standalone with JACK chosen and no JACK server running"
start_app app-no-server.log -u JACK_NO_START_SERVER
sleep 2
running "$app_pid" || { log "FAIL: the Standalone quit with no JACK server running"; exit 1; }
! server_up || { log "FAIL: the Standalone started a JACK server"; exit 1; }
kill -TERM "$app_pid"
wait "$app_pid" 2> /dev/null || true

make_click_track "$renderer" --preset "$first_run_preset"
start_jack_server
start_app app.log
app_ports_up() { has_port "$client:in_2" && has_port "$client:out_2" && has_port "$client:midi_out"; }
if ! wait_for 20 app_ports_up; then
    log "FAIL: the Standalone did not register its JACK ports (ports: $(timeout 5 jack_lsp 2> /dev/null | xargs))"
    exit 1
fi
for ch in 1 2; do
    if ! connected "$client:out_$ch" "system:playback_$ch" || ! connected "$client:in_$ch" "system:capture_$ch"; then
        log "FAIL: channel $ch is not connected to the system ports ($(timeout 5 jack_lsp -c 2> /dev/null | xargs))"
        exit 1
    fi
done

record_through "$client:in_%d" "$client:out_%d" "$client:midi_out" "$app_pid"

# The server going away under the open device must not take the app with it.
kill -TERM "$jackd_pid"
wait "$jackd_pid" 2> /dev/null || true
sleep 3
running "$app_pid" || { log "FAIL: the Standalone quit when the JACK server stopped"; exit 1; }
compare_with_render "$checker" "$first_echo"
