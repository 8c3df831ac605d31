#!/usr/bin/env bash
# Builds the user interface and the program into build/ (or $QUORVEL_BUILD_DIR):
# the program and what it needs, not the tests (scripts/test.sh builds those).
# QUORVEL_SANITIZE=1 builds with AddressSanitizer and UBSan. QUORVEL_TESTS=ON
# or OFF sets whether the build folder holds the tests' targets; unset, a new
# folder holds them where GoogleTest is installed and an old one keeps its
# setting. QUORVEL_SKIP_DEPS=1 leaves the system packages unchecked.
#
# Work already done is skipped: the system packages are looked at again only
# when dpkg's record of what is installed (or the list) changed since they
# were all there, the UI's packages are installed again only when the lock
# file (or Node) changed, and the UI is built again only when one of its
# inputs changed; ninja then finds the shell up to date. The marks live in
# node_modules, so a fresh clone (or `npm ci`) starts from nothing, except
# that packages npm installed as the lock file has them are kept.
# CMake configures only a new build folder or one whose settings changed:
# ninja itself runs CMake again when a CMake file changed.
set -euo pipefail
# (Few programs are started on the way: on a busy machine each start costs.
# With nothing changed the shell's own tests of file times prove it, and
# only find, to list the UI's files, and ninja run.)
here=${0%/*}
[ "$here" != "$0" ] || here=.
root=$(cd "$here/.." && pwd)
build_dir=${QUORVEL_BUILD_DIR:-$root/build}
frontend=$root/frontend
marks=$frontend/node_modules/.quorvel-build

# A mark holds what its step was done for; it is removed before the step
# runs again, so a step that fails half-way is never taken as done.
up_to_date() { [ -f "$marks/$1" ] && [ "$(<"$marks/$1")" = "$2" ]; }
mark_done() { mkdir -p "$marks" && printf '%s\n' "$2" > "$marks/$1"; }
# Whether the file was last written before the mark was.
older_than_mark() { [ -e "$1" ] && [ -f "$marks/$2" ] && [ "$1" -ot "$marks/$2" ]; }

if [ "${QUORVEL_SKIP_DEPS:-0}" != 1 ]; then
  # dpkg rewrites its record with every package it installs or removes.
  if older_than_mark /var/lib/dpkg/status system-packages && older_than_mark "$root/scripts/install-deps.sh" system-packages; then
    :
  else
    rm -f "$marks/system-packages"
    "$root/scripts/install-deps.sh" --run
    mark_done system-packages "checked"
  fi
fi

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
# Their names, sizes and times: when these are unchanged since the last
# build, no file was added, removed or written, and their contents need not
# be read again.
ui_inputs_listing() { cd "$frontend" && ui_input_files -printf '%p %s %T@\n'; }

# Sets node_version to the version of the Node.js that the PATH finds: the
# one recorded for that program file while it is unchanged since (a link may
# lead elsewhere at any time, so through a link it is always asked).
read_node_version() {
  local program recorded_program recorded_version
  node_version=
  hash node 2>/dev/null || return 0
  program=${BASH_CMDS[node]}
  if [ ! -L "$program" ] && older_than_mark "$program" node &&
    IFS=$'\t' read -r recorded_program recorded_version < "$marks/node" &&
    [ "$recorded_program" = "$program" ] && [ -n "$recorded_version" ]; then
    node_version=$recorded_version
    return 0
  fi
  node_version=$("$program" --version 2>/dev/null || true)
  [ -z "$node_version" ] || mark_done node "$program"$'\t'"$node_version"
}

if [ "${QUORVEL_SKIP_UI:-0}" != 1 ]; then
  # The UI builds with Vite 8, which needs Node.js 20.19 or newer.
  read_node_version
  if ! [[ $node_version =~ ^v([0-9]+)\.([0-9]+)\. ]] ||
    ((BASH_REMATCH[1] < 20 || (BASH_REMATCH[1] == 20 && BASH_REMATCH[2] < 19))); then
    echo "Node.js 20.19 or newer is needed (found: ${node_version:-none})." >&2
    exit 1
  fi
  # The packages were installed for this Node and a lock file that has not
  # been written since, or whose contents are the same.
  packages_done=0
  if [ -d "$frontend/node_modules" ] && [ -f "$marks/packages" ]; then
    read -r done_for_node done_for_lock < "$marks/packages" || true
    if [ "${done_for_node:-}" = "$node_version" ]; then
      if older_than_mark "$frontend/package-lock.json" packages; then
        packages_done=1
      else
        lock=$(sha256sum < "$frontend/package-lock.json")
        [ "${lock%% *}" != "${done_for_lock:-}" ] || packages_done=1
      fi
    fi
  fi
  if ((packages_done)); then
    echo "UI packages up to date"
  else
    rm -f "$marks/packages"
    # Packages installed without this script (a plain `npm ci`) have no
    # mark: npm's own record of what it installed tells whether they are
    # the lock file's. Node is started for it only until the mark is written.
    if [ -f "$frontend/node_modules/.package-lock.json" ] &&
      (cd "$frontend" && node scripts/installed-as-locked.mjs); then
      echo "UI packages match the lock file"
    else
      (cd "$frontend" && npm ci --no-audit --no-fund --loglevel=error)
    fi
    lock=$(sha256sum < "$frontend/package-lock.json")
    mark_done packages "$node_version ${lock%% *}"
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
