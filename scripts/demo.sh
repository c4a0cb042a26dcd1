#!/usr/bin/env bash
# The README's main job: builds what is missing, starts the simulated instrument (kobsim) on a
# pseudo-terminal bound to a COM number in a private settings folder, and runs Azimbra on it.
# With a display the main window opens on that port and you press Calibrate; without one the
# same calibration runs unattended. The simulated operator turns the instrument nose-down and
# nose-up as well as level, and the calibration uses them ("Use Pitch/Roll?" Yes): the accurate
# way, the only one that measures a constant heading offset and the error when tilted. Either way
# it ends with the simulator's true heading error before and after. Your own Azimbra settings and
# documents are never touched.
# Usage: scripts/demo.sh [--unattended] [build-dir]   (AZIMBRA_DEMO_COM picks the COM number)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
unattended=0
if [ "${1:-}" = "--unattended" ]; then
  unattended=1
  shift
fi
build=$(realpath -m "${1:-$root/build}")
com=${AZIMBRA_DEMO_COM:-21}
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  unattended=1
fi

"$root/scripts/install-deps.sh"
generator=()
command -v ninja >/dev/null && [ ! -f "$build/Makefile" ] && generator=(-G Ninja)
[ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" "${generator[@]}" >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target azimbra kobsim >/dev/null

demo=$(mktemp -d "${TMPDIR:-/tmp}/azimbra-demo-XXXXXX")
# shellcheck source=scripts/kobsim-session.sh
source "$root/scripts/kobsim-session.sh"
start_kobsim_session "$demo" "$com" "$build"

status=0
cd "$demo" # the calibration data files and the stream file go to the current folder
if [ "$unattended" -eq 1 ]; then
  echo "Calibrating COM$com unattended (the simulated operator turns the instrument)..."
  "$build/src/app/azimbra" --unattended --pitch-roll --timeout=900 \
    --screenshot="$demo/calibration.png" ||
    status=$?
else
  echo "Main window on COM$com: press Calibrate, select \"Use Pitch/Roll?\" Yes, then Start; the"
  echo "simulated operator turns the instrument level, nose-down and nose-up. Close the windows"
  echo "when done."
  "$build/src/app/azimbra" || true # 1 after Close, 2 after Esc: both are a normal end
fi

finish
trap - EXIT
echo "Files of this run: $demo"
grep -E '^(STATE|TRUTH)' "$demo/kobsim.out" || echo "kobsim reported nothing at exit"
exit "$status"
