#!/bin/sh
# Starts one edition, headless from the text sources, from a folder of links
# to the program's files where the other edition's library stands beside the
# program; loads the C and the C++ sample plug-ins from there, reads a file
# through the C sample's translator and stores what it built. Checks that
# the start put this edition's library in place, that the plug-ins did what
# they print, and that no call reached a library fallback.
# Arguments: the program folder, the edition's program name, a scratch
# folder, the C sample, the C++ sample.
set -e
program_dir=$1
program=$2
work=$3
sample_c=$4
sample_cpp=$5
case $program in
  Kestrune) mine=standart other=custom runner=KxSampleStandard ;;
  KestruneCustom) mine=custom other=standart runner=KxSampleCustom ;;
  *) echo "unknown edition $program"; exit 2 ;;
esac
rm -rf "$work"
pgm=$work/program
mkdir -p "$pgm"
# Each edition refuses to start while a process whose name holds the
# other's runs, and other tests start the standard edition at any time. So
# the program runs under a name holding neither, and where the system allows
# it in a process namespace of its own, where it sees no other program.
ln "$program_dir/$program" "$pgm/$runner" 2>/dev/null || cp "$program_dir/$program" "$pgm/$runner"
for f in Kestrune.ini KestruneCustom.ini Hatches.pat; do
  ln "$program_dir/$f" "$pgm/$f" 2>/dev/null || cp "$program_dir/$f" "$pgm/$f"
done
isolate=
if unshare -r -p -f --mount-proc --kill-child true 2>/dev/null; then isolate="unshare -r -p -f --mount-proc --kill-child"; fi
printf '#!/bin/sh\nexec %s "%s" "$@"\n' "$isolate" "$pgm/$runner" > "$work/start"
chmod +x "$work/start"
for d in standart custom Languages Prefs xcmd; do
  if [ -d "$program_dir/$d" ]; then cp -al "$program_dir/$d" "$pgm/$d"; fi
done
cp "$pgm/$other/Hostlink.so" "$pgm/Hostlink.so"
cp "$sample_c" "$sample_cpp" "$pgm/"
c=$pgm/$(basename "$sample_c")
cpp=$pgm/$(basename "$sample_cpp")

# Without a namespace of its own the program may still find another
# edition's process at its start, refuse and end: then it is started again,
# for as long as the other's process is there (up to 40 starts).
tries=0
while :; do
  status=0
  export PLATFORM_TRANSCRIPT="$work/transcript.txt"
  rm -f "$PLATFORM_TRANSCRIPT"
  sh "$(dirname "$0")/../../app/start_helpers/run_sources.sh" "$program_dir" "$work/start" "$work/run" <<FE || status=$?
/kxShippedStart /start load def
/start {
  kxShippedStart
  ($c) aLoadDLL
  ($cpp) aLoadDLL
  /kxSay { exch = = /(\\n) = } def
  /([test] scale ) 2 3 sampleScale kxSay
  /([test] construction layer without a document ) sampleLayers kxSay
  /([test] a new sheet of the sheet class ) sampleSheet kxSay
  /kxDoc << /type /doc /bbox [20 20 400 300] >> aWind def
  kxDoc aNewDoc
  /([test] construction layer of the document ) sampleLayers kxSay
  (Sample) ($work/two.smp) 0 aXlateIn aStore
  /([test] objects stored ) aAll aCount kxSay
  /([test] samples done\\n) =
} def
FE
  tries=$((tries + 1))
  if [ -n "$isolate" ] || [ $tries -ge 40 ] || ! grep -q "run be simultaneously" "$PLATFORM_TRANSCRIPT" 2>/dev/null; then break; fi
done
out=$work/run/out.txt
expected="[sample] registered rc=0
[probe] new identity=1
[probe] point ok=1 2 0 3 identity=0
[probe] stack ok=1 0 0 5
[probe] empty ok=0
[probe] inverse origin 0 10 5
[test] scale 6
[test] construction layer without a document 2
[test] a new sheet of the sheet class 1
[test] construction layer of the document 2
[sample] reading $work/two.smp option 0
[sample] second line Red rc=0
[test] objects stored 2
[test] samples done"
got=$(tr -d '\r' < "$out" | grep -oE '\[(sample|probe|test)\].*' || true)
fail=
if [ "$status" -ne 0 ]; then fail="exit status $status (124: still running after 30 s)"; fi
if [ "$got" != "$expected" ]; then fail="$fail; not the expected lines"; fi
if grep -q '\[Hostlink\]' "$out"; then fail="$fail; a call reached a library fallback"; fi
if ! cmp -s "$pgm/Hostlink.so" "$program_dir/$mine/Hostlink.so"; then
  fail="$fail; the library beside the program is not the $mine build"
fi
if [ -n "$fail" ]; then
  cat "$out"
  printf 'expected:\n%s\n' "$expected"
  echo "$fail"
  exit 1
fi
rm -rf "$work"
