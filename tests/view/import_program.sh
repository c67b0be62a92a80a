#!/bin/sh
# The real program without a display, run from the text sources of a folder
# whose "start" makes a new document and imports the views of a document
# with three views besides its draft view: the sheet must list three more
# (its "views" leave the draft view out).
# Arguments: the program folder, the program, a scratch folder.
set -e
work=$3
files=$3-files
rm -rf "$files"
mkdir -p "$files"
/usr/bin/python3 "$(dirname "$0")/import_files.py" "$files"
status=0
sh "$(dirname "$0")/../app/start_helpers/run_sources.sh" "$@" <<FE || status=$?
/kxShippedStart /start load def
/start {
  kxShippedStart
  null aNewDoc
  /kxBefore aCurSheet /views get length def
  ($files/views3.kx6) null 1.0 aImportViews
  /([views] before ) = kxBefore = aCurSheet /views get length /(; after ) = = /(;) =
} def
FE
# What the script printed, its labels between the values (each print ends
# with a carriage return).
want='[views] before 0; after 3;'
if [ "$status" -ne 0 ] || ! tr -d '\r' < "$work/out.txt" | grep -qF "$want"; then
  cat "$work/out.txt"
  echo "want: $want"
  echo "exit status $status (124: still running after 30 s)"
  exit 1
fi
rm -rf "$work" "$files"
