#!/bin/sh
# Starts the Custom edition headless from the text sources, loads the C
# plug-in that sets the shaded drawing's three callbacks, draws a shaded
# view with two lines and two lights, gives the drawing back, sets a light
# callback that only looks at the background and draws again: the program's
# own scene (not magenta), and no other callback of the plug-in's runs.
# Checks what the plug-in saw.
# Arguments: the program folder, a scratch folder, the plug-in.
set -e
program_dir=$1
work=$2
plugin=$3
rm -rf "$work"
pgm=$work/program
mkdir -p "$pgm"
# The standard edition refuses to start beside a process named as this one,
# and this one beside the standard edition: the program runs under a name
# holding neither, and where the system allows it in a process namespace of
# its own.
ln "$program_dir/KestruneCustom" "$pgm/KxGlPlugin" 2>/dev/null || cp "$program_dir/KestruneCustom" "$pgm/KxGlPlugin"
for f in Kestrune.ini KestruneCustom.ini Hatches.pat; do
  ln "$program_dir/$f" "$pgm/$f" 2>/dev/null || cp "$program_dir/$f" "$pgm/$f"
done
for d in standart custom Languages Prefs xcmd; do
  if [ -d "$program_dir/$d" ]; then cp -al "$program_dir/$d" "$pgm/$d"; fi
done
cp "$plugin" "$pgm/"
lib=$pgm/$(basename "$plugin")
isolate=
if unshare -r -p -f --mount-proc --kill-child true 2>/dev/null; then isolate="unshare -r -p -f --mount-proc --kill-child"; fi
printf '#!/bin/sh\nexec %s "%s" "$@"\n' "$isolate" "$pgm/KxGlPlugin" > "$work/start"
chmod +x "$work/start"

status=0
sh "$(dirname "$0")/../../app/start_helpers/run_sources.sh" "$program_dir" "$work/start" "$work/run" <<FE || status=$?
/kxShippedStart /start load def
/start {
  kxShippedStart
  ($lib) aLoadDLL
  << /type /doc /bbox [20 20 400 300] >> aWind aNewDoc
  [ /pt0 [ 0 0 0 ] /pt1 [ 2 1 0 ] ] aLineMake aStore
  [ /pt0 [ 0 1 0 ] /pt1 [ 2 0 0 ] ] aLineMake aStore
  [ /light-type 1 ] aLightMake aStore
  [ /light-type 2 ] aLightMake aStore
  aDrawDeferList
  aCurView /render-mode 2 put
  aCurSheet aDrawSheet
  glpReport
  glpGiveBack
  glpProbe
  aCurSheet aDrawSheet
  glpReport
  /([test] plug-in done\\n) =
} def
FE
out=$work/run/out.txt
expected="[glp] callbacks set, none before 1 rc=0
[glp] scenes 1 probes 0 background magenta 1
[glp] lights 0 1 set up rc 0
[glp] objects 4 calls 4
[glp] gave back scene 1 light 1 object 1
[glp] probe replaces nothing 1
[glp] scenes 1 probes 1 background magenta 0
[glp] lights 0 1 set up rc 0
[glp] objects 4 calls 4
[test] plug-in done"
got=$(tr -d '\r' < "$out" | grep -oE '\[(glp|test)\].*' || true)
fail=
if [ "$status" -ne 0 ]; then fail="exit status $status (124: still running after 30 s)"; fi
if [ "$got" != "$expected" ]; then fail="$fail; not the expected lines"; fi
if grep -q '\[Hostlink\]' "$out"; then fail="$fail; a call reached a library fallback"; fi
if [ -n "$fail" ]; then
  cat "$out"
  printf 'expected:\n%s\n' "$expected"
  echo "$fail"
  exit 1
fi
rm -rf "$work"
