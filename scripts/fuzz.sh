#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each one briefly
# (FUZZ_SECONDS, default 20). Seeds come from fuzz/corpus/<name>/ when present,
# and from what fuzz/seeds/<name>.sh writes into the folder it is given;
# a crash leaves its input in build-fuzz/fuzz/ and fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! ls fuzz/*.cpp >/dev/null 2>&1; then exit 0; fi
if ! command -v clang++ >/dev/null; then
  echo "fuzz: clang++ not found, skipping the fuzz runs"
  exit 0
fi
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
