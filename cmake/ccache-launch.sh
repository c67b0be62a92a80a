#!/usr/bin/env bash
# Compiler launcher: ccache with paths under the source folder made relative
# to the build folder, so that any clone, wherever it lies, hits what another
# stored. ccache rewrites the paths it understands itself (CCACHE_BASEDIR);
# those it passes through behind -Xclang (the precompiled headers CMake names)
# are rewritten here, so the precompiled headers record no absolute path.
# $1: the source folder; $2: ccache; the rest: the compiler and its arguments.
src=$1
ccache=$2
shift 2
case $PWD/ in
  "$src"/*)
    up=$(printf '%s' "${PWD#"$src"/}" | sed 's|[^/][^/]*|..|g')
    args=()
    for a in "$@"; do
      case $a in
        "$src"/*) args+=("$up/${a#"$src"/}") ;;
        *) args+=("$a") ;;
      esac
    done
    set -- "${args[@]}"
    ;;
esac
export CCACHE_BASEDIR=$src
# Precompiled headers: ccache needs to be told their time stamps and defines
# do not matter (the compiler records no time stamp in them).
export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:+$CCACHE_SLOPPINESS,}pch_defines,time_macros,include_file_mtime,include_file_ctime
# A precompiled header records the absolute paths of the files it was made
# from. One taken from the cache names the folder of the clone that stored
# it, and once that folder is gone every compile using it misses and is
# never stored. So it is made here, uncached, and the compiles using it hash
# its ".sum": what it was made from (the compiler, the options, the files'
# contents), with this folder's own paths left out.
export CCACHE_PCH_EXTSUM=1
pch_sum() {
  local out=$1 dep=$2 f
  shift 2
  {
    command -v "$1"
    "$1" --version
    printf '%s\n' "${@:2}" | sed "s|$src|@|g"
    sed -e 's/^[^:]*://' -e 's/\\$//' "$dep" | tr ' ' '\n' | sed '/^$/d' | sort -u | while read -r f; do
      printf '%s %s\n' "${f#"$src"/}" "$(sha256sum <"$f")"
    done
  } | sha256sum >"$out.sum.new" && mv "$out.sum.new" "$out.sum"
}
case " $* " in
  *" -emit-pch "*)
    out= dep= prev=
    for a in "$@"; do
      case $prev in -o) out=$a ;; -MF) dep=$a ;; esac
      prev=$a
    done
    rm -f "$out.sum"
    "$@" || exit
    pch_sum "$out" "$dep" "$@"
    exit
    ;;
esac
exec "$ccache" "$@"
