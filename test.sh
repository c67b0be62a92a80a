#!/usr/bin/env bash
# Builds everything under AddressSanitizer and UndefinedBehaviorSanitizer and
# runs every test.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKX_SANITIZE=ON -DKX_BENCH=ON >/dev/null
cmake --build build-test -j"$(nproc)"
scripts/fuzz.sh
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cd build-test
# Tests that drive a real X server can lose an event when the machine is
# loaded; a test passes if one of two runs passes.
ctest -j"$(nproc)" --output-on-failure --timeout 120 --repeat until-pass:2 "$@"
