#!/usr/bin/env bash
# Soak runs (not part of CI's default run), in two modes:
#
# scripts/soak.sh [RUNS]   (default 20)
#   Builds the soak program with AddressSanitizer and its leak checker in build-soak and runs RUNS
#   whole calibrations in a row in one process through the calibration window on the simulated
#   instrument, on virtual time. Prints the resident set size at start and after each run; fails
#   on a failed run, a memory error or a leak.
#
# scripts/soak.sh --load [ROUNDS]   (default 3)
#   Builds the suite in build (as scripts/test.sh does) and runs all of it ROUNDS times beside two
#   CPU-bound processes that it starts and stops itself, as on a shared, busy CI machine. Prints
#   each round's failures and the slowest test programs and test cases; fails if any round failed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

soak_leaks() {
    local build=${AZIMBRA_SOAK_BUILD:-$root/build-soak}
    local jobs=${AZIMBRA_SOAK_JOBS:-2}
    export AZIMBRA_SOAK_RUNS=${1:-20}

    local generator=()
    command -v ninja >/dev/null && [ ! -f "$build/Makefile" ] && generator=(-G Ninja)
    cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DAZIMBRA_BUILD_BENCH=OFF -DAZIMBRA_SANITIZE=address,undefined >/dev/null
    cmake --build "$build" --parallel "$jobs" --target azimbra_soak

    local suppressions=$root/tests/gui/lsan.supp
    export QT_QPA_PLATFORM=offscreen
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
    [ -f "$suppressions" ] && export LSAN_OPTIONS=suppressions=$suppressions:print_suppressions=0
    "$build/tests/soak/azimbra_soak" --gtest_color=no
}

# The test cases of one round, slowest first: "seconds program Suite.Case" from GoogleTest's XML.
cases_by_time() {
    local xml
    for xml in "$1"/*.xml; do
        [ -f "$xml" ] || continue
        sed -n 's/.*<testcase name="\([^"]*\)".* time="\([^"]*\)".* classname="\([^"]*\)".*/\2 \3.\1/p' \
            "$xml" | sed "s|^\([^ ]*\) |\1 $(basename "$xml" .xml) |"
    done | sort -rn
}

busy=()
stop_busy() {
    local pid
    for pid in "${busy[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    busy=()
}

soak_load() {
    local rounds=${1:-3}
    local build=${AZIMBRA_LOAD_BUILD:-$root/build}
    local logs=${AZIMBRA_LOAD_LOGS:-$build/soak-load}
    case $rounds in '' | *[!0-9]* | 0)
        echo "soak.sh --load: ROUNDS must be a positive number" >&2
        exit 2
        ;;
    esac

    local generator=()
    command -v ninja >/dev/null && [ ! -f "$build/Makefile" ] && generator=(-G Ninja)
    cmake -S "$root" -B "$build" "${generator[@]}" >/dev/null
    cmake --build "$build" --parallel "$(nproc)"
    rm -rf "$logs"
    mkdir -p "$logs"

    # Two processes that never sleep; stopped however this script ends.
    trap stop_busy EXIT
    trap 'stop_busy; exit 130' INT
    trap 'stop_busy; exit 143' TERM
    yes >/dev/null &
    busy+=("$!")
    yes >/dev/null &
    busy+=("$!")
    echo "== soak under load: $rounds rounds of the whole suite beside two CPU-bound processes" \
        "(pids ${busy[*]}; $(nproc) processors; load average $(cut -d' ' -f1-3 /proc/loadavg))"

    local failed_rounds=0 round start seconds status log
    for ((round = 1; round <= rounds; ++round)); do
        log=$logs/round$round.log
        mkdir -p "$logs/round$round"
        start=$(date +%s)
        status=0
        (cd "$build" && QT_QPA_PLATFORM=offscreen GTEST_OUTPUT="xml:$logs/round$round/" \
            ctest --output-on-failure --parallel "$(nproc)") >"$log" 2>&1 || status=$?
        seconds=$(($(date +%s) - start))
        echo
        echo "== round $round: $( ((status == 0)) && echo clean || echo FAILED) in ${seconds} s" \
            "($(grep -E '^[0-9]+% tests passed' "$log" || echo 'no summary'); load average" \
            "$(cut -d' ' -f1-3 /proc/loadavg))"
        if ((status != 0)); then
            failed_rounds=$((failed_rounds + 1))
            echo "failed programs:"
            sed -n '/The following tests FAILED:/,$p' "$log" | grep -E '^[[:space:]]+[0-9]+ - ' || true
            echo "failed test cases:"
            grep -E '^\[  FAILED  \] [A-Za-z_]+\.' "$log" | sort -u || true
            grep -E '^[^ ]+:[0-9]+: Failure' -A3 "$log" | head -40 || true
        fi
        echo "programs, slowest first (seconds):"
        grep -E '^ *[0-9]+/[0-9]+ Test +#[0-9]+: ' "$log" |
            sed -E 's/.*Test +#[0-9]+: ([^ ]+) .* ([0-9.]+) sec$/\2 \1/' | sort -rn |
            awk '{ printf "%s %s %.1f", (NR % 6 == 1 ? (NR > 1 ? "\n" : "") " " : ","), $2, $1 }
                 END { print "" }'
        echo "slowest test cases:"
        cases_by_time "$logs/round$round" | head -8 |
            awk '{ printf "  %8.3f s  %-12s %s\n", $1, $2, $3 }'
    done
    stop_busy
    echo
    echo "== $((rounds - failed_rounds)) of $rounds rounds clean; logs in $logs"
    ((failed_rounds == 0))
}

if [ "${1:-}" = "--load" ]; then
    soak_load "${2:-3}"
else
    soak_leaks "${1:-20}"
fi
