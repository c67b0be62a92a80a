#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each one briefly
# (FUZZ_SECONDS, default 20, from the fixed FUZZ_SEED), as many at once as there are processors
# (FUZZ_JOBS). Seeds come from fuzz/corpus/<name>/ when present, and from
# what fuzz/seeds/<name>.sh writes into the folder it is given; a crash
# leaves its input in <build>/fuzz/ and fails the run.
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
# The compiler of the build folder given, else clang++.
build=${1:-}
cxx=clang++
if [ -n "$build" ] && [ -f "$build/CMakeCache.txt" ]; then
  cxx=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")
fi
"$cxx" --version >/dev/null 2>&1 || missing "$cxx is not installed (or does not run)"
probe=$(mktemp -d)
echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' >"$probe/probe.cpp"
if ! "$cxx" -fsanitize=fuzzer,address "$probe/probe.cpp" -o "$probe/probe" >"$probe/log" 2>&1; then
  cat "$probe/log" >&2
  rm -rf "$probe"
  missing "$cxx cannot link a libFuzzer target (libFuzzer, package libclang-rt-dev, is not installed)"
fi
rm -rf "$probe"
# The targets are built in the folder given (the test command passes its own
# sanitized build, configured with -DKX_FUZZ=ON, so the core is compiled once
# for both); without one, in a build of their own with line tables only.
if [ -z "$build" ]; then
  build=build-fuzz
  CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -gline-tables-only -DNDEBUG" \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -gline-tables-only -DNDEBUG" \
    -DKX_FUZZ=ON -DKX_TESTS=OFF -DKX_BENCH=OFF >/dev/null
fi
targets=()
for f in fuzz/*.cpp; do
  n=${f##*/}
  targets+=("fuzz_${n%.cpp}")
done
started=$SECONDS
# One program holds every target; fuzz_<name> is a link to it.
cmake --build "$build" -j"$(nproc)" --target fuzz_targets
echo "fuzz: built in $((SECONDS - started))s"
seconds=${FUZZ_SECONDS:-20}
# One seed for every run unless asked otherwise (FUZZ_SEED=0 draws one): the
# same inputs in the same order, so an input that fails on one machine fails
# on the next given as long.
seed=${FUZZ_SEED:-1}
# A script that overflows a stack keeps every older block of it until its
# run ends (about three times the last block, now that blocks grow by half),
# and it may overflow three.
rss=${FUZZ_RSS_MB:-4096}
export ASAN_OPTIONS=detect_leaks=1
# clang 19's run-time looks for its symbolizer beside itself, where Debian
# ships none: without one a crash names no file or line.
sym=$(command -v llvm-symbolizer-19 || command -v llvm-symbolizer || true)
[ -z "$sym" ] || export ASAN_SYMBOLIZER_PATH=$sym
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
    if ! "fuzz/seeds/$name.sh" "$made"; then
      echo "fuzz: $name FAILED: its seed script fuzz/seeds/$name.sh failed"
      rm -rf "$work" "$made"
      return 1
    fi
    seeds+=("$made")
  fi
  (cd "$work" && LD_PRELOAD=$preload "$root/$build/fuzz/fuzz_$name" -seed="$seed" -max_total_time="$seconds" -rss_limit_mb="$rss" \
     -artifact_prefix="$root/$build/fuzz/$name-" "$work" "${seeds[@]}" >"$work/log" 2>&1) || status=$?
  if [ "$status" -ne 0 ]; then
    # The whole report: the stack that failed comes before the one that
    # allocated, and both are needed.
    if grep -q '^==[0-9]*==ERROR\|runtime error' "$work/log"; then
      sed -n '/^==[0-9]*==ERROR\|runtime error/,$p' "$work/log" | head -300
    else
      tail -60 "$work/log"
    fi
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
  [ -x "$build/fuzz/$t" ] || { echo "fuzz: $build/fuzz/$t was not built"; exit 1; }
done
# A target linked against the shared sanitizer runtime (the test build's)
# needs it loaded first, and libFuzzer names the C++ library ahead of it.
preload=
if ldd "$build/fuzz/${targets[0]}" | grep -q 'libclang_rt\.asan'; then
  preload=$("$cxx" -print-file-name=libclang_rt.asan-x86_64.so)
fi
# Seed scripts that run a target find it, and the runtime, here.
export KX_FUZZ_BUILD=$root/$build KX_FUZZ_PRELOAD=$preload
echo "fuzz: ${#targets[@]} targets for ${seconds}s each, $jobs at a time, seed $seed"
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
