#!/usr/bin/env bash
# The end-to-end suite: for each architecture (both when none is named), builds the DLL, the tool
# and the test hosts, then runs the hosts under Wine with ctest. The suite starts a private Wine
# prefix and audio server and stops them itself; they are stopped here too on the way out,
# whatever happened.
#
#   bash scripts/e2e.sh [x86] [x64]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh
ardune_install_packages "${ARDUNE_PACKAGES[@]}"

architectures=("$@")
[ ${#architectures[@]} -gt 0 ] || architectures=(x86 x64)

sessions=()
stop_sessions() {
  ardune_stop_wine_sessions "${sessions[@]}"
}
trap stop_sessions EXIT

for arch in "${architectures[@]}"; do
  preset=windows-$arch
  ardune_build "$preset"
  sessions+=("$PWD/build/$preset/e2e-session $arch")
  echo "=== end-to-end under Wine, $arch"
  ctest --test-dir "build/$preset" -L e2e --output-on-failure
done
