#!/usr/bin/env bash
# The ZIPs that hosts download, one per architecture (both when none is named), and the debug ZIP
# beside each, into build/packages/; each pair is then checked as a host developer meets it
# (tests/package/check-package.sh). The ZIPs are named by the build's version: those of another
# version left in build/packages are left alone.
#
#   bash scripts/package.sh [x86] [x64]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh
ardune_install_packages "${ARDUNE_PACKAGES[@]}"

architectures=("$@")
[ ${#architectures[@]} -gt 0 ] || architectures=(x86 x64)
packages="$PWD/build/packages"
mkdir -p "$packages"
# CPack's own staging folder, which holds nothing once it is done.
staging=$(mktemp -d)
trap 'rm -rf "$staging"' EXIT

for arch in "${architectures[@]}"; do
  preset=windows-$arch
  ardune_build "$preset"
  cmake --build --preset "$preset" --target ardune_debug_package
  # shellcheck source=SCRIPTDIR/../cmake/build-facts.sh.in
  source "build/$preset/build-facts.sh"
  (cd "build/$preset" && cpack -B "$staging" >/dev/null)
  mv -f "$staging/$ardune_package_name.zip" "build/$preset/$ardune_debug_package_name.zip" \
    "$packages/"
  echo "=== $packages/$ardune_package_name.zip, $ardune_debug_package_name.zip"
  bash tests/package/check-package.sh "build/$preset" "$packages"
done

# The packages of host developers' own ecosystems hold both architectures, so they are made once
# both are built and checked: the NuGet package, Ardune.VERSION.nupkg, from their ZIPs
# (scripts/package-nuget.sh), and the npm package of the Node binding, one tarball checked for
# each architecture under Wine (scripts/package-npm.sh).
if [[ " ${architectures[*]} " == *" x86 "* && " ${architectures[*]} " == *" x64 "* ]]; then
  bash scripts/package-nuget.sh
  bash scripts/package-npm.sh
fi
