#!/usr/bin/env bash
# Builds the fuzz targets (restoring a project state, loading a user preset file) with clang
# (libFuzzer, AddressSanitizer, UBSan) in build/fuzz and runs each for half of a bounded time,
# starting from its seed corpus of real files. First it runs the editor teardown check, which the
# user preset target carries.
# Any crash, sanitizer report or broken invariant fails the run and leaves the input that
# caused it in build/fuzz/findings.
#   usage: scripts/fuzz.sh [SECONDS]   (default 60)
set -euo pipefail

seconds="${1:-60}"
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/fuzz"

CC=clang CXX=clang++ cmake -S "$root/tests/fuzz" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build "$build" -j"${JOBS:-2}"

# The time is shared between the targets. New inputs go to a working corpus per target in the
# build tree; the committed seeds stay untouched.
mkdir -p "$build/findings" "$build/home"
each=$(( seconds / 2 > 0 ? seconds / 2 : 1 ))

run_target () # name, binary, seed corpus, dictionary
{
    mkdir -p "$build/corpus-$1"
    echo "fuzz: $1 for ${each} s"
    HOME="$build/home" "$build/$2" \
        -max_total_time="$each" -max_len=16384 -rss_limit_mb=2048 -timeout=10 \
        -dict="$4" -artifact_prefix="$build/findings/$1-" \
        -print_final_stats=1 "$build/corpus-$1" "$3" 2> "$build/last-run-$1.log" \
        || { tail -n 60 "$build/last-run-$1.log"; echo "fuzz: FAILED (input saved in $build/findings)"; exit 1; }
    grep -E "^(stat::number_of_executed_units|stat::peak_rss_mb)" "$build/last-run-$1.log" || true
}

echo "sanitizers: editor teardown check"
VELLARIN_EDITOR_TEARDOWN_CHECK=1 HOME="$build/home" "$build/vellarin_user_preset_fuzz" -runs=0 \
    > "$build/last-run-teardown.log" 2>&1 \
    || { tail -n 60 "$build/last-run-teardown.log"; echo "sanitizers: editor teardown check FAILED"; exit 1; }
tail -n 1 "$build/last-run-teardown.log"

run_target "state" vellarin_state_fuzz "$root/tests/fuzz/corpus" "$root/tests/fuzz/state.dict"
run_target "user-preset" vellarin_user_preset_fuzz "$root/tests/fuzz/user-preset-corpus" "$root/tests/fuzz/user-preset.dict"
echo "fuzz: no failure"
