#!/usr/bin/env bash
# Checks the npm package as a Node developer meets it, for one architecture:
#   - the tarball holds the binding, its types and README, and both DLLs, each the build's own, and
#     no test artefact of the build (the fake audio system);
#   - npm installs it into an empty folder, koffi and its prebuilt module for Windows on that
#     architecture from the registry, and the installed copy has the build's version;
#   - a TypeScript program that uses it compiles with --strict against its declarations, and the
#     declarations refuse what the program marks as wrong (tests/package/npm-types.ts);
#   - the installed copy's own tests pass under Wine, in Windows Node of that architecture: on
#     Wine's own audio with a private PulseAudio server, and the events on the end-to-end suite's
#     fake audio system (ArduneFakeAudio.dll, which the tests load from the build). None may be
#     skipped here;
#   - its benchmark runs (briefly, its figures not judged).
# npm skips a package whose "os" and "cpu" are not the machine's; --force installs it all the same,
# and --os and --cpu make npm pick koffi's optional module for Windows and that architecture where
# npm knows them (10 and later). Debian's npm 9 ignores them: the module of the koffi version that
# the package pins is then named as well, as a Windows machine's npm would pick it.
#
#   check-npm-package.sh TARBALL x86|x64 BUILD_DIR
# BUILD_DIR is that architecture's build: its facts (build-facts.sh), its Ardune.dll and its
# ArduneFakeAudio.dll. Windows Node comes from ardune_install_node_tools, TypeScript from
# ardune_install_typescript (scripts/setup.sh).
set -euo pipefail

if [ $# -ne 3 ]; then
  echo "usage: $0 TARBALL x86|x64 BUILD_DIR" >&2
  exit 2
fi
tarball=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
arch=$2
build_dir=$(cd "$3" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
# shellcheck source=SCRIPTDIR/../../cmake/build-facts.sh.in
source "$build_dir/build-facts.sh"
case "$arch" in
  x86) cpu=ia32 ;;
  x64) cpu=x64 ;;
  *) echo "$0: the architecture is x86 or x64, not $arch" >&2; exit 2 ;;
esac
# shellcheck disable=SC2016  # expanded by the inner shell
node_exe=$(cd "$root" && bash -c 'source scripts/setup.sh && ardune_windows_node "$1"' _ "$arch")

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
echo "--- $(basename "$tarball") ($arch)"

holds_the_binding_and_both_dlls() {
  local listing=$scratch/listing file
  tar -tzf "$tarball" >"$listing"
  for file in index.js index.d.ts README.md LICENSE package.json lib/event-worker.js \
      win32-ia32/Ardune.dll win32-x64/Ardune.dll; do
    grep -qx "package/$file" "$listing" || fail "the tarball has no $file"
  done
  ! grep -qi fakeaudio "$listing" || fail "the tarball holds the fake audio system"
  mkdir -p "$scratch/unpacked"
  tar -xzf "$tarball" -C "$scratch/unpacked"
  cmp -s "$scratch/unpacked/package/win32-$cpu/Ardune.dll" "$build_dir/Ardune.dll" ||
    fail "win32-$cpu/Ardune.dll is not the build's"
}

installs_into_an_empty_folder() {
  local project=$scratch/project
  mkdir -p "$project"
  echo '{"private": true}' >"$project/package.json"
  local koffi
  koffi=$(tar -xzOf "$tarball" package/package.json |
    node -p 'JSON.parse(require("fs").readFileSync(0, "utf8")).dependencies.koffi')
  (cd "$project" && npm install --silent --no-audit --no-fund --force --ignore-scripts \
    --os=win32 --cpu="$cpu" "$tarball" "@koromix/koffi-win32-$cpu@$koffi") ||
    { fail "npm install of the tarball failed"; return 1; }
  installed=$project/node_modules/$(tar -xzOf "$tarball" package/package.json |
    node -p 'JSON.parse(require("fs").readFileSync(0, "utf8")).name')
  [ -d "$project/node_modules/@koromix/koffi-win32-$cpu" ] ||
    fail "koffi's module for win32-$cpu was not installed"
  local version
  version=$(node -p "require('$installed/package.json').version")
  [ "$version" = "$ardune_version" ] ||
    fail "the installed package has version $version, not the build's $ardune_version"
}

its_types_compile() {
  local typescript=$root/build/node-tools/typescript/node_modules output=$scratch/tsc.txt
  cp "$here/npm-types.ts" "$scratch/project/index.ts"
  (cd "$scratch/project" && "$typescript/.bin/tsc" --noEmit --strict --module commonjs \
    --target es2022 --types node --typeRoots "$typescript/@types" index.ts >"$output" 2>&1) ||
    fail "the TypeScript program did not compile against index.d.ts: $(cat "$output")"
}

wine_path() { echo "Z:${1//\//\\}"; }

its_tests_pass_under_wine() {
  wine_session start
  # Windows Node 22 runs only where Windows says it is 10 or later.
  wine_session run reg add 'HKCU\Software\Wine' /v Version /t REG_SZ /d win10 /f >/dev/null 2>&1
  local output=$scratch/node-test.txt status=0
  (cd "$installed" && ARDUNE_TEST_AUDIO=wine \
    ARDUNE_FAKE_AUDIO_DLL=$(wine_path "$build_dir/ArduneFakeAudio.dll") \
    wine_session run "$node_exe" --test 'test/*.test.js' >"$output" 2>&1) || status=$?
  # Windows Node ends its lines with CR LF.
  tr -d '\r' <"$output"
  [ $status -eq 0 ] || fail "node --test exited with $status"
  output_has_line "$output" '# fail 0' || fail "a test failed"
  output_has_line "$output" '# skipped 0' || fail "a test was skipped"
}

# The package's benchmark, run briefly so that it keeps working; its figures are not judged.
its_benchmark_runs() {
  local output=$scratch/bench.txt
  (cd "$installed" &&
    ARDUNE_E2E_AUDIO=none wine_session run "$node_exe" bench/message-latency.js 200 >"$output" 2>&1) || fail "the benchmark failed: $(tr -d '\r' <"$output")"
  tr -d '\r' <"$output" | grep 'post to event' || fail "the benchmark printed no figures"
}

holds_the_binding_and_both_dlls
installed=""
if installs_into_an_empty_folder; then
  its_types_compile
  its_tests_pass_under_wine
  its_benchmark_runs
fi
finish_wine_test "the npm package's checks"
