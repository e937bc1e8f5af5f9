#!/bin/sh
# The programs of a port against this machine's own, on boards of random
# bytes (every byte value in every field, negative numbers, lengths past
# their fields) and on the sample board: the same bulletin, plain text, web
# page, console, standard output and exit code, byte for byte. Run by make
# check-cross, with the port's programs under qemu.
#
#   sh tests/cross_output_test.sh NATIVE_BIN PORT_BIN
set -u
cd "$(dirname "$0")/.."
native=$(cd "${1:?usage: cross_output_test.sh NATIVE_BIN PORT_BIN}" && pwd)
port=$(cd "${2:?usage: cross_output_test.sh NATIVE_BIN PORT_BIN}" && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/cross-output.XXXXXX")
trap 'rm -rf "$work"' EXIT
trap 'exit 1' INT TERM
failed=0

random_board() {
    mkdir -p "$1"
    head -c $(($2 * 164)) /dev/urandom >"$1/LASTCALL.DAT"
    head -c $(($3 * 364)) /dev/urandom >"$1/USERS.DAT"
    head -c 3576 /dev/urandom >"$1/CONFIG.CF0"
    head -c 241 /dev/urandom >"$1/BBS.DAT"
}

# same BOARD PROGRAM ARGUMENT...: both builds' program on a copy each. (sh
# has no local variables: the names are its own.)
same() {
    same_board=$1
    shift
    for same_build in native port; do
        rm -rf "${work:?}/$same_build"
        cp -r "$same_board" "$work/$same_build"
        eval "same_bin=\$$same_build"
        (cd "$work/$same_build" && "$same_bin/$1" "$@" --ascii --html >stdout 2>console </dev/null; echo $? >status)
    done
    if ! diff -r "$work/native" "$work/port" >"$work/differences"; then
        failed=$((failed + 1))
        echo "FAIL - $* on $(basename "$same_board"):"
        head -n 20 "$work/differences" | sed 's/^/    /'
    fi
}

cases=0
for board in sample random-1 random-2 random-3; do
    case $board in
        sample) mkdir -p "$work/boards/sample" && cp examples/bbs/* "$work/boards/sample/" ;;
        random-1) random_board "$work/boards/$board" 300000 20000 ;;
        random-2) random_board "$work/boards/$board" 40 3 ;;
        random-3) random_board "$work/boards/$board" 5000 60000 ;;
    esac
    for run in "callers 15" "callers 7 TODAY" "zirmal 10" "zirbek 100000"; do
        # shellcheck disable=SC2086
        same "$work/boards/$board" $run
        cases=$((cases + 1))
    done
done
echo "cross output: $((cases - failed)) of $cases runs alike"
[ "$failed" = 0 ]
