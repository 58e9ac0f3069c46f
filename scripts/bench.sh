#!/usr/bin/env bash
# Every figure of docs/performance.md, each beside its baseline from the same run: builds the
# optimised native benchmarks and both DLLs, runs the timed benchmarks, counts the instructions of
# the exports, of the device list and of the application exports under callgrind, and shows the DLLs' sizes and imports.
#
#   bash scripts/bench.sh            the full run (about four minutes)
#   bash scripts/bench.sh --quick    every benchmark once and briefly, as CI runs them
# Further arguments go to the benchmark program, e.g. --benchmark_filter=FanOut.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh
ardune_install_packages "${ARDUNE_PACKAGES[@]}"

timing=(--benchmark_min_time=1)
if [ "${1:-}" = "--quick" ]; then
  timing=(--benchmark_min_time=0.01)
  shift
fi

for preset in benchmarks windows-x86 windows-x64; do
  ardune_build "$preset"
done
bench=build/benchmarks/bench

echo
echo "=== machine: $(nproc) cores, $(lscpu | sed -n 's/^Model name: *//p'), $(uname -sr)"
echo
echo "=== timed figures"
"$bench/ardune_bench" "${timing[@]}" "$@"

echo
echo "=== instructions per call, valgrind --tool=callgrind"
# ARDUNE_BENCH_DUMPS=folder keeps the dumps there, one per batch, for callgrind_annotate.
if [ -n "${ARDUNE_BENCH_DUMPS:-}" ]; then
  mkdir -p "$ARDUNE_BENCH_DUMPS"
  dumps=$(cd "$ARDUNE_BENCH_DUMPS" && pwd)
  rm -f "$dumps"/callgrind.out*
  remove_dumps() { :; }
else
  dumps=$(mktemp -d)
  remove_dumps() { rm -rf "$dumps"; }
fi
trap remove_dumps EXIT
valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$dumps/callgrind.out" \
  "$bench/ardune_instructions" >"$dumps/log" 2>&1 || { cat "$dumps/log"; exit 1; }
calls=$(sed -n 's/^\([0-9]*\) calls in each batch.*/\1/p' "$dumps/log")
counts=$(for dump in "$dumps"/callgrind.out.*; do
  awk '/^desc: Trigger: Client Request:/ { name = $5 } /^summary:/ { print name, $2 }' "$dump"
done | sort)
awk -v calls="$calls" '
  { split($1, part, "/"); count[$1] = $2 / calls; if (part[1] == "Ardune") exports[++n] = part[2] }
  END {
    printf "%-32s %8s %10s %8s %8s %14s %16s\n", "export", "direct", "+platform", "Ardune",
           "added", "library code", "platform calls"
    for (i = 1; i <= n; ++i) {
      e = exports[i]; d = count["Direct/" e]; p = count["Platform/" e]; a = count["Ardune/" e]
      printf "%-32s %8.0f %10.0f %8.0f %+8.0f %+14.0f %+16.0f\n", "Ardune_" e, d, p, a, a - d,
             a - p, p - d
    }
  }' <<<"$counts"
echo
# The list of the outputs' ids, through the export and as the platform calls of the same list.
awk -v calls="$calls" '
  $1 ~ /^List\// { split($1, part, "/"); count[part[2], part[3]] = $2 / calls; sizes[part[3]] = 1 }
  END {
    printf "%-32s %10s %10s %8s %8s\n", "Ardune_ListDevices, outputs", "platform", "Ardune",
           "ratio", "added"
    for (size in sizes) {
      p = count["Platform", size]; a = count["Ardune", size]
      printf "%-32d %10.0f %10.0f %8.3f %+8.0f\n", size, p, a, a / p, a - p
    }
  }' <<<"$counts" | sort -n
echo
# The application exports, beside the same platform calls on the process's sessions, and those
# calls with the reference that the export takes on each session.
awk -v calls="$calls" '
  $1 ~ /^Application\// {
    split($1, part, "/"); key = part[2] "/" part[3]; count[key, part[4]] = $2 / calls
    if (!(key in seen)) { seen[key] = 1; keys[++n] = key }
  }
  END {
    printf "%-32s %8s %8s %10s %8s %8s %8s %14s %16s\n", "export", "sessions", "direct",
           "+platform", "Ardune", "ratio", "added", "library code", "platform calls"
    for (i = 1; i <= n; ++i) {
      split(keys[i], part, "/")
      d = count[keys[i], "Direct"]; p = count[keys[i], "Platform"]; a = count[keys[i], "Ardune"]
      printf "%-32s %8d %8.0f %10.0f %8.0f %8.3f %+8.0f %+14.0f %+16.0f\n", "Ardune_" part[1],
             part[2], d, p, a, a / d, a - d, a - p, p - d
    }
  }' <<<"$counts"
echo
# An application's volume message beside the output's, n windows registered for each: the
# library's callback of one report and the posts it made, read out of the batch's dump (the
# simulation's two reports differ, so the batches' totals do not compare).
callbacks=$(for dump in "$dumps"/callgrind.out.*; do
  name=$(awk '/^desc: Trigger: Client Request:/ { print $5 }' "$dump")
  case $name in Message/*) ;; *) continue ;; esac
  callgrind_annotate --inclusive=yes --threshold=100 --auto=no "$dump" | awk -v name="$name" '
    /VolumeNotify::OnNotify\(|SessionEvents::OnSimpleVolumeChanged\(/ && !callback {
      callback = $1 }
    /\.cpp:PostMessageW\(/ && !posts { posts = $1 }
    END { gsub(",", "", callback); gsub(",", "", posts); print name, callback, posts }'
done)
awk -v calls="$calls" '
  { split($1, part, "/"); callback[part[2], part[3]] = $2 / calls; posts[part[2], part[3]] = $3 / calls
    sizes[part[3]] = 1 }
  END {
    printf "%-32s %10s %12s %8s %8s %16s\n", "volume message, registrations", "output",
           "application", "ratio", "added", "posts in each"
    for (size in sizes) {
      o = callback["Output", size]; a = callback["Application", size]
      printf "%-32d %10.0f %12.0f %8.3f %+8.0f %16.0f\n", size, o, a, a / o, a - o,
             posts["Application", size]
    }
  }' <<<"$callbacks" | sort -n

echo
echo "=== a default-device report inside the DLL, under Wine with the fake audio system"
# The same switches in turns beside idle hosts and beside eight that call the exports without a
# pause, in one process; each architecture in a session of its own.
sessions=()
stop_sessions() {
  ardune_stop_wine_sessions "${sessions[@]}"
  remove_dumps
}
trap stop_sessions EXIT
for arch in x86 x64; do
  session="$PWD/build/windows-$arch/bench-session"
  sessions+=("$session $arch")
  bash tests/e2e/wine-session.sh start "$session" "$arch" >/dev/null
  (cd "build/windows-$arch" && ARDUNE_E2E_AUDIO=none bash ../../tests/e2e/wine-session.sh run \
    "$session" "$arch" ./ardune_e2e_host.exe bench-reports-beside-busy-hosts) \
    | sed -n "s/^report/$arch: report/p; /^FAIL/p"
done

echo
echo "=== footprint"
show_dll() {
  local objdump=$1 dll=$2
  echo "$dll: $(stat -c %s "$dll") bytes; imports: $("$objdump" -p "$dll" \
    | awk '/DLL Name:/ { print $3 }' | sort -u | xargs)"
}
show_dll i686-w64-mingw32-objdump build/windows-x86/Ardune.dll
show_dll x86_64-w64-mingw32-objdump build/windows-x64/Ardune.dll
