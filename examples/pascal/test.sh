#!/usr/bin/env bash
# The Pascal example built for win64 with Debian's Free Pascal, then run under Wine beside the x64
# Ardune.dll as the C++ example is (examples/test-under-wine.sh).
#
#   bash examples/pascal/test.sh OUTPUT_FOLDER X64_ARDUNE_DLL
set -euo pipefail

output=${1:?usage: test.sh OUTPUT_FOLDER X64_ARDUNE_DLL} dll=${2:?usage: test.sh OUTPUT_FOLDER X64_ARDUNE_DLL}
here="$(cd "$(dirname "$0")" && pwd)"
rm -rf "$output"
bash "$here/build-win64.sh" "$output"
cp "$dll" "$output/"
bash "$here/../test-under-wine.sh" x64 "$output/ArduneExample.exe"
