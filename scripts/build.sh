#!/usr/bin/env bash
# Builds the user interface and the program into build/ (or $QUORVEL_BUILD_DIR):
# the program and what it needs, not the tests (scripts/test.sh builds those).
# QUORVEL_SANITIZE=1 builds with AddressSanitizer and UBSan.
#
# Work already done is skipped: the UI's packages are installed again only
# when the lock file (or Node) changed, and the UI is built again only when
# one of its inputs changed; ninja then finds the shell up to date. The marks
# live in node_modules, so a fresh clone (or `npm ci`) starts from nothing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${QUORVEL_BUILD_DIR:-$root/build}
frontend=$root/frontend
marks=$frontend/node_modules/.quorvel-build

[ "${QUORVEL_SKIP_DEPS:-0}" = 1 ] || "$root/scripts/install-deps.sh"

# Every file the UI build reads: its sources and settings (not what builds
# and tests write), the lock file and the system fonts it copies.
ui_inputs_hash() {
  (
    cd "$frontend"
    find . \( -path ./node_modules -o -path ./dist -o -path ./public/fonts -o -path ./test-results \
      -o -path ./playwright-report -o -path ./e2e/.gallery-dist \) -prune -o -type f ! -name '*.tsbuildinfo' -print0 |
      LC_ALL=C sort -z | xargs -0 sha256sum
    find "${QUORVEL_DEJAVU_DIR:-/usr/share/fonts/truetype/dejavu}" \
      "${QUORVEL_DEJAVU_COPYRIGHT:-/usr/share/doc/fonts-dejavu-core/copyright}" -type f -print0 2>/dev/null |
      LC_ALL=C sort -z | xargs -0 -r sha256sum
  ) | sha256sum | cut -d' ' -f1
}

# A mark holds the hash its step was done for; it is removed before the step
# runs again, so a step that fails half-way is never taken as done.
up_to_date() { [ -f "$marks/$1" ] && [ "$(cat "$marks/$1")" = "$2" ]; }
mark_done() { mkdir -p "$marks" && printf '%s\n' "$2" > "$marks/$1"; }

if [ "${QUORVEL_SKIP_UI:-0}" != 1 ]; then
  lock=$( (node --version; cat "$frontend/package-lock.json") | sha256sum | cut -d' ' -f1)
  if up_to_date packages "$lock" && [ -d "$frontend/node_modules" ]; then
    echo "UI packages up to date"
  else
    (cd "$frontend" && npm ci --no-audit --no-fund --loglevel=error)
    mark_done packages "$lock"
  fi
  inputs=$(ui_inputs_hash)
  if up_to_date ui "$inputs" && [ -f "$frontend/dist/index.html" ]; then
    echo "UI build up to date"
  else
    rm -f "$marks/ui"
    (cd "$frontend" && npm run build --silent)
    mark_done ui "$inputs"
  fi
fi

# Line tables are enough for a backtrace or a sanitizer report, and leave
# out a third of the compile work that full debug information costs.
cmake -S "$root" -B "$build_dir" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" \
  -DQUORVEL_SANITIZE="$([ "${QUORVEL_SANITIZE:-0}" = 1 ] && echo ON || echo OFF)" >/dev/null
# The stand-in backend program is small, and scripts/run.sh falls back on it.
cmake --build "$build_dir" -j "$(nproc)" --target quorvel fake_backend_api
