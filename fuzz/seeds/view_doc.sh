#!/usr/bin/env bash
# Seeds of the document reader: the hand-made documents of the tests, sound
# and damaged.
set -euo pipefail
python3 "$(dirname "$0")/../../tests/view/doc_files.py" "$1"
python3 "$(dirname "$0")/../../tests/view/plane_files.py" "$1"
python3 "$(dirname "$0")/../../tests/classes/line_files.py" "$1"
python3 "$(dirname "$0")/../../tests/classes/arc_files.py" "$1"
python3 "$(dirname "$0")/../../tests/view/vdef_files.py" "$1"
python3 "$(dirname "$0")/../../tests/classes/symb_files.py" "$1"
python3 "$(dirname "$0")/../../tests/classes/ellipse_files.py" "$1"
python3 "$(dirname "$0")/../../tests/classes/light_files.py" "$1"
python3 "$(dirname "$0")/../../tests/classes/volume_files.py" "$1"
python3 "$(dirname "$0")/../../tests/exchange/picture_files.py" "$1"
python3 "$(dirname "$0")/../../tests/text/txrecord.py" document "$1"
python3 "$(dirname "$0")/../../tests/dimension/rdimen_files.py" "$1"
python3 "$(dirname "$0")/../../tests/dimension/dimarc_records.py" document "$1"
python3 "$(dirname "$0")/../../tests/dimension/ldimen_files.py" "$1"
python3 "$(dirname "$0")/../../tests/dimension/gdt_files.py" "$1"
cp "$(dirname "$0")/../../tests/fixtures/walls/"*.kx6 "$1/"
python3 "$(dirname "$0")/../../tests/view/import_files.py" "$1"
rm -f "$1/corrupt.txt" "$1/vdef-corrupt.txt" "$1/planes-corrupt.txt" "$1/planes-written.bin" "$1/line-bad.txt" "$1/arc-bad.txt" "$1/symb-bad.txt" "$1/light-bad.txt"
rm -f "$1/curves-bad.txt" "$1/volume-bad.txt" "$1/views3-bad.txt"
rm -f "$1/picture-good.txt" "$1/picture-bad.txt"
