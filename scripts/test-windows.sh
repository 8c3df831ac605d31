#!/usr/bin/env bash
# Cross-builds the core and its tests for 64-bit Windows with mingw-w64 and
# runs them under Wine. Usage: scripts/test-windows.sh [junit-file]
# (a second report goes beside it, named with -serial).
# Needs g++-mingw-w64-x86-64-posix and wine (scripts/install-deps.sh).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUORVEL_WINDOWS_BUILD_DIR:-$root/build-win}
junit=${1:-$build/test-results/ctest-windows.xml}
jobs=$(nproc)

cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DQUORVEL_WITH_WEBVIEW=OFF >/dev/null || exit 1
# At a lower priority: the test command runs other stages' tests beside it.
nice -n 10 cmake --build "$build" -j "$jobs" || exit 1

# No display: Wine would put its own windows (a dialog while it makes the
# prefix) on the one the whole-program tests beside this stage show theirs on.
# The tests here open none.
unset DISPLAY
# A fresh prefix each run: nothing from an earlier run or the user's own Wine.
export WINEPREFIX=$build/wineprefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono/Gecko install prompts
rm -rf "$WINEPREFIX"
mkdir -p "$(dirname "$junit")"

# A persistent wineserver and a first program started with every stream
# redirected: Wine's helper processes then never hold ctest's output pipes.
wineserver -p
trap 'wineserver -k >/dev/null 2>&1' EXIT
wine cmd /c exit </dev/null >/dev/null 2>&1

# Tests of other areas whose expectations are Linux's own (texts, file modes,
# XDG variables, byte paths, nanosecond times) or that need what Wine lacks
# (owning pids in the TCP table, taskkill /T). Each is named with its reason;
# a test leaves this list once it is portable or skips itself on Windows.
not_on_windows=(
  'Entry\.NormalModeRegistersItsStateAndOpensWindowMain'            # opens no window without the embedded UI
  'WireRequests\.ProbeStopsReadingTheTimeOutAfterTheLastData'       # Wine's receive time-outs
  'WireRequests\.ShutdownCountsOneByteWithinTheTimeOut'             # Wine's receive time-outs
  'ToolRefresh\.FirstCopyOfAllFiveThenNothingUntilASourceChanges'   # nanosecond write times; Windows keeps 100 ns
  'ToolRefresh\.ToolsComeOnlyFromTheProgramsOwnFolders'             # expects the resource folder without \\?\
  'StripVerbatimPrefix\.'                                           # builds paths from UTF-8 narrow strings and bytes
  'ShellFolders\.ShellDataDirIsTheRoamingFolderWithTheIdentifier'   # redirects the folder with XDG_DATA_HOME
  'PortClearingWithProcesses\.'                                     # Wine: pid 0 in the TCP table, no taskkill /T
  'StartupReport\.LayoutForPresentMissingEmptyAndInvalidFiles'      # Linux error texts
  'ScrapeStartupLogs\.WritesTheReportToTheDesktop'                  # redirects the Desktop with XDG variables
  'RevealDownload\.ShowsTheFileOrSaysWhy'                           # expects the Linux file-manager fallback
  'AppCommandHandler\.TheStartupLogReportIsBuiltOffTheEventLoop'     # redirects the Desktop with XDG variables
)
exclude=$(IFS='|'; echo "${not_on_windows[*]}")

# Windows names the single-instance key after the identifier alone, so the
# tests that start the program in normal mode (entry, command tables) run one
# at a time, after the rest. So do the update helper's: they wait for a
# maintenance run of the backend program without a time limit, as the helper
# does, and under Wine a process started while many others start beside it
# on a loaded machine now and then never begins to run, which left a test
# waiting until ctest's limit. Even one at a time, beside the other test
# stages on a busy machine, about one run in fifteen of such a test meets it
# (a hang, or a start that fails at once, so the maintenance run reads as
# failed). Such a test is run again, at most three times in all; ctest's
# output shows each run, and a fault of ours fails every one of them.
one_at_a_time='^(Entry(DeathTest)?|AppCommandHandler|UpdateHelper)\.'
status=0
"$root/scripts/check-wine-test.sh" || status=1
ctest --test-dir "$build" -j "$jobs" --timeout 120 -E "$exclude|$one_at_a_time" \
  --output-on-failure --output-junit "$junit" || status=1
ctest --test-dir "$build" -j 1 --timeout 120 --repeat until-pass:3 -R "$one_at_a_time" -E "$exclude" \
  --output-on-failure --output-junit "${junit%.xml}-serial.xml" || status=1
exit $status
