#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test: the C++ tests (also
# under AddressSanitizer + UBSan, and cross-built for Windows under Wine), the
# whole program under Xvfb, and the user interface's unit and browser tests.
# Ends with "N passed, N failed".
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$root/build
asan_dir=$root/build-asan
results=$build_dir/test-results
status=0
step() { echo; echo "=== $* (at ${SECONDS}s)"; }

step "dependencies"
"$root/scripts/install-deps.sh" || exit 1

step "build"
QUORVEL_SKIP_DEPS=1 QUORVEL_BUILD_DIR=$build_dir "$root/scripts/build.sh" || exit 1
step "second build with nothing changed"
QUORVEL_BUILD_DIR=$build_dir "$root/scripts/check-second-build.sh" || status=1
step "sanitizer build"
cmake -S "$root" -B "$asan_dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUORVEL_SANITIZE=ON -DQUORVEL_WITH_WEBVIEW=OFF >/dev/null &&
  cmake --build "$asan_dir" -j "$(nproc)" || exit 1

rm -rf "$results" "$root/frontend/test-results"
mkdir -p "$results"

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
trap '[ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null' EXIT

step "C++ and whole-program tests"
ctest --test-dir "$build_dir" -j "$(nproc)" --output-on-failure --output-junit "$results/ctest.xml" || status=1
step "C++ tests under AddressSanitizer + UBSan"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$asan_dir" -L unit -j "$(nproc)" --output-on-failure --output-junit "$results/ctest-asan.xml" || status=1

step "Windows build and tests under Wine"
"$root/scripts/test-windows.sh" "$results/ctest-windows.xml" || status=1

if (cd "$root/frontend" && node -e 'process.exit(require("./package.json").scripts?.["test:ci"] ? 0 : 1)'); then
  step "user interface tests"
  (cd "$root/frontend" && npm run test:ci --silent) || status=1
fi

step "summary"
node "$root/scripts/summarize-junit.mjs" "$results" "$root/frontend/test-results" || status=1
exit $status
