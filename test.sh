#!/usr/bin/env bash
# Builds everything under AddressSanitizer and UndefinedBehaviorSanitizer and
# runs every test.
set -euo pipefail
cd "$(dirname "$0")"

# Runs one phase and says how long it took: wall time, and the processor time
# of what it started (user and system), the figure that tells how it fares on
# a machine with fewer cores.
phase() {
  local name=$1 start=$SECONDS before after
  shift
  times >"$times_file"
  before=$(processor_seconds)
  "$@"
  times >"$times_file"
  after=$(processor_seconds)
  echo "test.sh: $name took $((SECONDS - start))s, processor $((after - before))s"
}
# The shell's own `times` (a subshell would count only its own children).
times_file=$(mktemp)
trap 'rm -f "$times_file"' EXIT
processor_seconds() {
  awk 'NR == 2 { split($1, u, /[ms]/); split($2, s, /[ms]/); printf "%d\n", u[1] * 60 + u[2] + s[1] * 60 + s[2] }' "$times_file"
}
# The sanitizers name files and lines only through a symbolizer; clang 19's
# run-time looks for one beside itself, where Debian ships none.
symbolizer() {
  local s
  s=$(command -v llvm-symbolizer-19 || command -v llvm-symbolizer || true)
  [ -z "$s" ] || export ASAN_SYMBOLIZER_PATH=$s
}
run_tests() {
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  symbolizer
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  # Tests that drive a real X server can lose an event when the machine is
  # loaded; a test passes if one of two runs passes.
  (cd build-test && ctest -j"$(nproc)" --output-on-failure --timeout 120 --repeat until-pass:2 "$@")
}

# clang 19 compiles the tree in about half the processor time g++ takes, and
# line tables (file and line in every sanitizer report) cost far less than
# full debug information. The gcc build keeps working for developers.
# A build folder made earlier with another compiler is started afresh:
# CMake would reconfigure it on its own, but drop every other setting given
# with the new compiler, the sanitizers among them.
# The fuzz targets are built here too, over the same compiled core.
configure() {
  if [ -f build-test/CMakeCache.txt ] && ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++-19$' build-test/CMakeCache.txt; then
    rm -rf build-test/CMakeCache.txt build-test/CMakeFiles
  fi
  cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKX_SANITIZE=ON -DKX_BENCH=ON -DKX_FUZZ=ON \
    -DCMAKE_C_COMPILER=clang-19 -DCMAKE_CXX_COMPILER=clang++-19 \
    -DCMAKE_C_FLAGS_DEBUG=-gline-tables-only -DCMAKE_CXX_FLAGS_DEBUG=-gline-tables-only >/dev/null
}

phase deps scripts/deps.sh
phase configure configure
phase build cmake --build build-test -j"$(nproc)"
phase fuzz scripts/fuzz.sh build-test
phase tests run_tests "$@"
