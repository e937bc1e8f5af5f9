#!/bin/sh
# Times the programs on large generated boards (the worst cases of their
# loops). Figures go to standard output; nothing is checked.
set -e
build=${1:-build}
"$build/bench/callers_bench" "$build/bin/callers" 100000 20000
"$build/bench/toplist_bench" 100000 "$build/bin/zirmal"
