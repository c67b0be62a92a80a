#!/bin/sh
# Runs the real program without a display from the text sources of a scratch
# folder: the shipped "draft.fe" followed by the FE text on standard input
# (which may redefine "start"). The program's output is left in WORK/out.txt;
# the exit status is the program's (124: still running after 30 s).
# Arguments: the program folder, the program, the scratch folder WORK.
set -e
program_dir=$1
program=$2
work=$3
rm -rf "$work"
mkdir -p "$work/fe" "$work/home"
cp "$program_dir/lang.fe" "$work/fe/"
cat "$program_dir/draft.fe" - > "$work/fe/draft.fe"
printf '[Defaults]\nFEPath=%s/fe/\nSkipFebBuild=TRUE\n\n[Memory]\nReserve=128000\n' "$work" > "$work/test.ini"
exec env -u DISPLAY XDG_DATA_HOME="$work/home" PLATFORM_BACKEND=headless timeout 30 "$program" -f -i "$work/test.ini" \
  > "$work/out.txt" 2>&1
