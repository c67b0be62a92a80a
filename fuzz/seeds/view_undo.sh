#!/usr/bin/env bash
# The seed of the undo-file target, written into the folder $1: the undo file
# of the level the target records, made by the target itself (from the build
# folder scripts/fuzz.sh names, with the sanitizer runtime it preloads).
set -euo pipefail
cd "$(dirname "$0")/../.."
KX_UNDO_SEED="$1/level.undo" LD_PRELOAD="${KX_FUZZ_PRELOAD:-}" \
  "${KX_FUZZ_BUILD:-build-fuzz}/fuzz/fuzz_view_undo" >/dev/null 2>&1
