#!/usr/bin/env bash
# Seeds for the executor target, written into the folder $1: each case of
# the Ghostscript comparison snippets and each FE test script.
set -euo pipefail
cd "$(dirname "$0")/../.."
n=0
for f in tests/fe/gs/*.ps; do
  while IFS= read -r line; do
    case "$line" in '' | %*) continue ;; esac
    n=$((n + 1))
    printf '%s\n' "$line" >"$1/gs-$n"
  done <"$f"
done
cp tests/fe/*.fe "$1/"
