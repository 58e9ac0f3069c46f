# The steps that the shell tests under Wine share: the tool's (tools/ardune/test.sh), the
# examples' (examples/test-under-wine.sh) and the window's (tests/window/window-test.sh). Each
# makes a session of its own; it sets root, arch and session, then sources this file.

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

# The ids of the session's two null sinks, into the array named by $1. Wine lists them once a
# program has opened the device enumerator; fewer than two fail the test.
read_sinks() {
  local -n sinks_into=$1
  mapfile -t sinks_into < <(wine_session render-devices)
  [ ${#sinks_into[@]} -ge 2 ] && return 0
  fail "found ${#sinks_into[@]} null sinks in Wine's device list, not 2"
  return 1
}

# The last line of a test: the count of failures and status 1, or what passed.
finish_wine_test() {
  if [ "$failures" -ne 0 ]; then
    echo "=== $failures failed"
    exit 1
  fi
  echo "=== $1 passed ($arch)"
}
