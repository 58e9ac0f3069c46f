#!/usr/bin/env bash
# Checks the public header as hosts meet it, with every compiler on this machine that a host might
# use: it compiles without a warning as C89, C99, C11, C++98, C++11 and C++17; it defines no macro
# of its own but ARDUNE_*; it sits beside the Windows headers in either order; the message macros
# decode every kind of WPARAM; and on x86 Windows a stdcall declaration of an export is refused,
# while a cdecl one of every export, with the types a host declares, compiles.
# The C++ wrapper, Ardune.hpp, compiles without a warning as C++17 and C++20.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
include="$here/../../include"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

warnings=(-Wall -Wextra -Wpedantic -Werror -Wconversion -Wsign-conversion -Wshadow -Wundef
          -Wcast-qual -Wmissing-declarations)
c_warnings=(-Wstrict-prototypes -Wmissing-prototypes -Wold-style-definition)
# Not -Wuseless-cast: the message macros convert to the documented type whatever WPARAM's width,
# and where WPARAM already is unsigned int that conversion is what it warns about.
cxx_warnings=(-Wold-style-cast -Wzero-as-null-pointer-constant)
failures=0

fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

available() {
  command -v "$1" >/dev/null 2>&1
}

# A C compiler and its C++ twin; the mingw ones compile the header's Windows branch.
compiler_pairs=()
for pair in gcc:g++ clang:clang++ i686-w64-mingw32-gcc-posix:i686-w64-mingw32-g++-posix \
            x86_64-w64-mingw32-gcc-posix:x86_64-w64-mingw32-g++-posix; do
  if available "${pair%%:*}" && available "${pair##*:}"; then
    compiler_pairs+=("$pair")
  fi
done
[ ${#compiler_pairs[@]} -gt 0 ] || { echo "no C compiler found"; exit 1; }

compiles_cleanly() {
  local pair=$1 source=$2
  local cc=${pair%%:*} cxx=${pair##*:} standard
  for standard in c89 c99 c11; do
    "$cc" "-std=$standard" "${warnings[@]}" "${c_warnings[@]}" -I"$include" -fsyntax-only \
      "$source" 2>"$scratch/log" || fail "$(basename "$source") as $standard with $cc: $(cat "$scratch/log")"
  done
  for standard in c++98 c++11 c++17; do
    "$cxx" "-std=$standard" "${warnings[@]}" "${cxx_warnings[@]}" -I"$include" -fsyntax-only -x c++ "$source" \
      2>"$scratch/log" || fail "$(basename "$source") as $standard with $cxx: $(cat "$scratch/log")"
  done
}

wrapper_compiles_cleanly() {
  local cxx=$1 standard
  for standard in c++17 c++20; do
    "$cxx" "-std=$standard" "${warnings[@]}" "${cxx_warnings[@]}" -Wnon-virtual-dtor -I"$include" \
      -fsyntax-only "$here/UsesCppWrapper.cpp" 2>"$scratch/log" ||
      fail "Ardune.hpp as $standard with $cxx: $(cat "$scratch/log")"
  done
}

defines_only_its_own_macros() {
  local compiler=$1 language=$2
  echo '#include "Ardune.h"' >"$scratch/include.h"
  "$compiler" -x "$language" -dM -E -I"$include" "$scratch/include.h" | sort >"$scratch/with"
  "$compiler" -x "$language" -dM -E /dev/null | sort >"$scratch/without"
  local added
  added=$(comm -13 "$scratch/without" "$scratch/with" | awk '{print $2}' | sed 's/(.*//' |
          grep -v -x -e 'ARDUNE_H' -e 'ARDUNE_[A-Z0-9_]*' || true)
  [ -z "$added" ] || fail "the header defines macros of other names with $compiler ($language): $added"
  comm -13 "$scratch/without" "$scratch/with" | grep -q 'ARDUNE_LEVEL' ||
    fail "the macro listing with $compiler found none of the header's own macros"
}

decodes_every_kind_of_message() {
  local pair=$1
  local cc=${pair%%:*} cxx=${pair##*:}
  if ! "$cc" -std=c89 "${warnings[@]}" -I"$include" "$here/DecodesVolumeMessage.c" \
         -o "$scratch/decode-c" || ! "$scratch/decode-c"; then
    fail "decoding the volume message, compiled as C89 with $cc"
  fi
  if ! "$cxx" -std=c++11 "${warnings[@]}" "${cxx_warnings[@]}" -I"$include" -x c++ \
         "$here/DecodesVolumeMessage.c" -o "$scratch/decode-cxx" || ! "$scratch/decode-cxx"; then
    fail "decoding the volume message, compiled as C++11 with $cxx"
  fi
}

sits_beside_the_windows_headers() {
  local cc=$1 order
  for order in "" -DARDUNE_FIRST; do
    "$cc" -std=c99 "${warnings[@]}" "${c_warnings[@]}" $order -I"$include" -fsyntax-only \
      "$here/WithWindowsHeaders.c" 2>"$scratch/log" ||
      fail "beside windows.h ($order) with $cc: $(cat "$scratch/log")"
  done
}

refuses_a_stdcall_declaration() {
  local cc=$1
  "$cc" -std=c99 -Werror -I"$include" -fsyntax-only "$here/CdeclDeclaration.c" 2>"$scratch/log" ||
    fail "a cdecl pointer to an export does not compile with $cc: $(cat "$scratch/log")"
  local declared refused
  declared=$(grep -c '__stdcall\*' "$here/StdcallDeclaration.c")
  if "$cc" -std=c99 -Werror -I"$include" -fsyntax-only "$here/StdcallDeclaration.c" 2>"$scratch/log"; then
    fail "a stdcall pointer to an export compiles with $cc"
  else
    refused=$(grep -c 'incompatible pointer type' "$scratch/log" || true)
    [ "$refused" = "$declared" ] ||
      fail "$refused of $declared stdcall pointers refused as incompatible with $cc: $(cat "$scratch/log")"
  fi
}

for pair in "${compiler_pairs[@]}"; do
  echo "--- ${pair%%:*} and ${pair##*:}"
  compiles_cleanly "$pair" "$here/UsesEveryDeclaration.c"
  compiles_cleanly "$pair" "$here/DecodesVolumeMessage.c"
  wrapper_compiles_cleanly "${pair##*:}"
  defines_only_its_own_macros "${pair%%:*}" c
  defines_only_its_own_macros "${pair##*:}" c++
  case "$pair" in
    *mingw*) sits_beside_the_windows_headers "${pair%%:*}" ;;
    *) decodes_every_kind_of_message "$pair" ;;
  esac
  case "$pair" in
    i686-w64-mingw32*) refuses_a_stdcall_declaration "${pair%%:*}" ;;
  esac
done

[ $failures -eq 0 ] || { echo "$failures header checks failed"; exit 1; }
echo "the header passed with ${#compiler_pairs[@]} compiler pairs"
