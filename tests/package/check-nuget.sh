#!/usr/bin/env bash
# Checks the NuGet package as a host developer meets it: Debian's NuGet client installs it from a
# folder of its own into an empty one, with no other source (a NuGet.config that clears them, no
# cache, and no network where one can be taken away), and then
#   - the package holds its files and no other: the DLLs under runtimes/, the props, targets,
#     headers and import libraries under build/, the C# declarations under contentFiles/, the
#     licence; the DLLs and import libraries are those of the ZIPs of the same version, the
#     headers those of include/;
#   - its nuspec gives the id, the version, the MIT licence, a description, the project URL, the
#     changelog's section of the version and the contentFiles that .NET compiles; its props and
#     targets are MSBuild files whose every path is a file of the package, giving a C++ project
#     for Win32 the x86 DLL and import library, one for x64 the x64 ones (by their machine
#     types), and one for any other platform an error; and a .NET project without a runtime
#     identifier the DLL of its PlatformTarget (tests/package/check-nuget.py, which must name
#     each fault of broken copies of the package, tests/package/check-nuget-test.py);
#   - what makes its nuspec and C# file picks the right release notes and changes the example as
#     it should, on small changelogs and sources of its own (packaging/nuget/make-test.py);
#   - the C# declarations declare the header's exports (examples/check-declarations.py) and build
#     with Mono's compiler, for x86 and for x64, into a host that calls them by name;
#   - a C program built as a C++ project for each platform is built by the props and targets:
#     clang-cl and lld-link with the include folder and the import library that they name, run
#     under Wine with the DLL that they copy beside it.
# MSBuild and .NET are not here: what they would do with the props, targets and contentFiles is
# read from the files, not run.
#
#   check-nuget.sh NUPKG PROJECT_URL X86_BUILD_DIR X64_BUILD_DIR
# PROJECT_URL is the one the package was made with; each build directory gives its facts
# (build-facts.sh) and its Microsoft-style toolchain. The ZIPs of the version lie beside NUPKG.
set -euo pipefail

if [ $# -ne 4 ]; then
  echo "usage: $0 NUPKG PROJECT_URL X86_BUILD_DIR X64_BUILD_DIR" >&2
  exit 2
fi
nupkg=$(cd "$(dirname "$1")" && pwd)/$(basename "$1") project_url=$2
declare -A build_dirs=([x86]=$(cd "$3" && pwd) [x64]=$(cd "$4" && pwd))
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
packages_dir=$(dirname "$nupkg")
# shellcheck source=SCRIPTDIR/../../cmake/build-facts.sh.in
source "${build_dirs[x86]}/build-facts.sh"
version=$ardune_version

scratch=$(mktemp -d)
# shellcheck source=SCRIPTDIR/../e2e/wine-test-steps.sh
source "$root/tests/e2e/wine-test-steps.sh"
cleanup() {
  local arch session
  for arch in x86 x64; do
    session="$scratch/session-$arch"
    [ ! -d "$session" ] || wine_session stop || true
  done
  rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 1' INT TERM
echo "--- $(basename "$nupkg")"

installed="$scratch/installed/Ardune.$version"

# The package alone in a folder, which is the only source; a home of its own, so that no setting
# or cache of the machine's is used.
install_the_package() {
  local offline=()
  mkdir -p "$scratch/feed" "$scratch/home"
  cp "$nupkg" "$scratch/feed/"
  cat >"$scratch/NuGet.config" <<'CONFIG'
<?xml version="1.0" encoding="utf-8"?>
<configuration>
  <packageSources>
    <clear />
  </packageSources>
</configuration>
CONFIG
  ! unshare --net true 2>/dev/null || offline=(unshare --net)
  HOME="$scratch/home" "${offline[@]}" nuget install Ardune -Version "$version" \
    -Source "$scratch/feed" -OutputDirectory "$scratch/installed" \
    -ConfigFile "$scratch/NuGet.config" -NoCache -NonInteractive >"$scratch/install.log" 2>&1 ||
    { fail "nuget install: $(tail -5 "$scratch/install.log")"; return 1; }
  [ -d "$installed" ] || { fail "nuget install made no $installed"; return 1; }
}

holds_its_files_and_no_other() {
  local differences
  differences=$(diff <(printf '%s\n' "Ardune.$version.nupkg" LICENSE.txt \
                         runtimes/win-x86/native/Ardune.dll runtimes/win-x64/native/Ardune.dll \
                         build/Ardune.targets build/native/Ardune.props \
                         build/native/Ardune.targets build/native/include/Ardune.h \
                         build/native/include/Ardune.hpp build/native/lib/x86/Ardune.lib \
                         build/native/lib/x64/Ardune.lib contentFiles/cs/any/Ardune.cs |
                       LC_ALL=C sort) \
                     <(cd "$installed" && find . -type f | sed 's|^\./||' | LC_ALL=C sort) ||
                true)
  [ -z "$differences" ] || fail "the installed package's files differ (<: missing, >: extra):" \
    "$differences"
}

# The very binaries of the ZIPs, and the headers of the repository.
ships_what_the_zips_ship() {
  local arch zip name
  for arch in x86 x64; do
    zip="$packages_dir/Ardune-$version-$arch.zip"
    name="Ardune-$version-$arch"
    [ -f "$zip" ] || { fail "no $zip beside the package"; continue; }
    cmp -s <(unzip -p "$zip" "$name/bin/Ardune.dll") \
      "$installed/runtimes/win-$arch/native/Ardune.dll" ||
      fail "runtimes/win-$arch/native/Ardune.dll is not the $arch ZIP's bin/Ardune.dll"
    cmp -s <(unzip -p "$zip" "$name/lib/Ardune.lib") \
      "$installed/build/native/lib/$arch/Ardune.lib" ||
      fail "build/native/lib/$arch/Ardune.lib is not the $arch ZIP's lib/Ardune.lib"
  done
  for name in Ardune.h Ardune.hpp; do
    cmp -s "$root/include/$name" "$installed/build/native/include/$name" ||
      fail "build/native/include/$name is not include/$name"
  done
}

the_nuspec_props_and_targets() {
  python3 "$here/check-nuget.py" faults "$installed" "$version" "$project_url" \
    "$root/CHANGELOG.md" >"$scratch/faults" || fail "$(cat "$scratch/faults")"
  # And that reading, on broken copies of this package: each fault must be named.
  python3 "$here/check-nuget-test.py" "$installed" "$version" "$project_url" \
    "$root/CHANGELOG.md" >"$scratch/faults" || fail "$(cat "$scratch/faults")"
  # The choice of release notes, and the binding, on changelogs and sources that this one's
  # cannot show: pre-releases, versions with no section.
  python3 "$root/packaging/nuget/make-test.py" >"$scratch/faults" || fail "$(cat "$scratch/faults")"
}

the_csharp_declarations_build() {
  local binding="$installed/contentFiles/cs/any/Ardune.cs" platform
  python3 "$root/examples/check-declarations.py" "$root" --csharp "$binding" \
    >"$scratch/declarations" || fail "$(cat "$scratch/declarations")"
  for platform in x86 x64; do
    mcs -warnaserror -nologo -target:exe -platform:$platform \
      -out:"$scratch/NuGetHost-$platform.exe" "$binding" "$here/NuGetHost.cs" \
      >"$scratch/mcs.log" 2>&1 ||
      fail "the package's Ardune.cs and a host of it, for $platform: $(cat "$scratch/mcs.log")"
  done
}

# The host's one import from the system, as check-package.sh makes it: there is no Windows SDK here.
system_import_library() {
  local library=$1 export=ExitProcess kill_at=()
  [ "$arch" = x64 ] || { export=ExitProcess@4; kill_at=(-k); }
  printf 'LIBRARY kernel32.dll\nEXPORTS\n%s\n' "$export" >"$library.def"
  "$ardune_llvm_dlltool" -m "$ardune_dlltool_machine" "${kill_at[@]}" -d "$library.def" \
    -l "$library"
}

# What a Microsoft-style toolchain of the build names, from its toolchain file.
toolchain_setting() {
  sed -n "s/^set($1 \"\\{0,1\\}\\([^\")]*\\)\"\\{0,1\\})$/\\1/p" \
    "${build_dirs[$arch]}/microsoft-style-toolchain.cmake"
}

# PackageHost.c, compiled and linked with what the props and targets give the platform, and run
# beside the DLL that they copy, as Visual Studio would build and start it.
a_cpp_project_builds_and_runs() {
  local platform=$1 build="$scratch/cpp-$arch" include="" library="" runtime="" line
  local compiler linker target link_options=()
  while IFS= read -r line; do
    case $line in
      include=*) include=${line#include=} ;;
      library=*) library=${line#library=} ;;
      runtime=*) runtime=${line#runtime=} ;;
    esac
  done < <(python3 "$here/check-nuget.py" native "$installed" "$platform")
  if [ -z "$include" ] || [ -z "$library" ] || [ -z "$runtime" ]; then
    fail "the props and targets give a $platform project no include folder, library or DLL"
    return
  fi
  mkdir -p "$build"
  system_import_library "$build/kernel32.lib"
  [ "$arch" = x64 ] || link_options=(/SAFESEH)
  # Relative paths: an absolute one of this machine reads as an option to clang-cl and lld-link.
  cp "$here/PackageHost.c" "$build/"
  compiler=$(toolchain_setting CMAKE_C_COMPILER) linker=$(toolchain_setting CMAKE_LINKER)
  target=$(toolchain_setting CMAKE_C_COMPILER_TARGET)
  if ! (cd "$build" &&
        "$compiler" --target="$target" /nologo /c /W4 /WX /GS- /DARDUNE_NO_C_RUN_TIME \
          -I "$(realpath --relative-to=. "$include")" PackageHost.c /FoPackageHost.obj &&
        "$linker" /nologo /entry:PackageHostEntry /nodefaultlib \
          /subsystem:console "${link_options[@]}" PackageHost.obj \
          "$(realpath --relative-to=. "$library")" kernel32.lib /out:package_host.exe) \
       >"$build.log" 2>&1; then
    fail "a $platform C++ project with the package's props and targets: $(tail -5 "$build.log")"
    return
  fi
  cp "$runtime" "$build/"
  session="$scratch/session-$arch"
  wine_session start >"$build.log" 2>&1 ||
    { fail "no Wine session: $(tail -5 "$build.log")"; return; }
  (cd "$build" && ARDUNE_E2E_AUDIO=none timeout 60 bash "$root/tests/e2e/wine-session.sh" run \
     "$session" "$arch" ./package_host.exe) >"$build.log" 2>&1 ||
    fail "the $platform host built with the package's props and targets exited with an error:" \
      "$(tail -5 "$build.log")"
}

if install_the_package; then
  holds_its_files_and_no_other
  ships_what_the_zips_ship
  the_nuspec_props_and_targets
  the_csharp_declarations_build
  for arch in x86 x64; do
    # shellcheck source=SCRIPTDIR/../../cmake/build-facts.sh.in
    source "${build_dirs[$arch]}/build-facts.sh"
    [ "$arch" = x86 ] && platform=Win32 || platform=x64
    a_cpp_project_builds_and_runs "$platform"
  done
fi

arch="x86 and x64"
finish_wine_test "the check of $(basename "$nupkg")"
