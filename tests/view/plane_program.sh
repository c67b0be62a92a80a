#!/bin/sh
# The real program without a display, run from the text sources of a folder
# whose "start" makes a new document and asks for its work planes, then
# converts a point from the "Front" plane: the output must name the planes
# and give the point in the world.
# Arguments: the program folder, the program, a scratch folder.
set -e
work=$3
status=0
sh "$(dirname "$0")/../app/start_helpers/run_sources.sh" "$@" <<'FE' || status=$?
/kxShippedStart /start load def
/start {
  kxShippedStart
  null aNewDoc
  aWPlaneNames /([planes] count ) = dup = array astore /(; titles ) = ==
  (Front) aWPlaneFind aSetWPlane
  [1 2 3] aPlaneToWorld /(; Front 1 2 3 in the world:) = { /( ) = cvi = } forall /(;) =
} def
FE
# What the script printed, its labels between the values (each print ends
# with a carriage return).
want='[planes] count 4; titles [(Top) (Front) (Right) (World) ]; Front 1 2 3 in the world: 1 -3 2;'
if [ "$status" -ne 0 ] || ! tr -d '\r' < "$work/out.txt" | grep -qF "$want"; then
  cat "$work/out.txt"
  echo "want: $want"
  echo "exit status $status (124: still running after 30 s)"
  exit 1
fi
rm -rf "$work"
