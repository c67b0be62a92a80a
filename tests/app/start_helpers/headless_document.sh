#!/bin/sh
# The real program without a display, run from the text sources of a folder
# whose "start" also opens a document window (which keeps a repeating
# timer): it must end with code 0 once its scripts are done, as a run
# without documents does, instead of firing that timer for ever.
# Arguments: the program folder, the program, a scratch folder.
set -e
work=$3
status=0
sh "$(dirname "$0")/run_sources.sh" "$@" <<'FE' || status=$?
/kxShippedStart /start load def
/start {
  kxShippedStart
  /kxDoc << /type /doc /bbox [20 20 400 300] >> aWind def
  kxDoc aNewDoc
  /([test] document window open) =
} def
FE
if [ "$status" -ne 0 ] || ! grep -q "document window open" "$work/out.txt"; then
  cat "$work/out.txt"
  echo "exit status $status (124: still running after 30 s)"
  exit 1
fi
rm -rf "$work"
