#!/bin/sh
# Loads the probe plug-in into the real program (headless, from the text
# sources) and checks what its entry printed against the frames it set up.
# Arguments: the program folder, the program, a scratch folder, the plug-in.
set -e
work=$3
plugin=$4
status=0
sh "$(dirname "$0")/../../app/start_helpers/run_sources.sh" "$1" "$2" "$work" <<FE || status=$?
/kxShippedStart /start load def
/start {
  kxShippedStart
  ($plugin) aLoadDLL
  /([test] probe done) =
} def
FE
expected='[probe] new identity=1
[probe] point ok=1 2 0 3 identity=0
[probe] stack ok=1 0 0 5
[probe] empty ok=0
[probe] inverse origin 0 10 5'
got=$(grep -o '\[probe\].*' "$work/out.txt" || true)
if [ "$status" -ne 0 ] || [ "$got" != "$expected" ] || ! grep -q "probe done" "$work/out.txt"; then
  cat "$work/out.txt"
  printf 'expected:\n%s\n' "$expected"
  echo "exit status $status (124: still running after 30 s)"
  exit 1
fi
rm -rf "$work"
