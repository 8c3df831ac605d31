#!/usr/bin/env bash
# Builds Quorvel and starts it. The backend service is a separate product, so
# a stand-in takes its place beside the program (see the README).
set -euo pipefail
here=${0%/*}
[ "$here" != "$0" ] || here=.
root=$(cd "$here/.." && pwd)
"$root/scripts/build.sh"
build_dir=${QUORVEL_BUILD_DIR:-$root/build}

# A real backend_api put there by hand is left alone; our stand-in is
# recognised by its marker line and refreshed.
stand_in="$build_dir/backend_api"
if [ ! -e "$stand_in" ] || grep -q "quorvel stand-in backend" "$stand_in" 2>/dev/null; then
  if [ -f "$root/frontend/e2e/fake-backend.mjs" ]; then
    target="node \"$root/frontend/e2e/fake-backend.mjs\" --realtime --dist \"$root/frontend/dist\""
  else
    target="\"$build_dir/tests/fake_backend/backend_api\""
  fi
  script=$(printf '#!/bin/sh\n# quorvel stand-in backend: a test fake, not the real service.\nexec %s "$@"' "$target")
  if ! [ -x "$stand_in" ] || [ "$(<"$stand_in")" != "$script" ]; then
    printf '%s\n' "$script" > "$stand_in"
    chmod +x "$stand_in"
  fi
fi

# A display of its own where there is none, and no daemons left behind.
exec "$root/scripts/with-display.sh" "$build_dir/quorvel" "$@"
