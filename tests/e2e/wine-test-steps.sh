# shellcheck shell=bash disable=SC2154  # root, arch and session are the sourcing test's
# The steps that the shell tests under Wine share: the tool's (tools/ardune/test.sh), the
# examples' (examples/test-under-wine.sh), the window's (tests/window/window-test.sh) and the
# package check's (tests/package/check-package.sh). Each makes a session of its own; it sets root,
# arch and session, then sources this file. A file of functions, with no shebang of its own.

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# wine-session.sh on the test's own session: wine_session start, wine_session run PROGRAM, ...
wine_session() { bash "$root/tests/e2e/wine-session.sh" "$1" "$session" "$arch" "${@:2}"; }

# Each wait is bounded only so that a broken build fails instead of hanging: 30 s at most.
wait_until() {
  local tries=0
  until "$@"; do
    tries=$((tries + 1))
    [ $tries -le 300 ] || return 1
    sleep 0.1
  done
}

# Whether a program's output, in FILE, has LINE as a whole line (Windows programs end theirs with
# CR LF).
output_has_line() { tr -d '\r' <"$1" | grep -qx -- "$2"; }

# The ids of the session's two null sinks, into the array named by $1. Wine lists them once a
# program has opened the device enumerator; fewer than two fail the test.
read_sinks() {
  local -n sinks_into=$1
  mapfile -t sinks_into < <(wine_session render-devices)
  [ ${#sinks_into[@]} -ge 2 ] && return 0
  fail "found ${#sinks_into[@]} null sinks in Wine's device list, not 2"
  return 1
}

# A switch of Wine's default output while a program watches for it, in two steps around the
# program's start: the first sink is made the default before, and the second once the program
# has printed the line that says it listens, in FILE. Wine reports a new default only to a client
# that has been registered for about a second, hence the wait.
default_switch_sinks=()
prepare_default_switch() {
  read_sinks default_switch_sinks && wine_session choose-default "${default_switch_sinks[0]}"
}
switch_default_once_listening() {
  local file=$1 line=$2
  wait_until output_has_line "$file" "$line" || return 1
  sleep 1
  wine_session choose-default "${default_switch_sinks[1]}"
}

# The last line of a test: the count of failures and status 1, or what passed.
finish_wine_test() {
  if [ "$failures" -ne 0 ]; then
    echo "=== $failures failed"
    exit 1
  fi
  echo "=== $1 passed ($arch)"
}
