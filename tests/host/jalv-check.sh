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

# JACK keeps its servers in a registry under /dev/shm with room for eight. A server that was
# killed (a run cut short, a timeout) leaves its entry behind, and once eight are left no server
# starts until the machine reboots. Where a private mount namespace is allowed (root), the check
# runs in one with a /dev/shm of its own: no stale entry, nor any other JACK on the machine, can
# touch it, and it leaves nothing behind.
if [ -z "${JALV_CHECK_PRIVATE_SHM:-}" ] && unshare --mount true 2> /dev/null; then
    exec unshare --mount env JALV_CHECK_PRIVATE_SHM=1 bash -c \
        'mount -t tmpfs -o mode=1777 vellarin-jack /dev/shm && exec bash "$0" "$@"' "$0" "$@"
fi

# A JACK cycle that overran (an XRun in the server's log) drops or delays audio: such a recording
# cannot judge the plug-in, so it is made again, up to three times.
if [ -z "${JALV_CHECK_ATTEMPT:-}" ]; then
    for attempt in 1 2 3; do
        status=0
        JALV_CHECK_ATTEMPT=$attempt bash "$0" "$@" || status=$?
        [ "$status" -eq 75 ] || exit "$status"
        echo "jalv-check: the JACK cycle overran during recording $attempt; recording again"
    done
    echo "jalv-check: FAIL: every recording had an overrun"
    exit 1
fi
preset="${6:-}"
readonly skip=77
required=0
if [ "${VELLARIN_REQUIRE_HOSTS:-0}" = 1 ] || { [ -n "${CI:-}" ] && [ "${CI:-}" != false ] && [ "${CI:-}" != 0 ]; }; then
    required=1
fi
# The default preset's: one quarter note at 120 BPM, doubled as tempo-locked patterns are.
readonly first_echo="${7:-0.5}"
readonly record_seconds=10

log() { echo "jalv-check: $*"; }
# Skips, or fails where the hosts are required.
cannot_start() {
    if [ "$required" = 1 ]; then
        log "FAIL: $* (required here: CI or VELLARIN_REQUIRE_HOSTS=1)"
        exit 1
    fi
    log "SKIP: $*"
    exit "$skip"
}

for tool in jackd jalv jack-play jack-record jack_lsp jack_midi_dump jack_connect sox python3; do
    command -v "$tool" > /dev/null || { log "FAIL: $tool is missing; run scripts/setup.sh"; exit 1; }
done

mkdir -p "$work_root"
work="$(mktemp -d "$work_root/jalv-check.XXXXXX")"

source "$(dirname "$0")/child-processes.sh"
finished() { ! running "$1"; }

cleanup() {
    local status=$?
    stop_children
    if [ "$status" -ne 0 ]; then
        for f in "$work"/*.log; do
            [ -s "$f" ] && { echo "--- $(basename "$f")"; tail -n 20 "$f"; }
        done
    fi
    rm -rf "$work"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# A server of our own that no other run or desktop session shares, and clients that never start
# one with default settings behind our back.
# Outside a private namespace the name is the same on every run of this check, so a run that
# was killed leaves an entry that the next run reclaims instead of one more stale entry.
if [ -n "${JALV_CHECK_PRIVATE_SHM:-}" ]; then
    export JACK_DEFAULT_SERVER="vellarin-check"
else
    export JACK_DEFAULT_SERVER="vellarin-check-$(printf '%s' "${preset:-default}" | cksum | cut -d ' ' -f 1)"
fi
export JACK_NO_START_SERVER=1
# jalv keeps a temporary folder of its own; keep it in the work folder.
export TMPDIR="$work"

# Polls a condition for up to $1 seconds.
wait_for() {
    local seconds="$1"
    shift
    for _ in $(seq $((seconds * 10))); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}
# grep reads all of jack_lsp's output (no -q), so pipefail never sees jack_lsp cut off early.
# Each query is bounded: a client of a server that is stuck in a slow cycle can wait for it.
has_port() { timeout 5 jack_lsp 2> /dev/null | grep -x "$1" > /dev/null; }
connected() { timeout 5 jack_lsp -c "$1" 2> /dev/null | grep "^ .*$2" > /dev/null; }
server_up() { timeout 5 jack_lsp > /dev/null 2>&1; }
server_up_or_gone() { server_up || finished "$jackd_pid"; }
jalv_ports_up() { has_port vellarin:audio_in_2 && has_port vellarin:audio_out_2; }
jalv_ready_or_gone() { jalv_ports_up || finished "$jalv_pid"; }

# A 5 ms, -6 dBFS click every 2 s, four of them after half a second of silence.
cd "$work"
sox -D -n -r 48000 -c 2 -b 24 click.wav synth 0.005 sine 1000 gain -6 pad 0 1.995 repeat 3 pad 0.5 0
render_args=(--bpm 120 --quiet --capture ref.csv)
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
"$renderer" "${render_args[@]}" click.wav ref.wav

# Synchronous mode: a late client delays the cycle instead of dropping audio, so a busy machine
# cannot shift the recording against the input. The long client timeout keeps a slow cycle from
# evicting jalv.
jackd --no-realtime -S -t 5000 -d dummy -r 48000 -p 512 > jackd.log 2>&1 &
pids+=($!)
jackd_pid=$!
wait_for 10 server_up_or_gone || true
if finished "$jackd_pid" || ! server_up; then
    if grep -q "Too many servers already active" jackd.log; then
        cannot_start "the JACK server does not start: its registry (/dev/shm/jack-shm-registry) is full of servers that were killed; remove it when no JACK runs"
    fi
    cannot_start "the JACK server does not start on this machine"
fi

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

# The plug-in's MIDI output (its LV2 port "out") goes to a MIDI dump that stamps every event with
# the server's frame time.
jack_midi_dump -a vellarin-midi > midi.txt 2> midi-dump.log &
pids+=($!)
if ! wait_for 5 has_port vellarin-midi:input || ! jack_connect vellarin:out vellarin-midi:input > connect.log 2>&1; then
    log "FAIL: the plug-in's MIDI output could not be recorded ($(timeout 5 jack_lsp 2> /dev/null | grep vellarin | xargs))"
    exit 1
fi

# The recorder connects itself to the plug-in's outputs and runs first; the player connects to
# its inputs as it starts, so no click plays into nothing.
jack-record -b 65536 -f 0x10003 -t "$record_seconds" -p "vellarin:audio_out_%d" rec.wav > record.log 2>&1 &
pids+=($!)
record_pid=$!
if ! wait_for 5 connected vellarin:audio_out_1 jack-record || ! wait_for 5 connected vellarin:audio_out_2 jack-record; then
    log "FAIL: jack-record did not connect to the plug-in's outputs"
    exit 1
fi
JACK_PLAY_CONNECT_TO="vellarin:audio_in_%d" jack-play -b 65536 click.wav > play.log 2>&1 &
pids+=($!)
if ! wait_for 5 connected vellarin:audio_in_1 jack-play || ! wait_for 5 connected vellarin:audio_in_2 jack-play; then
    log "FAIL: jack-play did not connect to the plug-in's inputs"
    exit 1
fi

if ! wait_for $((record_seconds + 10)) finished "$record_pid"; then
    log "FAIL: jack-record did not finish"
    exit 1
fi
running "$jalv_pid" || { log "FAIL: jalv quit during the recording"; exit 1; }

log "recorded ${record_seconds} s through jalv; comparing with the offline render"
if ! "$checker" click.wav ref.wav rec.wav "$first_echo"; then
    if grep -q "XRun" jackd.log; then
        log "the recording does not match the render, and the JACK server reports an overrun"
        exit 75
    fi
    log "FAIL: the recording does not match the render"
    exit 1
fi
log "comparing the MIDI notes with the collisions the render captured"
if ! python3 - ref.csv midi.txt << 'EOF'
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
    print(f"  {len(notes)} notes captured offline, {len(played)} played through jalv")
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
print(f"  {len(got)} notes played through jalv; {len(expected)} rendered")
sys.exit(1 if problems else 0)
EOF
then
    log "FAIL: the plug-in's MIDI notes are not the render's collisions"
    exit 1
fi
log "PASS"
