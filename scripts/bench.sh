#!/bin/sh
# Builds the benchmarks in release mode (build dir: $BENCH_BUILD_DIR, default
# build-bench), runs them all and prints one table of the figures with their goals.
# The Windows build is benchmarked under Wine too (scripts/bench-windows.sh), as
# information rows (BENCH_SKIP_WINDOWS=1 leaves it out). BENCH_STRICT=1 makes a missed
# goal fail the command. Takes a few minutes.
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh

BUILD="${BENCH_BUILD_DIR:-build-bench}"
JOBS="${JOBS:-2}"
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQS_BENCH=ON >/dev/null
targets="bench_device bench_update"
flags=""
if grep -q '^QS_WITH_QT:BOOL=ON' "$BUILD/CMakeCache.txt"; then
    targets="$targets bench_controls"
else
    flags="--no-qt"
fi
# shellcheck disable=SC2086
cmake --build "$BUILD" -j "$JOBS" --target $targets

OUT="$BUILD/bench-results"
rm -rf "$OUT"
mkdir -p "$OUT"
for t in $targets; do
    exe=$(find "$BUILD/bench" -type f -name "$t" -perm -u+x | head -n 1)
    echo "running $t (console output in $OUT/$t.txt)"
    QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" \
        "$exe" --benchmark_out="$OUT/$t.json" --benchmark_out_format=json >"$OUT/$t.txt" 2>&1 ||
        echo "  $t failed; see $OUT/$t.txt"
done
echo

# The Windows build's figures under Wine, as information rows of the same table.
WINE_OUT="${BENCH_WINDOWS_BUILD_DIR:-build-windows-bench}/bench-results"
wine_json=""
if [ "${BENCH_SKIP_WINDOWS:-0}" != 1 ]; then
    BUILD="${BENCH_WINDOWS_BUILD_DIR:-build-windows-bench}" scripts/bench-windows.sh ||
        echo "  the Windows benchmarks did not build or run; their rows say so"
    wine_json=$(find "$WINE_OUT" -name '*.json' 2>/dev/null | sort | tr '\n' ' ')
fi
echo

if [ "${BENCH_STRICT:-0}" = 1 ]; then flags="$flags --strict"; fi
# shellcheck disable=SC2086
python3 bench/report/bench_table.py $flags "$OUT"/*.json --wine $wine_json
