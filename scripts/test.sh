#!/usr/bin/env bash
# Every test: the native suite, then the same suite under AddressSanitizer with
# UndefinedBehaviorSanitizer and under ThreadSanitizer; the two DLLs are built as well, so that a
# change that breaks the Windows build fails here too. Then the native suite under valgrind, and
# the fuzzer for a minute.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh
ardune_install_packages "${ARDUNE_PACKAGES[@]}"

for preset in native-debug native-asan native-tsan; do
  ardune_build "$preset"
  ctest --preset "$preset" -j "$(nproc)"
done
for preset in windows-x86 windows-x64; do
  ardune_build "$preset"
done
bash scripts/valgrind.sh
bash scripts/fuzz.sh 60
echo "=== every test passed"
