#!/bin/sh
# The example systemd unit as installed, as systemd runs it: its ExecStart
# names the installed callers by its full path, systemd-analyze verify (where
# systemd is installed) finds no fault in it as a user unit, and its command
# runs in the unit's working directory (a copy of the sample board in place
# of the sysop's) with nothing of this shell's environment but the unit's
# PATH. The watch must write the bulletin, stay, and end with exit code 0 on
# SIGTERM, as systemctl stop ends it. Prints what is wrong; nothing when all
# is well.
#
#   sh tests/systemd_unit_check.sh UNIT
unit=${1:?usage: systemd_unit_check.sh UNIT}
cd "$(dirname "$0")/.."
board=$(mktemp -d)
trap 'rm -rf "$board"' EXIT
cp examples/bbs/* "$board/"
printf 'Sysop\n' >"$board/sysops.txt"

value_of() { sed -n "s|^$1=||p" "$unit" | sed "s|/home/sysop/bbs/||g"; }
command=$(value_of ExecStart)
path=$(value_of Environment | sed -n 's|^PATH=||p')
[ -n "$command" ] && [ -n "$path" ] || { echo "the unit has no ExecStart or no PATH"; exit 0; }
[ -n "$(value_of WorkingDirectory)" ] || echo "the unit has no WorkingDirectory"
program=${command%% *}
case $program in
    /*) [ -x "$program" ] || echo "the unit's program $program is not an executable file" ;;
    *) echo "the unit names its program without its full path: $program" ;;
esac

# verify asks for nothing but the program itself: neither the working
# directory nor the exclusion list need be there. A user manager's runtime
# and configuration directories of the test's own keep the sysop's out.
if command -v systemd-analyze >/dev/null 2>&1; then
    mkdir -m 700 "$board/runtime" "$board/home"
    analysis=$(XDG_RUNTIME_DIR="$board/runtime" HOME="$board/home" XDG_CONFIG_HOME="$board/home/.config" \
        systemd-analyze verify --user "$unit" 2>&1) && [ -z "$analysis" ] ||
        echo "systemd-analyze verify --user $unit: ${analysis:-failed}"
fi

(cd "$board" && exec env -i PATH="$path" sh -c "exec $command") >"$board/out" 2>&1 &
watch=$!
tries=0
until [ -s "$board/TODAY.ans" ] || [ "$tries" -ge 600 ]; do
    tries=$((tries + 1))
    sleep 0.05
done
[ -s "$board/TODAY.ans" ] || echo "the unit's command wrote no bulletin: $(cat "$board/out")"
kill -0 "$watch" 2>/dev/null || echo "the unit's command did not stay: $(cat "$board/out")"
kill -TERM "$watch" 2>/dev/null
wait "$watch"
status=$?
[ "$status" = 0 ] || echo "the unit's command ended with $status on SIGTERM"
