#!/usr/bin/env bash
# A private place for the end-to-end hosts to run: a Wine prefix and a PulseAudio server with two
# null sinks and a null source, both under one folder, so that nothing outside it is read, written
# or stopped. The sinks give Wine its render devices, the source its default capture device.
#
#   wine-session.sh start FOLDER x86|x64   creates the prefix and starts the server
#   wine-session.sh stop FOLDER x86|x64    stops both and removes the folder
#   wine-session.sh run FOLDER x86|x64 PROGRAM [ARGS...]
#                                           runs a Windows program there; with ARDUNE_E2E_AUDIO=none
#                                           the program finds no audio server
#   wine-session.sh render-devices FOLDER x86|x64
#                                           prints the id of each null sink, as the device
#                                           enumerator gives it, once a program has listed them
#   wine-session.sh choose-default FOLDER x86|x64 ID
#                                           makes that device Wine's default output
#   wine-session.sh audio-server FOLDER x86|x64 ARGS...
#                                           runs pactl ARGS on the session's audio server, e.g. to
#                                           load one more sink for a test of its own
#   wine-session.sh virtual-desktop FOLDER x86|x64 WIDTHxHEIGHT
#                                           runs every later program in one Wine desktop window of
#                                           that size, which draws the windows' frames itself, with
#                                           Wine's own fonts
#
# Programs find no display, unless ARDUNE_E2E_DISPLAY names one (an X server the caller started).
set -euo pipefail

command=$1 folder=$2 arch=$3
shift 3

case "$arch" in
  x86) wine_loader=/usr/lib/wine/wine; wine_arch=win32 ;;
  x64) wine_loader=/usr/lib/wine/wine64; wine_arch=win64 ;;
  *) echo "wine-session.sh: the architecture is x86 or x64, not $arch" >&2; exit 2 ;;
esac

session_environment() {
  export HOME="$folder/home"
  export WINEPREFIX="$folder/prefix" WINEARCH="$wine_arch" WINELOADER="$wine_loader"
  export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  # The client library must never start a server of its own, in place of ours or of none.
  export PULSE_CLIENTCONFIG="$folder/client.conf"
  export XDG_RUNTIME_DIR="$folder/runtime"
  unset DISPLAY WAYLAND_DISPLAY PULSE_SERVER
  if [ -n "${ARDUNE_E2E_DISPLAY:-}" ]; then export DISPLAY="$ARDUNE_E2E_DISPLAY"; fi
}

start_server() {
  pulseaudio --daemonize=yes --exit-idle-time=-1 -n \
    --load="module-null-sink sink_name=a" --load="module-null-sink sink_name=b" \
    --load="module-null-source source_name=mic" \
    --load=module-native-protocol-unix 2>"$folder/pulseaudio.log"
  local waited=0
  until [ -S "$XDG_RUNTIME_DIR/pulse/native" ]; do
    sleep 0.1
    waited=$((waited + 1))
    [ $waited -lt 100 ] || { echo "the audio server did not start" >&2; return 1; }
  done
}

# A start that fails halfway stops what it started: no server or wineserver is left running.
start() {
  trap 'stop' ERR
  mkdir -p "$folder/home" "$folder/runtime" "$folder/silent"
  chmod 700 "$folder/runtime" "$folder/silent"
  echo "autospawn = no" >"$folder/client.conf"
  session_environment
  "$wine_loader" wineboot -i >"$folder/wineboot.log" 2>&1
  wineserver -w
  start_server
  trap - ERR
}

stop() {
  [ -d "$folder" ] || return 0
  session_environment
  pulseaudio --kill 2>/dev/null || true
  [ ! -d "$WINEPREFIX" ] || wineserver -k 2>/dev/null || true
  rm -rf "$folder"
}

run() {
  session_environment
  [ "${ARDUNE_E2E_AUDIO:-server}" = server ] || export XDG_RUNTIME_DIR="$folder/silent"
  exec "$wine_loader" "$@"
}

render_devices() {
  session_environment
  "$wine_loader" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\MMDevices\Audio\Render' \
      /s 2>/dev/null | tr -d '\r' | awk '
    /^HKEY.*\\Properties$/ { key = $0 }
    /Null Output/ && key { n = split(key, part, "\\"); print "{0.0.0.00000000}." part[n - 1]; key = "" }'
}

choose_default() {
  session_environment
  "$wine_loader" reg add 'HKCU\Software\Wine\Drivers\winepulse.drv' /v DefaultOutput \
    /t REG_SZ /d "$1" /f >/dev/null 2>&1
}

audio_server() {
  session_environment
  exec pactl "$@"
}

virtual_desktop() {
  session_environment
  # Debian's Wine does not find its own fonts (Tahoma for dialogs, Marlett for the frames' buttons)
  # by itself; the session's fontconfig finds them in its home.
  mkdir -p "$HOME/.local/share/fonts"
  ln -sf /usr/share/wine/fonts/*.ttf "$HOME/.local/share/fonts/"
  "$wine_loader" reg add 'HKCU\Software\Wine\Explorer' /v Desktop /t REG_SZ /d Default /f \
    >/dev/null 2>&1
  "$wine_loader" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /t REG_SZ /d "$1" /f \
    >/dev/null 2>&1
  # The desktop that is already up keeps its kind: the next program starts a new one.
  wineserver -w
}

case "$command" in
  start) stop; start ;;
  stop) stop ;;
  run) run "$@" ;;
  render-devices) render_devices ;;
  choose-default) choose_default "$@" ;;
  audio-server) audio_server "$@" ;;
  virtual-desktop) virtual_desktop "$@" ;;
  *) echo "wine-session.sh: start, stop, run, render-devices, choose-default, audio-server or" \
       "virtual-desktop, not $command" >&2; exit 2 ;;
esac
