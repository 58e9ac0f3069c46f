#!/usr/bin/env bash
# Checks one architecture's ZIP and debug ZIP as a host developer meets them: both are unpacked
# into a scratch folder, and then
#   - the ZIP holds every file its README promises and none of the repository's test scripts,
#     the DLL needs nothing but system DLLs, and every relative link of its Markdown files
#     resolves inside it;
#   - its README counts the exports of its .def and names the microphone, the devices' names, the
#     reasons and the version beside the output;
#   - cmake --install lays out the same files;
#   - a host's CMake project finds the package and builds against it in every configuration
#     (Debug, Release, RelWithDebInfo, MinSizeRel), with MinGW (libArdune.dll.a) and with a
#     Microsoft-style toolchain, clang-cl and lld-link (Ardune.lib; on x86 with /SAFESEH), and
#     each of the two runs under Wine with the DLL from the package;
#   - a cross build whose toolchain file searches packages only under its root path finds the
#     package the two ways the README gives;
#   - the other architecture's CMake build refuses the package;
#   - the C example in the package builds against it, and passes the window test under Wine; the
#     C++ example builds against it, through its Ardune.hpp;
#   - the debug ZIP holds the symbols of the DLL and of the tool, which the shipped binaries name
#     by their debug links, and which give an export's source line; and their PDBs, which the
#     binaries name by the GUID and age of the same link, and which name an inner function;
#   - no file of either ZIP names the folder that the project was built in or built from: the
#     binaries and their symbols record the sources' paths relative to the project.
#
#   check-package.sh BUILD_DIR PACKAGES_DIR
# BUILD_DIR is the architecture's build (its facts, in build-facts.sh, and the window test's
# probe); PACKAGES_DIR holds the ZIPs that cpack and the debug-package target made from it.
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 BUILD_DIR PACKAGES_DIR" >&2
  exit 2
fi
build_dir=$(cd "$1" && pwd) packages_dir=$(cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
# shellcheck source=SCRIPTDIR/../../cmake/build-facts.sh.in
source "$build_dir/build-facts.sh"
arch=$ardune_architecture
zip="$packages_dir/$ardune_package_name.zip"
debug_zip="$packages_dir/$ardune_debug_package_name.zip"

scratch=$(mktemp -d)
session="$scratch/session"
# shellcheck source=SCRIPTDIR/../e2e/wine-test-steps.sh
source "$root/tests/e2e/wine-test-steps.sh"
cleanup() {
  wine_session stop || true
  rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

unzip -q "$zip" -d "$scratch/unpacked"
unzip -q "$debug_zip" -d "$scratch/unpacked-debug"
package="$scratch/unpacked/$ardune_package_name"
debug_package="$scratch/unpacked-debug/$ardune_debug_package_name"
echo "--- $(basename "$zip") and $(basename "$debug_zip")"

holds_every_promised_file() {
  local file
  for file in bin/Ardune.dll bin/ardune.exe include/Ardune.h include/Ardune.hpp \
              lib/libArdune.dll.a lib/Ardune.lib lib/Ardune.def \
              lib/cmake/Ardune/ArduneConfig.cmake lib/cmake/Ardune/ArduneConfigVersion.cmake \
              lib/cmake/Ardune/ArduneTargets.cmake README.md LICENSE CHANGELOG.md docs/hosts.md \
              docs/threading.md docs/debug-symbols.md examples/README.md \
              examples/c/CMakeLists.txt examples/cpp/CMakeLists.txt; do
    [ -f "$package/$file" ] || fail "the package has no $file"
  done
  local imports
  imports=$("$ardune_mingw_triplet-objdump" -p "$package/bin/Ardune.dll" |
            awk '/DLL Name:/ {print $3}' |
            grep -v -i -x -e KERNEL32.dll -e USER32.dll -e msvcrt.dll -e ole32.dll || true)
  [ -z "$imports" ] || fail "Ardune.dll needs more than system DLLs: $imports"
}

# The repository's own tests, and the scripts that run them, are no use to a host.
holds_no_test_script() {
  local found
  found=$(cd "$package" && find . -iname '*test*' -o -name 'check-*' | sort)
  [ -z "$found" ] || fail "the package holds the repository's tests: $found"
}

# Every relative link and image of every Markdown file: the file it names is in the package.
links_resolve_inside() {
  local broken
  broken=$(python3 - "$package" <<'PYTHON'
import pathlib, re, sys
package = pathlib.Path(sys.argv[1]).resolve()
for page in sorted(package.rglob("*.md")):
    for target in re.findall(r"\]\(\s*<?([^)\s>]+)>?(?:\s+\"[^\"]*\")?\s*\)", page.read_text()):
        if re.match(r"[a-z][a-z0-9+.-]*:", target, re.IGNORECASE) or target.startswith("#"):
            continue
        resolved = (page.parent / target.split("#")[0]).resolve()
        if not resolved.exists() or package not in (resolved, *resolved.parents):
            print("%s: %s" % (page.relative_to(package), target))
PYTHON
)
  [ -z "$broken" ] || fail "links that do not resolve inside the package: $broken"
  # The ZIP's README is for someone who unpacked the ZIP, not for one with the repository.
  ! grep -n -e 'scripts/' -e 'bash ' -e 'tests/' "$package/README.md" >"$scratch/readme.log" ||
    fail "the package's README speaks of the repository: $(cat "$scratch/readme.log")"
}

# The ZIP's README is what a host developer reads first: it counts the exports that the package's
# .def lists, and names what the later ones brought (the microphone, the names, the reasons, the
# version) and the tool's commands for them, not the output alone.
readme_names_what_the_dll_offers() {
  local readme="$package/README.md" exports counted word
  exports=$(grep -c -E '^ +Ardune_[A-Za-z]+ +@[0-9]+' "$package/lib/Ardune.def")
  counted=$(grep -o -E 'has [0-9]+ functions' "$readme" | head -1 | grep -o -E '[0-9]+')
  [ "$counted" = "$exports" ] ||
    fail "the package's README counts '${counted:-no}' functions, its lib/Ardune.def lists $exports"
  for word in microphone Ardune_GetMicrophoneMute Ardune_SetMicrophoneVolumeLevel \
              Ardune_RegisterMicrophone Ardune_GetDeviceName ARDUNE_DEVICE_NAME_CAPACITY \
              Ardune_GetLastResult Ardune_GetVersion 'ardune mic get' 'ardune name mic'; do
    grep -q -F -- "$word" "$readme" || fail "the package's README does not name $word"
  done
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

runs_under_wine() {
  local program=$1 what=$2
  cp "$package/bin/Ardune.dll" "$(dirname "$program")/"
  # Wine's output (its sound drivers' complaints without a server among it) is shown on failure.
  ARDUNE_E2E_AUDIO=none timeout 60 bash "$root/tests/e2e/wine-session.sh" run "$session" \
    "$arch" "$program" >"$program.log" 2>&1 || fail "$what exited with $?: $(tail -5 "$program.log")"
}

configurations=(Debug Release RelWithDebInfo MinSizeRel)
configuration_types=$(IFS=';' && echo "${configurations[*]}")

# The consumer in every configuration at once; each configuration's link line must name the
# import library that the toolchain takes.
builds_in_every_configuration() {
  local what=$1 build=$2 import_library=$3
  shift 3
  local configuration
  if ! cmake -S "$here/consumer" -B "$build" -G "Ninja Multi-Config" \
         -DCMAKE_CONFIGURATION_TYPES="$configuration_types" \
         -DCMAKE_PREFIX_PATH="$package" "$@" >"$build.log" 2>&1; then
    fail "$what: configuring against the package: $(tail -20 "$build.log")"
    return 1
  fi
  for configuration in "${configurations[@]}"; do
    cmake --build "$build" --config "$configuration" >>"$build.log" 2>&1 ||
      { fail "$what, $configuration: $(tail -20 "$build.log")"; return 1; }
    grep -q -F "$package/lib/$import_library" "$build/CMakeFiles/impl-$configuration.ninja" ||
      fail "$what, $configuration: the link does not take lib/$import_library"
  done
}

a_mingw_host_builds_and_runs() {
  local build="$scratch/mingw"
  builds_in_every_configuration "a MinGW host through find_package" "$build" libArdune.dll.a \
    -DCMAKE_TOOLCHAIN_FILE="$ardune_mingw_toolchain" -DARDUNE_MINGW_TRIPLET="$ardune_mingw_triplet" &&
    runs_under_wine "$build/Release/package_consumer.exe" "the MinGW host built through find_package"
}

# The host's one import from the system, ExitProcess, from an import library made the same way as
# Ardune.lib: there is no Windows SDK here, and MinGW's own system import libraries are not marked
# safe for /SAFESEH either.
system_import_library() {
  local library=$1 export=ExitProcess kill_at=()
  # x86 names a stdcall export by its argument bytes, which the import drops.
  [ "$arch" = x64 ] || { export=ExitProcess@4; kill_at=(-k); }
  printf 'LIBRARY kernel32.dll\nEXPORTS\n%s\n' "$export" >"$library.def"
  "$ardune_llvm_dlltool" -m "$ardune_dlltool_machine" "${kill_at[@]}" -d "$library.def" -l "$library"
}

a_microsoft_style_host_builds_and_runs() {
  local build="$scratch/microsoft" link_options=()
  # Asked for outright on x86, as release builds do: the import library must not stand in its way.
  [ "$arch" = x64 ] || link_options=(/SAFESEH)
  mkdir -p "$scratch/system"
  system_import_library "$scratch/system/kernel32.lib"
  builds_in_every_configuration "a clang-cl and lld-link host through find_package" "$build" \
    Ardune.lib -DCMAKE_TOOLCHAIN_FILE="$ardune_microsoft_style_toolchain" \
    -DPACKAGE_HOST_SYSTEM_LIBRARY="$scratch/system/kernel32.lib" \
    -DPACKAGE_HOST_LINK_OPTIONS="${link_options[*]}" &&
    runs_under_wine "$build/Release/package_consumer.exe" "the clang-cl and lld-link host"
}

# A host's own toolchain file for a cross build, as the README shows it: find_package searches only
# under the root path. Given the package, the one way or the other, it finds it.
cross_toolchain() {
  local file=$1 extra_root=$2
  cat >"$file" <<TOOLCHAIN
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER $ardune_mingw_triplet-gcc-posix)
set(CMAKE_RC_COMPILER $ardune_mingw_triplet-windres)
set(CMAKE_FIND_ROOT_PATH /usr/$ardune_mingw_triplet $extra_root)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
TOOLCHAIN
}

a_cross_build_with_its_own_root_finds_it() {
  local way build
  cross_toolchain "$scratch/own-root.cmake" ""
  cross_toolchain "$scratch/own-root-with-package.cmake" "\"$package\""
  for way in Ardune_DIR CMAKE_FIND_ROOT_PATH; do
    build="$scratch/cross-$way"
    case $way in
      Ardune_DIR) set -- -DCMAKE_TOOLCHAIN_FILE="$scratch/own-root.cmake" \
                         -DArdune_DIR="$package/lib/cmake/Ardune" ;;
      *) set -- -DCMAKE_TOOLCHAIN_FILE="$scratch/own-root-with-package.cmake" ;;
    esac
    if ! cmake -S "$here/consumer" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@" \
           >"$build.log" 2>&1 || ! cmake --build "$build" >>"$build.log" 2>&1; then
      fail "a cross build that searches only its root, given the package by $way:" \
           "$(tail -20 "$build.log")"
    fi
  done
}

the_other_architecture_refuses_it() {
  local build="$scratch/other"
  if cmake -S "$here/consumer" -B "$build" -G Ninja -DCMAKE_PREFIX_PATH="$package" \
       -DCMAKE_TOOLCHAIN_FILE="$ardune_mingw_toolchain" \
       -DARDUNE_MINGW_TRIPLET="$ardune_other_mingw_triplet" >"$build.log" 2>&1; then
    fail "a build for $ardune_other_architecture took the $arch package"
  elif ! grep -q "not accepted" "$build.log" || ! grep -q "(32bit)\|(64bit)" "$build.log"; then
    fail "the $ardune_other_architecture build refused the package for another reason:" \
         "$(tail -20 "$build.log")"
  fi
}

the_c_example_builds_and_runs() {
  local build="$scratch/example"
  if ! cmake -S "$package/examples/c" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
         -DCMAKE_TOOLCHAIN_FILE="$ardune_mingw_toolchain" \
         -DARDUNE_MINGW_TRIPLET="$ardune_mingw_triplet" -DCMAKE_PREFIX_PATH="$package" \
         >"$build.log" 2>&1 || ! cmake --build "$build" >>"$build.log" 2>&1; then
    fail "the C example against the package: $(tail -20 "$build.log")"
    return
  fi
  # Its own build put the package's DLL beside it, as it would for any host.
  [ -f "$build/Ardune.dll" ] || fail "the C example's build did not put Ardune.dll beside it"
  bash "$root/tests/window/window-test.sh" "$arch" "$build/ardune-volume-window.exe" \
    "$build_dir/window_probe.exe" "$scratch/volume-window.png" ||
    fail "the C example built against the package, under Wine"
}

# The C++ example through the package's Ardune.hpp, as a C++ host would use it.
the_cpp_example_builds() {
  local build="$scratch/cpp-example"
  if ! cmake -S "$package/examples/cpp" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
         -DCMAKE_TOOLCHAIN_FILE="$ardune_mingw_toolchain" \
         -DARDUNE_MINGW_TRIPLET="$ardune_mingw_triplet" -DCMAKE_PREFIX_PATH="$package" \
         >"$build.log" 2>&1 || ! cmake --build "$build" >>"$build.log" 2>&1; then
    fail "the C++ example against the package: $(tail -20 "$build.log")"
  fi
}

# The name and checksum that a binary's debug link gives, as "NAME CRC": the section's bytes from
# objdump's dump of it, the name ending in a zero, the checksum in the last four bytes.
debug_link_of() {
  "$ardune_mingw_triplet-objdump" -s -j .gnu_debuglink "$1" >"$scratch/link" 2>/dev/null || true
  python3 - "$scratch/link" <<'PYTHON'
import re, sys
words = []
for line in open(sys.argv[1]):
    found = re.match(r"^ [0-9a-f]+ ((?:[0-9a-f]{2,8} ?){1,4})", line)
    if found:
        words += found.group(1).split()
data = bytes.fromhex("".join(words))
if len(data) >= 8:
    print(data.split(b"\0", 1)[0].decode(), int.from_bytes(data[-4:], "little"))
PYTHON
}

crc_of() { python3 -c 'import sys, zlib; print(zlib.crc32(open(sys.argv[1], "rb").read()))' "$1"; }

# Each shipped binary is stripped and links to its .debug file of the debug ZIP, which resolves
# one of the binary's own functions to its source file.
the_debug_zip_fits_the_binaries() {
  local binary symbols function address source
  for binary in Ardune.dll ardune.exe; do
    symbols="$debug_package/bin/$binary.debug"
    [ -f "$symbols" ] || { fail "the debug ZIP has no bin/$binary.debug"; continue; }
    [ "$(debug_link_of "$package/bin/$binary")" = "$binary.debug $(crc_of "$symbols")" ] ||
      fail "bin/$binary's debug link does not name its .debug file: $(debug_link_of "$package/bin/$binary")"
    "$ardune_mingw_triplet-objdump" -t "$package/bin/$binary" >"$scratch/symbols"
    grep -q 'no symbols' "$scratch/symbols" || fail "bin/$binary carries symbols of its own"
    case $binary in
      Ardune.dll) function=Ardune_SetMute source=src/api/Exports.cpp ;;
      *) function=ParseCommandLine source=tools/ardune/CommandLine.cpp ;;
    esac
    "$ardune_mingw_triplet-nm" -C "$symbols" >"$scratch/symbols"
    address=$(awk -v f="$function" '
      $2 == "T" && ($3 == f || $3 == "_" f || index($3, "::" f "(") > 0) { print $1; exit }' \
      "$scratch/symbols")
    if [ -z "$address" ] ||
       ! "$ardune_mingw_triplet-addr2line" -e "$symbols" "0x$address" | grep -q -F "$source:"; then
      fail "bin/$binary.debug does not give $function's line in $source"
    fi
  done
  [ -f "$debug_package/README.md" ] || fail "the debug ZIP has no README.md"
}

# The PDB that a binary's debug directory names, with that link's GUID and age, as "NAME GUID AGE".
pdb_named_by() {
  "$ardune_mingw_triplet-objdump" -p "$1" |
    sed -n 's/^(format RSDS signature \([0-9a-f]*\) age \([0-9]*\) pdb \(.*\))$/\3 \1 \2/p'
}

# The GUID and age that a PDB gives itself, as "GUID AGE".
identity_of_pdb() {
  "$ardune_llvm_pdbutil" dump -summary "$1" | awk '
    $1 == "GUID:" { gsub(/[{}-]/, "", $2); guid = tolower($2) }
    $1 == "Age:" { age = $2 }
    END { print guid, age }'
}

# Each binary names its PDB of the debug ZIP, by the GUID and age of the link that made both; a
# reader of PDBs finds in it the name of a function that the binary does not export, where the
# binary alone gives only the nearest export.
the_pdbs_fit_the_binaries() {
  local binary pdb named function symbol address resolved
  for binary in Ardune.dll ardune.exe; do
    pdb="$debug_package/bin/$binary.pdb"
    [ -f "$pdb" ] || { fail "the debug ZIP has no bin/$binary.pdb"; continue; }
    named=$(pdb_named_by "$package/bin/$binary")
    [ "$named" = "$binary.pdb $(identity_of_pdb "$pdb")" ] ||
      fail "bin/$binary names the PDB '$named', not bin/$binary.pdb ($(identity_of_pdb "$pdb"))"
    case $binary in
      Ardune.dll) function=6ardune13VolumeControl14GetVolumeLevelE ;;
      *) function=11ardune_tool16ParseCommandLineE ;;
    esac
    symbol=$("$ardune_mingw_triplet-nm" "$debug_package/bin/$binary.debug" |
             awk -v f="$function" '$2 == "T" && index($3, f) > 0 && !found++ { print $1, $3 }')
    [ -n "$symbol" ] || { fail "bin/$binary.debug has no function with $function"; continue; }
    address=${symbol%% *} function=${symbol#* }
    cp "$package/bin/$binary" "$pdb" "$scratch/"
    resolved=$(cd "$scratch" && "$ardune_llvm_symbolizer" --no-demangle --obj="$binary" \
               "0x$address" | sed -n 1p)
    rm -f "${scratch:?}/$binary" "$scratch/$binary.pdb"
    [ "$resolved" = "$function" ] ||
      fail "bin/$binary.pdb does not name $function at 0x$address: $resolved"
  done
}

# A path of the machine that built the package, in a binary or its symbols, is of no use to anyone
# else and tells them where the builder keeps their work. The compiler records the sources'
# paths relative to the project (cmake/DebugSymbols.cmake); a binary that is built without those
# options, or a tool that writes an absolute path of its own, names one of these two folders.
names_no_folder_of_the_builder() {
  local folder found pdb
  for folder in "$root" "$build_dir"; do
    found=$(cd "$scratch" && { grep -r -l -a -F -- "$folder" unpacked unpacked-debug || true; } |
            sort | tr '\n' ' ')
    [ -z "$found" ] || fail "files of the ZIPs name the builder's folder $folder: $found"
  done
  # A PDB's streams lie in blocks that need not follow each other: a path may straddle two.
  for pdb in "$debug_package"/bin/*.pdb; do
    [ -f "$pdb" ] || continue
    found=$(python3 "$root/cmake/pdb-paths.py" names "$pdb" "$root" "$build_dir" | tr '\n' ' ') ||
      fail "$(basename "$pdb") names the builder's folder, in its $found"
  done
}

holds_every_promised_file
holds_no_test_script
links_resolve_inside
readme_names_what_the_dll_offers
cmake_install_lays_out_the_same
the_debug_zip_fits_the_binaries
the_pdbs_fit_the_binaries
names_no_folder_of_the_builder
wine_session start
a_mingw_host_builds_and_runs
a_microsoft_style_host_builds_and_runs
a_cross_build_with_its_own_root_finds_it
the_other_architecture_refuses_it
the_c_example_builds_and_runs
the_cpp_example_builds

finish_wine_test "the package check of $(basename "$zip")"
