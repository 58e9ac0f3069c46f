#!/usr/bin/env bash
# ardune.exe under Wine, in a private prefix: the command line's mistakes, a machine with no audio
# server, and, when pulseaudio is installed, a private PulseAudio server with two null sinks
# between which the default output device is switched while `ardune watch` runs.
#
#   bash tools/ardune/test.sh x86|x64     after building the windows-x86 or windows-x64 preset
#
# Needs wine (x86: wine with a win32 prefix; x64: /usr/lib/wine/wine64) and, for the second half,
# pulseaudio. Everything it starts is stopped and everything it makes is removed on exit.
set -euo pipefail

arch=${1:-}
case "$arch" in
  x86) wine_loader=wine; export WINEARCH=win32 ;;
  x64) wine_loader=/usr/lib/wine/wine64; export WINEARCH=win64 ;;
  *) echo "usage: $0 x86|x64" >&2; exit 2 ;;
esac
build_dir="$(cd "$(dirname "$0")/../.." && pwd)/build/windows-$arch"
[ -f "$build_dir/ardune.exe" ] || { echo "no $build_dir/ardune.exe: build the windows-$arch preset" >&2; exit 2; }

scratch=$(mktemp -d /tmp/ardune-tool-test.XXXXXX)
export WINEPREFIX=$scratch/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Wine and PulseAudio meet in this directory; with nothing listening there, Wine finds no server.
export XDG_RUNTIME_DIR=$scratch/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
# The audio server keeps its cookie under the home folder: a private one keeps the user's untouched.
export HOME=$scratch/home
mkdir "$HOME"
unset PULSE_SERVER
pulse_started=no
watch_pid=

cleanup() {
  if [ -n "$watch_pid" ]; then kill "$watch_pid" 2>/dev/null || true; fi
  if [ "$pulse_started" = yes ]; then pulseaudio --kill 2>/dev/null || true; fi
  wineserver -k 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Runs the tool; leaves its exit status in $status, its stdout in $out and its own stderr lines
# (those that start with "ardune:", not the audio drivers' chatter) in $err, without the CRs.
run_tool() {
  set +e
  (cd "$build_dir" && "$wine_loader" ./ardune.exe "$@") >"$scratch/out" 2>"$scratch/err"
  status=$?
  set -e
  out=$(tr -d '\r' <"$scratch/out")
  err=$(tr -d '\r' <"$scratch/err" | grep '^ardune:' || true)
}

# Each case: expected status | expected stdout (\n between lines) | expected stderr | the arguments,
# split on spaces.
check_cases() {
  local entry expected_status expected_out expected_err arguments
  for entry in "$@"; do
    IFS='|' read -r expected_status expected_out expected_err arguments <<<"$entry"
    expected_out=$(printf '%b' "$expected_out")
    # shellcheck disable=SC2086  # the arguments are meant to split
    run_tool $arguments
    if [ "$status" != "$expected_status" ] || [ "$out" != "$expected_out" ] ||
       [ "$err" != "$expected_err" ]; then
      fail "ardune $arguments: status $status, stdout '$out', stderr '$err';" \
           "expected $expected_status, '$expected_out', '$expected_err'"
    fi
  done
}

start_prefix() {
  echo "=== starting a $WINEARCH prefix"
  mkdir "$WINEPREFIX"
  wineserver -p  # stays up between the runs below, so each starts quickly
  "$wine_loader" wineboot -i >/dev/null 2>&1
}

test_command_line() {
  echo "=== the command line"
  local usage_cases=(
    "2||ardune: no command given; try ardune --help|"
    "2||ardune: unknown command 'louder'; try ardune --help|louder"
    "2||ardune: get takes no arguments|get now"
    "2||ardune: set needs a level, 0 to 100|set"
    "2||ardune: level must be 0 to 100|set 101"
    "2||ardune: level must be 0 to 100|set -5"
    "2||ardune: level must be 0 to 100|set loud"
    "2||ardune: mute takes on, off or toggle|mute"
    "2||ardune: mute takes on, off or toggle|mute yes"
    "2||ardune: watch takes nothing or --for SECONDS, a whole number from 1 to 2000000|watch --for 0"
  )
  check_cases "${usage_cases[@]}"
  run_tool --help
  local first_line
  first_line=$(head -n 1 <<<"$out")
  if [ "$status" != 0 ] || [ "$first_line" != "usage: ardune COMMAND" ] || [ -n "$err" ]; then
    fail "ardune --help: status $status, first line '$first_line', stderr '$err'"
  fi
}

test_without_audio_server() {
  echo "=== no audio server"
  # Every command reads first, so a change fails as a missing device, not as a refusal.
  local no_device_cases=(
    "1||ardune: no default output device|get"
    "1||ardune: no default output device|set 50"
    "1||ardune: no default output device|up"
    "1||ardune: no default output device|mute toggle"
    "0|watching; no default output device\nstopped||watch --for 1"
  )
  check_cases "${no_device_cases[@]}"
}

start_pulseaudio() {
  echo "=== a private PulseAudio server with two null sinks"
  pulseaudio --daemonize=yes --exit-idle-time=-1 -n --load="module-null-sink sink_name=a" \
    --load="module-null-sink sink_name=b" --load=module-native-protocol-unix 2>/dev/null
  pulse_started=yes
}

test_with_audio_server() {
  # Wine answers every level read with 100 and keeps the mute state per process, so a toggle
  # after an unmute in another process mutes wherever the state lives.
  local audio_cases=(
    "0|level 100, muted no||get"
    "0|level 100, muted no||mute off"
    "0|level 100, muted yes||mute toggle"
    "0|level 100, muted yes||mute on"
  )
  check_cases "${audio_cases[@]}"
  # A device may refuse a level change (Wine's does): either outcome is right, nothing else is.
  run_tool set 50
  [ "$status:$out:$err" = "0:level 50, muted no:" ] ||
    [ "$status:$out:$err" = "1::ardune: the audio device refused the change" ] ||
    fail "ardune set 50: status $status, stdout '$out', stderr '$err'"
}

# The null sinks' ids as the device enumerator gives them, from what Wine recorded of them.
null_sink_ids() {
  "$wine_loader" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\MMDevices\Audio\Render' \
      /s 2>/dev/null | tr -d '\r' | awk '
    /^HKEY.*\\Properties$/ { key = $0 }
    /Null Output/ && key { n = split(key, part, "\\"); print "{0.0.0.00000000}." part[n - 1]; key = "" }'
}

choose_default_device() {
  "$wine_loader" reg add 'HKCU\Software\Wine\Drivers\winepulse.drv' /v DefaultOutput \
    /t REG_SZ /d "$1" /f >/dev/null 2>&1
}

# Each wait is bounded only so that a broken build fails instead of hanging.
wait_until() {
  local tries=0
  until "$@"; do
    tries=$((tries + 1))
    [ $tries -le 300 ] || return 1
    sleep 0.1
  done
}
watch_output() { tr -d '\r' <"$scratch/watch"; }
watch_printed() { watch_output | grep -qx "$1"; }
watch_ended() { ! kill -0 "$watch_pid" 2>/dev/null; }

test_watch_follows_default_device() {
  echo "=== watch follows a change of the default device, and stops on Ctrl+C"
  local sinks watch_status
  mapfile -t sinks < <(null_sink_ids)
  if [ ${#sinks[@]} -lt 2 ]; then
    fail "found ${#sinks[@]} null sinks in Wine's device list, not 2"
    return
  fi
  choose_default_device "${sinks[0]}"
  : >"$scratch/watch"
  (cd "$build_dir" && exec "$wine_loader" ./ardune.exe watch) >"$scratch/watch" 2>/dev/null &
  watch_pid=$!
  if ! wait_until watch_printed 'watching; level 100, muted no'; then
    fail "watch did not start: '$(watch_output)'"
  else
    sleep 1  # Wine reports a new default only to a client that has been registered a while
    choose_default_device "${sinks[1]}"
    wait_until watch_printed 'default device changed; level 100, muted no' ||
      fail "watch did not report the new default device: '$(watch_output)'"
  fi
  kill -INT "$watch_pid"  # Wine hands a SIGINT to the console program as Ctrl+C
  if ! wait_until watch_ended; then
    fail "watch did not stop on Ctrl+C"
    return
  fi
  set +e
  wait "$watch_pid"
  watch_status=$?
  set -e
  watch_pid=
  [ "$watch_status" = 0 ] || fail "watch ended with status $watch_status after Ctrl+C, not 0"
  # Wine ends a program that ignores Ctrl+C with status 0 as well; the last line tells them apart.
  [ "$(watch_output | tail -n 1)" = stopped ] ||
    fail "watch did not stop in order on Ctrl+C: '$(watch_output)'"
}

start_prefix
test_command_line
test_without_audio_server
if command -v pulseaudio >/dev/null; then
  start_pulseaudio
  test_with_audio_server
  test_watch_follows_default_device
else
  echo "=== no pulseaudio installed: the cases with an audio server are skipped"
fi

if [ "$failures" -ne 0 ]; then
  echo "=== $failures failed"
  exit 1
fi
echo "=== every ardune.exe test passed ($arch)"
