#!/bin/sh
# Builds the round-trip and whole-update benchmarks for Windows (mingw-w64, release)
# and runs them under Wine, leaving their JSON in $BUILD/bench-results. Google
# Benchmark for Windows is cross-built once from Debian's source package of it (the
# way scripts/test-windows.sh builds GoogleTest from Debian's sources). Wine is not
# Windows: these figures are information, never held to a goal.
#
#   scripts/bench-windows.sh            # build-windows-bench/
set -eu
cd "$(dirname "$0")/.."
ROOT="$(pwd)"
scripts/setup.sh

BUILD="${BUILD:-build-windows-bench}"
mkdir -p "$BUILD"
. scripts/windows-build.sh

if [ ! -f "$DEPS/lib/cmake/benchmark/benchmarkConfig.cmake" ]; then
    # Debian's source package of the same Google Benchmark the Linux build links, fetched
    # through a source list of our own (the machine's lists may carry no deb-src lines).
    SRC="$BUILD/deps-src"
    rm -rf "$SRC" && mkdir -p "$SRC/lists/partial" "$SRC/archives/partial"
    . /etc/os-release
    cat >"$SRC/sources.list" <<LIST
deb-src http://deb.debian.org/debian ${VERSION_CODENAME:-bookworm} main
LIST
    APT="-o Dir::Etc::sourcelist=$SRC/sources.list -o Dir::Etc::sourceparts=- -o Dir::State::lists=$SRC/lists
         -o Dir::Cache::archives=$SRC/archives -o APT::Sandbox::User=root"
    # shellcheck disable=SC2086
    apt-get $APT update >"$SRC/apt.log" 2>&1
    # shellcheck disable=SC2086
    (cd "$SRC" && apt-get $APT source --download-only benchmark >>"$SRC/apt.log" 2>&1)
    tar -xzf "$SRC"/benchmark_*.orig.tar.gz -C "$SRC"
    cmake -S "$(find "$SRC" -maxdepth 1 -type d -name 'benchmark-*' | head -n 1)" -B "$BUILD/deps-build/benchmark" \
        -G Ninja $LAUNCHER -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$DEPS" -DBENCHMARK_ENABLE_TESTING=OFF -DBENCHMARK_ENABLE_GTEST_TESTS=OFF \
        -DBENCHMARK_ENABLE_WERROR=OFF -DBENCHMARK_ENABLE_INSTALL=ON >"$BUILD/deps-benchmark.log" 2>&1
    cmake --build "$BUILD/deps-build/benchmark" -j "$JOBS" --target install >>"$BUILD/deps-benchmark.log" 2>&1
fi

cmake -S . -B "$BUILD" -G Ninja $LAUNCHER -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release \
    -DQS_WITH_QT=OFF -DQS_BENCH=ON -DGTest_DIR="$DEPS/lib/cmake/GTest" \
    -Dbenchmark_DIR="$DEPS/lib/cmake/benchmark" >"$BUILD/configure.log" 2>&1
cmake --build "$BUILD" -j "$JOBS" --target bench_device bench_update

export WINEPREFIX="$BUILD/wine-prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -d "$WINEPREFIX" ]; then
    wine wineboot --init >"$BUILD/wineboot.log" 2>&1
    wineserver -w
fi
OUT="$BUILD/bench-results"
rm -rf "$OUT" && mkdir -p "$OUT"
wineserver -p
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT INT TERM
for t in bench_device bench_update; do
    exe=$(find "$BUILD/bench" -type f -name "$t.exe" | head -n 1)
    echo "running $t.exe under Wine (console output in $OUT/$t.txt)"
    # Wine's output goes to files, never a pipe: the services it starts would hold it open.
    # The output file by its Windows name: Wine maps the Unix root to drive Z:.
    winout="Z:$(printf '%s' "$OUT/$t.json" | tr '/' '\\')"
    wine "$exe" --benchmark_out="$winout" --benchmark_out_format=json \
        >"$OUT/$t.txt" 2>&1 </dev/null || echo "  $t.exe failed; see $OUT/$t.txt"
done
