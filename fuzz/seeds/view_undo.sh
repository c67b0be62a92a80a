#!/usr/bin/env bash
# The seed of the undo-file target, written into the folder $1: the undo file
# of the level the target records, made by the target itself.
set -euo pipefail
cd "$(dirname "$0")/../.."
KX_UNDO_SEED="$1/level.undo" build-fuzz/fuzz/fuzz_view_undo >/dev/null 2>&1
