#!/usr/bin/env bash
# Runs the fuzzer (the native-fuzz build) for the given number of seconds, 60 by default, starting
# from the committed corpus in fuzz/corpus; fails on any finding, which it leaves in
# build/native-fuzz/findings. New inputs go to a scratch folder, so the committed corpus stays as
# it is; `bash scripts/fuzz.sh 3600 --keep` adds what a long run found to it, minimised.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh
ardune_install_packages "${ARDUNE_PACKAGES[@]}"
ardune_build native-fuzz

seconds="${1:-60}"
keep="${2:-}"
fuzzer=build/native-fuzz/fuzz/ardune_fuzzer
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p build/native-fuzz/findings

# A finding's stack is only readable with the symbolizer, which is not on the PATH of every machine.
symbolizer=/usr/lib/llvm-14/bin/llvm-symbolizer
[ ! -x "$symbolizer" ] || export ASAN_SYMBOLIZER_PATH="$symbolizer" UBSAN_SYMBOLIZER_PATH="$symbolizer"

echo "=== fuzzing for ${seconds}s"
"$fuzzer" -max_total_time="$seconds" -max_len=512 -timeout=30 -print_final_stats=1 \
  -artifact_prefix=build/native-fuzz/findings/ "$scratch" fuzz/corpus

if [ "$keep" = "--keep" ]; then
  "$fuzzer" -merge=1 fuzz/corpus "$scratch"
fi
