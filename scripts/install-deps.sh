#!/usr/bin/env bash
# Installs the Debian packages the project needs. "run" for building and running,
# "test" adds what the tests and benchmarks use. Does nothing when all are present.
set -euo pipefail

build_pkgs=(cmake ninja-build g++ pkg-config qt6-base-dev libgl-dev libsqlite3-dev libsodium-dev libpq-dev fonts-liberation2 libx11-dev
  pxlib-dev libxlsxwriter-dev libzip-dev libfreexl-dev libfontconfig-dev
  qt6-l10n-tools)
test_pkgs=(xvfb xauth openbox xdotool imagemagick poppler-utils sqlite3 x11-utils unzip postgresql-15 postgresql-client-15
  desktop-file-utils appstream lintian dpkg-dev file librsvg2-bin man-db bsdextrautils faketime)

pkgs=("${build_pkgs[@]}")
[ "${1:-run}" = test ] && pkgs+=("${test_pkgs[@]}")

missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
