#!/usr/bin/env bash
# The main job: builds the native library and both DLLs, and shows what each DLL exports and
# imports.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh
ardune_install_packages "${ARDUNE_PACKAGES[@]}"

for preset in native-debug windows-x86 windows-x64; do
  ardune_build "$preset"
done

show_dll() {
  local objdump=$1 dll=$2
  echo
  echo "=== $dll ($(stat -c %s "$dll") bytes)"
  "$objdump" -p "$dll" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' \
    | awk 'NR > 1 && NF { gsub(/[][]/, ""); printf "  ordinal %2d  %s\n", $1 + 1, $2 }'
  echo "  imports: $("$objdump" -p "$dll" | awk '/DLL Name:/ { print $3 }' | sort -u | xargs)"
}
show_dll i686-w64-mingw32-objdump build/windows-x86/Ardune.dll
show_dll x86_64-w64-mingw32-objdump build/windows-x64/Ardune.dll
echo
echo "=== native: $(ls build/native-debug/libArdune.so)"
nm -D --defined-only build/native-debug/libArdune.so | awk '/ T Ardune_/ { print "  " $3 }'
