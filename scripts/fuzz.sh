#!/bin/sh
# Builds the libFuzzer targets with clang (AddressSanitizer + UndefinedBehaviorSanitizer)
# and runs each for a bounded time, starting from its committed seed corpus.
#   scripts/fuzz.sh                 # about 60 s per target
#   FUZZ_SECONDS=600 scripts/fuzz.sh
# New inputs go to a scratch corpus (build-fuzz/corpus), never into the committed
# seeds; a crash leaves its input in build-fuzz/artifacts and fails the script.
# Replay one: build-fuzz/tests/fuzz/fuzz_<name> <file>
set -eu
cd "$(dirname "$0")/.."

JOBS="${JOBS:-2}"
SECONDS_EACH="${FUZZ_SECONDS:-60}"
DIR="${FUZZ_BUILD_DIR:-build-fuzz}"
TARGETS="reassembly memory_map report_descriptor backup_file"

CC=clang CXX=clang++ cmake -S . -B "$DIR" -G Ninja -DQS_FUZZ=ON -DQS_WITH_QT=OFF -DQS_BENCH=OFF >/dev/null
for t in $TARGETS; do set -- "$@" "fuzz_$t"; done
cmake --build "$DIR" -j "$JOBS" --target "$@"

NORAND=""
if setarch "$(uname -m)" -R true 2>/dev/null; then NORAND="setarch $(uname -m) -R"; fi

mkdir -p "$DIR/artifacts"
failed=""
for t in $TARGETS; do
    mkdir -p "$DIR/corpus/$t"
    echo "fuzz: $t for ${SECONDS_EACH}s"
    if ! ASAN_OPTIONS="detect_leaks=1" UBSAN_OPTIONS="print_stacktrace=1" \
        $NORAND "$DIR/tests/fuzz/fuzz_$t" -max_total_time="$SECONDS_EACH" -timeout=60 \
            -print_final_stats=1 -artifact_prefix="$DIR/artifacts/$t-" \
            "$DIR/corpus/$t" "tests/fuzz/corpus/$t" >"$DIR/artifacts/$t.log" 2>&1; then
        failed="$failed $t"
        tail -n 40 "$DIR/artifacts/$t.log"
    fi
    grep -E '^stat::number_of_executed_units' "$DIR/artifacts/$t.log" || true
done
if [ -n "$failed" ]; then
    echo "fuzz: failures in:$failed (inputs in $DIR/artifacts)"
    exit 1
fi
echo "fuzz: no failures"
