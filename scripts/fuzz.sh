#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each one briefly
# (FUZZ_SECONDS, default 20), as many at once as there are processors
# (FUZZ_JOBS). Seeds come from fuzz/corpus/<name>/ when present, and from
# what fuzz/seeds/<name>.sh writes into the folder it is given; a crash
# leaves its input in build-fuzz/fuzz/ and fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! ls fuzz/*.cpp >/dev/null 2>&1; then exit 0; fi
# Without clang and libFuzzer no target runs: that is a failure, never a quiet
# skip, unless the developer allows it (KX_ALLOW_MISSING_TOOLS=1, not in CI).
missing() {
  if [ "${KX_ALLOW_MISSING_TOOLS:-}" = 1 ] && [ -z "${CI:-}" ]; then
    echo "fuzz: $1; the fuzz runs are skipped (KX_ALLOW_MISSING_TOOLS=1)"
    exit 0
  fi
  echo "fuzz: $1; install it with scripts/deps.sh, or set KX_ALLOW_MISSING_TOOLS=1 to skip the fuzz runs" >&2
  exit 1
}
clang++ --version >/dev/null 2>&1 || missing "clang++ is not installed (or does not run)"
probe=$(mktemp -d)
echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' >"$probe/probe.cpp"
if ! clang++ -fsanitize=fuzzer,address "$probe/probe.cpp" -o "$probe/probe" >"$probe/log" 2>&1; then
  cat "$probe/log" >&2
  rm -rf "$probe"
  missing "clang++ cannot link a libFuzzer target (libFuzzer, package libclang-rt-dev, is not installed)"
fi
rm -rf "$probe"
# Only the fuzz targets: the programs, the image and the tests of this build
# are not needed for them. Line tables only: a crash's stack still names
# file and line, and the build is lighter than with full debug information.
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -gline-tables-only -DNDEBUG" \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -gline-tables-only -DNDEBUG" \
  -DKX_FUZZ=ON -DKX_TESTS=OFF -DKX_BENCH=OFF >/dev/null
targets=()
for f in fuzz/*.cpp; do
  n=${f##*/}
  targets+=("fuzz_${n%.cpp}")
done
started=$SECONDS
cmake --build build-fuzz -j"$(nproc)" --target "${targets[@]}"
echo "fuzz: built in $((SECONDS - started))s"
seconds=${FUZZ_SECONDS:-20}
# A script that overflows a stack keeps every older block of it until its
# run ends (about three times the last block, now that blocks grow by half),
# and it may overflow three.
rss=${FUZZ_RSS_MB:-4096}
export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
root=$PWD

# One target for its full time, in a folder of its own; its log is shown
# when it fails.
fuzz_one() {
  local name=$1 work made status=0
  local seeds=()
  [ -d "fuzz/corpus/$name" ] && seeds=("$root/fuzz/corpus/$name")
  work=$(mktemp -d)
  made=$(mktemp -d)
  if [ -x "fuzz/seeds/$name.sh" ]; then
    "fuzz/seeds/$name.sh" "$made"
    seeds+=("$made")
  fi
  (cd "$work" && "$root/build-fuzz/fuzz/fuzz_$name" -max_total_time="$seconds" -rss_limit_mb="$rss" \
     -artifact_prefix="$root/build-fuzz/fuzz/$name-" "$work" "${seeds[@]}" >"$work/log" 2>&1) || status=$?
  if [ "$status" -ne 0 ]; then
    tail -40 "$work/log"
    echo "fuzz: $name FAILED"
  else
    echo "fuzz: $name ran ${seconds}s"
  fi
  rm -rf "$work" "$made"
  return "$status"
}

# As many targets at once as there are processors, each single-threaded.
jobs=${FUZZ_JOBS:-$(nproc)}
running=0
failed=0
for t in "${targets[@]}"; do
  [ -x "build-fuzz/fuzz/$t" ] || { echo "fuzz: build-fuzz/fuzz/$t was not built"; exit 1; }
done
echo "fuzz: ${#targets[@]} targets for ${seconds}s each, $jobs at a time"
started=$SECONDS
for t in "${targets[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
  fuzz_one "${t#fuzz_}" &
  running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
[ "$failed" -eq 0 ] || { echo "fuzz: a target failed" >&2; exit 1; }
echo "fuzz: ran in $((SECONDS - started))s"
