#!/usr/bin/env bash
# Checks that building again with nothing changed does no work: no package
# install, no UI build, nothing for ninja to do (so no relink), and prints how
# long that second build took.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${QUORVEL_BUILD_DIR:-$root/build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Every npm call of the second build is logged, then passed on.
mkdir "$work/bin"
printf '#!/bin/sh\necho "npm $*" >> "%s/npm.log"\nexec "%s" "$@"\n' "$work" "$(command -v npm)" > "$work/bin/npm"
chmod +x "$work/bin/npm"

QUORVEL_SKIP_DEPS=1 "$root/scripts/build.sh" > "$work/first.log" 2>&1 || { cat "$work/first.log"; exit 1; }
binaries=("$build_dir/quorvel" "$build_dir/generated/embedded_ui_table.cpp")
before=$(stat -c '%n %Y.%y' "${binaries[@]}")

start=$(date +%s%N)
PATH="$work/bin:$PATH" QUORVEL_SKIP_DEPS=1 "$root/scripts/build.sh" > "$work/second.log" 2>&1 ||
  { cat "$work/second.log"; exit 1; }
elapsed_ms=$((($(date +%s%N) - start) / 1000000))

failed=0
if [ -s "$work/npm.log" ]; then
  echo "FAIL: the second build ran npm:"; sed 's/^/  /' "$work/npm.log"; failed=1
fi
if ! grep -q "no work to do" "$work/second.log"; then
  echo "FAIL: the second build rebuilt something:"; sed 's/^/  /' "$work/second.log"; failed=1
fi
if [ "$(stat -c '%n %Y.%y' "${binaries[@]}")" != "$before" ]; then
  echo "FAIL: the second build rewrote the program or the embedded table"; failed=1
fi
[ "$failed" = 0 ] && echo "second build with nothing changed: ${elapsed_ms} ms, no npm, nothing rebuilt"
exit "$failed"
