#!/bin/sh
# Configures and builds the project in BUILD with CMake, for the Makefile.
# The build shows its progress and any error; with --quiet (make demo) all of
# it goes to BUILD/build.log instead, shown only when the build fails.
#
#   sh tools/build.sh [--quiet] [--tests] BUILD [CMAKE_OPTION...]
#
# --tests (make check) builds the tests and fails when none can be built.
# Whether GoogleTest is there is CMake's to say, wherever it lies
# (CMAKE_PREFIX_PATH, GTest_DIR); only when CMake finds none is it
# installed, or asked for (tools/ensure-deps.sh gtest). BUILD_TARGETS, when
# set, names the only targets to build (make demo: the programs).
set -e

quiet=no
tests=no
while :; do
    case $1 in
        --quiet) quiet=yes ;;
        --tests) tests=yes ;;
        *) break ;;
    esac
    shift
done
build=${1:?usage: build.sh [--quiet] [--tests] BUILD [CMAKE_OPTION...]}
shift
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
log="$build/build.log"
mkdir -p "$build"

# Runs a step; with --quiet its output goes to the log, shown on failure.
step() {
    if [ "$quiet" = no ]; then
        "$@"
    elif ! "$@" >>"$log" 2>&1; then
        cat "$log" >&2
        echo "The build failed; its output is in $log" >&2
        exit 1
    fi
}

tests_found() { grep -q '^BULLETINS_WITH_TESTS:INTERNAL=ON$' "$build/CMakeCache.txt"; }

configure() {
    if [ "$tests" = yes ]; then
        step cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBULLETINS_TESTS=ON "$@" >/dev/null
    else
        step cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
    fi
}

: >"$log"
configure "$@"
if [ "$tests" = yes ] && ! tests_found; then
    sh tools/ensure-deps.sh gtest
    configure "$@"
    if ! tests_found; then
        echo "GoogleTest is installed, but CMake does not find it: give its place," >&2
        echo "  make check CMAKE_FLAGS=-DCMAKE_PREFIX_PATH=/where/it/is" >&2
        exit 1
    fi
fi
if [ -n "${BUILD_TARGETS:-}" ]; then
    # shellcheck disable=SC2086
    step cmake --build "$build" -j "$jobs" --target $BUILD_TARGETS
else
    step cmake --build "$build" -j "$jobs"
fi
