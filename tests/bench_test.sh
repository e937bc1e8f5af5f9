#!/bin/sh
# make bench's verdict: programs slowed far past their goals make it exit 1
# with each missed goal marked, a program that fails makes it exit 2, and
# either way its boards leave TMPDIR as it was.
#
#   sh tests/bench_test.sh BENCH BIN_DIR
set -e

bench=${1:?usage: bench_test.sh BENCH BIN_DIR}
bin=$(cd "${2:?usage: bench_test.sh BENCH BIN_DIR}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/slow" "$work/failing" "$work/tmp"

fail() {
    echo "bench test: $*" >&2
    exit 1
}

# Each program a wrapper: the real one run eight times over, or a failure.
# A run costs at least some half of its floor whatever the machine's speed
# (it starts, reads and makes a bulletin durable as the floor does), so
# eight of them miss every goal of time; a fixed pause would not, on a
# machine whose disk makes the floor slow.
for program in callers zirmal zirbek; do
    printf '#!/bin/sh\nfor run in 1 2 3 4 5 6 7; do "%s/%s" "$@" || exit; done\nexec "%s/%s" "$@"\n' \
        "$bin" "$program" "$bin" "$program" >"$work/slow/$program"
    printf '#!/bin/sh\nexit 3\n' >"$work/failing/$program"
    chmod +x "$work/slow/$program" "$work/failing/$program"
done

# Boards a hundredth of the bench's own, which are all the verdict needs.
code=0
TMPDIR="$work/tmp" "$bench" "$work/slow" 2 100 >"$work/out" 2>"$work/err" || code=$?
[ "$code" = 1 ] || fail "slowed programs: exit code $code, not 1: $(cat "$work/err")"
# Every row with a goal of time: callers' two typical and two worst cases,
# and the two top lists.
[ "$(grep -c ' MISS ' "$work/out")" = 6 ] || fail "not every goal of time is missed: $(cat "$work/out")"
grep -q "^[0-9]* goals missed$" "$work/out" || fail "the count of missed goals is not shown"
[ -z "$(ls -A "$work/tmp")" ] || fail "the boards are left in TMPDIR: $(ls -A "$work/tmp")"

code=0
TMPDIR="$work/tmp" "$bench" "$work/failing" 2 100 >"$work/out" 2>"$work/err" || code=$?
[ "$code" = 2 ] || fail "a failing program: exit code $code, not 2"
grep -q "^bench: .*callers ended with 3$" "$work/err" || fail "the failure is not named: $(cat "$work/err")"
[ -z "$(ls -A "$work/tmp")" ] || fail "the boards are left in TMPDIR after a failure: $(ls -A "$work/tmp")"
