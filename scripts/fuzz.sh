#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each one briefly
# (FUZZ_SECONDS, default 20). Seeds come from fuzz/corpus/<name>/ when present,
# and from what fuzz/seeds/<name>.sh writes into the folder it is given;
# a crash leaves its input in build-fuzz/fuzz/ and fails the run.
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
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKX_FUZZ=ON -DKX_TESTS=OFF -DKX_BENCH=OFF >/dev/null
cmake --build build-fuzz -j"$(nproc)"
seconds=${FUZZ_SECONDS:-20}
# A script that overflows a stack keeps every older block of it until its
# run ends (some 450 MB under the sanitizers), and it may overflow three.
rss=${FUZZ_RSS_MB:-4096}
export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
root=$PWD
for target in build-fuzz/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=${target##*/fuzz_}
  seeds=()
  [ -d "fuzz/corpus/$name" ] && seeds=("$root/fuzz/corpus/$name")
  work=$(mktemp -d)
  made=$(mktemp -d)
  if [ -x "fuzz/seeds/$name.sh" ]; then
    "fuzz/seeds/$name.sh" "$made"
    seeds+=("$made")
  fi
  echo "fuzz: $name for ${seconds}s"
  if ! (cd "$work" && "$root/$target" -max_total_time="$seconds" -rss_limit_mb="$rss" -artifact_prefix="$root/build-fuzz/fuzz/$name-" \
          "$work" "${seeds[@]}" >"$work/log" 2>&1); then
    tail -40 "$work/log"
    echo "fuzz: $name FAILED"
    exit 1
  fi
  rm -rf "$work" "$made"
done
