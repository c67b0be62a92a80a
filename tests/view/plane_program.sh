#!/bin/sh
# The real program without a display, run from the text sources of a folder
# whose "start" makes a new document and asks for its work planes, then
# converts a point from the "Front" plane: the output must name the planes
# and give the point in the world.
# Arguments: the program folder, the program, a scratch folder.
set -e
program_dir=$1
program=$2
work=$3
rm -rf "$work"
mkdir -p "$work/fe" "$work/home"
cp "$program_dir/lang.fe" "$work/fe/"
cat "$program_dir/draft.fe" - > "$work/fe/draft.fe" <<'FE'
/kxShippedStart /start load def
/start {
  kxShippedStart
  null aNewDoc
  aWPlaneNames /([planes] count ) = dup = array astore /(; titles ) = ==
  (Front) aWPlaneFind aSetWPlane
  [1 2 3] aPlaneToWorld /(; Front 1 2 3 in the world:) = { /( ) = cvi = } forall /(;) =
} def
FE
printf '[Defaults]\nFEPath=%s/fe/\nSkipFebBuild=TRUE\n\n[Memory]\nReserve=128000\n' "$work" > "$work/test.ini"
status=0
env -u DISPLAY XDG_DATA_HOME="$work/home" PLATFORM_BACKEND=headless timeout 30 "$program" -f -i "$work/test.ini" \
  > "$work/out.txt" 2>&1 || status=$?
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
