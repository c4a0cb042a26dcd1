#!/usr/bin/env bash
# Installs the Debian packages Azimbra needs; only what is missing, so a second run is quick.
set -euo pipefail

packages=(
  build-essential cmake pkg-config ninja-build
  qt6-base-dev libtinyxml-dev libexpat1-dev
  libgtest-dev libgmock-dev libbenchmark-dev libxml2-utils
  # setfacl and getfacl: the tests of access control lists kept on the host's file
  acl
  fonts-dejavu-core fonts-noto-cjk poppler-utils qt6-translations-l10n
  clang libclang-rt-14-dev
  # the Debian package: icon sizes from the SVG, manual pages from --help, library dependencies
  qt6-svg-dev help2man dpkg-dev file
  # the portable core's Windows build and its tests under wine
  g++-mingw-w64-x86-64-posix wine64 googletest
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [ "$status" = "installed" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
as_root=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "Need root (or sudo) to install: ${missing[*]}" >&2; exit 1; }
  as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -q
"${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
