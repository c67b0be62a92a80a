#!/usr/bin/env bash
# Seeds of the metafile reader: the tests' foreign metafiles without their
# placeable headers.
set -euo pipefail
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
python3 "$(dirname "$0")/../../tests/platform/metafile/wmf_tool.py" foreign "$tmp" >/dev/null
for f in "$tmp"/*.wmf; do
  tail -c +23 "$f" >"$1/$(basename "$f")"
done
