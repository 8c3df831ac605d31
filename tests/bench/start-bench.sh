#!/usr/bin/env bash
# Measures how much later the README's run command shows the program's window
# than starting the built program directly, with nothing changed since the
# last build: a given number (5) of pairs of starts, each pair one of each in turns of
# order, on an Xvfb display of its own. A start ends when the window titled
# "Quorvel" is viewable; the program is then ended once its backend listens,
# so that every start measured had one. Both kinds of start find the stand-in
# backend placed beside the program and a data folder a start has used
# before: one start of each, not measured, comes first. Also times the build
# script alone, with nothing changed, as often.
# Usage: [BENCH_DISPLAY=:N] tests/bench/start-bench.sh [pairs]
# BENCH_DISPLAY names the display number the bench's Xvfb takes (on a machine
# whose display numbers are shared out); without it, any free one.
#
# The program's backend listens on a fixed port, so every start holds the
# lock the program tests take (/tmp/quorvel-47391.lock), unless the bench
# runs in a network namespace of its own, where that port is its alone.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build_dir=${QUORVEL_BUILD_DIR:-$root/build}
pairs=${1:-5}
lock=/tmp/quorvel-47391.lock
# xwininfo comes with x11-utils, which the tests' packages bring along.
command -v xwininfo >/dev/null || { echo "start-bench: needs xwininfo (x11-utils)" >&2; exit 1; }
work=$(mktemp -d)
# The display and bus helpers the run command uses, and its placing of the
# stand-in backend.
source "$root/scripts/with-display.sh"
source "$root/scripts/stand-in.sh"
cleanup() {
  own_display_stop
  rm -rf "$work"
}
trap cleanup EXIT

# Built and up to date before the first start, as after an earlier run.
echo "building"
"$root/scripts/build.sh" >"$work/build.log" 2>&1 || { cat "$work/build.log"; exit 1; }
place_stand_in "$root" "$build_dir"

# The build script alone with nothing changed, as the run command starts it.
builds=()
for _ in $(seq "$pairs"); do
  start=${EPOCHREALTIME/./}
  "$root/scripts/build.sh" >"$work/build.log" 2>&1 || { cat "$work/build.log"; exit 1; }
  builds+=($(((${EPOCHREALTIME/./} - start) / 1000)))
done

# A display of the bench's own, whose web view paints on the CPU as the run
# command's own display does.
own_display_start "$work" "${BENCH_DISPLAY:-}" || exit 1

# The program's data in a folder of the bench's own; no accessibility or
# session bus (their daemons would outlive the program).
export XDG_DATA_HOME=$work/data XDG_RUNTIME_DIR=$work/runtime
without_session_bus
mkdir -p "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

viewable() { xwininfo -name Quorvel 2>/dev/null | grep -q 'Map State: IsViewable'; }
port_in_use() { ss -Htln 'sport = :47391' | grep -q .; }

# Whether the bench runs in a network namespace made for it: one of the
# processes it was started from is in another. Where that cannot be read,
# the namespace counts as the machine's.
own_network() {
  local mine pid=$$ parent key value theirs
  mine=$(readlink /proc/self/ns/net 2>/dev/null) || return 1
  while :; do
    parent=
    while read -r key value; do
      [ "$key" = PPid: ] && { parent=$value; break; }
    done < "/proc/$pid/status" || return 1
    [ -n "$parent" ] && ((parent > 0)) || return 1
    theirs=$(readlink "/proc/$parent/ns/net" 2>/dev/null) || return 1
    [ "$theirs" = "$mine" ] || return 0
    pid=$parent
  done
}

# Ends a started program and what it started in its session; the backend
# is given up to 30 s to let go of its port.
stop() {
  kill -TERM -- "-$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
  for _ in $(seq 300); do port_in_use || break; sleep 0.1; done
  pkill -KILL -s "$1" 2>/dev/null || true
  for _ in $(seq 50); do viewable || break; sleep 0.1; done
}

# Prints the milliseconds from starting the command to its window, or fails
# when it ended first, took longer than two minutes, or its backend never
# listened (within a minute of the window).
time_to_window() {
  local log=$1 pid start elapsed= backend=0
  shift
  start=${EPOCHREALTIME/./}
  setsid "$@" >"$log" 2>&1 </dev/null &
  pid=$!
  # The program has a session of its own: an interrupted bench ends it too.
  trap 'stop "$pid"; exit 130' INT TERM
  while kill -0 "$pid" 2>/dev/null; do
    if viewable; then
      elapsed=$(((${EPOCHREALTIME/./} - start) / 1000))
      break
    fi
    (((${EPOCHREALTIME/./} - start) < 120000000)) || break
    sleep 0.02
  done
  if [ -n "$elapsed" ]; then
    for _ in $(seq 600); do
      if port_in_use; then backend=1; break; fi
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
  fi
  stop "$pid"
  trap - INT TERM
  if [ -z "$elapsed" ] || ((!backend)); then
    if [ -z "$elapsed" ]; then echo "no window; its output:" >&2; else echo "no backend; its output:" >&2; fi
    cat "$log" >&2
    kill -0 "$own_display_pid" 2>/dev/null || { echo "(Xvfb has ended:)" >&2; cat "$work/xvfb.log" >&2; }
    return 1
  fi
  echo "$elapsed"
}

start_of() {
  if [ "$1" = direct ]; then
    time_to_window "$work/direct.log" "$build_dir/quorvel"
  else
    time_to_window "$work/run.log" "$root/scripts/run.sh"
  fi
}
# The backend's port is held for a pair of starts; what they start does not
# inherit the lock.
lock_fd=
shared_port=1
if own_network; then
  shared_port=0
  echo "in a network namespace of its own: the backend's port is not shared, no lock taken"
fi
hold_port() {
  ((shared_port)) || return 0
  exec {lock_fd}>"$lock"
  flock "$lock_fd"
}
release_port() { [ -z "$lock_fd" ] || { exec {lock_fd}>&-; lock_fd=; }; }
without_lock() { if [ -n "$lock_fd" ]; then "$@" {lock_fd}>&-; else "$@"; fi; }
# One start of each kind, not measured: the data folder, the stand-in's
# cache and the system's file cache are then as a later start finds them.
hold_port
for which in direct run; do without_lock start_of "$which" >/dev/null || exit 1; done
release_port

direct=() run=()
for pair in $(seq "$pairs"); do
  hold_port
  if ((pair % 2)); then order=(direct run); else order=(run direct); fi
  for which in "${order[@]}"; do
    ms=$(without_lock start_of "$which")
    if [ "$which" = direct ]; then direct+=("$ms"); else run+=("$ms"); fi
  done
  release_port
  echo "pair $pair: direct ${direct[-1]} ms, scripts/run.sh ${run[-1]} ms, later by $((run[-1] - direct[-1])) ms"
done

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
differences=()
for i in "${!direct[@]}"; do differences+=($((run[i] - direct[i]))); done
echo "scripts/build.sh with nothing changed: ${builds[*]} ms, median $(median "${builds[@]}") ms"
echo "median: direct $(median "${direct[@]}") ms, scripts/run.sh $(median "${run[@]}") ms," \
  "later by $(median "${differences[@]}") ms (load: $(cut -d' ' -f1-3 /proc/loadavg))"
