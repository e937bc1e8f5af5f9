#!/bin/sh
# Times the programs on large generated boards against reading their files
# once. Figures go to standard output; the exit code is 1 when a goal is
# missed, 2 when the bench could not measure.
set -e
build=${1:-build}
"$build/bench/bench" "$build/bin"
