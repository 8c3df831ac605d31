#!/usr/bin/env bash
# Measures how much later the README's run command shows the program's window
# than starting the built program directly, with nothing changed since the
# last build: a given number (5) of pairs of starts, each pair one of each in turns of
# order, on an Xvfb display of its own. A start ends when the window titled
# "Quorvel" is viewable; the program is then ended. Also times the build
# script alone, with nothing changed, as often.
# Usage: tests/bench/start-bench.sh [pairs]
#
# The program's backend listens on a fixed port, so every start holds the
# lock the program tests take (/tmp/quorvel-47391.lock).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build_dir=${QUORVEL_BUILD_DIR:-$root/build}
pairs=${1:-5}
lock=/tmp/quorvel-47391.lock
# xwininfo comes with x11-utils, which the tests' packages bring along.
command -v xwininfo >/dev/null || { echo "start-bench: needs xwininfo (x11-utils)" >&2; exit 1; }
work=$(mktemp -d)
# The display and bus helpers the run command uses.
source "$root/scripts/with-display.sh"
cleanup() {
  own_display_stop
  rm -rf "$work"
}
trap cleanup EXIT

# Built and up to date before the first start, as after an earlier run.
echo "building"
"$root/scripts/build.sh" >"$work/build.log" 2>&1 || { cat "$work/build.log"; exit 1; }

# The build script alone with nothing changed, as the run command starts it.
builds=()
for _ in $(seq "$pairs"); do
  start=${EPOCHREALTIME/./}
  "$root/scripts/build.sh" >"$work/build.log" 2>&1 || { cat "$work/build.log"; exit 1; }
  builds+=($(((${EPOCHREALTIME/./} - start) / 1000)))
done

# A display of the bench's own, whose web view paints on the CPU as the run
# command's own display does.
own_display_start "$work" || exit 1

# The program's data in a folder of the bench's own; no accessibility or
# session bus (their daemons would outlive the program).
export XDG_DATA_HOME=$work/data XDG_RUNTIME_DIR=$work/runtime
without_session_bus
mkdir -p "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

viewable() { xwininfo -name Quorvel 2>/dev/null | grep -q 'Map State: IsViewable'; }
port_in_use() { ss -Htln 'sport = :47391' | grep -q .; }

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
# when it ended first or took longer than two minutes.
time_to_window() {
  local log=$1 pid start elapsed=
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
  stop "$pid"
  trap - INT TERM
  if [ -z "$elapsed" ]; then
    echo "no window; its output:" >&2
    cat "$log" >&2
    kill -0 "$own_display_pid" 2>/dev/null || { echo "(Xvfb has ended:)" >&2; cat "$work/xvfb.log" >&2; }
    return 1
  fi
  echo "$elapsed"
}

direct=() run=()
for pair in $(seq "$pairs"); do
  exec {lock_fd}>"$lock"
  flock "$lock_fd"
  if ((pair % 2)); then order=(direct run); else order=(run direct); fi
  for which in "${order[@]}"; do
    if [ "$which" = direct ]; then
      ms=$(time_to_window "$work/direct.log" "$build_dir/quorvel" {lock_fd}>&-)
      direct+=("$ms")
    else
      ms=$(time_to_window "$work/run.log" "$root/scripts/run.sh" {lock_fd}>&-)
      run+=("$ms")
    fi
  done
  exec {lock_fd}>&-
  echo "pair $pair: direct ${direct[-1]} ms, scripts/run.sh ${run[-1]} ms, later by $((run[-1] - direct[-1])) ms"
done

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
differences=()
for i in "${!direct[@]}"; do differences+=($((run[i] - direct[i]))); done
echo "scripts/build.sh with nothing changed: ${builds[*]} ms, median $(median "${builds[@]}") ms"
echo "median: direct $(median "${direct[@]}") ms, scripts/run.sh $(median "${run[@]}") ms," \
  "later by $(median "${differences[@]}") ms (load: $(cut -d' ' -f1-3 /proc/loadavg))"
