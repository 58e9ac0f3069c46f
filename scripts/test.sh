#!/usr/bin/env bash
# Every test: the native suite, then the same suite under AddressSanitizer with
# UndefinedBehaviorSanitizer and under ThreadSanitizer, then under valgrind, and the fuzzer for a
# minute; then both DLLs, loaded by real Windows processes under Wine in the end-to-end suite, with
# the examples; then the ZIPs that hosts download.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh
ardune_install_packages "${ARDUNE_PACKAGES[@]}"

for preset in native-debug native-asan native-tsan; do
  ardune_build "$preset"
  ctest --preset "$preset" -j "$(nproc)"
done
bash scripts/valgrind.sh
bash scripts/fuzz.sh 60
bash scripts/e2e.sh x86 x64
# The two ZIPs, each unpacked and used as a host developer uses it, down to the C example built
# against it and run under Wine.
bash scripts/package.sh x86 x64
# The x86 window test's screenshot is the picture of the example in the docs. The same window
# gives the same file, so git sees a change only when the window itself changed.
mkdir -p docs/images
cp build/windows-x86/screenshots/volume-window.png docs/images/volume-window.png
# The benchmarks, each run once and briefly so that they keep working; no figure is judged here.
bash scripts/bench.sh --quick
echo "=== every test passed"
