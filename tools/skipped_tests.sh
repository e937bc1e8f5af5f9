#!/bin/sh
# After make check: each test that was skipped, with the reason it gave,
# from the log of ctest's last run, since ctest itself shows none.
#
#   sh tools/skipped_tests.sh BUILD
log=${1:?usage: skipped_tests.sh BUILD}/Testing/Temporary/LastTest.log
[ -f "$log" ] || exit 0
awk '
    /^[0-9]+\/[0-9]+ Test: / { name = $3; reason = ""; next }
    /: Skipped$/ { getline; reason = $0; next }
    /^\[  SKIPPED \] [^ ]+ \(/ { print "skipped " name ": " (reason == "" ? "no reason given" : reason) }
' "$log"
