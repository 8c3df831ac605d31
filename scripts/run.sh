#!/usr/bin/env bash
# Builds Quorvel and starts it. The backend service is a separate product, so
# a stand-in takes its place beside the program (see the README).
set -euo pipefail
here=${0%/*}
[ "$here" != "$0" ] || here=.
root=$(cd "$here/.." && pwd)
"$root/scripts/build.sh"
build_dir=${QUORVEL_BUILD_DIR:-$root/build}

source "$root/scripts/stand-in.sh"
place_stand_in "$root" "$build_dir"

# A display of its own where there is none, and no daemons left behind.
exec "$root/scripts/with-display.sh" "$build_dir/quorvel" "$@"
