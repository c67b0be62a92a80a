#!/bin/sh
# The real program without a display, run from the text sources of a folder
# whose "start" saves a new document and opens the file again, as a script
# opens one (its window made through "aNewWind"): the run must end with code
# 0, so nothing of the second window is left when the program ends (the
# sanitizer's leak check fails the run otherwise).
# Arguments: the program folder, the program, a scratch folder.
set -e
work=$3
doc="$work/reopen.kx6"
status=0
sh "$(dirname "$0")/run_sources.sh" "$@" <<FE || status=$?
/kxShippedStart /start load def
/kxDoc ($doc) def
/start {
  kxShippedStart
  null aNewDoc
  kxDoc aWrite
  kxDoc aEdit
  /([test] reopened) =
} def
FE
if [ "$status" -ne 0 ] || ! grep -q "reopened" "$work/out.txt"; then
  cat "$work/out.txt"
  echo "exit status $status (124: still running after 30 s)"
  exit 1
fi
rm -rf "$work"
