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
exec "$ccache" "$@"
