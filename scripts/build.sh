#!/usr/bin/env bash
# Builds the user interface and the program into build/ (or $QUORVEL_BUILD_DIR):
# the program and what it needs, not the tests (scripts/test.sh builds those).
# QUORVEL_SANITIZE=1 builds with AddressSanitizer and UBSan. QUORVEL_TESTS=ON
# or OFF sets whether the build folder holds the tests' targets; unset, a new
# folder holds them where GoogleTest is installed and an old one keeps its
# setting. QUORVEL_SKIP_DEPS=1 leaves the system packages unchecked.
#
# Work already done is skipped: the UI's packages are installed again only
# when the lock file (or Node) changed, and the UI is built again only when
# one of its inputs changed; ninja then finds the shell up to date. The marks
# live in node_modules, so a fresh clone (or `npm ci`) starts from nothing.
# CMake configures only a new build folder or one whose settings changed:
# ninja itself runs CMake again when a CMake file changed.
set -euo pipefail
# (Few programs are started on the way: on a busy machine each start costs.)
here=${0%/*}
[ "$here" != "$0" ] || here=.
root=$(cd "$here/.." && pwd)
build_dir=${QUORVEL_BUILD_DIR:-$root/build}
frontend=$root/frontend
marks=$frontend/node_modules/.quorvel-build

[ "${QUORVEL_SKIP_DEPS:-0}" = 1 ] || "$root/scripts/install-deps.sh" --run

# Every file the UI build reads: its sources and settings (not what builds
# and tests write), the lock file and the system fonts it copies.
ui_input_files() {
  find . "${QUORVEL_DEJAVU_DIR:-/usr/share/fonts/truetype/dejavu}" \
    "${QUORVEL_DEJAVU_COPYRIGHT:-/usr/share/doc/fonts-dejavu-core/copyright}" \
    \( -path ./node_modules -o -path ./dist -o -path ./public/fonts -o -path ./test-results \
    -o -path ./playwright-report -o -path ./e2e/.gallery-dist \) -prune -o -type f ! -name '*.tsbuildinfo' "$@" 2>/dev/null
}
# A hash of what the input files hold.
ui_inputs_hash() {
  local hash
  hash=$(cd "$frontend" && ui_input_files -print0 | LC_ALL=C sort -z | xargs -0 sha256sum | sha256sum)
  echo "${hash%% *}"
}
# A hash of their names, sizes and times: when it is unchanged since the
# last build, no file was added, removed or written, and their contents need
# not be read again.
ui_inputs_listing() {
  local hash
  hash=$(cd "$frontend" && ui_input_files -printf '%p %s %T@\n' | sha256sum)
  echo "${hash%% *}"
}

# A mark holds the hash its step was done for; it is removed before the step
# runs again, so a step that fails half-way is never taken as done.
up_to_date() { [ -f "$marks/$1" ] && [ "$(<"$marks/$1")" = "$2" ]; }
mark_done() { mkdir -p "$marks" && printf '%s\n' "$2" > "$marks/$1"; }

if [ "${QUORVEL_SKIP_UI:-0}" != 1 ]; then
  # The UI builds with Vite 8, which needs Node.js 20.19 or newer.
  node_version=$(node --version 2>/dev/null || true)
  if ! [[ $node_version =~ ^v([0-9]+)\.([0-9]+)\. ]] ||
    ((BASH_REMATCH[1] < 20 || (BASH_REMATCH[1] == 20 && BASH_REMATCH[2] < 19))); then
    echo "Node.js 20.19 or newer is needed (found: ${node_version:-none})." >&2
    exit 1
  fi
  lock=$( (echo "$node_version"; cat "$frontend/package-lock.json") | sha256sum)
  lock=${lock%% *}
  if up_to_date packages "$lock" && [ -d "$frontend/node_modules" ]; then
    echo "UI packages up to date"
  else
    (cd "$frontend" && npm ci --no-audit --no-fund --loglevel=error)
    mark_done packages "$lock"
  fi
  listing=$(ui_inputs_listing)
  if up_to_date ui-listing "$listing" && [ -f "$marks/ui" ] && [ -f "$frontend/dist/index.html" ]; then
    echo "UI build up to date"
  else
    inputs=$(ui_inputs_hash)
    if up_to_date ui "$inputs" && [ -f "$frontend/dist/index.html" ]; then
      echo "UI build up to date"
    else
      rm -f "$marks/ui" "$marks/ui-listing"
      (cd "$frontend" && npm run build --silent)
      mark_done ui "$inputs"
    fi
    mark_done ui-listing "$listing"
  fi
fi

tests=${QUORVEL_TESTS:-}
if [ -z "$tests" ]; then
  if [ -f "$build_dir/CMakeCache.txt" ]; then
    cache=$(<"$build_dir/CMakeCache.txt")
    [[ $cache =~ (^|$'\n')QUORVEL_TESTS:BOOL=([A-Z]+) ]] && tests=${BASH_REMATCH[2]}
  fi
fi
if [ -z "$tests" ]; then
  # The run command installs no GoogleTest (scripts/test.sh does).
  [ -e /usr/include/gtest/gtest.h ] && tests=ON || tests=OFF
fi
# Line tables are enough for a backtrace or a sanitizer report, and leave
# out a third of the compile work that full debug information costs.
settings=(-S "$root" -B "$build_dir" -G Ninja
  -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
  -DQUORVEL_SANITIZE="$([ "${QUORVEL_SANITIZE:-0}" = 1 ] && echo ON || echo OFF)"
  -DQUORVEL_TESTS="$tests")
# The settings of the last configure that went through; removed before the
# next one, so a configure that fails is run again.
configured=$build_dir/.quorvel-configured
if [ -f "$build_dir/build.ninja" ] && [ -f "$build_dir/CMakeCache.txt" ] &&
  [ -f "$configured" ] && [ "$(<"$configured")" = "${settings[*]}" ]; then
  :
else
  rm -f "$configured"
  cmake "${settings[@]}" >/dev/null
  printf '%s\n' "${settings[*]}" > "$configured"
fi
targets=(quorvel)
# The stand-in backend program is small, and scripts/run.sh falls back on it
# (it is one of the tests' targets).
[ "$tests" = OFF ] || targets+=(fake_backend_api)
# As many jobs as cores, and two more (ninja's own choice).
ninja -C "$build_dir" "${targets[@]}"
