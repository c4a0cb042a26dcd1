#!/usr/bin/env bash
# Soak run (not part of CI's default run): builds the soak program with AddressSanitizer and its
# leak checker in build-soak and runs twenty whole calibrations in a row in one process through
# the calibration window on the simulated instrument, on virtual time. Prints the resident set
# size at start and after each run; fails on a failed run, a memory error or a leak.
# Usage: scripts/soak.sh [RUNS]   (default 20)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${AZIMBRA_SOAK_BUILD:-$root/build-soak}
jobs=${AZIMBRA_SOAK_JOBS:-2}
export AZIMBRA_SOAK_RUNS=${1:-20}

generator=()
command -v ninja >/dev/null && [ ! -f "$build/Makefile" ] && generator=(-G Ninja)
cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DAZIMBRA_BUILD_BENCH=OFF -DAZIMBRA_SANITIZE=address,undefined >/dev/null
cmake --build "$build" --parallel "$jobs" --target azimbra_soak

suppressions=$root/tests/gui/lsan.supp
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
[ -f "$suppressions" ] && export LSAN_OPTIONS=suppressions=$suppressions:print_suppressions=0
"$build/tests/soak/azimbra_soak" --gtest_color=no
