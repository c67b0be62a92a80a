#!/usr/bin/env bash
# Fails when a source file includes a header from a floor above its own.
# Floors, from the bottom: platform <- base <- fe <- model <- gx <- ui <-
# view <- classes, tools (one floor) <- app <- main; the file-dialog program (filepicker/) takes only the
# layer and base's header of the link. A call that must go up goes through
# a seam instead.
set -euo pipefail
root="${1:-$(dirname "$0")/..}"
cd "$root"

declare -A floor=([platform]=0 [base]=1 [fe]=2 [model]=3 [gx]=4 [ui]=5 [view]=6 [classes]=7 [tools]=7 [app]=8 [main]=9 [filepicker]=1)
floor[exchange]=7  # beside classes and tools

status=0
for dir in "${!floor[@]}"; do
  [[ -d $dir ]] || continue
  while IFS=: read -r file line text; do
    target=${text#*\"}
    target=${target%%/*}
    [[ -n ${floor[$target]+set} ]] || continue
    if (( floor[$target] > floor[$dir] )); then
      echo "$file:$line: $dir/ includes $target/, a floor above it"
      status=1
    fi
  done < <(grep -rn --include='*.h' --include='*.cpp' -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"/]+/' "$dir" || true)
done
exit $status
