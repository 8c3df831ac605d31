#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test: the C++ tests (also
# under AddressSanitizer + UBSan, and cross-built for Windows under Wine), the
# whole program under Xvfb, the user interface's unit and browser tests, and
# the fuzzers where their script is present. Ends with "N passed, N failed",
# where a stage that failed counts as a failed case of its own.
#
# After the program build the stages run side by side, each writing its own
# log (build/test-logs/<stage>.log) and JUnit report; a stage's log is
# printed when it ends. They share no build folder and no port: only the
# whole-program tests use the backend's fixed port, and the browser tests
# run their stand-in on a port of their own.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$root/build
asan_dir=$root/build-asan
results=$build_dir/test-results
logs=$build_dir/test-logs
jobs=$(nproc)
status=0
step() { echo; echo "=== $* (at ${SECONDS}s)"; }

step "dependencies"
"$root/scripts/install-deps.sh" || exit 1

# The UI's packages and the program come first: the C++ stage builds on
# them and the UI stage needs the packages.
step "build"
QUORVEL_SKIP_DEPS=1 QUORVEL_TESTS=ON QUORVEL_BUILD_DIR=$build_dir "$root/scripts/build.sh" || exit 1

rm -rf "$results" "$logs" "$root/frontend/test-results"
mkdir -p "$results" "$logs"

xvfb_pid=
if [ -z "${DISPLAY:-}" ]; then
  for n in $(seq 90 140); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    export DISPLAY=":$n"
    for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
    break
  done
fi

stage_pids=()
cleanup() {
  for pid in "${stage_pids[@]}"; do kill -- "-$pid" 2>/dev/null; done
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The second-build check runs before the tests are built: both use build/.
# Builds run at a lower priority than the tests beside them, which wait on
# windows, pages and processes and should not starve behind a compiler.
stage_cpp() {
  local failed=0
  echo "=== second build with nothing changed"
  QUORVEL_BUILD_DIR=$build_dir "$root/scripts/check-second-build.sh" || failed=1
  echo "=== the run command's display and session bus"
  "$root/scripts/check-run-display.sh" || failed=1
  echo "=== building the tests"
  nice -n 10 cmake --build "$build_dir" -j "$jobs" || return 1
  echo "=== C++ and whole-program tests"
  ctest --test-dir "$build_dir" -j "$jobs" --output-on-failure --output-junit "$results/ctest.xml" || failed=1
  return $failed
}

stage_sanitizers() {
  # Line tables are all a sanitizer report needs, and a quarter less to compile.
  cmake -S "$root" -B "$asan_dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
    -DQUORVEL_SANITIZE=ON -DQUORVEL_WITH_WEBVIEW=OFF >/dev/null &&
    nice -n 10 cmake --build "$asan_dir" -j "$jobs" || return 1
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir "$asan_dir" -L unit -j "$jobs" --output-on-failure --output-junit "$results/ctest-asan.xml"
}

stage_windows() { "$root/scripts/test-windows.sh" "$results/ctest-windows.xml"; }

# The UI's unit tests and its browser tests are two stages, so a failing
# unit test does not hide the browser tests' results.
stage_ui() { (cd "$root/frontend" && npm run test:ci --silent); }
# Vitest starts a worker process for each test file and gives up on one that
# has not answered within a minute (a fixed bound); beside the other stages
# on a busy machine, a worker per core less one started too slowly, so the
# unit tests take half the cores.
stage_ui_unit() {
  (cd "$root/frontend" && npm run test:unit --silent -- --maxWorkers="$((jobs / 2 > 1 ? jobs / 2 : 1))")
}
# The browser tests run one at a time against one stand-in and mostly wait
# (on the page, on the stand-in's clock), so they run in parts side by side,
# each part with a stand-in on a port of its own: one part per four cores, as
# more browsers than that on a busy machine run into the tests' time limits.
stage_ui_browser() {
  cd "$root/frontend" && npm run build:gallery --silent || return 1
  local port=${E2E_PORT:-47611} parts=$((jobs >= 16 ? 4 : jobs >= 8 ? 2 : 1)) pids=() failed=0 part
  for part in $(seq "$parts"); do
    E2E_PORT=$((port + part - 1)) PLAYWRIGHT_JUNIT_OUTPUT_FILE="test-results/playwright-junit-$part.xml" \
      npx playwright test --shard="$part/$parts" --reporter=list,junit --output="test-results/playwright-$part" \
      >"$logs/ui_browser-$part.log" 2>&1 &
    pids+=($!)
  done
  for part in $(seq "$parts"); do
    wait "${pids[part - 1]}" || failed=1
    echo "=== browser tests, part $part of $parts"
    cat "$logs/ui_browser-$part.log"
  done
  return $failed
}

stage_fuzz() { "$root/scripts/test-fuzz.sh" "$results/ctest-fuzz.xml"; }

ui_scripts() {
  (cd "$root/frontend" && node -e '
    const scripts = require("./package.json").scripts ?? {};
    process.exit(process.argv.slice(1).every((name) => scripts[name]) ? 0 : 1)' "$@")
}
stages=(cpp sanitizers windows)
if ui_scripts test:unit test:e2e; then
  stages+=(ui_unit ui_browser)
elif ui_scripts test:ci; then
  stages+=(ui)
fi
[ -x "$root/scripts/test-fuzz.sh" ] && stages+=(fuzz)

# Each stage runs in a session of its own, so an interrupted run can end all
# of it (see cleanup).
export root build_dir asan_dir results logs jobs
export -f "${stages[@]/#/stage_}"
declare -A stage_of started_at
failed_stages=()
step "stages side by side: ${stages[*]} (logs in $logs)"
for stage in "${stages[@]}"; do
  setsid -w bash -c "stage_$stage" >"$logs/$stage.log" 2>&1 </dev/null &
  stage_pids+=($!)
  stage_of[$!]=$stage
  started_at[$stage]=$SECONDS
done

while ((${#stage_pids[@]} > 0)); do
  finished=
  wait -n -p finished "${stage_pids[@]}"
  code=$?
  [ -n "$finished" ] || break
  stage=${stage_of[$finished]}
  running=()
  for pid in "${stage_pids[@]}"; do [ "$pid" = "$finished" ] || running+=("$pid"); done
  stage_pids=("${running[@]}")
  took=$((SECONDS - started_at[$stage]))
  if ((code == 0)); then
    step "$stage passed in ${took}s; its log:"
  else
    status=1
    failed_stages+=(--failed-stage "$stage=$logs/$stage.log")
    step "$stage FAILED (exit $code) in ${took}s; its log:"
  fi
  cat "$logs/$stage.log"
  echo "=== end of the $stage log"
done

step "summary"
node "$root/scripts/summarize-junit.mjs" "${failed_stages[@]}" "$results" "$root/frontend/test-results" || status=1
exit $status
