#!/bin/sh
# The bash completion as a sysop's shell gets it: the script installed under
# each program's name in share/bash-completion/completions/, loaded the way
# bash-completion loads it (when installed; sourced by its path otherwise),
# completes each program's long options and the file names after an option
# that takes a path, as a TAB would: COMP_WORDS and COMP_CWORD set, the
# completion function called, COMPREPLY read.
#
#   sh tests/completion_test.sh BUILD          installs BUILD into a prefix of its own
#   sh tests/completion_test.sh --prefix ROOT  a tree installed already (the package's usr/)
set -e

cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
    echo "completion test: $*" >&2
    exit 1
}

if [ "$1" = --prefix ]; then
    prefix=${2:?usage: completion_test.sh BUILD | --prefix ROOT}
else
    prefix="$work/prefix"
    cmake --install "${1:?usage: completion_test.sh BUILD | --prefix ROOT}" --prefix "$prefix" >/dev/null
fi
completions="$prefix/share/bash-completion/completions"
for program in callers zirmal zirbek bulletin-view; do
    [ -f "$completions/$program" ] || fail "share/bash-completion/completions/$program is missing"
done

# A directory to complete file names in, and a home of the test's own, so
# that none of the sysop's own completions stands before the installed one.
mkdir "$work/board" "$work/board/display" "$work/home"
touch "$work/board/TODAY.ans" "$work/board/sysops.txt"

# program|words before the one completed|the word completed|COMPREPLY, its words joined by blanks
cases='callers||--qu|--quiet
zirmal||--ht|--html
zirbek||--ex|--exclude=
callers|15|--o|--output=
bulletin-view||--|--plain --help --version
callers||--pl|
callers|--output =|TO|TODAY.ans
callers|--exclude =|sys|sysops.txt
zirmal||--html=di|--html=display
callers|-o|di|display
callers|--watch =||
callers|-- 15|--q|
bulletin-view||TO|TODAY.ans'

echo "$cases" >"$work/cases"
# shellcheck disable=SC2016
results=$(cd "$work/board" && env -i PATH="$prefix/bin:/usr/bin:/bin" HOME="$work/home" \
    XDG_DATA_HOME="$work/home/.local/share" XDG_DATA_DIRS="$prefix/share" bash -c '
    completions=$1
    loader=/usr/share/bash-completion/bash_completion
    while IFS="|" read -r program before word expected; do
        # A shell of its own for each program: the first completion loads the script.
        (
            if [ -f "$loader" ]; then
                . "$loader"
                __load_completion "$program" || { echo "bash-completion finds no completion of $program"; exit; }
            else
                . "$completions/$program"
            fi
            function=$(complete -p "$program" 2>/dev/null | sed -n "s/.* -F \([^ ]*\) .*/\1/p")
            [ -n "$function" ] || { echo "no completion function for $program"; exit; }
            read -r -a earlier <<<"$before"
            COMP_WORDS=("$program" "${earlier[@]}" "$word")
            COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
            COMP_LINE="${COMP_WORDS[*]}"
            COMP_POINT=${#COMP_LINE}
            COMPREPLY=()
            "$function" "$program" "$word" "${COMP_WORDS[COMP_CWORD - 1]}"
            mapfile -t sorted < <(printf "%s\n" "${COMPREPLY[@]}" | sed "/^$/d" | sort)
            mapfile -t wanted < <(printf "%s\n" $expected | sed "/^$/d" | sort)
            [ "${sorted[*]}" = "${wanted[*]}" ] ||
                echo "$program ${before:+$before }$word<TAB> offers [${COMPREPLY[*]}], not [$expected]"
        )
    done <"$2"
' bash "$completions" "$work/cases" 2>&1)
[ -z "$results" ] || fail "$results"
echo "completion test: passed"
