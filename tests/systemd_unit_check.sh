#!/bin/sh
# The example systemd unit's command, as systemd runs it: in the unit's
# working directory (a copy of the sample board in place of the sysop's),
# with nothing of this shell's environment but the unit's PATH (BIN_DIR in
# place of /usr/local/bin). The watch must write the bulletin, stay, and end
# with exit code 0 on SIGTERM, as systemctl stop ends it. Prints what is
# wrong; nothing when all is well.
#
#   sh tests/systemd_unit_check.sh UNIT BIN_DIR
unit=${1:?usage: systemd_unit_check.sh UNIT BIN_DIR}
bin=${2:?usage: systemd_unit_check.sh UNIT BIN_DIR}
cd "$(dirname "$0")/.."
board=$(mktemp -d)
trap 'rm -rf "$board"' EXIT
cp examples/bbs/* "$board/"
printf 'Sysop\n' >"$board/sysops.txt"

value_of() { sed -n "s|^$1=||p" "$unit" | sed "s|/home/sysop/bbs/||g"; }
command=$(value_of ExecStart)
path=$(value_of Environment | sed -n 's|^PATH=||p' | sed "s|/usr/local/bin|$bin|")
[ -n "$command" ] && [ -n "$path" ] || { echo "the unit has no ExecStart or no PATH"; exit 0; }
[ -n "$(value_of WorkingDirectory)" ] || echo "the unit has no WorkingDirectory"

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
