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
mkdir "$work/slow" "$work/slow-lists" "$work/failing" "$work/tmp"

fail() {
    echo "bench test: $*" >&2
    exit 1
}

# Each program a wrapper: the real one run eight times over, or a failure.
# A run costs at least some half of its floor whatever the machine's speed
# (it starts, reads and makes a bulletin durable as the floor does), so
# eight of them miss every goal of time; a fixed pause would not, on a
# machine whose disk makes the floor slow. The third kind runs eight times
# over only when given an exclusion list.
for program in callers zirmal zirbek; do
    printf '#!/bin/sh\nfor run in 1 2 3 4 5 6 7; do "%s/%s" "$@" || exit; done\nexec "%s/%s" "$@"\n' \
        "$bin" "$program" "$bin" "$program" >"$work/slow/$program"
    printf '#!/bin/sh\ncase "$*" in *--exclude*) for run in 1 2 3 4 5 6 7; do "%s/%s" "$@" || exit; done;; esac\nexec "%s/%s" "$@"\n' \
        "$bin" "$program" "$bin" "$program" >"$work/slow-lists/$program"
    printf '#!/bin/sh\nexit 3\n' >"$work/failing/$program"
    chmod +x "$work/slow/$program" "$work/slow-lists/$program" "$work/failing/$program"
done

# The rows of the table against the floors, from its heading to the blank
# line after it.
floorRows() {
    awk '/^case /{rows = 1; next} rows && /^$/{exit} rows' "$1"
}

# Boards a hundredth of the bench's own, which are all the verdict needs.
code=0
TMPDIR="$work/tmp" "$bench" "$work/slow" 2 100 >"$work/out" 2>"$work/err" || code=$?
[ "$code" = 1 ] || fail "slowed programs: exit code $code, not 1: $(cat "$work/err")"
# Every row with a goal of time against its floor: callers' two typical and
# two worst cases, the two top lists and their two companions.
[ "$(floorRows "$work/out" | grep -c ' MISS ')" = 8 ] || fail "not every goal of time is missed: $(cat "$work/out")"
grep -q "^[0-9]* goals missed$" "$work/out" || fail "the count of missed goals is not shown"
[ -z "$(ls -A "$work/tmp")" ] || fail "the boards are left in TMPDIR: $(ls -A "$work/tmp")"

# Slowed by a list only: the rows with a list against those without miss.
code=0
TMPDIR="$work/tmp" "$bench" "$work/slow-lists" 2 100 >"$work/out" 2>"$work/err" || code=$?
[ "$code" = 1 ] || fail "programs slowed by a list: exit code $code, not 1: $(cat "$work/err")"
[ "$(grep -c '^callers 15 --exclude.* MISS' "$work/out")" = 2 ] ||
    fail "not every goal of a list is missed: $(cat "$work/out")"
[ -z "$(ls -A "$work/tmp")" ] || fail "the boards are left in TMPDIR: $(ls -A "$work/tmp")"

code=0
TMPDIR="$work/tmp" "$bench" "$work/failing" 2 100 >"$work/out" 2>"$work/err" || code=$?
[ "$code" = 2 ] || fail "a failing program: exit code $code, not 2"
grep -q "^bench: .*callers ended with 3$" "$work/err" || fail "the failure is not named: $(cat "$work/err")"
[ -z "$(ls -A "$work/tmp")" ] || fail "the boards are left in TMPDIR after a failure: $(ls -A "$work/tmp")"
