#!/bin/sh
# The real program without a display, run from the text sources of a folder
# whose "start" reads a new document's background (none set yet), sets one,
# reads the program's default lights in a fresh run, sets the document's
# light mode (the program's stays), asks for a sixth light (nothing read),
# sets light 3's intensity and saves the document; vc_vars.py reads the
# file's blocks. (Reading them back is the drawing record's own test.)
# Arguments: the program folder, the program, a scratch folder.
set -e
work=$3
doc="$work/lights.kx6"
status=0
sh "$(dirname "$0")/../app/start_helpers/run_sources.sh" "$@" <<FE || status=$?
/kxShippedStart /start load def
/kxDoc ($doc) def
/start {
  kxShippedStart
  null aNewDoc
  aVcBgColorGet 3 array astore /([bg] ) = ==
  10 20 30 aVcBgColorSet aVcBgColorGet 3 array astore /(; [set] ) = ==
  1 aDefLightIntensityGetHC 10 mul cvi /(; [hc] ) = =
  1 aDefLightModeSet aDefLightModeGet aDefLightModeGetHC /(; [mode] ) = exch = /( ) = =
  5 aDefLightUseGet /(; [sixth] ) = =
  3 0.25 aDefLightIntensitySet
  kxDoc aWrite /(; [written]) =
} def
FE
# What the script printed, its labels between the values (each print ends
# with a carriage return).
want='[bg] [76 76 76 ]; [set] [10 20 30 ]; [hc] 9; [mode] 1 0; [sixth] 0; [written]'
if [ "$status" -ne 0 ] || ! tr -d '\r' < "$work/out.txt" | tr -d '\n' | grep -qF "$want"; then
  cat "$work/out.txt"
  echo "want: $want"
  echo "exit status $status (124: still running after 30 s)"
  exit 1
fi
# The file: the background with its flag; mode 1, the lights' use, types and
# intensities (light 3's 0.25), sources, targets.
vars=$(/usr/bin/python3 "$(dirname "$0")/vc_vars.py" "$doc")
want_vc='$VISUALCON 1 2 2 1 10 20 30 1 1 0 0 0 0 0 0 0'
want_lights='$DEFAULTLIGHT 368 1 1 1 1 0 0 0 2 2 0 0 0.4 0.9 0.6 0.25 0 0 0 0 0.25 -1 0.5 -0.25 1 -0.5 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0'
for want in "$want_vc" "$want_lights"; do
  if ! printf '%s\n' "$vars" | grep -qxF "$want"; then
    printf '%s\n' "$vars"
    echo "want: $want"
    exit 1
  fi
done
rm -rf "$work"
