#!/usr/bin/env bash
# The NuGet package, build/packages/Ardune.VERSION.nupkg, for .NET and for C++ in MSBuild: made
# from the x86 and x64 ZIPs of the same version in build/packages (their DLLs, headers and
# Microsoft-style import libraries, so that it ships the very binaries that the ZIPs ship),
# packaging/nuget and the C# example's declarations, by Debian's NuGet client; then checked as a
# host developer meets it (tests/package/check-nuget.sh). Run by scripts/package.sh once it has
# made both ZIPs.
#
#   bash scripts/package-nuget.sh
#
# ARDUNE_PROJECT_URL sets the package's project URL; the default is a placeholder.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh
ardune_install_packages "${ARDUNE_PACKAGES[@]}"

project_url=${ARDUNE_PROJECT_URL:-https://example.invalid/ardune}
# The authors and the copyright line, as the DLL's version resource gives them.
authors=$(sed -n 's/^set(ARDUNE_AUTHORS "\(.*\)")$/\1/p' CMakeLists.txt)
copyright=$(sed -n 's/^set(ARDUNE_COPYRIGHT "\(.*\)")$/\1/p' CMakeLists.txt)
copyright=${copyright//"\${ARDUNE_AUTHORS}"/$authors}
packages="$PWD/build/packages"
staging=$(mktemp -d)
trap 'rm -rf "$staging"' EXIT

for arch in x86 x64; do
  [ -f "build/windows-$arch/build-facts.sh" ] ||
    { echo "no build of windows-$arch: run scripts/package.sh" >&2; exit 1; }
done
# shellcheck source=SCRIPTDIR/../cmake/build-facts.sh.in
source build/windows-x86/build-facts.sh
version=$ardune_version
# shellcheck source=SCRIPTDIR/../cmake/build-facts.sh.in
source build/windows-x64/build-facts.sh
if [ "$ardune_version" != "$version" ]; then
  echo "the x86 build is $version, the x64 build $ardune_version: build both from one tree" >&2
  exit 1
fi

# The files of the package, laid out as it holds them.
package=$staging/package
for arch in x86 x64; do
  zip="$packages/Ardune-$version-$arch.zip"
  [ -f "$zip" ] || { echo "no $zip: run scripts/package.sh" >&2; exit 1; }
  unzip -q "$zip" -d "$staging/$arch"
  unpacked="$staging/$arch/Ardune-$version-$arch"
  install -D -m 644 "$unpacked/bin/Ardune.dll" "$package/runtimes/win-$arch/native/Ardune.dll"
  install -D -m 644 "$unpacked/lib/Ardune.lib" "$package/build/native/lib/$arch/Ardune.lib"
done
# The headers are the same in both ZIPs.
install -D -m 644 -t "$package/build/native/include" "$unpacked/include/Ardune.h" \
  "$unpacked/include/Ardune.hpp"
install -D -m 644 -t "$package/build/native" packaging/nuget/build/native/Ardune.props \
  packaging/nuget/build/native/Ardune.targets
install -D -m 644 -t "$package/build" packaging/nuget/build/Ardune.targets
install -D -m 644 LICENSE "$package/LICENSE.txt"
mkdir -p "$package/contentFiles/cs/any"
python3 packaging/nuget/make.py binding examples/csharp/Ardune.cs \
  "$package/contentFiles/cs/any/Ardune.cs"
python3 packaging/nuget/make.py nuspec packaging/nuget/Ardune.package.xml.in CHANGELOG.md \
  "$staging/Ardune.nuspec" "$package/Ardune.nuspec" VERSION="$version" \
  PROJECT_URL="$project_url" AUTHORS="$authors" COPYRIGHT="$copyright"

nupkg="$packages/Ardune.$version.nupkg"
rm -f "$nupkg"
# Without the client's analysis, whose one finding is that the DLLs are outside lib/: they are
# native DLLs, which no project is to reference as assemblies.
(cd "$package" && HOME="$staging" nuget pack Ardune.nuspec -OutputDirectory "$packages" \
   -NoPackageAnalysis -NonInteractive >"$staging/pack.log" 2>&1) ||
  { cat "$staging/pack.log" >&2; exit 1; }
python3 packaging/nuget/make.py complete "$nupkg" "$staging/Ardune.nuspec"
echo "=== $nupkg"
bash tests/package/check-nuget.sh "$nupkg" "$project_url" build/windows-x86 build/windows-x64
