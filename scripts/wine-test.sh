#!/usr/bin/env bash
# Runs a Windows test program under Wine: the emulator CMake and ctest use
# for the cross-built tests. Usage: scripts/wine-test.sh program.exe [args]
#
# On a loaded machine Wine itself now and then fails a program it starts,
# before or after the program's own code runs: the program ends with no output
# at all, a process it starts fails with Wine's "internal error" (1359), or
# Wine kills it with SIGKILL when its exit takes longer than Wine allows,
# after it printed its verdict. None of these says anything about the code
# under test, so the program is started once more (at most twice), with a
# line that says why. Any other failure stands as it is.
set -uo pipefail

output=$(mktemp) || exit 1
trap 'rm -f "$output"' EXIT

# The reason to start the program again, or nothing.
wine_failure() {
  local status=$1
  if [ "$status" -eq 0 ]; then return 1; fi
  if [ ! -s "$output" ]; then echo "the program ended with status $status and no output"; return 0; fi
  if grep -q '(os error 1359)' "$output"; then echo "Wine could not start a process (os error 1359)"; return 0; fi
  if [ "$status" -eq 137 ] && grep -q '^\[  PASSED  \]' "$output"; then
    echo "Wine killed the program while it exited, after it passed"; return 0
  fi
  return 1
}

for attempt in 1 2 3; do
  wine "$@" 2>&1 | tee "$output"
  status=${PIPESTATUS[0]}
  reason=$(wine_failure "$status") || exit "$status"
  [ "$attempt" -lt 3 ] || break
  echo "wine-test.sh: $reason; starting it once more" >&2
done
exit "$status"
