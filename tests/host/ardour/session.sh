# Sourced by the Ardour checks: one headless Ardour 7 session on the dummy backend with one
# stereo track "In" that holds a given input, the plug-in's identifier for either format, and an
# export that survives the exporter's own occasional abort.
#   ardour_start BUILD_DIR VST3|LV2 WORK_NAME   sets build, format, artefacts, render, work, id
#   ardour_session INPUT.wav SECONDS            a session whose take is INPUT (sets length)
#   ardour_lua SCRIPT ARGS...                   runs an ardour7-lua script, its log shown on failure
#   ardour_export NAME                          exports the saved session to $work/NAME-ardour.wav
#   ardour_missing WHAT                         skips, or fails where the hosts are required
# Ardour missing altogether is a skip on a developer's machine but a failure in CI (CI set, or
# VELLARIN_REQUIRE_HOSTS=1), where setup.sh has installed it. A session its headless tools cannot
# start stays a skip everywhere: that depends on the machine's audio backend, not on this project.

ardour_scripts="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
readonly vellarin_lv2_uri="https://tarnwick.audio/plugins/vellarin-fx"

ardour_start () # build dir, format, work folder name
{
    build="$(cd "$1" && pwd)"
    format="$2"
    artefacts="$build/VellarinFX_artefacts/Release"
    render="$build/vellarin-render"
    work="$build/test-output/$3"

    if ! command -v ardour7-lua > /dev/null || ! command -v ardour7-export > /dev/null; then
        ardour_missing "Ardour"
    fi

    rm -rf "$work"
    mkdir -p "$work/home"
    export HOME="$work/home"            # Ardour's configuration and plug-in caches stay in here
    export LV2_PATH="$artefacts/LV2:/usr/lib/lv2"
    # Headless means no display at all. Without DISPLAY, JUCE (in the plug-in) opens ":0.0", which
    # on a shared machine can be another run's virtual display (its socket is abstract, so it shows
    # in no folder); when that display goes, Xlib ends the whole host (an export failed so, "X
    # connection to :0.0 broken"). A name without a colon is one Xlib refuses without connecting.
    export DISPLAY=none
    cd "$work"

    # Ardour's headless tools find VST3 plug-ins on the VST3 path and read them only from the
    # scanner's cache.
    if [ "$format" = VST3 ]; then
        mkdir -p "$HOME/.vst3"
        ln -s "$artefacts/VST3/Vellarin FX.vst3" "$HOME/.vst3/Vellarin FX.vst3"
        LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 60 /usr/lib/ardour7/ardour-vst3-scanner -f "$HOME/.vst3/Vellarin FX.vst3" \
            > scan.log 2>&1 || { cat scan.log; echo "ardour: the VST3 scanner failed"; exit 1; }
        id="Vellarin FX"
    else
        id="$vellarin_lv2_uri"
    fi
}

ardour_missing () # what
{
    if [ "${VELLARIN_REQUIRE_HOSTS:-0}" = 1 ] || { [ -n "${CI:-}" ] && [ "${CI:-}" != false ] && [ "${CI:-}" != 0 ]; }; then
        echo "ardour: FAIL: no $1 (required here: CI or VELLARIN_REQUIRE_HOSTS=1)"
        exit 1
    fi
    echo "ardour: no $1"
    exit 77
}

ardour_lua ()
{
    timeout 60 ardour7-lua "$@" > "$work/lua.log" 2>&1 || { cat "$work/lua.log"; return 1; }
}

# There is no headless import: the dummy backend records a take of silence at least SECONDS long,
# whose files are then overwritten with the input's two channels, as long as the take (the input
# is padded or cut to it).
ardour_session () # input.wav, seconds
{
    if ! timeout 60 ardour7-lua "$ardour_scripts/record-take.lua" "$work/session" demo "$2" > take.log 2>&1; then
        cat take.log
        if grep -q "could not create the session\|Cannot start\|backend" take.log; then exit 77; fi
        exit 1
    fi
    local takes=( "$work"/session/interchange/*/audiofiles/Take1_In-1%L.wav )
    length=$(soxi -s "${takes[0]}" 2> /dev/null)
    sox -V1 "$1" -e floating-point -b 32 input.wav pad 0 10 trim 0 "${length}s"
    sox input.wav -e floating-point -b 32 "${takes[0]}" remix 1
    sox input.wav -e floating-point -b 32 "${takes[0]/\%L/%R}" remix 2
}

ardour_export () # name
{
    # Ardour 7's exporter now and then aborts on a heap error of its own while the machine is
    # busy: its MIDI name loader thread frees XML while the export channels are torn down (no
    # plug-in code on either stack). It has also hung once after "Writing", on a machine loaded
    # far beyond its cores, where the next try took 4 s. An abort (134) or a hang (124) is tried
    # again, up to twice; anything else fails. An export takes some 10 s alone, but several times
    # that while the rest of the suite runs beside it on two cores, so the limit only catches a hang.
    local attempt status
    for attempt in 1 2 3; do
        status=0
        timeout 120 ardour7-export -b float -o "$work/$1-ardour.wav" "$work/session" demo > "export-$1.log" 2>&1 \
            || status=$?
        [ "$status" -eq 134 ] || [ "$status" -eq 124 ] || break
        echo "ardour: Ardour's exporter aborted or hung ($1, status $status, attempt $attempt)"
    done
    [ "$status" -eq 0 ] || { cat "export-$1.log"; echo "ardour: export failed ($1, status $status)"; return 1; }
}
