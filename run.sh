#!/usr/bin/env bash
# Builds the program folder (release) and starts the program.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKX_TESTS=OFF >/dev/null
cmake --build build -j"$(nproc)"
exec build/program/Kestrune "$@"
