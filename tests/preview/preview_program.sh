#!/bin/sh
# The real program without a display saves a document (opened in its window,
# so the preview is the sheet's window) and KestrunePreview makes its
# thumbnail at 128: pngcheck accepts it, and thumb_check.py finds it pixel
# for pixel its own computation from the inflated BMP and near Pillow's BOX
# resize.
# Arguments: the program folder, the program, a scratch folder.
set -e
work=$3
doc="$work/plan.kx6"
status=0
sh "$(dirname "$0")/../app/start_helpers/run_sources.sh" "$@" <<FE || status=$?
/kxShippedStart /start load def
/start {
  kxShippedStart
  null aNewDoc
  ($work/first.kx6) aWrite
  ($work/first.kx6) aEdit
  ($doc) aWrite
  /([test] saved) =
} def
FE
if [ "$status" -ne 0 ] || ! grep -q "saved" "$work/out.txt"; then
  cat "$work/out.txt"
  echo "exit status $status (124: still running after 30 s)"
  exit 1
fi
"$1/KestrunePreview" -s 128 "$doc" "$work/plan.png"
pngcheck "$work/plan.png"
# Pillow's BOX takes each source pixel whole, by its centre, where ours
# weighs it by the part it covers: at a sharp edge of the drawing the two
# part by up to a source pixel's share of a thumbnail pixel (255 / 3.7).
/usr/bin/python3 "$(dirname "$0")/thumb_check.py" check "$doc" "$work/plan.png" 128 70
rm -rf "$work"
