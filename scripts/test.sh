#!/bin/sh
# Sets up what is missing; cross-builds for Windows and runs those suites under
# Wine; builds everything for Linux and runs every test (the end-to-end test through
# the real kernel in a VM included, which also runs the Windows build under Wine);
# then builds the device link, simulator, update worker and command line under
# ThreadSanitizer and under AddressSanitizer + UndefinedBehaviorSanitizer and runs
# their tests again; then fuzzes for a bounded time.
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh

JOBS="${JOBS:-2}"
# The Windows build (mingw-w64) and its suites under Wine. First, because the VM
# end-to-end test runs its quickshifter-cli.exe, and must not skip it here.
scripts/test-windows.sh
export QS_VM_REQUIRE_WINE=1

cmake -S . -B build -G Ninja
cmake --build build -j "$JOBS"
QT_QPA_PLATFORM=offscreen ctest --test-dir build --output-on-failure -j "$JOBS" -LE slow

# The benchmarks' release build (-O3 raises warnings -O2 does not), built but not
# run, so a build that only scripts/bench.sh uses cannot break unseen. Mostly
# compiler-cache hits after the first run.
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQS_BENCH=ON >/dev/null
cmake --build build-bench -j "$JOBS" --target bench_device bench_update

# The kernel's full address-space randomisation can confuse the sanitizers'
# memory layout; run them with it turned off for this process tree.
NORAND=""
if setarch "$(uname -m)" -R true 2>/dev/null; then NORAND="setarch $(uname -m) -R"; fi

for san in TSAN ASAN; do
    dir="build-$(echo $san | tr 'A-Z' 'a-z')"
    cmake -S . -B "$dir" -G Ninja -DQS_$san=ON -DQS_WITH_QT=OFF -DQS_BENCH=OFF
    cmake --build "$dir" -j "$JOBS"
    TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    ASAN_OPTIONS="detect_leaks=1" UBSAN_OPTIONS="print_stacktrace=1" \
        $NORAND ctest --test-dir "$dir" --output-on-failure -j "$JOBS" -L 'device|sim|update|cli' -LE slow
done
# Fuzz the reassembly, the memory-map walk, the report-descriptor parser and the
# backup-file reader for a bounded time each (clang, libFuzzer, AddressSanitizer + UBSan).
scripts/fuzz.sh
echo "all tests passed"
