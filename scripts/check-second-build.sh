#!/usr/bin/env bash
# Checks that building again with nothing changed does no work: no package
# install, no UI build, no CMake configure, no look at the system packages
# nor at Node's version, nothing for ninja to do (so no relink), and prints
# how long that second build took. Then that a changed file is still seen:
# after the package list or the Node program is written again, the next
# build looks at it again, once; packages installed without the build script
# are not installed again when they match the lock file.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${QUORVEL_BUILD_DIR:-$root/build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Every call of these by the builds is logged, then passed on (ninja runs
# CMake by its full path to check the globbed folders: not logged).
mkdir "$work/bin"
for tool in npm cmake dpkg-query apt-get node; do
  real=$(command -v "$tool") || continue
  # One line a call, also for arguments with a line break.
  printf '#!/bin/sh\necho "%s $*" | tr "\\n" " " >> "%s/%s.log"\necho >> "%s/%s.log"\nexec "%s" "$@"\n' \
    "$tool" "$work" "$tool" "$work" "$tool" "$real" > "$work/bin/$tool"
  chmod +x "$work/bin/$tool"
done
build() { PATH="$work/bin:$PATH" QUORVEL_SKIP_DEPS=0 "$root/scripts/build.sh"; }
calls() { [ -f "$work/$1.log" ] && wc -l < "$work/$1.log" || echo 0; }

build > "$work/first.log" 2>&1 || { cat "$work/first.log"; exit 1; }
rm -f "$work"/*.log
binaries=("$build_dir/quorvel" "$build_dir/generated/embedded_ui_table.cpp")
before=$(stat -c '%n %Y.%y' "${binaries[@]}")

start=$(date +%s%N)
build > "$work/second.log" 2>&1 || { cat "$work/second.log"; exit 1; }
elapsed_ms=$((($(date +%s%N) - start) / 1000000))

failed=0
for tool in npm apt-get dpkg-query node; do
  if [ -s "$work/$tool.log" ]; then
    echo "FAIL: the second build ran $tool:"; sed 's/^/  /' "$work/$tool.log"; failed=1
  fi
done
if grep -v '^cmake --build ' "$work/cmake.log" > "$work/configure.log" 2>/dev/null; then
  echo "FAIL: the second build configured again:"; sed 's/^/  /' "$work/configure.log"; failed=1
fi
if ! grep -q "no work to do" "$work/second.log"; then
  echo "FAIL: the second build rebuilt something:"; sed 's/^/  /' "$work/second.log"; failed=1
fi
if [ "$(stat -c '%n %Y.%y' "${binaries[@]}")" != "$before" ]; then
  echo "FAIL: the second build rewrote the program or the embedded table"; failed=1
fi
[ "$failed" = 0 ] && echo "second build with nothing changed: ${elapsed_ms} ms, no npm, no configure, no package" \
  "or Node look, nothing rebuilt"

# A file written again (its contents the same) is looked at again, once.
for change in "$root/scripts/install-deps.sh dpkg-query" "$work/bin/node node"; do
  read -r file tool <<<"$change"
  [ -e "$file" ] || continue
  touch "$file"
  rm -f "$work"/*.log
  build > "$work/again.log" 2>&1 || { cat "$work/again.log"; exit 1; }
  if [ "$(calls "$tool")" != 1 ] || [ -s "$work/npm.log" ]; then
    echo "FAIL: after $file was written again the build ran $tool $(calls "$tool") times, npm $(calls npm) times"
    failed=1
  fi
done
# Packages a plain `npm ci` installed carry none of the build's marks: they
# are taken as they are when they match the lock file, and only once looked
# at with Node.
rm -f "$root/frontend/node_modules/.quorvel-build/packages"
rm -f "$work"/*.log
build > "$work/again.log" 2>&1 || { cat "$work/again.log"; exit 1; }
if [ -s "$work/npm.log" ]; then
  echo "FAIL: packages that match the lock file were installed again:"; sed 's/^/  /' "$work/npm.log"; failed=1
fi
rm -f "$work"/*.log
build > "$work/again.log" 2>&1 || { cat "$work/again.log"; exit 1; }
if [ -s "$work/npm.log" ] || [ -s "$work/node.log" ]; then
  echo "FAIL: the build after the packages were recognised ran npm $(calls npm) times, node $(calls node) times"; failed=1
fi
exit "$failed"
