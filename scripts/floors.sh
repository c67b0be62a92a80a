#!/usr/bin/env bash
# Fails when a source file includes a header from a floor above its own.
# Floors, from the bottom: platform <- base <- fe <- model <- gx <- ui <-
# view <- classes, tools (one floor, with hostlink/, text/, freeform/, custom/)
# <- app <- main; the file-dialog program (filepicker/) takes only the
# layer and base's header of the link; the thumbnailer (preview/) only
# base's header of the preview block. A call that must go up goes through
# a seam instead.
set -euo pipefail
root="${1:-$(dirname "$0")/..}"
cd "$root"

declare -A floor=([platform]=0 [base]=1 [fe]=2 [model]=3 [gx]=4 [ui]=5 [view]=6 [classes]=7 [tools]=7 [app]=8 [main]=9 [filepicker]=1
  [preview]=1)
floor[hostlink]=7  # what plug-ins share, on the floor of classes/ and tools/
floor[text]=7  # fonts and text, beside classes and tools
floor[freeform]=7  # splines and surfaces, beside classes and tools
floor[custom]=7  # the Custom edition's shaded view, beside classes and tools
floor[exchange]=7  # beside classes and tools
floor[dimension]=7  # dimensions and the constraint solver, beside classes and tools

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

# A plug-in sees the program only through hostlink/ and the layer's headers.
if [[ -d plugins ]]; then
  while IFS=: read -r file line text; do
    target=${text#*\"}
    target=${target%%/*}
    [[ $target == hostlink || $target == plugins || $text == *'"platform/win/'* ]] && continue
    echo "$file:$line: a plug-in includes $target/, which is not hostlink/ or platform/win/"
    status=1
  done < <(grep -rn --include='*.h' --include='*.cpp' -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"/]+/' plugins || true)
fi
exit $status
