#!/bin/sh
# Configures and builds the project in BUILD with CMake, for the Makefile.
# The build shows its progress and any error; with --quiet (make demo) all of
# it goes to BUILD/build.log instead, shown only when the build fails.
#
#   sh tools/build.sh [--quiet] BUILD [CMAKE_OPTION...]
set -e

quiet=no
if [ "$1" = --quiet ]; then
    quiet=yes
    shift
fi
build=${1:?usage: build.sh [--quiet] BUILD [CMAKE_OPTION...]}
shift
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

if [ "$quiet" = no ]; then
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
    cmake --build "$build" -j "$jobs"
    exit 0
fi

mkdir -p "$build"
log="$build/build.log"
if ! { cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release "$@" &&
    cmake --build "$build" -j "$jobs"; } >"$log" 2>&1; then
    cat "$log" >&2
    echo "The build failed; its output is in $log" >&2
    exit 1
fi
