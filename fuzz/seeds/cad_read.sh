#!/usr/bin/env bash
# Seeds for the Claris CAD reader: every drawing of the reader's tests,
# written into the folder $1.
set -euo pipefail
cd "$(dirname "$0")/../.."
/usr/bin/python3 tests/plugins/cad_fixtures.py "$1"
