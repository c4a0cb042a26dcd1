#!/usr/bin/env bash
# CPU the whole program uses in one unattended calibration on kobsim (real time, a pty bound to a
# COM number in a private settings folder): user and system seconds of azimbra and, for
# comparison, of kobsim, with the wall time. A measurement, not a test: it fails only when the
# calibration itself fails.
# Usage: scripts/cpu-run.sh [build-dir]   (AZIMBRA_CPU_COM picks the COM number, default 29)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build}")
com=${AZIMBRA_CPU_COM:-29}

[ -x "$build/src/app/azimbra" ] && [ -x "$build/sim/kobsim" ] || {
  echo "build azimbra and kobsim first: cmake --build $build --target azimbra kobsim" >&2
  exit 2
}

run=$(mktemp -d "${TMPDIR:-/tmp}/azimbra-cpu-XXXXXX")
# shellcheck source=scripts/kobsim-session.sh
source "$root/scripts/kobsim-session.sh"
start_kobsim_session "$run" "$com" "$build"
export QT_QPA_PLATFORM=offscreen

# kobsim's own ticks from /proc (fields 14 and 15), before and after.
ticks() { awk '{print $14 + $15}' "/proc/$sim/stat"; }
sim_before=$(ticks)

status=0
cd "$run"
/usr/bin/time -f "%U %S %e" -o "$run/azimbra.time" \
  "$build/src/app/azimbra" --unattended --timeout=900 >"$run/azimbra.out" 2>&1 || status=$?
sim_after=$(ticks)
finish
trap - EXIT

read -r user sys wall <"$run/azimbra.time"
hz=$(getconf CLK_TCK)
awk -v u="$user" -v s="$sys" -v w="$wall" -v a="$sim_before" -v b="$sim_after" -v hz="$hz" 'BEGIN {
  printf "azimbra: %.2f s CPU (user %.2f, system %.2f) in %.1f s wall\n", u + s, u, s, w
  printf "kobsim:  %.2f s CPU in the same time\n", (b - a) / hz
}'
grep -h '^TRUTH' "$run/kobsim.out" || true
if [ "$status" -ne 0 ]; then
  echo "the calibration failed (exit $status); its output:" >&2
  cat "$run/azimbra.out" >&2
fi
rm -rf "$run"
exit "$status"
