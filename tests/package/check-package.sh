#!/usr/bin/env bash
# Checks one architecture's ZIP as a host developer meets it: it is unpacked into a scratch
# folder, and then
#   - it holds every file the README promises, and the DLL needs nothing but system DLLs;
#   - cmake --install lays out the same files;
#   - a host's CMake project finds the package, builds against it with the cross compiler, and
#     runs under Wine with the DLL from the package;
#   - the other architecture's CMake build refuses the package;
#   - a Microsoft-style linker (lld-link, with its defaults) links a host against
#     lib/Ardune.lib, and that host runs too;
#   - the C example in the package builds against it, and passes the window test under Wine.
#
#   check-package.sh x86|x64 ZIP BUILD_DIR
# BUILD_DIR is the architecture's build, which holds the window test's probe.
set -euo pipefail
arch=$1 zip=$2 build_dir=$(cd "$3" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
scratch=$(mktemp -d)
session="$scratch/session"
cleanup() {
  bash "$source_dir/tests/e2e/wine-session.sh" stop "$session" "$arch" || true
  rm -rf "$scratch"
}
trap cleanup EXIT

case "$arch" in
  x86) triplet=i686-w64-mingw32 other_triplet=x86_64-w64-mingw32 msvc_target=i686-pc-windows-msvc ;;
  x64) triplet=x86_64-w64-mingw32 other_triplet=i686-w64-mingw32 msvc_target=x86_64-pc-windows-msvc ;;
  *) echo "check-package.sh: the architecture is x86 or x64, not $arch" >&2; exit 2 ;;
esac

failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

unzip -q "$zip" -d "$scratch/unpacked"
package=$(echo "$scratch"/unpacked/*)
echo "--- $(basename "$zip")"

holds_every_promised_file() {
  local file
  for file in bin/Ardune.dll bin/ardune.exe include/Ardune.h lib/libArdune.dll.a lib/Ardune.lib \
              lib/Ardune.def lib/cmake/Ardune/ArduneConfig.cmake \
              lib/cmake/Ardune/ArduneConfigVersion.cmake lib/cmake/Ardune/ArduneTargets.cmake \
              README.md LICENSE CHANGELOG.md docs/hosts.md examples/c/CMakeLists.txt; do
    [ -f "$package/$file" ] || fail "the package has no $file"
  done
  local imports
  imports=$("$triplet-objdump" -p "$package/bin/Ardune.dll" | awk '/DLL Name:/ {print $3}' |
            grep -v -i -x -e KERNEL32.dll -e USER32.dll -e msvcrt.dll -e ole32.dll || true)
  [ -z "$imports" ] || fail "Ardune.dll needs more than system DLLs: $imports"
}

# The ZIP is what the install rules lay out: cmake --install gives the same files.
cmake_install_lays_out_the_same() {
  cmake --install "$build_dir" --prefix "$scratch/installed" >"$scratch/install.log" 2>&1 ||
    { fail "cmake --install: $(tail -5 "$scratch/install.log")"; return; }
  local differences
  differences=$(diff <(cd "$scratch/installed" && find . -type f | sort) \
                     <(cd "$package" && find . -type f | sort) || true)
  [ -z "$differences" ] || fail "cmake --install and the ZIP differ: $differences"
}

configure_against_package() {
  local project=$1 build=$2 target_triplet=$3
  cmake -S "$project" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/mingw.cmake" -DARDUNE_MINGW_TRIPLET="$target_triplet" \
    -DCMAKE_PREFIX_PATH="$package" >"$build.log" 2>&1
}

runs_under_wine() {
  local program=$1 what=$2
  cp "$package/bin/Ardune.dll" "$(dirname "$program")/"
  # Wine's output (its sound drivers' complaints without a server among it) is shown on failure.
  ARDUNE_E2E_AUDIO=none timeout 60 bash "$source_dir/tests/e2e/wine-session.sh" run "$session" \
    "$arch" "$program" >"$program.log" 2>&1 || fail "$what exited with $?: $(tail -5 "$program.log")"
}

a_cmake_host_builds_and_runs() {
  if configure_against_package "$here/consumer" "$scratch/consumer" "$triplet" &&
     cmake --build "$scratch/consumer" >>"$scratch/consumer.log" 2>&1; then
    runs_under_wine "$scratch/consumer/package_consumer.exe" "the host built through find_package"
  else
    fail "a host's CMake build against the package: $(tail -20 "$scratch/consumer.log")"
  fi
}

the_other_architecture_refuses_it() {
  if configure_against_package "$here/consumer" "$scratch/other" "$other_triplet"; then
    fail "a build for $other_triplet took the $arch package"
  elif ! grep -q "not accepted" "$scratch/other.log" || ! grep -q "(32bit)\|(64bit)" "$scratch/other.log"; then
    fail "the $other_triplet build refused the package for another reason: $(tail -20 "$scratch/other.log")"
  fi
}

# The host's one import from the system, ExitProcess, from an import library made the same way as
# Ardune.lib: MinGW's own system import libraries are not marked safe for /safeseh either.
system_import_library() {
  local build=$1
  if [ "$arch" = x86 ]; then
    printf 'LIBRARY kernel32.dll\nEXPORTS\nExitProcess@4\n' >"$build/kernel32.def"
    llvm-dlltool-14 -m i386 -k -d "$build/kernel32.def" -l "$build/kernel32.lib"
  else
    printf 'LIBRARY kernel32.dll\nEXPORTS\nExitProcess\n' >"$build/kernel32.def"
    llvm-dlltool-14 -m i386:x86-64 -d "$build/kernel32.def" -l "$build/kernel32.lib"
  fi
}

a_microsoft_style_link_works() {
  local build="$scratch/microsoft"
  mkdir -p "$build"
  local safe_exception_handlers=()
  # Asked for outright on x86, as release builds do: the import library must not stand in its way.
  [ "$arch" = x64 ] || safe_exception_handlers=(/safeseh)
  system_import_library "$build"
  clang -target "$msvc_target" -DARDUNE_NO_C_RUN_TIME -Wall -Wextra -Werror -I"$package/include" \
    -c "$here/PackageHost.c" -o "$build/host.obj" &&
    lld-link-14 /nologo /entry:PackageHostEntry /subsystem:console /nodefaultlib \
      "${safe_exception_handlers[@]}" /out:"$build/host.exe" "$build/host.obj" \
      "$package/lib/Ardune.lib" "$build/kernel32.lib" >"$build/link.log" 2>&1 ||
    { fail "a Microsoft-style link against Ardune.lib: $(cat "$build/link.log")"; return; }
  runs_under_wine "$build/host.exe" "the host linked against Ardune.lib"
}

the_c_example_builds_and_runs() {
  if ! configure_against_package "$package/examples/c" "$scratch/example" "$triplet" ||
     ! cmake --build "$scratch/example" >>"$scratch/example.log" 2>&1; then
    fail "the C example against the package: $(tail -20 "$scratch/example.log")"
    return
  fi
  # Its own build put the package's DLL beside it, as it would for any host.
  [ -f "$scratch/example/Ardune.dll" ] || fail "the C example's build did not put Ardune.dll beside it"
  bash "$source_dir/tests/window/window-test.sh" "$arch" "$scratch/example/ardune-volume-window.exe" \
    "$build_dir/window_probe.exe" "$scratch/volume-window.png" ||
    fail "the C example built against the package, under Wine"
}

holds_every_promised_file
cmake_install_lays_out_the_same
bash "$source_dir/tests/e2e/wine-session.sh" start "$session" "$arch"
a_cmake_host_builds_and_runs
the_other_architecture_refuses_it
a_microsoft_style_link_works
the_c_example_builds_and_runs

[ $failures -eq 0 ] || { echo "$failures package checks failed for $arch"; exit 1; }
echo "the $arch package passed"
