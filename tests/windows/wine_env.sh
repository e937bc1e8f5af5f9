# The Wine set-up that the tests of the Windows programs share: the prefix
# build-wine/ (kept between runs: it takes a minute to set up), Wine's
# variables, and the functions that find Wine and start its server. Sourced
# from the checkout's top directory, with root set to it:
#
#   . tests/windows/wine_env.sh
: "${HOME:=$root/build-wine}"
export WINEPREFIX="$root/build-wine"
export WINEDEBUG=-all
# Console programs need neither Mono nor Gecko, and nothing is downloaded.
export WINEDLLOVERRIDES="mscoree,mshtml="

first_command() {
    for candidate in "$@"; do
        if command -v "$candidate" >/dev/null 2>&1; then
            command -v "$candidate"
            return 0
        fi
    done
    return 1
}
find_wine() { first_command wine64 /usr/lib/wine/wine64 /usr/lib/x86_64-linux-gnu/wine/wine64 wine; }
find_wineserver() { first_command wineserver /usr/lib/wine/wineserver64 /usr/lib/x86_64-linux-gnu/wine/wineserver64; }

# Sets wine and wineserver; as root on Debian it installs Wine when missing.
find_wine_tools() {
    sh tools/ensure-deps.sh wine || return 1
    wine=$(find_wine) || return 1
    wineserver=$(find_wineserver) || return 1
}

# The prefix on its first use, then one server for all the runs of a script,
# which ends it ("$wineserver" -k) when it ends.
start_wineserver() {
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        echo "Setting up the Wine prefix $WINEPREFIX"
        WINEARCH=win64 "$wine" wineboot -i >/dev/null 2>&1
        "$wineserver" -w
    fi
    "$wineserver" -p
}
