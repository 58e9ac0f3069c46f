#!/usr/bin/env bash
# The ZIPs that hosts download, one per architecture (both when none is named), into
# build/packages/, each then checked as a host developer meets it (tests/package/check-package.sh).
#
#   bash scripts/package.sh [x86] [x64]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh
ardune_install_packages "${ARDUNE_PACKAGES[@]}"

architectures=("$@")
[ ${#architectures[@]} -gt 0 ] || architectures=(x86 x64)
mkdir -p build/packages

for arch in "${architectures[@]}"; do
  preset=windows-$arch
  ardune_build "$preset"
  (cd "build/$preset" && cpack -B "$PWD/../packages" >/dev/null)
  zip=$(ls build/packages/Ardune-*-"$arch".zip)
  echo "=== $zip"
  bash tests/package/check-package.sh "$arch" "$zip" "build/$preset"
done
