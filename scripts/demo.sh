#!/usr/bin/env bash
# The main job: builds everything, then shows the shipped DLL at work in a real Windows process.
# It starts a private Wine prefix and audio server (two null sinks and a null source), runs
# ardune.exe under Wine through a short tour (the level and mute state, muting and unmuting, a
# level that Wine's audio refuses, the devices' names, the microphone, and a switch of the default
# output device seen by `ardune watch`), and stops what it started.
#
#   bash scripts/demo.sh [x86|x64]     the x86 DLL unless x64 is named
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh
ardune_install_packages "${ARDUNE_PACKAGES[@]}"

arch=${1:-x86}
for preset in native-debug windows-x86 windows-x64; do
  ardune_build "$preset" >/dev/null
done
echo "=== built: build/windows-x86/Ardune.dll ($(stat -c %s build/windows-x86/Ardune.dll) bytes)," \
     "build/windows-x64/Ardune.dll ($(stat -c %s build/windows-x64/Ardune.dll) bytes), ardune.exe beside each"

root=$PWD
build_dir=$root/build/windows-$arch
session=$(mktemp -d /tmp/ardune-demo.XXXXXX)
watch_pid=
finish() {
  [ -z "$watch_pid" ] || kill "$watch_pid" 2>/dev/null || true
  bash "$root/tests/e2e/wine-session.sh" stop "$session" "$arch"
}
trap finish EXIT
wine_session() { bash "$root/tests/e2e/wine-session.sh" "$1" "$session" "$arch" "${@:2}"; }

# Runs the tool as a user would type it, showing the command, its output and its exit status.
ardune() {
  echo "\$ ardune $*"
  local status=0
  (cd "$build_dir" && wine_session run ./ardune.exe "$@") >"$session/out" 2>"$session/err" || status=$?
  tr -d '\r' <"$session/out"
  # Only the tool's own complaints: the audio drivers talk on stderr too.
  tr -d '\r' <"$session/err" | grep '^ardune:' || true
  echo "  (exit status $status)"
}

echo "=== starting a private Wine prefix ($arch) and a PulseAudio server with two null sinks and a null source"
wine_session start
echo
ardune get
ardune mute on
ardune mute off
ardune mute toggle
echo "  (Wine's audio keeps the mute state per process, and reads every level as 100)"
ardune set 50
echo "  (Wine's audio does not implement setting the level: the tool says so, with the reason, and exits with 1)"
ardune name
ardune name mic
ardune mic get
ardune mic mute on
echo "  (the microphone: Wine's null source, named after the server like the output)"
ardune devices
ardune devices mic
echo "  (every active device of each side, the default marked, each reachable as: ardune device ID|N|mic:N|NAME)"

mapfile -t devices < <(wine_session render-devices)
if [ ${#devices[@]} -lt 2 ]; then
  echo "Wine lists ${#devices[@]} render devices, not 2: no switch to show" >&2
  exit 1
fi
wine_session choose-default "${devices[0]}"
echo
echo "\$ ardune watch --for 6        (and, meanwhile, the default output is switched in Wine)"
watch_log=$session/watch.log
(cd "$build_dir" && wine_session run ./ardune.exe watch --for 6) >"$watch_log" 2>/dev/null &
watch_pid=$!
for _ in $(seq 100); do grep -q '^watching' "$watch_log" && break; sleep 0.1; done
sleep 1.5  # Wine watches its registry for a new default only a while after the first registration
wine_session choose-default "${devices[1]}"
wait "$watch_pid" || true
watch_pid=
tr -d '\r' <"$watch_log"
echo
echo "=== stopping the Wine prefix and the audio server"
