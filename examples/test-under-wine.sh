#!/usr/bin/env bash
# An example console host under Wine, in a private session (a Wine prefix and a PulseAudio server
# with two null sinks and a null source, made and stopped by tests/e2e/wine-session.sh): without an
# audio server it stops at the first read; with one it reads, flips the mute state and back, names
# the devices, reads the microphone, and answers a change of the default output device made while
# it listens. With --devices it lists every device by its id: none without a server, and with one
# Wine's own default endpoints, the null sinks, their monitors and the null source, each with its
# name, level and mute state. With --apps it cannot list the applications: Wine's audio offers no
# sessions, and the example ends with the library's reason, Wine's E_NOTIMPL. The examples that run
# here (C++, Pascal) print the same lines, and their own errors as "NAME: reason", NAME being the
# program's file name.
# Given a DLL that says it is older (0.1.9) than the example was written for, it also checks
# that the example refuses that DLL before doing anything else.
#
#   bash examples/test-under-wine.sh x86|x64 EXAMPLE.EXE [OLDER_ARDUNE.DLL]
#
# Everything it starts is stopped and everything it makes is removed on exit.
set -euo pipefail

arch=${1:-} example=${2:-} older_dll=${3:-}
case "$arch" in
  x86 | x64) ;;
  *) echo "usage: $0 x86|x64 EXAMPLE.EXE [OLDER_ARDUNE.DLL]" >&2; exit 2 ;;
esac
[ -f "$example" ] || { echo "no example at '$example': build the windows-$arch preset" >&2; exit 2; }
[ -z "$older_dll" ] || [ -f "$older_dll" ] || { echo "no DLL at '$older_dll'" >&2; exit 2; }
root="$(cd "$(dirname "$0")/.." && pwd)"
example_dir=$(dirname "$example") example_name=$(basename "$example")
# Where the example runs from, beside the Ardune.dll that it loads.
run_dir=$example_dir
error_prefix="${example_name%.exe}:"

scratch=$(mktemp -d /tmp/ardune-example-test.XXXXXX)
session=$scratch/session
# shellcheck source=SCRIPTDIR/../tests/e2e/wine-test-steps.sh
source "$root/tests/e2e/wine-test-steps.sh"
cleanup() {
  wine_session stop
  rm -rf "$scratch"
}
trap cleanup EXIT


# The example's stdout, without the CRs, as it stands so far.
output() { tr -d '\r' <"$scratch/out"; }
# Its own stderr lines, not the audio drivers' chatter.
own_errors() { tr -d '\r' <"$scratch/err" | grep "^$error_prefix" || true; }

# Starts the example in the background with the given audio; its pid in $example_pid.
start_example() {
  : >"$scratch/out"
  (cd "$run_dir" && ARDUNE_E2E_AUDIO=$1 exec bash "$root/tests/e2e/wine-session.sh" run \
    "$session" "$arch" "./$example_name" "${@:2}") >"$scratch/out" 2>"$scratch/err" &
  example_pid=$!
}

finish_example() {
  set +e
  wait "$example_pid"
  status=$?
  set -e
}

test_without_audio_server() {
  echo "=== no audio server: the library starts, the first read fails"
  start_example none 1
  finish_example
  if [ "$status" != 1 ] || [ -n "$(output)" ] ||
     [ "$(own_errors)" != "$error_prefix no default output device" ]; then
    fail "without an audio server: status $status, stdout '$(output)', stderr '$(own_errors)'"
  fi
}

# What the example prints with Wine's audio: it reads every level as 100 and sends no volume
# message, and Wine names a default device that it chose itself "PulseAudio" (the null source is
# the microphone) and one chosen in its registry by the sink's description, so the lines are
# exactly these, with the output's name given and the default-device line when a switch was made.
expected_output() {
  printf '%s\n' 'level 100, muted no' 'mute toggled; level 100, muted yes' \
    'mute toggled; level 100, muted no' "output: $1" \
    'microphone: PulseAudio, level 100, muted no' "listening for $2 seconds" "${@:3}" 'done'
}

test_with_audio_server() {
  echo "=== the private audio server: reads and two mute toggles"
  start_example server 1
  finish_example
  if [ "$status" != 0 ] || [ "$(output)" != "$(expected_output PulseAudio 1)" ] || [ -n "$(own_errors)" ]; then
    fail "with the audio server: status $status, stdout '$(output)', stderr '$(own_errors)'"
  fi
}

# The lines of --devices with each id in the place of OUTPUT or MICROPHONE, as its side says, in
# the order of sort: Wine lists a side's devices in an order of its own. Wine's default endpoint of
# each side is named after the server; beside it are the two null sinks, and among the
# microphones their monitors and the null source.
masked_devices() {
  output | sed -E -e 's/\{0\.0\.0\.00000000\}\.\{[0-9A-F-]{36}\}/OUTPUT/' \
    -e 's/\{0\.0\.1\.00000000\}\.\{[0-9A-F-]{36}\}/MICROPHONE/' | LC_ALL=C sort
}
expected_devices() {
  printf '%s\n' 'outputs: 3' '  OUTPUT (default): PulseAudio, level 100, muted no' \
    '  OUTPUT: Null Output, level 100, muted no' '  OUTPUT: Null Output, level 100, muted no' \
    'microphones: 4' '  MICROPHONE (default): PulseAudio, level 100, muted no' \
    '  MICROPHONE: Monitor of Null Output, level 100, muted no' \
    '  MICROPHONE: Monitor of Null Output, level 100, muted no' \
    '  MICROPHONE: Null Input, level 100, muted no' | LC_ALL=C sort
}
distinct_ids() { output | grep -o -E '\{0\.0\.[01]\.00000000\}\.\{[0-9A-F-]{36}\}' | sort -u | wc -l; }

test_devices() {
  echo "=== every device by its id: none without an audio server"
  start_example none --devices
  finish_example
  if [ "$status" != 0 ] || [ "$(output)" != "$(printf '%s\n' 'outputs: 0' 'microphones: 0')" ] ||
     [ -n "$(own_errors)" ]; then
    fail "the devices without an audio server: status $status, stdout '$(output)'," \
      "stderr '$(own_errors)'"
  fi
  echo "=== every device by its id: Wine's default endpoints, the null sinks, their monitors, the null source"
  start_example server --devices
  finish_example
  if [ "$status" != 0 ] || [ "$(masked_devices)" != "$(expected_devices)" ] ||
     [ "$(distinct_ids)" != 7 ] || [ -n "$(own_errors)" ]; then
    fail "the devices with the audio server: status $status, stdout '$(output)'," \
      "stderr '$(own_errors)'"
  fi
}

# Wine's session manager answers E_NOTIMPL (0x80004001) for the list of sessions, and the library
# passes it on: the example ends with status 1 and one line that gives it.
test_applications() {
  echo "=== every application by its process id: Wine's audio offers no sessions"
  start_example server --apps
  finish_example
  if [ "$status" != 1 ] || [ -n "$(output)" ] ||
     [ "$(own_errors)" != "$error_prefix cannot list the applications (0x80004001)" ]; then
    fail "the applications with the audio server: status $status, stdout '$(output)'," \
      "stderr '$(own_errors)'"
  fi
}

test_default_device_change() {
  echo "=== the default output switched while the example listens"
  # Wine lists the sinks once a program has opened the device enumerator, as the last test did.
  prepare_default_switch || return 0
  start_example server 4
  switch_default_once_listening "$scratch/out" 'listening for 4 seconds' || true
  finish_example
  if [ "$status" != 0 ] ||
     [ "$(output)" != "$(expected_output 'Null Output' 4 'default device changed; level 100, muted no')" ] ||
     [ -n "$(own_errors)" ]; then
    fail "across a default-device change: status $status, stdout '$(output)'," \
      "stderr '$(own_errors)'"
  fi
}

# A copy of the example beside the older DLL: status 1, nothing on stdout, and one line that names
# that DLL's version and a later one. An example that did not ask would go on to Ardune_InitEx,
# which the older DLL refuses, and end with another line.
test_older_library() {
  echo "=== an older Ardune.dll beside it: refused before anything else"
  mkdir -p "$scratch/older"
  cp "$example" "$older_dll" "$scratch/older/"
  run_dir=$scratch/older
  start_example none 1
  finish_example
  run_dir=$example_dir
  if [ "$status" != 1 ] || [ -n "$(output)" ] ||
     ! own_errors | grep -q -x -E "$error_prefix Ardune\.dll is 0\.1\.9, older than [0-9]+\.[0-9]+\.[0-9]+.*" ||
     [ "$(own_errors | wc -l)" != 1 ]; then
    fail "beside an older Ardune.dll: status $status, stdout '$(output)', stderr '$(own_errors)'"
  fi
}

echo "=== starting a private Wine prefix and audio server ($arch)"
wine_session start
[ -z "$older_dll" ] || test_older_library
test_without_audio_server
test_with_audio_server
test_devices
test_applications
test_default_device_change

finish_wine_test "$example_name"
