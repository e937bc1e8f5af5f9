#!/bin/sh
# End-to-end tests of callers.exe, zirmal.exe and zirbek.exe under Wine: the
# DOS lookup with real drive letters, the endings of a run, the user break and
# the console's other events, the BBS holding files and a run killed as the
# commit goes, and the same bulletins and console log as the Linux programs
# on the same data.
# As root on Debian it installs Wine when it is missing.
set -u
cd "$(dirname "$0")/../.."
root=$PWD
export LC_ALL=C
# shellcheck source=tests/windows/wine_env.sh
. tests/windows/wine_env.sh

bin=$root/build-windows/bin
linux_bin=$root/build/bin
sample=$root/examples/bbs
work=$root/build-windows/test
C=$WINEPREFIX/drive_c
D=$WINEPREFIX/drive_d

find_wine_tools || exit 1

if [ ! -x "$linux_bin/callers" ] || [ ! -x "$linux_bin/zirmal" ] || [ ! -x "$linux_bin/zirbek" ]; then
    make build || exit 1
fi

# One server for all the runs, ended with them.
start_wineserver
trap '"$wineserver" -k 2>/dev/null' EXIT
# Drive D: of the lookup cases.
mkdir -p "$D"
ln -sfn ../drive_d "$WINEPREFIX/dosdevices/d:"
mkdir -p "$C/BULLETIN"
cp "$bin/callers.exe" "$bin/zirmal.exe" "$bin/zirbek.exe" "$C/BULLETIN/"

rm -rf "$work"
mkdir -p "$work"
lin=$work/linux
win_out=$work/windows-run
lin_out=$work/linux-run
passed=0
failed=0
case_moments=

pass() {
    passed=$((passed + 1))
    echo "ok - $1"
}
fail() {
    failed=$((failed + 1))
    echo "FAIL - $1"
    shift
    for detail in "$@"; do printf '    %s\n' "$detail"; done
}

# ---- What the cases are built from

# A copy of a sample file under the name given, in the directory given,
# marked read-only when asked.
put() {
    mkdir -p "$1"
    cp "$sample/$(echo "$2" | tr a-z A-Z)" "$1/$2"
    if [ "${3:-}" = readonly ]; then chmod 444 "$1/$2"; fi
}
board() { cp "$sample"/* .; }
old_bulletin() { printf 'the bulletin of yesterday\r\n' >"$1"; }
cut_to() {
    head -c "$2" "$1" >"$1.cut"
    mv "$1.cut" "$1"
}
lowercase_names() { for name in *; do mv "$name" "$(echo "$name" | tr A-Z a-z)"; done; }

fresh_drives() {
    rm -rf "$C/BBS" "$C/EVL" "$C/DOS" "$C/BIN" "$C/LASTCALL.DAT" "$C/USERS.DAT" "$D"
    mkdir -p "$C/BBS" "$D"
}

# The console log of callers, in its log form.
start_screen() { printf 'CALLERS v0.15\303\237\nCode by Velko/Quillmar\n\n'; }
progress_lines() {
    count=0
    for text in 'Processing Lastcaller data!' 'Processing Users.dat!' 'Processing Config.Cf0!' 'Processing BBS data!'; do
        [ "$count" -lt "$1" ] || break
        printf '[\342\226\240] %s\n' "$text"
        count=$((count + 1))
    done
}
# "opens K PATH": data file K was found under PATH and refused.
# "missing 1": LASTCALL.DAT was found nowhere.
expected_log() {
    start_screen
    case $1 in
        opens)
            progress_lines "$2"
            printf '[!] Error opening file %s\n' "$3"
            ;;
        missing) printf "\n[!] Can't Find Lastcall.dat\n" ;;
    esac
}

# ---- Running the programs

# The program's last line on standard error when it is its words ("callers:
# cannot create ..."), moved to DIR/words, so that DIR/stderr holds the DOS
# console alone. The words name paths and the system's reasons, which differ
# between the systems; whether a run has words does not.
split_words() {
    dir=$1
    program=$2
    : >"$dir/words"
    last=$(tail -n 1 "$dir/stderr")
    case $last in
        "$program: "*)
            printf '%s\n' "$last" >"$dir/words"
            lines=$(wc -l <"$dir/stderr")
            head -n $((lines - 1)) "$dir/stderr" >"$dir/stderr.console"
            mv "$dir/stderr.console" "$dir/stderr"
            ;;
    esac
}

# In C:\BBS with nothing of this shell's environment but Wine's own and the
# assignments of $case_env; with the steps of $case_moments taken at moments
# of the run by tests/windows/moments.c. Wine's messages, if any, are kept
# apart from the program's standard error.
run_windows() {
    program=$1
    shift
    rm -rf "$win_out"
    mkdir -p "$win_out"
    if [ -n "$case_moments" ]; then
        # shellcheck disable=SC2086
        set -- 'C:\BULLETIN\moments.exe' $case_moments -- "C:\\BULLETIN\\$program.exe" "$@"
    else
        set -- "C:\\BULLETIN\\$program.exe" "$@"
    fi
    # shellcheck disable=SC2086
    (cd "$C/BBS" && env -i HOME="$HOME" PATH=/usr/bin:/bin WINEPREFIX="$WINEPREFIX" WINEDEBUG=-all \
        WINEDLLOVERRIDES="$WINEDLLOVERRIDES" $case_env "$wine" "$@" \
        >"$win_out/stdout" 2>"$win_out/stderr.all" </dev/null)
    echo $? >"$win_out/status"
    wine_messages='^(wine: |[0-9a-f]{4}:(err|warn|fixme|trace):)'
    grep -v -E "$wine_messages" "$win_out/stderr.all" >"$win_out/stderr"
    grep -E "$wine_messages" "$win_out/stderr.all" >"$win_out/wine-messages"
    split_words "$win_out" "$program"
}

run_linux() {
    program=$1
    shift
    rm -rf "$lin_out"
    mkdir -p "$lin_out"
    (cd "$lin/BBS" && env -i HOME="$HOME" "$linux_bin/$program" "$@" \
        >"$lin_out/stdout" 2>"$lin_out/stderr" </dev/null)
    echo $? >"$lin_out/status"
    split_words "$lin_out" "$program"
}

# Differences between two runs' results, one line each; nothing when equal.
run_differences() {
    for part in status stdout stderr; do
        if ! cmp -s "$1/$part" "$2/$part"; then
            echo "$part differs:"
            diff "$1/$part" "$2/$part" | head -20 | sed 's/^/  /'
        fi
    done
    if { [ -s "$1/words" ] && [ ! -s "$2/words" ]; } || { [ ! -s "$1/words" ] && [ -s "$2/words" ]; }; then
        echo "words differ: \"$(cat "$1/words")\" / \"$(cat "$2/words")\""
    fi
    if [ "$(cat "$2/status")" != 0 ] && [ ! -s "$2/words" ]; then echo "a failure without its words"; fi
}

# Differences between two directories: names, and the bytes of each file.
tree_differences() {
    if [ "$(ls -A "$1")" != "$(ls -A "$2")" ]; then
        echo "files differ:" $(ls -A "$1") "/" $(ls -A "$2")
        return
    fi
    for name in $(ls -A "$1"); do
        if [ -f "$1/$name" ] && ! cmp -s "$1/$name" "$2/$name"; then echo "$name differs: $(cmp "$1/$name" "$2/$name")"; fi
    done
}

# Wine's own messages of a failed Windows run come with the differences.
report() {
    title=$1
    differences=$2
    if [ -z "$differences" ]; then
        pass "$title"
    else
        if [ -s "$win_out/wine-messages" ]; then
            differences="$differences
Wine said:
$(sed 's/^/  /' "$win_out/wine-messages")"
        fi
        old_ifs=$IFS
        IFS='
'
        set -f
        # shellcheck disable=SC2086
        fail "$title" $differences
        set +f
        IFS=$old_ifs
    fi
}

# ---- The two kinds of case

# same TITLE SETUP PROGRAM ARGUMENTS...: the Windows program in C:\BBS and
# the Linux program in a directory of its own, each after the same setup,
# end alike: exit code, standard output, console log, and every file left.
same() {
    title=$1
    setup=$2
    shift 2
    case_env=
    fresh_drives
    rm -rf "$lin"
    mkdir -p "$lin/BBS"
    (cd "$C/BBS" && eval "$setup")
    (cd "$lin/BBS" && eval "$setup")
    run_windows "$@"
    run_linux "$@"
    report "$title" "$(run_differences "$lin_out" "$win_out")$(tree_differences "$lin/BBS" "$C/BBS")"
}

# lookup TITLE ENVIRONMENT SETUP EXPECTED ARGUMENTS...: callers in C:\BBS
# with the drives as SETUP leaves them. EXPECTED is a form of expected_log
# with exit code 1, or "sample": the run ends as the Linux program's does on
# the sample board in its own directory, with the same bulletin.
lookup() {
    title=$1
    case_env=$2
    setup=$3
    expected=$4
    shift 4
    fresh_drives
    (cd "$C/BBS" && eval "$setup")
    run_windows callers "$@"
    if [ "$expected" = sample ]; then
        rm -rf "$lin"
        mkdir -p "$lin/BBS"
        (cd "$lin/BBS" && board)
        run_linux callers "$@"
        differences="$(run_differences "$lin_out" "$win_out")"
        if ! cmp -s "$lin/BBS/Vovazer.Ans" "$C/BBS/Vovazer.Ans"; then
            differences="$differences
the bulletin differs from the Linux one"
        fi
    else
        # shellcheck disable=SC2086
        expected_log $expected >"$win_out/expected"
        differences="$(diff "$win_out/expected" "$win_out/stderr" | sed 's/^/  /')"
        status=$(cat "$win_out/status")
        if [ "$status" != 1 ]; then differences="exit code $status, not 1
$differences"; fi
        if [ ! -s "$win_out/words" ]; then differences="no words after the console
$differences"; fi
    fi
    report "$title" "$differences"
}

# ---- Lookup with drive letters, "\" and ";"

lookup 'EVL=C:\EVL: the element and the name joined with "\"' \
    'EVL=C:\EVL' 'put $C/EVL LASTCALL.DAT readonly' 'opens 1 C:\EVL\LASTCALL.DAT' 3
lookup 'EVL=C:\EVL\: no doubled "\"' \
    'EVL=C:\EVL\' 'put $C/EVL LASTCALL.DAT readonly' 'opens 1 C:\EVL\LASTCALL.DAT' 3
lookup 'evl=C:\EVL: variable names without case' \
    'evl=C:\EVL' 'put $C/EVL LASTCALL.DAT readonly' 'opens 1 C:\EVL\LASTCALL.DAT' 3
lookup 'EVL=D:: a bare drive joined without a separator' \
    'EVL=D:' 'put $D LASTCALL.DAT readonly' 'opens 1 D:LASTCALL.DAT' 3
lookup 'EVL=D:: a whole board found on drive D' \
    'EVL=D:' 'put $D LASTCALL.DAT; put $D USERS.DAT; put $D CONFIG.CF0; put $D BBS.DAT' sample 3
lookup 'PATH=C:\DOS;;C:\BIN: the root of the current drive between them' \
    'WINEPATH=C:\DOS;;C:\BIN' 'mkdir $C/DOS; put $C LASTCALL.DAT readonly; put $C/BIN LASTCALL.DAT' \
    'opens 1 \LASTCALL.DAT' 3
lookup 'PATH=C:\DOS;;C:\BIN: the walk goes on past the root' \
    'WINEPATH=C:\DOS;;C:\BIN' 'mkdir $C/DOS; put $C/BIN LASTCALL.DAT readonly' 'opens 1 C:\BIN\LASTCALL.DAT' 3
lookup 'a directory named BBS.DAT is passed over' \
    'EVL=C:\EVL' 'board; rm BBS.DAT; mkdir BBS.DAT; put $C/EVL BBS.DAT readonly' 'opens 4 C:\EVL\BBS.DAT' 3
lookup 'PATH before EVL, and the name shown as it was looked up' \
    'WINEPATH=C:\BIN EVL=C:\EVL' 'board; rm USERS.DAT; put $C/BIN USERS.DAT readonly; put $C/EVL USERS.DAT' \
    'opens 2 C:\BIN\users.dat' 3
lookup 'the current directory before PATH and EVL, by its bare name' \
    'WINEPATH=C:\BIN EVL=C:\EVL' 'board; chmod 444 CONFIG.CF0; put $C/BIN CONFIG.CF0; put $C/EVL CONFIG.CF0' \
    'opens 3 CONFIG.CF0' 3
lookup 'a drive that does not exist and a missing directory find nothing' \
    'EVL=Q:;C:\NOWHERE;Q:\BBS' '' 'missing 1' 3
lookup 'a board spread over PATH, the root and EVL' \
    'WINEPATH=C:\DOS;;C:\BIN EVL=D:' 'put $C/BIN LASTCALL.DAT; put $C USERS.DAT; put $D CONFIG.CF0; put $D BBS.DAT' \
    sample 15
# A path found past DOS's 79 characters is opened whole: LASTCAL beside
# LASTCALL.DAT, the name that a cut at 79 would give, is never read.
long_dir=$(printf '%064d' 0 | tr 0 E)
lookup 'EVL past 79 characters: the path found is opened whole' \
    "EVL=C:\\EVL\\$long_dir" 'board; rm LASTCALL.DAT; put "$C/EVL/$long_dir" LASTCALL.DAT
    head -c 164 "$C/EVL/$long_dir/LASTCALL.DAT" >"$C/EVL/$long_dir/LASTCAL"' sample 3

# ---- The same endings as on Linux

same 'callers: a normal run' 'board' callers 15
same 'zirmal: a normal run' 'board' zirmal 10
same 'zirbek: a normal run' 'board' zirbek 10
same 'callers: the usage screen' 'board' callers
same 'zirbek: the usage screen' 'board' zirbek
same 'callers: a caller count out of range' 'board; old_bulletin Vovazer.Ans' callers 16
same 'callers: an existing bulletin of another case is replaced' 'board; old_bulletin today.ans' callers 5 TODAY
same 'callers: names on disk in small letters' 'board; lowercase_names' callers 7
same 'callers: LASTCALL.DAT missing' 'board; rm LASTCALL.DAT; old_bulletin Vovazer.Ans' callers 5
same 'callers: USERS.DAT missing' 'board; rm USERS.DAT; old_bulletin Vovazer.Ans' callers 5
same 'callers: CONFIG.CF0 missing' 'board; rm CONFIG.CF0' callers 5
same 'callers: BBS.DAT missing' 'board; rm BBS.DAT' callers 5
same 'callers: a read-only LASTCALL.DAT is refused' 'board; chmod 444 LASTCALL.DAT' callers 5
same 'callers: BBS.DAT shorter than a record' 'board; cut_to BBS.DAT 240; old_bulletin Vovazer.Ans' callers 5
same 'callers: no bulletin in a missing directory' 'board' callers 5 NODIR/T
same 'callers: no bulletin over a read-only file' 'board; old_bulletin Vovazer.Ans; chmod 444 Vovazer.Ans' callers 5
same 'callers: no bulletin over a directory' 'board; mkdir Vovazer.Ans' callers 5
same 'callers: no bulletin over LASTCALL.DAT' 'board' callers 5 LASTCALL.DAT
same 'zirmal: USERS.DAT missing' 'board; rm USERS.DAT; old_bulletin ZIRMAL.ANS' zirmal 10
same 'zirmal: a read-only BBS.DAT is refused' 'board; chmod 444 BBS.DAT' zirmal 10
same 'zirmal: a partial user record' 'board; cut_to USERS.DAT 4000; old_bulletin ZIRMAL.ANS' zirmal 10
same 'zirmal: no bulletin over a read-only file' 'board; old_bulletin ZIRMAL.ANS; chmod 444 ZIRMAL.ANS' zirmal 10
same 'zirmal: a hexadecimal rank count' 'board' zirmal '$0A'
same 'zirmal: more ranks than users' 'board' zirmal 70000
same 'zirbek: no ranks' 'board' zirbek 0
same 'zirbek: an invalid rank count' 'board; old_bulletin ZIRBEK.ANS' zirbek 12abc
# The sysop's options, alike on both systems.
same 'callers --help' 'board' callers --help
same 'zirmal --version' 'board' zirmal --version
same 'zirbek: an unknown option touches nothing' 'board; old_bulletin ZIRBEK.ANS' zirbek 10 --frobnicate
same 'callers --quiet: a complete run prints nothing' 'board' callers --quiet 15
same 'callers --quiet: a failure shows its log' 'board; rm BBS.DAT' callers 15 --quiet
same 'callers --output: no .ans, no cut to 12 characters' 'board' callers 15 --output=LASTCALLERS.TXT
same 'zirmal --exclude: the listed users take no rank' "board; printf '; sysops\\r\\n  QUILLMAR\\r\\n' >SYSOPS.TXT" \
    zirmal 10 --exclude=SYSOPS.TXT
same 'callers --ascii: the plain-text companion' 'board; old_bulletin today.asc' callers 15 TODAY --ascii
same 'zirbek --ascii=PATH' 'board' zirbek 10 --ascii=TOPDOWN.TXT
same 'callers --html: the web page, beside the old one' 'board; old_bulletin today.htm' callers 15 TODAY --html --ascii
same 'zirmal --html=PATH' 'board' zirmal 10 --html=TOPUP.HTML
same 'callers --read-only: read-only data files are accepted' 'board; chmod 444 LASTCALL.DAT USERS.DAT BBS.DAT' \
    callers 15 --read-only
# What another program, a careless list or a hostile option could do.
same 'zirmal: control bytes of an option are shown as escapes' 'board' zirmal 10 "$(printf -- '--\033]0;x\007')"
same 'callers --exclude: a directory is no list' 'board; mkdir LISTS' callers 15 --exclude=LISTS
same 'zirbek --exclude: a list of more than 1 MiB is refused' \
    "board; head -c 1048577 /dev/zero | tr '\\0' '\\n' >BIG.TXT" zirbek 10 --exclude=BIG.TXT
same 'zirmal --exclude: lone CR line ends and a byte-order mark' \
    "board; printf '\\357\\273\\277QUILLMAR\\rSysop\\r' >SYSOPS.TXT" zirmal 10 --exclude=SYSOPS.TXT
same 'callers --output: the exclusion list is never replaced' "board; printf 'Sysop\\r\\n' >SYSOPS.TXT" \
    callers 15 --exclude=SYSOPS.TXT --output=sysops.txt
same 'zirmal --ascii: nor by the companion' "board; printf 'Sysop\\r\\n' >SYSOPS.TXT" \
    zirmal 10 --exclude=SYSOPS.TXT --ascii=SYSOPS.TXT
long_name=$(printf '%0200d' 0 | tr 0 L)
same 'callers --output: a name of 200 letters' 'board' callers 15 "--output=$long_name" --ascii
same 'callers --html: a page named as the bulletin in another case is a usage error' \
    'board; old_bulletin TODAY.ans' callers 5 TODAY --html=today.ANS
same 'zirmal --quiet: without a count a usage error' 'board' zirmal --quiet

# ---- What only Windows shows

case_env=
fresh_drives
(cd "$C/BBS" && board)
run_windows callers 15
if cmp -s "$C/BBS/Vovazer.Ans" "$root/tests/golden/callers_sample.ans"; then
    pass 'callers: the sample bulletin, byte for byte'
else
    fail 'callers: the sample bulletin, byte for byte' "$(cmp "$C/BBS/Vovazer.Ans" "$root/tests/golden/callers_sample.ans")"
fi

# A bulletin on a bare drive: made in that drive's current directory, with
# its temporary file beside it.
fresh_drives
(cd "$C/BBS" && board)
run_windows callers 5 D:TODAY
rm -rf "$lin"
mkdir -p "$lin/BBS"
(cd "$lin/BBS" && board)
run_linux callers 5 TODAY
mv "$lin/BBS/TODAY.ans" "$lin/TODAY.ans"
differences="$(run_differences "$lin_out" "$win_out")$(tree_differences "$lin/BBS" "$C/BBS")"
if [ "$(ls -A "$D")" != TODAY.ans ] || ! cmp -s "$D/TODAY.ans" "$lin/TODAY.ans"; then
    differences="$differences
drive D holds: $(ls -A "$D")"
fi
report 'callers 5 D:TODAY writes D:TODAY.ans' "$differences"

objdump=$(first_command x86_64-w64-mingw32-objdump objdump)
for program in callers zirmal zirbek; do
    dlls=$("$objdump" -p "$bin/$program.exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | sort -u | tr '\n' ' ')
    foreign=$(for dll in $dlls; do
        case $(echo "$dll" | tr A-Z a-z) in
            kernel32.dll | msvcrt.dll | user32.dll | advapi32.dll | ntdll.dll | api-ms-win-*.dll) ;;
            *) echo "$dll" ;;
        esac
    done)
    if [ -n "$dlls" ] && [ -z "$foreign" ]; then
        pass "$program.exe needs no DLL beyond Windows' own ($dlls)"
    else
        fail "$program.exe needs no DLL beyond Windows' own" "it imports: $dlls"
    fi
done

# An exclusion list that cannot be read: one line in Windows' own words,
# exit code 1, nothing touched.
fresh_drives
(cd "$C/BBS" && board && old_bulletin Vovazer.Ans)
case_env=
run_windows callers 15 --exclude=MISSING.TXT
if [ "$(cat "$win_out/status")" = 1 ] && [ ! -s "$win_out/stderr" ] &&
    grep -q '^callers: cannot read the exclusion file MISSING.TXT: .' "$win_out/words" && [ ! -s "$win_out/stdout" ] &&
    [ "$(cat "$C/BBS/Vovazer.Ans")" = "$(printf 'the bulletin of yesterday\r')" ]; then
    pass 'callers --exclude: an unreadable list ends the run with one line'
else
    fail 'callers --exclude: an unreadable list ends the run with one line' "exit code $(cat "$win_out/status")" \
        "$(cat "$win_out/words")"
fi

# A device is no bulletin and no list: the stop with 5, or one line.
for device in NUL CON COM1; do
    fresh_drives
    (cd "$C/BBS" && board && old_bulletin ZIRMAL.ANS)
    case_env=
    run_windows zirmal 10 --output=$device
    if [ "$(cat "$win_out/status")" = 5 ] && grep -q '^Runtime error 005 at ' "$win_out/stdout" &&
        [ "$(ls -A "$C/BBS" | tr '\n' ' ')" = 'BBS.DAT CONFIG.CF0 LASTCALL.DAT USERS.DAT ZIRMAL.ANS ' ]; then
        pass "zirmal --output=$device: a device is refused with 005"
    else
        fail "zirmal --output=$device: a device is refused with 005" "exit code $(cat "$win_out/status")" "$(ls -A "$C/BBS")"
    fi
done
fresh_drives
(cd "$C/BBS" && board)
run_windows callers 15 --exclude=NUL
if [ "$(cat "$win_out/status")" = 1 ] &&
    [ "$(cat "$win_out/words")" = 'callers: cannot read the exclusion file NUL: not a regular file' ]; then
    pass 'callers --exclude=NUL: a device is no list'
else
    fail 'callers --exclude=NUL: a device is no list' "exit code $(cat "$win_out/status")" "$(cat "$win_out/words")"
fi

# A name the 12-character cut changed is written as DOS writes it, and said.
fresh_drives
(cd "$C/BBS" && board && mkdir DISPLAY)
run_windows callers 15 'C:\BBS\DISPLAY\TODAY'
words='callers: the name was cut to 12 characters as DOS cuts it: wrote C:\BBS\DISPL; give --output=PATH for a longer name'
if [ "$(cat "$win_out/status")" = 0 ] && [ "$(cat "$win_out/words")" = "$words" ] && [ -f "$C/BBS/DISPL" ]; then
    pass 'callers with a cut name: written under the cut name, and said'
else
    fail 'callers with a cut name: written under the cut name, and said' "exit code $(cat "$win_out/status")" \
        "$(cat "$win_out/words")"
fi

# A bulletin that cannot be created: the stop, then what failed in Windows' own words.
fresh_drives
(cd "$C/BBS" && board && mkdir TODAY.ans)
run_windows callers 15 TODAY
if [ "$(cat "$win_out/status")" = 5 ] && grep -q '^Runtime error 005 at ' "$win_out/stdout" &&
    grep -q '^callers: cannot create TODAY.ans: .' "$win_out/words"; then
    pass 'callers with a directory for the bulletin: 005 and its words'
else
    fail 'callers with a directory for the bulletin: 005 and its words' "exit code $(cat "$win_out/status")" \
        "$(cat "$win_out/words")"
fi

# A directory under a data file's name is no file: the run says it was not
# found, and what stands there instead.
for program in callers zirmal; do
    fresh_drives
    (cd "$C/BBS" && board && rm USERS.DAT && mkdir USERS.DAT)
    case_env=
    run_windows $program 10
    if [ $program = callers ]; then
        words="callers: USERS.DAT not found in . (C:\\BBS), PATH or EVL; run callers in the board's directory, or set EVL to it"
    else
        words="zirmal: USERS.DAT not found in C:\\BBS, where the program looks for it: cd to the board's directory first"
    fi
    words="$words; USERS.DAT in C:\\BBS is a directory"
    if [ "$(cat "$win_out/status")" = 1 ] && [ "$(cat "$win_out/words")" = "$words" ]; then
        pass "$program with a directory named USERS.DAT: not found, and what is there"
    else
        fail "$program with a directory named USERS.DAT: not found, and what is there" \
            "exit code $(cat "$win_out/status")" "$(cat "$win_out/words")"
    fi
done

temporary_bulletins() { ls -A "$C/BBS" | grep '^\.bulletin\.'; }
wait_for() {
    tries=0
    until eval "$1" >/dev/null; do
        tries=$((tries + 1))
        [ "$tries" -lt 400 ] || return 1
        sleep 0.05
    done
}
windows_command() {
    printf "cd '%s' && exec env -i HOME='%s' PATH=/usr/bin:/bin LANG=C.UTF-8 WINEPREFIX='%s' WINEDEBUG=-all" \
        "$C/BBS" "$HOME" "$WINEPREFIX"
    printf " WINEDLLOVERRIDES='%s' '%s' '%s' %s\n" "$WINEDLLOVERRIDES" "$wine" "C:\\BULLETIN\\$1.exe" "$2"
}

# Standard error on a console: the terminal form, colours and glyphs.
fresh_drives
(cd "$C/BBS" && board)
timeout 60 script -qec "$(windows_command callers 3)" /dev/null </dev/null >"$work/typescript" 2>&1
status=$?
if [ "$status" = 0 ] && grep -q "$(printf '\033\\[36m')" "$work/typescript" &&
    grep -q "$(printf '\342\226\240')" "$work/typescript" && grep -q 'Processing BBS data!' "$work/typescript"; then
    pass 'a console on standard error gets colours and CP437 glyphs'
else
    fail 'a console on standard error gets colours and CP437 glyphs' "exit code $status" \
        "$(head -c 300 "$work/typescript" | od -c | head -8)"
fi

# The small Windows programs of the tests, in C:\BULLETIN beside the others.
for helper in hold_file moments; do
    "$(first_command x86_64-w64-mingw32-gcc-posix x86_64-w64-mingw32-gcc)" -municode -O2 -o "$work/$helper.exe" \
        "tests/windows/$helper.c"
    cp "$work/$helper.exe" "$C/BULLETIN/"
done

# The BBS holds FILE in C:\BBS as it holds a bulletin it shows, letting
# others read and write it but not replace it, for SECONDS or until end_hold;
# HELD is made once it does.
start_hold() {
    rm -f "$C/BBS/HELD"
    (cd "$C/BBS" && exec env -i HOME="$HOME" PATH=/usr/bin:/bin WINEPREFIX="$WINEPREFIX" WINEDEBUG=-all \
        WINEDLLOVERRIDES="$WINEDLLOVERRIDES" "$wine" 'C:\BULLETIN\hold_file.exe' "$1" HELD "$2") \
        </dev/null >/dev/null 2>&1 &
    holder_pid=$!
    wait_for '[ -f "$C/BBS/HELD" ]'
}
end_hold() {
    kill "$holder_pid" 2>/dev/null
    wait "$holder_pid" 2>/dev/null
}

# Ctrl-C sent as Windows sends it while the run waits for the BBS to let go
# of the old bulletin, which it does only once the handler has answered: the
# run, before its commit still however fast the machine, stops with "^C" and
# 255, the old bulletin untouched.
fresh_drives
(cd "$C/BBS" && board && old_bulletin ZIRMAL.ANS)
case_env=
case_moments='lock ZIRMAL.ANS run names 1 event 0 release ZIRMAL.ANS'
run_windows zirmal 10
case_moments=
status=$(cat "$win_out/status")
if [ "$status" = 255 ] && grep -q '\^C' "$win_out/stderr" && [ -z "$(temporary_bulletins)" ] &&
    [ "$(cat "$C/BBS/ZIRMAL.ANS")" = "$(printf 'the bulletin of yesterday\r')" ]; then
    pass 'Ctrl-C ends the run with 255 and leaves the old bulletin'
else
    fail 'Ctrl-C ends the run with 255 and leaves the old bulletin' "exit code $status" "$(ls -A "$C/BBS")"
fi

# Terminated from outside while the BBS holds the old bulletin, so that the
# run cannot have committed: the unfinished bulletin goes with the process.
fresh_drives
(cd "$C/BBS" && board && old_bulletin ZIRMAL.ANS)
start_hold ZIRMAL.ANS 120
sh -c "$(windows_command zirmal 10)" >/dev/null 2>&1 &
program_pid=$!
wait_for temporary_bulletins
started=$?
kill -KILL "$program_pid" 2>/dev/null
wait "$program_pid" 2>/dev/null
end_hold
if [ "$started" = 0 ] && wait_for '[ -z "$(temporary_bulletins)" ]' &&
    [ "$(cat "$C/BBS/ZIRMAL.ANS")" = "$(printf 'the bulletin of yesterday\r')" ]; then
    pass 'a terminated run leaves no temporary file and the old bulletin'
else
    fail 'a terminated run leaves no temporary file and the old bulletin' "$(ls -A "$C/BBS")"
fi

# The BBS holds the page open, without letting others replace it, for
# longer than a run waits for it: the run stops with 005 before any file
# has taken its place, so the bulletin is the old one too, and no temporary
# file or second name stays.
fresh_drives
(cd "$C/BBS" && board && old_bulletin TODAY.ans && old_bulletin TODAY.htm)
case_env=
if start_hold TODAY.htm 5; then
    run_windows callers 15 TODAY --html
    status=$(cat "$win_out/status")
else
    status='no hold'
fi
wait "$holder_pid" 2>/dev/null
if [ "$status" = 5 ] && grep -q '^Runtime error 005 at ' "$win_out/stdout" && [ -z "$(temporary_bulletins)" ] &&
    [ "$(cat "$C/BBS/TODAY.ans")" = "$(printf 'the bulletin of yesterday\r')" ] &&
    [ "$(cat "$C/BBS/TODAY.htm")" = "$(printf 'the bulletin of yesterday\r')" ]; then
    pass 'callers --html: a page the BBS holds stops the run before any file has changed'
else
    fail 'callers --html: a page the BBS holds stops the run before any file has changed' "exit code $status" \
        "$(ls -A "$C/BBS")"
fi

# ---- Moments of a run, taken by tests/windows/moments.c

yesterday=$(printf 'the bulletin of yesterday\r')
# The Linux program's bulletin and page of the sample board, to compare with.
rm -rf "$lin"
mkdir -p "$lin/BBS"
(cd "$lin/BBS" && board && "$linux_bin/callers" 15 TODAY --html >/dev/null 2>&1 && "$linux_bin/zirmal" 10 >/dev/null 2>&1)

# The console closed, the user logging off or Windows shutting down before
# the commit, which the BBS holds back by holding the old bulletin until
# the event has come: the console and a last line that says so, the old
# bulletin and no temporary file, and the exit code of a process the event
# ended, STATUS_CONTROL_C_EXIT (0xC000013A), of which Wine passes on the low
# byte.
for row in '2 the console closing' '5 the user logging off' '6 Windows shutting down'; do
    event=${row%% *}
    cause=${row#* }
    fresh_drives
    (cd "$C/BBS" && board && old_bulletin ZIRMAL.ANS)
    case_env=
    case_moments="lock ZIRMAL.ANS run names 1 event $event release ZIRMAL.ANS"
    run_windows zirmal 10
    status=$(cat "$win_out/status")
    words="zirmal: stopped by $cause; the old bulletin is kept"
    if [ "$status" = 58 ] && [ "$(cat "$win_out/words")" = "$words" ] && [ -s "$win_out/stderr" ] &&
        [ -z "$(temporary_bulletins)" ] && [ "$(cat "$C/BBS/ZIRMAL.ANS")" = "$yesterday" ]; then
        pass "zirmal stopped by $cause before its commit keeps the old bulletin"
    else
        fail "zirmal stopped by $cause before its commit keeps the old bulletin" "exit code $status" \
            "$(cat "$win_out/words")" "$(ls -A "$C/BBS")"
    fi
done

# The console closed while the commit waits for the BBS to let go of the old
# bulletin: a run whose commit has begun is done, so it completes and ends
# with 0, the new bulletin in place.
fresh_drives
(cd "$C/BBS" && board && old_bulletin ZIRMAL.ANS)
case_moments='hold ZIRMAL.ANS run names 2 event 2 release ZIRMAL.ANS'
run_windows zirmal 10
status=$(cat "$win_out/status")
if [ "$status" = 0 ] && [ ! -s "$win_out/words" ] && [ -z "$(temporary_bulletins)" ] &&
    cmp -s "$C/BBS/ZIRMAL.ANS" "$lin/BBS/ZIRMAL.ANS"; then
    pass 'the console closed during the commit: the run completes with 0'
else
    fail 'the console closed during the commit: the run completes with 0' "exit code $status" \
        "$(cat "$win_out/words")" "$(ls -A "$C/BBS")"
fi

# The BBS shows the page as the commit goes, so that the page cannot be
# replaced: the bulletin, replaced already, is put back, and the run ends
# with the page's failure. Another run that completes in the directory
# meanwhile takes none of the waiting run's temporary names away, which
# the waiting run holds. When the BBS starts showing the new bulletin, it
# cannot be put back either: the old bulletin stays under the temporary
# name with .old after it, which the last line names in full, the one
# temporary file left.
while IFS='|' read -r ending moments title; do
    fresh_drives
    (cd "$C/BBS" && board && old_bulletin TODAY.ans && printf 'the page of yesterday\r\n' >TODAY.htm)
    case_moments=$moments
    run_windows callers 15 TODAY --html
    status=$(cat "$win_out/status")
    words=$(cat "$win_out/words")
    kept=$(sed -n 's/.*; TODAY\.ans could not be put back (.*): it holds the new bulletin, the old one is C:\\BBS\\\(\.bulletin\.[0-9a-f]\{6\}\.old\)$/\1/p' \
        "$win_out/words")
    case $ending in
        'put back') [ "${words#*could not be put back}" = "$words" ] && [ -z "$(temporary_bulletins)" ] &&
            [ "$(cat "$C/BBS/TODAY.ans")" = "$yesterday" ] ;;
        *) [ -n "$kept" ] && [ "$(temporary_bulletins)" = "$kept" ] && [ "$(cat "$C/BBS/$kept")" = "$yesterday" ] &&
            cmp -s "$C/BBS/TODAY.ans" "$lin/BBS/TODAY.ans" ;;
    esac
    bulletin_as_said=$?
    if [ "$status" = 5 ] && [ "$bulletin_as_said" = 0 ] && [ "${words#callers: cannot replace TODAY.htm: }" != "$words" ] &&
        [ "$(cat "$C/BBS/TODAY.htm")" = "$(printf 'the page of yesterday\r')" ]; then
        pass "$title"
    else
        fail "$title" "exit code $status" "$words" "$(ls -A "$C/BBS")"
    fi
done <<'ROWS'
put back|hold TODAY.htm run|a page the BBS shows during the commit: the bulletin is put back, the page's failure said
put back|hold TODAY.htm run replaced TODAY.ans meanwhile zirmal.exe,10|another run's cleaning meanwhile takes none of the waiting run's names
kept aside|hold TODAY.htm run replaced TODAY.ans hold TODAY.ans|an old bulletin that cannot be put back stays under the temporary name the last line gives
ROWS

# A run killed in its commit, the bulletin replaced and the page not yet:
# the old bulletin is left under a temporary name, beside the rest of the
# commit's names.
fresh_drives
(cd "$C/BBS" && board && old_bulletin TODAY.ans && printf 'the page of yesterday\r\n' >TODAY.htm)
case_moments='hold TODAY.htm run replaced TODAY.ans kill'
run_windows callers 15 TODAY --html
left=$(temporary_bulletins)
old_kept=$(cd "$C/BBS" && for name in $left; do [ "$(cat "$name")" = "$yesterday" ] && echo "$name"; done)
if [ -n "$old_kept" ] && cmp -s "$C/BBS/TODAY.ans" "$lin/BBS/TODAY.ans"; then
    pass 'a run killed in its commit leaves the old bulletin under a temporary name'
else
    fail 'a run killed in its commit leaves the old bulletin under a temporary name' "$(ls -A "$C/BBS")"
fi
# The next run in the directory takes the killed run's names away, and
# nothing else: not a name of the pattern that a live program holds,
# sharing everything as a run does (.bulletin.abcdef) or not letting it be
# deleted (.bulletin.abcde1); not one of the run's data files (the
# exclusion list .bulletin.0a0a0a); not a directory; not a name outside the
# pattern (capital, too few or too many digits).
(cd "$C/BBS" && printf '; nobody\r\n' >.bulletin.0a0a0a && mkdir .bulletin.123456 &&
    for name in .bulletin.abcdef .bulletin.abcde1 .bulletin.ABCDE0 .bulletin.12345 .bulletin.abcdefa; do
        old_bulletin "$name"
    done)
case_moments='hold .bulletin.abcdef lock .bulletin.abcde1 run'
run_windows callers 15 TODAY --html --exclude=.bulletin.0a0a0a
status=$(cat "$win_out/status")
stayed='.bulletin.0a0a0a .bulletin.12345 .bulletin.123456 .bulletin.ABCDE0 .bulletin.abcde1 .bulletin.abcdef .bulletin.abcdefa'
if [ "$status" = 0 ] && [ "$(temporary_bulletins | tr '\n' ' ')" = "$stayed " ] &&
    cmp -s "$C/BBS/TODAY.ans" "$lin/BBS/TODAY.ans" && cmp -s "$C/BBS/TODAY.htm" "$lin/BBS/TODAY.htm"; then
    pass "the next run removes a killed run's temporary files, and nothing else"
else
    fail "the next run removes a killed run's temporary files, and nothing else" "exit code $status" \
        "$(cat "$win_out/words")" "left before: $left" "$(ls -A "$C/BBS")"
fi
case_moments=

# A watch: the first run, nothing while the board rests, a refresh that
# writes what the Linux program writes after a call, a line with its time,
# and Ctrl-C on the console ending it with 0.
fresh_drives
rm -rf "$lin"
mkdir -p "$lin/BBS"
(cd "$C/BBS" && board)
(cd "$lin/BBS" && board && head -c 164 LASTCALL.DAT >>LASTCALL.DAT && "$linux_bin/callers" 15 TODAY >/dev/null 2>&1)
another_call() { head -c 164 "$C/BBS/LASTCALL.DAT" >>"$C/BBS/LASTCALL.DAT"; }
modified() { stat -c %Y.%i "$C/BBS/TODAY.ans"; }
problems=$work/watch-problems
: >"$problems"
(
    if wait_for '[ -s "$C/BBS/TODAY.ans" ]'; then
        first=$(modified)
        sleep 3
        [ "$(modified)" = "$first" ] || echo "the bulletin was written again while the board rested" >>"$problems"
        another_call
        wait_for 'cmp -s "$C/BBS/TODAY.ans" "$lin/BBS/TODAY.ans"' || echo "no refresh after a call" >>"$problems"
        sleep 1
    else
        echo "the first run wrote no bulletin" >>"$problems"
    fi
    printf '\003'
) | timeout 120 script -qec "$(windows_command callers '--watch=0.5 15 TODAY')" /dev/null >"$work/typescript" 2>&1
status=$?
if [ "$status" = 0 ] && [ ! -s "$problems" ] && grep -q -E '20[0-9]{2}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}' "$work/typescript" &&
    [ -z "$(temporary_bulletins)" ] && [ -z "$(tree_differences "$lin/BBS" "$C/BBS")" ]; then
    pass 'a watch writes the bulletin again after a call and ends with 0 on Ctrl-C'
else
    fail 'a watch writes the bulletin again after a call and ends with 0 on Ctrl-C' "exit code $status" \
        "$(cat "$problems")" "$(tree_differences "$lin/BBS" "$C/BBS")" "$(tail -c 400 "$work/typescript")"
fi

# A refresh that fails says how it ended, with --quiet too, in a last line
# after its time line: a directory in the bulletin's place ends it with
# exit code 5, and the watch goes on.
fresh_drives
(cd "$C/BBS" && board)
: >"$problems"
(
    if wait_for '[ -s "$C/BBS/TODAY.ans" ]'; then
        rm "$C/BBS/TODAY.ans"
        mkdir "$C/BBS/TODAY.ans"
        another_call
        wait_for 'grep -q "callers: refresh ended with exit code" "$work/typescript"' ||
            echo "no last line after a failed refresh" >>"$problems"
    else
        echo "the first run wrote no bulletin" >>"$problems"
    fi
    printf '\003'
) | timeout 120 script -qec "$(windows_command callers '--watch=0.2 --quiet 15 TODAY')" /dev/null >"$work/typescript" 2>&1
status=$?
# The time line, then the refresh's log, then the last line, once the
# console's own sequences are taken away.
esc=$(printf '\033')
order=$(tr -d '\r' <"$work/typescript" | sed "s/$esc\[[0-9;?]*[A-Za-z]//g" |
    grep -E '^20[0-9]{2}-[0-9]{2}-[0-9]{2} [0-9:]{8}$|^callers: refresh ended')
if [ "$status" = 0 ] && [ ! -s "$problems" ] &&
    [ "$(echo "$order" | sed 's/^20.*/TIME/')" = "$(printf 'TIME\ncallers: refresh ended with exit code 5')" ]; then
    pass 'a refresh that fails with exit code 5 says so after its time line'
else
    fail 'a refresh that fails with exit code 5 says so after its time line' "exit code $status" \
        "$(cat "$problems")" "$order" "$(tail -c 400 "$work/typescript")"
fi

# Ctrl-C while a refresh waits for the BBS to let go of the bulletin, which
# it holds for longer than a run waits: the watch ends with 0 only once the
# refresh under way has ended, and says how it ended; the old bulletin stays
# whole and no temporary file is left. The hold keeps the refresh under way
# for as long as a run waits, however fast the machine.
fresh_drives
(cd "$C/BBS" && board && old_bulletin ZIRMAL.ANS)
: >"$problems"
: >"$work/typescript"
start_hold ZIRMAL.ANS 120 || echo "the bulletin was not held" >>"$problems"
(
    if ! wait_for 'grep -q "zirmal: first run ended with exit code" "$work/typescript"'; then
        echo "the first run did not end" >>"$problems"
    else
        touch "$C/BBS/BBS.DAT"
        wait_for temporary_bulletins || echo "no refresh after BBS.DAT changed" >>"$problems"
    fi
    printf '\003'
) | timeout 120 script -qec "$(windows_command zirmal '--watch=0.2 10')" /dev/null >"$work/typescript" 2>&1
status=$?
end_hold
refreshes=$(tr -d '\r' <"$work/typescript" | sed "s/$esc\[[0-9;?]*[A-Za-z]//g" | grep -c '^zirmal: refresh ended with exit code')
if [ "$status" = 0 ] && [ ! -s "$problems" ] && [ "$refreshes" = 1 ] && [ -z "$(temporary_bulletins)" ] &&
    [ "$(cat "$C/BBS/ZIRMAL.ANS")" = "$yesterday" ]; then
    pass 'Ctrl-C during a refresh ends the watch with 0 once the refresh has ended'
else
    fail 'Ctrl-C during a refresh ends the watch with 0 once the refresh has ended' "exit code $status" \
        "$(cat "$problems")" "$(ls -A "$C/BBS")" "$(tail -c 400 "$work/typescript")"
fi

fresh_drives
echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
