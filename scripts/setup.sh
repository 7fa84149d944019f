#!/usr/bin/env bash
# Installs every Debian package the build, tests, demo and benchmarks need.
# Idempotent: only missing packages are installed, and the package index is
# refreshed at most once per run. Works as root (no sudo needed) or through sudo.
#   usage: scripts/setup.sh [--tsan]   (--tsan: only what `make tsan` needs)
set -euo pipefail

packages=(
    build-essential cmake pkg-config ccache git
    juce-modules-source          # JUCE 7 modules, CMake package, juceaide, LV2 helper
    librubberband-dev            # pitch voices
    libfftw3-dev                 # the spectral pitch shifter's transforms
    libgtest-dev libgmock-dev    # tests
    libbenchmark-dev             # make bench
    xvfb xauth                   # a virtual display for editor and hosting tests
    lilv-utils                   # lv2ls / lv2info to check the installed LV2 bundle
    lv2-dev                      # the LV2 vocabulary (plug-in classes, units) hosts read the bundle with
    ardour                       # a real DAW, run headless, in the hosting tests (with ACE Reasonable Synth)
    clang libclang-rt-14-dev     # the state fuzzer (libFuzzer, sanitizers)
    jalv jackd2 jack-tools       # the LV2 bundle in a real host: jalv on a dummy JACK server
    libjack-jackd2-dev           # the Standalone's own JACK device type (audio and MIDI ports)
    sox                          # the click track that host test plays
    xdotool imagemagick python3  # the editor end-to-end test: drives the Standalone, screenshots, checks
)

# The ThreadSanitizer run configures the same project with clang and runs three test binaries
# under a virtual display; none of the hosts, players or tools for the other tests.
if [ "${1:-}" = "--tsan" ]; then
    packages=(
        build-essential cmake pkg-config ccache
        juce-modules-source librubberband-dev libfftw3-dev libjack-jackd2-dev
        libgtest-dev libgmock-dev libbenchmark-dev   # the benchmarks are configured with the rest
        xvfb xauth
        clang-14 libclang-rt-14-dev                  # ThreadSanitizer's compiler and runtime
    )
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    echo "setup: all ${#packages[@]} required packages are installed."
    exit 0
fi

as_root=()
if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then
        as_root=(sudo)
    else
        echo "setup: missing packages (${missing[*]}) and not root; install them as root and retry." >&2
        exit 1
    fi
fi

echo "setup: installing ${#missing[@]} missing package(s): ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
echo "setup: done."
