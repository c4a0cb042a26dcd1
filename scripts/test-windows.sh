#!/usr/bin/env bash
# The portable core on Windows: cross-builds it with MinGW-w64 (cmake/mingw-w64.cmake, only the
# core: no Qt, no TinyXML) and runs its test programs under wine in a private wine prefix. The
# serial side is tested against kobsim: wine maps COM21 to kobsim's pseudo-terminal
# ($WINEPREFIX/dosdevices/com21 -> /dev/pts/N), so CreateFile, SetCommState, ReadFile, WriteFile
# and WaitCommEvent reach the simulated instrument. What wine cannot prove is listed in README.
# Usage: scripts/test-windows.sh [build-dir]   (default build-windows; kobsim for this machine
# is built in <build-dir>-host; AZIMBRA_WINE_TIMEOUT bounds each test program, default 600 s)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build-windows}")
host="$build-host"
com=21
per_test=${AZIMBRA_WINE_TIMEOUT:-600}

wine64=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
[ -x "$wine64" ] || { echo "no wine64 (Debian: wine64; its loader is /usr/lib/wine/wine64)" >&2; exit 2; }
command -v x86_64-w64-mingw32-g++-posix >/dev/null ||
  { echo "no MinGW-w64 compiler (Debian: g++-mingw-w64-x86-64-posix)" >&2; exit 2; }

generator=()
command -v ninja >/dev/null && [ ! -f "$build/Makefile" ] && generator=(-G Ninja)
cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
  -DAZIMBRA_CORE_ONLY=ON -DAZIMBRA_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --parallel "$(nproc)"
# kobsim runs on this machine: the core alone is enough for it.
cmake -S "$root" -B "$host" "${generator[@]}" -DAZIMBRA_CORE_ONLY=ON -DAZIMBRA_BUILD_TESTS=OFF \
  -DAZIMBRA_BUILD_BENCH=OFF >/dev/null
cmake --build "$host" --parallel "$(nproc)" --target kobsim

run=$(mktemp -d "${TMPDIR:-/tmp}/azimbra-wine-XXXXXX")
export WINEPREFIX="$run/prefix" WINEARCH=win64 WINEDEBUG=-all
# No Mono or Gecko: the tests are console programs.
export WINEDLLOVERRIDES="mscoree,mshtml="
sim=""
finish() {
  if [ -n "$sim" ] && kill -0 "$sim" 2>/dev/null; then
    kill -TERM "$sim" 2>/dev/null || true
    wait "$sim" 2>/dev/null || true
  fi
  "$wineserver" -k 2>/dev/null || true
  rm -rf "$run"
}
trap finish EXIT
trap "exit 143" TERM INT

echo "== wine prefix"
timeout 300 "$wine64" wineboot --init >/dev/null 2>&1
"$wineserver" -w

echo "== kobsim on COM$com"
"$host/sim/kobsim" --com "$com" --map "$run/ComPorts.txt" --log "$run/kobsim.log" \
  >"$run/kobsim.out" 2>&1 &
sim=$!
for _ in $(seq 100); do
  grep -q '^READY' "$run/kobsim.out" 2>/dev/null && break
  kill -0 "$sim" 2>/dev/null || { cat "$run/kobsim.out" >&2; exit 1; }
  sleep 0.1
done
pty=$(sed -n 's/^READY COM[0-9]*=\([^ ]*\) .*/\1/p' "$run/kobsim.out")
[ -n "$pty" ] || { echo "kobsim did not start" >&2; exit 1; }
ln -sfn "$pty" "$WINEPREFIX/dosdevices/com$com"
export AZIMBRA_WINE_COM=$com

echo "== tests under wine"
cd "$build"
ctest --output-on-failure --timeout "$per_test"
