#!/usr/bin/env bash
# Builds the libFuzzer targets (tests/fuzz/*_fuzz.cpp) with clang in build-fuzz and runs each on
# a temporary copy of its seed corpus tests/fuzz/corpus/<name>/ (the repository's corpus stays
# as it is). Usage: scripts/fuzz.sh SECONDS  -- shared among the targets, at least 10 s each.
# Fails when a target cannot be built or finds a crash.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
total=${1:-60}
build=${AZIMBRA_FUZZ_BUILD:-$root/build-fuzz}
jobs=${AZIMBRA_FUZZ_JOBS:-$(nproc)}

targets=()
for src in "$root"/tests/fuzz/*_fuzz.cpp; do
    [ -e "$src" ] || continue
    targets+=("$(basename "$src" .cpp)")
done
if [ ${#targets[@]} -eq 0 ]; then
    echo "fuzz: no targets"
    exit 0
fi

generator=()
command -v ninja >/dev/null && [ ! -f "$build/Makefile" ] && generator=(-G Ninja)
CC=clang CXX=clang++ cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Debug \
    -DAZIMBRA_BUILD_FUZZ=ON -DAZIMBRA_BUILD_TESTS=OFF -DAZIMBRA_BUILD_BENCH=OFF \
    -DAZIMBRA_SANITIZE=fuzzer-no-link,address,undefined >/dev/null
cmake --build "$build" --parallel "$jobs" --target "${targets[@]}"

per=$((total / ${#targets[@]}))
[ "$per" -lt 10 ] && per=10
failed=0
for target in "${targets[@]}"; do
    name=${target%_fuzz}
    work=$(mktemp -d)
    mkdir -p "$work/corpus" "$work/artifacts"
    [ -d "$root/tests/fuzz/corpus/$name" ] && cp -R "$root/tests/fuzz/corpus/$name/." "$work/corpus/"
    echo "== $target: ${per}s"
    if ! (cd "$work" && QT_QPA_PLATFORM=offscreen "$build/tests/fuzz/$target" \
            -max_total_time="$per" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
            -artifact_prefix="$work/artifacts/" "$work/corpus" 2>&1 | tail -n 25); then
        echo "fuzz: $target FAILED; artifacts kept in $work/artifacts"
        failed=1
        continue
    fi
    rm -rf "$work"
done
exit $failed
