#!/bin/sh
# Builds the fuzzers with clang and runs each for a bounded time, starting
# from the committed seeds in fuzz/corpus/. Any crash, leak or sanitizer
# report fails the run.
#
#   FUZZ_SECONDS=60 sh fuzz/run.sh      (seconds per fuzzer)
set -e
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}
build=$(pwd)/${FUZZ_BUILD:-build-fuzz}

sh tools/ensure-deps.sh fuzz

CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DBULLETINS_FUZZ=ON -DBULLETINS_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" >/dev/null

count=$(ls -d fuzz/corpus/*/ | wc -l)
total=$((count * seconds))
if [ "$total" -lt 120 ]; then
    total="$total seconds"
else
    total="$(((total + 59) / 60)) minutes"
fi
echo "fuzz: $count fuzzers, $seconds s each, one after the other: some $total"
failed=0
passed=0
# Absolute paths: a fuzzer may change its working directory.
for seeds in "$(pwd)"/fuzz/corpus/*/; do
    target=$(basename "$seeds")
    work="$build/corpus/$target"
    mkdir -p "$work" "$build/artifacts"
    if "$build/fuzz/$target" -max_total_time="$seconds" -print_final_stats=0 \
        -artifact_prefix="$build/artifacts/$target-" "$work" "$seeds" >"$build/$target.log" 2>&1; then
        echo "fuzz $target: ok ($seconds s)"
        passed=$((passed + 1))
    else
        echo "fuzz $target: FAILED, see $build/$target.log"
        tail -30 "$build/$target.log"
        failed=$((failed + 1))
    fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
