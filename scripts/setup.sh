#!/usr/bin/env bash
# Installs the Debian packages that the build and the tests need, when any is missing. Sourced by
# the other scripts; run on its own it installs everything.
set -euo pipefail

ARDUNE_PACKAGES=(
  cmake ninja-build g++ clang libclang-rt-14-dev   # native build and the sanitizer builds
  llvm-14                                         # the sanitizers' symbolizer; llvm-dlltool for Ardune.lib
  libgtest-dev libgmock-dev                       # the native test suite
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64-i686
  binutils-mingw-w64-x86-64                       # the two DLLs
  libbenchmark-dev valgrind                       # memcheck, the benchmarks and their instruction counts
  wine wine64 wine32:i386 pulseaudio              # the end-to-end suite and the demonstration
  lld-14 clang-tools-14 unzip                     # the packages' checks: a Microsoft-style link
  fp-compiler fpc-source                          # the Pascal example, built for win64
  mono-mcs python3                                # the C# example's compile check, the examples' checks
  xvfb imagemagick                                # the window test's display and its screenshot
  nuget                                           # the NuGet package, packed and installed
)

ardune_missing_packages() {
  local package
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' \
      || printf '%s\n' "$package"
  done
}

ardune_install_packages() {
  local missing
  mapfile -t missing < <(ardune_missing_packages "$@")
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing Debian packages: ${missing[*]}"
  local run=()
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null; then
      run=(sudo)
    else
      echo "Missing packages and neither root nor sudo: please install ${missing[*]}" >&2
      return 1
    fi
  fi
  export DEBIAN_FRONTEND=noninteractive
  # The 32-bit Wine loader comes from the i386 architecture.
  if printf '%s\n' "${missing[@]}" | grep -q ':i386$' &&
     ! dpkg --print-foreign-architectures | grep -qx i386; then
    "${run[@]}" dpkg --add-architecture i386
  fi
  "${run[@]}" apt-get update -qq
  "${run[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# Configures and builds one CMake preset.
ardune_build() {
  echo "=== building $1"
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1"
}

# Stops the Wine sessions named "FOLDER ARCH", one argument each, whatever state they are in.
ardune_stop_wine_sessions() {
  local entry
  for entry in "$@"; do
    bash tests/e2e/wine-session.sh stop "${entry% *}" "${entry#* }" || true
  done
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  ardune_install_packages "${ARDUNE_PACKAGES[@]}"
fi
