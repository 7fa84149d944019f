#!/usr/bin/env bash
# Builds the project-state fuzz target with clang (libFuzzer, AddressSanitizer, UBSan) in
# build/fuzz and runs it for a bounded time, starting from the seed corpus of real states.
# Any crash, sanitizer report or broken invariant fails the run and leaves the input that
# caused it in build/fuzz/findings.
#   usage: scripts/fuzz.sh [SECONDS]   (default 60)
set -euo pipefail

seconds="${1:-60}"
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/fuzz"

CC=clang CXX=clang++ cmake -S "$root/tests/fuzz" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build "$build" -j"${JOBS:-2}"

# New inputs go to a working corpus in the build tree; the committed seeds stay untouched.
mkdir -p "$build/corpus" "$build/findings" "$build/home"
echo "fuzz: restoring project states for ${seconds} s"
HOME="$build/home" "$build/vellarin_state_fuzz" \
    -max_total_time="$seconds" -max_len=16384 -rss_limit_mb=2048 -timeout=10 \
    -dict="$root/tests/fuzz/state.dict" -artifact_prefix="$build/findings/" \
    -print_final_stats=1 "$build/corpus" "$root/tests/fuzz/corpus" 2> "$build/last-run.log" \
    || { tail -n 60 "$build/last-run.log"; echo "fuzz: FAILED (input saved in $build/findings)"; exit 1; }
grep -E "^(stat::number_of_executed_units|stat::peak_rss_mb)" "$build/last-run.log" || true
echo "fuzz: no failure"
