#!/bin/sh
# The real program without a display, run from the text sources of a folder
# whose "start" makes a new document with four lines and a fifth bound to
# the draft view, opens a second view of its model from the point buffer,
# turns it isometric and flattens it: four copies come back and the sheet is
# left with its draft view alone (its "views" leave the draft view out).
# Arguments: the program folder, the program, a scratch folder.
set -e
work=$3
status=0
sh "$(dirname "$0")/../app/start_helpers/run_sources.sh" "$@" <<'FE' || status=$?
/kxShippedStart /start load def
/kxLine { /kxTo exch def /kxFrom exch def [/pt0 kxFrom /pt1 kxTo] aLineMake } def
/start {
  kxShippedStart
  null aNewDoc
  [0 0 0] [1 0 0] kxLine aStore
  [1 0 0] [1 1 0] kxLine aStore
  [1 1 0] [0 1 1] kxLine aStore
  [0 1 1] [0 0 0] kxLine aStore
  [0 0 0] [1 1 1] kxLine dup { aSetCurViewIndex } forall aStore
  2 aPtBufSetCnt pop
  0 0 -3.0 aIEPtSet 0 1 -3.0 aIEPtSet 1 0 3.0 aIEPtSet 1 1 3.0 aIEPtSet
  1.0 aView pop
  (Isometric) aViewDirFind pop aViewDirSet
  /([views] before ) = aCurSheet /views get length =
  aViewToSheet length /(; copies ) = =
  aCurSheet /views get length /(; after ) = = /(;) =
} def
FE
sh "$(dirname "$0")/../app/start_helpers/expect_printed.sh" "$work" "$status" \
  '[views] before 1; copies 4; after 0;'
rm -rf "$work"
