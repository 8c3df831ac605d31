# Sourced by the run command (scripts/run.sh) and the start bench
# (tests/bench/start-bench.sh): puts the stand-in backend beside the built
# program, where the shell looks for backend_api (see the README).
# Usage: place_stand_in ROOT BUILD_DIR

# A real backend_api put there by hand is left alone; our stand-in is
# recognised by its marker line and refreshed.
place_stand_in() {
  local root=$1 build_dir=$2 stand_in target script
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
}
