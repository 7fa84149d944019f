# Sourced by the host checks that play through a JACK client (jalv-check.sh: the LV2 bundle in
# jalv; standalone-jack-check.sh: the Standalone on its JACK device). They share a JACK server of
# their own on the dummy driver, a click track played into the client while its audio and MIDI
# outputs are recorded, and the comparison of both recordings with an offline render of the same
# click track. A check sets `check` (its name in messages) and calls, in order:
#   jack_check_start SERVER_KEY "$@"     the script's own arguments; it may run the script again
#   make_click_track RENDERER [ARGS...]  click.wav, and ref.wav + ref.csv rendered from it
#   start_jack_server
#   ... starts its client (pids+=, wait_for, has_port) ...
#   record_through IN_PATTERN OUT_PATTERN MIDI_PORT CLIENT_PID   e.g. "vellarin:audio_in_%d"
#   compare_with_render CHECKER FIRST_ECHO
# Exit 0: pass; 1: fail; 77: skipped because JACK or the client cannot start (cannot_start). In CI
# (CI set, as CI systems set it) or with VELLARIN_REQUIRE_HOSTS=1 that is a failure instead: there
# the packages are installed by setup.sh and a server that does not come up is a broken run.

readonly record_seconds=10
jack_check_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

log() { echo "$check: $*"; }

# Skips, or fails where the hosts are required.
cannot_start() {
    if [ "$required" = 1 ]; then
        log "FAIL: $* (required here: CI or VELLARIN_REQUIRE_HOSTS=1)"
        exit 1
    fi
    log "SKIP: $*"
    exit 77
}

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
finished() { ! running "$1"; }

jack_check_start() {
    local server_key="$1"
    shift
    # JACK keeps its servers in a registry under /dev/shm with room for eight. A server that was
    # killed (a run cut short, a timeout) leaves its entry behind, and once eight are left no
    # server starts until the machine reboots. Where a private mount namespace is allowed (root),
    # the check runs in one with a /dev/shm of its own: no stale entry, nor any other JACK on the
    # machine, can touch it, and it leaves nothing behind.
    if [ -z "${JACK_CHECK_PRIVATE_SHM:-}" ] && unshare --mount true 2> /dev/null; then
        exec unshare --mount env JACK_CHECK_PRIVATE_SHM=1 bash -c \
            'mount -t tmpfs -o mode=1777 vellarin-jack /dev/shm && exec bash "$0" "$@"' "$0" "$@"
    fi

    # A JACK cycle that overran (an XRun in the server's log) drops or delays audio: such a
    # recording cannot judge the client, so it is made again, up to three times.
    if [ -z "${JACK_CHECK_ATTEMPT:-}" ]; then
        local attempt status
        for attempt in 1 2 3; do
            status=0
            JACK_CHECK_ATTEMPT=$attempt bash "$0" "$@" || status=$?
            [ "$status" -eq 75 ] || exit "$status"
            log "the JACK cycle overran during recording $attempt; recording again"
        done
        log "FAIL: every recording had an overrun"
        exit 1
    fi

    required=0
    if [ "${VELLARIN_REQUIRE_HOSTS:-0}" = 1 ] || { [ -n "${CI:-}" ] && [ "${CI:-}" != false ] && [ "${CI:-}" != 0 ]; }; then
        required=1
    fi

    local tool
    for tool in jackd jack-play jack-record jack_lsp jack_midi_dump jack_connect sox python3; do
        command -v "$tool" > /dev/null || { log "FAIL: $tool is missing; run scripts/setup.sh"; exit 1; }
    done

    mkdir -p "$work_root"
    work="$(mktemp -d "$work_root/$check.XXXXXX")"
    source "$jack_check_dir/child-processes.sh"
    trap jack_check_cleanup EXIT
    trap 'exit 130' INT TERM

    # A server of our own that no other run or desktop session shares, and clients that never
    # start one with default settings behind our back. Outside a private namespace the name is
    # the same on every run of the check, so a run that was killed leaves an entry that the next
    # run reclaims instead of one more stale entry.
    if [ -n "${JACK_CHECK_PRIVATE_SHM:-}" ]; then
        export JACK_DEFAULT_SERVER="vellarin-check"
    else
        export JACK_DEFAULT_SERVER="vellarin-check-$(printf '%s' "$server_key" | cksum | cut -d ' ' -f 1)"
    fi
    export JACK_NO_START_SERVER=1
    # Clients' temporary files stay in the work folder.
    export TMPDIR="$work"
    cd "$work"
}

jack_check_cleanup() {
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

# A 5 ms, -6 dBFS click every 2 s, four of them after half a second of silence; and its offline
# render (ref.wav) with the collisions captured (ref.csv). The renderer falls back to 120 BPM, as
# the plug-in does when, as here, the host reports no tempo.
make_click_track() {
    local renderer="$1"
    shift
    sox -D -n -r 48000 -c 2 -b 24 click.wav synth 0.005 sine 1000 gain -6 pad 0 1.995 repeat 3 pad 0.5 0
    "$renderer" --bpm 120 --quiet --capture ref.csv "$@" click.wav ref.wav
}

start_jack_server() {
    # Synchronous mode: a late client delays the cycle instead of dropping audio, so a busy
    # machine cannot shift the recording against the input. The long client timeout keeps a slow
    # cycle from evicting the client.
    jackd --no-realtime -S -t 5000 -d dummy -r 48000 -p 512 > jackd.log 2>&1 &
    pids+=($!)
    jackd_pid=$!
    server_up_or_gone() { server_up || finished "$jackd_pid"; }
    wait_for 10 server_up_or_gone || true
    if finished "$jackd_pid" || ! server_up; then
        if grep -q "Too many servers already active" jackd.log; then
            cannot_start "the JACK server does not start: its registry (/dev/shm/jack-shm-registry) is full of servers that were killed; remove it when no JACK runs"
        fi
        cannot_start "the JACK server does not start on this machine"
    fi
}

# Plays click.wav into the client's two inputs and records its two outputs (rec.wav) and its MIDI
# output (midi.txt, every event stamped with the server's frame time) for record_seconds.
record_through() {
    local in_pattern="$1" out_pattern="$2" midi_port="$3" client_pid="$4"

    jack_midi_dump -a vellarin-midi > midi.txt 2> midi-dump.log &
    pids+=($!)
    if ! wait_for 5 has_port vellarin-midi:input || ! jack_connect "$midi_port" vellarin-midi:input > connect.log 2>&1; then
        log "FAIL: the MIDI output $midi_port could not be recorded (ports: $(timeout 5 jack_lsp 2> /dev/null | xargs))"
        exit 1
    fi

    # The recorder connects itself to the client's outputs and runs first; the player connects to
    # its inputs as it starts, so no click plays into nothing.
    local -a outs=("$(printf "$out_pattern" 1)" "$(printf "$out_pattern" 2)")
    local -a ins=("$(printf "$in_pattern" 1)" "$(printf "$in_pattern" 2)")
    jack-record -b 65536 -f 0x10003 -t "$record_seconds" -p "$out_pattern" rec.wav > record.log 2>&1 &
    pids+=($!)
    local record_pid=$!
    if ! wait_for 5 connected "${outs[0]}" jack-record || ! wait_for 5 connected "${outs[1]}" jack-record; then
        log "FAIL: jack-record did not connect to the outputs ${outs[*]}"
        exit 1
    fi
    JACK_PLAY_CONNECT_TO="$in_pattern" jack-play -b 65536 click.wav > play.log 2>&1 &
    pids+=($!)
    if ! wait_for 5 connected "${ins[0]}" jack-play || ! wait_for 5 connected "${ins[1]}" jack-play; then
        log "FAIL: jack-play did not connect to the inputs ${ins[*]}"
        exit 1
    fi

    if ! wait_for $((record_seconds + 10)) finished "$record_pid"; then
        log "FAIL: jack-record did not finish"
        exit 1
    fi
    running "$client_pid" || { log "FAIL: the client quit during the recording"; exit 1; }
}

# The recording must hold the same clicks and echoes as ref.wav at the same times, and nothing
# ref.wav lacks (CHECKER, with FIRST_ECHO the delay in seconds of an echo every click must have);
# the MIDI notes must be the collisions in ref.csv. Exit 75 (record again) when the audio does not
# match and the server reports an overrun.
compare_with_render() {
    local checker="$1" echo_delay="$2"
    log "recorded ${record_seconds} s; comparing with the offline render"
    if ! "$checker" click.wav ref.wav rec.wav "$echo_delay"; then
        if grep -q "XRun" jackd.log; then
            log "the recording does not match the render, and the JACK server reports an overrun"
            exit 75
        fi
        log "FAIL: the recording does not match the render"
        exit 1
    fi
    log "comparing the MIDI notes with the collisions the render captured"
    if ! python3 "$jack_check_dir/compare-midi-notes.py" ref.csv midi.txt; then
        log "FAIL: the MIDI notes are not the render's collisions"
        exit 1
    fi
    log "PASS"
}
