#!/bin/sh
# Times the programs on large generated boards against reading their files
# once. Figures go to standard output; nothing is checked.
set -e
build=${1:-build}
"$build/bench/bench" "$build/bin"
