#!/usr/bin/env bash
# ardune.exe under Wine, in a private session (a Wine prefix and a PulseAudio server with two null
# sinks and a null source, made and stopped by tests/e2e/wine-session.sh): its version resource,
# the command line and its mistakes, a machine with no audio server, the output and the
# microphone with the server, the devices' names (one beyond ASCII, redirected and on a terminal's
# console), the reasons in the error lines, every device's list and each device by its position,
# id or name, the applications where Wine offers no audio sessions, and the default output device
# switched while `ardune watch` and `ardune watch devices` run.
#
#   bash tools/ardune/test.sh x86|x64     after building the windows-x86 or windows-x64 preset
#
# Everything it starts is stopped and everything it makes is removed on exit.
set -euo pipefail

arch=${1:-}
case "$arch" in
  x86 | x64) ;;
  *) echo "usage: $0 x86|x64" >&2; exit 2 ;;
esac
root="$(cd "$(dirname "$0")/../.." && pwd)"
build_dir="$root/build/windows-$arch"
[ -f "$build_dir/ardune.exe" ] || { echo "no $build_dir/ardune.exe: build the windows-$arch preset" >&2; exit 2; }

scratch=$(mktemp -d /tmp/ardune-tool-test.XXXXXX)
session=$scratch/session
watch_pid=
# shellcheck source=SCRIPTDIR/../../tests/e2e/wine-test-steps.sh
source "$root/tests/e2e/wine-test-steps.sh"

cleanup() {
  if [ -n "$watch_pid" ]; then kill "$watch_pid" 2>/dev/null || true; fi
  wine_session stop
  rm -rf "$scratch"
}
trap cleanup EXIT


# Runs the tool; leaves its exit status in $status, its stdout in $out and its own stderr lines
# (those that start with "ardune:", not the audio drivers' chatter) in $err, without the CRs.
run_tool() {
  set +e
  (cd "$build_dir" && ARDUNE_E2E_AUDIO=$audio wine_session run ./ardune.exe "$@") \
    >"$scratch/out" 2>"$scratch/err"
  status=$?
  set -e
  out=$(tr -d '\r' <"$scratch/out")
  err=$(tr -d '\r' <"$scratch/err" | grep '^ardune:' || true)
}

# Runs the tool on a terminal, as a user at a console runs it: Wine gives it a console there, which
# it shows on the terminal in the terminal's UTF-8. Leaves the exit status in $status and what the
# terminal shows of stdout in $out: Wine's escape sequences taken out, a cursor's move to the right
# taken as the spaces it steps over. Stderr goes to a file, which keeps the audio drivers' chatter
# off the terminal.
run_tool_on_console() {
  local command
  printf -v command '%q ' bash "$root/tests/e2e/wine-session.sh" run "$session" "$arch" \
    ./ardune.exe "$@"
  set +e
  (cd "$build_dir" && LC_ALL=C.UTF-8 ARDUNE_E2E_AUDIO=$audio \
    script -qec "$command 2>/dev/null" /dev/null) >"$scratch/console"
  status=$?
  set -e
  out=$(python3 - "$scratch/console" <<'PYTHON'
import re, sys
text = open(sys.argv[1], "rb").read().decode("utf-8", "replace")
text = re.sub(r"\x1b\[(\d*)C", lambda move: " " * int(move.group(1) or 1), text)
text = re.sub(r"\x1b\[[0-9;?]*[A-Za-z]|\x1b\][^\x07]*\x07|\r", "", text)
sys.stdout.write(text)
PYTHON
)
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

start_session() {
  echo "=== starting a private Wine prefix and audio server ($arch)"
  wine_session start
}

test_command_line() {
  echo "=== the command line"
  local usage_cases=(
    "2||ardune: no command given; try ardune --help|"
    "2||ardune: unknown command 'louder'; try ardune --help|louder"
    "2||ardune: get takes no arguments|get now"
    "2||ardune: set needs a level, 0 to 100|set"
    "2||ardune: level must be 0 to 100|set 101"
    "2||ardune: level must be 0 to 100|set loud"
    "2||ardune: a change of the level is +N or -N, N from 0 to 100|set +101"
    "2||ardune: a change of the level is +N or -N, N from 0 to 100|set -x"
    "2||ardune: mute takes on, off or toggle|mute"
    "2||ardune: mute takes on, off or toggle|mute yes"
    "2||ardune: mute takes only one of on, off or toggle|mute on off"
    "2||ardune: --version takes no arguments|--version extra"
    "2||ardune: --help takes no arguments|--help extra"
    "2||ardune: -h takes no arguments|-h get"
    "2||ardune: watch takes nothing or --for SECONDS, a whole number from 1 to 2000000|watch --for 0"
    "2||ardune: mic needs a command: get, set, mute or watch|mic"
    "2||ardune: unknown microphone command 'up'; mic takes get, set, mute or watch|mic up"
    "2||ardune: level must be 0 to 100|mic set 101"
    "2||ardune: name takes nothing or mic|name speakers"
    "2||ardune: devices takes nothing or mic|devices speakers"
    "2||ardune: device needs a device, an id, a position or a part of its name, and a command: get, set, mute or watch|device"
    "2||ardune: device needs a command after the device: get, set, mute or watch|device 2"
    "2||ardune: unknown device command 'up'; device takes get, set, mute or watch|device 2 up"
    "2||ardune: level must be 0 to 100|device 2 set 101"
    "2||ardune: watch devices takes nothing or --for SECONDS, a whole number from 1 to 2000000|watch devices --for 0"
    "2||ardune: apps takes no arguments|apps player"
    "2||ardune: app needs an application, a process id or an executable's name, and a command: get, set, mute or watch|app"
    "2||ardune: app needs a command after the application: get, set, mute or watch|app player"
    "2||ardune: unknown application command 'up'; app takes get, set, mute or watch|app player up"
    "2||ardune: a process id is a whole number up to 4294967295|app 4294967296 get"
    "2||ardune: level must be 0 to 100|app 1234 set 101"
    "2||ardune: watch takes nothing or --for SECONDS, a whole number from 1 to 2000000|app player watch --for 0"
  )
  check_cases "${usage_cases[@]}" "0|ardune $version||--version"
  local asking first_line
  for asking in --help -h '/?'; do
    run_tool "$asking"
    first_line=$(head -n 1 <<<"$out")
    if [ "$status" != 0 ] || [ "$first_line" != "usage: ardune COMMAND" ] || [ -n "$err" ]; then
      fail "ardune $asking: status $status, first line '$first_line', stderr '$err'"
    fi
  done
}

# One string of the tool's version resource, as Windows shows it in the file's properties. The
# resource's strings are UTF-16 and aligned, so the whole file read as UTF-16 holds them whole.
version_resource_value() {
  python3 - "$build_dir/ardune.exe" "$1" <<'PYTHON'
import re, sys
text = open(sys.argv[1], "rb").read().decode("utf-16-le", "replace")
found = re.search(re.escape(sys.argv[2]) + "\x00+([^\x00]+)", text)
print(found.group(1) if found else "")
PYTHON
}

test_version_resource() {
  echo "=== the version resource, the same version as --version prints"
  local key expected got
  for key in FileVersion:"$version" ProductVersion:"$version" OriginalFilename:ardune.exe \
             ProductName:Ardune; do
    expected=${key#*:} got=$(version_resource_value "${key%%:*}")
    [ "$got" = "$expected" ] || fail "the version resource's ${key%%:*} is '$got', not '$expected'"
  done
}

test_without_audio_server() {
  echo "=== no audio server"
  audio=none
  # Every command reads first, so a change fails as a missing device, not as a refusal; the
  # reason is Wine's for a missing default endpoint.
  local no_output="ardune: no default output device (0x80070490: element not found)"
  local no_microphone="ardune: no default microphone (0x80070490: element not found)"
  local no_device_cases=(
    "1||$no_output|get"
    "1||$no_output|set 50"
    "1||$no_output|set +5"
    "1||$no_output|up"
    "1||$no_output|mute toggle"
    "1||$no_output|name"
    "0|watching; no default output device\nstopped||watch --for 1"
    "1||$no_microphone|mic get"
    "1||$no_microphone|mic set 50"
    "1||$no_microphone|mic mute on"
    "1||$no_microphone|name mic"
    "0|watching; no default microphone\nstopped||mic watch --for 1"
    # No device is active: the lists are empty, and a position names none.
    "0|||devices"
    "0|||devices mic"
    "2||ardune: no output device at position 1 (ardune devices lists none)|device 1 get"
    "2||ardune: no microphone at position mic:1 (ardune devices mic lists none)|device mic:1 mute on"
    "0|watching; 0 outputs, 0 microphones\nstopped||watch devices --for 1"
    # The applications are the default output's: there is none to list them on.
    "1||$no_output|apps"
    "1||$no_output|app player get"
    "1||$no_output|app 1234 mute on"
    "1||$no_output|app player watch --for 1"
  )
  check_cases "${no_device_cases[@]}"
}

test_with_audio_server() {
  echo "=== the private audio server, with two null sinks and a null source"
  audio=server
  # Wine answers every level read with 100 and keeps the mute state per process, so a toggle
  # after an unmute in another process mutes wherever the state lives. The microphone's mute
  # works as the output's does; its level cannot be set (Wine answers E_NOTIMPL). Wine calls
  # both default devices "PulseAudio".
  local refused="ardune: the audio device refused the change (0x80004001: not implemented)"
  local audio_cases=(
    "0|level 100, muted no||get"
    "0|level 100, muted no||mute off"
    "0|level 100, muted yes||mute toggle"
    "0|level 100, muted yes||mute on"
    "0|level 100, muted no||mic get"
    "0|level 100, muted no||mic mute off"
    "0|level 100, muted yes||mic mute toggle"
    "0|level 100, muted yes||mic mute on"
    "1||$refused|mic set 50"
    "1||$refused|mic set -5"
    "0|PulseAudio||name"
    "0|PulseAudio||name mic"
    "0|watching; level 100, muted no\nstopped||mic watch --for 1"
  )
  check_cases "${audio_cases[@]}"
  # A device may refuse a level change (Wine's does): either outcome is right, nothing else is.
  # From Wine's 100, +5 asks for 100 again and -5 for 95.
  local change expected_level
  for change in 50:50 +5:100 -5:95; do
    expected_level=${change#*:}
    run_tool set "${change%%:*}"
    [[ "$status:$out:$err" =~ ^0:level\ $expected_level,\ muted\ (yes|no):$ ]] ||
      [ "$status:$out:$err" = "1::$refused" ] ||
      fail "ardune set ${change%%:*}: status $status, stdout '$out', stderr '$err'"
  done
}

# Runs ardune devices (or ardune devices mic, with $1 mic) and reads its lines, each checked against
# the layout of the help: the mark, the position, the name, the state and the id, the state and
# the id in columns of their own on every line, counted in characters. Leaves the lines' marks,
# positions, names and ids, in their order, in listed_marks, listed_positions, listed_names and
# listed_ids.
listed_marks=() listed_positions=() listed_names=() listed_ids=()
read_device_list() {
  local LC_ALL=C.UTF-8 line before_state before_id state_column='' id_column=''
  local pattern='^([* ]) ((mic:)?[0-9]+)  +(.*[^ ])  +level [0-9]+, muted (yes|no)  +([^ ]+)$'
  listed_marks=() listed_positions=() listed_names=() listed_ids=()
  run_tool devices "$@"
  [ "$status:$err" = "0:" ] || fail "ardune devices $*: status $status, stderr '$err'"
  while IFS= read -r line; do
    if ! [[ "$line" =~ $pattern ]]; then
      fail "ardune devices $*: the line '$line' is not mark, position, name, state and id"
      continue
    fi
    listed_marks+=("${BASH_REMATCH[1]}") listed_positions+=("${BASH_REMATCH[2]}")
    listed_names+=("${BASH_REMATCH[4]}") listed_ids+=("${BASH_REMATCH[6]}")
    before_state=${line%%level *} before_id=${line% *}
    : "${state_column:=${#before_state}}" "${id_column:=${#before_id}}"
    [ "${#before_state}:${#before_id}" = "$state_column:$id_column" ] ||
      fail "ardune devices $*: the line '$line' is out of the columns of the first"
  done <<<"$out"
}

# The names of the listed devices, sorted, one a line.
sorted_names() { printf '%s\n' "${listed_names[@]}" | sort; }

# Every device of both sides, outputs first, as ardune device chooses among them.
all_positions=() all_names=() all_ids=()
read_both_lists() {
  read_device_list
  all_positions=("${listed_positions[@]}") all_names=("${listed_names[@]}")
  all_ids=("${listed_ids[@]}")
  read_device_list mic
  all_positions+=("${listed_positions[@]}") all_names+=("${listed_names[@]}")
  all_ids+=("${listed_ids[@]}")
}

# The position, as ardune device takes it, of the first device of both sides named $1.
position_named() {
  local i
  for i in "${!all_names[@]}"; do
    if [ "${all_names[$i]}" = "$1" ]; then echo "${all_positions[$i]}"; return; fi
  done
}

# What ardune device gives on stderr for $1, an ASCII part of several names: the count, then each
# device whose name holds it, whatever its case, in aligned columns of position, name and id.
several_devices_error() {
  local part=${1,,} i matches=() position_width=0 name_width=0
  for i in "${!all_names[@]}"; do
    [[ "${all_names[$i],,}" = *"$part"* ]] || continue
    matches+=("$i")
    [ "${#all_positions[$i]}" -le "$position_width" ] || position_width=${#all_positions[$i]}
    [ "${#all_names[$i]}" -le "$name_width" ] || name_width=${#all_names[$i]}
  done
  echo "ardune: '$1' is in the names of ${#matches[@]} devices; name one by its position or its id:"
  for i in "${matches[@]}"; do
    printf 'ardune:   %-*s  %-*s  %s\n' "$position_width" "${all_positions[$i]}" \
      "$name_width" "${all_names[$i]}" "${all_ids[$i]}"
  done
}

test_device_lists() {
  echo "=== every device of each side, each by its position, its id or a part of its name"
  audio=server
  local expected i part
  # Wine lists three outputs, its default "PulseAudio" and the two null sinks, and four
  # microphones: its default, the null source and the two sinks' monitors.
  read_device_list
  expected=$(printf '%s\n' "Null Output" "Null Output" PulseAudio)
  [ "$(sorted_names)" = "$expected" ] || fail "ardune devices lists '${listed_names[*]}'"
  [ "${listed_positions[*]}" = "1 2 3" ] || fail "ardune devices numbers '${listed_positions[*]}'"
  for i in "${!listed_ids[@]}"; do
    expected=' '
    [ "${listed_names[$i]}" != PulseAudio ] || expected='*'
    [ "${listed_marks[$i]}" = "$expected" ] ||
      fail "ardune devices marks '${listed_names[$i]}' with '${listed_marks[$i]}', not '$expected'"
  done
  read_device_list mic
  expected=$(printf '%s\n' "Monitor of Null Output" "Monitor of Null Output" "Null Input" \
    PulseAudio)
  [ "$(sorted_names)" = "$expected" ] || fail "ardune devices mic lists '${listed_names[*]}'"
  [ "${listed_positions[*]}" = "mic:1 mic:2 mic:3 mic:4" ] ||
    fail "ardune devices mic numbers '${listed_positions[*]}'"
  read_both_lists
  # Wine answers every level read with 100, refuses every level change with E_NOTIMPL, and keeps
  # each device's mute state as it does the default's. "input" is in one name only, whatever its
  # case. An id that no list holds is refused with Wine's E_INVALIDARG (Windows answers
  # E_NOTFOUND), a position past a list's end with the count of the list.
  local refused="ardune: the audio device refused the change (0x80004001: not implemented)"
  local device_cases=(
    "0|level 100, muted no||device 2 get"
    "0|level 100, muted no||device 2 mute off"
    "0|level 100, muted yes||device 2 mute toggle"
    "0|level 100, muted yes||device 2 mute on"
    "1||$refused|device 3 set 50"
    "1||$refused|device 3 set -5"
    "0|level 100, muted no||device ${all_ids[2]} get"
    "0|level 100, muted no||device ${all_ids[3]} mute off"
    "0|level 100, muted no||device $(position_named "Null Input") mute off"
    "0|level 100, muted yes||device INPUT mute toggle"
    "1||$refused|device iNpUt set +5"
    "0|watching; level 100, muted no\nstopped||device 1 watch --for 1"
    "0|watching; level 100, muted no\nstopped||device input watch --for 1"
    "2||ardune: no output device at position 4 (ardune devices lists 3)|device 4 get"
    "2||ardune: no microphone at position mic:5 (ardune devices mic lists 4)|device mic:5 get"
    "2||ardune: no device has 'headset' as its id or in its name (0x80070057: invalid argument, such as a level above 100)|device headset get"
  )
  check_cases "${device_cases[@]}"
  # "pulse" is in the names of Wine's default output and microphone, "null" in five.
  for part in pulse NULL; do
    run_tool device "$part" get
    expected=$(several_devices_error "$part")
    [ "$status:$out:$err" = "2::$expected" ] ||
      fail "ardune device $part get: status $status, stdout '$out', stderr '$err';" \
           "expected 2, '', '$expected'"
  done
  # Without the audio server Wine still knows the devices, but none is active: an id is refused
  # with the library's reason.
  audio=none
  check_cases "2||ardune: no device has '${all_ids[0]}' as its id or in its name (0x88890004: the device was removed)|device ${all_ids[0]} get"
  audio=server
}

# Wine's id of the render device whose name starts with $1, an ASCII text: reg writes the names in
# the console's code page. Wine lists a device once a program has opened the device enumerator.
render_device_named() {
  wine_session run reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\MMDevices\Audio\Render' \
      /s 2>/dev/null | tr -d '\r' | awk -v name="$1" '
    /^HKEY.*\\Properties$/ { key = $0 }
    key && index($0, "REG_SZ    " name) { n = split(key, part, "\\"); print "{0.0.0.00000000}." part[n - 1]; key = "" }' |
    head -n 1
}

test_name_beyond_ascii() {
  echo "=== a device named beyond ASCII: UTF-8 when redirected, every letter on a console"
  audio=server
  local name='Haut-parleurs été Ω' id
  wine_session audio-server load-module module-null-sink sink_name=accented \
    "sink_properties='device.description=\"$name\"'" >/dev/null
  run_tool get
  id=$(render_device_named "${name%% *}")
  if [ -z "$id" ]; then
    fail "Wine did not list the sink named '$name'"
    return
  fi
  wine_session choose-default "$id"
  check_cases "0|$name||name"
  run_tool_on_console name
  [ "$status:$out" = "0:$name" ] ||
    fail "ardune name on a console: status $status, the terminal shows '$out', not '$name'"
  # The arguments are read as Unicode too: a mistyped command comes back as it was typed, where
  # the C run time's own would have them in the ANSI code page.
  LC_ALL=C.UTF-8 check_cases "2||ardune: unknown command 'écoute'; try ardune --help|écoute"
  # A part of such a name is found whatever the case of its letters: in the sink's and its
  # monitor's, or in the monitor's alone. The list keeps its columns with a name of more bytes
  # than characters (read_device_list checks them).
  LC_ALL=C.UTF-8 run_tool device ÉTÉ get
  [ "$status:$(head -n 1 <<<"$err")" = \
    "2:ardune: 'ÉTÉ' is in the names of 2 devices; name one by its position or its id:" ] ||
    fail "ardune device ÉTÉ get: status $status, stderr '$err'"
  LC_ALL=C.UTF-8 run_tool device "MONITOR OF HAUT-PARLEURS ÉTÉ" get
  [ "$status:$out:$err" = "0:level 100, muted no:" ] ||
    fail "ardune device 'MONITOR OF HAUT-PARLEURS ÉTÉ' get: status $status, stdout '$out'," \
         "stderr '$err'"
  read_device_list
  local i marked=
  for i in "${!listed_names[@]}"; do
    [ "${listed_marks[$i]}" = ' ' ] || marked=${listed_names[$i]}
  done
  [ "$marked" = "$name" ] || fail "ardune devices marks '$marked' as the default, not '$name'"
}

test_applications_without_sessions() {
  echo "=== the applications, which Wine's audio offers no sessions of"
  audio=server
  # Wine's session manager answers E_NOTIMPL for the sessions, so every command on applications
  # says so in one line and fails, also when it names an application by its process id, and a
  # watch before it starts. The rest is the library's, which its tests cover with a fake audio
  # system; the tool's choice among applications is covered by its native unit tests.
  local no_sessions="ardune: the audio system offers no application sessions (0x80004001: not implemented)"
  local session_cases=(
    "1||$no_sessions|apps"
    "1||$no_sessions|app player get"
    "1||$no_sessions|app Player.exe set 50"
    "1||$no_sessions|app 1234 mute toggle"
    "1||$no_sessions|app 1234 set +5"
    "1||$no_sessions|app player watch --for 1"
  )
  check_cases "${session_cases[@]}"
}

watch_output() { tr -d '\r' <"$scratch/watch"; }
watch_ended() { ! kill -0 "$watch_pid" 2>/dev/null; }

test_watch_follows_default_device() {
  echo "=== watch follows a change of the default device, and stops on Ctrl+C"
  local watch_status
  prepare_default_switch || return 0
  : >"$scratch/watch"
  (cd "$build_dir" && exec bash "$root/tests/e2e/wine-session.sh" run "$session" "$arch" \
    ./ardune.exe watch) >"$scratch/watch" 2>/dev/null &
  watch_pid=$!
  if ! switch_default_once_listening "$scratch/watch" 'watching; level 100, muted no'; then
    fail "watch did not start: '$(watch_output)'"
  else
    wait_until output_has_line "$scratch/watch" 'default device changed; level 100, muted no' ||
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

test_watch_devices_follows_default_device() {
  echo "=== watch devices reports a new default output, and stops on Ctrl+C"
  local watch_status
  prepare_default_switch || return 0
  : >"$scratch/watch"
  (cd "$build_dir" && exec bash "$root/tests/e2e/wine-session.sh" run "$session" "$arch" \
    ./ardune.exe watch devices) >"$scratch/watch" 2>/dev/null &
  watch_pid=$!
  # Wine tells of no device that comes or goes (the library's tests cover those), only of a new
  # default.
  if ! switch_default_once_listening "$scratch/watch" 'watching; [0-9]* outputs, [0-9]* microphones'; then
    fail "watch devices did not start: '$(watch_output)'"
  else
    wait_until output_has_line "$scratch/watch" \
        "default output changed; Null Output ${default_switch_sinks[1]}" ||
      fail "watch devices did not report the new default output: '$(watch_output)'"
  fi
  kill -INT "$watch_pid"
  if ! wait_until watch_ended; then
    fail "watch devices did not stop on Ctrl+C"
    return
  fi
  set +e
  wait "$watch_pid"
  watch_status=$?
  set -e
  watch_pid=
  [ "$watch_status:$(watch_output | tail -n 1)" = 0:stopped ] ||
    fail "watch devices did not stop in order on Ctrl+C: status $watch_status, '$(watch_output)'"
}

# The version that the build gave the tool, as --version prints it.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")
audio=server
start_session
test_version_resource
test_command_line
test_without_audio_server
test_with_audio_server
test_device_lists
test_name_beyond_ascii
test_applications_without_sessions
test_watch_follows_default_device
test_watch_devices_follows_default_device

finish_wine_test "every ardune.exe test"
