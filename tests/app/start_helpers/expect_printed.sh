#!/bin/sh
# Passes when the program run_sources.sh ran ended well and printed the text
# (each print ends with a carriage return, left out here); else shows what
# it printed.
# Arguments: the scratch folder, the program's exit status, the text.
work=$1
status=$2
want=$3
if [ "$status" -ne 0 ] || ! tr -d '\r' < "$work/out.txt" | grep -qF "$want"; then
  cat "$work/out.txt"
  echo "want: $want"
  echo "exit status $status (124: still running after 30 s)"
  exit 1
fi
