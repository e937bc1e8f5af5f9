#!/bin/sh
# Checks the Debian package that make package built in BUILD/package/,
# made again by the README's example of a package to pass on, as written
# there: its name, blanks and <...> and all, is the Maintainer and signs
# the changelog, the build keeps it nowhere, and make package made once
# more at the end names the project's developers again (and leaves that
# package in BUILD/package/).
# Unpacked into a temporary root with dpkg-deb, it holds the four programs
# and their manual pages, the README, the copyright file, NEWS and the Debian changelog
# made from it, of the package's version, its control fields are filled,
# and the programs run from there
# write the bulletins of the sample BBS: callers the checked golden bulletin,
# zirmal and zirbek the same bulletins as the built ones, and bulletin-view
# shows them as the built one does. The example systemd unit names the
# packaged callers, and where systemd is installed, systemd-analyze finds no
# fault in it; the bash completion completes each program's options; where
# lintian is installed, it has nothing to say about the package.
#
#   sh tests/package_test.sh [BUILD]
set -e

cd "$(dirname "$0")/.."
source_dir=$(pwd)
build=$(cd "${1:-build}" && pwd)

fail() {
    echo "package test: $*" >&2
    exit 1
}

the_package() {
    set -- "$build"/package/*.deb
    if [ "$#" -ne 1 ] || [ ! -f "$1" ]; then
        fail "no single .deb in $build/package/ (run make package first)"
    fi
    echo "$1"
}
deb=$(the_package)
# A port's package is made again for its port.
port=""
if [ "$(dpkg-deb -f "$deb" Architecture)" != "$(dpkg --print-architecture)" ]; then
    port=$(dpkg-deb -f "$deb" Architecture)
fi

root=$(mktemp -d "${TMPDIR:-/tmp}/package-test.XXXXXX")
trap 'rm -rf "$root"' EXIT
trap 'exit 1' INT TERM

# Runs a make package line in the sources as a sysop types it, with this
# build and port; the maintainer of the caller's own environment left out.
make_package() {
    (cd "$source_dir" && env -u MAINTAINER BUILD="$build" ARCH="$port" sh -c "$1") >"$root/make.log" 2>&1 ||
        fail "$1 failed: $(tail -n 20 "$root/make.log")"
}
example=$(sed -n "s/^ *\(make package MAINTAINER='.*'\)$/\1/p" README.md)
name=$(echo "$example" | sed "s/^make package MAINTAINER='\(.*\)'$/\1/")
[ -n "$name" ] || fail "the README shows no indented line make package MAINTAINER='...'"
make_package "$example"
deb=$(the_package)
[ "$(dpkg-deb -f "$deb" Maintainer)" = "$name" ] ||
    fail "$example made a package whose Maintainer is $(dpkg-deb -f "$deb" Maintainer)"
kept=$(grep -l -F "$name" "$build/CMakeCache.txt" "$build"/CPack*Config.cmake || true)
[ -z "$kept" ] || fail "$example left the name in $kept"
dpkg-deb -x "$deb" "$root/install"

for field in Package Version Architecture Maintainer Section Depends Description; do
    [ -n "$(dpkg-deb -f "$deb" "$field")" ] || fail "the control field $field is empty"
done

for program in callers zirmal zirbek bulletin-view; do
    [ -x "$root/install/usr/bin/$program" ] || fail "usr/bin/$program is missing"
    page="$root/install/usr/share/man/man1/$program.1.gz"
    [ -f "$page" ] || fail "usr/share/man/man1/$program.1.gz is missing"
    gzip -t "$page" || fail "$program.1.gz is not a gzip file"
    if command -v groff >/dev/null 2>&1; then
        warnings=$(gzip -dc "$page" | groff -ww -z -t -man 2>&1)
        [ -z "$warnings" ] || fail "$program.1.gz renders with warnings: $warnings"
    fi
done

doc="$root/install/usr/share/doc/bbs-bulletins"
[ "$(head -n 1 "$doc/copyright")" = "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
    fail "usr/share/doc/bbs-bulletins/copyright is not in Debian's machine-readable format"
grep -q "^License: Expat$" "$doc/copyright" && grep -q "^ Permission is hereby granted" "$doc/copyright" ||
    fail "the copyright file does not hold the Expat licence"
gzip -t "$doc/changelog.Debian.gz" || fail "changelog.Debian.gz is not a gzip file"
# gzip -n: bytes 4 to 7 of the header, the time, are zero.
[ "$(od -An -tu1 -j4 -N4 "$doc/changelog.Debian.gz" | tr -d ' ')" = 0000 ] ||
    fail "changelog.Debian.gz carries a time stamp"
version=$(dpkg-deb -f "$deb" Version)
newest=$(gzip -dc "$doc/changelog.Debian.gz" | head -n 1)
case $newest in
    "bbs-bulletins ($version) "*) ;;
    *) fail "the newest entry of changelog.Debian.gz is not that of version $version: $newest" ;;
esac

# The manual pages point to the README there.
gzip -dc "$doc/README.md.gz" | cmp -s - "$source_dir/README.md" || fail "usr/share/doc/bbs-bulletins/README.md.gz is not the README"

# The changelog is made from NEWS, which the doc directory holds too: its
# newest entry is NEWS's newest version with the package's revision, its
# points are that section's, word for word, and the package's maintainer
# signs it on the version's day.
news="$source_dir/NEWS"
gzip -dc "$doc/NEWS.gz" | cmp -s - "$news" || fail "usr/share/doc/bbs-bulletins/NEWS.gz is not NEWS"
news_version=$(sed -n 's/^Version \([^ ]*\) (.*)$/\1/p' "$news" | head -n 1)
news_day=$(sed -n 's/^Version [^ ]* (\(.*\))$/\1/p' "$news" | head -n 1)
case $version in
    "$news_version"-*) ;;
    *) fail "the package's version $version is not NEWS's newest, $news_version" ;;
esac
gzip -dc "$doc/changelog.Debian.gz" >"$root/changelog"
words() { tr -s ' \n' '  ' | sed 's/^ //; s/ $//'; }
news_points=$(awk '/^Version /{ section++; next } section == 1' "$news" | words)
entry_points=$(awk 'NR > 1 && /^ -- /{ exit } NR > 1' "$root/changelog" | words)
[ -n "$news_points" ] && [ "$entry_points" = "$news_points" ] ||
    fail "the newest entry of changelog.Debian.gz is not NEWS's newest section: $entry_points"
signed=" -- $(dpkg-deb -f "$deb" Maintainer)  $(LC_ALL=C date -u -d "$news_day" '+%a, %d %b %Y') 12:00:00 +0000"
[ "$(grep -m 1 '^ -- ' "$root/changelog")" = "$signed" ] ||
    fail "the newest entry of changelog.Debian.gz is not signed \"$signed\""
if command -v dpkg-parsechangelog >/dev/null 2>&1; then
    parsed=$(dpkg-parsechangelog -l "$root/changelog" -S Version 2>&1)
    [ "$parsed" = "$version" ] || fail "dpkg-parsechangelog reads changelog.Debian.gz so: $parsed"
fi

# The example unit starts the packaged callers by its full path, and systemd
# finds no fault in it as a user unit: verified in a copy that names the
# callers unpacked here, with a user manager's directories of the test's own.
unit="$doc/examples/bbs-callers.service"
grep -q '^ExecStart=/usr/bin/callers ' "$unit" || fail "the packaged unit does not start /usr/bin/callers"
if command -v systemd-analyze >/dev/null 2>&1; then
    mkdir -m 700 "$root/runtime" "$root/home"
    sed "s|^ExecStart=/usr/bin/|ExecStart=$root/install/usr/bin/|" "$unit" >"$root/bbs-callers.service"
    analysis=$(XDG_RUNTIME_DIR="$root/runtime" HOME="$root/home" XDG_CONFIG_HOME="$root/home/.config" \
        systemd-analyze verify --user "$root/bbs-callers.service" 2>&1) && [ -z "$analysis" ] ||
        fail "systemd-analyze verify --user of the packaged unit: ${analysis:-failed}"
fi

if command -v lintian >/dev/null 2>&1; then
    # As root lintian warns of it unless told that it is meant.
    allow_root=""
    [ "$(id -u)" = 0 ] && allow_root=--allow-root
    # Its informational and pedantic tags too: each is mended or overridden
    # with its reason (packaging/lintian-overrides).
    findings=$(lintian -I --pedantic $allow_root "$deb" 2>&1) || true
    [ -z "$findings" ] || fail "lintian: $findings"
fi

# A port's programs (make package ARCH=...) run on this machine under qemu,
# through binfmt_misc, with the loader of the port's cross toolchain: the
# port's own loader is not on this machine.
architecture=$(dpkg-deb -f "$deb" Architecture)
loader=""
if [ "$architecture" != "$(dpkg --print-architecture)" ]; then
    # shellcheck source=tools/ports.sh
    . "$source_dir/tools/ports.sh"
    loader=$(port_loader "$architecture") || fail "no loader of the $architecture cross toolchain"
fi
run() {
    if [ -n "$loader" ]; then
        "$loader" --library-path "$(dirname "$loader")" "$@"
    else
        "$@"
    fi
}

# The bash completion of each program, as a shell loads it from the
# package. A port's programs run here only through the loader above, and
# the completion runs them by name to read their options: of a port's
# package only the files are looked for.
if [ -z "$loader" ]; then
    sh "$source_dir/tests/completion_test.sh" --prefix "$root/install/usr" >/dev/null ||
        fail "the packaged bash completion does not complete"
else
    for program in callers zirmal zirbek bulletin-view; do
        [ -f "$root/install/usr/share/bash-completion/completions/$program" ] ||
            fail "usr/share/bash-completion/completions/$program is missing"
    done
fi

# Runs one program on a fresh copy of the sample BBS in DIRECTORY, where
# it leaves its bulletin. (sh has no local variables: the names are its own.)
run_on_sample() {
    run_directory=$1
    run_program=$2
    shift 2
    mkdir "$run_directory"
    cp "$source_dir"/examples/bbs/* "$run_directory/"
    run_status=0
    (cd "$run_directory" && run "$run_program" "$@" >stdout 2>console) || run_status=$?
    [ "$run_status" -eq 0 ] ||
        fail "$run_program $* exited with $run_status: $(cat "$run_directory/console" "$run_directory/stdout")"
}

run_on_sample "$root/callers" "$root/install/usr/bin/callers" 15
cmp "$root/callers/Vovazer.Ans" "$source_dir/tests/golden/callers_sample.ans" ||
    fail "the packaged callers did not write the golden sample bulletin"

for program in zirmal zirbek; do
    case $program in
        zirmal) bulletin=ZIRMAL.ANS ;;
        zirbek) bulletin=ZIRBEK.ANS ;;
    esac
    run_on_sample "$root/$program-packaged" "$root/install/usr/bin/$program" 10
    run_on_sample "$root/$program-built" "$build/bin/$program" 10
    cmp "$root/$program-packaged/$bulletin" "$root/$program-built/$bulletin" ||
        fail "the packaged $program wrote another bulletin than the built one"
done

for bulletin in "$root/callers/Vovazer.Ans" "$root/zirmal-packaged/ZIRMAL.ANS"; do
    run "$root/install/usr/bin/bulletin-view" "$bulletin" >"$root/packaged.txt"
    run "$build/bin/bulletin-view" "$bulletin" >"$root/built.txt"
    [ -s "$root/packaged.txt" ] && cmp -s "$root/packaged.txt" "$root/built.txt" ||
        fail "the packaged bulletin-view shows $(basename "$bulletin") otherwise than the built one"
done

# The next make package, without the name, names the project's developers.
make_package "make package"
deb=$(the_package)
project=$(sed -n 's/^set(BULLETINS_PACKAGE_MAINTAINER "\(.*\)")$/\1/p' cmake/packaging.cmake)
[ -n "$project" ] && [ "$(dpkg-deb -f "$deb" Maintainer)" = "$project" ] ||
    fail "make package after $example names $(dpkg-deb -f "$deb" Maintainer), not ${project:-the project}"

echo "package test: $(basename "$deb") passed"
