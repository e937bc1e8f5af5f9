#!/bin/sh
# Writes the package's Debian changelog, made from NEWS, to standard
# output: one entry for each version of NEWS, the newest first, with the
# Debian revision, NEWS's points as the entry's, and the maintainer line
# dated at noon UTC of the version's day, as Debian's changelog format
# asks. The newest version of NEWS must be VERSION: a package is made only
# once its version has its section.
#
#   sh tools/debian-changelog.sh NEWS PACKAGE VERSION REVISION MAINTAINER
set -e

if [ "$#" -ne 5 ]; then
    echo "usage: sh tools/debian-changelog.sh NEWS PACKAGE VERSION REVISION MAINTAINER" >&2
    exit 64
fi
news=$1
package=$2
version=$3
revision=$4
maintainer=$5

newest=$(sed -n 's/^Version \([^ ]*\) (.*)$/\1/p' "$news" | head -n 1)
if [ "$newest" != "$version" ]; then
    echo "debian-changelog: the newest version in $news is ${newest:-none}, not $version: write its section first" >&2
    exit 1
fi

# The day of the week and the month in English, whatever the locale.
LC_ALL=C awk -v package="$package" -v revision="$revision" -v maintainer="$maintainer" -v news="$news" '
function fail(problem) {
    print "debian-changelog: " news ", line " NR ": " problem > "/dev/stderr"
    failed = 1
    exit 1
}
function close_entry() {
    if (day == "") return
    if (points == 0) fail("version " current " has no points")
    command = "date -u -d " day " \"+%a, %d %b %Y 12:00:00 +0000\""
    if ((command | getline stamp) <= 0) fail("no date for " day)
    close(command)
    printf "\n -- %s  %s\n", maintainer, stamp
}
/^Version [^ ]+ \([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]\)$/ {
    close_entry()
    current = $2
    day = substr($3, 2, 10)
    points = 0
    printf "%s%s (%s-%s) unstable; urgency=medium\n\n", entries++ ? "\n" : "", package, current, revision
    next
}
day == "" || /^$/ { next }
/^\* / { points++; print "  " $0; next }
/^  [^ ]/ && points > 0 { print "  " $0; next }
{ fail("neither a point (\"* \") nor its next line (two blanks): " $0) }
END {
    if (failed) exit 1
    close_entry()
}
' "$news"
