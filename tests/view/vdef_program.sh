#!/bin/sh
# The real program without a display, run from the text sources of a folder
# whose "start" finds view directions of a new document by name, applies
# one to the current view and asks the view for its direction's name, then
# applies one without a view.
# Arguments: the program folder, the program, a scratch folder.
set -e
work=$3
status=0
sh "$(dirname "$0")/../app/start_helpers/run_sources.sh" "$@" <<'FE' || status=$?
/kxShippedStart /start load def
/kxErr { stopped { $error /errorname get } { /none } ifelse } def
/start {
  kxShippedStart
  null aNewDoc
  (front) aViewDirFind /([front] ) = = /( ) = /title get = /(;) =
  (nowhere) aViewDirFind /( [nowhere] ) = = /(;) =
  (Front) aViewDirFind pop aViewDirSet aCurView /vdirname get /( [vdirname] ) = = /(;) =
  (Top) aViewDirFind pop /kxTop exch def
  aCurDoc aRemoveDoc
  { kxTop true aVDefToView } kxErr /( [no view] ) = = /(;) =
} def
FE
# What the script printed, its labels between the values (each print ends
# with a carriage return).
# Code 1 carries the name the text module registers for it.
want='[front] true Front; [nowhere] false; [vdirname] Front; [no view] NoText;'
if [ "$status" -ne 0 ] || ! tr -d '\r' < "$work/out.txt" | tr -d '\n' | grep -qF "$want"; then
  cat "$work/out.txt"
  echo "want: $want"
  echo "exit status $status (124: still running after 30 s)"
  exit 1
fi
rm -rf "$work"
