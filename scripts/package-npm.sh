#!/usr/bin/env bash
# The npm package of the Node binding (bindings/node), with the x86 and the x64 Ardune.dll inside,
# packed into build/packages/ as NAME-VERSION.tgz: the name is package.json's "name", the version
# the build's. It is then checked for each architecture as a Node developer meets it
# (tests/package/check-npm-package.sh), its own tests run under Wine in Windows Node.
#
#   bash scripts/package-npm.sh
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh
ardune_install_packages "${ARDUNE_PACKAGES[@]}"
ardune_install_node_tools
ardune_install_typescript

# The binding declares every export as the header does; the check itself names broken copies.
python3 tests/package/check-node-declarations.py
python3 tests/package/check-node-declarations-test.py

for arch in x86 x64; do
  ardune_build "windows-$arch"
  # The fake audio system for the package's tests of the events; never packed.
  cmake --build --preset "windows-$arch" --target ArduneFakeAudio
done
# shellcheck source=SCRIPTDIR/../cmake/build-facts.sh.in
source build/windows-x86/build-facts.sh

packages="$PWD/build/packages"
mkdir -p "$packages"
staging=$(mktemp -d)
trap 'rm -rf "$staging"' EXIT
# The binding as committed, without what a developer's own runs left in it.
tar -C bindings/node --exclude=./node_modules --exclude=./win32-ia32 --exclude=./win32-x64 -cf - . |
  tar -C "$staging" -xf -
cp LICENSE "$staging/"
mkdir -p "$staging/win32-ia32" "$staging/win32-x64"
cp build/windows-x86/Ardune.dll "$staging/win32-ia32/"
cp build/windows-x64/Ardune.dll "$staging/win32-x64/"
(cd "$staging" && npm pkg set version="$ardune_version")
name=$(cd "$staging" && node -p 'require("./package.json").name')
tarball=$(cd "$staging" && npm pack --silent --pack-destination "$packages")
echo "=== $packages/$tarball ($name $ardune_version)"

for arch in x86 x64; do
  bash tests/package/check-npm-package.sh "$packages/$tarball" "$arch" "build/windows-$arch"
done
