#!/bin/sh
# The real program without a display, run from the text sources of a folder
# whose "start" opens a document, driven by scripted keys from the first
# step on: every key reaches the document's "onKey", the first too (start-up
# looks at the keys and the queue before the document comes).
# Arguments: the program folder, the program, a scratch folder.
set -e
work=$3
input="$work.input"  # beside: the run empties the scratch folder
printf 'key a\nkey b\nkey q\n' > "$input"
status=0
PLATFORM_INPUT="$input" sh "$(dirname "$0")/run_sources.sh" "$@" <<FE || status=$?
/kxShippedStart /start load def
/start { kxShippedStart aFileNew } def
/kxKeys () def
/onKey {
  dup /(q) eq { pop pop ([test] keys ) kxKeys aCat = quit } { /kxKeys exch kxKeys exch aCat def pop } ifelse
} def
FE
if [ "$status" -ne 0 ] || ! grep -q "keys AaBb" "$work/out.txt"; then
  grep "keys" "$work/out.txt" || cat "$work/out.txt"
  echo "exit status $status (124: still running after 30 s)"
  exit 1
fi
rm -rf "$work" "$input"
