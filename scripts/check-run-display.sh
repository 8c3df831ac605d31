#!/usr/bin/env bash
# Checks the run command's display and bus wrapper (scripts/with-display.sh)
# with a stand-in program that asks the session bus for what a GTK program
# gets from it (the accessibility bus, the settings service) and records what
# it was given:
# - with no display, the program runs on a display of the wrapper's own with
#   the web view painting on the CPU; on a display given, the wrapper leaves
#   that choice alone;
# - with no session bus, no bus daemon, accessibility bus or settings service
#   started for the program is left once the wrapper has ended, nor the
#   display it started; the program's exit status is the wrapper's.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
for tool in Xvfb gdbus dbus-launch; do
  command -v "$tool" >/dev/null || { echo "check-run-display: needs $tool (scripts/install-deps.sh installs it)" >&2; exit 1; }
done
work=$(mktemp -d)
# What the check started carries this mark in its environment, and so does
# every process started for it, also by a bus daemon.
mark="QUORVEL_RUN_DISPLAY_CHECK=$$-$RANDOM"
source "$root/scripts/with-display.sh"

# Processes whose environment holds the mark, as "pid name" lines.
marked() {
  local entry pid
  for entry in /proc/[0-9]*; do
    pid=${entry#/proc/}
    [ "$pid" != "$$" ] && [ "$pid" != "$BASHPID" ] || continue
    grep -qzxF "$mark" "$entry/environ" 2>/dev/null || continue
    echo "$pid $(cat "$entry/comm" 2>/dev/null)"
  done
}

cleanup() {
  local pid _
  while read -r pid _; do kill -KILL "$pid" 2>/dev/null || true; done < <(marked)
  own_display_stop
  rm -rf "$work"
}
trap cleanup EXIT

# The stand-in program: records its display and painting choice, then asks
# the session bus, as GTK does, for the accessibility bus and the settings
# service (either may be missing; the asking is what starts daemons).
cat >"$work/program" <<'EOF'
#!/bin/sh
printf 'DISPLAY=%s\nCPU=%s\n' "${DISPLAY:-}" "${WEBKIT_SKIA_ENABLE_CPU_RENDERING:-}" >"$1"
for name in org.a11y.Bus ca.desrt.dconf; do
  timeout 20 gdbus call --session --dest "$name" --object-path / --method org.freedesktop.DBus.Peer.Ping >/dev/null 2>&1
done
exit "$2"
EOF
chmod +x "$work/program"

# Runs the wrapper as the run command does, with no session bus and a
# runtime folder without one; $1: DISPLAY, or empty for none.
run_wrapper() {
  local display=$1 seen=$2 code=$3
  mkdir -p "$work/runtime"
  chmod 700 "$work/runtime"
  env -u DBUS_SESSION_BUS_ADDRESS -u WAYLAND_DISPLAY -u WEBKIT_SKIA_ENABLE_CPU_RENDERING -u NO_AT_BRIDGE \
    DISPLAY="$display" XDG_RUNTIME_DIR="$work/runtime" "$mark" \
    timeout 120 "$root/scripts/with-display.sh" "$work/program" "$seen" "$code" </dev/null >"$work/wrapper.log" 2>&1
}

failed=0
fail() { echo "FAIL: $*"; failed=1; }
# What is left after a run, given time to end by itself (a daemon left
# behind never does).
left_after() {
  for _ in $(seq 30); do
    [ -n "$(marked)" ] || return 0
    sleep 0.1
  done
  marked
}

# One run of the wrapper: $1 names the case, $2 is the DISPLAY given (empty
# for none), $3 the program's exit status; the program's DISPLAY line must
# match $4 and its painting line $5.
check_run() {
  local what=$1 display=$2 status=$3 display_line=$4 cpu_line=$5 seen="$work/seen-${display:-own}" code=0 left
  run_wrapper "$display" "$seen" "$status" || code=$?
  [ "$code" = "$status" ] || fail "the wrapper ended with $code, not the program's $status, $what: $(cat "$work/wrapper.log")"
  grep -qx "$display_line" "$seen" || fail "the program's display was not $display_line, $what: $(cat "$seen" 2>/dev/null)"
  grep -qx "$cpu_line" "$seen" || fail "the program's painting was not $cpu_line, $what: $(cat "$seen" 2>/dev/null)"
  left=$(left_after)
  [ -z "$left" ] || fail "left running after the wrapper ended, $what:"$'\n'"$left"
}

# No display: one of the wrapper's own, painting on the CPU.
check_run "with no display given" "" 3 'DISPLAY=:[0-9]*' 'CPU=1'
# A display given: the wrapper starts none, and leaves the painting alone.
own_display_start "$work"
check_run "on a given display" "$DISPLAY" 0 "DISPLAY=$DISPLAY" 'CPU='

((failed == 0)) && echo "the run command's wrapper leaves no display, bus daemon, accessibility bus or settings service behind"
exit $failed
