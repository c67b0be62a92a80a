#!/bin/sh
# The real program without a display, run from the text sources of a folder
# whose "start" also opens a document window (which keeps a repeating
# timer): it must end with code 0 once its scripts are done, as a run
# without documents does, instead of firing that timer for ever.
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
  /kxDoc << /type /doc /bbox [20 20 400 300] >> aWind def
  kxDoc aNewDoc
  /([test] document window open) =
} def
FE
printf '[Defaults]\nFEPath=%s/fe/\nSkipFebBuild=TRUE\n\n[Memory]\nReserve=128000\n' "$work" > "$work/test.ini"
status=0
env -u DISPLAY XDG_DATA_HOME="$work/home" PLATFORM_BACKEND=headless timeout 30 "$program" -f -i "$work/test.ini" \
  > "$work/out.txt" 2>&1 || status=$?
if [ "$status" -ne 0 ] || ! grep -q "document window open" "$work/out.txt"; then
  cat "$work/out.txt"
  echo "exit status $status (124: still running after 30 s)"
  exit 1
fi
rm -rf "$work"
