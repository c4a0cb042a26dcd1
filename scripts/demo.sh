#!/usr/bin/env bash
# The README's main job: installs and builds what is missing, then runs Azimbra.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build" >/dev/null
exec "$root/build/src/app/azimbra" "$@"
