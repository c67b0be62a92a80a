#!/bin/sh
# The real program without a display prints a drawing to the file printer:
# a script run from the text sources draws a line across two pages of a
# sheet two pages across and prints its document with "maxpage" 3, the
# print dialog answered "print all". The PDF must hold three Letter pages
# of sound structure, the line on pages 1 and 2 one page cell (4.25 inches)
# apart, and nothing on page 3, which lies beyond the sheet.
# Arguments: the program folder, the program, a scratch folder.
set -e
work=$3
checker="$(dirname "$0")/page_pdf.py"
if ! command -v pdfinfo >/dev/null || ! command -v qpdf >/dev/null || ! command -v pdftoppm >/dev/null; then
  echo "pdfinfo, qpdf or pdftoppm is missing (scripts/deps.sh installs them)"
  if [ -n "$KX_ALLOW_MISSING_TOOLS" ] && [ -z "$CI" ]; then exit 77; fi
  exit 1
fi
# The scratch folder is made afresh by the run; the pages go beside it.
out="$work-out"
rm -rf "$out"
mkdir -p "$out"
answers="$out/answers"
echo "print all" > "$answers"
status=0
PLATFORM_PRINT_DIR="$out" PLATFORM_ANSWERS="$answers" \
  sh "$(dirname "$0")/../app/start_helpers/run_sources.sh" "$@" <<'FE' || status=$?
/kxShippedStart /start load def
/start {
  kxShippedStart
  null aNewDoc
  0 [-3 -1 0] aAddLine 0 [3 1 0] aAddLine aCmdEnd
  aCurSheet /pagesacross 2 put
  [/name (Pages) /minpage 1 /maxpage 3 /data aCurDoc] aPrint /([printed] ) = = /(;) =
  2 aChangeScale aCurSheet /plotscale get /( [scale] ) = = /(;) =
  aFitPlot 1000 mul cvi /( [fit] ) = = /(;) =
  aInvalAll
} def
FE
# The scripts give "aChangeScale" the scale alone; "aFitPlot" leaves a
# sheet without a window at its scale.
want='[printed] 0; [scale] 2; [fit] 2000;'
if [ "$status" -ne 0 ] || ! tr -d '\r' < "$work/out.txt" | tr -d '\n' | grep -qF "$want"; then
  cat "$work/out.txt"
  echo "want: $want"
  echo "exit status $status (124: still running after 30 s)"
  exit 1
fi
python3 "$checker" "$out/Pages.pdf" "$out/render"
[ -n "$KX_KEEP" ] || rm -rf "$work" "$out"
