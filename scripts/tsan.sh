#!/usr/bin/env bash
# Builds the tests that run more than one thread with ThreadSanitizer (clang; every target is
# instrumented, JUCE's module sources included) in a build folder of their own, then runs them on
# a virtual display. Any ThreadSanitizer report fails the run.
#   usage: scripts/tsan.sh [BUILD_FOLDER]   (default build-tsan)
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(realpath -m "${1:-$root/build-tsan}")"
jobs="${JOBS:-2}"

# What runs under ThreadSanitizer, as a GoogleTest filter per test binary (':' separates the
# patterns; a parameterised test's name starts with its instantiation, hence the '*/' forms).
#   vellarin_tests: the processor (its posted calls, the program timer, teardown), host programs,
#     the geometry exchange, and every Teardown* suite.
#   vellarin_realtime_tests: all of it (no allocation, stress, the pitch voices' memory handed
#     between the publishing thread and the audio thread), audio and parameter threads.
#   vellarin_editor_tests: what crosses threads or leaves work to the message loop: changes
#     from another thread, posted calls, running timers, closing with work in flight.
declare -A filters=(
    [vellarin_tests]="Processor.*:StateContainer.*:*/BusLayouts.*:HostPrograms.*:GeometryExchange.*:Teardown*:*/Teardown*"
    [vellarin_realtime_tests]="*"
    [vellarin_editor_tests]="HarnessTest.BoundedMessageLoopDeliversPostedCalls:ParameterAttachmentTest.*:ParamsPanelThreads.*:PluginEditorTest.*:EditorActions.TheModifiedMarkStaysOnAfterTameChangesTheSound:EditorActions.DeletingTakesAClickOnDeleteNotAKey:EditorActions.ClosingTheWindowWithADialogOpenIsSafe:Keyboard.AFreshlyOpenedWindowTakesTheKeys"
)
binaries=(vellarin_tests vellarin_realtime_tests vellarin_editor_tests)

CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$build" -DVELLARIN_TSAN=ON > /dev/null
cmake --build "$build" -j"$jobs" --target "${binaries[@]}"

# The same homes the tests get under CTest (tests/CMakeLists.txt), never the real one.
home="$build/test-home"
editor_home="$home/editor"
mkdir -p "$home" "$editor_home/.config" "$build/tsan-logs"

# Exit code 66 on the first report, so a report can never pass as a failed assertion.
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
# Only for a race inside JUCE itself that is known to be harmless, one commented entry each;
# never for our own code. None is needed today.
if [ -f "$root/tests/tsan.supp" ]; then
    TSAN_OPTIONS="suppressions=$root/tests/tsan.supp $TSAN_OPTIONS"
fi

status=0
for binary in "${binaries[@]}"; do
    env=(HOME="$home")
    if [ "$binary" = vellarin_editor_tests ]; then
        env=(HOME="$editor_home" XDG_CONFIG_HOME="$editor_home/.config" VELLARIN_EDITOR_TEST_ENV=1)
    fi
    log="$build/tsan-logs/$binary.log"
    echo "tsan: $binary --gtest_filter='${filters[$binary]}'"
    if env "${env[@]}" xvfb-run -a "$build/tests/$binary" --gtest_filter="${filters[$binary]}" > "$log" 2>&1; then
        grep -E "^\[  (PASSED|SKIPPED) " "$log" || true
    else
        code=$?
        status=1
        grep -E "^\[  (PASSED|FAILED|SKIPPED) " "$log" || true
        if grep -q "WARNING: ThreadSanitizer" "$log"; then
            echo "tsan: $binary: ThreadSanitizer report (exit $code), see $log:"
            sed -n '/WARNING: ThreadSanitizer/,/^SUMMARY: ThreadSanitizer/p' "$log" | head -n 80
        else
            echo "tsan: $binary failed (exit $code), see $log:"
            tail -n 40 "$log"
        fi
    fi
done

[ "$status" -eq 0 ] && echo "tsan: no report, every test passed"
exit "$status"
