#!/bin/sh
# The example logrotate rule, as logrotate -d reads it (debug: it says what
# it would do and changes nothing), with the logs in a directory that the
# board's group may write, as a DOS drive shared with the group is: with the
# rule's su line logrotate rotates them without a word of complaint, and
# (as root) without it refuses the directory, so that the test sees the
# case it is about. The logs the README's cron lines and scripts append to are the
# rule's, and none lies on the DOS drive.
#
#   sh tests/logrotate_test.sh
# Exit code 77 (skipped) without logrotate.
set -e

cd "$(dirname "$0")/.."
rule=examples/logrotate/bbs-bulletins

fail() {
    echo "logrotate test: $*" >&2
    exit 1
}

logs=$(sed -n 's/^\(\/[^{]*\) *{$/\1/p' "$rule")
[ -n "$logs" ] || fail "$rule names no logs"
for log in $logs; do
    case $log in
        /home/sysop/dos/*) fail "$rule keeps $log on the DOS drive" ;;
    esac
done
appended=$(sed -n '/^## Scheduling$/,/^## /p' README.md | grep -o '>>[^ ]*' | sed 's/^>>//' | sort -u)
[ -n "$appended" ] || fail "the README's scheduling appends to no log"
for log in $appended; do
    case " $(echo $logs) " in
        *" $log "*) ;;
        *) fail "the README appends to $log, which $rule does not turn over" ;;
    esac
done

# logrotate lies in /usr/sbin, off the PATH of an ordinary account.
PATH=$PATH:/usr/sbin:/sbin
if ! command -v logrotate >/dev/null 2>&1; then
    echo "logrotate test: skipped, logrotate is not installed"
    exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The directory's group may write it; logrotate minds only a group other
# than root's, which root must give it.
mkdir "$work/log"
group=$(id -gn)
if [ "$(id -g)" = 0 ]; then
    group=$(getent group | awk -F: '$3 != 0 { print $1; exit }')
    chgrp "$group" "$work/log"
fi
chmod 775 "$work/log"
for log in $logs; do echo "a night of runs" >"$work/log/$(basename "$log")"; done

# rotate WITH_SU: a copy of the rule on the test's logs, its su line naming
# this account and the directory's group, or without it; prints
# logrotate's words and ends with its exit code.
rotate() {
    su_line="    su $(id -un) $group"
    [ "$1" = yes ] || su_line=""
    sed "s|/home/sysop/log/|$work/log/|g; s|^ *su .*|$su_line|" "$rule" >"$work/rule"
    grep -q "$work/log/" "$work/rule" || fail "$rule keeps its logs elsewhere than /home/sysop/log/"
    # logrotate reads no rule that others may change.
    chmod 644 "$work/rule"
    rm -f "$work/state"
    logrotate -d -f -s "$work/state" "$work/rule" 2>&1
}

grep -q '^ *su [a-z]\+ [a-z]\+$' "$rule" || fail "$rule has no su line naming the board's account and group"
status=0
words=$(rotate yes) || status=$?
[ "$status" = 0 ] || fail "logrotate -d ended with $status: $words"
complaints=$(echo "$words" | grep -i -E 'error|insecure' || true)
[ -z "$complaints" ] || fail "logrotate -d complains: $complaints"
for log in $logs; do
    echo "$words" | grep -q "^renaming $work/log/$(basename "$log") to " || fail "logrotate -d would not rotate $log"
done
# logrotate minds the directory only when it runs as root, as from cron.
if [ "$(id -u)" = 0 ]; then
    words=$(rotate no) || true
    echo "$words" | grep -q "insecure permissions" ||
        fail "without su logrotate -d does not refuse the directory, so the test tries nothing: $words"
fi
echo "logrotate test: passed"
