# Sourced by the host test scripts: the processes a run starts, and stopping them again without
# ever signalling a process that is not ours.
#   pids+=("$!") after each start; stop_children in the EXIT trap.

pids=()

# True while $1 is a live child of this script: a pid that has ended may be reused by any other
# process, which must never be signalled.
running() {
    local ppid stat
    read -r ppid stat < <(ps -o ppid=,stat= -p "$1" 2> /dev/null) || return 1
    [ "$ppid" = "$$" ] && [[ "$stat" != Z* ]]
}

# Stops every started process, newest first (so a server or display goes last): TERM, up to 3 s
# of grace, then KILL.
stop_children() {
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        local pid="${pids[i]}"
        running "$pid" || continue
        kill -TERM "$pid" 2> /dev/null || true
        for _ in $(seq 30); do
            running "$pid" || break
            sleep 0.1
        done
        running "$pid" && kill -KILL "$pid" 2> /dev/null
        wait "$pid" 2> /dev/null || true
    done
}
