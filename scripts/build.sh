#!/usr/bin/env bash
# Builds the user interface and the shell into build/ (or $QUORVEL_BUILD_DIR).
# QUORVEL_SANITIZE=1 builds with AddressSanitizer and UBSan.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${QUORVEL_BUILD_DIR:-$root/build}

[ "${QUORVEL_SKIP_DEPS:-0}" = 1 ] || "$root/scripts/install-deps.sh"

if [ "${QUORVEL_SKIP_UI:-0}" != 1 ]; then
  (cd "$root/frontend" && npm ci --no-audit --no-fund --loglevel=error && npm run build --silent)
fi

cmake -S "$root" -B "$build_dir" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUORVEL_SANITIZE="$([ "${QUORVEL_SANITIZE:-0}" = 1 ] && echo ON || echo OFF)" >/dev/null
cmake --build "$build_dir" -j "$(nproc)"
