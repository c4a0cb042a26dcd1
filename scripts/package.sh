#!/usr/bin/env bash
# Builds the Debian package azimbra_<version>_<arch>.deb and prints its path on the last line.
# Usage: scripts/package.sh [build-dir]
#   A build folder that is already configured is packaged as it is (CI packages its test build);
#   otherwise the folder (default build-release) is configured as a Release build of the
#   programs alone. Install the result with: sudo apt install ./build-release/azimbra_*.deb
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-release}
"$root/scripts/install-deps.sh"
if [ -f "$build/CMakeCache.txt" ]; then
    "$root/scripts/build.sh" "$build"
else
    "$root/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=Release -DAZIMBRA_BUILD_TESTS=OFF \
        -DAZIMBRA_BUILD_BENCH=OFF
fi
cd "$build"
rm -f azimbra_*.deb
if ! log=$(cpack -G DEB 2>&1); then
    echo "$log" >&2
    exit 1
fi
deb=$(ls "$PWD"/azimbra_*.deb)
echo "$deb"
