#!/usr/bin/env bash
# Builds the Pascal example for win64 with Debian's Free Pascal. Debian ships no Windows run-time
# units for it, but its compiler targets win64 (internal assembler and linker), and the run time's
# source is packaged (fpc-source): the units the example needs are built from it first.
#
#   bash examples/pascal/build-win64.sh OUTPUT_FOLDER    leaves OUTPUT_FOLDER/ArduneExample.exe
set -euo pipefail

output=${1:?usage: build-win64.sh OUTPUT_FOLDER}
example="$(cd "$(dirname "$0")" && pwd)"
version=$(fpc -iV)
rtl=/usr/share/fpcsrc/$version/rtl
[ -f "$rtl/win64/system.pp" ] || { echo "no run-time source at $rtl: install fpc-source" >&2; exit 2; }
units=$output/units
mkdir -p "$units"
# A build that fails leaves no half-built units to be taken for whole ones by the next build; its
# log has been shown.
trap '[ $? -eq 0 ] || rm -rf "$units"' EXIT

target=(-Twin64 -Px86_64)
# Warnings are errors for the example, not for the run time's own source.
rtl_options=("${target[@]}" -Sg -FU"$units" -Fu"$units" -Fi"$rtl/inc" -Fi"$rtl/x86_64"
  -Fi"$rtl/win" -Fi"$rtl/win/wininc" -Fu"$rtl/inc" -Fu"$rtl/win" -Fu"$rtl/objpas")
# Each unit with its folder's own options; the system unit is the one built without a system unit.
compile_unit() {
  (cd "$rtl/win64" && fpc "${rtl_options[@]}" "$@") >"$units/build.log" 2>&1 ||
    { cat "$units/build.log" >&2; exit 1; }
}
compile_unit -Us system.pp
for unit in sysinit.pp ../objpas/objpas.pp ../inc/fpintres.pp windows.pp; do
  compile_unit "$unit"
done

fpc "${target[@]}" -Sew -Fu"$units" -FU"$output" -FE"$output" "$example/ArduneExample.dpr" \
  >"$output/build.log" 2>&1 || { cat "$output/build.log" >&2; exit 1; }
echo "built $output/ArduneExample.exe"
