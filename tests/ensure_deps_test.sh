#!/bin/sh
# What tools/ensure-deps.sh --list finds missing for each target does not
# depend on whether PATH holds /usr/sbin and /sbin: an ordinary account's
# PATH does not, and update-binfmts (binfmt-support, which make check-cross
# needs) lies there. --list installs nothing, whoever runs it.
#
#   sh tests/ensure_deps_test.sh
# Exit code 77 (skipped) where neither update-binfmts nor logrotate lies in
# /usr/sbin or /sbin: both runs then find the same missing, whatever PATH is.
set -e

cd "$(dirname "$0")/.."
in_sbin=""
for program in update-binfmts logrotate; do
    for directory in /usr/sbin /sbin; do
        [ ! -x "$directory/$program" ] || in_sbin=yes
    done
done
if [ -z "$in_sbin" ]; then
    echo "ensure-deps test: skipped, neither update-binfmts nor logrotate is in /usr/sbin or /sbin"
    exit 77
fi
without_sbin=$(echo "$PATH" | tr ':' '\n' | grep -v -E '(^|/)sbin/?$' | paste -s -d : -)
with_sbin=$without_sbin:/usr/sbin:/sbin
problems=""
for target in build package gtest windows windows-zip wine fuzz ci cross-arm64 cross-armhf cross-s390x \
    package-arm64 package-armhf package-s390x; do
    status=0
    with=$(PATH=$with_sbin sh tools/ensure-deps.sh --list "$target" 2>&1) || status=$?
    without=$(PATH=$without_sbin sh tools/ensure-deps.sh --list "$target" 2>&1) || status=$?
    if [ "$status" != 0 ]; then
        problems="$problems
$target: --list ended with $status: $with"
    elif [ "$without" != "$with" ]; then
        problems="$problems
$target: with /usr/sbin on PATH [$with] missing, without it [$without]"
    fi
done
if [ -n "$problems" ]; then
    echo "ensure-deps test:$problems" >&2
    exit 1
fi
echo "ensure-deps test: passed"
