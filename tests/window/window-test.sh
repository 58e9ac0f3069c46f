#!/usr/bin/env bash
# The C example's window under Wine, on a virtual display of its own. A probe program finds the
# window from another process, reads what it shows, clicks its buttons and checks the results:
# first without an audio server, then with a private one (two null sinks and a null source) while
# Wine's default output is switched. Wine's own audio offers no audio sessions, so the window's
# mixer is checked in a second program, FAKE_AUDIO_WINDOW_EXE, when one is given: the same window
# built into a process that installs the end-to-end suite's fake audio system first, its default
# output with the sessions of three real processes (tests/window/mixer). The screenshot is then of
# that window, the mixer showing those programs at their fixed levels; without it (the package
# check, whose example is built from the package alone), of the example after the hand-off, the
# output and the microphone muted.
#
#   bash tests/window/window-test.sh x86|x64 EXAMPLE_EXE PROBE_EXE [FAKE_AUDIO_WINDOW_EXE] \
#     SCREENSHOT_PNG
#
# The programs find Ardune.dll beside them, and the second the application helpers in the
# app-helpers folder there. Everything the test starts (Xvfb, a Wine prefix, a PulseAudio server)
# is stopped, and everything it makes but the screenshot removed, on exit.
set -euo pipefail

if { [ $# -ne 4 ] && [ $# -ne 5 ]; } || { [ "$1" != x86 ] && [ "$1" != x64 ]; }; then
  echo "usage: $0 x86|x64 EXAMPLE_EXE PROBE_EXE [FAKE_AUDIO_WINDOW_EXE] SCREENSHOT_PNG" >&2
  exit 2
fi
arch=$1 screenshot=${!#}
example=$(realpath "$2") probe=$(realpath "$3") fake_audio_window=''
if [ $# -eq 5 ]; then fake_audio_window=$(realpath "$4"); fi
root="$(cd "$(dirname "$0")/../.." && pwd)"
# Wine draws the frames of the windows in its own desktop window, there being no window manager.
desktop_size=640x580

scratch=$(mktemp -d /tmp/ardune-window-test.XXXXXX)
session=$scratch/session
xvfb_pid='' example_pid=''
# shellcheck source=SCRIPTDIR/../e2e/wine-test-steps.sh
source "$root/tests/e2e/wine-test-steps.sh"

cleanup() {
  if [ -n "$example_pid" ]; then kill "$example_pid" 2>/dev/null || true; fi
  wine_session stop || true
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 1' INT TERM  # so that the cleanup runs on these too

display_ready() { grep -q '^[0-9]' "$scratch/display"; }

# Xvfb picks a free display number itself and writes it once it takes connections.
start_display() {
  : >"$scratch/display"
  Xvfb -displayfd 3 -screen 0 "${desktop_size}x24" -nolisten tcp -noreset \
    3>"$scratch/display" >"$scratch/xvfb.log" 2>&1 &
  xvfb_pid=$!
  if ! wait_until display_ready; then
    echo "Xvfb did not start: $(cat "$scratch/xvfb.log")" >&2
    exit 1
  fi
  ARDUNE_E2E_DISPLAY=":$(head -n 1 "$scratch/display")"
  export ARDUNE_E2E_DISPLAY
}

start_session() {
  echo "=== starting a private Wine prefix and audio server ($arch), on display $ARDUNE_E2E_DISPLAY"
  # The desktop is chosen before any program meets the display.
  ARDUNE_E2E_DISPLAY='' wine_session start
  ARDUNE_E2E_DISPLAY='' wine_session virtual-desktop "$desktop_size"
}

# Runs the probe; its output without the CRs, and its exit status.
run_probe() {
  local status=0
  wine_session run "$probe" "$@" >"$scratch/probe" 2>/dev/null || status=$?
  tr -d '\r' <"$scratch/probe"
  return $status
}

probe_step() {
  run_probe "$@" || fail "the probe's step '$*' failed (status $?)"
}

# Runs PROGRAM (the example by default) with the given audio: server or none.
start_example() {
  ARDUNE_E2E_AUDIO=$1 wine_session run "${2:-$example}" >"$scratch/example.log" 2>&1 &
  example_pid=$!
}

example_ended() { ! kill -0 "$example_pid" 2>/dev/null; }

# Closes the window as its close box does; the program must end in order.
close_example() {
  probe_step close
  if ! wait_until example_ended; then
    fail "the example did not end after its window was closed"
    return
  fi
  local status=0
  wait "$example_pid" || status=$?
  example_pid=''
  if [ "$status" != 0 ]; then
    fail "the example ended with status $status"
    tr -d '\r' <"$scratch/example.log"
  fi
}

test_without_audio_server() {
  echo "=== no audio server: the window says there is no output device"
  start_example none
  probe_step no-device
  close_example
}

test_controls() {
  echo "=== the levels, the mute states, the names and the buttons of the output and the microphone"
  start_example server
  probe_step controls
}

# Switches Wine's default output until the window shows the hand-off. Wine notices a switch only
# once its notification thread is up, which takes a while after the example registered, and
# longer on a busy machine; a switch it missed is made again, the other way.
test_default_device_change() {
  echo "=== the default output switched: the window hands off and shows the new device's state"
  local sinks attempt status
  read_sinks sinks || return 0
  sleep 1.5
  for attempt in 1 2 3 4 5 6; do
    wine_session choose-default "${sinks[$((attempt % 2))]}"
    status=0
    run_probe hand-off 4000 || status=$?
    case $status in
      0) return ;;
      3) echo "no hand-off shown: Wine may have missed the switch; switching again" ;;
      *) fail "the probe's hand-off step failed (status $status)"; return ;;
    esac
  done
  fail "the window showed no hand-off after 6 switches of the default output"
}

# The fake audio system needs no audio server; its default output has the sessions of player.exe,
# chat.exe and recorder.exe.
test_mixer() {
  echo "=== the mixer on the fake audio system: every application by name, its level and mute state"
  start_example none "$fake_audio_window"
  probe_step mixer
}

test_mixer_controls() {
  echo "=== the mixer's Mute buttons and sliders, each on its own application"
  probe_step mixer-controls
}

take_screenshot() {
  local geometry
  geometry=$(run_probe geometry) || { fail "the probe found no window to photograph"; return; }
  mkdir -p "$(dirname "$screenshot")"
  # Without the time stamps, so that the same window gives the same file on every run.
  import -display "$ARDUNE_E2E_DISPLAY" -window root -crop "$geometry" +repage -strip \
    -define png:exclude-chunks=date,time "$screenshot"
  echo "=== screenshot: $screenshot ($geometry)"
}

start_display
start_session
test_without_audio_server
test_controls
test_default_device_change
if [ -n "$fake_audio_window" ]; then
  close_example
  test_mixer
  # Before anything is clicked, so that no control has the focus.
  take_screenshot
  test_mixer_controls
else
  take_screenshot
fi
close_example

finish_wine_test "every window test"
