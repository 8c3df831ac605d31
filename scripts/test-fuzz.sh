#!/usr/bin/env bash
# Builds the fuzz harnesses of tests/fuzz with clang's libFuzzer (and
# AddressSanitizer + UBSan) into build-fuzz/, runs each harness's seed inputs,
# then fuzzes each for QUORVEL_FUZZ_SECONDS (10) seconds.
# Usage: scripts/test-fuzz.sh [junit-file]
# Needs clang-14 and libclang-rt-14-dev (scripts/install-deps.sh).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUORVEL_FUZZ_BUILD_DIR:-$root/build-fuzz}
junit=${1:-$build/test-results/ctest-fuzz.xml}
seconds=${QUORVEL_FUZZ_SECONDS:-10}
compiler=${QUORVEL_FUZZ_CXX:-$(command -v clang++-14 || command -v clang++)}

if [ -z "$compiler" ]; then
  echo "test-fuzz: no clang++ found (install clang-14 and libclang-rt-14-dev)" >&2
  exit 1
fi
cmake -S "$root/tests/fuzz" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE= -DCMAKE_CXX_COMPILER="$compiler" \
  -DQUORVEL_FUZZ_SECONDS="$seconds" >/dev/null || exit 1
cmake --build "$build" -j "$(nproc)" || exit 1
mkdir -p "$(dirname "$junit")"
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
ctest --test-dir "$build" -j "$(nproc)" --output-on-failure --output-junit "$junit"
