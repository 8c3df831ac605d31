#!/usr/bin/env bash
# Runs a program as the run command starts Quorvel (scripts/run.sh), so that
# nothing it brings along outlives it:
# - with no display, on an Xvfb display of its own that ends with the
#   program. GL there is Mesa's software rasterizer, in which the web view's
#   GPU painting threads have crashed now and then (the page then starts over
#   on Home), so the web view paints on the CPU there, as in the
#   whole-program tests;
# - with no session bus, with none at all: GLib would start a bus daemon
#   for the program, and on it the accessibility bus and the settings
#   service, and all of them would stay after the window closed.
# Usage: scripts/with-display.sh PROGRAM [ARGUMENT...]
# Sourced (tests/bench/start-bench.sh), it only defines the functions below.

own_display_pid=

# Starts Xvfb on a free display number, or on the one given, which Xvfb
# writes out once it is ready for clients, and exports it as DISPLAY.
# $1: a folder for its log; $2 (optional): the display (":N" or "N").
own_display_start() {
  local folder=$1 given=${2:-} number
  mkfifo "$folder/display" || return 1
  Xvfb ${given:+":${given#:}"} -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$folder/display" >"$folder/xvfb.log" 2>&1 &
  own_display_pid=$!
  if ! read -r -t 60 number <"$folder/display"; then
    echo "Xvfb did not start:" >&2
    cat "$folder/xvfb.log" >&2
    own_display_stop
    return 1
  fi
  export DISPLAY=":$number"
  export WEBKIT_SKIA_ENABLE_CPU_RENDERING=1
}

own_display_stop() {
  [ -n "$own_display_pid" ] || return 0
  kill "$own_display_pid" 2>/dev/null
  wait "$own_display_pid" 2>/dev/null
  own_display_pid=
}

# Where GLib finds the session bus: the address given, else the user's bus
# socket in the runtime folder.
has_session_bus() {
  [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || [ -S "${XDG_RUNTIME_DIR:-/nonexistent}/bus" ]
}

# No accessibility bridge, and a session bus address that leads nowhere, so
# that no bus daemon is started on the program's behalf.
without_session_bus() {
  export NO_AT_BRIDGE=1 DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/quorvel-no-session-bus
}

with_display_main() {
  if (($# == 0)); then
    echo "usage: scripts/with-display.sh PROGRAM [ARGUMENT...]" >&2
    return 2
  fi
  has_session_bus || without_session_bus
  if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    exec "$@"
  fi
  command -v Xvfb >/dev/null || { echo "No display, and no Xvfb to start one (scripts/install-deps.sh installs it)." >&2; return 1; }
  local work program status=0
  work=$(mktemp -d)
  # Expanded now: the trap runs after this function's locals are gone.
  trap "own_display_stop; rm -rf '$work'" EXIT
  own_display_start "$work" || return 1
  echo "No display: starting the program on an Xvfb display of its own, $DISPLAY (screenshots: xwd -root -display $DISPLAY)." >&2
  "$@" &
  program=$!
  # Ending the run ends the program first; the display goes after it.
  trap 'kill -TERM "$program" 2>/dev/null' INT TERM HUP
  wait "$program" || status=$?
  while kill -0 "$program" 2>/dev/null; do
    status=0
    wait "$program" || status=$?
  done
  return "$status"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -uo pipefail
  with_display_main "$@"
  exit $?
fi
